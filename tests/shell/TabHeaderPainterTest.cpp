/*
 * Tests how the tab header is painted: row colours read from skin picture 179, one line per row,
 * and a grip of dots at the left. The expected colours are read from the picture directly, and
 * painting goes into an image filled with a marker colour, so that any pixel left alone can be
 * told. Colours must be loaded before the painter draws header lines; the grip needs none.
 */
#include "controls/DrawingTools.h"
#include "resources/LumvioSkin.h"
#include "shell/CTabHeaderPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr QRgb Under = 0xFF123456;

QRgb Skin179(int x, int y)
{
    LoadLumvioSkin();
    // The alpha is forced to opaque so that the value can be compared with Rgb() and with pixels
    // of an RGB32 image.
    return QImage(QStringLiteral(":/bitmaps/179.png")).pixel(x, y) | 0xFF000000;
}

QRgb Rgb(COLORREF colour)
{
    return DrawingTools::ColorFromRef(colour).rgb();
}

// The header painted into a picture that starts in a colour no skin pixel has.
QImage Paint(const CTabHeaderPainter& painter, QSize size, int top, int bottom, qreal ratio = 1)
{
    // The image is made in device pixels and then given its ratio, so the painter below still
    // works in logical ones: 40 x 35 at ratio 2 is 80 x 70.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Under);
    QPainter dc(&image);
    painter.PaintHeader(&dc, 0, top, size.width(), bottom);
    return image;
}

struct GripDot {
    int dx, dy;
    QRgb colour;
};
// One dot is a block of 3 x 3 pixels, given as offsets from its top left corner.
constexpr GripDot GripDots[] = { { 0, 0, 0xFFCECECE }, { 1, 0, 0xFFAFAFAF }, { 2, 0, 0xFFEBEBEB },
    { 0, 1, 0xFFABABAB }, { 1, 1, 0xFF848484 }, { 2, 1, 0xFFFFFFFF }, { 0, 2, 0xFFE7E7E7 },
    { 1, 2, 0xFFFFFFFF }, { 2, 2, 0xFFFFFFFF } };

void ExpectGripAt(const QImage& image, int x)
{
    // The four dots stay in these rows whatever the top of the header: the tests paint with tops
    // of 0, 2 and 3 and expect the same places.
    for (int top : { 7, 12, 17, 22 }) {
        for (const GripDot& dot : GripDots)
            EXPECT_EQ(image.pixel(x + dot.dx, top + dot.dy), dot.colour)
                << "dot at " << x + dot.dx << "," << top + dot.dy;
    }
}

} // namespace

TEST(TabHeaderPainter, LoadColours_ReadsTheHeaderRowsOfTheSkin)
{
    CTabHeaderPainter painter;
    EXPECT_FALSE(painter.HasHeaderColours());
    painter.LoadColours();
    ASSERT_TRUE(painter.HasHeaderColours());
    for (int row = 0; row < CTabHeaderPainter::HeaderRows; ++row)
        EXPECT_EQ(Rgb(painter.GetHeaderColour(row)), Skin179(0, row)) << "row " << row;
    // The lists' colours share the bitmap in another column: the header's are not theirs.
    EXPECT_NE(Rgb(painter.GetHeaderColour(0)), Skin179(8, 0));
}

TEST(TabHeaderPainter, PaintHeader_OneLinePerRowAndTheGrip)
{
    CTabHeaderPainter painter;
    painter.LoadColours();
    const QImage image = Paint(painter, QSize(60, 40), 2, 20);
    for (int y = 2; y < 20; ++y) {
        // The colours count from the header's top, not the image's: row 2 has colour 0 and row 19
        // colour 17. The columns avoid the dots, which take 2 to 4.
        for (int x : { 0, 10, 59 })
            EXPECT_EQ(image.pixel(x, y), Rgb(painter.GetHeaderColour(y - 2))) << x << "," << y;
    }
    // Outside the band only the grip is drawn.
    EXPECT_EQ(image.pixel(30, 1), Under);
    EXPECT_EQ(image.pixel(30, 20), Under);
    ExpectGripAt(image, 2);
}

TEST(TabHeaderPainter, PaintHeader_TallerThanItsColours_LeavesTheRestAlone)
{
    CTabHeaderPainter painter;
    painter.LoadColours();
    const QImage image = Paint(painter, QSize(40, 50), 0, 50);
    EXPECT_EQ(image.pixel(30, 30), Rgb(painter.GetHeaderColour(30)));
    // The skin gives 31 colours, 0 to 30; the rows below are neither filled nor given the last
    // colour again.
    for (int y = 31; y < 50; ++y)
        EXPECT_EQ(image.pixel(30, y), Under) << "row " << y;
}

TEST(TabHeaderPainter, PaintHeader_WithoutColours_DrawsOnlyTheGrip)
{
    const CTabHeaderPainter painter;
    const QImage image = Paint(painter, QSize(40, 31), 0, 31);
    EXPECT_EQ(image.pixel(30, 0), Under);
    EXPECT_EQ(image.pixel(30, 15), Under);
    ExpectGripAt(image, 2);
}

TEST(TabHeaderPainter, DrawGrip_SeparatorLeftOfTheDots)
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Under);
    {
        // The block ends the painter before the image is read.
        QPainter dc(&image);
        CTabHeaderPainter::DrawGrip(&dc, 10, 3, 13, 30, 1);
    }
    ExpectGripAt(image, 10);
    // The separator is two columns, 4 and 3 pixels left of the dots. It runs from row 3 to row 29,
    // as the bottom of 30 is not included.
    for (int y : { 3, 15, 29 }) {
        EXPECT_EQ(image.pixel(6, y), 0xFFA7A7A7) << y;
        EXPECT_EQ(image.pixel(7, y), 0xFFDBDBDB) << y;
    }
    EXPECT_EQ(image.pixel(6, 2), Under);
    EXPECT_EQ(image.pixel(6, 30), Under);
    EXPECT_EQ(image.pixel(5, 15), Under);
    EXPECT_EQ(image.pixel(8, 15), Under);
}

TEST(TabHeaderPainter, AddColours_AppendsEveryTimeAndStaysInsideItsRows)
{
    CTabHeaderPainter painter;
    painter.LoadColours();
    // Adds the colours of rows 4, 5 and 6 and answers the end of the range; the second call adds
    // the same three again.
    EXPECT_EQ(painter.AddColours(4, 7), 7);
    EXPECT_EQ(painter.AddColours(4, 7), 7);
    QList<COLORREF> rows;
    for (int row = 4; row < 7; ++row)
        rows.append(painter.GetHeaderColour(row));
    EXPECT_EQ(painter.GetBackgroundColours(), rows + rows);

    // An empty range adds nothing and answers its start; rows past the stored colours
    // add nothing.
    EXPECT_EQ(painter.AddColours(9, 9), 9);
    EXPECT_EQ(painter.AddColours(9, 3), 9);
    // Only rows 29 and 30 have colours, so two are added, yet the answer is still the end asked
    // for. With the six from before that makes 8.
    EXPECT_EQ(painter.AddColours(29, 40), 40);
    EXPECT_EQ(painter.GetBackgroundColours().size(), 8);
    EXPECT_EQ(painter.GetBackgroundColours().last(), painter.GetHeaderColour(30));
}

TEST(TabHeaderPainter, DoublePixelRatio_IsTheSinglePictureDoubled)
{
    CTabHeaderPainter painter;
    painter.LoadColours();
    const QImage single = Paint(painter, QSize(40, 35), 1, 33);
    QImage doubled = Paint(painter, QSize(40, 35), 1, 33, 2);
    // Back to plain pixels, to be compared with the single picture enlarged to 80 x 70. The fast
    // transformation turns each pixel into a 2 x 2 block without blending, so a smoothed or
    // half-filled line would show.
    doubled.setDevicePixelRatio(1);
    EXPECT_EQ(
        doubled, single.scaled(single.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
