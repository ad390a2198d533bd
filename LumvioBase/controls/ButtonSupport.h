#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

class QKeyEvent;
class QPainter;
class QWidget;

// What the skinned buttons share: images drawn from an image list, the keys that press
// them, the focus frame and the screen rectangle they report.
namespace ButtonSupport {
// Draws the image of the list at the point, at most the size given, pixel for pixel (no
// smoothing); nothing without a list or for an index outside it.
LUMVIOBASE_EXPORT void DrawImage(
    QPainter* dc, const QList<QPixmap>* imageList, int index, QPoint at, QSize size);
// Background stripes: one line of each colour from the rectangle's top row down; rows
// below the last colour are left alone.
LUMVIOBASE_EXPORT void DrawStripes(QPainter* dc, const QRect& rect, const QList<COLORREF>& colours);
// A dotted frame of single logical pixels just inside the rectangle.
LUMVIOBASE_EXPORT void DrawFocusFrame(QPainter* dc, const QRect& rect);
// Space and Enter act as a click on the main part.
LUMVIOBASE_EXPORT bool IsClickKey(const QKeyEvent* event);
// Alt+Down and F4 press the drop-down part.
LUMVIOBASE_EXPORT bool IsDropDownKey(const QKeyEvent* event);
// True when the focus came from the keyboard, the only time a focus frame is drawn.
LUMVIOBASE_EXPORT bool IsKeyboardFocus(Qt::FocusReason reason);
// The widget's rectangle in global logical coordinates.
LUMVIOBASE_EXPORT QRect GlobalRect(const QWidget* widget);
// A system colour of the widget's palette as a COLORREF.
LUMVIOBASE_EXPORT COLORREF SystemColor(const QWidget* widget, QPalette::ColorRole role);
}
