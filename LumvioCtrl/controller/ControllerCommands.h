#pragma once

#include "download/DownloadCtrlConstants.h"

// GUI command codes that the controllers library sends or offers in its menus, by the
// controller that carries them out. The download controller's codes (CMD_COM_*) are the
// base library's.

// Subscriptions: the main resources controller (29101-29179).
enum : int {
    // Update the channel of the record, or every channel and dynamic OPML list.
    CMD_SUBS_UPDATE = 29101,
    CMD_SUBS_STOP_UPDATES = 29102,
    CMD_SUBS_MARK_ALL_READ = 29115,
    CMD_SUBS_MARK_ALL_UNREAD = 29116,
    CMD_SUBS_CLEAR_TRASH = 29117,
    CMD_SUBS_DELETE_TREE_ITEMS = 29118,
    CMD_SUBS_EXPORT_DOWNLOADED = 29119,
    CMD_SUBS_SYNCHRONIZE = 29121,
    CMD_SUBS_OPEN_POST_PAGE = 29122,
    CMD_SUBS_TOGGLE_READ = 29123,
    CMD_SUBS_DOWNLOAD = 29124,
    CMD_SUBS_ADD_TO_DOWNLOAD_LIST = 29125,
    CMD_SUBS_DELETE_RECORDS = 29128,
    CMD_SUBS_RATE_1 = 29129,
    CMD_SUBS_RATE_5 = 29133,
    CMD_SUBS_DELETE_DOWNLOADED_FILE = 29134,
    CMD_SUBS_TRASH_OFF = 29135,
    // Taken and nothing done.
    CMD_SUBS_NOTHING = 29137,
    CMD_SUBS_DELETE_READ = 29138,
    // Move the record under the tree item of the parameter's id (-1: to the top).
    CMD_SUBS_MOVE_TREE_ITEM = 29140,
    // Copy the records into the bin of the parameter's id, then download or list them.
    CMD_SUBS_DOWNLOAD_INTO = 29142,
    CMD_SUBS_LIST_INTO = 29143,
    CMD_SUBS_MARK_READ = 29145,
    CMD_SUBS_MARK_UNREAD = 29146,
    // Move the base download folder, or one bin's folder, to the link text.
    CMD_SUBS_MOVE_BASE_FOLDER = 29147,
    CMD_SUBS_MOVE_BIN_FOLDER = 29148,
    // New posts without enclosure whose page may link a media file: their pages are
    // checked for one.
    CMD_SUBS_CHECK_REMOTE_MEDIA = 29149,
    CMD_SUBS_RUN_SWEEPER = 29151,
    CMD_SUBS_DOWNLOADED_BIN_OFF = 29154,
    CMD_SUBS_RATED_BIN_OFF = 29156,
    // Rebuild the rules for new and for downloaded episodes; left for others to see too.
    CMD_SUBS_RELOAD_NEW_RULES = 29157,
    CMD_SUBS_RELOAD_DOWNLOAD_RULES = 29158,
    CMD_SUBS_TORRENT_DOWNLOAD = 29159,
    CMD_SUBS_SUBSCRIBE_OUTLINE = 29160,
    CMD_SUBS_DISABLE_IPOD = 29161,
    CMD_SUBS_EDIT_ITUNES_TRACK = 29162,
    CMD_SUBS_EDIT_DOWNLOADED_FILE = 29163,
    CMD_SUBS_RUN_SWEEPER_UNDER = 29165,
    // Taken and nothing done.
    CMD_SUBS_NOTHING_TOO = 29166,
    // Every channel that carries more than text posts.
    CMD_SUBS_UPDATE_PODCASTS = 29171,
    // Inserts the selection's records into the bin of the parameter's id.
    CMD_SUBS_SAVE_RECORDS_INTO = 29172,
    CMD_SUBS_DELETE_ALL_BUT_NEWEST = 29174,
    // Move the folder of partial downloads to the link text.
    CMD_SUBS_MOVE_INCOMPLETE_FOLDER = 29175,
    CMD_SUBS_DOWNLOAD_NEW = 29176,
    CMD_SUBS_OPEN_DOWNLOAD_FOLDER = 29178,
    CMD_SUBS_OPEN_HOMEPAGE = 29179,
    // Episode commands: moves and copies into the bin of the parameter's id, the download
    // list, and the new posts of every channel.
    CMD_SUBS_MOVE_RECORDS_INTO = 29109,
    CMD_SUBS_COPY_RECORDS_INTO = 29110,
    CMD_SUBS_REMOVE_FROM_DOWNLOAD_LIST = 29126,
    CMD_SUBS_DOWNLOAD_NEW_OF_CHANNELS = 29169,
    CMD_SUBS_MARK_NEW_POSTS_READ = 29170,
    CMD_SUBS_INSERT_RECORDS_INTO = 29173,
    CMD_SUBS_ADD_NEW_TO_DOWNLOAD_LIST = 29177,
};

// Bin switches, download folders, sweeping and episode tools.
enum : int {
    CMD_SUBS_TRASH_ON = 29136,
    // Sweep one bin: the parameter holds the sweeper's criteria bits (CPostSweeperDlg),
    // the first date the cut-off.
    CMD_SUBS_SWEEP_BIN = 29152,
    CMD_SUBS_DOWNLOADED_BIN_ON = 29153,
    CMD_SUBS_RATED_BIN_ON = 29155,
    // Write a bin's MP3 tag rules into its downloaded files.
    CMD_SUBS_APPLY_TAG_RULES = 29164,
};

// Rating and link commands, and the OPML export.
enum : int {
    // Follow the link text: the maker's episode and subscription pages, and feed links.
    CMD_SUBS_FOLLOW_LINK = 29141,
    // Write the tree as OPML to a file the user picks.
    CMD_SUBS_EXPORT_OPML = 29144,
};

// Dialogs: the main program's dialog launcher (29200-29228).
enum : int {
    CMD_DLG_NEW_FOLDER = 29200,
    CMD_DLG_MOVE_INTO = 29201,
    CMD_DLG_COPY_INTO = 29202,
    // "Lumvio Settings".
    CMD_DLG_PREFERENCES = 29205,
    CMD_DLG_PROPERTIES = 29209,
    // The wizard that adds one podcast by its feed address.
    CMD_DLG_NEW_PODCAST_WIZARD = 29210,
    CMD_DLG_OPML_WIZARD = 29215,
    CMD_DLG_MOVE_UNDER = 29216,
    // The subscription dialog: the user picks which of the selection's channels to add.
    CMD_DLG_SUBSCRIBE = 29217,
    // The bin picker: on OK the record goes out again as its follow-up command with the
    // chosen bin's id as parameter.
    CMD_DLG_CHOOSE_BIN = 29218,
    CMD_DLG_DYNAMIC_OPML_WIZARD = 29222,
    CMD_DLG_NEW_PLAYLIST = 29223,
    CMD_DLG_CONFIRM_DELETE_FILES = 29224,
    CMD_DLG_BLOGLINES_WIZARD = 29225,
    // Taken by the launcher without effect.
    CMD_DLG_NOTHING_FIRST = 29226,
    CMD_DLG_NOTHING_LAST = 29228,
};

// The frame manager: open a tree node in the subscriptions view.
constexpr int CMD_FRAME_OPEN_NODE = 29834;

// The playlist controller (29901-29917).
enum : int {
    CMD_PLAYLIST_PLAY = 29901,
    CMD_PLAYLIST_ADD = 29902,
    CMD_PLAYLIST_EXTRACT_DURATIONS = 29904,
    CMD_PLAYLIST_DELETE = 29905,
    CMD_PLAYLIST_PLAY_LINK = 29906,
    CMD_PLAYLIST_PLAY_PARTIAL = 29907,
    CMD_PLAYLIST_OPEN_EXTERNAL = 29908,
    CMD_PLAYLIST_PLAY_ALL_IN_BIN = 29909,
    CMD_PLAYLIST_PLAY_DOWNLOADED_IN_BIN = 29910,
    CMD_PLAYLIST_ADD_DOWNLOADED_IN_BIN = 29911,
    CMD_PLAYLIST_ADD_NEW_EPISODES = 29912,
    CMD_PLAYLIST_PLAY_LAST_PLAYED = 29913,
    CMD_PLAYLIST_PLAY_LAST_DOWNLOADED = 29914,
    CMD_PLAYLIST_PLAY_LAST_RATED = 29915,
    CMD_PLAYLIST_PLAY_NEW_IN_BIN = 29916,
    CMD_PLAYLIST_ADD_NEW = 29917,
};

// The iTunes controller (29990-29998).
enum : int {
    CMD_ITUNES_RELOAD_PLAYLISTS = 29990,
    CMD_ITUNES_DELETE_PLAYLISTS = 29991,
    CMD_ITUNES_DELETE_TRACKS = 29992,
    CMD_ITUNES_ADD_EPISODES = 29993,
    CMD_ITUNES_UPDATE_IPOD = 29994,
    CMD_ITUNES_CREATE_PLAYLIST = 29995,
    CMD_ITUNES_PUSH_TRACK_TAGS = 29996,
    CMD_ITUNES_RESET_PLAY_COUNT = 29997,
    CMD_ITUNES_DISABLE = 29998,
};

// The episode list window: "New Playlist" of "Add to My iPod", and that number plus a
// playlist item's id for adding to that playlist.
constexpr int CMD_EPISODELIST_IPOD_PLAYLIST = 35000;
