#pragma once

// Dialog ids, control ids and codes of the properties sheet of a tree item, its pages,
// the tag rules dialog and the Today tab's settings dialog.

// Pages of the properties sheet, and the two dialogs.
enum : unsigned {
    IDD_FOLDER_GENERAL = 4005,
    IDD_FEED_INFO = 4012,
    IDD_CHANNEL_GENERAL = 4024,
    IDD_CHANNEL_DOWNLOAD = 4037,
    IDD_CHANNEL_SYNCH = 161,
    IDD_CHANNEL_IPOD = 167,
    IDD_CHANNEL_ADVANCED = 5042,
    IDD_CHANNEL_FILTERS = 19005,
    IDD_ID3_OVERWRITE_RULES = 6004,
    IDD_TODAY_SETTINGS = 154,
};

// GUI command: show the directory service's listing of a podcast.
constexpr int CMD_FRAME_DIRECTORY_LISTING = 29840;

// "Filters".
enum : int {
    IDC_FLT_TEXT_SWEEPER = 1148,
    IDC_FLT_NO_SWEEPER = 1114,
    IDC_FLT_SEPARATOR = 1150,
    IDC_FLT_TEXT_EXCLUDE = 1149,
    IDC_FLT_EXCLUDE_TEXT_ONLY = 1145,
};

// Feed "General", "Synch", "Feed Info", folder "General".
enum : int {
    IDC_GEN_CAPTION_LABEL = 1057,
    IDC_GEN_ADDRESS_LABEL = 1058,
    IDC_GEN_CAPTION = 4099,
    IDC_GEN_ADDRESS = 4100,
    IDC_GEN_DIRECTORY = 1123,
    IDC_SYN_TEXT = 1059,
    IDC_SYN_AUTO = 4101,
    IDC_SYN_MINUTES = 4096,
    IDC_SYN_TTL = 1108,
    IDC_SYN_AUTH_TEXT = 1060,
    IDC_SYN_AUTH = 4102,
    IDC_SYN_USER = 4097,
    IDC_SYN_PASSWORD = 4098,
    IDC_INFO_TITLE = 4031,
    IDC_INFO_HOMEPAGE = 4032,
    IDC_INFO_CONTACT = 4033,
    IDC_INFO_DESCRIPTION = 4029,
    IDC_FOLDER_CAPTION_LABEL = 1077,
    IDC_FOLDER_CAPTION = 4001,
};

// Feed "Download", "iPod", "Advanced".
enum : int {
    IDC_DL_TEXT = 1155,
    IDC_DL_NEW_ACTION_ON = 4133,
    IDC_DL_NEW_ACTION = 4134,
    IDC_DL_NEW_PLAYLIST_ON = 1099,
    IDC_DL_NEW_PLAYLIST = 1100,
    IDC_DL_ADD_DOWNLOADED = 5019,
    IDC_DL_RENAME = 1113,
    IDC_DL_COMMAND_ON = 4135,
    IDC_DL_COMMAND = 4115,
    IDC_DL_HINT_FILE = 1156,
    IDC_DL_HINT_NAME = 1157,
    IDC_DL_FOLDER = 4136,
    IDC_DL_OPEN = 1121,
    IDC_DL_BROWSE = 1032,
    IDC_IPOD_PLAYLIST_ON = 1081,
    IDC_IPOD_PLAYLIST = 1082,
    IDC_ADV_CUSTOMIZE = 1092,
    IDC_ADV_APPLY_RULES = 1093,
};

// "Automated Overwrite".
enum : int {
    IDC_ID3_TAG = 1088,
    IDC_ID3_ON = 1086,
    IDC_ID3_WITH_POST = 6011,
    IDC_ID3_POST_VALUE = 1087,
    IDC_ID3_POST_TEXT = 1089,
    IDC_ID3_WITH_TEXT = 1094,
    IDC_ID3_TEXT = 6013,
};

// "Today Visual Mode Content Settings".
enum : int {
    IDC_TODAY_ON_TOP = 1124,
    IDC_TODAY_MEDIA_ONLY = 1013,
    IDC_TODAY_AGE_ON = 1107,
    IDC_TODAY_AGE = 1118,
    IDC_TODAY_AGE_UNIT = 1119,
    IDC_TODAY_COUNT_ON = 1116,
    IDC_TODAY_COUNT = 1117,
    IDC_TODAY_MARK_ON = 1125,
    IDC_TODAY_MARK = 1126,
    IDC_TODAY_REMOVE_READ = 1127,
};
