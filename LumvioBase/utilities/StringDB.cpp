/*
 * Keeps texts in one file of equally sized slots and chains several slots for a text that does not
 * fit into one. The file header names the slot size; each slot has a small text header with
 * status, next and previous slot, followed by its data. Writing, reading and deleting a text start
 * with BeginWork, which opens the file and has MapSlots build the status table and free list in
 * memory, and end with closeDB. Openings are counted, so nested calls share one open file. When
 * one of these three fails it returns 0 and leaves the code in m_nLastError.
 */
#include "utilities/StringDB.h"

#include <QStringDecoder>

#include <cstdio>

namespace {

// Stands in the first two bytes of slot data that holds multi-byte sequences; plain slots have two
// blanks there.
constexpr char MultiByteMark[2] = { 0x21, 0x3A };
// A slot size beyond this in a file header is taken as damage, not as a size to allocate.
constexpr int MaxSlotDataSize = 16 * 1024 * 1024;

// "[a:b:c]" padded with zero bytes to the size; empty when the text does not fit with a
// terminating zero.
QByteArray HeaderText(int a, int b, int c, int size)
{
    QByteArray text = QByteArray("[") + QByteArray::number(a) + ':' + QByteArray::number(b) + ':'
        + QByteArray::number(c) + ']';
    if (text.size() >= size)
        return QByteArray();
    text.resize(size, '\0');
    return text;
}

bool ParseHeader(const QByteArray& bytes, int& a, int& b, int& c)
{
    // Cuts at the first zero or at the end of the buffer, so sscanf gets a terminated string even
    // from a buffer without a zero. An empty read matches nothing and gives false.
    const QByteArray text(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
    return std::sscanf(text.constData(), "[%d:%d:%d]", &a, &b, &c) == 3;
}

} // namespace

// The extra byte holds the newline that closes a slot. With textSize 100 a slot has 101 data
// bytes: 2 for the prefix, 98 for text and 1 for the newline. The header of an existing file later
// replaces this size. A growth step of at least 1 makes a successful extension add a slot.
StringDB::StringDB(const QString& folder, const QString& name, int textSize, int growthStep)
    : m_sFilePath(folder + '/' + name + ".sdb")
    , m_sFolder(folder)
    , m_nGrowthStep(qMax(1, growthStep))
    , m_nSlotDataSize(qMax(1, textSize + 1))
{
}

StringDB::~StringDB()
{
    m_file.close();
    // A deleteDB call made while the store was open has left the file in place; it goes now.
    if (m_bDeleted && !m_bFileDeleted)
        QFile::remove(m_sFilePath);
}

// Lets a method that returns a count leave with one statement: the result is 0 and the reason is
// kept.
int StringDB::Fail(int code)
{
    m_nLastError = code;
    return 0;
}

qint64 StringDB::SlotOffset(int slot) const
{
    // Widened before the multiplication, so that offsets beyond 2 GB do not overflow int.
    return FileHeaderSize + qint64(slot) * (SlotHeaderSize + m_nSlotDataSize);
}

int StringDB::openDB(int readOnly)
{
    RecursiveLockGuard lock(m_lock);
    // Counted before anything can fail, so a failed openDB needs its closeDB too. Inner calls keep
    // the mode that the first one chose.
    if (m_nOpenCount++ > 0)
        return SDB_OK;
    m_file.setFileName(m_sFilePath);
    const QIODevice::OpenMode mode
        = (readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    // createDB leaves the file open while the count is above 0, so a missing file ends up created
    // and open, for a read-only call too.
    if (!QFile::exists(m_sFilePath) || !m_file.open(mode))
        return createDB();
    // The header stays known across closing and reopening; deleteDB on a closed store makes it
    // unknown again.
    if (!m_bHeaderRead)
        return ReadFileHeader();
    return SDB_OK;
}

void StringDB::closeDB()
{
    RecursiveLockGuard lock(m_lock);
    // A surplus call is ignored, so the count cannot go below 0.
    if (m_nOpenCount == 0 || --m_nOpenCount > 0)
        return;
    m_file.close();
}

int StringDB::createDB()
{
    RecursiveLockGuard lock(m_lock);
    // Clearing the mark lets BeginWork accept the store again after deleteDB.
    m_bDeleted = false;
    m_bFileDeleted = false;
    m_sFilePath.remove('\n').remove('\r');
    m_file.close();
    m_file.setFileName(m_sFilePath);
    // The tables describe slots that the truncation below removes.
    ForgetSlots();
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return m_nLastError = SDB_WRITEFAILED;
    const int rc = WriteFileHeader();
    // Called directly on a closed store, the file closes again; called from openDB, it stays open.
    if (m_nOpenCount == 0)
        m_file.close();
    return rc;
}

void StringDB::clearDB()
{
    RecursiveLockGuard lock(m_lock);
    openDB(0);
    // The header is written back from memory, so slot size and header value outlive the clearing.
    if (m_file.isOpen() && m_file.resize(0))
        WriteFileHeader();
    ForgetSlots();
    closeDB();
}

void StringDB::deleteDB()
{
    RecursiveLockGuard lock(m_lock);
    // While the store is open the file stays and is only marked: BeginWork then refuses work, and
    // removal is left to the destructor.
    if (m_nOpenCount == 0) {
        ForgetSlots();
        m_bHeaderRead = false;
        QFile::remove(m_sFilePath);
        m_bFileDeleted = true;
    }
    m_bDeleted = true;
}

int StringDB::IsDBExist()
{
    RecursiveLockGuard lock(m_lock);
    // An open store counts as existing; otherwise the file must open for reading, so an unreadable
    // one gives 0.
    if (m_nOpenCount > 0)
        return 1;
    QFile file(m_sFilePath);
    return file.open(QIODevice::ReadOnly) ? 1 : 0;
}

void StringDB::ForgetSlots()
{
    m_mSlotStatus.clear();
    m_aFreeSlots.clear();
    m_nSlotCount = 0;
    // Makes the next MapSlots read the slots from the file again.
    m_bMapped = false;
}

int StringDB::WriteFileHeader()
{
    QByteArray header = HeaderText(Version, m_nHeaderValue, m_nSlotDataSize, FileHeaderSize);
    if (header.isEmpty())
        return m_nLastError = SDB_HEADERTOOLONG;
    // HeaderText leaves at least one zero at the end, so the newline replaces padding and no part
    // of the numbers.
    header[FileHeaderSize - 1] = '\n';
    if (!m_file.seek(0) || m_file.write(header) != FileHeaderSize)
        return m_nLastError = SDB_WRITEFAILED;
    m_bHeaderRead = true;
    return m_nLastError = SDB_OK;
}

int StringDB::ReadFileHeader()
{
    if (!m_file.seek(0))
        return m_nLastError = SDB_BADFILEHEADER;
    const QByteArray header = m_file.read(FileHeaderSize);
    int version = 0;
    int value = 0;
    int size = 0;
    if (!ParseHeader(header, version, value, size))
        return m_nLastError = SDB_BADFILEHEADER;
    if (version != Version)
        return m_nLastError = SDB_BADVERSION;
    if (size > MaxSlotDataSize)
        return m_nLastError = SDB_BADFILEHEADER;
    // Taken over after all checks have passed. The file's size wins over the constructor's because
    // its slots were laid out with it; another size would shift the offset of each slot after the
    // first. A negative size becomes the fallback and 0 becomes 1.
    m_nHeaderValue = value;
    m_nSlotDataSize = size < 0 ? FallbackSlotDataSize : qMax(1, size);
    m_bHeaderRead = true;
    return m_nLastError = SDB_OK;
}

// On success the file position is at the slot's data, and ReadStringSlot reads on from there
// without a seek. A short read, as past the end of the file, gives false, which tells MapSlots
// where to stop.
bool StringDB::ReadSlotHeader(int slot, _struct_STRINGSLOTHEADER& header)
{
    if (slot < 0 || !m_file.seek(SlotOffset(slot)))
        return false;
    const QByteArray bytes = m_file.read(SlotHeaderSize);
    if (bytes.size() != SlotHeaderSize)
        return false;
    return ParseHeader(bytes, header.nStatus, header.nNextSlot, header.nPrevSlot);
}

int StringDB::WriteSlotHeader(int slot, const _struct_STRINGSLOTHEADER& header)
{
    // Padded to the full header size, so new links leave the data behind them untouched.
    const QByteArray bytes
        = HeaderText(header.nStatus, header.nNextSlot, header.nPrevSlot, SlotHeaderSize);
    if (bytes.isEmpty())
        return SDB_HEADERTOOLONG;
    if (!m_file.seek(SlotOffset(slot)) || m_file.write(bytes) != SlotHeaderSize)
        return SDB_WRITEFAILED;
    return SDB_OK;
}

bool StringDB::WriteEmptySlot(int slot)
{
    // The whole slot is written, so zeros replace the text it held before.
    QByteArray bytes = HeaderText(SLOT_FREE, -1, -1, SlotHeaderSize);
    QByteArray data(m_nSlotDataSize, '\0');
    data[m_nSlotDataSize - 1] = '\n';
    bytes += data;
    return m_file.seek(SlotOffset(slot)) && m_file.write(bytes) == bytes.size();
}

// Packs as much text as fits into one slot and moves pos past it; the caller goes on from there
// with the next slot. If pos has not moved although text is left, the slot is too small for the
// next character. Text starts at byte 2, behind the prefix, so plain text cannot be mistaken for
// the mark.
QByteArray StringDB::EncodeSlot(const QString& text, qsizetype& pos) const
{
    const int size = m_nSlotDataSize;
    QByteArray data(size, '\0');
    data[size - 1] = '\n';
    if (size >= 2)
        data[0] = data[1] = ' ';
    bool bMultiByte = false;
    int p = 2;
    for (; pos < text.size(); ++pos) {
        // Each UTF-16 unit is encoded by itself, a surrogate half as three bytes, so a pair may be
        // split between two slots and DecodeSlot still restores it.
        const char16_t code = text[pos].unicode();
        if (code <= 126) {
            if (p >= size - 1)
                break;
            data[p++] = char(code);
        } else if (code <= 2047) {
            if (p >= size - 3)
                break;
            // é, 0xE9, gives C3 A9.
            data[p++] = char(0xC0 | (code >> 6));
            data[p++] = char(0x80 | (code & 0x3F));
            bMultiByte = true;
        } else {
            // Room is tested for the whole sequence, so its bytes never end up in different slots.
            // €, 0x20AC, gives E2 82 AC.
            if (p >= size - 4)
                break;
            data[p++] = char(0xE0 | (code >> 12));
            data[p++] = char(0x80 | ((code >> 6) & 0x3F));
            data[p++] = char(0x80 | (code & 0x3F));
            bMultiByte = true;
        }
    }
    if (bMultiByte) {
        data[0] = MultiByteMark[0];
        data[1] = MultiByteMark[1];
    }
    return data;
}

QString StringDB::DecodeSlot(const QByteArray& data) const
{
    QString text;
    // Leaves out the newline at the end of the slot.
    const qsizetype n = qMin<qsizetype>(data.size(), m_nSlotDataSize - 1);
    auto at = [&](qsizetype i) -> unsigned { return quint8(data[i]); };
    if (n >= 2 && data[0] == MultiByteMark[0] && data[1] == MultiByteMark[1]) {
        // The first zero byte ends the text, as padding follows it.
        for (qsizetype i = 2; i < n && at(i) != 0;) {
            const unsigned b = at(i);
            if (b < 0x80) {
                text += QChar(char16_t(b));
                i += 1;
            } else if ((b & 0xE0) == 0xC0 && i + 1 < n) {
                text += QChar(char16_t(((b & 0x1F) << 6) | (at(i + 1) & 0x3F)));
                i += 2;
            } else if ((b & 0xF0) == 0xE0 && i + 2 < n) {
                text += QChar(
                    char16_t(((b & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F)));
                i += 3;
            } else {
                // Skips a byte that starts no two- or three-byte sequence, or whose sequence is
                // cut off by the end.
                i += 1;
            }
        }
        return text;
    }
    for (qsizetype i = 0; i < n && at(i) != 0; ++i) {
        // Drops the prefix; blanks from index 2 on belong to the text.
        if (i < 2 && data[i] == ' ')
            continue;
        text += QChar(char16_t(at(i)));
    }
    return text;
}

void StringDB::MapSlots()
{
    RecursiveLockGuard lock(m_lock);
    if (m_bMapped)
        return;
    ForgetSlots();
    _struct_STRINGSLOTHEADER header;
    // The file must be open. Slots are counted by reading headers in order, so the first one that
    // cannot be read ends the count.
    while (m_nSlotCount < MaxSlotCount && ReadSlotHeader(m_nSlotCount, header)) {
        m_mSlotStatus.insert(m_nSlotCount, header.nStatus);
        if (header.nStatus == SLOT_FREE)
            m_aFreeSlots.append(m_nSlotCount);
        ++m_nSlotCount;
    }
    m_bMapped = true;
}

int StringDB::AppendEmptySlots(int slot)
{
    RecursiveLockGuard lock(m_lock);
    openDB(0);
    // Grows by a whole step, or further when slot lies beyond it: with 10 slots and a step of 5,
    // slot -1 gives a target of 15 and slot 20 one of 21.
    const int target = qMax(m_nSlotCount + m_nGrowthStep, slot + 1);
    int rc = SDB_OK;
    if (target > MaxSlotCount)
        rc = SDB_WRITEFAILED;
    while (rc == SDB_OK && m_nSlotCount < target) {
        if (!WriteEmptySlot(m_nSlotCount)) {
            rc = SDB_WRITEFAILED;
            break;
        }
        // Updated after each written slot, so the tables match the file even if a later write
        // fails.
        m_mSlotStatus.insert(m_nSlotCount, SLOT_FREE);
        m_aFreeSlots.append(m_nSlotCount);
        ++m_nSlotCount;
    }
    closeDB();
    return rc;
}

// Reserves one particular slot if it is free and takes it off the free list, so that
// GetNextAvailableSlotIndex does not hand it out as well.
bool StringDB::TakeSlot(int slot)
{
    if (SlotStatus(slot) != SLOT_FREE || slot >= m_nSlotCount)
        return false;
    m_mSlotStatus.insert(slot, SLOT_TAKEN);
    m_aFreeSlots.removeAll(slot);
    return true;
}

int StringDB::GetNextAvailableSlotIndex()
{
    RecursiveLockGuard lock(m_lock);
    openDB(0);
    MapSlots();
    int found = -1;
    // Entries are checked against the status table, as the list may still hold a slot that was
    // taken since. The reservation lives in memory alone; the file calls the slot free until its
    // header is written. The result is -1 when the file cannot grow.
    while (found < 0 && (!m_aFreeSlots.isEmpty() || AppendEmptySlots(-1) == SDB_OK)) {
        const int slot = m_aFreeSlots.takeFirst();
        if (SlotStatus(slot) == SLOT_FREE) {
            m_mSlotStatus.insert(slot, SLOT_TAKEN);
            found = slot;
        }
    }
    closeDB();
    return found;
}

int StringDB::GetTotalSlotCount()
{
    RecursiveLockGuard lock(m_lock);
    openDB(0);
    MapSlots();
    closeDB();
    // Free slots are included in the count.
    return m_nSlotCount;
}

int StringDB::BeginWork(int readOnly)
{
    if (m_bDeleted)
        return SDB_DELETED;
    const int rc = openDB(readOnly);
    if (rc != SDB_OK) {
        // Balances the count that openDB raised even though it failed, so callers close only after
        // SDB_OK.
        closeDB();
        return rc;
    }
    MapSlots();
    return SDB_OK;
}

// Returns the number of slots used. With -1 a slot is chosen and handed back in slot. Over an
// existing text the old chain is reused link by link: if A, B and C held it and the new text needs
// two, B becomes the last and C is freed; a longer text gets further slots at the end. An empty
// text takes one slot.
int StringDB::WriteStringSlot(int& slot, const QString& text)
{
    if (const int rc = BeginWork(0))
        return Fail(rc);
    // Closes the store on every way out.
    struct Closer {
        StringDB* db;
        ~Closer() { db->closeDB(); }
    } closer { this };

    if (slot == -1) {
        slot = GetNextAvailableSlotIndex();
        if (slot < 0)
            return Fail(SDB_WRITEFAILED);
    } else if (slot < 0) {
        return Fail(SDB_WRITEFAILED);
    } else {
        RecursiveLockGuard lock(m_lock);
        if (slot >= m_nSlotCount && AppendEmptySlots(slot) != SDB_OK)
            return Fail(SDB_WRITEFAILED);
        // The answer is not needed: if the slot is in use, its text is overwritten.
        TakeSlot(slot);
    }

    QSet<int> written; // the slots of this text, so that an old chain's loop is not followed
    qsizetype pos = 0;
    int current = slot;
    int previous = -1;
    int parts = 0;
    for (;;) {
        const int status = SlotStatus(current);
        bool bInUse = status == SLOT_LAST || status == SLOT_CONTINUED;
        _struct_STRINGSLOTHEADER old;
        // The old links are needed below to decide which slots to reuse or free, so they are read
        // before the header changes.
        if (!ReadSlotHeader(current, old))
            return Fail(SDB_READFAILED);
        if (bInUse && written.contains(old.nNextSlot))
            old.nNextSlot = -1;
        written.insert(current);

        const qsizetype start = pos;
        const QByteArray data = EncodeSlot(text, pos);
        if (pos == start && pos < text.size())
            return Fail(SDB_WRITEFAILED); // not even one character fits a slot
        if (!m_file.seek(SlotOffset(current) + SlotHeaderSize) || m_file.write(data) != data.size())
            return Fail(SDB_WRITEFAILED);
        ++parts;
        const bool bGoesOn = pos < text.size();

        // The text ends in this slot, so the rest of the old chain is freed, except for slots just
        // filled. Clearing bInUse then forces the header to be written, with no next slot.
        if (bInUse && !bGoesOn) {
            if (old.nNextSlot >= 0)
                FreeChain(old.nNextSlot, 1, written);
            bInUse = false;
        }
        if (!bInUse || bGoesOn) {
            _struct_STRINGSLOTHEADER header;
            header.nStatus = bGoesOn ? SLOT_CONTINUED : SLOT_LAST;
            header.nPrevSlot = previous;
            header.nNextSlot = -1;
            if (bGoesOn) {
                if (bInUse && old.nNextSlot >= 0) {
                    header.nNextSlot = old.nNextSlot;
                } else {
                    header.nNextSlot = GetNextAvailableSlotIndex();
                    if (header.nNextSlot < 0)
                        return Fail(SDB_WRITEFAILED);
                }
            }
            m_mSlotStatus.insert(current, header.nStatus);
            // A reused slot with the same links and status needs no new header; its data is
            // already written.
            if (!bInUse || header.nNextSlot != old.nNextSlot || header.nPrevSlot != old.nPrevSlot
                || header.nStatus != old.nStatus) {
                const int rc = WriteSlotHeader(current, header);
                if (rc != SDB_OK)
                    return Fail(rc);
            }
            if (!bGoesOn)
                break;
            previous = current;
            current = header.nNextSlot;
        }
    }
    m_nLastError = SDB_OK;
    return parts;
}

int StringDB::ReadStringSlot(int slot, QString& text)
{
    if (const int rc = BeginWork(1))
        return Fail(rc);
    // The text read is appended to what the caller passed in. On failure that value is put back,
    // so no partial result remains.
    const QString original = text;
    int code = SDB_OK;
    int count = 0;
    int current = slot;
    for (;;) {
        // A chain never has more links than the file has slots; more means a loop.
        if (count >= m_nSlotCount) {
            code = SDB_READFAILED;
            break;
        }
        _struct_STRINGSLOTHEADER header;
        if (!ReadSlotHeader(current, header)) {
            code = SDB_READFAILED;
            break;
        }
        const bool bInUse = header.nStatus == SLOT_LAST || header.nStatus == SLOT_CONTINUED;
        // Reading has to begin at the first slot of a text, whose previous link is -1. A free slot
        // ends the read as well, even in the middle of a chain.
        if (!bInUse || (count == 0 && header.nPrevSlot != -1)) {
            code = SDB_NOTFIRSTSLOT;
            break;
        }
        const QByteArray data = m_file.read(m_nSlotDataSize);
        if (data.size() != m_nSlotDataSize) {
            code = SDB_READFAILED;
            break;
        }
        text += DecodeSlot(data);
        ++count;
        if (header.nStatus != SLOT_CONTINUED)
            break;
        if (header.nNextSlot < 0) {
            code = SDB_READFAILED;
            break;
        }
        current = header.nNextSlot;
    }
    closeDB();
    if (code != SDB_OK) {
        text = original;
        return Fail(code);
    }
    m_nLastError = SDB_OK;
    return count;
}

int StringDB::DeleteStringSlot(int slot, int force)
{
    if (const int rc = BeginWork(0))
        return Fail(rc);
    const int visited = FreeChain(slot, force, QSet<int>());
    closeDB();
    return visited;
}

int StringDB::FreeChain(int slot, int force, const QSet<int>& keep)
{
    RecursiveLockGuard lock(m_lock);
    int visited = 0;
    int current = slot;
    // The bound on visited ends a walk over links that form a loop; keep ends it at slots the
    // caller still uses.
    while (current >= 0 && visited <= m_nSlotCount && !keep.contains(current)) {
        _struct_STRINGSLOTHEADER header;
        if (!ReadSlotHeader(current, header))
            return Fail(SDB_READFAILED);
        ++visited;
        const int status = SlotStatus(current);
        if (status != SLOT_LAST && status != SLOT_CONTINUED)
            break;
        // Unforced, only a whole text is deleted, never the tail of another one.
        if (!force && visited == 1 && header.nPrevSlot != -1)
            return Fail(SDB_OK);
        // header still holds the next link, which this write removes from the file.
        if (!WriteEmptySlot(current))
            return Fail(SDB_WRITEFAILED);
        m_mSlotStatus.insert(current, SLOT_FREE);
        // Goes to the end of the list while slots are taken from the front, so slots already
        // waiting there are reused first.
        m_aFreeSlots.append(current);
        current = header.nNextSlot;
    }
    m_nLastError = SDB_OK;
    return visited;
}

void StringDB::ConvertCharToWString(const QByteArray& utf8, QString& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion runs when the result is assigned, so hasError can be asked only afterwards.
    // Malformed input gives an empty text and not one with replacement characters.
    text = decoder.decode(utf8);
    if (decoder.hasError())
        text.clear();
}
