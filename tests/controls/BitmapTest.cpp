/*
 * Checks the bitmap class CRavlinDib and the off-screen painter wrappers against known pixels. The
 * fixture table describes BMP files of six colour depths, and each is loaded, compared pixel by
 * pixel and saved again byte for byte. Further tests cover row padding, refused files, building
 * from a QImage, program resources and handing the picture over. The drawing tests paint into
 * small canvases whose fill colour shows which pixels were left alone. The painter wrappers are
 * scoped in blocks, because their effect on the target is checked once they are destroyed.
 */
#include "controls/CMemDC.h"
#include "controls/CRavlinBmpDC.h"
#include "controls/CRavlinDib.h"
#include "controls/CRavlinMemDC.h"
#include "controls/CRavlinMonoDC.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The macro has to be a string literal for the joining to work. The trailing slash lets file names
// be appended directly.
const QString BmpFolder = QStringLiteral(LUMVIO_TEST_DATA "/bmp/");

// A file that cannot be opened reads as an empty array, so a missing fixture shows up as a byte
// mismatch and not as a crash.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// RGB32 pixels read back with an alpha of 255, so pixel() can be compared directly with
// QColor::rgb().
QImage Canvas(int width, int height, QColor colour = Qt::gray)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The fixtures' pixels, top row first, as the files were made.
struct Fixture {
    const char* name;
    int bits;
    int width;
    int height;
    QList<QList<QRgb>> rows;
};

QList<QRgb> Row(std::initializer_list<QRgb> colours)
{
    return QList<QRgb>(colours);
}

// The colours are computed here independently of the loader and must stay in step with the files
// on disk.
QList<Fixture> Fixtures()
{
    QList<QRgb> alternating;
    QList<QRgb> lastOnly;
    // 33 pixels is one more than 32, so a one-bit row spills a single pixel into a fifth byte. In
    // the second row that pixel is the only white one, so losing the fifth byte would turn the row
    // black.
    for (int x = 0; x < 33; ++x) {
        alternating.append(x % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        lastOnly.append(x == 32 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    QList<QList<QRgb>> four;
    for (int y = 0; y < 3; ++y) {
        QList<QRgb> row;
        for (int x = 0; x < 5; ++x) {
            // The index grows along both axes, so a swapped or flipped axis is noticed. Pixel (4,
            // 2) has index 6 and colour (96, 159, 6).
            const int i = (x + y) % 16;
            row.append(qRgb(i * 16, 255 - i * 16, i));
        }
        four.append(row);
    }
    QList<QList<QRgb>> eight;
    for (int y = 0; y < 2; ++y) {
        QList<QRgb> row;
        for (int x = 0; x < 3; ++x) {
            // Steps of 10 per row keep the indexes of the two rows apart: pixel (2, 1) is index
            // 12, colour (12, 12, 243).
            const int i = 10 * y + x;
            row.append(qRgb(i, i, 255 - i));
        }
        eight.append(row);
    }
    // In the 16-bit entry, (132, 66, 33) is what the five-bit values 16, 8 and 4 become when their
    // top bits are repeated below: 16 gives 128 + 4 = 132.
    return {
        { "bits1_w33", 1, 33, 2, { alternating, lastOnly } },
        { "bits4", 4, 5, 3, four },
        { "bits8", 8, 3, 2, eight },
        { "bits16", 16, 3, 2,
            { Row({ qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) }),
                Row({ qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(132, 66, 33) }) } },
        { "bits24", 24, 3, 2,
            { Row({ qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) }),
                Row({ qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(10, 20, 30) }) } },
        { "bits32", 32, 2, 2,
            { Row({ qRgb(1, 2, 3), qRgb(250, 251, 252) }),
                Row({ qRgb(255, 0, 255), qRgb(0, 128, 0) }) } },
    };
}

class BitmapFixture : public ::testing::TestWithParam<Fixture> { };

TEST_P(BitmapFixture, Load_ReadsHeaderPaletteAndRows_SaveWritesTheSameBytes)
{
    const Fixture& fixture = GetParam();
    const QString path = BmpFolder + fixture.name + ".bmp";
    CRavlinDib dib;
    // Fatal on failure, since the palette, size and pixel checks below mean nothing without a
    // loaded image.
    ASSERT_EQ(dib.Load(path), 1);
    EXPECT_EQ(dib.GetBitsPerPixel(), fixture.bits);
    EXPECT_EQ(dib.GetBitmapSize(), QSize(fixture.width, fixture.height));
    EXPECT_EQ(dib.IsPadded(), 1);
    // The colour table area is always the full 256 entries; a palette only up to 8 bits.
    EXPECT_EQ(dib.GetHeaderSize(), 40 + 1024);
    if (fixture.bits <= 8)
        ASSERT_NE(dib.GetPalette(), nullptr);
    else
        EXPECT_EQ(dib.GetPalette(), nullptr);
    EXPECT_EQ(dib.GetPixelSize(),
        qsizetype(CRavlinDib::GetBytesPerLine(fixture.bits, fixture.width)) * fixture.height);

    const QImage& image = dib.GetBitmap();
    ASSERT_EQ(image.size(), QSize(fixture.width, fixture.height));
    // RGB_MASK drops the alpha byte, so only the three colour channels are compared. Row 0 is the
    // top row here, whatever the order of rows in the file.
    for (int y = 0; y < fixture.height; ++y) {
        for (int x = 0; x < fixture.width; ++x)
            EXPECT_EQ(image.pixel(x, y) & RGB_MASK, fixture.rows[y][x] & RGB_MASK)
                << "pixel " << x << "," << y;
    }

    // The fixtures carry an image-size field of 0 and exactly the colours of their depth,
    // so what is saved is the file itself; a second save gives the same bytes.
    QByteArray saved;
    // The buffer writes into the array it points to, so the array is declared first and outlives
    // it.
    QBuffer buffer(&saved);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_EQ(dib.Save(&buffer), 1);
    EXPECT_EQ(saved, ReadAll(path));
    QByteArray again;
    QBuffer second(&again);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    ASSERT_EQ(dib.Save(&second), 1);
    EXPECT_EQ(again, saved);
}

// The fixture name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Depths, BitmapFixture, ::testing::ValuesIn(Fixtures()),
    [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// 33 bits need 5 bytes, and rows are rounded up to a multiple of 4, which gives 8.
TEST(Bitmap, OneBitWidth33_RowsAreEightBytes_ReloadKeepsThem)
{
    EXPECT_EQ(CRavlinDib::LastByte(1, 33), 5u);
    EXPECT_EQ(CRavlinDib::GetBytesPerLine(1, 33), 8u);
    QTemporaryDir dir;
    CRavlinDib dib;
    ASSERT_EQ(dib.Load(BmpFolder + "bits1_w33.bmp"), 1);
    const QString path = dir.filePath("copy.bmp");
    ASSERT_EQ(dib.Save(path), 1);
    // File header, info header, two palette entries of 4 bytes and two padded rows make 78 bytes.
    // The saved palette holds just the two colours of the depth, although the block in memory has
    // room for 256.
    EXPECT_EQ(QFileInfo(path).size(), 14 + 40 + 2 * 4 + 8 * 2);
    CRavlinDib reloaded;
    ASSERT_EQ(reloaded.Load(path), 1);
    // Compares the raw block, two rows of 8 bytes, so the padding bytes have to match as well as
    // the visible pixels.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(reloaded.GetPixelPtr()), 16),
        QByteArray(reinterpret_cast<const char*>(dib.GetPixelPtr()), 16));
    EXPECT_EQ(reloaded.GetBitmap(), dib.GetBitmap());
}

TEST(Bitmap, UnPadThenPad_RestoresThePaddedRows)
{
    CRavlinDib dib;
    ASSERT_EQ(dib.Load(BmpFolder + "bits1_w33.bmp"), 1);
    // This constructor copies the bytes, so the reference stays intact while the block is packed
    // and padded again.
    const QByteArray padded(reinterpret_cast<const char*>(dib.GetPixelPtr()), dib.GetPixelSize());
    ASSERT_EQ(dib.UnPadBits(), 1);
    EXPECT_EQ(dib.IsPadded(), 0);
    // Packed rows are 5 bytes: the second row now starts at byte 5.
    EXPECT_EQ(
        QByteArray(reinterpret_cast<const char*>(dib.GetPixelPtr()) + 5, 5), padded.mid(8, 5));
    ASSERT_EQ(dib.PadBits(), 1);
    EXPECT_EQ(dib.IsPadded(), 1);
    // The pointer is fetched anew after each conversion, and all 16 bytes are compared, padding
    // included.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(dib.GetPixelPtr()), 16), padded.left(16));
}

TEST(Bitmap, FileSizeFieldIsNotTrusted_PixelBlockComesFromTheRows)
{
    CRavlinDib dib;
    ASSERT_EQ(dib.Load(BmpFolder + "file_size_field_huge.bmp"), 1);
    // Three 24-bit pixels take 9 bytes, padded to 12, and there are two rows.
    EXPECT_EQ(dib.GetPixelSize(), 2 * 12);
    EXPECT_EQ(dib.GetBitmap().pixel(2, 1) & RGB_MASK, qRgb(10, 20, 30) & RGB_MASK);
}

class MalformedBitmap : public ::testing::TestWithParam<QString> { };

// Each damaged file is refused before anything is sized from its header (under the
// sanitizer a size taken from the header would fail the run), and leaves the image that
// was loaded before empty.
TEST_P(MalformedBitmap, Load_RefusesAndLeavesTheImageEmpty)
{
    CRavlinDib dib;
    // A good file is loaded first, so the null pointers below prove that the refused load cleared
    // the old image and did not merely leave a new object empty.
    ASSERT_EQ(dib.Load(BmpFolder + "bits24.bmp"), 1);
    EXPECT_EQ(dib.Load(BmpFolder + "malformed/" + GetParam()), 0);
    EXPECT_EQ(dib.GetHeaderPtr(), nullptr);
    EXPECT_EQ(dib.GetPixelPtr(), nullptr);
    EXPECT_EQ(dib.GetColorTablePtr(), nullptr);
    EXPECT_TRUE(dib.GetBitmap().isNull());
    QImage target = Canvas(4, 4);
    QPainter painter(&target);
    // Drawing without an image reports 0 and needs no check by the caller.
    EXPECT_EQ(dib.Draw(&painter, QRect(0, 0, 4, 4), QRect()), 0);
}

// The folder itself is the list, so a file added there becomes a test case without a change here.
// Sorting by name keeps the order stable.
QStringList MalformedFiles()
{
    return QDir(BmpFolder + "malformed").entryList(QDir::Files, QDir::Name);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedBitmap, ::testing::ValuesIn(MalformedFiles()),
    [](const ::testing::TestParamInfo<QString>& info) {
        // The part before the first dot names the test, as width_zero for width_zero.bmp, so two
        // files must not differ only after that dot.
        return info.param.section('.', 0, 0).toStdString();
    });

// The suite above takes whatever the folder holds and would just shrink if a file went missing.
// This list makes such a loss fail by name.
TEST(Bitmap, MalformedFixtures_CoverTheRefusals)
{
    const QStringList files = MalformedFiles();
    for (const char* name : { "type_BA.bmp", "os2_header.bmp", "pixel_offset_outside.bmp",
             "width_zero.bmp", "width_too_large.bmp", "height_negative.bmp", "bits_3.bmp",
             "compression_rle8.bmp", "colors_used_300.bmp", "colors_used_3_of_2.bmp",
             "rows_past_end.bmp", "rows_one_byte_short.bmp", "header_truncated.bmp" })
        EXPECT_TRUE(files.contains(name)) << name;
}

TEST(Bitmap, LoadAtTheDevicePosition_ReadsFromThere)
{
    // The prefix is exactly 8 bytes long, matching the seek below. Offsets stored in the bitmap
    // count from its own start, so the loader has to add the position it began at.
    QByteArray data = "padding!" + ReadAll(BmpFolder + "bits24.bmp");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(buffer.seek(8));
    CRavlinDib dib;
    ASSERT_EQ(dib.Load(&buffer), 1);
    EXPECT_EQ(dib.GetBitmap().pixel(0, 0) & RGB_MASK, qRgb(255, 0, 0) & RGB_MASK);
}

// Each source image has a pixel that differs from its fill, so a wrong row order or stride changes
// the result.
TEST(Bitmap, CreateFromBitmap_KeepsDepthsUpToEightBitsElse24)
{
    QImage rgb(3, 2, QImage::Format_ARGB32);
    rgb.fill(qRgb(10, 20, 30));
    rgb.setPixel(2, 0, qRgb(200, 100, 50));
    QImage indexed(3, 2, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(0, 0, 0), qRgb(255, 0, 255), qRgb(1, 2, 3) });
    // For indexed images fill and setPixel take a colour table index, here 2 for (1, 2, 3) and
    // then 1 for magenta.
    indexed.fill(2);
    indexed.setPixel(0, 1, 1);
    QImage mono(33, 2, QImage::Format_Mono);
    mono.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    mono.fill(0);
    mono.setPixel(32, 0, 1);

    // tableBytes is 4 per colour table entry: 256 entries for the 8-bit case, even though the
    // source defines three, and 2 for mono. blockRow is the padded row length: 3 x 3 bytes become
    // 12, 3 become 4 and 33 become 36.
    const struct {
        const char* name;
        QImage image;
        int bits;
        int tableBytes;
        int blockRow;
    } cases[] = {
        { "rgb", rgb, 24, 0, 12 },
        { "indexed", indexed, 8, 1024, 4 },
        { "mono", mono, 1, 8, 36 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRavlinDib dib;
        ASSERT_EQ(dib.CreateFromBitmap(nullptr, &c.image), 1);
        EXPECT_EQ(dib.GetBitsPerPixel(), c.bits);
        EXPECT_EQ(dib.GetHeaderSize(), 40 + c.tableBytes);
        // The block is sized for 8 or 24 bits per pixel whatever the depth.
        EXPECT_EQ(dib.GetPixelSize(), c.blockRow * c.image.height());
        // Both sides are converted to one format, so colours are compared and not palette indexes
        // or storage formats.
        EXPECT_EQ(dib.GetBitmap().convertToFormat(QImage::Format_RGB32),
            c.image.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(dib.GetPalette() != nullptr, c.bits <= 8);

        // Saving writes the rows as they are; twice gives the same file, which loads back.
        QTemporaryDir dir;
        ASSERT_EQ(dib.Save(dir.filePath("a.bmp")), 1);
        ASSERT_EQ(dib.Save(dir.filePath("b.bmp")), 1);
        EXPECT_EQ(ReadAll(dir.filePath("a.bmp")), ReadAll(dir.filePath("b.bmp")));
        CRavlinDib reloaded;
        ASSERT_EQ(reloaded.Load(dir.filePath("a.bmp")), 1);
        EXPECT_EQ(reloaded.GetBitmap(), dib.GetBitmap());
    }
}

// The same resource can be asked for by number or by its number as text, and an unknown number is
// reported as 0.
TEST(Bitmap, LoadResource_ReadsTheProgramsBitmapById)
{
    CRavlinDib dib(9901u, DIB_DRAW_NORMAL);
    ASSERT_EQ(dib.GetBitmapSize(), QSize(6, 4));
    EXPECT_EQ(dib.GetBitsPerPixel(), 24);
    EXPECT_EQ(dib.GetBitmap().pixel(0, 0) & RGB_MASK, qRgb(255, 0, 255) & RGB_MASK);
    EXPECT_EQ(dib.GetBitmap().pixel(1, 1) & RGB_MASK, qRgb(20, 40, 200) & RGB_MASK);
    CRavlinDib missing;
    EXPECT_EQ(missing.Load(9999u), 0);
    // The object that just failed to load is used again, so a failure must leave it able to load.
    EXPECT_EQ(missing.LoadBitmapW(QStringLiteral("9901")), 1);
}

TEST(Bitmap, Detach_HandsOverThePictureAndEmptiesTheBlocks)
{
    CRavlinDib dib;
    ASSERT_EQ(dib.Load(BmpFolder + "bits24.bmp"), 1);
    // The returned picture has to stay valid after the object has emptied itself, since it is
    // attached again below.
    const QImage picture = dib.Detach();
    EXPECT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(dib.GetHeaderPtr(), nullptr);
    EXPECT_TRUE(dib.GetBitmap().isNull());
    ASSERT_EQ(dib.Attach(picture), 1);
    EXPECT_EQ(dib.GetBitmap(), picture.convertToFormat(QImage::Format_RGB32));
}

// A 3 x 2 picture with distinct pixels, for the drawing cases.
class BitmapDrawing : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the drawing cases never run on an
    // empty image.
    void SetUp() override { ASSERT_EQ(m_dib.Load(BmpFolder + "bits24.bmp"), 1); }
    QRgb Source(int x, int y) const { return m_dib.GetBitmap().pixel(x, y); }
    CRavlinDib m_dib;
};

TEST_F(BitmapDrawing, DrawType3_DrawsNothing_EmptyRectanglesMeanWholeImageAndClipBox)
{
    QImage target = Canvas(8, 6);
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // pixels are read.
        QPainter painter(&target);
        m_dib.SetType(3);
        EXPECT_EQ(m_dib.Draw(&painter, QRect(0, 0, 3, 2), QRect()), 0);
    }
    EXPECT_EQ(target, Canvas(8, 6));

    m_dib.SetType(DIB_DRAW_NORMAL);
    {
        QPainter painter(&target);
        painter.setClipRect(QRect(2, 1, 5, 4));
        // Null pointers act like empty rectangles: the clip box starts at (2, 1), so that is where
        // the picture's top left pixel lands.
        EXPECT_EQ(m_dib.Draw(painter, nullptr, nullptr), 1);
    }
    // The clip box's corner receives the whole image, unscaled.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(target.pixel(2 + x, 1 + y), Source(x, y));
    }
    // This pixel is inside the clip box but one column right of the picture, so it would change if
    // the picture were stretched to the box.
    EXPECT_EQ(target.pixel(5, 1), QColor(Qt::gray).rgb());
}

TEST_F(BitmapDrawing, DrawNormal_SourceRectangleIsTopDown_DestinationLimitsTheCopy)
{
    QImage target = Canvas(8, 6);
    {
        QPainter painter(&target);
        // The source is two pixels wide and the destination one, so a single pixel is copied.
        // Source (1, 1) is black while (1, 0) is green, which tells a top-down source row from a
        // bottom-up one.
        EXPECT_EQ(m_dib.Draw(&painter, QRect(4, 3, 1, 1), QRect(1, 1, 2, 1)), 1);
    }
    EXPECT_EQ(target.pixel(4, 3), Source(1, 1));
    EXPECT_EQ(target.pixel(5, 3), QColor(Qt::gray).rgb());
}

TEST_F(BitmapDrawing, DrawStretched_ScalesWithoutSmoothing)
{
    QImage target = Canvas(8, 6);
    m_dib.SetType(DIB_DRAW_STRETCHED);
    {
        QPainter painter(&target);
        EXPECT_EQ(m_dib.Draw(&painter, QRect(0, 0, 6, 4), QRect()), 1);
    }
    // The scale is exactly 2, so each source pixel covers a 2 x 2 block: target (5, 3) shows
    // source (2, 1). Smoothing would blend colours at the block borders.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.pixel(x, y), Source(x / 2, y / 2)) << x << "," << y;
    }
}

TEST_F(BitmapDrawing, DrawTiled_RepeatsTheSourceAndClipsAtTheDestinationEdges)
{
    QImage target = Canvas(8, 6);
    m_dib.SetType(DIB_DRAW_TILED);
    // 5 x 3 is no multiple of the 2 x 2 tile, so the last column and row hold cut tiles. Target
    // (4, 3) maps to source (2, 0).
    const QRect destination(1, 1, 5, 3);
    {
        QPainter painter(&target);
        EXPECT_EQ(m_dib.Draw(&painter, destination, QRect(1, 0, 2, 2)), 1);
    }
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const QRgb expected = destination.contains(x, y) ? Source(1 + (x - 1) % 2, (y - 1) % 2)
                                                             : QColor(Qt::gray).rgb();
            EXPECT_EQ(target.pixel(x, y), expected) << x << "," << y;
        }
    }
    // A destination smaller than one tile gets one clipped tile.
    QImage small = Canvas(4, 4);
    {
        QPainter painter(&small);
        m_dib.Draw(&painter, QRect(0, 0, 1, 1), QRect(0, 0, 3, 2));
    }
    EXPECT_EQ(small.pixel(0, 0), Source(0, 0));
    EXPECT_EQ(small.pixel(1, 0), QColor(Qt::gray).rgb());
}

TEST(BitmapTransparent, KeyColourIsLeftOut_EmptyRectangleDrawsNothing)
{
    CRavlinDib dib(9901u, DIB_DRAW_NORMAL);
    ASSERT_FALSE(dib.GetBitmap().isNull());
    QImage target = Canvas(10, 8, Qt::green);
    {
        QPainter painter(&target);
        EXPECT_EQ(dib.DrawTransparent(&painter, CLR_SKIN_MAGENTA, QRect(2, 2, 6, 4), QRect()), 1);
        // Zero width and height at a position other than the origin draws nothing yet still counts
        // as success. The all-zero rectangle further down is treated differently.
        EXPECT_EQ(dib.DrawTransparent(&painter, CLR_SKIN_MAGENTA, QRect(5, 5, 0, 0), QRect()), 1);
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const QRgb source = dib.GetBitmap().pixel(x, y);
            const QRgb expected
                = (source & RGB_MASK) == 0xFF00FF ? QColor(Qt::green).rgb() : source;
            EXPECT_EQ(target.pixel(2 + x, 2 + y), expected) << x << "," << y;
        }
    }
    // If the empty rectangle had been taken for the whole canvas, the picture's blue pixel (1, 1)
    // would have landed here.
    EXPECT_EQ(target.pixel(1, 1), QColor(Qt::green).rgb());

    // All-zero rectangles: the clip box and the whole image.
    QImage clipped = Canvas(10, 8, Qt::green);
    {
        QPainter painter(&clipped);
        painter.setClipRect(QRect(3, 3, 6, 4));
        dib.DrawTransparent(&painter, CLR_SKIN_MAGENTA, QRect(0, 0, 0, 0), QRect(0, 0, 0, 0));
    }
    // The clip box starts at (3, 3), so picture pixel (1, 1) lands at (4, 4), and the key-coloured
    // corner leaves (3, 3) green.
    EXPECT_EQ(clipped.pixel(4, 4), dib.GetBitmap().pixel(1, 1));
    EXPECT_EQ(clipped.pixel(3, 3), QColor(Qt::green).rgb());
}

TEST(MemoryPainters, CMemDC_ComposesOffScreenAndCopiesOnDestruction)
{
    QImage target = Canvas(10, 10, Qt::blue);
    {
        QPainter painter(&target);
        painter.setBackground(Qt::white);
        const QRect area(2, 2, 6, 6);
        // Declared after the painter and so destroyed before it, which the copy back to the target
        // depends on.
        CMemDC dc(&painter, &area);
        EXPECT_EQ(dc.IsOffScreen(), 1);
        // Drawing uses the target's coordinates, although the off-screen surface covers just the
        // area starting at (2, 2).
        dc->fillRect(QRect(4, 4, 2, 2), Qt::red);
        EXPECT_EQ(target.pixel(4, 4), QColor(Qt::blue).rgb());
    }
    EXPECT_EQ(target.pixel(4, 4), QColor(Qt::red).rgb());
    EXPECT_EQ(target.pixel(2, 2), QColor(Qt::white).rgb()); // filled with the background
    EXPECT_EQ(target.pixel(1, 1), QColor(Qt::blue).rgb());
}

TEST(MemoryPainters, CRavlinMemDC_CopiesBackOnlyWhenAsked_CanStartFromTheTarget)
{
    const QRect area(1, 1, 4, 4);
    QImage target = Canvas(6, 6, Qt::blue);
    target.setPixel(2, 2, qRgb(1, 2, 3));
    {
        QPainter painter(&target);
        // With both flags 0 the drawing is thrown away, so the target stays blue.
        CRavlinMemDC dc(&painter, &area, 0, 0);
        dc->fillRect(area, Qt::red);
    }
    EXPECT_EQ(target.pixel(3, 3), QColor(Qt::blue).rgb());
    {
        QPainter painter(&target);
        CRavlinMemDC dc(&painter, &area, 1, 1);
        // The bitmap has its own origin at the area's corner (1, 1), so its pixel (1, 1) is target
        // pixel (2, 2).
        EXPECT_EQ(dc.GetBitmap().pixel(1, 1) & RGB_MASK, qRgb(1, 2, 3) & RGB_MASK);
        dc->fillRect(QRect(3, 3, 1, 1), Qt::red);
    }
    EXPECT_EQ(target.pixel(3, 3), QColor(Qt::red).rgb());
    // This pixel was not painted and survives the copy back because the surface started with the
    // target's content.
    EXPECT_EQ(target.pixel(2, 2), qRgb(1, 2, 3));
}

// On a PDF device the wrappers hand out the caller's own painter, so nothing is composed off
// screen. The folder is declared first and therefore removed after the writer has finished.
TEST(MemoryPainters, OverAPrinter_DrawingGoesStraightToTheTarget)
{
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath("page.pdf"));
    QPainter painter(&writer);
    const QRect area(0, 0, 50, 50);
    CMemDC memory(&painter, &area);
    EXPECT_EQ(memory.IsOffScreen(), 0);
    EXPECT_EQ(memory.GetPainter(), &painter);
    CRavlinMemDC ravlin(&painter, &area, 1, 0);
    EXPECT_EQ(ravlin.IsOffScreen(), 0);
    EXPECT_EQ(ravlin.GetPainter(), &painter);
}

TEST(MemoryPainters, MonoAndBitmapPainters_PaintTheirOwnSurfaces)
{
    QImage target = Canvas(8, 8);
    QPainter painter(&target);
    const QRect area(2, 2, 4, 3);
    {
        CRavlinMonoDC mono(&painter, &area);
        EXPECT_EQ(mono.GetBitmap().size(), QSize(4, 3));
        EXPECT_EQ(mono.GetBitmap().depth(), 1);
        // Given in target coordinates like the area, so it is the top left pixel of the mono
        // surface.
        mono->fillRect(QRect(2, 2, 1, 1), Qt::color1);
    }
    QImage picture = Canvas(5, 5, Qt::yellow);
    picture.setPixel(3, 3, qRgb(9, 9, 9));
    {
        // Without rectangles the wrapper paints on the caller's image itself, as the red pixel
        // shows afterwards.
        CRavlinBmpDC own(&painter, &picture);
        own->fillRect(QRect(0, 0, 1, 1), Qt::red);
    }
    EXPECT_EQ(picture.pixel(0, 0), QColor(Qt::red).rgb());
    const QRect destination(10, 10, 2, 2);
    const QRect source(2, 2, 2, 2);
    CRavlinBmpDC copy(&painter, &picture, &destination, &source);
    ASSERT_NE(copy.GetBitmap(), nullptr);
    EXPECT_EQ(copy.GetBitmap()->size(), QSize(2, 2));
    // The copy begins at source (2, 2), so its pixel (1, 1) is the marked picture pixel (3, 3).
    EXPECT_EQ(copy.GetBitmap()->pixel(1, 1) & RGB_MASK, qRgb(9, 9, 9) & RGB_MASK);
}

} // namespace
