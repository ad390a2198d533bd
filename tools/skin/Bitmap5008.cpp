#include "SkinBitmaps.h"

#include <QPainter>
#include <QRect>

namespace {
constexpr int Size = 16;
constexpr QRgb Light = 0xFFF0F3F8;
constexpr QRgb Hot = 0xFFFFC864;
constexpr QRgb Grey = 0xFF8A8F98;
constexpr QRgb Dark = 0xFF404A5A;
constexpr QRgb DarkHot = 0xFF1D3F8A;

// Whole pixels only, so that the small pictures stay sharp.
void Box(QPainter& p, int image, int left, int top, int right, int bottom, QRgb colour)
{
    p.fillRect(QRect(image * Size + left, top, right - left, bottom - top), QColor(colour));
}

void Frame(QPainter& p, int image, int left, int top, int right, int bottom, QRgb colour)
{
    Box(p, image, left, top, right, top + 2, colour);
    Box(p, image, left, bottom - 1, right, bottom, colour);
    Box(p, image, left, top, left + 1, bottom, colour);
    Box(p, image, right - 1, top, right, bottom, colour);
}

void Cross(QPainter& p, int image, QRgb colour)
{
    for (int i = 0; i < 8; ++i) {
        Box(p, image, 4 + i, 4 + i, 6 + i, 5 + i, colour);
        Box(p, image, 10 - i, 4 + i, 12 - i, 5 + i, colour);
    }
}

void DownArrow(QPainter& p, int image, int top, QRgb colour)
{
    for (int i = 0; i < 4; ++i)
        Box(p, image, 4 + i, top + i, 12 - i, top + i + 1, colour);
}

void ModePicture(QPainter& p, int image, int mode, QRgb colour)
{
    switch (mode) {
    case 0: // Deskbar: a thin bar
        Frame(p, image, 1, 6, 15, 10, colour);
        break;
    case 1: // Player: a small window with a play mark
        Frame(p, image, 3, 3, 13, 13, colour);
        for (int i = 0; i < 3; ++i)
            Box(p, image, 6 + i, 6 + i, 7 + i, 11 - i, colour);
        break;
    case 2: // Column: a tall narrow window
        Frame(p, image, 5, 1, 11, 15, colour);
        break;
    default: // Full: a wide window
        Frame(p, image, 1, 2, 15, 14, colour);
        Box(p, image, 1, 5, 6, 6, colour);
        Box(p, image, 5, 5, 6, 14, colour);
        break;
    }
}

} // namespace

// The caption and mode buttons' pictures: 0-3 the modes Deskbar, Player, Column and Full,
// 14-17 the same when hot; 4 close, 5 minimise, 10 maximise, 11 restore, 13 main menu,
// 20 and 21 maximise and close disabled; 18 and 19 the drop-down of a tab's header,
// normal and hot. The others are empty.
QImage SkinCaptionButtons()
{
    QImage image = SkinStrip(22, Size);
    QPainter p(&image);
    for (int mode = 0; mode < 4; ++mode) {
        ModePicture(p, mode, mode, Light);
        ModePicture(p, 14 + mode, mode, Hot);
    }
    Cross(p, 4, Light);
    Box(p, 5, 4, 10, 12, 12, Light);
    Frame(p, 10, 3, 3, 13, 13, Light);
    // Restore: a window in front of another; of the one behind, only what shows.
    Box(p, 11, 5, 2, 14, 4, Light);
    Box(p, 11, 13, 2, 14, 10, Light);
    Box(p, 11, 5, 2, 6, 6, Light);
    Box(p, 11, 11, 9, 14, 10, Light);
    Frame(p, 11, 2, 6, 11, 14, Light);
    Box(p, 13, 3, 4, 13, 5, Light);
    Box(p, 13, 3, 7, 13, 8, Light);
    DownArrow(p, 13, 10, Light);
    DownArrow(p, 18, 6, Dark);
    DownArrow(p, 19, 6, DarkHot);
    Frame(p, 20, 3, 3, 13, 13, Grey);
    Cross(p, 21, Grey);
    return image;
}

namespace {
const SkinBitmapRegistration Registration(5008, SkinCaptionButtons);
}
