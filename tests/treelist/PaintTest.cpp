/*
 * Paints the tree list into an image and checks single pixels, together with the rectangles that
 * painting leaves in rows, columns and bars. Tests set the list's fields and style bits directly,
 * call Paint, and compare colours at points worked out from those rectangles. Some paint twice,
 * because the first pass can change widths or bars that the next one draws with. Several switch
 * off the sort column's shade, so that plain background is pure white.
 */
#include "TreeListTestSupport.h"

#include "controls/ColumnItem.h"

namespace {

// Masks out the alpha byte, so only the colour counts.
bool IsWhite(QRgb pixel)
{
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

// Columns, between the rows given, that hold a pixel other than white.
QPair<int, int> InkExtent(const QImage& image, int top, int bottom)
{
    // These start values stay as they are when the band is all white, so right == -1 means nothing
    // was drawn. The bottom line itself is not looked at.
    int left = image.width();
    int right = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsWhite(image.pixel(x, y)))
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    return { left, right };
}

class Painting : public TreeListTest {
protected:
    // The band the empty-list and loading texts go in.
    int BandTop() const { return (m_pList->m_rcClient.height() - 50) / 2; }

    void AddMany(int count)
    {
        for (int i = 0; i < count; ++i)
            Add(QStringLiteral("row %1").arg(i, 5, 10, QLatin1Char('0')), nullptr, -1, 1);
        m_pList->FinishCumulativeInsertion();
    }

    // A grey or blue pixel of the vertical bar's rail column.
    bool HasVerticalBar(const QImage& image)
    {
        // A line of pixels four in from the bar's left side; the top 30 and the bottom 10 pixels
        // are left out of the search.
        const int x = m_pList->m_rcVScrollBar.x() + 4;
        for (int y = 30; y < image.height() - 10; ++y) {
            if (!IsWhite(image.pixel(x, y)))
                return true;
        }
        return false;
    }
};

TEST_F(Painting, EmptyAndLoadingTexts_InTheMiddleBand_WithoutBars)
{
    // Without the header the part above the band is empty too and can be checked for white.
    m_pList->m_dwStyle |= TLS_NO_HEADER;
    QImage image = Paint();
    const int top = BandTop();
    const auto empty = InkExtent(image, top, top + m_pList->m_nRowHeight);
    EXPECT_GE(empty.second, empty.first) << "the empty-list text is drawn in the band";
    EXPECT_EQ(InkExtent(image, top + m_pList->m_nRowHeight + 2, image.height()).second, -1);
    EXPECT_EQ(InkExtent(image, 0, top - 1).second, -1);

    m_pList->m_bLoading = 1;
    image = Paint();
    EXPECT_EQ(InkExtent(image, top, top + m_pList->m_nRowHeight), empty)
        << "no rows: the empty-list text even while loading";

    AddMany(100);
    m_pList->m_bLoading = 1;
    Paint();
    image = Paint();
    const auto loading = InkExtent(image, top, top + m_pList->m_nRowHeight);
    // Both texts are centred, so the shorter one starts further right and ends further left.
    EXPECT_GT(loading.first, empty.first) << "the shorter loading text";
    EXPECT_LT(loading.second, empty.second);
    EXPECT_FALSE(HasVerticalBar(image)) << "no bars while loading";
    EXPECT_EQ(InkExtent(image, 0, top - 1).second, -1) << "and no rows";

    m_pList->m_bLoading = 0;
    Paint();
    EXPECT_TRUE(HasVerticalBar(Paint()));
}

TEST_F(Painting, Selection_BlueWithFocus_GreyWithout)
{
    m_pList->m_dwStyle |= TLS_NO_SORT_SHADE;
    RowItem* row = Add(QStringLiteral("selected row"));
    m_pList->SelectRow(row, 1, 0, 0, 0, 0);
    // Indexed by the focus flag: grey for 0, blue for 1.
    const QRgb expected[] = { qRgb(219, 219, 219), qRgb(49, 106, 197) };
    for (int focus : { 0, 1 }) {
        // Set directly, so the result does not depend on whether the window really has the focus.
        m_pList->m_bHasFocus = focus;
        const QImage image = Paint();
        const QRect area = row->GetColumn(0)->m_rcFocus;
        ASSERT_FALSE(area.isEmpty());
        EXPECT_EQ(image.pixel(area.x() + 1, area.y() + 1), expected[focus]) << focus;
        EXPECT_EQ(image.pixel(area.x() + area.width() + 3, area.center().y()), qRgb(255, 255, 255))
            << "one column: the highlight ends after the text";
    }
    // Painting a row that is not selected empties its highlight rectangle.
    row->m_bSelected = 0;
    Paint();
    EXPECT_TRUE(row->GetColumn(0)->m_rcFocus.isEmpty());
}

TEST_F(Painting, SortColumn_ShadedUnlessStyled)
{
    m_pList->InsertHeaderColumn(1, 100, QStringLiteral("Second"), 0, -1, -1, -1);
    Add(QStringLiteral("row"));
    m_pList->m_nSortColumn = 1;
    QImage image = Paint();
    // Well below the only row, where just the column's background shows. Column 1 starts at x =
    // 150, so 200 is its middle, and x = 50 lies in column 0.
    const int below = 100;
    EXPECT_EQ(image.pixel(150 + 50, below), qRgb(240, 240, 240));
    EXPECT_EQ(image.pixel(50, below), qRgb(255, 255, 255));

    m_pList->m_dwStyle |= TLS_NO_SORT_SHADE;
    image = Paint();
    EXPECT_EQ(image.pixel(150 + 50, below), qRgb(255, 255, 255));
}

TEST_F(Painting, LongList_ThumbIsFivePixelsLong)
{
    // 10000 rows of 17 pixels make 170000 pixels; the thumb keeps a length of five however long
    // the list is.
    AddMany(10000);
    Paint();
    const QImage image = Paint();
    ASSERT_EQ(m_pList->m_bVScrollBar, 1);
    const QRect thumb = m_pList->m_rcVThumb;
    EXPECT_EQ(thumb.height(), 5);
    EXPECT_EQ(image.pixel(thumb.x() + 4, thumb.y() + 2), qRgb(228, 233, 239));
    // The thumb covers y to y + 4, so y + 7 is already on the rail.
    EXPECT_NE(image.pixel(thumb.x() + 4, thumb.y() + 7), qRgb(228, 233, 239));
}

TEST_F(Painting, OneColumn_WidensToItsWidestText)
{
    // 120 wide letters do not fit the window. The first paint measures them and widens the only
    // column; the header is checked after the second.
    RowItem* row = Add(QString(120, QLatin1Char('W')));
    Paint();
    EXPECT_GT(m_pList->m_nTotalWidth, WindowWidth);
    EXPECT_EQ(m_pList->GetColumns().first()->m_nWidth, m_pList->m_nTotalWidth);
    EXPECT_EQ(m_pList->GetColumnWidth(0), m_pList->m_nTotalWidth);
    EXPECT_EQ(row->m_rcRow.width(), m_pList->m_nTotalWidth);
    const QImage image = Paint();
    EXPECT_EQ(m_pList->m_rcHeader.width(), m_pList->m_nTotalWidth) << "the header follows";
    EXPECT_EQ(m_pList->m_bHScrollBar, 1);
    EXPECT_FALSE(IsWhite(image.pixel(m_pList->m_rcHThumb.center())));
}

TEST_F(Painting, TreeColumn_ExpandButtonAndCheckBoxImages)
{
    ASSERT_EQ(TreeListCtrl::m_DefaultImageList.size(), 23);
    EXPECT_EQ(qAlpha(TreeListCtrl::m_DefaultImageList.at(0).toImage().pixel(0, 0)), 0)
        << "the mask colour is transparent";

    m_pList->ClearHeaderColumns();
    m_pList->InsertHeaderColumn(
        0, 200, QStringLiteral("Name"), TLCF_TREE_COLUMN | TLCF_CHECKBOX, -1, -1, -1);
    RowItem* parent = Add(QStringLiteral("parent"));
    Add(QStringLiteral("child"), parent);
    const QImage image = Paint();
    // The "+"/"-" sign sits in the middle of the expand button, the box after it.
    const QRect button = parent->m_rcExpandButton;
    ASSERT_FALSE(button.isEmpty());
    // The image starts 2 pixels right of and 1 below the button's corner, and (7, 7) is the centre
    // of its sign. Two pixels higher a plus would be black and a minus is white.
    EXPECT_EQ(image.pixel(button.x() + 2 + 7, button.y() + 1 + 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(button.x() + 2 + 7, button.y() + 1 + 5), qRgb(255, 255, 255))
        << "expanded: a minus, no vertical bar";
    const QRect box = parent->GetColumn(0)->m_rcCheckBox;
    // The check box follows one indent after the button.
    EXPECT_EQ(box.x(), button.x() + m_pList->m_nIndent);
    EXPECT_EQ(image.pixel(box.x() + 2 + 1, box.y() + 1), qRgb(28, 81, 128));
}

TEST_F(Painting, ProgressCell_ClampedToAFullOrEmptyBar)
{
    m_pList->ClearHeaderColumns();
    m_pList->InsertHeaderColumn(0, 100, QStringLiteral("Done"), 0, -1, -1, -1);
    m_pList->InsertHeaderColumn(1, 100, QStringLiteral("Other"), 0, -1, -1, -1);
    // The shade would otherwise colour the background that the empty bar is compared with.
    m_pList->m_dwStyle |= TLS_NO_SORT_SHADE;
    RowItem* full = m_pList->CreateRow();
    // 150 is drawn as a full bar and -5 below as an empty one.
    full->SetProgressColumn(0, 150, QString());
    m_pList->InsertRow(full, nullptr, 1);
    RowItem* none = m_pList->CreateRow();
    none->SetProgressColumn(0, -5, QString());
    m_pList->InsertRow(none, nullptr, 1);
    const QImage image = Paint();
    // Inside the bar, just left of its right end.
    const int x = 100 - 4 - 3;
    // At x = 93 only a bar filled almost to its end shows the fill colour.
    EXPECT_EQ(image.pixel(x, full->m_rcRow.center().y()), qRgb(208, 238, 2));
    EXPECT_EQ(image.pixel(x, none->m_rcRow.center().y()), qRgb(255, 255, 255));
}

} // namespace
