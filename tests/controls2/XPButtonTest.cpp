/*
 * Checks a flat button that can be a push button, a check box or a menu button with a drop-down
 * part on its right. Make places one in a window that records messages, and the tests feed it
 * mouse and key events and then look at the messages, the button's state or the rendered pixels. A
 * click on the main part reaches the parent as a command, while the drop-down part sends a menu
 * message or opens the button's own menu. Hot, pressed, checked and disabled states decide what is
 * painted.
 */
#include "Controls2Support.h"

#include "controls/CRavlinXPButton.h"
#include "controls/RavlinManager.h"

#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

constexpr int ButtonId = 29675;
constexpr unsigned MenuMessage = 19113;

class XPButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(300, 100);
        m_window.rectMessages = { MenuMessage, unsigned(CRavlinXPButton::NOOPBUTTON) };
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    // The main window is a static setting that would outlast the test, and OwnMenu sets it to a
    // local object.
    void TearDown() override { RavlinManager::SetMainWnd(nullptr); }

    CRavlinXPButton* Make(int id, int checkBox, int dropDown, QString caption = QString())
    {
        auto* button = new CRavlinXPButton;
        // Each button is 80 × 24 at (20, 30) in the window, and the pixel positions and rectangles
        // in the tests are worked out from that.
        EXPECT_EQ(button->CreateXPButton(
                      caption, QRect(20, 30, 80, 24), &m_window, id, checkBox, dropDown),
            1);
        return button;
    }

    MessageCatcher m_window;
};

TEST_F(XPButton, MainPartClick_IsACommandWithTheControlId_ReleaseOutsideNothing)
{
    CRavlinXPButton* button = Make(ButtonId, 0, 0, QStringLiteral("Resume"));
    int clicked = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicked] { ++clicked; });
    Click(button, QPoint(10, 10));
    ASSERT_EQ(m_window.Count(WM_COMMAND), 1);
    // The low word carries the control id and the high word the notification code.
    EXPECT_EQ(m_window.messages[0].wParam & 0xFFFF, WPARAM(ButtonId));
    EXPECT_EQ(m_window.messages[0].wParam >> 16, WPARAM(BN_CLICKED));
    EXPECT_EQ(clicked, 1);

    Move(button, QPoint(10, 10));
    Press(button, QPoint(10, 10));
    // x = 200 is outside the 80 pixel wide button. The release there must still end the pressed
    // state, but without a command.
    Move(button, QPoint(200, 10), Qt::LeftButton);
    Release(button, QPoint(200, 10));
    EXPECT_EQ(m_window.Count(WM_COMMAND), 1);
    EXPECT_EQ(button->m_bPressed, 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->m_bHot, 0);
}

TEST_F(XPButton, DropDownPart_RightmostEighteenPixels_SendTheGlobalRectangle)
{
    CRavlinXPButton* button = Make(ButtonId, 0, 0);
    // Made without a drop-down part, the button gets one here. With a null receiver the menu
    // message goes to the parent window.
    button->SetDynamicMenuID(int(MenuMessage), nullptr, 1);
    // 80 - 18 = 62 is the first column of the drop-down part and 61 the last one of the main part.
    EXPECT_EQ(button->MenuHitTest(QPoint(80 - 18, 5)), 1);
    EXPECT_EQ(button->MenuHitTest(QPoint(80 - 19, 5)), 0);

    Click(button, QPoint(80 - 18, 12));
    ASSERT_EQ(m_window.Count(MenuMessage), 1);
    EXPECT_EQ(m_window.messages[0].wParam, 0u);
    // The rectangle sent is that of the whole button in global coordinates, not just of the
    // drop-down part.
    EXPECT_EQ(
        m_window.messages[0].rect, QRect(m_window.mapToGlobal(QPoint(20, 30)), QSize(80, 24)));
    EXPECT_EQ(m_window.Count(WM_COMMAND), 0);
    EXPECT_EQ(button->m_bMenuShowing, 0);

    Click(button, QPoint(80 - 19, 12));
    EXPECT_EQ(m_window.Count(WM_COMMAND), 1) << "one pixel further left is a click";
    EXPECT_EQ(m_window.Count(MenuMessage), 1);

    MessageCatcher receiver;
    receiver.rectMessages = { MenuMessage };
    button->SetDynamicMenuID(int(MenuMessage), &receiver, 1);
    Click(button, QPoint(79, 12));
    EXPECT_EQ(receiver.Count(MenuMessage), 1) << "an own receiver gets the menu message";
}

TEST_F(XPButton, NoopButton_NeverClicks_DrawnPressedWhileItsMenuIsOpen)
{
    CRavlinXPButton* button = Make(CRavlinXPButton::NOOPBUTTON, 0, 0);
    EXPECT_EQ(button->m_bNoopButton, 1);
    button->SetDynamicMenuID(int(CRavlinXPButton::NOOPBUTTON), nullptr, 0);
    // The pointer is put outside the button, which covers x 20 to 99 and y 30 to 53, so that it is
    // not hot when the flat state is checked at the end.
    QCursor::setPos(m_window.mapToGlobal(QPoint(250, 90)));
    int pressedWhileOpen = -1;
    QRgb contour = 0;
    // Called while the menu message is being handled, the one moment when the button must look
    // pressed. After Click returns, that state is gone.
    m_window.onMessage = [&](const MessageCatcher::Message&) {
        pressedWhileOpen = button->m_bPressed;
        contour = Render(button).pixel(10, 0);
    };
    Click(button, QPoint(5, 5));
    EXPECT_EQ(m_window.Count(CRavlinXPButton::NOOPBUTTON), 1);
    EXPECT_EQ(m_window.Count(WM_COMMAND), 0);
    EXPECT_EQ(pressedWhileOpen, 1);
    EXPECT_EQ(contour, Rgb(XPBUTTON_CLR_CONTOUR_PRESSED)) << "the pressed contour";
    EXPECT_EQ(button->m_bPressed, 0);
    EXPECT_EQ(Render(button).pixel(10, 0), Backdrop) << "flat again";

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(button, &space);
    EXPECT_EQ(m_window.Count(CRavlinXPButton::NOOPBUTTON), 2) << "Space opens its menu";
    EXPECT_EQ(m_window.Count(WM_COMMAND), 0);
}

TEST_F(XPButton, OwnMenu_SeparatorItem_ChoiceGoesToTheMainWindow)
{
    MessageCatcher mainWindow;
    RavlinManager::SetMainWnd(&mainWindow);
    CRavlinXPButton* button = Make(ButtonId, 0, 0, QStringLiteral("Add"));
    EXPECT_EQ(button->m_bDropDown, 0);
    button->AddMenuItem(501, QStringLiteral("Alpha"), 0);
    button->AddMenuItem(0, QStringLiteral("SEPARATOR"), 0);
    button->AddMenuItem(502, QStringLiteral("Beta"), 0);
    EXPECT_EQ(button->m_bDropDown, 1) << "the first item gives the drop-down part";
    const QList<QAction*> actions = button->GetMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Beta"));

    int showing = -1;
    // The click doesn't return until the menu is closed, so the keys have to come from a timer
    // that fires inside the menu's own event loop. Without it the test would wait for good.
    QTimer::singleShot(0, [&] {
        showing = button->m_bMenuShowing;
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup, Qt::Key_Down);
        // The first Down selects Alpha and the second skips the separator and selects Beta, which
        // is id 502.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    Click(button, QPoint(75, 12));
    EXPECT_EQ(showing, 1);
    EXPECT_EQ(button->m_bMenuShowing, 0);
    EXPECT_EQ(m_window.Count(WM_COMMAND), 0);
    // The command may arrive after the click has returned, so it is waited for. Its wParam is the
    // plain item id, with nothing in the high word.
    QTRY_COMPARE(mainWindow.Count(WM_COMMAND), 1);
    EXPECT_EQ(mainWindow.messages[0].wParam, 502u);
}

TEST_F(XPButton, CheckBox_TogglesOnEveryPress_MenuPressesToo)
{
    CRavlinXPButton* button = Make(ButtonId, 1, 0);
    button->SetDynamicMenuID(int(MenuMessage), nullptr, 1);
    Click(button, QPoint(5, 5));
    EXPECT_EQ(button->m_bChecked, 1);
    Click(button, QPoint(75, 5));
    EXPECT_EQ(button->m_bChecked, 0) << "a press on the drop-down part toggles it";
    EXPECT_EQ(m_window.Count(MenuMessage), 1);
    // A double click counts as two presses.
    Press(button, QPoint(5, 5));
    Release(button, QPoint(5, 5));
    SendMouse(button, QEvent::MouseButtonDblClick, QPoint(5, 5));
    Release(button, QPoint(5, 5));
    EXPECT_EQ(button->m_bChecked, 0);
    // The first click and the two releases of the double click give one command each. The press on
    // the drop-down part gave the menu message instead.
    EXPECT_EQ(m_window.Count(WM_COMMAND), 3);
}

TEST_F(XPButton, Keys_AltDownAndF4PressTheDropDown_EnterClicks)
{
    CRavlinXPButton* button = Make(ButtonId, 0, 0);
    button->SetDynamicMenuID(int(MenuMessage), nullptr, 1);
    // Both keys send the menu message without any mouse position, hence a count of 2, while Return
    // acts as a click on the main part.
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
    QApplication::sendEvent(button, &altDown);
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(button, &f4);
    EXPECT_EQ(m_window.Count(MenuMessage), 2);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(m_window.Count(WM_COMMAND), 1);
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
}

TEST_F(XPButton, Painting_HotContourAndArrow_DisabledArrowLightGrey)
{
    CRavlinXPButton* button = Make(ButtonId, 0, 0);
    button->SetDynamicMenuID(int(MenuMessage), nullptr, 1);
    // Drop-down part LTRB(63, -1, 81, 24): the arrow's tip at its centre (72, 11) + 2.
    QImage image = Render(button);
    EXPECT_EQ(image.pixel(72, 13), Rgb(XPBUTTON_CLR_ARROW));
    // Three rows above the tip and three columns to its left: the arrow narrows by one pixel on
    // either side with each row down.
    EXPECT_EQ(image.pixel(69, 10), Rgb(XPBUTTON_CLR_ARROW)) << "the widest row";
    EXPECT_EQ(image.pixel(10, 0), Backdrop) << "flat while not hot";

    Move(button, QPoint(10, 10));
    image = Render(button);
    EXPECT_EQ(image.pixel(10, 0), Rgb(XPBUTTON_CLR_CONTOUR));
    EXPECT_EQ(image.pixel(0, 10), Rgb(XPBUTTON_CLR_CONTOUR));
    EXPECT_EQ(image.pixel(10, 22), Rgb(XPBUTTON_CLR_CONTOUR_BOTTOM));
    EXPECT_EQ(image.pixel(10, 23), Rgb(XPBUTTON_CLR_CONTOUR_LIGHT));
    EXPECT_EQ(image.pixel(0, 0), Rgb(XPBUTTON_CLR_CORNER_OUTER));
    // The splitter is two columns wide, a dark one at 63 and a light one at 64, and needs the hot
    // state set by the move above.
    EXPECT_EQ(image.pixel(63, 5), Rgb(XPBUTTON_CLR_SPLITTER)) << "splitter while hot";
    EXPECT_EQ(image.pixel(64, 5), Rgb(XPBUTTON_CLR_SPLITTER_LIGHT));

    button->setEnabled(false);
    image = Render(button);
    EXPECT_EQ(image.pixel(72, 13), Rgb(XPBUTTON_CLR_ARROW_DISABLED));
}

TEST_F(XPButton, Image_CentredWithoutCaption_DisabledAndCheckedImages)
{
    // One solid colour per image, so a single pixel tells which was drawn. The numbers 0, 1 and 2
    // passed below pick the normal, the disabled and the checked image.
    const QList<QPixmap> images = SolidImages({ 0xFF00C000, 0xFF808080, 0xFFC00000 }, QSize(8, 8));
    CRavlinXPButton* button = Make(ButtonId, 1, 0);
    button->SetButtonImage(&images, QSize(8, 8), 0, 1, 2);
    // left + (80 - 8) / 2 - 1 = 35, top (24 - 8) / 2 - 1 = 7.
    EXPECT_EQ(Render(button).pixel(35, 7), 0xFF00C000u);
    EXPECT_EQ(Render(button).pixel(34, 7), Backdrop);
    button->SetCheck(1, 1);
    EXPECT_EQ(Render(button).pixel(35, 7), 0xFFC00000u);
    // The button is still checked here, so the disabled image takes precedence over the checked
    // one.
    button->setEnabled(false);
    EXPECT_EQ(Render(button).pixel(35, 7), 0xFF808080u);
}

TEST_F(XPButton, RatioTwo_IsRatioOneDoubled)
{
    CRavlinXPButton* button = Make(ButtonId, 1, 0);
    button->SetDynamicMenuID(int(MenuMessage), nullptr, 1);
    // Greys read the same in either byte order, so COLORREF's blue-green-red layout makes no
    // difference.
    const QList<COLORREF> stripes = { 0xF0F0F0, 0xE0E0E0, 0xD0D0D0 };
    button->SetBackground(&stripes);
    EXPECT_TRUE(DoublesExactly(button)) << "flat";
    Move(button, QPoint(10, 10));
    EXPECT_TRUE(DoublesExactly(button)) << "hot";
    // The press also toggles the check box, so this one step gives both states. The button is not
    // released before it is rendered.
    Press(button, QPoint(10, 10));
    EXPECT_TRUE(DoublesExactly(button)) << "pressed and checked";
}

}
