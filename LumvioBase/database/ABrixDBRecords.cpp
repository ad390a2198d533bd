#include "database/ABrixDB.h"

#include "database/ABrixDBFormat.h"
#include "database/DBTaskItem.h"
#include "database/FieldInfo.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace ABrixDBFormat;

namespace {
using Guard = RecursiveLockGuard;

constexpr char WideMarker[2] = { 0x21, 0x3A };
constexpr char NarrowMarker[2] = { 0x20, 0x20 };
constexpr int MarkerSize = 2;
// Write plans kept between batches: a feed's new posts come in batches of this order.
constexpr size_t KeptPlans = 512;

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

// Length of the run of characters from p on that take one byte each (up to "~"), at
// most n: four at a time while they last, as a feed's texts are mostly such runs.
qsizetype SingleByteRun(const char16_t* p, qsizetype n)
{
    constexpr quint64 HighBits = 0xFF80FF80FF80FF80ULL;
    constexpr quint64 Ones = 0x0001000100010001ULL;
    constexpr quint64 Sevens = 0x0080008000800080ULL;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 block;
        std::memcpy(&block, p + i, sizeof block);
        // All below 128, and none 127 (adding one to 127 reaches bit 7; to no other).
        if ((block & HighBits) || ((block + Ones) & Sevens))
            break;
    }
    while (i < n && p[i] <= 126)
        ++i;
    return i;
}

// Copies the run of characters from p on that take one byte each, at most n, to out;
// answers its length. Eight at a time while they last: checked and narrowed together.
qsizetype CopySingleByteRun(const char16_t* p, qsizetype n, char* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i highest = _mm_set1_epi16(126);
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Unsigned "unit <= 126": the saturating difference is zero.
        const __m128i over = _mm_subs_epu16(units, highest);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
    }
    // Fewer than eight left: the eight that end the run are checked and written instead,
    // when they are all one-byte ones; the bytes written twice get the same values.
    if (i < n && n - i < 8 && n >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8));
        const __m128i over = _mm_subs_epu16(units, highest);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storel_epi64(
                reinterpret_cast<__m128i*>(out + n - 8), _mm_packus_epi16(units, units));
            return n;
        }
    }
#endif
    for (; i < n && p[i] <= 126; ++i)
        out[i] = static_cast<char>(p[i]);
    return i;
}

// The narrowest field that can place every character from the position on.
int WidthNeeded(const QString& text, qsizetype from)
{
    const auto* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    int room = 0;
    for (qsizetype i = from; i < size && room < 4;) {
        if (const qsizetype run = SingleByteRun(p + i, size - i); run > 0) {
            room = std::max(room, 1);
            i += run;
            continue;
        }
        room = std::max(room, RoomNeeded(p[i]));
        ++i;
    }
    return room == 0 ? 0 : MarkerSize + room;
}

// Writes one part of a string value into a field of width bytes; answers the number
// of characters placed; width is at least one. A field that holds only NULs (a free
// slot's) is not zeroed again.
qsizetype EncodeStringPart(const QString& text, qsizetype from, char* field, int width, bool zeroed)
{
    const auto* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype left = std::max(0, width - MarkerSize);
    char* out = field + MarkerSize;
    qsizetype end = from;
    bool wide = false;
    while (end < size) {
        const qsizetype run = CopySingleByteRun(p + end, std::min(size - end, left), out);
        out += run;
        end += run;
        left -= run;
        if (end >= size)
            break;
        const char16_t c = p[end];
        if (left < RoomNeeded(c))
            break;
        // Here c takes more than one byte: a one-byte character that fits ends no run.
        if (c <= 2047) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        left -= EncodedSize(c);
        wide = true;
        ++end;
    }
    // What the characters leave of the field is zeroed once, not the whole field first.
    if (!zeroed && out < field + width)
        std::memset(out, 0, field + width - out);
    const char* marker = wide ? WideMarker : NarrowMarker;
    field[0] = marker[0];
    if (width > 1)
        field[1] = marker[1];
    return end - from;
}

// Whether a string field holds the multi-byte form, behind its marker.
bool IsWideText(const char* field, int width)
{
    return width >= MarkerSize && field[0] == WideMarker[0] && field[1] == WideMarker[1];
}

// Where a one-byte text lies in its field: after the marker of a string kind, up to the
// first NUL.
struct PlainSpan {
    int m_nStart;
    int m_nLength;
};

PlainSpan PlainTextSpan(const char* field, int width, bool stringKind)
{
    const int end = static_cast<int>(strnlen(field, width));
    const int start
        = stringKind && end >= MarkerSize && field[0] == ' ' && field[1] == ' ' ? MarkerSize : 0;
    return { start, end - start };
}

// The text of one field part (ConvertToWChar).
QString DecodePart(const char* field, int width, bool stringKind)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    if (stringKind && IsWideText(field, width)) {
        QString text(width, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        char16_t* const start = out;
        for (int i = MarkerSize; i < width && bytes[i];) {
            // Runs of plain characters, eight at a time.
            while (i + 8 <= width) {
                quint64 block;
                std::memcpy(&block, bytes + i, sizeof block);
                const quint64 zeroByte = (block - 0x0101010101010101ULL) & ~block;
                if ((block | zeroByte) & 0x8080808080808080ULL)
                    break;
                for (int k = 0; k < 8; ++k)
                    out[k] = bytes[i + k];
                out += 8;
                i += 8;
            }
            if (i >= width || !bytes[i])
                break;
            const unsigned char b = bytes[i];
            if (b < 0x80) {
                *out++ = b;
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
                cut = cut || !bytes[i + k];
                c = static_cast<char16_t>((c << 6) | (bytes[i + k] & 0x3F));
            }
            if (cut)
                break;
            *out++ = c;
            i += extra + 1;
        }
        text.truncate(out - start);
        return text;
    }
    const PlainSpan plain = PlainTextSpan(field, width, stringKind);
    return QString::fromLatin1(field + plain.m_nStart, plain.m_nLength);
}

// The text as DecodePart makes it, or the source's equal one: a plain text is widened on
// the stack for the source to look it up, so that a text it holds costs no copy.
QString DecodeShared(const char* field, int width, int position, DBTextSource* source)
{
    constexpr int Longest = 256;
    const PlainSpan plain = PlainTextSpan(field, width, true);
    if (IsWideText(field, width) || plain.m_nLength <= 0 || plain.m_nLength > Longest)
        return DecodePart(field, width, true);
    char16_t units[Longest];
    for (int i = 0; i < plain.m_nLength; ++i)
        units[i] = static_cast<unsigned char>(field[plain.m_nStart + i]);
    const QString decoded
        = QString::fromRawData(reinterpret_cast<const QChar*>(units), plain.m_nLength);
    QString shared = source->Shared(position, decoded);
    return shared.isNull() ? QString(decoded.constData(), decoded.size()) : shared;
}

// Whether the task asks for the field; without a task, every changed field is written.
bool IsAskedFor(int position, DBTaskItem* task)
{
    return !task || task->m_bAllFields
        || task->GetFieldTaskType(position) == DBTaskItem::TASK_WRITE;
}

bool IsToBeWritten(Focusable* record, int position, DBTaskItem* task)
{
    if (!record->IsFieldActive(position, 1))
        return false;
    if (!task)
        return record->IsItemChanged(position, 1) != 0;
    return IsAskedFor(position, task);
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

struct ABrixDB::WritePlan {
    QList<FieldPlan> m_aFields;
    QList<int> m_aWritten;
    quint64 m_iChangeCount = 0;
};

bool ABrixDB::planWrite(Focusable* record, RGDBTemplate* fields, DBTaskItem* task, WritePlan* plan)
{
    if (!fields)
        fields = GlobalRelationsCtrl::GetRGDBTemplate(record->GetFocusableRelation());
    if (!fields)
        return false;
    record->PreSaving();
    plan->m_iChangeCount = record->GetChangeCount();
    const int count = fields->GetFieldCount();
    if (plan->m_aFields.size() != count) {
        plan->m_aFields = QList<FieldPlan>(count);
    } else {
        for (FieldPlan& part : plan->m_aFields)
            part = FieldPlan();
    }
    plan->m_aWritten.clear();
    // A field is written when the task asks for it (without a task: when it changed) and
    // the record holds it; the record answers all of them in one call.
    QVarLengthArray<char, 64> wanted(count);
    QVarLengthArray<char, 64> strings(count);
    QVarLengthArray<QString, 64> texts(count);
    for (int j = 0; j < count; ++j) {
        const FieldInfo* field = fields->GetField(j);
        wanted[j] = field && IsAskedFor(j, task);
        strings[j] = field && field->m_iType == FIELD_STRING;
    }
    record->GetFieldsToSave(count, task ? 0 : 1, wanted.data(), texts.data());
    for (int j = 0; j < count; ++j) {
        if (!wanted[j])
            continue;
        FieldPlan& part = plan->m_aFields[j];
        part.m_iMode = strings[j] ? MODE_STRING : MODE_PLAIN;
        part.m_sText = std::move(texts[j]);
        plan->m_aWritten.append(j);
    }
    return true;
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
    // Widths a string field needs so that its next characters can be placed at all,
    // worked out when first asked: no field narrower than the most any character
    // needs has to know (-1: not yet known).
    QVarLengthArray<int, 64> needed(count);
    std::fill(needed.begin(), needed.end(), -1);
    const auto neededAt = [&](int j) {
        if (needed[j] < 0)
            needed[j] = plan[j].m_iMode == MODE_STRING
                ? WidthNeeded(plan[j].m_sText, plan[j].m_iCharPos)
                : 0;
        return needed[j];
    };
    static_assert(AnyCharacterWidth == MarkerSize + 4);
    for (qsizetype t = firstOpen; t < tables.size(); ++t) {
        _struct_SubTableInfo* info = tables[t];
        if (info->m_bFull || info->m_iFieldCount != count)
            continue;
        const quint16* widths = std::as_const(info->m_aWidths).constData();
        const auto fitsAt = [&](int j) {
            const int width = widths[j];
            if (plan[j].m_iMode == MODE_PLAIN && width == 0 && !plan[j].m_sText.isEmpty())
                return false;
            return !(plan[j].m_iMode == MODE_STRING && width > 0 && width < AnyCharacterWidth
                && width < neededAt(j));
        };
        // A field as wide as any character needs takes every value, if only in parts: of
        // the first 32 only the narrower ones are asked.
        const int limit = static_cast<int>(std::min<qsizetype>(count, plan.size()));
        bool fits = true;
        for (quint32 narrow = info->m_iNarrowFields; narrow && fits; narrow &= narrow - 1) {
            const int j = std::countr_zero(narrow);
            if (j >= limit)
                break;
            fits = fitsAt(j);
        }
        for (int j = 32; j < limit && fits; ++j)
            fits = fitsAt(j);
        if (!fits)
            continue;
        const char* heads = std::as_const(info->m_aHeadFlags).constData();
        const char* continuations = std::as_const(info->m_aContinuationFlags).constData();
        for (int i = 0; i < info->m_iSlotCount; ++i) {
            if (!heads[i] && !continuations[i]) {
                *table = info;
                *position = i;
                return info->m_iID * SlotsPerSubTable + i;
            }
        }
        info->m_bFull = 1;
    }
    QList<int> minimum(count);
    for (int j = 0; j < count; ++j)
        minimum[j] = j < plan.size() ? neededAt(j) : 0;
    _struct_SubTableInfo* info = expandTable(fields, &minimum);
    if (!info)
        return -1;
    *table = info;
    *position = 0;
    return info->m_iID * SlotsPerSubTable;
}

// ---- record operations ------------------------------------------------------------------

int ABrixDB::runRecordOperation(const std::function<int()>& operation, int write)
{
    if (!prepareRecordOperation(write)) {
        closeDB();
        return 0;
    }
    int result;
    {
        Guard table(m_csTableLock);
        result = operation();
    }
    writeHeaderAfterOperation();
    closeDB();
    return result;
}

int ABrixDB::finishWrite(int result)
{
    if (commitWrites())
        return result;
    SetLastDBErrorMsgCode(DBERR_WRITE);
    return 0;
}

bool ABrixDB::prepareRecordOperation(int write)
{
    const int code = openDB(0);
    if (code == DBERR_DELETED || m_hFile < 0) {
        if (code != DBERR_DELETED)
            SetLastDBErrorMsgCode(DBERR_READ);
        return false;
    }
    if (!m_bMapped) {
        Guard table(m_csTableLock);
        // An operation killed while its changes reached the file is finished first.
        if (!m_bJournalChecked && !m_bFileReadOnly)
            recoverJournal();
        if (!m_bMapped)
            mapDB();
    }
    if (write && m_iCutSlot >= 0) {
        Guard table(m_csTableLock);
        if (m_iCutSlot >= 0 && !settleCut()) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return false;
        }
    }
    return true;
}

int ABrixDB::settleCut()
{
    int position = 0;
    _struct_SubTableInfo* table = getSubTable(m_iCutSlot, &position);
    bool freed = table != nullptr;
    for (int i = position; table && freed && i < table->m_iSlotCount; ++i)
        freed = writeEmptySlot(table->m_iID * SlotsPerSubTable + i, 1) != 0;
    // The status digits land together (a kill in between leaves the cut to settle at the
    // next opening), then the free slots that make the file whole again.
    if (!commitWrites() || !freed)
        return 0;
    m_iCutSlot = -1;
    return 1;
}

void ABrixDB::addPlanStatistics(int relation, const WritePlan& plan)
{
    Guard header(m_csHeaderLock);
    const qsizetype count = plan.m_aFields.size();
    QList<int>& sums = m_mLengthSums[relation];
    if (sums.size() < count)
        sums.resize(count, 0);
    int& records = m_mRecordCounts[relation];
    records = records < INT_MAX ? records + 1 : records;
    int* sum = sums.data();
    const FieldPlan* parts = plan.m_aFields.constData();
    for (int j : plan.m_aWritten) {
        const long long total = sum[j] + static_cast<long long>(parts[j].m_sText.size());
        sum[j] = static_cast<int>(std::min<long long>(total, INT_MAX));
    }
    m_bHeaderChanged = 1;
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
    const int result = runRecordOperation(
        [&] {
            if (record->GetDBSlotIndex() == -1) {
                const int relation = record->GetFocusableRelation();
                addStatistics(record,
                    fields ? fields : GlobalRelationsCtrl::GetRGDBTemplate(relation), relation,
                    task);
            }
            return finishWrite(writeSlot(record, fields, task));
        },
        1);
    if (result)
        record->SetDB(this);
    return result;
}

// Each record is written with its own kind's template.
int ABrixDB::writeFocusablesSlot(QList<Focusable*>* records, RGDBTemplate*, DBTaskItem* task)
{
    if (!records)
        return 0;
    if (!prepareRecordOperation(1)) {
        closeDB();
        return 0;
    }
    // Each record's values become text once: the statistics of the new records, which
    // size the sub-tables this batch may add, count the very texts that are written.
    const bool noSubTables = m_mSubTables.isEmpty();
    // The plans' room is kept for the next batch: allocating it anew for every batch
    // costs more than the writing it serves.
    thread_local std::vector<WritePlan> spare;
    std::vector<WritePlan> plans;
    plans.swap(spare);
    if (plans.size() < size_t(records->size()))
        plans.resize(size_t(records->size()));
    std::vector<RGDBTemplate*> templates(size_t(records->size()), nullptr);
    {
        int relation = INT_MIN;
        RGDBTemplate* own = nullptr;
        for (qsizetype i = 0; i < records->size(); ++i) {
            Focusable* record = records->at(i);
            if (!record)
                continue;
            if (record->GetFocusableRelation() != relation) {
                relation = record->GetFocusableRelation();
                own = GlobalRelationsCtrl::GetRGDBTemplate(relation);
            }
            templates[size_t(i)] = own;
            if (!own || !planWrite(record, own, task, &plans[size_t(i)]))
                continue;
            if (record->GetDBSlotIndex() == -1 || noSubTables)
                addPlanStatistics(relation, plans[size_t(i)]);
        }
    }
    int result = 1;
    {
        Guard table(m_csTableLock);
        for (qsizetype i = 0; i < records->size(); ++i) {
            Focusable* record = records->at(i);
            if (!record) {
                result = 0;
                continue;
            }
            RGDBTemplate* own = templates[size_t(i)];
            if (writeSlot(record, own, task, own ? &plans[size_t(i)] : nullptr))
                record->SetDB(this);
            else
                result = 0;
            // A long batch lands in parts; each part ends between two records.
            if (m_iPendingBytes > BatchCommitBytes && !commitWrites())
                result = 0;
        }
        if (!commitWrites()) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            result = 0;
        }
    }
    writeHeaderAfterOperation();
    closeDB();
    // The texts go with their records; only the room of an ordinary batch stays.
    if (plans.size() > KeptPlans)
        plans.resize(KeptPlans);
    for (WritePlan& plan : plans) {
        for (FieldPlan& part : plan.m_aFields)
            part.m_sText.clear();
    }
    plans.swap(spare);
    return result;
}

int ABrixDB::readFocusableSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    if (!record || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    // Stores open every record this way: the operation captures two pointers, which
    // std::function keeps in place rather than allocating for each record.
    const struct {
        Focusable* m_pRecord;
        RGDBTemplate* m_pFields;
        DBTaskItem* m_pTask;
    } read { record, fields, task };
    const int result = task && task->m_bFileHeld
        ? readHeldSlot(record, fields, task)
        : runRecordOperation(
            [this, &read] { return readSlot(read.m_pRecord, read.m_pFields, read.m_pTask); });
    if (result)
        record->SetDB(this);
    return result;
}

int ABrixDB::readHeldSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    // The caller's open keeps the file open (a close elsewhere only lowers the count), so
    // the read skips opening and closing it. A file deleted since fails as an open would;
    // one whose maps were dropped (a failed write elsewhere) goes the usual way, which
    // maps it again.
    if (m_bDeleted) {
        SetLastDBErrorMsgCode(DBERR_DELETED);
        return 0;
    }
    {
        Guard table(m_csTableLock);
        if (m_bMapped && m_hFile >= 0)
            return readSlot(record, fields, task);
    }
    return runRecordOperation([&] { return readSlot(record, fields, task); });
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
    return runRecordOperation([&] { return finishWrite(deleteSlot(record, task)); }, 1);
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
    if (!deleteEntry(slot, -1, 0))
        return 0;
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}

int ABrixDB::deleteEntry(int slotIndex, int previous, int place)
{
    int steps = 0;
    for (int slot = slotIndex; slot != -1; ++place) {
        int position = 0;
        _struct_SubTableInfo* table = getSubTable(slot, &position);
        // A chain never holds more slots than the file.
        if (!table || steps++ >= m_iTotalSlots) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        QByteArray& buffer = m_aSecondBuffer;
        buffer.resize(SlotHeaderSize);
        _struct_SLOTHEADER header;
        // Only the header is wanted of a slot that is freed: the cache is not filled for it.
        const bool read = readAt(getSlotBytePosition(table, position, 0, 0), buffer.data(),
                              SlotHeaderSize, false)
            && readSlotHeader(buffer, &header);
        // Past the head, a slot that does not name this chain's previous slot and place
        // is another record's (or nobody's): the chain ends before it, and it stays.
        const bool own = place == 0
            || (read && (table->m_aHeadFlags[position] || table->m_aContinuationFlags[position])
                && header.m_iPrevious == previous && header.m_iPlace == place);
        if (!own)
            return 1;
        // A head whose header says it continues a chain is that chain's slot: freed, it
        // would cut the chain short.
        if (place == 0 && read && header.m_iPlace > 0) {
            markContinuation(table, position);
            SetLastDBErrorMsgCode(DBERR_EMPTY_READ);
            return 0;
        }
        if (!writeEmptySlot(slot, 1))
            return 0;
        if (!read) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        previous = slot;
        slot = header.m_iNext;
    }
    return 1;
}

bool ABrixDB::continuesChain(int slot, int previous, int place, int relation)
{
    int position = 0;
    _struct_SubTableInfo* table = getSubTable(slot, &position);
    if (!table || (!table->m_aHeadFlags[position] && !table->m_aContinuationFlags[position]))
        return false;
    QByteArray& buffer = m_aSecondBuffer;
    buffer.resize(SlotHeaderSize);
    _struct_SLOTHEADER header;
    if (!readAt(getSlotBytePosition(table, position, 0, 0), buffer.data(), SlotHeaderSize)
        || !readSlotHeader(buffer, &header) || header.m_iPrevious != previous
        || header.m_iPlace != place || header.m_iRelation != relation)
        return false;
    // A slot marked head that names this chain's previous slot and place is its own.
    if (table->m_aHeadFlags[position])
        markContinuation(table, position);
    return true;
}

void ABrixDB::markContinuation(_struct_SubTableInfo* table, int position)
{
    table->m_aHeadFlags[position] = 0;
    table->m_aContinuationFlags[position] = 1;
}

bool ABrixDB::settleMarkedHead(_struct_SubTableInfo* table, int position, int previous, int place)
{
    QByteArray& buffer = m_aSecondBuffer;
    buffer.resize(SlotHeaderSize);
    _struct_SLOTHEADER header;
    // A head's own header has place 0: one that names the chain's previous slot and place
    // is that chain's continuation, whatever its status digit says.
    if (place <= 0
        || !readAt(getSlotBytePosition(table, position, 0, 0), buffer.data(), SlotHeaderSize)
        || !readSlotHeader(buffer, &header) || header.m_iPrevious != previous
        || header.m_iPlace != place)
        return false;
    markContinuation(table, position);
    return true;
}

int ABrixDB::GetHeadSlotCount()
{
    return runRecordOperation([this] {
        int heads = 0;
        for (const _struct_SubTableInfo* table : std::as_const(m_mSubTables)) {
            for (int i = 0; i < table->m_iSlotCount && i < table->m_aHeadFlags.size(); ++i)
                heads += table->m_aHeadFlags[i] ? 1 : 0;
        }
        return heads;
    });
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

QString ABrixDB::sharedShortText(const char* field, int width)
{
    // Longer texts rarely repeat; they are made as DecodePart makes them.
    constexpr int SharedLength = 12;
    const int length = static_cast<int>(strnlen(field, width));
    if (length > SharedLength)
        return QString::fromLatin1(field, length);
    quint32 hash = 2166136261U;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(field[i])) * 16777619U;
    QString& kept = m_aShortTexts[hash % std::size(m_aShortTexts)];
    const QLatin1StringView text(field, length);
    if (kept.size() != length || kept != text)
        kept = QString(text);
    return kept;
}

int ABrixDB::readChain(Focusable* record, RGDBTemplate* fields, DBTaskItem* task)
{
    if (m_bDeleted) {
        SetLastDBErrorMsgCode(DBERR_DELETED);
        return 0;
    }
    const bool all = !task || task->m_bAllFields;
    int slot = record->GetDBSlotIndex();
    const bool searched = slot < 0;
    int position = 0;
    _struct_SubTableInfo* table = nullptr;
    if (!searched) {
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
    // A partial read needs the slot only up to its last field to be read, and visits only
    // the positions it reads (in rising order), looked up once for all of its slots.
    static const QList<int> None;
    const QList<int>& wanted = all ? None : task->GetReadPositions();
    const int lastWanted = wanted.isEmpty() ? -1 : wanted.last();
    int previousRelation = INT_MIN;
    int previousSlot = -1;
    // Of the head slot's positions below 32: those read, and those found without a value.
    // Kept only when the head came from the file's own bytes, no write laid over them.
    quint32 readBits = 0;
    quint32 absentBits = 0;
    bool headFromFile = false;
    QByteArray& copied = m_aSlotBuffer;
    for (int place = 0;; ++place) {
        if (place >= m_iTotalSlots) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        // Read through a const view: the layout lists are shared between sub-tables.
        const _struct_SubTableInfo& layout = *table;
        const int fieldCount = table->m_iFieldCount;
        int length = table->m_iSlotSize;
        if (!all) {
            const int last = std::min(lastWanted, fieldCount - 1);
            length = last < 0 ? SlotHeaderSize + fieldCount + 2
                              : layout.m_aFieldOffsets[last] + layout.m_aWidths[last];
        }
        const qint64 at = getSlotBytePosition(table, position, 0, 0);
        const qint64 available = std::min<qint64>(length, m_iFileSize - at);
        // A slot cut short by the end of the file is a broken record.
        if (available < length) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        // The slot is read where the cache holds it, unless writes wait to be laid over it.
        const char* view = viewAt(at, length);
        if (place == 0)
            headFromFile = view != nullptr && m_iDirtyEnd <= m_iDirtyBegin;
        if (!view) {
            copied.resize(length);
            if (!readAt(at, copied.data(), length)) {
                SetLastDBErrorMsgCode(DBERR_READ);
                return 0;
            }
            view = copied.constData();
        }
        const QByteArray buffer = QByteArray::fromRawData(view, length);
        _struct_SLOTHEADER header;
        if (!readSlotHeader(buffer, &header)) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        if (header.m_iPlace == -1) {
            m_sUnreadableSlots.insert(table->m_iID * SlotsPerSubTable + position);
            noteSlotFree(table, position);
            SetLastDBErrorMsgCode(place == 0 ? DBERR_NO_VALID_ENTRY : DBERR_READ);
            return 0;
        }
        // A head whose own header says it is not the first slot of its chain is no record:
        // its status digit is damaged. It is kept as the continuation it says it is (its
        // chain reads through it), and a search goes on to the next head.
        if (place == 0 && header.m_iPlace > 0) {
            markContinuation(table, position);
            if (!searched) {
                SetLastDBErrorMsgCode(DBERR_EMPTY_READ);
                return 0;
            }
            if (task)
                task->m_iSlotIndex = slot;
            slot = findNextActiveSlot(task);
            record->SetDBSlotIndex(slot);
            if (task)
                task->m_iSlotIndex = slot;
            table = getSubTable(slot, &position);
            if (!table) {
                SetLastDBErrorMsgCode(DBERR_NO_VALID_ENTRY);
                return 0;
            }
            --place;
            continue;
        }
        // Past the head only a continuation slot that names this chain's previous slot
        // and place is this record's; another record's slot is never read into it. One
        // marked head that names them is this chain's all the same (a damaged digit).
        if (place > 0
            && ((!table->m_aHeadFlags[position] && !table->m_aContinuationFlags[position])
                || header.m_iPrevious != previousSlot || header.m_iPlace != place)) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        if (place > 0 && table->m_aHeadFlags[position])
            markContinuation(table, position);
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
        const int visited = all ? positions : static_cast<int>(wanted.size());
        for (int i = 0; i < visited; ++i) {
            const int p = all ? i : wanted[i];
            if (p >= positions)
                break;
            const FieldInfo* field = fields->GetField(p);
            if (!field)
                continue;
            const int status = statusRead ? bytes[SlotHeaderSize + 1 + p] - '0' : PART_EMPTY;
            const int width = layout.m_aWidths[p];
            const quint32 bit = place == 0 && p < 32 ? 1U << p : 0;
            readBits |= bit;
            if ((status != PART_ENDS && status != PART_CONTINUES) || width == 0) {
                absentBits |= bit;
                continue;
            }
            const int offset = layout.m_aFieldOffsets[p];
            if (offset + width > available) {
                SetLastDBErrorMsgCode(DBERR_READ);
                return 0;
            }
            if (bytes[offset] != '\0') {
                const int inPieces = status == PART_CONTINUES || place > 0;
                DBTextSource* source = task && !inPieces ? task->m_pTextSource : nullptr;
                const QString text = field->m_iType != FIELD_STRING
                    ? sharedShortText(bytes + offset, width)
                    : source ? DecodeShared(bytes + offset, width, p, source)
                             : DecodePart(bytes + offset, width, true);
                record->SetValue(
                    p, field->m_iType, text, inPieces, place == 0, status != PART_CONTINUES);
            } else if (status == PART_ENDS) {
                absentBits |= bit;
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
        previousSlot = table->m_iID * SlotsPerSubTable + position;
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
    if (headFromFile)
        noteAbsentFields(slot, readBits, absentBits);
    SetLastDBErrorMsgCode(DBERR_NONE);
    if (all)
        record->SetFullyLoaded(1);
    return 1;
}

void ABrixDB::noteAbsentFields(int slot, quint32 read, quint32 absent)
{
    if (slot < 0 || slot >= m_iTotalSlots || read == 0)
        return;
    // A write to the file since the last notes may have given any record a value.
    const StoredTextsStamp now { m_iWriteStamp, m_iFileSize };
    if (!(m_AbsentStamp == now)) {
        m_aAbsentFields.clear();
        m_AbsentStamp = now;
    }
    if (m_aAbsentFields.size() <= slot) {
        if (absent == 0)
            return;
        // Grown once to the whole file: a fill notes its records in rising slots.
        if (m_aAbsentFields.capacity() <= slot)
            m_aAbsentFields.reserve(m_iTotalSlots);
        m_aAbsentFields.resize(slot + 1, 0);
    }
    quint32& noted = m_aAbsentFields[slot];
    noted = (noted & ~read) | absent;
}

bool ABrixDB::AreFieldsAbsent(int slot, quint32 positions)
{
    Guard table(m_csTableLock);
    const StoredTextsStamp now { m_iWriteStamp, m_iFileSize };
    return positions != 0 && slot >= 0 && slot < m_aAbsentFields.size() && m_AbsentStamp == now
        && (m_aAbsentFields[slot] & positions) == positions;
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
    deleteEntry(old, -1, 0);
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}

int ABrixDB::writeSlot(
    Focusable* record, RGDBTemplate* fields, DBTaskItem* task, WritePlan* planned)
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
    WritePlan own;
    if (!planned) {
        planWrite(record, fields, task, &own);
        planned = &own;
    }
    const quint64 changeCount = planned->m_iChangeCount;
    const int count = fields->GetFieldCount();
    QList<FieldPlan>& plan = planned->m_aFields;
    const QList<int>& written = planned->m_aWritten;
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

    // On the stack: a record takes a slot or two, each of its own status area.
    QVarLengthArray<char, 64> previousStatus;
    QVarLengthArray<char, 64> status;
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
            if (table->m_aHeadFlags[position]
                && !settleMarkedHead(table, position, previousSlot, place)) {
                SetLastDBErrorMsgCode(DBERR_WRITE);
                return 0;
            }
        }
        // A chain never holds more slots than the file.
        if (place >= m_iTotalSlots) {
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return 0;
        }
        bool occupied = table->m_aHeadFlags[position] || table->m_aContinuationFlags[position];
        const int slotIndex = table->m_iID * SlotsPerSubTable + position;
        // What the file already counts on changes only at the end of the operation, all at
        // once; a free slot may be filled at any moment before it is linked.
        const WriteKind kind = occupied || m_sFreedSlots.contains(slotIndex)
                || m_sUnreadableSlots.contains(slotIndex)
            ? WRITE_LIVE
            : WRITE_FRESH;
        const int slotSize = table->m_iSlotSize;
        const qint64 at = getSlotBytePosition(table, position, 0, 0);
        const qint64 available = std::clamp<qint64>(m_iFileSize - at, 0, slotSize);
        if (available < slotSize && occupied) {
            SetLastDBErrorMsgCode(DBERR_READ);
            return 0;
        }
        if (occupied) {
            buffer.resize(slotSize);
            if (!readAt(at, buffer.data(), available)) {
                SetLastDBErrorMsgCode(DBERR_READ);
                return 0;
            }
        } else {
            // A free slot is not read: its header and status area are written anew, and
            // what its fields held belongs to no record. It starts as a free slot's image.
            if (m_aFreeSlotImage.size() != slotSize)
                m_aFreeSlotImage = FreeSlotImage(slotSize);
            buffer.resize(slotSize);
            std::memcpy(buffer.data(), m_aFreeSlotImage.constData(), slotSize);
        }
        char* bytes = buffer.data();
        // Every field of a free slot's image is NULs already.
        const bool fresh = !occupied;
        int dirtyBegin = slotSize;
        int dirtyEnd = 0;
        const auto touch = [&](int begin, int end) {
            dirtyBegin = std::min(dirtyBegin, begin);
            dirtyEnd = std::max(dirtyEnd, end);
        };
        // The file ends inside this slot (a new sub-table whose writing was cut off): the
        // slot is written whole, so that it can be read whole.
        if (available < slotSize)
            touch(static_cast<int>(available), slotSize);
        // A free slot that nothing links to yet is written whole: the bytes no field
        // changes are the free image the file holds there already, and the slots of one
        // batch then follow each other without a gap, so they reach the file together.
        if (!occupied && kind == WRITE_FRESH)
            touch(0, slotSize);
        const auto flush = [&]() {
            if (dirtyEnd <= dirtyBegin)
                return true;
            const bool ok
                = writeAt(at + dirtyBegin, bytes + dirtyBegin, dirtyEnd - dirtyBegin, kind);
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
        // A head whose header says it continues a chain is that chain's slot, not this
        // record's head.
        if (place == 0 && occupied && header.m_iPlace > 0) {
            markContinuation(table, position);
            SetLastDBErrorMsgCode(DBERR_WRITE);
            return 0;
        }
        // The old chain goes on only into a slot of its own; a next slot that another
        // record holds is left to that record, as if the chain ended here.
        const int ownNext = occupied && header.m_iNext != -1
                && continuesChain(header.m_iNext, slotIndex, place + 1, relation)
            ? header.m_iNext
            : -1;

        const int fieldCount = table->m_iFieldCount;
        status.resize(fieldCount);
        std::fill(status.begin(), status.end(), static_cast<char>(PART_EMPTY));
        if (occupied && bytes[SlotHeaderSize] == '[') {
            for (int j = 0; j < fieldCount; ++j) {
                const int digit = bytes[SlotHeaderSize + 1 + j] - '0';
                status[j] = digit == PART_ENDS || digit == PART_CONTINUES
                    ? static_cast<char>(digit)
                    : static_cast<char>(PART_EMPTY);
            }
        }
        bool continues = false;
        // A slot taken up anew gets a status area of its own: a freed slot may still hold
        // its last record's.
        bool statusChanged = !occupied;
        bool keepChain = false;
        const int positions = std::min(count, fieldCount);
        // Read through plain pointers: the lists are not shared, and asking each of them
        // for every field of every slot whether it must detach first adds up.
        const quint16* widths = std::as_const(table->m_aWidths).constData();
        const int* offsets = std::as_const(table->m_aFieldOffsets).constData();
        FieldPlan* parts = plan.data();
        for (int j = 0; j < positions; ++j) {
            const int width = widths[j];
            const int offset = offsets[j];
            FieldPlan& part = parts[j];
            const char before = status[j];
            if (part.m_iMode != MODE_SKIP && width > 0) {
                char* field = bytes + offset;
                touch(offset, offset + width);
                if (part.m_iMode == MODE_STRING) {
                    const qsizetype placed
                        = EncodeStringPart(part.m_sText, part.m_iCharPos, field, width, fresh);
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
                    // Latin-1, "?" for what it cannot hold, as QString::toLatin1 gives.
                    const QChar* text = part.m_sText.constData();
                    for (qsizetype k = 0; k < length; ++k) {
                        const char16_t c = text[k].unicode();
                        field[k] = static_cast<char>(c <= 0xFF ? c : u'?');
                    }
                    if (!fresh)
                        std::memset(field + length, 0, width - length);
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
            char* digits = bytes + SlotHeaderSize + 1;
            const char* states = status.constData();
            // Eight digits at a time: each status is 0 to 2, so no byte carries into the next.
            int j = 0;
            for (; j + 8 <= fieldCount; j += 8) {
                quint64 eight;
                std::memcpy(&eight, states + j, sizeof eight);
                eight += 0x3030303030303030ULL;
                std::memcpy(digits + j, &eight, sizeof eight);
            }
            for (; j < fieldCount; ++j)
                digits[j] = static_cast<char>('0' + states[j]);
            bytes[SlotHeaderSize + fieldCount + 1] = ']';
            touch(SlotHeaderSize, SlotHeaderSize + fieldCount + 2);
        }
        if (occupied && !continues) {
            if (header.m_iNext != -1 && !keepChain) {
                if (!flush()) {
                    SetLastDBErrorMsgCode(DBERR_WRITE);
                    return 0;
                }
                if (ownNext != -1)
                    deleteEntry(ownNext, slotIndex, place + 1);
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
            if (ownNext == -1) {
                _struct_SubTableInfo* nextTable = nullptr;
                int nextPosition = 0;
                next = findEmptySlot(fields, plan, &nextTable, &nextPosition);
                if (next < 0) {
                    SetLastDBErrorMsgCode(DBERR_WRITE);
                    return 0;
                }
            } else {
                next = ownNext;
            }
        }
        const int previous = place == 0 ? -1
            : header.m_iPrevious != -1  ? header.m_iPrevious
                                        : previousSlot;
        if (!occupied || header.m_iPlace != place || header.m_iNext != next
            || header.m_iPrevious != previous || header.m_iRelation != relation) {
            char text[64];
            const int length = BracketedNumbers(text, { relation, next, place, previous });
            if (length > SlotHeaderSize) {
                SetLastDBErrorMsgCode(DBERR_TEXT_TOO_LONG);
                return 0;
            }
            std::memset(bytes, 0, SlotHeaderSize);
            std::memcpy(bytes, text, size_t(length));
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
    record->FocusableSavedAt(changeCount, written);
    SetLastDBErrorMsgCode(DBERR_NONE);
    return 1;
}
