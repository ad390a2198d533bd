#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QRect>

class QPainter;

// Colour shading and line-by-line gradients for the owner-drawn controls.
class LUMVIOBASE_EXPORT VisualUtility {
public:
    enum GradientDirection : int {
        TopToBottom = 0,
        BottomToTop = 1,
        RightToLeft = 2,
        LeftToRight = 3,
    };

    // The colour of the given hue (degrees) and saturation (0 to 1) whose lightness is
    // the red byte of the colour.
    static COLORREF GetColoredRGB(COLORREF colour, double hue, double saturation);
    // Fills the rectangle with the second colour, then draws a band of lines from the
    // first colour at the start edge toward the second; the solid share of the length
    // stays second colour. Mirrored draws a band from each end; the edge flag marks the
    // outer pixels of vertical lines; the extension lengthens vertical bands downward.
    static void DrawGradient(QPainter* dc, QRect rect, COLORREF first, COLORREF second,
        GradientDirection direction, double solidShare, int mirrored, int edge, int extension);
};
