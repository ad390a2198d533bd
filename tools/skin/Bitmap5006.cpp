#include "SkinBitmaps.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace {
constexpr int Size = 16;
constexpr QRgb Glyph = 0xFF2B3442;
constexpr QRgb Greyed = 0xFFA3A8B0;

// The desk bar's transport glyphs, 16 pixels, drawn on the bar buttons' own face: 0 play,
// 2 stop, 4 previous, 7 next, 10 pause; 1, 3, 5 and 6 the same greyed, for the disabled
// buttons. 8 and 9 are empty.
QImage DrawDeskbarTransport()
{
    struct Cell {
        int m_nIndex;
        SkinGlyph m_nGlyph;
        QRgb m_crColour;
    };
    constexpr Cell Cells[] = {
        { 0, SkinGlyph::Play, Glyph },
        { 1, SkinGlyph::Play, Greyed },
        { 2, SkinGlyph::Stop, Glyph },
        { 3, SkinGlyph::Stop, Greyed },
        { 4, SkinGlyph::Previous, Glyph },
        { 5, SkinGlyph::Previous, Greyed },
        { 6, SkinGlyph::Next, Greyed },
        { 7, SkinGlyph::Next, Glyph },
        { 10, SkinGlyph::Pause, Glyph },
    };
    QImage image = SkinStrip(11, Size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Cell& cell : Cells)
        SkinDrawGlyph(
            p, cell.m_nGlyph, QRectF(cell.m_nIndex * Size + 4, 4, 8, 8), QColor(cell.m_crColour));
    return image;
}

const SkinBitmapRegistration Registration(5006, DrawDeskbarTransport);
}
