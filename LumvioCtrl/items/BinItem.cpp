/*
 * Implements a bin of the subscription tree, mostly as a thin layer over two things: the typed
 * fields inherited from TreeItem and a post store created on first demand. Load creates the store,
 * and the plain count and list queries go to it only if it already exists. Tree fields such as
 * caption and unread count are touched only while the item has the tree relation, because
 * playlists reuse the class with another one. Compound updates of counts and dates run under the
 * item lock, while store creation has a lock of its own.
 */
#include "items/BinItem.h"

#include "controller/ControllerCommands.h"
#include "controller/ControllerRelations.h"
#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/EpisodeFiles.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

BinItem::BinItem(ResourceController* origin, int relation)
    : TreeItem(origin, relation)
{
    ApplyDeclaredDefaults(this);
    // Set after the defaults, so that they cannot replace the type. Load looks at the type, so a
    // derived class has to set its own before the store is created.
    SetTreeItemType(TREETYPE_BIN);
}

BinItem::~BinItem()
{
    ClearContentFilters();
    // The exchange empties the pointer first, so a lookup made from here on finds no store. The
    // store is then deregistered and loses its owner pointer before the release, since another
    // holder of a reference may keep it alive longer than this item.
    if (PostCtrl* store = m_pPostCtrl.exchange(nullptr)) {
        GlobalResourceCtrl::DeRegisterResourceCtrl(store);
        store->m_pOwnerItem = nullptr;
        store->Release();
    }
}

int BinItem::IsTreeNode()
{
    return GetFocusableRelation() == RELATION_TREEITEM ? 1 : 0;
}

// ---- post store -------------------------------------------------------------------------

void BinItem::Load(ResourceController* controller)
{
    // The lock spans the test and the creation, so two threads asking at once cannot both make a
    // store. The iPod bin never gets one, which means GetPostCtrl can return null even when
    // creation is allowed.
    RecursiveLockGuard guard(m_csBinLock);
    if (m_pPostCtrl.load() || GetFocusableID() == BIN_MY_IPOD)
        return;
    auto* store = new PostCtrl(controller ? controller : m_pOriginatedRC);
    // Items without an id yet (-1), watchdogs and playlists get a store with no database behind
    // it. The flags must be set before LoadDB runs.
    if (GetFocusableID() == -1 || GetTreeItemType() == TREETYPE_WATCHDOG
        || GetFocusableRelation() == RELATION_PLAYLIST) {
        store->m_bHasDatabase = 0;
        store->m_bSearchable = 0;
    }
    store->SetParentGUID(GetGUID());
    store->m_pOwnerItem = this;
    store->SetRunningFile(GetPostCtrlDBName());
    store->LoadDB();
    // Published only after LoadDB has returned: the getters read this pointer without the bin lock
    // and must see either null or a store that has been through its loading.
    m_pPostCtrl = store;
    if (GlobalResourceCtrl::RegisterResourceCtrl(store))
        ReserveHeader(store->GetResourceControllerID());
    if (GetFocusableID() == BIN_TRASH)
        store->m_bSearchable
            = Preferences::GetCurrentPreferencesBoolValue(Setting::SearchInTrashbin) ? 1 : 0;
    if (GetTreeItemType() == TREETYPE_BIN)
        store->m_bListOnly = 1;
    ParseMP3FieldOverwriteRules();
}

PostCtrl* BinItem::GetPostCtrl(int noCreate)
{
    if (!m_pPostCtrl.load() && !noCreate)
        Load(nullptr);
    return m_pPostCtrl.load();
}

int BinItem::GetPostCtrlID()
{
    PostCtrl* store = m_pPostCtrl.load();
    return store ? store->GetResourceControllerID() : -1;
}

QString BinItem::GetPostCtrlDBName()
{
    // The name selects the store's file, so changing the scheme would cut existing bins off from
    // their posts. With a limit of 10, id 9 gives "9" and id 12 gives "B12".
    const int id = GetFocusableID();
    return id < BIN_FIRST_NAMED_STORE_ID ? QString::number(id) : QStringLiteral("B%1").arg(id);
}

int BinItem::IsLoaded()
{
    return m_pPostCtrl.load() ? 1 : 0;
}

int BinItem::GetTotalPostCount()
{
    // Asking for the count does not create the store: a bin not loaded yet reports 0, whatever its
    // database holds.
    PostCtrl* store = m_pPostCtrl.load();
    return store ? store->GetTotalPostCount() : 0;
}

int BinItem::GetNewlyInsertedUnreadPostCount()
{
    PostCtrl* store = m_pPostCtrl.load();
    return store ? store->GetPostCountInHighlights() : 0;
}

void BinItem::GetPostsInHighlights(QList<Focusable*>* records, int clear)
{
    if (PostCtrl* store = m_pPostCtrl.load())
        store->GetPostsInHighlights(records, clear, 0);
}

void BinItem::GetAllPosts(QList<Focusable*>* records)
{
    if (PostCtrl* store = m_pPostCtrl.load())
        store->GetFocusables_wFilter(records, nullptr);
}

PodcastItem* BinItem::IsDownloadedEpisode(const QString& fileName)
{
    PostCtrl* store = m_pPostCtrl.load();
    return store ? store->IsDownloadedEpisode(fileName) : nullptr;
}

void BinItem::ReconfigureForUpdate()
{
    if (PostCtrl* store = m_pPostCtrl.load())
        store->LoadResources(QString());
}

// ---- unread count -----------------------------------------------------------------------

int BinItem::GetUnreadPostCount()
{
    const int id = GetFocusableID();
    if (!IsTreeNode() || id == BIN_DOWNLOADED_EPISODES || id == BIN_RATED_EPISODES)
        return 0;
    const int count = GetFieldInt(TREEITEM_UNREADCOUNT);
    // A stored -1 reads as 0, so adding 3 to it gives 3 and not 2.
    return count == -1 ? 0 : count;
}

void BinItem::SetUnreadPostCount(int count)
{
    if (IsTreeNode())
        SetValueInt(TREEITEM_UNREADCOUNT, count, 1);
}

void BinItem::DecrementUnreadPostCount(int count)
{
    // Reading and writing back form one step under the lock; otherwise two threads could start
    // from the same count and one change would be lost. Taking 5 from a count of 2 leaves 0.
    RecursiveLockGuard guard(m_csLock);
    SetUnreadPostCount(qMax(0, GetUnreadPostCount() - count));
}

void BinItem::IncrementUnreadPostCount(int count)
{
    RecursiveLockGuard guard(m_csLock);
    SetUnreadPostCount(GetUnreadPostCount() + count);
}

int BinItem::IsBoldFocusable()
{
    return GetUnreadPostCount() > 0 ? 1 : 0;
}

// ---- caption, title, images -------------------------------------------------------------

void BinItem::SetParentFocusableID(int id)
{
    if (IsTreeNode())
        TreeItem::SetParentFocusableID(id);
}

QString BinItem::GetFocusableTitle()
{
    return IsTreeNode() ? GetFieldString(TREEITEM_CAPTION, 0) : QString();
}

QString BinItem::GetTreeItemCaption()
{
    return GetFocusableTitle();
}

QString BinItem::GetTreeCaption()
{
    // Read once, so the number tested is also the number shown.
    const int unread = GetUnreadPostCount();
    const QString title = GetFocusableTitle();
    return unread > 0 ? QStringLiteral("%1(%2)").arg(title).arg(unread) : title;
}

void BinItem::SetTreeItemCaption(const QString& caption)
{
    if (IsTreeNode())
        SetValueStr(TREEITEM_CAPTION, caption, 1);
}

QString BinItem::GetTreePath()
{
    return QStringLiteral("/Bins/") + GetFocusableTitle();
}

int BinItem::GetFocusableImage()
{
    switch (GetFocusableID()) {
    case BIN_TRASH:
        return TREEIMAGE_TRASH;
    case BIN_DOWNLOADED_EPISODES:
        return TREEIMAGE_DOWNLOADED;
    case BIN_RATED_EPISODES:
        return TREEIMAGE_RATED;
    case BIN_MY_IPOD:
        return TREEIMAGE_MY_IPOD;
    default:
        return TREEIMAGE_BIN;
    }
}

int BinItem::GetTreeItemTypeIcon()
{
    return GetFocusableImage();
}

int BinItem::GetTreeItemIconIndex()
{
    return GetFocusableImage();
}

int BinItem::GetTreeItemSelectedIconIndex()
{
    return GetFocusableImage();
}

QString BinItem::GetTreeItemTypeName()
{
    return QStringLiteral("bin");
}

int BinItem::IsResourceItem()
{
    return 0;
}

int BinItem::IsBinItem()
{
    return 1;
}

OleDateTime BinItem::GetLastCheckDateTime()
{
    return OleDateTime::Invalid();
}

int BinItem::OpenFocusable()
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_FRAME_OPEN_NODE;
    message.m_pFocusable = this;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    return 0;
}

// ---- dates ------------------------------------------------------------------------------

void BinItem::UpdateLastPublicationDateTime(const OleDateTime& date)
{
    if (!date.IsValid())
        return;
    // The date only moves forward: a post older than the stored date changes nothing, and the
    // first valid date is taken as it is. The lock keeps a later date set by another thread from
    // being overwritten between the comparison and the write.
    RecursiveLockGuard guard(m_csLock);
    const OleDateTime stored = GetPublicationDateTime();
    if (!stored.IsValid() || date > stored)
        SetPublicationDateTime(date);
}

void BinItem::UpdateLastReceivedDateTime(const OleDateTime& date)
{
    if (!date.IsValid())
        return;
    RecursiveLockGuard guard(m_csLock);
    const OleDateTime stored = GetReceiveDateTime();
    if (!stored.IsValid() || date > stored)
        SetReceiveDateTime(date);
}

OleDateTime BinItem::GetLastPublishedOleDateTime()
{
    return GetFieldDate(FIELD_PUBLICATIONDATE);
}

OleDateTime BinItem::GetLastReceivedOleDateTime()
{
    return GetFieldDate(FIELD_RECEIVEDATE);
}

// ---- children -----------------------------------------------------------------------------

int BinItem::AddChildTreeItem(TreeItem* child)
{
    if (!GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    // The hash serves as a set; its value 1 carries no meaning, and adding a child twice leaves
    // one entry. The bin does not own its children, so a child must be removed before it is
    // destroyed, or the next walk would follow a dangling pointer.
    m_mChildren.insert(child, 1);
    return 1;
}

int BinItem::RemoveChildTreeItem(TreeItem* child)
{
    // Removing a child that is not in the set does no harm and also returns 1.
    m_mChildren.remove(child);
    return 1;
}

void BinItem::GetChildrenTreeItems(QList<TreeItem*>* children, int type, int recursive)
{
    // The starting bin counts as visited, so a cycle leading back to it ends there.
    QList<BinItem*> visited { this };
    CollectChildren(children, type, recursive, &visited);
}

void BinItem::CollectChildren(
    QList<TreeItem*>* children, int type, int recursive, QList<BinItem*>* visited)
{
    if (!children)
        return;
    // Folders are gathered here and walked after the loop, so the matches of one level come before
    // those further down. Within a level the order is that of the hash and must not be relied on.
    QList<BinItem*> folders;
    for (auto it = m_mChildren.cbegin(); it != m_mChildren.cend(); ++it) {
        TreeItem* child = it.key();
        // A hidden folder takes its whole subtree out of the result, since it is never gathered
        // for the walk.
        if (child == this || (child->GetTreeItemStatus() & TREEITEM_STATUS_HIDDEN))
            continue;
        if (type == -1 || child->GetTreeItemType() == type)
            children->append(child);
        // Descent does not depend on the type asked for: a folder that does not match is left out
        // of the result but its children are still searched.
        auto* folder = dynamic_cast<BinItem*>(child);
        if (recursive && folder && child->GetTreeItemType() == TREETYPE_FOLDER)
            folders.append(folder);
    }
    // A folder reached twice (a damaged tree) is walked once.
    for (BinItem* folder : std::as_const(folders)) {
        if (visited->contains(folder))
            continue;
        // Marked before the descent, so that a folder lying beneath itself is recognised on the
        // way down. The list is shared by all levels of the recursion.
        visited->append(folder);
        folder->CollectChildren(children, type, recursive, visited);
    }
}

// ---- download folder -----------------------------------------------------------------------

QString BinItem::DownloadDirNameFromCaption(const QString& caption)
{
    const QString name = EpisodeFiles::NameFromText(caption);
    return name.isEmpty() ? QString::fromUtf16(DOWNLOAD_DIR_FALLBACK) : name;
}

QString BinItem::GetDownloadDirName()
{
    // A stored name is used only if it is a single safe file name; otherwise the caption supplies
    // one, which is returned but not stored.
    const QString stored = GetFieldString(TREEITEM_DOWNLOADDIR, 0);
    if (EpisodeFiles::IsOneSafeName(stored))
        return stored;
    return DownloadDirNameFromCaption(GetFieldString(TREEITEM_CAPTION, 0));
}

QString BinItem::GetDownloadPath()
{
    // The bin's own full path wins over the common base folder. Otherwise base "/data/pods" and
    // stored name "News" give "/data/pods/News". Unlike GetDownloadDirName, this does not fall
    // back to the caption: without a usable stored name or a base the result is empty.
    const QString own = GetFieldString(TREEITEM_DOWNLOADPATH, 0);
    if (!own.isEmpty())
        return own;
    const QString name = GetFieldString(TREEITEM_DOWNLOADDIR, 0);
    const QString base = Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase);
    if (!EpisodeFiles::IsOneSafeName(name) || base.isEmpty())
        return QString();
    return base + u'/' + name;
}

// ---- copies and migration ---------------------------------------------------------------------

void BinItem::SetBinItem(BinItem* source, int asCopy, int copy)
{
    if (!source || source == this)
        return;
    // These copies belong to the vector and die with it at the end of the method.
    // SetContentFilters is therefore told to copy again (1) and to replace what the bin had (0);
    // taking the pointers over would leave the bin with freed filters.
    std::vector<std::unique_ptr<ContentFilter>> filters = source->GetContentFilters();
    QList<ContentFilter*> given;
    for (const auto& filter : filters)
        given.append(filter.get());
    SetContentFilters(&given, 1, 0);
    SetTreeItem(source, asCopy, copy);
    // Switch, text and mode of one rule sit at the same slot of three lists, so both items stay
    // locked until all three have been copied.
    RecursiveLockGuard sourceGuard(source->m_csLock);
    RecursiveLockGuard guard(m_csLock);
    m_aMP3FieldOverwriteSwitches = source->m_aMP3FieldOverwriteSwitches;
    m_aMP3FieldOverwriteTexts = source->m_aMP3FieldOverwriteTexts;
    m_aMP3FieldOverwriteModes = source->m_aMP3FieldOverwriteModes;
}

void BinItem::SetWithOldResource(Focusable* old)
{
    if (!old)
        return;
    // Grouped by value type, because each type has its own getter and setter. A field keeps its
    // number in the new record and is copied only when active in the old one, so the others keep
    // this bin's defaults.
    static constexpr int Ints[]
        = { FIELD_STATUS, TREENODE_PARENTID, TREENODE_TYPE, TREENODE_FIELD9, TREENODE_FIELD13 };
    static constexpr int Dates[] = { FIELD_RECEIVEDATE, FIELD_PUBLICATIONDATE, TREENODE_FIELD17 };
    static constexpr int Strings[] = { TREENODE_FIELD6, TREENODE_CAPTION, TREENODE_FIELD8,
        TREENODE_FIELD11, TREENODE_FIELD12, TREENODE_FIELD14, TREENODE_FIELD15, TREENODE_FIELD16,
        TREENODE_FIELD18, TREENODE_FIELD20 };
    SetGUID(old->GetGUID());
    for (int field : Ints) {
        if (old->IsFieldActive(field, 0))
            SetValueInt(field, old->GetFieldInt(field), 1);
    }
    for (int field : Dates) {
        if (old->IsFieldActive(field, 0))
            SetValueDate(field, old->GetFieldDate(field), 1);
    }
    for (int field : Strings) {
        if (old->IsFieldActive(field, 0))
            SetValueStr(field, old->GetFieldString(field, 0), 1);
    }
    // The one field that changes its place: a bin keeps its content filters in field 10, so the
    // old text goes to the command field instead.
    if (old->IsFieldActive(TREENODE_FIELD10, 0))
        SetValueStr(TREEITEM_COMMAND, old->GetFieldString(TREENODE_FIELD10, 0), 1);
}
