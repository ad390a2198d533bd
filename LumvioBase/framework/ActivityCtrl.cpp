/*
 * Keeps the activity records in three places that must agree: the inherited list of focusables, a
 * hash from the served record's GUID to the activity, and the store on disk. The constructor
 * registers the controller and reads the store; after that, records come and go through
 * InterpretGUICommand, which hands them to AddActivity, RemoveActivity or RelinkActivity. A
 * savable record is held with one Reserve while it is listed, and whoever takes it out of the list
 * gives that hold back.
 */
#include "framework/ActivityCtrl.h"

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"

namespace {
const QString ActivityStoreName = QStringLiteral("Activities");
constexpr int ActivityStoreUnused = 10;

// The index key: the GUID of the record the activity serves, not the activity's own. Changing
// ACTIVITY_SERVEDGUID on an indexed activity means re-keying the index too, as RelinkActivity
// does.
QString AssocGUID(Focusable* record)
{
    return record->GetFieldString(ACTIVITY_SERVEDGUID, 0);
}
}

ActivityCtrl::ActivityCtrl()
{
    UseIncrementalIDs(0);
    SetFirstValidIDForGUID(ACTIVITY_FIRST_ID);
    SetResourceControllerID(RCID_ACTIVITIES);
    GlobalResourceCtrl::RegisterResourceCtrl(this);
    // Comes last because reading registers records, which needs the id settings above. Called from
    // a constructor, it runs this class's LoadResources even if a derived class overrides it.
    LoadResources(Preferences::GetCurrentUserRunningPath());
}

ActivityCtrl::~ActivityCtrl()
{
    LockResource();
    if (GetLoadStatus(0)) {
        // A copy of the list, so the walk holds even if DeRegisterFocusable takes the record out
        // of the original.
        const QList<Focusable*> records = *GetFocusablesPtr();
        for (Focusable* record : records) {
            if (record->IsSavable())
                record->Release(nullptr);
            DeRegisterFocusable(record, nullptr, 0);
        }
        GetFocusablesPtr()->clear();
    }
    // Deleted only after the records are let go, since AddActivity gave them this pointer with
    // SetDB.
    delete m_pDB;
    m_pDB = nullptr;
    m_mActivities.clear();
    UnLockResource();
}

void ActivityCtrl::LoadResources(const QString& folder)
{
    ReadActivities(folder);
    SetLoaded(1);
    // One message for the whole list instead of one per record, sent after ReadActivities has left
    // its lock.
    GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_FILL, PVNK_GENERAL, nullptr);
}

void ActivityCtrl::ReadActivities(const QString& folder)
{
    // The controller is registered already: commands may arrive while it reads.
    ResourceLock lock(this);
    SetRunningPath(folder);
    int highest = ACTIVITY_FIRST_ID;
    // Without a user folder there is nowhere to keep activities; they live in memory.
    if (!folder.isEmpty())
        m_pDB = new ABrixDB(folder, ActivityStoreName, ActivityStoreUnused, 0);
    DBTaskItem task;
    task.m_bAllFields = 1;
    // Each round reads one slot into a new record. A DBERR_READ failure drops that slot and goes
    // on; another failure ends the loop. Without a store the loop never starts.
    while (m_pDB) {
        auto* record = new Focusable(-1, nullptr);
        if (!m_pDB->readFocusableSlot(record, nullptr, &task)) {
            // Kept in a local, so that the decision below rests on the error of the read and not
            // on one left by deleteFocusableSlot.
            const int error = m_pDB->GetLastDBErrorMsgCode();
            if (error == ABrixDB::DBERR_READ)
                m_pDB->deleteFocusableSlot(record, nullptr, nullptr);
            delete record;
            if (error != ABrixDB::DBERR_READ)
                break;
            continue;
        }
        // Feed fetches are never resumed.
        if (record->GetFieldInt(ACTIVITY_TYPE) == ACTIVITY_KIND_FEED) {
            // The record is not yet registered, indexed or reserved, so a plain delete is enough
            // after this.
            record->DeleteFocusable();
            delete record;
            continue;
        }
        if (!RegisterFocusable(record, 0, 0)) {
            delete record;
            continue;
        }
        highest = qMax(highest, record->GetFocusableID());
        // The same hold AddActivity takes; RemoveActivity or the destructor gives it back.
        record->Reserve();
        m_mActivities.insert(AssocGUID(record), record);
        // A download that finished or was cancelled while the program closed keeps its
        // state: only an unfinished one waits paused.
        const int state = record->GetFieldInt(ACTIVITY_STATE);
        if (state != ACTIVITY_STATE_DONE && state != ACTIVITY_STATE_CANCELLED) {
            record->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Paused"), 1);
            record->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_PAUSED, 1);
        }
        // A stored speed belongs to the previous session; nothing is being transferred yet.
        record->SetValueDouble(ACTIVITY_SPEED, 0, 1);
        if (record->GetFocusableStatus() <= 0)
            record->SetFocusableStatus(0);
    }
    // New ids must not meet stored ones: with a last used id of 100 and a highest stored id of 107
    // it is raised to 107. It is never lowered here.
    if (GetLastUsedGUID() < highest)
        UpdateLastUsedGUID(highest);
    QList<Focusable*>& records = *GetFocusablesPtr();
    // The sort needs at least one record, and a single one needs no new number. Renumbering closes
    // gaps: keys 2, 5 and 9 become three consecutive positions in the same order.
    if (records.size() > 1) {
        SortByListPosition(records, 0, static_cast<int>(records.size()) - 1, 1);
        int position = ACTIVITY_FIRST_LIST_POSITION;
        for (Focusable* record : std::as_const(records))
            record->SetValueInt(ACTIVITY_SORTKEY, position++, 1);
    }
}

// In-place quicksort on ACTIVITY_SORTKEY over lo to hi, both inclusive and valid indexes. Equal
// keys may change their order. Keys 3, 1, 2 ascending: the pivot is 1, the first pass swaps 3 and
// 1 to give 1, 3, 2, and the call for the right part swaps 3 and 2.
void ActivityCtrl::SortByListPosition(QList<Focusable*>& records, int lo, int hi, int ascending)
{
    // The key is copied, so swapping the pivot's record during the pass does not change the
    // comparison.
    const int pivot = records[(lo + hi) / 2]->GetFieldInt(ACTIVITY_SORTKEY);
    int i = lo;
    int j = hi;
    do {
        if (ascending) {
            // Strict comparison stops at keys equal to the pivot, which keeps i and j from running
            // out of the range.
            while (records[i]->GetFieldInt(ACTIVITY_SORTKEY) < pivot)
                ++i;
            while (records[j]->GetFieldInt(ACTIVITY_SORTKEY) > pivot)
                --j;
        } else {
            while (records[i]->GetFieldInt(ACTIVITY_SORTKEY) > pivot)
                ++i;
            while (records[j]->GetFieldInt(ACTIVITY_SORTKEY) < pivot)
                --j;
        }
        if (i <= j) {
            if (i != j)
                records.swapItemsAt(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j)
        SortByListPosition(records, lo, j, ascending);
    if (i < hi)
        SortByListPosition(records, i, hi, ascending);
}

int ActivityCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    if (!message)
        return 0;
    Focusable* record = message->m_pFocusable;
    // Adding and removing need a record that is itself an activity. Relinking does not use this
    // test, as its two records are the ones served.
    const bool activity = record && record->GetFocusableRelation() == RELATION_ACTIVITY;
    switch (message->m_nCommand) {
    case RC_COMMAND_ADD_ACTIVITY:
        if (activity)
            AddActivity(record);
        return 1;
    case RC_COMMAND_REMOVE_ACTIVITY:
        if (activity)
            RemoveActivity(record);
        return 1;
    case RC_COMMAND_RELINK_ACTIVITY:
        // The text is the activity's address, the record is the one served so far, and the new one
        // travels as a pointer stored in the integer m_nAttachedObject.
        if (!message->m_sFirstText.isEmpty() && record && message->m_nAttachedObject) {
            RelinkActivity(message->m_sFirstText, record,
                reinterpret_cast<Focusable*>(message->m_nAttachedObject));
        }
        return 1;
    default:
        return 0;
    }
}

void ActivityCtrl::AddActivity(Focusable* record)
{
    {
        ResourceLock lock(this);
        RegisterFocusable(record, 0, 0);
        m_mActivities.insert(AssocGUID(record), record);
        if (record->IsSavable()) {
            // Set before SaveFocusable so that the save has its store; it is null when there is no
            // user folder.
            record->SetDB(m_pDB);
            record->UpdateNeeded();
            record->SetFullyLoaded(1);
            record->SaveFocusable();
            record->Reserve();
        }
    }
    GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_ITEM_ADDED, PVNK_ADDED, record);
}

void ActivityCtrl::RemoveActivity(Focusable* record)
{
    {
        ResourceLock lock(this);
        // Checked and taken out under one lock, so two threads never remove it twice.
        if (CheckFocusable(record->GetGUID(), 0) != record)
            return;
        // Asked once, before DeleteFocusable, so that the deletion and the Release below follow
        // the same answer.
        const bool savable = record->IsSavable() != 0;
        if (savable)
            record->DeleteFocusable();
        m_mActivities.remove(AssocGUID(record));
        // Our own hold keeps the record alive until the panels have been told.
        record->Reserve();
        // Gives back the hold taken when the record was added or read.
        if (savable)
            record->Release(nullptr);
        DeRegisterFocusable(record, nullptr, 0);
    }
    if (!GlobalResourceCtrl::IsRavlinClosing())
        GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_ITEM_DELETED, PVNK_DELETED, record);
    // May be the last hold, so the record must not be touched after this.
    record->Release(nullptr);
}

void ActivityCtrl::RelinkActivity(
    const QString& address, Focusable* oldRecord, Focusable* newRecord)
{
    const QString oldGUID = oldRecord->GetGUID();
    const QString newGUID = newRecord->GetGUID();
    ABrixDB* database = newRecord->GetDB();
    const int slot = newRecord->GetDBSlotIndex();
    ResourceLock lock(this);
    for (Focusable* activity : std::as_const(*GetFocusablesPtr())) {
        // Both must match: the same address may be fetched for another record, and the same record
        // may be served from another address. Only the first match is re-linked.
        if (activity->GetFieldString(ACTIVITY_ADDRESS, 0) != address
            || AssocGUID(activity) != oldGUID)
            continue;
        if (database)
            activity->SetValueInt(ACTIVITY_SERVEDDBID, database->GetDBID(), 1);
        activity->SetValueStr(ACTIVITY_SERVEDGUID, newGUID, 1);
        activity->SetValueInt(ACTIVITY_SERVEDSLOT, slot, 1);
        // AssocGUID now yields the new GUID, so the entry moves with it; otherwise look-ups would
        // still find the activity under the old record.
        m_mActivities.remove(oldGUID);
        m_mActivities.insert(newGUID, activity);
        return;
    }
}

void ActivityCtrl::CloseResourceCtrl()
{
    ResourceController::CloseResourceCtrl();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    // Last, because it may give up the final hold on this object.
    Release();
}

Focusable* ActivityCtrl::GetActivityItem_wAssocFocGUID(const QString& guid)
{
    // Reserved under the lock that a removal takes: another thread may remove the
    // activity as soon as the lock is left.
    ResourceLock lock(this);
    Focusable* activity = m_mActivities.value(guid);
    if (activity)
        activity->Reserve();
    return activity;
}

bool ActivityCtrl::HasActivityFor(const QString& guid)
{
    // The answer holds only while the lock does; a caller that needs the activity itself should
    // take it reserved from GetActivityItem_wAssocFocGUID.
    ResourceLock lock(this);
    return m_mActivities.contains(guid);
}

Focusable* ActivityCtrl::DownloadActivityExists(const QString& address)
{
    QList<Focusable*>& records = *GetFocusablesPtr();
    // The position lives outside the locked blocks, so the walk resumes where it stopped after
    // each removal.
    for (qsizetype i = 0;;) {
        Focusable* orphan = nullptr;
        {
            ResourceLock lock(this);
            for (; i < records.size(); ++i) {
                Focusable* record = records[i];
                // Tested before the address, so a download whose post store is gone is removed
                // even when it has the address asked for. Activities of another type go on to the
                // address comparison.
                if (!GlobalResourceCtrl::GetPostCtrl(record->GetFieldInt(ACTIVITY_SERVEDDBID))
                    && record->GetFieldInt(ACTIVITY_TYPE) == ACTIVITY_KIND_DOWNLOAD) {
                    orphan = record;
                    // Kept alive through the removal below, which runs outside the lock.
                    orphan->Reserve();
                    break;
                }
                // Returned without a Reserve, unlike the look-up by GUID: the caller has nothing
                // to release.
                if (record->GetFieldString(ACTIVITY_ADDRESS, 0) == address)
                    return record;
            }
        }
        if (!orphan)
            return nullptr;
        // The removal goes through the command dispatch, which asks other controllers
        // first: it must not run under this controller's lock.
        PANELVIEWMESSAGE remove;
        remove.m_nCommand = RC_COMMAND_REMOVE_ACTIVITY;
        remove.m_pFocusable = orphan;
        GlobalResourceCtrl::InterpretGUICommand(&remove, nullptr);
        {
            // The walk goes on at the same position once the record is gone; when the
            // removal did not happen it moves past it instead of asking again.
            ResourceLock lock(this);
            // With the orphan at index 2 removed, index 2 already holds the next record and i
            // stays. If the orphan is still there, i becomes 3, which keeps the loop from running
            // forever.
            if (i < records.size() && records[i] == orphan)
                ++i;
        }
        orphan->Release(nullptr);
    }
}
