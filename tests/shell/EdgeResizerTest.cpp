/*
 * Drives CWndEdgeResizer with mouse calls made by hand and checks the geometry of the window it
 * resizes. A press in a zone starts a drag, moves change the frame, and a release ends it. The
 * resizer takes client points of its owner widget but resizes the top-level window, so the fixture
 * converts from screen points before every move. Zones come from LayoutZones and must be laid out
 * for the size before a press can hit one, except where the bottom-right corner is armed directly.
 */
#include "shell/CWndEdgeResizer.h"

#include <QCursor>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A frameless top-level window and the child that owns the resizer, covering it.
class EdgeResizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a title bar or border, geometry() is the whole window, so the expected
        // rectangles need no allowance for decoration.
        m_frame.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // The frame is the parent and deletes this widget, so the fixture does not.
        m_owner = new QWidget(&m_frame);
        Place(QRect(100, 100, 300, 200));
        m_frame.show();
    }

    void Place(const QRect& rect)
    {
        m_frame.setGeometry(rect);
        m_owner->setGeometry(0, 0, rect.width(), rect.height());
        // The zones are computed from this size and stay there until the next call. A drag in
        // these tests resizes the frame alone, not the child or the zones.
        m_resizer.LayoutZones(rect.width(), rect.height());
    }

    // The owner's client point of a screen point, as the window stands now.
    QPoint Client(QPoint screen) const { return screen - m_owner->mapToGlobal(QPoint()); }
    int Press(QPoint client) { return m_resizer.OnLButtonDown(client.x(), client.y(), m_owner); }
    int MoveTo(QPoint screen)
    {
        // Converted anew for every move, because dragging the left or top edge shifts the owner.
        // With the window at x 100, screen x 181 is client 81; once the edge stands at 150 it is
        // client 31.
        const QPoint client = Client(screen);
        return m_resizer.OnMouseMove(client.x(), client.y(), m_owner);
    }
    // Presses at a client point, drags the pointer by the steps (screen deltas from the
    // press) and releases.
    void Drag(QPoint client, std::initializer_list<QPoint> steps)
    {
        // The screen point is taken before the press, and each step counts from it, not from the
        // step before.
        const QPoint start = m_owner->mapToGlobal(client);
        ASSERT_EQ(Press(client), 1);
        for (QPoint step : steps)
            MoveTo(start + step);
        // The point 0, 0 is far from the drag's end, yet the callers expect the geometry of the
        // last step: a release moves nothing.
        EXPECT_EQ(m_resizer.OnLButtonUp(0, 0, m_owner), 1);
    }

    QWidget m_frame;
    QWidget* m_owner = nullptr;
    CWndEdgeResizer m_resizer;
};

struct PressCase {
    const char* name;
    QPoint point;
    int zone;
};

} // namespace

TEST_F(EdgeResizerTest, Press_ClaimsOnlyTheZones)
{
    // 300 x 200: the top and bottom edges end at x 292, the right corners start at 296.
    const PressCase cases[] = {
        { "top edge", { 150, 0 }, CWndEdgeResizer::ZoneTop },
        { "left edge", { 2, 100 }, CWndEdgeResizer::ZoneLeft },
        { "right edge", { 299, 100 }, CWndEdgeResizer::ZoneRight },
        { "bottom edge", { 4, 197 }, CWndEdgeResizer::ZoneBottom },
        { "top-left", { 0, 0 }, CWndEdgeResizer::ZoneTopLeft },
        { "top-right", { 296, 3 }, CWndEdgeResizer::ZoneTopRight },
        { "bottom-left", { 3, 199 }, CWndEdgeResizer::ZoneBottomLeft },
        { "bottom-right", { 299, 199 }, CWndEdgeResizer::ZoneBottomRight },
        { "gap left of the top-right corner", { 292, 0 }, CWndEdgeResizer::ZoneNone },
        { "gap, last pixel", { 295, 3 }, CWndEdgeResizer::ZoneNone },
        { "gap left of the bottom-right corner", { 294, 198 }, CWndEdgeResizer::ZoneNone },
        { "inside", { 150, 100 }, CWndEdgeResizer::ZoneNone },
        { "just inside the left edge", { 4, 100 }, CWndEdgeResizer::ZoneNone },
    };
    // The release at the end of each round returns 1 only if a drag was running, and ends it so
    // that the next case starts without one.
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Press(c.point), c.zone == CWndEdgeResizer::ZoneNone ? 0 : 1);
        EXPECT_EQ(m_resizer.GetDragZone(), c.zone);
        EXPECT_EQ(
            m_resizer.OnLButtonUp(0, 0, m_owner), c.zone == CWndEdgeResizer::ZoneNone ? 0 : 1);
        EXPECT_FALSE(m_resizer.IsDragging());
    }
}

TEST_F(EdgeResizerTest, Press_DuringADrag_IsNotClaimed)
{
    ASSERT_EQ(Press(QPoint(0, 100)), 1);
    // This point lies in the bottom-right corner, which would be claimed if no drag were running.
    // The first zone stays in force.
    EXPECT_EQ(Press(QPoint(299, 199)), 0);
    EXPECT_EQ(m_resizer.GetDragZone(), CWndEdgeResizer::ZoneLeft);
}

TEST_F(EdgeResizerTest, BottomRightCorner_ShrinksTheParentFrameByTheDelta)
{
    // Only the last step counts: 300 - 50 = 250 wide and 200 - 20 = 180 high. Adding the steps up
    // would give 230 x 175.
    Drag(QPoint(298, 198), { QPoint(-20, -5), QPoint(-50, -20) });
    EXPECT_EQ(m_frame.geometry(), QRect(100, 100, 250, 180));
}

TEST_F(EdgeResizerTest, EdgesAndCorners_MoveTheirOwnSides)
{
    struct Case {
        const char* name;
        QPoint press, delta;
        QRect result;
    } const cases[] = {
        { "top", { 150, 1 }, { 7, -30 }, QRect(100, 70, 300, 230) },
        { "left", { 1, 100 }, { -40, 9 }, QRect(60, 100, 340, 200) },
        { "right", { 298, 100 }, { 25, 9 }, QRect(100, 100, 325, 200) },
        { "bottom", { 150, 198 }, { 9, 15 }, QRect(100, 100, 300, 215) },
        { "top-left", { 1, 1 }, { 10, 20 }, QRect(110, 120, 290, 180) },
        { "top-right", { 298, 1 }, { 10, 20 }, QRect(100, 120, 310, 180) },
        { "bottom-left", { 1, 198 }, { 10, 20 }, QRect(110, 100, 290, 220) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the window and the zones back, since the press points fit a 300 x 200 window only.
        Place(QRect(100, 100, 300, 200));
        // An edge ignores the movement along itself: for the top, 7 sideways has no effect and -30
        // gives top 70 and height 230. A corner uses both parts, each for its own side.
        Drag(c.press, { c.delta });
        EXPECT_EQ(m_frame.geometry(), c.result);
    }
}

TEST_F(EdgeResizerTest, LeftEdgePastTheMinimum_StopsWithTheRightEdgeUnmoved)
{
    Place(QRect(100, 100, 150, 200));
    const QPoint start = m_owner->mapToGlobal(QPoint(1, 100));
    ASSERT_EQ(Press(QPoint(1, 100)), 1);
    // The left edge would go to 180 and leave 70 of the width. With the default minimum of 100 and
    // the right edge fixed at 250, it stops at 150.
    MoveTo(start + QPoint(80, 0));
    EXPECT_EQ(m_frame.geometry(), QRect(150, 100, 100, 200));
    // The stored point sticks to the clamped edge: the edge follows again only once the
    // pointer is back on its left.
    MoveTo(start + QPoint(70, 0));
    EXPECT_EQ(m_frame.geometry(), QRect(150, 100, 100, 200));
    // The press was at screen x 101, so the pointer is now at 140. Measured from the stored point
    // at 150 that is -10, which puts the edge at 140 and the width at 110.
    MoveTo(start + QPoint(39, 0));
    EXPECT_EQ(m_frame.geometry(), QRect(140, 100, 110, 200));
}

TEST_F(EdgeResizerTest, TopEdgePastTheMinimumHeight_KeepsTheBottom)
{
    m_resizer.SetMinimumSize(200, 150);
    // The bottom is at 300 and the minimum height is 150, so the top stops at 150 instead of 220.
    // The width of 300 is above its minimum and stays.
    Drag(QPoint(150, 1), { QPoint(0, 120) });
    EXPECT_EQ(m_frame.geometry(), QRect(100, 150, 300, 150));
}

TEST_F(EdgeResizerTest, LockedTop_ClaimsThePressButStartsNoDrag)
{
    m_resizer.LockTop(true);
    m_resizer.LockTopLeft(true);
    // A locked zone still returns 1, so the caller does not treat the press as its own, but no
    // drag begins. The release therefore returns 0.
    ASSERT_EQ(Press(QPoint(150, 1)), 1);
    EXPECT_FALSE(m_resizer.IsDragging());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    MoveTo(m_owner->mapToGlobal(QPoint(150, 1)) + QPoint(0, -40));
    EXPECT_EQ(m_frame.geometry(), QRect(100, 100, 300, 200));
    EXPECT_EQ(m_resizer.OnLButtonUp(0, 0, m_owner), 0);
    ASSERT_EQ(Press(QPoint(1, 1)), 1);
    EXPECT_FALSE(m_resizer.IsDragging());

    Drag(QPoint(1, 100), { QPoint(-10, 0) });
    // The frame is 310 wide by now, but the zones are still laid out for 300, so client x 298 hits
    // the right edge.
    Drag(QPoint(298, 100), { QPoint(10, 0) });
    Drag(QPoint(150, 198), { QPoint(0, 10) });
    EXPECT_EQ(m_frame.geometry(), QRect(90, 100, 320, 210));
}

TEST_F(EdgeResizerTest, Cursor_ShowsTheZoneButNotALockedOne)
{
    struct Case {
        const char* name;
        QPoint point;
        Qt::CursorShape shape;
    } const cases[] = {
        { "top", { 150, 0 }, Qt::SizeVerCursor },
        { "bottom", { 150, 199 }, Qt::SizeVerCursor },
        { "left", { 0, 100 }, Qt::SizeHorCursor },
        { "right", { 299, 100 }, Qt::SizeHorCursor },
        { "top-left", { 0, 0 }, Qt::SizeFDiagCursor },
        { "bottom-right", { 299, 199 }, Qt::SizeFDiagCursor },
        { "top-right", { 299, 0 }, Qt::SizeBDiagCursor },
        { "bottom-left", { 0, 199 }, Qt::SizeBDiagCursor },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for every case, so a cursor left over from the case before cannot pass for the
        // expected one.
        m_owner->setCursor(Qt::ArrowCursor);
        EXPECT_EQ(m_resizer.OnMouseMove(c.point.x(), c.point.y(), m_owner), 1);
        EXPECT_EQ(m_owner->cursor().shape(), c.shape);
    }
    m_owner->setCursor(Qt::ArrowCursor);
    EXPECT_EQ(m_resizer.OnMouseMove(150, 100, m_owner), 0);
    m_resizer.LockTopRight(true);
    // A locked corner still claims the move with 1 but leaves the cursor alone, whereas a point
    // inside the window gives 0.
    EXPECT_EQ(m_resizer.OnMouseMove(299, 0, m_owner), 1);
    EXPECT_EQ(m_owner->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(EdgeResizerTest, ArmedCorner_ResizesWithoutZones)
{
    // The frame manager's own grip: no zones, only the armed corner.
    CWndEdgeResizer grip;
    const QPoint start = m_owner->mapToGlobal(QPoint(290, 190));
    // Takes a screen point, unlike the mouse calls, and starts the drag without a press.
    grip.ArmBottomRight(start);
    const QPoint client = Client(start + QPoint(30, 40));
    EXPECT_EQ(grip.OnMouseMove(client.x(), client.y(), m_owner), 1);
    EXPECT_EQ(m_frame.geometry(), QRect(100, 100, 330, 240));
    EXPECT_EQ(grip.OnLButtonUp(0, 0, m_owner), 1);
    // The same point is refused now: the drag is over, and without zones there is nothing else to
    // claim it.
    EXPECT_EQ(grip.OnMouseMove(client.x(), client.y(), m_owner), 0);
}

TEST_F(EdgeResizerTest, TopLevelOwner_ResizesItself)
{
    CWndEdgeResizer resizer;
    resizer.LayoutZones(300, 200);
    const QPoint start = m_frame.mapToGlobal(QPoint(299, 100));
    ASSERT_EQ(resizer.OnLButtonDown(299, 100, &m_frame), 1);
    // Client() converts through the child, so the frame's own origin is used here. The owner has
    // no parent window, and the right edge moves by -60 on the frame itself, from 300 to 240.
    const QPoint client = start + QPoint(-60, 0) - m_frame.mapToGlobal(QPoint());
    resizer.OnMouseMove(client.x(), client.y(), &m_frame);
    EXPECT_EQ(m_frame.geometry(), QRect(100, 100, 240, 200));
}
