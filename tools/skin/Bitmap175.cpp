#include "SkinBitmaps.h"

namespace {
// The resize grip: raised dots in a triangle towards the bottom-right corner.
QImage DrawGrip()
{
    QImage image = SkinStrip(1, 16);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (row + column < 3)
                continue;
            const int x = 1 + 4 * column, y = 1 + 4 * row;
            image.setPixel(x, y, 0xFF848484);
            image.setPixel(x + 1, y, 0xFFABABAB);
            image.setPixel(x, y + 1, 0xFFABABAB);
            image.setPixel(x + 1, y + 1, 0xFFFFFFFF);
        }
    }
    return image;
}

const SkinBitmapRegistration Registration(175, DrawGrip);
}
