// The subscription tree store: its four stores, the loaders, the lookups and the
// registration of tree items.
#include "controller/ControllerConstants.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/TreeStore.h"
#include "database/ABrixDB.h"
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

#include <QMutex>
#include <QSet>

namespace {

// OpenStore picks the name by store number, so the order here has to match the STORE_ constants.
const char* const StoreNames[] = { "Bins.54", "ChannelInfo", "Channels.54", "DynamicOPMLs.54" };

const QString WwwPrefix = QStringLiteral("www.");

// Guards the source below, which is copied out under the lock and called without it.
QMutex g_SourceLock;
MainResourcesCtrl::StoreSource g_fnStoreSource;
const QString HttpPrefix = QStringLiteral("http://");

QString AddressKey(const QString& address)
{
    // The whole address is lowered, path included: "Host/Feed.XML" and "host/feed.xml" count as
    // the same subscription.
    return address.toLower();
}

// An address index and its reverse, the key each item stands under: a key already taken
// (or empty) is refused.
template <typename T> bool AddToIndex(QHash<QString, T*>& index, QHash<T*, QString>& keys, T* item)
{
    // The key is remembered beside the item, so the entry can still be found after the item's
    // address has changed.
    const QString key = AddressKey(item->GetChannelFeedAddress());
    // The first item keeps the address. Callers may still place a refused one in the tree, but a
    // lookup by address will not find it.
    if (key.isEmpty() || index.contains(key))
        return false;
    index.insert(key, item);
    keys.insert(item, key);
    return true;
}

template <typename T>
void RemoveFromIndex(QHash<QString, T*>& index, QHash<T*, QString>& keys, T* item)
{
    // Goes by the remembered key and not by the item's present address. An item that was never
    // indexed, or was refused, has no key and is ignored.
    const auto it = keys.constFind(item);
    if (it == keys.constEnd())
        return;
    // The entry is removed only while it still points to this item, so another item's entry
    // survives.
    if (index.value(it.value(), nullptr) == item)
        index.remove(it.value());
    keys.erase(it);
}

// Built-in bins that the settings switch off are removed from the store at start.
bool IsSwitchedOff(int id)
{
    // Only these three built-in bins have a switch; any other id counts as switched on.
    switch (id) {
    case BIN_TRASH:
        return !Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity);
    case BIN_DOWNLOADED_EPISODES:
        return !Preferences::GetCurrentPreferencesBoolValue(Setting::DownloadedEpsBinEnabled);
    case BIN_RATED_EPISODES:
        return !Preferences::GetCurrentPreferencesBoolValue(Setting::RatedEpsBinEnabled);
    default:
        return false;
    }
}

// A dynamic OPML list starts with a description of its own that no store holds.
bool HasStoredDescription(ChannelItem* item)
{
    ChannelDescription* description = item->GetChannelDescription();
    // Having a database is what marks a description as stored.
    return description && description->GetDB();
}

} // namespace

// ---- Stores ----

void MainResourcesCtrl::SetStoreSource(StoreSource source)
{
    QMutexLocker locker(&g_SourceLock);
    g_fnStoreSource = std::move(source);
}

TreeStore* MainResourcesCtrl::OpenStore(int which)
{
    // A store is opened at its first use and then kept, so the returned pointer stays owned by
    // m_aStores. The index is not checked here and must be one of the STORE_ constants.
    if (!m_aStores[which])
        m_aStores[which]
            = std::make_unique<TreeStore>(GetRunningPath(), QString::fromLatin1(StoreNames[which]));
    return m_aStores[which].get();
}

void MainResourcesCtrl::ReadTreeStore(int which, QList<Focusable*>* records,
    const std::function<Focusable*()>& make, const std::function<void(Focusable*)>& take)
{
    TreeStore* store = OpenStore(which);
    StoreSource source;
    {
        // The source is copied so that it runs without the lock; a long read then does not block
        // SetStoreSource.
        QMutexLocker locker(&g_SourceLock);
        source = g_fnStoreSource;
    }
    // A source that returns true has delivered the records itself. Otherwise the file is read, and
    // mended if it proves damaged.
    if (source && source(store->GetName(), store->GetDB(), make, take))
        return;
    store->ReadAll(make, take);
    if (store->WasDamaged())
        MendStore(store, records, make, take);
}

void MainResourcesCtrl::MendStore(TreeStore* store, QList<Focusable*>* records,
    const std::function<Focusable*()>& make, const std::function<void(Focusable*)>& take)
{
    // LoadDescriptions reads this flag: once one store was damaged, descriptions without an owner
    // are kept in their file.
    m_bLoadedWhole = 0;
    // The GUIDs already read are collected before the store is set aside; RestoreMissing needs
    // them to add only what is missing.
    const QSet<QString> present = store->LoadedGUIDs();
    store->SetAside(*records);
    // Restored records go through the caller's own take function, so they join the records that
    // were read normally and are placed with them.
    const int restored = store->RestoreMissing(present, make, take);
    // The mended file is the good copy from now on.
    store->SaveGoodCopy();
    // The exchange lets only the first damaged store show the message; later ones are mended
    // without it.
    if (m_bDamageTold.exchange(1))
        return;
    LumMessageBox(QStringLiteral("Some of your subscriptions could not be read from \"%1\". %2 "
                                 "of them were restored from the last good copy; the damaged "
                                 "file was kept as \"%3\".")
                      .arg(store->GetFilePath())
                      .arg(restored)
                      .arg(store->GetAsidePath()),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

void MainResourcesCtrl::StoreChanged(int which)
{
    // StoreOf answers -1 for a record that is in no open store, and such a number is simply
    // ignored here.
    if (which < 0 || which >= int(m_aStores.size()))
        return;
    m_aStoreChanged[which] = 1;
    // The timer is tested and set in a call posted to the controller's thread. Changes that arrive
    // while a timer is pending share it, so a burst of saves leads to one round of copies.
    PostToControllerThread([this] {
        if (!m_nCopyTimer && !IsResourceCtrlClosed())
            m_nCopyTimer = AddTimer(MAINCTRL_COPY_DELAY_MS);
    });
}

void MainResourcesCtrl::SaveGoodCopies()
{
    for (int which = 0; which < int(m_aStores.size()); ++which) {
        TreeStore* store = m_aStores[which].get();
        if (!store)
            continue;
        // The mark is cleared before copying, so a change made during the copy sets it again and
        // is not lost. A failed copy sets it again too.
        m_aStoreChanged[which] = 0;
        if (!store->SaveGoodCopy())
            m_aStoreChanged[which] = 1;
    }
}

int MainResourcesCtrl::StoreOf(Focusable* record)
{
    ABrixDB* database = record ? record->GetDB() : nullptr;
    // The record's store is recognised by its database pointer. Without a database the loop does
    // not start, so a null pointer is never compared with the stores.
    for (int which = 0; database && which < int(m_aStores.size()); ++which) {
        if (m_aStores[which] && m_aStores[which]->GetDB() == database)
            return which;
    }
    return -1;
}

// ---- Loading ----

void MainResourcesCtrl::LoadTreeItems(int treeType)
{
    const int which = treeType == TREETYPE_BIN ? STORE_BINS : STORE_CHANNELS;
    // Both kinds can be handled as BinItem further down, because a channel is a BinItem too.
    const auto make = [this, treeType]() -> Focusable* {
        if (treeType == TREETYPE_BIN)
            return new BinItem(this, RELATION_TREEITEM);
        return new ChannelItem(this, RELATION_TREEITEM);
    };
    QList<Focusable*> records;
    const auto take = [&records](Focusable* record) { records.append(record); };
    ReadTreeStore(which, &records, make, take);

    // Collects the highest id of the ordinary items. Built-in bins are left out, as their ids are
    // fixed.
    int highest = MAINCTRL_FIRST_VALID_ID;
    QList<TreeItem*> builtIns;
    QList<TreeItem*> placed;
    QList<Focusable*> dropped;
    {
        RecursiveLockGuard guard(m_csTreeLock);
        QSet<int> builtInIDs;
        for (Focusable* record : std::as_const(records)) {
            auto* item = static_cast<BinItem*>(record);
            const int id = item->GetFocusableID();
            if (id >= 1 && IsBuildInBin(id)) {
                // The first record of each built-in id counts.
                if (builtInIDs.contains(id)) {
                    dropped.append(item);
                    continue;
                }
                // Noted before the switch is looked at, so a further record with this id is
                // dropped whether or not the bin is in use.
                builtInIDs.insert(id);
                if (IsSwitchedOff(id)) {
                    // This removes the stored record; the object itself is freed with the other
                    // dropped ones. LoadMainTree tests the same settings, so the bin is not made
                    // again while it is switched off.
                    item->DeleteFocusable();
                    dropped.append(item);
                    continue;
                }
                builtIns.append(item);
                continue;
            }
            // A record without an id, or whose GUID another record holds, stays in the
            // file and out of the tree.
            if (id < 1 || !RegisterFocusable(item, 0, 0)) {
                dropped.append(item);
                continue;
            }
            highest = std::max(highest, id);
            if (treeType == TREETYPE_BIN)
                m_aBins.append(item);
            else
                m_aChannels.append(static_cast<ChannelItem*>(item));
            m_mIDIndex.insert(id, item);
            // A second channel with the same address is not indexed but still stays in the tree.
            if (treeType == TREETYPE_CHANNEL)
                IndexChannelAddress(static_cast<ChannelItem*>(item));
            placed.append(item);
        }
        // Built-in bins register after the ordinary items, so an ordinary item keeps a GUID that
        // both carry.
        for (TreeItem* item : std::as_const(builtIns)) {
            if (!RegisterFocusable(item, 0, 0)) {
                dropped.append(item);
                continue;
            }
            m_mIDIndex.insert(item->GetFocusableID(), item);
        }
        // Refused bins are about to be deleted, and the loops below must not touch them.
        builtIns.removeIf([&dropped](TreeItem* item) { return dropped.contains(item); });
        // New ids have to start above every loaded one. With a highest id of 120 a last used 95 is
        // raised to 120, while a last used 200 stays.
        if (highest > GetLastUsedGUID())
            UpdateLastUsedGUID(highest);
    }
    qDeleteAll(dropped);

    // Parents are linked once the whole store is known, so an item stored before its
    // parent keeps its place.
    QList<TreeItem*> moved;
    for (TreeItem* item : builtIns + placed) {
        if (LinkToParent(item))
            moved.append(item);
    }
    // Loading starts only when all links are set, so an item finds its parents and children in
    // place.
    for (TreeItem* item : builtIns + placed) {
        item->PreLoading();
        item->Load(this);
    }
    // Items sent to the root are saved, so the next start reads the corrected parent instead of
    // the unusable one.
    for (TreeItem* item : std::as_const(moved))
        item->SaveFocusable();
    for (TreeItem* item : std::as_const(placed)) {
        if (auto* bin = dynamic_cast<BinItem*>(item))
            RegisterDownloadDir(bin, 1);
    }
}

bool MainResourcesCtrl::LinkToParent(TreeItem* item)
{
    RecursiveLockGuard guard(m_csTreeLock);
    const int parentID = item->GetParentFocusableID();
    // A stored parent of -1, or one that did not load, is not in the index and gives null, which
    // leads to the root.
    auto* parent = dynamic_cast<BinItem*>(m_mIDIndex.value(parentID, nullptr));
    // A parent whose own chain of parents leads back to the item would close a cycle.
    bool cycle = false;
    // Take item 7 under 9, where 9 is stored under 7. The walk goes from 9 to 7, meets the item
    // and reports a cycle, so 7 moves to the root. When 9 is linked later, its chain ends at 7 and
    // it keeps its place.
    QSet<int> seen { item->GetFocusableID() };
    for (TreeItem* step = parent; step && !cycle;) {
        const int id = step->GetFocusableID();
        // Stops a walk caught in a loop higher up. For 5 under 9, with 9 and 8 under each other,
        // the second meeting with 9 ends it. That is no cycle through 5, so 5 is linked, and the
        // loop is broken when 9 or 8 has its turn.
        if (seen.contains(id)) {
            cycle = step == item;
            break;
        }
        seen.insert(id);
        step = m_mIDIndex.value(step->GetParentFocusableID(), nullptr);
        cycle = step == item;
    }
    auto* child = dynamic_cast<BinItem*>(item);
    if (!parent || parent == item || cycle) {
        // True only when a stored parent had to be given up, which tells the caller to save the
        // item. An item that was at the root already needs no save.
        const bool moved = parentID != -1;
        if (moved)
            item->SetParentFocusableID(-1);
        if (child)
            child->SetParentBin(nullptr);
        // Root items are recorded as well, since UnlinkFromParent treats an item without an entry
        // as not linked.
        m_mParentIndex.insert(item, -1);
        return moved;
    }
    // The link has two sides, the parent's list of children and the child's pointer to its parent;
    // both are set under the same lock.
    parent->AddChildTreeItem(item);
    if (child)
        child->SetParentBin(parent);
    m_mParentIndex.insert(item, parentID);
    return false;
}

void MainResourcesCtrl::UnlinkFromParent(TreeItem* item)
{
    RecursiveLockGuard guard(m_csTreeLock);
    // A second call for the same item therefore does nothing.
    if (!m_mParentIndex.contains(item))
        return;
    // Uses the parent id recorded at linking, so the right list is cleaned even if the item
    // already carries a new parent id. For a root item the recorded -1 finds no parent, and only
    // the entry goes.
    auto* parent = dynamic_cast<BinItem*>(m_mIDIndex.value(m_mParentIndex.value(item), nullptr));
    if (parent)
        parent->RemoveChildTreeItem(item);
    if (auto* child = dynamic_cast<BinItem*>(item))
        child->SetParentBin(nullptr);
    m_mParentIndex.remove(item);
}

bool MainResourcesCtrl::IndexChannelAddress(ChannelItem* channel)
{
    RecursiveLockGuard guard(m_csTreeLock);
    // Gives false when the address is empty or another channel has it; the channel itself is not
    // changed by that.
    return AddToIndex(m_mAddressIndex, m_mChannelAddress, channel);
}

void MainResourcesCtrl::UnindexChannelAddress(ChannelItem* channel)
{
    RecursiveLockGuard guard(m_csTreeLock);
    RemoveFromIndex(m_mAddressIndex, m_mChannelAddress, channel);
}

bool MainResourcesCtrl::IndexOPMLAddress(OPMLItem* item)
{
    RecursiveLockGuard guard(m_csTreeLock);
    // Lists have an index of their own, so a list and a channel may share an address without
    // refusing each other.
    return AddToIndex(m_mOPMLAddressIndex, m_mOPMLAddress, item);
}

void MainResourcesCtrl::UnindexOPMLAddress(OPMLItem* item)
{
    RecursiveLockGuard guard(m_csTreeLock);
    RemoveFromIndex(m_mOPMLAddressIndex, m_mOPMLAddress, item);
}

void MainResourcesCtrl::LoadMainTree()
{
    // "My Podcasts" is made only on a first run or the first run after an update; on other starts
    // a missing one is not replaced.
    const bool firstRun = m_bFirstRun.load() || m_bFirstUpdateRun.load();
    if (firstRun && !GetBin_wID(BIN_MY_PODCASTS))
        MakeBuiltInBin(BIN_MY_PODCASTS, QStringLiteral("My Podcasts"));
    // The other bins are made at any start that finds them enabled but missing. The stored bins
    // must be loaded before this, or each would be made a second time.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::DownloadedEpsBinEnabled)
        && !GetBin_wID(BIN_DOWNLOADED_EPISODES))
        MakeBuiltInBin(BIN_DOWNLOADED_EPISODES, QStringLiteral("Downloaded Episodes"));
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::RatedEpsBinEnabled)
        && !GetBin_wID(BIN_RATED_EPISODES))
        MakeBuiltInBin(BIN_RATED_EPISODES, QStringLiteral("Rated Episodes"));
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity)
        && !GetBin_wID(BIN_TRASH))
        MakeBuiltInBin(BIN_TRASH, QStringLiteral("Trash Bin"));
    // "My iPod" is made anew at every start.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
        EnterIPodBin();
}

BinItem* MainResourcesCtrl::MakeBuiltInBin(int id, const QString& caption)
{
    auto* bin = new BinItem(this, RELATION_TREEITEM);
    bin->SetGUID(GetAvailableGUID());
    bin->SetParentFocusableID(-1);
    bin->SetTreeItemCaption(caption);
    // The fixed id is what GetBin_wID and IsBuildInBin go by, so the bin is recognised again at
    // the next start. All fields are set before AddBin takes the bin.
    bin->SetFocusableID(id);
    bin->SetFullyLoaded(1);
    AddBin(bin, 1);
    return bin;
}

void MainResourcesCtrl::LoadDynamicOPMLs()
{
    QList<Focusable*> records;
    // The kind of a record is known only after it was read, so each is read into a plain record
    // first.
    const auto make = [] { return new Focusable(-1, nullptr); };
    // Records of other kinds are left in the file.
    const auto take = [this, &records](Focusable* record) {
        if (record->GetFocusableRelation() == RELATION_TREEITEM) {
            auto* item = new OPMLItem(this, RELATION_TREEITEM);
            // The contents move into an item of the right type; the emptied record is deleted
            // below in either case.
            item->MoveFocusableImpl(record);
            records.append(item);
        }
        delete record;
    };
    ReadTreeStore(STORE_OPMLS, &records, make, take);
    QList<OPMLItem*> placed;
    QList<Focusable*> dropped;
    {
        RecursiveLockGuard guard(m_csTreeLock);
        for (Focusable* record : std::as_const(records)) {
            auto* item = static_cast<OPMLItem*>(record);
            const int id = item->GetFocusableID();
            if (id < 1 || !RegisterFocusable(item, 0, 0)) {
                dropped.append(item);
                continue;
            }
            m_aDynamicOPMLs.append(item);
            m_mIDIndex.insert(id, item);
            // The result is not used: a list whose address is taken is still placed, but not found
            // by address.
            IndexOPMLAddress(item);
            placed.append(item);
            if (id > GetLastUsedGUID())
                UpdateLastUsedGUID(id);
        }
    }
    qDeleteAll(dropped);
    for (OPMLItem* item : std::as_const(placed))
        item->Load(this);
}

void MainResourcesCtrl::LoadDescriptions()
{
    QList<Focusable*> records;
    const auto make = [] { return new Focusable(-1, nullptr); };
    const auto take = [&records](Focusable* record) {
        // Channels and lists have to be loaded and indexed before this method runs. Owners are
        // found by address, and without the indexes every description would count as left over.
        if (record->GetFocusableRelation() == RELATION_CHANNEL) {
            auto* description = new ChannelDescription;
            description->MoveFocusableImpl(record);
            records.append(description);
        }
        delete record;
    };
    ReadTreeStore(STORE_CHANNELINFO, &records, make, take);

    // A description whose item did not load may belong to a subscription in a damaged
    // store: it goes only when every store loaded whole.
    const bool whole = m_bLoadedWhole.load() != 0;
    QList<ChannelItem*> channels;
    QList<OPMLItem*> lists;
    QList<Focusable*> orphans;
    {
        RecursiveLockGuard guard(m_csTreeLock);
        for (Focusable* record : std::as_const(records)) {
            auto* description = static_cast<ChannelDescription*>(record);
            const QString key = AddressKey(description->GetFieldString(CHANNEL_FEEDADDRESS, 0));
            // Channels are tried first, so a channel gets the description when a list has the same
            // address.
            ChannelItem* owner = m_mAddressIndex.value(key, nullptr);
            if (!owner)
                owner = m_mOPMLAddressIndex.value(key, nullptr);
            // A second description of the same item is left over too.
            if (owner && !HasStoredDescription(owner)) {
                owner->SetChannelDescription(description);
                continue;
            }
            orphans.append(description);
        }
        // The lists are copied so that the work below, with its saving and loading, runs without
        // the tree lock.
        channels = m_aChannels;
        lists = m_aDynamicOPMLs;
    }
    for (Focusable* orphan : std::as_const(orphans)) {
        // Unless everything loaded whole, only the object is freed and its record stays in the
        // file, where a later start can match it again.
        if (whole)
            orphan->DeleteFocusable();
        delete orphan;
    }
    for (ChannelItem* channel : std::as_const(channels)) {
        // Covers items whose description was missing, and also channels refused by the address
        // index, which the search above could not reach.
        if (!HasStoredDescription(channel))
            MakeDescription(channel, channel->GetChannelFeedAddress());
    }
    for (OPMLItem* list : std::as_const(lists)) {
        if (!HasStoredDescription(list))
            MakeDescription(list, list->GetChannelFeedAddress());
    }
    // Loading waits until here so that each item already has its description.
    for (ChannelItem* channel : std::as_const(channels))
        channel->Load(this);
    for (OPMLItem* list : std::as_const(lists))
        list->Load(this);
}

void MainResourcesCtrl::MakeDescription(ChannelItem* channel, const QString& address)
{
    auto* description = new ChannelDescription;
    // The description carries the same GUID as its channel, though it lives in another store.
    description->SetGUID(channel->GetGUID());
    description->SetFullyLoaded(1);
    description->SetValueStr(CHANNEL_FEEDADDRESS, address, 1);
    description->SetValueDate(CHANNEL_REGDATE, Now(), 1);
    // The database has to be set before the save, as it says where the record goes. It also makes
    // HasStoredDescription true from now on.
    description->SetDB(OpenStore(STORE_CHANNELINFO)->GetDB());
    description->SetSavable(1);
    description->SaveFocusable();
    channel->SetChannelDescription(description);
    // Schedules a fresh good copy, so the new description is in it should the store be damaged
    // later.
    StoreChanged(STORE_CHANNELINFO);
}

// ---- Registration ----

int MainResourcesCtrl::RegisterFocusable(Focusable* record, int, int)
{
    if (!record)
        return 0;
    RecursiveLockGuard guard(m_csTreeLock);
    // A taken GUID leaves the record untouched and the caller's.
    if (!record->GetGUID().isEmpty() && CheckFocusable(record->GetGUID(), 0))
        return 0;
    // The tree's own reservation. It is given back at once if the base class refuses the record,
    // otherwise by DeRegisterFocusable.
    record->Reserve();
    if (ResourceController::RegisterFocusable(record, 0, 0))
        return 1;
    record->Release(nullptr);
    return 0;
}

int MainResourcesCtrl::DeRegisterFocusable(Focusable* record, int* released, int)
{
    if (!record)
        return 0;
    RecursiveLockGuard guard(m_csTreeLock);
    // A record that is not registered is left alone, so a repeated call does not give back a
    // reservation the tree no longer has.
    if (!CheckFocusable(record->GetGUID(), 0))
        return 0;
    record->Release(nullptr);
    return ResourceController::DeRegisterFocusable(record, released, 0);
}

Focusable* MainResourcesCtrl::GetFocusable_wID(int id)
{
    RecursiveLockGuard guard(m_csTreeLock);
    // Ids are looked up through the GUID text: with a controller number of 3, id 42 becomes
    // "R3_G42". An item whose GUID has another form is not found this way.
    return CheckFocusable(QStringLiteral("R%1_G%2").arg(RCID_SUBSCRIPTIONS).arg(id), 0);
}

void MainResourcesCtrl::GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter)
{
    // The lock is held over the whole search, so the tree cannot change under the filter.
    RecursiveLockGuard guard(m_csTreeLock);
    ResourceController::GetFocusables_wFilter(records, filter);
}

// ---- Lookups ----

int MainResourcesCtrl::IsDynamicOPML(TreeItem* item)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || !item)
        return 0;
    RecursiveLockGuard guard(self->m_csTreeLock);
    // The answer comes from membership in the list, not from the type: an OPML item that was not
    // added to it gives 0.
    return self->m_aDynamicOPMLs.contains(dynamic_cast<OPMLItem*>(item)) ? 1 : 0;
}

ChannelItem* MainResourcesCtrl::DoesPodcastExist(const QString& address)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return nullptr;
    const QString key = AddressKey(address);
    RecursiveLockGuard guard(self->m_csTreeLock);
    if (ChannelItem* channel = self->m_mAddressIndex.value(key, nullptr))
        return channel;
    if (key.startsWith(WwwPrefix))
        return self->m_mAddressIndex.value(HttpPrefix + key, nullptr);
    return nullptr;
}

ChannelItem* MainResourcesCtrl::GetPodcastFromTitle(const QString& title)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return nullptr;
    RecursiveLockGuard guard(self->m_csTreeLock);
    // The caption has to match exactly, case included, and the first channel wins if several share
    // it. The pointer is returned without a reservation, so the caller needs its own to keep it.
    for (ChannelItem* channel : std::as_const(self->m_aChannels)) {
        if (channel->GetFieldString(TREEITEM_CAPTION, 0) == title)
            return channel;
    }
    return nullptr;
}

int MainResourcesCtrl::DoesDynamicOPMLExist(const QString& address)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return 0;
    RecursiveLockGuard guard(self->m_csTreeLock);
    // Only indexed lists are seen, so one without an address is never reported.
    return self->m_mOPMLAddressIndex.contains(AddressKey(address)) ? 1 : 0;
}
