#include "SkinBitmaps.h"

namespace {
// The desk-bar strip's background: column 12 holds one colour per pixel row (23 rows),
// a light grey that darkens towards the bottom; the rest is magenta.
QImage DrawStripBackground()
{
    constexpr int Rows = 23;
    QImage image = SkinCanvas(16, Rows, SkinMagenta);
    for (int y = 0; y < Rows; ++y)
        image.setPixel(12, y, y == 0 ? 0xFFFDFDFD : SkinBlend(0xF4F4F4, 0xC8C8C8, y - 1, Rows - 2));
    return image;
}

const SkinBitmapRegistration Registration(189, DrawStripBackground);
}
