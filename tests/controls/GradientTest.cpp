#include "controls/VisualUtility.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr QRgb Background = 0xFF808080;

QImage Canvas()
{
    QImage image(20, 130, QImage::Format_RGB32);
    image.fill(Background);
    return image;
}

QRgb Colour(COLORREF colour)
{
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

void Draw(QImage& image, const QRect& rect, COLORREF first, COLORREF second,
    VisualUtility::GradientDirection direction, double share, int mirrored, int edge = 0,
    int extension = 0)
{
    QPainter painter(&image);
    VisualUtility::DrawGradient(
        &painter, rect, first, second, direction, share, mirrored, edge, extension);
}

TEST(ColoredRGB, BlackForRedZero_GreyForNoSaturation_PureHue)
{
    for (const double hue : { 0.0, 120.0, 300.0 })
        EXPECT_EQ(VisualUtility::GetColoredRGB(RGBRef(0, 200, 200), hue, 0.7), 0u);
    for (int red = 0; red < 256; ++red)
        EXPECT_EQ(VisualUtility::GetColoredRGB(RGBRef(red, 9, 9), 45, 0), RGBRef(red, red, red))
            << red;
    EXPECT_EQ(VisualUtility::GetColoredRGB(RGBRef(128, 0, 0), 0, 1), RGBRef(255, 1, 1));
    // Green hue, full saturation, lightness one half.
    EXPECT_EQ(VisualUtility::GetColoredRGB(RGBRef(127, 0, 0), 120, 1), RGBRef(0, 254, 0));
}

TEST(Gradient, TopToBottom_ElevenLinesForHeightTen_RunningSumsTruncated)
{
    QImage image = Canvas();
    const QRect rect(2, 3, 6, 10);
    const COLORREF first = RGBRef(0, 10, 255);
    const COLORREF second = RGBRef(100, 200, 50);
    Draw(image, rect, first, second, VisualUtility::TopToBottom, 0, 0);

    double running[3] = { 0, 10, 255 };
    const double step[3] = { 100 / 10.0, 190 / 10.0, -205 / 10.0 };
    for (int line = 0; line <= 10; ++line) {
        const QRgb expected = qRgb(int(running[0]), int(running[1]), int(running[2]));
        for (int x = 2; x < 8; ++x)
            EXPECT_EQ(image.pixel(x, 3 + line), expected) << "line " << line;
        for (int c = 0; c < 3; ++c)
            running[c] += step[c];
    }
    EXPECT_EQ(image.pixel(2, 3), Colour(first));
    // The eleventh line lies one pixel below the rectangle; nothing beyond it.
    EXPECT_EQ(image.pixel(2, 14), Background);
    EXPECT_EQ(image.pixel(1, 5), Background);
    EXPECT_EQ(image.pixel(8, 5), Background);
}

TEST(Gradient, BottomToTopAndRightToLeft_StartOnTheOuterEdge)
{
    const COLORREF first = RGBRef(255, 0, 0);
    const COLORREF second = RGBRef(0, 0, 255);
    QImage up = Canvas();
    Draw(up, QRect(2, 3, 6, 10), first, second, VisualUtility::BottomToTop, 0, 0);
    EXPECT_EQ(up.pixel(2, 13), Colour(first));
    EXPECT_EQ(up.pixel(2, 12), qRgb(229, 0, 25));

    QImage left = Canvas();
    Draw(left, QRect(2, 3, 6, 10), first, second, VisualUtility::RightToLeft, 0, 0);
    EXPECT_EQ(left.pixel(8, 3), Colour(first));
    EXPECT_EQ(left.pixel(8, 12), Colour(first));
    EXPECT_EQ(left.pixel(8, 13), Background);
    EXPECT_EQ(left.pixel(2, 5), qRgb(0, 0, 255));
}

TEST(Gradient, MirroredHalfShare_TwoBandsWithSolidMiddle)
{
    QImage image = Canvas();
    const QRect rect(0, 10, 4, 100);
    const COLORREF first = RGBRef(250, 0, 0);
    const COLORREF second = RGBRef(0, 0, 250);
    Draw(image, rect, first, second, VisualUtility::TopToBottom, 0.5, 1);
    // C = 50, N = 25: 26 lines from each edge (the lower one from y = bottom).
    EXPECT_EQ(image.pixel(0, 10), Colour(first));
    EXPECT_EQ(image.pixel(0, 11), qRgb(240, 0, 10));
    EXPECT_EQ(image.pixel(0, 110), Colour(first));
    EXPECT_EQ(image.pixel(0, 109), qRgb(240, 0, 10));
    for (int y = 36; y <= 84; ++y)
        EXPECT_EQ(image.pixel(0, y), Colour(second)) << y;
}

TEST(Gradient, EdgeCasesOfLength)
{
    const COLORREF first = RGBRef(10, 20, 30);
    const COLORREF second = RGBRef(200, 100, 0);
    // A pass length of 0 draws one line of the first colour per pass.
    QImage flat = Canvas();
    Draw(flat, QRect(0, 5, 4, 1), first, second, VisualUtility::TopToBottom, 0, 1);
    EXPECT_EQ(flat.pixel(0, 5), Colour(first));
    EXPECT_EQ(flat.pixel(0, 6), Colour(first));
    EXPECT_EQ(flat.pixel(0, 7), Background);

    // A share above 1 leaves only the fill.
    QImage solid = Canvas();
    Draw(solid, QRect(0, 5, 4, 10), first, second, VisualUtility::TopToBottom, 1.5, 0);
    for (int y = 5; y < 15; ++y)
        EXPECT_EQ(solid.pixel(0, y), Colour(second));
    EXPECT_EQ(solid.pixel(0, 15), Background);

    // A zero-sized rectangle draws its single line of the first colour and nothing else.
    QImage empty = Canvas();
    Draw(empty, QRect(3, 7, 5, 0), first, second, VisualUtility::TopToBottom, 0, 0);
    EXPECT_EQ(empty.pixel(3, 7), Colour(first));
    EXPECT_EQ(empty.pixel(3, 8), Background);
}

TEST(Gradient, EdgeFlag_MarksOuterPixelsOnceThePreviousLineHasNoZeroChannel)
{
    QImage image = Canvas();
    const QRect rect(1, 2, 9, 5);
    Draw(image, rect, RGBRef(0, 100, 100), RGBRef(90, 100, 100), VisualUtility::LeftToRight, 0, 0,
        1);
    // Lines 0 and 1 follow lines without or with a zero channel: no edge pixels.
    EXPECT_EQ(image.pixel(1, 2), qRgb(0, 100, 100));
    EXPECT_EQ(image.pixel(2, 2), qRgb(10, 100, 100));
    // From line 2 on the top and bottom pixels take the previous line's colour.
    EXPECT_EQ(image.pixel(3, 2), qRgb(10, 100, 100));
    EXPECT_EQ(image.pixel(3, 6), qRgb(10, 100, 100));
    EXPECT_EQ(image.pixel(3, 3), qRgb(20, 100, 100));
    EXPECT_EQ(image.pixel(10, 2), qRgb(80, 100, 100));
}

TEST(Gradient, Extension_LengthensTheBandButNotTheFill)
{
    QImage image = Canvas();
    const QRect rect(0, 10, 4, 10);
    Draw(image, rect, RGBRef(0, 0, 0), RGBRef(200, 200, 200), VisualUtility::TopToBottom, 0, 0, 0,
        10);
    // N = 20 over 10 rows: the first 10 lines are skipped (colour and position advance),
    // so the fill shows inside and the band runs on below the rectangle.
    EXPECT_EQ(image.pixel(0, 10), qRgb(200, 200, 200));
    EXPECT_EQ(image.pixel(0, 19), qRgb(200, 200, 200));
    EXPECT_EQ(image.pixel(0, 20), qRgb(100, 100, 100));
    EXPECT_EQ(image.pixel(0, 30), qRgb(200, 200, 200));
    EXPECT_EQ(image.pixel(0, 31), Background);
}

} // namespace
