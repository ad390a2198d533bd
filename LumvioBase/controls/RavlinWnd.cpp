/*
 * Shapes a window's outline and draws its frame from lists that are filled beforehand. Frame
 * points describe the outline, which UpdateWndRegion turns into a region. For drawing, AddCorner
 * and AddBorder return indexes that AddDrawingPoint then refers to, and DrawFrame walks the
 * resulting contour. The object owns the entries of all four lists, and the Reset methods free
 * them. m_csLock covers the region, the closing flag and a running DrawFrame.
 */
#include "controls/RavlinWnd.h"

#include "controls/DrawingTools.h"

#include <QMutexLocker>
#include <QPainter>

RavlinWnd::RavlinWnd() = default;

RavlinWnd::~RavlinWnd()
{
    QMutexLocker locker(&m_csLock);
    // Set under the lock, where UpdateWndRegion and DrawFrame test it too, so neither begins work
    // on lists that are being freed.
    m_bClosing = 1;
    // The Reset methods take no lock themselves, so they can be called while it is held here.
    ResetDrawingPoints();
    ResetFramePoints();
    ResetDrawingTools();
}

// Stores a corner and an offset instead of a fixed position, so the same points fit any window
// size. The order of the calls is the order of the polygon's vertices.
void RavlinWnd::DefineFramePoints(
    QPoint offset, CornerType anchor, CornerType bevelCorner, int bevelSize)
{
    auto* point = new FramePoint;
    point->nOffsetX = offset.x();
    point->nOffsetY = offset.y();
    point->nAnchorCorner = anchor;
    point->nBevelCorner = bevelCorner;
    point->nBevelSize = bevelSize;
    m_aFramePoints.append(point);
}

void RavlinWnd::ResetFramePoints()
{
    qDeleteAll(m_aFramePoints);
    m_aFramePoints.clear();
}

// Turns each frame point into one vertex, or into two when it has a bevel. The pair is ordered for
// points that run anticlockwise on screen, such as top left, bottom left, bottom right, top right.
// Points defined clockwise need reversed set, otherwise the outline crosses itself at the bevels;
// the flag swaps only the pairs, not the points.
QPolygon RavlinWnd::BuildFramePolygon(const QRect& rect, int reversed) const
{
    const int left = rect.x();
    const int top = rect.y();
    const int right = DrawingTools::Right(rect);
    const int bottom = DrawingTools::Bottom(rect);
    QPolygon polygon;
    for (const FramePoint* frame : m_aFramePoints) {
        QPoint at(left, top);
        switch (frame->nAnchorCorner) {
        case TopRight:
            at = QPoint(right, top);
            break;
        case BottomLeft:
            at = QPoint(left, bottom);
            break;
        case BottomRight:
            at = QPoint(right, bottom);
            break;
        default:
            break;
        }
        const int x = at.x() + frame->nOffsetX;
        const int y = at.y() + frame->nOffsetY;
        const int s = frame->nBevelSize;
        if (s == 0) {
            polygon << QPoint(x, y);
            continue;
        }
        QPoint first;
        QPoint second;
        switch (frame->nBevelCorner) {
        case TopLeft:
            // With the point at (0, 0) and s = 5, the corner is cut from (5, 0) to (0, 5).
            first = QPoint(x + s, y);
            second = QPoint(x, y + s);
            break;
        case TopRight:
            first = QPoint(x, y + s);
            second = QPoint(x - s, y);
            break;
        case BottomLeft:
            first = QPoint(x, y - s);
            second = QPoint(x + s, y);
            break;
        case BottomRight:
            first = QPoint(x - s, y);
            second = QPoint(x, y - s);
            break;
        default:
            // A bevel size with none of the four corners adds no vertex at all.
            continue;
        }
        if (reversed)
            polygon << second << first;
        else
            polygon << first << second;
    }
    return polygon;
}

// Returns the new region only when it differs from the last one, and null when it is unchanged or
// the object is closing. The pointer refers to the member, so the next update or DetachRegion
// changes what it shows.
QRegion* RavlinWnd::UpdateWndRegion(QRect rect, int reversed)
{
    QMutexLocker locker(&m_csLock);
    if (m_bClosing)
        return nullptr;
    const QRegion region(BuildFramePolygon(rect, reversed), Qt::WindingFill);
    // The first outline is compared with a square of the initial size, as no earlier region
    // exists.
    if (!m_bRegionMade) {
        m_rgnWnd = QRegion(0, 0, RAVLIN_INITIAL_REGION_SIZE, RAVLIN_INITIAL_REGION_SIZE);
        m_bRegionMade = true;
    }
    if (region == m_rgnWnd)
        return nullptr;
    m_rgnWnd = region;
    return &m_rgnWnd;
}

// Hands out a copy and forgets the region, so the next UpdateWndRegion starts again from the
// initial square.
QRegion RavlinWnd::DetachRegion()
{
    QMutexLocker locker(&m_csLock);
    const QRegion region = m_rgnWnd;
    m_rgnWnd = QRegion();
    m_bRegionMade = false;
    return region;
}

void RavlinWnd::GetWndRegion(QRegion* region, const QRect& rect, int reversed)
{
    const QRegion* updated = UpdateWndRegion(rect, reversed);
    // The caller's region stays as it was when there is nothing new.
    if (region && updated)
        *region = *updated;
}

// The pattern is a list of columns, each holding its pixels from top to bottom. The returned index
// stays valid until ResetDrawingTools.
int RavlinWnd::AddCorner(QList<QList<COLORREF>> pattern, QSize size, int cornerType)
{
    auto* corner = new Corner;
    corner->aPattern = std::move(pattern);
    corner->nWidth = size.width();
    corner->nHeight = size.height();
    corner->nCornerType = cornerType;
    m_aCorners.append(corner);
    return int(m_aCorners.size() - 1);
}

// Takes one colour for each line of the border, beginning with the line on the contour itself.
int RavlinWnd::AddBorder(QList<COLORREF> colors, int width)
{
    auto* border = new Border;
    border->aColors = std::move(colors);
    border->nWidth = width;
    m_aBorders.append(border);
    return int(m_aBorders.size() - 1);
}

void RavlinWnd::AddDrawingPoint(QPoint point, int borderIndex, int borderType, int cornerIndex)
{
    auto* drawing = new __DrawingPoint;
    drawing->x = point.x();
    drawing->y = point.y();
    drawing->nBorderIndex = borderIndex;
    drawing->nBorderType = borderType;
    drawing->nCornerIndex = cornerIndex;
    m_aDrawingPoints.append(drawing);
}

void RavlinWnd::ResetDrawingPoints()
{
    qDeleteAll(m_aDrawingPoints);
    m_aDrawingPoints.clear();
}

void RavlinWnd::ResetDrawingTools()
{
    qDeleteAll(m_aCorners);
    m_aCorners.clear();
    qDeleteAll(m_aBorders);
    m_aBorders.clear();
}

void RavlinWnd::InitializeColors(double first, double second, COLORREF transparent)
{
    m_dFirst = first;
    m_dSecond = second;
    m_clrDefaultTransparent = transparent;
}

void RavlinWnd::DrawFrame(QPainter* dc, const QRect& fill, const QRect& hole,
    const QList<__DrawingPoint*>* points, COLORREF background, COLORREF transparent)
{
    QMutexLocker locker(&m_csLock);
    if (m_bClosing || !dc)
        return;
    // Zero means "not given" for both colours and selects the stored default.
    if (background == 0)
        background = m_clrDefaultBackground;
    if (transparent == 0)
        transparent = m_clrDefaultTransparent;
    const QColor fillColor = DrawingTools::ColorFromRef(background);
    if (hole.isEmpty()) {
        dc->fillRect(fill, fillColor);
    } else {
        dc->save();
        // Intersecting keeps any clip the caller has set. The restore below ends the cut-out, so
        // borders and corners may be drawn over the hole.
        dc->setClipRegion(QRegion(fill) - QRegion(hole), Qt::IntersectClip);
        dc->fillRect(fill, fillColor);
        dc->restore();
    }

    const QList<__DrawingPoint*>& contour = points ? *points : m_aDrawingPoints;
    const qsizetype count = contour.size();
    for (qsizetype i = 0; i < count; ++i) {
        const __DrawingPoint* point = contour[i];
        if (!point)
            continue;
        const int border = point->nBorderIndex;
        if (border >= 0 && border < m_aBorders.size() && m_aBorders[border]) {
            // A line runs to the next point, and from the last one back to the first unless the
            // contour is open or has a single point. A null next point means no line.
            const __DrawingPoint* end = i + 1 < count ? contour[i + 1]
                : (count > 1 && !m_bOpenContour)      ? contour[0]
                                                      : nullptr;
            if (end)
                DrawBorder(dc, *point, *end, *m_aBorders[border]);
        }
        // Drawn after the point's own line, so the corner's pixels cover the start of it.
        const int corner = point->nCornerIndex;
        if (corner >= 0 && corner < m_aCorners.size() && m_aCorners[corner])
            DrawCorner(dc, *point, *m_aCorners[corner], transparent);
    }
}

void RavlinWnd::DrawBorder(
    QPainter* dc, const __DrawingPoint& from, const __DrawingPoint& to, const Border& border) const
{
    // Draws parallel lines, each moved one pixel further in the direction of the border type.
    // Downward with width 3 from y = 10 gives rows 10, 11 and 12. The smaller of width and number
    // of colours sets how many there are; with an unlisted type they all fall on the same place.
    for (int m = 0; m < border.nWidth && m < border.aColors.size(); ++m) {
        QPoint shift;
        switch (from.nBorderType) {
        case Downward:
            shift = QPoint(0, m);
            break;
        case Rightward:
            shift = QPoint(m, 0);
            break;
        case Upward:
            shift = QPoint(0, -m);
            break;
        case Leftward:
            shift = QPoint(-m, 0);
            break;
        default:
            break;
        }
        DrawingTools::DrawLine(dc, QPoint(from.x, from.y) + shift, QPoint(to.x, to.y) + shift,
            DrawingTools::ColorFromRef(border.aColors[m]));
    }
}

void RavlinWnd::DrawCorner(
    QPainter* dc, const __DrawingPoint& at, const Corner& corner, COLORREF transparent) const
{
    // The point marks the pattern's outermost pixel, so the origin moves back by the size less
    // one. A top right corner 4 wide at x = 99 starts at 96 and fills columns 96 to 99.
    int originX = at.x;
    int originY = at.y;
    switch (corner.nCornerType) {
    case TopLeft:
    case RAVLIN_CORNER_DRAWN_AS_TOP_LEFT:
        break;
    case TopRight:
        originX = at.x - corner.nWidth + 1;
        break;
    case BottomLeft:
        originY = at.y - corner.nHeight + 1;
        break;
    case BottomRight:
        originX = at.x - corner.nWidth + 1;
        originY = at.y - corner.nHeight + 1;
        break;
    default:
        return;
    }
    for (int c = 0; c < corner.nWidth && c < corner.aPattern.size(); ++c) {
        const QList<COLORREF>& column = corner.aPattern[c];
        for (int r = 0; r < corner.nHeight && r < column.size(); ++r) {
            // Skipped pixels keep what is already there, which lets a pattern have a rounded or
            // ragged edge.
            if (column[r] == transparent)
                continue;
            DrawingTools::SetPixel(
                dc, originX + c, originY + r, DrawingTools::ColorFromRef(column[r]));
        }
    }
}
