#include "SkinBitmaps.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// The small icons of the episode lists and download rows: 22 images of 16 x 16 on magenta
// (transparent). 4 download stopped, 5 downloaded, 7 rating star, 18 the rating column's
// header star, 19 downloading, 20 added to the playlist at the end, 21 copied to the iPod
// at the end; the others are plain dots.
constexpr int Size = 16;
constexpr int Count = 22;

void Star(QPainter& p, QPointF centre, double outer, QColor fill)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? outer * 0.42 : outer;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    p.setPen(fill.darker(160));
    p.setBrush(fill);
    p.drawPath(star);
}

QImage DrawSmallIcons()
{
    QImage image(Size * Count, Size, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < Count; ++i) {
        const int x = i * Size;
        switch (i) {
        case 4: // stopped: two bars
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 120, 0));
            p.drawRect(QRectF(x + 4, 3, 3, 10));
            p.drawRect(QRectF(x + 9, 3, 3, 10));
            break;
        case 5: // downloaded: a tick in a green disc
            p.setPen(QColor(20, 110, 40));
            p.setBrush(QColor(60, 180, 80));
            p.drawEllipse(QPointF(x + 8, 8), 6.5, 6.5);
            p.setPen(QPen(Qt::white, 2));
            p.drawPolyline(
                QPolygonF({ QPointF(x + 4.5, 8), QPointF(x + 7, 10.5), QPointF(x + 11.5, 5.5) }));
            break;
        case 7:
        case 18:
            Star(p, QPointF(x + 8, 8.5), 7, i == 7 ? QColor(250, 200, 30) : QColor(255, 255, 255));
            break;
        case 19: // downloading: a blue arrow down
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 90, 200));
            p.drawPolygon(QPolygonF({ QPointF(x + 6, 2), QPointF(x + 10, 2), QPointF(x + 10, 8),
                QPointF(x + 13, 8), QPointF(x + 8, 14), QPointF(x + 3, 8), QPointF(x + 6, 8) }));
            break;
        case 20: // playlist: three lines and a note head
            p.setPen(QPen(QColor(60, 60, 60), 1.5));
            for (int line = 0; line < 3; ++line)
                p.drawLine(QPointF(x + 2, 4 + line * 3.5), QPointF(x + 9, 4 + line * 3.5));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 90, 200));
            p.drawEllipse(QPointF(x + 11.5, 12), 2.5, 2);
            p.drawRect(QRectF(x + 13, 3, 1.5, 9));
            break;
        case 21: // iPod: a rounded player with a wheel
            p.setPen(QColor(90, 90, 90));
            p.setBrush(QColor(235, 235, 235));
            p.drawRoundedRect(QRectF(x + 3.5, 1.5, 9, 13), 2, 2);
            p.setBrush(QColor(120, 160, 220));
            p.drawRect(QRectF(x + 5, 3, 6, 4));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x + 8, 10.5), 2.5, 2.5);
            break;
        default:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(150, 160, 180));
            p.drawEllipse(QPointF(x + 8, 8), 3, 3);
            break;
        }
    }
    return image;
}

const SkinBitmapRegistration Registration(141, DrawSmallIcons);
}
