#include "ShellTestSupport.h"
#include "common/ScriptedHttpServer.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controls/CImageButton.h"
#include "database/RelationIds.h"
#include "dialogs/CFeedbackDlg.h"
#include "dialogs/CInitializePreferencesDlg.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "items/BinItem.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"
#include "posts/PostConstants.h"
#include "posts/SearchCtrl.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/IHomeTab.h"
#include "tabs/SubscriptionsTreeListCtrl.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QMutex>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The Home tab as the frame manager meets it: it keeps each request it is shown.
class RecordingHomeTab : public IHomeTab {
public:
    // Registers itself for as long as it lives, so a test gets a home tab by declaring one and
    // loses it at the end of its scope, before TearDown.
    RecordingHomeTab() { IHomeTab::SetHomeTab(this); }
    ~RecordingHomeTab() override { IHomeTab::SetHomeTab(nullptr); }
    void Navigate(const PANELVIEWMESSAGE* request, int mode) override
    {
        // Copies the message, since the caller's own may be gone by the time the test looks at it.
        m_aRequests.append(*request);
        m_aModes.append(mode);
    }
    QList<PANELVIEWMESSAGE> m_aRequests;
    QList<int> m_aModes;
};

// A playlist panel of some rows that records what the transport asks of it.
class RecordingPlayList : public StubPlayList {
public:
    // Two rows, because an empty playlist disables the transport buttons when a player state is
    // shown.
    RecordingPlayList() { m_nRows = 2; }
    ~RecordingPlayList() override
    {
        // Detached first: the engine is ended only in TearDown, after this local object is gone,
        // and must not call into it.
        PlayerEngine::DetachPlayListCtrl(this);
        for (Focusable* entry : std::as_const(m_aEntries))
            entry->Release(nullptr);
    }
    // Returns null, so the engine is given nothing to play and the test sees only that it asked.
    Focusable* GetNextItem(int) override
    {
        Record(QStringLiteral("GetNextItem"));
        return nullptr;
    }
    Focusable* GetPreviousItem() override
    {
        Record(QStringLiteral("GetPreviousItem"));
        return nullptr;
    }
    void SelectNextItem() override { Record(QStringLiteral("SelectNextItem")); }
    void SelectPreviousItem() override { Record(QStringLiteral("SelectPreviousItem")); }

    // An entry that plays the address.
    Focusable* AddEntry(const QString& path)
    {
        auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        entry->SetFullyLoaded(1);
        // Holds a reference for this list; the destructor's Release gives it back.
        entry->Reserve();
        entry->SetValueStr(PLAYER_ENTRY_FIELD_PATH, path, 1);
        m_aEntries.append(entry);
        return entry;
    }
    QStringList Calls()
    {
        // Calls may be recorded on one thread and read on another, so the copy is made under the
        // lock and the caller works on its own list.
        QMutexLocker locker(&m_lock);
        return m_aCalls;
    }
    void ClearCalls()
    {
        QMutexLocker locker(&m_lock);
        m_aCalls.clear();
    }

private:
    void Record(const QString& call)
    {
        QMutexLocker locker(&m_lock);
        m_aCalls.append(call);
    }

    QMutex m_lock;
    QStringList m_aCalls;
    QList<Focusable*> m_aEntries;
};

// A QObject because QDesktopServices calls its handler by slot name. The class is declared in a
// source file, which is why the .moc include at the end is needed.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> m_aOpened;
public slots:
    // CatchLinks names this slot as the string "Open"; after a rename the code would still
    // compile, but links would no longer arrive here.
    void Open(const QUrl& url) { m_aOpened.append(url); }
};

// The id and title of each modal dialog that opened while it lived; each is declined.
class ModalWatch {
public:
    ModalWatch()
    {
        m_timer.setInterval(10);
        // The timer also fires inside the nested event loop of a modal dialog, which is where the
        // test itself is blocked.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // The dialog's id is read from its object name; a name that is not a number is
                // recorded as 0.
                m_aDialogs.append(dialog->objectName().toInt());
                // Ends the dialog's loop and lets the blocked call return. It also hides the
                // dialog, so the next tick does not record it twice.
                dialog->reject();
            }
        });
        m_timer.start();
    }
    QList<int> m_aDialogs;

private:
    QTimer m_timer;
};

// One menu action reduced to plain values, so that whole menus can be compared with a single
// equality check after the menu itself is gone.
struct MenuEntry {
    int m_nId; // 0 for a separator
    QString m_sText;
    bool m_bEnabled;
    bool m_bChecked;
    bool operator==(const MenuEntry&) const = default;
};

class FrameManagerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window is created, so the tests behave the same on desktops with and
        // without a tray.
        CMainFrame::SetTrayAvailability(0);
        // The desk bar's introduction is not what these tests look at.
        m_settings.SetBool(Setting::DeskbarIntroduced, 1);
        m_pFrame = std::make_unique<CMainFrame>();
        // Create returns 0 on success, and the frame manager is fetched only after it.
        ASSERT_EQ(m_pFrame->Create(), 0);
        m_pManager = m_pFrame->GetFrameManager();
        ASSERT_NE(m_pManager, nullptr);
        m_pFrame->show();
    }
    // Also runs after a test stopped at a failed ASSERT. The player is closed and ended while the
    // window still exists, since its state changes are posted to that window.
    void TearDown() override
    {
        CLumvioMenu::SetChooser(nullptr);
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        m_pFrame.reset();
        CMainFrame::SetTrayAvailability(-1);
        // The handlers belong to the process, so leaving them set would send a later test's links
        // to this fixture's catcher.
        for (const char* scheme : { "http", "https", "file", "mailto" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Sends a command the way other controllers do, with no sender given. The result 1 is what the
    // tests take as "answered"; what was done has to be checked separately.
    static int Dispatch(int command, const QString& link = QString(), Focusable* record = nullptr)
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = command;
        message.m_sFirstText = link;
        message.m_pFocusable = record;
        return GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }
    // The checks come first because a disabled widget drops the mouse event: the click would then
    // look like one that had no effect. The point (3, 3) lies just inside the button's top left
    // corner.
    void Click(int id)
    {
        CImageButton* button = m_pManager->GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
    }
    void CatchLinks()
    {
        for (const char* scheme : { "http", "https", "file", "mailto" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_links, "Open");
    }
    // The entries of the main menu as it is built now.
    QList<MenuEntry> MainMenu()
    {
        // A new menu each time, so that the entries show the current mode and flags. They are
        // copied out before the menu is destroyed on return.
        CLumvioMenu menu;
        m_pManager->FillMainMenu(&menu);
        return Entries(&menu);
    }
    static QList<MenuEntry> Entries(QMenu* menu)
    {
        QList<MenuEntry> entries;
        // A separator is given an empty text and is expected with id 0, so it compares equal to {
        // 0, QString(), true, false }.
        for (QAction* action : menu->actions())
            entries.append({ CLumvioMenu::GetCommandID(action),
                action->isSeparator() ? QString() : action->text(), action->isEnabled(),
                action->isChecked() });
        return entries;
    }
    // Takes the expected states in the order play, stop, next, previous, and at most four of them,
    // as they index the array of ids. After the first mismatch the && skips the lookup and the
    // index stands still, which does no harm because the result stays false.
    bool ButtonsEnabled(std::initializer_list<bool> expected)
    {
        const int ids[] = { ID_FRAME_PLAY, ID_FRAME_STOP, ID_FRAME_NEXT, ID_FRAME_PREVIOUS };
        size_t i = 0;
        bool same = true;
        for (bool enabled : expected)
            same = same && m_pManager->GetButton(ids[i++])->isEnabled() == enabled;
        return same;
    }
    // The state's change as the player makes it: posted, then handled by the window.
    void SetState(int state)
    {
        // This call only posts the change; without the processEvents after it the buttons would
        // still show the old state.
        LumvioFrameManager::SetPlayerButtonsState(state);
        QCoreApplication::processEvents();
    }

    // Declared first, so the settings exist before the window is made and outlive the other
    // members.
    ShellSettings m_settings;
    std::unique_ptr<CMainFrame> m_pFrame;
    LumvioFrameManager* m_pManager = nullptr;
    UrlCatcher m_links;
};

} // namespace

TEST_F(FrameManagerCommandsTest, GuiCommands_ModesHomePagesAndOthersPassedOn)
{
    RecordingHomeTab home;
    // Starts away from Column mode, so that the first case has a mode to change.
    m_pManager->SwitchViewMode(VIEWMODE_PLAYER, 1, 0);

    struct Case {
        int m_nCommand;
        int m_nMode;
        int m_nPage; // 0: no page
        int m_nParam;
        const char* m_szLink;
    };
    const Case cases[] = {
        { CMD_FRAME_COLUMN_MODE, VIEWMODE_COLUMN, 0, 0, nullptr },
        { CMD_FRAME_PLAYER_MODE, VIEWMODE_PLAYER, 0, 0, nullptr },
        { CMD_FRAME_DESKBAR_MODE, VIEWMODE_DESKBAR, 0, 0, nullptr },
        { CMD_FRAME_FULL_MODE, VIEWMODE_FULL, 0, 0, nullptr },
        { CMD_FRAME_SHOW_HELP, VIEWMODE_FULL, PVM_HELP_PAGE, -1, "" },
        { CMD_FRAME_SHOW_DIRECTORY, VIEWMODE_FULL, PVM_DIRECTORY_PAGE, -1, "" },
        { CMD_FRAME_SHOW_DIRECTORY_AGAIN, VIEWMODE_FULL, PVM_DIRECTORY_PAGE, -1, "" },
        { CMD_FRAME_SHOW_SITE_LISTING, VIEWMODE_FULL, PVM_SERVICE_LISTING_PAGE,
            PAGE_FOLLOWUP_SITE_LISTING, "http://feeds.example.com/show.xml" },
        { CMD_FRAME_SHOW_VIDEO_FORMATS, VIEWMODE_FULL, PVM_HELP_PAGE, 0,
            "WatchingAllVideoFormats.xml" },
    };
    // Passed along with each command, which shows that only the site listing hands it on to the
    // page; the other pages must arrive without a record.
    Focusable record(RELATION_TREEITEM, nullptr);
    for (const Case& c : cases) {
        // The pages come up in Full mode on the Home tab, from wherever the user was.
        if (c.m_nPage) {
            // Column mode again before each page case: after the previous one the frame is already
            // in Full mode, and a missing switch would go unnoticed.
            m_pManager->SwitchViewMode(VIEWMODE_COLUMN, 0, 0);
            ASSERT_EQ(m_pManager->GetViewMode(), VIEWMODE_COLUMN);
        }
        home.m_aRequests.clear();
        home.m_aModes.clear();
        // Only the site listing gets a link from the sender. The page name expected for the video
        // formats therefore has to come from the frame manager itself.
        const QString link = c.m_nCommand == CMD_FRAME_SHOW_SITE_LISTING
            ? QString::fromLatin1(c.m_szLink)
            : QString();
        EXPECT_EQ(Dispatch(c.m_nCommand, link, &record), 1) << c.m_nCommand;
        EXPECT_EQ(m_pManager->GetViewMode(), c.m_nMode) << c.m_nCommand;
        if (!c.m_nPage) {
            EXPECT_TRUE(home.m_aRequests.isEmpty()) << c.m_nCommand;
            continue;
        }
        EXPECT_EQ(m_pManager->GetCurrentTab(), TAB_HOME) << c.m_nCommand;
        ASSERT_EQ(home.m_aRequests.size(), 1) << c.m_nCommand;
        const PANELVIEWMESSAGE& request = home.m_aRequests[0];
        EXPECT_EQ(home.m_aModes[0], 0) << c.m_nCommand;
        EXPECT_EQ(request.m_nCommand, c.m_nPage) << c.m_nCommand;
        EXPECT_EQ(request.m_nParam, c.m_nParam) << c.m_nCommand;
        EXPECT_EQ(request.m_sFirstText, QString::fromLatin1(c.m_szLink)) << c.m_nCommand;
        // Two commands open the help page, but only the general help request carries RCID_HELP;
        // the one for the video formats comes with RCID_NONE.
        EXPECT_EQ(
            request.m_nResourceCtrlID, c.m_nCommand == CMD_FRAME_SHOW_HELP ? RCID_HELP : RCID_NONE)
            << c.m_nCommand;
        EXPECT_EQ(
            request.m_pFocusable, c.m_nCommand == CMD_FRAME_SHOW_SITE_LISTING ? &record : nullptr)
            << c.m_nCommand;
    }

    // Commands of the other controllers pass on to them.
    auto other = CommandTaker::Register(RCID_FRAME_MANAGER + 1,
        { RC_COMMANDS_FRAME_FIRST - 1, RC_COMMANDS_FRAME_LAST + 1, CMD_DLG_PREFERENCES });
    // The ids directly below and above the frame's own range. If the frame manager took one too
    // many at either end, the other controller would receive fewer than two.
    for (int command : { RC_COMMANDS_FRAME_FIRST - 1, RC_COMMANDS_FRAME_LAST + 1 })
        EXPECT_EQ(Dispatch(command), 1) << command;
    EXPECT_EQ(other->Taken().size(), 2);
}

// No recording home tab is registered here, and the commands carry neither link nor record. Each
// must still be answered without one.
TEST_F(FrameManagerCommandsTest, GuiCommands_WithoutAHomeTabStillAnswered)
{
    m_pManager->SwitchViewMode(VIEWMODE_COLUMN, 1, 0);
    for (int command :
        QList<int> { CMD_FRAME_SHOW_HELP, CMD_FRAME_SHOW_DIRECTORY, CMD_FRAME_SHOW_SITE_LISTING,
            CMD_FRAME_SHOW_VIDEO_FORMATS, CMD_SHOW_SEARCH_RESULTS, CMD_FRAME_OPEN_NODE })
        EXPECT_EQ(Dispatch(command), 1) << command;
    // The switch to Full mode happens even though there is no home tab to show the page.
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_FULL);
}

TEST_F(FrameManagerCommandsTest, SearchResults_FromARealSearch_ShownInPlace)
{
    RecordingHomeTab home;
    // The search command is handled by this controller; the frame manager only comes in when the
    // results are to be shown.
    SearchCtrl* search = SearchCtrl::Start();
    ASSERT_NE(search, nullptr);
    m_pManager->SwitchViewMode(VIEWMODE_PLAYER, 1, 0);

    PANELVIEWMESSAGE command;
    command.m_nCommand = RC_COMMAND_SEARCH;
    command.m_sFirstText = QStringLiteral("news, weather");
    EXPECT_EQ(GlobalResourceCtrl::InterpretGUICommand(&command, nullptr), 1);
    // Closed before the first ASSERT on the results, since a failed one leaves the test at once
    // and would leave the controller running.
    search->CloseResourceCtrl();

    ASSERT_EQ(home.m_aRequests.size(), 1);
    // The search page arrives with mode -1, whereas the pages opened by a frame command arrive
    // with 0.
    EXPECT_EQ(home.m_aModes[0], -1);
    EXPECT_EQ(home.m_aRequests[0].m_nCommand, PVM_SEARCH_INSIDE_PAGE);
    EXPECT_EQ(home.m_aRequests[0].m_sFirstText, QStringLiteral("news, weather"));
    EXPECT_EQ(home.m_aRequests[0].m_nParam, 0);
    // The page is replaced where it stands: the mode stays.
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_PLAYER);
}

TEST_F(FrameManagerCommandsTest, OpenNode_FromAnItemsOpen_SelectsItInTheTree)
{
    auto* bin = new BinItem(nullptr, RELATION_TREEITEM);
    bin->SetFullyLoaded(1);
    // Keeps the bin alive through the test, whatever the tree does with it; the Release at the end
    // balances this.
    bin->Reserve();
    bin->SetValueStr(FIELD_GUID, QStringLiteral("bin-1"), 1);
    // The Subscriptions tab's own tree, panel 50.
    SubscriptionsTreeListCtrl* tree = SubscriptionsTreeListCtrl::GetSubscriptionsTree();
    ASSERT_NE(tree, nullptr);
    // The selection alone: this bin has no store for the episode list to open.
    const SubscriptionsTreeListCtrl::ViewModeSource previous
        = SubscriptionsTreeListCtrl::SetViewModeSource([] { return int(VIEWMODE_COLUMN); });
    tree->InsertFocusable(bin, 0);
    // Begins in Column mode, so that both the change to Full mode and the change of tab can be
    // seen.
    m_pManager->SwitchViewMode(VIEWMODE_COLUMN, 1, 0);

    bin->OpenFocusable();
    // EXPECT rather than ASSERT from here on, so that the clean-up below runs after a failure too.
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_FULL);
    EXPECT_EQ(m_pManager->GetCurrentTab(), TAB_SUBSCRIPTIONS);
    EXPECT_EQ(tree->GetSelectedFocusable(), bin);

    // The source is shared by the whole process and goes back first. The tree is then emptied
    // before the bin is released, so that it does not keep an entry whose reference was given up.
    SubscriptionsTreeListCtrl::SetViewModeSource(previous);
    tree->ClearPanel(1, 0);
    bin->Release(nullptr);
}

TEST_F(FrameManagerCommandsTest, OpenLink_OnlyWebAndMailLinksReachTheDesktop)
{
    // The "file" scheme is caught as well, so a file link that slipped through would be recorded
    // here and fail the test instead of opening something.
    CatchLinks();
    ScriptedMessageBox boxes(IDOK);
    struct Case {
        const char* m_szLink;
        const char* m_szOpened; // null: refused
    };
    // The refused links cover a file URL, a bare path without any scheme, and a script URL.
    const Case cases[] = {
        { "https://www.example.com/show?id=1", "https://www.example.com/show?id=1" },
        { "mailto:host@example.com", "mailto:host@example.com" },
        { "file:///opt/x/run", nullptr },
        { "/opt/x/run", nullptr },
        { "javascript:alert(1)", nullptr },
    };
    for (const Case& c : cases) {
        m_links.m_aOpened.clear();
        // The boxes add up over the cases, so each case compares with the count it started from.
        const qsizetype asked = boxes.AskedBoxes().size();
        EXPECT_EQ(Dispatch(CMD_FRAME_OPEN_LINK, QString::fromLatin1(c.m_szLink)), 1);
        if (c.m_szOpened) {
            ASSERT_EQ(m_links.m_aOpened.size(), 1) << c.m_szLink;
            EXPECT_EQ(m_links.m_aOpened[0].toString(), QString::fromLatin1(c.m_szOpened));
            EXPECT_EQ(boxes.AskedBoxes().size(), asked) << c.m_szLink;
        } else {
            EXPECT_TRUE(m_links.m_aOpened.isEmpty()) << c.m_szLink;
            // The user learns why nothing opened.
            ASSERT_EQ(boxes.AskedBoxes().size(), asked + 1) << c.m_szLink;
            // The message has to name the link that was refused.
            EXPECT_TRUE(boxes.AskedBoxes().last().text.contains(QString::fromLatin1(c.m_szLink)));
        }
    }
    // An empty link is no link.
    EXPECT_EQ(Dispatch(CMD_FRAME_OPEN_LINK), 1);
    EXPECT_TRUE(m_links.m_aOpened.isEmpty());
    // An accepted link that no program of the desktop takes is not called refused.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    const qsizetype asked = boxes.AskedBoxes().size();
    EXPECT_EQ(Dispatch(CMD_FRAME_OPEN_LINK, QStringLiteral("https://www.example.com/a")), 1);
    ASSERT_EQ(boxes.AskedBoxes().size(), asked + 1);
    EXPECT_TRUE(boxes.AskedBoxes().last().text.startsWith(
        QStringLiteral("No program was found to open this link")))
        << boxes.AskedBoxes().last().text.toStdString();
}

TEST_F(FrameManagerCommandsTest, Dialogs_InitialSettingsAndFeedback)
{
    // Has to exist before the first command: each dialog blocks the call that opens it until the
    // watcher's timer declines it.
    ModalWatch watch;
    EXPECT_EQ(Dispatch(CMD_FRAME_INITIAL_SETTINGS), 1);
    m_pManager->OnMainMenuCommand(ID_MAINMENU_FEEDBACK);
    // Compares the order and the number too, so a dialog that opened twice or out of turn fails
    // the test.
    EXPECT_EQ(watch.m_aDialogs, QList<int>({ CInitializePreferencesDlg::IDD, CFeedbackDlg::IDD }));
}

TEST_F(FrameManagerCommandsTest, ModeAndCaptionButtons)
{
    struct Case {
        int m_nButton;
        int m_nMode;
    };
    // Each button leads to a mode other than the one before it, so a click without effect cannot
    // pass.
    for (const Case& c : { Case { ID_FRAME_MODE_PLAYER, VIEWMODE_PLAYER },
             Case { ID_FRAME_MODE_COLUMN, VIEWMODE_COLUMN },
             Case { ID_FRAME_MODE_FULL, VIEWMODE_FULL },
             Case { ID_FRAME_MODE_DESKBAR, VIEWMODE_DESKBAR } }) {
        Click(c.m_nButton);
        EXPECT_EQ(m_pManager->GetViewMode(), c.m_nMode) << c.m_nButton;
    }
    // The desk bar was the last mode; the caption buttons are tested from Full mode.
    m_pManager->SwitchViewMode(VIEWMODE_FULL, 0, 0);

    // Maximise and restore.
    Click(ID_FRAME_MAXIMIZE);
    EXPECT_TRUE(m_pManager->IsMaximized());
    // The same button restores the window, so the second click undoes the first.
    Click(ID_FRAME_MAXIMIZE);
    EXPECT_FALSE(m_pManager->IsMaximized());

    // Minimise goes to the taskbar without a tray.
    Click(ID_FRAME_MINIMIZE);
    // A window system may report a minimised window as minimised or as not visible, so either one
    // counts.
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->isMinimized() || !m_pFrame->isVisible(); }));
    m_pFrame->OnRestoreMainWindow(0);
    ASSERT_TRUE(m_pFrame->isVisible());

    // Close: with "minimise at close" it only minimises, else the window closes for good.
    m_settings.SetBool(Setting::MinimizeAtClose, 1);
    Click(ID_FRAME_CLOSE);
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->isMinimized() || !m_pFrame->isVisible(); }));
    // Tells a window that is merely out of sight from one that was closed for good.
    EXPECT_FALSE(m_pFrame->IsDestroyed());
    m_pFrame->OnRestoreMainWindow(0);
    m_settings.SetBool(Setting::MinimizeAtClose, 0);
    Click(ID_FRAME_CLOSE);
    // IsDestroyed is asked of the frame object, which m_pFrame still owns after the window has
    // closed; TearDown deletes it.
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsDestroyed(); }));
}

TEST_F(FrameManagerCommandsTest, TransportButtons_EmptyPlaylistOrNoPlayer_PlayNothing)
{
    // The Player tab starts the engine over its empty panel once the window's messages run.
    ASSERT_TRUE(WaitFor([] { return PlayerEngine::GetEngine() != nullptr; }));
    PlayerEngine* engine = PlayerEngine::GetEngine();
    ASSERT_NE(engine->GetPlayListCtrl(), nullptr);
    EXPECT_EQ(engine->GetPlayListCtrl()->GetRowCount(), 0);
    // Runs the event loop after each click, so that anything the click posted has been handled
    // before the engine is checked.
    const auto clickAll = [this] {
        for (int id : { ID_FRAME_PLAY, ID_FRAME_NEXT, ID_FRAME_PREVIOUS }) {
            Click(id);
            QCoreApplication::processEvents();
        }
    };
    clickAll();
    EXPECT_EQ(engine->GetCurrentInstance(), nullptr);
    // The current instance alone would not show one that was created and then left idle, so the
    // count is checked as well.
    EXPECT_EQ(engine->GetInstanceCount(), 0);

    // Once the player has ended, the buttons reach nothing and start no new player.
    engine->CloseAllInstances();
    PlayerEngine::End();
    // The buttons themselves are still enabled, as Click insists on; it is the engine behind them
    // that is gone.
    clickAll();
    EXPECT_EQ(PlayerEngine::GetEngine(), nullptr);
}

TEST_F(FrameManagerCommandsTest, TransportButtons_MoveTheSelectionWhileNothingPlays)
{
    RecordingPlayList playList;
    ASSERT_NE(PlayerEngine::Start(&playList), nullptr);
    Click(ID_FRAME_NEXT);
    Click(ID_FRAME_PREVIOUS);
    // The menu's or the keyboard's command takes the same road as the click.
    EXPECT_TRUE(m_pFrame->OnCommand(ID_FRAME_NEXT));
    EXPECT_TRUE(m_pFrame->OnCommand(ID_FRAME_PREVIOUS));
    // Waits for all four calls before comparing, because a command may reach the playlist only
    // after the click has returned.
    EXPECT_TRUE(WaitFor([&] { return playList.Calls().size() == 4; }));
    // While nothing plays, the buttons move the selection and do not ask for an item to play,
    // which would show up as GetNextItem or GetPreviousItem.
    EXPECT_EQ(playList.Calls(),
        QStringList(
            { "SelectNextItem", "SelectPreviousItem", "SelectNextItem", "SelectPreviousItem" }));
}

TEST_F(FrameManagerCommandsTest, NextButton_WhileAStreamConnects_PlaysTheNextItem)
{
    ScriptedHttpServer server;
    server.SetHandler([](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Response silent;
        // The server never answers, which holds the engine in its connecting state for as long as
        // the test needs it.
        silent.m_bNoAnswer = true;
        return silent;
    });
    ASSERT_TRUE(server.Start());
    RecordingPlayList playList;
    PlayerEngine* engine = PlayerEngine::Start(&playList);
    ASSERT_NE(engine, nullptr);
    Focusable* entry = playList.AddEntry(server.Url(QStringLiteral("/silent.mp3")));
    ASSERT_EQ(engine->PlayItem(entry), 1);
    ASSERT_TRUE(engine->IsConnectingStream());
    // Forgets whatever starting the item asked of the playlist, so that only calls caused by the
    // button are left.
    playList.ClearCalls();

    // The keyboard's command first, then the click: both skip ahead.
    EXPECT_TRUE(m_pFrame->OnCommand(ID_FRAME_NEXT));
    EXPECT_TRUE(WaitFor([&] { return !playList.Calls().isEmpty(); }));
    EXPECT_EQ(playList.Calls(), QStringList({ "GetNextItem" }));
    // The skip found no next item, as the playlist returns null, so the entry is started again to
    // bring back the connecting state for the click.
    ASSERT_EQ(engine->PlayItem(entry), 1);
    ASSERT_TRUE(engine->IsConnectingStream());
    playList.ClearCalls();
    Click(ID_FRAME_NEXT);
    // Checked without a wait: the click must have asked the playlist by the time it returns, while
    // the command above is given time.
    EXPECT_EQ(playList.Calls(), QStringList({ "GetNextItem" }));
    // Stops the stream while the playlist, its entry and the server still exist; they go at the
    // end of this scope.
    engine->Stop(1);
}

TEST_F(FrameManagerCommandsTest, PlayerButtonsState)
{
    RecordingPlayList playList;
    ASSERT_NE(PlayerEngine::Start(&playList), nullptr);
    CImageButton* play = m_pManager->GetButton(ID_FRAME_PLAY);
    CImageButton* stop = m_pManager->GetButton(ID_FRAME_STOP);

    SetState(PLAYER_BUTTONS_PLAYING);
    EXPECT_TRUE(ButtonsEnabled({ true, true, true, true }));
    // Image 3 is shown while playing and image 0 when paused, so the image tells below whether a
    // state has been applied.
    EXPECT_EQ(play->m_nNormalImage, 3);
    EXPECT_EQ(m_pManager->GetPlayerButtonsState(), PLAYER_BUTTONS_PLAYING);

    // The same state again changes nothing more.
    SetState(PLAYER_BUTTONS_PAUSED);
    EXPECT_EQ(play->m_nNormalImage, 0);
    // Set by hand as a marker: if the repeated state refreshed the buttons, Stop could be enabled
    // again and the check below would fail.
    stop->setEnabled(false);
    SetState(PLAYER_BUTTONS_PAUSED);
    EXPECT_FALSE(stop->isEnabled());

    SetState(PLAYER_BUTTONS_OPENING);
    EXPECT_TRUE(ButtonsEnabled({ false, true, true, true }));
    SetState(PLAYER_BUTTONS_STOPPED);
    EXPECT_TRUE(ButtonsEnabled({ true, false, true, true }));

    // An emptied playlist disables all four; rows back and the last state shown again
    // enable play, next and previous.
    playList.m_nRows = 0;
    // PLAYER_BUTTONS_LAST shows the last state again, here STOPPED, against the present number of
    // rows. It is not skipped as a repeat, so the emptied playlist takes effect although the state
    // is the same.
    for (int state : { PLAYER_BUTTONS_LAST, PLAYER_BUTTONS_STOPPED }) {
        SetState(state);
        EXPECT_TRUE(ButtonsEnabled({ false, false, false, false })) << state;
    }
    playList.m_nRows = 3;
    // With three rows, the remembered STOPPED state enables play, next and previous again and
    // leaves stop disabled.
    SetState(PLAYER_BUTTONS_LAST);
    EXPECT_TRUE(ButtonsEnabled({ true, false, true, true }));
    // What still plays from an empty playlist can be stopped, not started again.
    playList.m_nRows = 0;
    SetState(PLAYER_BUTTONS_PLAYING);
    EXPECT_TRUE(ButtonsEnabled({ false, true, false, false }));
    playList.m_nRows = 3;
    SetState(PLAYER_BUTTONS_STOPPED);
    EXPECT_TRUE(ButtonsEnabled({ true, false, true, true }));

    // From another thread the change is posted to the window.
    std::thread player([] { LumvioFrameManager::SetPlayerButtonsState(PLAYER_BUTTONS_PLAYING); });
    // After the join the other thread's call is known to have returned. The image is still 0,
    // which shows that the call itself did not touch the button; only the event loop run by
    // WaitFor brings it to 3.
    player.join();
    EXPECT_EQ(play->m_nNormalImage, 0);
    EXPECT_TRUE(WaitFor([&] { return play->m_nNormalImage == 3; }));
    EXPECT_TRUE(stop->isEnabled());
}

TEST_F(FrameManagerCommandsTest, PlayImages_SmallerInColumnAndPlayerMode)
{
    SetState(PLAYER_BUTTONS_PLAYING);
    CImageButton* play = m_pManager->GetButton(ID_FRAME_PLAY);
    EXPECT_EQ(play->m_szImage, QSize(40, 40));
    // A different state in between, because PLAYING twice in a row would be ignored as a repeat
    // and the button would keep its 40 pixel image in Player mode.
    SetState(PLAYER_BUTTONS_STOPPED);
    m_pManager->SwitchViewMode(VIEWMODE_PLAYER, 0, 0);
    SetState(PLAYER_BUTTONS_PLAYING);
    EXPECT_EQ(play->m_szImage, QSize(35, 35));
    // The image index stays the same in the smaller set; only the size differs, 35 pixels instead
    // of 40.
    EXPECT_EQ(play->m_nNormalImage, 3);
}

TEST_F(FrameManagerCommandsTest, MainMenu_EntriesInOrder_AlwaysOnTopFollowsTheFlagAndMode)
{
    // Builds the whole expected menu. Only the state of "Always on top" varies, so each comparison
    // also shows that no other entry changed.
    auto entries = [](bool enabled, bool checked) {
        return QList<MenuEntry>({ { ID_MAINMENU_PREFERENCES, "Preferences", true, false },
            { ID_MAINMENU_ALWAYS_ON_TOP, "Always on top", enabled, checked },
            { 0, QString(), true, false },
            { ID_MAINMENU_DOWNLOAD_FOLDER, "Open Base Download Folder", true, false },
            { ID_MAINMENU_EXPORT, "Export Subscriptions", true, false },
            { 0, QString(), true, false }, { ID_MAINMENU_HELP, "Help", true, false },
            { ID_MAINMENU_FEEDBACK, "Send Feedback", true, false },
            { ID_MAINMENU_ABOUT, "About Lumvio", true, false }, { 0, QString(), true, false },
            { ID_MAINMENU_EXIT, "Exit", true, false } });
    };
    EXPECT_EQ(MainMenu(), entries(true, false));

    m_pManager->OnMainMenuCommand(ID_MAINMENU_ALWAYS_ON_TOP);
    EXPECT_TRUE(m_pFrame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a widget when its window flags change, so the frame has to be shown again after the
    // toggle.
    EXPECT_TRUE(m_pFrame->isVisible());
    EXPECT_EQ(MainMenu(), entries(true, true));
    m_pManager->OnMainMenuCommand(ID_MAINMENU_ALWAYS_ON_TOP);
    EXPECT_FALSE(m_pFrame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(MainMenu(), entries(true, false));

    // The desk bar is on top in any case: shown so, and not to be chosen.
    m_pManager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
    // The user's own flag is off at this point, as the check before showed; the tick comes from
    // the mode alone.
    EXPECT_EQ(MainMenu(), entries(false, true));
}

TEST_F(FrameManagerCommandsTest, MainMenuButton_OpensTheMenuRightAlignedBelowIt)
{
    CImageButton* button = m_pManager->GetButton(ID_FRAME_MAIN_MENU);
    // Width and height give the point one past the button's last pixel. QRect::topRight is the
    // last pixel inside, hence the extra 1 below: a menu 100 wide at x = 200 has its right edge at
    // 299, and 299 + 1 = 300 is the button's corner.
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
    QRect shown;
    QList<MenuEntry> entries;
    // Set up before the click, because the menu runs its own event loop inside it. The timer fires
    // in that loop, notes what is shown and closes the menu, which lets the click return.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = popup->geometry();
            entries = Entries(popup);
            popup->close();
        }
    });
    Click(ID_FRAME_MAIN_MENU);
    EXPECT_EQ(shown.topRight() + QPoint(1, 0), corner);
    EXPECT_EQ(entries, MainMenu());

    // A choice comes back to the frame manager as a command, whoever opened the menu.
    auto taker = CommandTaker::Register(RCID_FRAME_MANAGER + 1, { CMD_DLG_PREFERENCES });
    // Stands in for the user's choice and supplies the chosen id. The chooser is static, so
    // TearDown removes it again.
    CLumvioMenu::SetChooser([](CLumvioMenu*) { return ID_MAINMENU_PREFERENCES; });
    m_pManager->ShowMainMenu(10, 10, 0);
    EXPECT_TRUE(WaitFor([&] { return taker->Taken().size() == 1; }));
}

TEST_F(FrameManagerCommandsTest, MainMenuCommands_GoToTheirControllersAndPages)
{
    RecordingHomeTab home;
    auto taker = CommandTaker::Register(
        RCID_FRAME_MANAGER + 1, { CMD_DLG_PREFERENCES, CMD_SUBS_EXPORT_OPML });
    // All six ids must be answered. The checks below allow two commands and one page in total, so
    // the three given as numbers must produce neither.
    for (int id : QList<int> {
             ID_MAINMENU_PREFERENCES, ID_MAINMENU_EXPORT, ID_MAINMENU_HELP, 19202, 19203, 19205 })
        EXPECT_TRUE(m_pFrame->OnCommand(id)) << id;
    const QList<PANELVIEWMESSAGE> taken = taker->Taken();
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].m_nCommand, CMD_DLG_PREFERENCES);
    EXPECT_EQ(taken[1].m_nCommand, CMD_SUBS_EXPORT_OPML);
    ASSERT_EQ(home.m_aRequests.size(), 1);
    EXPECT_EQ(home.m_aRequests[0].m_nCommand, PVM_HELP_PAGE);

    // Exit closes for good, also where closing only minimises.
    m_settings.SetBool(Setting::MinimizeAtClose, 1);
    // The menu's Exit ignores the setting that the close button obeys in the button test above.
    m_pManager->OnMainMenuCommand(ID_MAINMENU_EXIT);
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsDestroyed(); }));
}

TEST_F(FrameManagerCommandsTest, OpenBaseDownloadFolder_OnlyAnExistingFolder)
{
    CatchLinks();
    ScriptedMessageBox boxes(IDOK);
    const QString folder = m_settings.Folder() + QStringLiteral("/Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = m_settings.Folder() + QStringLiteral("/run");
    // Creates an empty file: for this test it matters only that the path exists and is not a
    // folder.
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Empty: nothing to open.
    m_settings.SetString(Setting::DownloadBase, QString());
    m_pManager->OnMainMenuCommand(ID_MAINMENU_DOWNLOAD_FOLDER);
    EXPECT_TRUE(m_links.m_aOpened.isEmpty());
    // An unset folder is passed over in silence, while a path that cannot be opened is reported
    // with a box.
    EXPECT_TRUE(boxes.AskedBoxes().isEmpty());

    m_settings.SetString(Setting::DownloadBase, folder);
    m_pManager->OnMainMenuCommand(ID_MAINMENU_DOWNLOAD_FOLDER);
    ASSERT_EQ(m_links.m_aOpened.size(), 1);
    EXPECT_EQ(m_links.m_aOpened[0], QUrl::fromLocalFile(folder));

    // A file there could be a program: it is never handed to the desktop.
    for (const QString& path : { program, folder + QStringLiteral("/missing") }) {
        m_settings.SetString(Setting::DownloadBase, path);
        m_pManager->OnMainMenuCommand(ID_MAINMENU_DOWNLOAD_FOLDER);
        EXPECT_EQ(m_links.m_aOpened.size(), 1) << path.toStdString();
    }
    EXPECT_EQ(boxes.AskedBoxes().size(), 2);
}

TEST_F(FrameManagerCommandsTest, ToolTips_ByButtonAndSettings)
{
    struct Case {
        int m_nId;
        int m_bMinimizeAtClose;
        int m_bTrayMinimize;
        int m_nTray;
        const char* m_szText;
    };
    // Minimising mentions the tray only when the setting and an available tray come together;
    // either one alone gives the plain text. The transport buttons have no text of their own here.
    const Case cases[] = {
        { ID_FRAME_CLOSE, 0, 0, 0, "Close Lumvio" },
        { ID_FRAME_CLOSE, 1, 0, 0, "Minimize Lumvio" },
        { ID_FRAME_MINIMIZE, 0, 0, 1, "Minimize Lumvio" },
        { ID_FRAME_MINIMIZE, 0, 1, 1, "Minimize Lumvio into the System Tray" },
        // Without a tray to go into, minimising goes to the taskbar.
        { ID_FRAME_MINIMIZE, 0, 1, 0, "Minimize Lumvio" },
        { ID_FRAME_MAIN_MENU, 0, 0, 0, "Adjust Preferences" },
        { ID_FRAME_MAXIMIZE, 0, 0, 0, "Maximize" },
        { ID_FRAME_MODE_DESKBAR, 0, 0, 0, "Switch to Deskbar Mode" },
        { ID_FRAME_MODE_PLAYER, 0, 0, 0, "Switch to Player Mode" },
        { ID_FRAME_MODE_COLUMN, 0, 0, 0, "Switch to Column Mode" },
        { ID_FRAME_MODE_FULL, 0, 0, 0, "Switch to FullView Mode" },
        { ID_FRAME_PLAY, 0, 0, 0, "" },
        { ID_FRAME_STOP, 0, 0, 0, "" },
        { ID_FRAME_NEXT, 0, 0, 0, "" },
        { ID_FRAME_PREVIOUS, 0, 0, 0, "" },
    };
    for (const Case& c : cases) {
        // The settings change between cases with the same window, so the text must be worked out
        // when it is asked for and not kept from creation.
        m_settings.SetBool(Setting::MinimizeAtClose, c.m_bMinimizeAtClose);
        m_settings.SetBool(Setting::MinimizeIntoSystemTray, c.m_bTrayMinimize);
        CMainFrame::SetTrayAvailability(c.m_nTray);
        EXPECT_EQ(m_pManager->GetToolTipText(c.m_nId), QString::fromLatin1(c.m_szText))
            << c.m_nId << " " << c.m_bMinimizeAtClose << c.m_bTrayMinimize << c.m_nTray;
    }
    // Toggled twice, so that the window ends up as it began; in between, the same button offers
    // the way back.
    m_pManager->ToggleMaximize();
    EXPECT_EQ(m_pManager->GetToolTipText(ID_FRAME_MAXIMIZE), QStringLiteral("Restore"));
    m_pManager->ToggleMaximize();

    // The request of the button under the pointer reaches the frame manager.
    CImageButton* button = m_pManager->GetButton(ID_FRAME_MODE_PLAYER);
    // Sent directly to the button, so the test needs neither a real pointer nor the usual hover
    // delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), button->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(button, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Switch to Player Mode"));
    // The tool tip is shared by the application and would otherwise stay up into the next test.
    QToolTip::hideText();
}

#include "FrameManagerCommandsTest.moc"
