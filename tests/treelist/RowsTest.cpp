/*
 * These tests exercise the plain TreeListCtrl with its rows and cells: sorted insertion, cell
 * comparison, expanding, deletion, selection, check boxes, walking the rows and header columns.
 * They act on the control or on rows directly and then read its public state and the notes that
 * the parent window recorded. Much rests on m_nVirtualHeight, the control's running count of shown
 * rows, which insertions, deletions, moves and expansions must keep equal to the tree. Tests that
 * set a row's expanded flag by hand recalculate that count before relying on it. The last test
 * checks it against an independent recount after random edits.
 */
#include "TreeListTestSupport.h"

#include "controls/DateColumnItem.h"
#include "controls/ImageColumnItem.h"
#include "controls/ProgressColumnItem.h"
#include "controls/TextColumnItem.h"

#include <functional>
#include <random>

namespace {

// Counts the sorts, and lets a test expand one row as a click would.
class CountingList : public TreeListCtrl {
public:
    using TreeListCtrl::TreeListCtrl;
    void UpdateRowOrder() override
    {
        // The control's own calls reach this override, so the counter also sees sorts that a test
        // did not ask for directly.
        ++m_nSorts;
        TreeListCtrl::UpdateRowOrder();
    }
    // Goes through the control's counted expansion, which adjusts the number of shown rows too;
    // writing m_bExpanded alone would leave that number behind.
    void Expand(RowItem* row, int expand) { ExpandRowCounted(row, expand); }
    int m_nSorts = 0;
};

class Rows : public TreeListTest {
protected:
    TreeListCtrl* MakeList() override { return new CountingList(m_pParent.get()); }
    // The cast relies on MakeList above, which builds this type.
    CountingList* List() { return static_cast<CountingList*>(m_pList); }

    // The rows shown, counted from the tree itself.
    int Recount() const
    {
        // A std::function held by name, because the lambda calls itself; an auto variable could
        // not be used inside its own initializer.
        std::function<int(const RowItem*)> count = [&](const RowItem* row) {
            int rows = 1;
            // A collapsed row counts as 1 whatever lies beneath it. An open parent with three
            // childless children gives 4, and the same parent collapsed gives 1.
            if (row->m_bExpanded) {
                for (const RowItem* child : row->m_aChildren)
                    rows += count(child);
            }
            return rows;
        };
        int rows = 0;
        for (const RowItem* row : std::as_const(m_pList->m_aRows))
            rows += count(row);
        return rows;
    }
};

TEST_F(Rows, InsertRow_EqualRowGoesBeforeTheFirstEqualOne_UnsortedAppends)
{
    RowItem* first = Add(QStringLiteral("same"));
    Add(QStringLiteral("zzz"));
    RowItem* second = Add(QStringLiteral("same"));
    ASSERT_EQ(m_pList->m_aRows.size(), 3);
    // The later of two equal rows lands in front of the earlier one, so rows with equal texts end
    // up in reverse order of insertion.
    EXPECT_EQ(m_pList->m_aRows.at(0), second);
    EXPECT_EQ(m_pList->m_aRows.at(1), first);
    EXPECT_EQ(TopTexts(), QStringList({ "same", "same", "zzz" }));
    EXPECT_EQ(m_pList->GetSelectedRow(), second) << "an insertion selects the new row";

    // Changing the direction does not reorder the rows already there. In descending order "mmm"
    // belongs below both "same" and "zzz", so it finds no row to go before and lands at the end.
    m_pList->m_bSortAscending = 0;
    Add(QStringLiteral("mmm"));
    EXPECT_EQ(TopTexts(), QStringList({ "same", "same", "zzz", "mmm" }))
        << "descending: before the first row it sorts above, here none";

    m_pList->m_dwStyle |= TLS_UNSORTED;
    Add(QStringLiteral("aaa"));
    EXPECT_EQ(TopTexts().last(), QStringLiteral("aaa"));
}

TEST_F(Rows, CumulativeFill_NoSelectionUntilFinished_SortsOnceAndShowsTheFirstRow)
{
    // Counting down makes the order of insertion the exact reverse of the sorted one, and the
    // padding to three digits makes text order equal number order. The final argument marks the
    // insertions as part of a cumulative fill.
    for (int i = 99; i >= 0; --i)
        Add(QStringLiteral("row %1").arg(i, 3, 10, QLatin1Char('0')), nullptr, -1, 1);
    EXPECT_EQ(TopTexts().first(), QStringLiteral("row 099")) << "appended as given";
    EXPECT_EQ(m_pList->GetSelectedRow(), nullptr);
    EXPECT_TRUE(m_pParent->m_aNotes.isEmpty());
    EXPECT_EQ(List()->m_nSorts, 0);
    // The height counts rows, not pixels, and is kept up during the fill even though sorting and
    // selecting wait for the end.
    EXPECT_EQ(m_pList->m_nVirtualHeight, 100);

    // A scroll offset other than zero is planted so that the return to the first row can be seen.
    m_pList->m_nVScrollOffset = 500;
    m_pList->FinishCumulativeInsertion();
    // One sort for a hundred rows: the cost of ordering is paid at the end and not per insertion.
    EXPECT_EQ(List()->m_nSorts, 1);
    EXPECT_EQ(TopTexts().first(), QStringLiteral("row 000"));
    EXPECT_EQ(m_pList->GetSelectedRow(), m_pList->m_aRows.first());
    EXPECT_EQ(m_pList->m_nVScrollOffset, 0) << "the first row is shown";
}

// A plain TEST without the fixture, since cells can be compared without a control. The helpers
// return ColumnItem pointers so that one table can pair different kinds.
TEST(Cells, Compare_Table)
{
    const auto text = [](const char* value, int key) {
        auto* cell = new TextColumnItem;
        cell->SetText(QString::fromLatin1(value));
        // A key of -1 means that the cell has no sort key.
        cell->m_nSortKey = key;
        return static_cast<ColumnItem*>(cell);
    };
    const auto date = [](double day) {
        auto* cell = new DateColumnItem;
        // A negative day stands for an invalid date in this table; such a date sorts before a
        // valid one and equal to another invalid one.
        cell->m_Date = day < 0 ? OleDateTime::Invalid() : OleDateTime(day);
        return static_cast<ColumnItem*>(cell);
    };
    const auto progress = [](int percent) {
        auto* cell = new ProgressColumnItem;
        cell->m_nPercent = percent;
        return static_cast<ColumnItem*>(cell);
    };
    const auto image = [](int index) {
        auto* cell = new ImageColumnItem;
        cell->m_nCellImage = index;
        return static_cast<ColumnItem*>(cell);
    };
    // Results are exactly -1, 0 or 1. Keys decide when both cells have one and they differ, so 5
    // against 3 gives 1 although "a" precedes "z". With keys 9 and -1 one is missing, so "a"
    // against "b" gives -1. Cells of different kinds compare as 0.
    const struct {
        const char* name;
        ColumnItem* left;
        ColumnItem* right;
        int expected;
    } cases[] = {
        { "apple before Banana", text("apple", -1), text("Banana", -1), -1 },
        { "case does not count", text("ABC", -1), text("abc", -1), 0 },
        { "key 5 after key 3 whatever the texts", text("a", 5), text("z", 3), 1 },
        { "equal keys fall back to the text", text("b", 4), text("a", 4), 1 },
        { "one key missing: the texts", text("a", 9), text("b", -1), -1 },
        { "text against date", text("a", -1), date(45000), 0 },
        { "date against text", date(45000), text("a", -1), 0 },
        { "invalid date before valid", date(-1), date(1), -1 },
        { "valid date after invalid", date(1), date(-1), 1 },
        { "two invalid dates", date(-1), date(-1), 0 },
        { "later date is greater", date(45001), date(45000), 1 },
        { "progress by percent", progress(30), progress(70), -1 },
        { "image by index", image(3), image(1), 1 },
        { "image against text", image(3), text("a", -1), 0 },
    };
    // The table owns its cells, and they are deleted here. The check is an EXPECT and not an
    // ASSERT, so a failing pair does not end the loop before the remaining cells are freed.
    for (const auto& c : cases) {
        EXPECT_EQ(c.left->Compare(c.right), c.expected) << c.name;
        delete c.left;
        delete c.right;
    }
}

TEST_F(Rows, Cells_SlotsKeepTheirKindAndTextOnlyForTextCells)
{
    // A row outside any list, with slots 0 to 2. The first setter used on an empty slot fixes the
    // kind of its cell.
    RowItem row(3);
    row.SetDateColumn(1, OleDateTime(45000.5), -1, 0);
    row.SetTextColumn(1, QStringLiteral("shown"), -1, 0, -1);
    EXPECT_EQ(row.GetColumn(1)->m_nKind, COLUMNITEM_DATE) << "a date cell takes a text";
    EXPECT_EQ(row.GetColumnText(1), QString()) << "but answers no text";
    // The slot already has a date cell, so the image setter must neither replace it nor treat it
    // as an image cell.
    row.SetImageColumn(1, 4, 0);
    EXPECT_EQ(row.GetColumn(1)->m_nKind, COLUMNITEM_DATE) << "an image setter leaves it";
    // Slot 7 lies beyond the three slots. The setter ignores it, and reading it gives null or an
    // empty text instead of growing the row.
    row.SetTextColumn(7, QStringLiteral("beyond"), -1, 0, -1);
    EXPECT_EQ(row.GetColumn(7), nullptr);
    EXPECT_EQ(row.GetColumnText(7), QString());
    row.SetTextColumn(0, QStringLiteral("plain"), -1, 0, -1);
    EXPECT_EQ(row.GetColumnText(0), QStringLiteral("plain"));
}

TEST_F(Rows, ExpandRow_CountsTheRowsThatAppearOrGo)
{
    RowItem* parent = Add(QStringLiteral("parent"));
    RowItem* children[3];
    for (int i = 0; i < 3; ++i)
        children[i] = Add(QStringLiteral("child %1").arg(i), parent);
    RowItem* lone = Add(QStringLiteral("lone"));

    // The return value is the number of rows that appear or vanish: three children here, and 0 if
    // the row is already in that state or has no children.
    EXPECT_EQ(parent->ExpandRow(0, 0), 3);
    EXPECT_EQ(parent->m_bExpanded, 0);
    EXPECT_EQ(parent->ExpandRow(0, 0), 0) << "already collapsed";
    EXPECT_EQ(lone->ExpandRow(0, 0), 0);
    EXPECT_EQ(parent->ExpandRow(1, 0), 3);

    Add(QStringLiteral("grandchild"), children[1]);
    children[1]->m_bExpanded = 0;
    // The parent and its three children are already showing, so opening the collapsed child adds
    // just the grandchild. Collapsing recursively afterwards hides the three children and the
    // grandchild, which makes 4.
    EXPECT_EQ(parent->ExpandRow(1, 1), 1) << "recursive: the grandchild appears";
    EXPECT_EQ(parent->ExpandRow(0, 1), 4);
    parent->ExpandRow(1, 1);

    // The calls above went to the rows themselves, which return their counts to the caller, so the
    // control's total is rebuilt before it is tested.
    m_pList->RecalculateVirtualHeight();
    m_pList->ExpandAllRows(1, 0);
    EXPECT_EQ(m_pList->m_nVirtualHeight, Recount()) << "expanding what is expanded adds none";
    m_pList->ExpandAllRows(0, 0);
    // What remains are the two top rows, parent and lone.
    EXPECT_EQ(m_pList->m_nVirtualHeight, 2);
    m_pList->ExpandAllRows(1, 1);
    EXPECT_EQ(m_pList->m_nVirtualHeight, 2) << "children under a collapsed parent stay hidden";
    m_pList->ExpandAllRows(1, 0);
    // Parent, three children, the grandchild and lone make 6.
    EXPECT_EQ(m_pList->m_nVirtualHeight, 6);
}

TEST_F(Rows, DeleteRow_SelectsTheRowInItsPlace_ThenTheOneBefore_ThenReportsNone)
{
    RowItem* a = Add(QStringLiteral("a"));
    RowItem* b = Add(QStringLiteral("b"));
    RowItem* c = Add(QStringLiteral("c"));
    // Insertion left the newest row selected, so b is chosen explicitly to have a row on both
    // sides of the one deleted.
    m_pList->SelectRow(b, 0, 0, 0, 0, 1);
    m_pParent->m_aNotes.clear();

    EXPECT_EQ(m_pList->DeleteRow(b, 0), 1);
    EXPECT_EQ(m_pList->GetSelectedRow(), c);
    // After b went, c is current and last. Deleting it leaves no row in its place, so the
    // selection falls back to a.
    EXPECT_EQ(m_pList->DeleteRow(nullptr, 0), 1) << "null is the current row";
    EXPECT_EQ(m_pList->GetSelectedRow(), a);
    EXPECT_EQ(m_pList->DeleteRow(a, 0), 1);
    EXPECT_EQ(m_pList->GetSelectedRow(), nullptr);
    // With no current row left there is nothing for null to mean, so the call answers 0 and sends
    // no note: the three notes below belong to the three deletions that succeeded.
    EXPECT_EQ(m_pList->DeleteRow(nullptr, 0), 0);

    const QList<Note> notes = m_pParent->Of(WM_TREELIST_SELCHANGE);
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes.at(0).row, c);
    EXPECT_EQ(notes.at(0).state, TREELIST_STATE_CLICK);
    EXPECT_EQ(notes.at(1).row, a);
    EXPECT_EQ(notes.at(2).row, nullptr);
    EXPECT_EQ(notes.at(2).state, 0u);
    EXPECT_EQ(notes.at(2).value, 1);
    EXPECT_EQ(m_pList->m_nVirtualHeight, 0);
}

TEST_F(Rows, DeleteRow_ChildsChildrenMoveUpToItsParent)
{
    RowItem* parent = Add(QStringLiteral("parent"));
    RowItem* child = Add(QStringLiteral("child"), parent);
    RowItem* second = Add(QStringLiteral("b grandchild"), child);
    RowItem* first = Add(QStringLiteral("a grandchild"), child);
    // With the child collapsed, parent and child are the two shown rows. The grandchildren are in
    // the tree but not in the count.
    child->m_bExpanded = 0;
    m_pList->RecalculateVirtualHeight();
    ASSERT_EQ(m_pList->m_nVirtualHeight, 2);
    m_pList->SelectRow(child, 1, 0, 0, 0, 0);

    // Deleting a row below the top level removes that row alone. Its children take its place under
    // the parent, sorted, and their depth goes from 3 to 2. Parent plus two grandchildren then
    // make 3 shown rows.
    EXPECT_EQ(m_pList->DeleteRow(child, 1), 1);
    EXPECT_EQ(parent->m_aChildren, QList<RowItem*>({ first, second }));
    EXPECT_EQ(first->m_pParent, parent);
    EXPECT_EQ(first->m_nDepth, 2);
    EXPECT_EQ(m_pList->GetSelectedRow(), parent) << "no sibling was left in its place";
    EXPECT_EQ(m_pList->m_nVirtualHeight, 3) << "the children were hidden and show now";

    m_pList->SelectRow(first, 1, 0, 0, 0, 0);
    // The row deleted was at index 0, so its sibling moves into that index and gets the selection.
    // Deleting the last sibling further down has to step back by one.
    EXPECT_EQ(m_pList->DeleteRow(first, 1), 1);
    EXPECT_EQ(m_pList->GetSelectedRow(), second) << "the row now in its place";
    RowItem* last = Add(QStringLiteral("c grandchild"), parent);
    m_pList->SelectRow(last, 1, 0, 0, 0, 0);
    EXPECT_EQ(m_pList->DeleteRow(last, 1), 1);
    EXPECT_EQ(m_pList->GetSelectedRow(), second) << "the last one: the row before it";
}

TEST_F(Rows, DeleteRow_TopLevelSubtree_LeavesNoPointerIntoIt)
{
    RowItem* top = Add(QStringLiteral("top"));
    RowItem* child = Add(QStringLiteral("child"), top);
    RowItem* grandchild = Add(QStringLiteral("grandchild"), child);
    RowItem* other = Add(QStringLiteral("other"));
    m_pList->SelectRow(grandchild, 0, 0, 0, 0, 0);
    m_pList->SetOnFocusRow(child);
    // Asserted first, because the checks after the deletion mean something just when these
    // pointers really lead into the subtree about to go.
    ASSERT_EQ(m_pList->m_pPendingRow, grandchild);
    ASSERT_EQ(m_pList->m_pLastSelectedRow, grandchild);

    // A top-level row takes its descendants with it, unlike the deletion of a child row, whose
    // children move up. Pointers to the child and grandchild must therefore be dropped as well.
    m_pList->DeleteRow(top, 0);
    EXPECT_EQ(m_pList->m_pFocusRow, nullptr);
    EXPECT_EQ(m_pList->m_pLastSelectedRow, other);
    EXPECT_EQ(m_pList->GetSelectedRow(), other) << "the selection went with the subtree";
    // Under ASan these would touch freed rows if any pointer was left behind.
    m_pList->SetOnFocusRow(other);
    m_pList->SelectRow(other, 0, 0, 0, 0, 0);
    m_pList->OnLButtonUp(QPoint(1, 1));
    EXPECT_EQ(m_pList->m_nVirtualHeight, 1);

    Add(QStringLiteral("child"), other);
    // The selection sits on a child again, so that clearing the whole list also has to reset
    // pointers to a row that is not on the top level.
    m_pList->SelectRow(other->m_aChildren.first(), 0, 0, 0, 0, 0);
    m_pList->DeleteAllRows();
    EXPECT_EQ(m_pList->m_pCurrentRow, nullptr);
    EXPECT_EQ(m_pList->m_pFocusRow, nullptr);
    EXPECT_EQ(m_pList->m_pPendingRow, nullptr);
    EXPECT_EQ(m_pList->m_pLastSelectedRow, nullptr);
    EXPECT_EQ(m_pList->m_nVirtualHeight, 0);
}

TEST_F(Rows, DeleteRowItems_ReportsTheCurrentRowAgain)
{
    RowItem* a = Add(QStringLiteral("a"));
    RowItem* b = Add(QStringLiteral("b"));
    RowItem* c = Add(QStringLiteral("c"));
    m_pList->SelectRow(a, 1, 0, 0, 0, 0);
    m_pParent->m_aNotes.clear();
    // Neither deleted row is the current one, yet a note must follow. It names the unchanged row
    // a, with state 0 and value 1, in contrast to the click state sent when a deletion moves the
    // selection.
    m_pList->DeleteRowItems({ b, c });
    EXPECT_EQ(TopTexts(), QStringList({ "a" }));
    const QList<Note> notes = m_pParent->Of(WM_TREELIST_SELCHANGE);
    // How many notes come is left open; the last one is what counts.
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last().row, a);
    EXPECT_EQ(notes.last().state, 0u);
    EXPECT_EQ(notes.last().value, 1);
}

TEST_F(Rows, SelectRow_NullReportsNoRowWithValueOne)
{
    RowItem* a = Add(QStringLiteral("a"));
    m_pParent->m_aNotes.clear();
    m_pList->SelectRow(nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(a->m_bSelected, 0);
    // The count covers notes of every code, so clearing the selection sends this one and nothing
    // else. The row a had been selected by its insertion.
    ASSERT_EQ(m_pParent->m_aNotes.size(), 1);
    EXPECT_EQ(m_pParent->m_aNotes.first().code, WM_TREELIST_SELCHANGE);
    EXPECT_EQ(m_pParent->m_aNotes.first().row, nullptr);
    EXPECT_EQ(m_pParent->m_aNotes.first().state, 0u);
    EXPECT_EQ(m_pParent->m_aNotes.first().value, 1);
}

TEST_F(Rows, CheckBoxes_DisabledStayUnchecked_DescendantsFollow_InvertFlips)
{
    // The column is replaced by one with TLCF_CHECKBOX before rows are added, so the rows are
    // built against a column that has boxes.
    m_pList->ClearHeaderColumns();
    m_pList->InsertHeaderColumn(0, 150, QStringLiteral("Name"), TLCF_CHECKBOX, -1, -1, -1);
    RowItem* parent = Add(QStringLiteral("parent"));
    RowItem* on = Add(QStringLiteral("a"), parent);
    RowItem* off = Add(QStringLiteral("b"), parent);
    RowItem* deep = Add(QStringLiteral("c"), on);
    off->EnableCheckBox(0, 0, 0);

    off->CheckColumnBox(0, 1, 0);
    EXPECT_EQ(off->IsChecked(), 0) << "a disabled box cannot be checked by program";

    // A click on the parent's box, with the descendants style (the default).
    parent->GetColumn(0)->m_rcCheckBox = QRect(0, 0, 18, 17);
    // The point (5, 5) lies inside the box rectangle set just above by hand. The call answers the
    // row whose box was hit, and the new state passes down two levels to c while the disabled b is
    // left out.
    EXPECT_EQ(parent->ToggleCheckBox(QPoint(5, 5), m_pList->m_dwStyle), parent);
    EXPECT_EQ(parent->IsChecked(), 1);
    EXPECT_EQ(on->IsChecked(), 1);
    EXPECT_EQ(deep->IsChecked(), 1);
    EXPECT_EQ(off->IsChecked(), 0);
    QList<RowItem*> checked;
    m_pList->GetCheckedRows(&checked);
    // The checked rows come in tree order: a row first, then its descendants.
    EXPECT_EQ(checked, QList<RowItem*>({ parent, on, deep }));

    // The style is passed in as an argument, so it can be masked for this one call while the
    // control keeps its own.
    parent->ToggleCheckBox(QPoint(5, 5), m_pList->m_dwStyle & ~TLS_CHECK_DESCENDANTS);
    EXPECT_EQ(parent->IsChecked(), 0);
    EXPECT_EQ(on->IsChecked(), 1) << "without the style only the row changes";

    // The flag is written directly because CheckColumnBox refuses a disabled box. Inverting thus
    // meets a box that is disabled and checked, and must leave it unchecked.
    off->GetColumn(0)->m_bChecked = 1;
    m_pList->InvertCheckBoxSelections();
    EXPECT_EQ(parent->IsChecked(), 1);
    EXPECT_EQ(on->IsChecked(), 0);
    EXPECT_EQ(deep->IsChecked(), 0);
    EXPECT_EQ(off->IsChecked(), 0) << "inverting leaves a disabled box unchecked";
}

TEST_F(Rows, SelectedRows_UnderCollapsedParentsToo)
{
    RowItem* parent = Add(QStringLiteral("parent"));
    RowItem* child = Add(QStringLiteral("child"), parent);
    parent->m_bExpanded = 0;
    // The child is marked directly while its parent is collapsed; collecting selected rows has to
    // walk the tree and not just what is shown.
    child->m_bSelected = 1;
    QList<RowItem*> selected;
    m_pList->GetSelectedRows(&selected);
    EXPECT_TRUE(selected.contains(child));
}

TEST_F(Rows, PreviousAndNext_FollowThePaintedOrder)
{
    RowItem* a = Add(QStringLiteral("a"));
    RowItem* a1 = Add(QStringLiteral("a1"), a);
    RowItem* a2 = Add(QStringLiteral("a2"), a);
    Add(QStringLiteral("a2a"), a2);
    a2->m_bExpanded = 0;
    RowItem* b = Add(QStringLiteral("b"));
    RowItem* c = Add(QStringLiteral("c"));
    RowItem* c1 = Add(QStringLiteral("c1"), c);
    RowItem* c1a = Add(QStringLiteral("c1a"), c1);

    // The row a2a is missing here because its parent a2 is collapsed: the walk must step from a2
    // straight to b, and on the way up from b to a2 without entering the hidden part.
    const QList<RowItem*> painted = { a, a1, a2, b, c, c1, c1a };
    RowItem* row = a;
    for (qsizetype i = 1; i < painted.size(); ++i) {
        row = m_pList->GetNextRow(row);
        EXPECT_EQ(row, painted.at(i)) << "down to " << i;
    }
    EXPECT_EQ(m_pList->GetNextRow(c1a), nullptr);
    // The downward walk has left row on c1a, the last entry, so the way back starts at the entry
    // before it.
    for (qsizetype i = painted.size() - 2; i >= 0; --i) {
        row = m_pList->GetPreviousRow(row);
        EXPECT_EQ(row, painted.at(i)) << "up to " << i;
    }
    EXPECT_EQ(m_pList->GetPreviousRow(a), nullptr);
    // Asked on a row, the walk stays within that row's subtree: it ends after c1a, and going back
    // from a1 it reaches a itself, the root of the subtree.
    EXPECT_EQ(c->GetNextRow(c1a), nullptr) << "past the end of the subtree";
    EXPECT_EQ(a->GetNextRow(a1), a2);
    EXPECT_EQ(a->GetPreviousRow(a1), a);
}

TEST_F(Rows, InsertHeaderColumn_ConvertsTheCallersAlignment)
{
    // The values 0x1, 0x2 and 0x4 become 0, 1 and 2, and other bits pass through: 0x102 keeps
    // 0x100 and turns 0x2 into 1, giving 0x101, while 0x8 stays as it is.
    const struct {
        int given;
        int kept;
    } cases[] = { { 0, 0 }, { 0x1, 0 }, { 0x2, 1 }, { 0x4, 2 }, { 0x102, 0x101 }, { 0x8, 0x8 } };
    m_pList->ClearHeaderColumns();
    for (int i = 0; i < int(std::size(cases)); ++i)
        m_pList->InsertHeaderColumn(i, 40, QStringLiteral("c"), cases[i].given, -1, -1, -1);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(m_pList->GetColumns().at(i)->m_nFormat, cases[i].kept) << cases[i].given;
    // Six columns of 40 make 240, so the total width grows with each insertion. An index beyond
    // the columns gives an empty rectangle.
    EXPECT_EQ(m_pList->m_nTotalWidth, 40 * int(std::size(cases)));
    EXPECT_EQ(m_pList->GetColumnRect(99), QRect());
}

TEST_F(Rows, CreateFromStatic_TakesThePlaceholdersPlaceAndId)
{
    QWidget dialog;
    auto* placeholder = new QWidget(&dialog);
    // The numeric id is matched against the widget's object name written in decimal, so 1234 finds
    // this widget and 999 finds none.
    placeholder->setObjectName(QStringLiteral("1234"));
    placeholder->setGeometry(10, 20, 200, 100);
    TreeListCtrl list;
    // A failed attempt must leave the list usable, since the same object is tried again right
    // after.
    EXPECT_EQ(list.CreateFromStatic(999, &dialog), 0);
    EXPECT_EQ(list.CreateFromStatic(1234, &dialog), 1);
    EXPECT_EQ(list.parentWidget(), &dialog);
    EXPECT_EQ(list.geometry(), QRect(10, 20, 200, 100));
    // One widget answers to the name afterwards, and it is the list: a later search by id finds
    // the control and not the placeholder.
    EXPECT_EQ(dialog.findChildren<QWidget*>(QStringLiteral("1234")), QList<QWidget*>({ &list }));
    // Qt deletes a widget's children with it, but the list is a local object, so it is taken out
    // of the dialog before both are destroyed.
    list.setParent(nullptr);
}

// Random edits through the control: the count of shown rows always matches the tree.
TEST_F(Rows, VirtualHeight_EqualsARecountAfterRandomEdits)
{
    // A fixed seed repeats the same edits on each run with the same library, so the step number in
    // a failure can be reached again.
    std::mt19937 random(20240611);
    QList<RowItem*> rows;
    const auto any = [&]() -> RowItem* {
        if (rows.isEmpty())
            return nullptr;
        return rows.at(std::uniform_int_distribution<qsizetype>(0, rows.size() - 1)(random));
    };
    // Drops the test's pointers to rows that are about to be freed. It has to run before the
    // deletion, because it climbs the m_pParent links of rows that would no longer exist.
    const auto forget = [&](RowItem* gone, bool subtree) {
        rows.removeIf([&](RowItem* row) {
            for (RowItem* up = row; up; up = up->m_pParent) {
                if (up == gone)
                    return true;
                // Without subtree the climb stops after the row itself: its children move up and
                // live on, so their pointers must stay in the list.
                if (!subtree)
                    break;
            }
            return false;
        });
    };
    for (int step = 0; step < 2000; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        RowItem* row = any();
        switch (action) {
        case 0:
        case 1:
        case 2:
            // Action 0 adds a top-level row, 1 and 2 add under a random row. While the list is
            // empty, row is null and these add on the top level too.
            rows.append(Add(QStringLiteral("r%1").arg(step), action == 0 ? nullptr : row));
            break;
        case 3:
            if (row) {
                // Deleting a top-level row frees its whole subtree, deleting a child row frees
                // just that row. The distinction is read off the parent link before the row goes.
                const bool subtree = !row->m_pParent;
                forget(row, subtree);
                m_pList->DeleteRow(row, step % 2);
            }
            break;
        case 4:
            // The target may be null, the row itself or one of its own descendants. The test does
            // not say which moves are carried out; it requires the count to be right either way.
            if (row)
                m_pList->MoveRow(row, step % 3 ? any() : nullptr);
            break;
        case 5:
        case 6:
            if (row)
                List()->Expand(row, !row->m_bExpanded);
            break;
        case 7:
            m_pList->ExpandAllRows(step % 2, step % 3 == 0);
            break;
        case 8:
            if (row)
                m_pList->SelectRow(row, 0, 0, 0, 0, step % 2);
            break;
        default:
            // Moves a row up one level, beside its former parent. If that parent was on the top
            // level, the target is null.
            if (row && row->m_pParent)
                m_pList->MoveRow(row, row->m_pParent->m_pParent);
            break;
        }
        // Checked after every step, and with ASSERT, so the run stops at the first edit that puts
        // the count wrong instead of reporting the later steps that inherit the error.
        ASSERT_EQ(m_pList->m_nVirtualHeight, Recount()) << "after step " << step;
    }
}

} // namespace
