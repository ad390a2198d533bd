/*
 * Sends mouse and wheel events straight to the volume control and the desk bar's strip, then reads
 * back through their getters what changed. No window system input is involved: the events are
 * delivered inside the call, so a check can follow on the next line. The strip and its volume
 * popup are built afresh in each test that uses them, while the position bar comes from the base
 * fixture and is shared with the strip. What takes time, such as the strip's refresh timer, is
 * waited for with WaitFor.
 */
#include "PlayerWidgetsSupport.h"

#include "player/widgets/CLumvioDeskbarContentWnd.h"
#include "player/widgets/LumvioVolumeSeekerWnd.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

using namespace PlayListConstants;

namespace {

// Delivers one left-button event at a point in the widget's own coordinates. The last argument is
// the state after the event, as Qt reports it: LeftButton for a press or a drag, NoButton for a
// release. A drag is therefore a press, one or more moves with LeftButton, and a release.
void Mouse(QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
{
    QMouseEvent event(
        type, point, widget->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

class VolumeTest : public PlayerWidgetsTest {
protected:
    void SetUp() override
    {
        PlayerWidgetsTest::SetUp();
        m_pVolume = std::make_unique<LumvioVolumeSeekerWnd>();
        m_pVolume->resize(110, 40);
        // The control is not shown, so this off-screen paint delivers its pending resize before a
        // test asks for its geometry.
        m_pVolume->grab();
    }
    void TearDown() override
    {
        // The control goes before the base fixture takes down what it runs on.
        m_pVolume.reset();
        PlayerWidgetsTest::TearDown();
    }
    std::unique_ptr<LumvioVolumeSeekerWnd> m_pVolume;
};

TEST_F(VolumeTest, StepsWheelAndDrag_StayWithinTheLimits)
{
    EXPECT_EQ(m_pVolume->GetVolume(), 100);
    // 100 - 5 gives 95, and 95 + 10 would be 105: the step is cut off at 100 instead of being
    // refused.
    m_pVolume->VolumeDown(5);
    m_pVolume->VolumeUp(10);
    EXPECT_EQ(m_pVolume->GetVolume(), 100);
    m_pVolume->ShowVolume(5, 0);
    // 5 - 10 would be -5 and is held at 0, and the stored setting follows the limited value, not
    // the raw one.
    m_pVolume->VolumeDown(10);
    EXPECT_EQ(m_pVolume->GetVolume(), 0);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::VolumeLevel), 0);
    // One notch or a flick of four: 3 either way.
    for (int delta : { 120, 480 }) {
        // The value before each event is read anew, as the passes build on each other: 0 to 3,
        // then 3 to 6. Qt counts 120 for one notch, so 480 is four notches in one event and still
        // moves the volume by a single step.
        const int before = m_pVolume->GetVolume();
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_pVolume.get(), &wheel);
        EXPECT_EQ(m_pVolume->GetVolume(), before + 3);
    }
    // Dragging past either end keeps 0 or 100.
    const QRect track = m_pVolume->GetTrackRect();
    Mouse(m_pVolume.get(), QEvent::MouseButtonPress, track.center(), Qt::LeftButton);
    Mouse(m_pVolume.get(), QEvent::MouseMove, QPoint(track.right() + 50, track.center().y()),
        Qt::LeftButton);
    EXPECT_EQ(m_pVolume->GetVolume(), 100);
    Mouse(m_pVolume.get(), QEvent::MouseMove, QPoint(-50, track.center().y()), Qt::LeftButton);
    EXPECT_EQ(m_pVolume->GetVolume(), 0);
    Mouse(m_pVolume.get(), QEvent::MouseButtonRelease, QPoint(-50, 0), Qt::NoButton);
    // The values already shown ask for no repaint.
    const int repaints = m_pVolume->GetShowRepaints();
    m_pVolume->ShowVolume(m_pVolume->GetVolume(), 0);
    EXPECT_EQ(m_pVolume->GetShowRepaints(), repaints);
    // The drag left the volume at 0, so 40 is a real change, and one call may count one repaint
    // and no more.
    m_pVolume->ShowVolume(40, 1);
    EXPECT_EQ(m_pVolume->GetShowRepaints(), repaints + 1);
}

TEST_F(VolumeTest, DeskbarStrip_TimeTextsAndItsSwitch)
{
    CLumvioDeskbarContentWnd strip;
    strip.resize(400, 23);
    struct Case {
        int duration;
        int minutes;
        int seconds;
        const char* remaining;
        const char* elapsed;
    };
    // Worked from the numbers: 1:05 is 65 s, and 200 - 65 = 135 s is 2:15 left. In the second row
    // 5:07 is 307 s, and 3723 - 307 = 3416 s is 56:56 left; there the elapsed minutes are padded
    // to two digits.
    const Case cases[] = {
        { 200, 1, 5, "-2:15", "1:05" },
        { 3723, 5, 7, "-56:56", "05:07" },
    };
    for (const Case& c : cases) {
        Focusable* entry = NewEntry(QStringLiteral("E"), c.duration, QString());
        strip.SetPlayingFocusable(entry, PLAYLIST_STATUS_PLAYING);
        // The seconds come first here, then the minutes, the reverse of the order in the table's
        // rows.
        strip.SetPlayPosition(c.seconds, c.minutes);
        // Remaining and elapsed, switched by a click on the time.
        const bool remaining = strip.IsShowingRemaining();
        // The mode the strip starts in is not assumed: it is read, and the expected texts before
        // and after the click are chosen from it.
        EXPECT_EQ(strip.GetTimeText(), QString::fromLatin1(remaining ? c.remaining : c.elapsed));
        strip.grab();
        const QPoint time = strip.GetTimeRect().center();
        Mouse(&strip, QEvent::MouseButtonPress, time, Qt::LeftButton);
        Mouse(&strip, QEvent::MouseButtonRelease, time, Qt::NoButton);
        EXPECT_EQ(strip.GetTimeText(), QString::fromLatin1(remaining ? c.elapsed : c.remaining));
        // The second click puts the mode back, so each row leaves the strip as it found it.
        Mouse(&strip, QEvent::MouseButtonPress, time, Qt::LeftButton);
        Mouse(&strip, QEvent::MouseButtonRelease, time, Qt::NoButton);
    }
    // Stopped: no time, and a click on its place switches nothing.
    strip.SetPlayingFocusable(strip.GetShownEntry(), PLAYLIST_STATUS_STOPPED);
    EXPECT_TRUE(strip.GetTimeText().isEmpty());
    const bool before = strip.IsShowingRemaining();
    const QPoint time = strip.GetTimeRect().center();
    Mouse(&strip, QEvent::MouseButtonPress, time, Qt::LeftButton);
    Mouse(&strip, QEvent::MouseButtonRelease, time, Qt::NoButton);
    EXPECT_EQ(strip.IsShowingRemaining(), before);
    strip.SetPlayingFocusable(nullptr, 0);
    EXPECT_EQ(strip.GetShownEntry(), nullptr);
}

TEST_F(VolumeTest, DeskbarStrip_SwitchedRefreshRunsOnceAndStops)
{
    CLumvioDeskbarContentWnd strip;
    strip.resize(400, 23);
    EXPECT_FALSE(strip.IsStripTimerActive(101));
    // The desk bar's skip restarts the refresh before the player names the next entry.
    strip.SwitchStripTimer(101);
    EXPECT_TRUE(strip.IsStripTimerActive(101));
    // Nothing here switches the timer off, so it has to end by itself after it has run.
    EXPECT_TRUE(WaitFor([&] { return !strip.IsStripTimerActive(101); }));
    // Other numbers start nothing.
    strip.SwitchStripTimer(110);
    EXPECT_FALSE(strip.IsStripTimerActive(110));
}

TEST_F(VolumeTest, DeskbarStrip_PressOutsideControlsMovesTheDeskBar)
{
    CLumvioDeskbarContentWnd strip;
    strip.resize(400, 23);
    QPoint moved;
    // The handler gets distances, not positions. Adding them up checks the whole way, however many
    // calls it comes in: from (30, 5) to (37, 8) is (7, 3), and the release at the same point must
    // add nothing.
    strip.SetMoveHandler([&](QPoint delta) { moved += delta; });
    const QPoint start(30, 5);
    Mouse(&strip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    EXPECT_TRUE(strip.IsMoving());
    // The strip is not handed the position bar here, yet the bar's flag has to follow the press
    // and the release; a flag left set would outlast the move.
    EXPECT_TRUE(m_pBar->m_bDeskbarMoving);
    Mouse(&strip, QEvent::MouseMove, start + QPoint(7, 3), Qt::LeftButton);
    Mouse(&strip, QEvent::MouseButtonRelease, start + QPoint(7, 3), Qt::NoButton);
    EXPECT_EQ(moved, QPoint(7, 3));
    EXPECT_FALSE(strip.IsMoving());
    EXPECT_FALSE(m_pBar->m_bDeskbarMoving);
}

TEST_F(VolumeTest, Popup_OpensAboveNearTheScreenBottom)
{
    CLumvioDeskbarContentWnd strip;
    CPopupVolumeAdjustmentWnd* popup = strip.GetPopup();
    ASSERT_NE(popup, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The control's top lies 30 pixels above the screen's bottom edge, which leaves no room below
    // it. The popup must then end above that top.
    popup->ShowOver(QRect(100, screen.bottom() - 30, 23, 23));
    EXPECT_TRUE(popup->OpensAbove());
    EXPECT_LT(popup->geometry().bottom(), screen.bottom() - 30);
    popup->ShowOver(QRect(100, 100, 23, 23));
    EXPECT_FALSE(popup->OpensAbove());
    // The rectangle covers the rows 100 to 122, and the popup starts at 121: it overlaps the
    // control's last two rows, so no gap opens between them.
    EXPECT_EQ(popup->geometry().top(), 100 + 23 - 2);
}

} // namespace
