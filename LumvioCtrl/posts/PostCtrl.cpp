#include "posts/PostCtrl.h"

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/OutlineItem.h"
#include "items/PodcastItem.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {
// Store files take no notice of this number.
constexpr int StoreFileUnused = 20;
constexpr int AdaptiveSubTables = 1;
// Change kinds and flags of change records.
constexpr int ChangeInsert = 1;
constexpr int ChangeLoaded = 0x100;
constexpr int FlagNoUnreadReport = 0x10;
constexpr int FlagReplace = 0x20;
constexpr int FlagCopyOrMove = 0x80;
// GUID cache states.
constexpr int CacheSeen = 1;
// Generated GUIDs: "PODCAST_<store>_<time>_<number below this>".
constexpr int GeneratedNumberBound = 100000;

bool IsPost(int relation)
{
    return relation == RELATION_RSSPOST || relation == RELATION_ATOMPOST;
}

bool IsStoredKind(int relation)
{
    return relation == RELATION_EPISODE || relation == RELATION_LINK || relation == RELATION_OUTLINE
        || relation == RELATION_ITUNESTRACK;
}

// The key under which a record is found by the feed's own item id.
QString PostKey(Focusable* record)
{
    return record->GetFocusableRelation() == RELATION_OUTLINE
        ? record->GetGUID()
        : record->GetFieldString(PODCAST_POSTGUID, 0);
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
            if (!DeRegisterFocusable(record, nullptr, m_bListOnly))
                records.removeFirst();
        }
    }
    UnLockResource();
    if (m_pDB)
        GlobalResourceCtrl::DeRegisterDBCtrl(m_pDB);
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
}

int PostCtrl::IsOwnerBin(int id)
{
    return m_pOwnerItem && m_pOwnerItem->GetFocusableID() == id ? 1 : 0;
}

Focusable* PostCtrl::GenerateFocusable(int relation)
{
    if (relation == RELATION_EPISODE)
        return new PodcastItem(nullptr);
    if (relation == RELATION_OUTLINE)
        return new OutlineItem(nullptr);
    return nullptr;
}

// ---- record file -----------------------------------------------------------------------------

void PostCtrl::LoadDB()
{
    if (!GlobalResourceCtrl::IsGlobalResourceValid() || m_pDB || !m_bHasDatabase)
        return;
    // A store without a folder keeps its records in memory rather than at the root.
    if (GetRunningPath().isEmpty() || GetRunningFile().isEmpty())
        return;
    auto* database
        = new ABrixDB(GetRunningPath(), GetRunningFile(), StoreFileUnused, AdaptiveSubTables);
    if (!GlobalResourceCtrl::RegisterDBCtrl(database, this)) {
        delete database;
        return;
    }
    m_pDB = database;
    m_iIndexerID = database->GetDBID();
}

void PostCtrl::ReportStoreError()
{
    if (m_pOwnerItem && m_pDB)
        m_pOwnerItem->InsertErrorMsg(m_pDB->GetLastDBErrorMsgCode(), QString());
}

void PostCtrl::LateLoadResource(const QString& name)
{
    LoadResources(name);
}

void PostCtrl::LoadResources(const QString& name)
{
    LockResource();
    if (GetLoadStatus(0) || !GlobalResourceCtrl::IsGlobalResourceValid()) {
        UnLockResource();
        return;
    }
    if (!name.isEmpty())
        SetRunningFile(name);
    LoadDB();
    if (!m_pDB) {
        UnLockResource();
        return;
    }
    SetLoaded(1);
    DBTaskItem task;
    for (int field : { int(FIELD_GUID), int(FIELD_STATUS), int(PODCAST_POSTGUID) })
        task.DefineFieldTaskType(field, DBTaskItem::TASK_READ);
    int unread = 0;
    while (GlobalResourceCtrl::IsGlobalResourceValid()) {
        const int slotBefore = task.m_iSlotIndex;
        auto* scratch = new Focusable(-1, nullptr);
        if (!m_pDB->readFocusableSlot(scratch, nullptr, &task)) {
            delete scratch;
            // A damaged record is skipped; a search that stands still ends the load.
            if (m_pDB->GetLastDBErrorMsgCode() == ABrixDB::DBERR_READ
                && task.m_iSlotIndex != slotBefore)
                continue;
            break;
        }
        Focusable* record = scratch;
        if (Focusable* typed = GenerateFocusable(scratch->GetFocusableRelation())) {
            typed->MoveFocusableImpl(scratch);
            delete scratch;
            record = typed;
        } else if (scratch->GetFocusableRelation() == RELATION_LINK) {
            auto* link = new FocusableLink(nullptr, 1);
            link->SetFocusableLink(scratch);
            link->SetDB(m_pDB);
            delete scratch;
            record = link;
        }
        if (!record->PreLoading()) {
            delete record;
            continue;
        }
        AdoptLoadedRecord(record, &unread);
    }
    if (GlobalResourceCtrl::IsGlobalResourceValid()) {
        _struct_RESCTRLNOTIFMSG loaded;
        loaded.m_iChangeKind = ChangeLoaded;
        UpdateParentResourceCtrl(&loaded);
    }
    if (m_pOwnerItem && m_pOwnerItem->GetUnreadPostCount() != unread) {
        m_pOwnerItem->SetUnreadPostCount(unread);
        m_pOwnerItem->SaveFocusable();
        m_pOwnerItem->UpdateItem(1);
        m_pOwnerItem->BroadCastTreeItemUpdate(nullptr);
    }
    UpdateGUIDCache(0);
    UnLockResource();
}

bool PostCtrl::AdoptLoadedRecord(Focusable* record, int* unread)
{
    int status = record->GetFocusableStatus();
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
    status = record->GetFocusableStatus();
    // Registered first: a record whose GUID is taken is dropped and not counted.
    if (!RegisterFocusable(record, m_bListOnly, 0)) {
        delete record;
        return false;
    }
    record->Reserve();
    if ((status & FOCUSABLE_STATUS_UNREAD) || IsOwnerBin(BIN_TRASH))
        ++*unread;
    MapPost(record);
    if (dirty)
        record->SaveFocusable();
    return true;
}

void PostCtrl::MapPost(Focusable* record)
{
    const QString key = PostKey(record);
    if (key.isEmpty())
        return;
    m_mPostsByPostGUID.insert(key, record);
    DoesGUIDExist(key, 2);
}

// ---- lookups ------------------------------------------------------------------------------------

Focusable* PostCtrl::CheckFocusable(const QString& guid, int scan)
{
    if (!GetLoadStatus(0))
        LoadResources(QString());
    return ResourceController::CheckFocusable(guid, scan | m_bListOnly);
}

void PostCtrl::GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter)
{
    if (!records)
        return;
    if (!GetLoadStatus(0))
        LoadResources(QString());
    const QList<Focusable*> snapshot = GetFocusables();
    for (Focusable* record : snapshot) {
        if (!record)
            continue;
        if (filter) {
            if (filter->CheckFocusable(record, 1))
                records->append(record);
            continue;
        }
        if (!record->IsFullyLoaded(1))
            record->LoadFocusable(nullptr, 1);
        records->append(record);
    }
}

int PostCtrl::GetTotalPostCount()
{
    return int(GetFocusables().size());
}

int PostCtrl::GetPostCountInHighlights()
{
    return int(m_aHighlights.size());
}

void PostCtrl::GetPostsInHighlights(QList<Focusable*>* records, int clear, int)
{
    if (!records)
        return;
    for (Focusable* record : std::as_const(m_aHighlights)) {
        record->Reserve();
        records->append(record);
    }
    if (clear) {
        m_aHighlights.clear();
        m_mHighlightGUIDs.clear();
    }
}

PodcastItem* PostCtrl::IsDownloadedEpisode(const QString& fileName)
{
    if (!m_bDownloadedFilesMapped) {
        m_bDownloadedFilesMapped = 1;
        for (Focusable* record : GetFocusables()) {
            if (record->GetFocusableRelation() != RELATION_EPISODE)
                continue;
            if (!record->IsFullyLoaded(1))
                record->LoadFocusable(nullptr, 1);
            const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
            record->Release(nullptr);
            const qsizetype colon = saved.indexOf(u':');
            if (colon >= 0 && colon + 1 < saved.size())
                m_mDownloadedFiles.insert(saved.mid(colon + 1), record);
        }
    }
    return dynamic_cast<PodcastItem*>(m_mDownloadedFiles.value(fileName, nullptr));
}

int PostCtrl::DoesGUIDExist(const QString& guid, int mark)
{
    if (guid.isEmpty())
        return 0;
    auto known = m_mGUIDCacheStates.find(guid);
    if (known != m_mGUIDCacheStates.end()) {
        known.value() = CacheSeen;
        return 1;
    }
    m_aGUIDCache.append(guid);
    m_mGUIDCacheStates.insert(guid, mark);
    return 0;
}

void PostCtrl::UpdateGUIDCache(int)
{
    // The cache is kept in memory only so far; nothing is written.
}

// ---- inserting --------------------------------------------------------------------------------

QString PostCtrl::GeneratePostGUID()
{
    for (;;) {
        const QString guid
            = QStringLiteral("PODCAST_%1_%2_%3")
                  .arg(GetResourceControllerID())
                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("MM:dd:yyyy:HH:mm:ss")))
                  .arg(QRandomGenerator::global()->bounded(GeneratedNumberBound));
        // Two posts of one second may draw the same number: draw again.
        if (!ResourceController::CheckFocusable(guid, m_bListOnly)
            && !m_mPostsByPostGUID.contains(guid))
            return guid;
    }
}

int PostCtrl::InsertMsg(_struct_RESCTRLNOTIFMSG* message)
{
    if (GlobalResourceCtrl::IsRavlinClosing() || !message || message->m_iChangeKind != ChangeInsert)
        return 0;
    if (!GetLoadStatus(1))
        LoadResources(QString());
    LoadDB();
    const bool trash = IsOwnerBin(BIN_TRASH);
    const bool builtIn = m_pOwnerItem && m_pOwnerItem->GetFocusableID() >= 0
        && m_pOwnerItem->GetFocusableID() <= BIN_MY_IPOD;
    const int flags = message->m_iFlags;
    QList<Focusable*> inserted;
    for (Focusable*& entry : message->m_aFocusables) {
        if (!entry)
            continue;
        if (IsPost(entry->GetFocusableRelation()))
            entry = ConvertToPodcastItem(entry);
        Focusable* record = entry;
        if (!record || !IsStoredKind(record->GetFocusableRelation()))
            continue;
        const bool episode = record->GetFocusableRelation() == RELATION_EPISODE;
        if (episode && m_pOwnerItem && record->GetFieldString(PODCAST_SOURCECHANNEL, 0).isEmpty())
            record->SetValueStr(PODCAST_SOURCECHANNEL, m_pOwnerItem->GetFocusableTitle(), 1);
        if (GlobalResourceCtrl::IsRavlinClosing())
            return 0;
        if (trash)
            record->ReSetFocusableStatus(FOCUSABLE_STATUS_TRASHED, 0);
        if (record->GetGUID().isEmpty())
            record->SetGUID(GeneratePostGUID());
        if (episode && record->GetFieldString(PODCAST_POSTGUID, 0).isEmpty()) {
            record->SetValueStr(PODCAST_POSTGUID, record->GetGUID(), 1);
            record->SetGUID(GeneratePostGUID());
        }
        if (!RegisterFocusable(record, m_bListOnly, (flags & FlagReplace) ? 1 : 0))
            continue;
        record->Reserve();
        MapPost(record);
        if (!builtIn && !(flags & FlagCopyOrMove)) {
            m_aHighlights.append(record);
            m_mHighlightGUIDs.insert(record->GetGUID(), record);
        }
        if ((record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD) || trash)
            ++message->m_iUnreadAdded;
        inserted.append(record);
    }
    if (GlobalResourceCtrl::IsRavlinClosing())
        return 1;
    if (!inserted.isEmpty() && m_pDB) {
        DBTaskItem all;
        all.m_bAllFields = 1;
        if (!m_pDB->writeFocusablesSlot(&inserted, nullptr, &all))
            ReportStoreError();
    }
    if (message->m_iUnreadAdded > 0 && !(flags & FlagNoUnreadReport))
        UpdateParentResourceCtrl(message);
    GlobalResourceCtrl::SendRC2PanelMessage_Multi(this,
        (flags & FlagCopyOrMove) ? PVNM_ITEM_INSERTED : PVNM_ITEM_ADDED, PVNK_ADDED, &inserted);
    return 1;
}

PodcastItem* PostCtrl::ConvertToPodcastItem(Focusable* post)
{
    if (!post || !IsPost(post->GetFocusableRelation()))
        return nullptr;
    if (post->GetFieldString(POST_ENCLOSURE, 0).isEmpty()) {
        const QString guid = post->GetGUID();
        const QString link = post->GetPostLink();
        if (IsPodcastFileURL(guid))
            post->SetValueStr(POST_ENCLOSURE, guid, 1);
        else if (IsPodcastFileURL(link))
            post->SetValueStr(POST_ENCLOSURE, link, 1);
    }
    auto* episode = new PodcastItem(nullptr);
    episode->ConvertPost(post);
    episode->ReSetFocusableStatus(EPISODE_STATUS_NEW, 0);
    // The episode takes the post's place, with the hold its caller had on the post.
    if (post->IsInUse())
        episode->Reserve();
    delete post;
    return episode;
}
