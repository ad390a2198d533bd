#include "posts/PostCtrl.h"

#include "controller/ControllerCommands.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/MemoryHeap.h"
#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/PeriodicUpdateManager.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/OutlineItem.h"
#include "items/PodcastItem.h"
#include "posts/GUIDCacheFile.h"
#include "posts/PostConstants.h"
#include "posts/PostStoreServices.h"
#include "posts/SearchCtrl.h"
#include "utilities/Utility.h"

#include <QFile>

#include <utility>

int PostCtrl::m_iCalendarReleaseTimeout = POSTMAINT_CALENDAR_SECONDS;

namespace {
// Room a load leaves in the record list for the posts of the refreshes after it.
constexpr int RefreshRoom = 64;

// The key under which a record is found by the feed's own item id.
QString PostKey(Focusable* record)
{
    return record->GetFocusableRelation() == RELATION_OUTLINE
        ? record->GetGUID()
        : record->GetFieldString(PODCAST_POSTGUID, 0);
}

// A loaded episode's feed GUID is nearly always an entry of the store's GUID cache, which
// the episode keeps (AdoptLoadedRecord): read as the entry's text, it is never made twice.
class CacheEntryTexts final : public DBTextSource {
public:
    CacheEntryTexts(const int& loaded, const GUIDCacheIndex& index, const QStringList& entries)
        : m_bLoaded(loaded)
        , m_Index(index)
        , m_aEntries(entries)
    {
    }
    QString Shared(int position, const QString& decoded) override
    {
        if (position != PODCAST_POSTGUID || !m_bLoaded)
            return QString();
        // The posts mostly follow each other as their entries do.
        const qsizetype at = m_Index.Find(decoded, m_iNext);
        if (at < 0)
            return QString();
        m_iNext = at + 1;
        return m_aEntries.at(at);
    }

private:
    const int& m_bLoaded;
    const GUIDCacheIndex& m_Index;
    const QStringList& m_aEntries;
    qsizetype m_iNext = 0;
};

// A feed GUID that was the raw enclosure text ("address|length|type") is also found by
// its address, in lower case.
QString EnclosureKey(const QString& postKey)
{
    const qsizetype bar = postKey.indexOf(u'|');
    return bar < 0 ? QString() : postKey.left(bar).toLower();
}
}

PostCtrl::PostCtrl(ResourceController* parent)
{
    SetResourceControllerType(RCTYPE_POST_STORE);
    SetParentResourceCtrl(parent);
    if (parent)
        SetRunningPath(parent->GetRunningPath());
}

PostCtrl::~PostCtrl()
{
    LockResource();
    if (GetLoadStatus(1)) {
        QList<Focusable*>& records = GetFocusables();
        while (!records.isEmpty()) {
            Focusable* record = records.first();
            record->Release(nullptr);
            // Forced, so that a record the index lost still gives back the store's hold.
            if (!DeRegisterFocusable(record, nullptr, 1))
                records.removeFirst();
        }
    }
    UnLockResource();
    // A store freed without closing (its bin deleted) must not stay searchable.
    SearchCtrl::ForgetIndexer(this);
    if (m_pDB)
        GlobalResourceCtrl::DeRegisterDBCtrl(m_pDB);
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
}

bool PostCtrl::IsOwnerBin(int id)
{
    return m_pOwnerItem && m_pOwnerItem->GetFocusableID() == id;
}

int PostCtrl::OwnerTreeType()
{
    return m_pOwnerItem ? m_pOwnerItem->GetTreeItemType() : -1;
}

Focusable* PostCtrl::GenerateFocusable(int relation)
{
    if (relation == RELATION_EPISODE)
        return new PodcastItem(nullptr);
    if (relation == RELATION_OUTLINE)
        return new OutlineItem(nullptr);
    return nullptr;
}

int PostCtrl::DeRegisterLocked(Focusable* record, int* released)
{
    StoreLock lock(this);
    return DeRegisterFocusable(record, released, m_bListOnly);
}

bool PostCtrl::HoldsRecord(Focusable* record)
{
    StoreLock lock(this);
    return GetFocusables().contains(record);
}

void PostCtrl::SaveLink(FocusableLink* link)
{
    if (!m_pDB)
        return;
    link->ChangeItemChangeStatus(FIELD_GUID, 1);
    if (!m_pDB->writeFocusableSlot(link, nullptr, nullptr))
        ReportStoreError();
}

QList<Focusable*> PostCtrl::SnapshotRecords()
{
    EnsureLoaded();
    StoreLock lock(this);
    return GetFocusables();
}

void PostCtrl::EnsureLoaded()
{
    if (!GetLoadStatus(1))
        LoadResources(QString());
}

void PostCtrl::SetResourceControllerID(int id)
{
    ResourceController::SetResourceControllerID(id);
    PeriodicUpdateManager::AddMaintenanceRCItem(this, POSTMAINT_MINUTE_SECONDS, POSTMAINT_MINUTE);
    PeriodicUpdateManager::AddMaintenanceRCItem(
        this, m_iCalendarReleaseTimeout, POSTMAINT_CALENDAR);
}

int PostCtrl::GetIndexerID()
{
    return m_iIndexerID;
}

// ---- record file -----------------------------------------------------------------------------

void PostCtrl::OpenDatabase()
{
    StoreLock lock(this);
    if (m_pDB || !m_bHasDatabase)
        return;
    // A store without a folder keeps its records in memory rather than at the root.
    if (GetRunningPath().isEmpty() || GetRunningFile().isEmpty())
        return;
    auto* database = new ABrixDB(
        GetRunningPath(), GetRunningFile(), POSTSTORE_FILE_UNUSED, POSTSTORE_ADAPTIVE);
    if (!GlobalResourceCtrl::RegisterDBCtrl(database, this)) {
        delete database;
        return;
    }
    m_pDB = database;
    m_iIndexerID = database->GetDBID();
}

void PostCtrl::LoadDB()
{
    if (!GlobalResourceCtrl::IsGlobalResourceValid())
        return;
    OpenDatabase();
    if (m_pDB)
        SearchCtrl::RegisterIndexer(m_iIndexerID, this);
}

void PostCtrl::ReportStoreError()
{
    if (m_pOwnerItem && m_pDB)
        m_pOwnerItem->InsertErrorMsg(m_pDB->GetLastDBErrorMsgCode(), QString());
}

// ---- loading ----------------------------------------------------------------------------------

void PostCtrl::LateLoadResource(const QString& name)
{
    LoadResources(name);
}

void PostCtrl::LoadResources(const QString& name)
{
    int unread = 0;
    bool opened = false;
    {
        StoreLock lock(this);
        if (GetLoadStatus(0) || !GlobalResourceCtrl::IsGlobalResourceValid())
            return;
        if (!name.isEmpty())
            SetRunningFile(name);
        if (!m_pDB) {
            OpenDatabase();
            opened = m_pDB != nullptr;
        }
        if (!m_pDB)
            return;
        SetLoaded(1);
        // Nearly all the load allocates stays: the heap it grows is backed as it grows.
        const HeapGrowthBacking backing;
        m_bBulkChannel = OwnerTreeType() == TREETYPE_BULK_CHANNEL ? 1 : 0;
        DBTaskItem task;
        for (int field : { int(FIELD_GUID), int(FIELD_STATUS), int(PODCAST_POSTGUID) })
            task.DefineFieldTaskType(field, DBTaskItem::TASK_READ);
        m_bKeepGUIDCacheFile = true;
        CacheEntryTexts entryTexts(m_bGUIDCacheLoaded, m_mGUIDCacheStates, m_aGUIDCache);
        task.m_pTextSource = &entryTexts;
        // One open around the walk instead of one per record: when it succeeds the reads
        // leave the file's open count alone (a failed one leaves each read to open the
        // file and report as always).
        task.m_bFileHeld = m_pDB->openDB(0) == 0;
        // The list, the GUID index and the GUID cache (which also finds the posts by feed
        // GUID) are sized once for the records to come. The hash for the records alone: a
        // hash keeps its fill at most half, so that size already leaves a refresh room in
        // most stores, and each entry more asked for may double a table that then stays
        // three quarters empty.
        const int records = m_pDB->GetHeadSlotCount();
        ReserveFocusables(records, RefreshRoom);
        m_iGUIDCacheExpected = records;
        // Each slot is read into the scratch record. A kind with a class of its own takes
        // the values over and gives its own empty state to the scratch for the next slot
        // (through the spare, which has none), so a record is made once.
        Focusable* scratch = nullptr;
        Focusable spare(RELATION_LINK, nullptr);
        while (GlobalResourceCtrl::IsGlobalResourceValid()) {
            HeapGrowthBacking::Poll();
            const int slotBefore = task.m_iSlotIndex;
            if (!scratch)
                scratch = new Focusable(-1, nullptr);
            if (!m_pDB->readFocusableSlot(scratch, nullptr, &task)) {
                delete std::exchange(scratch, nullptr);
                // A damaged record is skipped; a search that stands still ends the load.
                if (m_pDB->GetLastDBErrorMsgCode() == ABrixDB::DBERR_READ
                    && task.m_iSlotIndex != slotBefore)
                    continue;
                break;
            }
            Focusable* record = scratch;
            bool own = true;
            if (Focusable* typed = GenerateFocusable(scratch->GetFocusableRelation())) {
                spare.MoveFocusableImpl(typed);
                typed->MoveFocusableImpl(scratch);
                scratch->MoveFocusableImpl(&spare);
                scratch->SetFocusableRelation(-1);
                record = typed;
            } else if (scratch->GetFocusableRelation() == RELATION_LINK) {
                auto* link = new FocusableLink(nullptr, 1);
                link->SetFocusableLink(scratch);
                link->SetDB(m_pDB);
                delete std::exchange(scratch, nullptr);
                record = link;
                own = false;
            } else {
                scratch = nullptr;
            }
            if (!record->PreLoading()) {
                delete record;
                continue;
            }
            AdoptLoadedRecord(record, own, &unread);
        }
        delete scratch;
        m_pDB->closeDB();
        UpdateGUIDCache(0);
        m_bKeepGUIDCacheFile = false;
        m_aGUIDCacheFile = QByteArray();
    }
    // The search controller, parent and owner hear of the load outside the lock: they
    // take locks of their own, and their panels run now.
    if (opened)
        SearchCtrl::RegisterIndexer(m_iIndexerID, this);
    if (GlobalResourceCtrl::IsGlobalResourceValid()) {
        _struct_RESCTRLNOTIFMSG loaded;
        loaded.m_iChangeKind = POSTCHANGE_LOADED;
        UpdateParentResourceCtrl(&loaded);
    }
    if (m_pOwnerItem && m_pOwnerItem->GetUnreadPostCount() != unread) {
        m_pOwnerItem->SetUnreadPostCount(unread);
        m_pOwnerItem->SaveFocusable();
        m_pOwnerItem->UpdateItem(1);
        m_pOwnerItem->BroadCastTreeItemUpdate(nullptr);
    }
}

bool PostCtrl::AdoptLoadedRecord(Focusable* record, bool own, int* unread)
{
    // A record of the store's own kinds, just read, is seen by no other thread until it is
    // registered: its status is read and its reservation taken without its locks. A link
    // asks its target, which another store may have made visible already.
    const auto statusOf = [own](Focusable* loaded) {
        return own ? loaded->GetUnsharedStatus() : loaded->GetFocusableStatus();
    };
    int status = statusOf(record);
    bool dirty = false;
    if (record->GetFocusableRelation() == RELATION_EPISODE
        && (status & FOCUSABLE_STATUS_DOWNLOADING)) {
        record->ReSetFocusableStatus(FOCUSABLE_STATUS_STOPPED, FOCUSABLE_STATUS_DOWNLOADING);
        dirty = true;
    }
    if (status & (EPISODE_STATUS_NEW | EPISODE_STATUS_WEB_PAGE)) {
        record->ReSetFocusableStatus(0, EPISODE_STATUS_NEW | EPISODE_STATUS_WEB_PAGE);
        dirty = true;
    }
    if (record->GetFocusableRelation() == RELATION_EPISODE
        && PostStoreServices::Get()->IsThisFirstUpdateRun()) {
        record->SetValueDate(PODCAST_LOCALPUBDATE, OleDateTime::Invalid(), 1);
        record->SetValueInt(PODCAST_FIELD9, 0, 1);
        dirty = true;
    }
    status = statusOf(record);
    if (own)
        record->ReserveUnshared();
    // Registered first: a record whose GUID is taken is dropped and not counted.
    if (!RegisterFocusable(record, m_bListOnly, 0)) {
        delete record;
        return false;
    }
    if (!own)
        record->Reserve();
    if ((status & FOCUSABLE_STATUS_UNREAD) || IsOwnerBin(BIN_TRASH))
        ++*unread;
    const QString postKey = PostKey(record);
    const QString key = EnterOwnGUID(postKey);
    if (!key.isEmpty()) {
        // The episode holds the cache's copy of its feed GUID, not a second one of its own
        // (it was mostly read as that copy already).
        if (record->GetFocusableRelation() == RELATION_EPISODE
            && (postKey.constData() != key.constData() || postKey.size() != key.size()))
            record->SetValue_wStr(PODCAST_POSTGUID, FIELD_STRING, key);
        MapPostHeld(record, key);
    }
    if (dirty && !record->SaveFocusable())
        ReportStoreError();
    return true;
}

QString PostCtrl::MapPost(Focusable* record)
{
    const QString key = PostKey(record);
    if (!key.isEmpty())
        MapPost(record, key);
    return key;
}

void PostCtrl::MapPost(Focusable* record, const QString& key)
{
    StoreLock lock(this);
    MapPostHeld(record, key);
}

void PostCtrl::MapPostHeld(Focusable* record, const QString& key)
{
    m_mPostsByPostGUID.insert(key, record);
    const QString enclosure = EnclosureKey(key);
    if (!enclosure.isEmpty())
        m_mPostsByEnclosureKey.insert(enclosure, record);
}

void PostCtrl::UnmapPost(Focusable* record)
{
    const QString key = PostKey(record);
    // A link found on the post's page is entered under its own address.
    const QString found = record->GetFieldString(POST_ENCLOSURE, 0).toLower();
    StoreLock lock(this);
    // Another record may have taken the key since; only this record's entries go.
    if (!key.isEmpty())
        m_mPostsByPostGUID.Erase(key, record);
    for (const QString& enclosure : { EnclosureKey(key), found }) {
        auto enclosures = m_mPostsByEnclosureKey.find(enclosure);
        if (!enclosure.isEmpty() && enclosures != m_mPostsByEnclosureKey.end()
            && enclosures.value() == record)
            m_mPostsByEnclosureKey.erase(enclosures);
    }
}

void PostCtrl::SetFoundEnclosure(Focusable* record, const QString& address)
{
    StoreLock lock(this);
    record->SetValueStr(POST_ENCLOSURE, address, 1);
    // A feed item that later names the same file by its raw enclosure text is this post.
    const QString key = address.toLower();
    if (!key.isEmpty() && !m_mPostsByEnclosureKey.contains(key))
        m_mPostsByEnclosureKey.insert(key, record);
}

// ---- lookups and listings ---------------------------------------------------------------------

Focusable* PostCtrl::CheckFocusable(const QString& guid, int scan)
{
    if (!GetLoadStatus(0))
        LoadResources(QString());
    StoreLock lock(this);
    return ResourceController::CheckFocusable(guid, scan | m_bListOnly);
}

Focusable* PostCtrl::PostExist(const QString& postGUID)
{
    EnsureLoaded();
    StoreLock lock(this);
    return m_mPostsByPostGUID.value(postGUID);
}

int PostCtrl::CheckForDuplicate(Focusable* post)
{
    if (!post)
        return 0;
    const QString enclosure = post->GetFieldString(POST_ENCLOSURE, 0);
    const QString guid = post->GetGUID();
    if (!enclosure.isEmpty() && guid == enclosure && enclosure.contains(u'|')) {
        EnsureLoaded();
        StoreLock lock(this);
        if (m_mPostsByEnclosureKey.contains(EnclosureKey(enclosure)))
            return 1;
    }
    return !guid.isEmpty() && PostExist(guid) ? 1 : 0;
}

Focusable* PostCtrl::LoadPost(const QString& guid)
{
    Focusable* record = CheckFocusable(guid, 0);
    if (!record || record->IsFullyLoaded(0) || !record->IsSavable())
        return record;
    if (!m_pDB)
        LoadDB();
    if (!m_pDB)
        return nullptr;
    record->SetDB(m_pDB);
    m_pDB->readFocusableSlot(record, nullptr, nullptr);
    return record;
}

void PostCtrl::LoadPosts(QList<Focusable*>* records)
{
    if (!records)
        return;
    for (Focusable* record : std::as_const(*records)) {
        if (!record || record->IsFocusableDeleted())
            continue;
        if (!record->IsFullyLoaded(1))
            record->LoadFocusable(nullptr, 1);
    }
}

void PostCtrl::GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter)
{
    if (!records)
        return;
    if (!GetLoadStatus(0))
        LoadResources(QString());
    QList<Focusable*> snapshot;
    {
        StoreLock lock(this);
        snapshot = GetFocusables();
        // The records stay held while the walk reads them without the store's lock.
        for (Focusable* record : std::as_const(snapshot)) {
            if (record)
                record->Reserve();
        }
    }
    // No window messages run during the walk: a panel's fill asked for meanwhile would
    // start again inside this one, before its caller has the list.
    for (Focusable* record : std::as_const(snapshot)) {
        if (!record)
            continue;
        if (filter) {
            if (filter->CheckFocusable(record, 1))
                records->append(record);
        } else {
            if (!record->IsFullyLoaded(1))
                record->LoadFocusable(nullptr, 1);
            records->append(record);
        }
        record->Release(nullptr);
    }
}

void PostCtrl::GetNewFocusables_wFilter(QList<Focusable*>* records, ContentFilter*)
{
    if (!records)
        return;
    {
        StoreLock lock(this);
        for (Focusable* record : std::as_const(m_aHighlights)) {
            if (record && !record->IsFocusableDeleted())
                records->append(record);
        }
    }
    LoadPosts(records);
}

int PostCtrl::GetTotalPostCount()
{
    return int(SnapshotRecords().size());
}

// ---- downloaded files and highlights ------------------------------------------------------------

PodcastItem* PostCtrl::IsDownloadedEpisode(const QString& fileName)
{
    bool mapped = false;
    {
        StoreLock lock(this);
        mapped = m_bDownloadedFilesMapped;
    }
    if (!mapped) {
        QHash<QString, Focusable*> files;
        for (Focusable* record : SnapshotRecords()) {
            if (record->GetFocusableRelation() != RELATION_EPISODE)
                continue;
            if (!record->IsFullyLoaded(1))
                record->LoadFocusable(nullptr, 1);
            const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
            const qsizetype colon = saved.indexOf(u':');
            if (colon >= 0 && colon + 1 < saved.size())
                files.insert(saved.mid(colon + 1), record);
            record->Release(nullptr);
        }
        StoreLock lock(this);
        if (!m_bDownloadedFilesMapped) {
            // Names registered while the map was built stay.
            files.insert(m_mDownloadedFiles);
            m_mDownloadedFiles = files;
            m_bDownloadedFilesMapped = 1;
        }
    }
    StoreLock lock(this);
    return dynamic_cast<PodcastItem*>(m_mDownloadedFiles.value(fileName, nullptr));
}

void PostCtrl::RegisterDownloadingFileName(const QString& fileName, Focusable* episode)
{
    if (fileName.isEmpty() || !episode)
        return;
    StoreLock lock(this);
    m_mDownloadedFiles.insert(fileName, episode);
}

void PostCtrl::DeRegisteredDownloadedFile(Focusable* episode)
{
    StoreLock lock(this);
    for (auto it = m_mDownloadedFiles.begin(); it != m_mDownloadedFiles.end(); ++it) {
        if (it.value() == episode) {
            m_mDownloadedFiles.erase(it);
            return;
        }
    }
}

void PostCtrl::ForgetDownloadedFile(Focusable* record)
{
    StoreLock lock(this);
    for (auto it = m_mDownloadedFiles.begin(); it != m_mDownloadedFiles.end();) {
        if (it.value() == record)
            it = m_mDownloadedFiles.erase(it);
        else
            ++it;
    }
}

int PostCtrl::GetPostCountInHighlights()
{
    StoreLock lock(this);
    return int(m_aHighlights.size());
}

bool PostCtrl::RemoveHighlight(Focusable* record)
{
    StoreLock lock(this);
    const bool listed = m_aHighlights.removeOne(record);
    auto it = m_mHighlightGUIDs.find(record->GetGUID());
    if (it != m_mHighlightGUIDs.end() && it.value() == record)
        m_mHighlightGUIDs.erase(it);
    return listed;
}

void PostCtrl::GetPostsInHighlights(QList<Focusable*>* records, int clear, int)
{
    if (!records)
        return;
    StoreLock lock(this);
    for (qsizetype i = 0; i < m_aHighlights.size();) {
        Focusable* record = m_aHighlights[i];
        if (!(record->GetFocusableStatus() & EPISODE_STATUS_NEW)) {
            m_aHighlights.removeAt(i);
            continue;
        }
        record->Reserve();
        records->append(record);
        if (clear <= 0) {
            ++i;
            continue;
        }
        record->ReSetFocusableStatus(0, EPISODE_STATUS_NEW);
        m_aHighlights.removeAt(i);
    }
}

void PostCtrl::ClearNewItems(QList<Focusable*>* records)
{
    bool removed = false;
    {
        StoreLock lock(this);
        for (qsizetype i = 0; i < m_aHighlights.size();) {
            Focusable* record = m_aHighlights[i];
            if (records && !records->contains(record)) {
                ++i;
                continue;
            }
            if (record->GetFocusableStatus() & EPISODE_STATUS_NEW)
                record->ReSetFocusableStatus(0, EPISODE_STATUS_NEW);
            m_mHighlightGUIDs.remove(record->GetGUID());
            m_aHighlights.removeAt(i);
            removed = true;
        }
    }
    if (removed && m_pOwnerItem)
        m_pOwnerItem->BroadCastTreeItemUpdate(nullptr);
}

// ---- deleting the store
// ---------------------------------------------------------------------------

QString PostCtrl::GetGUIDCachePath()
{
    const QString folder = GetRunningPath();
    const QString name = GetRunningFile();
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    return folder + u'/' + QString::fromUtf16(GUIDCACHE_FOLDER) + u'/' + name
        + QString::fromUtf16(GUIDCACHE_EXTENSION);
}

void PostCtrl::CloseResourceCtrl()
{
    if (IsResourceCtrlClosed())
        return;
    PeriodicUpdateManager::RemoveMaintenanceRCItem(this, POSTMAINT_CALENDAR);
    PeriodicUpdateManager::RemoveMaintenanceRCItem(this, POSTMAINT_MINUTE);
    ResourceController::CloseResourceCtrl();

    QList<Focusable*> posts;
    for (Focusable* record : SnapshotRecords()) {
        if (record->GetFocusableRelation() == RELATION_LINK)
            continue;
        record->Reserve();
        posts.append(record);
    }
    if (!m_pDB && m_bHasDatabase)
        OpenDatabase();

    PANELVIEWMESSAGE cancel;
    cancel.m_nCommand = CMD_COM_CANCEL;
    for (Focusable* record : std::as_const(posts)) {
        if (record->GetFocusableStatus() & FOCUSABLE_STATUS_IN_DOWNLOADS)
            cancel.m_aSelection.append(record);
    }
    if (!cancel.m_aSelection.isEmpty())
        GlobalResourceCtrl::InterpretGUICommand(&cancel, nullptr);

    DeleteFocusables(nullptr, &posts, 1, 1);
    for (Focusable* record : std::as_const(posts))
        record->Release(nullptr);

    if (m_pDB)
        SearchCtrl::UnRegisterIndexer(m_iIndexerID);
    if (m_bHasDatabase && m_pDB) {
        GlobalResourceCtrl::DeleteDBCache(m_pDB);
        m_pDB->deleteDB();
    }
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    if (BinItem* owner = m_pOwnerItem) {
        m_pOwnerItem = nullptr;
        owner->ReleaseHeader(GetResourceControllerID());
    }
    const QString cache = GetGUIDCachePath();
    if (!cache.isEmpty())
        GUIDCacheFile::Remove(cache);
}
