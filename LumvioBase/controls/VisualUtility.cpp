/*
 * Recolours a value to a given hue and saturation, and paints gradients between two colours as
 * strips one pixel thick. The gradient first fills the rectangle with the second colour, then
 * draws one pass of strips from an edge, or two from opposite edges when mirrored. Each pass
 * starts at the first colour and adds a fixed step per strip; whatever the strips leave uncovered
 * keeps the second colour.
 */
#include "controls/VisualUtility.h"

#include "controls/DrawingTools.h"

#include <QPainter>

namespace {

constexpr int GradientSkipBottomUp = 25;

// Here t is the hue as a part of a full turn. It is wrapped once, which is enough for hues from 0
// to 360 shifted by a third. With p 0, q 1 and t 1/12 the result is 0.5.
double HueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (6 * t < 1)
        return p + (q - p) * 6 * t;
    if (2 * t < 1)
        return q;
    if (3 * t < 2)
        return p + (q - p) * (2.0 / 3.0 - t) * 6;
    return p;
}

int ChannelByte(double value)
{
    // Truncates, so 0.5 gives 127. Values above 1 wrap round instead of stopping at 255.
    return int(value * 255) & 0xFF;
}

// The colour of the running values: each truncated toward zero, low 8 bits kept.
QColor RunningColor(const double* values)
{
    return QColor(int(values[0]) & 0xFF, int(values[1]) & 0xFF, int(values[2]) & 0xFF);
}

} // namespace

COLORREF VisualUtility::GetColoredRGB(COLORREF colour, double hue, double saturation)
{
    // Lightness comes from the red channel alone; green and blue do not affect the result. Red 51
    // is lightness 0.2, and with hue 0 and saturation 1 it gives q 0.4 and p 0, so the colour is
    // 102, 0, 0.
    const float lightness = float(GetRValue(colour)) / 255.0f;
    const double l = lightness;
    const double h = hue / 360.0;
    const double s = saturation;
    if (l == 0)
        return RGBRef(0, 0, 0);
    if (s == 0) {
        const int grey = ChannelByte(l);
        return RGBRef(grey, grey, grey);
    }
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return RGBRef(ChannelByte(HueToChannel(p, q, h + 1.0 / 3.0)),
        ChannelByte(HueToChannel(p, q, h)), ChannelByte(HueToChannel(p, q, h - 1.0 / 3.0)));
}

void VisualUtility::DrawGradient(QPainter* dc, QRect rect, COLORREF first, COLORREF second,
    GradientDirection direction, double solidShare, int mirrored, int edge, int extension)
{
    if (!dc)
        return;
    const int difference[3] = { GetRValue(second) - GetRValue(first),
        GetGValue(second) - GetGValue(first), GetBValue(second) - GetBValue(first) };
    const bool vertical = direction == TopToBottom || direction == BottomToTop;
    const int left = rect.x();
    const int top = rect.y();
    const int right = DrawingTools::Right(rect);
    int bottom = DrawingTools::Bottom(rect);
    int remaining = 0;
    int length = 0;
    // The extension lengthens vertical gradients only; remaining keeps the height without it.
    if (vertical) {
        remaining = bottom - top;
        bottom += extension;
        length = bottom - top;
    } else {
        length = right - left;
    }
    // This share of the length stays in the second colour. A length of 100 with a share of 0.25
    // leaves 75 strips' worth of change, or 37 per pass when mirrored.
    const int solid = int(length * solidShare);
    int passLength = length - solid;
    if (mirrored)
        passLength /= 2;
    double step[3] = { 0, 0, 0 };
    if (passLength != 0) {
        for (int c = 0; c < 3; ++c)
            step[c] = double(difference[c]) / passLength;
    }

    dc->fillRect(rect, DrawingTools::ColorFromRef(second));

    const int passes = mirrored ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        GradientDirection way = direction;
        if (pass == 1) {
            static const GradientDirection Opposite[4]
                = { BottomToTop, TopToBottom, LeftToRight, RightToLeft };
            // Indexed by the enum value, so the table must follow the order in which the
            // directions are declared.
            way = Opposite[direction & 3];
        }
        double running[3]
            = { double(GetRValue(first)), double(GetGValue(first)), double(GetBValue(first)) };
        int previous[3] = { 0, 0, 0 };
        int skip = 0;
        if (vertical && extension > 0 && remaining > 0) {
            // Leaves out strips that exceed the real height. A height of 100 with an extension of
            // 50 and a pass of 150 skips 50, or 75 from the bottom up. A pass that fits uses up
            // its share, so a second pass gets what is left.
            if (passLength > remaining)
                skip = passLength - remaining + (way == BottomToTop ? GradientSkipBottomUp : 0);
            else
                remaining -= passLength;
        }
        for (int i = 0; i <= passLength; ++i) {
            const QColor colour = RunningColor(running);
            if (i >= skip) {
                switch (way) {
                case TopToBottom:
                    dc->fillRect(QRect(left, top + i, right - left, 1), colour);
                    break;
                case BottomToTop:
                    dc->fillRect(QRect(left, bottom - i, right - left, 1), colour);
                    break;
                case LeftToRight:
                case RightToLeft: {
                    const int x = way == LeftToRight ? left + i : right - i;
                    dc->fillRect(QRect(x, top, 1, bottom - top), colour);
                    // A zero channel also stands for no earlier strip, so the end pixels are left
                    // alone after any colour that has one.
                    if (edge && previous[0] && previous[1] && previous[2]) {
                        const QColor before(previous[0], previous[1], previous[2]);
                        DrawingTools::SetPixel(dc, x, top, before);
                        DrawingTools::SetPixel(dc, x, bottom - 1, before);
                    }
                    previous[0] = colour.red();
                    previous[1] = colour.green();
                    previous[2] = colour.blue();
                    break;
                }
                }
            }
            // Runs for skipped strips too, so the first visible strip has the colour that belongs
            // to its place.
            for (int c = 0; c < 3; ++c)
                running[c] += step[c];
        }
    }
}
