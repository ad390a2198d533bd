/*
 * Drives the deskbar through the program's main frame and checks where it sits, what it draws and
 * which commands it passes on. The fixture replaces the screens, the tray answer and the audio
 * sink, starts the player on a recording playlist, then creates the frame and takes the manager
 * and the bar from there. Most tests enter Deskbar mode first and then send mouse, drop or window
 * messages straight to the bar. Effects that come through posted messages or the bar's timer are
 * awaited with WaitFor. TearDown ends the player before the frame and then undoes the
 * replacements.
 */
#include "ShellTestSupport.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controls/CImageButton.h"
#include "controls/CLumBarButton.h"
#include "controls/DrawingTools.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/ProfileStore.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"
#include "player/PlayerInstance.h"
#include "player/widgets/CLumvioDeskbarContentWnd.h"
#include "shell/CLumvioDeskbarWnd.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using DrawingTools::RectLTRB;

// The test desktop: one screen whose work area starts under a 24-pixel panel.
const QRect Screen(0, 0, 1280, 1024);
const QRect WorkArea(0, 24, 1280, 1000);

// A playlist panel with rows as the test sets them; it records the transport's calls.
class DeskbarPlayList : public StubPlayList {
public:
    ~DeskbarPlayList() override
    {
        for (Focusable* entry : std::as_const(m_aEntries))
            entry->Release(nullptr);
    }
    void SelectNextItem() override { m_aCalls.append(QStringLiteral("SelectNextItem")); }
    void SelectPreviousItem() override { m_aCalls.append(QStringLiteral("SelectPreviousItem")); }
    // Makes a row that carries just a path. The panel keeps the reference taken by Reserve and
    // gives it back in its destructor, so the returned pointer is borrowed. The row count is left
    // alone: a test that wants the bar to see rows sets m_nRows itself.
    Focusable* AddEntry(const QString& path)
    {
        auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        entry->SetFullyLoaded(1);
        entry->Reserve();
        entry->SetValueStr(PLAYER_ENTRY_FIELD_PATH, path, 1);
        m_aEntries.append(entry);
        return entry;
    }
    QStringList m_aCalls;

private:
    QList<Focusable*> m_aEntries;
};

// A silent 16-bit mono PCM WAV file of the given length.
void WriteSilentWav(const QString& path, int seconds)
{
    constexpr quint32 Rate = 8000;
    // One second takes 8000 samples of 2 bytes, so the 20-second file of the transport test holds
    // 320000 bytes of sound.
    const quint32 data = Rate * 2 * quint32(seconds);
    QByteArray bytes;
    // RIFF stores numbers lowest byte first, whatever the machine's own order; 8000, or 0x1F40, is
    // written as 40 1F 00 00.
    auto put32 = [&bytes](quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    auto put16 = [&bytes](quint16 value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    };
    bytes.append("RIFF");
    // The RIFF size leaves out its own tag and length: 4 bytes for WAVE, 24 for the fmt chunk and
    // 8 for the data header make 36, plus the samples.
    put32(36 + data);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(Rate);
    put32(Rate * 2);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(data);
    bytes.append(QByteArray(int(data), '\0'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DeskbarTest : public ::testing::Test {
protected:
    // The replacements go in before the engine and the frame are created, so that both start under
    // them. When an ASSERT fails here googletest skips the test body but still runs TearDown,
    // which therefore looks for the engine before using it.
    void SetUp() override
    {
        CMainFrame::SetTrayAvailability(0);
        m_settings.SetBool(Setting::DeskbarIntroduced, 1);
        LumvioFrameManager::SetScreensForTesting({ { Screen, WorkArea } });
        // The fake sink needs no sound device, and sync=true makes it take samples at clock speed.
        // Without that a 20-second file could be over almost at once, before the playing and
        // paused states are seen.
        PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
        ASSERT_NE(PlayerEngine::Start(&m_playList), nullptr);
        m_pFrame = std::make_unique<CMainFrame>();
        ASSERT_EQ(m_pFrame->Create(), 0);
        m_pManager = m_pFrame->GetFrameManager();
        ASSERT_NE(m_pManager, nullptr);
        m_pFrame->show();
        m_pBar = CLumvioDeskbarWnd::GetDeskbar();
        ASSERT_NE(m_pBar, nullptr);
        ASSERT_EQ(m_pManager->GetDeskbarWnd(), m_pBar);
    }
    void TearDown() override
    {
        CLumvioMenu::SetChooser(nullptr);
        // There is no engine here when a test has ended it itself. Otherwise its instances are
        // closed first, and the engine, which was given a pointer to m_playList, ends before the
        // frame and the playlist go away.
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        m_pFrame.reset();
        PlayerInstance::SetAudioSinkDescription(QString());
        LumvioFrameManager::SetScreensForTesting({});
        CMainFrame::SetTrayAvailability(-1);
    }

    // Deskbar mode with the bar at the place and width given.
    void ShowBar(const QRect& geometry)
    {
        // The mode switch comes first because it places the bar itself, at the saved or default
        // place, and would overwrite the geometry. The last check makes sure the requested
        // rectangle was taken, since the tests compute their coordinates from it.
        m_pManager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
        ASSERT_TRUE(m_pBar->isVisible());
        m_pBar->setGeometry(geometry);
        ASSERT_EQ(m_pBar->geometry(), geometry);
    }
    // A left-button press, moves and release at points in screen coordinates, as the
    // pointer would make them while the bar follows it.
    void Mouse(QEvent::Type type, QPoint global)
    {
        // As in Qt's own events, buttons is the state after the event, so it is empty on release,
        // while a move is caused by no button at all.
        const Qt::MouseButtons buttons
            = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The local point is worked out for each event from where the bar is at that time. The bar
        // moves under the pointer during a drag, so a local point kept from the press would no
        // longer match the global one.
        QMouseEvent event(
            type, m_pBar->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pBar, &event);
    }
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }
    template <class T> T* Control(int id)
    {
        // A missing control and one of another class both give null and are reported with the ID.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        auto* control = qobject_cast<T*>(m_pBar->GetControl(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    void ClickImageButton(int id)
    {
        QTest::mouseClick(Control<CImageButton>(id), Qt::LeftButton, {}, QPoint(3, 3));
    }
    void ClickBarButton(int id)
    {
        CLumBarButton* button = Control<CLumBarButton>(id);
        // Qt gives a disabled widget no mouse press, so without this check a greyed button would
        // show up later as an unexplained timeout.
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    }
    // Enabled state of play, stop, previous and next.
    QList<bool> TransportEnabled()
    {
        QList<bool> enabled;
        for (int id : { CLumvioDeskbarWnd::IDC_DESKBAR_PLAY, CLumvioDeskbarWnd::IDC_DESKBAR_STOP,
                 CLumvioDeskbarWnd::IDC_DESKBAR_PREVIOUS, CLumvioDeskbarWnd::IDC_DESKBAR_NEXT })
            enabled.append(m_pBar->GetControl(id)->isEnabled());
        return enabled;
    }
    // The tests expect picture 0, play, while stopped or paused, and picture 10, pause, while
    // playing.
    int PlayImage()
    {
        return Control<CLumBarButton>(CLumvioDeskbarWnd::IDC_DESKBAR_PLAY)->m_nNormalImage;
    }

    ShellSettings m_settings;
    DeskbarPlayList m_playList;
    std::unique_ptr<CMainFrame> m_pFrame;
    LumvioFrameManager* m_pManager = nullptr;
    CLumvioDeskbarWnd* m_pBar = nullptr;
};

} // namespace

TEST_F(DeskbarTest, Modes_ShownOnTopInDeskbarMode_HiddenOnLeaving_PlacementStored)
{
    EXPECT_FALSE(m_pBar->isVisible());
    const Qt::WindowFlags flags = m_pBar->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    // The window type is a field of several bits, so it is masked out and compared as a whole.
    // Testing for the Tool bits alone would also accept a type that contains them, such as
    // SplashScreen.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);

    // The first time at the default place, the main window out of sight.
    m_pManager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
    EXPECT_TRUE(m_pBar->isVisible());
    EXPECT_FALSE(m_pFrame->isVisible());
    // This gives x 390 and y 495 - 140 = 355, as 991 / 2 drops the half. It is reckoned from the
    // whole screen height of 1024, not from the work area's 1000.
    EXPECT_EQ(m_pBar->geometry(), QRect((1280 - 500) / 2, (1024 - 33) / 2 - 140, 500, 26));

    // Moved by the user, left for Full mode, and back where it was left.
    const QRect moved(200, 400, 420, 26);
    // Setting the geometry stands in for a drag by the user. The place is looked up in the saved
    // placements after the mode is left, before the bar is brought back to it.
    m_pBar->setGeometry(moved);
    m_pManager->SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_FALSE(m_pBar->isVisible());
    EXPECT_TRUE(m_pFrame->isVisible());
    const std::optional<WindowPlacement> stored
        = LumvioFrameManager::GetSavedPlacement(VIEWMODE_DESKBAR);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->m_rcNormalPosition, moved);
    m_pManager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
    EXPECT_EQ(m_pBar->geometry(), moved);

    // Minimising the program hides the bar too; each mode button of the bar leaves it.
    struct Case {
        int m_nButton;
        int m_nMode;
    };
    for (const Case& c : { Case { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_PLAYER, VIEWMODE_PLAYER },
             Case { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_COLUMN, VIEWMODE_COLUMN },
             Case { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_FULL, VIEWMODE_FULL } }) {
        m_pManager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
        ASSERT_TRUE(m_pBar->isVisible());
        ClickImageButton(c.m_nButton);
        EXPECT_EQ(m_pManager->GetViewMode(), c.m_nMode) << c.m_nButton;
        EXPECT_FALSE(m_pBar->isVisible()) << c.m_nButton;
        EXPECT_TRUE(m_pFrame->isVisible()) << c.m_nButton;
    }
    // The Deskbar button while in Deskbar mode changes nothing.
    m_pManager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
    ClickImageButton(CLumvioDeskbarWnd::IDC_DESKBAR_MODE_DESKBAR);
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_DESKBAR);
    EXPECT_TRUE(m_pBar->isVisible());
}

// The strip runs from 153 to the width less 89. At 296 that leaves 54 pixels and it is still
// shown; at 295 it leaves 53 and the strip is dropped.
struct WidthCase {
    const char* m_pName;
    int m_nWidth;
    bool m_bStrip;
};

// DeskbarTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class DeskbarWidthTest : public DeskbarTest, public ::testing::WithParamInterface<WidthCase> { };

// The left group has fixed positions, while the mode buttons, the centre's end and the right grip
// are measured from the right edge. At 400 the first mode button starts at 321 and the centre ends
// at 316.
TEST_P(DeskbarWidthTest, Layout_ButtonsByTheEdges_StripOnlyWhereItFits)
{
    const WidthCase& c = GetParam();
    const int w = c.m_nWidth;
    ShowBar(QRect(100, 300, w, 26));
    struct Place {
        int m_nId;
        QRect m_rcExpected;
    };
    const Place places[] = {
        { CLumvioDeskbarWnd::IDC_DESKBAR_CLOSE, RectLTRB(4, 6, 19, 21) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_MINIMIZE, RectLTRB(20, 6, 35, 21) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_MENU, RectLTRB(36, 6, 51, 21) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_PREVIOUS, QRect(61, 4, 20, 19) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_STOP, QRect(82, 4, 19, 19) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_PLAY, QRect(102, 2, 26, 22) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_NEXT, QRect(130, 4, 20, 19) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_DESKBAR, RectLTRB(w - 79, 5, w - 62, 22) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_PLAYER, RectLTRB(w - 60, 5, w - 43, 22) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_COLUMN, RectLTRB(w - 41, 5, w - 24, 22) },
        { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_FULL, RectLTRB(w - 22, 5, w - 5, 22) },
    };
    for (const Place& place : places) {
        QWidget* control = m_pBar->GetControl(place.m_nId);
        ASSERT_NE(control, nullptr) << place.m_nId;
        EXPECT_EQ(control->geometry(), place.m_rcExpected) << place.m_nId;
        EXPECT_TRUE(control->isVisible()) << place.m_nId;
    }
    EXPECT_EQ(m_pBar->GetCentreRect(), RectLTRB(55, 1, w - 84, 25));
    EXPECT_EQ(m_pBar->GetLeftGripRect(), RectLTRB(55, 1, 60, 25));
    EXPECT_EQ(m_pBar->GetRightGripRect(), RectLTRB(w - 89, 1, w - 84, 25));
    CLumvioDeskbarContentWnd* strip = m_pBar->GetStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->objectName(), QStringLiteral("1000"));
    EXPECT_EQ(strip->isVisible(), c.m_bStrip);
    if (c.m_bStrip)
        EXPECT_EQ(strip->geometry(), RectLTRB(153, 2, w - 89, 25));
    else
        EXPECT_TRUE(m_pBar->GetStripRect().isEmpty());
    // The bar's outline: its corners cut by three-pixel bevels.
    const QRegion mask = m_pBar->mask();
    for (QPoint corner : { QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, 25), QPoint(w - 1, 25) })
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(mask.contains(QPoint(3, 0)));
    EXPECT_TRUE(mask.contains(QPoint(w / 2, 13)));
}

INSTANTIATE_TEST_SUITE_P(Widths, DeskbarWidthTest,
    ::testing::Values(WidthCase { "Wide400", 400, true }, WidthCase { "Just296", 296, true },
        WidthCase { "Narrow295", 295, false }, WidthCase { "Narrow290", 290, false }),
    [](const auto& info) { return std::string(info.param.m_pName); });

TEST_F(DeskbarTest, Layout_NarrowedAndWidenedAgain_StripComesBack)
{
    ShowBar(QRect(100, 300, 400, 26));
    m_pBar->resize(290, 26);
    EXPECT_FALSE(m_pBar->GetStrip()->isVisible());
    // Dropping the strip must not be final: at 296 it returns, with its right edge at 296 - 89 =
    // 207.
    m_pBar->resize(296, 26);
    EXPECT_TRUE(m_pBar->GetStrip()->isVisible());
    EXPECT_EQ(m_pBar->GetStrip()->geometry(), RectLTRB(153, 2, 207, 25));
}

TEST_F(DeskbarTest, Resize_RightGrip_StopsAtTheMinimumWidth)
{
    ShowBar(QRect(100, 300, 400, 26));
    const QPoint grip = m_pBar->mapToGlobal(m_pBar->GetRightGripRect().center());
    Mouse(QEvent::MouseButtonPress, grip);
    EXPECT_TRUE(m_pBar->IsResizing());
    Mouse(QEvent::MouseMove, grip + QPoint(40, 0));
    EXPECT_EQ(m_pBar->width(), 440);
    // Coming from 440 this asks for 340 pixels less, a width of 100, which is cut to the minimum.
    Mouse(QEvent::MouseMove, grip + QPoint(-300, 0));
    EXPECT_EQ(m_pBar->width(), CLumvioDeskbarWnd::MinimumWidth);
    EXPECT_EQ(m_pBar->cursor().shape(), Qt::SizeHorCursor);
    // From where the pointer now is, the edge follows it again.
    Mouse(QEvent::MouseMove, grip + QPoint(-280, 0));
    // The pointer moved 20 pixels right of its last point, so the width grows by 20 at once.
    // Measured from the press it would be 400 - 280 = 120, and the bar would stay at its minimum.
    EXPECT_EQ(m_pBar->width(), CLumvioDeskbarWnd::MinimumWidth + 20);
    Mouse(QEvent::MouseButtonRelease, grip + QPoint(-280, 0));
    EXPECT_FALSE(m_pBar->IsResizing());
    EXPECT_EQ(m_pBar->pos(), QPoint(100, 300));
    EXPECT_EQ(m_pBar->height(), 26);
}

// The offset is how far the pointer travels from the press, the end is where the bar's top-left
// corner must come to rest. The bar starts at (100, 300), so without a snap the end is that point
// plus the offset.
struct MoveCase {
    const char* m_pName;
    QPoint m_ptOffset;
    QPoint m_ptEnd;
};

class DeskbarMoveTest : public DeskbarTest, public ::testing::WithParamInterface<MoveCase> { };

TEST_P(DeskbarMoveTest, Move_KeptBelowTheTop_SnapsToTheWorkAreaEdges)
{
    const MoveCase& c = GetParam();
    ShowBar(QRect(100, 300, 400, 26));
    // This point lies over the strip, but the events are sent straight to the bar, so the bar's
    // own move handling is what gets tested.
    const QPoint press = m_pBar->mapToGlobal(QPoint(200, 10));
    Mouse(QEvent::MouseButtonPress, press);
    EXPECT_TRUE(m_pBar->IsMoving());
    Mouse(QEvent::MouseMove, press + c.m_ptOffset);
    Mouse(QEvent::MouseButtonRelease, press + c.m_ptOffset);
    EXPECT_FALSE(m_pBar->IsMoving());
    EXPECT_EQ(m_pBar->pos(), c.m_ptEnd);
    EXPECT_EQ(m_pBar->size(), QSize(400, 26));
}

// From y 300 an offset of 29 - 300 puts the bar's top at 29, five pixels below the work area's
// edge, and it is pulled to 24; at 31, seven below, it stays. On the left, 100 - 95 = 5 and 100 -
// 150 = -50 both end at 0.
INSTANTIATE_TEST_SUITE_P(Moves, DeskbarMoveTest,
    ::testing::Values(MoveCase { "Anywhere", QPoint(50, 100), QPoint(150, 400) },
        // The work area starts at 24.
        MoveCase { "FiveBelowTheTop_Snaps", QPoint(0, 29 - 300), QPoint(100, 24) },
        MoveCase { "SevenBelowTheTop_Stays", QPoint(0, 31 - 300), QPoint(100, 31) },
        MoveCase { "PastTheTop_Cut", QPoint(0, -600), QPoint(100, 24) },
        MoveCase { "NearTheLeft_Snaps", QPoint(-95, 0), QPoint(0, 300) },
        MoveCase { "PastTheLeft_Snaps", QPoint(-150, 0), QPoint(0, 300) }),
    [](const auto& info) { return std::string(info.param.m_pName); });

TEST_F(DeskbarTest, Transport_StatesFollowThePlayer)
{
    ShowBar(QRect(100, 300, 400, 26));
    // An empty playlist: all four greyed, the play picture.
    m_pBar->UpdateTransportButtons();
    EXPECT_EQ(TransportEnabled(), QList<bool>({ false, false, false, false }));
    EXPECT_EQ(PlayImage(), 0);

    // Rows, nothing playing: play and the two skips, no stop; the timer shows it.
    const QString path = m_settings.Folder() + QStringLiteral("/tone.wav");
    // Twenty seconds leaves the steps below time to finish before the file ends by itself.
    WriteSilentWav(path, 20);
    Focusable* entry = m_playList.AddEntry(path);
    m_playList.m_nRows = 1;
    // UpdateTransportButtons is not called here on purpose: the bar's own timer has to notice the
    // new row count.
    EXPECT_TRUE(WaitFor([&] {
        return TransportEnabled() == QList<bool>({ true, false, true, true });
    }));
    EXPECT_EQ(PlayImage(), 0);

    // Playing: the pause picture, stop enabled.
    PlayerEngine* engine = PlayerEngine::GetEngine();
    ASSERT_EQ(engine->PlayItem(entry), 1);
    // The player's state and the picture do not change together, as the picture follows on a timer
    // tick, so both are awaited before the enabled states are read.
    EXPECT_TRUE(WaitFor([&] { return engine->IsPlaying() && PlayImage() == 10; }));
    EXPECT_EQ(TransportEnabled(), QList<bool>({ true, true, true, true }));

    // Play/pause pauses through the posted message and waits for the next tick.
    ClickBarButton(CLumvioDeskbarWnd::IDC_DESKBAR_PLAY);
    EXPECT_TRUE(WaitFor([&] { return engine->IsPaused(); }));
    // Pause and stop both show picture 0; the stop button, index 1 in the list, tells them apart
    // because it stays enabled while paused.
    EXPECT_TRUE(WaitFor([&] { return PlayImage() == 0 && TransportEnabled()[1]; }));

    // Stop.
    ClickBarButton(CLumvioDeskbarWnd::IDC_DESKBAR_STOP);
    // Stop is pressed from pause here, so the end of the paused state has to be awaited too, not
    // just the absence of playing.
    EXPECT_TRUE(WaitFor([&] { return !engine->IsPaused() && !engine->IsPlaying(); }));
    EXPECT_TRUE(WaitFor([&] { return !TransportEnabled()[1]; }));

    // While nothing plays the skips only move the playlist's selection.
    ClickBarButton(CLumvioDeskbarWnd::IDC_DESKBAR_NEXT);
    ClickBarButton(CLumvioDeskbarWnd::IDC_DESKBAR_PREVIOUS);
    EXPECT_TRUE(WaitFor([&] { return m_playList.m_aCalls.size() == 2; }));
    EXPECT_EQ(m_playList.m_aCalls, QStringList({ "SelectNextItem", "SelectPreviousItem" }));
}

// The bar is hidden most of the day; its transport timer must not wake the program then.
TEST_F(DeskbarTest, Transport_WatchedOnlyWhileTheBarIsShown)
{
    EXPECT_FALSE(m_pBar->isVisible());
    EXPECT_FALSE(m_pBar->IsTransportWatched());
    ShowBar(QRect(100, 300, 400, 26));
    EXPECT_TRUE(m_pBar->IsTransportWatched());
    m_pManager->SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_FALSE(m_pBar->isVisible());
    EXPECT_FALSE(m_pBar->IsTransportWatched());
}

// Without an engine the bar must neither change its buttons nor pass a command on to the playlist.
TEST_F(DeskbarTest, Transport_EngineEnded_ButtonsLeftAndCommandsIgnored)
{
    ShowBar(QRect(100, 300, 400, 26));
    m_playList.m_nRows = 1;
    m_pBar->UpdateTransportButtons();
    const QList<bool> before = TransportEnabled();
    PlayerEngine::End();
    ASSERT_EQ(PlayerEngine::GetEngine(), nullptr);
    // With an engine, no rows would grey all four buttons, so unchanged states show that the
    // update did nothing. Had the count stayed at 1, the comparison would prove nothing.
    m_playList.m_nRows = 0;
    m_pBar->UpdateTransportButtons();
    EXPECT_EQ(TransportEnabled(), before);
    for (unsigned message :
        { CLumvioDeskbarWnd::WM_DESKBAR_PLAY_PAUSE, CLumvioDeskbarWnd::WM_DESKBAR_STOP,
            CLumvioDeskbarWnd::WM_DESKBAR_NEXT, CLumvioDeskbarWnd::WM_DESKBAR_PREVIOUS })
        SendWindowMessage(m_pBar, message);
    EXPECT_TRUE(m_playList.m_aCalls.isEmpty());
}

TEST_F(DeskbarTest, Buttons_MenuBelowItsButton_MinimiseAndClose)
{
    ShowBar(QRect(100, 300, 400, 26));
    // The main menu opens left-aligned three pixels below the button; "Always on top" is
    // checked and cannot be chosen.
    CImageButton* menuButton = Control<CImageButton>(CLumvioDeskbarWnd::IDC_DESKBAR_MENU);
    // The button spans y 6 to 21 in the bar, so with the bar at (100, 300) the menu belongs at x
    // 136 and y 300 + 21 + 3 = 324.
    const QPoint expected = menuButton->mapToGlobal(QPoint(0, menuButton->height() + 3));
    QRect shown;
    // Both flags start at the value the test does not expect, so a menu that never opens or lacks
    // the entry fails the checks below.
    bool alwaysOnTopChecked = false;
    bool alwaysOnTopEnabled = true;
    // The menu is open just while the click below is being handled, so the callback is queued
    // first and runs from within that click. It reads what it needs and closes the popup, which
    // lets the click return. The locals it captures by reference are still alive then.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        shown = popup->geometry();
        for (QAction* action : popup->actions()) {
            if (CLumvioMenu::GetCommandID(action) == ID_MAINMENU_ALWAYS_ON_TOP) {
                alwaysOnTopChecked = action->isChecked();
                alwaysOnTopEnabled = action->isEnabled();
            }
        }
        popup->close();
    });
    ClickImageButton(CLumvioDeskbarWnd::IDC_DESKBAR_MENU);
    EXPECT_EQ(shown.topLeft(), expected);
    EXPECT_TRUE(alwaysOnTopChecked);
    EXPECT_FALSE(alwaysOnTopEnabled);

    // Minimise: the program goes out of sight, the bar with it.
    ClickImageButton(CLumvioDeskbarWnd::IDC_DESKBAR_MINIMIZE);
    EXPECT_TRUE(WaitFor([&] { return !m_pBar->isVisible(); }));
    // The view mode has to survive minimising, so that restoring the program shows the bar again.
    m_pFrame->OnRestoreMainWindow(0);
    EXPECT_TRUE(WaitFor([&] { return m_pBar->isVisible(); }));
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_DESKBAR);

    // Close, without "minimise at close": the program's window closes.
    ClickImageButton(CLumvioDeskbarWnd::IDC_DESKBAR_CLOSE);
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsDestroyed(); }));
}

// The text is asked for by control ID through a static call, so no hovering is needed. The menu
// button is the one control here with an empty tip.
TEST_F(DeskbarTest, ToolTips_FromTheStringTableByControlId)
{
    struct Tip {
        int m_nId;
        const char* m_pText;
    };
    for (const Tip& tip : { Tip { CLumvioDeskbarWnd::IDC_DESKBAR_MINIMIZE, "Minimize Lumvio" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_CLOSE, "Close Lumvio" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_MENU, "" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_PLAY, "Play/Pause" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_STOP, "Stop" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_PREVIOUS, "Previous Track" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_NEXT, "Next Track" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_DESKBAR, "Switch to Deskbar Mode" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_PLAYER, "Switch to Player Mode" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_COLUMN, "Switch to Column Mode" },
             Tip { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_FULL, "Switch to FullView Mode" } })
        EXPECT_EQ(CLumvioDeskbarWnd::GetToolTipText(tip.m_nId), QString::fromLatin1(tip.m_pText))
            << tip.m_nId;
}

// A controller that keeps the commands dropped links and files send.
class DropTaker : public ResourceController {
public:
    DropTaker()
    {
        SetResourceControllerID(RCID_FRAME_MANAGER + 2);
        SetLoaded(1);
    }
    // Anything but the two commands a drop can lead to is answered with 0 and not recorded, so
    // unrelated commands cannot upset the exact lists the test compares. The record count adds up
    // over the commands taken.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        if (message->m_nCommand != CMD_SUBS_FOLLOW_LINK && message->m_nCommand != CMD_PLAYLIST_PLAY)
            return 0;
        m_aCommands.append(message->m_nCommand);
        m_aTexts.append(message->m_sFirstText);
        m_nRecords += int(message->m_aSelection.size());
        return 1;
    }
    QList<int> m_aCommands;
    QStringList m_aTexts;
    int m_nRecords = 0;
};

TEST_F(DeskbarTest, Drops_LinkOpenedAfterTheDrop_FilesPlayed)
{
    ShowBar(QRect(100, 300, 400, 26));
    auto* taker = new DropTaker;
    GlobalResourceCtrl::RegisterResourceCtrl(taker);
    EXPECT_TRUE(m_pBar->acceptDrops());

    // Sends an enter with the button held and then the drop with it released. The drop follows
    // even when the enter was refused; the return value is the answer to the enter.
    auto drop = [this](const QMimeData& data) {
        const QPoint at(200, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pBar, &enter);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pBar, &event);
        return enter.isAccepted();
    };
    QMimeData link;
    link.setText(QStringLiteral("pcast://feeds.example/a.xml"));
    EXPECT_TRUE(drop(link));
    // Opened once the drop has returned, as on the main window.
    EXPECT_TRUE(taker->m_aCommands.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return !taker->m_aCommands.isEmpty(); }));
    EXPECT_EQ(taker->m_aCommands, QList<int>({ CMD_SUBS_FOLLOW_LINK }));
    EXPECT_EQ(taker->m_aTexts, QStringList({ QStringLiteral("pcast://feeds.example/a.xml") }));

    QMimeData page;
    page.setText(QStringLiteral("http://media.example/index.html"));
    // A plain web page is refused. Its drop is sent all the same, and the exact command list
    // checked further down shows that nothing came of it.
    EXPECT_FALSE(drop(page));

    const QString wav = m_settings.Folder() + QStringLiteral("/dropped.wav");
    WriteSilentWav(wav, 1);
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(wav) });
    EXPECT_TRUE(drop(files));
    // There is no wait here: dropped files are passed on during the drop itself, unlike the link
    // above.
    EXPECT_EQ(taker->m_aCommands, QList<int>({ CMD_SUBS_FOLLOW_LINK, CMD_PLAYLIST_PLAY }));
    EXPECT_EQ(taker->m_nRecords, 1);

    // Taken off the global list before its reference is given up, so the list does not keep a
    // pointer to a released controller.
    GlobalResourceCtrl::DeRegisterResourceCtrl(taker);
    taker->Release(nullptr);
}

TEST_F(DeskbarTest, Painting_RowsCapsAndGripsByPixel)
{
    ShowBar(QRect(100, 300, 400, 26));
    const QImage picture = m_pBar->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(400, 26));
    const auto& bar = m_pBar->GetBarColours();
    const auto& centre = m_pBar->GetCentreColours();
    auto at
        = [&picture](int x, int y) { return DrawingTools::RefFromColor(picture.pixelColor(x, y)); };
    // Between the left buttons and the centre, and right of the centre: the bar colours.
    for (int y = 0; y < 26; ++y) {
        // Both columns are free of controls: 53 lies between the menu button's end at 51 and the
        // centre's start at 55, and 317 between the centre's end at 316 and the first mode button
        // at 321.
        EXPECT_EQ(at(53, y), bar[size_t(y)]) << y;
        EXPECT_EQ(at(400 - 83, y), bar[size_t(y)]) << y;
    }
    // The centre area, where no button or the strip covers it.
    for (int y = 1; y < 25; ++y)
        EXPECT_EQ(at(59, y), centre[size_t(y)]) << y;
    // The bar and the centre differ, so the rows above show the centre area.
    EXPECT_NE(bar[12], centre[12]);
    // The grips' dots: every fourth row from the second.
    for (const QRect& grip : { m_pBar->GetLeftGripRect(), m_pBar->GetRightGripRect() }) {
        const int x = grip.left();
        // The grip's top is 1, so dots start on rows 2, 6, 10, 14, 18 and 22. A dot is two by two
        // pixels, lightest at its upper right and darkest at its lower left. The values are greys,
        // so the byte order of COLORREF plays no part.
        for (int y = grip.top() + 1; y <= grip.bottom(); y += 4) {
            EXPECT_EQ(at(x + 2, y), COLORREF(0xBEBEBE)) << x << "," << y;
            EXPECT_EQ(at(x + 3, y), COLORREF(0xF6F6F6)) << x << "," << y;
            EXPECT_EQ(at(x + 2, y + 1), COLORREF(0xAEAEAE)) << x << "," << y;
            EXPECT_EQ(at(x + 3, y + 1), COLORREF(0xBEBEBE)) << x << "," << y;
        }
        // Row 4 is the first gap below a dot; without this check a grip filled in between its dots
        // would pass.
        EXPECT_EQ(at(x + 2, grip.top() + 3), centre[size_t(grip.top() + 3)]);
    }
    // The end caps' outline on the outer columns.
    EXPECT_NE(at(0, 13), bar[13]);
    EXPECT_NE(at(399, 13), bar[13]);
}
