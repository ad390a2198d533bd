#include "SkinBitmaps.h"

namespace {
// The menus' pictures; menu items carry none, and image 14 is the check mark.
QImage DrawMenuImages()
{
    constexpr int Size = 16;
    QImage image = SkinStrip(16, Size);
    const int left = 14 * Size;
    // A tick two pixels thick: down from (3, 7) to (6, 10), then up to (12, 4).
    for (int i = 0; i <= 3; ++i) {
        image.setPixel(left + 3 + i, 7 + i, 0xFF202020);
        image.setPixel(left + 3 + i, 8 + i, 0xFF202020);
    }
    for (int i = 1; i <= 6; ++i) {
        image.setPixel(left + 6 + i, 10 - i, 0xFF202020);
        image.setPixel(left + 6 + i, 11 - i, 0xFF202020);
    }
    return image;
}

const SkinBitmapRegistration Registration(5013, DrawMenuImages);
}
