#pragma once

#include <QColor>
#include <QtGlobal>

// Numbers of the tree-list control, its rows and cells, and the record-bound panel.

// Notifications; lParam is the address of a _struct_LUMLISTNOTIFMSG.
enum : unsigned {
    WM_TREELIST_SELCHANGE = 28000,
    WM_TREELIST_ROWACTION = 28001,
    WM_TREELIST_RCLICK = 28003,
    WM_TREELIST_DWELL = 28004,
    WM_TREELIST_EXPAND = 28005,
};

// uState of a notification.
enum : unsigned {
    TREELIST_STATE_NONE = 0,
    TREELIST_STATE_CLICK = 0x1,
    TREELIST_STATE_CHECKBOX = 0x10,
    TREELIST_STATE_DOUBLECLICK_BIT = 0x40,
    TREELIST_STATE_DOUBLECLICK = 0x41,
    TREELIST_STATE_HOVER = 0x80,
    TREELIST_STATE_EXPAND = 0x200,
    TREELIST_STATE_DWELL = 0xFFFFFFFF,
};

// lValue of a notification.
enum : int {
    TREELIST_VALUE_NONE = 0,
    TREELIST_VALUE_RESELECTED = 1,
    TREELIST_VALUE_DELETE_KEY = 2,
};

// Style bits of m_dwStyle.
enum : quint32 {
    TLS_NO_DBLCLK_EXPAND = 0x4,
    TLS_NO_INSERT_SELECT = 0x8,
    TLS_TREE_LINES = 0x10,
    TLS_CHECK_DESCENDANTS = 0x20,
    TLS_NO_HEADER = 0x40,
    TLS_NO_SORT_SHADE = 0x80,
    TLS_TEXT_MARGIN = 0x200,
    TLS_CLIENT_EDGE = 0x400,
    TLS_UNSORTED = 0x1000,
    TLS_NO_BOLD = 0x2000,
    TLS_HOVER_SELECT = 0x4000,
    TLS_DEFAULT = TLS_CHECK_DESCENDANTS,
};

// Column formats: alignment in the low two bits, then the flags.
enum : int {
    TLCF_LEFT = 0,
    TLCF_CENTER = 1,
    TLCF_RIGHT = 2,
    TLCF_ALIGN_MASK = 0x3,
    TLCF_CHECKBOX = 0x8,
    TLCF_TREE_LINES = 0x10,
    TLCF_TREE_COLUMN = 0x100,
};

// The caller's alignment bits that InsertHeaderColumn turns into the above.
enum : int {
    TLCF_IN_LEFT = 0x1,
    TLCF_IN_CENTER = 0x2,
    TLCF_IN_RIGHT = 0x4,
};

// Cell kinds.
enum : int {
    COLUMNITEM_TEXT = 0,
    COLUMNITEM_DATE = 2,
    COLUMNITEM_IMAGE = 4,
    COLUMNITEM_PROGRESS = 5,
};

// Layout, in pixels.
constexpr int TREELIST_ROW_HEIGHT = 17;
constexpr int TREELIST_INDENT = 18;
constexpr int TREELIST_CHILD_INDENT = 5;
constexpr int TREELIST_HEADER_HEIGHT = 20;
constexpr int TREELIST_VSCROLL_WIDTH = 11;
constexpr int TREELIST_HSCROLL_HEIGHT = 10;
// Content beyond the rows when the other bar is shown.
constexpr int TREELIST_BAR_ALLOWANCE = 10;
constexpr int TREELIST_SCROLL_STEP = 15;
constexpr int TREELIST_WHEEL_DELTA = 120;
constexpr int TREELIST_WHEEL_STEPS_PER_NOTCH = 2;
// The rail's length not covered by the thumb's track (9 at each end).
constexpr int TREELIST_THUMB_MARGIN = 18;
constexpr int TREELIST_THUMB_OFFSET = 9;
constexpr int TREELIST_THUMB_MIN = 5;
constexpr int TREELIST_THUMB_WIDTH = 8;
constexpr int TREELIST_THUMB_SNAP = 6;
constexpr int TREELIST_RESIZE_ZONE = 3;
constexpr int TREELIST_MULTI_PRESS_SLACK = 5;
constexpr int TREELIST_DRAG_FRAME_SLACK = 1;
constexpr int TREELIST_DRAG_FRAME_PEN = 2;
constexpr int TREELIST_EMPTY_TEXT_RAISE = 50;
constexpr int TREELIST_IMAGE_GAP = 5;
constexpr int TREELIST_TEXT_SLACK = 10;
constexpr int TREELIST_FOCUS_SLACK = 4;

// Timers.
constexpr int TREELIST_TIMER_DWELL = 1;
constexpr int TREELIST_TIMER_KILLFOCUS = 2;
constexpr int TREELIST_DWELL_MS = 5000;
constexpr int TREELIST_KILLFOCUS_MS = 100;

// The column menu of the header.
constexpr int TREELIST_COLUMN_MENU_FIRST = 15000;
constexpr int TREELIST_COLUMN_MENU_LAST = 15100;

// Default images: bitmap 1002 of 16-pixel images.
constexpr int TREELIST_DEFAULT_BITMAP = 1002;
constexpr int TREELIST_DEFAULT_IMAGE_WIDTH = 16;
constexpr int TREELIST_IMAGE_COLLAPSED = 17;
constexpr int TREELIST_IMAGE_EXPANDED = 18;
constexpr int TREELIST_IMAGE_CHECKBOX = 19;
constexpr int TREELIST_IMAGE_CHECKBOX_DISABLED_STEP = 2;

// Fonts.
inline constexpr const char* TREELIST_FONT_FACE = "Arial";
constexpr int TREELIST_FONT_SIZE = 8;
constexpr int TREELIST_PROGRESS_FONT_SIZE = 7;
constexpr quint32 TREELIST_FONT_COLOUR = 0xFFFFFF;

// Progress cells.
constexpr int PROGRESS_MARGIN_X = 4;
constexpr int PROGRESS_MARGIN_Y = 1;
constexpr int PROGRESS_MAX = 100;
constexpr int PROGRESS_ANSWER = 20;

// Record-bound panel.
constexpr int FOCUSABLE_TREELIST_CHILD_FILL = 1116;
constexpr int FOCUSABLE_TREELIST_NEW_ONLY = 0x800;

// Colours.
constexpr QRgb TREELIST_CLR_BACKGROUND = 0xFFFFFF;
constexpr QRgb TREELIST_CLR_TEXT = 0x404040;
constexpr QRgb TREELIST_CLR_PLAIN_TEXT = 0x000000;
constexpr QRgb TREELIST_CLR_SORT_SHADE = 0xF0F0F0;
constexpr QRgb TREELIST_CLR_SELECTION = 0x316AC5;
constexpr QRgb TREELIST_CLR_SELECTION_TEXT = 0xFFFFFF;
constexpr QRgb TREELIST_CLR_SELECTION_NOFOCUS = 0xDBDBDB;
constexpr QRgb TREELIST_CLR_SELECTION_NOFOCUS_TEXT = 0x000000;
constexpr QRgb TREELIST_CLR_ANCESTOR_LINE = 0xDEDEDE;
constexpr QRgb TREELIST_CLR_CONNECTOR = 0xD2D2D2;
constexpr QRgb TREELIST_CLR_HEADER = 0xEBEADB;
constexpr QRgb TREELIST_CLR_HEADER_LINES[3] = { 0xCBC7B8, 0xD6D2C2, 0xE2DECD };
constexpr QRgb TREELIST_CLR_HEADER_SEPARATOR_DARK = 0xC7C5B2;
constexpr QRgb TREELIST_CLR_HEADER_SEPARATOR_LIGHT = 0xFFFFFF;
constexpr QRgb TREELIST_CLR_HEADER_HOT = 0xFAF8F3;
constexpr QRgb TREELIST_CLR_HEADER_HOT_LINES[3] = { 0xF8B31F, 0xF6C247, 0xF8B31F };
constexpr QRgb TREELIST_CLR_DRAG_FRAME = 0xFF0000;
constexpr QRgb TREELIST_CLR_BAR_BACKGROUND = 0xFFFFFF;
constexpr QRgb TREELIST_CLR_RAIL = 0xB5C0D3;
constexpr QRgb TREELIST_CLR_RAIL_HOT = 0x727272;
constexpr QRgb TREELIST_CLR_THUMB = 0xE4E9EF;
constexpr QRgb TREELIST_CLR_THUMB_HOT = 0x999999;
constexpr QRgb TREELIST_CLR_THUMB_LIGHT = 0xE3E3E3;
constexpr QRgb PROGRESS_CLR_OUTLINE = 0x000000;
constexpr QRgb PROGRESS_CLR_INNER = 0x808080;
constexpr QRgb PROGRESS_CLR_BAR = 0xD0EE02;
constexpr QRgb PROGRESS_CLR_BAR_BOTTOM = 0x8B9F07;
constexpr QRgb PROGRESS_CLR_BAR_LIGHT = 0xB6D00A;

// Texts.
inline constexpr const char* TREELIST_EMPTY_TEXT = "There is no item in this view.";
inline constexpr const char* TREELIST_LOADING_TEXT = "Loading ...";
inline constexpr const char* TREELIST_BITMAP_PATH = ":/bitmaps/%1.png";

// Scroll requests (bar, then codes).
enum : int {
    TLSB_HORZ = 0,
    TLSB_VERT = 1,
};
enum : int {
    TLSB_LINEUP = 0,
    TLSB_LINEDOWN = 1,
    TLSB_PAGEUP = 2,
    TLSB_PAGEDOWN = 3,
    TLSB_THUMBPOSITION = 4,
    TLSB_THUMBTRACK = 5,
    TLSB_TOP = 6,
    TLSB_BOTTOM = 7,
};

// What MouseHookProc is told about a left button release anywhere in the program.
constexpr unsigned TREELIST_HOOK_LBUTTONUP = 0x0202;
constexpr unsigned TREELIST_HOOK_NCLBUTTONUP = 0x00A2;
