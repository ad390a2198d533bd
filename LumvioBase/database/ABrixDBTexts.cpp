// Reading the text fields of stored records as they lie in the file, for matching them
// without making records: the search walks every post of every store this way.

#include "database/ABrixDB.h"

#include "database/ABrixDBFormat.h"
#include "database/FieldInfo.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"
#include "framework/GlobalResourceCtrl.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace ABrixDBFormat;

namespace {
constexpr char WideMarker[2] = { 0x21, 0x3A };
constexpr char NarrowMarker[2] = { 0x20, 0x20 };
constexpr int MarkerSize = 2;

// The piece of a text field in one slot, where the record reader takes it from: after
// the wide marker, after the narrow one, or from the first byte of a field without one.
ABrixDB::StoredTextPiece TextPiece(const char* field, int width)
{
    ABrixDB::StoredTextPiece piece;
    if (width >= MarkerSize && field[0] == WideMarker[0] && field[1] == WideMarker[1]) {
        piece.m_pBytes = field + MarkerSize;
        piece.m_iSize = static_cast<int>(strnlen(piece.m_pBytes, width - MarkerSize));
        piece.m_bWide = 1;
        return piece;
    }
    const int length = static_cast<int>(strnlen(field, width));
    const int start
        = length >= MarkerSize && field[0] == NarrowMarker[0] && field[1] == NarrowMarker[1]
        ? MarkerSize
        : 0;
    piece.m_pBytes = field + start;
    piece.m_iSize = length - start;
    return piece;
}

// The part status of a field in a slot; empty when the slot has no status area.
int PartStatus(const char* slot, const _struct_SubTableInfo* table, int position)
{
    const int fields = table->m_iFieldCount;
    const bool statusRead = table->m_iSlotSize >= ABrixDB::SlotHeaderSize + fields + 2
        && slot[ABrixDB::SlotHeaderSize] == '[';
    return statusRead ? slot[ABrixDB::SlotHeaderSize + 1 + position] - '0' : PART_EMPTY;
}

// The part statuses of a slot, a digit for each field position; null when the slot has
// no status area (every part is then empty).
const char* PartStatuses(const char* slot, const _struct_SubTableInfo* table)
{
    const int fields = table->m_iFieldCount;
    const bool statusRead = table->m_iSlotSize >= ABrixDB::SlotHeaderSize + fields + 2
        && slot[ABrixDB::SlotHeaderSize] == '[';
    return statusRead ? slot + ABrixDB::SlotHeaderSize + 1 : nullptr;
}

int StatusAt(const char* statuses, int position)
{
    return statuses ? statuses[position] - '0' : PART_EMPTY;
}

bool HasPart(int status, int width)
{
    return (status == PART_ENDS || status == PART_CONTINUES) && width > 0;
}

// The value of a field that is not text, as the record reader takes it (its bytes up to
// the first NUL): 1 with it in piece when it lies whole in the head slot, 0 when no slot
// holds a value, -1 when it is in pieces or a text (only reading the record tells).
int PlainValue(RGDBTemplate* fields, int position, const QList<const char*>& chain,
    const QList<const _struct_SubTableInfo*>& tables, ABrixDB::StoredTextPiece* piece)
{
    const FieldInfo* field = position >= 0 ? fields->GetField(position) : nullptr;
    if (!field || field->m_iType == FIELD_STRING)
        return -1;
    int found = 0;
    for (qsizetype k = 0; k < chain.size(); ++k) {
        const _struct_SubTableInfo* own = tables[k];
        if (position >= std::min(fields->GetFieldCount(), int(own->m_iFieldCount)))
            continue;
        const int status = PartStatus(chain[k], own, position);
        const int width = own->m_aWidths[position];
        const char* at = chain[k] + own->m_aFieldOffsets[position];
        if (!HasPart(status, width) || *at == '\0')
            continue;
        if (k > 0 || status != PART_ENDS)
            return -1;
        piece->m_pBytes = at;
        piece->m_iSize = static_cast<int>(strnlen(at, width));
        found = 1;
    }
    return found;
}
}

quint64 ABrixDB::NewWriteStamp()
{
    static std::atomic<quint64> last { 0 };
    return ++last;
}

int ABrixDB::readStoredTexts(const QList<int>& heads, StoredTextBuffers* buffers,
    const std::function<void(qsizetype index, const StoredTexts* texts)>& visit,
    StoredTextsStamp* stamp)
{
    if (!buffers || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    return runRecordOperation([&] {
        if (m_bDeleted)
            return 0;
        // Only what the file holds is read: bytes a write left in the read cache go
        // there first, and no operation may be halfway.
        if (!m_mPendingWrites.isEmpty() || !m_mDeferredWrites.isEmpty() || !flushWrites())
            return 0;
        const StoredTextsStamp now { m_iWriteStamp, m_iFileSize };
        if (stamp) {
            if (*stamp == now)
                return 2;
            *stamp = now;
        }
        buffers->m_aWindow.resize(0);
        buffers->m_iWindowOffset = 0;
        buffers->m_pKindsFor = nullptr;
        for (qsizetype i = 0; i < heads.size(); ++i) {
            const bool read = readStoredRecordTexts(heads[i], buffers);
            visit(i, read ? &buffers->m_Texts : nullptr);
        }
        return 1;
    });
}

// The checks are the record reader's (readChain): whatever it would stop at, or repair,
// is left to it.
bool ABrixDB::readStoredRecordTexts(int slot, StoredTextBuffers* buffers)
{
    StoredTexts& texts = buffers->m_Texts;
    texts.m_iSlot = slot;
    texts.m_iRelation = -1;
    texts.m_aPieces.resize(0);
    texts.m_aFirstPiece.resize(0);
    texts.m_iPlain = -1;
    texts.m_Plain = {};
    QList<const char*>& chain = buffers->m_aChain;
    QList<const _struct_SubTableInfo*>& tables = buffers->m_aChainTables;
    chain.resize(0);
    tables.resize(0);

    int position = 0;
    const _struct_SubTableInfo* table = getSubTable(slot, &position);
    if (!table || !table->m_aHeadFlags[position])
        return false;
    RGDBTemplate* fields = nullptr;
    // The part statuses of each slot of the chain.
    QVarLengthArray<const char*, 4> chainStatuses;
    int previousSlot = -1;
    int fieldCount = 0;
    for (int place = 0;; ++place) {
        if (place >= m_iTotalSlots || table->m_iSlotSize < SlotHeaderSize)
            return false;
        const char* bytes = storedSlotBytes(
            getSlotBytePosition(table, position, 0, 0), table->m_iSlotSize, place, buffers);
        _struct_SLOTHEADER header;
        if (!bytes || !readSlotHeader(QByteArray::fromRawData(bytes, SlotHeaderSize), &header)
            || header.m_iPlace == -1)
            return false;
        if (place > 0
            && (table->m_aHeadFlags[position] || !table->m_aContinuationFlags[position]
                || header.m_iPrevious != previousSlot || header.m_iPlace != place
                || header.m_iRelation != texts.m_iRelation))
            return false;
        if (place == 0) {
            fields = GlobalRelationsCtrl::GetRGDBTemplate(header.m_iRelation);
            texts.m_iRelation = header.m_iRelation;
            if (fields && fields != buffers->m_pKindsFor) {
                buffers->m_pKindsFor = fields;
                buffers->m_aKinds.resize(fields->GetFieldCount());
                for (qsizetype p = 0; p < buffers->m_aKinds.size(); ++p) {
                    const FieldInfo* field = fields->GetField(int(p));
                    buffers->m_aKinds[p] = !field ? 0 : field->m_iType == FIELD_STRING ? 1 : 2;
                }
            }
        }
        if (!fields)
            return false;
        const qint8* kinds = buffers->m_aKinds.constData();
        const int positions = std::min(int(buffers->m_aKinds.size()), int(table->m_iFieldCount));
        const char* statuses = PartStatuses(bytes, table);
        bool continues = false;
        for (int p = 0; p < positions; ++p) {
            if (!kinds[p])
                continue;
            const int status = StatusAt(statuses, p);
            const int width = table->m_aWidths[p];
            if (!HasPart(status, width))
                continue;
            if (table->m_aFieldOffsets[p] + width > table->m_iSlotSize)
                return false;
            continues = continues || status == PART_CONTINUES;
        }
        chain.append(bytes);
        tables.append(table);
        chainStatuses.append(statuses);
        fieldCount = std::max(fieldCount, positions);
        if (!continues)
            break;
        if (header.m_iNext < 0)
            return false;
        previousSlot = table->m_iID * SlotsPerSubTable + position;
        table = getSubTable(header.m_iNext, &position);
        if (!table || (!table->m_aHeadFlags[position] && !table->m_aContinuationFlags[position]))
            return false;
    }

    // The pieces of each text field, slot after slot.
    const qint8* kinds = buffers->m_aKinds.constData();
    texts.m_aFirstPiece.resize(fieldCount + 1);
    int* firstPiece = texts.m_aFirstPiece.data();
    for (int p = 0; p < fieldCount; ++p) {
        firstPiece[p] = static_cast<int>(texts.m_aPieces.size());
        if (kinds[p] != 1)
            continue;
        for (qsizetype k = 0; k < chain.size(); ++k) {
            const _struct_SubTableInfo* own = tables[k];
            if (p >= own->m_iFieldCount)
                continue;
            const int width = own->m_aWidths[p];
            const char* at = chain[k] + own->m_aFieldOffsets[p];
            if (HasPart(StatusAt(chainStatuses[k], p), width) && *at != '\0')
                texts.m_aPieces.append(TextPiece(at, width));
        }
    }
    firstPiece[fieldCount] = static_cast<int>(texts.m_aPieces.size());
    texts.m_iPlain = PlainValue(fields, buffers->m_iPlainField, chain, tables, &texts.m_Plain);
    return true;
}

const char* ABrixDB::storedSlotBytes(qint64 at, int size, int place, StoredTextBuffers* buffers)
{
    if (at < 0 || size <= 0 || at + size > m_iFileSize)
        return nullptr;
    QByteArray& window = buffers->m_aWindow;
    const qint64 start = buffers->m_iWindowOffset;
    if (at >= start && at + size <= start + window.size())
        return window.constData() + (at - start);
    if (place == 0) {
        // The earlier slots of the chain are not needed any more: the window moves on.
        const qint64 wanted
            = std::min(std::max<qint64>(size, StoredTextWindowSize), m_iFileSize - at);
        window.resize(wanted);
        buffers->m_iWindowOffset = at;
        if (readFileAt(at, window.data(), wanted))
            return window.constData();
        window.resize(0);
        return nullptr;
    }
    if (buffers->m_aChainSlots.size() < place)
        buffers->m_aChainSlots.resize(place);
    QByteArray& own = buffers->m_aChainSlots[place - 1];
    own.resize(size);
    return readFileAt(at, own.data(), size) ? own.constData() : nullptr;
}
