#pragma once

// Numbers of the post stores: change records, GUID cache states and file, maintenance,
// and the status bits the store reads and writes.

// Change kinds of a change record.
enum : int {
    POSTCHANGE_INSERT = 1,
    POSTCHANGE_DELETE = 2,
    POSTCHANGE_UPDATE = 4,
    POSTCHANGE_LOADED = 0x100,
};

// Flags of a change record.
enum : int {
    POSTFLAG_PARENT_POSTS = 0x4,
    POSTFLAG_NO_UNREAD_REPORT = 0x10,
    POSTFLAG_REPLACE = 0x20,
    POSTFLAG_LINKS = 0x40,
    POSTFLAG_COPY_OR_MOVE = 0x80,
};

// States of a GUID cache entry.
enum : int {
    // First seen in this run, not written yet.
    GUIDCACHE_NEW = 0,
    // Seen again, or written since it was new.
    GUIDCACHE_SEEN = 1,
    // A record of the store itself, or an older GUID of the channel.
    GUIDCACHE_OWN = 2,
    // Read from the file and not seen again in this run.
    GUIDCACHE_FROM_FILE = 3,
};

// GUID cache capacity: the default, a bulk channel's minimum, and the room kept above
// the number of entries read.
constexpr int GUIDCACHE_DEFAULT_CAPACITY = 100;
constexpr int GUIDCACHE_BULK_CAPACITY = 500;
constexpr int GUIDCACHE_HEADROOM = 100;

// The GUID cache file: "<data folder>/Indeces/<store name>.gm".
inline constexpr char16_t GUIDCACHE_FOLDER[] = u"Indeces";
inline constexpr char16_t GUIDCACHE_EXTENSION[] = u".gm";
inline constexpr char16_t GUIDCACHE_PIPE_ESCAPE[] = u"&pipe;";

// Maintenance items of a store and the scheduler interval of the second, in seconds.
enum : int {
    POSTMAINT_CALENDAR = 100,
    POSTMAINT_MINUTE = 101,
};
constexpr int POSTMAINT_MINUTE_SECONDS = 60;
constexpr int POSTMAINT_CALENDAR_SECONDS = 180;

// The record file of a store: the number the file ignores, and adaptive sub-tables.
constexpr int POSTSTORE_FILE_UNUSED = 20;
constexpr int POSTSTORE_ADAPTIVE = 1;

// Generated record GUIDs: "PODCAST_<store id>_<local time>_<number below the bound>".
inline constexpr char16_t POST_GENERATED_GUID_PREFIX[] = u"PODCAST_";
inline constexpr char16_t POST_GENERATED_GUID_TIME[] = u"MM:dd:yyyy:HH:mm:ss";
constexpr int POST_GENERATED_NUMBER_BOUND = 100000;

// Header holders with ids from this bound on are no controllers that hold a deleted post.
constexpr int RC_HOLDER_ID_BOUND = 20000;

// Statistic kind of posts read.
constexpr int POSTSTAT_READ = 1;

// Episode kinds of the new and unread counters.
enum : int {
    POSTKIND_OTHER = 0,
    POSTKIND_AUDIO = 1,
    POSTKIND_VIDEO = 2,
    POSTKIND_COUNT = 3,
};

// Answers of setting 294, the remembered choice about files of deleted episodes.
enum : int {
    DELETEFILES_DELETE = 1,
    DELETEFILES_KEEP = 2,
};

// Status bits that mark a change as "read" when the post was unread.
constexpr int POST_STATUS_READ_BITS = 0xF05;

// The search's answer to the frame manager: the links found, the records examined and
// the keyword text.
constexpr int CMD_SHOW_SEARCH_RESULTS = 29835;
// A search covers this much, shared out between its keywords and stores.
constexpr double SEARCH_PROGRESS_FULL = 100.0;
