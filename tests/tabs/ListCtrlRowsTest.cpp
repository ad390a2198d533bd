/*
 * Checks how the list keeps its rows: their order, their keys, who holds them, which one has the
 * focus and where a frame puts them. TestRow counts the rows alive and freed, which is how the
 * tests see that a reference was dropped. FindRow hands out a reference that its caller must
 * release, while pointers from GetRows and GetFocusedRow are used without one. Focus changes are
 * read from the notes the owner records; Take empties that record, so it is also called before the
 * step under test.
 */
#include "ListTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <thread>

namespace {

QStringList Keys(const QList<CLumvioListItem*>& rows)
{
    // These are the sort texts in list order, not the keys the rows were added under. The two
    // differ once a test changes m_sSortText or gives a row another text.
    QStringList keys;
    for (CLumvioListItem* row : rows)
        keys.append(row->m_sSortText);
    return keys;
}

TEST(ListRows, SortedInsertsAppendsAndSort_KeepTheOrderAsked)
{
    ListHarness h;
    // Both fields must be set before the adds, since a row gets its place as it is added.
    h.m_pList->m_nSortOrder = LUMLIST_ORDER_ASCENDING;
    h.m_pList->m_nSortKey = LUMLIST_SORTKEY_TEXT;
    for (const char* key : { "m", "c", "x", "a", "c2" })
        h.Add(QString::fromLatin1(key));
    EXPECT_EQ(Keys(h.m_pList->GetRows()), QStringList({ "a", "c", "c2", "m", "x" }));

    // Append puts a row at the end whatever its key; a sort puts it in place.
    h.Add(QStringLiteral("b"), 20, nullptr, true);
    EXPECT_EQ(h.m_pList->GetRows().last()->m_sSortText, QStringLiteral("b"));
    h.m_pList->SortRows(false, true);
    EXPECT_EQ(Keys(h.m_pList->GetRows()), QStringList({ "x", "m", "c2", "c", "b", "a" }));

    // Sorted inserts follow this field, so it has to match the descending order just made for d to
    // land between m and c2.
    h.m_pList->m_nSortOrder = LUMLIST_ORDER_DESCENDING;
    h.Add(QStringLiteral("d"));
    EXPECT_EQ(Keys(h.m_pList->GetRows()), QStringList({ "x", "m", "d", "c2", "c", "b", "a" }));

    // A row whose key changed moves to its new place.
    CLumvioListItem* moved = h.m_pList->GetRows().first();
    moved->m_sSortText = QStringLiteral("bb");
    h.m_pList->RepositionRow(moved, false, false);
    EXPECT_EQ(Keys(h.m_pList->GetRows()), QStringList({ "m", "d", "c2", "c", "bb", "b", "a" }));
}

TEST(ListRows, WithoutSortOrder_RowsAreAppended)
{
    ListHarness h;
    for (const char* key : { "m", "c", "x" })
        h.Add(QString::fromLatin1(key));
    EXPECT_EQ(Keys(h.m_pList->GetRows()), QStringList({ "m", "c", "x" }));
    // Each row takes its 20 pixels and a gap of 2, the last one included.
    EXPECT_EQ(h.m_pList->GetTotalHeight(), 3 * 22);
}

TEST(ListRows, ParentNotTopLevel_RowIsFoundButNotShown_AndLeavesCleanly)
{
    ListHarness h;
    TestRow* top = h.Add(QStringLiteral("top"));
    TestRow* child = h.Add(QStringLiteral("child"), 20, top);
    // Its parent is itself a child, and rows are shown only two levels deep. The list knows this
    // one by its key alone: it is in no m_aChildren and is not counted.
    TestRow* orphan = h.Add(QStringLiteral("orphan"), 20, child);
    EXPECT_EQ(top->m_aChildren, QList<CLumvioListItem*>({ child }));
    EXPECT_TRUE(child->m_aChildren.isEmpty());
    EXPECT_EQ(h.m_pList->GetRowCount(), 1);

    CLumvioListItem* found = h.m_pList->FindRow(QStringLiteral("orphan"));
    EXPECT_EQ(found, orphan);
    // Given back before the count, or this reference would keep the row alive through the removal
    // below.
    found->Release();
    const int alive = TestRow::s_nAlive;
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("orphan"), false), 1);
    EXPECT_EQ(TestRow::s_nAlive, alive - 1);
    EXPECT_EQ(h.m_pList->FindRow(QStringLiteral("orphan")), nullptr);
}

TEST(ListRows, SameKeyTwice_OneRowShown_NewTakesTheOldPlace)
{
    ListHarness h;
    h.Add(QStringLiteral("a"));
    TestRow* old = h.Add(QStringLiteral("b"));
    h.Add(QStringLiteral("c"));
    h.m_pList->SelectRow(old, 0, 0, false, true);
    const int freed = TestRow::s_nFreed;

    auto* fresh = new TestRow(30);
    fresh->m_sSortText = QStringLiteral("b2");
    // Without append or a sort order a new key would go last. A key already in use makes the row
    // take over the old one's place, focus and selection instead.
    h.m_pList->AddRow(fresh, QStringLiteral("b"), nullptr, false);
    EXPECT_EQ(TestRow::s_nFreed, freed + 1);
    EXPECT_EQ(Keys(h.m_pList->GetRows()), QStringList({ "a", "b2", "c" }));
    EXPECT_EQ(h.m_pList->GetFocusedRow(), fresh);
    EXPECT_EQ(h.m_pList->GetSelection(), QList<CLumvioListItem*>({ fresh }));
    // The new height of 30 is counted in place of the old 20, which makes 76.
    EXPECT_EQ(h.m_pList->GetTotalHeight(), 22 + 32 + 22);

    // The key removes the one row it names, and nothing is left of it.
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("b"), true), 1);
    EXPECT_EQ(Keys(h.m_pList->GetRows()), QStringList({ "a", "c" }));
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("b"), true), 0);
}

TEST(ListRows, FoundRow_OutlivesItsRemovalUntilReleased)
{
    ListHarness h;
    TestRow* row = h.Add(QStringLiteral("a"));
    TestRow* child = h.Add(QStringLiteral("a/1"), 20, row);
    CLumvioListItem* found = h.m_pList->FindRow(QStringLiteral("a"));
    CLumvioListItem* foundChild = h.m_pList->FindRow(QStringLiteral("a/1"));
    const int freed = TestRow::s_nFreed;

    // The removal drops only the list's references; found and foundChild keep both rows alive.
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("a"), false), 1);
    EXPECT_EQ(TestRow::s_nFreed, freed);
    // The children's keys left with the parent.
    EXPECT_EQ(h.m_pList->FindRow(QStringLiteral("a")), nullptr);
    EXPECT_EQ(h.m_pList->FindRow(QStringLiteral("a/1")), nullptr);

    // Release answers 1 as it frees the row. The child is still held by foundChild, so it
    // survives, and its parent pointer must be cleared or it would point at freed memory.
    EXPECT_EQ(found->Release(), 1);
    EXPECT_EQ(TestRow::s_nFreed, freed + 1);
    EXPECT_EQ(child->GetParentRow(), nullptr);
    EXPECT_EQ(foundChild->Release(), 1);
    EXPECT_EQ(TestRow::s_nFreed, freed + 2);
}

// nFocused is the index of the row that is focused and then removed. nExpectedFocus counts in the
// list as it was before the removal.
struct RemovalCase {
    const char* name;
    int nRows;
    int nFocused;
    int nExpectedFocus; // -1 for none
};

class RemoveFocused : public ::testing::TestWithParam<RemovalCase> { };

TEST_P(RemoveFocused, FocusGoesToTheNextRow_ThePreviousWhenLast_NoneWhenAlone)
{
    const RemovalCase& c = GetParam();
    ListHarness h;
    QList<TestRow*> rows;
    for (int i = 0; i < c.nRows; ++i)
        rows.append(h.Add(QStringLiteral("r%1").arg(i)));
    h.m_pList->SelectRow(rows.at(c.nFocused), 0, 0, false, false);
    Focusable* expected = c.nExpectedFocus >= 0 ? h.RecordOf(rows.at(c.nExpectedFocus)) : nullptr;
    // Drops the note of the selection above, so that what is recorded next comes from the removal
    // alone.
    h.m_owner.Take();

    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("r%1").arg(c.nFocused), false), 1);
    const auto notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].nMessage, WM_LUMLIST_SELCHANGE);
    // When the only row goes, the note is still sent, with a null record.
    EXPECT_EQ(notes[0].pRecord, expected);
    EXPECT_EQ(
        h.m_pList->GetFocusedRow(), c.nExpectedFocus >= 0 ? rows.at(c.nExpectedFocus) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, RemoveFocused,
    ::testing::Values(RemovalCase { "Middle", 3, 1, 2 }, RemovalCase { "First", 3, 0, 1 },
        RemovalCase { "Last", 3, 2, 1 }, RemovalCase { "OnlyRow", 1, 0, -1 }),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

TEST(ListRows, RemovingParent_ForgetsItsFocusedSelectedAndHoveredChildren)
{
    ListHarness h;
    TestRow* a = h.Add(QStringLiteral("a"));
    h.Add(QStringLiteral("a/1"), 20, a);
    TestRow* child = h.Add(QStringLiteral("a/2"), 20, a);
    TestRow* b = h.Add(QStringLiteral("b"));
    a->m_bExpanded = true;
    h.m_pList->SelectRow(child, 0, 0, false, false);
    EXPECT_EQ(h.m_pList->GetFocusedRow(), child);
    h.m_owner.Take();

    // The focus passes over the sibling a/1, which leaves with its parent, and goes to the next
    // top-level row.
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("a"), false), 1);
    EXPECT_EQ(h.m_pList->GetFocusedRow(), b);
    EXPECT_EQ(h.m_pList->GetSelection(), QList<CLumvioListItem*>({ b }));
    const auto notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pRecord, h.RecordOf(b));

    // With keepView a removed focused row is only forgotten.
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("b"), true), 1);
    EXPECT_EQ(h.m_pList->GetFocusedRow(), nullptr);
    EXPECT_TRUE(h.m_pList->GetSelection().isEmpty());
    EXPECT_TRUE(h.m_owner.Take().empty());
}

TEST(ListRows, RemovingFocusedChild_HandsFocusToSiblingThenParent_UpdatesParent)
{
    ListHarness h;
    TestRow* a = h.Add(QStringLiteral("a"));
    TestRow* first = h.Add(QStringLiteral("a/1"), 20, a);
    TestRow* second = h.Add(QStringLiteral("a/2"), 20, a);
    a->m_bExpanded = true;
    h.m_pList->SelectRow(second, 0, 0, false, false);

    // a/2 is the last child, so the focus steps back to a/1. When that goes too, the parent is the
    // one left to take it.
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("a/2"), false), 1);
    EXPECT_EQ(h.m_pList->GetFocusedRow(), first);
    EXPECT_EQ(a->m_nUpdates, 1);
    EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("a/1"), false), 1);
    EXPECT_EQ(h.m_pList->GetFocusedRow(), a);
    EXPECT_TRUE(a->m_aChildren.isEmpty());
}

TEST(ListRows, ClearRows_FreesEveryRowAndForgetsTheSelection)
{
    const int alive = TestRow::s_nAlive;
    ListHarness h;
    TestRow* a = h.Add(QStringLiteral("a"));
    h.Add(QStringLiteral("a/1"), 20, a);
    h.Add(QStringLiteral("b"));
    // Placed under a child row, so it is in no list of children and is not shown. ClearRows must
    // free it all the same.
    h.Add(QStringLiteral("hidden"), 20, a->m_aChildren.first());
    h.m_pList->SelectRow(a, 0, 0, false, false);
    h.m_pList->ClearRows();
    EXPECT_EQ(TestRow::s_nAlive, alive);
    EXPECT_EQ(h.m_pList->GetFocusedRow(), nullptr);
    EXPECT_EQ(h.m_pList->GetTotalHeight(), 0);
    EXPECT_EQ(h.m_pList->FindRow(QStringLiteral("b")), nullptr);
}

TEST(ListRows, HitTestAndOffsets_AnswerChildrenOfExpandedRows)
{
    ListHarness h(QSize(200, 400));
    TestRow* a = h.Add(QStringLiteral("a"), 30);
    TestRow* child = h.Add(QStringLiteral("a/1"), 10, a);
    TestRow* b = h.Add(QStringLiteral("b"), 20);
    h.Paint();
    EXPECT_EQ(h.m_pList->GetRowOffset(b), 32);
    // A child of a collapsed row has no place in the list, which the offset reports as -1.
    EXPECT_EQ(h.m_pList->GetRowOffset(child), -1);
    EXPECT_EQ(h.m_pList->HitTestRow(50, 10), a);

    // Writing the flag changes no height by itself. The recalculation and the frame after it bring
    // the offsets and rectangles up to date.
    a->m_bExpanded = true;
    h.m_pList->RecalcTotalHeight(true);
    h.Paint();
    EXPECT_EQ(h.m_pList->GetRowOffset(child), 32);
    // Row a now covers 30 + 2 + 10 = 42 pixels and its gap ends at 44. The hit tests below add 2
    // because the first row starts one gap below the top, and 5 to land inside the row.
    EXPECT_EQ(h.m_pList->GetRowOffset(b), 44);
    EXPECT_EQ(h.m_pList->HitTestRow(50, 2 + 32 + 5), child);
    EXPECT_EQ(h.m_pList->HitTestRow(50, 2 + 44 + 5), b);
    EXPECT_EQ(h.m_pList->HitTestRow(50, 300), nullptr);
}

TEST(ListRows, ColumnTexts_ShowHiddenColumnsOnlyForSortedOrAppendedRows)
{
    ListHarness h;
    h.m_pList->AddColumn(0, QStringLiteral("icon"), 30, false, nullptr, -1);
    h.m_pList->AddColumn(1, QStringLiteral("Previews"), 0, false, nullptr, -1);
    h.m_pList->AddColumn(2, QStringLiteral("size"), 50, true, nullptr, -1);
    auto add = [&](bool append) {
        auto* row = new TestRow;
        row->m_mColumnTexts.insert(2, QStringLiteral("12 MB"));
        h.m_pList->AddRow(
            row, QStringLiteral("k%1").arg(h.m_pList->GetRowCount()), nullptr, append);
    };
    add(false);
    EXPECT_TRUE(h.m_pList->GetColumns().at(2)->m_bHidden);
    // The appended row shows column 2, and column 1 gives up 50 pixels for it, which leaves 220.
    add(true);
    EXPECT_FALSE(h.m_pList->GetColumns().at(2)->m_bHidden);
    EXPECT_EQ(h.m_pList->GetColumns().at(1)->m_nWidth, 300 - 30 - 50);
}

// Rows whose class orders them by a CompareItem of its own: the base order reversed, or
// the base order with the calls counted.
class ReversedRow : public TestRow {
public:
    int CompareItem(CLumvioListItem* other, int sortKey) override
    {
        return -TestRow::CompareItem(other, sortKey);
    }
    // Goes with the override above: the plain keys do not decide this row's order, so a sort has
    // to ask CompareItem.
    bool UsesBaseCompare() const override { return false; }
};

class CountingRow : public TestRow {
public:
    int CompareItem(CLumvioListItem* other, int sortKey) override
    {
        // Counts the calls made on this row, not those where it is the other one.
        ++m_nCompared;
        return TestRow::CompareItem(other, sortKey);
    }
    bool UsesBaseCompare() const override { return false; }
    int m_nCompared = 0;
};

// OneCounting makes the last of the nine rows a CountingRow and leaves the others plain.
enum class RowKind { Base, Reversed, OneCounting };

struct SortCase {
    const char* name;
    int nSortKey;
    bool bAscending;
    RowKind kind;
    // A date before 1900 among the dates, which does not order by its plain value.
    bool bBefore1900;
};

class RowSort : public ::testing::TestWithParam<SortCase> { };

TEST_P(RowSort, SortRows_OrdersAsCompareItem_EqualKeysKeepTheirOrder)
{
    const SortCase& c = GetParam();
    ListHarness h;
    h.m_pList->m_nSortKey = c.nSortKey;
    const OleDateTime early(2006, 5, 1, 9, 0, 0);
    const OleDateTime late(2006, 5, 2, 9, 0, 0);
    // OLE dates count days from 30 December 1899, with the time as a fraction away from zero.
    // 18:00 on the 29th is -1.75 and 06:00 is -1.25, so the later time has the smaller value and a
    // sort by the raw number would swap the two.
    const OleDateTime evening1899(1899, 12, 29, 18, 0, 0);
    const OleDateTime dates[] = { OleDateTime::Invalid(), late, early, OleDateTime::Null(), late,
        c.bBefore1900 ? evening1899 : early, OleDateTime::Invalid(), early,
        c.bBefore1900 ? OleDateTime(1899, 12, 29, 6, 0, 0) : late };
    // Cut to 32 bits, 1 << 40 would be 0 and sort among the zeros. 5 comes three times, -3 and 0
    // twice, to show whether equal keys keep their order.
    const qint64 numbers[] = { 5, -3, 5, 0, qint64(1) << 40, -3, 7, 5, 0 };
    QList<CLumvioListItem*> expected;
    CountingRow* counting = nullptr;
    for (int i = 0; i < 9; ++i) {
        TestRow* row = nullptr;
        if (c.kind == RowKind::Reversed)
            row = new ReversedRow;
        else if (c.kind == RowKind::OneCounting && i == 8)
            row = counting = new CountingRow;
        else
            row = new TestRow;
        // The texts r0 to r8 are unique, so comparing them afterwards tells apart rows whose dates
        // or numbers are equal.
        row->m_sSortText = QStringLiteral("r%1").arg(i);
        row->m_dtSort = dates[i];
        row->m_nSortNumber = numbers[i];
        h.m_pList->AddRow(row, row->m_sSortText, nullptr, true);
        expected.append(row);
    }
    // The expected order is a stable sort by the rows' own CompareItem. For descending the
    // comparison is turned round, not the result, so equal rows stay in the order they were added:
    // with plain rows the numbers give r4, r6, r0, r2, r7, r3, r8, r1, r5.
    std::stable_sort(expected.begin(), expected.end(), [&](CLumvioListItem* a, CLumvioListItem* b) {
        const int compared = a->CompareItem(b, c.nSortKey);
        return c.bAscending ? compared < 0 : compared > 0;
    });
    // The sort above has called CompareItem too, so the count starts again for SortRows.
    if (counting)
        counting->m_nCompared = 0;

    h.m_pList->SortRows(c.bAscending, true);
    EXPECT_EQ(Keys(h.m_pList->GetRows()), Keys(expected));
    // One row with its own CompareItem has the whole list sorted by the rows' calls.
    if (counting) {
        EXPECT_GT(counting->m_nCompared, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, RowSort,
    ::testing::Values(
        SortCase { "DatesAscending", LUMLIST_SORTKEY_DATE, true, RowKind::Base, false },
        SortCase { "DatesDescending", LUMLIST_SORTKEY_DATE, false, RowKind::Base, false },
        SortCase { "DatesBefore1900", LUMLIST_SORTKEY_DATE, true, RowKind::Base, true },
        SortCase { "DatesOwnCompare", LUMLIST_SORTKEY_DATE, true, RowKind::Reversed, false },
        SortCase { "DatesOneOwnCompare", LUMLIST_SORTKEY_DATE, false, RowKind::OneCounting, false },
        SortCase { "NumbersAscending", LUMLIST_SORTKEY_NUMBER, true, RowKind::Base, false },
        SortCase { "NumbersDescending", LUMLIST_SORTKEY_NUMBER, false, RowKind::Base, false },
        SortCase { "NumbersOwnCompare", LUMLIST_SORTKEY_NUMBER, false, RowKind::Reversed, false },
        SortCase {
            "NumbersOneOwnCompare", LUMLIST_SORTKEY_NUMBER, true, RowKind::OneCounting, false },
        SortCase { "TextsOwnCompare", LUMLIST_SORTKEY_TEXT, true, RowKind::Reversed, false }),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

// Whatever changed between frames, a frame leaves rectangles on the rows in view only and
// marks exactly the rows above the view.
TEST(ListRows, AfterEachChange_OnlyRowsInViewHaveRectangles_RowsAboveAreMarked)
{
    ListHarness h(QSize(300, 100));
    h.m_pList->m_nSortKey = LUMLIST_SORTKEY_TEXT;
    for (int i = 0; i < 40; ++i) {
        TestRow* row
            = h.Add(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), 20 + (i % 3) * 5);
        // 7 and 40 share no factor, so the rows fall on days 1 to 20, two to a day, in an order
        // unlike that of their keys. Row 3 gives 21 / 2 = 10, which is day 11.
        row->m_dtSort = OleDateTime(2006, 5, 1 + (i * 7) % 40 / 2, 9, 0, 0);
    }
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        h.Paint();
        // The client bottom as the list counts it: one past its last line of pixels.
        const int bottom = h.m_pList->height();
        int y = h.m_pList->GetRowsArea().top() + LUMLIST_ROW_GAP - h.m_pList->GetScrollPosition();
        for (CLumvioListItem* row : h.m_pList->GetRows()) {
            const int height = row->GetItemHeight(true);
            // A row that starts right at the bottom counts as in view and keeps its rectangle.
            const bool inView = y + height > 0 && y <= bottom;
            EXPECT_EQ(!row->m_rcItem.isNull(), inView) << row->m_sSortText.toStdString();
            if (inView) {
                EXPECT_EQ(row->m_rcItem.top(), y) << row->m_sSortText.toStdString();
            }
            if (!inView) {
                EXPECT_EQ(row->m_bAboveView, y + height < 0) << row->m_sSortText.toStdString();
            }
            y += height + LUMLIST_ROW_GAP;
        }
    };
    check("first frame");
    h.m_pList->SetScrollPosition(400);
    check("scrolled down");
    // The key is set first, because SortRows is told only the direction and whether to go back to
    // the top.
    h.m_pList->m_nSortKey = LUMLIST_SORTKEY_DATE;
    h.m_pList->SortRows(true, false);
    check("sorted by date, scroll kept");
    h.m_pList->m_nSortKey = LUMLIST_SORTKEY_TEXT;
    h.m_pList->SortRows(false, false);
    check("sorted by text, scroll kept");
    // The rows now stand in descending text order, and the inserts must follow it: k99 goes to the
    // front and k20x just ahead of k20.
    h.m_pList->m_nSortOrder = LUMLIST_ORDER_DESCENDING;
    h.Add(QStringLiteral("k99"));
    h.Add(QStringLiteral("k20x"), 30);
    check("sorted inserts above and in view");
    h.m_pList->RemoveRowByKey(QStringLiteral("k38"), true);
    h.m_pList->RemoveRowByKey(QStringLiteral("k20"), true);
    check("removals above and in view");
    CLumvioListItem* moved = h.m_pList->GetRows().at(18);
    // By text k999 is greater than k99, so in descending order it goes ahead of all the others.
    moved->m_sSortText = QStringLiteral("k999");
    h.m_pList->RepositionRow(moved, false, false);
    check("a row in view moved to the top");
    h.m_pList->SetScrollPosition(h.m_pList->GetTotalHeight());
    check("jumped to the end");
    h.m_pList->SetScrollPosition(0);
    check("jumped to the top");
    h.m_pList->SetScrollPosition(300);
    h.m_pList->SortRows(true, true);
    check("sorted back to the top");
}

// One thread looks rows up and lets them go while the GUI thread fills, paints,
// scrolls and empties the list: every row is freed exactly once.
TEST(ListRows, FindAndReleaseOnAnotherThread_WhileTheListChanges_FreesEachRowOnce)
{
    const int alive = TestRow::s_nAlive;
    {
        // The inner block ends the harness before the last count, so rows still in the list are
        // freed by then.
        ListHarness h(QSize(300, 200));
        std::atomic<bool> stop { false };
        std::atomic<int> found { 0 };
        std::thread finder([&] {
            // Fixed seeds give the same sequence of keys on each run, though how the threads
            // interleave still varies.
            QRandomGenerator random(7);
            while (!stop) {
                const int i = int(random.bounded(60));
                const QString key = random.bounded(2) ? QStringLiteral("r%1").arg(i)
                                                      : QStringLiteral("r%1/c").arg(i);
                if (CLumvioListItem* row = h.m_pList->FindRow(key)) {
                    // The row is read while the reference is held. The GUI thread may have removed
                    // it already, and then the Release below can be the one that frees it.
                    found += row->m_nHeight > 0 ? 1 : 0;
                    row->Release();
                }
            }
        });
        QRandomGenerator random(11);
        for (int round = 0; round < 40; ++round) {
            for (int i = 0; i < 60; ++i) {
                TestRow* row = h.Add(QStringLiteral("r%1").arg(i), 10 + i % 7);
                if (i % 3 == 0) {
                    h.Add(QStringLiteral("r%1/c").arg(i), 8, row);
                    // Children exist for multiples of 3 and are shown for multiples of 6.
                    row->m_bExpanded = i % 2 == 0;
                }
            }
            // Index 0 to 59 is in range: keys left from the round before were replaced in place,
            // so the 60 keys stand in the list once each.
            h.m_pList->SelectRow(
                h.m_pList->GetRows().at(int(random.bounded(60))), 0, 0, false, false);
            h.Paint();
            h.m_pList->SetScrollPosition(int(random.bounded(400)));
            h.Paint();
            for (int i = 0; i < 60; i += 2) {
                if (CLumvioListItem* focused = h.m_pList->GetFocusedRow()) {
                    // Focused rows go first, so that their focus is handed on many times.
                    const QString key = focused->GetParentRow()
                        ? focused->GetParentRow()->m_sSortText + QStringLiteral("/c")
                        : focused->m_sSortText;
                    // keepView is chosen at random, so the focus is sometimes handed on and
                    // sometimes just forgotten.
                    h.m_pList->RemoveRowByKey(key, random.bounded(2) == 0);
                }
                // Some of these keys are already gone or never existed, such as r5/c; those calls
                // find nothing to remove.
                h.m_pList->RemoveRowByKey(QStringLiteral("r%1/c").arg(i + 1), false);
                h.m_pList->RemoveRowByKey(QStringLiteral("r%1").arg(i), false);
            }
            h.Paint();
            // Only odd rounds empty the list. After an even one the rows left over meet their own
            // keys again in the next round.
            if (round % 2)
                h.m_pList->ClearRows();
            // Rows replaced under their own keys.
            h.Add(QStringLiteral("r1"));
            h.Add(QStringLiteral("r1"));
        }
        // The finder uses h, so it must be stopped and joined before the harness goes out of
        // scope.
        stop = true;
        finder.join();
        // Without a single hit the threads would not have met on a row, and the count below would
        // prove nothing about them.
        EXPECT_GT(found.load(), 0);
    }
    EXPECT_EQ(TestRow::s_nAlive, alive);
}

} // namespace
