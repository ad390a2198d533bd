#pragma once

#include "platform/WinMessages.h"

#include <QtGlobal>

// Numbers of the subscriptions controller: its timers, version texts and store names.

// Timers: the floor of every interval, the start-up sync, the statistics and message
// checks, and a minute of a sync cycle.
constexpr quint64 MAINCTRL_TIMER_FLOOR_MS = 5000;
constexpr quint64 MAINCTRL_STARTUP_SYNC_MS = 2500;
constexpr quint64 MAINCTRL_STATISTICS_MS = 20000;
constexpr quint64 MAINCTRL_MESSAGE_CHECK_MS = 1800000;
constexpr quint64 MAINCTRL_FIRST_MESSAGE_CHECK_MS = 5000;
constexpr quint64 MAINCTRL_MS_PER_MINUTE = 60000;
// The first timer id the controller hands out; ids are never 0.
constexpr unsigned MAINCTRL_FIRST_TIMER_ID = 7000;

// Record numbers the controller hands out for new tree items start here.
constexpr int MAINCTRL_FIRST_VALID_ID = 100;
// A new channel or dynamic OPML list checks its feed this often, in minutes.
constexpr int MAINCTRL_NEW_ITEM_SYNC_MINUTES = 30;

// Counters of new and unread posts, by position.
enum : int {
    COUNTER_NEW_OTHER = 0,
    COUNTER_NEW_AUDIO = 1,
    COUNTER_NEW_VIDEO = 2,
    COUNTER_UNREAD_OTHER = 3,
    COUNTER_UNREAD_AUDIO = 4,
    COUNTER_UNREAD_VIDEO = 5,
    COUNTER_SET_ONLY = 6,
    COUNTER_NEW_DOWNLOADS = 7,
    COUNTER_COUNT = 8,
};
// Kinds of posts the counters tell apart.
constexpr int POST_KIND_COUNT = 3;

// The tree item status bit that shows a bin or folder expanded.
constexpr int TREEITEM_STATUS_EXPANDED = 0x800;
// A change report whose panel messages are posted rather than sent.
constexpr int RESCTRL_FLAG_POST = 0x4;

// Tree changes are copied into the stores' last good copies this long after the first.
constexpr quint64 MAINCTRL_COPY_DELAY_MS = 5000;

// The version of the data this program writes; setting 255 records the last one.
inline constexpr char16_t MAINCTRL_VERSION[] = u"1.0";

// Notification sounds, in their folder beside the program.
inline constexpr char16_t MAINCTRL_SOUND_FOLDER[] = u"SoundNotification";
inline constexpr char16_t MAINCTRL_SOUND_POPUP[] = u"PopupNotifier.wav";
inline constexpr char16_t MAINCTRL_SOUND_DOWNLOAD[] = u"DownloadFinishes.wav";
inline constexpr char16_t MAINCTRL_SOUND_NEW_EPISODE[] = u"NewEpisode.wav";

// Rules for new and downloaded episodes: separators, escapes, the empty field, the
// pattern prefix, the playlist flag, the option tail of a downloaded-episode command and
// its one known option.
inline constexpr char16_t RULES_RULE_SEPARATOR[] = u"@";
inline constexpr char16_t RULES_FIELD_SEPARATOR[] = u"|";
inline constexpr char16_t RULES_ESCAPED_AT[] = u"&at;";
inline constexpr char16_t RULES_ESCAPED_PIPE[] = u"&pipe;";
// An "&" that would read as one of the names, and a value that is just the empty mark.
inline constexpr char16_t RULES_ESCAPED_AMP[] = u"&amp;";
inline constexpr char16_t RULES_ESCAPED_HASH[] = u"&#35;";
inline constexpr char16_t RULES_EMPTY_FIELD[] = u"#";
inline constexpr char16_t RULES_PATTERN_PREFIX[] = u"*.";
inline constexpr char16_t RULES_PLAYLIST_FLAG[] = u"1";
inline constexpr char16_t RULES_OPTION_MARKER[] = u"[lumvio[";
inline constexpr char16_t RULES_OPTION_REPLACE_FILE[] = u"replacedownloadfile";
constexpr int RULES_FIELD_COUNT = 4;

// Latest new posts: the lists and how many each keeps.
enum : int { LATEST_AUDIO = 0, LATEST_VIDEO = 1, LATEST_OTHER = 2, LATEST_LIST_COUNT = 3 };
constexpr int LATEST_MAX_POSTS = 5;

// Statistic codes the controller answers: the web-page link checks (queued posts plus 1
// while the checker exists), new and unread counters by kind.
enum : int {
    STATCODE_WEB_PAGE_CHECKS = 0,
    STATCODE_NEW_OTHER = 1,
    STATCODE_NEW_AUDIO = 2,
    STATCODE_NEW_VIDEO = 3,
    STATCODE_UNUSED_4 = 4,
    STATCODE_UNUSED_5 = 5,
    STATCODE_UNREAD_OTHER = 6,
    STATCODE_UNREAD_AUDIO = 7,
    STATCODE_UNREAD_VIDEO = 8,
};
// The saved-file field of an episode whose file still lies with the partial downloads.
inline constexpr char16_t EPISODE_PARTIAL_FILE_PREFIX[] = u"0:";

// Usage statistics: the kinds counted, how many days of history are kept, the half
// second a day's age is rounded by, and the store of the last actions.
constexpr int STATISTIC_KIND_COUNT = 5;
constexpr double STATISTICS_HISTORY_DAYS = 6;
constexpr double STATISTICS_HALF_SECOND_IN_DAYS = 0.5 / 86400.0;
inline constexpr char16_t STATISTICS_STORE_NAME[] = u"LastActions";
// Last actions: their kinds, how many each list keeps, and the fields of their records.
enum : int { LASTACTION_PLAYED = 1, LASTACTION_DOWNLOADED = 2, LASTACTION_RATED = 4 };
constexpr int LASTACTION_LIST_SIZE = 5;
enum : int {
    LASTACTION_DATE = 2,
    LASTACTION_TITLE = 4,
    LASTACTION_DESC = 5,
    LASTACTION_FEEDTITLE = 6,
    LASTACTION_ENCLOSURE = 7,
    LASTACTION_SIZE = 8,
    LASTACTION_DURATION = 9,
    LASTACTION_SEQUENCE = 10,
    LASTACTION_KIND = 11,
};
// Where a last action of a record other than an episode takes its values from.
enum : int {
    LASTACTION_FROM_TITLE = 4,
    LASTACTION_FROM_DESC = 5,
    LASTACTION_FROM_DURATION = 11,
    LASTACTION_FROM_SIZE = 14,
    LASTACTION_FROM_FEEDTITLE = 15,
    LASTACTION_FROM_ENCLOSURE = 16,
};

// Download folders: the base folder's name in the documents folder and the folder of
// partial downloads inside it.
inline constexpr char16_t MAINCTRL_DOWNLOAD_FOLDER[] = u"My Lumvio Downloads";

// The torrent client's run template dialog and its text field.
constexpr int IDD_TORRENT_RUN_TEMPLATE = 6002;
constexpr int IDC_TORRENT_RUN_TEMPLATE = 6004;
