/*
 * Checks how a splitter lays out two panels around a bar, and how dragging, its two buttons,
 * hiding, restoring and resizing change that layout. The fixture's Make sets the mode, hands over
 * the panels and creates the splitter in a visible window; tests then send mouse events or call
 * the splitter directly and compare rectangles. The bar's rectangle is the centre of it all: the
 * panels fill what lies on either side, the buttons are placed from it, and a remembered copy
 * brings it back after a panel was hidden. The last two tests read painted pixels at those same
 * positions.
 */
#include "controls/PanelSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Right and bottom are exclusive, whereas QRect takes a width and height. LTRB(0, 197, 300, 203)
// is 300 by 6 and covers rows 197 to 202.
QRect LTRB(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// A splitter in a visible window, with two panels that the test gives back before the
// splitter goes.
class Splitter : public ::testing::Test {
protected:
    // A horizontal value of 1 stacks the panels above and below the bar; 0 puts them side by side.
    // The flags and panels are set before Create so that the first layout already uses them, and
    // the pending show and resize events are handled before a test looks at any geometry.
    void Make(int horizontal, QSize size, int flat = 0)
    {
        m_splitter.m_bHorizontal = horizontal;
        m_splitter.m_bSplitterHidden = 0;
        m_splitter.m_bFlat = flat;
        m_splitter.SetSplittedPanels(&m_first, &m_second);
        m_window.resize(size);
        m_window.show();
        ASSERT_EQ(m_splitter.Create(QRect(QPoint(0, 0), size), &m_window, 1101), 1);
        QApplication::processEvents();
    }

    // The panels are members of the fixture, not heap objects. Left as children of the splitter,
    // they would be deleted by it and then destroyed a second time.
    void TearDown() override { m_splitter.ReleaseSplitterPanels(); }

    QPoint Centre(const QRect& rect) { return rect.center(); }

    // Destruction runs in reverse: the splitter goes first, then the panels, and the window they
    // were created in last.
    QWidget m_window;
    QWidget m_first { &m_window };
    QWidget m_second { &m_window };
    PanelSplitter m_splitter;
};

// The bar takes 6 of the 400 pixels and half of the remaining 394 gives the first panel 197. The
// buttons follow from the centre at 150: 150 - 150 = 0 to 150 - 50 = 100, and 200 to 300.
TEST_F(Splitter, DefaultRatio_StackedPanelsAroundASixPixelBar)
{
    EXPECT_DOUBLE_EQ(m_splitter.GetFirstPanelSizeRatio(), 0.5);
    Make(1, QSize(300, 400));
    EXPECT_EQ(m_splitter.objectName(), "1101");
    // The splitter becomes the parent of the panels and remembers the parent they had before.
    EXPECT_EQ(m_first.parentWidget(), &m_splitter);
    EXPECT_EQ(m_splitter.m_pFirstPanelParent, &m_window);
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 300, 197));
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 197, 300, 203));
    EXPECT_EQ(m_second.geometry(), LTRB(0, 203, 300, 400));
    // The buttons sit 50 to 150 pixels either side of the centre, one row short of the
    // bar's bottom.
    EXPECT_EQ(m_splitter.m_rcFirstButton, LTRB(0, 197, 100, 202));
    EXPECT_EQ(m_splitter.m_rcSecondButton, LTRB(200, 197, 300, 202));
    // Once laid out, the ratio comes from the real sizes, measured without the bar.
    EXPECT_DOUBLE_EQ(m_splitter.GetFirstPanelSizeRatio(), 197.0 / 394.0);
}

// The flat bar leaves 406 - 4 = 402 pixels; 402 * 0.6 = 241.2, and the fraction is dropped. The
// second panel gets the remaining 161.
TEST_F(Splitter, RatioBeforeSizing_IsTheStoredOne_FlatBarIsFourPixels)
{
    m_splitter.m_dFirstPanelRatio = 0.6;
    EXPECT_DOUBLE_EQ(m_splitter.GetFirstPanelSizeRatio(), 0.6);
    Make(0, QSize(406, 200), 1);
    EXPECT_EQ(m_splitter.m_nSplitterWidth, 4);
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 241, 200));
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(241, 0, 245, 200));
    EXPECT_EQ(m_second.geometry(), LTRB(245, 0, 406, 200));
}

TEST_F(Splitter, DragByMouse_MovesBarAndPanels_ResizeKeepsTheDraggedShare)
{
    Make(1, QSize(300, 400));
    // At x = 160 the press falls between the buttons, which end at 100 and start at 200, so it
    // starts a drag. It grabs the bar 2 pixels below its top, and that distance is kept: 249 - 2 =
    // 247.
    QTest::mousePress(&m_splitter, Qt::LeftButton, {}, QPoint(160, 199));
    QTest::mouseMove(&m_splitter, QPoint(160, 249));
    QTest::mouseRelease(&m_splitter, Qt::LeftButton, {}, QPoint(160, 249));
    EXPECT_EQ(m_splitter.m_bTracking, 0);
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 247, 300, 253));
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 300, 247));
    EXPECT_EQ(m_second.geometry(), LTRB(0, 253, 300, 400));

    m_window.resize(300, 600);
    // The window has no layout to pass its size on, so the splitter is resized by hand.
    m_splitter.resize(300, 600);
    // The dragged share is 247 of 394, so of the new 594 pixels the first panel gets 372.38, cut
    // to 372, and the second starts at 378.
    const int first = int((600 - 6) * (247.0 / 394.0));
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 300, first));
    EXPECT_EQ(m_second.geometry(), LTRB(0, first + 6, 300, 600));
}

TEST_F(Splitter, DragBeyondAnEnd_IsIgnored_BarAtZeroResetsTheShareOnResize)
{
    Make(1, QSize(300, 400));
    // The bar is grabbed 3 pixels below its top. Moving to 500 would put the top at 497, past the
    // last position of 394, so the bar stays; moving to 3 puts it exactly at 0, which is allowed.
    QTest::mousePress(&m_splitter, Qt::LeftButton, {}, QPoint(160, 200));
    QTest::mouseMove(&m_splitter, QPoint(160, 500));
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 197, 300, 203));
    QTest::mouseMove(&m_splitter, QPoint(160, 3));
    QTest::mouseRelease(&m_splitter, Qt::LeftButton, {}, QPoint(160, 3));
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 0, 300, 6));
    m_splitter.resize(300, 500);
    // A first panel of no height gives no usable share, so the resize falls back to one half: (500
    // - 6) / 2 = 247.
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 247, 300, 253));
}

// The same button hides and restores. While the panel is hidden, the bar lies at the top edge, and
// its former place is kept in m_rcLastSplitter for the second click.
TEST_F(Splitter, FirstButton_HidesTheFirstPanel_SecondClickRestoresTheBar)
{
    Make(1, QSize(300, 400));
    QTest::mouseClick(&m_splitter, Qt::LeftButton, {}, Centre(m_splitter.m_rcFirstButton));
    EXPECT_EQ(m_splitter.m_bFirstPanelHidden, 1);
    EXPECT_TRUE(m_first.isHidden());
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 0, 300, 6));
    EXPECT_EQ(m_second.geometry(), LTRB(0, 6, 300, 400));
    EXPECT_EQ(m_splitter.m_rcLastSplitter, LTRB(0, 197, 300, 203));

    // The button's rectangle is read afresh because it has moved with the bar.
    QTest::mouseClick(&m_splitter, Qt::LeftButton, {}, Centre(m_splitter.m_rcFirstButton));
    EXPECT_EQ(m_splitter.m_bFirstPanelHidden, 0);
    EXPECT_FALSE(m_first.isHidden());
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 197, 300, 203));
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 300, 197));
    EXPECT_EQ(m_second.geometry(), LTRB(0, 203, 300, 400));
}

// The two panels are never hidden together here: hiding the second brings the first back and sends
// the bar to the far end, 400 - 6 = 394. The remembered bar must stay the one from before the
// first hiding; overwriting it with the bar at 0 would leave the restore nothing useful to return
// to.
TEST_F(Splitter, HidingTheSecondWhileTheFirstIsHidden_ShowsTheFirst_KeepsTheRememberedBar)
{
    Make(1, QSize(300, 400));
    m_splitter.FullHidePanel(&m_first, 0);
    m_splitter.FullHidePanel(&m_second, 0);
    EXPECT_EQ(m_splitter.m_bFirstPanelHidden, 0);
    EXPECT_EQ(m_splitter.m_bSecondPanelHidden, 1);
    EXPECT_FALSE(m_first.isHidden());
    EXPECT_TRUE(m_second.isHidden());
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 394, 300, 400));
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 300, 394));
    EXPECT_EQ(m_splitter.m_rcLastSplitter, LTRB(0, 197, 300, 203));
    m_splitter.RestoreHidenPanel(0);
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(0, 197, 300, 203));
}

TEST_F(Splitter, RestoreWithoutARememberedBar_SideBySide_GivesBothPanelsWidth)
{
    Make(0, QSize(300, 200));
    ASSERT_TRUE(m_splitter.m_rcLastSplitter.isEmpty());
    // With 1 as the second argument the bar goes too, so the other panel fills the whole 300
    // pixels, and no bar is remembered.
    m_splitter.FullHidePanel(&m_first, 1);
    EXPECT_EQ(m_second.geometry(), LTRB(0, 0, 300, 200));
    m_splitter.RestoreHidenPanel(0);
    // With nothing to return to, a bar 4 pixels wide is centred: 150 - 2 = 148 to 152.
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(148, 0, 152, 200));
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 148, 200));
    EXPECT_EQ(m_second.geometry(), LTRB(152, 0, 300, 200));
    // With reset the bar goes to the middle in its own thickness.
    m_splitter.FullHidePanel(&m_second, 0);
    m_splitter.RestoreHidenPanel(1);
    // Here the left edge is placed at 300 / 2 = 150, and the bar's own 6 pixels follow it.
    EXPECT_EQ(m_splitter.m_rcSplitter, LTRB(150, 0, 156, 200));
}

TEST_F(Splitter, Cursor_FollowsBarAndButtons)
{
    Make(1, QSize(300, 400));
    // The pointer passes over the splitter without a button held.
    auto hover = [this](QPoint point) {
        // The event is built by hand to state plainly that no button is down, and sendEvent
        // delivers it before returning, so the cursor can be checked at once.
        QMouseEvent move(QEvent::MouseMove, point, m_splitter.mapToGlobal(point), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&m_splitter, &move);
    };
    hover(QPoint(150, 199));
    EXPECT_EQ(m_splitter.cursor().shape(), Qt::SizeVerCursor);
    hover(Centre(m_splitter.m_rcSecondButton));
    EXPECT_EQ(m_splitter.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(m_splitter.m_bSecondButtonHover, 1);
    // Below the bar, over the second panel's area, so the cursor goes back to the arrow.
    hover(QPoint(150, 300));
    EXPECT_EQ(m_splitter.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Splitter, FixedPanelSize_LaysOutWithoutBar_AndIgnoresThePointer)
{
    Make(1, QSize(300, 400));
    // The second panel is held at 100 pixels and the first takes the rest, so growing to 500 moves
    // the second from 300 to 400 without changing its height.
    m_splitter.SetPanelSize(100, 0, 1);
    EXPECT_EQ(m_first.geometry(), LTRB(0, 0, 300, 300));
    EXPECT_EQ(m_second.geometry(), LTRB(0, 300, 300, 400));
    m_splitter.resize(300, 500);
    EXPECT_EQ(m_second.geometry(), LTRB(0, 400, 300, 500));
    // This point would lie on the bar of the default layout, between the buttons, where a press
    // starts a drag.
    QTest::mousePress(&m_splitter, Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_EQ(m_splitter.m_bTracking, 0);
    QTest::mouseRelease(&m_splitter, Qt::LeftButton, {}, QPoint(150, 200));
}

TEST_F(Splitter, Paint_BarFillEdgesButtonOutlineAndDots)
{
    Make(1, QSize(300, 400));
    const QImage shot = m_splitter.grab().toImage();
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are
    // taken apart and put together again before comparing.
    auto colour = [](COLORREF ref) { return qRgb(GetRValue(ref), GetGValue(ref), GetBValue(ref)); };
    // Bar edges along the top row and the row above its bottom; fill between.
    EXPECT_EQ(shot.pixel(150, 197), colour(SPLITTER_CLR_BORDER));
    EXPECT_EQ(shot.pixel(150, 202), colour(SPLITTER_CLR_BORDER));
    EXPECT_EQ(shot.pixel(150, 199), colour(SPLITTER_CLR_BK));
    // First button (0..100 across, 197..202 down): outline, two lines along its lower edge.
    EXPECT_EQ(shot.pixel(0, 199), colour(SPLITTER_CLR_BUTTON_BORDER));
    // The button's right side is exclusive, so the outline of 0 to 100 lies at column 99.
    EXPECT_EQ(shot.pixel(99, 199), colour(SPLITTER_CLR_BUTTON_BORDER));
    EXPECT_EQ(shot.pixel(60, 199), colour(SPLITTER_CLR_BUTTON_BK));
    EXPECT_EQ(shot.pixel(50, 200), colour(SPLITTER_CLR_BUTTON_LINE1));
    EXPECT_EQ(shot.pixel(50, 201), colour(SPLITTER_CLR_BUTTON_LINE2));
    // Its first grip dot at x = (50 - 18) / 2 = 16, y = top + 2, drawn last.
    EXPECT_EQ(shot.pixel(16, 199), colour(SPLITTER_CLR_DOT1));
    EXPECT_EQ(shot.pixel(17, 199), colour(SPLITTER_CLR_DOT2));
    EXPECT_EQ(shot.pixel(16, 200), colour(SPLITTER_CLR_DOT3));
    EXPECT_EQ(shot.pixel(17, 200), colour(SPLITTER_CLR_DOT4));
    // The upward chevron of the first button: its middle row at top + 2.
    EXPECT_EQ(shot.pixel(45, 199), qRgb(0, 0, 0));
}

TEST_F(Splitter, Paint_OnAScreenOfTwoPixelsAPoint_TheBarLandsWhereItIsLaidOut)
{
    Make(1, QSize(300, 400));
    QPixmap screen(QSize(600, 800));
    // With a ratio of 2, the 600 by 800 pixmap stands for the splitter's 300 by 400 points. Layout
    // point (60, 199) is therefore read at device pixel (120, 398).
    screen.setDevicePixelRatio(2);
    screen.fill(Qt::white);
    m_splitter.render(&screen);
    const QImage shot = screen.toImage();
    auto colour = [](COLORREF ref) { return qRgb(GetRValue(ref), GetGValue(ref), GetBValue(ref)); };
    // The bar of 197..202 is device rows 394..405: its edge, its fill, a button's fill.
    EXPECT_EQ(shot.pixel(300, 394), colour(SPLITTER_CLR_BORDER));
    EXPECT_EQ(shot.pixel(300, 398), colour(SPLITTER_CLR_BK));
    EXPECT_EQ(shot.pixel(120, 398), colour(SPLITTER_CLR_BUTTON_BK));
    EXPECT_EQ(shot.pixel(300, 404), colour(SPLITTER_CLR_BORDER));
}

} // namespace
