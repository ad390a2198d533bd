#pragma once

#include "platform/WinMessages.h"

#include <QtGlobal>

// Numbers and texts of the media player: the engine, its playback instances and the
// audio reader element.

// A failure code as the player reports it (negative for a failure, 0 for none).
using HRESULT = qint32;

// Thread messages between the engine and the playback instances. An instance's report
// carries the reporting instance in wParam.
enum : unsigned {
    // 19100: the play record (path and entry) rides along as the message's record; a
    // message without one resumes.
    WM_PLAYER_PLAY = WM_USER + 18076,
    WM_PLAYER_STARTED,
    WM_PLAYER_PAUSE,
    WM_PLAYER_PAUSED,
    WM_PLAYER_STOP,
    WM_PLAYER_STOPPED,
    WM_PLAYER_FINISHED,
    WM_PLAYER_MUTE,
    WM_PLAYER_UNMUTE,
    WM_PLAYER_FAILED, // lParam: the failure code, or 0
    WM_PLAYER_MUTED,
    WM_PLAYER_UNMUTED,
    WM_PLAYER_NOP, // 19112: nothing posts it
};

// An instance's own message: the medium ended. The end is found on the GUI thread and
// reported from the instance's thread, after the report that the medium started.
constexpr unsigned WM_PLAYER_ENDED = WM_USER + 18100;
// An instance's own message: the medium broke off with an error while it ran (lParam:
// the failure code, or 0). It is a failure, never an end of play.
constexpr unsigned WM_PLAYER_BROKEN = WM_USER + 18101;

// The window message with which a playing medium tells the playlist panel that events
// wait for PlayerEngine::HandleGraphEvents.
constexpr unsigned WM_PLAYER_GRAPH_EVENT = WM_APP + 1;

// Engine and instance states.
enum : int {
    PLAYER_STATE_STOPPED = 0,
    PLAYER_STATE_PAUSED = 1,
    PLAYER_STATE_PLAYING = 2,
};

// Transport-button states of LumvioFrameManager::SetPlayerButtonsState.
enum : int {
    PLAYER_BUTTONS_OPENING = -1,
    PLAYER_BUTTONS_STOPPED = 0,
    PLAYER_BUTTONS_PAUSED = 1,
    PLAYER_BUTTONS_PLAYING = 2,
    // Shows the last state again.
    PLAYER_BUTTONS_LAST = -2,
};

// Playlist row statuses the engine sets (the playlist panel owns their texts).
enum : int {
    PLAYLIST_STATUS_NONE = 0,
    PLAYLIST_STATUS_OPENING = 1,
    PLAYLIST_STATUS_PLAYING = 2,
    PLAYLIST_STATUS_PAUSED = 3,
    PLAYLIST_STATUS_STOPPED = 4,
    PLAYLIST_STATUS_CONNECTING = 5,
    PLAYLIST_STATUS_STREAMING = 6,
    PLAYLIST_STATUS_FAILED = 7,
    PLAYLIST_STATUS_NOT_FOUND = 8,
    PLAYLIST_STATUS_CANNOT_CONNECT = 9,
    PLAYLIST_STATUS_INVALID_FORMAT = 10,
    PLAYLIST_STATUS_UNKNOWN_TYPE = 11,
    PLAYLIST_STATUS_UNSUPPORTED = 12,
};

// Failure codes an instance reports, and the row status each one shows.
constexpr HRESULT PLAYER_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT PLAYER_E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT PLAYER_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT PLAYER_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT PLAYER_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
constexpr HRESULT PLAYER_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
// A medium that cannot be opened at all (a Flash file, an address the player refuses).
constexpr HRESULT PLAYER_E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// Web answers that mean the medium is not there.
constexpr unsigned PLAYER_HTTP_NOT_FOUND = 404;
constexpr unsigned PLAYER_HTTP_GONE = 410;

// Fields of a playlist entry (kind 56) the player reads: string 9, the path or address to
// play, and string 10, the episode's located GUID (the post store's database id, ";",
// the episode GUID).
constexpr int PLAYER_ENTRY_FIELD_PATH = 9;
constexpr int PLAYER_ENTRY_FIELD_EPISODEKEY = 10;

// The user's texts.
inline constexpr char PLAYER_INSTANCE_FAILED_TEXT[]
    = "Failed to create player instance. Please report this incident by using ALT+F shortcut";

// Timings.
constexpr unsigned PLAYER_PROGRESS_PERIOD_MS = 250;
constexpr unsigned PLAYER_STOP_WAIT_MS = 500;
// The graph build watches for a close request between slices of its wait.
constexpr unsigned PLAYER_BUILD_WAIT_SLICE_MS = 50;
// Slices a refused build waits for the error that names the reason.
constexpr unsigned PLAYER_FAILURE_ERROR_SLICES = 10;
// A web source gives up on a silent server after this long.
constexpr unsigned PLAYER_STREAM_TIMEOUT_S = 20;
// The request that finds out whether a web server sends parts of a medium: one byte.
inline constexpr char PLAYER_RANGE_PROBE[] = "bytes=1-1";
constexpr int PLAYER_HTTP_PARTIAL_CONTENT = 206;
// How often the engine looks for let-go instances whose threads have ended.
constexpr unsigned PLAYER_REAP_PERIOD_MS = 100;
constexpr unsigned PLAYER_REAP_TIMER_ID = 1;
constexpr unsigned PLAYER_FIRST_TIMER_ID = 100;

// Audio levels in hundredths of a decibel: 25 x volume - 2500 from volume 10 up,
// 40 x volume - 4000 below. A mute silences the output without changing the level.
constexpr int PLAYER_LEVEL_STEP_HIGH = 25;
constexpr int PLAYER_LEVEL_BASE_HIGH = -2500;
constexpr int PLAYER_LEVEL_STEP_LOW = 40;
constexpr int PLAYER_LEVEL_BASE_LOW = -4000;
constexpr int PLAYER_LEVEL_LOW_BELOW = 10;
constexpr double PLAYER_LEVEL_PER_DECIBEL = 100.0;
constexpr int PLAYER_VOLUME_FULL = 100;

// Path tests.
inline constexpr char PLAYER_PLAYLIST_EXTENSION[] = ".asx";
inline constexpr char PLAYER_MP3_EXTENSION[] = ".mp3";
inline constexpr char PLAYER_FLASH_EXTENSION[] = "swf";

// The audio reader element: factory name, children, queue limits, seek rates.
inline constexpr char AUDIOREADER_FACTORY[] = "lumvioaudioreader";
inline constexpr char AUDIOREADER_PARSER[] = "mpegaudioparse";
inline constexpr char AUDIOREADER_DECODER[] = "mpg123audiodec";
inline constexpr char AUDIOREADER_SINK_CAPS[] = "audio/mpeg, mpegversion=(int)1";
constexpr quint64 AUDIOREADER_QUEUE_TIME_NS = 1000000000ull;
constexpr unsigned AUDIOREADER_QUEUE_BUFFERS = 200;
constexpr double AUDIOREADER_RATE_MIN = 1.0;
constexpr double AUDIOREADER_RATE_MAX = 10.0;

// Answers of a decoder's autoplug-select signal.
enum : int {
    PLAYER_AUTOPLUG_TRY = 0,
    PLAYER_AUTOPLUG_SKIP = 2,
};
