#include "database/ABrixDB.h"

#include "database/ABrixDBFormat.h"
#include "platform/Folders.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace ABrixDBFormat;

namespace {
using Guard = RecursiveLockGuard;

// The commit journal: a header, then the changes of one record operation, each as file
// offset, length and bytes. The state field turns to "applied" once all of them are in
// the store file; only a pending journal that is whole (its checksum holds) is replayed.
constexpr char JournalMagic[4] = { 'L', 'u', 'm', 'J' };
constexpr quint32 JournalApplied = 0;
constexpr quint32 JournalPending = 1;
constexpr int JournalStateAt = 4;
constexpr int JournalCountAt = 8;
constexpr int JournalLengthAt = 12;
constexpr int JournalDeviceAt = 16;
constexpr int JournalInodeAt = 24;
constexpr int JournalChecksumAt = 32;
constexpr int JournalHeaderSize = 40;
constexpr int JournalEntryHeadSize = 12;
constexpr qint64 JournalMaxBody = 512 * 1024 * 1024;
// Fresh bytes up to this many go into an operation's journal rather than being flushed on
// their own before it (a few new records: a refresh that finds some new posts, a channel's
// description). Past it, writing them twice and summing them costs more than the flush.
constexpr qint64 JournalFreshBytes = 256 * 1024;
// A write that stays inside one page of the page cache reaches the file whole or not at
// all, even when the process is killed during it.
constexpr qint64 AtomicPageSize = 4096;

quint64 Checksum(const char* data, qint64 size, quint64 hash = 14695981039346656037ULL)
{
    for (qint64 i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool Overlaps(const QMap<qint64, QByteArray>& writes, qint64 offset, qint64 size)
{
    auto it = writes.upperBound(offset);
    if (it != writes.cbegin()) {
        auto before = std::prev(it);
        if (before.key() + before.value().size() > offset)
            return true;
    }
    return it != writes.cend() && it.key() < offset + size;
}

// Adds a run of bytes, merged with the runs it overlaps or touches; the new bytes win.
void AddWrite(QMap<qint64, QByteArray>& writes, qint64 offset, const char* data, qint64 size)
{
    qint64 begin = offset;
    qint64 end = offset + size;
    auto it = writes.upperBound(offset);
    if (it != writes.begin() && std::prev(it).key() + std::prev(it).value().size() >= offset)
        --it;
    auto last = it;
    while (last != writes.end() && last.key() <= end) {
        begin = std::min(begin, last.key());
        end = std::max(end, last.key() + last.value().size());
        ++last;
    }
    if (it == last) {
        writes.insert(offset, QByteArray(data, size));
        return;
    }
    // One run that starts no later than the new bytes (a batch's status digits, one after
    // the other): it grows in place instead of being copied into a new run.
    if (std::next(it) == last && it.key() <= offset) {
        QByteArray& run = it.value();
        const qint64 from = offset - it.key();
        if (from + size > run.size())
            run.resize(from + size);
        std::memcpy(run.data() + from, data, size);
        return;
    }
    QByteArray merged(end - begin, '\0');
    for (auto run = it; run != last; ++run)
        std::memcpy(
            merged.data() + (run.key() - begin), run.value().constData(), run.value().size());
    std::memcpy(merged.data() + (offset - begin), data, size);
    while (it != last)
        it = writes.erase(it);
    writes.insert(begin, merged);
}

void LayOver(const QMap<qint64, QByteArray>& writes, qint64 offset, char* data, qint64 size)
{
    auto it = writes.upperBound(offset);
    if (it != writes.cbegin())
        --it;
    for (; it != writes.cend() && it.key() < offset + size; ++it) {
        const qint64 from = std::max(offset, it.key());
        const qint64 to = std::min(offset + size, it.key() + it.value().size());
        if (from < to)
            std::memcpy(
                data + (from - offset), it.value().constData() + (from - it.key()), to - from);
    }
}

bool WriteAllAt(int fd, qint64 offset, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A power cut may lose what was written and not yet flushed, and the disk may keep later
// writes while it loses earlier ones: each flush is a point before which everything
// written is kept.
bool SyncData(int fd)
{
    int result;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// What this program knows of each journal, by path.
// - Known: its name is on the disk, and so is what it held when this program first
//   opened it. A store closes its journal with its file after every operation, and one
//   opened again by a known name needs no flush of its folder: only a journal made anew
//   does, or one some other run left (its maker may have been killed before the flush).
// - The places of the store file that its last operation wrote, while the "applied" mark
//   that ended it may not be on the disk. A power cut then replays that operation, which
//   is harmless (the same bytes again) as long as no later write to those places was
//   made before the mark reached the disk or the next operation's journal replaced it.
//   So the mark waits for its flush until a write meets those places, or the journal
//   goes: an operation costs the flushes of its journal and of its store.
class JournalStates {
public:
    bool IsKnown(const QByteArray& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_known.contains(path);
    }
    void SetKnown(const QByteArray& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_known.insert(path);
    }
    void SetMarkUnflushed(const QByteArray& path, QMap<qint64, qint64> places)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_unflushed.insert(path, std::move(places));
        m_anyUnflushed.store(true, std::memory_order_relaxed);
    }
    bool AnyMarkUnflushed() const { return m_anyUnflushed.load(std::memory_order_relaxed); }
    // Whether the mark is not known to be on the disk and its places meet the range (any
    // range when size is negative).
    bool MarkMeets(const QByteArray& path, qint64 offset, qint64 size)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_unflushed.constFind(path);
        if (found == m_unflushed.cend())
            return false;
        if (size < 0)
            return true;
        // The places are disjoint, each an offset and its end: only the last one starting
        // before the range's end can reach into it.
        auto it = found->upperBound(offset + size - 1);
        return it != found->cbegin() && std::prev(it).value() > offset;
    }
    void SetMarkFlushed(const QByteArray& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_unflushed.remove(path);
        m_anyUnflushed.store(!m_unflushed.isEmpty(), std::memory_order_relaxed);
    }

private:
    std::mutex m_mutex;
    QSet<QByteArray> m_known;
    QHash<QByteArray, QMap<qint64, qint64>> m_unflushed;
    std::atomic<bool> m_anyUnflushed { false };
};

JournalStates& Journals()
{
    static JournalStates states;
    return states;
}

// Opens the journal, making it when there is none; its name, and what it holds, are on
// the disk when this answers a descriptor.
int OpenJournal(const QString& journal)
{
    const QByteArray path = QFile::encodeName(journal);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || (!made && Journals().IsKnown(path)))
        return fd;
    // A journal whose name a power cut loses cannot finish the changes it holds.
    if ((!made && !SyncData(fd)) || !Folders::SyncFolderOf(journal)) {
        ::close(fd);
        return -1;
    }
    Journals().SetKnown(path);
    return fd;
}

// The places an operation's journal holds, each an offset and its end, in order and joined
// where they meet.
QMap<qint64, qint64> PlacesOf(std::initializer_list<const QMap<qint64, QByteArray>*> parts)
{
    std::vector<std::pair<qint64, qint64>> spans;
    for (const auto* writes : parts) {
        for (auto it = writes->cbegin(); it != writes->cend(); ++it)
            spans.emplace_back(it.key(), it.key() + it.value().size());
    }
    std::sort(spans.begin(), spans.end());
    QMap<qint64, qint64> places;
    for (const auto& [from, to] : spans) {
        if (!places.isEmpty() && std::prev(places.end()).value() >= from) {
            qint64& last = std::prev(places.end()).value();
            last = std::max(last, to);
        } else {
            places.insert(from, to);
        }
    }
    return places;
}

bool ReadAllAt(int fd, qint64 offset, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The buffers of the store that closed last on this thread. The next store to open
// takes them: a run of record operations over many stores then neither allocates its
// buffers anew each time nor faults their pages in again, and still no closed store
// keeps buffers of its own.
struct SpareBuffers {
    QByteArray m_aReadCache;
    QByteArray m_aSlotBuffer;
    QByteArray m_aBlockBuffer;
};

SpareBuffers& Spare()
{
    thread_local SpareBuffers spare;
    return spare;
}

// Hands the buffer to the spares, or takes the spare one when the buffer has none.
void Lend(QByteArray& buffer, QByteArray& spare)
{
    spare.swap(buffer);
    buffer = QByteArray();
}

void Borrow(QByteArray& buffer, QByteArray& spare)
{
    if (buffer.capacity() != 0 || spare.capacity() == 0)
        return;
    buffer.swap(spare);
    buffer.resize(0);
}

template <typename T> T ReadNumber(const char* at)
{
    return qFromLittleEndian<T>(at);
}

template <typename T> void WriteNumber(char* at, T value)
{
    qToLittleEndian<T>(value, at);
}
}

// ---- file access ----------------------------------------------------------------------

bool ABrixDB::openFile(int readOnly)
{
    const QByteArray path = QFile::encodeName(m_sPath);
    const int fd = ::open(path.constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    dropReadCache();
    SpareBuffers& spare = Spare();
    Borrow(m_aReadCache, spare.m_aReadCache);
    Borrow(m_aSlotBuffer, spare.m_aSlotBuffer);
    Borrow(m_aBlockBuffer, spare.m_aBlockBuffer);
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = fd;
    m_bFileReadOnly = readOnly;
    struct stat info { };
    const bool known = ::fstat(fd, &info) == 0;
    m_iFileSize = known ? info.st_size : 0;
    m_iFileDevice = known ? quint64(info.st_dev) : 0;
    m_iFileInode = known ? quint64(info.st_ino) : 0;
    return true;
}

bool ABrixDB::readAt(qint64 offset, char* data, qint64 size, bool fillCache)
{
    if (m_hFile < 0 || offset < 0 || size < 0)
        return false;
    const qint64 cacheEnd = m_iReadCacheOffset + m_aReadCache.size();
    const bool cached = offset >= m_iReadCacheOffset && offset + size <= cacheEnd;
    if (!cached && !flushWrites())
        return false;
    if (!cached && !fillCache) {
        if (!ReadAllAt(m_hFile, offset, data, size))
            return false;
    } else {
        if (!cached && !fillReadCache(offset, size))
            return false;
        std::memcpy(data, m_aReadCache.constData() + (offset - m_iReadCacheOffset), size);
    }
    if (!m_mPendingWrites.isEmpty())
        LayOver(m_mPendingWrites, offset, data, size);
    if (!m_mDeferredWrites.isEmpty())
        LayOver(m_mDeferredWrites, offset, data, size);
    return true;
}

bool ABrixDB::fillReadCache(qint64 offset, qint64 size)
{
    // Slots are read in runs, so one read fills the cache for the slots that follow.
    const qint64 wanted = std::max<qint64>(size, ReadCacheSize);
    m_aReadCache.resize(wanted);
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t n
            = ::pread(m_hFile, m_aReadCache.data() + done, wanted - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    m_aReadCache.resize(done);
    m_iReadCacheOffset = offset;
    return done >= size;
}

const char* ABrixDB::viewAt(qint64 offset, qint64 size)
{
    if (m_hFile < 0 || offset < 0 || size < 0 || size > ReadCacheSize || !m_mPendingWrites.isEmpty()
        || !m_mDeferredWrites.isEmpty())
        return nullptr;
    const qint64 cacheEnd = m_iReadCacheOffset + m_aReadCache.size();
    const bool cached = offset >= m_iReadCacheOffset && offset + size <= cacheEnd;
    if (!cached && (!flushWrites() || !fillReadCache(offset, size)))
        return nullptr;
    return m_aReadCache.constData() + (offset - m_iReadCacheOffset);
}

void ABrixDB::dropReadCache()
{
    flushWrites();
    // The capacity stays: allocating it again for every operation costs more than it.
    m_aReadCache.resize(0);
    m_iReadCacheOffset = 0;
}

bool ABrixDB::writeDirect(qint64 offset, const char* data, qint64 size)
{
    if (!flushJournalMark(offset, size))
        return false;
    m_iWriteStamp = NewWriteStamp();
    m_bUnsynced = 1;
    return WriteAllAt(m_hFile, offset, data, size);
}

bool ABrixDB::flushJournalMark(qint64 offset, qint64 size)
{
    if (!Journals().AnyMarkUnflushed())
        return true;
    const QByteArray path = QFile::encodeName(journalPath());
    if (!Journals().MarkMeets(path, offset, size))
        return true;
    const int fd = m_hJournal >= 0 ? m_hJournal : ::open(path.constData(), O_RDWR | O_CLOEXEC);
    // A journal that is gone replays nothing.
    const bool flushed = fd >= 0 ? SyncData(fd) : errno == ENOENT;
    if (fd >= 0 && fd != m_hJournal)
        ::close(fd);
    if (flushed)
        Journals().SetMarkFlushed(path);
    return flushed;
}

bool ABrixDB::syncFile()
{
    m_mFreshWritten.clear();
    m_iFreshWrittenBytes = 0;
    m_bFreshClosed = 0;
    if (!m_bUnsynced)
        return true;
    m_bUnsynced = 0;
    return m_hFile >= 0 && SyncData(m_hFile);
}

void ABrixDB::noteFreshWritten(qint64 offset, const char* data, qint64 size)
{
    // Past the limit the copies are of no use any more: the file is flushed instead.
    m_iFreshWrittenBytes += size;
    if (m_iFreshWrittenBytes > JournalFreshBytes) {
        m_mFreshWritten.clear();
        return;
    }
    AddWrite(m_mFreshWritten, offset, data, size);
}

bool ABrixDB::freshWrittenInFile()
{
    if (!m_bFreshClosed)
        return true;
    // Another store object may have written the file while it was closed: its bytes are not
    // to be replayed over with older ones.
    QByteArray held;
    for (auto it = m_mFreshWritten.cbegin(); it != m_mFreshWritten.cend(); ++it) {
        held.resize(it.value().size());
        if (!readFileAt(it.key(), held.data(), held.size()) || held != it.value())
            return false;
    }
    return true;
}

bool ABrixDB::flushWrites()
{
    if (m_iDirtyEnd <= m_iDirtyBegin)
        return true;
    const bool images = std::exchange(m_bImagesOnly, 0) != 0;
    const bool unsynced = m_bUnsynced != 0;
    const qint64 offset = m_iReadCacheOffset + m_iDirtyBegin;
    const char* bytes = m_aReadCache.constData() + m_iDirtyBegin;
    const qint64 size = m_iDirtyEnd - m_iDirtyBegin;
    const bool written = m_hFile >= 0 && writeDirect(offset, bytes, size);
    if (images)
        m_bUnsynced = unsynced ? 1 : 0;
    else if (written)
        noteFreshWritten(offset, bytes, size);
    m_iDirtyBegin = INT_MAX;
    m_iDirtyEnd = 0;
    if (!written) {
        // What the file holds is unknown now; it is read again.
        m_aReadCache.resize(0);
        m_iReadCacheOffset = 0;
    }
    return written;
}

bool ABrixDB::writeAt(qint64 offset, const char* data, qint64 size, WriteKind kind)
{
    if (m_hFile < 0 || m_bFileReadOnly || offset < 0 || offset + size > MaxFileOffset)
        return false;
    if (!m_mDeferredWrites.isEmpty() && Overlaps(m_mDeferredWrites, offset, size)) {
        // A slot freed earlier in this operation is written again: its freeing becomes
        // part of what the operation changes, and what follows lands on top of it.
        for (auto it = m_mDeferredWrites.begin(); it != m_mDeferredWrites.end();) {
            if (it.key() < offset + size && it.key() + it.value().size() > offset) {
                AddWrite(m_mPendingWrites, it.key(), it.value().constData(), it.value().size());
                it = m_mDeferredWrites.erase(it);
            } else {
                ++it;
            }
        }
        kind = WRITE_LIVE;
    }
    if (kind == WRITE_FRESH && !m_mPendingWrites.isEmpty()
        && Overlaps(m_mPendingWrites, offset, size))
        kind = WRITE_LIVE;
    if (kind == WRITE_LIVE) {
        AddWrite(m_mPendingWrites, offset, data, size);
        m_iPendingBytes += size;
        return true;
    }
    if (kind == WRITE_DEFERRED) {
        AddWrite(m_mDeferredWrites, offset, data, size);
        return true;
    }
    return writeFresh(offset, data, size);
}

bool ABrixDB::writeFresh(qint64 offset, const char* data, qint64 size)
{
    if (size <= ReadCacheSize) {
        char* window = nullptr;
        if (!cacheWindow(offset, size, &window))
            return false;
        std::memcpy(window, data, size);
        return true;
    }
    if (!flushWrites() || !writeDirect(offset, data, size)) {
        m_aReadCache.resize(0);
        m_iReadCacheOffset = 0;
        return false;
    }
    noteFreshWritten(offset, data, size);
    m_iFileSize = std::max(m_iFileSize, offset + size);
    copyIntoCache(offset, data, size);
    return true;
}

bool ABrixDB::cacheWindow(qint64 offset, qint64 size, char** window)
{
    m_bImagesOnly = 0;
    const qint64 cacheEnd = m_iReadCacheOffset + m_aReadCache.size();
    // Writes inside the cached bytes, or right after them, wait there for the end of the
    // record operation; the cache then holds what the file will hold.
    if (!m_aReadCache.isEmpty() && offset >= m_iReadCacheOffset && offset <= cacheEnd
        && offset + size <= m_iReadCacheOffset + ReadCacheSize) {
        const int from = static_cast<int>(offset - m_iReadCacheOffset);
        if (from + size > m_aReadCache.size())
            m_aReadCache.resize(from + size);
        m_iDirtyBegin = std::min(m_iDirtyBegin, from);
        m_iDirtyEnd = std::max(m_iDirtyEnd, static_cast<int>(from + size));
        m_iFileSize = std::max(m_iFileSize, offset + size);
        *window = m_aReadCache.data() + from;
        return true;
    }
    if (!flushWrites()) {
        m_aReadCache.resize(0);
        m_iReadCacheOffset = 0;
        return false;
    }
    // The cache moves to these bytes, so that the slots written after them wait there too
    // and reach the file together.
    m_aReadCache.resize(size);
    m_iReadCacheOffset = offset;
    m_iDirtyBegin = 0;
    m_iDirtyEnd = static_cast<int>(size);
    m_iFileSize = std::max(m_iFileSize, offset + size);
    *window = m_aReadCache.data();
    return true;
}

bool ABrixDB::freshWindow(qint64 offset, qint64 size, char** window)
{
    *window = nullptr;
    if (m_hFile < 0 || m_bFileReadOnly || offset < 0 || offset + size > MaxFileOffset)
        return false;
    // Bytes that an earlier write of the operation covers are written as writeAt does.
    if (size > ReadCacheSize
        || (!m_mDeferredWrites.isEmpty() && Overlaps(m_mDeferredWrites, offset, size))
        || (!m_mPendingWrites.isEmpty() && Overlaps(m_mPendingWrites, offset, size)))
        return true;
    return cacheWindow(offset, size, window);
}

void ABrixDB::copyIntoCache(qint64 offset, const char* data, qint64 size)
{
    const qint64 from = std::max(offset, m_iReadCacheOffset);
    const qint64 to = std::min(offset + size, m_iReadCacheOffset + m_aReadCache.size());
    if (from < to)
        std::memcpy(
            m_aReadCache.data() + (from - m_iReadCacheOffset), data + (from - offset), to - from);
}

int ABrixDB::openDB(int readOnly)
{
    if (m_bDeleted) {
        SetLastDBErrorMsgCode(DBERR_DELETED);
        return DBERR_DELETED;
    }
    Guard file(m_csFileLock);
    const bool first = m_iOpenCount++ == 0;
    if (first || (!readOnly && m_bFileReadOnly)) {
        if (!openFile(readOnly)) {
            if (errno == ENOENT && m_hFile < 0)
                return createDB();
            // An existing file that cannot be opened is never made anew over itself.
            SetLastDBErrorMsgCode(DBERR_READ);
            return DBERR_READ;
        }
    }
    if (m_bHeaderRead)
        return 0;
    Guard header(m_csHeaderLock);
    const int code = readDBHeader();
    m_bHeaderRead = 1;
    return code;
}

void ABrixDB::closeDB()
{
    Guard file(m_csFileLock);
    if (m_iOpenCount <= 0)
        return;
    if (--m_iOpenCount == 0 && m_hFile >= 0) {
        // Another store object may change the file until it is opened again.
        dropReadCache();
        // The copies of fresh bytes not yet flushed (a new file's header, a header written
        // after the operation) are checked against the file before a journal takes them.
        if (!m_mFreshWritten.isEmpty())
            m_bFreshClosed = 1;
        // A closed store keeps no buffers: a large subscription has hundreds of stores.
        SpareBuffers& spare = Spare();
        Lend(m_aReadCache, spare.m_aReadCache);
        Lend(m_aSlotBuffer, spare.m_aSlotBuffer);
        Lend(m_aBlockBuffer, spare.m_aBlockBuffer);
        m_aSecondBuffer = QByteArray();
        ::close(m_hFile);
        m_hFile = -1;
        if (m_hJournal >= 0)
            ::close(m_hJournal);
        m_hJournal = -1;
    }
}

int ABrixDB::createDB()
{
    if (m_bDeleted)
        return DBERR_DELETED;
    Guard file(m_csFileLock);
    m_sPath.remove(u'\r');
    m_sPath.remove(u'\n');
    const QByteArray path = QFile::encodeName(m_sPath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Whatever a journal of that name holds belongs to a file that is gone. The new file's
    // journal is made with it, so that one flush of their folder brings both names to the
    // disk, before the file's first operation is done.
    const QByteArray journal = QFile::encodeName(journalPath());
    const int journalFd
        = fd < 0 ? -1 : ::open(journal.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !Folders::SyncFolderOf(m_sPath)) {
        if (fd >= 0)
            ::close(fd);
        if (journalFd >= 0)
            ::close(journalFd);
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return DBERR_WRITE;
    }
    if (journalFd >= 0) {
        Journals().SetKnown(journal);
        Journals().SetMarkFlushed(journal);
        // Taken away with the store's last object, as a journal written is.
        m_bJournalWritten = 1;
    } else
        ::unlink(journal.constData());
    dropReadCache();
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = fd;
    if (m_hJournal >= 0)
        ::close(m_hJournal);
    m_hJournal = journalFd;
    m_bFileReadOnly = 0;
    m_iFileSize = 0;
    struct stat info { };
    if (::fstat(fd, &info) == 0) {
        m_iFileDevice = quint64(info.st_dev);
        m_iFileInode = quint64(info.st_ino);
    }
    m_bJournalChecked = 1;
    m_iEndOffset = HeaderSize;
    Guard header(m_csHeaderLock);
    writeDBHeader();
    m_bHeaderRead = 1;
    return 0;
}

// ---- committing a record operation -------------------------------------------------------

bool ABrixDB::commitWrites()
{
    // Fresh bytes first: nothing in the file points at them until the live bytes land,
    // which they may only do once the fresh ones are on the disk (flushed, or in the
    // journal that is). An operation is on the disk when it returns: a power cut keeps it
    // (the promise a database makes with a flush per transaction).
    bool written = flushWrites();
    if (written && !m_mPendingWrites.isEmpty())
        written = applyPendingWrites();
    written = written && syncFile();
    m_mPendingWrites.clear();
    m_iPendingBytes = 0;
    m_sFreedSlots.clear();
    // A freed slot's old bytes are no longer read by anyone; its free image may wait. It
    // lands only after the status that frees the slot (flushed above), and in any order
    // with what follows: nothing points at a free slot, so the next operation need not
    // flush it before its own changes.
    const bool clean = m_iDirtyEnd <= m_iDirtyBegin;
    for (auto it = m_mDeferredWrites.cbegin(); written && it != m_mDeferredWrites.cend(); ++it)
        written = writeFresh(it.key(), it.value().constData(), it.value().size());
    m_bImagesOnly = clean && !m_mDeferredWrites.isEmpty() ? 1 : 0;
    m_mDeferredWrites.clear();
    if (!written) {
        // What the file holds is no longer what the maps say: they are read again.
        Guard table(m_csTableLock);
        resetTable();
        dropReadCache();
    }
    return written;
}

bool ABrixDB::applyPendingWrites()
{
    const qint64 first = m_mPendingWrites.firstKey();
    const qint64 end = m_mPendingWrites.lastKey() + m_mPendingWrites.last().size();
    if (end - first <= AtomicPageSize && first / AtomicPageSize == (end - 1) / AtomicPageSize) {
        QByteArray span(end - first, '\0');
        if (!syncFile())
            return false;
        // Read as it is, without filling the cache around it: a lone change (a deletion's
        // status digits) would copy 64 KiB for a few bytes.
        if (readAt(first, span.data(), span.size(), false)) {
            if (!writeDirect(first, span.constData(), span.size()))
                return false;
            copyIntoCache(first, span.constData(), span.size());
            return true;
        }
    }
    // Several places change: the journal holds them all before the first one is written,
    // so that a kill in between is finished at the next opening. Without a journal file
    // (a folder that takes no new file) the changes are written as they are.
    // The journal reaches the disk before the first change does, and the changes before
    // the journal is marked done (or overwritten by the next operation's). It holds the
    // fresh bytes too, unless there are too many of them: one flush then puts both in
    // place, and one replay finishes both.
    const bool fresh = m_iFreshWrittenBytes <= JournalFreshBytes && freshWrittenInFile();
    if (!fresh && !syncFile())
        return false;
    static const PendingWrites None;
    QMap<qint64, qint64> places = PlacesOf({ fresh ? &m_mFreshWritten : &None, &m_mPendingWrites });
    const bool journal = writeJournal(fresh) && SyncData(m_hJournal);
    // The last operation's journal is replaced on the disk: its mark no longer matters.
    const QByteArray journalName = QFile::encodeName(journalPath());
    if (journal)
        Journals().SetMarkFlushed(journalName);
    // Without a journal the fresh bytes are flushed on their own before the live ones.
    if (!journal && !syncFile())
        return false;
    for (auto it = m_mPendingWrites.cbegin(); it != m_mPendingWrites.cend(); ++it) {
        if (!writeDirect(it.key(), it.value().constData(), it.value().size()))
            return false;
        m_iFileSize = std::max(m_iFileSize, it.key() + it.value().size());
        copyIntoCache(it.key(), it.value().constData(), it.value().size());
    }
    if (journal) {
        if (!syncFile())
            return false;
        // The mark reaches the disk before any later write to these places: replaying the
        // journal over a later change to the same bytes would undo that change.
        char state[4];
        WriteNumber<quint32>(state, JournalApplied);
        if (WriteAllAt(m_hJournal, JournalStateAt, state, sizeof state))
            Journals().SetMarkUnflushed(journalName, std::move(places));
    }
    return true;
}

bool ABrixDB::writeJournal(bool fresh)
{
    // The fresh bytes come first: a replay writes the entries in order, and a live byte
    // written over a fresh one in the operation must win.
    static const PendingWrites None;
    const PendingWrites* parts[2] = { fresh ? &m_mFreshWritten : &None, &m_mPendingWrites };
    qint64 bodySize = 0;
    qsizetype count = 0;
    for (const PendingWrites* part : parts) {
        for (auto it = part->cbegin(); it != part->cend(); ++it)
            bodySize += JournalEntryHeadSize + it.value().size();
        count += part->size();
    }
    if (bodySize > JournalMaxBody)
        return false;
    if (m_hJournal < 0) {
        m_hJournal = OpenJournal(journalPath());
        if (m_hJournal < 0)
            return false;
    }
    QByteArray record(JournalHeaderSize + bodySize, '\0');
    char* out = record.data();
    std::memcpy(out, JournalMagic, sizeof JournalMagic);
    WriteNumber<quint32>(out + JournalStateAt, JournalPending);
    WriteNumber<quint32>(out + JournalCountAt, quint32(count));
    WriteNumber<quint32>(out + JournalLengthAt, quint32(bodySize));
    WriteNumber<quint64>(out + JournalDeviceAt, m_iFileDevice);
    WriteNumber<quint64>(out + JournalInodeAt, m_iFileInode);
    char* entry = out + JournalHeaderSize;
    for (const PendingWrites* part : parts) {
        for (auto it = part->cbegin(); it != part->cend(); ++it) {
            WriteNumber<qint64>(entry, it.key());
            WriteNumber<quint32>(entry + 8, quint32(it.value().size()));
            std::memcpy(entry + JournalEntryHeadSize, it.value().constData(), it.value().size());
            entry += JournalEntryHeadSize + it.value().size();
        }
    }
    const quint64 sum = Checksum(out + JournalHeaderSize, bodySize,
        Checksum(out + JournalCountAt, JournalChecksumAt - JournalCountAt));
    WriteNumber<quint64>(out + JournalChecksumAt, sum);
    if (!WriteAllAt(m_hJournal, 0, record.constData(), record.size()))
        return false;
    m_bJournalWritten = 1;
    return true;
}

void ABrixDB::recoverJournal()
{
    m_bJournalChecked = 1;
    const QByteArray path = QFile::encodeName(journalPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    char head[JournalHeaderSize];
    const bool pending = ReadAllAt(fd, 0, head, JournalHeaderSize)
        && std::memcmp(head, JournalMagic, sizeof JournalMagic) == 0
        && ReadNumber<quint32>(head + JournalStateAt) == JournalPending;
    if (!pending || m_hFile < 0 || m_bFileReadOnly) {
        // Read as done, but a run killed before its mark's flush may have left it pending
        // on the disk: flushed before this program writes over what it names.
        if (!pending && !m_bFileReadOnly && !Journals().IsKnown(path) && SyncData(fd))
            Journals().SetKnown(path);
        ::close(fd);
        return;
    }
    QByteArray body;
    bool whole = ReadNumber<quint64>(head + JournalDeviceAt) == m_iFileDevice
        && ReadNumber<quint64>(head + JournalInodeAt) == m_iFileInode
        && ReadNumber<quint32>(head + JournalLengthAt) <= JournalMaxBody;
    if (whole) {
        body.resize(ReadNumber<quint32>(head + JournalLengthAt));
        whole = ReadAllAt(fd, JournalHeaderSize, body.data(), body.size())
            && Checksum(body.constData(), body.size(),
                   Checksum(head + JournalCountAt, JournalChecksumAt - JournalCountAt))
                == ReadNumber<quint64>(head + JournalChecksumAt);
    }
    // Every entry is checked before the first is written.
    QList<QPair<qint64, QByteArray>> entries;
    const quint32 count = whole ? ReadNumber<quint32>(head + JournalCountAt) : 0;
    for (qint64 at = 0; whole && quint32(entries.size()) < count;) {
        if (at + JournalEntryHeadSize > body.size()) {
            whole = false;
            break;
        }
        const qint64 offset = ReadNumber<qint64>(body.constData() + at);
        const qint64 size = ReadNumber<quint32>(body.constData() + at + 8);
        at += JournalEntryHeadSize;
        if (offset < 0 || offset + size > MaxFileOffset || at + size > body.size()) {
            whole = false;
            break;
        }
        entries.append({ offset, body.mid(at, size) });
        at += size;
    }
    bool applied = true;
    if (whole) {
        flushWrites();
        for (const auto& entry : std::as_const(entries)) {
            applied = applied
                && writeDirect(entry.first, entry.second.constData(), entry.second.size());
            m_iFileSize = std::max(m_iFileSize, entry.first + entry.second.size());
        }
        dropReadCache();
        applied = applied && syncFile();
    }
    // A journal cut short while it was written (its operation never touched the file), or
    // one left for another file of this name, never becomes whole: it is done with too.
    if (applied) {
        char state[4];
        WriteNumber<quint32>(state, JournalApplied);
        if (WriteAllAt(fd, JournalStateAt, state, sizeof state) && SyncData(fd))
            Journals().SetKnown(path);
    }
    ::close(fd);
}

void ABrixDB::settleJournal()
{
    const QByteArray path = QFile::encodeName(journalPath());
    if (!QFile::exists(journalPath()))
        return;
    if (!m_bJournalChecked && QFile::exists(m_sPath)) {
        openDB(0);
        if (m_hFile >= 0 && !m_bFileReadOnly)
            recoverJournal();
        closeDB();
    }
    flushJournalMark(0, -1);
    if (m_hJournal >= 0)
        ::close(m_hJournal);
    m_hJournal = -1;
    ::unlink(path.constData());
}

bool ABrixDB::readFileAt(qint64 offset, char* data, qint64 size)
{
    return m_hFile >= 0 && offset >= 0 && ReadAllAt(m_hFile, offset, data, size);
}
