#pragma once

#include "SkinBlend.h"

#include <QImage>
#include <initializer_list>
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

// ---- Shared pieces of the frame's skin ----

class QString;
class QRect;

// The colour the frame's pictures treat as transparent.
constexpr QRgb SkinMagenta = 0xFFFF00FF;
constexpr QRgb SkinWhite = 0xFFFFFFFF;
// The frame's dark outline.
constexpr QRgb SkinOutline = 0xFF2A2A2A;

// The bands, one colour per pixel row from the top: the caption band (51 rows), the
// control band at the bottom (51), the control band under a video (44), a selected tab
// (51) and the header of a tab's content (31), which continues the selected tab.
QRgb SkinTopBand(int row);
QRgb SkinBottomBand(int row);
QRgb SkinVideoBand(int row);
QRgb SkinTabGradient(int row);
QRgb SkinHeaderLine(int row);

// An opaque picture filled with one colour.
QImage SkinCanvas(int width, int height, QRgb fill);
// A strip of count square images of the given size on a transparent background.
QImage SkinStrip(int count, int size);
// The smoothed drawing on a transparent strip as an opaque picture on magenta: pixels at
// least half covered keep their colour, the others become the key, so that no edge pixel
// is a blend with the key that would show as a pink fringe.
QImage SkinKeyed(const QImage& drawing);
// A label in the rectangle, centred, without smoothing so that no pixel blends with a
// transparent key colour; the font shrinks until the text fits.
void SkinLabel(QImage& image, const QRect& rect, const QString& text, QRgb colour, bool bold);

// The transport buttons' pictures: for each glyph three round buttons (normal, hot,
// disabled) of the given size.
enum class SkinGlyph { Play, Pause, Previous, Next, Stop };
QImage SkinTransportStrip(int size, std::initializer_list<SkinGlyph> glyphs);
// One transport glyph, filled, inside the box.
class QPainter;
class QRectF;
class QColor;
void SkinDrawGlyph(QPainter& painter, SkinGlyph glyph, const QRectF& box, const QColor& colour);

// The caption and mode buttons' pictures at 16 pixels (bitmap 5008), which the desk bar's
// smaller buttons show too.
QImage SkinCaptionButtons();
