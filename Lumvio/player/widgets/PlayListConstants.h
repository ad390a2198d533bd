#pragma once

#include "platform/WinMessages.h"

#include <QColor>

// Numbers of the playlist panel: its commands, child ids, timers, geometry and colours.
namespace PlayListConstants {

// The panel's commands (menus, the tray, the desk-bar strip).
enum : int {
    ID_PLAYLIST_REMOVE = 19000,
    ID_PLAYLIST_PAUSE = 19001,
    ID_PLAYLIST_PLAY = 19002,
    ID_PLAYLIST_STOP = 19003,
    ID_PLAYLIST_MOVE_UP = 19004,
    ID_PLAYLIST_MOVE_DOWN = 19005,
    ID_PLAYLIST_CLEAR = 19010,
    ID_PLAYLIST_RATE_1 = 19011,
    ID_PLAYLIST_RATE_5 = 19015,
    ID_PLAYLIST_CONTINUOUS = 19016,
    ID_PLAYLIST_SHUFFLE = 19017,
    ID_PLAYLIST_PREVIOUS = 19018,
    ID_PLAYLIST_NEXT = 19019,
    ID_PLAYLIST_TOGGLE_LIST = 19021,
    ID_PLAYLIST_THEATRE = 19022,
    ID_PLAYLIST_HIDE_INFO = 19023,
    ID_PLAYLIST_SELECT_ALL = 19024,
    ID_PLAYLIST_INVERT = 19025,
};

// GUI commands the panel sends.
enum : int {
    CMD_RATE_EPISODE_1 = 29129,
    CMD_PLAYLIST_PLAY_SELECTION = 29901,
    CMD_PLAYLIST_ADD_SELECTION = 29902,
    CMD_FRAME_SHOW_PODCAST = 29834,
    CMD_FRAME_OPEN_LINK = 29836,
};

constexpr int PLAYLIST_PANEL_ID = 99;
constexpr int PLAYLIST_WINDOW_ID = 11511;
constexpr int EPISODE_LIST_PANEL_ID = 51;

// Work handed to the GUI thread by the engine's and the controllers' threads.
constexpr unsigned WM_PLAYLIST_WORK = WM_USER + 18200;

// Timers (milliseconds).
constexpr int STOPPED_SHOWN_MS = 2000; // 103
constexpr int COUNT_PLAYED_MAX_MS = 15000; // 108
constexpr int PLAYED_MINUTE_MS = 60000; // 109
constexpr int THEATRE_IDLE_MS = 4000; // 106
constexpr int THEATRE_CURSOR_MS = 1000; // 107

// Entry fields (record kind 56) and status bits.
enum : int {
    ENTRY_TITLE = 4,
    ENTRY_DESCRIPTION = 5,
    ENTRY_LINK = 6,
    ENTRY_PATH = 9,
    ENTRY_EPISODEKEY = 10,
    ENTRY_DURATION = 11,
    ENTRY_RATING = 13,
    ENTRY_SIZE = 14,
    ENTRY_PODCAST = 15,
    ENTRY_ENCLOSURE = 16,
    ENTRY_FOLDER = 17,
    ENTRY_ORDER = 18,
};
enum : int {
    ENTRY_STATUS_READ = 0x1,
    ENTRY_STATUS_UNPLAYED = 0x2,
    ENTRY_STATUS_PLAY = 0x20,
    ENTRY_STATUS_ERROR = 0x1000,
};
// Episode fields the panel writes.
enum : int {
    EPISODE_STATUS_UNREAD = 0x2,
    EPISODE_PLAY_COUNT = 9,
    EPISODE_PLAYED_DATE = 14,
    EPISODE_ENCLOSURE = 15,
    EPISODE_DURATION = 20,
};
constexpr int STAT_PLAYED = 2;
constexpr int LASTACTION_PLAYED = 1;

// The player's skin bitmaps.
constexpr unsigned IDB_PLAYLIST_MARK = 181; // 40 x 205, white transparent
constexpr unsigned IDB_VOLUME_IMAGES = 184; // 16 x 16 images
constexpr unsigned IDB_STRIP_BACKGROUND = 189; // column 12, 23 rows
constexpr unsigned IDB_STARS = 5017; // four 16 x 16 stars, white transparent
constexpr unsigned IDB_PLAYER_IMAGES = 5023; // 16 x 16 images
constexpr int PLAYER_IMAGE_SIZE = 16;
// Images of bitmap 5023.
enum : int {
    IMAGE_STRIP_ICON = 1,
    IMAGE_THEATRE = 5,
    IMAGE_THEATRE_HOT = 6,
    IMAGE_LIST_SHOWN = 7,
    IMAGE_LIST_SHOWN_HOT = 8,
    IMAGE_LIST_HIDDEN = 9,
    IMAGE_LIST_HIDDEN_HOT = 10,
    IMAGE_LIST_DISABLED = 11,
};

// Geometry.
constexpr int ROW_PITCH = 15;
constexpr int ROW_HEIGHT = 14;
constexpr int ROW_TOP = 3;
constexpr int ROW_LEFT = 12;
constexpr int STATUS_HEIGHT = 19;
constexpr int LIST_WIDTH_MIN = 140;
constexpr int LIST_WIDTH_MAX = 300;
constexpr int VIDEO_WIDTH_MIN = 100;
constexpr int DRAG_THRESHOLD = 5;

inline const QColor ColourSelected { 63, 96, 203 };
inline const QColor ColourCurrentRow { 20, 23, 37 };
inline const QColor ColourPlaying { 12, 254, 35 };
inline const QColor ColourFailed { 255, 0, 0 };
inline const QColor ColourHot { 255, 255, 0 };
inline const QColor ColourStatusBack { 20, 20, 20 };
inline const QColor ColourDarkGrey { 64, 64, 64 };
inline const QColor ColourGreen { 0, 255, 0 };
inline const QColor ColourInfoValue { 200, 200, 200 };
inline const QColor ColourSeparator { 113, 113, 123 };
inline const QColor ColourScrollLine { 128, 128, 128 };
inline const QColor ColourThumbIdle { 150, 150, 150 };
inline const QColor ColourThumbDragged { 200, 200, 200 };
inline const QColor ColourInfoTrack { 50, 50, 50 };
inline const QColor ColourInfoThumbLeft { 99, 99, 99 };
inline const QColor ColourInfoThumbRight { 41, 41, 41 };

inline constexpr char NO_ITEM_TEXT[] = "No item in the playlist";
inline constexpr char NOTHING_TO_PLAY_TEXT[] = "There is nothing to play in selected item(s)!";

} // namespace PlayListConstants
