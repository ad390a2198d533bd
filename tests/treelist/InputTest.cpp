/*
 * Drives the tree list with synthetic mouse, wheel and key events and checks both its state and
 * the notifications its parent receives. The usual course is to add rows, call ShowAndPaint so
 * that rows, buttons and header cells have their rectangles, clear the notes gathered so far, send
 * events, and read the notes back by message with Of(). Rectangles date from the last paint, so
 * tests paint again before they use positions that an earlier event has changed. The numbers used
 * for scrolling rest on a row height of 17 pixels.
 */
#include "TreeListTestSupport.h"

#include "controls/ColumnItem.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

class Input : public TreeListTest {
protected:
    void TearDown() override
    {
        // Synthetic events leave their modifiers as the application's keyboard state.
        QTest::mouseClick(m_pParent.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    }

    void Click(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(m_pList, Qt::LeftButton, modifiers, point);
    }

    // Sends the move straight to the list, because QTest::mouseMove has no way to state which
    // buttons are held, and a drag needs that.
    void Move(QPoint point, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, point, m_pList->mapToGlobal(point), Qt::NoButton,
            buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pList, &event);
    }

    // The delta is in Qt's wheel units, 120 to a notch; a negative value scrolls down.
    void Wheel(int delta)
    {
        const QPoint point(100, 100);
        QWheelEvent event(point, m_pList->mapToGlobal(point), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_pList, &event);
    }

    // Inserts the rows as one batch, which FinishCumulativeInsertion closes. The number is padded
    // to four digits so that text order equals insertion order: "row 0009" comes before "row
    // 0010".
    void AddMany(int count)
    {
        for (int i = 0; i < count; ++i)
            m_aMany.append(
                Add(QStringLiteral("row %1").arg(i, 4, 10, QLatin1Char('0')), nullptr, -1, 1));
        m_pList->FinishCumulativeInsertion();
    }

    // A point 20 pixels into the header cell, away from its right edge, where a press would start
    // a resize instead of a click or a drag.
    QPoint HeaderPoint(int column) const
    {
        const QRect cell = m_pList->GetColumnRect(column);
        return QPoint(cell.x() + 20, cell.center().y());
    }

    // The rows of AddMany in insertion order, so that m_aMany.at(30) is the 31st row.
    QList<RowItem*> m_aMany;
};

// The press already moves the selection, while the report waits for the release and is dropped if
// the mouse is then over another row.
TEST_F(Input, Click_ReportedOnReleaseOverTheSameRowOnly)
{
    RowItem* a = Add(QStringLiteral("a"));
    RowItem* b = Add(QStringLiteral("b"));
    ShowAndPaint();
    m_pParent->m_aNotes.clear();

    QTest::mousePress(m_pList, Qt::LeftButton, Qt::NoModifier, Centre(a));
    EXPECT_EQ(m_pList->GetSelectedRow(), a);
    EXPECT_TRUE(m_pParent->Of(WM_TREELIST_SELCHANGE).isEmpty()) << "nothing before the release";
    QTest::mouseRelease(m_pList, Qt::LeftButton, Qt::NoModifier, Centre(a));
    QList<Note> notes = m_pParent->Of(WM_TREELIST_SELCHANGE);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().row, a);
    EXPECT_EQ(notes.first().state, TREELIST_STATE_CLICK);

    QTest::mousePress(m_pList, Qt::LeftButton, Qt::NoModifier, Centre(b));
    QTest::mouseRelease(m_pList, Qt::LeftButton, Qt::NoModifier, Centre(a));
    EXPECT_EQ(m_pParent->Of(WM_TREELIST_SELCHANGE).size(), 1) << "released over another row";
    EXPECT_EQ(m_pList->GetSelectedRow(), b);

    // Two rows of 17 pixels end far above y = 250, so this point hits no row.
    Click(QPoint(100, 250));
    EXPECT_EQ(m_pList->GetSelectedRow(), nullptr) << "a click on no row clears the selection";
    EXPECT_EQ(b->m_bSelected, 0);
}

// A double click sends its own report after that of the first click and flips the row from
// expanded to collapsed. With TLS_NO_DBLCLK_EXPAND the report still comes but the row keeps its
// state.
TEST_F(Input, DoubleClick_ReportsWith0x41AndFlipsTheRow_UnlessStyled)
{
    m_pList->ClearHeaderColumns();
    m_pList->InsertHeaderColumn(0, 200, QStringLiteral("Name"), TLCF_TREE_COLUMN, -1, -1, -1);
    RowItem* parent = Add(QStringLiteral("parent"));
    Add(QStringLiteral("child"), parent);
    ShowAndPaint();
    m_pParent->m_aNotes.clear();

    const QPoint point = Centre(parent);
    Click(point);
    QTest::mouseDClick(m_pList, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(m_pList, Qt::LeftButton, Qt::NoModifier, point);
    QList<Note> notes = m_pParent->Of(WM_TREELIST_SELCHANGE);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.at(0).state, TREELIST_STATE_CLICK);
    EXPECT_EQ(notes.at(1).state, TREELIST_STATE_DOUBLECLICK);
    EXPECT_EQ(parent->m_bExpanded, 0);
    // The virtual height counts rows, not pixels: with the child hidden only the parent is left.
    EXPECT_EQ(m_pList->m_nVirtualHeight, 1);

    m_pList->m_dwStyle |= TLS_NO_DBLCLK_EXPAND;
    Paint();
    QTest::mouseDClick(m_pList, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(m_pList, Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(parent->m_bExpanded, 0);
    EXPECT_EQ(m_pParent->Of(WM_TREELIST_SELCHANGE).last().state, TREELIST_STATE_DOUBLECLICK);
}

// Ctrl-click changes only the clicked row's flag. The current row, as GetSelectedRow returns it,
// stays with the last plain click, so more than one row can be flagged while one is current.
TEST_F(Input, CtrlClick_TogglesWithoutReport)
{
    RowItem* a = Add(QStringLiteral("a"));
    RowItem* b = Add(QStringLiteral("b"));
    ShowAndPaint();
    Click(Centre(a));
    m_pParent->m_aNotes.clear();

    Click(Centre(b), Qt::ControlModifier);
    EXPECT_EQ(a->m_bSelected, 1);
    EXPECT_EQ(b->m_bSelected, 1);
    EXPECT_EQ(m_pList->GetSelectedRow(), a) << "the current row stays";
    EXPECT_EQ(m_pList->m_bMultiSelect, 1);
    Click(Centre(b), Qt::ControlModifier);
    EXPECT_EQ(b->m_bSelected, 0);
    EXPECT_TRUE(m_pParent->Of(WM_TREELIST_SELCHANGE).isEmpty());
}

TEST_F(Input, ExpandButtonAndCheckBox_ReportWithoutSelecting)
{
    m_pList->ClearHeaderColumns();
    m_pList->InsertHeaderColumn(
        0, 200, QStringLiteral("Name"), TLCF_TREE_COLUMN | TLCF_CHECKBOX, -1, -1, -1);
    RowItem* parent = Add(QStringLiteral("parent"));
    RowItem* child = Add(QStringLiteral("child"), parent);
    // With the child selected, a click that wrongly selected the parent would be a real change.
    m_pList->SelectRow(child, 1, 0, 0, 0, 0);
    ShowAndPaint();
    m_pParent->m_aNotes.clear();

    Click(parent->GetColumn(0)->m_rcCheckBox.center());
    QList<Note> notes = m_pParent->Of(WM_TREELIST_ROWACTION);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().row, parent);
    EXPECT_EQ(notes.first().state, TREELIST_STATE_CHECKBOX);
    EXPECT_EQ(parent->IsChecked(), 1);
    EXPECT_EQ(child->IsChecked(), 1) << "descendants follow by default";

    // Brings the button's rectangle up to date after the check box click.
    Paint();
    m_pParent->m_aNotes.clear();
    Click(parent->m_rcExpandButton.center());
    notes = m_pParent->Of(WM_TREELIST_EXPAND);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().row, parent);
    EXPECT_EQ(notes.first().state, TREELIST_STATE_EXPAND);
    EXPECT_EQ(parent->m_bExpanded, 0);
    EXPECT_EQ(m_pList->m_nVirtualHeight, 1);
    EXPECT_TRUE(m_pParent->Of(WM_TREELIST_SELCHANGE).isEmpty());
}

// The width of a list of several columns stays the sum of its columns after an expand
// button: its rows stay as wide as the columns and can be clicked.
TEST_F(Input, SeveralColumns_RowsStayClickableAfterAnExpandButton)
{
    m_pList->ClearHeaderColumns();
    m_pList->InsertHeaderColumn(0, 200, QStringLiteral("Name"), TLCF_TREE_COLUMN, -1, -1, -1);
    m_pList->InsertHeaderColumn(1, 100, QStringLiteral("Size"), 0, -1, -1, -1);
    RowItem* parent = Add(QStringLiteral("parent"));
    Add(QStringLiteral("child"), parent);
    RowItem* other = Add(QStringLiteral("other"));
    ShowAndPaint();
    Click(parent->m_rcExpandButton.center());
    ASSERT_EQ(parent->m_bExpanded, 0);
    // 200 + 100 pixels, the sum of both columns.
    EXPECT_EQ(m_pList->m_nTotalWidth, 300);
    // The collapse moved the last row up by one, so its rectangle must be renewed before Centre
    // can aim at it.
    Paint();
    EXPECT_EQ(other->m_rcRow.width(), 300);
    Click(Centre(other));
    EXPECT_EQ(m_pList->GetSelectedRow(), other);
}

// The right button selects the row silently and then sends one WM_TREELIST_RCLICK, whose point is
// in the list's own coordinates.
TEST_F(Input, RightClick_SelectsWithoutReport_ThenSends28003WithThePoint)
{
    Add(QStringLiteral("a"));
    RowItem* b = Add(QStringLiteral("b"));
    ShowAndPaint();
    m_pParent->m_aNotes.clear();

    QTest::mouseClick(m_pList, Qt::RightButton, Qt::NoModifier, Centre(b));
    EXPECT_EQ(m_pList->GetSelectedRow(), b);
    EXPECT_TRUE(m_pParent->Of(WM_TREELIST_SELCHANGE).isEmpty());
    const QList<Note> notes = m_pParent->Of(WM_TREELIST_RCLICK);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().row, b);
    EXPECT_EQ(notes.first().point, Centre(b));
}

TEST_F(Input, Header_ClickSortsThenFlips_DropOnAnotherSwaps)
{
    m_pList->InsertHeaderColumn(1, 100, QStringLiteral("Second"), 0, -1, -1, -1);
    // The first character is the text of column 0, the second that of column 1. Sorting by column
    // 1 therefore gives b (1), c (2), a (3), and the reverse on the second click.
    for (const char* pair : { "a3", "b1", "c2" }) {
        RowItem* row = m_pList->CreateRow();
        row->SetTextColumn(0, QString(QLatin1Char(pair[0])), -1, 0, -1);
        row->SetTextColumn(1, QString(QLatin1Char(pair[1])), -1, 0, -1);
        m_pList->InsertRow(row, nullptr, 0);
    }
    ShowAndPaint();
    ASSERT_EQ(TopTexts(), QStringList({ "a", "b", "c" }));

    Click(HeaderPoint(1));
    EXPECT_EQ(m_pList->m_nSortColumn, 1);
    EXPECT_EQ(TopTexts(), QStringList({ "b", "c", "a" }));
    Click(HeaderPoint(1));
    EXPECT_EQ(m_pList->m_bSortAscending, 0);
    EXPECT_EQ(TopTexts(), QStringList({ "a", "c", "b" }));

    Paint();
    // A press on one header cell and a release on another swaps the two columns. A release on the
    // same cell would be a click, which sorts.
    QTest::mousePress(m_pList, Qt::LeftButton, Qt::NoModifier, HeaderPoint(0));
    Move(HeaderPoint(1), Qt::LeftButton);
    // The cell was grabbed 20 pixels from its left edge and is now held 20 pixels into column 1,
    // so the left side of its frame falls on that column's left edge.
    EXPECT_NE(Paint().pixel(HeaderPoint(1).x() - 20, 1), qRgb(235, 234, 219))
        << "a red frame follows the held cell";
    QTest::mouseRelease(m_pList, Qt::LeftButton, Qt::NoModifier, HeaderPoint(1));
    // An index names a column for good, while its order is its place from the left. After the swap
    // column 0 stands second and column 1 first.
    EXPECT_EQ(m_pList->GetColumnIndexToOrder(0), 1);
    EXPECT_EQ(m_pList->GetColumnIndexToOrder(1), 0);
    EXPECT_EQ(m_pList->GetColumnOrderToIndex(0), 1);
    EXPECT_EQ(m_pList->m_nSortColumn, 1) << "a drop on another column does not sort";
    Paint();
    EXPECT_EQ(m_pList->GetColumnRect(1).x(), 0) << "column 1 is painted first now";
}

TEST_F(Input, Header_ResizeStopsAtZeroWidth)
{
    m_pList->InsertHeaderColumn(1, 100, QStringLiteral("Second"), 0, -1, -1, -1);
    ShowAndPaint();
    const int total = m_pList->m_nTotalWidth;
    const QRect first = m_pList->GetColumnRect(0);
    // The last pixel of the column, where a press takes hold of its border.
    const QPoint edge(first.x() + first.width() - 1, 10);
    QTest::mousePress(m_pList, Qt::LeftButton, Qt::NoModifier, edge);
    EXPECT_EQ(m_pList->m_bResizingColumn, 1);
    // The width follows the distance from the column's left edge to the mouse: 70 pixels to the
    // right gives 70. Left of that edge it stops at 0 instead of turning negative, and the total
    // loses the column's full 150.
    Move(QPoint(first.x() + 70, 10), Qt::LeftButton);
    EXPECT_EQ(m_pList->GetColumns().at(0)->m_nWidth, 70);
    Move(QPoint(-40, 10), Qt::LeftButton);
    EXPECT_EQ(m_pList->GetColumns().at(0)->m_nWidth, 0);
    EXPECT_EQ(m_pList->m_nTotalWidth, total - 150);
    QTest::mouseRelease(m_pList, Qt::LeftButton, Qt::NoModifier, QPoint(-40, 10));
    EXPECT_EQ(m_pList->m_bResizingColumn, 0);
}

TEST_F(Input, Header_RightClickMenu_ListsCaptionedColumnsAndTogglesThem)
{
    m_pList->InsertHeaderColumn(1, 100, QStringLiteral("Second"), 0, -1, -1, -1);
    // Has no caption, so the menu would have no text to show for it.
    m_pList->InsertHeaderColumn(2, 30, QString(), 0, -1, -1, -1);
    ShowAndPaint();
    const int total = m_pList->m_nTotalWidth;

    QTest::mouseClick(m_pList, Qt::RightButton, Qt::NoModifier, HeaderPoint(0));
    // The menu does not block: the click returns while it is still open, so the test can find it
    // as the active popup.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2) << "the column without caption is not listed";
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Second"));
    EXPECT_TRUE(actions.at(1)->isChecked());
    actions.at(1)->trigger();
    menu->close();
    EXPECT_EQ(m_pList->GetColumns().at(1)->m_bHidden, 1);
    EXPECT_EQ(m_pList->m_nTotalWidth, total - 100);
    // The command is the first menu id plus the column index. Choosing column 1 a second time
    // shows it again and gives its 100 pixels back to the total.
    m_pList->OnMenuItemSelected(TREELIST_COLUMN_MENU_FIRST + 1);
    EXPECT_EQ(m_pList->m_nTotalWidth, total);
    // Index 7 lies beyond the three columns.
    m_pList->OnMenuItemSelected(TREELIST_COLUMN_MENU_FIRST + 7);
    EXPECT_EQ(m_pList->m_nTotalWidth, total) << "an index beyond the columns is ignored";
}

TEST_F(Input, Wheel_NotchScrollsThirtyPixelsWithinRange)
{
    AddMany(100);
    ShowAndPaint();
    Paint();
    ASSERT_EQ(m_pList->m_bVScrollBar, 1);
    Wheel(-120);
    EXPECT_EQ(m_pList->m_nVScrollOffset, 30);
    // Two notches up would be 60 pixels, but only 30 are left, so the offset stops at 0.
    Wheel(240);
    EXPECT_EQ(m_pList->m_nVScrollOffset, 0);
    // 100 notches ask for 3000 pixels, more than the 1700 pixels that 100 rows take up, so the
    // offset ends at its upper limit.
    for (int i = 0; i < 100; ++i)
        Wheel(-120);
    EXPECT_EQ(m_pList->m_nVScrollOffset, 100 * 17 - m_pList->m_rcRows.height())
        << "the last row ends at the bottom of the row area";
}

// The release goes to another widget, yet the list has to end its drag; otherwise later moves
// would go on scrolling.
TEST_F(Input, ThumbDrag_ReleasedOutsideTheWindowEndsIt)
{
    AddMany(100);
    ShowAndPaint();
    Paint();
    const QPoint thumb = m_pList->m_rcVThumb.center();
    QTest::mousePress(m_pList, Qt::LeftButton, Qt::NoModifier, thumb);
    ASSERT_EQ(m_pList->m_bVThumbDrag, 1);
    Move(thumb + QPoint(0, 40), Qt::LeftButton);
    const int dragged = m_pList->m_nVScrollOffset;
    EXPECT_GT(dragged, 0);

    QWidget elsewhere;
    elsewhere.resize(50, 50);
    QTest::mouseRelease(&elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(m_pList->m_bVThumbDrag, 0);
    // No button is held any more, so this move must leave the offset alone.
    Move(thumb + QPoint(0, 80));
    EXPECT_EQ(m_pList->m_nVScrollOffset, dragged);
}

TEST_F(Input, Dwell_ReportedOnceAfterTheLastSelection)
{
    m_pList->m_nDwellTime = 20;
    RowItem* a = Add(QStringLiteral("a"));
    Add(QStringLiteral("b"));
    ShowAndPaint();
    m_pParent->m_aNotes.clear();
    Click(Centre(a));
    // Waits with the event loop running, which the dwell timer needs in order to fire; the wait
    // ends as soon as the note is there.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !m_pParent->Of(WM_TREELIST_DWELL).isEmpty(); }, 10000));
    const QList<Note> notes = m_pParent->Of(WM_TREELIST_DWELL);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().row, a);
    EXPECT_EQ(notes.first().state, TREELIST_STATE_DWELL);
    EXPECT_EQ(notes.first().value, 1);
    // -1 means that no timer is running.
    EXPECT_EQ(m_pList->m_nDwellTimer, -1) << "nothing more is due";
}

// With TLS_HOVER_SELECT a move without any button selects the row under the mouse and reports it
// without waiting for a click. Further moves inside the same row report nothing.
TEST_F(Input, HoverSelection_ReportsAtOnceWith0x80)
{
    RowItem* a = Add(QStringLiteral("a"));
    RowItem* b = Add(QStringLiteral("b"));
    m_pList->m_dwStyle |= TLS_HOVER_SELECT;
    ShowAndPaint();
    // The row added last is the selected one, so moving to the first is a real change.
    ASSERT_EQ(m_pList->GetSelectedRow(), b);
    m_pParent->m_aNotes.clear();
    Move(Centre(a));
    EXPECT_EQ(m_pList->GetSelectedRow(), a);
    EXPECT_EQ(b->m_bSelected, 0);
    const QList<Note> notes = m_pParent->Of(WM_TREELIST_SELCHANGE);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().row, a);
    EXPECT_EQ(notes.first().state, TREELIST_STATE_HOVER);
    Move(Centre(a) + QPoint(5, 0));
    EXPECT_EQ(m_pParent->Of(WM_TREELIST_SELCHANGE).size(), 1) << "the same row again: nothing";
}

// Unlike a mouse press, each key reports its selection at once: 30 presses give 30 notes and lead
// from row 0 to row 30.
TEST_F(Input, Keys_SelectAtOnceAndBringTheRowIntoView)
{
    AddMany(100);
    ShowAndPaint();
    m_pParent->m_aNotes.clear();
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(m_pList, Qt::Key_Down);
    EXPECT_EQ(m_pList->GetSelectedRow(), m_aMany.at(30));
    QList<Note> notes = m_pParent->Of(WM_TREELIST_SELCHANGE);
    ASSERT_EQ(notes.size(), 30);
    EXPECT_EQ(notes.last().state, TREELIST_STATE_CLICK);
    EXPECT_EQ(notes.last().row, m_aMany.at(30));
    const int view = m_pList->m_rcRows.height();
    // Rows 0 to 30 are 31 rows, or 527 pixels; the list scrolls only far enough to bring the last
    // of them in at the bottom.
    EXPECT_EQ(m_pList->m_nVScrollOffset, 31 * 17 - view) << "the row just shows at the bottom";

    QTest::keyClick(m_pList, Qt::Key_Up);
    EXPECT_EQ(m_pList->GetSelectedRow(), m_aMany.at(29));
    QTest::keyClick(m_pList, Qt::Key_Home);
    EXPECT_EQ(m_pList->GetSelectedRow(), m_aMany.first());
    EXPECT_EQ(m_pList->m_nVScrollOffset, 0);

    QTest::keyClick(m_pList, Qt::Key_End);
    EXPECT_EQ(m_pList->GetSelectedRow(), m_aMany.last());
    // The row's rectangle is only current after a paint at the new offset.
    Paint();
    const QRect last = m_aMany.last()->m_rcRow;
    EXPECT_GE(last.y(), m_pList->m_rcRows.y());
    EXPECT_LE(last.y() + last.height(), m_pList->height()) << "the last row shows whole";

    m_pParent->m_aNotes.clear();
    QTest::keyClick(m_pList, Qt::Key_Delete);
    notes = m_pParent->Of(WM_TREELIST_ROWACTION);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().row, m_aMany.last());
    // The Delete key is reported as a row action with value 2.
    EXPECT_EQ(notes.first().value, 2);
}

// The keys walk the rows as they are shown: a, its child, then b. The collapsed child hides its
// own child, which both directions must skip.
TEST_F(Input, Keys_UpToTheParent_DownPastACollapsedRow)
{
    RowItem* a = Add(QStringLiteral("a"));
    RowItem* child = Add(QStringLiteral("a child"), a);
    RowItem* hidden = Add(QStringLiteral("hidden"), child);
    child->m_bExpanded = 0;
    RowItem* b = Add(QStringLiteral("b"));
    // The flag was set directly on the row, so the list has to count its visible rows again.
    m_pList->RecalculateVirtualHeight();
    ShowAndPaint();
    m_pList->SelectRow(child, 1, 0, 0, 0, 0);

    QTest::keyClick(m_pList, Qt::Key_Down);
    EXPECT_EQ(m_pList->GetSelectedRow(), b) << "not into the collapsed row's children";
    EXPECT_EQ(hidden->m_bSelected, 0);
    QTest::keyClick(m_pList, Qt::Key_Up);
    QTest::keyClick(m_pList, Qt::Key_Up);
    EXPECT_EQ(m_pList->GetSelectedRow(), a) << "up from the first child: its parent";
    QTest::keyClick(m_pList, Qt::Key_Down);
    EXPECT_EQ(m_pList->GetSelectedRow(), child);
}

} // namespace
