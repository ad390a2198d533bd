/*
 * Keeps one bar's size, drag resizing, collapsing and painted frame. A new size is not applied to
 * the window here: Track, ToggleCollapse and AddMovement book the difference in m_nPendingGrowth,
 * and the first two then have the manager lay the row out again; none of them writes
 * m_nCurrentSize. A left press on a grip starts a resize, mouse moves feed it through Track and
 * the release ends it. A widget resize refreshes the client rectangle first, because the content,
 * the frame and the window mask are worked out from it. Painting also records the collapse
 * button's rectangle, which the press handler tests.
 */
#include "controls/CSlidingBar.h"

#include "controls/CSlidingBarContentWnd.h"
#include "controls/CSlidingBarManager.h"
#include "controls/DrawingTools.h"

#include <QMouseEvent>
#include <QPainter>

using DrawingTools::Bottom;
using DrawingTools::ColorFromRef;
using DrawingTools::RectLTRB;
using DrawingTools::Right;

namespace {

// Must match the table below, which holds five columns of five colours.
constexpr int CornerSize = 5;
// The bottom-right corner, column by column from the left, each from the top.
const QList<QList<COLORREF>> BottomRightCorner = {
    { 0xC3826E, 0xEA9D85, 0xFFAA90, 0xFFB095, 0xDC9987 },
    { 0xF6AF93, 0xFFC2A4, 0xFFCBAB, 0xFCBDA0, 0xBE8071 },
    { 0xFFDBB8, 0xFFE2BF, 0xFFD7B5, 0xD2917E, 0xC3826E },
    { 0xFFF6CF, 0xFFE8C4, 0xE0A48F, 0xC3826E, 0xC3826E },
    { 0xFDE2BE, 0xD59B88, 0xC3826E, 0xC3826E, 0xC3826E },
};
// One colour per line: the list's length is passed on as the border's thickness.
const QList<COLORREF> TwoLineBorder = { 0xF9BD9F, 0xE3A88D };
const QList<COLORREF> FourLineBorder = { 0xF1B89B, 0xF9BD9F, 0xE3A88D, 0xD2947C };

// The collapse glyph: per row, the horizontal segments (from, to) left of x0.
struct GlyphRow {
    int row;
    // A negative from2 marks a row with a single segment.
    int from1, to1, from2, to2;
};
const GlyphRow CollapseGlyph[] = { { 0, 0, 2, 5, 7 }, { 1, 1, 3, 4, 6 }, { 2, 2, 5, -1, -1 },
    { 3, 2, 5, -1, -1 }, { 4, 1, 3, 4, 6 }, { 5, 2, 5, -1, -1 }, { 6, 2, 5, -1, -1 },
    { 7, 1, 3, 4, 6 }, { 8, 0, 2, 5, 7 } };
constexpr int CollapseButtonWidth = 6;
constexpr int CollapseButtonHeight = 8;
constexpr int CaptionGlyphLeft = 2;
constexpr int CaptionGlyphTop = 5;
constexpr int ChevronsFromBottom = 12;
constexpr int ChevronGap = 4;
// Offsets are added downwards, so the middle column lies lowest and the chevron points down.
const int ChevronRise[] = { 0, 1, 2, 1, 0 };

} // namespace

CSlidingBar::CSlidingBar(QWidget* owner)
    : QWidget(owner,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus)
{
    // Together with the window flags and the focus policy this lets the bar appear and be clicked
    // without taking activation from the owner's window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is down, and the cursor would not change
    // when merely hovering over a grip.
    setMouseTracking(true);
    // Only the two bottom corners get the bevel; the top ones stay square.
    m_Frame.DefineFramePoints(QPoint(0, 0), RavlinWnd::TopLeft, RavlinWnd::TopLeft, 0);
    m_Frame.DefineFramePoints(
        QPoint(0, 0), RavlinWnd::BottomLeft, RavlinWnd::BottomLeft, SLIDINGBAR_BEVEL);
    m_Frame.DefineFramePoints(
        QPoint(0, 0), RavlinWnd::BottomRight, RavlinWnd::BottomRight, SLIDINGBAR_BEVEL);
    m_Frame.DefineFramePoints(QPoint(0, 0), RavlinWnd::TopRight, RavlinWnd::TopRight, 0);
    AddSlidingBarButtons();
}

CSlidingBar::~CSlidingBar() = default;

// A null content just clears the pointer, and the bar then measures grip plus caption. The content
// becomes a Qt child of the bar, so it is destroyed with it.
void CSlidingBar::AssignBarContent(CSlidingBarContentWnd* content)
{
    m_pContent = content;
    if (!content)
        return;
    content->setParent(this);
    content->setObjectName(QString::number(SLIDINGBAR_CONTENT_ID));
    // Stays empty until resizeEvent gives the content its real rectangle.
    content->setGeometry(QRect());
    // Needed because setParent hides a widget.
    content->show();
}

int CSlidingBar::GetBarSize(int withPending) const
{
    int size = m_nGripWidth + m_nCaptionWidth;
    if (!m_bCollapsed && m_pContent)
        size += m_pContent->GetBarContentSize();
    if (withPending)
        size += m_nPendingGrowth;
    return size;
}

int CSlidingBar::AddMovement(int amount, int reset)
{
    // While the bar is dragged or collapsing its pending growth belongs to that action, so the
    // request is refused whole and nothing is booked.
    if (IsThisBarMoving())
        return qAbs(amount);
    if (reset)
        m_nPendingGrowth = 0;
    m_nPendingGrowth += amount;
    // Measured without the pending growth, which the tests below add themselves.
    const int natural = GetBarSize(0);
    if (amount > 0 && m_nMaxSize != -1 && natural + m_nPendingGrowth > m_nMaxSize)
        return m_nMaxSize - natural;
    // The full amount stays booked even when it goes too far. With a natural size of 100, a
    // minimum of 80 and nothing pending, -30 leaves -30 pending and answers 20.
    if (amount < 0 && natural + m_nPendingGrowth < m_nMinSize)
        return natural - m_nMinSize;
    return 0;
}

void CSlidingBar::StartResize(QPoint global)
{
    grabMouse();
    m_ptLast = global;
    m_bResizing = 1;
}

void CSlidingBar::EndResize(QPoint)
{
    // A release also arrives when no resize was started, for example after a click on the collapse
    // button, so the grab is given up only if this bar holds it.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    m_ptLast = QPoint(-1, -1);
    m_bResizing = 0;
    m_bReversed = 0;
}

void CSlidingBar::Track(QPoint global)
{
    if (!m_bResizing || global.x() == m_ptLast.x())
        return;
    // -1 means the bar has not been dragged yet; the first drag starts from the current size and
    // later steps keep it in line.
    if (m_nStrictSize == -1)
        m_nStrictSize = m_nCurrentSize;
    int change = global.x() - m_ptLast.x();
    // At the left grip, moving left (a negative change) has to make the bar larger.
    if (m_bReversed)
        change = -change;
    // Moved on even if the limits swallow the change, so turning back takes effect at once instead
    // of after the overshoot is undone.
    m_ptLast = global;
    // However far the pointer goes, the bar keeps its grips: its size stays within its
    // minimum and maximum.
    const int size = m_nCurrentSize + m_nPendingGrowth;
    int wanted = qMax(size + change, m_nMinSize);
    // The minimum wins if the maximum is set below it.
    if (m_nMaxSize != -1)
        wanted = qMin(wanted, qMax(m_nMaxSize, m_nMinSize));
    // Only the part within the limits is booked: at size 100 with a minimum of 80, a change of -50
    // becomes -20.
    change = wanted - size;
    if (change == 0)
        return;
    m_nPendingGrowth += change;
    m_nStrictSize += change;
    if (m_pManager)
        m_pManager->ArrangeSlidingBars(1);
}

void CSlidingBar::ToggleCollapse()
{
    const int strip = m_nGripWidth + m_nCaptionWidth;
    if (!m_bCollapsed) {
        m_nSizeBeforeCollapse = m_nCurrentSize;
        // Replaces any earlier pending growth, so that current size plus pending is exactly the
        // strip. With a strip of 20 and a size of 120 this is -100; expanding later adds 100 back.
        m_nPendingGrowth = strip - m_nCurrentSize;
        m_bCollapsed = 1;
    } else {
        m_nPendingGrowth += m_nSizeBeforeCollapse - strip;
        m_bCollapsed = 0;
    }
    update();
    if (!m_pManager)
        return;
    // Makes IsThisBarMoving true during the layout, so AddMovement cannot alter the growth just
    // booked.
    m_bMoving = 1;
    m_pManager->ArrangeSlidingBars(0);
    m_bMoving = 0;
}

// --- Mouse ---

bool CSlidingBar::OnLeftGrip(QPoint point) const
{
    // Bars start locked, so the left grip does nothing until m_bLocked is cleared.
    return !m_bLocked && !m_bCollapsed && point.x() >= m_rcClient.x()
        && point.x() < m_rcClient.x() + m_nGripWidth;
}

bool CSlidingBar::OnRightEdge(QPoint point) const
{
    return point.x() >= Right(m_rcClient) - SLIDINGBAR_RIGHT_EDGE && point.x() < Right(m_rcClient);
}

void CSlidingBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bResizing)
        Track(event->globalPosition().toPoint());
    const QPoint point = event->position().toPoint();
    if (m_bResizing || OnLeftGrip(point) || OnRightEdge(point))
        setCursor(Qt::SizeHorCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void CSlidingBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // Tested before the grips, so a click on the button cannot start a drag.
    if (m_rcCollapseButton.contains(point)) {
        ToggleCollapse();
        return;
    }
    const bool left = OnLeftGrip(point);
    if (!left && !OnRightEdge(point))
        return;
    StartResize(event->globalPosition().toPoint());
    // Set after StartResize and cleared by EndResize; it holds for one drag.
    m_bReversed = left ? 1 : 0;
}

void CSlidingBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    EndResize(event->globalPosition().toPoint());
}

// --- Frame and painting ---

void CSlidingBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_rcClient = rect();
    if (m_pContent) {
        m_pContent->setGeometry(RectLTRB(SLIDINGBAR_CONTENT_LEFT, 0,
            width() - SLIDINGBAR_CONTENT_RIGHT_GAP, height() - SLIDINGBAR_CONTENT_BOTTOM_GAP));
        m_pContent->update();
    }
    CalculateFrameWnd();
    if (m_Frame.UpdateWndRegion(m_rcClient, 0))
        setMask(m_Frame.DetachRegion());
    update();
}

void CSlidingBar::CalculateFrameWnd()
{
    // This runs at every resize, so the old points and tools must go first or they would pile up.
    m_Frame.ResetDrawingPoints();
    m_Frame.ResetDrawingTools();
    // The same columns in reverse order give the mirrored, left-hand corner.
    QList<QList<COLORREF>> bottomLeft(BottomRightCorner.rbegin(), BottomRightCorner.rend());
    const int rightCorner = m_Frame.AddCorner(
        BottomRightCorner, QSize(CornerSize, CornerSize), RavlinWnd::BottomRight);
    const int leftCorner
        = m_Frame.AddCorner(bottomLeft, QSize(CornerSize, CornerSize), RavlinWnd::BottomLeft);
    const int twoLines = m_Frame.AddBorder(TwoLineBorder, int(TwoLineBorder.size()));
    const int fourLines = m_Frame.AddBorder(FourLineBorder, int(FourLineBorder.size()));
    const int left = m_rcClient.x();
    const int top = m_rcClient.y();
    const int right = Right(m_rcClient);
    const int bottom = Bottom(m_rcClient);
    // The points run from the top right down, along the bottom and up to the top left, each naming
    // its border and corner by the index returned above; -1 stands for none.
    m_Frame.AddDrawingPoint(QPoint(right - 1, top), fourLines, RavlinWnd::Leftward, -1);
    m_Frame.AddDrawingPoint(
        QPoint(right - 1, bottom - 1), twoLines, RavlinWnd::Upward, rightCorner);
    m_Frame.AddDrawingPoint(QPoint(left, bottom - 1), fourLines, RavlinWnd::Rightward, leftCorner);
    m_Frame.AddDrawingPoint(QPoint(left, top), -1, 0, -1);
    m_Frame.m_clrDefaultBackground = SLIDINGBAR_CLR_FRAME;
    m_Frame.m_clrDefaultTransparent = SLIDINGBAR_CLR_FRAME;
}

void CSlidingBar::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    m_Frame.DrawFrame(&dc, m_rcClient, QRect(), nullptr, 0, 0);
    DrawCaption(&dc);
}

void CSlidingBar::DrawCaption(QPainter* dc)
{
    const QColor white(Qt::white);
    const int x0 = Right(m_rcClient) - m_nCaptionWidth + CaptionGlyphLeft;
    const int y0 = m_rcClient.y() + CaptionGlyphTop;
    // Until the first paint this rectangle is empty and no click can hit the button.
    m_rcCollapseButton = RectLTRB(x0, y0, x0 + CollapseButtonWidth, y0 + CollapseButtonHeight);
    for (const GlyphRow& row : CollapseGlyph) {
        DrawingTools::DrawLine(
            dc, QPoint(x0 + row.from1, y0 + row.row), QPoint(x0 + row.to1, y0 + row.row), white);
        if (row.from2 >= 0)
            DrawingTools::DrawLine(dc, QPoint(x0 + row.from2, y0 + row.row),
                QPoint(x0 + row.to2, y0 + row.row), white);
    }
    const int x = x0 + 1;
    const int y = Bottom(m_rcClient) - ChevronsFromBottom;
    for (int chevron = 0; chevron < 2; ++chevron) {
        const int top = y + chevron * ChevronGap;
        for (int i = 0; i < 5; ++i)
            dc->fillRect(QRect(x + i, top + ChevronRise[i], 1, 2), white);
    }
}

void CSlidingBar::DrawBorder(QPainter* dc)
{
    const int left = m_rcClient.x() + m_nGripWidth;
    const int captionLeft = Right(m_rcClient) - m_nCaptionWidth;
    const QColor line = ColorFromRef(SLIDINGBAR_CLR_BORDER_LINE);
    DrawingTools::DrawLine(
        dc, QPoint(left, m_rcClient.y()), QPoint(captionLeft, m_rcClient.y()), line);
    DrawingTools::DrawLine(dc, QPoint(left, Bottom(m_rcClient) - 1),
        QPoint(captionLeft, Bottom(m_rcClient) - 1), line);
    // The line between content and caption is drawn only while there is content showing beside it.
    if (!m_bCollapsed)
        DrawingTools::DrawLine(dc, QPoint(captionLeft, m_rcClient.y()),
            QPoint(captionLeft, Bottom(m_rcClient)), ColorFromRef(SLIDINGBAR_CLR_SEPARATOR));
}
