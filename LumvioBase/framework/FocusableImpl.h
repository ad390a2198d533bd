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
class FocusableValues {
public:
    FocusableValues() = default;
    ~FocusableValues() { ReleaseTable(); }
    FocusableValues(const FocusableValues&) = delete;
    FocusableValues& operator=(const FocusableValues&) = delete;

    qsizetype size() const { return m_iLength; }
    bool isEmpty() const { return m_iLength == 0; }
    void Extend(qsizetype length) { m_iLength = std::max<qsizetype>(m_iLength, length); }
    Item* Get(qsizetype index) const
    {
        const Entry* it = Find(index);
        return it != End() && it->m_iIndex == index ? it->m_pItem : nullptr;
    }
    // Puts the value (null: none) at an index inside the length; answers the one it replaces.
    Item* Exchange(qsizetype index, Item* item)
    {
        Entry* it = Find(index);
        const qsizetype at = it - Begin();
        if (it != End() && it->m_iIndex == index) {
            Item* previous = it->m_pItem;
            if (item) {
                it->m_pItem = item;
            } else {
                std::move(it + 1, End(), it);
                --m_iCount;
            }
            return previous;
        }
        if (!item)
            return nullptr;
        if (m_iCount == Capacity())
            Grow();
        Entry* entries = Begin();
        std::move_backward(entries + at, entries + m_iCount, entries + m_iCount + 1);
        entries[at] = Entry { static_cast<int>(index), item };
        ++m_iCount;
        return nullptr;
    }
    void swap(FocusableValues& other)
    {
        std::swap(m_uEntries, other.m_uEntries);
        std::swap(m_iCount, other.m_iCount);
        std::swap(m_iCapacity, other.m_iCapacity);
        std::swap(m_iLength, other.m_iLength);
    }
    // The present values, in position order.
    template <class F> void ForEach(F f) const
    {
        for (const Entry* it = Begin(); it != End(); ++it)
            f(it->m_iIndex, it->m_pItem);
    }
    void DeleteAll()
    {
        for (const Entry* it = Begin(); it != End(); ++it)
            delete it->m_pItem;
        ReleaseTable();
        m_iCount = 0;
        m_iLength = 0;
    }

private:
    struct Entry {
        int m_iIndex;
        Item* m_pItem;
    };
    static constexpr quint16 InlineCount = 2;

    quint16 Capacity() const { return m_iCapacity == 0 ? InlineCount : m_iCapacity; }
    Entry* Begin() { return m_iCapacity == 0 ? m_uEntries.m_aInline : m_uEntries.m_pTable; }
    const Entry* Begin() const
    {
        return m_iCapacity == 0 ? m_uEntries.m_aInline : m_uEntries.m_pTable;
    }
    Entry* End() { return Begin() + m_iCount; }
    const Entry* End() const { return Begin() + m_iCount; }
    const Entry* Find(qsizetype index) const
    {
        return std::lower_bound(Begin(), End(), index,
            [](const Entry& entry, qsizetype wanted) { return entry.m_iIndex < wanted; });
    }
    Entry* Find(qsizetype index)
    {
        return std::lower_bound(Begin(), End(), index,
            [](const Entry& entry, qsizetype wanted) { return entry.m_iIndex < wanted; });
    }
    // Positions are 16-bit, so the count never passes the capacity's range.
    void Grow()
    {
        const quint16 capacity = static_cast<quint16>(std::min(Capacity() * 2, 65535));
        auto* table = new Entry[capacity];
        std::copy(Begin(), End(), table);
        ReleaseTable();
        m_uEntries.m_pTable = table;
        m_iCapacity = capacity;
    }
    void ReleaseTable()
    {
        if (m_iCapacity != 0)
            delete[] m_uEntries.m_pTable;
        m_iCapacity = 0;
    }

    union Entries {
        Entry m_aInline[InlineCount];
        Entry* m_pTable;
    } m_uEntries {};
    quint16 m_iCount = 0;
    // 0 while the entries are inline.
    quint16 m_iCapacity = 0;
    int m_iLength = 0;
};

// The state of a record, apart from the object so that one object can take over
// another's (MoveFocusableImpl). Shared by the record's value and store sources only.
class FocusableImpl {
public:
    FocusableImpl(int relation, ABrixDB* database)
        : m_pDB(database)
        , m_iRelation(static_cast<qint16>(relation))
    {
    }
    ~FocusableImpl()
    {
        m_aItems.DeleteAll();
        delete m_pHeaderPossessors;
    }
    FocusableImpl(const FocusableImpl&) = delete;
    FocusableImpl& operator=(const FocusableImpl&) = delete;

    // Ordered largest first, so that no padding sits between the members.
    FocusableValues m_aItems;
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
    qint16 m_iRelation = -1;
    qint16 m_iOriginedRCID = -1;
    qint16 m_iUsageCount = 0;
    // Flags, 0 or 1: as bytes they take the state of a loaded record one allocation size
    // class down, which half a million records feel.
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
