#include "SkinBitmaps.h"

#include <QPainter>

namespace {
// The action images: 16 images of 16 x 16 on magenta (transparent). The Today rows'
// action buttons show download (8), play (9), add to playlist (10) and add to download
// list (11), and the same while hot at 1 to 4: a button face with the action's sign, the
// hot face warm. Image 14 is the menus' check mark; the others are not shown.
constexpr int Size = 16;
constexpr int Count = 16;
constexpr int FirstHot = 1;
constexpr int FirstNormal = 8;
constexpr int CheckMark = 14;

enum class Action { Download, Play, AddToPlaylist, AddToDownloadList };

void DownArrow(QPainter& p, qreal x, qreal top, qreal width, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal middle = x + width / 2;
    p.drawRect(QRectF(middle - width / 6, top, width / 3, width / 2));
    p.drawPolygon(QPolygonF({ QPointF(x, top + width / 2), QPointF(x + width, top + width / 2),
        QPointF(middle, top + width) }));
}

void Plus(QPainter& p, qreal x, qreal y, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(x - 3, y - 1, 6, 2));
    p.drawRect(QRectF(x - 1, y - 3, 2, 6));
}

void DrawAction(QPainter& p, int x, Action action, bool hot)
{
    p.setPen(QColor(110, 120, 140));
    p.setBrush(hot ? QColor(255, 226, 150) : QColor(236, 240, 247));
    p.drawRoundedRect(QRectF(x + 0.5, 0.5, 15, 15), 3, 3);
    const QColor green(30, 130, 50);
    const QColor blue(40, 80, 170);
    switch (action) {
    case Action::Download:
        DownArrow(p, x + 3, 2, 10, green);
        p.setBrush(green);
        p.drawRect(QRectF(x + 3, 12.5, 10, 1.5));
        break;
    case Action::Play:
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(QPolygonF({ QPointF(x + 5, 3), QPointF(x + 13, 8), QPointF(x + 5, 13) }));
        break;
    case Action::AddToPlaylist:
        // A note with a plus.
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(QRectF(x + 2.5, 9.5, 4.5, 3.5));
        p.drawRect(QRectF(x + 5.5, 3, 1.5, 8));
        p.drawRect(QRectF(x + 5.5, 3, 4, 1.5));
        Plus(p, x + 11.5, 10.5, green);
        break;
    case Action::AddToDownloadList:
        // The list's lines with a small download arrow.
        p.setPen(QPen(QColor(90, 100, 120), 1.5));
        for (qreal y : { 4.0, 7.5, 11.0 })
            p.drawLine(QPointF(x + 3, y), QPointF(x + 8, y));
        DownArrow(p, x + 8.5, 3, 5.5, green);
        Plus(p, x + 11.5, 12, green);
        break;
    }
}

QImage DrawActionImages()
{
    QImage image = SkinStrip(Count, Size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const Action actions[]
        = { Action::Download, Action::Play, Action::AddToPlaylist, Action::AddToDownloadList };
    for (int i = 0; i < 4; ++i) {
        DrawAction(p, (FirstHot + i) * Size, actions[i], true);
        DrawAction(p, (FirstNormal + i) * Size, actions[i], false);
    }
    const int x = CheckMark * Size;
    p.setPen(QPen(QColor(20, 40, 120), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({ QPointF(x + 3, 8), QPointF(x + 6.5, 11.5), QPointF(x + 13, 4) }));
    p.end();
    return SkinKeyed(image);
}

const SkinBitmapRegistration Registration(6000, DrawActionImages);
}
