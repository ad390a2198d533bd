/*
 * Converts colours, builds and tests rectangles, and paints one-pixel lines with solid fills
 * instead of a pen. No state is kept between calls, so a result depends on the arguments and the
 * painter alone. DrawLine paints level and upright runs as one rectangle and hands slanted ones to
 * SetPixel pixel by pixel.
 */
#include "controls/DrawingTools.h"

#include <QPaintDevice>
#include <QPainter>
#include <cstdlib>

namespace DrawingTools {

QColor ColorFromRef(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF RefFromColor(const QColor& colour)
{
    return RGBRef(colour.red(), colour.green(), colour.blue());
}

QRect RectLTRB(int left, int top, int right, int bottom)
{
    return QRect(left, top, qMax(0, right - left), qMax(0, bottom - top));
}

bool IsAllZero(const QRect& rect)
{
    return rect.x() == 0 && rect.y() == 0 && rect.width() == 0 && rect.height() == 0;
}

QRect ClipBox(QPainter* painter)
{
    // Without a painter or a device the result is a default QRect, for which IsAllZero is true.
    if (!painter)
        return QRect();
    if (painter->hasClipping())
        return painter->clipBoundingRect().toAlignedRect();
    const QPaintDevice* device = painter->device();
    if (!device)
        return QRect();
    const QRect deviceRect(0, 0, device->width(), device->height());
    // With a painter scaled by 2, a device 200 pixels wide comes back as 100 logical units.
    return painter->worldTransform().inverted().mapRect(deviceRect);
}

void SetPixel(QPainter* painter, int x, int y, const QColor& colour)
{
    painter->fillRect(QRect(x, y, 1, 1), colour);
}

void DrawLine(QPainter* painter, QPoint from, QPoint to, const QColor& colour)
{
    if (from == to)
        return;
    if (from.y() == to.y()) {
        const int step = to.x() > from.x() ? 1 : -1;
        // Leftwards from x 5 to x 2 the run starts at 3 and is 3 wide: pixels 3, 4 and 5.
        const int first = step > 0 ? from.x() : to.x() + 1;
        painter->fillRect(QRect(first, from.y(), std::abs(to.x() - from.x()), 1), colour);
        return;
    }
    if (from.x() == to.x()) {
        const int step = to.y() > from.y() ? 1 : -1;
        const int first = step > 0 ? from.y() : to.y() + 1;
        painter->fillRect(QRect(from.x(), first, 1, std::abs(to.y() - from.y())), colour);
        return;
    }
    // Bresenham, stopping before the end point.
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1;
    const int sy = from.y() < to.y() ? 1 : -1;
    // From (0,0) to (3,1) the error starts at 3 - 1 = 2 and the pixels set are (0,0), (1,0) and
    // (2,1).
    int error = dx + dy;
    int x = from.x();
    int y = from.y();
    while (x != to.x() || y != to.y()) {
        SetPixel(painter, x, y, colour);
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += sx;
        }
        if (doubled <= dx) {
            error += dx;
            y += sy;
        }
    }
}

} // namespace DrawingTools
