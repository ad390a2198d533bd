/*
 * Drives a real CMainFrame through start-up, view-mode switches, the tray, the desk bar, closing
 * and messages from later starts, and checks the state it reports. Start-up settings and the
 * forced tray availability have to be in place before CreateFrame runs, because the frame takes
 * its first mode, tab and visibility from them. Tray availability and the registered tabs are
 * static on CMainFrame, shared by all tests in the process, so the fixture resets them after each
 * one. Two derived fixtures repeat a test over parameters: the way the desk bar is restored, and a
 * table of closing conditions.
 */
#include "ShellTestSupport.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/ProfileStore.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The closing test creates the file at this path itself and then looks at whether the frame
// removed it.
QString ExitMark(const ShellSettings& settings)
{
    return settings.Folder() + u'/' + QLatin1String(EXIT_MARK_FILE);
}

// An empty value counts as no placement saved.
bool HasSavedPlacement()
{
    return !ProfileStore::GetProfileBinary(
        QLatin1String(ProfileStore::WindowPositionsSection), QStringLiteral("FullMode"))
                .isEmpty();
}

class MainFrameTest : public ::testing::Test {
protected:
    // The desk-bar mode's introduction is a modal dialog of its own test.
    void SetUp() override { m_settings.SetBool(Setting::DeskbarIntroduced, 1); }

    // Statics outlive the frame and the test, so a forced 0 or 1, or a pointer to a tab on a
    // test's stack, would otherwise reach the next test.
    void TearDown() override
    {
        CMainFrame::SetTrayAvailability(-1);
        CMainFrame::SetDownloadsTab(nullptr);
        CMainFrame::SetTodayTab(nullptr);
    }

    // EXPECT only records a failed Create and the frame is returned regardless, because a fatal
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<CMainFrame> CreateFrame()
    {
        auto frame = std::make_unique<CMainFrame>();
        EXPECT_EQ(frame->Create(), 0);
        return frame;
    }

    // Constructed with the fixture, anew for each test and before SetUp, which already writes to
    // it.
    ShellSettings m_settings;
};

TEST_F(MainFrameTest, CornersAreCut_NotInTheatreMode)
{
    auto frame = CreateFrame();
    frame->resize(700, 400);
    const QRegion shape = frame->mask();
    // At 700 by 400 the last pixel is (699, 399). All four corner pixels must be cut, and at two
    // opposite corners the next pixel along the diagonal as well.
    for (const QPoint corner : { QPoint(0, 0), QPoint(699, 0), QPoint(0, 399), QPoint(699, 399),
             QPoint(1, 1), QPoint(698, 398) })
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    // These bound the cut from the other side: four pixels along the top or left edge the window
    // is already whole, and (695, 395) lies four pixels in from the last corner on both axes.
    for (const QPoint inside : { QPoint(4, 0), QPoint(0, 4), QPoint(350, 0), QPoint(695, 395) })
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();

    frame->GetFrameManager()->SwitchViewMode(VIEWMODE_THEATER, 1, 0);
    // The resize comes after the switch, so a mask put back by resizing in Theatre mode would be
    // caught too.
    frame->resize(640, 480);
    EXPECT_TRUE(frame->mask().isEmpty());

    // Back in Full mode the corners are cut again, on the same size too.
    frame->GetFrameManager()->SwitchViewMode(VIEWMODE_FULL, 1, 1);
    // An empty region contains no point, so the corner check below would pass with no mask at all;
    // this line rules that out.
    EXPECT_FALSE(frame->mask().isEmpty());
    EXPECT_FALSE(frame->mask().contains(QPoint(0, 0)));
}

TEST_F(MainFrameTest, MinimumSizePerViewMode)
{
    struct Case {
        int m_nMode;
        int m_bPlayPanel;
        QSize m_size;
    };
    // Player mode has two rows because its play panel changes the minimum: 320 wide with it, 220
    // without, at the same height of 240.
    const Case cases[] = {
        { VIEWMODE_FULL, 0, { 650, 350 } },
        { VIEWMODE_COLUMN, 0, { 214, 300 } },
        { VIEWMODE_PLAYER, 1, { 320, 240 } },
        { VIEWMODE_PLAYER, 0, { 220, 240 } },
        { VIEWMODE_DESKBAR, 0, { 120, 88 } },
        { VIEWMODE_THEATER, 0, { 220, 250 } },
    };
    auto frame = CreateFrame();
    for (const Case& c : cases) {
        EXPECT_EQ(CMainFrame::MinimumTrackSize(c.m_nMode, c.m_bPlayPanel), c.m_size) << c.m_nMode;
        // Written before the switch, so that the frame applies its minimum with the panel setting
        // of this row.
        m_settings.SetBool(Setting::PlayPanelVisible, c.m_bPlayPanel);
        frame->GetFrameManager()->SwitchViewMode(c.m_nMode, 1, 0);
        EXPECT_EQ(frame->minimumSize(), c.m_size) << c.m_nMode;
        // A frame left narrower than the new minimum must have grown: Column allows a width of
        // 214, while the row after it needs 320.
        EXPECT_GE(frame->width(), c.m_size.width()) << c.m_nMode;
    }
}

TEST_F(MainFrameTest, StartUpModeAndTab)
{
    // The first three fields go in as settings; the last two are the mode and tab expected from
    // them.
    struct Case {
        int m_nStartUp;
        int m_nLastUsed;
        int m_nTab;
        int m_nMode;
        int m_nSelectedTab;
    };
    // 219 -1 and unknown values take the last used mode; 304 outside 0-4 selects the first.
    const Case cases[] = {
        { STARTUP_LAST_USED, VIEWMODE_COLUMN, -1, VIEWMODE_COLUMN, TAB_TODAY },
        { STARTUP_BAR, VIEWMODE_FULL, -1, VIEWMODE_DESKBAR, 0 },
        { STARTUP_PLAYER, VIEWMODE_FULL, -1, VIEWMODE_PLAYER, TAB_PLAYER },
        { STARTUP_COLUMN, VIEWMODE_FULL, -1, VIEWMODE_COLUMN, TAB_TODAY },
        { STARTUP_FULL, VIEWMODE_COLUMN, TAB_SUBSCRIPTIONS, VIEWMODE_FULL, TAB_SUBSCRIPTIONS },
        { STARTUP_FULL, VIEWMODE_COLUMN, TAB_DOWNLOADS, VIEWMODE_FULL, TAB_DOWNLOADS },
        { STARTUP_FULL, VIEWMODE_COLUMN, 9, VIEWMODE_FULL, TAB_HOME },
        { 7, VIEWMODE_PLAYER, -1, VIEWMODE_PLAYER, TAB_PLAYER },
    };
    // Each round builds a fresh frame, since the settings act at creation. Start-up value 7 with
    // Player last used gives Player; STARTUP_FULL with tab 9 gives Full mode on TAB_HOME, although
    // Column was last used.
    for (const Case& c : cases) {
        m_settings.SetInt(Setting::StartUpVisualMode, c.m_nStartUp);
        m_settings.SetInt(Setting::LastUsedMode, c.m_nLastUsed);
        m_settings.SetInt(Setting::StartUpTab, c.m_nTab);
        auto frame = CreateFrame();
        EXPECT_EQ(frame->GetFrameManager()->GetViewMode(), c.m_nMode) << c.m_nStartUp;
        EXPECT_EQ(frame->GetFrameManager()->GetCurrentTab(), c.m_nSelectedTab) << c.m_nTab;
        // The desk bar stands in for the main window in its mode.
        EXPECT_EQ(frame->isVisible(), c.m_nMode != VIEWMODE_DESKBAR) << c.m_nMode;
        EXPECT_EQ(frame->GetFrameManager()->IsDeskbarShown(), c.m_nMode == VIEWMODE_DESKBAR);
    }
    // -1 comes back unchanged as "no tab chosen", while another negative value such as -5 falls to
    // the first tab, so the two must not be handled by one below-zero test.
    EXPECT_EQ(CMainFrame::StartUpTab(-1), -1);
    EXPECT_EQ(CMainFrame::StartUpTab(-5), TAB_HOME);
}

TEST_F(MainFrameTest, StartInTray_WithoutTrayStartsMinimisedInFullMode)
{
    m_settings.SetInt(Setting::StartUpVisualMode, STARTUP_SYSTEM_TRAY);
    // Player is set as the last used mode to show that it plays no part here: the frame still
    // comes up in Full mode.
    m_settings.SetInt(Setting::LastUsedMode, VIEWMODE_PLAYER);
    CMainFrame::SetTrayAvailability(0);
    auto frame = CreateFrame();
    EXPECT_EQ(frame->GetFrameManager()->GetViewMode(), VIEWMODE_FULL);
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_FALSE(frame->IsStartedInTray());
    EXPECT_FALSE(frame->IsTrayIconShown());
}

TEST_F(MainFrameTest, StartInTray_FirstRestoreIsFullModeWhateverAsked)
{
    m_settings.SetInt(Setting::StartUpVisualMode, STARTUP_SYSTEM_TRAY);
    CMainFrame::SetTrayAvailability(1);
    auto frame = CreateFrame();
    EXPECT_TRUE(frame->IsStartedInTray());
    EXPECT_TRUE(frame->IsTrayIconShown());
    EXPECT_FALSE(frame->isVisible());

    // The message carries the wanted mode as an offset from RESTORE_INTO_MODE_BASE. Player is
    // asked for, yet a frame that started in the tray opens in Full mode, and the same call ends
    // the started-in-tray state.
    frame->OnRestoreMainWindow(RESTORE_INTO_MODE_BASE + VIEWMODE_PLAYER);
    EXPECT_EQ(frame->GetFrameManager()->GetViewMode(), VIEWMODE_FULL);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->IsStartedInTray());
    EXPECT_FALSE(frame->IsTrayIconShown());
}

// Keeps the sleep flag where the test can set it by hand and see whether a restore cleared it.
class FakeTodayTab : public ITrayTodayTab {
public:
    bool IsSleepMode() override { return m_bSleep; }
    void SetSleepMode(bool sleep) override { m_bSleep = sleep; }
    bool m_bSleep = false;
};

TEST_F(MainFrameTest, RestoreMessage_IntoEachModeOrAsItWas)
{
    m_settings.SetBool(Setting::MinimizeIntoSystemTray, 1);
    CMainFrame::SetTrayAvailability(1);
    // Declared before the frame so that it is destroyed after it; the frame can still reach the
    // registered tab while it goes away.
    FakeTodayTab today;
    auto frame = CreateFrame();
    // In place of the frame's own Today tab, which registered itself as it was made.
    CMainFrame::SetTodayTab(&today);
    LumvioFrameManager* manager = frame->GetFrameManager();

    for (int mode : { VIEWMODE_FULL, VIEWMODE_COLUMN, VIEWMODE_PLAYER, VIEWMODE_DESKBAR }) {
        // Each round minimises from the mode the round before left, so the last one goes into the
        // tray from Player and comes back as the desk bar. The assertions that follow stop the
        // test if the frame never reached the tray, as the restore would then prove nothing.
        frame->OnSysCommand(SC_MINIMIZE);
        ASSERT_TRUE(frame->IsHiddenInTray());
        ASSERT_TRUE(frame->IsTrayIconShown());
        ASSERT_FALSE(frame->isVisible());
        // Set by hand, so that a false value afterwards can only come from the restore.
        today.m_bSleep = true;
        frame->OnRestoreMainWindow(RESTORE_INTO_MODE_BASE + mode);
        EXPECT_EQ(manager->GetViewMode(), mode);
        // In Deskbar mode the desk bar shows in the frame's place.
        EXPECT_EQ(frame->isVisible(), mode != VIEWMODE_DESKBAR) << mode;
        EXPECT_EQ(manager->IsDeskbarShown(), mode == VIEWMODE_DESKBAR) << mode;
        EXPECT_FALSE(frame->IsTrayIconShown()) << mode;
        EXPECT_FALSE(today.m_bSleep) << mode;
        // Only a click on the tray icon clears the flag.
        EXPECT_TRUE(frame->IsHiddenInTray()) << mode;
    }
    // As it was: in Deskbar mode the desk bar shows again.
    manager->HideDeskbar();
    // 0 names no mode, so the manager stays in Deskbar mode, where the loop ended, and only the
    // hidden desk bar is shown again.
    frame->OnRestoreMainWindow(0);
    EXPECT_TRUE(manager->IsDeskbarShown());
    EXPECT_EQ(manager->GetViewMode(), VIEWMODE_DESKBAR);

    frame->OnTrayLeftClick();
    EXPECT_FALSE(frame->IsHiddenInTray());
}

// The desk bar minimised by its own button, then brought back by the frame's taskbar
// entry: through the desktop's restore, or through the restore command.
class MainFrameDeskbarRestore : public MainFrameTest,
                                public ::testing::WithParamInterface<bool> { };

TEST_P(MainFrameDeskbarRestore, TheDeskbarComesBackAndTheFrameStaysOutOfSight)
{
    const bool byTheDesktop = GetParam();
    // With the tray setting off, minimising leaves an entry on the taskbar, which is what both
    // ways of restoring start from.
    m_settings.SetBool(Setting::MinimizeIntoSystemTray, 0);
    m_settings.SetInt(Setting::StartUpVisualMode, STARTUP_BAR);
    auto frame = CreateFrame();
    LumvioFrameManager* manager = frame->GetFrameManager();
    ASSERT_EQ(manager->GetViewMode(), VIEWMODE_DESKBAR);
    ASSERT_TRUE(manager->IsDeskbarShown());

    // The second round shows that the first restore left nothing behind that would stop the desk
    // bar from being minimised and restored again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame->OnSysCommand(SC_MINIMIZE);
        EXPECT_FALSE(manager->IsDeskbarShown());
        EXPECT_TRUE(frame->isMinimized()) << "the taskbar lists the program";
        if (byTheDesktop)
            frame->showNormal();
        else
            frame->OnSysCommand(SC_RESTORE);
        // Polled, because the desk bar may reappear only after the restoring call has returned.
        // The checks below need it up, hence the ASSERT.
        ASSERT_TRUE(WaitFor([&] { return manager->IsDeskbarShown(); }, 5000));
        EXPECT_FALSE(frame->isVisible());
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_FALSE(frame->IsDeskbarMinimized());
        EXPECT_EQ(manager->GetViewMode(), VIEWMODE_DESKBAR);
    }
    // The mode buttons work from there: Full mode shows the frame.
    LumvioFrameManager::SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(manager->IsDeskbarShown());
}

INSTANTIATE_TEST_SUITE_P(Shell, MainFrameDeskbarRestore, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) {
        return std::string(info.param ? "ByTheDesktop" : "ByTheRestoreCommand");
    });

// One row of the closing table: m_bTray is the forced tray availability, m_bHiddenInTray the flag
// set on the frame, and m_bExplicit picks ExitProgram over close.
struct CloseCase {
    int m_bMinimizeAtClose;
    int m_bTray;
    int m_bHiddenInTray;
    int m_bExplicit;
};

class MainFrameCloseTest : public MainFrameTest,
                           public ::testing::WithParamInterface<CloseCase> { };

TEST_P(MainFrameCloseTest, ClosesOrMinimises)
{
    const CloseCase& c = GetParam();
    m_settings.SetBool(Setting::MinimizeAtClose, c.m_bMinimizeAtClose);
    // On for every row, so that only m_bTray decides whether minimising goes to the tray or to the
    // taskbar.
    m_settings.SetBool(Setting::MinimizeIntoSystemTray, 1);
    CMainFrame::SetTrayAvailability(c.m_bTray);
    auto frame = CreateFrame();
    frame->SetHiddenInTray(c.m_bHiddenInTray);
    // Created here so that its later absence is the work of the closing frame.
    QFile marker(ExitMark(m_settings));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    bool closedSignal = false;
    QObject::connect(frame.get(), &CMainFrame::Closed, [&closedSignal] { closedSignal = true; });

    if (c.m_bExplicit)
        frame->ExitProgram();
    else
        frame->close();

    // Minimising needs the setting on, a frame not hidden in the tray and no explicit exit. Row {
    // 1, 1, 0, 0 } minimises; { 1, 0, 1, 0 } closes because the frame is already hidden.
    const bool closes = c.m_bExplicit || c.m_bHiddenInTray || !c.m_bMinimizeAtClose;
    if (closes) {
        EXPECT_TRUE(frame->IsDestroyed());
        EXPECT_TRUE(closedSignal);
        EXPECT_FALSE(frame->isVisible());
        EXPECT_FALSE(QFile::exists(ExitMark(m_settings)));
        // A frame hidden in the tray saves no placement: { 0, 0, 0, 0 } writes one, { 0, 0, 1, 0 }
        // does not.
        EXPECT_EQ(HasSavedPlacement(), !c.m_bHiddenInTray);
        EXPECT_TRUE(frame->GetFrameManager()->IsPanelCleared());
        return;
    }
    // Only minimised: the marker stays, so that a later crash is still seen.
    ASSERT_TRUE(WaitFor([&] { return frame->isMinimized() || !frame->isVisible(); }, 5000));
    EXPECT_FALSE(frame->IsDestroyed());
    EXPECT_FALSE(closedSignal);
    EXPECT_TRUE(QFile::exists(ExitMark(m_settings)));
    EXPECT_FALSE(HasSavedPlacement());
    // The flag was 0 before closing in the rows that get here, so it is set by the minimise
    // itself: with a tray both the flag and the icon appear, without one neither does.
    EXPECT_EQ(frame->IsHiddenInTray(), c.m_bTray);
    EXPECT_EQ(frame->IsTrayIconShown(), c.m_bTray);
}

// Only { 1, 0, 0, 0 } and { 1, 1, 0, 0 } take the minimising branch; the other rows close the
// program.
INSTANTIATE_TEST_SUITE_P(Table, MainFrameCloseTest,
    ::testing::Values(CloseCase { 0, 0, 0, 0 }, CloseCase { 0, 1, 0, 0 }, CloseCase { 0, 0, 1, 0 },
        CloseCase { 0, 0, 0, 1 }, CloseCase { 1, 0, 0, 0 }, CloseCase { 1, 1, 0, 0 },
        CloseCase { 1, 0, 1, 0 }, CloseCase { 1, 1, 1, 0 }, CloseCase { 1, 0, 0, 1 },
        CloseCase { 1, 1, 0, 1 }, CloseCase { 1, 0, 1, 1 }),
    [](const ::testing::TestParamInfo<CloseCase>& info) {
        // Builds a distinct name per row, as the test framework demands; { 1, 1, 0, 0 } becomes
        // MinimizeAtClose_Tray_Shown_CloseButton.
        const CloseCase& c = info.param;
        return std::string(c.m_bMinimizeAtClose ? "MinimizeAtClose" : "CloseAtClose")
            + (c.m_bTray ? "_Tray" : "_NoTray") + (c.m_bHiddenInTray ? "_HiddenInTray" : "_Shown")
            + (c.m_bExplicit ? "_ExitAsked" : "_CloseButton");
    });

TEST_F(MainFrameTest, TextsFromLaterStarts)
{
    m_settings.SetBool(Setting::MinimizeAtClose, 1);
    // Takes the follow-link command in place of the subscriptions, so the test can read which
    // texts the frame passed on.
    auto subscriptions = CommandTaker::Register(7, { CMD_SUBS_FOLLOW_LINK });
    auto frame = CreateFrame();

    // The quit text is matched with its case: in lower case it is passed on like any link and the
    // frame stays alive, whereas the capitals at the end of the test close it.
    frame->OnInstanceMessage(QStringLiteral("quitlumvio"));
    frame->OnInstanceMessage(QStringLiteral("pcast://a.example/f.xml"));
    // Both texts must have arrived before they are compared, and in the order they were sent.
    ASSERT_TRUE(WaitFor([&] { return subscriptions->Taken().size() == 2; }));
    EXPECT_EQ(subscriptions->Taken().value(0).m_sFirstText, "quitlumvio");
    EXPECT_EQ(subscriptions->Taken().value(1).m_sFirstText, "pcast://a.example/f.xml");
    EXPECT_FALSE(frame->IsDestroyed());

    frame->showMinimized();
    frame->OnInstanceMessage(QLatin1String(RESTORE_MESSAGE));
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());

    // Closing on request of another program ends the program even with 220 on.
    frame->OnInstanceMessage(QStringLiteral("QUITLUMVIO"));
    EXPECT_TRUE(WaitFor([&] { return frame->IsDestroyed(); }, 5000));
}

} // namespace
