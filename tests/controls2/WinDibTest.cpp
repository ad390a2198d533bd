/*
 * Checks a frame buffer object that draws lines, smoothed lines and filled rectangles into pixels
 * it is given and copies them to a painter. The fixture owns the pixels, and Make hands their
 * address to the object and sets the source rectangle, which is also the clip area for the lines.
 * Tests draw and then read the pixels back through At and Written. The last test leaves the
 * fixture's buffer aside and draws wildly between two guard areas to show that nothing is written
 * outside the buffer.
 */
#include "controls/winDIB.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr quint32 Black = 0xFF000000;
constexpr quint32 Blue = 0xFF0000FF;

// A 32-bit buffer of width × height pixels, all black, and a frame buffer over it whose
// source rectangle is the whole buffer.
class FrameBuffer : public ::testing::Test {
protected:
    void Make(int width, int height, bool clipToBuffer = true)
    {
        // The object works on these very pixels, so frameBuffer must be called again after each
        // assign, which may move them.
        m_pixels.assign(size_t(width * height), Black);
        m_dib.frameBuffer(reinterpret_cast<uchar*>(m_pixels.data()), nullptr, width, height, 32);
        if (clipToBuffer)
            m_dib.srcRect() = QRect(0, 0, width, height);
        m_width = width;
    }
    // Rows lie one after another without padding. The width comes from Make, so a test that calls
    // frameBuffer itself can't use At or Written.
    quint32 At(int x, int y) const { return m_pixels[size_t(y * m_width + x)]; }
    // The pixels that are no longer black.
    QList<QPoint> Written() const
    {
        QList<QPoint> points;
        for (size_t i = 0; i < m_pixels.size(); ++i) {
            if (m_pixels[i] != Black)
                points.append(QPoint(int(i) % m_width, int(i) / m_width));
        }
        return points;
    }

    // The order matters: the painter needs the image and the frame buffer needs the painter, and
    // they are destroyed the other way round.
    QImage m_target { 64, 64, QImage::Format_RGB32 };
    QPainter m_painter { &m_target };
    winDIB m_dib { m_painter };
    std::vector<quint32> m_pixels;
    int m_width = 0;
};

TEST_F(FrameBuffer, Depth_SetsTheFormAndTheImageSize)
{
    m_dib.frameBuffer(nullptr, nullptr, 100, 50, 0);
    EXPECT_EQ(m_dib.width(), 100);
    EXPECT_EQ(m_dib.height(), 50);
    EXPECT_EQ(m_dib.header().biHeight, -50) << "rows top-down";
    const struct {
        quint16 bits;
        quint16 count;
        quint32 compression;
        quint32 size;
        quint32 redMask;
    } cases[] = {
        { 15, 16, winDIB::BI_BITFIELDS, 10000, 0x7C00 },
        { 16, 16, winDIB::BI_BITFIELDS, 10000, 0xF800 },
        { 24, 24, winDIB::BI_RGB, 15000, 0 },
        { 32, 32, winDIB::BI_RGB, 20000, 0 },
        { 8, 8, winDIB::BI_RGB, 5000, 0 },
        { 12, 0, winDIB::BI_RGB, 0, 0 },
    };
    // One object takes all depths in turn, so each must also undo what the one before it set.
    // Depth 15 becomes a 16-bit image with five bits per colour, while 16 gives green a sixth,
    // hence the two red masks. The size is 100 × 50 × bytes per pixel, and 12 is not supported and
    // leaves zeros.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        m_dib.depth(c.bits);
        EXPECT_EQ(m_dib.depth(), c.count);
        EXPECT_EQ(m_dib.header().biCompression, c.compression);
        EXPECT_EQ(m_dib.header().biSizeImage, c.size);
        EXPECT_EQ(m_dib.header().aMasks[0], c.redMask);
    }
    EXPECT_FALSE(m_dib.isInitialized()) << "no pixels";
    Make(4, 4);
    EXPECT_TRUE(m_dib.isInitialized());
    winDIB copy(m_dib);
    EXPECT_EQ(copy.frameBuffer(), m_dib.frameBuffer()) << "the copy shares the pixels";
    EXPECT_EQ(copy.srcRect(), QRect(0, 0, 4, 4));
}

TEST_F(FrameBuffer, Line_WritesEveryPixelButTheLast)
{
    Make(20, 20);
    m_dib.line(0, 0, 10, 3, Blue);
    const QList<QPoint> written = Written();
    ASSERT_EQ(written.size(), 10);
    QList<int> columns;
    for (const QPoint& p : written)
        columns.append(p.x());
    std::sort(columns.begin(), columns.end());
    EXPECT_EQ(columns, QList<int>({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(At(0, 0), Blue);
    // At column 9 the exact height is 9 × 3 / 10 = 2.7, and the pixel is on row 2: rows are
    // rounded down.
    EXPECT_EQ(At(9, 2), Blue);

    Make(20, 20);
    m_dib.line(5, 2, 5, 8, Blue);
    EXPECT_EQ(Written().size(), 6) << "rows 2 to 7";
    EXPECT_EQ(At(5, 7), Blue);
    EXPECT_EQ(At(5, 8), Black);
}

TEST_F(FrameBuffer, ClipLine_BottomEndsOnRowBMinus3_RightOnColumnRMinus2)
{
    Make(40, 40, false);
    m_dib.srcRect() = QRect(0, 0, 20, 10);
    float x1 = 5, y1 = 0, x2 = 5, y2 = 30;
    // The end points are passed by reference and changed in place. When the answer is false, as
    // for the last line below, there is nothing to draw.
    ASSERT_TRUE(m_dib.clipLine(x1, y1, x2, y2));
    EXPECT_FLOAT_EQ(y2, 10 - 3);
    float a1 = 0, b1 = 4, a2 = 50, b2 = 4;
    ASSERT_TRUE(m_dib.clipLine(a1, b1, a2, b2));
    EXPECT_FLOAT_EQ(a2, 20 - 2);
    float c1 = -10, d1 = 50, c2 = -5, d2 = 60;
    EXPECT_FALSE(m_dib.clipLine(c1, d1, c2, d2));
}

TEST_F(FrameBuffer, StartsWithoutAClipArea_SourceBeyondTheBufferIsBounded)
{
    Make(10, 10, false);
    m_dib.line(0, 0, 9, 9, Blue);
    m_dib.aaLine(0, 0, 9, 9, Blue);
    EXPECT_TRUE(Written().isEmpty()) << "nothing to clip to yet";
    m_dib.srcRect() = QRect(-100, -100, 1000, 1000);
    m_dib.line(-50, 5, 500, 5, Blue);
    EXPECT_EQ(At(0, 5), Blue);
    EXPECT_EQ(At(7, 5), Blue) << "clipped to the buffer: ends on column R - 2, left out";
    EXPECT_EQ(At(8, 5), Black);
}

TEST_F(FrameBuffer, FillRect_ClampedToTheBuffer_TranslucentColoursBlend)
{
    Make(4, 4);
    // The right and bottom edges belong to the rectangle. Clamped, it covers 0 to 2 in both
    // directions, 3 × 3 = 9 pixels.
    m_dib.fillRect(-5, -5, 2, 2, Blue);
    EXPECT_EQ(Written().size(), 9);
    EXPECT_EQ(At(2, 2), Blue);
    EXPECT_EQ(At(3, 3), Black);
    m_dib.fillRect(10, 10, 20, 20, Blue);
    m_dib.fillRect(3, 3, 1, 1, Blue);
    EXPECT_EQ(Written().size(), 9) << "outside or inverted: nothing";

    // Half-translucent red over blue: each channel (c × a + old × (255 - a)) / 256,
    // alpha byte 0.
    m_dib.fillRect(0, 0, 0, 0, 0x80FF0000);
    // With a = 128, red is 255 × 128 / 256 = 127 = 0x7F and blue is 255 × 127 / 256 = 126 = 0x7E.
    EXPECT_EQ(At(0, 0), 0x007F007Eu);
}

TEST_F(FrameBuffer, AaLine_StartAndWalkCoverages_OnKnownPixels)
{
    Make(10, 10);
    // Unlike line, aaLine also writes its end pixel, so columns 1 to 5 are all covered.
    m_dib.aaLine(1, 2, 5, 2, Blue);
    // Full coverage: a = 255 × 255 / 256 = 254; blue (255 × 254) / 256 = 253.
    for (int x = 1; x <= 5; ++x)
        EXPECT_EQ(At(x, 2), 0xFE0000FDu) << x;
    EXPECT_EQ(At(6, 2), Black);
    // The neighbour row gets coverage 0: its colour stays, its alpha becomes 0.
    EXPECT_EQ(At(3, 3), 0x00000000u);
    EXPECT_EQ(At(3, 1), Black);

    Make(10, 10);
    m_dib.aaLine(1, 2.5f, 5, 2.5f, Blue);
    // Half a pixel down: the line row and the one below share the coverage.
    const quint32 upper = At(3, 2);
    const quint32 lower = At(3, 3);
    // 127 + 127 = 254, the coverage that a line lying exactly on one row gives to that row alone.
    EXPECT_EQ(upper >> 24, 127u);
    EXPECT_EQ(lower >> 24, 127u);
    // The entry at a × 256 + b holds a × b / 256, here 200 × 128 / 256 = 100.
    EXPECT_EQ(winDIB::productTable()[200 * 256 + 128], 100);
}

TEST_F(FrameBuffer, OtherDepths_AreNotDrawnOn)
{
    std::vector<uchar> pixels(size_t(10 * 10 * 3), 0x11);
    m_dib.frameBuffer(pixels.data(), nullptr, 10, 10, 24);
    m_dib.srcRect() = QRect(0, 0, 10, 10);
    m_dib.line(0, 0, 9, 9, Blue);
    m_dib.aaLine(0, 0, 9, 9, Blue);
    m_dib.fillRect(0, 0, 9, 9, Blue);
    for (uchar byte : pixels)
        ASSERT_EQ(byte, 0x11);
}

TEST_F(FrameBuffer, Display_CopiesAndStretchesTheSourceRectangle)
{
    Make(4, 4);
    m_dib.fillRect(0, 0, 1, 1, 0xFFFF0000);
    m_target.fill(Qt::white);
    m_dib.srcRect() = QRect(0, 0, 2, 2);
    m_dib.dstRect() = QRect(10, 10, 2, 2);
    EXPECT_EQ(m_dib.copyToDisplay(), 2);
    EXPECT_EQ(m_target.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(m_target.pixel(12, 10), qRgb(255, 255, 255));
    m_dib.dstRect() = QRect(20, 20, 8, 8);
    // The answer is still 2 although the target is now 8 × 8, so it follows the source rectangle
    // and not the destination. Pixel (27, 27) is the last one of the stretched area.
    EXPECT_EQ(m_dib.stretchToDisplay(), 2);
    EXPECT_EQ(m_target.pixel(27, 27), qRgb(255, 0, 0));
}

TEST_F(FrameBuffer, RandomDrawingFarOutside_NeverTouchesTheGuards)
{
    constexpr int Width = 13;
    constexpr int Height = 7;
    // A stray write is noticed up to 64 pixels before or after the buffer, nearly five rows of 13.
    constexpr int Guard = 64;
    std::vector<quint32> block(size_t(Guard + Width * Height + Guard), 0xABABABAB);
    std::fill(block.begin() + Guard, block.end() - Guard, Black);
    m_dib.frameBuffer(reinterpret_cast<uchar*>(block.data() + Guard), nullptr, Width, Height, 32);
    // The fixed seed repeats the same raw numbers on each run, so a failure can be reproduced with
    // the same library. The distributions may turn them into other values elsewhere.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> far(-1e6f, 1e6f);
    std::uniform_real_distribution<float> near(-20.f, 40.f);
    std::uniform_int_distribution<int> pick(0, 5);
    const float odd[] = { std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e30f };
    const auto coordinate = [&] {
        // One coordinate in six is infinite, not a number or huge, two in six are far away and
        // half are close to the buffer, where the edge cases of clipping lie.
        switch (pick(random)) {
        case 0:
            return odd[random() % 4];
        case 1:
        case 2:
            return far(random);
        default:
            return near(random);
        }
    };
    for (int i = 0; i < 3000; ++i) {
        // The source rectangle changes every 100 rounds. Its corner lies between -20 and 40 and
        // its sides between 0 and 60, so it can be empty, miss the buffer or reach past it.
        if (i % 100 == 0)
            m_dib.srcRect() = QRect(int(near(random)), int(near(random)), int(near(random)) + 20,
                int(near(random)) + 20);
        const float x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
        m_dib.line(x1, y1, x2, y2, Blue);
        m_dib.aaLine(x1, y1, x2, y2, 0x80FF00FF);
        m_dib.fillRect(
            int(near(random)), int(near(random)), int(near(random)), int(near(random)), 0x40FFFFFF);
    }
    // Walks inwards from both ends of the block. What was drawn inside the buffer is not compared.
    for (int i = 0; i < Guard; ++i) {
        ASSERT_EQ(block[size_t(i)], 0xABABABABu) << "before, " << i;
        ASSERT_EQ(block[block.size() - 1 - size_t(i)], 0xABABABABu) << "after, " << i;
    }
}

}
