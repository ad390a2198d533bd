// Treats arbitrary bytes as a bitmap file and works on it the way the controls do: load,
// save, load what was saved (which must give the same picture), and draw it by every draw
// type and with a transparent colour.
#include "controls/CRavlinDib.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    CRavlinDib dib;
    if (!dib.Load(&input))
        return 0;

    QByteArray saved;
    QBuffer output(&saved);
    output.open(QIODevice::WriteOnly);
    if (!dib.Save(&output))
        std::abort();
    QBuffer again(&saved);
    again.open(QIODevice::ReadOnly);
    CRavlinDib reloaded;
    if (!reloaded.Load(&again) || reloaded.GetBitmap() != dib.GetBitmap())
        std::abort();

    QImage target(24, 24, QImage::Format_RGB32);
    target.fill(Qt::gray);
    QPainter painter(&target);
    for (const int type : { DIB_DRAW_NORMAL, DIB_DRAW_TILED, DIB_DRAW_STRETCHED }) {
        dib.SetType(type);
        dib.Draw(&painter, QRect(1, 1, 22, 22), QRect(0, 0, 5, 3));
        dib.Draw(&painter, QRect(), QRect());
    }
    dib.DrawTransparent(&painter, CLR_SKIN_MAGENTA, QRect(0, 0, 0, 0), QRect(0, 0, 0, 0));
    dib.DrawTransparent(&painter, CLR_SKIN_WHITE, QRect(3, 3, 10, 10), QRect(1, 1, 4, 4));
    return 0;
}
