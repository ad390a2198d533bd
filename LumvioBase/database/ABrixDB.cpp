#include "database/ABrixDB.h"

#include "database/ABrixDBFormat.h"
#include "database/DBTaskItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"

#include <QFile>
#include <QVarLengthArray>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <unistd.h>

using namespace ABrixDBFormat;

namespace {
using Guard = RecursiveLockGuard;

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

// "[%d:%d:%d:%d]" as every slot header is written: numbers of at most nine digits, a minus
// the only sign, no white space. Read in one pass, as ScanBracketedInts reads it; false
// for any other spelling, which that reads.
bool ScanPlainHeader(const char* text, int size, int* values)
{
    int pos = 0;
    if (size < 8 || text[pos++] != '[')
        return false;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (pos >= size || text[pos++] != ':'))
            return false;
        const bool negative = pos < size && text[pos] == '-';
        pos += negative ? 1 : 0;
        const int digits = pos;
        const int end = std::min(size, digits + 10);
        long long number = 0;
        for (; pos < end && text[pos] >= '0' && text[pos] <= '9'; ++pos)
            number = number * 10 + (text[pos] - '0');
        if (pos == digits || pos - digits > 9)
            return false;
        values[i] = static_cast<int>(negative ? -number : number);
    }
    return true;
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

void WorkOutLayout(_struct_SubTableInfo* info)
{
    int offset = info->m_iFieldCount + SlotExtra - 1;
    info->m_aFieldOffsets.resize(info->m_aWidths.size());
    info->m_iNarrowFields = 0;
    for (qsizetype i = 0; i < info->m_aWidths.size(); ++i) {
        info->m_aFieldOffsets[i] = offset;
        offset += info->m_aWidths[i];
        if (i < 32 && info->m_aWidths[i] < AnyCharacterWidth)
            info->m_iNarrowFields |= quint32(1) << i;
    }
    info->m_iSlotSize = offset + 1;
}

// The field widths of a sub-table from their text; 0, or the error code.
int ReadWidths(const char* widths, int widthsLength, int fieldCount, _struct_SubTableInfo* info)
{
    info->m_aWidths.clear();
    info->m_aWidths.reserve(fieldCount);
    int start = 0;
    for (int i = 0; i <= widthsLength; ++i) {
        if (i < widthsLength && widths[i] != ',' && widths[i] != '[' && widths[i] != ']')
            continue;
        if (i > start) {
            if (info->m_aWidths.size() == fieldCount)
                return ABrixDB::DBERR_CORRUPTED;
            int pos = 0;
            int width = 0;
            if (!ScanInt(widths + start, i - start, pos, &width))
                width = 0;
            if (width < 0 || width > ABrixDB::WidthCap)
                return ABrixDB::DBERR_CORRUPTED;
            info->m_aWidths.append(static_cast<quint16>(width));
        }
        start = i + 1;
    }
    if (info->m_aWidths.size() != fieldCount)
        return ABrixDB::DBERR_CORRUPTED;
    return 0;
}
}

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
        if (m_hJournal >= 0)
            ::close(m_hJournal);
        QFile::remove(m_sPath);
        QFile::remove(journalPath());
        return;
    }
    if (m_bHeaderChanged)
        rewriteDBHeader();
    {
        Guard table(m_csTableLock);
        resetTable();
    }
    if (m_hFile >= 0) {
        flushWrites();
        ::close(m_hFile);
    }
    // Every operation ended with its journal applied: nothing in it is needed any more,
    // once the last one's mark is on the disk (a name's removal may be lost).
    if (m_bJournalWritten && flushJournalMark(0, -1))
        QFile::remove(journalPath());
    if (m_hJournal >= 0)
        ::close(m_hJournal);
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

// A length whose average passes the cap is set back to the cap whenever the header is
// due: the widths of later sub-tables follow from what is left.
void ABrixDB::capLengthSums()
{
    // Read from a copy: a change below leaves the map the loop walks as it was.
    const QHash<int, QList<int>> current = m_mLengthSums;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const int count = m_mRecordCounts.value(it.key(), 0);
        for (qsizetype j = 0; j < it.value().size(); ++j) {
            if (it.value()[j] / (count == 0 ? 1 : count) > AverageCap)
                m_mLengthSums[it.key()][j] = AverageCap;
        }
    }
}

void ABrixDB::writeHeaderAfterOperation()
{
    if (!m_bHeaderAfterOperation)
        return;
    m_bHeaderAfterOperation = 0;
    rewriteDBHeader();
    // Also when that write failed: a later header shows the lengths of its own time.
    Guard header(m_csHeaderLock);
    m_mHeaderSums.clear();
}

int ABrixDB::writeDBHeader()
{
    if (m_bDeleted)
        return DBERR_DELETED;
    // The lengths as they stood when the header was last due: before the last sub-table
    // an operation added, whose capping already happened.
    const QHash<int, QList<int>> sums = m_mHeaderSums.isEmpty() ? m_mLengthSums : m_mHeaderSums;
    m_mHeaderSums.clear();
    capLengthSums();
    QList<int> relations = sums.keys();
    std::sort(relations.begin(), relations.end());
    QList<QByteArray> groups;
    for (int relation : std::as_const(relations)) {
        const int count = m_mRecordCounts.value(relation, 0);
        QByteArray group = QByteArray::number(relation) + ';' + QByteArray::number(count) + ';';
        for (const int sum : sums.value(relation))
            group += ';' + QByteArray::number(std::min(sum / (count == 0 ? 1 : count), AverageCap));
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
    if (!writeAt(0, buffer.constData(), HeaderSize) || !flushWrites()) {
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
    {
        Guard header(m_csHeaderLock);
        m_iDBID = id;
    }
    rewriteDBHeader();
}

int ABrixDB::updateDBHeader()
{
    return rewriteDBHeader() == 0 ? 1 : 0;
}

int ABrixDB::rewriteDBHeader()
{
    openDB(0);
    int code;
    {
        // The header goes through the same write buffers as a record operation: one that
        // runs on another thread must not have its bytes flushed half-way or dropped.
        Guard table(m_csTableLock);
        Guard file(m_csFileLock);
        Guard header(m_csHeaderLock);
        code = writeDBHeader();
    }
    closeDB();
    return code;
}

// ---- sub-tables -----------------------------------------------------------------------------

int ABrixDB::mapDB()
{
    qint64 position = HeaderSize;
    MappedLayout last;
    const _struct_SubTableInfo* lastTable = nullptr;
    for (int place = 0;; ++place) {
        auto* info = new _struct_SubTableInfo;
        if (readSubTable(position, info, &last) != 0 || place > MaxSubTableID) {
            delete info;
            break;
        }
        // Sub-tables are only ever appended, each with the next id, so the file holds them
        // in id order from 0 without a gap, and the slot headers of its records count on
        // that. An id that says otherwise is a damaged digit: taken as it stands, the
        // search for records would end at the gap and hide every sub-table after it, and
        // chains would lose their slots. The place in the file is the id.
        info->m_iID = static_cast<quint16>(place);
        info->m_iFirstSlotOffset
            = position + info->m_iSlotCount + info->m_iFieldCount * 6 + DescriptionExtra;
        position = info->m_iFirstSlotOffset + qint64(info->m_iSlotCount) * info->m_iSlotSize;
        m_iNextSubTableID = std::max(m_iNextSubTableID, info->m_iID + 1);
        registerNewSubTableInfo(info);
        lastTable = info;
    }
    m_iEndOffset = position;
    // Only the last sub-table can reach past the end of the file.
    m_iCutSlot = -1;
    if (lastTable && position > m_iFileSize) {
        const qint64 whole = (m_iFileSize - lastTable->m_iFirstSlotOffset) / lastTable->m_iSlotSize;
        m_iCutSlot = lastTable->m_iID * SlotsPerSubTable
            + static_cast<int>(std::clamp<qint64>(whole, 0, lastTable->m_iSlotCount - 1));
    }
    m_bMapped = 1;
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}

int ABrixDB::readSubTable(qint64 position, _struct_SubTableInfo* info, MappedLayout* last)
{
    // The description, the slot states and the widths lie together: one read takes them
    // all for the common sizes (a store opens with tens of sub-tables), a second read the
    // rest of a longer width list.
    constexpr int UsualFieldCount = 64;
    constexpr qint64 UsualSize = SubTableTextSize + SlotsPerSubTable + 2 + UsualFieldCount * 6 + 1;
    char first[UsualSize];
    const qint64 usual = std::min(UsualSize, m_iFileSize - position);
    // Mapping a file reads every description: through the cache it would copy most of
    // the file's slots as well.
    if (usual < SubTableTextSize || !readAt(position, first, usual, false))
        return DBERR_READ;
    int numbers[5] = { 0, 0, 0, 0, 0 };
    if (ScanBracketedInts(first, SubTableTextSize, numbers, 5) < 5)
        return DBERR_CORRUPTED;
    const int id = numbers[0];
    const int slotCount = numbers[1];
    const int fieldCount = numbers[3];
    // Slot indexes count 40 slots per sub-table, so no sub-table may hold more.
    if (id < 0 || id > MaxSubTableID || slotCount < 1 || slotCount > SlotsPerSubTable
        || fieldCount < 1 || fieldCount > 65535)
        return DBERR_CORRUPTED;
    const qint64 widthsFrom = SubTableTextSize + slotCount + 2;
    const int widthsSize = fieldCount * 6 + 1;
    if (position + widthsFrom + widthsSize > m_iFileSize)
        return DBERR_READ;
    QByteArray longer;
    const char* bytes = first;
    if (widthsFrom + widthsSize > usual) {
        longer.resize(widthsFrom + widthsSize);
        std::memcpy(longer.data(), first, size_t(usual));
        if (!readAt(position + usual, longer.data() + usual, longer.size() - usual, false))
            return DBERR_READ;
        bytes = longer.constData();
    }
    const char* status = bytes + SubTableTextSize;
    if (status[0] != '[' || status[slotCount + 1] != ']')
        return DBERR_CORRUPTED;
    const char* widths = bytes + widthsFrom;
    if (widths[0] != '[')
        return DBERR_CORRUPTED;
    // The widths up to the first NUL, split at any of ",[]", empty tokens dropped; a token
    // without digits is a width of 0.
    const int widthsLength = static_cast<int>(strnlen(widths, widthsSize));
    const QByteArrayView widthsText(widths, widthsLength);
    const bool repeated = last && last->m_pTable && last->m_pTable->m_iFieldCount == fieldCount
        && last->m_aWidthsText == widthsText;
    if (repeated) {
        // The same text as the sub-table before, whose layout was read from it: the lists
        // are shared (a change to either copies it first), and so is all that was worked
        // out from them, the narrow fields too.
        info->m_aWidths = last->m_pTable->m_aWidths;
        info->m_aFieldOffsets = last->m_pTable->m_aFieldOffsets;
        info->m_iSlotSize = last->m_pTable->m_iSlotSize;
        info->m_iNarrowFields = last->m_pTable->m_iNarrowFields;
    } else if (const int code = ReadWidths(widths, widthsLength, fieldCount, info); code != 0) {
        return code;
    }
    info->m_iID = static_cast<quint16>(id);
    info->m_iSlotCount = static_cast<quint16>(slotCount);
    info->m_iFieldCount = static_cast<quint16>(fieldCount);
    info->m_iRelation = numbers[4];
    info->m_aHeadFlags = QByteArray(slotCount, Qt::Uninitialized);
    info->m_aContinuationFlags = QByteArray(slotCount, Qt::Uninitialized);
    char* heads = info->m_aHeadFlags.data();
    char* continuations = info->m_aContinuationFlags.data();
    bool freeSlot = false;
    for (int i = 0; i < slotCount; ++i) {
        const char digit = status[i + 1];
        heads[i] = digit == '1';
        continuations[i] = digit == '2';
        freeSlot = freeSlot || (digit != '1' && digit != '2');
    }
    info->m_bFull = freeSlot ? 0 : 1;
    if (!repeated)
        WorkOutLayout(info);
    if (last) {
        if (!repeated)
            last->m_aWidthsText = widthsText.toByteArray();
        last->m_pTable = info;
    }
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
    const qint64 blockSize = descriptionSize + qint64(slotCount) * info->m_iSlotSize;
    // The sub-table is made where the cache keeps it for the file when it can be, rather
    // than made aside and copied there.
    char* out = nullptr;
    if (!freshWindow(m_iEndOffset, blockSize, &out)) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return DBERR_WRITE;
    }
    const bool inPlace = out != nullptr;
    QByteArray& block = m_aBlockBuffer;
    if (!inPlace) {
        block.resize(blockSize);
        out = block.data();
    }
    std::memset(out, 0, descriptionSize);
    char text[64];
    const int length = BracketedNumbers(
        text, { info->m_iID, slotCount, info->m_iSlotSize, fieldCount, info->m_iRelation });
    std::memcpy(out, text, std::min(length, SubTableTextSize));
    char* status = out + SubTableTextSize;
    status[0] = '[';
    std::memset(status + 1, '0', slotCount);
    status[slotCount + 1] = ']';
    // "[w,w,...]", written in place: a refresh that stores many posts adds a sub-table for
    // every few dozen of them.
    QVarLengthArray<char, 256> widths;
    widths.append('[');
    for (qsizetype i = 0; i < info->m_aWidths.size(); ++i) {
        if (i)
            widths.append(',');
        char digits[8];
        const char* end = std::to_chars(digits, digits + sizeof digits, info->m_aWidths[i]).ptr;
        widths.append(digits, end - digits);
    }
    widths.append(']');
    char* lengths = status + slotCount + 2;
    std::memcpy(lengths, widths.constData(), std::min<qsizetype>(widths.size(), fieldCount * 6));
    lengths[fieldCount * 6] = '\n';
    const QByteArray freeSlot = FreeSlotImage(info->m_iSlotSize);
    for (int i = 0; i < slotCount; ++i)
        std::memcpy(out + descriptionSize + qsizetype(i) * info->m_iSlotSize, freeSlot.constData(),
            freeSlot.size());
    info->m_iFirstSlotOffset = m_iEndOffset + descriptionSize;
    if (!inPlace && !writeAt(m_iEndOffset, block.constData(), block.size())) {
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
    // The header holds only the statistics that size new sub-tables: it is written once
    // when the record operation ends, not for every sub-table a batch adds, with the
    // lengths as they stand now; they are capped now, so later sub-tables get the widths
    // they would get had it been written here.
    {
        Guard header(m_csHeaderLock);
        m_mHeaderSums = m_mLengthSums;
        capLengthSums();
        m_bHeaderChanged = 1;
    }
    m_bHeaderAfterOperation = 1;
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
    m_sUnreadableSlots.clear();
    // Slot numbers may stand for other records once the file is mapped again.
    m_aAbsentFields.clear();
    m_iTotalSlots = 0;
    m_iNextSubTableID = 0;
    m_iCutSlot = -1;
    m_bMapped = 0;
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
    if (!writeAt(at, &digit, 1, WRITE_LIVE)) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return 0;
    }
    table->m_aHeadFlags[position] = status == SLOT_HEAD;
    table->m_aContinuationFlags[position] = status == SLOT_CONTINUATION;
    if (status == SLOT_FREE) {
        m_sFreedSlots.insert(table->m_iID * SlotsPerSubTable + position);
        noteSlotFree(table, position);
    }
    return 1;
}

void ABrixDB::noteSlotFree(_struct_SubTableInfo* table, int position)
{
    table->m_aHeadFlags[position] = 0;
    table->m_aContinuationFlags[position] = 0;
    table->m_bFull = 0;
    const QList<_struct_SubTableInfo*>& tables = m_mSubTablesByRelation[table->m_iRelation];
    int& firstOpen = m_mFirstOpenTable[table->m_iRelation];
    const qsizetype index = tables.indexOf(table);
    if (index >= 0 && index < firstOpen)
        firstOpen = static_cast<int>(index);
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
    if (!writeAt(getSlotBytePosition(table, position, 0, 0), slot.constData(), slot.size(),
            WRITE_DEFERRED)) {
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
    if (!ScanPlainHeader(slot.constData(), size, numbers)
        && ScanBracketedInts(slot.constData(), size, numbers, 4) < 4)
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
    if (m_iOpenCount == 0) {
        QFile::remove(m_sPath);
        QFile::remove(journalPath());
    }
    m_bDeleted = 1;
}

void ABrixDB::renameDB(const QString& name, const QString& folder)
{
    Guard table(m_csTableLock);
    Guard file(m_csFileLock);
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".kdb");
    // Another store's file is never replaced (the rename itself refuses too).
    if (QFile::exists(path)) {
        SetLastDBErrorMsgCode(DBERR_WRITE);
        return;
    }
    settleJournal();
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
        dropReadCache();
        // Nothing a journal holds fits the emptied file; its removal may be lost, and
        // then only a journal marked done on the disk is harmless.
        flushJournalMark(0, -1);
        QFile::remove(journalPath());
        m_bJournalChecked = 1;
        if (m_hFile >= 0 && ::ftruncate(m_hFile, 0) == 0)
            m_iFileSize = 0;
        writeDBHeader();
        m_bHeaderRead = 1;
        m_bMapped = 1;
    }
    closeDB();
}
