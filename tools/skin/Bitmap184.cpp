#include "SkinBitmaps.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// The volume pictures, 16 x 16 on transparent: 0 speaker at full volume, 1 the knob
// (also the position bar's thumb), 2 small speaker, 3 muted speaker, 4 speaker without
// waves, 5 medium, 6 low and 7 very low volume.
constexpr int Size = 16;
const QColor Body(60, 60, 60);

void Speaker(QPainter& p, int index, double scale = 1.0, QPointF shift = {})
{
    p.save();
    p.translate(index * Size + shift.x(), shift.y());
    p.scale(scale, scale);
    QPainterPath speaker;
    speaker.moveTo(2, 6);
    speaker.lineTo(5, 6);
    speaker.lineTo(9, 2);
    speaker.lineTo(9, 14);
    speaker.lineTo(5, 10);
    speaker.lineTo(2, 10);
    speaker.closeSubpath();
    p.fillPath(speaker, Body);
    p.restore();
}

// Waves right of the speaker, the innermost first.
void Waves(QPainter& p, int index, int count)
{
    p.save();
    p.translate(index * Size, 0);
    p.setPen(QPen(Body, 1.4));
    p.setBrush(Qt::NoBrush);
    const QRectF arcs[] = { QRectF(7, 5, 4, 6), QRectF(7, 3.5, 6.5, 9), QRectF(7, 2, 9, 12) };
    for (int i = 0; i < count; ++i)
        p.drawArc(arcs[i], -60 * 16, 120 * 16);
    p.restore();
}

QImage DrawVolumeImages()
{
    QImage image = SkinStrip(8, Size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Speaker(p, 0);
    Waves(p, 0, 3);
    // The knob: a light rounded block with a dark edge and a grip line.
    p.setPen(QColor(70, 70, 70));
    p.setBrush(QColor(225, 225, 225));
    p.drawRoundedRect(QRectF(Size + 3.5, 1.5, 9, 12), 3, 3);
    p.setPen(QColor(150, 150, 150));
    p.drawLine(QPointF(Size + 8, 4.5), QPointF(Size + 8, 10.5));
    Speaker(p, 2, 0.75, QPointF(3, 2));
    Speaker(p, 3);
    p.setPen(QPen(QColor(200, 20, 20), 1.6));
    p.drawLine(QPointF(3 * Size + 11, 5), QPointF(3 * Size + 15, 11));
    p.drawLine(QPointF(3 * Size + 15, 5), QPointF(3 * Size + 11, 11));
    Speaker(p, 4);
    for (int index : { 5, 6, 7 }) {
        Speaker(p, index);
        Waves(p, index, 7 - index);
    }
    return image;
}

const SkinBitmapRegistration Registration(184, DrawVolumeImages);
}
