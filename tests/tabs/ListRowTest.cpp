/*
 * Exercises list rows on their own, with no list control around them: comparing, adding up
 * heights, finding the row at a point, hover, and the reference counting that decides when a row
 * is freed. Rows made with new start with one reference and are given up through Release. TestRow
 * counts destructions in a static counter that runs on across tests, so the lifetime tests compare
 * with a value taken at their start.
 */
#include "ListTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A row of the comparison table. The sort key picks which pair counts: 0 the dates, 1 the texts, 2
// the numbers; the other pairs are ignored.
struct CompareCase {
    const char* name;
    int nSortKey;
    OleDateTime dtMine;
    OleDateTime dtTheirs;
    QString sMine;
    QString sTheirs;
    int nMine;
    int nTheirs;
    int nExpected;
};

class RowCompare : public ::testing::TestWithParam<CompareCase> { };

TEST_P(RowCompare, CompareItem_ReducesToMinusOneZeroOrOne)
{
    const CompareCase& c = GetParam();
    // These rows live on the stack, so they must not be given a last Release, which would delete
    // them.
    TestRow mine;
    TestRow theirs;
    mine.m_dtSort = c.dtMine;
    theirs.m_dtSort = c.dtTheirs;
    mine.m_sSortText = c.sMine;
    theirs.m_sSortText = c.sTheirs;
    mine.m_nSortNumber = c.nMine;
    theirs.m_nSortNumber = c.nTheirs;
    EXPECT_EQ(mine.CompareItem(&theirs, c.nSortKey), c.nExpected);
}

const OleDateTime Early(2006, 5, 1, 9, 0, 0);
const OleDateTime Late(2006, 5, 2, 9, 0, 0);

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. Results are signs, not distances: "zzz" against "a" gives 1. Key 7 gives 0 although
// all three pairs differ.
INSTANTIATE_TEST_SUITE_P(Keys, RowCompare,
    ::testing::Values(CompareCase { "BothDatesInvalid", 0, OleDateTime::Invalid(),
                          OleDateTime::Invalid(), {}, {}, 0, 0, 0 },
        CompareCase { "InvalidBeforeValid", 0, OleDateTime::Invalid(), Early, {}, {}, 0, 0, -1 },
        CompareCase { "ValidAfterInvalid", 0, Early, OleDateTime::Invalid(), {}, {}, 0, 0, 1 },
        CompareCase { "NullDateCountsAsInvalid", 0, OleDateTime::Null(), Early, {}, {}, 0, 0, -1 },
        CompareCase { "EarlierDate", 0, Early, Late, {}, {}, 0, 0, -1 },
        CompareCase { "SameDate", 0, Late, Late, {}, {}, 0, 0, 0 },
        CompareCase { "UpperCaseBeforeLowerCase", 1, {}, {}, "B", "b", 0, 0, -1 },
        CompareCase { "LowerCaseAfterUpperCase", 1, {}, {}, "b", "B", 0, 0, 1 },
        CompareCase { "FarTextsStillOne", 1, {}, {}, "zzz", "a", 0, 0, 1 },
        CompareCase { "EqualTexts", 1, {}, {}, "abc", "abc", 0, 0, 0 },
        CompareCase { "SmallerNumber", 2, {}, {}, {}, {}, -5, 1000000, -1 },
        CompareCase { "GreaterNumber", 2, {}, {}, {}, {}, 7, 3, 1 },
        CompareCase { "UnknownKeySeven", 7, Early, Late, "a", "b", 1, 2, 0 }),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return info.param.name; });

TEST(ListRow, BaseHeight_CountsChildrenEvenWhenCollapsed)
{
    auto* parent = new CLumvioListItem;
    parent->m_nHeight = 30;
    for (int height : { 10, 12 }) {
        auto* child = new CLumvioListItem;
        child->m_nHeight = height;
        parent->AddChildRow(child);
    }
    EXPECT_FALSE(parent->m_bExpanded);
    EXPECT_EQ(parent->GetItemHeight(false), 30);
    // 30 + 10 + 12 = 52: the base class adds no gap between rows, and the collapsed state does not
    // matter.
    EXPECT_EQ(parent->GetItemHeight(true), 52);
    EXPECT_EQ(parent->Release(), 1);
}

TEST(ListRow, HitTest_ExpandedRowAnswersWithChildFirst_CollapsedNeverAsksChildren)
{
    auto* parent = new CLumvioListItem;
    auto* child = new CLumvioListItem;
    parent->AddChildRow(child);
    parent->m_rcItem = QRect(0, 0, 100, 100);
    child->m_rcItem = QRect(10, 40, 50, 20);

    EXPECT_EQ(parent->HitTestItem(20, 50), parent);
    parent->m_bExpanded = true;
    // The point (20, 50) lies in both rectangles, so expansion alone decides who answers.
    EXPECT_EQ(parent->HitTestItem(20, 50), child);
    EXPECT_EQ(parent->HitTestItem(5, 5), parent);
    EXPECT_EQ(parent->HitTestItem(200, 5), nullptr);

    parent->ResetItemRects();
    EXPECT_TRUE(child->m_rcItem.isEmpty());
    EXPECT_EQ(parent->HitTestItem(20, 50), nullptr);
    parent->Release();
}

TEST(ListRow, MouseMove_KeepsHoverWhileInside)
{
    CLumvioListItem* row = new CLumvioListItem;
    row->m_rcItem = QRect(0, 0, 50, 20);
    EXPECT_EQ(row->OnItemMouseMove(5, 5), 1);
    EXPECT_TRUE(row->m_bHover);
    EXPECT_EQ(row->OnItemMouseMove(80, 5), 0);
    EXPECT_FALSE(row->m_bHover);
    EXPECT_EQ(row->OnItemMouseMove(80, 5), 0);
    row->Release();
}

TEST(ListRow, LastReleaseWhilePainted_FreesWhenPaintingEnds)
{
    const int freed = TestRow::s_nFreed;
    auto* row = new TestRow;
    row->Reserve();
    row->SetItemInUse(true);
    // Reserve made it two references. The second Release drops the last one, yet returns 0 because
    // the row is in use; SetItemInUse(false) then deletes it, and the pointer must not be used
    // afterwards.
    EXPECT_EQ(row->Release(), 0);
    EXPECT_EQ(row->Release(), 0);
    EXPECT_EQ(TestRow::s_nFreed, freed);
    row->SetItemInUse(false);
    EXPECT_EQ(TestRow::s_nFreed, freed + 1);

    // Out of use with references left, nothing is freed.
    auto* kept = new TestRow;
    kept->SetItemInUse(true);
    kept->SetItemInUse(false);
    EXPECT_EQ(TestRow::s_nFreed, freed + 1);
    EXPECT_EQ(kept->Release(), 1);
    EXPECT_EQ(TestRow::s_nFreed, freed + 2);
}

TEST(ListRow, ChildHeldElsewhere_OutlivesItsParentWithoutPointingBack)
{
    const int freed = TestRow::s_nFreed;
    auto* parent = new TestRow;
    auto* child = new TestRow;
    parent->AddChildRow(child);
    child->Reserve();
    EXPECT_EQ(child->GetParentRow(), parent);

    // AddChildRow took over the child's first reference and Reserve added a second. Freeing the
    // parent gives back one and clears the back pointer, which would otherwise dangle.
    EXPECT_EQ(parent->Release(), 1);
    EXPECT_EQ(TestRow::s_nFreed, freed + 1);
    EXPECT_EQ(child->GetParentRow(), nullptr);
    EXPECT_EQ(child->GetRefCount(), 1);
    EXPECT_EQ(child->Release(), 1);
    EXPECT_EQ(TestRow::s_nFreed, freed + 2);
}

} // namespace
