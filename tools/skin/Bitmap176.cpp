#include "SkinBitmaps.h"

#include <array>

namespace {
// The selected tab: its fill (one column per tab index), its left edges (three pixels
// wide when the tab is leftmost, else two) and its right edge; magenta is transparent.
QImage DrawTabEdges()
{
    constexpr int Rows = 51;
    QImage image = SkinCanvas(40, Rows, SkinMagenta);
    constexpr std::array<int, 6> FillColumns { 19, 11, 8, 2, 5, 15 };
    for (int x : FillColumns) {
        for (int y = 0; y < Rows; ++y)
            image.setPixel(x, y, SkinTabGradient(y));
    }
    // A left edge: the outline, on the leftmost tab a highlight, then the fill; the
    // outline's top pixel is cut to round the corner.
    auto leftEdge = [&image](int x, bool leftmost) {
        for (int y = 5; y < Rows; ++y) {
            image.setPixel(x, y, y == 5 ? SkinMagenta : 0xFF2A3340);
            if (leftmost)
                image.setPixel(x + 1, y, y == 5 ? 0xFF2A3340 : 0xFFFFFFFF);
            image.setPixel(leftmost ? x + 2 : x + 1, y, SkinTabGradient(y));
        }
    };
    for (int x : { 16, 37, 33, 29 })
        leftEdge(x, true);
    for (int x : { 22, 9, 6, 4 })
        leftEdge(x, false);
    for (int y = 5; y < Rows; ++y) {
        image.setPixel(20, y, y == 5 ? 0xFF2A3340 : 0xFFB0B8C6);
        image.setPixel(21, y, y == 5 ? SkinMagenta : 0xFF2A3340);
    }
    return image;
}

const SkinBitmapRegistration Registration(176, DrawTabEdges);
}
