/*
 * Checks how a balloon window is placed, timed, clicked and destroyed, reading BalloonCtrl's
 * members as well as its visible state. The fixture supplies a shown owner window, the free area
 * of the primary screen and a one-image list for the close box. Launched balloons delete
 * themselves some time after they close, so the tests hold them in a QPointer and let the event
 * loop run until it turns null. Most timing is simulated by sending timer events; one test lets a
 * short real timer run out.
 */
#include "Controls2Support.h"

#include "controls/BalloonCtrl.h"
#include "controls/RavlinManager.h"
#include "platform/SystemBeep.h"

#include <QDesktopServices>
#include <QScreen>
#include <QTest>
#include <QTimerEvent>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

// QDesktopServices calls its handler by slot name through the meta-object system, so this class
// needs Q_OBJECT and a slot, and the source has to include its own moc output at the end.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

class Balloon : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.setGeometry(50, 50, 200, 100);
        m_window.show();
        m_screen = QGuiApplication::primaryScreen()->availableGeometry();
        m_closeImages = SolidImages({ 0xFFC00000 }, QSize(16, 16));
    }

    // The balloon's tail tip in global coordinates.
    static QPoint Tip(const BalloonCtrl* balloon)
    {
        // Point 1 of the tail polygon is the tip. The polygon is in widget coordinates, so it has
        // to be mapped before it can be compared with an anchor.
        return balloon->mapToGlobal(balloon->m_ptTail.point(1));
    }

    // The shape reaches the tail's tip.
    static bool NearTip(const BalloonCtrl* balloon)
    {
        const QPoint tip = balloon->m_ptTail.point(1);
        // The 5 by 5 square is centred on the tip: for a tip at (50, 1) it covers 48 to 52 across
        // and -1 to 3 down. This tolerates a region that leaves out the vertex pixel itself.
        return balloon->mask().intersects(QRect(tip - QPoint(2, 2), QSize(5, 5)));
    }

    // Delivers a timeout at once by sending an event that carries the live timer's id, so no test
    // waits three seconds. With no timer running the assertion ends just this helper, not the
    // calling test.
    static void FireTimer(BalloonCtrl* balloon)
    {
        ASSERT_NE(balloon->m_nTimerId, 0);
        QTimerEvent event(balloon->m_nTimerId);
        QApplication::sendEvent(balloon, &event);
    }

    QWidget m_window;
    QRect m_screen;
    QList<QPixmap> m_closeImages;
};

TEST_F(Balloon, FourQuadrants_TipOnTheAnchor_BodyAwayFromIt)
{
    const QPoint centre = m_screen.center();
    // The quadrant names where the anchor lies on the screen, and the body goes the opposite way.
    // An anchor in the upper right therefore has below true and right false: the body hangs down
    // and to the left.
    const struct {
        const char* name;
        QPoint anchor;
        BalloonCtrl::BALLOON_QUADRANT quadrant;
        bool below;
        bool right;
    } cases[] = {
        { "upper right", centre + QPoint(100, -100), BalloonCtrl::BQ_TOPRIGHT, true, false },
        { "upper left", centre + QPoint(-100, -100), BalloonCtrl::BQ_TOPLEFT, true, true },
        { "lower right", centre + QPoint(100, 100), BalloonCtrl::BQ_BOTTOMRIGHT, false, false },
        { "lower left", centre + QPoint(-100, 100), BalloonCtrl::BQ_BOTTOMLEFT, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<BalloonCtrl> balloon = BalloonCtrl::LaunchBalloon(QStringLiteral("New episode"),
            QStringLiteral("Morning Show #12 is ready."), c.anchor, 0, 0, &m_window, QString(), 0);
        ASSERT_FALSE(balloon.isNull());
        EXPECT_TRUE(balloon->isVisible());
        EXPECT_EQ(balloon->GetBalloonQuadrant(), c.quadrant);
        EXPECT_EQ(Tip(balloon), c.anchor);
        const QRect frame = balloon->geometry();
        // The tip sits one pixel inside the window. For an anchor at y 400 the top row is 399 when
        // the tail points up, and the last row is 401 when it points down.
        if (c.below)
            EXPECT_EQ(frame.top(), c.anchor.y() - 1) << "tail at the top";
        else
            EXPECT_EQ(frame.bottom() - 1, c.anchor.y()) << "tail at the bottom";
        // The tail stands a quarter of the way in from the side next to the anchor.
        const int quarter = (frame.width() - 15) / 4;
        // For a frame 215 wide, quarter is 50. A body to the right has its tip 50 from the left
        // edge; a body to the left has it at 50 * 3 + 15 = 165, which is again 50 from the near
        // side.
        if (c.right)
            EXPECT_EQ(c.anchor.x() - frame.left(), quarter);
        else
            EXPECT_EQ(c.anchor.x() - frame.left(), quarter * 3 + 15);
        EXPECT_TRUE(NearTip(balloon));
        EXPECT_FALSE(balloon->hasFocus());
        balloon->HideBalloon();
        // The deletion comes later than the hiding, so events must be processed before the pointer
        // clears.
        QTRY_VERIFY(balloon.isNull());
    }
}

TEST_F(Balloon, NearTheScreenEdges_ShiftedInside_TipStillOnTheAnchor)
{
    // Three pixels from a side edge there is no room for the usual quarter between tail and frame.
    // The frame moves inside the screen while the tip keeps the anchor's x.
    for (const QPoint anchor : { QPoint(m_screen.right() - 3, m_screen.top() + 40),
             QPoint(m_screen.left() + 3, m_screen.bottom() - 40) }) {
        QPointer<BalloonCtrl> balloon
            = BalloonCtrl::LaunchBalloon(QStringLiteral("A long title line"),
                QStringLiteral("Some content that makes the balloon wide enough to need a shift."),
                anchor, 0, 0, &m_window, QString(), 0);
        ASSERT_FALSE(balloon.isNull());
        const QRect frame = balloon->geometry();
        EXPECT_GE(frame.left(), m_screen.left());
        EXPECT_LE(frame.right(), m_screen.right());
        EXPECT_EQ(Tip(balloon).x(), anchor.x());
        EXPECT_TRUE(NearTip(balloon));
        delete balloon.data();
    }
}

TEST_F(Balloon, DelayedClose_OneMoreTimeout_CloseBoxPutsItOffToo)
{
    QPointer<BalloonCtrl> balloon = BalloonCtrl::LaunchBalloon(QStringLiteral("Title"),
        QStringLiteral("Text"), m_screen.center(), 0,
        BALLOON_DELAY_CLOSE | BALLOON_SHOW_CLOSE_BUTTON, &m_window, QString(), 3000);
    ASSERT_FALSE(balloon.isNull());
    // The close box takes the size of the list's image, so the list is set before the rectangle is
    // read.
    balloon->SetImageList(&m_closeImages);
    Render(balloon);
    ASSERT_FALSE(balloon->m_rcCloseBox.isEmpty());
    EXPECT_EQ(balloon->m_rcCloseBox.size(), QSize(16, 16));
    // A click on the close box (after about a second) only restarts the timeout.
    const int first = balloon->m_nTimerId;
    Click(balloon, balloon->m_rcCloseBox.center());
    EXPECT_TRUE(balloon->isVisible());
    // The first attempt to close, by click or by timeout, uses up the delay flag and starts the
    // timer again. The next attempt finds the flag cleared and closes.
    EXPECT_EQ(balloon->m_nOptions & BALLOON_DELAY_CLOSE, 0u);
    EXPECT_NE(balloon->m_nTimerId, 0);
    // Timer ids can be reused once a timer has ended, so comparing the old id with the new one
    // would prove nothing about a restart.
    Q_UNUSED(first);
    FireTimer(balloon);
    EXPECT_FALSE(balloon->isVisible());
    QTRY_VERIFY(balloon.isNull());

    // Two timeouts in all when nothing is clicked.
    balloon = BalloonCtrl::LaunchBalloon(QStringLiteral("Title"), QStringLiteral("Text"),
        m_screen.center(), 0, BALLOON_DELAY_CLOSE, &m_window, QString(), 3000);
    FireTimer(balloon);
    EXPECT_TRUE(balloon->isVisible());
    FireTimer(balloon);
    QTRY_VERIFY(balloon.isNull());
}

TEST_F(Balloon, RealTimeout_ClosesAfterTwoPeriods)
{
    QPointer<BalloonCtrl> balloon
        = BalloonCtrl::LaunchBalloon(QStringLiteral("Title"), QStringLiteral("Text"),
            m_screen.center(), 0, BALLOON_DELAY_CLOSE, &m_window, QString(), 50);
    ASSERT_FALSE(balloon.isNull());
    // Two periods of 50 ms are due here; the 20 second limit merely bounds the wait on a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(balloon.isNull(), 20000);
}

TEST_F(Balloon, WithoutDelayedClose_NoTimerUntilSetTimeout_CloseBoxClosesAtOnce)
{
    QPointer<BalloonCtrl> balloon
        = BalloonCtrl::LaunchBalloon(QStringLiteral("Title"), QStringLiteral("Text"),
            m_screen.center(), 0, BALLOON_SHOW_CLOSE_BUTTON, &m_window, QString(), 3000);
    // Without the delay option the 3000 passed at launch starts no timer. SetTimeout starts one
    // later, and a value of 0 stops it.
    EXPECT_EQ(balloon->m_nTimerId, 0);
    balloon->SetTimeout(3000);
    EXPECT_NE(balloon->m_nTimerId, 0);
    balloon->SetTimeout(0);
    EXPECT_EQ(balloon->m_nTimerId, 0);
    balloon->SetImageList(&m_closeImages);
    Render(balloon);
    EXPECT_EQ(Render(balloon).pixel(balloon->m_rcCloseBox.center()), 0xFFC00000u);
    Click(balloon, balloon->m_rcCloseBox.center());
    QTRY_VERIFY(balloon.isNull());
}

TEST_F(Balloon, LinkClick_OpensOnlyWebAddresses_ThenCloses)
{
    LinkCatcher catcher;
    // Handlers registered per scheme divert QDesktopServices::openUrl to the catcher, so no
    // browser or file viewer starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    int beeps = 0;
    SystemBeep::SetBeepHandler([&beeps] { ++beeps; });
    MessageCatcher callback;
    for (const char* link : { "https://example.org/episode", "file:///etc/passwd" }) {
        QPointer<BalloonCtrl> balloon = BalloonCtrl::LaunchBalloon(QStringLiteral("Title"),
            QStringLiteral("Text"), m_screen.center(), 0, BALLOON_SHOW_CLOSE_BUTTON, &m_window,
            QString::fromLatin1(link), 0);
        balloon->SetCallback(&callback, 4711);
        Click(balloon, balloon->ClientRect().center() + QPoint(0, 5));
        QTRY_VERIFY(balloon.isNull());
    }
    EXPECT_EQ(catcher.opened, QList<QUrl>({ QUrl(QStringLiteral("https://example.org/episode")) }));
    // Two clicks give one opened address and one beep: the https link goes through, the file link
    // is refused.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(callback.Count(4711), 2) << "every press reaches the callback";
    // The handlers are process-wide and refer to locals of this test, so they are removed before
    // those locals go out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SystemBeep::SetBeepHandler(nullptr);
}

TEST_F(Balloon, FailedCreate_LaunchLeavesNothing_WideTitleWidensTheWrapping)
{
    // With neither a main window nor a parent the creation fails, and the launch must return null
    // instead of a half-made balloon.
    RavlinManager::SetMainWnd(nullptr);
    EXPECT_EQ(BalloonCtrl::LaunchBalloon(QStringLiteral("Title"), QStringLiteral("Text"),
                  QPoint(10, 10), 0, 0, nullptr, QString(), 0),
        nullptr);

    // Create, unlike LaunchBalloon, leaves the object to its owner. That is what permits a balloon
    // on the stack, which must not delete itself when hidden.
    BalloonCtrl balloon;
    balloon.SetMaxBalloonWidth(20);
    ASSERT_EQ(balloon.Create(QStringLiteral("A title much wider than twenty pixels"),
                  QStringLiteral("and a content of several words to wrap"), m_screen.center(), 0,
                  &m_window, QString(), 0),
        1);
    const int header = balloon.CalcHeaderSize().width();
    EXPECT_GT(header, 20);
    // The title is not wrapped: its width replaces the limit of 20, and the content then wraps
    // within that larger width.
    EXPECT_EQ(balloon.m_nMaxWidth, header);
    EXPECT_LE(balloon.CalcContentSize().width(), header);
    // The window adds 20 to the client width and 35 to its height, so a client area of 200 by 60
    // gives a window of 220 by 95.
    EXPECT_EQ(balloon.size(), balloon.CalcClientSize() + QSize(20, 35));
    balloon.HideBalloon();
    EXPECT_FALSE(balloon.isVisible()) << "not self-deleting: hidden only";
}

}

#include "BalloonTest.moc"
