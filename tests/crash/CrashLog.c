// Preloaded into a program a crash test records: logs, in order, what the program does to
// the files under one folder, with the bytes it writes, so that the test can rebuild the
// folder as a power cut at any of these moments may leave it.
//   LUMVIO_CRASH_FOLDER  the folder watched (absolute)
//   LUMVIO_CRASH_LOG     the log written
//   LUMVIO_CRASH_MARKS   optional: a file whose writes are logged as marks (the program's
//                        own notes of which operation began and which returned)
// A folder under the watched one opened and flushed is logged as a folder flush (its
// path), which makes the names made in it until then survive a power cut.
// Each log entry: kind (1 byte), path length (4), inode (8), offset (8), data length (8),
// the path, the data. Kinds are listed in CrashLogFormat.h.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// Bound of the two tables below, which are indexed by descriptor number. A descriptor at or above
// it still works for the program but is not logged.
#define MAX_FDS 65536
// Stands in g_fds where an inode number would, so it has to be ruled out before a table value is
// logged as an inode.
#define MARK_FD ((uint64_t)-1)

// Held around each Log call: an entry goes out as up to three writes, and another thread's entry
// between them would make the log unreadable.
static pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// What each descriptor is to the log: 0 for not logged, MARK_FD for the marks file, else the inode
// of a watched file.
static uint64_t g_fds[MAX_FDS];
// Set for the folders under the watched one that are open.
static char g_folders[MAX_FDS];
// Stays -1 when the folder or the log is not named. Log then drops its entries, while the wrapped
// calls go on working.
static int g_log = -1;
static int g_ready;
static char g_folder[PATH_MAX];
static size_t g_folderLength;
static char g_marks[PATH_MAX];

static int (*real_open)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*real_writev)(int, const struct iovec*, int);
static int (*real_ftruncate)(int, off_t);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned);
static int (*real_unlink)(const char*);
static int (*real_unlinkat)(int, const char*, int);
static int (*real_linkat)(int, const char*, int, const char*, int);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_close)(int);

// Looks up the next definition of each wrapped call, the one this library hides, and reads the
// settings once. The wrappers call it first, because any of them may be the first to run and would
// otherwise jump through a null pointer.
static void Resolve(void)
{
    if (g_ready)
        return;
    real_open = dlsym(RTLD_NEXT, "open");
    real_openat = dlsym(RTLD_NEXT, "openat");
    real_write = dlsym(RTLD_NEXT, "write");
    real_pwrite = dlsym(RTLD_NEXT, "pwrite");
    real_writev = dlsym(RTLD_NEXT, "writev");
    real_ftruncate = dlsym(RTLD_NEXT, "ftruncate");
    real_rename = dlsym(RTLD_NEXT, "rename");
    real_renameat = dlsym(RTLD_NEXT, "renameat");
    real_renameat2 = dlsym(RTLD_NEXT, "renameat2");
    real_unlink = dlsym(RTLD_NEXT, "unlink");
    real_unlinkat = dlsym(RTLD_NEXT, "unlinkat");
    real_linkat = dlsym(RTLD_NEXT, "linkat");
    real_fsync = dlsym(RTLD_NEXT, "fsync");
    real_fdatasync = dlsym(RTLD_NEXT, "fdatasync");
    real_close = dlsym(RTLD_NEXT, "close");
    const char* folder = getenv("LUMVIO_CRASH_FOLDER");
    const char* log = getenv("LUMVIO_CRASH_LOG");
    const char* marks = getenv("LUMVIO_CRASH_MARKS");
    if (folder && log && strlen(folder) + 2 < sizeof g_folder) {
        strcpy(g_folder, folder);
        g_folderLength = strlen(g_folder);
        // Watched looks at the character right after the folder's name, so "/tmp/data/" has to
        // become "/tmp/data". A lone "/" is kept.
        while (g_folderLength > 1 && g_folder[g_folderLength - 1] == '/')
            g_folder[--g_folderLength] = '\0';
        // Opened through the real call, so the log's own descriptor never enters the tables and
        // its writes are not logged in turn.
        g_log = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    // Opened compares this with the whole absolute path as text, so both have to be spelled alike.
    if (marks && strlen(marks) < sizeof g_marks)
        strcpy(g_marks, marks);
    g_ready = 1;
}

// Goes on after a short write or an interrupting signal. Any other failure ends the program,
// because an entry with bytes missing would shift all that follow it.
static void WriteAll(const void* data, size_t size)
{
    const char* at = data;
    while (size > 0) {
        const ssize_t n = real_write(g_log, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abort();
        at += n;
        size -= (size_t)n;
    }
}

// Appends one entry; the caller holds g_lock. Fields are copied in the machine's own byte order. A
// write of 100 bytes at offset 4096 gives a head of 29 bytes with path length 0, offset 4096 and
// data length 100, then the 100 bytes.
static void Log(
    char kind, const char* path, uint64_t inode, int64_t offset, const void* data, uint64_t size)
{
    if (g_log < 0)
        return;
    // The wrappers log after the real call, and the program must find errno as that call left it.
    const int saved = errno;
    // 1 + 4 + 8 + 8 + 8 bytes, packed by hand at 0, 1, 5, 13 and 21, so no struct padding gets
    // into the log.
    char head[29];
    const uint32_t pathLength = path ? (uint32_t)strlen(path) : 0;
    head[0] = kind;
    memcpy(head + 1, &pathLength, 4);
    memcpy(head + 5, &inode, 8);
    memcpy(head + 13, &offset, 8);
    memcpy(head + 21, &size, 8);
    WriteAll(head, sizeof head);
    if (pathLength)
        WriteAll(path, pathLength);
    if (size)
        WriteAll(data, size);
    errno = saved;
}

// The absolute path, without "." and ".." resolved: the programs recorded name their
// files plainly.
static int Absolute(int dirfd, const char* path, char* out)
{
    if (!path)
        return 0;
    if (path[0] == '/') {
        if (strlen(path) >= PATH_MAX)
            return 0;
        strcpy(out, path);
        return 1;
    }
    // A relative path starts at the working folder or, for the "at" calls, at the folder dirfd is
    // open on, whose path the link in /proc gives.
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        // readlink does not end the text with a zero, so one byte is kept back for it.
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0)
            return 0;
        base[n] = '\0';
    }
    const size_t baseLength = strlen(base);
    const size_t pathLength = strlen(path);
    // The 2 covers the slash between the parts and the closing zero.
    if (baseLength + pathLength + 2 >= PATH_MAX)
        return 0;
    memcpy(out, base, baseLength);
    out[baseLength] = '/';
    memcpy(out + baseLength + 1, path, pathLength + 1);
    return 1;
}

// The character after the prefix must end the name or be a slash: with "/tmp/data" watched,
// "/tmp/data/a" and "/tmp/data" itself match, "/tmp/database" does not.
static int Watched(const char* absolute)
{
    return g_folderLength > 0 && strncmp(absolute, g_folder, g_folderLength) == 0
        && (absolute[g_folderLength] == '/' || absolute[g_folderLength] == '\0');
}

// Files are logged by inode because it stays the same through a rename. The 0 given on failure
// reads in g_fds as not logged.
static uint64_t InodeOf(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 ? (uint64_t)info.st_ino : 0;
}

// Enters a new descriptor in the tables, which the later calls on it rely on to know whether and
// as what to log. A failed open arrives as a negative fd and is ignored.
static void Opened(int fd, int dirfd, const char* path, int flags)
{
    if (fd < 0 || fd >= MAX_FDS)
        return;
    Resolve();
    char absolute[PATH_MAX];
    pthread_mutex_lock(&g_lock);
    // Descriptor numbers are reused, so whatever the number stood for before is cleared first.
    g_fds[fd] = 0;
    g_folders[fd] = 0;
    struct stat info;
    if (Absolute(dirfd, path, absolute)) {
        // Tested before the folder, so a marks file lying inside the watched folder is still
        // logged as marks.
        if (g_marks[0] && strcmp(absolute, g_marks) == 0) {
            g_fds[fd] = MARK_FD;
        } else if (Watched(absolute) && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            g_folders[fd] = 1;
        } else if (Watched(absolute)) {
            const uint64_t inode = InodeOf(fd);
            g_fds[fd] = inode;
            // O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared. Such a file
            // has no name yet and is logged without one; linkat may name it later. For a named
            // file the offset field tells whether the open emptied it: 1 for yes, 0 for no.
            if ((flags & O_TMPFILE) == O_TMPFILE)
                Log('A', NULL, inode, 0, NULL, 0);
            else
                Log('O', absolute, inode, (flags & O_TRUNC) ? 1 : 0, NULL, 0);
        }
    }
    pthread_mutex_unlock(&g_lock);
}

// Takes the result of the real call as size, so a short write logs just the bytes that were
// accepted and a failed one logs nothing.
static void Wrote(int fd, int64_t offset, const void* data, ssize_t size)
{
    if (size <= 0 || fd < 0 || fd >= MAX_FDS || !g_fds[fd])
        return;
    pthread_mutex_lock(&g_lock);
    if (g_fds[fd] == MARK_FD)
        Log('M', NULL, 0, 0, data, (uint64_t)size);
    else
        Log('W', NULL, g_fds[fd], offset, data, (uint64_t)size);
    pthread_mutex_unlock(&g_lock);
}

// Where the next write will land. It must be asked before the real write, which moves the
// position. With O_APPEND that is the end of the file whatever the position: 500 for a file of 500
// bytes.
static int64_t OffsetFor(int fd)
{
    if (fd < 0 || fd >= MAX_FDS || !g_fds[fd] || g_fds[fd] == MARK_FD)
        return 0;
    if (fcntl(fd, F_GETFL) & O_APPEND) {
        struct stat info;
        return fstat(fd, &info) == 0 ? (int64_t)info.st_size : 0;
    }
    return (int64_t)lseek(fd, 0, SEEK_CUR);
}

// Callers pass a mode only with these flags; reading the variable argument without one is
// undefined.
static int OpenFlagsNeedMode(int flags)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

int open(const char* path, int flags, ...)
{
    Resolve();
    mode_t mode = 0;
    if (OpenFlagsNeedMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = real_open(path, flags, mode);
    Opened(fd, AT_FDCWD, path, flags);
    return fd;
}

// Programs built for large files call the 64-bit names, which would slip past the log without
// these aliases.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

// The name glibc's fortified headers call for an open without a mode.
int __open_2(const char* path, int flags)
{
    return open(path, flags);
}

int __open64_2(const char* path, int flags) __attribute__((alias("__open_2")));

int openat(int dirfd, const char* path, int flags, ...)
{
    Resolve();
    mode_t mode = 0;
    if (OpenFlagsNeedMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = real_openat(dirfd, path, flags, mode);
    Opened(fd, dirfd, path, flags);
    return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

ssize_t write(int fd, const void* data, size_t size)
{
    Resolve();
    const int64_t offset = OffsetFor(fd);
    const ssize_t n = real_write(fd, data, size);
    Wrote(fd, offset, data, n);
    return n;
}

// Writes at the caller's offset and leaves the file position alone, so OffsetFor is not needed.
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    Resolve();
    const ssize_t n = real_pwrite(fd, data, size, offset);
    Wrote(fd, offset, data, n);
    return n;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
    __attribute__((alias("pwrite")));

// Joins the parts into one buffer so that the call is logged as one write, as the program made it.
ssize_t writev(int fd, const struct iovec* parts, int count)
{
    Resolve();
    const int64_t offset = OffsetFor(fd);
    const ssize_t n = real_writev(fd, parts, count);
    if (n > 0 && fd >= 0 && fd < MAX_FDS && g_fds[fd]) {
        char* joined = malloc((size_t)n);
        size_t at = 0;
        for (int i = 0; joined && i < count && at < (size_t)n; ++i) {
            size_t take = parts[i].iov_len;
            // Cuts the last part at what was really written: parts of 10 and 20 bytes with n = 15
            // give 10 and then 5.
            if (take > (size_t)n - at)
                take = (size_t)n - at;
            memcpy(joined + at, parts[i].iov_base, take);
            at += take;
        }
        if (joined)
            Wrote(fd, offset, joined, n);
        free(joined);
    }
    return n;
}

// The new length travels in the entry's offset field.
int ftruncate(int fd, off_t length)
{
    Resolve();
    const int result = real_ftruncate(fd, length);
    if (result == 0 && fd >= 0 && fd < MAX_FDS && g_fds[fd] && g_fds[fd] != MARK_FD) {
        pthread_mutex_lock(&g_lock);
        Log('T', NULL, g_fds[fd], (int64_t)length, NULL, 0);
        pthread_mutex_unlock(&g_lock);
    }
    return result;
}

int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));

// Both names go into the one path field, split by a newline: "/tmp/data/a.new", newline,
// "/tmp/data/a". Only the target has to be watched, so a file moved in from outside is logged too.
static void Renamed(int fromDir, const char* from, int toDir, const char* to)
{
    char a[PATH_MAX];
    char b[PATH_MAX];
    if (!Absolute(fromDir, from, a) || !Absolute(toDir, to, b) || !Watched(b))
        return;
    // Two paths of at most PATH_MAX - 1 characters, the newline and the closing zero fit.
    char both[2 * PATH_MAX + 1];
    const size_t fromLength = strlen(a);
    memcpy(both, a, fromLength);
    both[fromLength] = '\n';
    strcpy(both + fromLength + 1, b);
    pthread_mutex_lock(&g_lock);
    Log('R', both, 0, 0, NULL, 0);
    pthread_mutex_unlock(&g_lock);
}

int rename(const char* from, const char* to)
{
    Resolve();
    const int result = real_rename(from, to);
    if (result == 0)
        Renamed(AT_FDCWD, from, AT_FDCWD, to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    Resolve();
    const int result = real_renameat(fromDir, from, toDir, to);
    if (result == 0)
        Renamed(fromDir, from, toDir, to);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    Resolve();
    const int result = real_renameat2(fromDir, from, toDir, to, flags);
    if (result == 0)
        Renamed(fromDir, from, toDir, to);
    return result;
}

// Runs once the file is gone, which works because Absolute builds the name from text and does not
// look the file up.
static void Unlinked(int dirfd, const char* path)
{
    char absolute[PATH_MAX];
    if (!Absolute(dirfd, path, absolute) || !Watched(absolute))
        return;
    pthread_mutex_lock(&g_lock);
    Log('U', absolute, 0, 0, NULL, 0);
    pthread_mutex_unlock(&g_lock);
}

int unlink(const char* path)
{
    Resolve();
    const int result = real_unlink(path);
    if (result == 0)
        Unlinked(AT_FDCWD, path);
    return result;
}

int unlinkat(int dirfd, const char* path, int flags)
{
    Resolve();
    const int result = real_unlinkat(dirfd, path, flags);
    // With AT_REMOVEDIR the call removes a folder, which is not logged.
    if (result == 0 && !(flags & AT_REMOVEDIR))
        Unlinked(dirfd, path);
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    Resolve();
    const int result = real_linkat(fromDir, from, toDir, to, flags);
    char absolute[PATH_MAX];
    if (result == 0 && Absolute(toDir, to, absolute) && Watched(absolute)) {
        struct stat info;
        // The inode is read through the new name and ties that name to the entries logged earlier
        // for the same file, such as one opened without a name.
        if (stat(absolute, &info) == 0) {
            pthread_mutex_lock(&g_lock);
            Log('L', absolute, (uint64_t)info.st_ino, 0, NULL, 0);
            pthread_mutex_unlock(&g_lock);
        }
    }
    return result;
}

// Called only after the flush succeeded, so its entry stands behind the writes that finished
// before it. A folder is logged by its path, asked of /proc at this moment, a file by its inode.
static void Synced(int fd)
{
    if (fd >= 0 && fd < MAX_FDS && g_folders[fd]) {
        char link[64];
        char folder[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, folder, sizeof folder - 1);
        if (n <= 0)
            return;
        folder[n] = '\0';
        pthread_mutex_lock(&g_lock);
        Log('F', folder, 0, 0, NULL, 0);
        pthread_mutex_unlock(&g_lock);
        return;
    }
    if (fd < 0 || fd >= MAX_FDS || !g_fds[fd] || g_fds[fd] == MARK_FD)
        return;
    pthread_mutex_lock(&g_lock);
    Log('S', NULL, g_fds[fd], 0, NULL, 0);
    pthread_mutex_unlock(&g_lock);
}

int fsync(int fd)
{
    Resolve();
    const int result = real_fsync(fd);
    if (result == 0)
        Synced(fd);
    return result;
}

// Logged just like fsync, so the log does not tell the two apart.
int fdatasync(int fd)
{
    Resolve();
    const int result = real_fdatasync(fd);
    if (result == 0)
        Synced(fd);
    return result;
}

// The tables are cleared before the real close: once that returns, another thread's open may get
// the same number, and clearing then would wipe its entry.
int close(int fd)
{
    Resolve();
    if (fd >= 0 && fd < MAX_FDS)
        g_folders[fd] = 0;
    if (fd >= 0 && fd < MAX_FDS && g_fds[fd]) {
        pthread_mutex_lock(&g_lock);
        if (g_fds[fd] != MARK_FD)
            Log('X', NULL, g_fds[fd], 0, NULL, 0);
        g_fds[fd] = 0;
        pthread_mutex_unlock(&g_lock);
    }
    return real_close(fd);
}
