#include "SkinBitmaps.h"

#include <QPainter>
#include <QPolygonF>

namespace {
// The player's small pictures, 16 x 16 on transparent: 1 the desk-bar strip's play mark;
// the playlist panel's buttons: 5 and 6 the theatre (normal, hot), 7 and 8 "hide the
// list" while it shows, 9 and 10 "show the list" while it is hidden, 11 the list button
// disabled. The others are spare.
constexpr int Size = 16;

void Frame(QPainter& p, int index, QColor edge, QColor face)
{
    p.setPen(edge);
    p.setBrush(face);
    p.drawRect(QRectF(index * Size + 1.5, 2.5, 13, 11));
}

// The list button: a screen with the list's column on its right, filled or outlined.
void ListButton(QPainter& p, int index, QColor edge, bool listShown)
{
    Frame(p, index, edge, QColor(20, 20, 20));
    const QRectF column(index * Size + 10, 4, 3, 8);
    if (listShown)
        p.fillRect(column, edge);
    else {
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        p.drawRect(column.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// The theatre button: a screen with arrows out to its corners.
void TheatreButton(QPainter& p, int index, QColor edge)
{
    Frame(p, index, edge, QColor(20, 20, 20));
    const int x = index * Size;
    p.setPen(QPen(edge, 1));
    p.drawLine(QPointF(x + 4, 5), QPointF(x + 7, 7));
    p.drawLine(QPointF(x + 12, 5), QPointF(x + 9, 7));
    p.drawLine(QPointF(x + 4, 11), QPointF(x + 7, 9));
    p.drawLine(QPointF(x + 12, 11), QPointF(x + 9, 9));
}

QImage DrawPlayerImages()
{
    QImage image = SkinStrip(12, Size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 160, 35));
    p.drawPolygon(
        QPolygonF({ QPointF(Size + 4, 3), QPointF(Size + 13, 8), QPointF(Size + 4, 13) }));
    const QColor normal(170, 170, 170), hot(255, 255, 255), disabled(90, 90, 90);
    TheatreButton(p, 5, normal);
    TheatreButton(p, 6, hot);
    ListButton(p, 7, normal, true);
    ListButton(p, 8, hot, true);
    ListButton(p, 9, normal, false);
    ListButton(p, 10, hot, false);
    ListButton(p, 11, disabled, true);
    return image;
}

const SkinBitmapRegistration Registration(5023, DrawPlayerImages);
}
