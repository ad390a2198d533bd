#pragma once

#include <QRgb>

// The episode list of the subscriptions tab: its panel, its own messages, columns, sort
// orders and the skin bitmaps of its rows and menus.

constexpr int PANELID_EPISODE_LIST = 51;

// Posted by the list to itself.
constexpr unsigned WM_EPISODELIST_CHECK_FILES = 22001; // after a fill
// A store notification taken on another thread: wParam the panel message, the record
// (an EpisodeListNotice) the reserved records.
constexpr unsigned WM_EPISODELIST_NOTICE = 22002;

// Sort menu commands: the order factor n is 19200 + n.
constexpr int CMD_EPISODELIST_ORDER_FIRST = 19200;
constexpr int CMD_EPISODELIST_ORDER_LAST = 19206;
constexpr int CMD_EPISODELIST_ASCENDING = 19207;
constexpr int CMD_EPISODELIST_DESCENDING = 19208;
// The GUI commands the list passes on, and the iPod playlist items (35000 + id).
constexpr int CMD_EPISODELIST_GUI_FIRST = 29100;
constexpr int CMD_EPISODELIST_GUI_LAST = 29999;

// Order factors (setting 241).
enum : int {
    EPISODE_ORDER_DATE = 0,
    EPISODE_ORDER_TITLE = 1,
    EPISODE_ORDER_DURATION = 2,
    EPISODE_ORDER_SIZE = 3,
    EPISODE_ORDER_RATING = 4,
    EPISODE_ORDER_TYPE = 5,
    EPISODE_ORDER_DOWNLOAD = 6,
};

// Columns, left to right.
enum : int {
    EPISODE_COLUMN_ICON = 0,
    EPISODE_COLUMN_CONTENT = 1,
    EPISODE_COLUMN_RATING = 2,
    EPISODE_COLUMN_DURATION = 3,
    EPISODE_COLUMN_SIZE = 4,
    EPISODE_COLUMN_DOWNLOAD = 5,
    EPISODE_COLUMN_COUNT = 6,
};

// Skin bitmaps: row icons (21 wide), small icons (16 wide), sort menu and episode menus.
constexpr unsigned EPISODE_ROW_ICONS_BITMAP = 186;
constexpr int EPISODE_ROW_ICON_WIDTH = 21;
constexpr unsigned EPISODE_SMALL_ICONS_BITMAP = 141;
constexpr int EPISODE_SMALL_ICON_WIDTH = 16;
constexpr unsigned EPISODE_SORT_MENU_BITMAP = 5013;
constexpr unsigned EPISODE_MENU_BITMAP = 6000;

// Images of the two lists.
constexpr int EPISODE_ROW_ICON_NEW = 7;
constexpr int EPISODE_SMALL_DOWNLOADED = 5;
constexpr int EPISODE_SMALL_DOWNLOADING = 19;
constexpr int EPISODE_SMALL_STOPPED = 4;
constexpr int EPISODE_SMALL_RATING = 7;
constexpr int EPISODE_SMALL_RATING_HEADER = 18;

constexpr int EPISODE_ROW_HEIGHT = 48;

// Error bits of a channel's last refresh, as the notice reads them.
constexpr int FEED_ERROR_NOT_FOUND = 1;
constexpr int FEED_ERROR_INVALID = 2;
constexpr int FEED_ERROR_HTML = 4;

// Row colours (0xRRGGBB).
constexpr QRgb EPISODE_CLR_SELECTED_FOCUS = 0x0408BC;
constexpr QRgb EPISODE_CLR_SELECTED = 0xE6E6E6;
constexpr QRgb EPISODE_CLR_STRIPE = 0xF1F5FA;
constexpr QRgb EPISODE_CLR_LINE_HOT = 0x6D70F5;
constexpr QRgb EPISODE_CLR_LINE = 0xD9D9D9;
constexpr QRgb EPISODE_CLR_MISSING = 0x808080;
constexpr QRgb EPISODE_CLR_MISSING_HOT = 0xB9B9FF;
constexpr QRgb EPISODE_CLR_AGE = 0x0000C0;
constexpr QRgb EPISODE_CLR_TEXT = 0x404040;

constexpr const char* EPISODE_NO_TITLE = "Title Not Available";
constexpr const char* EPISODE_NO_DESCRIPTION = "Description Not Available";
