/*
 * Draws the main window's skinned frame and turns mouse input on it into tab selection, tab
 * reordering, window moves and resizes. Painting goes in layers, with the view mode choosing the
 * pieces. A press decides which kind of drag begins and records it in m_nDraggedTab, m_bMoving or
 * m_bResizing; later moves and the release act on that state. The tab order links both halves:
 * dragging rearranges it, painting reads its first entry, and the release stores it in the
 * preferences.
 */
#include "shell/LumvioFrameManager.h"

#include "controls/DrawingTools.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "shell/CPopupNotifierWnd.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioTabSwitcher.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr COLORREF Magenta = 0xFF00FF;
constexpr COLORREF White = 0xFFFFFF;
constexpr COLORREF FrameLine = 0x2A2A2A;
constexpr int LabelHeight = 19;

// A tab's pieces of the skin: label x ranges (selected, unselected) and its left edge
// (when leftmost, else), each as [first, end).
struct TabPieces {
    int m_nWidth;
    int m_nSelected[2];
    int m_nUnselected[2];
    int m_nLeftmostEdge;
    int m_nEdge;
};

// Returns null for a number without pieces, such as 3 or TAB_TODAY, and PaintTab then draws
// nothing. The entries are static, so the pointer stays valid after the return.
const TabPieces* PiecesOf(int tab)
{
    static constexpr TabPieces Home { 88, { 77, 116 }, { 0, 31 }, 16, 22 };
    static constexpr TabPieces Player { 105, { 0, 76 }, { 31, 92 }, 37, 9 };
    static constexpr TabPieces Subscriptions { 120, { 116, 203 }, { 92, 162 }, 33, 6 };
    static constexpr TabPieces Downloads { 100, { 203, 271 }, { 206, 265 }, 29, 4 };
    switch (tab) {
    case TAB_HOME:
        return &Home;
    case TAB_PLAYER:
        return &Player;
    case TAB_SUBSCRIPTIONS:
        return &Subscriptions;
    case TAB_DOWNLOADS:
        return &Downloads;
    default:
        return nullptr;
    }
}

void Row(QPainter& dc, int left, int right, int y, COLORREF colour)
{
    dc.fillRect(QRect(left, y, right - left, 1), DrawingTools::ColorFromRef(colour));
}

// A 2-px line whose right pixel is at x, as a 2-px pen draws it.
void DoubleLine(QPainter& dc, int x, int top, int bottom)
{
    if (bottom > top)
        dc.fillRect(QRect(x - 1, top, 2, bottom - top), DrawingTools::ColorFromRef(FrameLine));
}

// Tab numbers run 0, 1, 2, 4, while m_aTabOrder holds the digits 0 to 3, so Downloads is mapped
// from 4 to 3. Compare the array's entries with this digit, not with the tab number.
int OrderDigitOfTab(int tab)
{
    return tab == TAB_DOWNLOADS ? 3 : tab;
}

} // namespace

// PaintBands fills the complete widget, so it must come first; the selected tab then paints over
// the top band.
void LumvioFrameManager::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    PaintBands(dc);
    if (m_nViewMode != VIEWMODE_THEATER)
        PaintCorners(dc);
    // QRect::bottom() is one less than top plus height, so the exclusive edge is worked out here.
    const int areaBottom = m_rcTabArea.top() + m_rcTabArea.height();
    DoubleLine(dc, 1, m_rcTabArea.top(), areaBottom);
    DoubleLine(dc, width() - 1, m_rcTabArea.top(), areaBottom);
    PaintTabs(dc);
    PaintGrip(dc);
}

void LumvioFrameManager::PaintBands(QPainter& dc)
{
    const int cx = width();
    const int cy = height();
    // What no band and no tab covers stays white.
    dc.fillRect(rect(), Qt::white);
    for (int y = 0; y < FRAME_TOP_BAND; ++y)
        Row(dc, 0, cx, y, m_crTopBand[size_t(y)]);

    const bool paneShown = m_pTabSwitcher && m_pTabSwitcher->IsPlayerPaneShown();
    const auto paneBand = [&] {
        const int top = cy - FRAME_PANE_BAND;
        for (int row = 0; row < FRAME_PANE_BAND; ++row)
            Row(dc, 0, cx, top + row, PaneBandRow(row));
    };
    const auto shortLines = [&] {
        const int top = m_rcTabArea.top() + m_rcTabArea.height();
        DoubleLine(dc, 1, top, top + 10);
        DoubleLine(dc, m_rcTabArea.left() + m_rcTabArea.width() + 1, top, top + 10);
    };
    // The bottom bands differ in height: in a window 600 high the video band starts at 556, the
    // pane band at 539 and the ordinary one at 549. Modes other than player and column take the
    // last branch.
    if (m_nViewMode == VIEWMODE_PLAYER && IsVideoAreaShown()) {
        for (int row = 0; row < FRAME_VIDEO_BAND; ++row)
            Row(dc, 0, cx, cy - FRAME_VIDEO_BAND + row, m_crVideoBand[size_t(row)]);
    } else if (m_nViewMode == VIEWMODE_PLAYER) {
        paneBand();
        shortLines();
    } else if (m_nViewMode == VIEWMODE_COLUMN) {
        if (paneShown)
            paneBand();
        shortLines();
    } else {
        for (int row = 0; row < FRAME_BOTTOM_BAND; ++row)
            Row(dc, 0, cx, cy - FRAME_BOTTOM_BAND + row, m_crBottomBand[size_t(row)]);
    }
}

void LumvioFrameManager::PaintCorners(QPainter& dc)
{
    const int cx = width();
    const int cy = height();
    // The bitmap holds the top left corner at x 0 to 6 and the top right one at 7 to 13.
    m_dibCorners.DrawTransparent(&dc, White, QRect(0, 0, 7, 51), QRect(0, 0, 7, 51));
    m_dibCorners.DrawTransparent(&dc, White, QRect(cx - 7, 0, 7, 51), QRect(7, 0, 7, 51));
    const bool videoPanel = m_nViewMode == VIEWMODE_PLAYER
        && Preferences::GetCurrentPreferencesBoolValue(Setting::PlayPanelVisible);
    const int height = videoPanel ? FRAME_VIDEO_BAND : FRAME_BOTTOM_BAND;
    const int leftSource = videoPanel ? 28 : 14;
    const int rightSource = videoPanel ? 40 : 25;
    m_dibCorners.DrawTransparent(
        &dc, White, QRect(0, cy - height, 3, height), QRect(leftSource, 0, 3, height));
    m_dibCorners.DrawTransparent(
        &dc, White, QRect(cx - 3, cy - height, 3, height), QRect(rightSource, 0, 3, height));
}

void LumvioFrameManager::PaintTabs(QPainter& dc)
{
    if (m_nViewMode == VIEWMODE_COLUMN) {
        m_dibCorners.DrawTransparent(&dc, Magenta, QRect(9, 0, 73, 46), QRect(43, 0, 73, 46));
        return;
    }
    if (m_nViewMode != VIEWMODE_FULL)
        return;
    // The first entry of the order is the digit of the tab at the far left, which alone gets the
    // wider left edge.
    for (int tab : { TAB_HOME, TAB_PLAYER, TAB_SUBSCRIPTIONS, TAB_DOWNLOADS })
        PaintTab(dc, tab, m_aTabOrder[0] == OrderDigitOfTab(tab));
}

// An unselected tab is just its centred label on the top band already painted; the selected one
// gets its own gradient, both edges and a label two pixels higher.
void LumvioFrameManager::PaintTab(QPainter& dc, int tab, bool leftmost)
{
    const TabPieces* pieces = PiecesOf(tab);
    const QRect area = GetTabRect(tab);
    if (!pieces || area.isEmpty())
        return;
    const int right = area.left() + area.width();
    if (tab != GetCurrentTab()) {
        // Home's unselected label spans 0 to 31, so it is 31 pixels wide; in a tab 88 wide it
        // starts (88 - 31) / 2 = 28 pixels in.
        const int labelWidth = pieces->m_nUnselected[1] - pieces->m_nUnselected[0];
        m_dibLabels.DrawTransparent(&dc, Magenta,
            QRect(area.left() + (area.width() - labelWidth) / 2, 21, labelWidth, LabelHeight),
            QRect(pieces->m_nUnselected[0], 0, labelWidth, LabelHeight));
        return;
    }
    // The gradients are indexed by the tab number itself, so Downloads reads entry 4 here, not its
    // order digit 3.
    for (int y = 0; y < FRAME_TOP_BAND; ++y)
        Row(dc, area.left(), right, y, m_crTabGradients[size_t(tab)][size_t(y)]);
    // The edges come after the gradient, which would otherwise cover them.
    const int edgeWidth = leftmost ? 3 : 2;
    const int edgeSource = leftmost ? pieces->m_nLeftmostEdge : pieces->m_nEdge;
    m_dibTabEdges.DrawTransparent(&dc, Magenta, QRect(area.left(), 0, edgeWidth, FRAME_TOP_BAND),
        QRect(edgeSource, 0, edgeWidth, FRAME_TOP_BAND));
    m_dibTabEdges.DrawTransparent(
        &dc, Magenta, QRect(right - 2, 0, 2, FRAME_TOP_BAND), QRect(20, 0, 2, FRAME_TOP_BAND));
    const int labelWidth = pieces->m_nSelected[1] - pieces->m_nSelected[0];
    m_dibSelectedLabels.DrawTransparent(&dc, Magenta,
        QRect(area.left() + (area.width() - labelWidth) / 2, 19, labelWidth, LabelHeight),
        QRect(pieces->m_nSelected[0], 0, labelWidth, LabelHeight));
}

void LumvioFrameManager::PaintGrip(QPainter& dc)
{
    const bool paneShown = m_pTabSwitcher && m_pTabSwitcher->IsPlayerPaneShown();
    const bool shown
        = (m_nViewMode != VIEWMODE_COLUMN && m_nViewMode != VIEWMODE_THEATER) || paneShown;
    if (shown && !m_ilGrip.isEmpty())
        dc.drawPixmap(m_rcGrip.topLeft(), m_ilGrip.first());
}

int LumvioFrameManager::TabAtPoint(const QPoint& point) const
{
    for (int tab : { TAB_HOME, TAB_PLAYER, TAB_SUBSCRIPTIONS, TAB_DOWNLOADS }) {
        if (GetTabRect(tab).contains(point))
            return tab;
    }
    return -1;
}

// A left press is offered to the tabs first, then to the edge resizer, then to the grip, and what
// is left moves the window. A maximised window neither moves nor resizes.
void LumvioFrameManager::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    setFocus();
    const QPoint point = e->position().toPoint();
    // Down to y 21 a press drags the window even above a tab; from 22 on it selects the tab.
    if (point.y() > FRAME_CAPTION_DRAG && m_nViewMode == VIEWMODE_FULL) {
        if (const int tab = TabAtPoint(point); tab >= 0) {
            SelectTab(tab);
            // Ctrl arms a reorder; a plain press just selects. The return keeps either from
            // starting a window move as well.
            if ((e->modifiers() & Qt::ControlModifier) && m_nDraggedTab < 0)
                m_nDraggedTab = tab;
            return;
        }
    }
    if (!m_bMaximized) {
        // Screen coordinates, because widget coordinates shift with the window while it moves.
        const QPoint global = e->globalPosition().toPoint();
        if (m_EdgeResizer.OnLButtonDown(point.x(), point.y(), this)) {
            m_bResizing = 1;
        } else if (m_rcGrip.contains(point)) {
            m_bResizing = 1;
            m_EdgeResizer.ArmBottomRight(global);
            m_ptLastMove = global;
            setCursor(Qt::SizeFDiagCursor);
        } else {
            m_bMoving = 1;
            m_ptLastMove = global;
        }
        // The popup notifier stays where it is while the window is dragged.
        if (m_pPopupNotifier)
            m_pPopupNotifier->HaltNotifier();
    }
    // Reached when the press hit no tab, so a reorder still armed ends here.
    m_nDraggedTab = -1;
    QWidget::mousePressEvent(e);
}

void LumvioFrameManager::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (m_nDraggedTab >= 0) {
        // A digit that is not found gives the array's size as position, which the position < 4
        // check before the swap rejects.
        const int position
            = int(std::find(m_aTabOrder.begin(), m_aTabOrder.end(), OrderDigitOfTab(m_nDraggedTab))
                - m_aTabOrder.begin());
        const QRect area = GetTabRect(m_nDraggedTab);
        int swapWith = -1;
        // Each move event swaps at most one place: with the order 0, 1, 2, 3, dragging Player
        // (digit 1) beyond its right edge gives 0, 2, 1, 3.
        if (point.x() < area.left() && position > 0)
            swapWith = position - 1;
        else if (point.x() > area.right() && position < 3)
            swapWith = position + 1;
        if (swapWith >= 0 && position < 4) {
            std::swap(m_aTabOrder[size_t(position)], m_aTabOrder[size_t(swapWith)]);
            LayoutTabStrip();
            update();
        }
        return;
    }
    if (m_bMoving) {
        const QPoint global = e->globalPosition().toPoint();
        if (m_pMainFrame) {
            QPoint topLeft = m_pMainFrame->pos() + (global - m_ptLastMove);
            // Never above the top of the screen the pointer is on.
            const int screenTop = ScreenOf(QRect(global, QSize(1, 1))).m_rcScreen.top();
            topLeft.setY(std::max(topLeft.y(), screenTop));
            m_pMainFrame->move(topLeft);
        }
        m_ptLastMove = global;
        return;
    }
    if (!m_bMaximized) {
        if (m_EdgeResizer.OnMouseMove(point.x(), point.y(), this))
            return;
        setCursor(m_rcGrip.contains(point) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    }
}

void LumvioFrameManager::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (m_nDraggedTab >= 0) {
        m_nDraggedTab = -1;
        StoreTabOrder();
    } else if (m_bMoving) {
        m_bMoving = 0;
    } else if (!m_bMaximized) {
        if (m_EdgeResizer.OnLButtonUp(point.x(), point.y(), this) || m_rcGrip.contains(point))
            m_bResizing = 0;
    }
    QWidget::mouseReleaseEvent(e);
}

// Writes one digit per place from left to right: the order 0, 2, 1, 3 becomes "0213".
void LumvioFrameManager::StoreTabOrder()
{
    Preferences::SetCurrentPreferencesStringValue(Setting::FullViewModeTabOrderIndex,
        QStringLiteral("%1%2%3%4")
            .arg(m_aTabOrder[0])
            .arg(m_aTabOrder[1])
            .arg(m_aTabOrder[2])
            .arg(m_aTabOrder[3]));
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so it starts no
// move or reorder.
void LumvioFrameManager::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_nViewMode == VIEWMODE_FULL) {
        // Saved before the toggle, so that the placement recorded is the one the window had until
        // now.
        DoSaveWindowPlacement();
        if (QRect(0, 0, width(), FRAME_CAPTION_DRAG).contains(e->position().toPoint()))
            ToggleMaximize();
    }
    m_nDraggedTab = -1;
}

void LumvioFrameManager::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (m_nViewMode == VIEWMODE_COLUMN && m_pTabSwitcher)
        m_pTabSwitcher->FocusCurrentTab();
}

// The release may go elsewhere once the focus has left, so the move ends here; otherwise later
// mouse moves would keep dragging the window.
void LumvioFrameManager::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    m_bMoving = 0;
}
