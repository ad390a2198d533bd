/*
 * Follows the popup notifier through its life: when it may show, its slide up to the lower right
 * corner, how long it stays, holding, halting, resizing, and what closing stores and gives back.
 * PopupNotifierTest uses the notifier a frame's manager hands out, so view modes take part;
 * OwnNotifierTest runs one alone, with a scripted pointer and recorded sounds. The timer scale is
 * static, so both fixtures shorten it in SetUp and put it back in TearDown. Content given to a
 * notifier lives on the test's stack, so a test detaches it before returning.
 */
#include "FrameManagerFixture.h"

#include "controls/CImageButton.h"
#include "framework/Preferences.h"
#include "shell/CPopupNotifierWnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <thread>

namespace {

// A plain widget in place of the Today tab, counting what the notifier asks of it.
class PlainContent : public INotifierContent {
public:
    QWidget* GetContentWidget() override { return &m_widget; }
    void ResetListToTop() override { ++m_nResetsToTop; }
    void ResetScrollPosition() override { ++m_nScrollResets; }
    void ClearContent() override { ++m_nClears; }

    // A member, not a heap object, so a Qt parent must never delete it. Being part of a test's
    // local variable, it is destroyed before the fixture's frame and takes itself off its parent
    // then.
    QWidget m_widget;
    int m_nResetsToTop = 0;
    int m_nScrollResets = 0;
    int m_nClears = 0;
};

// The notifier with the pointer and the sound in the test's hands.
class TestNotifier : public CPopupNotifierWnd {
public:
    // Starts far outside the screen area the notifier uses, so the pointer holds nothing up until
    // a test moves it.
    QPoint m_ptPointer { -1000, -1000 };
    // Paths in the order they were asked for; nothing is played.
    QStringList m_aSounds;

protected:
    void PlayNotifierSound(const QString& path) override { m_aSounds.append(path); }
    QPoint PointerPosition() const override { return m_ptPointer; }
};

class PopupNotifierTest : public FrameManagerTest {
protected:
    void SetUp() override
    {
        FrameManagerTest::SetUp();
        // Runs the notifier's timers at a fiftieth of their length. It is set after the base
        // fixture is ready and undone before that is torn down.
        CPopupNotifierWnd::SetTimerScale(0.02);
    }
    void TearDown() override
    {
        CPopupNotifierWnd::SetTimerScale(1.0);
        FrameManagerTest::TearDown();
    }
    // Looks the notifier up through the frame each time, so CreateFrame must have run first.
    CPopupNotifierWnd* Notifier() const { return m_frame->GetFrameManager()->GetPopupNotifier(); }
};

// enabled and expected are ints because the notifier answers with 0 or 1, which the test compares
// directly.
struct CanShowCase {
    const char* name;
    int mode;
    bool minimised;
    int enabled;
    int expected;
};

class CanShowTest : public PopupNotifierTest, public testing::WithParamInterface<CanShowCase> { };

TEST_P(CanShowTest, OnlyWhileTheMainWindowIsOutOfSight)
{
    const CanShowCase& c = GetParam();
    // Set before the frame exists, so the notifier sees the row's value from the start.
    m_settings.SetBool(Setting::EnableNotifier, c.enabled);
    CreateFrame(c.mode);
    if (c.minimised)
        m_frame->showMinimized();
    EXPECT_EQ(Notifier()->CanShowNotifier(), c.expected);
    // Called with 0, the show obeys the same rule as CanShowNotifier: for "Full" both answers are
    // 0 and nothing appears, for "FullMinimised" both are 1.
    Notifier()->ShowNotifier(0);
    EXPECT_EQ(Notifier()->IsShowing(), c.expected);
}

// Player and Deskbar count as the main window being out of sight without being minimised. The last
// row differs from "Player" only in the setting, so its 0 is due to that alone.
INSTANTIATE_TEST_SUITE_P(Notifier, CanShowTest,
    testing::Values(CanShowCase { "Full", VIEWMODE_FULL, false, 1, 0 },
        CanShowCase { "Column", VIEWMODE_COLUMN, false, 1, 0 },
        CanShowCase { "FullMinimised", VIEWMODE_FULL, true, 1, 1 },
        CanShowCase { "Player", VIEWMODE_PLAYER, false, 1, 1 },
        CanShowCase { "Deskbar", VIEWMODE_DESKBAR, false, 1, 1 },
        CanShowCase { "PlayerButDisabled", VIEWMODE_PLAYER, false, 0, 0 }),
    [](const testing::TestParamInfo<CanShowCase>& info) { return std::string(info.param.name); });

TEST_F(PopupNotifierTest, ShowFromAWorkerThread_TouchesWindowsOnlyOnTheGuiThread)
{
    CreateFrame(VIEWMODE_PLAYER);
    PlainContent content;
    Notifier()->SetContent(&content);
    // Joining blocks the GUI thread without running its events, so the checks that follow see the
    // state from before the queued show is handled.
    std::thread worker([&] { Notifier()->ShowNotifier(0); });
    worker.join();
    // Nothing moved on the worker: the show waits in the window's queue.
    EXPECT_EQ(Notifier()->GetState(), CPopupNotifierWnd::STATE_IDLE);
    EXPECT_FALSE(Notifier()->isVisible());
    EXPECT_EQ(content.m_widget.parentWidget(), nullptr);
    // Waiting lets the GUI thread work through its queue, and only then does the show happen and
    // the content move into the notifier.
    ASSERT_TRUE(WaitFor([&] { return Notifier()->IsShowing() == 1; }));
    EXPECT_TRUE(Notifier()->isVisible());
    EXPECT_EQ(content.m_widget.parentWidget(), Notifier());
    EXPECT_EQ(content.m_nResetsToTop, 1);
    Notifier()->CloseNotifier();
    // Detached after closing, since content is about to go out of scope while the notifier lives
    // on with the frame.
    Notifier()->SetContent(nullptr);
}

TEST_F(PopupNotifierTest, SizeBelowTheFloor_IsRaisedAndStored_SlidesToTheCorner)
{
    m_settings.SetInt(Setting::PopupNotifierHeight, 150);
    m_settings.SetInt(Setting::PopupNotifierWidth, 100);
    CreateFrame(VIEWMODE_PLAYER);
    Notifier()->ShowNotifier(0);
    // The stored 150 by 100 (height by width) is below the floor, so showing raises it to 200 by
    // 190 and writes the raised values back.
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierHeight), 200);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierWidth), 190);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // It starts below the work area and rises until its bottom rests on it.
    EXPECT_EQ(Notifier()->geometry().top(), work.bottom() + 1);
    ASSERT_TRUE(WaitFor([&] { return Notifier()->GetState() == CPopupNotifierWnd::STATE_SHOWN; }));
    // QRect's right() and bottom() name the last pixel, hence the + 1. For a work area of 800 by
    // 600 at the origin the left edge is 799 + 1 - 190 - 5 = 605, five pixels short of the right
    // side, and the top is 599 + 1 - 200 = 400.
    EXPECT_EQ(Notifier()->geometry(),
        QRect(work.right() + 1 - 190 - 5, work.bottom() + 1 - 200, 190, 200));
}

TEST_F(PopupNotifierTest, SecondShowWhileUp_OnlyRaisesIt)
{
    CreateFrame(VIEWMODE_DESKBAR);
    Notifier()->ShowNotifier(0);
    ASSERT_EQ(Notifier()->GetState(), CPopupNotifierWnd::STATE_SLIDING_UP);
    ASSERT_TRUE(WaitFor([&] { return Notifier()->GetState() == CPopupNotifierWnd::STATE_SHOWN; }));
    const QRect shown = Notifier()->geometry();
    Notifier()->ShowNotifier(0);
    EXPECT_EQ(Notifier()->GetState(), CPopupNotifierWnd::STATE_SHOWN);
    // The running timer is reported by the number of the state it serves, so this shows that the
    // second call did not start the slide again.
    EXPECT_EQ(Notifier()->GetRunningTimer(), CPopupNotifierWnd::STATE_SHOWN);
    EXPECT_EQ(Notifier()->geometry(), shown);
}

TEST_F(PopupNotifierTest, NeverTakesTheKeyboard)
{
    // The offscreen platform activates every window it shows: what the notifier controls
    // is that it asks for no activation and holds no keyboard focus.
    CreateFrame(VIEWMODE_PLAYER);
    Notifier()->ShowNotifier(0);
    ASSERT_TRUE(WaitFor([&] { return Notifier()->GetState() == CPopupNotifierWnd::STATE_SHOWN; }));
    EXPECT_TRUE(Notifier()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(Notifier()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // A child that accepted focus could take the keyboard when clicked, even though the window
    // itself refuses it.
    for (QWidget* child : Notifier()->findChildren<QWidget*>())
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
    QWidget* focus = QApplication::focusWidget();
    // No focus widget at all is fine; if there is one, it must lie outside the notifier.
    EXPECT_TRUE(!focus || (focus != Notifier() && !Notifier()->isAncestorOf(focus)));
}

TEST_F(PopupNotifierTest, CloseGivesTheTabBackClearedAndStoresTheSize)
{
    CreateFrame(VIEWMODE_PLAYER);
    PlainContent content;
    Notifier()->SetContent(&content);
    Notifier()->ShowNotifier(0);
    ASSERT_TRUE(WaitFor([&] { return Notifier()->GetState() == CPopupNotifierWnd::STATE_SHOWN; }));
    EXPECT_EQ(content.m_widget.geometry(), Notifier()->GetPanelRect());
    // Differs from the size it was shown with, so the values read back below must come from
    // closing.
    Notifier()->resize(260, 300);
    Notifier()->CloseNotifier();
    EXPECT_FALSE(Notifier()->isVisible());
    EXPECT_EQ(Notifier()->GetState(), CPopupNotifierWnd::STATE_IDLE);
    // Closing hands the widget to the frame manager, hidden, after one scroll reset and one
    // clearing.
    EXPECT_EQ(content.m_widget.parentWidget(), m_frame->GetFrameManager());
    EXPECT_FALSE(content.m_widget.isVisible());
    EXPECT_EQ(content.m_nScrollResets, 1);
    EXPECT_EQ(content.m_nClears, 1);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierWidth), 260);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierHeight), 300);
    Notifier()->SetContent(nullptr);
}

struct ModeButtonCase {
    const char* name;
    int button;
    int mode;
};

class ModeButtonTest : public PopupNotifierTest,
                       public testing::WithParamInterface<ModeButtonCase> { };

TEST_P(ModeButtonTest, ClosesAndRestoresTheMainWindowInThatMode)
{
    // Starts in a mode other than the one the button asks for, as the final check would otherwise
    // pass without a switch: Player is reached from Deskbar, the other modes from Player.
    CreateFrame(GetParam().mode == VIEWMODE_PLAYER ? VIEWMODE_DESKBAR : VIEWMODE_PLAYER);
    Notifier()->ShowNotifier(1);
    ASSERT_TRUE(Notifier()->isVisible());
    QTest::mouseClick(Notifier()->GetButton(GetParam().button), Qt::LeftButton);
    EXPECT_FALSE(Notifier()->isVisible());
    EXPECT_EQ(Notifier()->GetState(), CPopupNotifierWnd::STATE_IDLE);
    // The notifier is gone as soon as the click returns, but the mode change may follow later, so
    // it is waited for.
    EXPECT_TRUE(
        WaitFor([&] { return LumvioFrameManager::GetCurrentViewMode() == GetParam().mode; }));
}

INSTANTIATE_TEST_SUITE_P(Notifier, ModeButtonTest,
    testing::Values(
        ModeButtonCase { "Deskbar", CPopupNotifierWnd::IDC_NOTIFIER_DESKBAR, VIEWMODE_DESKBAR },
        ModeButtonCase { "Player", CPopupNotifierWnd::IDC_NOTIFIER_PLAYER, VIEWMODE_PLAYER },
        ModeButtonCase { "Column", CPopupNotifierWnd::IDC_NOTIFIER_COLUMN, VIEWMODE_COLUMN },
        ModeButtonCase { "Full", CPopupNotifierWnd::IDC_NOTIFIER_FULL, VIEWMODE_FULL }),
    [](const testing::TestParamInfo<ModeButtonCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(PopupNotifierTest, SwitchingModes_ClosesAShowingNotifier_FullModeLiftsTheSuppression)
{
    CreateFrame(VIEWMODE_PLAYER);
    Notifier()->ShowNotifier(0);
    // Suppressed after the show, so there is a visible notifier for the mode switch to close.
    Notifier()->SetSuppressed(1);
    LumvioFrameManager::SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
    EXPECT_FALSE(Notifier()->isVisible());
    EXPECT_EQ(Notifier()->IsSuppressed(), 1);
    // Deskbar mode would allow the notifier, as the table above shows, so this 0 comes from the
    // suppression that outlived the switch. Only the change to Full mode lifts it here.
    EXPECT_EQ(Notifier()->CanShowNotifier(), 0);
    LumvioFrameManager::SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_EQ(Notifier()->IsSuppressed(), 0);
}

// ---- Timing and input, on a notifier of the test's own ----

class OwnNotifierTest : public ::testing::Test {
protected:
    // m_notifier is constructed before this runs, so the scale is in place for its shows but not
    // for its constructor.
    void SetUp() override { CPopupNotifierWnd::SetTimerScale(0.02); }
    void TearDown() override { CPopupNotifierWnd::SetTimerScale(1.0); }
    // Returns false if the state is not reached in time, so callers wrap it in ASSERT_TRUE.
    bool WaitForState(int state)
    {
        return WaitFor([&] { return m_notifier.GetState() == state; });
    }

    ShellSettings m_settings;
    // Declared after the settings, so it is built with them in place and destroyed before them.
    TestNotifier m_notifier;
};

TEST_F(OwnNotifierTest, PointerOnItHoldsIt_GoneAbout100TicksAfterItLeaves)
{
    m_notifier.ShowNotifier(1);
    ASSERT_TRUE(WaitForState(CPopupNotifierWnd::STATE_SHOWN));
    m_notifier.m_ptPointer = m_notifier.frameGeometry().center();
    // Well over 100 ticks with the pointer inside: still shown.
    QTest::qWait(400);
    EXPECT_EQ(m_notifier.GetState(), CPopupNotifierWnd::STATE_SHOWN);
    // Ticks keep coming while the pointer is inside, but the count is kept low; left to run for
    // 400 ms at 1 ms a tick it would have passed 100 and closed the notifier.
    EXPECT_LE(m_notifier.GetTickCounter(), 11);

    m_notifier.m_ptPointer = QPoint(-1000, -1000);
    QElapsedTimer left;
    left.start();
    ASSERT_TRUE(WaitFor([&] { return !m_notifier.isVisible(); }));
    EXPECT_EQ(m_notifier.GetState(), CPopupNotifierWnd::STATE_IDLE);
    // 100 ticks of 1 ms at this scale, never fewer.
    EXPECT_GE(left.elapsed(), 90);
}

TEST_F(OwnNotifierTest, HoldKeepsItUp_HaltStopsItWhereItIs)
{
    m_notifier.ShowNotifier(1);
    ASSERT_TRUE(WaitForState(CPopupNotifierWnd::STATE_SHOWN));
    // The pointer is still far away, so without the hold 300 ms would be enough for the notifier
    // to run out and close.
    m_notifier.Hold();
    QTest::qWait(300);
    EXPECT_EQ(m_notifier.GetState(), CPopupNotifierWnd::STATE_SHOWN);
    m_notifier.ReleaseHold();

    const QRect where = m_notifier.geometry();
    m_notifier.HaltNotifier();
    EXPECT_EQ(m_notifier.GetState(), CPopupNotifierWnd::STATE_HALTED);
    // 0 means that no timer runs, so nothing will move or close a halted notifier until it is
    // reset.
    EXPECT_EQ(m_notifier.GetRunningTimer(), 0);
    QTest::qWait(300);
    EXPECT_TRUE(m_notifier.isVisible());
    EXPECT_EQ(m_notifier.geometry(), where);
    // IsShowing is not the same as isVisible: a halted notifier is on screen yet does not count as
    // showing.
    EXPECT_EQ(m_notifier.IsShowing(), 0);
    m_notifier.ResetNotifier();
    EXPECT_EQ(m_notifier.GetState(), CPopupNotifierWnd::STATE_IDLE);
}

TEST_F(OwnNotifierTest, SoundOnlyWithoutADownloadSound)
{
    m_settings.SetString(Setting::NotifFile, QStringLiteral("/sounds/new.wav"));
    m_settings.SetString(Setting::NotifSoundAtDownload, QStringLiteral("/sounds/done.wav"));
    // With both sounds set the notifier stays quiet, because the download sound takes precedence.
    m_notifier.ShowNotifier(1);
    EXPECT_TRUE(m_notifier.m_aSounds.isEmpty());
    // Closed between the steps because a show while it is up plays nothing; without this the later
    // steps would be silent for the wrong reason.
    m_notifier.CloseNotifier();

    m_settings.SetString(Setting::NotifSoundAtDownload, QString());
    // The download sound is now cleared, so only the silent setting can keep the notifier quiet.
    m_settings.SetBool(Setting::SilentPopup, 1);
    m_notifier.ShowNotifier(1);
    EXPECT_TRUE(m_notifier.m_aSounds.isEmpty());
    m_notifier.CloseNotifier();

    m_settings.SetBool(Setting::SilentPopup, 0);
    m_notifier.ShowNotifier(1);
    // A second show while it is up plays nothing more.
    m_notifier.ShowNotifier(1);
    EXPECT_EQ(m_notifier.m_aSounds, QStringList({ "/sounds/new.wav" }));
}

// The limit for dragging is 200 by 250, separate from the lower floor of 190 by 200 that a stored
// size is raised to when shown.
TEST_F(OwnNotifierTest, EdgeResizingStopsAt200By250)
{
    m_notifier.ShowNotifier(1);
    ASSERT_TRUE(WaitForState(CPopupNotifierWnd::STATE_SHOWN));
    m_notifier.resize(300, 320);
    // Drag the left edge far to the right, then the top edge far down.
    const auto drag = [&](QPoint from, QPoint by) {
        QTest::mousePress(&m_notifier, Qt::LeftButton, Qt::NoModifier, from);
        // Built by hand to carry the left button as held during the move, together with the
        // matching global position. sendEvent delivers it before returning, so the release comes
        // after the resize.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by),
            QPointF(m_notifier.mapToGlobal(from + by)), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(&m_notifier, &move);
        QTest::mouseRelease(&m_notifier, Qt::LeftButton, Qt::NoModifier, from + by);
    };
    // The press lands one pixel inside the left edge. Moving it 250 to the right would leave 300 -
    // 250 = 50, so the width stops at 200.
    drag(QPoint(1, 160), QPoint(250, 0));
    EXPECT_EQ(m_notifier.width(), CPopupNotifierWnd::MinimumWidth);
    // The same on the top edge: 320 - 250 = 70 would remain, so the height stops at 250.
    drag(QPoint(100, 1), QPoint(0, 250));
    EXPECT_EQ(m_notifier.height(), CPopupNotifierWnd::MinimumHeight);
    m_notifier.CloseNotifier();
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierWidth), 200);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierHeight), 250);
}

TEST_F(OwnNotifierTest, EscapeAndTheWindowsCloseActAsItsCloseButton)
{
    m_notifier.ShowNotifier(1);
    QTest::keyClick(&m_notifier, Qt::Key_Escape);
    EXPECT_FALSE(m_notifier.isVisible());
    EXPECT_EQ(m_notifier.GetState(), CPopupNotifierWnd::STATE_IDLE);
    m_notifier.ShowNotifier(1);
    // close() returns false because the window refuses the close event and puts itself away as its
    // own button does, which leaves it ready for the next show.
    EXPECT_FALSE(m_notifier.close());
    EXPECT_FALSE(m_notifier.isVisible());
    m_notifier.ShowNotifier(1);
    QTest::mouseClick(m_notifier.GetButton(CPopupNotifierWnd::IDC_NOTIFIER_CLOSE), Qt::LeftButton);
    EXPECT_FALSE(m_notifier.isVisible());
}

} // namespace
