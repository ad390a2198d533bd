#pragma once

// Ids, commands and measures of the Subscriptions tab, its tree and the Today tab.

// The tree's posted notification (wParam: the panel message; the record rides along).
constexpr unsigned WM_SUBSTREE_NOTICE = 22010;
// The Subscriptions tab's coalesced request to re-evaluate its toolbar buttons.
constexpr unsigned WM_SUBSTAB_UPDATE_BUTTONS = 22011;
// The Today tab's posted notification (wParam: the panel message).
constexpr unsigned WM_TODAY_NOTICE = 22012;

constexpr int PANELID_SUBSCRIPTIONS_TREE = 50;
constexpr int PANELID_TODAY = 1000;

// The product's own news feed, added under "My Podcasts" on a fresh installation.
constexpr const char* DEFAULT_FEED_CAPTION = "Lumvio Blog";
constexpr const char* DEFAULT_FEED_PATH = "/lumvioblog.xml";

// Built-in bins.
constexpr int BINID_MY_PODCASTS = 1;
constexpr int BINID_TRASH = 2;
constexpr int BINID_DOWNLOADED = 5;
constexpr int BINID_RATED = 6;
constexpr int BINID_MY_IPOD = 8;

// Tree statuses the tree reads.
constexpr int TREE_STATUS_NEW_SUBSCRIPTION = 0x80;
constexpr int TREE_STATUS_EXPANDED = 0x800;

// Wizards of the dialog launcher the Add menu opens.
constexpr int CMD_DLG_ADD_PODCAST = 29210;
constexpr int CMD_DLG_DYNAMIC_OPML = 29222;
constexpr int CMD_DLG_BLOGLINES = 29225;

// The Subscriptions tab's controls and menu entries.
constexpr int IDC_SUBS_CHECK = 15110;
constexpr int IDC_SUBS_SWEEP = 15112;
constexpr int IDC_SUBS_PLAY = 15115;
constexpr int IDC_SUBS_DOWNLOAD = 15116;
constexpr int IDC_SUBS_EXPORT = 15117;
constexpr int IDC_SUBS_DELETE = 15118;
constexpr int IDC_SUBS_ADD = 19111;
constexpr int IDM_SUBS_ADD_FOLDER = 15200;
constexpr int IDM_SUBS_ADD_PODCAST = 15201;
constexpr int IDM_SUBS_ADD_OPML = 15202;
constexpr int IDM_SUBS_ADD_IPOD_PLAYLIST = 15204;
constexpr int IDM_SUBS_ADD_BLOGLINES = 15205;
constexpr int IDM_SUBS_ADD_DYNAMIC_OPML = 15206;
constexpr int IDM_SUBS_CHECK_PODCASTS = 15210;
constexpr int IDM_SUBS_CANCEL_CHECKS = 15211;
// Messages the drop-down buttons send the tab.
constexpr unsigned WM_SUBS_CHECK_MENU = 19113;
constexpr unsigned WM_SUBS_ADD_MENU = 19120;
constexpr unsigned WM_SUBS_OPTIONS_MENU = 15119;
constexpr int IDW_SUBS_SPLITTER = 1101;

// The Subscriptions tab's layout.
constexpr int SUBS_HEADER_HEIGHT = 31;
constexpr int SUBS_TREE_TOP = 53;
constexpr int SUBS_BAND_ROWS = 19;
constexpr int SUBS_BAR_WIDTH = 2;
constexpr int SUBS_DEFAULT_TREE_WIDTH = 230;
constexpr int SUBS_MIN_STORED_WIDTH = 20;
constexpr int SUBS_MAX_STORED_WIDTH = 500;
constexpr int SUBS_MIN_TREE_WIDTH = 60;
constexpr int SUBS_MIN_RIGHT_WIDTH = 250;
constexpr double SUBS_DEFAULT_RATIO = 0.6;

// The GUI commands a tab's window passes on to the controllers.
constexpr int GUI_COMMAND_FIRST = 29100;
constexpr int GUI_COMMAND_LAST = 29999;

// The Today tab's menu button and its panel menu.
constexpr int IDC_TODAY_MENU_BUTTON = 20000;
constexpr int IDM_TODAY_FIRST = 20001;
constexpr int IDM_TODAY_CLEAR = 20001;
constexpr int IDM_TODAY_MARK_READ = 20002;
constexpr int IDM_TODAY_DELETE = 20003;
constexpr int IDM_TODAY_SETTINGS = 20004;
constexpr int IDM_TODAY_PLAY = 20005;
constexpr int IDM_TODAY_PLAYLIST = 20006;
constexpr int IDM_TODAY_DOWNLOAD = 20007;
constexpr int IDM_TODAY_DOWNLOAD_LIST = 20008;
constexpr int IDM_TODAY_SLEEP = 20009;
constexpr int IDM_TODAY_LAST = 20009;
