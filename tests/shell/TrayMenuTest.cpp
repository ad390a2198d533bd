#include "ShellTestSupport.h"

#include "controller/CLumvioMenu.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/ThreadMessage.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "shell/CMainFrame.h"
#include "shell/ShellConstants.h"

#include <QAction>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// A playlist panel of some rows that keeps the commands its window gets.
class CommandsPlayList : public StubPlayList {
public:
    bool event(QEvent* e) override
    {
        // The cast below is valid only for the thread message type, so other events keep QObject's
        // own handling.
        if (e->type() != ThreadMessageEvent::EventType())
            return QObject::event(e);
        auto* message = static_cast<ThreadMessageEvent*>(e);
        // Other thread messages are accepted but not recorded, so they cannot upset a comparison
        // of the command list.
        if (message->message() == WM_COMMAND)
            m_aCommands.append(int(message->wParam()));
        return true;
    }

    QList<int> m_aCommands;
};

// It names itself as its command window, so commands the frame sends to the tab arrive in event()
// below. A test sets the counts directly before it has the menu filled.
class FakeDownloadsTab : public QObject, public ITrayDownloadsTab {
public:
    int CountDownloads() override { return m_nCount; }
    int CountPausedDownloads() override { return m_nPaused; }
    int GetSynchCount() override { return m_nSynchs; }
    QObject* GetCommandWindow() override { return this; }
    bool event(QEvent* e) override
    {
        if (e->type() != ThreadMessageEvent::EventType())
            return QObject::event(e);
        // Unlike CommandsPlayList, this does not look at the message number: any thread message
        // adds its wParam, so an unexpected one makes the comparison fail.
        m_aCommands.append(int(static_cast<ThreadMessageEvent*>(e)->wParam()));
        return true;
    }
    int m_nCount = 0;
    int m_nPaused = 0;
    int m_nSynchs = 0;
    QList<int> m_aCommands;
};

class FakeTodayTab : public ITrayTodayTab {
public:
    bool IsSleepMode() override { return m_bSleep; }
    void SetSleepMode(bool sleep) override { m_bSleep = sleep; }
    bool m_bSleep = false;
};

// The entries' states: the ids that are greyed and those that are checked.
struct MenuState {
    QList<int> m_aGreyed;
    QList<int> m_aChecked;
    QList<int> m_aOrder;
};

// Returns ids rather than QAction pointers, because the menu is gone when the function returns. A
// state is a snapshot: after a change, call this again.
MenuState StateOf(CMainFrame& frame)
{
    CLumvioMenu menu;
    frame.FillTrayMenu(&menu);
    MenuState state;
    for (QAction* action : menu.actions()) {
        const int id = CLumvioMenu::GetCommandID(action);
        // A separator counts as 0, so the order list checks the grouping as well as the entries.
        state.m_aOrder.append(action->isSeparator() ? 0 : id);
        if (!action->isEnabled())
            state.m_aGreyed.append(id);
        if (action->isChecked())
            state.m_aChecked.append(id);
    }
    return state;
}

class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFrame = std::make_unique<CMainFrame>();
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_EQ(m_pFrame->Create(), 0);
        // The frame's own Downloads tab stands back: each test names the tab it shows.
        CMainFrame::SetDownloadsTab(nullptr);
    }
    void TearDown() override
    {
        // The frame goes before the engine is ended. The fakes are locals of the test bodies, so
        // their registrations must not outlast the test.
        m_pFrame.reset();
        CMainFrame::SetDownloadsTab(nullptr);
        CMainFrame::SetTodayTab(nullptr);
        PlayerEngine::End();
    }

    // Exists from before SetUp until after TearDown, so the frame is created and destroyed within
    // its lifetime.
    ShellSettings m_settings;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(TrayMenuTest, EntriesInOrder_NothingGreyedWithoutTabsOrPlayer)
{
    const MenuState state = StateOf(*m_pFrame);
    // The five zeros are separators, which split the sixteen entries into six groups.
    const QList<int> order = { ID_TRAY_OPEN, 0, ID_TRAY_CHECK_ALL, ID_TRAY_CANCEL_CHECKS,
        ID_TRAY_SUSPEND_AUTO_CHECK, 0, ID_TRAY_PAUSE_DOWNLOADS, ID_TRAY_RESUME_DOWNLOADS,
        ID_TRAY_CANCEL_DOWNLOADS, 0, ID_TRAY_CLEAR_PLAYLIST, ID_TRAY_PLAY, ID_TRAY_PAUSE,
        ID_TRAY_STOP, ID_TRAY_PREVIOUS_TRACK, ID_TRAY_NEXT_TRACK, 0, ID_TRAY_DISABLE_NOTIFIER,
        ID_TRAY_NOTIFIER_SLEEP, 0, ID_TRAY_EXIT };
    EXPECT_EQ(state.m_aOrder, order);
    EXPECT_TRUE(state.m_aGreyed.isEmpty());
    EXPECT_TRUE(state.m_aChecked.isEmpty());
}

TEST_F(TrayMenuTest, PlayerItemsFollowTheEngineAndPlaylist)
{
    CommandsPlayList playList;
    ASSERT_NE(PlayerEngine::Start(&playList), nullptr);
    // An engine with an empty playlist greys all six player entries. With two rows, only Pause and
    // Stop stay grey, because nothing is playing.
    EXPECT_EQ(StateOf(*m_pFrame).m_aGreyed,
        QList<int>({ ID_TRAY_CLEAR_PLAYLIST, ID_TRAY_PLAY, ID_TRAY_PAUSE, ID_TRAY_STOP,
            ID_TRAY_PREVIOUS_TRACK, ID_TRAY_NEXT_TRACK }));
    playList.m_nRows = 2;
    EXPECT_EQ(StateOf(*m_pFrame).m_aGreyed, QList<int>({ ID_TRAY_PAUSE, ID_TRAY_STOP }));

    // Stopped: Play starts the playlist's row; Pause and Stop do nothing.
    for (int id : { ID_TRAY_PLAY, ID_TRAY_PAUSE, ID_TRAY_STOP, ID_TRAY_CLEAR_PLAYLIST })
        m_pFrame->OnCommand(id);
    // Four commands go in and two come out, translated from tray ids to playlist ids. Nothing
    // processes events in between, so they must have arrived by the time OnCommand returns.
    EXPECT_EQ(playList.m_aCommands, QList<int>({ ID_PLAYLIST_PLAY, ID_PLAYLIST_CLEAR }));
}

TEST_F(TrayMenuTest, DownloadItemsFollowTheDownloadsTab)
{
    FakeDownloadsTab downloads;
    CMainFrame::SetDownloadsTab(&downloads);
    struct Case {
        int m_nCount;
        int m_nPaused;
        int m_nSynchs;
        QList<int> m_aGreyed;
    };
    // Pause is greyed when every download is paused, Resume when none is, and Cancel checks when
    // no synch runs. So 3/3/1 greys only Pause and 3/1/0 only Cancel checks, while 0/0/0 meets all
    // three conditions and greys Cancel downloads too.
    const Case cases[] = {
        { 0, 0, 0,
            { ID_TRAY_CANCEL_CHECKS, ID_TRAY_PAUSE_DOWNLOADS, ID_TRAY_RESUME_DOWNLOADS,
                ID_TRAY_CANCEL_DOWNLOADS } },
        { 3, 3, 1, { ID_TRAY_PAUSE_DOWNLOADS } },
        { 3, 0, 1, { ID_TRAY_RESUME_DOWNLOADS } },
        { 3, 1, 0, { ID_TRAY_CANCEL_CHECKS } },
    };
    for (const Case& c : cases) {
        downloads.m_nCount = c.m_nCount;
        downloads.m_nPaused = c.m_nPaused;
        downloads.m_nSynchs = c.m_nSynchs;
        EXPECT_EQ(StateOf(*m_pFrame).m_aGreyed, c.m_aGreyed)
            << c.m_nCount << "/" << c.m_nPaused << "/" << c.m_nSynchs;
    }
    // The counts still stand at 3/1/0, where Cancel checks is greyed, yet its command is expected
    // to go through: greying limits the menu, not OnCommand.
    for (int id : { ID_TRAY_PAUSE_DOWNLOADS, ID_TRAY_RESUME_DOWNLOADS, ID_TRAY_CANCEL_DOWNLOADS,
             ID_TRAY_CANCEL_CHECKS })
        m_pFrame->OnCommand(id);
    EXPECT_EQ(downloads.m_aCommands,
        QList<int>({ ID_DOWNLOADS_PAUSE_ALL, ID_DOWNLOADS_RESUME_ALL, ID_DOWNLOADS_CANCEL_ALL,
            ID_DOWNLOADS_CANCEL_CHECKS }));
}

TEST_F(TrayMenuTest, SettingsAndSleepModeChecks)
{
    FakeTodayTab today;
    CMainFrame::SetTodayTab(&today);

    m_pFrame->OnCommand(ID_TRAY_SUSPEND_AUTO_CHECK);
    // The entry is the reverse of the setting: a check mark on Suspend means AutoSynch is 0. The
    // second command turns it back to 1, which also keeps this entry out of the checked lists
    // compared below.
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSynch), 0);
    EXPECT_EQ(StateOf(*m_pFrame).m_aChecked, QList<int>({ ID_TRAY_SUSPEND_AUTO_CHECK }));
    m_pFrame->OnCommand(ID_TRAY_SUSPEND_AUTO_CHECK);
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSynch), 1);

    m_pFrame->OnCommand(ID_TRAY_NOTIFIER_SLEEP);
    EXPECT_TRUE(today.m_bSleep);
    EXPECT_EQ(StateOf(*m_pFrame).m_aChecked, QList<int>({ ID_TRAY_NOTIFIER_SLEEP }));

    // With the notifier off its sleep mode is neither shown nor offered.
    m_pFrame->OnCommand(ID_TRAY_DISABLE_NOTIFIER);
    // This entry is reversed as well: it is checked while EnableNotifier is 0.
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::EnableNotifier), 0);
    const MenuState off = StateOf(*m_pFrame);
    EXPECT_EQ(off.m_aChecked, QList<int>({ ID_TRAY_DISABLE_NOTIFIER }));
    EXPECT_EQ(off.m_aGreyed, QList<int>({ ID_TRAY_NOTIFIER_SLEEP }));
}

TEST_F(TrayMenuTest, ExitEndsTheProgramEvenWhenClosingMinimises)
{
    m_settings.SetBool(Setting::MinimizeAtClose, 1);
    m_pFrame->OnCommand(ID_TRAY_EXIT);
    // Being out of sight would not tell an exit from a minimised window, so the test asks whether
    // the frame was destroyed. The object itself stays in m_pFrame until TearDown.
    EXPECT_TRUE(m_pFrame->IsDestroyed());
}

} // namespace
