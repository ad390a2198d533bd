#include "SkinBitmaps.h"

#include <QPainter>

namespace {
// The images of the episode list's context menus: 16 images of 16 x 16 on magenta
// (transparent), soft squares in a range of blues; image 14 is the check mark.
constexpr int Size = 16;
constexpr int Count = 16;

QImage DrawMenuImages()
{
    QImage image(Size * Count, Size, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < Count; ++i) {
        const int x = i * Size;
        if (i == 14) {
            p.setPen(QPen(QColor(20, 40, 120), 2));
            p.drawPolyline(
                QPolygonF({ QPointF(x + 3, 8), QPointF(x + 6.5, 11.5), QPointF(x + 13, 4) }));
            continue;
        }
        p.setPen(QColor(60, 80, 140));
        p.setBrush(QColor::fromRgb(SkinBlend(0xBFD0F0, 0x5070C0, i, Count)));
        p.drawRoundedRect(QRectF(x + 3.5, 3.5, 9, 9), 2, 2);
    }
    return image;
}

const SkinBitmapRegistration Registration(6000, DrawMenuImages);
}
