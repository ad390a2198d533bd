#pragma once

// Numbers of the subscription tree items and the episode records: tree types, the
// built-in bins, option and status bits, image numbers and the MP3 tag rule slots.

// Tree item types (field 5 of a tree node).
enum : int {
    TREETYPE_CHANNEL = 1,
    TREETYPE_FOLDER = 2,
    TREETYPE_VIRTUAL_CHANNEL = 3,
    TREETYPE_BULK_CHANNEL = 4,
    TREETYPE_WATCHDOG = 6,
    TREETYPE_BIN = 16,
};

// A tree item status bit: the child is hidden from its parent's enumeration.
constexpr int TREEITEM_STATUS_HIDDEN = 0x8;

// Ids of the built-in bins.
enum : int {
    BIN_MY_PODCASTS = 1,
    BIN_TRASH = 2,
    BIN_DOWNLOADED_EPISODES = 5,
    BIN_RATED_EPISODES = 6,
    BIN_MY_DYNAMIC_OPMLS = 7,
    BIN_MY_IPOD = 8,
};
// Bins below this id name their post store by the bare id.
constexpr int BIN_FIRST_NAMED_STORE_ID = 10;

// Option bits of a tree item (field 13). -1 means no bits.
enum : int {
    OPTION_DOWNLOAD_NEWEST = 0x20,
    OPTION_LIST_NEWEST = 0x40,
    OPTION_PLAYLIST_NEWEST = 0x80,
    OPTION_DOWNLOAD_ALL = 0x100,
    OPTION_LIST_ALL = 0x200,
    OPTION_PLAYLIST_ALL = 0x400,
    OPTION_PLAYLIST_DOWNLOADED = 0x800,
    OPTION_CHECK_REMOTE_MEDIA = 0x1000,
    OPTION_NO_CHANNEL_PLAYLIST = 0x2000,
    OPTION_NAME_AFTER_TITLE = 0x4000,
    OPTION_NO_SWEEPER = 0x8000,
    OPTION_EXCLUDE_TEXT_ONLY = 0x10000,
};

// Status bits of a channel record (field 1).
enum : int {
    CHANNEL_STATUS_TEXT_ONLY = 0x800,
    CHANNEL_STATUS_VIDEO = 0x1000,
    CHANNEL_STATUS_BLOGLINES = 0x2000,
};

// Error state of a channel: what the last answer was.
enum : int {
    CHANNEL_ERROR_NOT_FOUND = 0x1,
    CHANNEL_ERROR_NOT_A_FEED = 0x2,
    CHANNEL_ERROR_HTML_PAGE = 0x4,
    CHANNEL_ERROR_CUT = 0x8, // a feed cut short: the items before the cut were read
    CHANNEL_ERROR_ANY = 0xF,
};

// Episode status bits (field 1) beyond those the framework names.
enum : int {
    EPISODE_STATUS_ERROR = 0x1000,
    EPISODE_STATUS_NEW = 0x2000,
    EPISODE_STATUS_WEB_PAGE = 0x4000,
    EPISODE_STATUS_AUDIO = 0x8000,
    // The download bits that a deleted record loses.
    EPISODE_STATUS_DELETE_CLEARS = 0x5F00,
};

// Episode types, determined from the enclosure on first need.
enum : int {
    EPISODE_TYPE_UNKNOWN = -1,
    EPISODE_TYPE_NONE = 0,
    EPISODE_TYPE_AUDIO = 1,
    EPISODE_TYPE_VIDEO = 2,
    EPISODE_TYPE_IMAGE = 3,
    EPISODE_TYPE_PDF = 4,
    EPISODE_TYPE_SPREADSHEET = 5,
    EPISODE_TYPE_DOCUMENT = 6,
    EPISODE_TYPE_PRESENTATION = 7,
    EPISODE_TYPE_ARCHIVE = 8,
    EPISODE_TYPE_OTHER = 9,
};

// Image numbers of the subscription tree's image list.
enum : int {
    TREEIMAGE_BIN = 0,
    TREEIMAGE_CHANNEL = 1,
    TREEIMAGE_CHANNEL_NEW = 2,
    TREEIMAGE_RATED = 3,
    TREEIMAGE_TRASH = 4,
    TREEIMAGE_DOWNLOADED = 6,
    TREEIMAGE_TEXT_CHANNEL = 7,
    TREEIMAGE_TEXT_CHANNEL_NEW = 8,
    TREEIMAGE_OPML = 9,
    TREEIMAGE_OPML_NEW = 10,
    TREEIMAGE_PLAYLIST = 17,
    TREEIMAGE_MY_IPOD = 18,
    TREEIMAGE_LOCKED_PLAYLIST = 19,
    TREEIMAGE_UPDATING = 20,
    TREEIMAGE_BLOGLINES = 21,
    TREEIMAGE_BLOGLINES_NEW = 22,
    TREEIMAGE_CHANNEL_ERROR = 25,
};

// Image numbers of the episode lists' image list.
enum : int {
    LISTIMAGE_VIDEO = 0,
    LISTIMAGE_AUDIO = 1,
    LISTIMAGE_NO_ENCLOSURE = 2,
    LISTIMAGE_IMAGE = 3,
    LISTIMAGE_OUTLINE = 8,
    LISTIMAGE_WEB_PAGE = 9,
    LISTIMAGE_OTHER = 10,
    LISTIMAGE_PDF = 11,
    LISTIMAGE_SPREADSHEET = 12,
    LISTIMAGE_DOCUMENT = 13,
    LISTIMAGE_PRESENTATION = 14,
    LISTIMAGE_ARCHIVE = 15,
};

// Sync cycles below this many minutes are raised to it; 0 means no periodic check.
constexpr int SYNC_CYCLE_FLOOR_MINUTES = 15;

// MP3 tag rules: one slot per tag frame, and what a slot writes.
constexpr int MP3_RULE_SLOTS = 10;
enum : int {
    MP3_RULE_NONE = 0,
    MP3_RULE_TEXT = 1,
    MP3_RULE_TITLE = 2,
    MP3_RULE_DESCRIPTION = 3,
};
// The tag frame of each slot, by the tag library's frame numbers.
inline constexpr int MP3_RULE_FRAMES[MP3_RULE_SLOTS] = {
    47, // TIT2 title
    61, // TPE1 lead artist
    29, // TALB album
    32, // TCON genre
    4, // COMM comment
    31, // TCOM composer
    67, // TPUB publisher
    50, // TLAN language
    80, // TYER year
    92, // WXXX user link
};

// Separators and escapes of the texts the items keep in their fields.
inline constexpr char16_t FILTER_SEPARATOR[] = u",,,";
inline constexpr char16_t MP3_RULE_PIPE_ESCAPE[] = u"&pipe;";
inline constexpr char16_t FEED_ADDRESS_PIPE_ESCAPE[] = u"&8199;";
// An MP3 rules field that holds this text counts as empty.
inline constexpr char16_t MP3_RULES_INVALID_TEXT[] = u"Invalid DateTime";
// The download folder name of a caption that leaves nothing usable.
inline constexpr char16_t DOWNLOAD_DIR_FALLBACK[] = u"Untitled";

// Outline titles made from a description keep this many characters.
constexpr int OUTLINE_TITLE_LENGTH = 40;

// HTTP answers a refresh tells apart; 0 means no answer came.
enum : int {
    HTTP_STATUS_NONE = 0,
    HTTP_STATUS_OK = 200,
    HTTP_STATUS_NOT_MODIFIED = 304,
    HTTP_STATUS_NOT_FOUND = 404,
};

// Activity texts of a refresh.
inline constexpr char16_t ACTIVITY_TEXT_NO_UPDATE[] = u"No Update Detected";
inline constexpr char16_t ACTIVITY_TEXT_NEW_DETECTED[] = u"%1 new detected";
inline constexpr char16_t ACTIVITY_TEXT_CUT[] = u"Feed cut short, %1 new detected";

// Outline types that name a feed; other outlines are not taken.
inline constexpr const char16_t* OUTLINE_FEED_TYPES[] = { u"link", u"feed", u"rss", u"atom" };
