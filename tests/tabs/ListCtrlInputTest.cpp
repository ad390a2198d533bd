/*
 * Drives the list control with mouse, wheel and keyboard events and checks selection, focus,
 * expansion, scroll position and the messages its owner receives. Most tests fill a 200-pixel-high
 * list with equal rows, act through the fixture's helpers, and then take the collected notes from
 * the owner. Taking them empties the record, so each test does so before the step whose messages
 * it wants to count. Rows are 20 pixels high and 22 apart, which the expected scroll positions
 * build on. The last test leaves the harness out and checks the Tab order in a plain window.
 */
#include "ListTestSupport.h"
#include "tabs/LumvioEpisodeTooltip.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A list of equal rows shown with the keyboard focus, rows drawn once.
class ListInput : public ::testing::Test {
protected:
    // Adds the rows "r0", "r1" and so on, shows the list, and throws away the notes that this
    // caused. Columns that a test needs are added before this call.
    void Fill(int count, int height = 20)
    {
        for (int i = 0; i < count; ++i)
            m_aRows.append(h.Add(QStringLiteral("r%1").arg(i), height));
        h.Show();
        h.m_owner.Take();
    }
    CLumvioListCtrl* List() { return h.m_pList; }
    QPoint Centre(CLumvioListItem* row) { return row->m_rcItem.center(); }
    Focusable* Rec(int i) { return h.RecordOf(m_aRows.at(i)); }
    // Turns indices into row pointers for comparison with GetSelection. The indices count only the
    // rows made by Fill; children added later are not among them.
    QList<CLumvioListItem*> Rows(std::initializer_list<int> indices)
    {
        QList<CLumvioListItem*> rows;
        for (int i : indices)
            rows.append(m_aRows.at(i));
        return rows;
    }
    // Clicks the row's centre, which must be inside the window at the time. The painting
    // afterwards brings the row rectangles up to date for whatever reads m_rcItem next.
    void Click(int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
        Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(List(), button, modifiers, Centre(m_aRows.at(i)));
        h.Paint();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(List(), Qt::Key(key), modifiers);
        h.Paint();
    }
    // Hands the event to the widget directly, so the real pointer stays where it is. The event
    // carries no pressed button, not even during a drag.
    void Move(QWidget* widget, QPoint point)
    {
        QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    // One notch is 120; a negative delta scrolls down, a positive one up.
    void Wheel(int delta)
    {
        const QPoint at(50, 50);
        QWheelEvent wheel(at, List()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(List(), &wheel);
    }

    ListHarness h { QSize(300, 200) };
    QList<TestRow*> m_aRows;
};

TEST_F(ListInput, PressOnSelectedRow_ResolvedAtReleaseWithinFourPixels)
{
    Fill(5);
    // Four pixels between press and release still make a click, five do not.
    for (int distance : { 4, 5 }) {
        Click(0);
        Click(2, Qt::ControlModifier);
        ASSERT_EQ(List()->GetSelection(), Rows({ 0, 2 }));
        h.m_owner.Take();
        const QPoint at = Centre(m_aRows.at(0));
        // A press on a row that is already selected changes nothing yet. If it reduced the
        // selection at once, several rows could never be held together through a drag.
        QTest::mousePress(List(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(List()->GetSelection(), Rows({ 0, 2 }));
        QTest::mouseRelease(List(), Qt::LeftButton, Qt::NoModifier, at + QPoint(distance, 0));
        const auto notes = h.m_owner.Take();
        // At distance 4 the release leaves only row 0 selected and sends one message; at 5 both
        // rows stay selected and the owner hears nothing.
        if (distance == 4) {
            EXPECT_EQ(List()->GetSelection(), Rows({ 0 }));
            EXPECT_EQ(List()->GetFocusedRow(), m_aRows.at(0));
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].pRecord, Rec(0));
        } else {
            EXPECT_EQ(List()->GetSelection(), Rows({ 0, 2 }));
            EXPECT_TRUE(notes.empty());
        }
        EXPECT_TRUE(m_aRows.at(0)->m_bSelected);
    }
}

TEST_F(ListInput, ShiftClick_WithoutAnchorOrFocus_ReportsOnlyTheEmptySelection)
{
    Fill(5);
    // Nothing is focused yet, so Shift has no row to extend from. The owner still gets one
    // selection message, with a null record.
    Click(1, Qt::ShiftModifier);
    EXPECT_TRUE(List()->GetSelection().isEmpty());
    auto notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].nMessage, WM_LUMLIST_SELCHANGE);
    EXPECT_EQ(notes[0].pRecord, nullptr);

    // From a focused row, Shift selects the range and keeps its anchor.
    Click(1);
    Click(3, Qt::ShiftModifier);
    EXPECT_EQ(List()->GetSelection(), Rows({ 1, 2, 3 }));
    EXPECT_EQ(List()->GetFocusedRow(), m_aRows.at(3));
    // The range is measured from the anchor, row 1, and not from the focused row 3, so it becomes
    // rows 0 to 1 and drops 2 and 3.
    Click(0, Qt::ShiftModifier);
    EXPECT_EQ(List()->GetSelection(), Rows({ 0, 1 }));
    EXPECT_EQ(List()->GetAnchorRow(), m_aRows.at(1));
    notes = h.m_owner.Take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().pRecord, Rec(0));
}

TEST_F(ListInput, CtrlClickOnTheOnlySelectedRow_DeselectsAndReportsNull)
{
    Fill(3);
    Click(1);
    h.m_owner.Take();
    // Taking away the last selected row also clears the focus, and the message then carries a null
    // record.
    Click(1, Qt::ControlModifier);
    EXPECT_TRUE(List()->GetSelection().isEmpty());
    EXPECT_EQ(List()->GetFocusedRow(), nullptr);
    EXPECT_FALSE(m_aRows.at(1)->m_bSelected);
    const auto notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pRecord, nullptr);
}

TEST_F(ListInput, RightClick_OnSelectedRowReportsTheFocusedRow_ElsewhereSelectsFirst)
{
    Fill(4);
    Click(0);
    Click(2, Qt::ControlModifier);
    h.m_owner.Take();
    // The click lands on row 0, but row 2 was focused by the Ctrl-click and is the one reported;
    // only the point comes from the click. The selection stays whole, so a menu can act on both
    // rows.
    Click(0, Qt::NoModifier, Qt::RightButton);
    auto notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].nMessage, WM_LUMLIST_CONTEXTMENU);
    EXPECT_EQ(notes[0].pRecord, Rec(2));
    EXPECT_EQ(notes[0].point, Centre(m_aRows.at(0)));
    EXPECT_EQ(List()->GetSelection(), Rows({ 0, 2 }));

    // On an unselected row the selection message comes before the menu message, so the owner
    // already knows the new row when it is asked for a menu.
    Click(3, Qt::NoModifier, Qt::RightButton);
    notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].nMessage, WM_LUMLIST_SELCHANGE);
    EXPECT_EQ(notes[1].nMessage, WM_LUMLIST_CONTEXTMENU);
    EXPECT_EQ(notes[1].pRecord, Rec(3));
    EXPECT_EQ(List()->GetSelection(), Rows({ 3 }));
}

TEST_F(ListInput, HeaderRightClickAndDoubleClick_AreReported)
{
    List()->AddColumn(0, QStringLiteral("Previews"), 0, false, nullptr, -1);
    Fill(3);
    QTest::mouseClick(List(), Qt::RightButton, Qt::NoModifier, QPoint(40, 5));
    auto notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].nMessage, WM_LUMLIST_HEADERRCLICK);
    EXPECT_EQ(notes[0].point, QPoint(40, 5));

    // A double click also contains a plain click, which may send messages of its own, so only the
    // last note is checked.
    QTest::mouseDClick(List(), Qt::LeftButton, Qt::NoModifier, Centre(m_aRows.at(1)));
    notes = h.m_owner.Take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().nMessage, WM_LUMLIST_DBLCLK);
    EXPECT_EQ(notes.back().pRecord, Rec(1));
    EXPECT_TRUE(m_aRows.at(1)->m_bExpanded);
}

TEST_F(ListInput, UpAndDown_StepOverExpandedRowsIntoTheirChildren)
{
    Fill(3);
    TestRow* first = h.Add(QStringLiteral("r1/a"), 20, m_aRows.at(1));
    TestRow* second = h.Add(QStringLiteral("r1/b"), 20, m_aRows.at(1));
    // Expanded by hand, so the total height has to be worked out again before the list is used.
    m_aRows.at(1)->m_bExpanded = true;
    List()->RecalcTotalHeight(true);
    Click(0);
    // Row 1 is expanded and is passed over: from row 0 the first Down goes to its first child. The
    // last entry is there twice because Down on the last row stays put; the Up list ends the same
    // way at row 0.
    const QList<CLumvioListItem*> down { first, second, m_aRows.at(2), m_aRows.at(2) };
    for (CLumvioListItem* expected : down) {
        Key(Qt::Key_Down);
        EXPECT_EQ(List()->GetFocusedRow(), expected);
    }
    const QList<CLumvioListItem*> up { second, first, m_aRows.at(0), m_aRows.at(0) };
    for (CLumvioListItem* expected : up) {
        Key(Qt::Key_Up);
        EXPECT_EQ(List()->GetFocusedRow(), expected);
    }
    // From the expanded row itself: down into its first child, up to the row above.
    for (auto [key, expected] :
        { std::pair(Qt::Key_Down, first), std::pair(Qt::Key_Up, m_aRows.at(0)) }) {
        // The arrow keys pass over an expanded row, so it is focused directly.
        List()->SelectRow(m_aRows.at(1), 0, 0, false, false);
        Key(key);
        EXPECT_EQ(List()->GetFocusedRow(), expected);
    }
}

TEST_F(ListInput, SingleExpansion_CollapsesTheOtherRow_ClickedRowMovesToTheTop)
{
    List()->m_bSingleExpansion = true;
    Fill(20);
    for (int i : { 1, 6 }) {
        for (int c = 0; c < 3; ++c)
            h.Add(QStringLiteral("r%1/%2").arg(i).arg(c), 20, m_aRows.at(i));
    }
    Click(1);
    EXPECT_TRUE(m_aRows.at(1)->m_bExpanded);
    // Scrolls down 110 pixels to bring row 6, pushed down by the children of row 1, into view. The
    // painting that follows renews its rectangle before Click reads the centre.
    List()->SetScrollPosition(5 * 22);
    h.Paint();
    Click(6);
    EXPECT_FALSE(m_aRows.at(1)->m_bExpanded);
    EXPECT_TRUE(m_aRows.at(6)->m_bExpanded);
    h.Paint();
    // Row 1 has collapsed above it, and the list has scrolled to make up for that: row 6 sits at
    // the top, below the 2-pixel gap between rows.
    EXPECT_EQ(m_aRows.at(6)->m_rcItem.top(), 2);
}

TEST_F(ListInput, Wheel_ScrollsWholeNotchesOf36Pixels_PartsAddUp)
{
    Fill(30);
    // The first half notch leaves the position at 36 and the second completes it, giving 72. After
    // one notch back to 36, a double notch would go below zero and stops at 0, where another notch
    // changes nothing.
    const std::pair<int, int> steps[]
        = { { -120, 36 }, { -60, 36 }, { -60, 72 }, { 120, 36 }, { 240, 0 }, { 120, 0 } };
    for (auto [delta, position] : steps) {
        Wheel(delta);
        EXPECT_EQ(List()->GetScrollPosition(), position) << "after " << delta;
    }
}

TEST_F(ListInput, ThumbDrag_MovesTotalOverTrackPerPixel_EndsOnAnyRelease)
{
    Fill(100);
    // A second widget, one pixel in size, that takes the release in place of the list.
    QLineEdit elsewhere(&h.m_owner);
    elsewhere.setGeometry(0, 0, 1, 1);
    const QRect thumb = List()->GetThumbRect();
    ASSERT_FALSE(thumb.isEmpty());
    const QPoint start = thumb.center();
    QTest::mousePress(List(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(List()->IsThumbDragging());
    Move(List(), start + QPoint(0, 10));
    // 100 rows of 22 pixels make 2200, spread over a track of 182 pixels. Ten pixels of drag give
    // 22000 / 182, which is 120 in whole numbers.
    const int expected = 10 * 2200 / (200 - 18);
    EXPECT_EQ(List()->GetScrollPosition(), expected);
    // The release reaches another window; the list still hears of it.
    QTest::mouseRelease(&elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    EXPECT_FALSE(List()->IsThumbDragging());
    // With the drag ended, a further move must leave the position alone.
    Move(List(), start + QPoint(0, 40));
    EXPECT_EQ(List()->GetScrollPosition(), expected);
}

TEST_F(ListInput, HomeEndAndPages_ShowTheRowWhole)
{
    Fill(30);
    Key(Qt::Key_End);
    CLumvioListItem* last = m_aRows.last();
    EXPECT_EQ(List()->GetFocusedRow(), last);
    EXPECT_GE(last->m_rcItem.top(), 0);
    EXPECT_LE(last->m_rcItem.bottom(), 199);
    // 30 rows of 22 pixels make 660; less the 200 in view, 460 is the furthest the list can
    // scroll.
    EXPECT_EQ(List()->GetScrollPosition(), 30 * 22 - 200);
    Key(Qt::Key_Home);
    EXPECT_EQ(List()->GetFocusedRow(), m_aRows.first());
    EXPECT_EQ(List()->GetScrollPosition(), 0);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(List()->GetScrollPosition(), 200);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(List()->GetScrollPosition(), 400);
    // A third page would reach 600 and is held at 460. Page Up then goes a full 200 back, to 260.
    // The page keys only scroll: the focus is still on the first row.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(List()->GetScrollPosition(), 30 * 22 - 200);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(List()->GetScrollPosition(), 30 * 22 - 400);
    EXPECT_EQ(List()->GetFocusedRow(), m_aRows.first());

    // Home shows the focused first row again; Down past the bottom scrolls only as far as
    // shows the next row whole.
    Key(Qt::Key_Home);
    EXPECT_EQ(List()->GetScrollPosition(), 0);
    for (int i = 0; i < 9; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(List()->GetFocusedRow(), m_aRows.at(9));
    // Row 9 ends at 220, so 20 pixels are enough to bring its last line to 199, the lowest one in
    // the window.
    EXPECT_EQ(List()->GetScrollPosition(), 10 * 22 - 200);
    EXPECT_EQ(m_aRows.at(9)->m_rcItem.bottom(), 199);
}

TEST_F(ListInput, EnterDeleteAndMenuKeys_ReportTheFocusAndSelection_CtrlASilent)
{
    Fill(4);
    Click(1);
    Click(3, Qt::ControlModifier);
    h.m_owner.Take();
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Menu);
    Key(Qt::Key_F10, Qt::ShiftModifier);
    // F10 without Shift sends nothing, so five key presses make four notes.
    Key(Qt::Key_F10);
    auto notes = h.m_owner.Take();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].nMessage, WM_LUMLIST_ENTER);
    EXPECT_EQ(notes[0].pRecord, Rec(3));
    EXPECT_EQ(notes[1].nMessage, WM_LUMLIST_DELETE);
    // Delete hands over every selected record in list order, whereas Enter and the menu keys
    // report only the focused one.
    EXPECT_EQ(notes[1].aRecords, QList<Focusable*>({ Rec(1), Rec(3) }));
    for (int i : { 2, 3 }) {
        EXPECT_EQ(notes[size_t(i)].nMessage, WM_LUMLIST_CONTEXTMENU);
        EXPECT_EQ(notes[size_t(i)].pRecord, Rec(3));
        EXPECT_TRUE(m_aRows.at(3)->m_rcItem.contains(notes[size_t(i)].point));
    }

    // Selects all four rows without telling the owner. A plain A afterwards must leave that
    // selection as it is.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(List()->GetSelection().size(), 4);
    EXPECT_TRUE(h.m_owner.Take().empty());
    Key(Qt::Key_A);
    EXPECT_EQ(List()->GetSelection().size(), 4);
}

// The targets and both row numbers are indices into the six rows that the test makes.
struct SpaceCase {
    const char* name;
    std::vector<int> aTargets;
    int nFocused; // -1 none
    int nExpected; // -1 unchanged
};

class ListSpace : public ListInput, public ::testing::WithParamInterface<SpaceCase> { };

TEST_P(ListSpace, Space_JumpsToTheNextTarget)
{
    const SpaceCase& c = GetParam();
    Fill(6);
    for (int i : c.aTargets)
        m_aRows.at(i)->m_bJump = true;
    // Without a click the list has no focused row, which is the case for -1.
    if (c.nFocused >= 0)
        Click(c.nFocused);
    Key(Qt::Key_Space);
    // An expected value of -1 falls back to the focused row: with targets 1 and 3 and the focus on
    // row 5, Space leaves it at 5.
    const int expected = c.nExpected >= 0 ? c.nExpected : c.nFocused;
    EXPECT_EQ(List()->GetFocusedRow(), expected >= 0 ? m_aRows.at(expected) : nullptr);
}

// Wrapping round happens only from a target: from 4, the last of 1, 3 and 4, Space goes to 1. From
// row 5, which is no target and has none after it, nothing moves. With no focus the search starts
// at the top.
INSTANTIATE_TEST_SUITE_P(Targets, ListSpace,
    ::testing::Values(SpaceCase { "LastTargetWrapsToFirst", { 1, 3, 4 }, 4, 1 },
        SpaceCase { "BeforeLastMovesForward", { 1, 3, 4 }, 1, 3 },
        SpaceCase { "FromNonTargetMovesForward", { 1, 3 }, 2, 3 },
        SpaceCase { "NoTargetAfterNonTarget", { 1, 3 }, 5, -1 },
        SpaceCase { "NoFocusTakesFirstTarget", { 2, 5 }, -1, 2 }),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return info.param.name; });

TEST_F(ListInput, Space_FromAChild_ExpandsTheRowOfTheNextTarget)
{
    Fill(3);
    TestRow* a = h.Add(QStringLiteral("r0/a"), 20, m_aRows.at(0));
    h.Add(QStringLiteral("r0/b"), 20, m_aRows.at(0));
    TestRow* target = h.Add(QStringLiteral("r2/a"), 20, m_aRows.at(2));
    target->m_bJump = true;
    h.Paint();
    // A plain click on a row with children also expands it, which lets the next Down step into its
    // first child.
    Click(0);
    ASSERT_TRUE(m_aRows.at(0)->m_bExpanded);
    Key(Qt::Key_Down);
    ASSERT_EQ(List()->GetFocusedRow(), a);
    // The search goes on from the child through the rows that follow and finds a target inside the
    // collapsed row 2, which must open for its child to take the focus.
    Key(Qt::Key_Space);
    EXPECT_EQ(List()->GetFocusedRow(), target);
    EXPECT_TRUE(m_aRows.at(2)->m_bExpanded);
}

TEST_F(ListInput, Dwell_ReportedOnlyWhileTheListHasTheFocus)
{
    Fill(3);
    List()->SetDwellDelay(20);
    Click(1);
    ASSERT_TRUE(WaitFor([&] { return h.m_owner.Count(WM_LUMLIST_DWELL) == 1; }));
    EXPECT_EQ(h.m_owner.m_aNotes.back().pRecord, Rec(1));

    QLineEdit other(&h.m_owner);
    other.show();
    other.setFocus();
    ASSERT_TRUE(WaitFor([&] { return other.hasFocus(); }));
    // Clears away the first dwell message, so that the count below starts from zero.
    h.m_owner.Take();
    List()->SelectRow(m_aRows.at(2), 0, 0, false, false);
    bool waited = false;
    // Waits ten times the 20-millisecond dwell delay, long enough for a message to have come if
    // the list were going to send one.
    QTimer::singleShot(200, [&] { waited = true; });
    ASSERT_TRUE(WaitFor([&] { return waited; }));
    EXPECT_EQ(h.m_owner.Count(WM_LUMLIST_DWELL), 0);
}

TEST_F(ListInput, SelectOnHover_FollowsThePointer_LeavingForgetsTheFocus)
{
    List()->m_bSelectOnHover = true;
    Fill(10);
    // A starting position other than 0, so that a scroll caused by hovering would show; selecting
    // row 3 must leave it at 20.
    List()->SetScrollPosition(20);
    Move(List(), Centre(m_aRows.at(3)));
    EXPECT_EQ(List()->GetFocusedRow(), m_aRows.at(3));
    EXPECT_EQ(List()->GetScrollPosition(), 20);
    Move(List(), Centre(m_aRows.at(4)));
    EXPECT_EQ(List()->GetSelection(), Rows({ 4 }));
    // Leaving the list clears focus and selection alike, and the row's own flag with them.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(List(), &leave);
    EXPECT_EQ(List()->GetFocusedRow(), nullptr);
    EXPECT_TRUE(List()->GetSelection().isEmpty());
    EXPECT_FALSE(m_aRows.at(4)->m_bSelected);
}

TEST(ListFocus, Tab_ReachesTheListAndLeavesIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* list = new CLumvioListCtrl;
    auto* after = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(list);
    layout->addWidget(after);
    window.show();
    // Widgets receive the keyboard focus only in the active window, so this has to come before the
    // first setFocus.
    QApplication::setActiveWindow(&window);
    before->setFocus();
    ASSERT_TRUE(WaitFor([&] { return before->hasFocus(); }));
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(list->hasFocus());
}

} // namespace
