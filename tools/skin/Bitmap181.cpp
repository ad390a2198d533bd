#include "SkinBitmaps.h"

#include <QPainter>

namespace {
// The playlist's mark in the list's lower right corner: a 40 x 205 area on white
// (transparent) with a faint column of level bars over a note, to sit on the black list.
// Drawn without smoothing, so that no pixel blends with the white key.
QImage DrawPlaylistMark()
{
    QImage image = SkinCanvas(40, 205, SkinWhite);
    QPainter p(&image);
    constexpr int Bars = 14;
    for (int i = 0; i < Bars; ++i) {
        const int y = 8 + i * 10;
        const int width = 10 + (i * 7) % 19;
        p.fillRect(QRect(38 - width, y, width, 6), QColor(SkinBlend(0x1C1C1C, 0x30343C, i, Bars)));
    }
    // A note below the bars.
    const QColor note(0x34, 0x38, 0x40);
    p.setPen(Qt::NoPen);
    p.setBrush(note);
    p.drawEllipse(QRect(10, 183, 12, 9));
    p.fillRect(QRect(20, 158, 3, 30), note);
    p.fillRect(QRect(20, 158, 12, 3), note);
    return image;
}

const SkinBitmapRegistration Registration(181, DrawPlaylistMark);
}
