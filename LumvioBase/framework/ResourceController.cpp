/*
 * Keeps a set of records for one controller in two views, an ordered list and a hash from GUID
 * text to record, and hands out GUID texts for records that arrive without one. Registration fills
 * both views unless the caller asks for the list alone, and deregistration takes the record out
 * before releasing it. The reference count decides when the controller ends, either by deleting
 * itself or by telling its thread to quit. Many virtual methods are empty or return a constant, so
 * the loading and message paths do nothing until a subclass overrides them.
 */
#include "framework/ResourceController.h"

#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"

#include <QSet>

// Methods here take m_csLock by themselves for the reference count and the GUID numbers, but not
// for changes to the list and the index. Threads that share a controller therefore need
// LockResource around those changes. The lock is recursive, so a thread that already holds it can
// still reach GetAvailableGUID through RegisterFocusable.
class ResourceControllerImpl {
public:
    virtual ~ResourceControllerImpl() = default;

    int m_bClosed = 0;
    QHash<QString, Focusable*> m_mGUIDIndex;
    QList<Focusable*> m_aFocusables;
    ResourceController* m_pParent = nullptr;
    QString m_sRunningFile;
    QString m_sRunningPath;
    QString m_sParentGUID;
    qint16 m_iID = -1;
    qint16 m_iType = -1;
    qint16 m_iReferences = 0;
    int m_nLastUsedGUID = -1;
    int m_nFirstValidGUID = 0;
    QSet<int> m_aUsedGUIDNumbers;
    int m_bReuseNumbers = 0;
    int m_bLoaded = 0;
    ControllerThread* m_pThread = nullptr;
    RecursiveLock m_csLock;

    // Every number from the base up to the scan start is known to be used, so the search
    // for a free number starts there; numbers are never given back.
    int m_nReuseScanBase = -1;
    int m_nReuseScanFrom = 0;
};

ResourceController::ResourceController()
    : m_pImpl(std::make_unique<ResourceControllerImpl>())
{
    // The creator starts out holding one reference, so a single Release without any further
    // Reserve ends the controller.
    Reserve();
}

ResourceController::~ResourceController()
{
    LockResource();
    UnLockResource();
}

// The loaded flag wins. Without it, a nonzero countRecords lets a list that holds at least one
// record count as loaded, which is how GetFocusables avoids a late load over records that were
// registered by hand.
int ResourceController::GetLoadStatus(int countRecords)
{
    if (m_pImpl->m_bLoaded)
        return 1;
    return countRecords && !m_pImpl->m_aFocusables.isEmpty() ? 1 : 0;
}

void ResourceController::SetLoaded(int loaded)
{
    m_pImpl->m_bLoaded = loaded;
}

Focusable* ResourceController::GenerateFocusable(int)
{
    return nullptr;
}

int ResourceController::LoadRelatedRelations()
{
    return 1;
}

int ResourceController::InterpretGUICommand(PANELVIEWMESSAGE*, int*)
{
    return 0;
}

int ResourceController::RegisterFocusable(Focusable* record, int listOnly, int replace)
{
    ResourceControllerImpl& d = *m_pImpl;
    if (!record)
        return 0;
    QString guid = record->GetGUID();
    // A record listed this way gets no index entry, so CheckFocusable finds it only when scanning.
    // If its GUID is not in the index, DeRegisterFocusable removes it only when force is nonzero.
    if (listOnly) {
        record->SetOriginedResourceControllerID(d.m_iID, 0);
        d.m_aFocusables.append(record);
        return 1;
    }
    // A record that brings its own GUID occupies a number too, and the search for a free one must
    // not hand it out again.
    if (d.m_bReuseNumbers && !guid.isEmpty())
        MarkGUIDNumberUsed(record->GetFocusableID());
    if (guid.isEmpty()) {
        guid = GetAvailableGUID();
        record->SetGUID(guid);
        if (d.m_bReuseNumbers)
            MarkGUIDNumberUsed(record->GetFocusableID());
    }
    // One lookup: the entry is made (empty) when the GUID is new.
    const qsizetype indexed = d.m_mGUIDIndex.size();
    Focusable*& entry = d.m_mGUIDIndex[guid];
    // An unchanged size means the GUID was already a key. Such a key is accepted only when replace
    // is nonzero and the entry holds null, so a record already indexed under this GUID is not
    // displaced, and registering the same record twice returns 0 the second time.
    if (d.m_mGUIDIndex.size() == indexed && (!replace || entry))
        return 0;
    record->SetOriginedResourceControllerID(d.m_iID, 0);
    d.m_aFocusables.append(record);
    entry = record;
    return 1;
}

// The result tells whether the record was in the list, so a record found in the index alone gives
// 0 even though its entry is dropped. The released flag is written only when a record was actually
// released, so callers should set it beforehand.
int ResourceController::DeRegisterFocusable(Focusable* record, int* released, int force)
{
    ResourceControllerImpl& d = *m_pImpl;
    if (!record)
        return 0;
    const QString guid = record->GetGUID();
    auto it = d.m_mGUIDIndex.constFind(guid);
    if (it == d.m_mGUIDIndex.constEnd() || it.value() != record) {
        // A record whose GUID changed while registered is indexed under the GUID it was
        // registered with: that entry goes, or a later look-up would return it freed.
        for (auto own = d.m_mGUIDIndex.constBegin(); own != d.m_mGUIDIndex.constEnd(); ++own) {
            if (own.value() == record) {
                it = own;
                break;
            }
        }
    }
    const bool indexed = it != d.m_mGUIDIndex.constEnd();
    if (!indexed && !force)
        return 0;
    Focusable* indexedRecord = indexed ? it.value() : nullptr;
    const qsizetype position = d.m_aFocusables.indexOf(record);
    Focusable* holder = position >= 0 ? record : indexedRecord;
    // Only the first occurrence goes; a record appended more than once through listOnly stays in
    // the list for the rest.
    if (position >= 0)
        d.m_aFocusables.removeAt(position);
    if (indexed)
        d.m_mGUIDIndex.erase(it);
    if (holder) {
        const int deleted = holder->ReleaseHeader(d.m_iID);
        if (released)
            *released = deleted ? 1 : 0;
    }
    return position >= 0 ? 1 : 0;
}

// With a count of 2, the first call leaves 1 and returns 0, and the second reaches 0 and returns
// 1. On a controller with a thread, a later call finds 0 and returns 1 without posting a second
// quit message.
int ResourceController::Release(int*)
{
    ResourceControllerImpl& d = *m_pImpl;
    {
        // The guard's scope must end before the delete below, because the lock is part of the
        // object being destroyed.
        RecursiveLockGuard guard(d.m_csLock);
        if (d.m_iReferences == 0)
            return 1;
        --d.m_iReferences;
        if (d.m_iReferences > 0)
            return 0;
    }
    if (ControllerThread* thread = d.m_pThread) {
        // The thread disposes of its controller when its loop has ended.
        thread->PostThreadMessage(WM_QUIT);
        return 1;
    }
    delete this;
    return 1;
}

void ResourceController::Reserve()
{
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    ++m_pImpl->m_iReferences;
}

void ResourceController::UpdateMsg(_struct_RESCTRLNOTIFMSG*) { }

void ResourceController::DeleteMsg(_struct_RESCTRLNOTIFMSG*) { }

int ResourceController::InsertMsg(_struct_RESCTRLNOTIFMSG*)
{
    return 0;
}

void ResourceController::UpdateFocusable(Focusable*, int) { }

void ResourceController::DeleteFocusable(Focusable* record, int notify)
{
    DeRegisterFocusable(record, nullptr, 0);
    if (notify)
        GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_NODE_DELETED, PVNK_DELETED, record);
}

int ResourceController::AddFocusable(Focusable* record)
{
    RegisterFocusable(record, 0, 0);
    GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_NODE_ADDED, PVNK_ADDED, record);
    return 1;
}

void ResourceController::RefreshFocusables(Focusable*, QList<Focusable*>*) { }

void ResourceController::SuspendFocusable(Focusable*) { }

void ResourceController::AwakeFocusable(Focusable*) { }

// Without scan the answer comes from the index, under the GUID a record was entered with. With
// scan the current GUID of each listed record is compared in order, which is slower but also finds
// list-only records and those whose GUID has changed since.
Focusable* ResourceController::CheckFocusable(const QString& guid, int scan)
{
    if (!scan)
        return m_pImpl->m_mGUIDIndex.value(guid, nullptr);
    for (Focusable* record : std::as_const(m_pImpl->m_aFocusables)) {
        if (record->GetGUID() == guid)
            return record;
    }
    return nullptr;
}

Focusable* ResourceController::GetFocusable_wID(int)
{
    return nullptr;
}

// Adds the record to the index alone, under the GUID the record itself reports; the list stays as
// it is.
int ResourceController::AddExternalGUID(const QString& guid, Focusable* record)
{
    if (guid.isEmpty() || !record)
        return 0;
    const QString own = record->GetGUID();
    if (m_pImpl->m_mGUIDIndex.contains(own))
        return 0;
    m_pImpl->m_mGUIDIndex.insert(own, record);
    return 1;
}

void ResourceController::OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG*) { }

void ResourceController::UpdateParentResourceCtrl(_struct_RESCTRLNOTIFMSG* message)
{
    if (!message || !GlobalResourceCtrl::IsGlobalResourceValid())
        return;
    // The id is overwritten at each level that passes the message on, so a parent sees its direct
    // child here and not the controller where the change began.
    message->m_nResourceCtrlID = m_pImpl->m_iID;
    if (m_pImpl->m_pParent)
        m_pImpl->m_pParent->OnUpdateResourceCtrl(message);
}

void ResourceController::LoadResources(const QString&) { }

void ResourceController::LateLoadResource(const QString&) { }

void ResourceController::CloseResourceCtrl()
{
    m_pImpl->m_bClosed = 1;
}

void ResourceController::StartClosingResourceCtrl()
{
    m_pImpl->m_bClosed = 1;
}

int ResourceController::IsResourceCtrlClosed()
{
    return m_pImpl->m_bClosed;
}

void ResourceController::PerformMaintenance(int) { }

int ResourceController::GetIntStatistic(int)
{
    return 0;
}

void ResourceController::LockResource()
{
    m_pImpl->m_csLock.lock();
}

void ResourceController::UnLockResource()
{
    m_pImpl->m_csLock.unlock();
}

// Appends to whatever the caller's list already holds. Each record is reserved before it is handed
// over, so the receiver owes a matching release for each. The filter is not consulted in this
// default.
void ResourceController::GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter*)
{
    if (!records)
        return;
    for (Focusable* record : std::as_const(m_pImpl->m_aFocusables)) {
        record->Reserve();
        records->append(record);
    }
}

void ResourceController::GetNewFocusables_wFilter(QList<Focusable*>* records, ContentFilter*)
{
    if (!records)
        return;
    for (Focusable* record : std::as_const(m_pImpl->m_aFocusables)) {
        // Each status bit counts only for its own kind of record: unread for posts, new for tree
        // items.
        const bool unreadPost
            = record->IsPostFocusable() && (record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD);
        const bool newNode = record->IsTreeItemFocusable()
            && (record->GetFocusableStatus() & FOCUSABLE_STATUS_TREE_NEW);
        if (!unreadPost && !newNode)
            continue;
        record->Reserve();
        records->append(record);
    }
}

int ResourceController::GetResourceControllerID()
{
    return m_pImpl->m_iID;
}

void ResourceController::SetResourceControllerID(int id)
{
    // The id is kept in 16 bits, so it has to lie within -32768 to 32767; 40000 would be stored as
    // -25536.
    m_pImpl->m_iID = qint16(id);
}

QString ResourceController::GetAvailableGUID()
{
    ResourceControllerImpl& d = *m_pImpl;
    RecursiveLockGuard guard(d.m_csLock);
    if (!d.m_bReuseNumbers) {
        // With id 3, no number used yet and a first valid number of 100, the counter is set to 100
        // and then raised, giving R3_G101 and next R3_G102.
        if (d.m_nLastUsedGUID <= -1)
            d.m_nLastUsedGUID = d.m_nFirstValidGUID;
        ++d.m_nLastUsedGUID;
        return QString::asprintf("R%d_G%d", int(d.m_iID), d.m_nLastUsedGUID);
    }
    // A changed first valid number makes the remembered scan start meaningless, so the search
    // begins again at the new base.
    if (d.m_nReuseScanBase != d.m_nFirstValidGUID) {
        d.m_nReuseScanBase = d.m_nFirstValidGUID;
        d.m_nReuseScanFrom = d.m_nFirstValidGUID;
    }
    // With base 0 and 0, 1 and 3 in use, this call returns number 2 and the next one 4.
    for (int number = d.m_nReuseScanFrom; number < RC_GUID_NUMBER_BOUND; ++number) {
        if (d.m_aUsedGUIDNumbers.contains(number))
            continue;
        d.m_aUsedGUIDNumbers.insert(number);
        d.m_nReuseScanFrom = number + 1;
        return QString::asprintf("R%d_G%d", int(d.m_iID), number);
    }
    // Once the range is used up, later calls skip the loop and return an empty text at once, until
    // the base changes.
    d.m_nReuseScanFrom = RC_GUID_NUMBER_BOUND;
    return QString();
}

void ResourceController::MarkGUIDNumberUsed(int number)
{
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    m_pImpl->m_aUsedGUIDNumbers.insert(number);
}

// The pointer also selects how Release ends the controller: with null it deletes itself.
void ResourceController::SetThreadResource(ControllerThread* thread)
{
    m_pImpl->m_pThread = thread;
}

ControllerThread* ResourceController::GetResourceThread() const
{
    return m_pImpl->m_pThread;
}

int ResourceController::GetResourceControllerType() const
{
    return m_pImpl->m_iType;
}

void ResourceController::SetResourceControllerType(int type)
{
    m_pImpl->m_iType = qint16(type);
}

int ResourceController::IsRCReserved() const
{
    return m_pImpl->m_iType == RCTYPE_FIXED ? 1 : 0;
}

void ResourceController::SetParentResourceCtrl(ResourceController* parent)
{
    // No reference is taken, so the parent has to outlive its use in UpdateParentResourceCtrl or
    // be reset to null first.
    m_pImpl->m_pParent = parent;
}

ResourceController* ResourceController::GetParentResourceCtrl() const
{
    return m_pImpl->m_pParent;
}

void ResourceController::SetParentGUID(const QString& guid)
{
    m_pImpl->m_sParentGUID = guid;
}

QString ResourceController::GetParentGUID() const
{
    return m_pImpl->m_sParentGUID;
}

void ResourceController::SetRunningPath(const QString& path)
{
    m_pImpl->m_sRunningPath = path;
}

QString ResourceController::GetRunningPath() const
{
    return m_pImpl->m_sRunningPath;
}

void ResourceController::SetRunningFile(const QString& file)
{
    m_pImpl->m_sRunningFile = file;
}

QString ResourceController::GetRunningFile() const
{
    return m_pImpl->m_sRunningFile;
}

QString ResourceController::GetDBName() const
{
    return QString();
}

// With 10 records in both views, a count of 100 and a room of 20, the list gets space for 130 and
// the index for 110.
void ResourceController::ReserveFocusables(qsizetype count, qsizetype room)
{
    m_pImpl->m_aFocusables.reserve(m_pImpl->m_aFocusables.size() + count + room);
    m_pImpl->m_mGUIDIndex.reserve(m_pImpl->m_mGUIDIndex.size() + count);
}

QList<Focusable*>& ResourceController::GetFocusables()
{
    if (!GetLoadStatus(1))
        LateLoadResource(QString());
    return m_pImpl->m_aFocusables;
}

QList<Focusable*>* ResourceController::GetFocusablesPtr()
{
    LockResource();
    const int loaded = GetLoadStatus(1);
    UnLockResource();
    // The load runs after this method has given up the lock. The pointer returned below refers to
    // the live list and is not protected by the lock either.
    if (!loaded)
        LateLoadResource(QString());
    return &m_pImpl->m_aFocusables;
}

void ResourceController::SetFirstValidIDForGUID(int number)
{
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    m_pImpl->m_nFirstValidGUID = number;
}

int ResourceController::GetFirstValidIDForGUID() const
{
    return m_pImpl->m_nFirstValidGUID;
}

// After 41 the next incremental number is 42. A value of -1 or less makes generation start again
// from the first valid number.
void ResourceController::UpdateLastUsedGUID(int number)
{
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    m_pImpl->m_nLastUsedGUID = number;
}

int ResourceController::GetLastUsedGUID() const
{
    return m_pImpl->m_nLastUsedGUID;
}

// Choose the mode before records are registered: numbers handed out or registered in incremental
// mode are not noted as used, so a later search for free numbers could return them again.
void ResourceController::UseIncrementalIDs(int incremental)
{
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    m_pImpl->m_bReuseNumbers = incremental ? 0 : 1;
}

void _struct_CALDAYINFO::UpdateCalDayInfo(const _struct_CALDAYINFO* other, int)
{
    // Records that come with two zero counts are not merged.
    if (!other || (other->m_iFirstCount == 0 && other->m_iSecondCount == 0))
        return;
    m_iFirstCount = qint16(m_iFirstCount + other->m_iFirstCount);
    m_iSecondCount = qint16(m_iSecondCount + other->m_iSecondCount);
    // One negative count is enough to mark a removal. Counts of 5 and 2 merged with -2 and 0
    // become 3 and 2, and the other's records are taken out of this list.
    if (other->m_iFirstCount >= 0 && other->m_iSecondCount >= 0) {
        m_aFocusables.append(other->m_aFocusables);
        return;
    }
    // Takes out one occurrence per record given; a record that is not in the list is passed over.
    for (Focusable* record : other->m_aFocusables)
        m_aFocusables.removeOne(record);
}
