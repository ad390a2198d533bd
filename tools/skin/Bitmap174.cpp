#include "SkinBitmaps.h"

#include <QRect>
#include <QString>

namespace {
// The frame's corners (white is transparent), the band colours in columns 6, 21 and 35,
// and the Column mode's tab picture at (43, 0, 116, 46) (magenta is transparent).
QImage DrawFrameArt()
{
    QImage image = SkinCanvas(116, 51, SkinWhite);
    // Top corners, 7 x 51, with a bevel of 4 pixels at the outer corner.
    for (int y = 0; y < 51; ++y) {
        for (int x = 0; x < 7; ++x) {
            const int bevel = x + y;
            const QRgb colour = bevel < 4 ? SkinWhite
                : (x <= 1 || bevel == 4)  ? SkinOutline
                                          : SkinTopBand(y);
            image.setPixel(x, y, colour);
            image.setPixel(13 - x, y, colour);
        }
    }
    // Bottom corners, 3 pixels wide: 51 rows over the control band, 44 under a video.
    auto bottomCorner = [&image](int left, int right, int rows, QRgb (*band)(int)) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 3; ++x) {
                const int bevel = x + (rows - 1 - y);
                const QRgb colour = bevel < 3 ? SkinWhite
                    : (x <= 1 || bevel == 3)  ? SkinOutline
                                              : band(y);
                image.setPixel(left + x, y, colour);
                image.setPixel(right - x, y, colour);
            }
        }
    };
    bottomCorner(14, 27, 51, SkinBottomBand);
    bottomCorner(28, 42, 44, SkinVideoBand);
    for (int y = 0; y < 51; ++y) {
        image.setPixel(6, y, SkinTopBand(y));
        image.setPixel(21, y, SkinBottomBand(y));
        if (y < 44)
            image.setPixel(35, y, SkinVideoBand(y));
    }
    // The Column mode's tab: a selected tab with its label.
    const QRect tab(43, 0, 73, 46);
    for (int y = 0; y < tab.height(); ++y) {
        for (int x = tab.left(); x <= tab.right(); ++x) {
            const bool edge = x == tab.left() || x == tab.right();
            QRgb colour = y < 5 ? SkinMagenta : edge ? 0xFF2A3340 : SkinTabGradient(y);
            if (y == 5 && edge)
                colour = SkinMagenta;
            image.setPixel(x, y, colour);
        }
    }
    SkinLabel(
        image, QRect(tab.left(), 19, tab.width(), 19), QStringLiteral("Today"), 0xFF1E2633, true);
    return image;
}

const SkinBitmapRegistration Registration(174, DrawFrameArt);
}
