#pragma once

#include <QImage>
#include <vector>

// One skin bitmap: its resource number and the function that draws it.
struct SkinBitmap {
    unsigned nId;
    QImage (*pDraw)();
};

std::vector<SkinBitmap>& SkinBitmapRegistry();

// A bitmap's source file registers its drawing with one static object of this type.
struct SkinBitmapRegistration {
    SkinBitmapRegistration(unsigned id, QImage (*draw)())
    {
        SkinBitmapRegistry().push_back({ id, draw });
    }
};

// The colour from 0xRRGGBB at step i of n between two colours (i = 0 gives the first).
QRgb SkinBlend(QRgb from, QRgb to, int i, int n);
