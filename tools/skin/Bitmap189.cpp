#include "SkinBitmaps.h"

#include <algorithm>

namespace {
constexpr int Rows = 26;
constexpr int Bevel = 3;

// The bar's colour of a pixel row: the caption band's blue-grey, squeezed to the bar.
QRgb BarRow(int row)
{
    if (row == 0 || row == Rows - 1)
        return SkinOutline;
    return SkinBlend(0x606C80, 0x3A4454, row - 1, Rows - 3);
}

// The centre area's colour: light, like the tabs, so the grey transport buttons and the
// now-playing strip sit on it.
QRgb CentreRow(int row)
{
    if (row == 0 || row == Rows - 1)
        return SkinOutline;
    return SkinBlend(0xF6F8FB, 0xC9D0DC, row - 1, Rows - 3);
}

// The now-playing strip's background, which the strip reads from its 23 rows: a light
// grey that darkens towards the bottom; the rows below repeat the last.
QRgb StripRow(int row)
{
    constexpr int StripRows = 23;
    if (row == 0)
        return 0xFFFDFDFD;
    return SkinBlend(0xF4F4F4, 0xC8C8C8, std::min(row, StripRows - 1) - 1, StripRows - 2);
}

// The desk bar's picture, 13 x 26: the left end cap in columns 0-4 and the right one in
// 8-11 (magenta is transparent), the bar colour of each row in column 6, the centre
// area's in column 7 and the strip's in column 12.
QImage DrawDeskbarArt()
{
    QImage image = SkinCanvas(13, Rows, SkinMagenta);
    for (int y = 0; y < Rows; ++y) {
        // Distance of the pixel from the nearer outer corner along the bevel.
        auto cap = [y](int fromEdge) {
            const int bevel = fromEdge + std::min(y, Rows - 1 - y);
            if (bevel < Bevel)
                return SkinMagenta;
            return fromEdge == 0 || bevel == Bevel ? SkinOutline : BarRow(y);
        };
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, cap(x));
        for (int x = 0; x < 4; ++x)
            image.setPixel(11 - x, y, cap(x));
        image.setPixel(6, y, BarRow(y));
        image.setPixel(7, y, CentreRow(y));
        image.setPixel(12, y, StripRow(y));
    }
    return image;
}

const SkinBitmapRegistration Registration(189, DrawDeskbarArt);
}
