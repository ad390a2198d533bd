// Adding, changing and deleting tree items, and the change reports of the post stores.
#include "controller/ControllerConstants.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/MonitoredAddress.h"
#include "controller/TreeStore.h"
#include "database/RelationIds.h"
#include "feeds/ChannelDescription.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"
#include "utilities/Utility.h"

#include <QSet>

namespace {

const QString WwwPrefix = QStringLiteral("www.");
const QString HttpPrefix = QStringLiteral("http://");

// The download options a new item takes from the settings.
const struct {
    // Id of a boolean preference, looked up each time a new item is written.
    int setting;
    // Joined by OR into the item's option mask when that preference is on.
    int bit;
} NewItemOptions[] = {
    { Setting::DownloadLatestEpisodeOnlyAtDetection, OPTION_DOWNLOAD_NEWEST },
    { Setting::AddLatestEpisodeToDownloadListAtDetection, OPTION_LIST_NEWEST },
    { Setting::AddLatestEpisodeToPlaylistAtDetection, OPTION_PLAYLIST_NEWEST },
    { Setting::AutoStartNewDownload, OPTION_DOWNLOAD_ALL },
    { Setting::AutoAddIntoDownloadList, OPTION_LIST_ALL },
    { Setting::AutoAddIntoPlaylist, OPTION_PLAYLIST_ALL },
    { Setting::AddIntoPlaylistAtDownloadFinish, OPTION_PLAYLIST_DOWNLOADED },
    { Setting::AutoReplaceFileNameWithPostTitle, OPTION_NAME_AFTER_TITLE },
};

} // namespace

// Builds the mask from zero, so it replaces the options the item carried and does not merge with
// them. With only AutoStartNewDownload and AutoAddIntoPlaylist on, the item gets
// OPTION_DOWNLOAD_ALL | OPTION_PLAYLIST_ALL.
void MainResourcesCtrl::WriteTreeOptions(TreeItem* item)
{
    int options = 0;
    for (const auto& option : NewItemOptions) {
        if (Preferences::GetCurrentPreferencesBoolValue(option.setting))
            options |= option.bit;
    }
    item->SetValueInt(TREEITEM_OPTIONS, options, 1);
}

// The storing half of an add; EnterNewItem is the in-memory half and follows it in each of the
// adders here. The item must have its GUID, its controller and the database of the store named by
// which before the save at the end.
void MainResourcesCtrl::StoreNewItem(TreeItem* item, int which)
{
    // An item that brings its own GUID keeps it.
    if (item->GetGUID().isEmpty())
        item->SetGUID(GetAvailableGUID());
    item->SetOriginatedRC(this);
    item->SetDB(OpenStore(which)->GetDB());
    item->UpdateNeeded();
    item->SetFullyLoaded(1);
    item->SaveFocusable();
}

// Makes a stored item known in memory: type list, register, id index and parent link change under
// one lock, so a reader that takes the tree lock finds the item in all of them or in none. The
// panels are told after the lock is let go.
void MainResourcesCtrl::EnterNewItem(TreeItem* item, int which, int notify)
{
    item->Load(this);
    {
        RecursiveLockGuard guard(m_csTreeLock);
        // OPMLItem derives from ChannelItem, so it has to be tested first; in the other order a
        // dynamic list would land in m_aChannels.
        if (auto* list = dynamic_cast<OPMLItem*>(item))
            m_aDynamicOPMLs.append(list);
        else if (auto* channel = dynamic_cast<ChannelItem*>(item))
            m_aChannels.append(channel);
        else if (auto* bin = dynamic_cast<BinItem*>(item))
            m_aBins.append(bin);
        RegisterFocusable(item, 0, 0);
        // GetAllBinsUnder finds children through this index alone, so an item missing here would
        // survive the deletion of its bin.
        m_mIDIndex.insert(item->GetFocusableID(), item);
        // A dynamic list stands under "My Dynamic OPMLs" by its parent id alone.
        if (which != STORE_OPMLS)
            LinkToParent(item);
    }
    if (auto* bin = dynamic_cast<BinItem*>(item))
        RegisterDownloadDir(bin, 1);
    StoreChanged(which);
    if (notify)
        TellPanels(PVNM_NODE_ADDED, PVNK_ADDED, item);
}

// Returns 1 for a null bin too, so the result does not tell whether a bin was added. Unlike
// AddTreeItem, it leaves the bin's options as they are.
int MainResourcesCtrl::AddBin(BinItem* bin, int notify)
{
    if (!bin)
        return 1;
    bin->SetTreeItemStatus(TREEITEM_STATUS_EXPANDED, 0);
    StoreNewItem(bin, STORE_BINS);
    EnterNewItem(bin, STORE_BINS, notify);
    return 1;
}

bool CheckAddressToMonitor(QString* address)
{
    if (address->startsWith(WwwPrefix, Qt::CaseInsensitive))
        *address = HttpPrefix + *address;
    if (Utility::IsValidWebAddress(address->toLower()))
        return true;
    LumMessageBox(QStringLiteral("'%1' is not valid address to monitor.").arg(*address),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
    return false;
}

// Adds a bin or a channel and returns 1, or 0 when it refuses. The type value and the class must
// agree. After 0 a caller without a hold must not touch the item, since the refusal of an invalid
// address deletes a channel that is not in use; the other refusals leave it alone.
int MainResourcesCtrl::AddTreeItem(TreeItem* item)
{
    if (!item)
        return 0;
    WriteTreeOptions(item);
    const int type = item->GetTreeItemType();
    if (type == TREETYPE_BIN) {
        auto* folder = dynamic_cast<BinItem*>(item);
        if (!folder)
            return 0;
        folder->SetTreeItemStatus(TREEITEM_STATUS_EXPANDED, 0);
        StoreNewItem(folder, STORE_BINS);
        EnterNewItem(folder, STORE_BINS, 1);
        return 1;
    }
    auto* channel = dynamic_cast<ChannelItem*>(item);
    if (type != TREETYPE_CHANNEL || !channel)
        return 0;
    // The check works on a copy, and the channel is written only if the copy changed. That happens
    // before the result is looked at, so a held channel keeps the corrected address even when it
    // is refused.
    QString address = channel->GetChannelFeedAddress();
    const QString given = address;
    const bool taken = CheckAddressToMonitor(&address);
    if (address != given)
        channel->SetChannelFeedAddress(address);
    if (!taken) {
        // A caller that holds the channel (a dialog offering it, a drop) may still use
        // it: it goes with the last hold. One nobody holds goes now.
        if (!channel->IsInUse())
            delete channel;
        return 0;
    }
    // Held under its address at once, so a second add of the address fails.
    if (!IndexChannelAddress(channel))
        return 0;
    // Nothing below refuses the channel any more, so a refused one never reaches the store.
    if (channel->GetFieldString(TREEITEM_CAPTION, 0).isEmpty())
        channel->SetTreeItemCaption(address);
    // A negative parent id means that no parent was chosen. Without the podcasts bin the id stays
    // negative.
    if (channel->GetParentFocusableID() < 0 && GetBin_wID(BIN_MY_PODCASTS))
        channel->SetParentFocusableID(BIN_MY_PODCASTS);
    StoreNewItem(channel, STORE_CHANNELS);
    MakeDescription(channel, address);
    EnterNewItem(channel, STORE_CHANNELS, 1);
    StartNewSubscription(channel);
    return 1;
}

// Works like the channel branch of AddTreeItem, but neither checks the address nor writes the
// default options. The address is indexed first, so a refusal returns 0 before a bin is made or
// anything is stored.
int MainResourcesCtrl::AddDynamicOPML(OPMLItem* item)
{
    if (!item || !IndexOPMLAddress(item))
        return 0;
    const QString address = item->GetChannelFeedAddress();
    // Made on first need, and before its id can be given to the item as parent.
    if (!GetBin_wID(BIN_MY_DYNAMIC_OPMLS))
        MakeBuiltInBin(BIN_MY_DYNAMIC_OPMLS, QStringLiteral("My Dynamic OPMLs"));
    if (item->GetFieldString(TREEITEM_CAPTION, 0).isEmpty())
        item->SetTreeItemCaption(address);
    if (item->GetParentFocusableID() < 0)
        item->SetParentFocusableID(BIN_MY_DYNAMIC_OPMLS);
    StoreNewItem(item, STORE_OPMLS);
    MakeDescription(item, address);
    EnterNewItem(item, STORE_OPMLS, 1);
    StartNewSubscription(item);
    return 1;
}

// Last step of adding a channel or dynamic list. StoreNewItem has already saved the item, so the
// sync cycle and the pending mark set here need a second save. The cycle is set before the timer
// is retimed, and the first refresh is asked for at the end.
void MainResourcesCtrl::StartNewSubscription(ChannelItem* channel)
{
    channel->SetSyncCycle(MAINCTRL_NEW_ITEM_SYNC_MINUTES);
    // Its first feed is read as the first one of a new subscription.
    if (!dynamic_cast<OPMLItem*>(channel))
        channel->SetClassifyPending(1);
    channel->SaveFocusable();
    // Its timer runs from now on, not only after the next start.
    RetimeSyncTimer(channel, 1);
    RefreshFocusables(channel, nullptr);
}

// Saves a changed record and reports it. For a channel in the tree it first brings the address
// index into line, because callers may have changed the address. Keys are lower case, so a change
// from "Feed" to "feed" gives the same key and leaves the index alone.
void MainResourcesCtrl::UpdateFocusable(Focusable* record, int notify)
{
    if (!record)
        return;
    auto* channel = dynamic_cast<ChannelItem*>(record);
    if (channel && record->GetFocusableRelation() == RELATION_TREEITEM) {
        RecursiveLockGuard guard(m_csTreeLock);
        const QString key = channel->GetChannelFeedAddress().toLower();
        if (auto* list = dynamic_cast<OPMLItem*>(channel)) {
            // The map still holds the key the list was indexed under, while the list already
            // carries the new address. A list that was never indexed is not indexed here either.
            if (m_mOPMLAddress.contains(list) && m_mOPMLAddress.value(list) != key) {
                UnindexOPMLAddress(list);
                IndexOPMLAddress(list);
            }
        } else if (m_mChannelAddress.contains(channel) && m_mChannelAddress.value(channel) != key) {
            UnindexChannelAddress(channel);
            IndexChannelAddress(channel);
        }
    }
    if (channel)
        RetimeSyncTimer(channel, 0);
    // A record that cannot be saved is still reported to the panels.
    if (record->IsSavable()) {
        record->SaveFocusable();
        StoreChanged(StoreOf(record));
    }
    if (notify)
        TellPanels(PVNM_NODE_UPDATED, PVNK_UPDATED, record);
}

// Takes a channel out of syncing, its address index and its type list before DeleteFocusable
// deletes the record itself. Removing the index entry frees the address for a later add.
void MainResourcesCtrl::DeleteChannelPart(ChannelItem* channel)
{
    // Neither the channel nor its description may be written after their deletion.
    DropWaitingChannel(channel);
    // The posted step may run after DeleteFocusable has let the channel go, so this hold keeps the
    // pointer valid until the step releases it.
    channel->Reserve();
    PostToControllerThread([this, channel] {
        DropSyncTimer(channel);
        m_mChannel2SyncMinutes.remove(channel);
        channel->Release(nullptr);
    });
    // The description is a record of its own in another store, so that store is marked as changed
    // separately.
    if (Focusable* description = channel->GetChannelDescription()) {
        description->DeleteFocusable();
        StoreChanged(STORE_CHANNELINFO);
    }
    RecursiveLockGuard guard(m_csTreeLock);
    if (auto* list = dynamic_cast<OPMLItem*>(channel)) {
        UnindexOPMLAddress(list);
        m_aDynamicOPMLs.removeAll(list);
    } else {
        UnindexChannelAddress(channel);
        m_aChannels.removeAll(channel);
    }
}

// Deletes one tree item; other records are ignored. Its children are kept and move up one level,
// so to remove a whole bin use DeleteTreeItem. The item stays registered until near the end,
// because the panels and the child search still need it.
void MainResourcesCtrl::DeleteFocusable(Focusable* record, int notify)
{
    auto* item = dynamic_cast<TreeItem*>(record);
    if (!item)
        return;
    // Both ids are read before the record is deleted; the child search and the index clean-up use
    // them afterwards.
    const int id = item->GetFocusableID();
    const int parentID = item->GetParentFocusableID();
    if (auto* channel = dynamic_cast<ChannelItem*>(item)) {
        DeleteChannelPart(channel);
        if (channel->IsUpdateUnderWay())
            channel->CancelSync();
    }
    {
        RecursiveLockGuard guard(m_csTreeLock);
        if (auto* bin = dynamic_cast<BinItem*>(item))
            m_aBins.removeAll(bin);
    }
    if (auto* bin = dynamic_cast<BinItem*>(item))
        UnregisterDownloadDir(bin);
    // Read now because the last step needs it after the item has been deregistered.
    const int store = StoreOf(item);
    item->SetFocusableDeleted(1);
    item->DeleteFocusable();

    // The children move up to the item's parent.
    QList<TreeItem*> children;
    {
        // If bin 7 under bin 3 is deleted, each item with parent 7 gets parent 3. A child is
        // unlinked while it still names the old parent and linked once it names the new one.
        RecursiveLockGuard guard(m_csTreeLock);
        for (Focusable* other : std::as_const(GetFocusables())) {
            auto* child = dynamic_cast<TreeItem*>(other);
            if (child && child != item && child->GetParentFocusableID() == id) {
                UnlinkFromParent(child);
                child->SetParentFocusableID(parentID);
                LinkToParent(child);
                children.append(child);
            }
        }
    }
    // Saving and reporting wait until the scan is over and the lock is released.
    for (TreeItem* child : std::as_const(children))
        UpdateFocusable(child, 1);
    if (notify)
        TellPanels(PVNM_NODE_DELETED, PVNK_DELETED, item);

    PostCtrl* posts = nullptr;
    if (auto* bin = dynamic_cast<BinItem*>(item))
        posts = bin->IsLoaded() ? bin->GetPostCtrl(0) : nullptr;
    {
        RecursiveLockGuard guard(m_csTreeLock);
        UnlinkFromParent(item);
        // Removed only if the entry is still this item, so another item filed under the same id
        // keeps its place.
        if (m_mIDIndex.value(id, nullptr) == item)
            m_mIDIndex.remove(id);
    }
    if (posts) {
        posts->CloseResourceCtrl();
        // The item's hold for its store goes with it, so the last release frees both.
        item->ReleaseHeader(posts->GetResourceControllerID());
    }
    // This may free the item; nothing below touches it.
    DeRegisterFocusable(item, nullptr, 0);
    // A deletion is copied at once, so the last good copy never brings the item back.
    if (store >= 0 && m_aStores[store])
        m_aStores[store]->SaveGoodCopy();
}

// Deletes an item and, for a bin, everything below it.
void MainResourcesCtrl::DeleteTreeItem(TreeItem* item)
{
    if (!item)
        return;
    if (item->GetTreeItemType() != TREETYPE_BIN) {
        DeleteFocusable(item, 1);
        return;
    }
    auto* bin = dynamic_cast<BinItem*>(item);
    QList<TreeItem*> under;
    GetAllBinsUnder(bin, &under, 1);
    // The list has parents before their children, so going backwards deletes the deepest first.
    // With bin B in the deleted bin and channel C in B, the list is B, C and the order is C, B,
    // then the bin. Forwards, deleting B would first move C up and save it.
    for (qsizetype i = under.size() - 1; i >= 0; --i)
        DeleteFocusable(under[i], 1);
    DeleteFocusable(item, 1);
}

// Appends tree items of all kinds, not bins only: the direct children, or with recursive the whole
// subtree, level by level. The bin itself is left out.
void MainResourcesCtrl::GetAllBinsUnder(BinItem* bin, QList<TreeItem*>* items, int recursive)
{
    if (!bin || !items)
        return;
    RecursiveLockGuard guard(m_csTreeLock);
    // Each item is taken once, so parent ids that form a ring cannot keep the loop running.
    QSet<TreeItem*> seen { bin };
    const auto childrenOf = [&](int id) {
        for (auto it = m_mIDIndex.cbegin(); it != m_mIDIndex.cend(); ++it) {
            TreeItem* child = it.value();
            if (child->GetParentFocusableID() != id || seen.contains(child))
                continue;
            seen.insert(child);
            items->append(child);
        }
    };
    // Entries the caller already had in the list are not searched for children.
    const qsizetype first = items->size();
    childrenOf(bin->GetFocusableID());
    if (!recursive)
        return;
    // The list is its own queue: childrenOf appends while the loop runs, so the size must be read
    // anew each time. Each round scans the whole id index.
    for (qsizetype i = first; i < items->size(); ++i)
        childrenOf(items->at(i)->GetFocusableID());
}

// Carries a post store's change over to the item that owns it: unread count, saved record, then
// panels. Change kinds other than 1, 2 and 4 are dropped.
void MainResourcesCtrl::OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG* message)
{
    if (!message || GlobalResourceCtrl::IsRavlinClosing())
        return;
    const int change = message->m_iChangeKind;
    if (change != 1 && change != 2 && change != 4)
        return;
    // The kind tells what happened to the posts; the owner's node is reported as updated in each
    // case.
    const int kind = change == 1 ? PVNK_ADDED : change == 2 ? PVNK_DELETED : PVNK_UPDATED;
    // The reporter is looked up by id and held while it is used; if no post store is found, the
    // report is dropped.
    const GlobalResourceCtrl::ControllerHold held(message->m_nResourceCtrlID);
    auto* reporter = dynamic_cast<PostCtrl*>(held.Get());
    if (!reporter)
        return;
    if (BinItem* owner = reporter->m_pOwnerItem) {
        owner->IncrementUnreadPostCount(message->m_iUnreadAdded);
        owner->DecrementUnreadPostCount(message->m_iUnreadRemoved);
        // With 2 added and 2 removed the count ends where it was, but the sum is 4 and the owner
        // is still saved. With 0 and 0 the save is skipped and the panels are told all the same.
        if (message->m_iUnreadAdded + message->m_iUnreadRemoved != 0) {
            // A refresh storing its channel's new posts saves the channel once, at its end.
            if (!ChannelItem::IsSavedAtRefreshEnd(owner))
                owner->SaveFocusable();
            StoreChanged(StoreOf(owner));
        }
        // A closed store no longer updates its owner's node, but the general refresh below still
        // goes out.
        if (!reporter->IsResourceCtrlClosed()) {
            if (message->m_iFlags & RESCTRL_FLAG_POST)
                GlobalResourceCtrl::PostRC2PanelMessage(this, PVNM_NODE_UPDATED, kind, owner);
            else
                TellPanels(PVNM_NODE_UPDATED, kind, owner);
        }
    }
    TellPanels(PVNM_REFRESH, PVNK_GENERAL, nullptr);
}
