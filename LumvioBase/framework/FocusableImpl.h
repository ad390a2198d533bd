#pragma once

#include "database/Item.h"
#include "platform/Locks.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

class ABrixDB;

// The values of a record by field position: element i holds position i+1, and the length
// is the highest position given room. Only present values take memory: a record read for
// the store's lookups holds two or three values at positions up to 23, and a large
// subscription loads half a million of them. The first two values live inside the object
// itself, so such a record makes no allocation for its value table. The owner deletes the
// values.
//
// Positions are 16-bit (a record has at most 32,767), so the present values are kept as
// two arrays, the values and their 16-bit indices, rather than as pairs padded to the
// pointer's alignment: the inline pair then takes 20 bytes, not 32.
class FocusableValues {
public:
    FocusableValues() = default;
    ~FocusableValues() { ReleaseTable(); }
    FocusableValues(const FocusableValues&) = delete;
    FocusableValues& operator=(const FocusableValues&) = delete;

    qsizetype size() const { return m_iLength; }
    bool isEmpty() const { return m_iLength == 0; }
    void Extend(qsizetype length)
    {
        m_iLength = static_cast<quint16>(std::max<qsizetype>(m_iLength, length));
    }
    Item* Get(qsizetype index) const
    {
        const qsizetype at = Find(index);
        return at < m_iCount && Indices()[at] == index ? Items()[at] : nullptr;
    }
    // Puts the value (null: none) at an index inside the length; answers the one it replaces.
    Item* Exchange(qsizetype index, Item* item)
    {
        const qsizetype at = Find(index);
        Item** items = Items();
        quint16* indices = Indices();
        if (at < m_iCount && indices[at] == index) {
            Item* previous = items[at];
            if (item) {
                items[at] = item;
            } else {
                std::move(items + at + 1, items + m_iCount, items + at);
                std::move(indices + at + 1, indices + m_iCount, indices + at);
                --m_iCount;
            }
            return previous;
        }
        if (!item)
            return nullptr;
        if (m_iCount == Capacity()) {
            Grow();
            items = Items();
            indices = Indices();
        }
        std::move_backward(items + at, items + m_iCount, items + m_iCount + 1);
        std::move_backward(indices + at, indices + m_iCount, indices + m_iCount + 1);
        items[at] = item;
        indices[at] = static_cast<quint16>(index);
        ++m_iCount;
        return nullptr;
    }
    // Room for this many values in one table, for a record about to be filled value by
    // value: doubling from the inline pair would take four tables on the way.
    void Reserve(qsizetype count)
    {
        if (count > Capacity())
            GrowTo(static_cast<int>(std::min<qsizetype>(count, 65535)));
    }
    void swap(FocusableValues& other)
    {
        std::swap(m_uItems, other.m_uItems);
        std::swap(m_aInlineIndices, other.m_aInlineIndices);
        std::swap(m_iCount, other.m_iCount);
        std::swap(m_iCapacity, other.m_iCapacity);
        std::swap(m_iLength, other.m_iLength);
    }
    // Removes, in one sweep, the values for which take(index, value) answers true (the
    // caller then owns them); the others keep their order.
    template <class F> void RemoveIf(F take)
    {
        Item** items = Items();
        quint16* indices = Indices();
        quint16 kept = 0;
        for (quint16 at = 0; at < m_iCount; ++at) {
            if (take(int(indices[at]), items[at]))
                continue;
            items[kept] = items[at];
            indices[kept] = indices[at];
            ++kept;
        }
        m_iCount = kept;
    }
    // The present values, in position order.
    template <class F> void ForEach(F f) const
    {
        for (qsizetype at = 0; at < m_iCount; ++at)
            f(int(Indices()[at]), Items()[at]);
    }
    void DeleteAll()
    {
        for (qsizetype at = 0; at < m_iCount; ++at)
            delete Items()[at];
        ReleaseTable();
        m_iCount = 0;
        m_iLength = 0;
    }

private:
    static constexpr quint16 InlineCount = 2;

    quint16 Capacity() const { return m_iCapacity == 0 ? InlineCount : m_iCapacity; }
    // A table is one block: its values, then their indices.
    Item** Items() { return m_iCapacity == 0 ? m_uItems.m_aInline : m_uItems.m_pTable; }
    Item* const* Items() const
    {
        return m_iCapacity == 0 ? m_uItems.m_aInline : m_uItems.m_pTable;
    }
    quint16* Indices()
    {
        return m_iCapacity == 0 ? m_aInlineIndices
                                : reinterpret_cast<quint16*>(m_uItems.m_pTable + m_iCapacity);
    }
    const quint16* Indices() const
    {
        return m_iCapacity == 0
            ? m_aInlineIndices
            : reinterpret_cast<const quint16*>(m_uItems.m_pTable + m_iCapacity);
    }
    // The place of the index among the present values, or of the first one past it.
    // Indices are distinct and rising, so fewer than index of them lie below it: the place
    // is at most min(index, count), and a record's positions are mostly dense (a full
    // record's) or few (a loaded one's), so a short walk back from there finds it; a
    // longer one is left to a binary search.
    qsizetype Find(qsizetype index) const
    {
        constexpr int WalkSteps = 4;
        const quint16* indices = Indices();
        qsizetype at = std::min<qsizetype>(index, m_iCount);
        for (int step = 0; step < WalkSteps; ++step) {
            if (at == 0 || indices[at - 1] < index)
                return at;
            --at;
        }
        return std::lower_bound(indices, indices + at, index,
                   [](quint16 present, qsizetype wanted) { return present < wanted; })
            - indices;
    }
    void Grow() { GrowTo(std::min(Capacity() * 2, 65535)); }
    // The count never passes the capacity's range: there are fewer positions.
    void GrowTo(int wanted)
    {
        const quint16 capacity = static_cast<quint16>(std::min(wanted, 65535));
        auto** table = static_cast<Item**>(
            ::operator new(size_t(capacity) * (sizeof(Item*) + sizeof(quint16))));
        std::copy(Items(), Items() + m_iCount, table);
        std::copy(Indices(), Indices() + m_iCount, reinterpret_cast<quint16*>(table + capacity));
        ReleaseTable();
        m_uItems.m_pTable = table;
        m_iCapacity = capacity;
    }
    void ReleaseTable()
    {
        if (m_iCapacity != 0)
            ::operator delete(m_uItems.m_pTable);
        m_iCapacity = 0;
    }

    union ItemsOrTable {
        Item* m_aInline[InlineCount];
        Item** m_pTable;
    } m_uItems {};
    quint16 m_aInlineIndices[InlineCount] {};
    quint16 m_iCount = 0;
    // 0 while the values are inline.
    quint16 m_iCapacity = 0;
    quint16 m_iLength = 0;
};

// The state of a record, apart from the object so that one object can take over
// another's (MoveFocusableImpl). Shared by the record's value and store sources only.
class FocusableImpl {
public:
    FocusableImpl(int relation, ABrixDB* database)
        : m_iRelation(static_cast<qint16>(relation))
        , m_pDB(database)
    {
    }
    ~FocusableImpl()
    {
        m_aItems.DeleteAll();
        delete m_pHeaderPossessors;
    }
    FocusableImpl(const FocusableImpl&) = delete;
    FocusableImpl& operator=(const FocusableImpl&) = delete;

    // Ordered so that no padding sits between the members: the three 16-bit numbers take
    // the room the value table leaves at its end (which its attribute lets them have), and
    // the rest go largest first. A loaded record's state is then 120 bytes, one
    // allocation size class below 136, which half a million records feel.
    [[no_unique_address]] FocusableValues m_aItems;
    qint16 m_iRelation = -1;
    qint16 m_iOriginedRCID = -1;
    qint16 m_iUsageCount = 0;
    QList<qint16>* m_pHeaderPossessors = nullptr;
    QString m_sGUID;
    // Raised by every change marked on the record, so that a save can tell whether the
    // values it wrote are still the ones marked.
    quint64 m_iChangeCount = 0;
    ABrixDB* m_pDB = nullptr;
    RecursiveLock m_csLock;
    // Guards the values, the GUID and the changed flag, which any thread may read or
    // write at any time. Taken after the record's lock, held only for the values
    // themselves and never while calling out, so it can never be part of a wait cycle.
    QMutex m_csValues;
    int m_iDBSlotIndex = -1;
    // Flags, 0 or 1, as bytes.
    qint8 m_bChanged = 0;
    qint8 m_bSavable = 1;
    qint8 m_bFullyLoaded = 0;
    qint8 m_bDeleted = 0;

    // The caller holds the value lock.
    void MarkChanged()
    {
        m_bChanged = 1;
        ++m_iChangeCount;
    }
};

using ValueLocker = std::lock_guard<QMutex>;
