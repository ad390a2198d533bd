#pragma once

#include "database/RelationIds.h"

// Numbers shared by the registry, the controllers and the panels.

// Notification kinds, carried in the command field of a notification.
enum : int {
    PVNK_GENERAL = 0,
    PVNK_ADDED = 1,
    PVNK_DELETED = 2,
    PVNK_UPDATED = 3,
    PVNK_LIST_UPDATED = 4,
};

// Panel messages (window-message numbers above WM_USER).
enum : unsigned {
    PVNM_FILL = 1025,
    PVNM_FILTER_RESET = 1028,
    PVNM_REFRESH = 1030,
    PVNM_NODE_DELETED = 1035,
    PVNM_NODE_ADDED = 1037,
    PVNM_SHOW = 1039,
    PVNM_NODE_UPDATED = 1041,
    PVNM_UPDATE_PANEL = 1054,
    PVNM_ITEM_DELETED = 1055,
    PVNM_ITEM_UPDATED = 1056,
    PVNM_ITEM_ADDED = 1057,
    PVNM_ITEM_INSERTED = 1058,
    PVNM_CONTROLLER_CLOSING = 1059,
};

// Commands whose meaning the framework itself fixes.
enum : int {
    PVM_OPEN_LINK = 1081,
    PVM_HELP_PAGE = 20000,
};

// Command code ranges, by the controller that accepts them.
enum : int {
    RC_COMMANDS_SUBSCRIPTIONS_FIRST = 29101,
    RC_COMMANDS_SUBSCRIPTIONS_LAST = 29179,
    RC_COMMANDS_DIALOGS_FIRST = 29200,
    RC_COMMANDS_DIALOGS_LAST = 29228,
    RC_COMMAND_SEARCH = 29650,
    RC_COMMANDS_DOWNLOADS_FIRST = 29674,
    RC_COMMANDS_DOWNLOADS_LAST = 29687,
    RC_COMMANDS_ACTIVITIES_FIRST = 29780,
    RC_COMMANDS_ACTIVITIES_LAST = 29782,
    RC_COMMANDS_FRAME_FIRST = 29830,
    RC_COMMANDS_FRAME_LAST = 29842,
    RC_COMMANDS_PLAYLIST_FIRST = 29901,
    RC_COMMANDS_PLAYLIST_LAST = 29917,
    RC_COMMANDS_ITUNES_FIRST = 29990,
    RC_COMMANDS_ITUNES_LAST = 29998,
};

// Fixed controller ids.
enum : int {
    RCID_NONE = -1,
    RCID_SEARCH = 2,
    RCID_DOWNLOADS = 3,
    RCID_SUBSCRIPTIONS = 7,
    RCID_SCHEDULER = 8,
    RCID_DIALOGS = 9,
    RCID_TRASH = 11,
    RCID_HELP = 13,
    RCID_USER_PLATFORM = 18,
    RCID_ACTIVITIES = 19,
    RCID_FRAME_MANAGER = 21,
    RCID_ITUNES = 23,
    RCID_PLAYLIST = 29,
};

// Controller types.
enum : int {
    RCTYPE_FIXED = 0,
    RCTYPE_POST_STORE = 1,
};

// Registry sizes: ids below RC_FIXED_ID_COUNT are fixed and take commands; every other
// controller gets the next index from there on.
constexpr int RC_FIXED_ID_COUNT = 50;
// Panel ids handed out by the registry start here; lower ids are fixed (1 shows links
// and pages).
constexpr int PANELID_FIRST_FREE = 15;
constexpr int PANELID_MAIN_VIEW = 1;
// Panels get this long to leave a controller that is going away.
constexpr int RC_PANEL_LEAVE_TIMEOUT_MS = 10000;

// Record numbers a controller may hand out in GUID texts are below this bound.
constexpr int RC_GUID_NUMBER_BOUND = 100000;
// Status bits (field 1) that the framework reads; record kinds add bits of their own.
constexpr int FOCUSABLE_STATUS_READ = 0x1;
constexpr int FOCUSABLE_STATUS_UNREAD = 0x2;
constexpr int FOCUSABLE_STATUS_FLAGGED = 0x4;
constexpr int FOCUSABLE_STATUS_TRASHED = 0x10;
constexpr int FOCUSABLE_STATUS_LINK_DELETED = 0x40;
constexpr int FOCUSABLE_STATUS_TREE_NEW = 0x80;
constexpr int FOCUSABLE_STATUS_DOWNLOADED = 0x100;
constexpr int FOCUSABLE_STATUS_IN_DOWNLOADS = 0x200;
constexpr int FOCUSABLE_STATUS_DOWNLOADING = 0x400;
constexpr int FOCUSABLE_STATUS_STOPPED = 0x800;
// A post carries at most one of these flags at a time.
constexpr int FOCUSABLE_STATUS_POST_FLAGS = 0xF04;
// Bits that count as "seen" for a removal filter.
constexpr int FOCUSABLE_STATUS_REMOVAL_SEEN = 0xF05;

// Image indices of record lists; -1 is no image.
constexpr int FOCUSABLE_IMAGE_NONE = -1;
constexpr int FOCUSABLE_IMAGE_FLAGGED = 8;
constexpr int FOCUSABLE_IMAGE_DOWNLOADED = 13;
constexpr int FOCUSABLE_IMAGE_IN_DOWNLOADS = 14;
constexpr int FOCUSABLE_IMAGE_DOWNLOADING = 16;
constexpr int FOCUSABLE_IMAGE_STOPPED = 17;
constexpr int FOCUSABLE_IMAGE_STATUS = 21;

// Opens the properties of a post.
constexpr int RC_COMMAND_FOCUSABLE_PROPERTIES = 29120;

// A "|" inside an entry of a "|"-separated field text, and inside a trashed GUID.
inline constexpr char16_t FOCUSABLE_BAR_ESCAPE[] = u"&898989;";

// Tree node types that are folders; the other type codes belong to the tree's owner.
inline constexpr int TREEITEM_FOLDER_TYPES[] = { 2, 13, 14, 15 };

// The profile section of values the application keeps under its own key.
constexpr char PROFILE_APP_SECTION[] = "Lumvio";

// Maintenance scheduler: the master tick that turns registrations into schedules, the
// most targets one schedule takes, and the bound on keys (registration code = controller
// id x SCHEDULER_KEY_BOUND + key).
constexpr unsigned SCHEDULER_MASTER_TICK_MS = 100;
constexpr int SCHEDULER_TARGETS_PER_RUN = 31;
constexpr int SCHEDULER_KEY_BOUND = 1000;

// Activities: the commands of the activity controller and the values it gives the
// activity fields.
enum : int {
    RC_COMMAND_ADD_ACTIVITY = 29780,
    RC_COMMAND_REMOVE_ACTIVITY = 29781,
    RC_COMMAND_RELINK_ACTIVITY = 29782,
};
constexpr int ACTIVITY_KIND_FEED = 3;
constexpr int ACTIVITY_KIND_DOWNLOAD = 5;
constexpr int ACTIVITY_STATE_PAUSED = 6;
constexpr int ACTIVITY_FIRST_LIST_POSITION = 2000;
constexpr int ACTIVITY_FIRST_ID = 100;

// Help centre: the status bits of help items, the list image of a topic, the commands
// of the status menu, and which page a help request without a record asks for.
constexpr int HELP_STATUS_HOWTO = 0x100;
constexpr int HELP_STATUS_NEW = 0x200;
constexpr int HELP_STATUS_UPDATED = 0x400;
constexpr int HELP_TOPIC_IMAGE = 22;
constexpr int HELP_FIRST_ID = 100;
enum : int {
    RC_COMMAND_HELP_HOWTO = 29873,
    RC_COMMAND_HELP_NEW = 29874,
    RC_COMMAND_HELP_UPDATED = 29875,
};
enum : int {
    HELP_PAGE_HOWTOS = 1,
    HELP_PAGE_TAGS = 2,
    HELP_PAGE_HOME = 3,
    HELP_PAGE_ONLINE = 4,
    HELP_PAGE_ABOUT = 5,
};

// User platform: the log-off waits for the controllers in rounds with a pause between
// them, for as long as one of them leaves now and then; once none has left for the
// stuck time, those left are taken as stuck.
constexpr int LOGOFF_WAIT_ROUND_MS = 5;
constexpr int LOGOFF_STUCK_MS = 20000;
