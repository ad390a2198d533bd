/*
 * Checks a bar button's layout arithmetic, window outline, tinted painting, style sharing and the
 * messages it sends. Buttons are created inside a MessageCatcher, which records what they send;
 * mouse and key input is delivered synchronously as synthetic events. Results are read from the
 * button's rectangles and flags, from rendered pixels and from the recorded messages. Tests that
 * change margins or content call PlaceButtonContent, or change the size, before they look at the
 * rectangles.
 */
#include "Controls2Support.h"

#include "controls/CLumBarButton.h"
#include "controls/VisualUtility.h"

#include <memory>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

constexpr int ButtonId = 19001;
constexpr unsigned DropDownMessage = 19113;

// Builds a rectangle from edges whose right and bottom are exclusive, unlike QRect::right() and
// bottom(). LTRB(7, 4, 23, 20) is 16 by 16, and its right() is 22.
QRect LTRB(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// The desk bar's shared look: untinted normal state, light blue while hot.
LumBarButtonSytle DeskBarStyle()
{
    LumBarButtonSytle style;
    style.m_fNormalHue = 0;
    style.m_fNormalSaturation = 0;
    style.m_fHotHue = 216.5625f;
    style.m_fHotSaturation = 0.39215687f;
    return style;
}

class BarButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(200, 100);
        // For these message numbers the catcher copies the rectangle behind lParam during
        // delivery, because the sender's rectangle need not exist after the send returns.
        m_window.rectMessages = { DropDownMessage, unsigned(ButtonId) };
        // Index 0 is the green normal image and index 1 the grey disabled one; the pixel checks
        // tell them apart by colour.
        m_images = SolidImages({ 0xFF00C000, 0xFF808080 }, QSize(16, 16));
        m_window.show();
    }

    // Places the button at (10, 10) in the window, a position the global rectangle checks rely on.
    // Creation is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    CLumBarButton* Make(const QString& caption, QSize size, int dropDown = 0)
    {
        auto* button = new CLumBarButton;
        EXPECT_EQ(
            button->Create(caption, QRect(QPoint(10, 10), size), &m_window, ButtonId, 0, dropDown),
            1);
        return button;
    }

    MessageCatcher m_window;
    QList<QPixmap> m_images;
};

TEST_F(BarButton, Layout_ImageOnlyCentred_CaptionAfterImage_TextFirst_DropDown)
{
    CLumBarButton* only = Make(QString(), QSize(30, 24));
    only->SetButtonImage(&m_images, QSize(16, 16), 0, 1, -1);
    only->PlaceButtonContent(only, 30, 24);
    // An image alone is centred and ignores the margins: (30 - 16) / 2 = 7 across and (24 - 16) /
    // 2 = 4 down.
    EXPECT_EQ(only->m_rcImage, LTRB(7, 4, 23, 20));

    CLumBarButton* both = Make(QStringLiteral("Play"), QSize(100, 24));
    both->SetButtonImage(&m_images, QSize(16, 16), 0, 1, -1);
    both->PlaceButtonContent(both, 100, 24);
    const QFontMetrics metrics(*both->m_Font.GetFont(), both);
    const int tw = metrics.horizontalAdvance(QStringLiteral("Play"));
    const int th = metrics.height();
    // outer 3, image margin 5: image from 8; text after 3 + 16 + 10 + text margin 5.
    EXPECT_EQ(both->m_rcImage, LTRB(8, 4, 24, 20));
    // Both halves round down, so an odd text height is kept whole: a height of 15 gives a top of 4
    // and a bottom of 19.
    EXPECT_EQ(both->m_rcText, LTRB(34, (24 - th) / 2, 34 + tw, (24 + th) / 2));
    // The 26 is the image with a margin of 5 on both sides and the 10 is the two text margins. A
    // caption 30 wide needs 3 + 26 + 30 + 10 + 3 = 72.
    EXPECT_EQ(both->GetButtonWidth(), 3 + 26 + tw + 10 + 3);

    both->m_bTextFirst = 1;
    both->PlaceButtonContent(both, 100, 24);
    EXPECT_EQ(both->m_rcText, LTRB(13, (24 - th) / 2, 13 + tw, (24 + th) / 2));
    // With a caption 30 wide, x is 51, and the image margin of 5 puts the image at 56 to 72.
    const int x = 3 + tw + 15 + 3;
    EXPECT_EQ(both->m_rcImage, LTRB(x + 5, 4, x + 21, 20));

    CLumBarButton* caption = Make(QStringLiteral("Play"), QSize(100, 24));
    caption->PlaceButtonContent(caption, 100, 24);
    // The rectangle is wider than the text: it runs from 8 to 92, leaving the outer margin 3 and
    // text margin 5 at both ends, and the caption is centred within it.
    EXPECT_EQ(caption->m_rcText, LTRB(8, (24 - th) / 2, 100 - 8, (24 + th) / 2))
        << "a caption-only button centres its caption";

    CLumBarButton* dropDown = Make(QStringLiteral("Add"), QSize(100, 24), 1);
    dropDown->PlaceButtonContent(dropDown, 100, 24);
    EXPECT_TRUE(dropDown->m_rcDropDown.isEmpty()) << "drop-down margin 0: no hit area";
    dropDown->SetMargins(5, 5, 3, 10);
    dropDown->PlaceButtonContent(dropDown, 100, 24);
    // The hit area is as wide as the drop-down margin and as tall as the button. It ends at 80,
    // not at the button's right edge of 100.
    EXPECT_EQ(dropDown->m_rcDropDown, LTRB(70, 0, 80, 24));
    EXPECT_EQ(dropDown->m_pStyle->m_nOuterMargin, 3);
    EXPECT_EQ(dropDown->m_pStyle->m_nDropDownMargin, 10) << "the fourth argument";
}

TEST_F(BarButton, Mask_SixteenPointOutlineCutsTheCorners)
{
    CLumBarButton* button = Make(QString(), QSize(20, 16));
    const QRegion mask = button->mask();
    EXPECT_EQ(mask, button->m_rgnWindow);
    // In a 20 by 16 button the last column is 19 and the last row 15. The top corners lose one
    // pixel, so row 0 keeps columns 1 to 18. The bottom corners are cut in two steps: row 14 keeps
    // 1 to 18 and row 15 keeps 2 to 17.
    const struct {
        QPoint point;
        bool inside;
    } cases[] = {
        { { 0, 0 }, false },
        { { 1, 0 }, true },
        { { 0, 1 }, true },
        { { 18, 0 }, true },
        { { 19, 0 }, false },
        { { 19, 1 }, true },
        { { 0, 13 }, true },
        { { 0, 14 }, false },
        { { 1, 14 }, true },
        { { 1, 15 }, false },
        { { 2, 15 }, true },
        { { 17, 15 }, true },
        { { 18, 15 }, false },
        { { 18, 14 }, true },
        { { 19, 14 }, false },
        { { 19, 13 }, true },
        { { 10, 8 }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
}

TEST_F(BarButton, DeskBarStyle_GreyWhenNormal_LightBlueWhenHot_DisabledImage)
{
    LumBarButtonSytle style = DeskBarStyle();
    CLumBarButton* button = Make(QString(), QSize(24, 24));
    // A neutral grey makes the tint measurable: with saturation 0 it stays grey, and while hot its
    // blue part exceeds its red.
    style.m_crFaceTop = 0xB8B8B8;
    button->SetButtonSytle(&style);
    // Row 1 is the face's first gradient line: the face top colour of the state.
    const QRgb normal = Render(button).pixel(10, 1);
    EXPECT_EQ(normal, qRgb(0xB8, 0xB8, 0xB8));
    Move(button, QPoint(12, 12));
    ASSERT_EQ(button->m_bHot, 1);
    const QRgb hot = Render(button).pixel(10, 1);
    EXPECT_EQ(hot, Rgb(VisualUtility::GetColoredRGB(0xB8B8B8, 216.5625, 0.39215687f)));
    EXPECT_GT(qBlue(hot), qRed(hot)) << "light blue";
    EXPECT_EQ(Render(button).pixel(10, 0),
        Rgb(VisualUtility::GetColoredRGB(0xD6D6D6, 216.5625, 0.39215687f)))
        << "the contour is tinted too";

    // The image takes its place at the next size change.
    button->SetButtonImage(&m_images, QSize(16, 16), 0, 1, -1);
    // QWidget::resize to the current size does nothing, so the height goes to 25 and back to have
    // the layout run again at 24 by 24.
    button->resize(24, 25);
    button->resize(24, 24);
    EXPECT_EQ(button->m_rcImage, LTRB(4, 4, 20, 20));
    EXPECT_EQ(Render(button).pixel(12, 12), 0xFF00C000u);
    button->setEnabled(false);
    EXPECT_EQ(Render(button).pixel(12, 12), 0xFF808080u) << "the disabled image";
    EXPECT_EQ(Render(button).pixel(10, 1),
        Rgb(VisualUtility::GetColoredRGB(
            0xB8B8B8, style.m_fDisabledHue, style.m_fDisabledSaturation)));
}

TEST_F(BarButton, SharedStyle_NeverFreedByTheButtons_NullIgnored)
{
    auto style = std::make_unique<LumBarButtonSytle>(DeskBarStyle());
    CLumBarButton* first = Make(QString(), QSize(20, 20));
    CLumBarButton* second = Make(QString(), QSize(20, 20));
    first->SetButtonSytle(style.get());
    second->SetButtonSytle(style.get());
    // A null style must leave the current one in place; the button would otherwise have nothing to
    // paint with.
    first->SetButtonSytle(nullptr);
    EXPECT_EQ(first->GetButtonSytle(), style.get());
    EXPECT_EQ(first->m_bExternalStyle, 1);
    // The button keeps the caller's address, not a copy, so margins set through one button change
    // the record that the other one reads.
    first->SetMargins(1, 2, 3, 4);
    EXPECT_EQ(second->GetButtonSytle()->m_nImageMargin, 1) << "one record for both";
    LumBarButtonSytle other;
    // Replacing one outside style by another must free neither; this one is even on the stack.
    first->SetButtonSytle(&other);
    delete first;
    delete second;
    // Still the caller's (the address sanitizer would report a second free).
    style->m_nTextMargin = 7;
    EXPECT_EQ(style->m_nTextMargin, 7);
}

TEST_F(BarButton, SetButtonImage_NormalDisabledThenAComparedThird)
{
    // Paint events reach a widget only once its window is exposed, and the counting below depends
    // on them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    CLumBarButton* button = Make(QString(), QSize(24, 24));
    PaintCounter counter;
    button->installEventFilter(&counter);
    button->SetButtonImage(&m_images, QSize(16, 16), 0, 1, 5);
    EXPECT_EQ(button->m_nNormalImage, 0);
    EXPECT_EQ(button->m_nDisabledImage, 1);
    EXPECT_EQ(button->m_nThirdImage, 5);
    QTRY_VERIFY(counter.paints > 0);
    const int before = counter.paints;
    button->SetButtonImage(&m_images, QSize(8, 8), 0, 1, 5);
    // Runs any pending repaint now, so that an unchanged count shows that none was requested.
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, before) << "same three indexes: no repaint";
    EXPECT_EQ(button->m_szImage, QSize(8, 8)) << "list and size are kept all the same";
    button->SetButtonImage(&m_images, QSize(8, 8), 0, 1, 6);
    // Only the third index differs.
    QTRY_VERIFY(counter.paints > before);
}

TEST_F(BarButton, Click_CommandToTheResponseWindow_ReleaseOutsideNothing)
{
    CLumBarButton* button = Make(QString(), QSize(24, 24));
    Move(button, QPoint(5, 5));
    Click(button, QPoint(5, 5));
    ASSERT_EQ(m_window.Count(WM_COMMAND), 1);
    EXPECT_EQ(m_window.messages[0].wParam, WPARAM(ButtonId));
    EXPECT_EQ(m_window.messages[0].lParam, 0);
    // The click also ends the hot state, although the pointer has not left the button.
    EXPECT_EQ(button->m_bHot, 0);

    Move(button, QPoint(5, 5));
    Press(button, QPoint(5, 5));
    // The pointer is dragged to x 60, outside the 24 pixel wide button, with the left button still
    // held. The release there must clear both flags without sending a command.
    Move(button, QPoint(60, 5), Qt::LeftButton);
    Release(button, QPoint(60, 5));
    EXPECT_EQ(m_window.Count(WM_COMMAND), 1);
    EXPECT_EQ(button->m_bPressed, 0);
    EXPECT_EQ(button->m_bHot, 0);

    MessageCatcher response;
    button->SetResponseWindow(&response);
    Click(button, QPoint(5, 5));
    EXPECT_EQ(response.Count(WM_COMMAND), 1);

    // A menu button: its control id is its drop-down command.
    response.rectMessages = { unsigned(ButtonId), DropDownMessage };
    // When the menu message equals the control id, the whole button acts as a menu button: a click
    // sends that message with a rectangle instead of WM_COMMAND. With a different id, as in the
    // next test, clicks outside the drop-down part remain ordinary commands.
    button->m_nMenuMessageID = ButtonId;
    Click(button, QPoint(5, 5));
    ASSERT_EQ(response.Count(ButtonId), 1);
    EXPECT_EQ(
        response.messages.last().rect, QRect(m_window.mapToGlobal(QPoint(10, 10)), QSize(24, 24)));
}

TEST_F(BarButton, DropDownPart_SendsItsCommandWithTheGlobalRectangle)
{
    CLumBarButton* button = Make(QStringLiteral("Add"), QSize(100, 24), 1);
    button->SetMargins(5, 5, 3, 10);
    // The hit area is recomputed here from the new margins; it then covers x 70 to 79, so a click
    // at 75 hits it and one at 50 does not.
    button->PlaceButtonContent(button, 100, 24);
    button->m_nMenuMessageID = int(DropDownMessage);
    Click(button, QPoint(75, 12));
    ASSERT_EQ(m_window.Count(DropDownMessage), 1);
    // The rectangle sent is the whole button in global coordinates, not the narrow drop-down part.
    EXPECT_EQ(
        m_window.messages[0].rect, QRect(m_window.mapToGlobal(QPoint(10, 10)), QSize(100, 24)));
    Click(button, QPoint(50, 12));
    EXPECT_EQ(m_window.Count(WM_COMMAND), 1) << "outside the part: a click";

    // F4 works like a click on the drop-down part and Space like a click on the rest. Both act on
    // the key press, as no release is sent.
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(button, &f4);
    EXPECT_EQ(m_window.Count(DropDownMessage), 2);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(button, &space);
    EXPECT_EQ(m_window.Count(WM_COMMAND), 2);
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << "focus by Tab only";
}

TEST_F(BarButton, ReceiverClosingTheWindow_LeavesTheButtonAlone)
{
    CLumBarButton* button = Make(QString(), QSize(24, 24));
    QPointer<CLumBarButton> watch(button);
    // The handler destroys the button while its own release handling is still waiting for the send
    // to return. After the send the button must not touch its members.
    m_window.onMessage = [button](const MessageCatcher::Message&) { delete button; };
    Click(button, QPoint(5, 5));
    EXPECT_TRUE(watch.isNull());
}

TEST_F(BarButton, RatioTwo_IsRatioOneDoubled)
{
    LumBarButtonSytle style = DeskBarStyle();
    // The extra band colours give the hot face two bands, whose boundary has to fall on a whole
    // pixel at both ratios.
    style.m_crUpperBandEnd = 0xE0E0E0;
    style.m_crLowerBandStart = 0xC0C0C0;
    style.m_crBandLine = 0x909090;
    // The caption stays empty because glyphs are drawn finer at ratio 2 and would never be exact
    // doubles.
    CLumBarButton* button = Make(QString(), QSize(26, 22));
    button->SetButtonImage(&m_images, QSize(16, 16), 0, 1, -1);
    EXPECT_TRUE(DoublesExactly(button)) << "normal";
    button->SetButtonSytle(&style);
    Move(button, QPoint(5, 5));
    EXPECT_TRUE(DoublesExactly(button)) << "hot, two bands";
    Press(button, QPoint(5, 5));
    EXPECT_TRUE(DoublesExactly(button)) << "pressed";
}

}
