#pragma once

#include <QRgb>

// Commands, messages, timers, filter bits and measures of the Downloads tab and its rows.

// Window commands of the tab's buttons and menus.
enum : int {
    ID_DOWNLOADS_NEW = 19110,
    ID_DOWNLOADS_RESUMEALL = 19111,
    ID_DOWNLOADS_PAUSEALL = 19112,
    ID_DOWNLOADS_CANCELALL = 19113,
    ID_DOWNLOADS_RESUME = 19114,
    ID_DOWNLOADS_PAUSE = 19115,
    ID_DOWNLOADS_CANCEL = 19116,
    ID_DOWNLOADS_CANCEL_SYNCHS = 19118,
    ID_DOWNLOADS_HIDE_ALL = 19119,
    ID_DOWNLOADS_HIDE_PAUSED = 19120,
    ID_DOWNLOADS_HIDE_QUEUED = 19121,
    ID_DOWNLOADS_HIDE_SYNCHS = 19122,
    ID_DOWNLOADS_PLAYLIST_AT_FINISH = 19123,
    ID_DOWNLOADS_OPEN_WEBPAGE = 19124,
    ID_DOWNLOADS_OPEN_FILE = 19126,
    ID_DOWNLOADS_MOVE_UP = 19127,
    ID_DOWNLOADS_MOVE_DOWN = 19128,
    ID_DOWNLOADS_SHOW_ALL = 19129,
    ID_DOWNLOADS_AUTO_ORDER = 19130,
    ID_DOWNLOADS_FIRST_LOCAL = 19118,
    ID_DOWNLOADS_LAST_LOCAL = 19130,
    // What the keyboard shortcuts "Resume downloads" and "Pause all downloads" hand over.
    ID_DOWNLOADS_SHORTCUT_RESUME = 19000,
    ID_DOWNLOADS_SHORTCUT_PAUSE = 19001,
};

// Messages of the tab's window.
enum : unsigned {
    WM_DOWNLOADS_OPTIONS_MENU = 19117,
    WM_DOWNLOADS_UPDATE_BUTTONS = 20011,
    WM_PANEL_MESSAGE_COPY = 20111,
};

// GUI commands carried through the context menu, and the iPod playlist items.
constexpr int DOWNLOADS_FIRST_GUI_COMMAND = 29100;
constexpr int DOWNLOADS_LAST_GUI_COMMAND = 29999;
// The frame manager's command that opens an address with the desktop.
constexpr int DOWNLOADS_CMD_OPEN_LINK = 29836;
constexpr int DOWNLOADS_IPOD_NEW_PLAYLIST = 35000;
constexpr int DOWNLOADS_IPOD_SELECT_NONE = 35001;
// A stored playlist name that the iPod no longer has.
constexpr int DOWNLOADS_IPOD_STALE_NAME = 35002;

// The marker of a copy the tab posted itself (it holds a reference on its record).
constexpr int DOWNLOADS_COPY_MARKER = 1022;

// Child window ids and timers.
constexpr int IDC_DOWNLOADS_LIST = 10002;
constexpr int DOWNLOADS_TIMER_STATISTICS = 100;
constexpr int DOWNLOADS_TIMER_MERGE = 150;
constexpr int DOWNLOADS_STATISTICS_MS = 10000;
constexpr int DOWNLOADS_MERGE_MS = 250;
// Usage statistic of downloaded kilobytes, and the step below which bytes add up first.
constexpr int DOWNLOADS_STAT_KB = 3;
constexpr int DOWNLOADS_STAT_STEP_BYTES = 20480;

// Setting 281's filter bits.
enum : int {
    DOWNLOADS_HIDE_SYNCHS = 1,
    DOWNLOADS_HIDE_ALL = 2,
    DOWNLOADS_HIDE_PAUSED = 4,
    DOWNLOADS_HIDE_QUEUED = 8,
};

// Bit of an activity's flag word (field 12): add the episode to the playlist at the end.
constexpr int DOWNLOADS_OPTION_PLAYLIST = 0x2;

// Texts of the activity status the tab compares.
constexpr const char* DOWNLOADS_TEXT_PAUSED = "Paused";
constexpr const char* DOWNLOADS_TEXT_QUEUED = "Queued";
constexpr const char* DOWNLOADS_TEXT_DOWNLOADING = "Downloading";
constexpr const char* DOWNLOADS_TEXT_DOWNLOADED = "Downloaded";
constexpr const char* DOWNLOADS_TEXT_CANCELLED = "Cancelled";
constexpr const char* DOWNLOADS_TEXT_NOT_FOUND = "File Not Found";
constexpr const char* DOWNLOADS_EMPTY_TEXT = "No Activity to List";

// Header band and buttons.
constexpr int DOWNLOADS_HEADER_HEIGHT = 31;
constexpr int DOWNLOADS_BUTTON_TOP = 4;
constexpr int DOWNLOADS_BUTTON_BOTTOM = 28;
constexpr int DOWNLOADS_BUTTON_COUNT = 8;

// Bitmaps: the rows' small icons and the menus' images, 16 pixels wide.
constexpr unsigned DOWNLOADS_ROW_ICONS_BITMAP = 141;
constexpr unsigned DOWNLOADS_MENU_BITMAP = 5013;
constexpr int DOWNLOADS_ICON_SIZE = 16;
constexpr int DOWNLOADS_ICON_STOPPED = 4;
constexpr int DOWNLOADS_ICON_DOWNLOADED = 5;
constexpr int DOWNLOADS_ICON_DOWNLOADING = 19;
constexpr int DOWNLOADS_ICON_PLAYLIST = 20;
constexpr int DOWNLOADS_ICON_IPOD = 21;

// The row's measures and colours.
constexpr int DOWNLOADS_ROW_HEIGHT = 62;
constexpr QRgb DOWNLOADS_CLR_TEXT = 0x404040;
constexpr QRgb DOWNLOADS_CLR_ADDRESS = 0x20680A;
constexpr QRgb DOWNLOADS_CLR_REMAINING = 0xC00000;
constexpr QRgb DOWNLOADS_CLR_NO_RESUME = 0x808080;
constexpr QRgb DOWNLOADS_CLR_SELECTED_EDGE = 0x0000C0;
constexpr QRgb DOWNLOADS_CLR_SELECTED = 0xD9E9FB;
constexpr QRgb DOWNLOADS_CLR_EVEN = 0xF1F5FA;
constexpr QRgb DOWNLOADS_CLR_BAR_EDGE = 0xC0C0C0;
constexpr QRgb DOWNLOADS_CLR_BAR_ACTIVE = 0x05AF0D;
constexpr QRgb DOWNLOADS_CLR_BAR_IDLE = 0xC0C0C0;
