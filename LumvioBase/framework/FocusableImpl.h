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
// subscription loads half a million of them. The owner deletes the values.
class FocusableValues {
public:
    FocusableValues() = default;
    FocusableValues(const FocusableValues&) = delete;
    FocusableValues& operator=(const FocusableValues&) = delete;

    qsizetype size() const { return m_iLength; }
    bool isEmpty() const { return m_iLength == 0; }
    void Extend(qsizetype length) { m_iLength = std::max(m_iLength, length); }
    Item* Get(qsizetype index) const
    {
        const auto it = Find(index);
        return it != m_aEntries.end() && it->m_iIndex == index ? it->m_pItem : nullptr;
    }
    // Puts the value (null: none) at an index inside the length; answers the one it replaces.
    Item* Exchange(qsizetype index, Item* item)
    {
        auto it = Find(index);
        if (it != m_aEntries.end() && it->m_iIndex == index) {
            Item* previous = it->m_pItem;
            if (item)
                it->m_pItem = item;
            else
                m_aEntries.erase(it);
            return previous;
        }
        if (item)
            m_aEntries.insert(it, Entry { static_cast<int>(index), item });
        return nullptr;
    }
    void swap(FocusableValues& other)
    {
        m_aEntries.swap(other.m_aEntries);
        std::swap(m_iLength, other.m_iLength);
    }
    // The present values, in position order.
    template <class F> void ForEach(F f) const
    {
        for (const Entry& entry : m_aEntries)
            f(entry.m_iIndex, entry.m_pItem);
    }
    void DeleteAll()
    {
        for (const Entry& entry : m_aEntries)
            delete entry.m_pItem;
        std::vector<Entry>().swap(m_aEntries);
        m_iLength = 0;
    }

private:
    struct Entry {
        int m_iIndex;
        Item* m_pItem;
    };
    std::vector<Entry>::const_iterator Find(qsizetype index) const
    {
        return std::lower_bound(m_aEntries.begin(), m_aEntries.end(), index,
            [](const Entry& entry, qsizetype wanted) { return entry.m_iIndex < wanted; });
    }
    std::vector<Entry>::iterator Find(qsizetype index)
    {
        return std::lower_bound(m_aEntries.begin(), m_aEntries.end(), index,
            [](const Entry& entry, qsizetype wanted) { return entry.m_iIndex < wanted; });
    }

    std::vector<Entry> m_aEntries;
    qsizetype m_iLength = 0;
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
    virtual ~FocusableImpl()
    {
        m_aItems.DeleteAll();
        delete m_pHeaderPossessors;
    }
    FocusableImpl(const FocusableImpl&) = delete;
    FocusableImpl& operator=(const FocusableImpl&) = delete;

    FocusableValues m_aItems;
    QList<qint16>* m_pHeaderPossessors = nullptr;
    int m_iDBSlotIndex = -1;
    QString m_sGUID;
    int m_bChanged = 0;
    // Raised by every change marked on the record, so that a save can tell whether the
    // values it wrote are still the ones marked.
    quint64 m_iChangeCount = 0;
    int m_bSavable = 1;
    int m_bFullyLoaded = 0;
    int m_bDeleted = 0;
    ABrixDB* m_pDB = nullptr;
    qint16 m_iRelation = -1;
    qint16 m_iOriginedRCID = -1;
    qint16 m_iUsageCount = 0;
    RecursiveLock m_csLock;
    // Guards the values, the GUID and the changed flag, which any thread may read or
    // write at any time. Taken after the record's lock, held only for the values
    // themselves and never while calling out, so it can never be part of a wait cycle.
    QMutex m_csValues;

    // The caller holds the value lock.
    void MarkChanged()
    {
        m_bChanged = 1;
        ++m_iChangeCount;
    }
};

using ValueLocker = std::lock_guard<QMutex>;
