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
// Further flags of a page's navigation: inside a frame of the page, a clicked link, a
// submitted form.
constexpr int HTML_NAV_SUBFRAME = 0x2;
constexpr int HTML_NAV_LINK_CLICKED = 0x4;
constexpr int HTML_NAV_FORM_SUBMITTED = 0x8;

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

// Skinned buttons.
constexpr COLORREF CLR_NO_CORNER = 0xFFFFFF;
constexpr COLORREF CLR_BUTTON_CAPTION = 0xFFFFFF;
constexpr int BUTTON_FONT_POINTS = 8;
constexpr const char* IMAGEBUTTON_FONT_FACE = "Tahoma";
constexpr int IMAGEBUTTON_IMAGE_RIGHT_GAP = 3;
constexpr int IMAGEBUTTON_CAPTION_GAP = 5;
// The click notification of a platform button (the high word of WM_COMMAND's wParam).
constexpr unsigned BN_CLICKED = 0;
// Menu item flags of AddMenuItem.
constexpr unsigned MF_GRAYED = 0x0001;
constexpr unsigned MF_DISABLED = 0x0002;
constexpr unsigned MF_CHECKED = 0x0008;
constexpr const char* XPBUTTON_SEPARATOR_TEXT = "SEPARATOR";
constexpr const char* XPBUTTON_FONT_FACE = "Arial";
constexpr COLORREF XPBUTTON_CLR_CHECKED_CORNER = 0xF0F0F0;
constexpr COLORREF XPBUTTON_CLR_MENU_TOP = 0xD9D9D9;
constexpr COLORREF XPBUTTON_CLR_MENU_BOTTOM = 0xA0A0A0;
constexpr COLORREF XPBUTTON_CLR_SPLITTER = 0xA7A7A7;
constexpr COLORREF XPBUTTON_CLR_SPLITTER_LIGHT = 0xFFFFFF;
constexpr COLORREF XPBUTTON_CLR_ARROW = 0x787878;
constexpr COLORREF XPBUTTON_CLR_ARROW_DISABLED = 0xC8C8C8;
constexpr COLORREF XPBUTTON_CLR_ARROW_MENU = 0x000000;
constexpr COLORREF XPBUTTON_CLR_FACE_BOTTOM = 0xADADAD;
constexpr COLORREF XPBUTTON_CLR_FACE_TOP = 0xFFFFFF;
constexpr COLORREF XPBUTTON_CLR_CONTOUR = 0x7F7F7F;
constexpr COLORREF XPBUTTON_CLR_CONTOUR_PRESSED = 0x646464;
constexpr COLORREF XPBUTTON_CLR_CONTOUR_BOTTOM = 0x747474;
constexpr COLORREF XPBUTTON_CLR_CONTOUR_BOTTOM_PRESSED = 0x404040;
constexpr COLORREF XPBUTTON_CLR_CONTOUR_LIGHT = 0xFFFFFF;
constexpr COLORREF XPBUTTON_CLR_CORNER_OUTER = 0xC2C2C2;
constexpr COLORREF XPBUTTON_CLR_CORNER_INNER = 0xC5C5C5;
constexpr COLORREF XPBUTTON_CLR_CORNER_TOP = 0x989898;
constexpr COLORREF XPBUTTON_CLR_CORNER_BOTTOM = 0x8E8E8E;
constexpr COLORREF XPBUTTON_CLR_CORNER_BOTTOM_LIGHT = 0xFFFFFF;
constexpr COLORREF XPBUTTON_CLR_CORNER_BOTTOM_OUTER = 0xC8C8C8;
constexpr COLORREF XPBUTTON_CLR_TEXT = 0x000000;
constexpr COLORREF XPBUTTON_CLR_TEXT_PRESSED = 0xFFFFFF;
constexpr int XPBUTTON_IMAGE_GAP = 4;
constexpr int XPBUTTON_CAPTION_INDENT = 6;
constexpr const char* BARBUTTON_FONT_FACE = "Tahoma";
constexpr int BARBUTTON_DROPDOWN_WIDTH = 18;
constexpr int BARBUTTON_DROPDOWN_RIGHT_GAP = 20;
constexpr int BARBUTTON_DROPDOWN_FILL_RIGHT = 4;

// Hyperlink label: unvisited blue, visited purple.
constexpr COLORREF STATICLINK_CLR_UNVISITED = 0xFF0000;
constexpr COLORREF STATICLINK_CLR_VISITED = 0x800080;
constexpr const char* STATICLINK_MAIL_SCHEME = "mailto:";
constexpr const char* STATICLINK_WEB_PREFIX = "www.";
constexpr const char* STATICLINK_WEB_SCHEME = "http://";

// Auto-completing combo box: notification codes and the drop-down list's width.
constexpr unsigned RAVLINCOMBO_NOTIFY_COMPLETED = 10;
constexpr unsigned RAVLINCOMBO_NOTIFY_ENTER = 11;
constexpr int RAVLINCOMBO_DROPDOWN_WIDTH = 300;
constexpr const char* RAVLINCOMBO_FONT_FACE = "Tahoma";
constexpr const char* RAVLINCOMBO_ROOT_TEXT = "/";

// Multi-line tooltip.
constexpr int TOOLTIP_HOVER_MS = 300;
constexpr COLORREF TOOLTIP_CLR_BACKGROUND = 0xE1FFFF;
constexpr const char* TOOLTIP_FONT_FACE = "Tahoma";
constexpr int TOOLTIP_LINE_GAP = 2;
constexpr int TOOLTIP_PADDING = 6;
constexpr int TOOLTIP_TEXT_LEFT = 3;
constexpr int TOOLTIP_SCREEN_MARGIN_X = 10;
constexpr int TOOLTIP_SCREEN_MARGIN_Y = 20;
constexpr int TOOLTIP_INITIAL_WIDTH = 20;
constexpr int TOOLTIP_INITIAL_HEIGHT = 100;

// Balloon popup: option bits.
constexpr unsigned BALLOON_DELETE_WITH_WINDOW = 0x80;
constexpr unsigned BALLOON_SHOW_CLOSE_BUTTON = 0x100;
constexpr unsigned BALLOON_SHOW_INNER_SHADOW = 0x200;
constexpr unsigned BALLOON_SHOW_TOPMOST = 0x400;
constexpr unsigned BALLOON_DISABLE_SHADOW = 0x800;
constexpr unsigned BALLOON_DISABLE_FADEIN = 0x1000;
constexpr unsigned BALLOON_DISABLE_FADEOUT = 0x2000;
constexpr unsigned BALLOON_DISABLE_FADE = 0x4000;
constexpr unsigned BALLOON_DELAY_CLOSE = 0x8000;
// Cleared with the delayed-close bit when the first close request is put off.
constexpr unsigned BALLOON_DELAY_CLOSE_PARTNER = 0x40;
constexpr unsigned BALLOON_MOUSE_PENDING = 0x2;
constexpr int BALLOON_DEFAULT_MAX_WIDTH = 1000;
constexpr int BALLOON_CLOSE_BOX_SIZE = 16;
constexpr int BALLOON_CLOSE_BOX_INSET = 4;
constexpr int BALLOON_CLOSE_BOX_TITLE_ROOM = 20;
constexpr int BALLOON_HEADER_GAP = 10;
constexpr int BALLOON_CONTENT_GAP = 10;
constexpr int BALLOON_CORNER_DIAMETER = 30;
constexpr int BALLOON_DEFAULT_MOVE_TOLERANCE = 3;
constexpr const char* BALLOON_FONT_FACE = "Arial";

// Sliding bars.
constexpr int SLIDINGBAR_TIMER_MS = 100;
constexpr int SLIDINGBAR_STEP = 40;
constexpr int SLIDINGBAR_STEP_GROWTH = 60;
constexpr int SLIDINGBAR_GAP = 1;
constexpr int SLIDINGBAR_MIN_SIZE = 18;
constexpr int SLIDINGBAR_GRIP_WIDTH = 5;
constexpr int SLIDINGBAR_CAPTION_WIDTH = 15;
constexpr int SLIDINGBAR_RIGHT_EDGE = 2;
constexpr int SLIDINGBAR_BEVEL = 4;
constexpr int SLIDINGBAR_CONTENT_ID = 1000;
constexpr int SLIDINGBAR_CONTENT_LEFT = 5;
constexpr int SLIDINGBAR_CONTENT_RIGHT_GAP = 16;
constexpr int SLIDINGBAR_CONTENT_BOTTOM_GAP = 2;
constexpr COLORREF SLIDINGBAR_CLR_FRAME = 0xC3826E;
constexpr COLORREF SLIDINGBAR_CLR_BORDER_LINE = 0xDABAB0;
constexpr COLORREF SLIDINGBAR_CLR_SEPARATOR = 0xB76E57;
constexpr int TOOLBAR_CONTENT_MARGIN = 4;
constexpr int TOOLBAR_BUTTON_ORIGIN = 2;
constexpr int TOOLBAR_VERTICAL_MARGIN = 3;
constexpr int TOOLBAR_BUTTON_PADDING = 2;
constexpr int TOOLBAR_HEIGHT_EXTRA = 8;
constexpr double TOOLBAR_GRADIENT_SHARE = 0.35;
constexpr COLORREF TOOLBAR_CLR_FIRST = 0xFDFBF9;
constexpr COLORREF TOOLBAR_CLR_SECOND = 0xF3DFD8;
// A tool tip holds at most this many characters.
constexpr int TOOLBAR_TIP_LENGTH = 79;
