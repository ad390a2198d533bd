#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QColor>
#include <QPoint>
#include <QRect>

class QPainter;

// Small drawing helpers the owner-drawn controls share. Rectangles given as left, top,
// right, bottom leave the right column and the bottom row out, and lines leave their end
// pixel out, as the controls' drawing code expects.
namespace DrawingTools {
LUMVIOBASE_EXPORT QColor ColorFromRef(COLORREF colour);
LUMVIOBASE_EXPORT COLORREF RefFromColor(const QColor& colour);
// The rectangle from (left, top) up to, not including, (right, bottom); an inverted one
// becomes empty.
LUMVIOBASE_EXPORT QRect RectLTRB(int left, int top, int right, int bottom);
inline int Right(const QRect& rect)
{
    return rect.x() + rect.width();
}
inline int Bottom(const QRect& rect)
{
    return rect.y() + rect.height();
}
// True when left, top, right and bottom are all 0.
LUMVIOBASE_EXPORT bool IsAllZero(const QRect& rect);
// What the painter may draw on, in its logical coordinates: its clip when it clips,
// else its whole device.
LUMVIOBASE_EXPORT QRect ClipBox(QPainter* painter);
LUMVIOBASE_EXPORT void SetPixel(QPainter* painter, int x, int y, const QColor& colour);
// A one-pixel line from one point towards the other, the end pixel left out.
LUMVIOBASE_EXPORT void DrawLine(QPainter* painter, QPoint from, QPoint to, const QColor& colour);
}
