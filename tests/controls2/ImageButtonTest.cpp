/*
 * Checks an image button's choice of image, its frame, background stripes, caption layout,
 * keyboard use and click message. The fixture puts a 20 by 20 button into a window that records
 * messages and gives it no image list, so tests that need images set one themselves. Each image is
 * a single solid colour, which lets one pixel of a rendered picture show which image was drawn and
 * where. A click sends the control id itself as the message number, not WM_COMMAND.
 */
#include "Controls2Support.h"

#include "controls/CImageButton.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

constexpr int ButtonId = 29551;
constexpr QRgb Normal = 0xFF00C000;
constexpr QRgb Hot = 0xFFC00000;
constexpr QRgb Disabled = 0xFF808080;

class ImageButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(200, 100);
        // The order matters: index 0 is the normal image, 1 the hot one and 2 the disabled one, as
        // the index arguments in the tests assume.
        m_images = SolidImages({ Normal, Hot, Disabled }, QSize(8, 8));
        m_button = new CImageButton;
        ASSERT_EQ(m_button->Create(QString(), QRect(10, 10, 20, 20), &m_window, ButtonId), 1);
        m_window.show();
    }

    // The colour at the centre of the image (centred when there is no caption).
    QRgb ImageCentre() { return Render(m_button).pixel(10, 10); }

    MessageCatcher m_window;
    QList<QPixmap> m_images;
    CImageButton* m_button = nullptr;
};

TEST_F(ImageButton, Click_SendsItsControlIdToTheParent_ReleaseOutsideSendsNothing)
{
    Click(m_button, QPoint(5, 5));
    ASSERT_EQ(m_window.messages.size(), 1);
    EXPECT_EQ(m_window.messages[0].message, unsigned(ButtonId));
    EXPECT_EQ(m_window.messages[0].wParam, 0u);
    EXPECT_EQ(m_window.messages[0].lParam, 0);
    EXPECT_EQ(m_button->m_bPressed, 0);

    Press(m_button, QPoint(5, 5));
    EXPECT_EQ(m_button->m_bPressed, 1);
    // x 40 lies outside the 20 pixel wide button, so the drag ends the hot state and the release
    // must clear the pressed state without sending anything.
    Move(m_button, QPoint(40, 5), Qt::LeftButton);
    Release(m_button, QPoint(40, 5));
    EXPECT_EQ(m_window.messages.size(), 1) << "released outside: nothing sent";
    EXPECT_EQ(m_button->m_bPressed, 0);
    EXPECT_EQ(m_button->m_bHot, 0);

    MessageCatcher other;
    // From here on clicks go to the other window; the count for the first window stays at 1.
    m_button->SetRealParentWnd(&other);
    Click(m_button, QPoint(5, 5));
    EXPECT_EQ(other.Count(ButtonId), 1) << "the response window gets the click";
    EXPECT_EQ(m_window.messages.size(), 1);
}

TEST_F(ImageButton, ReceiverClosingTheWindow_LeavesTheButtonAlone)
{
    // The button is destroyed inside its own release handling, while the send has not yet
    // returned, so nothing after the send may use the object.
    m_window.onMessage = [this](const MessageCatcher::Message&) { delete m_button; };
    QPointer<CImageButton> watch(m_button);
    Click(m_button, QPoint(5, 5));
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ImageButton, ImageChoice_HotAndDisabledIndexesOfMinusOneFallBack)
{
    // An index of -1 means that there is no such image. A missing hot image falls back to the
    // normal one. A missing disabled image falls back to whatever an enabled button would show:
    // the hot image while hot, otherwise the normal one.
    const struct {
        const char* name;
        int hotIndex;
        int disabledIndex;
        bool hot;
        bool enabled;
        QRgb shown;
    } cases[] = {
        { "normal", 1, 2, false, true, Normal },
        { "hot", 1, 2, true, true, Hot },
        { "hot without hot image", -1, 2, true, true, Normal },
        { "disabled", 1, 2, false, false, Disabled },
        { "disabled without disabled image", 1, -1, false, false, Normal },
        { "disabled and hot without disabled image", 1, -1, true, false, Hot },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_button->SetImageButtonContent(&m_images, QSize(8, 8), 0, c.hotIndex, c.disabledIndex);
        // A disabled button gets no mouse events: the pointer moves first.
        m_button->setEnabled(true);
        if (c.hot)
            Move(m_button, QPoint(10, 10));
        else
            Move(m_button, QPoint(50, 50));
        // Disabling comes last and leaves the hot state as the pointer set it; the final case,
        // disabled and hot, depends on that.
        m_button->setEnabled(c.enabled);
        EXPECT_EQ(ImageCentre(), c.shown);
    }
}

TEST_F(ImageButton, ImageOnlyWhenHot_AndNoListDrawsNoImage)
{
    // The arguments are the background, the light edge, the dark edge and the corner colour. The
    // blue background makes a missing image visible as blue at the centre.
    m_button->SetButtonColors(RGBRef(0, 0, 255), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    EXPECT_EQ(ImageCentre(), qRgb(0, 0, 255)) << "no image list: background only";
    m_button->SetImageButtonContent(&m_images, QSize(8, 8), 0, -1, -1);
    m_button->m_bImageOnlyWhenHot = 1;
    EXPECT_EQ(ImageCentre(), qRgb(0, 0, 255));
    Move(m_button, QPoint(10, 10));
    EXPECT_EQ(ImageCentre(), Normal);
}

TEST_F(ImageButton, Frame_TwoTonesSevenCornerPixels_PressedMovesFrameAndImageDown)
{
    const COLORREF light = RGBRef(255, 0, 0);
    const COLORREF dark = RGBRef(0, 0, 255);
    const COLORREF corner = RGBRef(0, 255, 0);
    const COLORREF back = RGBRef(10, 10, 10);
    m_button->SetButtonColors(back, light, dark, corner);
    // Shows the frame without the pointer over the button, so the unpressed pass can be checked
    // too.
    m_button->m_bAlwaysBorder = 1;
    m_button->SetImageButtonContent(&m_images, QSize(8, 8), 0, -1, -1);

    // The loop value is the downward shift in pixels: 0 at rest, 1 while pressed. The shift moves
    // the top edge, the upper corner pixels and the image, while the left, right and bottom edges
    // keep their places.
    for (int d : { 0, 1 }) {
        SCOPED_TRACE(d ? "pressed" : "normal");
        if (d)
            Press(m_button, QPoint(15, 15));
        const QImage image = Render(m_button);
        // R and B are exclusive edges, so the last column and the last row are both 19.
        const int R = 20;
        const int B = 20;
        EXPECT_EQ(image.pixel(0, d + 4), Rgb(light)) << "left edge";
        EXPECT_EQ(image.pixel(10, d), Rgb(light)) << "top edge";
        EXPECT_EQ(image.pixel(R - 1, 10), Rgb(dark)) << "right edge";
        EXPECT_EQ(image.pixel(10, B - 1), Rgb(dark)) << "bottom edge";
        EXPECT_EQ(image.pixel(R - 1, B - 1), Rgb(back)) << "the bottom-right corner gets none";
        // At rest these are (0, 1), (1, 0) and (1, 1) at the top left, (18, 1) at the top right,
        // and (0, 18), (1, 18) and (1, 19) at the bottom left.
        for (QPoint p : { QPoint(0, d + 1), QPoint(1, d), QPoint(1, d + 1), QPoint(R - 2, d + 1),
                 QPoint(0, B - 2), QPoint(1, B - 2), QPoint(1, B - 1) })
            EXPECT_EQ(image.pixel(p), Rgb(corner)) << p.x() << "," << p.y();
        // The image: 8 pixels from (6, 6 + d).
        EXPECT_EQ(image.pixel(6, 6 + d), Normal);
        // At rest the image covers rows 6 to 13, pressed rows 7 to 14. Row 6 therefore changes
        // from image to background and row 14 the other way round.
        EXPECT_EQ(image.pixel(6, 6), d ? Rgb(back) : Normal);
        EXPECT_EQ(image.pixel(6, 14), d ? Normal : Rgb(back));
    }

    // This corner value means that no corner pixels are drawn, so the pixel at (1, 1) shows the
    // background.
    m_button->SetButtonColors(back, light, dark, CLR_NO_CORNER);
    Release(m_button, QPoint(15, 15));
    EXPECT_EQ(Render(m_button).pixel(1, 1), Rgb(back)) << "white corner: no corner pixels";
}

TEST_F(ImageButton, Stripes_OneColourPerRow_RowsBelowShowWhatIsUnder)
{
    const QList<COLORREF> stripes = { RGBRef(255, 0, 0), RGBRef(0, 255, 0), RGBRef(0, 0, 255) };
    m_button->SetBackground(&stripes);
    // The stripes are used only while this flag is set; setting the list alone does not change the
    // painting.
    m_button->m_bUseBackgroundColors = 1;
    const QImage image = Render(m_button);
    // The first and the last column show that a stripe spans the full width. Three colours paint
    // rows 0 to 2, and from row 3 down the button paints nothing, so the backdrop remains.
    for (int x : { 0, 19 }) {
        EXPECT_EQ(image.pixel(x, 0), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(x, 1), qRgb(0, 255, 0));
        EXPECT_EQ(image.pixel(x, 2), qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(x, 3), Backdrop);
        EXPECT_EQ(image.pixel(x, 19), Backdrop);
    }
}

TEST_F(ImageButton, Caption_ImageAtTheLeftEdge_WithoutCaptionCentred)
{
    m_button->SetImageButtonContent(&m_images, QSize(8, 8), 0, -1, -1);
    m_button->resize(60, 20);
    // (60 - 8) / 2 = 26 is the first column of the centred image.
    EXPECT_EQ(Render(m_button).pixel(26, 10), Normal) << "centred at x 26";
    EXPECT_NE(Render(m_button).pixel(0, 10), Normal);
    m_button->setText(QStringLiteral("Play"));
    const QImage image = Render(m_button);
    // With a caption the image moves to columns 0 to 7 and leaves the rest of the width to the
    // text.
    EXPECT_EQ(image.pixel(0, 10), Normal);
    EXPECT_EQ(image.pixel(7, 10), Normal);
    EXPECT_NE(image.pixel(26, 10), Normal);

    m_button->m_bImageRight = 1;
    const QImage right = Render(m_button);
    // 60 - 8 - 3 = 49 is the image's first column; it ends at 56, which leaves columns 57 to 59
    // free.
    EXPECT_EQ(right.pixel(60 - 8 - 3, 10), Normal) << "image 3 pixels from the right edge";
    EXPECT_NE(right.pixel(0, 10), Normal);
}

TEST_F(ImageButton, SameIndexes_NewListOrSize_DoesNotRepaint)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    PaintCounter counter;
    m_button->installEventFilter(&counter);
    m_button->SetImageButtonContent(&m_images, QSize(8, 8), 0, 1, 2);
    // The first paint must be over before the count is noted, or it would be taken for a repaint
    // caused by the next call.
    QTRY_VERIFY(counter.paints > 0);
    const int before = counter.paints;
    const QList<QPixmap> other = SolidImages({ Hot }, QSize(4, 4));
    // The list and the size change but the three indexes do not, and the indexes alone decide
    // whether a repaint is requested. The later call changes the hot index from 1 to -1 and so
    // does cause one.
    m_button->SetImageButtonContent(&other, QSize(4, 4), 0, 1, 2);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, before);
    m_button->SetImageButtonContent(&other, QSize(4, 4), 0, -1, 2);
    QTRY_VERIFY(counter.paints > before);
}

TEST_F(ImageButton, Keys_SpaceAndEnterClick_FocusFrameOnlyAfterKeyboardFocus)
{
    m_button->SetButtonColors(RGBRef(255, 255, 255), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    // sendEvent delivers straight to the button, so no focus is needed yet. Each press and release
    // pair must give exactly one click, three in all.
    for (int key : { int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter) }) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_button, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(m_button, &release);
    }
    EXPECT_EQ(m_window.Count(ButtonId), 3);

    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    // Focus gained by the mouse is real focus but draws no frame, so the pixel at (2, 2) stays
    // white.
    m_button->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(m_button->hasFocus());
    EXPECT_EQ(Render(m_button).pixel(2, 2), qRgb(255, 255, 255));
    // Focus is dropped first because a second setFocus on a focused widget would not deliver the
    // new reason.
    m_button->clearFocus();
    m_button->setFocus(Qt::TabFocusReason);
    // The frame is inset by 2 pixels and dotted: column 2 is black and column 3 shows the
    // background again.
    EXPECT_EQ(Render(m_button).pixel(2, 2), qRgb(0, 0, 0)) << "dotted focus frame";
    EXPECT_EQ(Render(m_button).pixel(3, 2), qRgb(255, 255, 255));
}

TEST_F(ImageButton, RatioTwo_IsRatioOneDoubled)
{
    const QList<COLORREF> stripes = { RGBRef(255, 0, 0), RGBRef(0, 255, 0) };
    m_button->SetBackground(&stripes);
    m_button->SetButtonColors(RGBRef(9, 9, 9), RGBRef(200, 0, 0), RGBRef(0, 0, 200), 0x00FF00);
    m_button->SetImageButtonContent(&m_images, QSize(8, 8), 0, 1, 2);
    // The frame appears only while hot, so the first comparison covers a flat button and the later
    // ones a framed one.
    m_button->m_bBorderWhenHot = 1;
    EXPECT_TRUE(DoublesExactly(m_button)) << "flat";
    // Switches from the plain background to the stripes, so that one-pixel rows are also compared
    // at ratio 2, where each has to fill exactly two device rows.
    m_button->m_bUseBackgroundColors = 1;
    Move(m_button, QPoint(10, 10));
    EXPECT_TRUE(DoublesExactly(m_button)) << "hot, striped, framed";
    Press(m_button, QPoint(10, 10));
    EXPECT_TRUE(DoublesExactly(m_button)) << "pressed";
}

}
