/*
 * These tests build download activity records in memory and check the rows made from them. Values
 * go from an Activity into a Record, whose row derives its texts, percentage and icon when it is
 * refreshed. The table tests compare those fields directly. The drawing tests paint a row into an
 * image to look at single pixels, or onto a recording device that keeps each text and its box. The
 * row's bar rectangles are read after drawing.
 */
#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "framework/Focusable.h"
#include "tabs/CDownloadListItem.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/DownloadsTabConstants.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// The defaults describe a running download with nothing received and no known size, so a test sets
// only what it is about.
struct Activity {
    QString m_sTitle = QStringLiteral("Show");
    QString m_sStatus = QStringLiteral("Downloading");
    int m_nState = ACTIVITY_STATE_TRANSFERRING;
    qint64 m_nReceived = 0;
    qint64 m_nTotal = 0;
    double m_dSpeed = 0;
    int m_nPercent = 0;
    QString m_sAddress = QStringLiteral("http://media.example/show.mp3");
    int m_nKind = ACTIVITY_TYPE_DOWNLOAD;
};

// An activity record in memory, kept alive by the test.
struct Record {
    explicit Record(const Activity& values)
        : m_pRecord(new Focusable(RELATION_ACTIVITY, nullptr))
    {
        m_pRecord->SetFullyLoaded(1);
        m_pRecord->Reserve();
        m_pRecord->SetValueInt(ACTIVITY_TYPE, values.m_nKind, 1);
        m_pRecord->SetValueStr(ACTIVITY_TITLE, values.m_sTitle, 1);
        m_pRecord->SetValueStr(ACTIVITY_STATUSTEXT, values.m_sStatus, 1);
        m_pRecord->SetValueInt(ACTIVITY_STATE, values.m_nState, 1);
        // The received count is stored as an int, so a test may pass at most 2147483647. The total
        // goes in as a long and can be larger.
        m_pRecord->SetValueInt(ACTIVITY_BYTES, int(values.m_nReceived), 1);
        m_pRecord->SetValueLong(ACTIVITY_TOTALSIZE, values.m_nTotal, 1);
        m_pRecord->SetValueDouble(ACTIVITY_SPEED, values.m_dSpeed, 1);
        m_pRecord->SetValueInt(ACTIVITY_PERCENT, values.m_nPercent, 1);
        m_pRecord->SetValueStr(ACTIVITY_ADDRESS, values.m_sAddress, 1);
        m_pRow = std::make_unique<CDownloadListItem>(m_pRecord);
        // The first refresh happens here, after all values are set, so a test that refreshes again
        // is already on the second one.
        m_pRow->UpdateItemContent(0);
    }
    ~Record()
    {
        // The row was built on the record's pointer, so it goes before the hold on the record is
        // released.
        m_pRow.reset();
        m_pRecord->Release(nullptr);
    }
    Focusable* m_pRecord;
    std::unique_ptr<CDownloadListItem> m_pRow;
};

// An activity and everything its row must show for it. An empty expected text means that the row
// shows nothing there.
struct RowCase {
    const char* m_pName;
    Activity m_activity;
    const char* m_pSize;
    const char* m_pRemaining;
    const char* m_pStatus;
    int m_nPercent;
    int m_nIcon;
};

class DownloadRowTable : public ::testing::TestWithParam<RowCase> { };

// The largest count the received field can hold. The total below, 3221225472 bytes, lies beyond
// it, so such a download outgrows the field.
constexpr qint64 Cap = std::numeric_limits<int>::max();
constexpr qint64 ThreeGiB = 3LL * 1024 * 1024 * 1024;

Activity Make(
    const QString& status, int state, qint64 received, qint64 total, double speed, int percent = 0)
{
    Activity activity;
    activity.m_sStatus = status;
    activity.m_nState = state;
    activity.m_nReceived = received;
    activity.m_nTotal = total;
    activity.m_dSpeed = speed;
    activity.m_nPercent = percent;
    return activity;
}

// Times are cut down, not rounded: 256000 bytes left are 250 KB, at 100 KB/s 2.5 seconds, shown as
// 0:02. HourLeft has 1000 bytes more than 3725 KB and still gives 1:02:05. Sizes are rounded to
// one decimal, so 2048000 bytes, 1.95 MB, show as 2.0. At the cap the given 80 percent replaces
// the count: 80% of 3072 MB is 2457.6, and the other 614.4 MB at 1 MB/s take 10:14. A stopped
// download shows no time, even when a speed is still recorded.
const RowCase RowCases[] = {
    { "HalfOfFourMB", Make("Downloading", 2, 2048000, 4096000, 100), "2.0/3.9 MBs (50%)",
        "0:20 remains", "Downloading at 100.0 KBs/sec", 50, DOWNLOADS_ICON_DOWNLOADING },
    { "HalfOfHalfMB", Make("Downloading", 2, 256000, 512000, 100), "250/500 KBs (50%)",
        "0:02 remains", "Downloading at 100.0 KBs/sec", 50, DOWNLOADS_ICON_DOWNLOADING },
    { "HourLeft", Make("Downloading", 2, 0, 3725LL * 1024 + 1000, 1.0), "0.0/3.6 MBs (0%)",
        "1:02:05 remains", "Downloading at 1.0 KBs/sec", 0, DOWNLOADS_ICON_DOWNLOADING },
    { "SlowGivesNoTime", Make("Downloading", 2, 1000, 512000, 0.04), "0/500 KBs (0%)", "",
        "Downloading at 0.0 KBs/sec", 0, DOWNLOADS_ICON_DOWNLOADING },
    { "TotalZero", Make("Downloading", 2, -5, 0, 10), "", "", "Downloading at 10.0 KBs/sec", 0,
        DOWNLOADS_ICON_DOWNLOADING },
    { "Failed", Make("Server error", 4, 1048576, 4194304, 0), "1.0/4.0 MBs", "", "Server error", 25,
        DOWNLOADS_ICON_STOPPED },
    { "PausedAtZero", Make("Paused", 6, 0, 4194304, 50), "4.0 MBs", "", "Paused", 0,
        DOWNLOADS_ICON_STOPPED },
    { "PausedWithData", Make("Paused", 6, 2097152, 4194304, 50), "2.0/4.0 MBs (50%)", "", "Paused",
        50, DOWNLOADS_ICON_STOPPED },
    { "Downloaded", Make("Downloaded", 3, 0, 512000, 0), "500 KBs", "", "Downloaded", 100,
        DOWNLOADS_ICON_DOWNLOADED },
    { "ThreeGiBAtTheCap", Make("Downloading", 2, Cap, ThreeGiB, 1024, 80),
        "2457.6/3072.0 MBs (80%)", "10:14 remains", "Downloading at 1024.0 KBs/sec", 80,
        DOWNLOADS_ICON_DOWNLOADING },
};

TEST_P(DownloadRowTable, ShowsSizeTimeStatusAndIcon)
{
    const RowCase& row = GetParam();
    Record record(row.m_activity);
    EXPECT_EQ(record.m_pRow->m_sSizeText, QString::fromLatin1(row.m_pSize));
    EXPECT_EQ(record.m_pRow->m_sRemainingText, QString::fromLatin1(row.m_pRemaining));
    EXPECT_EQ(record.m_pRow->m_sStatusText, QString::fromLatin1(row.m_pStatus));
    EXPECT_EQ(record.m_pRow->m_nPercent, row.m_nPercent);
    EXPECT_EQ(record.m_pRow->m_nIcon, row.m_nIcon);
}

// The case name becomes part of the test name, so names must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(DownloadRows, DownloadRowTable, ::testing::ValuesIn(RowCases),
    [](const ::testing::TestParamInfo<RowCase>& info) { return info.param.m_pName; });

TEST(DownloadRow, PercentGoesIntoTheRecordExceptAtTheCap)
{
    // The record starts with 7 percent; the refresh works out 50 from the byte counts and writes
    // it back.
    Record half(Make("Downloading", 2, 2048000, 4096000, 100, 7));
    EXPECT_EQ(half.m_pRecord->GetFieldInt(ACTIVITY_PERCENT), 50);
    // Past 2 GiB the received count is frozen: the engine's percentage stays as it is.
    Record big(Make("Downloading", 2, Cap, ThreeGiB, 100, 70));
    // The frozen count would give 66 percent of 3 GiB. The stored 70 is kept and also supplies the
    // size shown: 70% of 3072 MB is 2150.4.
    EXPECT_EQ(big.m_pRow->m_nPercent, 70);
    EXPECT_EQ(big.m_pRecord->GetFieldInt(ACTIVITY_PERCENT), 70);
    EXPECT_EQ(big.m_pRow->m_sSizeText, QStringLiteral("2150.4/3072.0 MBs (70%)"));
}

TEST(DownloadRow, RemainingTextForms)
{
    // Zero seconds give no text. Hours appear only when there are some: 3725 is 3600 + 2 × 60 + 5,
    // so the minutes get two digits there but not in 1:01.
    EXPECT_EQ(CDownloadListItem::RemainingText(0), QString());
    EXPECT_EQ(CDownloadListItem::RemainingText(59), QStringLiteral("0:59 remains"));
    EXPECT_EQ(CDownloadListItem::RemainingText(61), QStringLiteral("1:01 remains"));
    EXPECT_EQ(CDownloadListItem::RemainingText(3725), QStringLiteral("1:02:05 remains"));
}

TEST(DownloadRow, TitlesAreCleanedAndEmptyOnesShowTheDecodedAddress)
{
    Activity amp;
    amp.m_sTitle = QStringLiteral("  Tom &amp; Jerry");
    Record withAmp(amp);
    // The leading blanks are gone and the entity has become a plain ampersand. ShownText turns the
    // stored text into what the user sees.
    EXPECT_EQ(CEpisodeListItem::ShownText(withAmp.m_pRow->m_sTitle), QStringLiteral("Tom & Jerry"));

    Activity empty;
    empty.m_sTitle = QString();
    empty.m_sAddress = QStringLiteral("http://media.example/My+Show%20One.mp3?a=1&b=2");
    Record untitled(empty);
    EXPECT_EQ(CEpisodeListItem::ShownText(untitled.m_pRow->m_sTitle),
        QStringLiteral("http://media.example/My Show One.mp3?a=1&b=2"));
    // The address line keeps the plus sign and %20 as they are, unlike the title made from it. Its
    // ampersand is doubled in the stored text.
    EXPECT_EQ(untitled.m_pRow->m_sAddress,
        QStringLiteral("http://media.example/My+Show%20One.mp3?a=1&&b=2"));
}

TEST(DownloadRow, SecondRefreshWithoutChangeReportsNothing)
{
    Record record(Make("Downloading", 2, 1000, 512000, 10));
    // Nothing has changed since the refresh in the Record constructor, so the answer is 0.
    EXPECT_EQ(record.m_pRow->UpdateItemContent(0), 0);
    record.m_pRecord->SetValueInt(ACTIVITY_BYTES, 300000, 1);
    EXPECT_EQ(record.m_pRow->UpdateItemContent(0), 1);
    record.m_pRecord->SetValueInt(ACTIVITY_SORTKEY, 1003, 1);
    // A new sort key counts as a change, though no value that makes up the texts was touched.
    EXPECT_EQ(record.m_pRow->UpdateItemContent(0), 1);
    EXPECT_EQ(record.m_pRow->m_nSortNumber, 1003);
}

QImage Draw(CDownloadListItem* row, int width = 700)
{
    QImage image(width, DOWNLOADS_ROW_HEIGHT, QImage::Format_ARGB32);
    // Black differs from the white, grey and green that the tests look for, so a spot that was not
    // painted cannot pass for one that was.
    image.fill(Qt::black);
    QPainter painter(&image);
    // The rectangle has no height: the row takes only its position and width from it and returns
    // the height it used.
    row->DrawItem(&painter, QRect(0, 0, width, 0), 1, {});
    return image;
}

TEST(DownloadRow, ProgressBarFillsInProportionWithAtLeastOnePixel)
{
    Record running(Make("Downloading", 2, 2048000, 4096000, 100));
    QImage image = Draw(running.m_pRow.get());
    const QRect bar = running.m_pRow->m_rcBar;
    // The box is 190 pixels wide, from 500 to 689, in a row of 700.
    EXPECT_EQ(bar, QRect(QPoint(500, 6), QPoint(689, 19)));
    // Half of the 190-pixel box, from two pixels inside it.
    EXPECT_EQ(running.m_pRow->m_rcBarFill.left(), 502);
    // Half of 190 is 95, so the fill ends at 594. Starting at 502 it is 93 pixels wide. Pixel 550
    // lies in it, while 650 is past it but still in the box.
    EXPECT_EQ(running.m_pRow->m_rcBarFill.right(), 500 + 95 - 1);
    EXPECT_EQ(image.pixel(550, 12), qRgb(5, 175, 13));
    EXPECT_EQ(image.pixel(650, 12), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(bar.left(), bar.top()), qRgb(192, 192, 192));

    Record paused(Make("Paused", 6, 2048000, 4096000, 0));
    image = Draw(paused.m_pRow.get());
    // The same place that is green in a running download is grey in a paused one.
    EXPECT_EQ(image.pixel(550, 12), qRgb(192, 192, 192));

    // 5000 of 512000 bytes are 0.98 percent, cut down to 0, so there is no fill at all.
    Record tiny(Make("Downloading", 2, 5000, 512000, 10));
    image = Draw(tiny.m_pRow.get());
    ASSERT_EQ(tiny.m_pRow->m_nPercent, 0);
    EXPECT_TRUE(tiny.m_pRow->m_rcBarFill.isNull());
    EXPECT_EQ(image.pixel(502, 12), qRgb(255, 255, 255));

    // 5300 of 512000 bytes are 1.04 percent, cut down to 1. One percent of 190 pixels would end
    // before the fill's left edge at 502, so the minimum of one pixel decides.
    Record one(Make("Downloading", 2, 5300, 512000, 10));
    ASSERT_EQ(one.m_pRow->m_nPercent, 1);
    image = Draw(one.m_pRow.get());
    EXPECT_EQ(one.m_pRow->m_rcBarFill.width(), 1);
    EXPECT_EQ(image.pixel(one.m_pRow->m_rcBarFill.left(), 12), qRgb(5, 175, 13));
}

TEST(DownloadRow, ResumeNotSupportedIsWrittenInTheBar)
{
    // With nothing received the bar has no fill, so its inside is white and every other colour in
    // it must come from the text.
    Record plain(Make("Downloading", 2, 0, 4096000, 10));
    Record noRanges(Make("Downloading", 2, 0, 4096000, 10));
    noRanges.m_pRecord->SetFocusableStatus(ACTIVITY_STATUS_NO_RANGES);
    noRanges.m_pRow->UpdateItemContent(0);
    const QImage without = Draw(plain.m_pRow.get());
    const QImage with = Draw(noRanges.m_pRow.get());
    // Two pixels are taken off each side to keep the grey border out of the count.
    const QRect bar = noRanges.m_pRow->m_rcBar.adjusted(2, 2, -2, -2);
    int grey = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        for (int x = bar.left(); x <= bar.right(); ++x) {
            EXPECT_EQ(without.pixel(x, y), qRgb(255, 255, 255));
            // The comparison adds 1 for each pixel that is not white.
            grey += with.pixel(x, y) != qRgb(255, 255, 255);
        }
    }
    // A low limit that shows writing is there without depending on the font.
    EXPECT_GT(grey, 20);
}

// A device of a given density that keeps what a painter writes on it: each text as drawn
// (after any cut) and the box its glyphs take.
class TextRecorder : public QPaintDevice {
public:
    struct Text {
        QString m_sText;
        QRectF m_box;
    };
    TextRecorder(int dpi, QSize size)
        : m_nDpi(dpi)
        , m_size(size)
    {
    }
    ~TextRecorder() override = default;
    // QPaintDevice declares this const but wants a pointer that can be changed, which is why the
    // engine member is mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<Text>& Texts() const { return m_engine.m_aTexts; }

protected:
    // QPainter and the font code ask the device for its measures here. The density decides how
    // many pixels a font given in points takes, so the same row has larger text at 144 DPI than at
    // 96.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Derived from the density so that the measures agree: 900 pixels at 96 DPI are 238
            // mm, at 144 DPI 158 mm.
            return int(m_size.width() * 25.4 / m_nDpi);
        case PdmHeightMM:
            return int(m_size.height() * 25.4 / m_nDpi);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_nDpi;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    // Ignores everything but text, so boxes, bars and icons leave no trace in the list.
    class Engine : public QPaintEngine {
    public:
        // QPainter becomes active only if this returns true.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override { }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawRects(const QRectF*, int) override { }
        void drawRects(const QRect*, int) override { }
        void drawPath(const QPainterPath&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawTextItem(const QPointF& origin, const QTextItem& item) override
        {
            // The origin lies on the baseline, so the box begins one ascent above it. With the
            // baseline at 20, an ascent of 12 and a descent of 4 it reaches from 8 to 24.
            m_aTexts.append({ item.text(),
                QRectF(origin.x(), origin.y() - item.ascent(), item.width(),
                    item.ascent() + item.descent()) });
        }
        Type type() const override { return QPaintEngine::User; }
        QList<Text> m_aTexts;
    };
    int m_nDpi;
    QSize m_size;
    mutable Engine m_engine;
};

// A row of a usual width on a screen of 96 and of 144 DPI: every text is drawn whole, inside
// the row and clear of the others, the remaining time ("0:09 remains") and a title that
// has room included.
class DownloadRowTexts : public ::testing::TestWithParam<int> { };

TEST_P(DownloadRowTexts, EveryTextThatHasRoomIsWholeInsideTheRowAndApart)
{
    // Exactly 950 KB are left, which at 100 KB/s take 9.5 seconds and give "0:09 remains".
    Activity running = Make("Downloading", 2, 4096000 - 950 * 1024, 4096000, 100);
    running.m_sTitle = QStringLiteral("Thursday Night Football & More");
    running.m_sAddress = QStringLiteral("http://media.example/tnf/opener.mp3");
    // The opposite extreme: 614.4 MB left at 1.5 KB/s take about 419430 seconds, over 116 hours,
    // so the remaining time and the size are both long texts.
    Activity large = Make("Downloading", 2, Cap, ThreeGiB, 1.5, 80);
    large.m_sTitle = QStringLiteral("Thursday Night Football, the whole season");
    for (const Activity& activity : { running, large }) {
        Record record(activity);
        CDownloadListItem* row = record.m_pRow.get();
        record.m_pRecord->SetValueStr(
            ACTIVITY_DESCRIPTION, QStringLiteral("The opener, with every play."), 1);
        // The description was set after the row's first refresh, so the row has to be refreshed to
        // take it up.
        row->UpdateItemContent(0);
        constexpr int Width = 900;
        TextRecorder device(GetParam(), QSize(Width, 200));
        QPainter painter(&device);
        const int height = row->DrawItem(&painter, QRect(0, 0, Width, 0), 1, {});
        // The painter has to be finished before the device it paints on is read and destroyed.
        painter.end();
        // The height used in drawing and the one reported for layout must agree, or neighbouring
        // rows would overlap or leave gaps.
        EXPECT_EQ(height, row->GetItemHeight(true));

        // The expected texts come from the row's own fields. Title, address and description go
        // through ShownText, because their stored form is not the one drawn.
        const QStringList whole { CEpisodeListItem::ShownText(row->m_sTitle), row->m_sSizeText,
            row->m_sRemainingText, row->m_sStatusText, CEpisodeListItem::ShownText(row->m_sAddress),
            CEpisodeListItem::ShownText(row->m_sDescription) };
        QStringList drawn;
        const QList<TextRecorder::Text>& texts = device.Texts();
        for (const TextRecorder::Text& text : texts) {
            drawn.append(text.m_sText);
            EXPECT_GE(text.m_box.left(), 0) << qPrintable(text.m_sText);
            EXPECT_LE(text.m_box.right(), Width) << qPrintable(text.m_sText);
            EXPECT_GE(text.m_box.top(), 0) << qPrintable(text.m_sText);
            // Measured against the height the row used, not against the 200 pixels of the device,
            // which leave room to notice a text that runs over.
            EXPECT_LE(text.m_box.bottom(), height) << qPrintable(text.m_sText);
            for (const TextRecorder::Text& other : texts) {
                // Compared by address and not by content, so two equal texts in different places
                // are still checked against each other.
                if (&other == &text)
                    continue;
                EXPECT_FALSE(text.m_box.intersects(other.m_box))
                    << qPrintable(text.m_sText) << " covers " << qPrintable(other.m_sText);
            }
        }
        // A text that was shortened to fit is recorded in its shortened form, so it would not be
        // found here.
        for (const QString& text : whole)
            EXPECT_TRUE(drawn.contains(text)) << qPrintable(text) << " is not drawn whole in "
                                              << qPrintable(drawn.join(QStringLiteral(" | ")));
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, DownloadRowTexts, ::testing::Values(96, 144),
    [](const ::testing::TestParamInfo<int>& info) {
        // Gives names such as At96DPI; a test name may not be a bare number with signs or blanks
        // in it.
        return "At" + std::to_string(info.param) + "DPI";
    });

} // namespace
