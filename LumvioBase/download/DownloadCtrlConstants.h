#pragma once

// Numbers and texts of the download controller.

// Download commands.
enum : int {
    CMD_COM_MOVE_UP = 29674,
    CMD_COM_MOVE_DOWN = 29675,
    CMD_COM_QUEUE_REQUEST = 29676,
    CMD_COM_PAUSE = 29678,
    CMD_COM_CANCEL = 29679,
    CMD_COM_RESUME = 29680,
    CMD_COM_REPLACE_FOCUSABLE = 29681,
    CMD_COM_CHECK_SCHEDULE = 29684,
    CMD_COM_CANCEL_FEED_UPDATE = 29685,
    CMD_COM_UPDATE_TEMP_FOLDERS = 29686,
    CMD_COM_CANCEL_ALL_FEED_UPDATES = 29687,
};

// The one-second tick and the retry intervals.
constexpr unsigned DOWNLOADCTRL_TICK_MS = 1000;
constexpr unsigned DOWNLOADCTRL_RETRY_SHORT_MS = 30000;
constexpr unsigned DOWNLOADCTRL_RETRY_LONG_MS = 60000;
constexpr int DOWNLOADCTRL_RETRY_SHORT_ATTEMPTS = 3;
// Thread-timer ids of the controller start here, clear of other owners' ids.
constexpr unsigned DOWNLOADCTRL_FIRST_TIMER_ID = 0x300000;

// Lists renumbered by UpdateQueueIndexValues and their first sort keys.
enum : int {
    DOWNLOADCTRL_LIST_ACTIVE = 0,
    DOWNLOADCTRL_LIST_PAUSED = 1,
    DOWNLOADCTRL_LIST_QUEUE = 2,
};
constexpr int DOWNLOADCTRL_KEY_ACTIVE = 0;
constexpr int DOWNLOADCTRL_KEY_QUEUE = 1000;
constexpr int DOWNLOADCTRL_KEY_PAUSED = 2000;
constexpr int DOWNLOADCTRL_KEY_FEED = 5000;

// Speed share: what downloads keep while feed updates run, and the smallest share.
constexpr int DOWNLOADCTRL_FEED_SPEED_KB = 20;
constexpr double DOWNLOADCTRL_MIN_SPEED_SHARE = 0.5;

// Maintenance items of the scheduler.
enum : int {
    DOWNLOADCTRL_ITEM_STARTUP = 100,
    DOWNLOADCTRL_ITEM_WINDOW_START = 101,
    DOWNLOADCTRL_ITEM_WINDOW_END = 102,
};
constexpr double DOWNLOADCTRL_STARTUP_DELAY_S = 3;

// Episode status bits the commands read and change.
enum : int {
    EPISODE_STATUS_DOWNLOADED = 0x100,
    EPISODE_STATUS_IN_LIST = 0x200,
    EPISODE_STATUS_DOWNLOADING = 0x400,
    EPISODE_STATUS_STOPPED = 0x800,
};
// The activity's option text bit that becomes request option 0x800.
constexpr int DOWNLOADCTRL_OPTION_TEXT_BIT = 0x2;
// A subscription tree node's field 11: the feed address, then "|" login and password.
constexpr int TREEITEM_FEED_ADDRESS = 11;

// Feed updates run at once against one host when no feed limit is set (the feed
// limit's own default).
constexpr int DOWNLOADCTRL_FEEDS_PER_HOST = 2;

// The login dialog's template and control ids.
enum : int {
    IDD_AUTHENTICATION = 3000,
    IDC_AUTH_LOGIN = 3000,
    IDC_AUTH_PASSWORD = 3001,
    IDC_AUTH_CONNECTION_POINT = 3002,
};
