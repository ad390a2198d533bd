#include "database/ABrixDB.h"

#include "database/DBTaskItem.h"
#include "database/FieldInfo.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Guard = RecursiveLockGuard;

enum SlotStatus : int {
    SLOT_FREE = 0,
    SLOT_HEAD = 1,
    SLOT_CONTINUATION = 2,
};

enum FieldStatus : char {
    PART_EMPTY = 0,
    PART_ENDS = 1,
    PART_CONTINUES = 2,
};

enum PlanMode : int {
    MODE_SKIP = 0,
    MODE_PLAIN = 1,
    MODE_STRING = 2,
};

constexpr char WideMarker[2] = { 0x21, 0x3A };
constexpr char NarrowMarker[2] = { 0x20, 0x20 };
constexpr int MarkerSize = 2;
// Bytes a sub-table description adds besides one digit per slot and six per field.
constexpr int DescriptionExtra = 45;
// Bytes a slot adds to its field widths besides one status digit per field.
constexpr int SlotExtra = 28;
constexpr int MaxSubTableID = 65535;
constexpr qint64 MaxFileOffset = INT_MAX;

// Reads a decimal number as the C library's "%d" does: white space, a sign, digits.
bool ScanInt(const char* text, int size, int& pos, int* value)
{
    int i = pos;
    while (i < size && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const int digits = i;
    long long number = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (number <= INT_MAX)
            number = number * 10 + (text[i] - '0');
    }
    if (i == digits)
        return false;
    number = negative ? -number : number;
    *value = static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
    pos = i;
    return true;
}

bool ScanChar(const char* text, int size, int& pos, char c)
{
    if (pos >= size || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// "[%d:%d:...]" with count numbers; answers how many numbers were read.
int ScanBracketedInts(const char* text, int size, int* values, int count)
{
    int pos = 0;
    if (!ScanChar(text, size, pos, '['))
        return 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !ScanChar(text, size, pos, ':'))
            return i;
        if (!ScanInt(text, size, pos, &values[i]))
            return i;
    }
    return count;
}

// The C library's int parse of a token: 0 when it has no digits.
int TokenInt(const QByteArray& token)
{
    int pos = 0;
    int value = 0;
    return ScanInt(token.constData(), static_cast<int>(token.size()), pos, &value) ? value : 0;
}

// Splits at any of the separators, dropping empty tokens.
QList<QByteArray> Tokens(const QByteArray& text, const char* separators)
{
    QList<QByteArray> tokens;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !std::strchr(separators, text[i]))
            continue;
        if (i > start)
            tokens.append(text.mid(start, i - start));
        start = i + 1;
    }
    return tokens;
}

// Bytes a character takes in a string part.
int EncodedSize(char16_t c)
{
    return c <= 126 ? 1 : c <= 2047 ? 2 : 3;
}

// Room a character needs left in the field: a multi-byte one keeps a byte for a NUL.
int RoomNeeded(char16_t c)
{
    const int size = EncodedSize(c);
    return size == 1 ? 1 : size + 1;
}

// The narrowest field that can place every character from the position on.
int WidthNeeded(const QString& text, qsizetype from)
{
    int room = 0;
    for (qsizetype i = from; i < text.size() && room < 4; ++i)
        room = std::max(room, RoomNeeded(text[i].unicode()));
    return room == 0 ? 0 : MarkerSize + room;
}

// Writes one part of a string value into a field of width bytes; answers the number
// of characters placed.
qsizetype EncodeStringPart(const QString& text, qsizetype from, char* field, int width)
{
    int left = std::max(0, width - MarkerSize);
    qsizetype end = from;
    bool wide = false;
    for (; end < text.size(); ++end) {
        const char16_t c = text[end].unicode();
        if (left < RoomNeeded(c))
            break;
        left -= EncodedSize(c);
        wide = wide || c > 126;
    }
    std::memset(field, 0, width);
    const char* marker = wide ? WideMarker : NarrowMarker;
    std::memcpy(field, marker, std::min(width, MarkerSize));
    char* out = field + MarkerSize;
    for (qsizetype i = from; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c <= 126) {
            *out++ = static_cast<char>(c);
        } else if (c <= 2047) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return end - from;
}

// The text of one field part (ConvertToWChar).
QString DecodePart(const char* field, int width, bool stringKind)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    if (stringKind && width >= MarkerSize && field[0] == WideMarker[0]
        && field[1] == WideMarker[1]) {
        QString text;
        text.reserve(width);
        for (int i = MarkerSize; i < width && bytes[i];) {
            const unsigned char b = bytes[i];
            if (b < 0x80) {
                text.append(QChar(b));
                ++i;
                continue;
            }
            const int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 0;
            if (extra == 0) {
                ++i;
                continue;
            }
            if (i + extra >= width)
                break;
            char16_t c = extra == 1 ? (b & 0x1F) : (b & 0x0F);
            bool cut = false;
            for (int k = 1; k <= extra; ++k) {
                if (!bytes[i + k])
                    cut = true;
                c = static_cast<char16_t>((c << 6) | (bytes[i + k] & 0x3F));
            }
            if (cut)
                break;
            text.append(QChar(c));
            i += extra + 1;
        }
        return text;
    }
    const int length = static_cast<int>(strnlen(field, width));
    const int start
        = stringKind && length >= MarkerSize && field[0] == ' ' && field[1] == ' ' ? MarkerSize : 0;
    return QString::fromLatin1(field + start, length - start);
}

QByteArray FreeSlotImage(int slotSize)
{
    QByteArray slot(slotSize, '\0');
    const QByteArray header = QByteArrayLiteral("[-1:-1:-1:-1]");
    std::memcpy(slot.data(), header.constData(), header.size());
    slot[slotSize - 1] = '\n';
    return slot;
}

bool IsToBeWritten(Focusable* record, int position, DBTaskItem* task)
{
    if (!record->IsFieldActive(position, 1))
        return false;
    if (!task)
        return record->IsItemChanged(position, 1) != 0;
    return task->m_bAllFields || task->GetFieldTaskType(position) == DBTaskItem::TASK_WRITE;
}

void WorkOutLayout(_struct_SubTableInfo* info)
{
    int offset = info->m_iFieldCount + SlotExtra - 1;
    info->m_aFieldOffsets.resize(info->m_aWidths.size());
    for (qsizetype i = 0; i < info->m_aWidths.size(); ++i) {
        info->m_aFieldOffsets[i] = offset;
        offset += info->m_aWidths[i];
    }
    info->m_iSlotSize = offset + 1;
}
}

// What one write does with each field position.
struct ABrixDB::FieldPlan {
    int m_iMode = MODE_SKIP;
    QString m_sText;
    qsizetype m_iCharPos = 0;

    bool HasRest() const
    {
        return m_iMode == MODE_STRING ? m_iCharPos < m_sText.size() : !m_sText.isEmpty();
    }
};

// ---- construction -------------------------------------------------------------------

ABrixDB::ABrixDB(const QString& folder, const QString& name, int, int adaptive)
    : m_sName(name)
    , m_bAdaptive(adaptive)
{
    const bool separated = folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\');
    m_sPath
        = folder + (separated ? QString() : QStringLiteral("/")) + name + QStringLiteral(".kdb");
    m_aSlotBuffer.reserve(1024);
}

ABrixDB::~ABrixDB()
{
    if (m_bDeleted) {
        resetTable();
        if (m_hFile >= 0)
            ::close(m_hFile);
        m_hFile = -1;
        QFile::remove(m_sPath);
        return;
    }
    if (m_bHeaderChanged) {
        openDB(0);
        {
            Guard header(m_csHeaderLock);
            writeDBHeader();
        }
        closeDB();
    }
    {
        Guard table(m_csTableLock);
        resetTable();
    }
    if (m_hFile >= 0)
        ::close(m_hFile);
}

QString ABrixDB::GetLastDBErrorMsg() const
{
    switch (m_iLastError) {
    case DBERR_CORRUPTED:
        return QStringLiteral("DB corrupted!");
    case DBERR_READ:
        return QStringLiteral("DB Read Error!");
    case DBERR_EMPTY_READ:
        return QStringLiteral("Empty Read!");
    case DBERR_WRITE:
        return QStringLiteral("DB Write Error!");
    case DBERR_NO_VALID_ENTRY:
        return QStringLiteral("No Valid Entry!");
    default:
        return QString();
    }
}

void ABrixDB::ConvertCharToWString(const char* text, std::wstring& out)
{
    out.clear();
    if (!text)
        return;
    out = QString::fromLocal8Bit(text).toStdWString();
}

int ABrixDB::GetRecordCount(int relation) const
{
    return m_mRecordCounts.value(relation, 0);
}

QList<int> ABrixDB::GetLengthSums(int relation) const
{
    return m_mLengthSums.value(relation);
}

// ---- file access ----------------------------------------------------------------------

bool ABrixDB::openFile(int readOnly)
{
    const QByteArray path = QFile::encodeName(m_sPath);
    const int fd = ::open(path.constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = fd;
    m_bFileReadOnly = readOnly;
    struct stat info { };
    m_iFileSize = ::fstat(fd, &info) == 0 ? info.st_size : 0;
    return true;
}

bool ABrixDB::readAt(qint64 offset, char* data, qint64 size)
{
    if (m_hFile < 0 || offset < 0)
        return false;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_hFile, data + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool ABrixDB::writeAt(qint64 offset, const char* data, qint64 size)
{
    if (m_hFile < 0 || m_bFileReadOnly || offset < 0 || offset + size > MaxFileOffset)
        return false;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_hFile, data + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    m_iFileSize = std::max(m_iFileSize, offset + size);
    return true;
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
        ::close(m_hFile);
        m_hFile = -1;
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
    if (fd < 0) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return DBERR_WRITE;
    }
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = fd;
    m_bFileReadOnly = 0;
    m_iFileSize = 0;
    m_iEndOffset = HeaderSize;
    Guard header(m_csHeaderLock);
    writeDBHeader();
    m_bHeaderRead = 1;
    return 0;
}

// ---- header -------------------------------------------------------------------------------

int ABrixDB::readDBHeader()
{
    char text[HeaderSize];
    if (!readAt(0, text, HeaderSize)) {
        SetLastDBErrorMsgCode(DBERR_READ);
        return DBERR_READ;
    }
    if (text[0] != '[') {
        SetLastDBErrorMsgCode(DBERR_VERSION);
        return DBERR_VERSION;
    }
    int numbers[2] = { 0, 0 };
    const int read = ScanBracketedInts(text, HeaderSize, numbers, 2);
    if (read >= 1 && numbers[0] != FormatVersion) {
        SetLastDBErrorMsgCode(DBERR_VERSION);
        return DBERR_VERSION;
    }
    // The rest is "%s": up to the first white space or NUL after one more colon.
    int pos = 0;
    ScanChar(text, HeaderSize, pos, '[');
    int skip = 0;
    ScanInt(text, HeaderSize, pos, &skip);
    ScanChar(text, HeaderSize, pos, ':');
    ScanInt(text, HeaderSize, pos, &skip);
    const bool colon = read == 2 && ScanChar(text, HeaderSize, pos, ':');
    while (colon && pos < HeaderSize && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    int end = pos;
    while (colon && end < HeaderSize && text[end]
        && !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    if (!colon || end == pos) {
        SetLastDBErrorMsgCode(DBERR_CORRUPTED);
        return DBERR_CORRUPTED;
    }
    if (m_iDBID == -1)
        m_iDBID = numbers[1];
    const QByteArray rest(text + pos, end - pos);
    for (const QByteArray& group : Tokens(rest, ":")) {
        if (group == "]")
            continue;
        const QList<QByteArray> parts = Tokens(group, ";");
        if (parts.size() < 2)
            continue;
        const int relation = TokenInt(parts[0]);
        if (m_mLengthSums.contains(relation))
            continue;
        const int count = std::max(1, TokenInt(parts[1]));
        QList<int> sums;
        for (qsizetype i = 2; i < parts.size(); ++i) {
            const long long sum = static_cast<long long>(TokenInt(parts[i])) * count;
            sums.append(static_cast<int>(std::clamp<long long>(sum, 0, INT_MAX)));
        }
        m_mLengthSums.insert(relation, sums);
        m_mRecordCounts.insert(relation, count);
    }
    return 0;
}

int ABrixDB::writeDBHeader()
{
    if (m_bDeleted)
        return DBERR_DELETED;
    QList<int> relations = m_mLengthSums.keys();
    std::sort(relations.begin(), relations.end());
    QList<QByteArray> groups;
    for (int relation : std::as_const(relations)) {
        const int count = m_mRecordCounts.value(relation, 0);
        QByteArray group = QByteArray::number(relation) + ';' + QByteArray::number(count) + ';';
        QList<int>& sums = m_mLengthSums[relation];
        for (int& sum : sums) {
            int average = sum / (count == 0 ? 1 : count);
            if (average > AverageCap) {
                average = AverageCap;
                sum = AverageCap;
            }
            group += ';' + QByteArray::number(average);
        }
        groups.append(group);
    }
    const QByteArray lead
        = '[' + QByteArray::number(m_iVersion) + ':' + QByteArray::number(m_iDBID) + ':';
    QByteArray text;
    // Statistics only steer new widths: groups are dropped before the id would be lost.
    for (;;) {
        text = lead + groups.join(':') + ']';
        if (text.size() <= HeaderSize || groups.isEmpty())
            break;
        groups.removeLast();
    }
    if (text.size() > HeaderSize) {
        SetLastDBErrorMsgCode(DBERR_TEXT_TOO_LONG);
        return DBERR_TEXT_TOO_LONG;
    }
    QByteArray buffer(HeaderSize, '\0');
    std::memcpy(buffer.data(), text.constData(), text.size());
    buffer[HeaderSize - 1] = '\n';
    if (!writeAt(0, buffer.constData(), HeaderSize)) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return DBERR_WRITE;
    }
    m_bHeaderChanged = 0;
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 0;
}

int ABrixDB::GetDBID()
{
    if (!m_bHeaderRead && m_iDBID == -1) {
        openDB(1);
        closeDB();
    }
    return m_iDBID;
}

void ABrixDB::SetDBID(int id, int write)
{
    if (id == m_iDBID)
        return;
    if (!write) {
        Guard header(m_csHeaderLock);
        m_iDBID = id;
        return;
    }
    openDB(0);
    {
        Guard header(m_csHeaderLock);
        m_iDBID = id;
        writeDBHeader();
    }
    closeDB();
}

int ABrixDB::updateDBHeader()
{
    openDB(0);
    int code;
    {
        Guard header(m_csHeaderLock);
        code = writeDBHeader();
    }
    closeDB();
    return code == 0 ? 1 : 0;
}

// ---- sub-tables -----------------------------------------------------------------------------

int ABrixDB::mapDB()
{
    qint64 position = HeaderSize;
    for (;;) {
        auto* info = new _struct_SubTableInfo;
        if (readSubTable(position, info) != 0 || m_mSubTables.contains(info->m_iID)) {
            delete info;
            break;
        }
        info->m_iFirstSlotOffset
            = position + info->m_iSlotCount + info->m_iFieldCount * 6 + DescriptionExtra;
        position = info->m_iFirstSlotOffset + qint64(info->m_iSlotCount) * info->m_iSlotSize;
        m_iNextSubTableID = std::max(m_iNextSubTableID, info->m_iID + 1);
        registerNewSubTableInfo(info);
    }
    m_iEndOffset = position;
    m_bMapped = 1;
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}

int ABrixDB::readSubTable(qint64 position, _struct_SubTableInfo* info)
{
    char text[SubTableTextSize];
    if (position + SubTableTextSize > m_iFileSize || !readAt(position, text, SubTableTextSize))
        return DBERR_READ;
    int numbers[5] = { 0, 0, 0, 0, 0 };
    if (ScanBracketedInts(text, SubTableTextSize, numbers, 5) < 5)
        return DBERR_CORRUPTED;
    const int id = numbers[0];
    const int slotCount = numbers[1];
    const int fieldCount = numbers[3];
    // Slot indexes count 40 slots per sub-table, so no sub-table may hold more.
    if (id < 0 || id > MaxSubTableID || slotCount < 1 || slotCount > SlotsPerSubTable
        || fieldCount < 1 || fieldCount > 65535)
        return DBERR_CORRUPTED;
    const qint64 statusAt = position + SubTableTextSize;
    const qint64 widthsAt = statusAt + slotCount + 2;
    const int widthsSize = fieldCount * 6 + 1;
    if (widthsAt + widthsSize > m_iFileSize)
        return DBERR_READ;
    QByteArray status(slotCount + 2, '\0');
    if (!readAt(statusAt, status.data(), status.size()))
        return DBERR_READ;
    if (status.front() != '[' || status.back() != ']')
        return DBERR_CORRUPTED;
    QByteArray widths(widthsSize, '\0');
    if (!readAt(widthsAt, widths.data(), widths.size()) || widths.front() != '[')
        return DBERR_CORRUPTED;
    widths.truncate(strnlen(widths.constData(), widths.size()));
    const QList<QByteArray> tokens = Tokens(widths, ",[]");
    if (tokens.size() != fieldCount)
        return DBERR_CORRUPTED;
    info->m_iID = static_cast<quint16>(id);
    info->m_iSlotCount = static_cast<quint16>(slotCount);
    info->m_iFieldCount = static_cast<quint16>(fieldCount);
    info->m_iRelation = numbers[4];
    info->m_aWidths.clear();
    for (const QByteArray& token : tokens) {
        const int width = TokenInt(token);
        if (width < 0 || width > WidthCap)
            return DBERR_CORRUPTED;
        info->m_aWidths.append(static_cast<quint16>(width));
    }
    info->m_aHeadFlags = QByteArray(slotCount, '\0');
    info->m_aContinuationFlags = QByteArray(slotCount, '\0');
    bool freeSlot = false;
    for (int i = 0; i < slotCount; ++i) {
        const char digit = status[i + 1];
        info->m_aHeadFlags[i] = digit == '1';
        info->m_aContinuationFlags[i] = digit == '2';
        freeSlot = freeSlot || (digit != '1' && digit != '2');
    }
    info->m_bFull = freeSlot ? 0 : 1;
    WorkOutLayout(info);
    return 0;
}

int ABrixDB::writeEmptySubTable(_struct_SubTableInfo* info)
{
    for (quint16& width : info->m_aWidths)
        width = std::min<quint16>(width, WidthCap);
    WorkOutLayout(info);
    const int slotCount = info->m_iSlotCount;
    const int fieldCount = info->m_iFieldCount;
    const int descriptionSize = slotCount + fieldCount * 6 + DescriptionExtra;
    QByteArray block(descriptionSize, '\0');
    const QByteArray text = QStringLiteral("[%1:%2:%3:%4:%5]")
                                .arg(info->m_iID)
                                .arg(slotCount)
                                .arg(info->m_iSlotSize)
                                .arg(fieldCount)
                                .arg(info->m_iRelation)
                                .toLatin1();
    std::memcpy(block.data(), text.constData(), std::min<qsizetype>(text.size(), SubTableTextSize));
    char* status = block.data() + SubTableTextSize;
    status[0] = '[';
    std::memset(status + 1, '0', slotCount);
    status[slotCount + 1] = ']';
    QByteArray widths = "[";
    for (qsizetype i = 0; i < info->m_aWidths.size(); ++i)
        widths += (i ? "," : "") + QByteArray::number(info->m_aWidths[i]);
    widths += ']';
    char* lengths = status + slotCount + 2;
    std::memcpy(lengths, widths.constData(), std::min<qsizetype>(widths.size(), fieldCount * 6));
    lengths[fieldCount * 6] = '\n';
    const QByteArray freeSlot = FreeSlotImage(info->m_iSlotSize);
    for (int i = 0; i < slotCount; ++i)
        block += freeSlot;
    info->m_iFirstSlotOffset = m_iEndOffset + descriptionSize;
    if (!writeAt(m_iEndOffset, block.constData(), block.size())) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return DBERR_WRITE;
    }
    m_iEndOffset = info->m_iFirstSlotOffset + qint64(slotCount) * info->m_iSlotSize;
    return 0;
}

QList<int> ABrixDB::getOptimumFieldLengths(RGDBTemplate* fields)
{
    QList<int> widths;
    const int count = fields->GetFieldCount();
    const auto sums = m_mLengthSums.constFind(fields->m_iRelationID);
    const int records = std::max(1, m_mRecordCounts.value(fields->m_iRelationID, 1));
    for (int i = 0; i < count; ++i) {
        const int declared = fields->GetFieldSize(i);
        int width = declared;
        if (declared <= 0) {
            width = 0;
        } else if (sums != m_mLengthSums.constEnd() && i < sums->size()) {
            const int sum = sums->at(i);
            const int average = sum / records;
            if (average > 0)
                width = LengthUnit + average - average % LengthUnit;
            else if (sum == 0 && declared > 7)
                width = 7;
        }
        widths.append(std::min(width, 65500));
    }
    return widths;
}

_struct_SubTableInfo* ABrixDB::expandTable(RGDBTemplate* fields, const QList<int>* minimumWidths)
{
    const int count = fields->GetFieldCount();
    if (count <= 0 || m_iEndOffset >= MaxFileOffset)
        return nullptr;
    QList<int> widths;
    if (m_bAdaptive) {
        widths = getOptimumFieldLengths(fields);
    } else {
        for (int i = 0; i < count; ++i)
            widths.append(std::max(0, fields->GetFieldSize(i)));
    }
    const int id = getNextAvailableSubTableID();
    if (id > MaxSubTableID)
        return nullptr;
    auto* info = new _struct_SubTableInfo;
    info->m_iID = static_cast<quint16>(id);
    info->m_iSlotCount = SlotsPerSubTable;
    info->m_iFieldCount = static_cast<quint16>(count);
    info->m_iRelation = fields->m_iRelationID;
    info->m_aHeadFlags = QByteArray(SlotsPerSubTable, '\0');
    info->m_aContinuationFlags = QByteArray(SlotsPerSubTable, '\0');
    for (int i = 0; i < count; ++i) {
        int width = std::clamp(widths.value(i), 0, 65535);
        if (minimumWidths && width > 0)
            width = std::max(width, minimumWidths->value(i));
        info->m_aWidths.append(static_cast<quint16>(width));
    }
    if (writeEmptySubTable(info) != 0) {
        delete info;
        return nullptr;
    }
    registerNewSubTableInfo(info);
    openDB(0);
    {
        Guard header(m_csHeaderLock);
        writeDBHeader();
    }
    closeDB();
    return info;
}

void ABrixDB::registerNewSubTableInfo(_struct_SubTableInfo* info)
{
    m_mSubTables.insert(info->m_iID, info);
    m_mSubTablesByRelation[info->m_iRelation].append(info);
    m_iTotalSlots += info->m_iSlotCount;
}

int ABrixDB::getNextAvailableSubTableID()
{
    Guard file(m_csFileLock);
    return m_iNextSubTableID++;
}

void ABrixDB::resetTable()
{
    qDeleteAll(m_mSubTables);
    m_mSubTables.clear();
    m_mSubTablesByRelation.clear();
    m_mFirstOpenTable.clear();
    m_iTotalSlots = 0;
    m_iNextSubTableID = 0;
    m_bMapped = 0;
}

int ABrixDB::findEmptySlot(
    RGDBTemplate* fields, const QList<FieldPlan>& plan, _struct_SubTableInfo** table, int* position)
{
    const int relation = fields->m_iRelationID;
    const int count = fields->GetFieldCount();
    QList<_struct_SubTableInfo*>& tables = m_mSubTablesByRelation[relation];
    int& firstOpen = m_mFirstOpenTable[relation];
    while (firstOpen < tables.size() && tables[firstOpen]->m_bFull)
        ++firstOpen;
    // Widths a string field needs so that its next characters can be placed at all.
    QList<int> needed(count, 0);
    for (int j = 0; j < count && j < plan.size(); ++j) {
        if (plan[j].m_iMode == MODE_STRING)
            needed[j] = WidthNeeded(plan[j].m_sText, plan[j].m_iCharPos);
    }
    for (qsizetype t = firstOpen; t < tables.size(); ++t) {
        _struct_SubTableInfo* info = tables[t];
        if (info->m_bFull || info->m_iFieldCount != count)
            continue;
        bool fits = true;
        for (int j = 0; j < count && j < plan.size() && fits; ++j) {
            const int width = info->m_aWidths[j];
            if (plan[j].m_iMode == MODE_PLAIN && width == 0 && !plan[j].m_sText.isEmpty())
                fits = false;
            else if (plan[j].m_iMode == MODE_STRING && width > 0 && width < needed[j])
                fits = false;
        }
        if (!fits)
            continue;
        for (int i = 0; i < info->m_iSlotCount; ++i) {
            if (!info->m_aHeadFlags[i] && !info->m_aContinuationFlags[i]) {
                *table = info;
                *position = i;
                return info->m_iID * SlotsPerSubTable + i;
            }
        }
        info->m_bFull = 1;
    }
    _struct_SubTableInfo* info = expandTable(fields, &needed);
    if (!info)
        return -1;
    *table = info;
    *position = 0;
    return info->m_iID * SlotsPerSubTable;
}

_struct_SubTableInfo* ABrixDB::getSubTable(int slotIndex, int* position) const
{
    if (slotIndex < 0)
        return nullptr;
    _struct_SubTableInfo* info = m_mSubTables.value(slotIndex / SlotsPerSubTable, nullptr);
    const int at = slotIndex % SlotsPerSubTable;
    if (!info || at >= info->m_iSlotCount)
        return nullptr;
    if (position)
        *position = at;
    return info;
}

qint64 ABrixDB::getSlotBytePosition(
    const _struct_SubTableInfo* table, int position, int afterHeader, int afterStatus) const
{
    qint64 offset = table->m_iFirstSlotOffset + qint64(position) * table->m_iSlotSize;
    if (afterHeader)
        offset += SlotHeaderSize;
    if (afterStatus)
        offset += table->m_iFieldCount + 2;
    return offset;
}

qint64 ABrixDB::getSlotBytePosition_bySlotIndex(
    int slotIndex, int afterHeader, int afterStatus) const
{
    int position = 0;
    const _struct_SubTableInfo* table = getSubTable(slotIndex, &position);
    return table ? getSlotBytePosition(table, position, afterHeader, afterStatus) : -1;
}

int ABrixDB::updateSubTableSlotStatus(_struct_SubTableInfo* table, int position, int status)
{
    const bool head = table->m_aHeadFlags[position];
    const bool continuation = table->m_aContinuationFlags[position];
    const bool change = (status == SLOT_FREE && (head || continuation))
        || (status == SLOT_HEAD && !head) || (status == SLOT_CONTINUATION && !continuation);
    if (!change)
        return 1;
    const char digit = static_cast<char>('0' + status);
    const qint64 at
        = table->m_iFirstSlotOffset + position - table->m_iSlotCount - table->m_iFieldCount * 6 - 2;
    if (!writeAt(at, &digit, 1)) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return 0;
    }
    table->m_aHeadFlags[position] = status == SLOT_HEAD;
    table->m_aContinuationFlags[position] = status == SLOT_CONTINUATION;
    if (status == SLOT_FREE) {
        table->m_bFull = 0;
        const QList<_struct_SubTableInfo*>& tables = m_mSubTablesByRelation[table->m_iRelation];
        int& firstOpen = m_mFirstOpenTable[table->m_iRelation];
        const qsizetype index = tables.indexOf(table);
        if (index >= 0 && index < firstOpen)
            firstOpen = static_cast<int>(index);
    }
    return 1;
}

int ABrixDB::writeEmptySlot(int slotIndex, int updateStatus)
{
    int position = 0;
    _struct_SubTableInfo* table = getSubTable(slotIndex, &position);
    if (!table)
        return 0;
    if (updateStatus && !updateSubTableSlotStatus(table, position, SLOT_FREE))
        return 0;
    const QByteArray slot = FreeSlotImage(table->m_iSlotSize);
    if (!writeAt(getSlotBytePosition(table, position, 0, 0), slot.constData(), slot.size())) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return 0;
    }
    return 1;
}

int ABrixDB::totalSlotCount() const
{
    return m_iTotalSlots;
}

int ABrixDB::readSlotHeader(const QByteArray& slot, _struct_SLOTHEADER* header) const
{
    int numbers[4] = { -1, -1, -1, -1 };
    const int size = static_cast<int>(std::min<qsizetype>(slot.size(), SlotHeaderSize));
    if (ScanBracketedInts(slot.constData(), size, numbers, 4) < 4)
        return 0;
    header->m_iRelation = numbers[0];
    header->m_iNext = numbers[1];
    header->m_iPlace = numbers[2];
    header->m_iPrevious = numbers[3];
    return 1;
}

// ---- store-level operations -------------------------------------------------------------

void ABrixDB::deleteDB()
{
    Guard file(m_csFileLock);
    if (m_iOpenCount == 0)
        QFile::remove(m_sPath);
    m_bDeleted = 1;
}

void ABrixDB::renameDB(const QString& name, const QString& folder)
{
    Guard file(m_csFileLock);
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".kdb");
    if (QFile::exists(path))
        QFile::remove(path);
    if (QFile::rename(m_sPath, path))
        m_sPath = path;
    else
        SetLastDBErrorMsgCode(DBERR_WRITE);
}

void ABrixDB::clearDB()
{
    Guard table(m_csTableLock);
    openDB(0);
    {
        Guard file(m_csFileLock);
        Guard header(m_csHeaderLock);
        resetTable();
        m_mLengthSums.clear();
        m_mRecordCounts.clear();
        m_iEndOffset = HeaderSize;
        if (m_hFile >= 0 && ::ftruncate(m_hFile, 0) == 0)
            m_iFileSize = 0;
        writeDBHeader();
        m_bHeaderRead = 1;
        m_bMapped = 1;
    }
    closeDB();
}

// ---- record operations ------------------------------------------------------------------

bool ABrixDB::prepareRecordOperation()
{
    const int code = openDB(0);
    if (code == DBERR_DELETED || m_hFile < 0) {
        if (code != DBERR_DELETED)
            SetLastDBErrorMsgCode(DBERR_READ);
        return false;
    }
    if (!m_bMapped) {
        Guard table(m_csTableLock);
        if (!m_bMapped)
            mapDB();
    }
    return true;
}

void ABrixDB::addStatistics(Focusable* record, RGDBTemplate* fields, int relation, DBTaskItem* task)
{
    if (!fields)
        return;
    Guard header(m_csHeaderLock);
    const int count = fields->GetFieldCount();
    QList<int>& sums = m_mLengthSums[relation];
    while (sums.size() < count)
        sums.append(0);
    int& records = m_mRecordCounts[relation];
    records = records < INT_MAX ? records + 1 : records;
    for (int j = 0; j < count; ++j) {
        if (!fields->GetField(j) || !IsToBeWritten(record, j, task))
            continue;
        const long long sum = sums[j] + static_cast<long long>(record->GetFieldString(j, 1).size());
        sums[j] = static_cast<int>(std::min<long long>(sum, INT_MAX));
    }
    m_bHeaderChanged = 1;
}

int ABrixDB::writeFocusableSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    if (!record)
        return 0;
    if (!prepareRecordOperation()) {
        closeDB();
        return 0;
    }
    if (record->GetDBSlotIndex() == -1) {
        const int relation = record->GetFocusableRelation();
        addStatistics(record, fields ? fields : GlobalRelationsCtrl::GetRGDBTemplate(relation),
            relation, task);
    }
    int result;
    {
        Guard table(m_csTableLock);
        result = writeSlot(record, fields, task);
    }
    closeDB();
    if (result)
        record->SetDB(this);
    return result;
}

int ABrixDB::writeFocusablesSlot(QList<Focusable*>* records, RGDBTemplate* fields, DBTaskItem* task)
{
    if (!records)
        return 0;
    if (!prepareRecordOperation()) {
        closeDB();
        return 0;
    }
    const bool noSubTables = m_mSubTables.isEmpty();
    RGDBTemplate* statisticsFields = fields;
    for (Focusable* record : std::as_const(*records)) {
        if (!record || (record->GetDBSlotIndex() != -1 && !noSubTables))
            continue;
        const int relation = record->GetFocusableRelation();
        if (!statisticsFields)
            statisticsFields = GlobalRelationsCtrl::GetRGDBTemplate(relation);
        addStatistics(record, statisticsFields, relation, task);
    }
    int result = 1;
    {
        Guard table(m_csTableLock);
        int relation = INT_MIN;
        RGDBTemplate* own = nullptr;
        for (Focusable* record : std::as_const(*records)) {
            if (!record) {
                result = 0;
                continue;
            }
            if (record->GetFocusableRelation() != relation) {
                relation = record->GetFocusableRelation();
                own = GlobalRelationsCtrl::GetRGDBTemplate(relation);
            }
            if (writeSlot(record, own, task))
                record->SetDB(this);
            else
                result = 0;
        }
    }
    closeDB();
    return result;
}

int ABrixDB::readFocusableSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    if (!record || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    if (!prepareRecordOperation()) {
        closeDB();
        return 0;
    }
    int result;
    {
        Guard table(m_csTableLock);
        result = readSlot(record, fields, task);
    }
    closeDB();
    if (result)
        record->SetDB(this);
    return result;
}

int ABrixDB::deleteFocusableSlot(Focusable* record, RGDBTemplate*, DBTaskItem* task)
{
    if (!record)
        return 0;
    // A record that was never stored has nothing to free, and the file is not touched.
    if (record->GetDBSlotIndex() < 0 && !m_bDeleted) {
        if (task)
            task->m_iSlotIndex = record->GetDBSlotIndex();
        SetLastDBErrorMsgCode(DBERR_NONE);
        return 1;
    }
    if (!prepareRecordOperation()) {
        closeDB();
        return 0;
    }
    int result;
    {
        Guard table(m_csTableLock);
        result = deleteSlot(record, task);
    }
    closeDB();
    return result;
}

int ABrixDB::deleteSlot(Focusable* record, DBTaskItem* task)
{
    if (m_bDeleted) {
        SetLastDBErrorMsgCode(DBERR_DELETED);
        return 0;
    }
    const int slot = record->GetDBSlotIndex();
    if (task)
        task->m_iSlotIndex = slot;
    if (task && !task->m_bAllFields) {
        SetLastDBErrorMsgCode(DBERR_NONE);
        return 1;
    }
    int position = 0;
    _struct_SubTableInfo* table = getSubTable(slot, &position);
    if (!table) {
        SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
        return 0;
    }
    // A slot that is no record's head belongs to someone else's chain, or to nobody.
    if (!table->m_aHeadFlags[position]) {
        SetLastDBErrorMsgCode(DBERR_EMPTY_READ);
        return 0;
    }
    if (!deleteEntry(slot, true))
        return 0;
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}

int ABrixDB::deleteEntry(int slotIndex, bool startsAtHead)
{
    int steps = 0;
    for (int slot = slotIndex; slot != -1;) {
        int position = 0;
        _struct_SubTableInfo* table = getSubTable(slot, &position);
        // A chain never holds more slotCount than the file, nor a second record's head.
        const bool foreignHead
            = table && table->m_aHeadFlags[position] && (steps > 0 || !startsAtHead);
        if (!table || foreignHead || steps++ >= m_iTotalSlots) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        QByteArray& buffer = m_aSecondBuffer;
        buffer.resize(SlotHeaderSize);
        _struct_SLOTHEADER header;
        const bool read
            = readAt(getSlotBytePosition(table, position, 0, 0), buffer.data(), SlotHeaderSize)
            && readSlotHeader(buffer, &header);
        if (!writeEmptySlot(slot, 1))
            return 0;
        if (!read) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        slot = header.m_iNext;
    }
    return 1;
}

int ABrixDB::findNextActiveSlot(DBTaskItem* task) const
{
    int id = 0;
    int position = 0;
    if (task && task->m_iSlotIndex != -1) {
        const int start = task->m_iSlotIndex + 1;
        id = start / SlotsPerSubTable;
        position = start % SlotsPerSubTable;
    }
    for (;; ++id, position = 0) {
        const _struct_SubTableInfo* table = m_mSubTables.value(id, nullptr);
        if (!table)
            return -1;
        for (; position < table->m_iSlotCount; ++position) {
            if (table->m_aHeadFlags[position])
                return id * SlotsPerSubTable + position;
        }
    }
}

int ABrixDB::readSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    const bool searched = record->GetDBSlotIndex() < 0;
    const int result = readChain(record, fields, task);
    // A load loop ends at the first failure other than a broken record: a record found
    // by the search that cannot be read is reported broken so that the loop goes on.
    if (!result && searched && record->GetDBSlotIndex() >= 0 && m_iLastError != DBERR_DELETED)
        SetLastDBErrorMsgCode(DBERR_READ);
    return result;
}

int ABrixDB::readChain(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    if (m_bDeleted) {
        SetLastDBErrorMsgCode(DBERR_DELETED);
        return 0;
    }
    const bool all = !task || task->m_bAllFields;
    int slot = record->GetDBSlotIndex();
    int position = 0;
    _struct_SubTableInfo* table = nullptr;
    if (slot >= 0) {
        table = getSubTable(slot, &position);
        if (!table) {
            SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
            return 0;
        }
        if (!table->m_aHeadFlags[position]) {
            SetLastDBErrorMsgCode(DBERR_EMPTY_READ);
            return 0;
        }
    } else {
        slot = findNextActiveSlot(task);
        record->SetDBSlotIndex(slot);
        table = getSubTable(slot, &position);
        if (!table) {
            if (task)
                task->m_iSlotIndex = slot;
            SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
            return 0;
        }
    }
    if (task)
        task->m_iSlotIndex = slot;
    // A partial read needs the slot only up to its last field to be read.
    int lastWanted = -1;
    if (!all) {
        for (int p = 0; p < task->GetDefinedTaskCount(); ++p) {
            const int kind = task->GetFieldTaskType(p);
            if (kind == DBTaskItem::TASK_STOP)
                break;
            if (kind == DBTaskItem::TASK_READ)
                lastWanted = p;
        }
    }
    int previousRelation = INT_MIN;
    QByteArray& buffer = m_aSlotBuffer;
    for (int place = 0;; ++place) {
        if (place >= m_iTotalSlots) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        const int fieldCount = table->m_iFieldCount;
        int length = table->m_iSlotSize;
        if (!all) {
            const int last = std::min(lastWanted, fieldCount - 1);
            length = last < 0 ? SlotHeaderSize + fieldCount + 2
                              : table->m_aFieldOffsets[last] + table->m_aWidths[last];
        }
        buffer.resize(length);
        const qint64 at = getSlotBytePosition(table, position, 0, 0);
        const qint64 available = std::min<qint64>(length, m_iFileSize - at);
        _struct_SLOTHEADER header;
        if (available < SlotHeaderSize || !readAt(at, buffer.data(), available)
            || !readSlotHeader(buffer, &header)) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        if (header.m_iPlace == -1) {
            table->m_aHeadFlags[position] = 0;
            table->m_aContinuationFlags[position] = 0;
            table->m_bFull = 0;
            SetLastDBErrorMsgCode(place == 0 ? DBERR_NO_VALID_ENTRY : DBERR_READ);
            return 0;
        }
        if (!fields && place == 0)
            fields = GlobalRelationsCtrl::GetRGDBTemplate(header.m_iRelation);
        if (!fields) {
            SetLastDBErrorMsgCode(DBERR_NO_TEMPLATE);
            return 0;
        }
        if (record->GetFocusableRelation() == -1)
            record->SetFocusableRelation(header.m_iRelation);
        if (place > 0 && header.m_iRelation != previousRelation) {
            SetLastDBErrorMsgCode(DBERR_OTHER_RELATION);
            return 0;
        }
        previousRelation = header.m_iRelation;
        if (!table->m_aHeadFlags[position] && !table->m_aContinuationFlags[position]) {
            SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
            return 0;
        }
        const char* bytes = buffer.constData();
        const bool statusRead
            = available >= SlotHeaderSize + fieldCount + 2 && bytes[SlotHeaderSize] == '[';
        const int positions = std::min(fields->GetFieldCount(), fieldCount);
        bool continues = false;
        for (int p = 0; p < positions; ++p) {
            if (!all && task->GetFieldTaskType(p) == DBTaskItem::TASK_STOP)
                break;
            if (!all && task->GetFieldTaskType(p) != DBTaskItem::TASK_READ)
                continue;
            const FieldInfo* field = fields->GetField(p);
            if (!field)
                continue;
            const int status = statusRead ? bytes[SlotHeaderSize + 1 + p] - '0' : PART_EMPTY;
            const int width = table->m_aWidths[p];
            if ((status != PART_ENDS && status != PART_CONTINUES) || width == 0)
                continue;
            const int offset = table->m_aFieldOffsets[p];
            if (offset + width > available) {
                SetLastDBErrorMsgCode(DBERR_READ);
                return 0;
            }
            if (bytes[offset] != '\0') {
                const QString text
                    = DecodePart(bytes + offset, width, field->m_iType == FIELD_STRING);
                const int inPieces = status == PART_CONTINUES || place > 0;
                record->SetValue(
                    p, field->m_iType, text, inPieces, place == 0, status != PART_CONTINUES);
            }
            continues = continues || status == PART_CONTINUES;
        }
        if (!continues)
            break;
        const int next = header.m_iNext;
        if (next < 0) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        table = getSubTable(next, &position);
        if (!table) {
            SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
            return 0;
        }
        if (!table->m_aHeadFlags[position] && !table->m_aContinuationFlags[position]) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
    }
    SetLastDBErrorMsgCode(DBERR_NONE);
    if (all)
        record->SetFullyLoaded(1);
    return 1;
}

int ABrixDB::moveToCurrentLayout(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    // The record can leave its old sub-table only with every value in memory.
    if (!record->IsFullyLoaded(0)) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return 0;
    }
    const int old = record->GetDBSlotIndex();
    record->SetDBSlotIndex(-1);
    record->UpdateNeeded();
    if (!writeSlot(record, fields, nullptr)) {
        record->SetDBSlotIndex(old);
        return 0;
    }
    if (task)
        task->m_iSlotIndex = record->GetDBSlotIndex();
    deleteEntry(old, true);
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}

int ABrixDB::writeSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    if (m_bDeleted) {
        SetLastDBErrorMsgCode(DBERR_DELETED);
        return 0;
    }
    const int relation = record->GetFocusableRelation();
    if (!fields)
        fields = GlobalRelationsCtrl::GetRGDBTemplate(relation);
    if (!fields) {
        SetLastDBErrorMsgCode(DBERR_NO_TEMPLATE);
        return 0;
    }
    record->PreSaving();
    const int count = fields->GetFieldCount();
    QList<FieldPlan> plan(count);
    QList<int> written;
    for (int j = 0; j < count; ++j) {
        if (!fields->GetField(j) || !IsToBeWritten(record, j, task))
            continue;
        plan[j].m_iMode = fields->GetFieldType(j) == FIELD_STRING ? MODE_STRING : MODE_PLAIN;
        plan[j].m_sText = record->GetFieldString(j, 1);
        written.append(j);
    }
    if (written.isEmpty()) {
        SetLastDBErrorMsgCode(DBERR_NONE);
        return 1;
    }

    int slot = record->GetDBSlotIndex();
    int position = 0;
    _struct_SubTableInfo* table = nullptr;
    if (slot < 0) {
        slot = findEmptySlot(fields, plan, &table, &position);
        if (slot < 0) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return 0;
        }
        record->SetDBSlotIndex(slot);
    } else {
        table = getSubTable(slot, &position);
        if (!table) {
            const int wanted = slot / SlotsPerSubTable;
            if (wanted < m_iNextSubTableID || wanted > 19) {
                SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
                return 0;
            }
            while (!table && m_iNextSubTableID <= wanted && expandTable(fields, nullptr))
                table = getSubTable(slot, &position);
            if (!table) {
                SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
                return 0;
            }
        }
        if (table->m_aContinuationFlags[position] && !table->m_aHeadFlags[position]) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return 0;
        }
        // The kind's layout changed since this sub-table was made: the record cannot be
        // written here any more.
        if (table->m_iFieldCount != count) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return moveToCurrentLayout(record, fields, task);
        }
    }
    if (task)
        task->m_iSlotIndex = slot;

    QList<char> previousStatus;
    QList<char> status;
    int next = -1;
    int previousSlot = -1;
    QByteArray& buffer = m_aSlotBuffer;
    for (int place = 0;; ++place) {
        if (place > 0) {
            previousSlot = slot;
            slot = next;
            next = -1;
            table = getSubTable(slot, &position);
            if (!table) {
                SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
                return 0;
            }
            if (table->m_aHeadFlags[position]) {
                SetLastDBErrorMsgCode(DBERR_WRITE);
                return 0;
            }
        }
        // A chain never holds more slotCount than the file.
        if (place >= m_iTotalSlots) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return 0;
        }
        bool occupied = table->m_aHeadFlags[position] || table->m_aContinuationFlags[position];
        const int slotSize = table->m_iSlotSize;
        const qint64 at = getSlotBytePosition(table, position, 0, 0);
        const qint64 available = std::clamp<qint64>(m_iFileSize - at, 0, slotSize);
        buffer.resize(slotSize);
        if (available > 0 && !readAt(at, buffer.data(), available)) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        if (available < slotSize) {
            if (occupied) {
                SetLastDBErrorMsgCode(DBERR_READ);
                return 0;
            }
            const QByteArray freeSlot = FreeSlotImage(slotSize);
            std::memcpy(
                buffer.data() + available, freeSlot.constData() + available, slotSize - available);
        }
        char* bytes = buffer.data();
        int dirtyBegin = slotSize;
        int dirtyEnd = 0;
        const auto touch = [&](int begin, int end) {
            dirtyBegin = std::min(dirtyBegin, begin);
            dirtyEnd = std::max(dirtyEnd, end);
        };
        const auto flush = [&]() {
            if (dirtyEnd <= dirtyBegin)
                return true;
            const bool ok = writeAt(at + dirtyBegin, bytes + dirtyBegin, dirtyEnd - dirtyBegin);
            dirtyBegin = slotSize;
            dirtyEnd = 0;
            return ok;
        };

        _struct_SLOTHEADER header;
        if (occupied && !readSlotHeader(buffer, &header)) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        if (occupied && header.m_iRelation != relation) {
            SetLastDBErrorMsgCode(DBERR_OTHER_RELATION);
            return 0;
        }

        const int fieldCount = table->m_iFieldCount;
        status.fill(PART_EMPTY, fieldCount);
        if (occupied && bytes[SlotHeaderSize] == '[') {
            for (int j = 0; j < fieldCount; ++j) {
                const int digit = bytes[SlotHeaderSize + 1 + j] - '0';
                status[j] = digit == PART_ENDS || digit == PART_CONTINUES
                    ? static_cast<char>(digit)
                    : static_cast<char>(PART_EMPTY);
            }
        }
        bool continues = false;
        bool statusChanged = false;
        bool keepChain = false;
        const int positions = std::min(count, fieldCount);
        for (int j = 0; j < positions; ++j) {
            const int width = table->m_aWidths[j];
            const int offset = table->m_aFieldOffsets[j];
            FieldPlan& part = plan[j];
            const char before = status[j];
            if (part.m_iMode != MODE_SKIP && width > 0) {
                char* field = bytes + offset;
                touch(offset, offset + width);
                if (part.m_iMode == MODE_STRING) {
                    const qsizetype placed
                        = EncodeStringPart(part.m_sText, part.m_iCharPos, field, width);
                    part.m_iCharPos += placed;
                    if (part.m_iCharPos < part.m_sText.size()) {
                        status[j] = PART_CONTINUES;
                        continues = true;
                    } else {
                        if (before == PART_CONTINUES) {
                            continues = true;
                            statusChanged = true;
                        }
                        status[j] = placed == 0 ? PART_EMPTY : PART_ENDS;
                    }
                } else {
                    const qsizetype length = std::min<qsizetype>(part.m_sText.size(), width);
                    const QByteArray piece = part.m_sText.left(length).toLatin1();
                    std::memset(field, 0, width);
                    std::memcpy(field, piece.constData(), piece.size());
                    if (part.m_sText.size() > width) {
                        part.m_sText.remove(0, width);
                        status[j] = PART_CONTINUES;
                        continues = true;
                    } else {
                        if (before == PART_CONTINUES) {
                            continues = true;
                            statusChanged = true;
                        }
                        status[j] = part.m_sText.isEmpty() ? PART_EMPTY : PART_ENDS;
                        part.m_sText.clear();
                    }
                }
                statusChanged = statusChanged || status[j] != before;
                continue;
            }
            if (j < previousStatus.size() && previousStatus[j] == PART_ENDS
                && status[j] != PART_EMPTY) {
                status[j] = PART_EMPTY;
                statusChanged = true;
                if (width > 0) {
                    std::memset(bytes + offset, 0, width);
                    touch(offset, offset + width);
                }
            }
            keepChain = keepChain || status[j] == PART_CONTINUES;
        }
        if (statusChanged) {
            bytes[SlotHeaderSize] = '[';
            for (int j = 0; j < fieldCount; ++j)
                bytes[SlotHeaderSize + 1 + j] = static_cast<char>('0' + status[j]);
            bytes[SlotHeaderSize + fieldCount + 1] = ']';
            touch(SlotHeaderSize, SlotHeaderSize + fieldCount + 2);
        }
        if (occupied && !continues) {
            if (header.m_iNext != -1 && !keepChain) {
                if (!flush()) {
                    SetLastDBErrorMsgCode(DBERR_WRITE);
                    return 0;
                }
                deleteEntry(header.m_iNext, false);
                header.m_iNext = -1;
                occupied = false;
            }
            if (occupied) {
                if (!flush()) {
                    SetLastDBErrorMsgCode(DBERR_WRITE);
                    return 0;
                }
                break;
            }
        }
        if (!updateSubTableSlotStatus(table, position, place == 0 ? SLOT_HEAD : SLOT_CONTINUATION))
            return 0;
        if (continues) {
            if (header.m_iNext == -1) {
                _struct_SubTableInfo* nextTable = nullptr;
                int nextPosition = 0;
                next = findEmptySlot(fields, plan, &nextTable, &nextPosition);
                if (next < 0) {
                    SetLastDBErrorMsgCode(DBERR_WRITE);
                    return 0;
                }
            } else {
                next = header.m_iNext;
            }
        }
        const int previous = place == 0 ? -1
            : header.m_iPrevious != -1  ? header.m_iPrevious
                                        : previousSlot;
        if (!occupied || header.m_iPlace != place || header.m_iNext != next
            || header.m_iPrevious != previous || header.m_iRelation != relation) {
            const QByteArray text = QStringLiteral("[%1:%2:%3:%4]")
                                        .arg(relation)
                                        .arg(next)
                                        .arg(place)
                                        .arg(previous)
                                        .toLatin1();
            if (text.size() > SlotHeaderSize) {
                SetLastDBErrorMsgCode(DBERR_TEXT_TOO_LONG);
                return 0;
            }
            std::memset(bytes, 0, SlotHeaderSize);
            std::memcpy(bytes, text.constData(), text.size());
            touch(0, SlotHeaderSize);
        }
        if (!flush()) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return 0;
        }
        previousStatus = status;
        if (!continues)
            break;
    }
    for (int j : std::as_const(written))
        record->ChangeItemChangeStatus(j, 0);
    record->FocusableSaved();
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}
