/*
 * Checks how the controller builds its tree from the stores on disk and what it writes back. A
 * test writes store files, starts the controller, looks the items up through the static functions
 * of MainResourcesCtrl, then stops it and reads the files. Where a test runs the controller a
 * second time, RenewRegistry comes between the stop and the next start, and items are fetched
 * anew. The later tests damage or remove a store after a clean run and expect it back from the
 * ".LastGood" copy which that run left.
 */
#include "ControllerTestSupport.h"

#include "controller/TreeStore.h"
#include "feeds/ChannelDescription.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"

#include <QFileInfo>

namespace {

using TreeStoreTest = ControllerTest;

// StorePath turns a name into its file. A suffix added to the name first, such as ".LastGood" or
// ".Damaged", gives the file that belongs to that store.
const QString Bins = QStringLiteral("Bins.54");
const QString Channels = QStringLiteral("Channels.54");
const QString Lists = QStringLiteral("DynamicOPMLs.54");
const QString Info = QStringLiteral("ChannelInfo");

// Gives -2 for an id that is not in the tree, to keep it apart from -1, which stands for the root.
int ParentOf(int id)
{
    BinItem* item = MainResourcesCtrl::GetBin_wID(id);
    return item ? item->GetParentFocusableID() : -2;
}

// The captions are sorted so that a test need not know the order of the children. The id must be
// in the tree, as the bin is used without a check.
QStringList ChildCaptions(int id)
{
    QList<TreeItem*> children;
    MainResourcesCtrl::GetBin_wID(id)->GetChildrenTreeItems(&children, -1, 0);
    QStringList captions;
    for (TreeItem* child : std::as_const(children))
        captions.append(child->GetTreeItemCaption());
    captions.sort();
    return captions;
}

// One start with empty stores: the Trash Bin setting and the ids of the built-in bins that must
// exist after it, no more and no fewer.
struct FirstStartCase {
    // Becomes part of the test's name, so GoogleTest allows only letters, digits and underscores
    // in it.
    const char* name;
    int trash;
    QList<int> ids;
};

class FirstStartTest : public ControllerTest,
                       public ::testing::WithParamInterface<FirstStartCase> { };

TEST_P(FirstStartTest, EmptyStores_MakeTheBuiltInBins)
{
    SetBool(Setting::TrashBinActivity, GetParam().trash);
    StartController();
    EXPECT_EQ(MainResourcesCtrl::IsThisFirstRun(), 1);
    // Indexed by id - 1. The two empty entries hold the places of ids 3 and 4, which no case
    // expects; a case with id 7 or 8 would need further captions here.
    const QStringList captions
        = { "My Podcasts", "Trash Bin", "", "", "Downloaded Episodes", "Rated Episodes" };
    // Walks all eight built-in ids, so a bin that should not have been made is found as well as a
    // missing one.
    for (int id = 1; id <= 8; ++id) {
        BinItem* bin = MainResourcesCtrl::GetBin_wID(id);
        EXPECT_EQ(bin != nullptr, GetParam().ids.contains(id)) << id;
        if (!bin)
            continue;
        EXPECT_EQ(bin->GetGUID(), QStringLiteral("R7_G%1").arg(id));
        EXPECT_EQ(bin->GetTreeItemCaption(), captions[id - 1]);
        EXPECT_EQ(bin->GetParentFocusableID(), -1);
        EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, bin), 1);
    }
    StopController();
    // Both lists are sorted because the order of records in the store is not what is tested.
    QStringList stored = StoredGUIDs(Bins);
    stored.sort();
    QStringList expected;
    for (int id : GetParam().ids)
        expected.append(QStringLiteral("R7_G%1").arg(id));
    expected.sort();
    EXPECT_EQ(stored, expected);
}

// The cases differ only in the Trash Bin: switching it on adds id 2 to the ids 1, 5 and 6.
INSTANTIATE_TEST_SUITE_P(TreeStore, FirstStartTest,
    ::testing::Values(FirstStartCase { "TrashOff", 0, { 1, 5, 6 } },
        FirstStartCase { "TrashOn", 1, { 1, 2, 5, 6 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeStoreTest, BuiltInBins_FirstOfAnIdCounts_SwitchedOffOnesLeaveTheStore)
{
    SetText(Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
    // Two records claim id 5. The first one becomes the bin, and the second stays out of the tree.
    StoreNodes(Bins,
        { { 5, -1, 16, "Downloaded Episodes" }, { 5, -1, 16, "Second Five" },
            { 2, -1, 16, "Trash Bin" }, { 6, -1, 16, "Rated Episodes" } });
    SetBool(Setting::TrashBinActivity, 0);
    SetBool(Setting::RatedEpsBinEnabled, 0);
    StartController();
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(5)->GetTreeItemCaption(), "Downloaded Episodes");
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(BIN_TRASH), nullptr);
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(BIN_RATED_EPISODES), nullptr);
    // Neither a first run nor an update: no "My Podcasts".
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS), nullptr);
    // Built-in bins are not in the bins list.
    EXPECT_TRUE(MainResourcesCtrl::GetBinList(0).isEmpty());
    StopController();
    // The switched-off bins 2 and 6 have left the file, but both records of id 5 remain: a record
    // that lost its place in the tree is not erased.
    EXPECT_EQ(StoredGUIDs(Bins), QStringList({ "R7_G5", "R7_G5" }));
}

TEST_F(TreeStoreTest, NextGuid_PassesTheHighestIdLoaded_AndNeverStartsBelowTheFloor)
{
    SetText(Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
    StoreNodes(Bins, { { 120, -1, 16, "Low" }, { 250, -1, 16, "High" } });
    // Takes the number out of the next free GUID; for "R7_G251" that would be 251.
    const auto next = [](MainResourcesCtrl* controller) {
        int controllerID = 0;
        int number = 0;
        Focusable::ScanGUIDNumbers(controller->GetAvailableGUID(), &controllerID, &number);
        return number;
    };
    // The number must pass the highest id in the store, not the last one read or the count of
    // records, or a new item could get the GUID of a loaded one.
    EXPECT_GT(next(StartController()), 250);
    StopController();
    QFile::remove(StorePath(Bins));
    // The copy has to go as well, since a missing store is restored from it and the id 250 would
    // come back.
    QFile::remove(StorePath(Bins + ".LastGood"));
    RenewRegistry();
    StoreNodes(Bins, { { 50, -1, 16, "Below" } });
    // The highest id is now only 50, yet the next number lies above 100, so low ids are not handed
    // out to new items.
    EXPECT_GT(next(StartController()), 100);
}

TEST_F(TreeStoreTest, Lookups_AddressCaseAndWww_TitleExact_BuiltInIds)
{
    // The two titles differ only in case. A title lookup that ignored case could return 101 for
    // "talk show" instead of 102.
    StoreNodes(Channels,
        { { 101, -1, 1, "Talk Show", "http://www.Example.com/Feed.xml" },
            { 102, -1, 1, "talk show", "http://other.example/rss" } });
    StoreNodes(Lists, { { 103, 7, 1, "List", "http://lists.example/A.opml" } });
    StartController();
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("HTTP://WWW.EXAMPLE.COM/FEED.XML"),
        MainResourcesCtrl::GetBin_wID(101));
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("www.example.com/feed.xml"),
        MainResourcesCtrl::GetBin_wID(101));
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("example.com/feed.xml"), nullptr);
    EXPECT_EQ(
        MainResourcesCtrl::GetPodcastFromTitle("talk show"), MainResourcesCtrl::GetBin_wID(102));
    EXPECT_EQ(MainResourcesCtrl::GetPodcastFromTitle("Talk"), nullptr);
    EXPECT_EQ(MainResourcesCtrl::DoesDynamicOPMLExist("HTTP://lists.example/a.opml"), 1);
    EXPECT_EQ(MainResourcesCtrl::IsDynamicOPML(MainResourcesCtrl::GetBin_wID(103)), 1);
    EXPECT_EQ(MainResourcesCtrl::IsDynamicOPML(MainResourcesCtrl::GetBin_wID(101)), 0);
    // Ids 8 and 9 lie on either side of the border between built-in and other bins.
    EXPECT_EQ(MainResourcesCtrl::IsBuildInBin(8), 1);
    EXPECT_EQ(MainResourcesCtrl::IsBuildInBin(9), 0);
    // The dynamic list is not counted among the channels, although three feeds were stored.
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 2);
    EXPECT_EQ(m_pController->GetFocusable_wID(101), MainResourcesCtrl::GetBin_wID(101));
}

TEST_F(TreeStoreTest, Parents_LinkedAfterTheWholeStore_MissingOrCyclicGoToTheRoot)
{
    SetText(Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
    // Record 110 comes before its parent 120, and that before 130, so parents can be linked only
    // once all records are read. 999 does not exist, and 150 and 160 name each other.
    StoreNodes(Bins,
        { { 110, 120, 16, "Stored before its parent" }, { 120, 130, 16, "Middle" },
            { 130, -1, 16, "Top" }, { 140, 999, 16, "Orphan" }, { 150, 160, 16, "Cycle A" },
            { 160, 150, 16, "Cycle B" }, { 1, -1, 16, "My Podcasts" },
            { 170, 1, 16, "Under My Podcasts" } });
    // The parent of this channel lies in another store, so linking has to wait for the bins as
    // well.
    StoreNodes(Channels, { { 201, 110, 1, "Deep feed", "http://a.example/feed" } });
    StartController();
    EXPECT_EQ(ParentOf(110), 120);
    EXPECT_EQ(ParentOf(120), 130);
    EXPECT_EQ(ParentOf(140), -1);
    EXPECT_EQ(ParentOf(170), 1);
    EXPECT_EQ(ParentOf(201), 110);
    // One of the two goes to the root, the other stays under it.
    EXPECT_EQ(ParentOf(150) == -1, ParentOf(160) == 150);
    // If both items were missing, ParentOf would give -2 twice and the check above would hold as
    // false == false. Unequal parents rule that out.
    EXPECT_NE(ParentOf(150), ParentOf(160));
    EXPECT_EQ(ChildCaptions(120), QStringList({ "Stored before its parent" }));
    EXPECT_EQ(ChildCaptions(110), QStringList({ "Deep feed" }));
    EXPECT_EQ(ChildCaptions(1), QStringList({ "Under My Podcasts" }));
    // Moves to the root are stored.
    StopController();
    // The orphan's move is written, while 110 keeps 120: loading before its parent must not have
    // saved it with the root as its parent.
    EXPECT_EQ(StoredInt(Bins, "R7_G140", TREEITEM_PARENTID), -1);
    EXPECT_EQ(StoredInt(Bins, "R7_G110", TREEITEM_PARENTID), 120);
}

TEST_F(TreeStoreTest, TakenGuid_SecondRecordStaysInTheFileOutOfTheTree)
{
    // Both records have the GUID R7_G101 but different addresses. The second one must not enter
    // the address lookup either, or it would lead to an item that is not in the tree.
    StoreNodes(Channels,
        { { 101, -1, 1, "First", "http://a.example/feed" },
            { 101, -1, 1, "Copy", "http://b.example/feed" } });
    StartController();
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(101)->GetTreeItemCaption(), "First");
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist("http://b.example/feed"), nullptr);
    StopController();
    // Both records are counted although their GUIDs are equal, so the one left out of the tree has
    // not been lost.
    EXPECT_EQ(StoredGUIDs(Channels).size(), 2);
}

TEST_F(TreeStoreTest, Descriptions_OrphanDeleted_MissingMadeWithTheTime_ListsKeepTheirs)
{
    const OleDateTime now(2007, 8, 9, 10, 11, 12);
    MainResourcesCtrl::SetClock([now] { return now; });
    // Bars separate the address from the credentials in this field. The description made for the
    // second channel must get only the part before the first bar.
    StoreNodes(Channels,
        { { 101, -1, 1, "Has one", "http://a.example/feed" },
            { 102, -1, 1, "Has none", "http://B.example/Feed|user|" } });
    // A list's address field as older versions wrote it, with empty credentials.
    StoreNodes(Lists, { { 103, 7, 1, "List", "http://lists.example/a.opml||" } });
    // The address differs in case from that of the channel, which must not cost the channel its
    // stored description.
    StoreDescription("R7_G101", "HTTP://A.example/feed", "known-1|known-2");
    StoreDescription("R7_G103", "http://lists.example/a.opml", "outline-1|outline-2");
    // No channel or list has this GUID, so the record must be gone from the store after the run.
    StoreDescription("R7_G999", "http://gone.example/feed");
    StartController();
    auto* kept = static_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(101));
    ASSERT_NE(kept->GetChannelDescription(), nullptr);
    // A newly made description would not hold these entries, so they prove that the stored one was
    // kept.
    EXPECT_EQ(
        kept->GetChannelDescription()->GetFieldString(CHANNEL_IDENTITYCACHE, 0), "known-1|known-2");
    auto* made = static_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(102));
    ASSERT_NE(made->GetChannelDescription(), nullptr);
    EXPECT_EQ(made->GetChannelDescription()->GetFieldString(CHANNEL_FEEDADDRESS, 0),
        "http://B.example/Feed");
    EXPECT_EQ(made->GetChannelDescription()->GetFieldDate(CHANNEL_REGDATE), now);
    auto* list = static_cast<OPMLItem*>(MainResourcesCtrl::GetBin_wID(103));
    ASSERT_NE(list->GetChannelDescription(), nullptr);
    EXPECT_EQ(list->GetChannelDescription()->GetFieldString(CHANNEL_IDENTITYCACHE, 0),
        "outline-1|outline-2");
    StopController();
    QStringList stored = StoredGUIDs(Info);
    stored.sort();
    EXPECT_EQ(stored, QStringList({ "R7_G101", "R7_G102", "R7_G103" }));

    // The list keeps its known outlines across a restart.
    RenewRegistry();
    StartController();
    // The pointer from the first run must not be used again, so the list is fetched from the new
    // tree.
    list = static_cast<OPMLItem*>(MainResourcesCtrl::GetBin_wID(103));
    EXPECT_EQ(list->GetChannelDescription()->GetFieldString(CHANNEL_IDENTITYCACHE, 0),
        "outline-1|outline-2");
}

TEST_F(TreeStoreTest, CleanLoad_SavesNothing_CopiesEachStoreOnce)
{
    StoreNodes(Channels, { { 101, -1, 1, "Feed", "http://a.example/feed", "30" } });
    StoreNodes(Bins, { { 100, -1, 16, "Folder" } });
    StoreNodes(Lists, { { 103, 7, 1, "List", "http://lists.example/a.opml" } });
    // The first run lets the controller add what the written stores lack, such as built-in bins
    // and descriptions. Only then can a second run be expected to change nothing.
    StartController();
    StopController();
    const QStringList stores = { Bins, Channels, Info, Lists };
    QList<QByteArray> before;
    for (const QString& store : stores) {
        before.append(FileBytes(StorePath(store)));
        // After a clean run the copy equals its store byte for byte.
        EXPECT_EQ(FileBytes(StorePath(store + ".LastGood")), before.last()) << qPrintable(store);
    }
    RenewRegistry();
    StartController();
    // Nothing read waits to be written back: the tree's first release of each node (its
    // fill in the window) would write every record again, with a flush each.
    QList<TreeItem*> nodes;
    // Asked with 1, the lists hand out their items with a hold on each, which the Release below
    // gives back.
    for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(1))
        nodes.append(channel);
    for (BinItem* bin : MainResourcesCtrl::GetBinList(1))
        nodes.append(bin);
    for (OPMLItem* list : MainResourcesCtrl::GetDynamicOPMLList(1))
        nodes.append(list);
    // Guards against empty lists, with which the loop below would pass without checking anything.
    EXPECT_GT(nodes.size(), 1);
    for (TreeItem* node : std::as_const(nodes)) {
        // Checked before the Release, because the release is what would write a waiting node and
        // clear the evidence.
        EXPECT_FALSE(node->NeedToSave()) << qPrintable(node->GetTreeItemCaption());
        node->Release(nullptr);
    }
    StopController();
    for (qsizetype i = 0; i < stores.size(); ++i)
        EXPECT_EQ(FileBytes(StorePath(stores[i])), before[i]) << qPrintable(stores[i]);
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

// ---- Damaged stores ----

struct DamageCase {
    const char* name;
    // Gets the bytes of the intact store and returns those to be written in its place.
    std::function<QByteArray(const QByteArray&)> damage;
};

class DamagedStoreTest : public ControllerTest,
                         public ::testing::WithParamInterface<DamageCase> { };

TEST_P(DamagedStoreTest, RestoredFromTheLastGoodCopyWithOneMessage)
{
    // Sixty channels with ids 101 to 160 make the file long enough for damage in the middle of it.
    // The folder has id 100, so no ids collide.
    QList<StoredNode> nodes;
    for (int i = 0; i < 60; ++i)
        nodes.append({ 101 + i, -1, 1, QStringLiteral("Feed %1").arg(i),
            QStringLiteral("http://host%1.example/feed").arg(i), "30" });
    StoreNodes(Channels, nodes);
    StoreNodes(Bins, { { 100, -1, 16, "Folder" } });
    StartController();
    StopController();
    ASSERT_TRUE(QFileInfo::exists(StorePath(Channels + ".LastGood")));
    // Only the store is damaged; the copy left by the first run stays intact.
    const QByteArray damaged = GetParam().damage(FileBytes(StorePath(Channels)));
    WriteFileBytes(StorePath(Channels), damaged);

    RenewRegistry();
    StartController();
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_NE(MainResourcesCtrl::DoesPodcastExist(
                      QStringLiteral("http://host%1.example/feed").arg(i)),
            nullptr)
            << i;
    // One message is expected for the store, however many of its records were hit.
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_TRUE(m_pBoxes->AskedBoxes()[0].text.contains("restored from the last good copy"));
    // A damaged file with anything in it is kept for the user.
    EXPECT_EQ(QFileInfo::exists(StorePath(Channels + ".Damaged")), !damaged.isEmpty());
    // The descriptions of restored channels were never taken for orphans.
    EXPECT_EQ(StoredGUIDs(Info).size(), 60);
    StopController();

    // The mended store loads whole from now on.
    RenewRegistry();
    StartController();
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 60);
    // The boxes are counted over both starts, so a count that is still 1 means the second load had
    // nothing to report.
    EXPECT_EQ(m_pBoxes->AskedBoxes().size(), 1);
}

// XOR with a value other than zero changes every byte it touches: '[' is 0x5B and becomes 0x01. A
// range that runs past the end is cut off there.
QByteArray Flip(QByteArray bytes, qsizetype from, qsizetype count)
{
    for (qsizetype i = from; i < from + count && i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    return bytes;
}

// The cases cut off the last third, hit records in the middle, the first 8 bytes or 30 bytes from
// offset 1000, or empty the file. Only the empty one leaves nothing to keep as ".Damaged".
INSTANTIATE_TEST_SUITE_P(TreeStore, DamagedStoreTest,
    ::testing::Values(
        DamageCase { "Truncated", [](const QByteArray& b) { return b.left(b.size() * 2 / 3); } },
        DamageCase { "FlippedSlotHeaders",
            [](const QByteArray& b) {
                QByteArray damaged = b;
                // Starting at -1 makes the first search begin at offset 0. The loop then steps to
                // the thirtieth marker, which leaves the front of the file whole.
                qsizetype at = -1;
                for (int n = 0; n < 30; ++n)
                    at = b.indexOf("[54:", at + 1);
                // Spoils three markers in a row, 6 bytes each: the 4 of "[54:" and the 2 after
                // them. The search goes on in the untouched bytes, and stops early if no marker is
                // left.
                for (int n = 0; n < 3 && at >= 0; ++n, at = b.indexOf("[54:", at + 1))
                    damaged = Flip(damaged, at, 6);
                return damaged;
            } },
        DamageCase { "FlippedHeader", [](const QByteArray& b) { return Flip(b, 0, 8); } },
        DamageCase { "FlippedLayout", [](const QByteArray& b) { return Flip(b, 1000, 30); } },
        DamageCase { "Emptied", [](const QByteArray&) { return QByteArray(); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeStoreTest, MissingStore_RestoredFromItsCopy)
{
    StoreNodes(Bins, { { 100, -1, 16, "Folder" }, { 110, 100, 16, "Inner" } });
    StartController();
    StopController();
    // Only the store goes. Its copy stays and has to bring back both folders together with their
    // parent link, again with a single message.
    QFile::remove(StorePath(Bins));
    RenewRegistry();
    StartController();
    EXPECT_EQ(ParentOf(110), 100);
    EXPECT_EQ(m_pBoxes->AskedBoxes().size(), 1);
}

} // namespace
