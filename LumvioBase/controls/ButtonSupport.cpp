/*
 * Stateless helpers for drawing buttons, classifying their key and focus events, and reading a
 * widget's global rectangle and palette colours. The image and focus-frame drawing and the key
 * tests accept null pointers, so callers need not check first.
 */
#include "controls/ButtonSupport.h"

#include "controls/DrawingTools.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace ButtonSupport {

void DrawImage(QPainter* dc, const QList<QPixmap>* imageList, int index, QPoint at, QSize size)
{
    if (!dc || !imageList || index < 0 || index >= imageList->size())
        return;
    const QPixmap& image = imageList->at(index);
    // Clipping to the image means it is never stretched: a 16x16 image asked for at 20x20 is drawn
    // at 16x16. A null image gives an empty rectangle and stops below.
    const QRect source = QRect(QPoint(0, 0), size) & QRect(QPoint(0, 0), image.size());
    if (source.isEmpty())
        return;
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawPixmap(QRect(at, source.size()), image, source);
    dc->restore();
}

void DrawStripes(QPainter* dc, const QRect& rect, const QList<COLORREF>& colours)
{
    const int right = DrawingTools::Right(rect);
    for (int i = 0; i < colours.size(); ++i)
        DrawingTools::DrawLine(
            dc, QPoint(rect.x(), i), QPoint(right, i), DrawingTools::ColorFromRef(colours[i]));
}

void DrawFocusFrame(QPainter* dc, const QRect& rect)
{
    if (!dc || rect.width() < 2 || rect.height() < 2)
        return;
    const QColor colour(Qt::black);
    const int right = DrawingTools::Right(rect) - 1;
    const int bottom = DrawingTools::Bottom(rect) - 1;
    // Opposite edges start from the same coordinate, so their dots line up; the step of two leaves
    // the gaps.
    for (int x = rect.x(); x <= right; x += 2) {
        DrawingTools::SetPixel(dc, x, rect.y(), colour);
        DrawingTools::SetPixel(dc, x, bottom, colour);
    }
    for (int y = rect.y(); y <= bottom; y += 2) {
        DrawingTools::SetPixel(dc, rect.x(), y, colour);
        DrawingTools::SetPixel(dc, right, y, colour);
    }
}

bool IsClickKey(const QKeyEvent* event)
{
    // Repeats from a held key are refused, so holding Space counts as one press.
    if (!event || event->isAutoRepeat())
        return false;
    const int key = event->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsDropDownKey(const QKeyEvent* event)
{
    if (!event || event->isAutoRepeat())
        return false;
    if (event->key() == Qt::Key_F4)
        return true;
    // Only the Alt bit is tested, so Alt+Shift+Down also matches.
    return event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
}

bool IsKeyboardFocus(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
}

QRect GlobalRect(const QWidget* widget)
{
    if (!widget)
        return QRect();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

COLORREF SystemColor(const QWidget* widget, QPalette::ColorRole role)
{
    // Without a widget, the colour comes from a default-constructed palette.
    const QPalette palette = widget ? widget->palette() : QPalette();
    return DrawingTools::RefFromColor(palette.color(role));
}

}
