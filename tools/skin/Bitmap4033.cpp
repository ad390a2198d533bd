#include "SkinBitmaps.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
// The wizards' header picture: 48 x 48 on the header's white, drawn unscaled at its left
// (the header lines start 25 pixels after it). A round orange badge with a microphone and
// the broadcast arcs on both sides: subscribing to a podcast.
constexpr int Size = 48;

QImage DrawWizardHeader()
{
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(SkinWhite);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient badge(0, 2, 0, Size - 2);
    badge.setColorAt(0, QColor(250, 170, 70));
    badge.setColorAt(1, QColor(200, 90, 20));
    p.setPen(QPen(QColor(150, 60, 10), 1.5));
    p.setBrush(badge);
    p.drawEllipse(QRectF(2.5, 2.5, Size - 5, Size - 5));

    // The microphone: head, holder and foot.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(19, 9, 10, 18), 5, 5);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(15, 14, 18, 18), 180 * 16, 180 * 16);
    p.drawLine(QPointF(24, 32), QPointF(24, 38));
    p.drawLine(QPointF(18, 38.5), QPointF(30, 38.5));

    // The arcs, two on each side.
    p.setPen(QPen(QColor(255, 240, 210), 2, Qt::SolidLine, Qt::RoundCap));
    for (const qreal radius : { 14.0, 19.0 }) {
        const QRectF around(24 - radius, 18 - radius, 2 * radius, 2 * radius);
        p.drawArc(around, 150 * 16, 60 * 16);
        p.drawArc(around, -30 * 16, 60 * 16);
    }
    return image;
}

const SkinBitmapRegistration Registration(4033, DrawWizardHeader);
}
