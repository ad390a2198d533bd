#include "SkinBitmaps.h"

#include <QPainter>

namespace {
// The Today rows' buttons: 8 images of 16 x 16 on magenta (transparent). 0 group
// mark-read, 1 group delete, 2 and 3 the same hot; 4 entry mark-read, 5 entry delete,
// 6 and 7 the same hot. Mark-read is a tick, delete a cross.
constexpr int Size = 16;
constexpr int Count = 8;

QImage DrawTodayButtons()
{
    QImage image = SkinStrip(Count, Size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < Count; ++i) {
        const int x = i * Size;
        const bool hot = (i % 4) >= 2;
        const bool markRead = i % 2 == 0;
        p.setPen(QColor(120, 130, 150));
        p.setBrush(hot ? QColor(255, 230, 160) : QColor(235, 238, 245));
        p.drawRoundedRect(QRectF(x + 1.5, 1.5, 13, 13), 3, 3);
        p.setPen(QPen(markRead ? QColor(30, 120, 30) : QColor(170, 30, 30), 2));
        if (markRead) {
            p.drawPolyline(
                QPolygonF({ QPointF(x + 4, 8), QPointF(x + 7, 11), QPointF(x + 12, 5) }));
        } else {
            p.drawLine(QPointF(x + 5, 5), QPointF(x + 11, 11));
            p.drawLine(QPointF(x + 11, 5), QPointF(x + 5, 11));
        }
    }
    p.end();
    return SkinKeyed(image);
}

const SkinBitmapRegistration Registration(191, DrawTodayButtons);
}
