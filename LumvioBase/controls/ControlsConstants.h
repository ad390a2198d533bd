#pragma once

#include <QtGlobal>

// Colours as the kit's owners pass them: red in the low byte, green, then blue.
using COLORREF = quint32;

constexpr COLORREF RGBRef(int red, int green, int blue)
{
    return COLORREF(red & 0xFF) | (COLORREF(green & 0xFF) << 8) | (COLORREF(blue & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF colour)
{
    return int(colour & 0xFF);
}
constexpr int GetGValue(COLORREF colour)
{
    return int((colour >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF colour)
{
    return int((colour >> 16) & 0xFF);
}

// Skin bitmaps leave one of these colours out when they are drawn.
constexpr COLORREF CLR_SKIN_MAGENTA = 0xFF00FF;
constexpr COLORREF CLR_SKIN_WHITE = 0xFFFFFF;

// Bitmaps: draw types and the bitmap file's fixed sizes.
enum : int { DIB_DRAW_NORMAL = 0, DIB_DRAW_TILED = 1, DIB_DRAW_STRETCHED = 2 };
constexpr quint16 DIB_FILE_TYPE = 0x4D42; // "BM"
constexpr int DIB_FILE_HEADER_SIZE = 14;
constexpr int DIB_INFO_HEADER_SIZE = 40;
constexpr int DIB_COLOR_TABLE_AREA = 256 * 4;
constexpr int DIB_MAX_COLORS = 256;
// Larger images are refused when a file is loaded.
constexpr int DIB_MAX_DIMENSION = 16384;
constexpr quint32 DIB_BI_RGB = 0;

// Settings sheet.
constexpr int IDD_SETTINGS_MANAGER = 19055;
constexpr int IDC_SETTINGS_PROPERTY_SHEET = 19911;
constexpr int ID_SETTINGS_APPLY = 1000;
constexpr int ID_SETTINGS_OK = 1001;
constexpr int ID_SETTINGS_CANCEL = 1002;
// Modal results: settings written, nothing changed.
constexpr int SETTINGS_RESULT_APPLIED = 1000;
constexpr int SETTINGS_RESULT_UNCHANGED = 1001;
constexpr int SETTINGS_DEFAULT_PAGE_WIDTH = 500;
constexpr int SETTINGS_DEFAULT_PAGE_HEIGHT = 400;
constexpr int SETTINGS_EXTRA_WIDTH = 20;
constexpr int SETTINGS_EXTRA_HEIGHT = 35;
constexpr int SETTINGS_BUTTON_BAND = 33;
constexpr int SETTINGS_BUTTON_WIDTH = 70;
constexpr int SETTINGS_BUTTON_HEIGHT = 20;
constexpr int SETTINGS_BUTTON_TOP_FROM_BOTTOM = 27;
constexpr int SETTINGS_OK_FROM_RIGHT = 224;
constexpr int SETTINGS_CANCEL_FROM_RIGHT = 152;
constexpr int SETTINGS_APPLY_FROM_RIGHT = 80;

// Wizard.
constexpr int IDD_WIZARD = 10008;
constexpr int IDC_WIZARD_FRAME_STATIC = 10009;
constexpr int IDC_WIZARD_HEADER_FRAME = 0xFFFF;
constexpr int ID_WIZARD_BACK = 12323;
constexpr int ID_WIZARD_NEXT = 12324;
constexpr int ID_WIZARD_CANCEL = 3;
constexpr int ID_WIZARD_FINISH = 12325;
constexpr int WIZARD_RESULT_FINISHED = 12325;
// Page answers from OnWizardNext: -1 the next page in order; -2 (on the first page)
// the wizard behaves as a single page.
constexpr int WIZARD_NEXT_IN_ORDER = -1;
constexpr int WIZARD_SINGLE_PAGE = -2;
constexpr int WIZARD_EXTRA_HEIGHT = 80;
constexpr int WIZARD_BUTTON_WIDTH = 70;
constexpr int WIZARD_BUTTON_HEIGHT = 22;
constexpr int WIZARD_BUTTON_TOP_FROM_BOTTOM = 32;
constexpr int WIZARD_BACK_FROM_RIGHT = 314;
constexpr int WIZARD_NEXT_FROM_RIGHT = 242;
constexpr int WIZARD_CANCEL_FROM_RIGHT = 168;
constexpr int WIZARD_FINISH_FROM_RIGHT = 90;
constexpr int WIZARD_ETCHED_BOTTOM_FROM_BOTTOM = 37;
constexpr int WIZARD_DEFAULT_HEADER_WIDTH = 300;
constexpr int WIZARD_DEFAULT_HEADER_HEIGHT = 50;
constexpr int WIZARD_DEFAULT_PANEL_WIDTH = 300;
constexpr int WIZARD_DEFAULT_PANEL_HEIGHT = 200;
constexpr int WIZARD_HEADER_IMAGE_LEFT = 15;
constexpr int WIZARD_HEADER_TEXT_LEFT = 30;
constexpr int WIZARD_HEADER_TEXT_AFTER_IMAGE = 25;
constexpr int WIZARD_HEADER_TEXT_RIGHT_EXTRA = 30;
constexpr int WIZARD_HEADER_FONT_MAX_POINTS = 10;
constexpr int WIZARD_HEADER_FONT_MIN_POINTS = 1;

// HTML view.
constexpr int IDC_HTML_BROWSER_PANE = 0xE900;
// The flag OnBeforeNavigate2 gets for a navigation that a page started (a link, a form,
// a redirect, a new window) rather than the program.
constexpr int HTML_NAV_FROM_PAGE = 0x1;

// Panel splitter.
constexpr unsigned SWP_NOREDRAW = 0x0008;
constexpr unsigned SWP_NOACTIVATE = 0x0010;
constexpr int SPLITTER_DEFAULT_WIDTH = 6;
constexpr int SPLITTER_FLAT_REDUCTION = 2;
constexpr int SPLITTER_BUTTON_LENGTH = 100;
constexpr int SPLITTER_BUTTON_OFFSET = 50;
constexpr int SPLITTER_LAST_BAR_HALF = 2;
constexpr int SPLITTER_DOTS_PER_GROUP = 5;
constexpr int SPLITTER_DOT_STEP = 4;
// Room kept free around the middle of a button by its two groups of grip dots.
constexpr int SPLITTER_DOT_GROUP_SPAN = 18;
constexpr double SPLITTER_DEFAULT_RATIO = 0.5;
constexpr COLORREF SPLITTER_CLR_BORDER = 0xBFBFBF;
constexpr COLORREF SPLITTER_CLR_BUTTON_BORDER = 0xACACAC;
constexpr COLORREF SPLITTER_CLR_BK = 0xF1F1F1;
constexpr COLORREF SPLITTER_CLR_BUTTON_BK = 0xF1F1F1;
constexpr COLORREF SPLITTER_CLR_BUTTON_LINE1 = 0xDDDDDD;
constexpr COLORREF SPLITTER_CLR_BUTTON_LINE2 = 0xBFBFBF;
constexpr COLORREF SPLITTER_CLR_DOT1 = 0xAAAAAA;
constexpr COLORREF SPLITTER_CLR_DOT2 = 0xCECECE;
constexpr COLORREF SPLITTER_CLR_DOT3 = 0x838383;
constexpr COLORREF SPLITTER_CLR_DOT4 = 0xAEAEAE;

// Window regions: a fresh region before the first update.
constexpr int RAVLIN_INITIAL_REGION_SIZE = 1;
constexpr const char* RAVLIN_DUMP_FILE = "Dump.log";
// A corner pattern of this type is placed as a top-left one.
constexpr int RAVLIN_CORNER_DRAWN_AS_TOP_LEFT = 5;
