#include "SkinBitmaps.h"

#include <array>

namespace {
// Column 0 holds the main tabs' header band (31 rows), one colour per pixel row. The lists'
// header band: column 8 holds one colour per pixel row of the band, columns 9 and 10 the
// column separator (a darker and a lighter line); magenta is transparent.
QImage DrawHeaderArt()
{
    constexpr int Height = 19;
    constexpr std::array<QRgb, Height> Band { 0xEAEDF6, 0xCED5E8, 0xD1D8E9, 0xD1D8E9, 0xCFD6E9,
        0xCBD3E7, 0xC9D1E5, 0xC4CDE4, 0xC2CBE2, 0xBCC6E0, 0xB8C3DE, 0xB6C1DC, 0xB2BDDA, 0xAEBAD8,
        0xAAB6D6, 0xA7B4D5, 0xA4B2D4, 0xA3B1D3, 0x384872 };
    constexpr QRgb Edge = 0x384872;
    QImage image = SkinCanvas(32, 35, SkinMagenta);
    // Column 0: the header band of the main tabs, one colour per row.
    for (int y = 0; y < 31; ++y)
        image.setPixel(0, y, SkinHeaderLine(y));
    // Column 6: the Today tab's header strip (19 rows); column 11: its grip (12 rows).
    for (int y = 0; y < Height; ++y)
        image.setPixel(6, y, SkinBlend(0xE4E9F4, 0xB9C5DF, y, Height - 1));
    for (int y = 0; y < 12; ++y)
        image.setPixel(11, y, y == 0 ? 0xFF8994A8 : SkinBlend(0xDDE3EE, 0xB3BDD0, y, 11));
    for (int y = 0; y < Height; ++y) {
        const bool last = y == Height - 1;
        image.setPixel(8, y, Band[size_t(y)] | 0xFF000000);
        image.setPixel(
            9, y, last ? Edge | 0xFF000000 : SkinBlend(0x93A3CB, 0x7186BB, y, Height - 2));
        image.setPixel(
            10, y, last ? Edge | 0xFF000000 : SkinBlend(0xEAEDF6, 0xBFC9E1, y, Height - 2));
    }
    return image;
}

const SkinBitmapRegistration Registration(179, DrawHeaderArt);
}
