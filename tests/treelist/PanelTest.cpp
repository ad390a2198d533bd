/*
 * These tests drive a FocusableTreeListCtrl from the outside: they hand it records through a fill
 * message, then check which rows appear, how they nest and sort, and what clicks, updates and
 * deletions do. Their common thread is reference counting: the panel takes a hold on a record it
 * shows and must give it back when the row goes. Test nodes count those holds, so a test usually
 * makes nodes, fills, looks rows up by record, clears the panel and checks the counts. The fixture
 * owns nodes, controller and registry, and takes them down after the control that points at them.
 */
#include "TreeListTestSupport.h"

#include "controls/FocusableTreeListCtrl.h"
#include "controls/TextColumnItem.h"
#include "controls/TreeListCtrlGeometry.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "framework/TreeItem.h"

#include <QFontMetrics>

namespace {

// A tree node of the subscription tree that counts its holds, its openings and its
// life.
class Node : public TreeItem {
public:
    Node(int id, int parent, const QString& title, int type = 16)
        : TreeItem(nullptr, RELATION_TREEITEM)
    {
        // The GUID is built from the id alone, so id 14 gives "R7_G14". Two nodes made with the
        // same id therefore stand for the same record as different objects, which the update and
        // delete tests rely on.
        SetGUID(QStringLiteral("R7_G%1").arg(id));
        SetParentFocusableID(parent);
        SetTreeItemCaption(title);
        SetTreeItemType(type);
        ++s_nLive;
    }
    ~Node() override { --s_nLive; }

    void Reserve() override
    {
        // Counts this object's holds beside the base class's own count, so that tests can read the
        // balance directly.
        ++m_nHolds;
        TreeItem::Reserve();
    }
    int Release(int* deleted) override
    {
        // The count drops before the base call, because that call may free the node; touching a
        // member after it could write into freed memory.
        --m_nHolds;
        return TreeItem::Release(deleted);
    }
    int OpenFocusable() override
    {
        ++m_nOpened;
        return 1;
    }
    int OpenFocusableProperties(QPoint point, IIPanel*, int, int) override
    {
        m_aPropertiesAt.append(point);
        return 1;
    }

    // Reserve calls minus Release calls. A node from Make stands at 1, and at 2 while the panel
    // shows it; a node created with plain new starts at 0.
    int m_nHolds = 0;
    int m_nOpened = 0;
    // The points at which properties were asked for, in call order, so a test can check both the
    // position and the number of requests.
    QList<QPoint> m_aPropertiesAt;
    // Shared by every Node in the process, so a test notes the value at its start and compares
    // differences instead of absolute numbers.
    static inline int s_nLive = 0;
};

class ListController : public ResourceController {
public:
    explicit ListController(int id) { SetResourceControllerID(id); }
    // Reports the resource as loaded without loading anything: the records have already been put
    // in by Panel::Controller when a fill asks for them.
    void LateLoadResource(const QString&) override { SetLoaded(1); }
};

// The registered controller and the fill message must carry the same id, otherwise the message
// would not name the controller that has the records.
constexpr int ControllerID = 30;

class Panel : public TreeListTest {
protected:
    void SetUp() override
    {
        // The pointer is kept because TearDown deletes the registry through it. It is fetched
        // before the base set-up, so the registry exists before the rest of the fixture is put
        // together.
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        TreeListTest::SetUp();
    }
    void TearDown() override
    {
        // The list was created with this parent, so the parent goes first, while records the list
        // may still hold are alive. Nodes, controller and registry follow, and the registry
        // outlasts the controller registered in it.
        m_pParent.reset();
        m_aNodes.clear();
        m_pController.reset();
        delete m_pRegistry;
    }
    TreeListCtrl* MakeList() override { return new FocusableTreeListCtrl(m_pParent.get()); }
    // The cast is unchecked; it holds because MakeList above creates exactly this type.
    FocusableTreeListCtrl* List() { return static_cast<FocusableTreeListCtrl*>(m_pList); }

    // A node that the test holds once, as its store would.
    Node* Make(int id, int parent, const QString& title, int type = 16)
    {
        m_aNodes.push_back(std::make_unique<Node>(id, parent, title, type));
        Node* node = m_aNodes.back().get();
        // This hold keeps the count above zero when the panel releases its own. Without it, that
        // release would free a node that m_aNodes owns too, and the node would be deleted twice.
        node->Reserve();
        return node;
    }

    void FillWith(const QList<Focusable*>& records)
    {
        PANELVIEWMESSAGE message;
        // No controller id is set here, so the records come from the message itself, in the order
        // given. That lets a test choose whether a child arrives before its parent.
        message.m_aSelection = records;
        List()->FillPanelView(&message, nullptr);
    }

    void FillFromController(int parameter = -1)
    {
        PANELVIEWMESSAGE message;
        message.m_nResourceCtrlID = ControllerID;
        // With -1 the fill is not narrowed to one parent; the flat list test passes 7 to get the
        // children of record 7.
        message.m_nParam = parameter;
        List()->FillPanelView(&message, nullptr);
    }

    ListController* Controller(const QList<Node*>& nodes)
    {
        m_pController = std::make_unique<ListController>(ControllerID);
        GlobalResourceCtrl::RegisterResourceCtrl(m_pController.get());
        // Registration does not add to m_nHolds: after a fill the tests expect 2, the test's hold
        // and the panel's, with the controller still alive.
        for (Node* node : nodes)
            m_pController->RegisterFocusable(node, 0, 0);
        return m_pController.get();
    }

    RowItem* RowOf(Focusable* record)
    {
        // The lookup goes by object and not by GUID. It gives null for a record without a row, and
        // also for an object whose row has passed to another object of the same record.
        return static_cast<RowItem*>(List()->GetViewableItem(record));
    }

    QString Text(Focusable* record)
    {
        RowItem* row = RowOf(record);
        // The marker differs from an empty text, so a failed comparison shows whether the row was
        // missing or merely blank.
        return row ? row->GetColumnText(0) : QStringLiteral("<no row>");
    }

    // After ClearPanel only the test's own hold is left on every node.
    void ExpectOnlyOwnHolds()
    {
        for (const auto& node : m_aNodes)
            EXPECT_EQ(node->m_nHolds, 1) << node->GetGUID().toStdString();
    }

    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<ListController> m_pController;
    std::vector<std::unique_ptr<Node>> m_aNodes;
};

TEST_F(Panel, FillFromController_NestsByParentGUID_AndGivesEveryReferenceBack)
{
    Node* folder = Make(13, -1, QStringLiteral("Folder"));
    Node* inside = Make(14, 13, QStringLiteral("Inside"));
    Node* deeper = Make(15, 14, QStringLiteral("Deeper"));
    Node* alone = Make(16, -1, QStringLiteral("Alone"));
    // Children are registered before their parents, deepest first, so correct nesting cannot come
    // from a convenient order.
    Controller({ deeper, inside, folder, alone });

    List()->SetResourceControllerID(ControllerID);
    // The panel is registered by hand so that the check after ClearPanel has something to see go:
    // 1 here, 0 afterwards.
    GlobalResourceCtrl::RegisterPanel(List(), ControllerID, 0);
    ASSERT_EQ(List()->IsResourceRegistered(ControllerID), 1);
    FillFromController();
    EXPECT_EQ(TopTexts(), QStringList({ "Alone", "Folder" }));
    EXPECT_EQ(RowOf(inside)->m_pParent, RowOf(folder));
    EXPECT_EQ(RowOf(deeper)->m_pParent, RowOf(inside));
    EXPECT_EQ(List()->m_bLoading, 0);
    EXPECT_EQ(List()->GetSelectedFocusable(), alone) << "the finished fill selects the first row";
    EXPECT_EQ(List()->GetRow_withGUID(QStringLiteral("R7_G14")), RowOf(inside));
    // Looking at the count while the rows are still there shows that the panel takes one hold per
    // record, however often the fill came across it as the parent of another.
    for (const auto& node : m_aNodes)
        EXPECT_EQ(node->m_nHolds, 2) << "the test's and the panel's";

    List()->ClearPanel(1, 1);
    EXPECT_TRUE(List()->m_aRows.isEmpty());
    EXPECT_TRUE(List()->m_mGUID2Row.isEmpty());
    EXPECT_EQ(List()->IsResourceRegistered(ControllerID), 0) << "it left the registry";
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, FillFromLists_BothListsNullsSkipped)
{
    Node* a = Make(10, -1, QStringLiteral("A"));
    Node* b = Make(11, -1, QStringLiteral("B"));
    QList<Focusable*> external = { a, nullptr };
    PANELVIEWMESSAGE message;
    // The message carries this list by address, so the list has to outlive the FillPanelView call.
    // The other list is a member of the message; a comes from the first, b from the second.
    message.m_pFocusables = &external;
    message.m_aSelection = { nullptr, b };
    List()->FillPanelView(&message, nullptr);
    EXPECT_EQ(TopTexts(), QStringList({ "A", "B" }));
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, FlatList_KeepsTheParametersChildrenAllOnTheTopLevel)
{
    Node* seven = Make(7, -1, QStringLiteral("Seven"));
    Node* first = Make(20, 7, QStringLiteral("First"));
    Node* second = Make(21, 7, QStringLiteral("Second"));
    Node* other = Make(22, 3, QStringLiteral("Other"));
    Node* under = Make(23, 20, QStringLiteral("Under first"));
    Controller({ seven, first, second, other, under });
    // In a flat list the parent id serves as a filter and not for nesting. With parameter 7,
    // records 20 and 21 match; record 7 itself has parent -1, 22 has parent 3 and 23 has parent
    // 20, so those three stay out.
    List()->m_bFlatList = 1;

    FillFromController(7);
    EXPECT_EQ(TopTexts(), QStringList({ "First", "Second" }));
    EXPECT_EQ(other->m_nHolds, 1) << "a record left out is given back at once";
    List()->ClearPanel(1, 1);

    // The flag is still set after ClearPanel. Record 23 names record 20 as its parent and both are
    // in the list, yet 23 must stay on the top level.
    FillFromController(-1);
    EXPECT_EQ(List()->m_aRows.size(), 5) << "every record, none nested";
    EXPECT_TRUE(List()->m_mGUID2Focusable.isEmpty());
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, Parents_ChildFirst_SelfParent_MissingParent)
{
    Node* parent = Make(30, -1, QStringLiteral("Parent"));
    Node* late = Make(31, 30, QStringLiteral("b child"));
    Node* early = Make(32, 30, QStringLiteral("a child"));
    // A record with id 0 is needed because a record that names itself as parent is redirected to
    // 0. It stands last in the list, so its row has to be found or made before its own turn comes.
    Node* root = Make(0, -1, QStringLiteral("Root"));
    Node* self = Make(33, 33, QStringLiteral("Self"));
    Node* orphan = Make(34, 99, QStringLiteral("Orphan"));

    // The first record already names a parent that comes third, so the fill has to bring in row 30
    // early and must not add it again when its turn comes.
    FillWith({ late, early, parent, self, orphan, root });
    ASSERT_NE(RowOf(parent), nullptr);
    EXPECT_EQ(RowOf(late)->m_pParent, RowOf(parent)) << "the parent's row came first";
    EXPECT_EQ(RowOf(parent)->m_aChildren, QList<RowItem*>({ RowOf(early), RowOf(late) }))
        << "children sorted";
    EXPECT_EQ(self->GetParentFocusableID(), 0) << "its own parent becomes 0";
    EXPECT_EQ(RowOf(self)->m_pParent, RowOf(root)) << "and it goes under record 0";
    // No record 99 exists. The orphan still gets a row, on the top level, and is not dropped.
    EXPECT_EQ(RowOf(orphan)->m_pParent, nullptr);
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, ParentsInACycle_TheRecordClosingItStaysOnTop)
{
    Node* a = Make(40, 41, QStringLiteral("A"));
    Node* b = Make(41, 42, QStringLiteral("B"));
    Node* c = Make(42, 40, QStringLiteral("C"));
    // The chain runs from 40 to 41, from 41 to 42 and from 42 back to 40. Adding A asks for B, B
    // asks for C, and C asks for A, which is still being added. C therefore goes on top, with B
    // under it and A under B: one top row.
    FillWith({ a, b, c });
    ASSERT_EQ(List()->m_aRows.size(), 1);
    EXPECT_NE(RowOf(a), nullptr);
    EXPECT_NE(RowOf(b), nullptr);
    EXPECT_NE(RowOf(c), nullptr);
    EXPECT_EQ(RowOf(c)->m_pParent, nullptr);
    EXPECT_EQ(RowOf(b)->m_pParent, RowOf(c));
    // Unlike the record that is its own parent, a record in a longer cycle keeps its stored parent
    // id; the cycle is broken in the rows, not in the data.
    EXPECT_EQ(c->GetParentFocusableID(), 40) << "left as it was";
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, RowContent_SortKeysAndDecodedTitle)
{
    Node* bin = Make(50, -1, QStringLiteral("Apple"), 16);
    // Same type as Apple, but with record id 5, and expected in the fixed-bin rank. The key
    // combines a rank with the lower-case first letter of the title, here "t".
    Node* fixed = Make(5, -1, QStringLiteral("Trash"), 16);
    Node* channel = Make(51, -1, QStringLiteral("news"), 1);
    Node* fresh = Make(52, -1, QStringLiteral("News"), 1);
    // The status sets this channel apart from the one above: type and key letter "n" are the same,
    // but the rank must differ.
    fresh->SetTreeItemStatus(0x2000, 0);
    Node* title = Make(53, -1, QStringLiteral("Tom &amp; Jerry <b>live</b>"), 99);
    Focusable post(RELATION_RSSPOST, nullptr);
    post.SetGUID(QStringLiteral("R7_G60"));
    post.SetPostTitle(QStringLiteral("A post"));
    // The post lives on the stack. Its own hold keeps the panel's release from being the last one,
    // which would try to free an object that was not allocated with new.
    post.Reserve();

    FillWith({ bin, fixed, channel, fresh, title, &post });
    const auto key = [&](Focusable* record) { return RowOf(record)->GetColumn(0)->m_nSortKey; };
    using Tree = FocusableTreeListCtrl;
    EXPECT_EQ(key(bin), Tree::SortKey(Tree::SortRankBin, QStringLiteral("a")));
    EXPECT_EQ(key(fixed), Tree::SortKey(Tree::SortRankFixedBin, QStringLiteral("t")));
    EXPECT_EQ(key(channel), Tree::SortKey(Tree::SortRankChannel, QStringLiteral("n")));
    EXPECT_EQ(key(fresh), Tree::SortKey(Tree::SortRankNewChannel, QStringLiteral("n")));
    // Type 99 belongs to none of the ranked kinds above, so the key is the bare lower-case letter
    // of "Tom".
    EXPECT_EQ(key(title), 't');
    // The post is a Focusable but not a TreeItem, and gets -1, the value for no key. A cell
    // without a key is compared by its text, and "A post" comes before "Apple" there.
    EXPECT_EQ(key(&post), -1);
    EXPECT_EQ(TopTexts().first(), QStringLiteral("A post")) << "no key sorts by text first";
    EXPECT_EQ(TopTexts().last(), QStringLiteral("Trash")) << "fixed bins last";

    // The entity is decoded and the tags are dropped. The remaining ampersand is then doubled,
    // because Qt's mnemonic drawing takes a single one as a shortcut marker and paints two as one.
    EXPECT_EQ(Text(title), QStringLiteral("Tom && Jerry live"));
    const QFontMetrics metrics(QFont(QStringLiteral("Arial")));
    // Measuring must follow the drawing: the stored text has two ampersands, but its width has to
    // equal that of the text with one.
    EXPECT_EQ(TreeListGeometry::TextWidth(metrics, Text(title)),
        metrics.size(Qt::TextSingleLine, QStringLiteral("Tom & Jerry live")).width())
        << "the ampersand is drawn once";
    List()->ClearPanel(1, 1);
}

TEST_F(Panel, UpdateFocusableRow_AnotherObjectOfTheSameRecordTakesTheRow)
{
    Node* shown = Make(70, -1, QStringLiteral("Old title"));
    FillWith({ shown });
    // Focus is put on the old object so that the update has a second pointer to move; left behind,
    // it would go on naming an object the panel no longer holds.
    List()->SetFocusedFocusable(shown);
    Node* fresh = Make(70, -1, QStringLiteral("New title"));
    // Fetched before the update, since afterwards the old object no longer leads to a row.
    // Comparing with this pointer shows that the row was reused and not rebuilt.
    RowItem* row = RowOf(shown);

    EXPECT_EQ(List()->UpdateFocusableRow(fresh), 1);
    EXPECT_EQ(RowOf(fresh), row);
    EXPECT_EQ(RowOf(shown), nullptr);
    EXPECT_EQ(row->GetColumnText(0), QStringLiteral("New title"));
    EXPECT_EQ(List()->GetFocusedFocusable(), fresh);
    EXPECT_EQ(shown->m_nHolds, 1) << "the old object's reference went back";
    EXPECT_EQ(fresh->m_nHolds, 2);

    Node* stranger = Make(71, -1, QStringLiteral("Stranger"));
    // No row carries the GUID of record 71, so the update answers 0 and must not insert one or
    // keep a hold.
    EXPECT_EQ(List()->UpdateFocusableRow(stranger), 0);
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, DeleteFocusableRow_OutPointerLeavesTheRow_OtherwiseItGoes)
{
    Node* kept = Make(80, -1, QStringLiteral("Kept"));
    Node* gone = Make(81, -1, QStringLiteral("Gone"));
    FillWith({ kept, gone });

    RowItem* handed = nullptr;
    // The 0 tells that the release did not free the record, which the test still holds. With an
    // out pointer the record is detached from its row, and the row stays in the list for the
    // caller.
    EXPECT_EQ(List()->DeleteFocusableRow(kept, &handed), 0);
    EXPECT_NE(handed, nullptr);
    EXPECT_TRUE(List()->m_aRows.contains(handed));
    EXPECT_EQ(List()->GetFocusable(handed), nullptr);
    EXPECT_EQ(kept->m_nHolds, 1);

    EXPECT_EQ(List()->DeleteFocusableRow(gone, nullptr), 0);
    EXPECT_EQ(List()->m_aRows.size(), 1);
    EXPECT_EQ(List()->GetRow_withGUID(QStringLiteral("R7_G81")), nullptr);
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

// Records held by the panel alone free themselves when their rows go; nothing reads them
// afterwards (ASan checks that).
TEST_F(Panel, DeleteFocusableRow_FreedRecordAndItsChildrenLeaveEveryMap)
{
    const int liveBefore = Node::s_nLive;
    // Created with plain new and not reserved, so the panel's hold is the sole one and its release
    // frees the node. That suits parent and child; the grandchild comes from Make and survives.
    auto* parent = new Node(90, -1, QStringLiteral("Parent"));
    auto* child = new Node(91, 90, QStringLiteral("Child"));
    Node* kept = Make(92, 91, QStringLiteral("Grandchild held by the test"));
    FillWith({ parent, child, kept });
    ASSERT_EQ(Node::s_nLive, liveBefore + 3);
    ASSERT_EQ(RowOf(kept)->m_nDepth, 3);

    // From here on parent and child point to freed memory, so the checks below use counts and GUID
    // strings and do not follow these pointers.
    EXPECT_EQ(List()->DeleteFocusableRow(parent, nullptr), 1) << "the release freed it";
    EXPECT_EQ(Node::s_nLive, liveBefore + 1) << "the child's record went with its row";
    EXPECT_TRUE(List()->m_aRows.isEmpty());
    EXPECT_EQ(kept->m_nHolds, 1);
    EXPECT_EQ(RowOf(kept), nullptr);
    EXPECT_TRUE(List()->m_mGUID2Row.isEmpty());
    // A stale entry would hand the freed parent to the next record that names 90 as its parent, as
    // the insertion further down does.
    EXPECT_FALSE(List()->m_mGUID2Focusable.contains(QStringLiteral("R7_G90")));
    EXPECT_TRUE(List()->m_mParentFocusables.isEmpty());

    // A later child of the freed parent must not find it.
    Node* late = Make(93, 90, QStringLiteral("Late child"));
    RowItem* row = List()->InsertFocusable(late, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->m_pParent, nullptr);
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, DeleteFocusableRow_AnotherObjectIsDeregisteredOnce)
{
    Node* shown = Make(95, -1, QStringLiteral("Shown"));
    FillWith({ shown });
    // The same GUID in a second object: the row is found through the record's identity, but the
    // hold to give back belongs to the object shown, not to the one passed in.
    Node* copy = Make(95, -1, QStringLiteral("Copy"));
    EXPECT_EQ(List()->DeleteFocusableRow(copy, nullptr), 0);
    EXPECT_TRUE(List()->m_aRows.isEmpty());
    EXPECT_EQ(shown->m_nHolds, 1);
    EXPECT_EQ(List()->IsPanelEmpty(), 1);
    List()->ClearPanel(1, 1);
    // A second release would bring the count to 0 and free a node that m_aNodes still owns.
    EXPECT_EQ(shown->m_nHolds, 1) << "not released a second time";
}

TEST_F(Panel, DeleteRow_OfARecordRow_GivesTheRecordBack)
{
    Node* top = Make(96, -1, QStringLiteral("Top"));
    Node* child = Make(97, 96, QStringLiteral("Child"));
    FillWith({ top, child });
    // This goes through the general row deletion, not the one for records. It too has to release
    // the records of the row and of the child row beneath it, and clear the GUID map.
    List()->DeleteRow(RowOf(top), 0);
    EXPECT_EQ(top->m_nHolds, 1);
    EXPECT_EQ(child->m_nHolds, 1);
    EXPECT_EQ(List()->IsPanelEmpty(), 1);
    EXPECT_TRUE(List()->m_mGUID2Row.isEmpty());
}

TEST_F(Panel, DoubleClick_OpensSelectsOrDoesNothing)
{
    // Selecting takes precedence: with selects set, the double click focuses the record and does
    // not open it, whatever noOpen says. With neither flag it opens without moving the focus; with
    // noOpen alone nothing happens.
    const struct {
        int selects;
        int noOpen;
        int opened;
        bool focused;
    } cases[] = { { 0, 0, 1, false }, { 1, 0, 0, true }, { 0, 1, 0, false }, { 1, 1, 0, true } };
    Node* node = Make(100, -1, QStringLiteral("Node"));
    FillWith({ node });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selects " << c.selects << " no open " << c.noOpen);
        List()->m_bDoubleClickSelects = c.selects;
        List()->m_bNoOpenOnDoubleClick = c.noOpen;
        // Focus and count are reset per case. Otherwise the focus gained in the second case would
        // still be there in the third, which expects none.
        List()->SetFocusedFocusable(nullptr);
        node->m_nOpened = 0;
        List()->Notify(
            WM_TREELIST_SELCHANGE, RowOf(node), -1, TREELIST_STATE_DOUBLECLICK, 0, nullptr);
        EXPECT_EQ(node->m_nOpened, c.opened);
        EXPECT_EQ(List()->GetFocusedFocusable() == node, c.focused);
    }
    List()->Notify(WM_TREELIST_SELCHANGE, RowOf(node), -1, TREELIST_STATE_CLICK, 0, nullptr);
    EXPECT_EQ(List()->GetFocusedFocusable(), node) << "a click focuses the record";

    // The hit position has to reach the record unchanged as the point for its properties. The
    // second right click, with the menu turned off, must leave the list at one entry.
    _struct_HITINFO hit { 12, 34, 0 };
    List()->Notify(WM_TREELIST_RCLICK, RowOf(node), -1, 0, 0, &hit);
    EXPECT_EQ(node->m_aPropertiesAt, QList<QPoint>({ QPoint(12, 34) }));
    List()->m_bNoPropertiesMenu = 1;
    List()->Notify(WM_TREELIST_RCLICK, RowOf(node), -1, 0, 0, &hit);
    EXPECT_EQ(node->m_aPropertiesAt.size(), 1);
    List()->ClearPanel(1, 1);
}

// A child panel that keeps what each fill message carried.
class ChildPanel : public IPanel {
public:
    QPointer<QObject> GetCWnd() override { return nullptr; }
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        // The message is passed by address, so the wanted fields are copied out and the pointer is
        // not kept beyond the call. A null lParam is recorded as command -1 without a record.
        const auto* fill = reinterpret_cast<const PANELVIEWMESSAGE*>(lParam);
        m_aFills.append(
            { message, fill ? fill->m_nCommand : -1, fill ? fill->m_pFocusable : nullptr });
        return 1;
    }
    struct Fill {
        unsigned message;
        int command;
        Focusable* record;
    };
    QList<Fill> m_aFills;
};

TEST_F(Panel, Selection_FillsTheChildPanelsWithTheSelectedRecord)
{
    Node* a = Make(140, -1, QStringLiteral("A"));
    Node* b = Make(141, -1, QStringLiteral("B"));
    ChildPanel child;
    List()->AddChildPanel(&child);
    FillWith({ a, b });
    // Two records go in but a single message comes out: child panels hear of the final selection,
    // not of the separate insertions.
    ASSERT_EQ(child.m_aFills.size(), 1) << "the fill ends with one";
    EXPECT_EQ(child.m_aFills.first().message, PVNM_FILL);
    EXPECT_EQ(child.m_aFills.first().command, 1116);
    EXPECT_EQ(child.m_aFills.first().record, a);

    List()->SelectRow(RowOf(b), 0, 0, 0, 0, 1);
    ASSERT_EQ(child.m_aFills.size(), 2);
    EXPECT_EQ(child.m_aFills.last().record, b);
    // Setting the flag directly adds A to the selection without moving the current row from B. The
    // result then lists both in row order, not in the order they were selected.
    RowOf(a)->m_bSelected = 1;
    QList<Focusable*> selected;
    List()->GetSelectedFocusables(&selected);
    EXPECT_EQ(selected, QList<Focusable*>({ a, b }));

    Node* under = Make(142, 141, QStringLiteral("Under B"));
    RowItem* row = List()->InsertFocusableRow(under);
    EXPECT_EQ(row->m_pParent, RowOf(b)) << "found through the GUID-to-row map";
    // The child panel is a local of this test while the list lives on until TearDown, so it must
    // be taken out before its address goes stale.
    List()->RemoveChildPanel(&child);
    List()->ClearPanel(1, 1);
    ExpectOnlyOwnHolds();
}

TEST_F(Panel, SetSelectedFocusable_NullClearsSilently_RowlessChangesNothing)
{
    Node* a = Make(110, -1, QStringLiteral("A"));
    Node* b = Make(111, -1, QStringLiteral("B"));
    Node* rowless = Make(112, -1, QStringLiteral("Rowless"));
    FillWith({ a, b });
    // The fill has already reported a selection; clearing lets the counts below start from zero.
    m_pParent->m_aNotes.clear();

    // This copy has b's GUID but no row and no hold. The panel must resolve it to b and focus b,
    // since the copy dies with this test.
    Node copyOfB(111, -1, QStringLiteral("B again"));
    List()->SetSelectedFocusable(&copyOfB);
    EXPECT_EQ(List()->GetSelectedRow(), RowOf(b)) << "found by GUID";
    ASSERT_EQ(m_pParent->Of(WM_TREELIST_SELCHANGE).size(), 1);
    EXPECT_EQ(m_pParent->Of(WM_TREELIST_SELCHANGE).first().state, TREELIST_STATE_CLICK);
    EXPECT_EQ(List()->GetFocusedFocusable(), b) << "handled as a click";

    List()->SetSelectedFocusable(rowless);
    EXPECT_EQ(List()->GetSelectedRow(), RowOf(b));
    List()->SetSelectedFocusable(nullptr);
    EXPECT_EQ(List()->GetSelectedRow(), nullptr);
    EXPECT_EQ(RowOf(b)->m_bSelected, 0);
    // Still the one note from the selection by GUID: neither the record without a row nor the null
    // call sent another.
    EXPECT_EQ(m_pParent->Of(WM_TREELIST_SELCHANGE).size(), 1) << "nothing more was sent";
    List()->ClearPanel(1, 1);
}

TEST_F(Panel, ExpandFocusable_CountsOnceAndReports)
{
    Node* parent = Make(120, -1, QStringLiteral("Parent"));
    Node* child = Make(121, 120, QStringLiteral("Child"));
    FillWith({ parent, child });
    // Writing the flag directly bypasses the counting, so the height must be recalculated: it
    // falls from 2 to 1, and expanding brings it back to 2.
    RowOf(parent)->m_bExpanded = 0;
    List()->RecalculateVirtualHeight();
    m_pParent->m_aNotes.clear();

    List()->ExpandFocusable(parent);
    EXPECT_EQ(List()->m_nVirtualHeight, 2);
    List()->ExpandFocusable(parent);
    // Expanding an open row must add nothing; adding the child again would make 3, and a second
    // note would break the count below.
    EXPECT_EQ(List()->m_nVirtualHeight, 2);
    const QList<Note> notes = m_pParent->Of(WM_TREELIST_EXPAND);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().state, 512u);
    List()->ClearPanel(1, 1);
}

TEST_F(Panel, FillDuringTearDown_InsertsNothingAndGivesBack)
{
    Node* node = Make(130, -1, QStringLiteral("Node"));
    Controller({ node });
    // The node was registered before the invalidation, so the fill is asked for a record that did
    // exist. It must still reset the loading flag and leave no hold behind.
    GlobalResourceCtrl::InvalidateGlobalResources();
    FillFromController();
    EXPECT_TRUE(List()->m_aRows.isEmpty());
    EXPECT_EQ(List()->m_bLoading, 0);
    EXPECT_EQ(List()->GetSelectedRow(), nullptr);
    ExpectOnlyOwnHolds();
}

} // namespace
