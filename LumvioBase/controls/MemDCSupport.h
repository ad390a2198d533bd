#pragma once

#include <QImage>
#include <QRect>

class QPainter;

// What the memory painters need to know of their target.
namespace MemDCSupport {
// True when the painter draws on a printer or into a PDF file.
bool IsPrinting(QPainter* painter);
// The target's pixels under the logical rectangle, for targets that keep pixels (pictures
// and pixmaps); a null picture otherwise.
QImage ReadPixels(QPainter* painter, const QRect& rect);
}
