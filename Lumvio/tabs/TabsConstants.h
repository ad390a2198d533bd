#pragma once

#include <QRgb>

// Messages, timers and measures of the main tabs and their owner-drawn lists.

// What a list reports to its owner, sent at once (wParam, lParam as each says).
constexpr unsigned WM_LUMLIST_SELCHANGE = 19000; // 0, Focusable* of the focused row or null
constexpr unsigned WM_LUMLIST_CONTEXTMENU = 19001; // QPoint* (client), Focusable* focused
constexpr unsigned WM_LUMLIST_DBLCLK = 19002; // 0, Focusable* of the row
constexpr unsigned WM_LUMLIST_DELETE = 19003; // 0, QList<Focusable*>* of the selection
constexpr unsigned WM_LUMLIST_DWELL = 19004; // 0, Focusable* of the focused row
constexpr unsigned WM_LUMLIST_ENTER = 19005; // 0, Focusable* of the focused row
constexpr unsigned WM_LUMLIST_HEADERRCLICK = 19006; // QPoint* (client), 0

// What MouseHookProc is told of a left button release anywhere in the program.
constexpr unsigned LUMLIST_HOOK_LBUTTONUP = 0x0202;
constexpr unsigned LUMLIST_HOOK_NCLBUTTONUP = 0x00A2;

// Row sort keys and list sort orders.
constexpr int LUMLIST_SORTKEY_DATE = 0;
constexpr int LUMLIST_SORTKEY_TEXT = 1;
constexpr int LUMLIST_SORTKEY_NUMBER = 2;
constexpr int LUMLIST_ORDER_APPEND = 0;
constexpr int LUMLIST_ORDER_ASCENDING = 1;
constexpr int LUMLIST_ORDER_DESCENDING = 2;

// List geometry, in logical pixels.
constexpr int LUMLIST_HEADER_HEIGHT = 19;
constexpr int LUMLIST_ROW_GAP = 2;
constexpr int LUMLIST_SCROLLBAR_WIDTH = 10; // from width - 11 to width - 1
constexpr int LUMLIST_SCROLLBAR_RESERVE = 12; // taken from flexible columns while it shows
constexpr int LUMLIST_THUMB_MARGIN = 18; // track length the thumb cannot use
constexpr int LUMLIST_THUMB_MIN = 5;
constexpr int LUMLIST_WHEEL_NOTCH = 120;
constexpr int LUMLIST_WHEEL_STEP = 36;
constexpr int LUMLIST_PENDING_SLOP = 5; // a release this far from the press is a drag
constexpr int LUMLIST_DWELL_MS = 2000; // timer 106
constexpr int LUMLIST_TOOLTIP_HOVER_MS = 500;

// The empty text that is drawn as a warning.
constexpr const char* LUMLIST_LOADING_TEXT = "Loading new subscription ...";
constexpr const char* LUMLIST_DEFAULT_EMPTY_TEXT = "No Item to List";
constexpr const char* LUMLIST_PREVIEWS_CAPTION = "Previews";

// Colours (0xRRGGBB).
constexpr QRgb LUMLIST_CLR_LOADING = 0xC00000;
constexpr QRgb LUMLIST_CLR_EMPTY = 0x404040;
constexpr QRgb LUMLIST_CLR_COLUMN_LINE = 0xF0F0F0;
constexpr QRgb LUMLIST_CLR_TRACK_HOT = 0x727272;
constexpr QRgb LUMLIST_CLR_TRACK = 0xB5C0D3;
constexpr QRgb LUMLIST_CLR_THUMB_HOT = 0x999999;
constexpr QRgb LUMLIST_CLR_THUMB = 0xE4E9EF;
constexpr QRgb LUMLIST_CLR_THUMB_EDGE = 0xE3E3E3;
constexpr QRgb LUMLIST_CLR_MAGENTA = 0xFF00FF;

// The header art: band colours in column 8, the separator in columns 9 and 10.
constexpr unsigned LUMLIST_HEADER_BITMAP = 179;
constexpr int LUMLIST_HEADER_BAND_X = 8;
constexpr int LUMLIST_HEADER_SEPARATOR_X = 9;

// The episode tooltip's own timers and measures.
constexpr int TOOLTIP_TIMER_HOVER = 1;
constexpr int TOOLTIP_TIMER_READ = 101;
constexpr int TOOLTIP_DEFAULT_HOVER_MS = 300;
constexpr int TOOLTIP_DEFAULT_READ_MS = 2000;
constexpr int TOOLTIP_ANCHOR_BOX = 9;

// Tab indices of the switcher and the window ids of their tabs.
constexpr int TAB_HOME = 0;
constexpr int TAB_PLAYER = 1;
constexpr int TAB_SUBSCRIPTIONS = 2;
constexpr int TAB_NONE = 3;
constexpr int TAB_DOWNLOADS = 4;
constexpr int TAB_TODAY = 5;
constexpr int IDW_PLAYER_TAB = 1104;
constexpr int IDW_SUBSCRIPTIONS_TAB = 1105;
constexpr int IDW_DOWNLOADS_TAB = 1106;
constexpr int IDW_TODAY_TAB = 1107;
constexpr int IDW_HOME_TAB = 1108;

// View modes of the frame manager.
constexpr int VIEWMODE_FULL = 0;
constexpr int VIEWMODE_COLUMN = 1;
constexpr int VIEWMODE_PLAYER = 2;
constexpr int VIEWMODE_DESKBAR = 3;
constexpr int VIEWMODE_THEATRE = 4;

// Tab placement in the frame manager's client area.
constexpr int TAB_LEFT = 2;
constexpr int TAB_TOP = 47;
constexpr int TAB_SIDE_MARGINS = 4;
constexpr int TAB_BOTTOM_MARGIN = 98; // below a full tab: 51 free plus its top
constexpr int TAB_PLAYER_MODE_TOP = 30;
constexpr int TAB_PLAYER_MODE_MARGIN_PANEL = 74;
constexpr int TAB_PLAYER_MODE_MARGIN = 91;
constexpr int TAB_THEATRE_CONTROLS = 51;
constexpr int TAB_PANE_STRIP = 61; // the frame manager's strip below the player pane
constexpr int TAB_PANE_TODAY_MARGIN = 108; // TAB_TOP + TAB_PANE_STRIP
constexpr int TAB_PANE_DEFAULT = 100;
constexpr int TAB_PANE_REPAIRED = 130;
constexpr int TAB_PANE_MIN_DRAG = 80;
