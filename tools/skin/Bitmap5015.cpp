#include "SkinBitmaps.h"

#include <QPainter>

#include <iterator>

namespace {
constexpr int Size = 17;
constexpr int CaptionSize = 16;

// The desk bar's small buttons, 17 pixels: 0-3 the modes Deskbar, Player, Column and Full,
// 4 close, 5 minimise, 6 the Deskbar mode as the current one, 7-9 Player, Column and Full
// when hot, 10 the main menu. They are the caption buttons' pictures in larger cells.
QImage DrawDeskbarButtons()
{
    // Each cell's picture from the caption buttons' strip, by the cell's index.
    constexpr int Sources[] = { 0, 1, 2, 3, 4, 5, 14, 15, 16, 17, 13 };
    const QImage caption = SkinCaptionButtons();
    QImage image = SkinStrip(int(std::size(Sources)), Size);
    QPainter p(&image);
    for (int cell = 0; cell < int(std::size(Sources)); ++cell)
        p.drawImage(QPoint(cell * Size, 0),
            caption.copy(Sources[cell] * CaptionSize, 0, CaptionSize, CaptionSize));
    return image;
}

const SkinBitmapRegistration Registration(5015, DrawDeskbarButtons);
}
