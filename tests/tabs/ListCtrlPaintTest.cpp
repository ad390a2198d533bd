/*
 * Paints a list control into an image and checks the pixels, column widths, thumb and row
 * rectangles that come out. The tests build a ListHarness, add columns and rows, and call Paint
 * before they read the image or the rectangles, since a frame is what places the rows. The
 * ListPaint tests run at device ratios 1 and 2 with their expectations in logical pixels.
 * ListRowOffsets changes a scrolled list between two frames and compares the outcome with a plain
 * walk over all rows.
 */
#include "ListTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// One colour for each logical line of the 19 pixel high header, indexed by y from the top. The
// last one is also the colour at the foot of a separator.
constexpr std::array<QRgb, 19> Band { 0xEAEDF6, 0xCED5E8, 0xD1D8E9, 0xD1D8E9, 0xCFD6E9, 0xCBD3E7,
    0xC9D1E5, 0xC4CDE4, 0xC2CBE2, 0xBCC6E0, 0xB8C3DE, 0xB6C1DC, 0xB2BDDA, 0xAEBAD8, 0xAAB6D6,
    0xA7B4D5, 0xA4B2D4, 0xA3B1D3, 0x384872 };

QRgb At(const QImage& image, int x, int y)
{
    // pixel() answers with the alpha in the top byte; the mask drops it so that the result equals
    // a plain 0xRRGGBB value.
    return image.pixel(x, y) & RGB_MASK;
}

// The box around every pixel of the image that is not white.
QRect InkBox(const QImage& image, QRect within)
{
    // A null rectangle united with a single pixel is just that pixel. An all-white area leaves the
    // box null, which isEmpty() reports.
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (At(image, x, y) != 0xFFFFFF)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Only exact matches count, so the blended pixels at the edges of antialiased glyphs are left out.
int CountColour(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += At(image, x, y) == colour ? 1 : 0;
    }
    return count;
}

class ListPaint : public ::testing::TestWithParam<qreal> {
protected:
    qreal Ratio() const { return GetParam(); }
    // A logical pixel's device pixel (its top-left one).
    QRgb Logical(const QImage& image, int x, int y) const
    {
        return At(image, int(x * Ratio()), int(y * Ratio()));
    }
};

TEST_P(ListPaint, EmptyText_IsCentredInTheRowsArea_LoadingTextInBoldDarkRed)
{
    ListHarness h(QSize(300, 200));
    h.m_pList->AddColumn(0, QStringLiteral("Previews"), 0, false, nullptr, -1);
    QImage image = h.Paint(Ratio());
    const QRect rows(0, int(19 * Ratio()), image.width(), image.height() - int(19 * Ratio()));
    QRect ink = InkBox(image, rows);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), image.width() / 2, 3 * Ratio());
    EXPECT_NEAR(ink.center().y(), rows.center().y(), 6 * Ratio());
    // A text that fits stays on one line.
    EXPECT_LT(ink.height(), 16 * Ratio());
    EXPECT_EQ(CountColour(image, 0xC00000), 0);

    h.m_pList->m_sEmptyText = QStringLiteral("Loading new subscription ...");
    image = h.Paint(Ratio());
    const QRect loading = InkBox(image, rows);
    EXPECT_GT(CountColour(image, 0xC00000), 20);
    EXPECT_GT(loading.height(), ink.height());
    EXPECT_NEAR(loading.center().x(), image.width() / 2, 3 * Ratio());
}

TEST_P(ListPaint, Header_HasTheBandColours_SeparatorsOfShownColumnsOnly)
{
    ListHarness h(QSize(400, 150));
    h.m_pList->AddColumn(0, QString(), 30, false, nullptr, -1);
    h.m_pList->AddColumn(1, QStringLiteral("Previews"), 0, false, nullptr, -1);
    h.m_pList->AddColumn(2, QString(), 60, true, nullptr, -1);
    h.m_pList->AddColumn(3, QString(), 50, false, nullptr, -1);
    h.Add(QStringLiteral("a"));
    QImage image = h.Paint(Ratio());
    // Flexible column 1 takes what the fixed ones leave: 400 - 30 - 50.
    EXPECT_EQ(h.m_pList->GetColumns().at(1)->m_nWidth, 320);
    for (int y = 0; y < 19; ++y)
        EXPECT_EQ(Logical(image, 398, y), Band[size_t(y)]) << "line " << y;
    // Column 2 is hidden, so column 3 begins where column 1 ends and a single separator stands at
    // 350.
    const int separator = 30 + 320;
    EXPECT_EQ(Logical(image, separator, 0), 0x93A3CB);
    EXPECT_EQ(Logical(image, separator, 18), 0x384872);
    EXPECT_EQ(Logical(image, separator + 1, 0), 0xEAEDF6);
    EXPECT_EQ(Logical(image, separator, 100), 0xF0F0F0);
    // At twice the scale a line of one logical pixel is two device pixels wide, no more.
    if (Ratio() == 2) {
        EXPECT_EQ(At(image, separator * 2 + 1, 200), 0xF0F0F0);
        EXPECT_EQ(At(image, separator * 2 + 2, 200), 0xFFFFFF);
        // An odd device pixel inside logical (398, 1), which Logical() does not sample at this
        // ratio.
        EXPECT_EQ(At(image, 797, 3), Band[1]);
    }

    // A row with text for the hidden column shows it and takes its width from column 1.
    auto* row = new TestRow;
    row->m_mColumnTexts.insert(2, QStringLiteral("text"));
    // Appended, because without append or a sort order the column would stay hidden. Column 1
    // shrinks to 400 - 30 - 60 - 50 = 260, which puts the separators at 290 and 350.
    h.m_pList->AddRow(row, QStringLiteral("b"), nullptr, true);
    image = h.Paint(Ratio());
    EXPECT_EQ(h.m_pList->GetColumns().at(1)->m_nWidth, 260);
    EXPECT_EQ(Logical(image, 290, 0), 0x93A3CB);
    EXPECT_EQ(Logical(image, 350, 0), 0x93A3CB);
}

TEST(ListPaintCaptions, Previews_NamesTheTitleAndTheRowCount)
{
    ListHarness h;
    h.m_pList->AddColumn(0, QStringLiteral("Previews"), 0, false, nullptr, -1);
    h.m_pList->AddColumn(1, QStringLiteral("Size && Time"), 50, false, nullptr, -1);
    EXPECT_EQ(h.m_pList->GetColumnCaption(0), QStringLiteral("Previews"));
    EXPECT_EQ(h.m_pList->GetColumnCaption(1), QStringLiteral("Size && Time"));
    h.m_pList->m_sTitle = QStringLiteral("News");
    EXPECT_EQ(h.m_pList->GetColumnCaption(0), QStringLiteral("Previews - News"));
    h.Add(QStringLiteral("a"));
    h.Add(QStringLiteral("b"));
    EXPECT_EQ(h.m_pList->GetColumnCaption(0), QStringLiteral("Previews - News (2)"));
    h.m_pList->m_sTitle.clear();
    // An empty title still leaves its dash and space once there are rows, hence the two spaces
    // before the count.
    EXPECT_EQ(h.m_pList->GetColumnCaption(0), QStringLiteral("Previews -  (2)"));
}

TEST_P(ListPaint, ScrollBar_ShowsWithTooManyRows_NarrowsFlexibleColumnsBy12_ThumbAtLeast5)
{
    ListHarness h(QSize(300, 200));
    h.m_pList->AddColumn(0, QStringLiteral("Previews"), 0, false, nullptr, -1);
    h.Add(QStringLiteral("a"));
    h.Paint(Ratio());
    EXPECT_FALSE(h.m_pList->IsScrollBarShown());
    EXPECT_EQ(h.m_pList->GetColumns().at(0)->m_nWidth, 300);

    // Each of these rows takes 48 pixels plus a gap of 2, and the first one 20 plus 2: 500022
    // pixels in all, against 200 - 19 = 181 in view.
    for (int i = 0; i < 10000; ++i)
        h.m_pList->AddRow(new TestRow(48), QStringLiteral("k%1").arg(i), nullptr, false);
    QImage image = h.Paint(Ratio());
    EXPECT_TRUE(h.m_pList->IsScrollBarShown());
    EXPECT_EQ(h.m_pList->GetColumns().at(0)->m_nWidth, 288);
    const QRect thumb = h.m_pList->GetThumbRect();
    // The track is 181 - 18 = 163 pixels long. A thumb in proportion to the view would be less
    // than one pixel high, so the minimum of 5 applies.
    EXPECT_EQ(thumb.height(), 5);
    EXPECT_EQ(thumb, QRect(290, 19 + 9, 8, 5));
    EXPECT_EQ(Logical(image, 292, 19 + 10), 0xE4E9EF);
    // Rows stop 3 pixels short of the bar.
    EXPECT_EQ(Logical(image, 285, 30), 0xDDDDDD);
    EXPECT_EQ(Logical(image, 286, 30), 0xFFFFFF);

    // Far down a long list the thumb reaches the end of its track without overflowing.
    h.m_pList->SetScrollPosition(h.m_pList->GetTotalHeight());
    h.Paint(Ratio());
    const QRect end = h.m_pList->GetThumbRect();
    // The position asked for is clamped so that the last rows fill the view: 500022 - 181 =
    // 499841.
    EXPECT_EQ(h.m_pList->GetScrollPosition(), 22 + 10000 * 50 - (200 - 19));
    EXPECT_GE(end.top(), 19 + 9 + (200 - 19 - 18) - 6);
    EXPECT_LE(end.bottom(), 200);
}

TEST(ListPaintScroll, HugeList_ThumbPositionInSixtyFourBits)
{
    ListHarness h(QSize(300, 2000));
    // 45,000 rows of 48 pixels: position x (A - 18) passes 32 bits near the end.
    for (int i = 0; i < 45000; ++i)
        h.m_pList->AddRow(new TestRow(48), QStringLiteral("k%1").arg(i), nullptr, true);
    h.m_pList->SetScrollPosition(h.m_pList->GetTotalHeight());
    h.Paint();
    const qint64 total = h.m_pList->GetTotalHeight();
    // The total is 2250000 and the position stops at 2248000. Times 1982 that is 4455536000,
    // beyond 32 bits; divided by the total it gives 1980, so the top is 1989. No column was added,
    // so there is no header height to add.
    const qint64 expectedTop = 9 + qint64(h.m_pList->GetScrollPosition()) * (2000 - 18) / total;
    EXPECT_EQ(h.m_pList->GetThumbRect().top(), expectedTop);
}

TEST(ListPaintScroll, TooShortForAThumb_DrawsNone)
{
    // Of the 30 pixels the header takes 19 and leaves 11, less than the 18 kept free above and
    // below a thumb. The rows need 5 * 22 = 110, so there is a bar but no track.
    ListHarness h(QSize(300, 30));
    h.m_pList->AddColumn(0, QStringLiteral("Previews"), 0, false, nullptr, -1);
    for (int i = 0; i < 5; ++i)
        h.Add(QStringLiteral("k%1").arg(i));
    h.Paint();
    EXPECT_TRUE(h.m_pList->IsScrollBarShown());
    EXPECT_TRUE(h.m_pList->GetThumbRect().isEmpty());
}

TEST(ListPaintScroll, GrowingKeepsTheBottom_ShrinkingKeepsTheTop)
{
    ListHarness h(QSize(300, 200));
    for (int i = 0; i < 30; ++i)
        h.Add(QStringLiteral("k%1").arg(i));
    // Qt delivers resize events at once only to visible widgets, and the position is read right
    // after each resize.
    h.m_owner.show();
    h.Paint();
    h.m_pList->SetScrollPosition(100);
    h.m_pList->resize(300, 150);
    EXPECT_EQ(h.m_pList->GetScrollPosition(), 100);
    // Growing by 40 pulls the position back by 40, so the bottom edge stays at the same content
    // line: 100 + 150 = 60 + 190.
    h.m_pList->resize(300, 190);
    EXPECT_EQ(h.m_pList->GetScrollPosition(), 60);
    h.m_pList->SetScrollPosition(30 * 22);
    const int bottom = h.m_pList->GetScrollPosition();
    EXPECT_EQ(bottom, 30 * 22 - 190);
    h.m_pList->resize(300, 230);
    EXPECT_EQ(h.m_pList->GetScrollPosition(), bottom - 40);
    h.Paint();
    EXPECT_EQ(h.m_pList->GetRows().last()->m_rcItem.bottom() + 1, 230);
}

TEST(ListPaintRows, RowsBelowAndAboveTheView_AreMeasuredNotDrawn)
{
    ListHarness h(QSize(300, 100));
    QList<TestRow*> rows;
    for (int i = 0; i < 20; ++i)
        rows.append(h.Add(QStringLiteral("k%1").arg(i)));
    // Row 10 begins at 10 * 22 = 220 and becomes the first one in view. The last row comes to 2 +
    // 418 - 220 = 200, below the 100 pixels shown.
    h.m_pList->SetScrollPosition(220);
    h.Paint();
    EXPECT_EQ(rows.first()->m_nDrawn, 0);
    EXPECT_TRUE(rows.first()->m_rcItem.isEmpty());
    EXPECT_TRUE(rows.first()->m_bAboveView);
    EXPECT_EQ(rows.last()->m_nDrawn, 0);
    EXPECT_FALSE(rows.last()->m_bAboveView);
    EXPECT_EQ(rows.at(10)->m_nDrawn, 1);
    EXPECT_EQ(rows.at(10)->m_rcItem.top(), 2 + 220 - 220);
}

TEST(ListPaintRows, RowReleasedWhileItIsDrawn_IsFreedAfterItsDrawing)
{
    ListHarness h(QSize(300, 100));
    TestRow* row = h.Add(QStringLiteral("a"));
    h.Add(QStringLiteral("b"));
    row->Reserve();
    const int freed = TestRow::s_nFreed;
    bool released = false;
    bool aliveAfterRelease = false;
    row->m_onDraw = [&] {
        if (released)
            return;
        // The list lets go of the row and its last holder releases it, mid-drawing.
        released = true;
        EXPECT_EQ(h.m_pList->RemoveRow(row, true), 1);
        // 0 says that this call did not free the row: the frame being painted still holds it.
        // Release answers 1 when the last reference goes.
        EXPECT_EQ(row->Release(), 0);
        aliveAfterRelease = TestRow::s_nFreed == freed;
    };
    h.Paint();
    EXPECT_TRUE(aliveAfterRelease);
    EXPECT_EQ(TestRow::s_nFreed, freed + 1);
    EXPECT_EQ(h.m_pList->GetRowCount(), 1);
}

// Checks every top-level row against a walk over all rows: a row in view (or no taller
// than the gap) is drawn where the rows above it put it, with its hit test answering
// there; any other row and its children have no rectangle left to be hit.
void ExpectRowsWhereTheyBelong(CLumvioListCtrl* list, const char* when)
{
    SCOPED_TRACE(when);
    const int start = list->GetRowsArea().top() + LUMLIST_ROW_GAP - list->GetScrollPosition();
    const int bottom = list->rect().bottom() + 1;
    int y = start;
    const QList<CLumvioListItem*>& rows = list->GetRows();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        CLumvioListItem* row = rows.at(index);
        const int height = row->GetItemHeight(true);
        if (height <= LUMLIST_ROW_GAP || (y + height > 0 && y <= bottom)) {
            EXPECT_EQ(row->m_rcItem.top(), y) << "row " << index;
            if (height > LUMLIST_ROW_GAP && y >= 0 && y < bottom) {
                EXPECT_EQ(list->HitTestRow(10, y), row) << "row " << index;
            }
        } else {
            EXPECT_TRUE(row->m_rcItem.isNull()) << "row " << index;
            for (CLumvioListItem* child : std::as_const(row->m_aChildren))
                EXPECT_TRUE(child->m_rcItem.isNull()) << "child of row " << index;
        }
        y += height + LUMLIST_ROW_GAP;
    }
    // A gap follows the last row as well, so the distance walked is the whole height.
    EXPECT_EQ(list->GetTotalHeight(), y - start);
}

// A change of the rows or of their heights between two frames.
struct RowChange {
    // Becomes part of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::function<void(ListHarness&)> change;
};

class ListRowOffsets : public ::testing::TestWithParam<RowChange> { };

TEST_P(ListRowOffsets, FramesPlaceRowsAsAWalkWould_BeforeAndAfterTheChange)
{
    // Rows of 20, 30 and 40 pixels sorted by key, the first with two children.
    ListHarness h(QSize(300, 200));
    h.m_pList->AddColumn(0, QStringLiteral("Previews"), 0, false, nullptr, -1);
    h.m_pList->m_nSortOrder = LUMLIST_ORDER_ASCENDING;
    h.m_pList->m_nSortKey = LUMLIST_SORTKEY_TEXT;
    // Keys run k0000, k0010 up to k1990, leaving gaps for the inserts; the zero padding makes text
    // order agree with number order. The rows take 5990 pixels plus 400 of gaps.
    for (int i = 0; i < 200; ++i)
        h.Add(QStringLiteral("k%1").arg(i * 10, 4, 10, QLatin1Char('0')), 20 + (i % 3) * 10);
    CLumvioListItem* first = h.m_pList->GetRows().first();
    h.Add(QStringLiteral("k0000/a"), 15, first);
    h.Add(QStringLiteral("k0000/b"), 15, first);
    // The step from 1500 to 1490 keeps most rows in view and the one to 3000 keeps none, so both
    // short moves and jumps come before the change.
    for (int position : { 0, 1500, 1490, 3000 }) {
        h.m_pList->SetScrollPosition(position);
        h.Paint();
    }
    ExpectRowsWhereTheyBelong(h.m_pList, "before");

    GetParam().change(h);
    h.Paint();
    ExpectRowsWhereTheyBelong(h.m_pList, "after the change");
    // Scrolling without further change: the rows left behind forget where they were.
    for (int position : { 2000, 1000, 0, h.m_pList->GetTotalHeight() }) {
        h.m_pList->SetScrollPosition(position);
        h.Paint();
        ExpectRowsWhereTheyBelong(h.m_pList, "scrolled");
    }
    const QList<CLumvioListItem*>& rows = h.m_pList->GetRows();
    EXPECT_EQ(rows.last()->m_rcItem.bottom() + 1, 200) << "the last row ends the view";
}

TestRow* RowAt(ListHarness& h, qsizetype index)
{
    return static_cast<TestRow*>(h.m_pList->GetRows().at(index));
}

const RowChange RowChanges[] = {
    { "InsertsAboveInAndBelowTheView",
        [](ListHarness& h) {
            for (const char* key : { "k0005", "k1005", "k1015", "k1905" })
                h.Add(QLatin1String(key), 25);
        } },
    { "AppendsAtTheEnd",
        [](ListHarness& h) {
            // By key a1 and a2 would sort to the very top; append order has to put them last.
            h.m_pList->m_nSortOrder = LUMLIST_ORDER_APPEND;
            h.Add(QStringLiteral("a1"), 35);
            h.Add(QStringLiteral("a2"), 45);
        } },
    { "RemovalsAboveInAndBelowTheView",
        [](ListHarness& h) {
            for (const char* key : { "k0010", "k0990", "k1000", "k1900" })
                EXPECT_EQ(h.m_pList->RemoveRowByKey(QLatin1String(key), true), 1);
        } },
    { "KeyAddedTwiceInTheMiddle",
        [](ListHarness& h) { h.Add(QStringLiteral("k0500"), 60, nullptr, true); } },
    { "HeightChangedAboveTheView",
        [](ListHarness& h) {
            // The row was 40 high, so those after it move down by 30. Writing the field tells the
            // list nothing, so the recalculation must follow.
            RowAt(h, 5)->m_nHeight = 70;
            h.m_pList->RecalcTotalHeight(true);
        } },
    { "ChildrenShownAboveTheView", [](ListHarness& h) { h.m_pList->ExpandFirstRow(); } },
    { "ChildAddedToAnExpandedRow",
        [](ListHarness& h) {
            h.m_pList->ExpandFirstRow();
            // This frame sees the open row at 20 + 2 * (2 + 15) = 54 pixels; the new child then
            // makes it 71.
            h.Paint();
            h.Add(QStringLiteral("k0000/c"), 15, h.m_pList->GetRows().first());
        } },
    { "ChildRemovedFromAnExpandedRow",
        [](ListHarness& h) {
            h.m_pList->ExpandFirstRow();
            h.Paint();
            EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("k0000/a"), true), 1);
        } },
    { "UnshownRowsAddedAndRemoved",
        [](ListHarness& h) {
            // A row whose parent is itself a child is not shown, so adding and removing it must
            // leave the offsets as they were.
            CLumvioListItem* child = h.m_pList->GetRows().first()->m_aChildren.first();
            h.Add(QStringLiteral("unshown"), 50, child);
            EXPECT_EQ(h.m_pList->RemoveRowByKey(QStringLiteral("unshown"), true), 1);
        } },
    { "SortedTheOtherWay", [](ListHarness& h) { h.m_pList->SortRows(false, false); } },
    { "RowRepositioned",
        [](ListHarness& h) {
            // The new text does not move the row by itself, so index 3 still finds it in the next
            // call.
            RowAt(h, 3)->m_sSortText = QStringLiteral("zzz");
            h.m_pList->RepositionRow(RowAt(h, 3), true, false);
        } },
    { "FlatRowAboveTheView", [](ListHarness& h) { h.Add(QStringLiteral("k0015"), 0); } },
    { "Cleared",
        [](ListHarness& h) {
            h.m_pList->ClearRows();
            // Appending keeps n0 to n29 in the order they come; by text n10 would go before n2.
            // They take 30 * 32 = 960 pixels, still enough to scroll.
            h.m_pList->m_nSortOrder = LUMLIST_ORDER_APPEND;
            for (int i = 0; i < 30; ++i)
                h.Add(QStringLiteral("n%1").arg(i), 30);
        } },
};

INSTANTIATE_TEST_SUITE_P(Changes, ListRowOffsets, ::testing::ValuesIn(RowChanges),
    [](const ::testing::TestParamInfo<RowChange>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Scale, ListPaint, ::testing::Values(1.0, 2.0), [](const ::testing::TestParamInfo<qreal>& info) {
        return info.param == 1.0 ? std::string("Ratio1") : std::string("Ratio2");
    });

} // namespace
