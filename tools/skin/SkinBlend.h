#pragma once

#include <QRgb>

// The colour from 0xRRGGBB at step i of n between two colours (i = 0 gives the first).
inline QRgb SkinBlend(QRgb from, QRgb to, int i, int n)
{
    auto channel = [i, n](int a, int b) { return n <= 0 ? a : a + (b - a) * i / n; };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)),
        channel(qBlue(from), qBlue(to)));
}
