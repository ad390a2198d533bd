/*
 * Lets a frameless widget be resized by its edges and corners. The owner calls LayoutZones after
 * each size change and forwards its mouse presses, moves and releases; a non-zero result tells it
 * that the event was used here. A press stores the zone and the pointer's screen position, and the
 * moves that follow shift the edges belonging to that zone by the distance from the stored point.
 * Without a drag, a move just sets the cursor for the zone beneath it.
 */
#include "shell/CWndEdgeResizer.h"

#include "controls/DrawingTools.h"

#include <QCursor>
#include <QWidget>

using DrawingTools::RectLTRB;

void CWndEdgeResizer::LayoutZones(int w, int h)
{
    const int t = ZoneThickness;
    // The top and bottom edges stop 8 pixels short of the right border, so the 4 pixels
    // before the right corners belong to no zone.
    m_aZones[ZoneTop] = RectLTRB(t, 0, w - 2 * t, t);
    m_aZones[ZoneLeft] = RectLTRB(0, t, t, h - t);
    m_aZones[ZoneRight] = RectLTRB(w - t, t, w, h - t);
    m_aZones[ZoneBottom] = RectLTRB(t, h - t, w - 2 * t, h);
    m_aZones[ZoneTopLeft] = RectLTRB(0, 0, t, t);
    m_aZones[ZoneTopRight] = RectLTRB(w - t, 0, w, t);
    m_aZones[ZoneBottomLeft] = RectLTRB(0, h - t, t, h);
    m_aZones[ZoneBottomRight] = RectLTRB(w - t, h - t, w, h);
}

bool CWndEdgeResizer::IsLocked(int zone) const
{
    return (zone == ZoneTop && m_bTopLocked) || (zone == ZoneTopLeft && m_bTopLeftLocked)
        || (zone == ZoneTopRight && m_bTopRightLocked);
}

// Ignores the locks, unlike ZoneAt: over a locked zone this is true while ZoneAt gives ZoneNone.
bool CWndEdgeResizer::IsInAnyZone(int x, int y) const
{
    for (const QRect& zone : m_aZones) {
        if (zone.contains(x, y))
            return true;
    }
    return false;
}

int CWndEdgeResizer::ZoneAt(int x, int y) const
{
    for (int zone = 0; zone < ZoneCount; ++zone) {
        if (!IsLocked(zone) && m_aZones[size_t(zone)].contains(x, y))
            return zone;
    }
    return ZoneNone;
}

// A child widget can thus act as the handle for its top-level window; with the parent frame off,
// the owner itself is resized.
QWidget* CWndEdgeResizer::Target(QWidget* owner) const
{
    QWidget* frame = owner->window();
    return m_bUseParentFrame && frame != owner ? frame : owner;
}

void CWndEdgeResizer::SetZoneCursor(int zone, QWidget* owner) const
{
    switch (zone) {
    case ZoneTop:
    case ZoneBottom:
        owner->setCursor(Qt::SizeVerCursor);
        break;
    case ZoneLeft:
    case ZoneRight:
        owner->setCursor(Qt::SizeHorCursor);
        break;
    case ZoneTopLeft:
    case ZoneBottomRight:
        owner->setCursor(Qt::SizeFDiagCursor);
        break;
    case ZoneTopRight:
    case ZoneBottomLeft:
        owner->setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        break;
    }
}

int CWndEdgeResizer::OnLButtonDown(int x, int y, QWidget* owner)
{
    if (IsDragging() || !IsInAnyZone(x, y))
        return 0;
    // A press only on a locked zone is claimed, so the owner starts nothing of its own,
    // but starts no drag.
    m_nDragZone = ZoneAt(x, y);
    // Kept in screen coordinates, because the owner's own coordinates shift when a drag moves its
    // left or top edge.
    m_ptLast = owner->mapToGlobal(QPoint(x, y));
    return 1;
}

// Starts a bottom-right drag without a hit test and replaces a drag already running; the next
// OnMouseMove measures from screenPoint.
void CWndEdgeResizer::ArmBottomRight(QPoint screenPoint)
{
    m_nDragZone = ZoneBottomRight;
    m_ptLast = screenPoint;
}

int CWndEdgeResizer::OnLButtonUp(int, int, QWidget*)
{
    if (!IsDragging())
        return 0;
    m_nDragZone = ZoneNone;
    return 1;
}

int CWndEdgeResizer::OnMouseMove(int x, int y, QWidget* owner)
{
    if (!IsDragging()) {
        if (!IsInAnyZone(x, y))
            return 0;
        // Over a locked zone this passes ZoneNone, which leaves the cursor as it is, yet the move
        // still counts as used.
        SetZoneCursor(ZoneAt(x, y), owner);
        return 1;
    }
    const QPoint point = owner->mapToGlobal(QPoint(x, y));
    if (point != m_ptLast) {
        QWidget* target = Target(owner);
        const QRect old = target->geometry();
        int left = old.x(), top = old.y();
        int right = DrawingTools::Right(old), bottom = DrawingTools::Bottom(old);
        const int dx = point.x() - m_ptLast.x(), dy = point.y() - m_ptLast.y();
        const int zone = m_nDragZone;
        const bool movesLeft = zone == ZoneLeft || zone == ZoneTopLeft || zone == ZoneBottomLeft;
        const bool movesRight
            = zone == ZoneRight || zone == ZoneTopRight || zone == ZoneBottomRight;
        const bool movesTop = zone == ZoneTop || zone == ZoneTopLeft || zone == ZoneTopRight;
        const bool movesBottom
            = zone == ZoneBottom || zone == ZoneBottomLeft || zone == ZoneBottomRight;
        if (movesLeft)
            left += dx;
        if (movesRight)
            right += dx;
        if (movesTop)
            top += dy;
        if (movesBottom)
            bottom += dy;
        // The clamped edge holds the stored point, so that the edge follows the pointer
        // again only once the pointer comes back to it.
        const QPoint origin = target->isWindow() || !target->parentWidget()
            ? QPoint()
            : target->parentWidget()->mapToGlobal(QPoint());
        int lastX = point.x(), lastY = point.y();
        // With a minimum of 200, edges at 100 and 350 and the left one dragged by 70, the width
        // would be 180, so left becomes 150 and lastX 150. A pointer then moving from 170 to 160
        // gives 10, which is clamped to 150 again; at 148 the edge follows. If neither side is
        // dragged, a target that is too narrow grows to the right.
        if (right - left < m_nMinWidth) {
            if (movesLeft)
                left = right - m_nMinWidth;
            else
                right = left + m_nMinWidth;
            lastX = origin.x() + (movesLeft ? left : right);
        }
        if (bottom - top < m_nMinHeight) {
            if (movesTop)
                top = bottom - m_nMinHeight;
            else
                bottom = top + m_nMinHeight;
            lastY = origin.y() + (movesTop ? top : bottom);
        }
        m_ptLast = QPoint(lastX, lastY);
        target->setGeometry(DrawingTools::RectLTRB(left, top, right, bottom));
    }
    // The cursor shows the drag while the pointer stays over the dragged kind of zone.
    const int under = ZoneAt(x, y);
    const bool vertical = m_nDragZone == ZoneTop || m_nDragZone == ZoneBottom;
    const bool horizontal = m_nDragZone == ZoneLeft || m_nDragZone == ZoneRight;
    const bool falling = m_nDragZone == ZoneTopLeft || m_nDragZone == ZoneBottomRight;
    const bool rising = m_nDragZone == ZoneTopRight || m_nDragZone == ZoneBottomLeft;
    if ((vertical && (under == ZoneTop || under == ZoneBottom))
        || (horizontal && (under == ZoneLeft || under == ZoneRight))
        || (falling && (under == ZoneTopLeft || under == ZoneBottomRight))
        || (rising && (under == ZoneTopRight || under == ZoneBottomLeft)))
        SetZoneCursor(under, owner);
    return 1;
}
