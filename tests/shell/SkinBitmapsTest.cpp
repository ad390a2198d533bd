/*
 * Checks that the skin's pictures hold what the windows take from them by fixed index, column or
 * rectangle, so that a redrawn picture cannot silently lose a part. Strips are cut with
 * Utility::GetTrueColorImageList and judged by their opaque pixels; frame, label and other whole
 * pictures are read pixel by pixel and compared with the key colours white and magenta. Sizes are
 * asserted before pixels are read, because QImage::pixel gives no defined value outside the
 * picture. The last two tests compare images with each other, as sets of pixel positions.
 */
#include "resources/LumvioSkin.h"
#include "utilities/Utility.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <ostream>

#include <gtest/gtest.h>

namespace {

QString SkinPath(unsigned id)
{
    // Loading on every call lets each test run alone and in any order. SkinPath(174) gives
    // ":/bitmaps/174.png".
    LoadLumvioSkin();
    return QStringLiteral(":/bitmaps/%1.png").arg(id);
}

bool HasInk(const QPixmap& picture)
{
    // Only the alpha counts here: an opaque white pixel is ink. A null picture has no rows and so
    // no ink.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

// True when some pixel of the rectangle is not the key colour.
bool HasInk(const QImage& image, const QRect& rect, QRgb key)
{
    // QRect's bottom and right are the last row and column inside, hence <=. QRect(43, 19, 73, 19)
    // covers columns 43 to 115 and rows 19 to 37. The rectangle must lie within the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The alpha is forced to opaque so that only the colour is compared; the key must be
            // given with alpha FF.
            if ((image.pixel(x, y) | 0xFF000000) != key)
                return true;
        }
    }
    return false;
}

constexpr QRgb Magenta = 0xFFFF00FF;
constexpr QRgb White = 0xFFFFFFFF;

// One strip, the edge length of its square images and the indexes that must have ink. An index
// left out of the list is not checked, so a gap in a strip may be blank.
struct StripCase {
    const char* name;
    unsigned id;
    int size;
    std::vector<int> used;
};

} // namespace

TEST(SkinBitmaps, ImageStrips_HoldEveryImageTheWindowsUse)
{
    const StripCase cases[] = {
        { "caption and mode buttons", 5008, 16,
            { 0, 1, 2, 3, 4, 5, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21 } },
        { "grip", 175, 16, { 0 } },
        { "play at 40", 182, 40, { 0, 1, 2, 3, 4, 5 } },
        { "transport at 31", 183, 31, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "play at 35", 187, 35, { 0, 1, 2, 3, 4, 5 } },
        { "transport at 28", 188, 28, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "menu check mark", 5013, 16, { 14 } },
        { "volume and thumb", 184, 16, { 0, 1, 2, 3, 5, 6, 7 } },
        { "player icon and panel buttons", 5023, 16, { 1, 5, 6, 7, 8, 9, 10, 11 } },
        { "desk bar's small buttons", 5015, 17, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { "desk bar's transport", 5006, 16, { 0, 1, 2, 3, 4, 5, 6, 7, 10 } },
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPixmap> images;
        // A strip that fails to load ends the whole test, so the strips after it are not looked
        // at; the trace names the one that failed.
        ASSERT_EQ(Utility::GetTrueColorImageList(images, SkinPath(c.id), c.size), 1);
        for (int index : c.used) {
            // Must come before the access below, as QList may not be indexed past its end.
            ASSERT_LT(index, images.size());
            EXPECT_EQ(images[index].size(), QSize(c.size, c.size)) << "image " << index;
            EXPECT_TRUE(HasInk(images[index])) << "image " << index;
        }
    }
}

TEST(SkinBitmaps, FramePictures_HaveThePiecesAndColumnsTheFrameReads)
{
    const QImage corners(SkinPath(174));
    // 116 is what the last rectangle of this picture needs: it starts at column 43 and is 73 wide.
    ASSERT_GE(corners.width(), 116);
    ASSERT_GE(corners.height(), 51);
    // The band columns are colours, never the transparent keys.
    for (int y = 0; y < 51; ++y) {
        for (int x : { 6, 21 }) {
            const QRgb colour = corners.pixel(x, y) | 0xFF000000;
            EXPECT_NE(colour, White) << x << "," << y;
            EXPECT_NE(colour, Magenta) << x << "," << y;
        }
        // Column 35 is held to fewer rows than the two above, 0 to 43, and only to not being
        // white.
        if (y < 44) {
            EXPECT_NE(corners.pixel(35, y) | 0xFF000000, White) << y;
        }
    }
    // Bevelled outer corners are transparent (white), the inner sides are not.
    EXPECT_EQ(corners.pixel(0, 0) | 0xFF000000, White);
    EXPECT_EQ(corners.pixel(13, 0) | 0xFF000000, White);
    EXPECT_EQ(corners.pixel(14, 50) | 0xFF000000, White);
    EXPECT_NE(corners.pixel(6, 0) | 0xFF000000, White);
    EXPECT_TRUE(HasInk(corners, QRect(43, 19, 73, 19), Magenta));

    const QImage edges(SkinPath(176));
    ASSERT_GE(edges.width(), 40);
    ASSERT_GE(edges.height(), 51);
    // Each of these columns must have a colour in all 51 rows; a single magenta pixel fails.
    for (int x : { 19, 11, 8, 2, 5, 15 }) {
        for (int y = 0; y < 51; ++y)
            EXPECT_NE(edges.pixel(x, y) | 0xFF000000, Magenta) << x << "," << y;
    }

    // The columns of one label, left included and right not: { 177, 0, 31 } covers 0 to 30 and the
    // next label starts at 31. A picture as wide as the largest right is therefore wide enough.
    struct Label {
        unsigned id;
        int left, right;
    } const labels[] = { { 177, 0, 31 }, { 177, 31, 92 }, { 177, 92, 162 }, { 177, 206, 265 },
        { 178, 77, 116 }, { 178, 0, 76 }, { 178, 116, 203 }, { 178, 203, 271 } };
    for (const Label& label : labels) {
        const QImage image(SkinPath(label.id));
        ASSERT_GE(image.height(), 19);
        ASSERT_GE(image.width(), label.right);
        EXPECT_TRUE(HasInk(image, QRect(label.left, 0, label.right - label.left, 19), Magenta))
            << label.id << ": " << label.left;
    }

    const QImage header(SkinPath(179));
    ASSERT_GE(header.height(), 31);
    // CTabHeaderPainter takes its header colours from this column, one for each of the 31 rows.
    for (int y = 0; y < 31; ++y)
        EXPECT_NE(header.pixel(0, y) | 0xFF000000, Magenta) << y;
}

TEST(SkinBitmaps, PlayerPictures_HaveTheAreasAndColoursThePlayerReads)
{
    // Stars: rated, held, empty and hovered, 16 x 16 each on white.
    const QImage stars(SkinPath(5017));
    // Four stars of 16 columns side by side, the last one starting at 48.
    ASSERT_GE(stars.width(), 64);
    ASSERT_GE(stars.height(), 16);
    for (int left : { 0, 16, 32, 48 })
        EXPECT_TRUE(HasInk(stars, QRect(left, 0, 16, 16), White)) << left;
    // The playlist's mark: a 40 x 205 area on white.
    const QImage mark(SkinPath(181));
    ASSERT_GE(mark.width(), 40);
    ASSERT_GE(mark.height(), 205);
    EXPECT_TRUE(HasInk(mark, QRect(0, 0, 40, 205), White));
    // The desk-bar strip's 23 background colours in column 12.
    const QImage strip(SkinPath(189));
    ASSERT_GE(strip.width(), 13);
    ASSERT_GE(strip.height(), 23);
    for (int y = 0; y < 23; ++y)
        EXPECT_NE(strip.pixel(12, y) | 0xFF000000, Magenta) << y;
}

TEST(SkinBitmaps, DeskbarPicture_EndCapsAndRowColours)
{
    const QImage art(SkinPath(189));
    ASSERT_GE(art.width(), 13);
    // The exact height matters, as the lower corners are looked for in row 25, the last one.
    ASSERT_EQ(art.height(), 26);
    // The bar, centre and strip colours are colours for every row, and the bar's middle
    // differs from its centre area.
    for (int y = 0; y < 26; ++y) {
        for (int x : { 6, 7, 12 })
            EXPECT_NE(art.pixel(x, y) | 0xFF000000, Magenta) << x << "," << y;
    }
    EXPECT_NE(art.pixel(6, 13), art.pixel(7, 13));
    // Bevelled outer corners are transparent; the caps have ink inside.
    for (QPoint corner : { QPoint(0, 0), QPoint(0, 25), QPoint(11, 0), QPoint(11, 25) })
        EXPECT_EQ(art.pixel(corner) | 0xFF000000, Magenta) << corner.x() << "," << corner.y();
    // The left cap is columns 0 to 4 and the right one 8 to 11; the columns between them hold the
    // bar and centre colours checked above.
    EXPECT_TRUE(HasInk(art, QRect(0, 0, 5, 26), Magenta));
    EXPECT_TRUE(HasInk(art, QRect(8, 0, 4, 26), Magenta));
}

namespace {

// A bitmap the windows load, how they cut it (0: the whole picture) and the images of it
// they show.
struct NamedBitmap {
    // Also becomes the test's name, so it must be unique and made of letters, digits and
    // underscores only, as GoogleTest demands.
    const char* name;
    unsigned id;
    int size;
    std::vector<int> used;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NamedBitmap. Without it a failure would print the struct as raw bytes.
void PrintTo(const NamedBitmap& bitmap, std::ostream* out)
{
    *out << bitmap.name;
}

class NamedBitmaps : public testing::TestWithParam<NamedBitmap> { };

// The pixels of the image that are not its most frequent opaque colour (the face): its
// sign, as a set of pixels.
QSet<int> SignPixels(const QPixmap& picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    // Transparent pixels are not counted, or a large clear margin would be taken for the face.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                ++counts[image.pixel(x, y)];
        }
    }
    QRgb face = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // On a tie the colour met first wins, and the order of a QHash is not fixed; the result is
        // firm only when one colour clearly leads.
        if (it.value() > most) {
            most = it.value();
            face = it.key();
        }
    }
    QSet<int> sign;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // A position is stored as one number: in an image 16 wide, column 3 of row 2 is 2 * 16
            // + 3 = 35. Sets can be compared only between images of the same width.
            if (qAlpha(pixel) != 0 && pixel != face)
                sign.insert(y * image.width() + x);
        }
    }
    return sign;
}

// The opaque pixels of the image: its outline.
QSet<int> Shape(const QPixmap& picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    // Colour plays no part, so two images that differ only in their colours have the same shape.
    QSet<int> shape;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                shape.insert(y * image.width() + x);
        }
    }
    return shape;
}

int Difference(const QSet<int>& a, const QSet<int>& b)
{
    // Counts the positions that are in one set only: { 1, 2, 3 } and { 2, 3, 4 } differ by 2, the
    // 1 and the 4.
    return int((a - b).size() + (b - a).size());
}

QList<QPixmap> Strip(unsigned id, int size)
{
    QList<QPixmap> images;
    // The result is not looked at: after a failed load the list is too short, which the callers
    // assert before they index it.
    Utility::GetTrueColorImageList(images, SkinPath(id), size);
    return images;
}

} // namespace

TEST_P(NamedBitmaps, LoadsWithAPictureInEveryImageShown)
{
    const NamedBitmap& bitmap = GetParam();
    // Whole pictures have no images to count, so the test only asks that they load and are not a
    // single flat colour; their list of used images is not read.
    if (bitmap.size == 0) {
        const QImage image(SkinPath(bitmap.id));
        ASSERT_FALSE(image.isNull());
        // A picture, not one plain colour.
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        // Both loops stop at the first pixel that differs from the top left one.
        for (int y = 0; y < image.height() && !varied; ++y) {
            for (int x = 0; x < image.width() && !varied; ++x)
                varied = image.pixel(x, y) != first;
        }
        EXPECT_TRUE(varied);
        return;
    }
    QList<QPixmap> images;
    ASSERT_EQ(Utility::GetTrueColorImageList(images, SkinPath(bitmap.id), bitmap.size), 1);
    for (int index : bitmap.used) {
        ASSERT_LT(index, images.size());
        // Only the width is checked, while the strip test above wants squares.
        EXPECT_EQ(images[index].width(), bitmap.size) << "image " << index;
        EXPECT_TRUE(HasInk(images[index])) << "image " << index;
    }
}

// The last argument names each test after its bitmap, so that a failure or a filter shows
// "Grip175" and not an index. A new bitmap needs only a line here, with size 0 when it is not cut.
INSTANTIATE_TEST_SUITE_P(SkinBitmaps, NamedBitmaps,
    testing::Values(NamedBitmap { "ListRowIcons141", 141, 16, { 4, 5, 7, 18, 19, 20, 21 } },
        NamedBitmap { "FrameCorners174", 174, 0, {} }, NamedBitmap { "Grip175", 175, 16, { 0 } },
        NamedBitmap { "FrameEdges176", 176, 0, {} }, NamedBitmap { "TabLabels177", 177, 0, {} },
        NamedBitmap { "SelectedTabLabels178", 178, 0, {} },
        NamedBitmap { "TabHeader179", 179, 0, {} }, NamedBitmap { "PlaylistMark181", 181, 0, {} },
        NamedBitmap { "PlayAt40_182", 182, 40, { 0, 1, 2, 3, 4, 5 } },
        NamedBitmap { "TransportAt31_183", 183, 31, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        NamedBitmap { "Volume184", 184, 16, { 0, 1, 2, 3, 5, 6, 7 } },
        NamedBitmap { "EpisodeTypes186", 186, 21, { 0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        NamedBitmap { "PlayAt35_187", 187, 35, { 0, 1, 2, 3, 4, 5 } },
        NamedBitmap { "TransportAt28_188", 188, 28, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        NamedBitmap { "DeskbarStrip189", 189, 0, {} },
        NamedBitmap { "HomeNavigation190", 190, 0, {} },
        NamedBitmap { "TodayButtons191", 191, 16, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        NamedBitmap { "DisplayPageTray4032", 4032, 0, {} },
        NamedBitmap { "WizardHeader4033", 4033, 0, {} },
        NamedBitmap { "TreeIcons5003", 5003, 16,
            { 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 17, 18, 19, 20, 21, 22, 25 } },
        NamedBitmap { "DeskbarTransport5006", 5006, 16, { 0, 1, 2, 3, 4, 5, 6, 7, 10 } },
        NamedBitmap { "CaptionButtons5008", 5008, 16, { 0, 1, 2, 3, 4, 5, 10, 11 } },
        NamedBitmap { "MenuCheckMark5013", 5013, 16, { 14 } },
        NamedBitmap { "DeskbarButtons5015", 5015, 17, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        NamedBitmap { "Stars5017", 5017, 0, {} },
        NamedBitmap { "PlayerIcons5023", 5023, 16, { 1, 5, 6, 7, 8, 9, 10, 11 } },
        NamedBitmap { "TodayActions6000", 6000, 16, { 1, 2, 3, 4, 8, 9, 10, 11, 14 } },
        NamedBitmap { "TreeListExpandAndCheckBoxes1002", 1002, 16, { 17, 18, 19, 20, 21, 22 } }),
    [](const testing::TestParamInfo<NamedBitmap>& info) { return std::string(info.param.name); });

TEST(SkinBitmaps, TodayActionImages_EachActionHasASignOfItsOwn)
{
    const QList<QPixmap> images = Strip(6000, 16);
    // The highest index used below is 8 + 3 = 11.
    ASSERT_GE(images.size(), 12);
    // Download, play, add to playlist, add to download list: plain and hot.
    for (int first : { 8, 1 }) {
        // Compares each pair within a group of four, six pairs for each group. The plain and hot
        // image of the same action are never compared, so they may share their sign.
        for (int a = first; a < first + 4; ++a) {
            // The sign itself must have at least 12 of the image's 256 pixels, so an empty face
            // does not pass.
            EXPECT_GE(SignPixels(images[a]).size(), 12) << "image " << a;
            for (int b = a + 1; b < first + 4; ++b)
                EXPECT_GE(Difference(SignPixels(images[a]), SignPixels(images[b])), 12)
                    << "images " << a << " and " << b;
        }
    }
}

TEST(SkinBitmaps, TreeIcons_FeedsAndListsAreNotDrawnAsFolders)
{
    const QList<QPixmap> images = Strip(5003, 16);
    ASSERT_GE(images.size(), 26);
    // Image 0 is the folder the others are measured against. Comparing outlines means that a
    // folder in another colour differs by 0 and fails.
    const QSet<int> folder = Shape(images[0]);
    // Feeds (podcast, new, text, web, failed), OPML lists and playlists.
    for (int index : { 1, 2, 7, 8, 9, 10, 17, 21, 22, 25 })
        EXPECT_GE(Difference(Shape(images[index]), folder), 12) << "image " << index;
}
