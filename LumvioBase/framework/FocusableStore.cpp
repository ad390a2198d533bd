// The store side of a record: loading, saving and deleting through its record store,
// the status and dates read on demand, and the finders of live or stored records.
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "framework/Focusable.h"
#include "framework/FocusableImpl.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/ResourceController.h"
#include "framework/TrashItem.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {
// How long each wait of the location finder lasts at most, and the pause between its
// rounds: the wait serves this thread's messages but never spins the processor.
constexpr int LocationWaitMs = 5000;
constexpr int LocationWaitRoundMs = 2;

// Serves the messages waiting for this thread; false once the registry went away.
bool PumpWhileValid()
{
    if (QAbstractEventDispatcher* dispatcher
        = QAbstractEventDispatcher::instance(QThread::currentThread()))
        dispatcher->processEvents(QEventLoop::AllEvents);
    return GlobalResourceCtrl::IsGlobalResourceValid() != 0;
}
}

template <class Value, class Getter>
Value Focusable::ReadFieldOnDemand(int position, FieldRead::Kind kind, Value none, Getter get)
{
    if (!m_pImpl)
        return none;
    // Whether the value is there and the value itself, under one value lock: most reads
    // find it in memory, and a list asks this of every record it shows.
    FieldRead reads[] = { { position, FieldRead::Active }, { position, kind } };
    ReadFields(reads);
    if (reads[0].m_nValue)
        return get(reads[1]);
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    // A record that was never stored has nothing to read, and a search for the next
    // stored record must not start from it.
    if (!m_pImpl->m_pDB || m_pImpl->m_iDBSlotIndex < 0)
        return none;
    // Another thread may have read it meanwhile.
    ReadFields(reads);
    if (reads[0].m_nValue)
        return get(reads[1]);
    DBTaskItem task;
    task.DefineFieldTaskType(position, DBTaskItem::TASK_READ);
    m_pImpl->m_pDB->readFocusableSlot(this, nullptr, &task);
    ReadFields(reads);
    if (!reads[0].m_nValue)
        return none;
    const Value value = get(reads[1]);
    if (m_pImpl->m_iUsageCount == 0)
        DropValue(position);
    return value;
}

int Focusable::GetFocusableStatus()
{
    const int status = ReadFieldOnDemand(
        FIELD_STATUS, FieldRead::Int, 0, [](const FieldRead& read) { return int(read.m_nValue); });
    return status < 0 ? 0 : status;
}

OleDateTime Focusable::GetReceiveDateTime()
{
    return ReadFieldOnDemand(FIELD_RECEIVEDATE, FieldRead::Date, OleDateTime::Invalid(),
        [](const FieldRead& read) { return read.m_dtValue; });
}

OleDateTime Focusable::GetPublicationDateTime()
{
    return ReadFieldOnDemand(FIELD_PUBLICATIONDATE, FieldRead::Date, OleDateTime::Invalid(),
        [](const FieldRead& read) { return read.m_dtValue; });
}

int Focusable::LoadFocusable(DBTaskItem* task, int reserve)
{
    int read = 0;
    if (m_pImpl) {
        RecursiveLockGuard guard(m_pImpl->m_csLock);
        if (m_pImpl->m_pDB && !m_pImpl->m_bFullyLoaded && !m_pImpl->m_bDeleted)
            read = m_pImpl->m_pDB->readFocusableSlot(this, nullptr, task);
        if (read)
            Reserve();
    }
    if (!read && reserve)
        Reserve();
    return read;
}

int Focusable::SaveFocusable()
{
    if (!m_pImpl)
        return 0;
    if (!m_pImpl->m_bSavable)
        return 1;
    if (!m_pImpl->m_pDB)
        return 0;
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    if (m_pImpl->m_bDeleted)
        return 1;
    return m_pImpl->m_pDB->writeFocusableSlot(this, nullptr, nullptr);
}

int Focusable::ReleaseToStoreHold(std::span<const int> kept)
{
    if (m_pImpl) {
        RecursiveLockGuard guard(m_pImpl->m_csLock);
        // Exactly two holds, the caller's and the store's, of a record in its store;
        // anything else is an ordinary release.
        if (m_pImpl->m_iUsageCount == 2 && m_pImpl->m_pDB && m_pImpl->m_iDBSlotIndex >= 0
            && !m_pImpl->m_bDeleted && m_pImpl->m_iOriginedRCID != -1) {
            --m_pImpl->m_iUsageCount;
            if (NeedToSave() && !GlobalResourceCtrl::AreDBsCleared() && !SaveFocusable())
                return 0;
            // The kept values move to a fresh table, inline as a loaded record's are; the
            // others and the grown table are freed together, outside the value lock.
            FocusableValues dropped;
            {
                ValueLocker values(m_pImpl->m_csValues);
                dropped.swap(m_pImpl->m_aItems);
                m_pImpl->m_aItems.Extend(dropped.size());
                for (const int position : kept) {
                    if (position >= 1 && position <= dropped.size())
                        m_pImpl->m_aItems.Exchange(
                            position - 1, dropped.Exchange(position - 1, nullptr));
                }
            }
            dropped.DeleteAll();
            m_pImpl->m_bFullyLoaded = 0;
            return 1;
        }
    }
    return Release(nullptr);
}

int Focusable::DeleteFocusable()
{
    if (!m_pImpl)
        return 0;
    if (!m_pImpl->m_bSavable)
        return 1;
    if (!m_pImpl->m_pDB)
        return 0;
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    if (!m_pImpl->m_pDB->deleteFocusableSlot(this, nullptr, nullptr))
        return 0;
    m_pImpl->m_pDB = nullptr;
    m_pImpl->m_iDBSlotIndex = -1;
    return 1;
}

Focusable* Focusable::GetFocusable_wGUID(const QString& guid)
{
    int controllerID = -1;
    int recordID = -1;
    if (ScanGUIDNumbers(guid, &controllerID, &recordID) < 2 || recordID == -1)
        return nullptr;
    const GlobalResourceCtrl::ControllerHold controller(controllerID);
    if (!controller)
        return nullptr;
    Focusable* record = controller->GetFocusable_wID(recordID);
    return record ? record : controller->CheckFocusable(guid, 0);
}

Focusable* Focusable::GetFocusable_wDBLocation(const QString& guid, int databaseID, int slot)
{
    if (databaseID == -1)
        return nullptr;
    // The store's controller may still be starting on another thread.
    ResourceController* controller = nullptr;
    QDeadlineTimer deadline(LocationWaitMs);
    for (;;) {
        controller = GlobalResourceCtrl::GetPostCtrl(databaseID);
        if (controller || !PumpWhileValid() || deadline.hasExpired())
            break;
        QThread::msleep(LocationWaitRoundMs);
    }
    if (!controller)
        return nullptr;
    deadline.setRemainingTime(LocationWaitMs);
    while (controller->GetResourceControllerID() == -1 && !deadline.hasExpired()) {
        if (!PumpWhileValid())
            return nullptr;
        QThread::msleep(LocationWaitRoundMs);
    }
    if (Focusable* live = controller->CheckFocusable(guid, 0))
        return live;
    ABrixDB* database = GlobalResourceCtrl::GetDBCtrl(databaseID);
    if (!database || slot < 0)
        return nullptr;
    Focusable* record = controller->GetResourceControllerID() == RCID_TRASH
        ? static_cast<Focusable*>(new TrashItem)
        : new Focusable(-1, nullptr);
    record->SetDBSlotIndex(slot);
    if (!database->readFocusableSlot(record, nullptr, nullptr)) {
        delete record;
        return nullptr;
    }
    if (Focusable* typed = controller->GenerateFocusable(record->GetFocusableRelation())) {
        typed->MoveFocusableImpl(record);
        delete record;
        record = typed;
    }
    if (!controller->RegisterFocusable(record, 0, 0)) {
        const QString own = record->GetGUID();
        delete record;
        return controller->CheckFocusable(own, 0);
    }
    return record;
}
