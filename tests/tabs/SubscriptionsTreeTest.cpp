/*
 * Checks how the subscriptions tree turns the resource controller's records into rows, and how
 * selection, updates, playlists and drag and drop act on them. Typically a test writes settings
 * and adds records, calls CreateTree, then drives the tree through Refill, Notify, panel messages
 * or controller commands. Results are read back from the rows, the records, the post list, the
 * recorded commands and the message boxes. Changes that reach the tree through the event loop are
 * awaited with PumpUntil; checking straight after the command could be too early. The drag tests
 * add a fixture with a small folder hierarchy.
 */
#include "SubscriptionsSupport.h"

#include <gtest/gtest.h>

namespace {

const QString Host = QStringLiteral("https://www.lumvio.example");
// Built from Host, so it has to stay below it: constants in one source file are initialized from
// top to bottom. The tree must arrive at this same address for the lookup by address to succeed.
const QString BlogAddress = Host + QStringLiteral("/lumvioblog.xml");

// Counts by title rather than by address, so a second default feed is noticed even if it was added
// under a different address.
int BlogCount()
{
    int count = 0;
    for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(0))
        count += channel->GetFocusableTitle() == QStringLiteral("Lumvio Blog") ? 1 : 0;
    return count;
}

TEST_F(SubscriptionsTreeTest, DefaultFeed_OnceOnAFreshInstallationWithAHost)
{
    // Host and WelcomeDone are written before CreateTree because the first fill decides from them
    // whether to add the feed.
    SetHost(Host);
    SetBool(Setting::WelcomeDone, 0);
    CreateTree();
    EXPECT_EQ(BlogCount(), 1);
    ChannelItem* blog = MainResourcesCtrl::DoesPodcastExist(BlogAddress);
    ASSERT_NE(blog, nullptr);
    EXPECT_EQ(blog->GetParentFocusableID(), BINID_MY_PODCASTS);
    // One record could still be shown twice, so the rows are counted separately from the channels.
    EXPECT_EQ(RowsOf(blog->GetGUID()), 1);
    EXPECT_EQ(m_pTree->m_sEmptyText, QStringLiteral("No item to list"));
    Refill();
    EXPECT_EQ(BlogCount(), 1) << "a later fill adds no second one";
    SetHost(QString());
}

// Each half leaves exactly one condition unmet: first WelcomeDone is 0 but the host is empty, then
// the host is set but WelcomeDone is 1. The second half reuses the tree, so its decision is made
// in a refill.
TEST_F(SubscriptionsTreeTest, DefaultFeed_NoneWithoutHostOrOnceWelcomed)
{
    SetHost(QString());
    SetBool(Setting::WelcomeDone, 0);
    CreateTree();
    EXPECT_EQ(BlogCount(), 0);
    SetHost(Host);
    SetBool(Setting::WelcomeDone, 1);
    Refill();
    EXPECT_EQ(BlogCount(), 0);
    SetHost(QString());
}

TEST_F(SubscriptionsTreeTest, EmptyText_LoadingUntilTheFirstFill)
{
    // Constructed directly instead of through CreateTree, so no fill has replaced the initial text
    // yet. The constructor alone also makes this object the one GetSubscriptionsTree returns.
    SubscriptionsTreeListCtrl tree;
    EXPECT_EQ(tree.m_sEmptyText, QStringLiteral("Loading ..."));
    EXPECT_EQ(SubscriptionsTreeListCtrl::GetSubscriptionsTree(), &tree);
}

TEST_F(SubscriptionsTreeTest, Order_CategoryBeforeLetterInAnyScript)
{
    SetBool(Setting::WelcomeDone, 1);
    // All under "My Podcasts", where the channels go.
    BinItem* cyrillic = AddFolderItem(QStringLiteral("Яблоко"), BINID_MY_PODCASTS);
    BinItem* cjk = AddFolderItem(QStringLiteral("東京"), BINID_MY_PODCASTS);
    BinItem* latin = AddFolderItem(QStringLiteral("zeta"), BINID_MY_PODCASTS);
    ChannelItem* channel
        = AddChannelItem(QStringLiteral("http://feeds.example/a.xml"), BINID_MY_PODCASTS);
    // The captions are chosen against the category order: by letters alone "Alpha" would come
    // before "zeta", yet the channel must follow the folder. The expected sequence is zeta,
    // Яблоко, 東京, Alpha, Ωmega, possibly with other records in between.
    channel->SetTreeItemCaption(QStringLiteral("Alpha"));
    ChannelItem* greek
        = AddChannelItem(QStringLiteral("http://feeds.example/b.xml"), BINID_MY_PODCASTS);
    greek->SetTreeItemCaption(QStringLiteral("Ωmega"));
    CreateTree();
    RowItem* podcasts = RowOf(MainResourcesCtrl::GetBin_wID(BINID_MY_PODCASTS));
    ASSERT_NE(podcasts, nullptr);
    QList<Focusable*> order;
    for (RowItem* row : podcasts->m_aChildren)
        order.append(m_pTree->GetFocusable(row));
    const auto at = [&](Focusable* record) { return order.indexOf(record); };
    // indexOf gives -1 for a record without a row, and -1 would pass the "less than" checks below.
    // Presence is therefore asserted before any positions are compared.
    for (Focusable* record :
        std::initializer_list<Focusable*> { cyrillic, cjk, latin, channel, greek })
        ASSERT_GE(at(record), 0) << record->GetFocusableTitle().toStdString();
    // Folders before channels whatever their script.
    for (Focusable* folder : std::initializer_list<Focusable*> { cyrillic, cjk, latin }) {
        EXPECT_LT(at(folder), at(channel)) << folder->GetFocusableTitle().toStdString();
        EXPECT_LT(at(folder), at(greek));
    }
    EXPECT_LT(at(latin), at(cyrillic));
    EXPECT_LT(at(cyrillic), at(cjk));
    EXPECT_LT(at(channel), at(greek));
    // Built-in bins after "My Podcasts" on the top level.
    const qsizetype podcastsAt = m_pTree->m_aRows.indexOf(podcasts);
    for (qsizetype i = 0; i < m_pTree->m_aRows.size(); ++i) {
        Focusable* record = m_pTree->GetFocusable(m_pTree->m_aRows[i]);
        if (MainResourcesCtrl::IsBuildInBin(record->GetFocusableID())
            && record->GetFocusableID() != BINID_MY_PODCASTS) {
            EXPECT_GT(i, podcastsAt) << record->GetFocusableTitle().toStdString();
        }
    }
}

// In Windows-style text drawing a single ampersand marks the next letter as a shortcut and
// disappears; a doubled one is drawn as one. The row text therefore differs from the record's
// title.
TEST_F(SubscriptionsTreeTest, Caption_AmpersandIsDoubledForDrawing)
{
    SetBool(Setting::WelcomeDone, 1);
    BinItem* folder = AddFolderItem(QStringLiteral("Tom & Jerry"));
    CreateTree();
    EXPECT_EQ(RowOf(folder)->GetColumnText(0), QStringLiteral("Tom && Jerry"));
}

TEST_F(SubscriptionsTreeTest, NewChannel_IsSelectedAndListedInFullModeOnly)
{
    SetBool(Setting::WelcomeDone, 1);
    CreateTree();
    auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
    channel->SetChannelFeedAddress(QStringLiteral("http://feeds.example/new.xml"));
    channel->SetParentFocusableID(-1);
    // The status has to be set before AddTreeItem, since the tree reacts to the added record by
    // selecting it and showing the text for a new subscription.
    channel->ReSetFocusableStatus(TREE_STATUS_NEW_SUBSCRIPTION, 0);
    ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    ASSERT_NE(RowOf(channel), nullptr);
    EXPECT_EQ(m_pTree->GetSelectedFocusable(), channel);
    // Comparing controller ids shows whose posts the list holds: it must be filled from this
    // channel's own post controller.
    EXPECT_EQ(
        m_pList->GetResourceControllerID(), channel->GetPostCtrl(0)->GetResourceControllerID());
    EXPECT_EQ(m_pList->m_sEmptyText, QStringLiteral("Loading new subscription ..."));

    // Another view mode: the selection leaves the list alone.
    ViewMode() = 1;
    BinItem* folder = AddFolderItem(QStringLiteral("Other"));
    Select(folder);
    // The notification is sent by hand with the click state. While the view mode is 1 the list
    // must keep the new channel's posts although the folder is now selected.
    m_pTree->Notify(WM_TREELIST_SELCHANGE, RowOf(folder), -1, TREELIST_STATE_CLICK, 0, nullptr);
    EXPECT_EQ(
        m_pList->GetResourceControllerID(), channel->GetPostCtrl(0)->GetResourceControllerID());
    ViewMode() = 0;
    // Nothing is selected anew here; the same notification is repeated with mode 0, so the view
    // mode alone accounts for the list now switching to the folder.
    m_pTree->Notify(WM_TREELIST_SELCHANGE, RowOf(folder), -1, TREELIST_STATE_CLICK, 0, nullptr);
    EXPECT_EQ(
        m_pList->GetResourceControllerID(), folder->GetPostCtrl(0)->GetResourceControllerID());
    // The list's text is capitalized differently from the tree's "No item to list"; the two
    // strings are separate and compared exactly.
    EXPECT_EQ(m_pList->m_sEmptyText, QStringLiteral("No Item to List"));
}

// A double click arrives as the same selection message as a click and differs only in its state
// value. It must send one command carrying the folder's record and leave the list's controller as
// it was.
TEST_F(SubscriptionsTreeTest, DoubleClick_OpensTheDownloadFolderOnly)
{
    SetBool(Setting::WelcomeDone, 1);
    BinItem* folder = AddFolderItem(QStringLiteral("Folder"));
    CreateTree();
    const int before = m_pList->GetResourceControllerID();
    m_pTree->Notify(
        WM_TREELIST_SELCHANGE, RowOf(folder), -1, TREELIST_STATE_DOUBLECLICK, 0, nullptr);
    const auto opened = m_pCommands->Commands(CMD_SUBS_OPEN_DOWNLOAD_FOLDER);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().m_pRecord, folder);
    EXPECT_EQ(m_pList->GetResourceControllerID(), before) << "no refill";
}

TEST_F(SubscriptionsTreeTest, UpdatesAndDeletions_MoveRefreshAndRemoveRows)
{
    SetBool(Setting::WelcomeDone, 1);
    BinItem* a = AddFolderItem(QStringLiteral("A"));
    BinItem* b = AddFolderItem(QStringLiteral("B"));
    CreateTree();
    EXPECT_EQ(RowOf(b)->m_pParent, nullptr);
    // Moved under A by the controller: the update notification moves the row.
    ASSERT_TRUE(Run(CMD_SUBS_MOVE_TREE_ITEM, b, {}, a->GetFocusableID()));
    // The row is looked up again on every poll, because the pointer from before the move may no
    // longer be valid, and the null check covers a moment without any row.
    ASSERT_TRUE(PumpUntil([&] { return RowOf(b) && RowOf(b)->m_pParent == RowOf(a); }));
    b->SetTreeItemCaption(QStringLiteral("Bee"));
    PANELVIEWMESSAGE update;
    update.m_pFocusable = b;
    // The message carries a pointer to a local variable and the new caption is expected on the
    // very next line, so the tree has to handle it before SendPanelMessage returns.
    m_pTree->SendPanelMessage(PVNM_NODE_UPDATED, 0, reinterpret_cast<LPARAM>(&update));
    EXPECT_EQ(RowOf(b)->GetColumnText(0), QStringLiteral("Bee"));

    // The GUID is copied while the record still exists; after the deletion the row can only be
    // searched for by this text, not through the record.
    const QString guid = a->GetGUID();
    // The answer must be queued before the command runs, as the deletion asks for confirmation.
    m_pBoxes->QueueAnswer(IDYES);
    ASSERT_TRUE(Run(CMD_SUBS_DELETE_TREE_ITEMS, a));
    ASSERT_TRUE(PumpUntil([&] { return m_pTree->GetRow_withGUID(guid) == nullptr; }));
}

// The inner folder gives the outer row something to expand. The test works from whichever state is
// stored at the start and flips it, so it does not depend on the default expansion.
TEST_F(SubscriptionsTreeTest, Expansion_KeptInTheStatusAndToggledForAll)
{
    SetBool(Setting::WelcomeDone, 1);
    BinItem* outer = AddFolderItem(QStringLiteral("Outer"));
    AddFolderItem(QStringLiteral("Inner"), outer->GetFocusableID());
    CreateTree();
    RowItem* row = RowOf(outer);
    ASSERT_NE(row, nullptr);
    const bool stored = outer->GetFocusableStatus() & TREE_STATUS_EXPANDED;
    EXPECT_EQ(row->m_bExpanded != 0, stored);

    row->ExpandRow(stored ? 0 : 1, 0);
    // ExpandRow changes the row, and the notification is what carries the new state into the
    // record's status. If the bit was clear at first, the row is opened here and the bit becomes
    // set.
    m_pTree->Notify(WM_TREELIST_EXPAND, row, -1, TREELIST_STATE_EXPAND, 0, nullptr);
    EXPECT_EQ((outer->GetFocusableStatus() & TREE_STATUS_EXPANDED) != 0, !stored);

    // Collapse everything, then toggling expands every row.
    for (RowItem* top : m_pTree->m_aRows)
        top->ExpandRow(0, 1);
    m_pTree->ToggleExpandAll();
    for (RowItem* top : m_pTree->m_aRows)
        EXPECT_TRUE(top->AllChildrenRowsVisible());
    m_pTree->ToggleExpandAll();
    EXPECT_FALSE(RowOf(outer)->m_bExpanded);
    // The stored bit is not touched by the toggle; an update restores it.
    EXPECT_EQ((outer->GetFocusableStatus() & TREE_STATUS_EXPANDED) != 0, !stored);
    PANELVIEWMESSAGE update;
    update.m_pFocusable = outer;
    // With a bit that was clear at first, the status now says expanded while the second toggle
    // left the row collapsed, so this update has to open it again.
    m_pTree->SendPanelMessage(PVNM_NODE_UPDATED, 0, reinterpret_cast<LPARAM>(&update));
    EXPECT_EQ(RowOf(outer)->m_bExpanded != 0, !stored);
}

// Playlists can reach the tree from two fills, the iTunes one and the subscriptions one, so the
// risk is a duplicate row. Rows are counted by GUID after every fill.
TEST_F(SubscriptionsTreeTest, Playlists_OneRowEachWhateverTheOrderOfFills)
{
    SetBool(Setting::WelcomeDone, 1);
    PlaylistSource source;
    PlayListItem* road = source.AddNode(101, QStringLiteral("Road"));
    PlayListItem* smart = source.AddNode(102, QStringLiteral("Smart"), true);
    UsePlaylistSource(&source);

    // Support off: the iTunes fill adds nothing, the subscriptions fill shows them.
    SetBool(Setting::IPodSupportActive, 0);
    CreateTree();
    EXPECT_EQ(RowsOf(road->GetGUID()), 1);
    Refill(RCID_ITUNES);
    EXPECT_EQ(RowsOf(road->GetGUID()), 1);

    // Support on; fills repeated in either order: still one row each.
    SetBool(Setting::IPodSupportActive, 1);
    // The sequence covers an iTunes fill after a subscriptions fill, the reverse, and two iTunes
    // fills in a row.
    for (int controller : { RCID_ITUNES, RCID_SUBSCRIPTIONS, RCID_ITUNES, RCID_ITUNES }) {
        Refill(controller);
        EXPECT_EQ(RowsOf(road->GetGUID()), 1) << controller;
        EXPECT_EQ(RowsOf(smart->GetGUID()), 1) << controller;
    }

    // A playlist the controller no longer lists loses its row on the next fill.
    const QString gone = road->GetGUID();
    source.RemoveNode(road);
    Refill(RCID_ITUNES);
    EXPECT_EQ(RowsOf(gone), 0);
    EXPECT_EQ(RowsOf(smart->GetGUID()), 1);
    // The source is a local variable, so it is withdrawn before it goes out of scope and nothing
    // keeps a pointer to it.
    DropPlaylistSource(&source);
}

TEST_F(SubscriptionsTreeTest, ControllerThread_ManyChannelsReachTheRowsOnTheGuiThread)
{
    SetBool(Setting::WelcomeDone, 1);
    CreateTree();
    const int before = int(AllRecords().size());
    constexpr int Channels = 200;
    // The records are created and added on the controller's thread, each with its own address. The
    // lambda refers to locals of this test, so the call has to finish before the test goes on.
    ASSERT_TRUE(m_pController->RunOnControllerThread(
        [&] {
            for (int i = 0; i < Channels; ++i) {
                auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
                channel->SetChannelFeedAddress(
                    QStringLiteral("http://feeds.example/%1.xml").arg(i));
                m_pController->AddTreeItem(channel);
            }
        },
        60000));
    // The rows appear only while this thread processes its events, hence the pumping until all 200
    // have arrived.
    ASSERT_TRUE(PumpUntil([&] { return AllRecords().size() == before + Channels; }));
    QSet<QString> guids;
    for (Focusable* record : AllRecords())
        guids.insert(record->GetGUID());
    // A set drops repeated GUIDs: with 5 records before, 205 rows containing one duplicate would
    // give only 204 entries.
    EXPECT_EQ(guids.size(), before + Channels) << "no record has two rows";
}

// --- Drag and drop ---

class SubscriptionsTreeDrag : public SubscriptionsTreeTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the settings, commands and records below rely on
        // what it prepares.
        SubscriptionsTreeTest::SetUp();
        SetBool(Setting::WelcomeDone, 1);
        // The bins that can be switched off, switched on.
        for (int command : { CMD_SUBS_TRASH_ON, CMD_SUBS_DOWNLOADED_BIN_ON, CMD_SUBS_RATED_BIN_ON })
            Run(command);
        m_pA = AddFolderItem(QStringLiteral("A"));
        m_pB = AddFolderItem(QStringLiteral("B"), m_pA->GetFocusableID());
        m_pC = AddChannelItem(QStringLiteral("http://feeds.example/c.xml"));
        CreateTree();
        // B lies inside A, so A must be open for B to have a visible row that a drag can point at.
        m_pTree->ExpandFocusable(m_pA);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the drag tests never
        // run with a null bin row.
        for (int id : { BINID_TRASH, BINID_DOWNLOADED, BINID_RATED })
            ASSERT_NE(RowOf(Bin(id)), nullptr) << id;
    }
    BinItem* Bin(int id) { return MainResourcesCtrl::GetBin_wID(id); }

    BinItem* m_pA = nullptr;
    BinItem* m_pB = nullptr;
    ChannelItem* m_pC = nullptr;
    // A drag source other than the tree itself. The tree treats such a drag as posts coming from
    // elsewhere, not as one of its own rows.
    QObject m_otherWindow;
};

// OnDragOver answers 1 for an allowed drop and 0 for a refused one. The dragged record is the
// current selection, so each Select changes what is being dragged. The Downloaded bin may go into
// a folder but not into the Trash Bin, while the Rated bin is refused even by the folder.
TEST_F(SubscriptionsTreeDrag, TreeRows_AnswersByTargetAndDraggedRecord)
{
    Select(m_pC);
    EXPECT_EQ(m_pTree->OnDragOver(m_pTree, PointOf(m_pA)), 1);
    EXPECT_EQ(m_pTree->GetOnFocusFocusable(), m_pA);
    EXPECT_EQ(m_pTree->OnDragOver(m_pTree, PointOf(Bin(BINID_DOWNLOADED))), 0);
    EXPECT_EQ(m_pTree->OnDragOver(m_pTree, QPoint(5, 490)), 1) << "below the rows: top level";
    EXPECT_EQ(m_pTree->GetOnFocusFocusable(), nullptr);
    Select(Bin(BINID_DOWNLOADED));
    EXPECT_EQ(m_pTree->OnDragOver(m_pTree, PointOf(Bin(BINID_TRASH))), 0);
    EXPECT_EQ(m_pTree->OnDragOver(m_pTree, PointOf(m_pA)), 1);
    Select(Bin(BINID_RATED));
    EXPECT_EQ(m_pTree->OnDragOver(m_pTree, PointOf(m_pA)), 0);
}

TEST_F(SubscriptionsTreeDrag, TreeRows_MoveUnderTheFolderOrRefuseItsOwnSubtree)
{
    Select(m_pC);
    // OnDragDrop receives no position; it uses the target remembered from the last OnDragOver, so
    // the two calls belong together in this order.
    m_pTree->OnDragOver(m_pTree, PointOf(m_pA));
    m_pTree->OnDragDrop(m_pTree);
    ASSERT_TRUE(PumpUntil([&] { return m_pC->GetParentFocusableID() == m_pA->GetFocusableID(); }));

    // A folder onto its own child: the message, nothing moved.
    Select(m_pA);
    // B is a child of A. Moving A below it would make the folder its own ancestor and cut both off
    // from the top level.
    m_pTree->OnDragOver(m_pTree, PointOf(m_pB));
    m_pTree->OnDragDrop(m_pTree);
    const auto boxes = m_pBoxes->AskedBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, QStringLiteral("You cannot move \"A\" to designated position!"));
    EXPECT_EQ(m_pA->GetParentFocusableID(), -1);
}

TEST_F(SubscriptionsTreeDrag, Trash_AsksFirstAndKeepsBuiltInBins)
{
    const QString guid = m_pA->GetGUID();
    Select(m_pA);
    m_pTree->OnDragOver(m_pTree, PointOf(Bin(BINID_TRASH)));
    m_pBoxes->QueueAnswer(IDNO);
    m_pTree->OnDragDrop(m_pTree);
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_TRUE(m_pBoxes->AskedBoxes().last().text.contains(QStringLiteral("\"A\" folder")));
    EXPECT_NE(MainResourcesCtrl::GetBin_wID(m_pA->GetFocusableID()), nullptr) << "No keeps it";

    // The target is set again before the second attempt, because the drop itself carries no
    // position.
    m_pTree->OnDragOver(m_pTree, PointOf(Bin(BINID_TRASH)));
    m_pBoxes->QueueAnswer(IDYES);
    m_pTree->OnDragDrop(m_pTree);
    ASSERT_TRUE(PumpUntil([&] { return m_pTree->GetRow_withGUID(guid) == nullptr; }));

    // A built-in bin dropped on the Trash Bin: nothing asked, nothing deleted.
    const auto asked = m_pBoxes->AskedBoxes().size();
    Select(Bin(BINID_MY_PODCASTS));
    m_pTree->OnDragOver(m_pTree, PointOf(Bin(BINID_TRASH)));
    m_pTree->OnDragDrop(m_pTree);
    EXPECT_EQ(m_pBoxes->AskedBoxes().size(), asked);
    EXPECT_NE(Bin(BINID_MY_PODCASTS), nullptr);
}

TEST_F(SubscriptionsTreeDrag, Episodes_MovedDeletedOrRefused)
{
    // One target with the expected hover answer and the command the drop sends; command 0 means
    // that none is expected.
    struct Case {
        Focusable* m_pTarget;
        int m_nAnswer;
        int m_nCommand;
    };
    const QList<Case> cases { { m_pA, 1, CMD_SUBS_MOVE_RECORDS_INTO },
        { Bin(BINID_TRASH), 1, CMD_SUBS_DELETE_RECORDS }, { Bin(BINID_DOWNLOADED), 0, 0 } };
    for (const Case& c : cases) {
        EXPECT_EQ(m_pTree->OnDragOver(&m_otherWindow, PointOf(c.m_pTarget)), c.m_nAnswer)
            << c.m_pTarget->GetFocusableTitle().toStdString();
        // Commands accumulate over the test, so the count before the drop is taken to prove that
        // this drop sent exactly one more.
        const auto before = m_pCommands->Commands(c.m_nCommand).size();
        m_pTree->OnDragDrop(&m_otherWindow);
        if (c.m_nCommand) {
            const auto sent = m_pCommands->Commands(c.m_nCommand);
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.last().m_nParam, c.m_pTarget->GetFocusableID());
        }
    }
    // Read after the loop, this is the box of the final case, so the refused target has to stay
    // last in the list. It also shows that a drop still reports the refusal after hovering
    // answered 0.
    EXPECT_EQ(m_pBoxes->AskedBoxes().last().text,
        QStringLiteral("You cannot move posts into this folder!"));
}

TEST_F(SubscriptionsTreeDrag, Hover_ExpandsAfterTheWaitOnlyOnTheSameRow)
{
    RowItem* row = RowOf(m_pA);
    // SetUp left A expanded; it is collapsed so that the hover has something to open.
    row->ExpandRow(0, 0);
    Select(m_pC);
    m_pTree->OnDragOver(m_pTree, PointOf(m_pA));
    EXPECT_EQ(m_pTree->GetDragHoverFocusable(), m_pA);
    ASSERT_TRUE(PumpUntil([&] { return RowOf(m_pA)->m_bExpanded != 0; }, 3000));

    // The target changed before the timer fired: nothing expands.
    RowOf(m_pA)->ExpandRow(0, 0);
    m_pTree->OnDragOver(m_pTree, PointOf(m_pA));
    // Changes the target without another OnDragOver, so the wait already started for A keeps
    // running and must notice the mismatch when it ends.
    m_pTree->SetOnFocusFocusable(m_pC);
    // Waits for the pending flag to clear instead of a fixed time, so the next check runs after
    // the timer has really been handled.
    ASSERT_TRUE(PumpUntil([&] { return !m_pTree->IsDragHoverPending(); }, 3000));
    EXPECT_FALSE(RowOf(m_pA)->m_bExpanded);
    m_pTree->OnDragAbort();
    EXPECT_EQ(m_pTree->GetOnFocusFocusable(), nullptr);
}

} // namespace
