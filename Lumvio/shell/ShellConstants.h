#pragma once

#include "platform/WinMessages.h"

// Messages, commands, texts and sizes of the application object and the main window.

// Window messages the main window takes.
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
// The tray icon's callback.
constexpr unsigned WM_TRAY_NOTIFY = 1029;
// lParam: a posted GUI command record (PanelMessageRecord), run and freed.
constexpr unsigned WM_POSTED_GUI_COMMAND = 21000;
// lParam: a posted dropped-link record (PanelMessageRecord: 29141 and the text), opened
// and freed.
constexpr unsigned WM_DROPPED_LINK = 19009;
// lParam 0 restores as it was, 100 plus a view mode restores into that mode.
constexpr unsigned WM_RESTORE_MAINWINDOW = 29008;

// WM_CLOSE's wParam when the user asked to end the program: such a close never minimises.
constexpr WPARAM CLOSE_EXPLICIT_EXIT = 1;

// System commands (WM_SYSCOMMAND's wParam, upper bits).
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_RESTORE = 0xF120;
constexpr unsigned SC_COMMAND_MASK = 0xFFF0;

// 29008's lParam: restore into view mode lParam minus this.
constexpr LPARAM RESTORE_INTO_MODE_BASE = 100;

// View modes of the frame manager.
enum : int {
    VIEWMODE_NONE = -1,
    VIEWMODE_FULL = 0,
    VIEWMODE_COLUMN = 1,
    VIEWMODE_PLAYER = 2,
    VIEWMODE_DESKBAR = 3,
    VIEWMODE_THEATER = 4,
};

// Start-up modes (setting 219).
enum : int {
    STARTUP_LAST_USED = -1,
    STARTUP_BAR = 0,
    STARTUP_PLAYER = 1,
    STARTUP_COLUMN = 2,
    STARTUP_FULL = 3,
    STARTUP_SYSTEM_TRAY = 4,
};

// Tab indices of the tab switcher.
enum : int {
    TAB_HOME = 0,
    TAB_PLAYER = 1,
    TAB_SUBSCRIPTIONS = 2,
    TAB_DOWNLOADS = 4,
    TAB_LAST = 4,
    TAB_TODAY = 5,
};

// Commands of the main window and the application.
enum : int {
    ID_APP_ABOUT = 57664,
    ID_HIDE_AND_RESET_PLACEMENT = 19550,
    ID_HIDE_INTO_TRAY = 19551,
    ID_REMOVE_TRAY_ICON = 19552,
};

// The tray menu.
enum : int {
    ID_TRAY_OPEN = 32773,
    ID_TRAY_EXIT = 32774,
    ID_TRAY_SUSPEND_AUTO_CHECK = 32776,
    ID_TRAY_CHECK_ALL = 32786,
    ID_TRAY_CLEAR_PLAYLIST = 32801,
    ID_TRAY_PLAY = 32802,
    ID_TRAY_PAUSE = 32803,
    ID_TRAY_STOP = 32804,
    ID_TRAY_NEXT_TRACK = 32805,
    ID_TRAY_PREVIOUS_TRACK = 32807,
    ID_TRAY_PAUSE_DOWNLOADS = 32808,
    ID_TRAY_RESUME_DOWNLOADS = 32809,
    ID_TRAY_CANCEL_DOWNLOADS = 32810,
    ID_TRAY_CANCEL_CHECKS = 32811,
    ID_TRAY_DISABLE_NOTIFIER = 32812,
    ID_TRAY_NOTIFIER_SLEEP = 32814,
};

// Window commands the tray menu sends to the Downloads tab and the playlist panel.
enum : int {
    ID_DOWNLOADS_RESUME_ALL = 19111,
    ID_DOWNLOADS_PAUSE_ALL = 19112,
    ID_DOWNLOADS_CANCEL_ALL = 19113,
    ID_DOWNLOADS_CANCEL_CHECKS = 19118,
    ID_PLAYLIST_PAUSE = 19001,
    ID_PLAYLIST_PLAY = 19002,
    ID_PLAYLIST_STOP = 19003,
    ID_PLAYLIST_CLEAR = 19010,
};

// String resources the program puts in the string table.
enum : unsigned {
    IDS_APP_TITLE = 57344,
    IDR_MAINFRAME = 129,
};

// The control id of the frame manager inside the frame.
constexpr int AFX_IDW_PANE_FIRST = 59648;

// The frame's corners are cut by bevels of this many pixels.
constexpr int FRAME_BEVEL = 4;

// The first restore after a start in the tray, without a saved placement: a rectangle
// centred on the screen, wider on wide screens.
constexpr int DEFAULT_FULL_WIDTH = 800;
constexpr int DEFAULT_FULL_WIDE_WIDTH = 840;
constexpr int DEFAULT_FULL_HEIGHT = 600;

// The tray icon's tip.
inline constexpr char TRAY_TIP[] = "Lumvio";
// The marker of a run that has not ended through the main window's close.
inline constexpr char EXIT_MARK_FILE[] = "ExitMark";
// The message of a later start that asks the running one to show itself; any other text
// from a later start is a link to open, or "QUITLUMVIO".
inline constexpr char RESTORE_MESSAGE[] = "UWM_RESTORELUMVIO";
inline constexpr char QUIT_MESSAGE[] = "QUITLUMVIO";
inline constexpr char UNINSTALL_QUIT_MESSAGE[] = "QUITLUMVIOUNINSTALL";
// The user the program runs its data for.
inline constexpr char LUMVIO_USER[] = "LumvioUser";

// The frame manager: its panel id, its children's ids and its buttons' commands.
constexpr int PANELID_FRAME_MANAGER = 53;
enum : int {
    IDW_POSITION_BAR = 1000,
    IDW_VOLUME_BAR = 1001,
    ID_FRAME_CLOSE = 19100,
    ID_FRAME_MINIMIZE = 19101,
    ID_FRAME_MAIN_MENU = 19102,
    ID_FRAME_MAXIMIZE = 19103,
    ID_FRAME_MODE_DESKBAR = 19106,
    ID_FRAME_MODE_PLAYER = 19107,
    ID_FRAME_MODE_COLUMN = 19108,
    ID_FRAME_MODE_FULL = 19109,
    ID_FRAME_PLAY = 19110,
    ID_FRAME_STOP = 19111,
    ID_FRAME_NEXT = 19112,
    ID_FRAME_PREVIOUS = 19113,
};

// The frame manager's bands and strips, in pixels.
constexpr int FRAME_TOP_BAND = 47;
constexpr int FRAME_BOTTOM_BAND = 51;
constexpr int FRAME_PANE_BAND = 61;
constexpr int FRAME_VIDEO_BAND = 44;
constexpr int FRAME_PLAYER_TOP = 30;
constexpr int FRAME_CAPTION_DRAG = 21;
constexpr int FRAME_GRIP = 16;

// The skin bitmaps the frame manager reads.
enum : unsigned {
    IDB_FRAME_CORNERS = 174,
    IDB_FRAME_GRIP = 175,
    IDB_FRAME_TAB_EDGES = 176,
    IDB_FRAME_TAB_LABELS = 177,
    IDB_FRAME_SELECTED_LABELS = 178,
    IDB_FRAME_PLAY_40 = 182,
    IDB_FRAME_TRANSPORT_31 = 183,
    IDB_FRAME_PLAY_35 = 187,
    IDB_FRAME_TRANSPORT_28 = 188,
    IDB_FRAME_BUTTONS = 5008,
};

// The placement record's show commands.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_RESTORE = 9;

// GUI commands the frame manager answers (29834 and 29835 are named by their senders).
enum : int {
    CMD_FRAME_FULL_MODE = 29830,
    CMD_FRAME_COLUMN_MODE = 29831,
    CMD_FRAME_PLAYER_MODE = 29832,
    CMD_FRAME_DESKBAR_MODE = 29833,
    CMD_FRAME_OPEN_LINK = 29836,
    CMD_FRAME_SHOW_HELP = 29837,
    CMD_FRAME_SHOW_DIRECTORY = 29838,
    CMD_FRAME_SHOW_DIRECTORY_AGAIN = 29839,
    CMD_FRAME_SHOW_SITE_LISTING = 29840,
    CMD_FRAME_INITIAL_SETTINGS = 29841,
    CMD_FRAME_SHOW_VIDEO_FORMATS = 29842,
};

// The frame manager's main menu (WM_COMMAND 19200-19213; 19202, 19203 and 19205 unused).
enum : int {
    ID_MAINMENU_FIRST = 19200,
    ID_MAINMENU_ALWAYS_ON_TOP = 19200,
    ID_MAINMENU_PREFERENCES = 19201,
    ID_MAINMENU_HELP = 19204,
    ID_MAINMENU_FEEDBACK = 19206,
    ID_MAINMENU_ABOUT = 19207,
    ID_MAINMENU_EXIT = 19208,
    ID_MAINMENU_EXPORT = 19209,
    ID_MAINMENU_DOWNLOAD_FOLDER = 19213,
    ID_MAINMENU_LAST = 19213,
};
// The main menu's images, 16 pixels wide.
constexpr unsigned IDB_MAINMENU_IMAGES = 5013;
// The help page of 29842.
inline constexpr char VIDEO_FORMATS_HELP_PAGE[] = "WatchingAllVideoFormats.xml";
// The subscriptions tree's panel id, by which 29834 finds it.
constexpr int PANELID_SUBSCRIPTIONS_TREE = 50;
// Posted to the frame manager with the player state as lParam.
constexpr unsigned WM_FRAME_PLAYER_BUTTONS = 21001;

// The frame manager's timers, in milliseconds: the status line's two counts in turn, the
// free-space watchdog, the periodic save of the settings.
constexpr int FRAME_STATUS_PERIOD = 1000;
constexpr int FRAME_FREE_SPACE_PERIOD = 5000;
constexpr int FRAME_SAVE_SETTINGS_PERIOD = 60000;
// The download controller's statistics of feed updates running and queued, and the
// subscriptions controller's of remote-media checks.
constexpr int DOWNLOAD_STAT_SYNCHS_RUNNING = 2;
constexpr int DOWNLOAD_STAT_SYNCHS_QUEUED = 4;
// The download controller's statistics of episode downloads running and queued.
constexpr int DOWNLOAD_STAT_DOWNLOADS_RUNNING = 1;
constexpr int DOWNLOAD_STAT_DOWNLOADS_QUEUED = 3;
constexpr int SUBSCRIPTIONS_STAT_REMOTE_CHECKS = 0;
