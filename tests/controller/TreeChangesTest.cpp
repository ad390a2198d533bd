/*
 * Drives a running controller through adding, changing and deleting tree items, and checks what
 * the tree, the panels, the sync timers and the stores on disk make of each step. A test typically
 * starts the controller, clears the recording panel, makes one change and counts the notes the
 * panel got. Stores are read only after StopController or Restart, so GUIDs and ids are copied out
 * beforehand and item pointers of the earlier run are dropped. The fixture also collects the
 * address of each channel or list the sync observer reports, which shows that an add asked for its
 * feed.
 */
#include "ControllerTestSupport.h"

#include "controller/ControllerConstants.h"
#include "feeds/ChannelDescription.h"
#include "framework/ContentFilter.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include <QMutex>

namespace {

// Names taken by StoredGUIDs and StoredInt. Descriptions have a store of their own and share the
// GUID of their channel or list, so a delete has to clear two stores.
const QString Bins = QStringLiteral("Bins.54");
const QString Channels = QStringLiteral("Channels.54");
const QString Lists = QStringLiteral("DynamicOPMLs.54");
const QString Info = QStringLiteral("ChannelInfo");

// Adds sync recording to ControllerTest. SetUp leaves the controller stopped; each test starts it,
// because some must set the clock or settings first.
class TreeChangesTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // The scale does not show in GetSyncTimerInterval: the tests still expect 30u * 60000u,
        // that is 1800000 ms, for a cycle of 30 minutes.
        MainResourcesCtrl::SetTimerScale(1000);
        MainResourcesCtrl::SetSyncObserver([this](ChannelItem* channel) {
            // The append here and the copy in Synced take the same lock, so the observer may be
            // called from a thread other than the test's.
            QMutexLocker locker(&m_syncMutex);
            m_aSynced.append(channel->GetChannelFeedAddress());
        });
    }

    // Returns a copy made under the lock, so a test can compare it while further syncs are being
    // recorded.
    QStringList Synced()
    {
        QMutexLocker locker(&m_syncMutex);
        return m_aSynced;
    }

    // Makes a channel that is not in the tree yet; parent -1 names no folder. AddTreeItem takes it
    // over on success and destroys it when the address is invalid, but a refused duplicate has to
    // be deleted by the caller.
    static ChannelItem* NewChannel(const QString& address, int parent = -1)
    {
        auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(address);
        channel->SetParentFocusableID(parent);
        return channel;
    }

    // Ownership works as for NewChannel. The parent starts at -1 because AddDynamicOPML itself
    // puts the list under the bin for such lists.
    static OPMLItem* NewList(const QString& address)
    {
        auto* list = new OPMLItem(nullptr, RELATION_TREEITEM);
        list->SetChannelFeedAddress(address);
        list->SetParentFocusableID(-1);
        return list;
    }

    QMutex m_syncMutex;
    QStringList m_aSynced;
};

// ---- Adding ----

TEST_F(TreeChangesTest, NewChannel_StoredUnderMyPodcastsWithDescriptionCycleOptionsAndAFeedRequest)
{
    const OleDateTime now(2008, 1, 2, 3, 4, 5);
    // A fixed clock lets the registration date of the description be compared exactly. The lambda
    // holds its own copy of the time, so it does not depend on the local variable.
    MainResourcesCtrl::SetClock([now] { return now; });
    // Three settings are on and five are off. The options of the new channel are compared for
    // equality with exactly three flags below, so a flag wrongly taken from a switched-off setting
    // fails the test too.
    SetBool(Setting::AutoStartNewDownload, 1);
    SetBool(Setting::AddIntoPlaylistAtDownloadFinish, 1);
    SetBool(Setting::AutoReplaceFileNameWithPostTitle, 1);
    SetBool(Setting::AutoAddIntoDownloadList, 0);
    SetBool(Setting::AutoAddIntoPlaylist, 0);
    SetBool(Setting::DownloadLatestEpisodeOnlyAtDetection, 0);
    SetBool(Setting::AddLatestEpisodeToDownloadListAtDetection, 0);
    SetBool(Setting::AddLatestEpisodeToPlaylistAtDetection, 0);
    StartController();
    // Drops the notes of the start itself, so that the counts below belong to the add.
    m_panel.Clear();

    ChannelItem* channel = NewChannel(QStringLiteral("www.Example.com/feed.xml"));
    ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    EXPECT_EQ(channel->GetChannelFeedAddress(), "http://www.Example.com/feed.xml");
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("www.example.com/FEED.xml"), channel);
    EXPECT_EQ(channel->GetTreeItemCaption(), "http://www.Example.com/feed.xml");
    EXPECT_EQ(channel->GetParentFocusableID(), BIN_MY_PODCASTS);
    EXPECT_GT(channel->GetFocusableID(), MAINCTRL_FIRST_VALID_ID);
    EXPECT_EQ(channel->GetFieldInt(TREEITEM_OPTIONS),
        OPTION_DOWNLOAD_ALL | OPTION_PLAYLIST_DOWNLOADED | OPTION_NAME_AFTER_TITLE);
    EXPECT_EQ(channel->GetSyncCycle(), MAINCTRL_NEW_ITEM_SYNC_MINUTES);
    EXPECT_EQ(m_pController->GetSyncTimerInterval(channel), 30u * 60000u);
    EXPECT_EQ(Synced(), QStringList({ "http://www.Example.com/feed.xml" }));
    // Its cycle is known, so a change of it is followed at once.
    channel->SetSyncCycle(60);
    // The item only holds the new cycle; this call makes the controller follow it, and the
    // interval goes from 1800000 to 3600000 ms. The panel must still count a single "added" note
    // afterwards, as an update is not a second add.
    m_pController->UpdateFocusable(channel, 0);
    EXPECT_EQ(m_pController->GetSyncTimerInterval(channel), 60u * 60000u);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, channel), 1);
    QList<TreeItem*> children;
    MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS)->GetChildrenTreeItems(&children, -1, 0);
    EXPECT_TRUE(children.contains(channel));

    ChannelDescription* description = channel->GetChannelDescription();
    ASSERT_NE(description, nullptr);
    // The equal GUID is what ties a stored description to its channel when the stores are loaded
    // again.
    EXPECT_EQ(description->GetGUID(), channel->GetGUID());
    EXPECT_EQ(
        description->GetFieldString(CHANNEL_FEEDADDRESS, 0), "http://www.Example.com/feed.xml");
    EXPECT_EQ(description->GetFieldDate(CHANNEL_REGDATE), now);

    const QString guid = channel->GetGUID();
    StopController();
    EXPECT_TRUE(StoredGUIDs(Channels).contains(guid));
    EXPECT_TRUE(StoredGUIDs(Info).contains(guid));
    EXPECT_EQ(StoredInt(Channels, guid, TREEITEM_PARENTID), BIN_MY_PODCASTS);
}

TEST_F(TreeChangesTest, AddChannel_DuplicateInAnyCaseRefused_InvalidAddressToldAndDestroyed)
{
    StartController();
    // Only this first channel is accepted. The list size and the number of syncs must both still
    // be 1 at the end of the test.
    ASSERT_EQ(m_pController->AddTreeItem(NewChannel("http://a.example/Feed")), 1);
    m_panel.Clear();

    ChannelItem* twin = NewChannel("HTTP://A.EXAMPLE/feed");
    // A duplicate is refused quietly: result 0, no panel note and no message box. An invalid
    // address gives the same result but does ask a box, so the return value alone does not tell
    // the two apart.
    EXPECT_EQ(m_pController->AddTreeItem(twin), 0);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED), 0);
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
    // Refused as a duplicate, the item stays the caller's.
    delete twin;

    EXPECT_EQ(m_pController->AddTreeItem(NewChannel("feed.example/rss")), 0);
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_EQ(
        m_pBoxes->AskedBoxes()[0].text, "'feed.example/rss' is not valid address to monitor.");
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);
    EXPECT_EQ(Synced().size(), 1);
}

// A subscription dialog or a drop holds the channel it offers while the add runs.
TEST_F(TreeChangesTest, AddChannel_InvalidAddressOfAHeldChannel_GoesWithTheLastHold)
{
    StartController();
    ChannelItem* channel = NewChannel("feed.example/rss");
    // This hold keeps the channel alive through the failed add, so its address can still be read
    // afterwards.
    channel->Reserve();
    EXPECT_EQ(m_pController->AddTreeItem(channel), 0);
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_TRUE(MainResourcesCtrl::GetChannelList(0).isEmpty());
    EXPECT_EQ(channel->GetChannelFeedAddress(), QStringLiteral("feed.example/rss"));
    int gone = 0;
    // Release reports through its argument whether the object went with this hold. A 1 shows that
    // the failed add left no hold of its own behind.
    channel->Release(&gone);
    EXPECT_EQ(gone, 1);
}

TEST_F(TreeChangesTest, AddChannel_WithoutMyPodcastsGoesToTheRoot_FolderUnderItsParent)
{
    // With this version stored, the start counts neither as a first run nor as an update, so "My
    // Podcasts" is not made and a channel without a parent has no bin to go to.
    SetText(Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
    StartController();
    ASSERT_EQ(MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS), nullptr);
    ChannelItem* channel = NewChannel("http://a.example/feed");
    ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    EXPECT_EQ(channel->GetParentFocusableID(), -1);

    BinItem* outer = AddFolderItem("Outer", -1);
    BinItem* inner = AddFolderItem("Inner", outer->GetFocusableID());
    // The link to the parent bin is checked besides the id, as the controller has to resolve the
    // id into a pointer when the folder is added.
    EXPECT_EQ(inner->GetParentBin(), outer);
    EXPECT_TRUE(inner->GetTreeItemStatus() & TREEITEM_STATUS_EXPANDED);
    // Built-in bins made during this run come first in the list.
    EXPECT_EQ(MainResourcesCtrl::GetBinList(0).mid(MainResourcesCtrl::GetBinList(0).size() - 2),
        QList<BinItem*>({ outer, inner }));
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, inner), 1);
    // Another tree type is refused and stays the caller's.
    auto playlist = std::make_unique<BinItem>(nullptr, RELATION_TREEITEM);
    playlist->SetTreeItemType(TREETYPE_FOLDER);
    // The unique_ptr goes on owning the item and frees it at the end of the test; if the
    // controller kept it as well, it would be freed twice.
    EXPECT_EQ(m_pController->AddTreeItem(playlist.get()), 0);

    // Restart builds the tree anew, so "outer" and "inner" must not be used after it. The id and
    // the GUID outlive the run and find the same folders again.
    const QString guid = inner->GetGUID();
    const int outerID = outer->GetFocusableID();
    Restart();
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(outerID)->GetTreeItemCaption(), "Outer");
    EXPECT_EQ(StoredInt(Bins, guid, TREEITEM_PARENTID), outerID);
}

TEST_F(TreeChangesTest, DynamicList_FirstMakesMyDynamicOPMLs_AddressKeyedOnceAndFreedByDelete)
{
    StartController();
    OPMLItem* list = NewList("http://lists.example/A.opml");
    // The first list brings its home bin with it, so this one call sends two "added" notes: one
    // for the bin and one for the list.
    ASSERT_EQ(m_pController->AddDynamicOPML(list), 1);
    BinItem* home = MainResourcesCtrl::GetBin_wID(BIN_MY_DYNAMIC_OPMLS);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->GetTreeItemCaption(), "My Dynamic OPMLs");
    // The GUID of a built-in bin ends in its fixed id, here 7. Lists in the stores name that same
    // number as their parent.
    EXPECT_EQ(home->GetGUID(), "R7_G7");
    EXPECT_EQ(list->GetParentFocusableID(), BIN_MY_DYNAMIC_OPMLS);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, home), 1);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, list), 1);
    EXPECT_EQ(MainResourcesCtrl::IsDynamicOPML(list), 1);
    // Lists are synced through the same observer as channels and start with the same 30-minute
    // cycle.
    EXPECT_EQ(Synced(), QStringList({ "http://lists.example/A.opml" }));
    EXPECT_EQ(m_pController->GetSyncTimerInterval(list), 30u * 60000u);
    ASSERT_NE(list->GetChannelDescription(), nullptr);

    // Credentials or case do not make a second list of the same address.
    OPMLItem* twin = NewList("HTTP://LISTS.example/a.opml");
    EXPECT_EQ(m_pController->AddDynamicOPML(twin), 0);
    delete twin;
    EXPECT_EQ(MainResourcesCtrl::DoesDynamicOPMLExist("http://lists.example/a.opml"), 1);

    // The GUID and the timer id are read while the list still exists; after DeleteTreeItem its
    // pointer must not be touched.
    const QString guid = list->GetGUID();
    const unsigned timer = m_pController->GetSyncTimerID(list);
    m_pController->DeleteTreeItem(list);
    EXPECT_EQ(MainResourcesCtrl::DoesDynamicOPMLExist("http://lists.example/a.opml"), 0);
    EXPECT_FALSE(m_pController->GetTimers().contains(timer));
    // The address can be monitored again once its list is gone.
    OPMLItem* again = NewList("http://lists.example/A.opml");
    ASSERT_EQ(m_pController->AddDynamicOPML(again), 1);
    // The same address gets a fresh GUID, which lets the store checks below tell the deleted list
    // from its successor.
    EXPECT_NE(again->GetGUID(), guid);
    const QString againGUID = again->GetGUID();

    Restart();
    EXPECT_EQ(MainResourcesCtrl::GetDynamicOPMLList(0).size(), 1);
    EXPECT_EQ(MainResourcesCtrl::DoesDynamicOPMLExist("http://lists.example/a.opml"), 1);
    // The list and its description share a GUID, so both stores have to be free of the old one. A
    // description left behind would belong to nothing at the next load.
    EXPECT_FALSE(StoredGUIDs(Lists).contains(guid));
    EXPECT_FALSE(StoredGUIDs(Info).contains(guid));
    EXPECT_TRUE(StoredGUIDs(Info).contains(againGUID));
}

// ---- Changing ----

TEST_F(TreeChangesTest, ChangedAddress_ReindexedAndSaved)
{
    StartController();
    ChannelItem* channel = NewChannel("http://old.example/feed");
    ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    // Its first feed request shows it updating.
    m_panel.Clear();
    channel->SetChannelFeedAddress("http://New.example/feed");
    // Setting the address changes the item, and this call reports it. Afterwards the old key must
    // find nothing and the new one the same channel, or the old address would go on blocking an
    // add.
    m_pController->UpdateFocusable(channel, 1);
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("http://old.example/feed"), nullptr);
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("http://new.example/feed"), channel);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED, channel), 1);
    // The old address is free for another channel.
    EXPECT_EQ(m_pController->AddTreeItem(NewChannel("http://old.example/feed")), 1);
    Restart();
    EXPECT_NE(MainResourcesCtrl::DoesPodcastExist("http://new.example/feed"), nullptr);
}

TEST_F(TreeChangesTest, PostStoreReport_UnreadCountAndPanels)
{
    StartController();
    ChannelItem* channel = NewChannel("http://a.example/feed");
    ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    PostCtrl* store = channel->GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    // Counts are compared with this starting value, so the test does not depend on how many unread
    // posts a new channel has.
    const int before = channel->GetUnreadPostCount();
    m_panel.Clear();

    _struct_RESCTRLNOTIFMSG report;
    // The report names the post store, not the channel; the controller has to find the channel
    // that owns the store by this id.
    report.m_nResourceCtrlID = store->GetResourceControllerID();
    report.m_iChangeKind = 1;
    // Both numbers count: 3 added and 1 removed raise the unread count by 2.
    report.m_iUnreadAdded = 3;
    report.m_iUnreadRemoved = 1;
    m_pController->OnUpdateResourceCtrl(&report);
    EXPECT_EQ(channel->GetUnreadPostCount(), before + 2);
    EXPECT_EQ(channel->NeedToSave(), 0);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED, channel), 1);
    EXPECT_EQ(m_panel.Count(PVNM_REFRESH), 1);

    // Posted on request; an update in a list tells the panels as an update.
    report.m_iChangeKind = 4;
    // With this flag the note reaches the panels through the event loop instead of within the
    // call, which is why the test pumps events before it looks.
    report.m_iFlags = RESCTRL_FLAG_POST;
    report.m_iUnreadAdded = 0;
    // Takes back the 2 unread posts of the first report, so the count returns to its starting
    // value.
    report.m_iUnreadRemoved = 2;
    m_panel.Clear();
    m_pController->OnUpdateResourceCtrl(&report);
    EXPECT_EQ(channel->GetUnreadPostCount(), before);
    EXPECT_TRUE(PumpUntil([&] { return m_panel.Count(PVNM_NODE_UPDATED, channel) == 1; }));
    const QList<RecordingPanel::Note> notes = m_panel.Notes();
    for (const RecordingPanel::Note& note : notes) {
        if (note.m_nMessage == PVNM_NODE_UPDATED) {
            EXPECT_TRUE(note.m_bPosted);
            EXPECT_EQ(note.m_nKind, PVNK_UPDATED);
        }
    }

    // A report of a controller that is gone, or another kind of change, changes nothing.
    report.m_nResourceCtrlID = 49;
    m_panel.Clear();
    // The report still says 2 unread posts removed. Had this call or the next one with kind 3 been
    // applied, the count would fall below the starting value and the stored number at the end
    // would not match.
    m_pController->OnUpdateResourceCtrl(&report);
    // The valid id is put back so that the kind of change is the only reason left to ignore the
    // report.
    report.m_nResourceCtrlID = store->GetResourceControllerID();
    report.m_iChangeKind = 3;
    m_pController->OnUpdateResourceCtrl(&report);
    EXPECT_TRUE(m_panel.Notes().isEmpty());

    const QString guid = channel->GetGUID();
    StopController();
    EXPECT_EQ(StoredInt(Channels, guid, TREEITEM_UNREADCOUNT), before);
}

// ---- Deleting ----

TEST_F(TreeChangesTest, DeleteFolder_EverythingUnderItOnceDeepestFirst)
{
    // Builds a chain of three folders, Top, Middle and Bottom, with two channels in the last one.
    // "Keep" stands beside Top and must survive the delete.
    StartController();
    BinItem* top = AddFolderItem("Top", -1);
    BinItem* middle = AddFolderItem("Middle", top->GetFocusableID());
    BinItem* bottom = AddFolderItem("Bottom", middle->GetFocusableID());
    ChannelItem* first = NewChannel("http://a.example/feed", bottom->GetFocusableID());
    ChannelItem* second = NewChannel("http://b.example/feed", bottom->GetFocusableID());
    ASSERT_EQ(m_pController->AddTreeItem(first), 1);
    ASSERT_EQ(m_pController->AddTreeItem(second), 1);
    BinItem* keep = AddFolderItem("Keep", -1);

    QList<TreeItem*> under;
    // With 1 the whole subtree is gathered, parents before children: Middle, Bottom and then the
    // two channels, which makes 4. Despite the method's name, channels are included, and Top
    // itself is not.
    m_pController->GetAllBinsUnder(top, &under, 1);
    EXPECT_EQ(under.size(), 4);
    EXPECT_EQ(under.indexOf(middle), 0);
    EXPECT_EQ(under.indexOf(bottom), 1);
    QList<TreeItem*> direct;
    // With 0 only the direct children are given, so Middle is alone.
    m_pController->GetAllBinsUnder(top, &direct, 0);
    EXPECT_EQ(direct, QList<TreeItem*>({ middle }));

    const QList<unsigned> timers
        = { m_pController->GetSyncTimerID(first), m_pController->GetSyncTimerID(second) };
    QStringList guids;
    // The casts give the braces one element type, since pointers to bins and channels would not
    // make a common initializer list.
    for (Focusable* item : { (Focusable*)top, (Focusable*)middle, (Focusable*)bottom,
             (Focusable*)first, (Focusable*)second })
        guids.append(item->GetGUID());
    m_panel.Clear();
    m_pController->DeleteTreeItem(top);

    QStringList deleted;
    // Notes are matched by the GUID they carry, because the items they speak of no longer exist.
    for (const RecordingPanel::Note& note : m_panel.Notes()) {
        if (note.m_nMessage == PVNM_NODE_DELETED)
            deleted.append(note.m_sGUID);
    }
    EXPECT_EQ(deleted.size(), 5);
    // The first two places belong to the channels, whose order between themselves is left open.
    // Then come Bottom, Middle and Top, so a folder goes only after what it held.
    EXPECT_EQ(deleted.mid(2), QStringList({ guids[2], guids[1], guids[0] }));
    // Five notes whose set equals the set of five GUIDs mean that each item was reported exactly
    // once.
    EXPECT_EQ(
        QSet<QString>(deleted.begin(), deleted.end()), QSet<QString>(guids.begin(), guids.end()));
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 0);
    const QList<BinItem*> bins = MainResourcesCtrl::GetBinList(0);
    EXPECT_TRUE(bins.contains(keep));
    EXPECT_FALSE(bins.contains(top) || bins.contains(middle) || bins.contains(bottom));
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("http://a.example/feed"), nullptr);
    for (unsigned timer : timers)
        EXPECT_FALSE(m_pController->GetTimers().contains(timer));

    StopController();
    for (const QString& guid : std::as_const(guids)) {
        EXPECT_FALSE(StoredGUIDs(Bins).contains(guid)) << qPrintable(guid);
        EXPECT_FALSE(StoredGUIDs(Channels).contains(guid)) << qPrintable(guid);
        EXPECT_FALSE(StoredGUIDs(Info).contains(guid)) << qPrintable(guid);
    }
}

TEST_F(TreeChangesTest, DeleteBinDirectly_ChildrenMoveUpWithAnUpdateEach)
{
    StartController();
    BinItem* outer = AddFolderItem("Outer", -1);
    BinItem* doomed = AddFolderItem("Doomed", outer->GetFocusableID());
    BinItem* folder = AddFolderItem("Child folder", doomed->GetFocusableID());
    ChannelItem* channel = NewChannel("http://a.example/feed", doomed->GetFocusableID());
    ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    const unsigned timer = m_pController->GetSyncTimerID(channel);
    ASSERT_NE(timer, 0u);
    m_panel.Clear();

    // Unlike DeleteTreeItem, which takes the whole subtree along, this call removes only the bin
    // and hands its children to the bin's own parent.
    m_pController->DeleteFocusable(doomed, 1);
    EXPECT_EQ(folder->GetParentFocusableID(), outer->GetFocusableID());
    EXPECT_EQ(channel->GetParentFocusableID(), outer->GetFocusableID());
    EXPECT_EQ(folder->GetParentBin(), outer);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED, folder), 1);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED, channel), 1);
    // Doomed alone is reported as deleted; the two children get updates instead.
    EXPECT_EQ(m_panel.Count(PVNM_NODE_DELETED), 1);
    QList<TreeItem*> children;
    outer->GetChildrenTreeItems(&children, -1, 0);
    EXPECT_EQ(children.size(), 2);
    // The channel keeps its timer; a deleted channel loses it.
    EXPECT_EQ(m_pController->GetSyncTimerID(channel), timer);
    m_pController->DeleteTreeItem(channel);
    EXPECT_FALSE(m_pController->GetTimers().contains(timer));

    const QString guid = folder->GetGUID();
    const int outerID = outer->GetFocusableID();
    StopController();
    // The new parent has to reach the store. With the id of the deleted bin left there, the next
    // load would find no such parent and move the folder to the root.
    EXPECT_EQ(StoredInt(Bins, guid, TREEITEM_PARENTID), outerID);
}

// ---- The Trash Bin's filters ----

TEST_F(TreeChangesTest, TrashBinFilters_AskedFirstByEveryChannel)
{
    // The Trash Bin exists only while this setting is on, so it is set before the start.
    SetBool(Setting::TrashBinActivity, 1);
    StartController();
    BinItem* trash = MainResourcesCtrl::GetBin_wID(BIN_TRASH);
    ASSERT_NE(trash, nullptr);
    auto filter = std::make_unique<ContentFilter>();
    filter->AddFilteredStringItem(QStringLiteral("casino"), RELATION_EPISODE, PODCAST_TITLE, 0);
    trash->AddContentFilter(filter.get(), 1);
    // Reports the changed bin to the controller, as the filter has to survive the restart below.
    m_pController->UpdateFocusable(trash, 0);
    ChannelItem* channel = NewChannel("http://a.example/feed");
    ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    const int id = channel->GetFocusableID();
    Restart();

    // The channel of the first run is gone, so it is looked up again by id. The cast holds because
    // this id was given to a channel.
    channel = static_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(id));
    auto* post = new PodcastItem(nullptr);
    post->Reserve();
    post->SetValueStr(PODCAST_TITLE, QStringLiteral("casino night"), 1);
    post->SetFullyLoaded(1);
    // The last argument decides whether the Trash Bin's filters are asked. The channel was given
    // no filter of its own, so the same post is caught with 1 and passes with 0.
    EXPECT_EQ(channel->CheckPostAgainstFilters(post, 1), 1);
    EXPECT_EQ(channel->CheckPostAgainstFilters(post, 0), 0);
    post->SetValueStr(PODCAST_TITLE, QStringLiteral("news"), 1);
    // Only the title has changed, which shows that the match came from the word "casino" and not
    // from any post being caught.
    EXPECT_EQ(channel->CheckPostAgainstFilters(post, 1), 0);
    post->Release(nullptr);
}

} // namespace
