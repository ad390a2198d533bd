#pragma once

#include "database/Item.h"
#include "platform/Locks.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <mutex>

class ABrixDB;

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
        qDeleteAll(m_aItems);
        delete m_pHeaderPossessors;
    }
    FocusableImpl(const FocusableImpl&) = delete;
    FocusableImpl& operator=(const FocusableImpl&) = delete;

    // Element i holds field position i+1; null elements are absent values.
    QList<Item*> m_aItems;
    QList<qint16>* m_pHeaderPossessors = nullptr;
    int m_iDBSlotIndex = -1;
    QString m_sGUID;
    int m_bChanged = 0;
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
};

using ValueLocker = std::lock_guard<QMutex>;
