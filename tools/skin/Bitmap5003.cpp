#include "SkinBitmaps.h"

#include <QPainter>

namespace {
// The subscription tree's icons: 26 images of 16 x 16 on magenta (transparent), indexed
// as the tree items give them: folders and bins in yellow and grey, feeds in orange,
// playlists in green, the others in blue; the image of "Finished Downloads" (6) is a
// downward arrow.
constexpr int Size = 16;
constexpr int Count = 26;

void Folder(QPainter& p, int x, QColor fill)
{
    p.setPen(fill.darker(160));
    p.setBrush(fill);
    p.drawRect(QRectF(x + 1.5, 4.5, 13, 9));
    p.drawRect(QRectF(x + 1.5, 2.5, 5, 2));
}

void Feed(QPainter& p, int x, QColor fill)
{
    p.setPen(fill.darker(160));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(x + 2.5, 2.5, 11, 11), 2, 2);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawArc(QRectF(x + 1, 7, 10, 10), 0, 90 * 16);
    p.drawPoint(QPointF(x + 5, 11));
}

QImage DrawTreeIcons()
{
    QImage image(Size * Count, Size, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    QPainter p(&image);
    for (int i = 0; i < Count; ++i) {
        const int x = i * Size;
        if (i == 6) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 140, 40));
            p.drawPolygon(QPolygonF({ QPointF(x + 3, 6), QPointF(x + 13, 6), QPointF(x + 8, 13) }));
            p.drawRect(QRectF(x + 6, 2, 4, 4));
        } else if (i <= 5) {
            Folder(p, x, i == 2 ? QColor(170, 170, 170) : QColor(240, 200, 80));
        } else if (i >= 17 && i <= 20) {
            Folder(p, x, QColor(90, 180, 90));
        } else if (i >= 7 && i <= 12) {
            Feed(p, x, QColor::fromRgb(SkinBlend(0xF0A040, 0xC05010, i - 7, 6)));
        } else {
            Feed(p, x, QColor::fromRgb(SkinBlend(0x80A0E0, 0x3050A0, i - 13, Count - 13)));
        }
    }
    return image;
}

const SkinBitmapRegistration Registration(5003, DrawTreeIcons);
}
