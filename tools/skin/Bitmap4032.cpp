#include "SkinBitmaps.h"

#include <QPainter>

namespace {
// The Display page's picture beside the system tray text, 32 x 32 on a transparent
// background: a small window with an arrow down into the tray corner of a task bar, where
// the program's orange sign waits beside a clock.
constexpr int Size = 32;

QImage DrawTrayPicture()
{
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The window.
    p.setPen(QColor(60, 70, 90));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 16, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 100, 180));
    p.drawRect(QRectF(2, 2, 15.5, 3));

    // The arrow from the window into the tray.
    p.setBrush(QColor(30, 130, 50));
    p.drawRect(QRectF(20, 5, 3, 10));
    p.drawPolygon(QPolygonF({ QPointF(16.5, 14), QPointF(26.5, 14), QPointF(21.5, 20) }));

    // The task bar and its tray.
    p.setPen(QColor(40, 50, 70));
    p.setBrush(QColor(90, 110, 150));
    p.drawRect(QRectF(0.5, 22.5, 31, 9));
    p.setBrush(QColor(200, 210, 225));
    p.drawRect(QRectF(14.5, 23.5, 16, 7));
    p.setPen(QColor(150, 60, 10));
    p.setBrush(QColor(240, 140, 40));
    p.drawEllipse(QRectF(16, 24.5, 5, 5));
    p.setPen(QColor(40, 50, 70));
    for (qreal x : { 23.5, 25.5, 27.5 })
        p.drawLine(QPointF(x, 25.5), QPointF(x, 28.5));
    return image;
}

const SkinBitmapRegistration Registration(4032, DrawTrayPicture);
}
