/*
 * Exercises the list row that stands for a podcast episode, first as data and then as painted
 * pixels. The data tests build a record in memory, wrap it in a row without any list, and read
 * back its texts, sizes, sort numbers, icons and rating. The paint tests add such rows to a list
 * in a harness window, show it, and sample the image its Paint call returns. A row is given a
 * plain pointer to its record, so the record is created first and kept alive for as long as the
 * row is read. Sampling points are worked out from each row's m_rcItem, which is read only after
 * the list has been shown and painted.
 */
#include "ListTestSupport.h"
#include "controls/FontCtrl.h"
#include "framework/FrameworkConstants.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/EpisodeListConstants.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

namespace {

// The caller takes over the returned record: the data tests put it in a unique_ptr, the paint
// tests pass it to Add. The GUID is made from the title, so "Big" gives "row-Big"; as Add uses the
// GUID for the row's key, titles within one list should differ.
PodcastItem* MemoryEpisode(const QString& title, const QString& description,
    const QString& enclosure = {}, qint64 size = 0, int status = 0)
{
    auto* episode = new PodcastItem;
    episode->SetGUID(QStringLiteral("row-") + title);
    episode->SetValueStr(PODCAST_TITLE, title, 1);
    episode->SetValueStr(PODCAST_DESC, description, 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
    episode->SetValueLong(PODCAST_FILESIZE, size, 1);
    episode->SetFocusableStatus(status);
    return episode;
}

// One raw feed title and description, with the plain text that ShownText must make of each. The
// name becomes the last part of the test's name, so it may hold only letters, digits and
// underscores, and must be unique.
struct TextCase {
    const char* name;
    QString sTitle;
    QString sDescription;
    QString sShownTitle;
    QString sShownDescription;
};

class EpisodeRowText : public ::testing::TestWithParam<TextCase> { };

TEST_P(EpisodeRowText, FeedTexts_BecomePlainText)
{
    const TextCase& c = GetParam();
    std::unique_ptr<PodcastItem> episode(MemoryEpisode(c.sTitle, c.sDescription));
    // Declared after the record, so the row is destroyed before the record it was built from.
    CEpisodeListItem row(episode.get());
    EXPECT_EQ(CEpisodeListItem::ShownText(row.GetTitle()), c.sShownTitle);
    EXPECT_EQ(CEpisodeListItem::ShownText(row.GetDescription()), c.sShownDescription);
}

// A plus sign has to survive, while %20 and %2F are decoded. Tags go together with their
// attributes, and an image leaves nothing behind: "link and " followed by an image ends as "link
// and", without the trailing space. An entity and a bare ampersand both end as one "&". A title of
// three spaces counts as missing, just as the empty description does, and gets the placeholder.
INSTANTIATE_TEST_SUITE_P(Rows, EpisodeRowText,
    ::testing::Values(TextCase { "PlusStays", "C++ Weekly", "1+1", "C++ Weekly", "1+1" },
        TextCase { "PercentDecoded", "a%20b", "x%2Fy", "a b", "x/y" },
        TextCase { "MarkupGoneNothingLoaded", "<img src=\"file:///etc/hostname\">Hi <b>bold</b>",
            "<a href=\"javascript:alert(1)\">link</a> and <img src=\"file:///etc/hostname\">",
            "Hi bold", "link and" },
        TextCase { "AmpersandShownOnce", "Tom & Jerry", "R&amp;D", "Tom & Jerry", "R&D" },
        TextCase { "EmptyTexts", "   ", "", "Title Not Available", "Description Not Available" }),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The description is two spaces rather than empty, so blank text must count as missing for the
// encoded content to be used. That content then goes through the same clean-up: the paragraph tags
// vanish and &amp; becomes "&".
TEST(EpisodeRow, EncodedContentStandsInForAnEmptyDescription)
{
    std::unique_ptr<PodcastItem> episode(MemoryEpisode(QStringLiteral("T"), QStringLiteral("  ")));
    episode->SetValueStr(PODCAST_ENCODEDCONTENT, QStringLiteral("<p>Body &amp; soul</p>"), 1);
    CEpisodeListItem row(episode.get());
    EXPECT_EQ(CEpisodeListItem::ShownText(row.GetDescription()), QStringLiteral("Body & soul"));
}

TEST(EpisodeRow, SizesAndSortNumbers_Are64Bit)
{
    // The first factor is 64 bits wide, which makes the whole product so. It comes to 3221225472,
    // above the largest signed 32-bit number, 2147483647.
    const qint64 threeGB = qint64(3) * 1024 * 1024 * 1024;
    std::unique_ptr<PodcastItem> big(
        MemoryEpisode(QStringLiteral("Big"), {}, QStringLiteral("http://x/v.mp4"), threeGB));
    std::unique_ptr<PodcastItem> small(
        MemoryEpisode(QStringLiteral("Small"), {}, QStringLiteral("http://x/a.mp3"), 2048));
    std::unique_ptr<PodcastItem> tiny(
        MemoryEpisode(QStringLiteral("Tiny"), {}, QStringLiteral("http://x/t.mp3"), 1000));
    CEpisodeListItem bigRow(big.get());
    CEpisodeListItem smallRow(small.get());
    CEpisodeListItem tinyRow(tiny.get());
    EXPECT_EQ(bigRow.m_nSize, threeGB);
    // 3221225472 / 1048576 = 3072.0, so the text stays in megabytes however large the file is
    // here. 2048 bytes give a whole "2 KBs" with no decimals.
    EXPECT_EQ(bigRow.GetSizeText(), QStringLiteral("3072.0 MBs"));
    EXPECT_EQ(smallRow.GetSizeText(), QStringLiteral("2 KBs"));
    // 1000 bytes do not fill one kilobyte, and the row then shows no size at all rather than "0
    // KBs".
    EXPECT_TRUE(tinyRow.GetSizeText().isEmpty());
    EXPECT_TRUE(tinyRow.GetItemColumnText(EPISODE_COLUMN_SIZE).isEmpty());
    // Both rows need their sort number filled for the size order before they are compared. Cut to
    // a signed 32 bits, 3221225472 would turn into -1073741824 and sort below 2048.
    bigRow.FillSortKey(EPISODE_ORDER_SIZE);
    smallRow.FillSortKey(EPISODE_ORDER_SIZE);
    EXPECT_EQ(bigRow.m_nSortNumber, threeGB);
    EXPECT_GT(bigRow.CompareItem(&smallRow, LUMLIST_SORTKEY_NUMBER), 0);
}

TEST(EpisodeRow, Reload_ReportsOnlyRealChanges)
{
    std::unique_ptr<PodcastItem> episode(
        MemoryEpisode(QStringLiteral("E"), QStringLiteral("D"), QStringLiteral("http://x/e.mp3")));
    CEpisodeListItem row(episode.get());
    // Building the row already took in the record's content, so an update with nothing changed
    // returns 0.
    EXPECT_EQ(row.UpdateItemContent(0), 0);
    EXPECT_EQ(row.m_nDownloadIcon, -1);
    EXPECT_TRUE(row.GetItemColumnText(EPISODE_COLUMN_DOWNLOAD).isEmpty());
    // Only the record changes here. The row has to pick up the new status in its next
    // UpdateItemContent, whose result of 1 tells that something differs.
    episode->ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, 0);
    EXPECT_EQ(row.UpdateItemContent(0), 1);
    EXPECT_EQ(row.m_nDownloadIcon, EPISODE_SMALL_DOWNLOADED);
    EXPECT_EQ(row.GetItemColumnText(EPISODE_COLUMN_DOWNLOAD), QStringLiteral("downloadstatus"));
}

TEST(EpisodeRow, Ratings_ShowOnlyForAudioAndVideo)
{
    std::unique_ptr<PodcastItem> audio(
        MemoryEpisode(QStringLiteral("A"), {}, QStringLiteral("http://x/a.mp3")));
    // Set before the row is built, because the test reads m_nRating without an update in between.
    // The fraction is dropped, not rounded: 4.7 gives 4.
    audio->SetValueDouble(PODCAST_RATING, 4.7, 1);
    std::unique_ptr<PodcastItem> text(MemoryEpisode(QStringLiteral("T"), {}));
    CEpisodeListItem audioRow(audio.get());
    CEpisodeListItem textRow(text.get());
    EXPECT_EQ(audioRow.m_nRating, 4);
    EXPECT_EQ(audioRow.GetItemColumnText(EPISODE_COLUMN_RATING), QStringLiteral("rated"));
    EXPECT_TRUE(textRow.GetItemColumnText(EPISODE_COLUMN_RATING).isEmpty());
    EXPECT_EQ(textRow.m_nRating, -1);
}

// Rows in a list in a window, painted.
class EpisodeRowPaint : public ::testing::Test {
protected:
    // Registers the record with the list before its row goes in, and notes the pair in the
    // harness. The test keeps plain pointers and deletes neither the record nor the row.
    CEpisodeListItem* Add(PodcastItem* episode)
    {
        auto* row = new CEpisodeListItem(episode);
        h.m_pList->RegisterFocusable(episode, row, 0);
        h.m_aRecords.push_back({ episode, row });
        h.m_pList->AddRow(row, episode->GetGUID(), nullptr, true);
        return row;
    }
    // Masks off the alpha byte, which is 0xFF for an opaque pixel, so that the result can be
    // compared with plain 0xRRGGBB colours.
    static QRgb At(const QImage& image, QPoint point) { return image.pixel(point) & 0xFFFFFF; }

    ListHarness h { QSize(400, 260) };
};

TEST_F(EpisodeRowPaint, SelectionStripesNewMarkAndRating)
{
    PodcastItem* first = MemoryEpisode(QStringLiteral("First"), QStringLiteral("d"),
        QStringLiteral("http://x/1.mp3"), 0, EPISODE_STATUS_NEW);
    // The rating has to be on the record before Add, which builds the row from it.
    first->SetValueDouble(PODCAST_RATING, 3, 1);
    CEpisodeListItem* row0 = Add(first);
    CEpisodeListItem* row1 = Add(MemoryEpisode(QStringLiteral("Second"), QStringLiteral("d")));
    CEpisodeListItem* row2 = Add(MemoryEpisode(QStringLiteral("Third"), QStringLiteral("d")));
    h.m_pList->AddColumn(EPISODE_COLUMN_ICON, {}, 25, false, nullptr, -1);
    // The content column is added with a width of 0, so its real width is read back from the list
    // further down instead of being assumed.
    h.m_pList->AddColumn(EPISODE_COLUMN_CONTENT, QStringLiteral("Previews"), 0, false, nullptr, -1);
    h.m_pList->AddColumn(EPISODE_COLUMN_RATING, {}, 25, false, nullptr, -1);
    h.Show();

    QImage image = h.Paint();
    // 30 pixels in is just past the 25-pixel icon column, and 45 down must meet bare background:
    // the checks want the exact fill colour, which a glyph there would spoil.
    const QPoint band(30, 45);
    // Unselected: even rows striped from the icon column on, odd rows white.
    EXPECT_EQ(At(image, row0->m_rcItem.topLeft() + band), EPISODE_CLR_STRIPE);
    EXPECT_EQ(At(image, row0->m_rcItem.topLeft() + QPoint(12, 45)), 0xFFFFFFu);
    EXPECT_EQ(At(image, row1->m_rcItem.topLeft() + band), 0xFFFFFFu);
    // The "new" mark under the icon: the star's orange.
    const QPoint star = row0->m_rcItem.topLeft() + QPoint(2 + 10, 23 + 10);
    // Two checks, since the row is striped beside the white icon column: the pixel must be neither
    // background. Any other shade passes, so smoothed edges do no harm.
    EXPECT_NE(At(image, star), 0xFFFFFFu);
    EXPECT_NE(At(image, star), EPISODE_CLR_STRIPE);
    // The rating's star in the third column.
    const LumListColumn* rating = h.m_pList->GetColumns().at(EPISODE_COLUMN_RATING);
    const int ratingX = row0->m_rcItem.left() + h.m_pList->GetColumns().at(0)->m_nWidth
        + h.m_pList->GetColumns().at(1)->m_nWidth;
    // With no width, the point sampled below would lie beyond the column and say nothing about the
    // star.
    ASSERT_GT(rating->m_nWidth, 0);
    EXPECT_NE(At(image, QPoint(ratingX + 7 + 8, row0->m_rcItem.top() + 1 + 8)), EPISODE_CLR_STRIPE);

    // Selected with the focus: deep blue; without: grey.
    h.m_pList->SelectRow(row2, 0, 0, false, true);
    // The image is a snapshot, so every change of selection or focus needs a new one.
    image = h.Paint();
    EXPECT_EQ(At(image, row2->m_rcItem.topLeft() + band), EPISODE_CLR_SELECTED_FOCUS);
    h.m_pList->clearFocus();
    // The row stays selected when the focus goes and only its colour changes, so the picture may
    // be taken only once the focus has really left.
    ASSERT_TRUE(WaitFor([this] { return !h.m_pList->hasFocus(); }));
    image = h.Paint();
    EXPECT_EQ(At(image, row2->m_rcItem.topLeft() + band), EPISODE_CLR_SELECTED);
}

// A title with room for it is drawn whole, never cut short with an ellipsis: each row's
// title line matches the title drawn alone in the same font and place, over the width the
// title takes.
TEST_F(EpisodeRowPaint, TitlesWithRoom_AreDrawnWhole)
{
    const QStringList titles = { QStringLiteral("Monday Notes"), QStringLiteral("Tuesday Notes"),
        QStringLiteral("Wednesday Notes"), QStringLiteral("Thursday Notes"),
        QStringLiteral("Friday Notes"), QStringLiteral("Saturday Notes"),
        QStringLiteral("Sunday Notes"), QStringLiteral("The Week in Review"),
        QStringLiteral("Morning Briefing"), QStringLiteral("Evening Edition"),
        QStringLiteral("Interview: a long walk"), QStringLiteral("Listener Questions"),
        QStringLiteral("Tools of the Trade"), QStringLiteral("World Radio Hour") };
    // Makes the list tall enough for all 14 rows with 60 pixels to spare. Every title is compared
    // pixel by pixel, so a row outside the window could not be checked.
    h.m_pList->resize(600, int(titles.size()) * (EPISODE_ROW_HEIGHT + LUMLIST_ROW_GAP) + 60);
    std::vector<CEpisodeListItem*> rows;
    for (const QString& title : titles)
        rows.push_back(Add(MemoryEpisode(title, QStringLiteral("d"))));
    h.m_pList->AddColumn(EPISODE_COLUMN_ICON, {}, 25, false, nullptr, -1);
    h.m_pList->AddColumn(EPISODE_COLUMN_CONTENT, QStringLiteral("Previews"), 0, false, nullptr, -1);
    h.Show();
    const QImage image = h.Paint();

    FontCtrl plain;
    plain.SetFontInfo(QStringLiteral("Tahoma"), 8, 0, 0, 0, 0);
    plain.CreateFontW(const_cast<QImage*>(&image));
    // Measured against the painted image, so that widths and heights come out in that image's
    // pixels.
    const QFontMetricsF metrics(*plain.GetFont(), const_cast<QImage*>(&image));
    // Clear ink against clear background: the stripes of even rows shade the glyphs' edges.
    const auto differ = [](QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)) > 128; };
    // A pixel counts as different only when its grey values are more than 128 apart: black against
    // white (255) does, while a light stripe against white does not.
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString& title = titles.at(qsizetype(i));
        // The title starts 5 pixels right of the 25-pixel icon column and 3 below the row's top.
        // The box ends with the title's own width, so an ellipsis in place of the last letters
        // would fall inside it.
        const QRect line(rows[i]->m_rcItem.left() + 25 + 5, rows[i]->m_rcItem.top() + 3,
            int(metrics.horizontalAdvance(title)), int(std::ceil(metrics.height())));
        // The same size as the list's image, so one pair of coordinates serves both.
        QImage alone(image.size(), QImage::Format_ARGB32);
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setFont(*plain.GetFont());
        painter.setPen(Qt::black);
        // The 200 extra pixels keep the reference title from being clipped; they lie outside the
        // compared box.
        painter.drawText(QRect(line.topLeft(), QSize(line.width() + 200, line.height())),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        painter.end();
        int differing = 0;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            for (int x = line.left(); x <= line.right(); ++x)
                differing += differ(image.pixel(x, y), alone.pixel(x, y)) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << qPrintable(title);
    }
}

} // namespace
