#pragma once

// The activity commands and the paused state are the framework's.
#include "framework/FrameworkConstants.h"
#include "platform/WinMessages.h"

#include <QtGlobal>

// Numbers and texts of the download engine.

// Thread and window messages.
constexpr unsigned WM_DOWNLOAD_FINISHED = WM_APP + 200;
// The download controller looks for queued requests it can start.
constexpr unsigned WM_DOWNLOAD_DISPATCH = WM_APP + 201;
constexpr unsigned WM_NETWORK_ACTIVITY_FINISHED = WM_APP + 210;
constexpr unsigned WM_NEW_DOWNLOAD = WM_APP + 211;
constexpr unsigned WM_START_DOWNLOAD = WM_APP + 311;

// GUI commands.
enum : int {
    RC_COMMAND_START_REQUEST = 29676,
};

// Request kinds.
enum : int {
    REQUEST_KIND_NONE = -1,
    REQUEST_KIND_EPISODE = 6,
    REQUEST_KIND_FEED = 9,
    REQUEST_KIND_FETCH = 12,
};

// Activity types (field 10) and states (field 19).
enum : int {
    ACTIVITY_TYPE_FEED = 3,
    ACTIVITY_TYPE_DOWNLOAD = 5,
};
enum : int {
    ACTIVITY_STATE_CONNECTING = 0,
    ACTIVITY_STATE_TRANSFERRING = 2,
    ACTIVITY_STATE_DONE = 3,
    ACTIVITY_STATE_FAILED = 4,
    ACTIVITY_STATE_CANCELLED = 5,
    ACTIVITY_STATE_QUEUED = 7,
};
// Sort keys of new activities.
constexpr int ACTIVITY_SORTKEY_FEED = 5001;
constexpr int ACTIVITY_SORTKEY_DOWNLOAD = 5002;
// Activity status bit: the server refuses ranges.
constexpr int ACTIVITY_STATUS_NO_RANGES = 0x10;
// Subscription option bit copied into the activity's option text.
constexpr int REQUEST_FLAG_OPTION_TWO = 0x800;

// Episode fields (record kind 50) the worker reads and writes.
enum : int {
    EPISODE_DESCRIPTION = 7,
    EPISODE_ENCODEDCONTENT = 11,
    EPISODE_TITLE = 4,
    EPISODE_ENCLOSURE = 15,
    EPISODE_ANNOUNCEDSIZE = 17,
    EPISODE_DOWNLOADEDSIZE = 19,
    EPISODE_SAVEDFILE = 21,
};

// Initial values of a request.
constexpr int REQUEST_QUICK_RETRIES = 2;
constexpr int REQUEST_WORKER_TRIES = 5;

// Worker limits and timings.
constexpr int DOWNLOAD_CONNECT_ATTEMPTS = 3;
constexpr int DOWNLOAD_WATCHDOG_SECONDS = 35;
constexpr int DOWNLOAD_WATCHDOG_AFTER_SEND_FAILED = 20;
constexpr int DOWNLOAD_RETRY_WAIT_SECONDS = 2;
constexpr int DOWNLOAD_CONNECT_TIMEOUT_MS = 20000;
constexpr int DOWNLOAD_RECEIVE_TIMEOUT_MS = 20000;
constexpr int DOWNLOAD_SEND_TIMEOUT_MS = 10000;
constexpr int DOWNLOAD_FAILED_POLL_LIMIT = 1000;
constexpr int DOWNLOAD_IDLE_ROUND_LIMIT = 1000;
constexpr int DOWNLOAD_READ_TIMEOUTS = 3;
constexpr int DOWNLOAD_ZERO_READ_LIMIT = 3;
constexpr int DOWNLOAD_ZERO_READ_SLEEP_MS = 1000;
constexpr int DOWNLOAD_SPEED_SAMPLE_MS = 3500;
constexpr int DOWNLOAD_BROADCAST_MS = 1000;
constexpr int DOWNLOAD_RATE_WINDOW_MS = 5000;
constexpr int DOWNLOAD_MIN_SLEEP_MS = 30;
constexpr int DOWNLOAD_LONG_SLEEP_MS = 4000;
constexpr int DOWNLOAD_SLEEP_CUT_MS = 3000;
constexpr int DOWNLOAD_RETRY_LATER_ATTEMPTS = 3;
// Logins a server may refuse within one request before the request ends.
constexpr int DOWNLOAD_LOGIN_REFUSALS = 2;
// Redirects followed within one request, and rounds of "Waiting to retry" besides them.
constexpr int DOWNLOAD_MAX_REDIRECTS = 10;
constexpr int DOWNLOAD_MAX_RETRY_ROUNDS = 10;
constexpr int DOWNLOAD_HEADER_BUFFER = 2048;
constexpr int DOWNLOAD_CONTENT_TYPE_BUFFER = 256;
constexpr int DOWNLOAD_PROLOG_BYTES = 99;
constexpr int DOWNLOAD_UNIQUE_NAME_LIMIT = 9999;
// Longest file name the folder of partial files takes, in UTF-8 bytes, and the longest
// extension kept apart from the base name when a name is shortened.
constexpr int DOWNLOAD_MAX_NAME_BYTES = 255;
constexpr int DOWNLOAD_MAX_EXTENSION_BYTES = 32;

// Bounds on what a server may make a worker hold. A feed update or other fetch keeps its
// body in memory: the largest real feeds are tens of megabytes, so its decoded body may
// reach 128 MiB and its body may take 10 minutes. An episode goes to disk and may take
// any time, but a compressed one may not decode to more than 100 bytes per byte
// received once 16 MiB have been written (media hardly compress; a bomb does).
constexpr qint64 DOWNLOAD_MAX_BODY_BYTES = qint64(128) << 20;
constexpr int DOWNLOAD_MAX_BODY_SECONDS = 600;
constexpr int DOWNLOAD_MAX_DECODING_RATIO = 100;
constexpr qint64 DOWNLOAD_DECODING_RATIO_FLOOR = qint64(16) << 20;
// Seconds the feed watchdog allows past a fetch's body bound before it gives the worker up.
constexpr int DOWNLOAD_WATCHDOG_BODY_MARGIN = 10;
constexpr int DOWNLOAD_TMP_NAME_RANGE = 100000;

// The agent text: product, host, platform.
inline constexpr char DOWNLOAD_AGENT_PREFIX[] = "Lumvio 1.0 (";
inline constexpr char DOWNLOAD_AGENT_MIDDLE[] = ";PodcastReceiver&Player; ";
// Paths of the product's own service pages, which may answer with nothing.
inline constexpr const char* DOWNLOAD_SERVICE_PAGES[]
    = { "/lumvio_feedback.php", "/rate.php", "/rateepisodes.php" };
inline constexpr char DOWNLOAD_INCOMPLETE_FOLDER[] = "Incomplete Downloads";
// The product web host named in the agent text; its service pages are served there.
inline constexpr char DOWNLOAD_PRODUCT_HOST[] = "www.lumvio.com";
