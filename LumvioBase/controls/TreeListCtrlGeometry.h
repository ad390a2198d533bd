#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

// Rectangles of the tree-list control are kept as left, top, right and bottom with the
// right and bottom edges outside, as the layout rules count them; these turn them into
// QRects and back, and draw the one-pixel lines the control is made of.
namespace TreeListGeometry {

inline QRect MakeRect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}
inline int Right(const QRect& rect)
{
    return rect.x() + rect.width();
}
inline int Bottom(const QRect& rect)
{
    return rect.y() + rect.height();
}
// A vertical line from top to bottom, bottom left out.
inline void VLine(QPainter* painter, int x, int top, int bottom, QRgb colour)
{
    if (bottom > top)
        painter->fillRect(QRect(x, top, 1, bottom - top), QColor(colour));
}
// A horizontal line from left to right, right left out.
inline void HLine(QPainter* painter, int y, int left, int right, QRgb colour)
{
    if (right > left)
        painter->fillRect(QRect(left, y, right - left, 1), QColor(colour));
}

// The width of a text as drawn: "&&" shows one "&", a single "&" marks a mnemonic.
inline int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return metrics.horizontalAdvance(text);
    return metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, text).width();
}

// Qt's flags for an alignment of 0 (left), 1 (centre) or 2 (right).
inline int AlignmentFlags(int alignment)
{
    switch (alignment & 0x3) {
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// One line of text at the top of the rectangle, cut with an ellipsis when it is wider.
inline void DrawLine(
    QPainter* painter, const QRect& rect, int alignment, const QString& text, int width = -1)
{
    if (rect.width() <= 0 || text.isEmpty())
        return;
    const QFontMetrics metrics = painter->fontMetrics();
    if (width < 0)
        width = TextWidth(metrics, text);
    const int flags
        = AlignmentFlags(alignment) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (width <= rect.width()) {
        painter->drawText(rect, flags, text);
        return;
    }
    painter->drawText(
        rect, flags, metrics.elidedText(text, Qt::ElideRight, rect.width(), Qt::TextShowMnemonic));
}

} // namespace TreeListGeometry
