/*
 * Runs the main frame inside the test process and checks how a key press becomes an action: the
 * press is turned into a stored code, the code is looked up among the bindings, and the bound
 * action sends a command, changes a setting or reaches a window. Presses go to a child widget of
 * the frame manager, so a key the shortcuts use is missing from that child's record. Bindings are
 * read when the frame is created and again on a panel update, so a stored binding needs one of the
 * two to take effect.
 */
#include "ShellTestSupport.h"
#include "common/RecordingHotKeys.h"

#include "controller/ControllerCommands.h"
#include "controls/RowItem.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IPanel.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "items/BinItem.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"
#include "player/PlayerEngine.h"
#include "player/PlayerInstance.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayListCtrl.h"
#include "shell/CKeyboardShortcutManager.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/IHomeTab.h"
#include "tabs/SubscriptionsTreeListCtrl.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Every GUI command an action can send.
const QList<int> ActionCommands = { CMD_DLG_PREFERENCES, CMD_DLG_NEW_PODCAST_WIZARD,
    CMD_DLG_OPML_WIZARD, CMD_SUBS_SYNCHRONIZE, CMD_SUBS_CLEAR_TRASH, CMD_PLAYLIST_PLAY_LAST_PLAYED,
    CMD_PLAYLIST_PLAY_LAST_DOWNLOADED, CMD_PLAYLIST_PLAY_LAST_RATED, CMD_ITUNES_UPDATE_IPOD };

// A focusable child that records the keys that reach it.
class KeySink : public QWidget {
public:
    explicit KeySink(QWidget* parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    // Qt key values in order of arrival, without their modifiers; a repeated press is appended
    // like a first one.
    QList<int> m_aKeys;

protected:
    // The base handler is not called and the event stays accepted, so a key that gets here ends
    // here and does not climb to the parent widgets.
    void keyPressEvent(QKeyEvent* e) override { m_aKeys.append(e->key()); }
};

// Records the window messages an object is sent.
class MessageRecorder : public QObject {
public:
    // A null object is accepted and leaves the list empty. Qt drops the filter by itself when
    // either object is destroyed, so there is no removal here.
    explicit MessageRecorder(QObject* watched)
    {
        if (watched)
            watched->installEventFilter(this);
    }
    QList<std::pair<unsigned, WPARAM>> m_aMessages;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == ThreadMessageEvent::EventType()) {
            auto* message = static_cast<ThreadMessageEvent*>(e);
            m_aMessages.append({ message->message(), message->wParam() });
            // Returning true ends the delivery: the watched object never acts on the message, so a
            // test sees what was sent without its effects. Other events pass through untouched.
            return true;
        }
        return false;
    }
};

// The Home tab as the frame manager meets it: it counts the pages it is shown.
class CountingHomeTab : public IHomeTab {
public:
    // Puts itself in the place of the current Home tab, so it must be created after the frame,
    // whose own tab would otherwise be the one in use.
    CountingHomeTab() { IHomeTab::SetHomeTab(this); }
    ~CountingHomeTab() override { IHomeTab::SetHomeTab(nullptr); }
    void Navigate(const PANELVIEWMESSAGE*, int) override { ++m_nPages; }
    int m_nPages = 0;
};

// A panel under a fixed id standing for a window the shortcuts reach by its panel id.
class TargetPanel : public QObject, public IPanel {
    Q_OBJECT
public:
    explicit TargetPanel(int id)
    {
        // The id is set before the registration because the shortcuts look the panel up by that
        // id.
        SetIPanelID(id);
        GlobalResourceCtrl::RegisterPanel(this, -1, 0);
    }
    ~TargetPanel() override { GlobalResourceCtrl::DeRegisterPanel(this, -1); }
    QPointer<QObject> GetCWnd() override { return this; }
    void ClearPanel(int full, int) override
    {
        // Only the first argument is kept: ClearPanel(0, ...) leaves the text "clear 0".
        m_aCalls.append(QStringLiteral("clear %1").arg(full));
    }
    Q_INVOKABLE void ToggleExpandAll() { m_aCalls.append(QStringLiteral("toggle")); }
    QStringList m_aCalls;
};

// Each test gets a fresh fixture, with its own settings, hot key recorder and command taker. Tests
// that need a window call CreateFrame themselves, so that they can store bindings before the first
// load.
class KeyboardShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This is static state that outlives the frame, which is why TearDown sets it back to -1
        // for the tests that follow.
        CMainFrame::SetTrayAvailability(0);
        m_settings.SetBool(Setting::DeskbarIntroduced, 1);
        // Registered before any frame exists, so that it is ready for the commands in
        // ActionCommands from the first press on; TakenCommands reads them back.
        m_pTaker = CommandTaker::Register(RCID_FRAME_MANAGER + 1, ActionCommands);
    }
    void TearDown() override
    {
        // The engine works over a panel inside the frame, so its instances are closed and the
        // engine is ended before the frame is destroyed. Tests that never start the engine get
        // null here.
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        m_pFrame.reset();
        CMainFrame::SetTrayAvailability(-1);
    }

    // The frame in Full mode on a tab, with a focused key sink.
    void CreateFrame(int tab = TAB_HOME)
    {
        m_pFrame = std::make_unique<CMainFrame>();
        ASSERT_EQ(m_pFrame->Create(), 0);
        m_pManager = m_pFrame->GetFrameManager();
        m_pFrame->show();
        // Full mode comes before SelectTab because tabs are selected only in that mode; in another
        // mode the requested tab would be ignored.
        m_pManager->SwitchViewMode(VIEWMODE_FULL, 1, 1);
        LumvioFrameManager::SelectTab(tab);
        // Owned by the frame manager as its Qt parent, so it is deleted with the frame and must
        // not be deleted by a test.
        m_pSink = new KeySink(m_pManager);
        m_pSink->setFocus();
    }
    CKeyboardShortcutManager* Shortcuts() const { return m_pManager->GetShortcutManager(); }
    // Binds as the keyboard settings page does, and reloads.
    void Bind(int action, int code)
    {
        Preferences::SetKeyboardShortcut(action, code, 0);
        // Before CreateFrame there is no manager to reload, and the binding is just stored for the
        // first load to find.
        if (m_pManager)
            m_pManager->UpdatePanel();
    }
    // Lists the command numbers in the order they were taken. The list is cumulative: a second
    // press of the same key makes it longer, so tests compare the whole list or its size.
    QList<int> TakenCommands() const
    {
        QList<int> commands;
        for (const PANELVIEWMESSAGE& message : m_pTaker->Taken())
            commands.append(message.m_nCommand);
        return commands;
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        // simulateEvent is used because QTest's keyPress and keyClick have no argument for a
        // repeated press. The event goes to the sink whichever widget has the focus.
        QTest::simulateEvent(m_pSink, true, key, modifiers, QString(), repeat);
    }

    ShellSettings m_settings;
    // Has to exist before the frame, since hot keys are registered while the frame is being
    // created.
    RecordingHotKeys m_hotKeys;
    std::shared_ptr<CommandTaker> m_pTaker;
    std::unique_ptr<CMainFrame> m_pFrame;
    // Borrowed from m_pFrame: null until CreateFrame and valid only as long as the frame lives.
    LumvioFrameManager* m_pManager = nullptr;
    KeySink* m_pSink = nullptr;
};

TEST_F(KeyboardShortcutsTest, FirstRun_WritesTheDefaults_KeepsAStoredBinding)
{
    // Stored before the frame is created, so the first load finds action 100 already bound and
    // must leave it alone while it fills in the others.
    Preferences::SetKeyboardShortcut(100, 2085, 0);
    CreateFrame();
    // A value of -1 means the action has no key.
    const QList<std::pair<int, int>> expected = { { 100, 2085 }, { 101, 2078 }, { 102, 2079 },
        { 103, 1049 }, { 106, 1052 }, { 116, 2083 }, { 121, 1053 }, { 123, 3082 }, { 139, 2049 },
        { 143, 2052 }, { 146, 59 }, { 155, 1070 }, { 108, -1 }, { 168, -1 }, { 127, -1 } };
    for (const auto& [action, code] : expected)
        EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(action), code) << action;
    EXPECT_EQ(Shortcuts()->GetAction(2085), 100);
    // Ctrl+P (2080) would be the default of action 100. As 100 keeps Ctrl+U (2085), nothing is
    // bound to 2080 and the lookup gives 0.
    EXPECT_EQ(Shortcuts()->GetAction(2080), 0);
    EXPECT_EQ(Shortcuts()->GetAction(59), 146);
}

// One key event and the code expected for it. The name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores only.
struct PressCase {
    const char* m_szName;
    Qt::Key m_nKey;
    Qt::KeyboardModifiers m_Modifiers;
    bool m_bRepeat;
    quint32 m_nNativeScanCode;
    int m_nCode;
};

// Needs no frame and no settings, because KeyPressCode is static and works from the event alone.
class KeyPressCodeTest : public ::testing::TestWithParam<PressCase> { };

TEST_P(KeyPressCodeTest, GivesTheStoredCode)
{
    const PressCase& c = GetParam();
    // Built by hand with the constructor that takes native values, since the number row case
    // depends on the native scan code.
    const QKeyEvent event(QEvent::KeyPress, c.m_nKey, c.m_Modifiers, c.m_nNativeScanCode, 0, 0,
        QString(), c.m_bRepeat);
    EXPECT_EQ(CKeyboardShortcutManager::KeyPressCode(&event), c.m_nCode);
}

// With Ctrl or Alt the code is a decimal sum: 2000 for Ctrl, 1000 for Alt, plus the character's
// value. Ctrl+P is 2000 + 80 = 2080, Alt+5 is 1000 + 53 = 1053 and Ctrl+Alt+R is 3000 + 82 = 3082.
// Shift adds nothing. A repeat changes the code of a plain key (F1: 59 + 16384 = 16443) but not
// that of a Ctrl combination. A result of 0 means that the press has no code.
INSTANTIATE_TEST_SUITE_P(Presses, KeyPressCodeTest,
    ::testing::Values(PressCase { "CtrlP", Qt::Key_P, Qt::ControlModifier, false, 0, 2080 },
        PressCase {
            "CtrlShiftP", Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, false, 0, 2080 },
        PressCase { "AltCtrlR", Qt::Key_R, Qt::AltModifier | Qt::ControlModifier, false, 0, 3082 },
        PressCase { "Alt5", Qt::Key_5, Qt::AltModifier, false, 0, 1053 },
        PressCase { "CtrlRepeated", Qt::Key_P, Qt::ControlModifier, true, 0, 2080 },
        // On X11 the number row is known by its key code, whatever the layout prints.
        PressCase {
            "CtrlNumberRowAzerty", Qt::Key_Ampersand, Qt::ControlModifier, false, 10, 2049 },
        PressCase { "F1", Qt::Key_F1, Qt::NoModifier, false, 0, 59 },
        PressCase { "F5", Qt::Key_F5, Qt::NoModifier, false, 0, 63 },
        PressCase { "F11", Qt::Key_F11, Qt::NoModifier, false, 0, 69 },
        PressCase { "F12", Qt::Key_F12, Qt::NoModifier, false, 0, 70 },
        PressCase { "Escape", Qt::Key_Escape, Qt::NoModifier, false, 0, 1 },
        PressCase { "Delete", Qt::Key_Delete, Qt::NoModifier, false, 0, 339 },
        PressCase { "RepeatedF1", Qt::Key_F1, Qt::NoModifier, true, 0, 16443 },
        PressCase { "NumLockHasNone", Qt::Key_NumLock, Qt::NoModifier, false, 0, 0 },
        PressCase {
            "MetaPassesOn", Qt::Key_P, Qt::MetaModifier | Qt::ControlModifier, false, 0, 0 }),
    [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.m_szName; });

// Relies on the default bindings: Ctrl+P for action 100 and F1 for action 146.
TEST_F(KeyboardShortcutsTest, Presses_RunTheirActionsOnce_AndGoNoFurther)
{
    CreateFrame();
    CountingHomeTab home;
    Press(Qt::Key_P, Qt::ControlModifier);
    Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(TakenCommands(), QList<int>({ CMD_DLG_PREFERENCES, CMD_DLG_PREFERENCES }));
    // Held F1: help once; held Ctrl+P: the settings command with every repeat.
    Press(Qt::Key_F1);
    // A repeated F1 has the code 16443, which no action is bound to, so it runs nothing and goes
    // on to the sink.
    Press(Qt::Key_F1, Qt::NoModifier, true);
    Press(Qt::Key_F1, Qt::NoModifier, true);
    EXPECT_EQ(home.m_nPages, 1);
    Press(Qt::Key_P, Qt::ControlModifier, true);
    Press(Qt::Key_P, Qt::ControlModifier, true);
    // Two commands from the first presses and two from the repeats, whose code is still 2080.
    EXPECT_EQ(TakenCommands().size(), 4);
    // The used presses never reached the focused window; the repeats of F1 did.
    EXPECT_EQ(m_pSink->m_aKeys, QList<int>({ Qt::Key_F1, Qt::Key_F1 }));
}

TEST_F(KeyboardShortcutsTest, ActionOpeningADialog_RunsOnce_ThoughTheKeyIsReleasedMeanwhile)
{
    CreateFrame();
    // Ctrl+N's wizard is modal: its loop runs inside the press, and the user's release of
    // the keys (and the wizard's own keys) pass the program before the press ends.
    m_pTaker->m_fOnTake = [this](int) {
        // Pressed from inside the handling of Ctrl+N, so the shortcut manager is entered again
        // before the outer press returns. The plain A has no binding and must reach the sink
        // without disturbing the outer press.
        QTest::simulateEvent(m_pSink, true, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false);
        QTest::simulateEvent(m_pSink, false, Qt::Key_N, Qt::ControlModifier, QString(), false);
    };
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(TakenCommands(), QList<int>({ CMD_DLG_NEW_PODCAST_WIZARD }));
    // The release of N leaves no trace here because the sink records presses only. Ctrl+N itself
    // was used up by its action.
    EXPECT_EQ(m_pSink->m_aKeys, QList<int>({ Qt::Key_A }));
}

TEST_F(KeyboardShortcutsTest, CtrlTabAndF5_GoBeforeAnyBinding)
{
    CreateFrame();
    // Both keys are given a binding on purpose: without one, the test could not tell that the
    // fixed meaning of the key wins over it.
    Bind(100, 2009); // Ctrl+Tab
    Bind(101, 63); // F5
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(m_pManager->GetCurrentTab(), TAB_PLAYER);
    LumvioFrameManager::SelectTab(TAB_HOME);
    // On the Home tab F5 refreshes the page; elsewhere it runs its binding.
    Press(Qt::Key_F5);
    // Action 101 is bound to F5, so an empty list shows that the Home tab took the key first.
    EXPECT_TRUE(TakenCommands().isEmpty());
    LumvioFrameManager::SelectTab(TAB_SUBSCRIPTIONS);
    Press(Qt::Key_F5);
    EXPECT_EQ(TakenCommands(), QList<int>({ CMD_DLG_NEW_PODCAST_WIZARD }));
    EXPECT_TRUE(m_pSink->m_aKeys.isEmpty());
}

TEST_F(KeyboardShortcutsTest, FocusedSubscriptionActions_OnlyOnTheSubscriptionsTab_AlwaysSwallowed)
{
    CreateFrame();
    Bind(128, 2077); // Ctrl+M: "Mark all as played/read"
    MessageRecorder tab(CLumvioTabSwitcher::Instance()->GetTab(TAB_SUBSCRIPTIONS));
    Press(Qt::Key_M, Qt::ControlModifier);
    // On the Home tab the action sends nothing, yet the key is swallowed all the same: the check
    // of the sink at the end covers this press too.
    EXPECT_TRUE(tab.m_aMessages.isEmpty());
    LumvioFrameManager::SelectTab(TAB_SUBSCRIPTIONS);
    m_pSink->setFocus();
    Press(Qt::Key_M, Qt::ControlModifier);
    // The message has arrived by the time Press returns, so no waiting is needed. The assertion
    // also guards the index used next.
    ASSERT_EQ(tab.m_aMessages.size(), 1);
    EXPECT_EQ(tab.m_aMessages[0], std::make_pair(WM_COMMAND, WPARAM(CMD_SUBS_MARK_ALL_READ)));
    EXPECT_TRUE(m_pSink->m_aKeys.isEmpty());
}

TEST_F(KeyboardShortcutsTest, UpdateIPod_PassesTheKeyOnWithoutIPodSupport)
{
    CreateFrame();
    Bind(127, 2085); // Ctrl+U
    // The setting is read at the time of the press, so switching it needs no reload of the
    // bindings.
    m_settings.SetBool(Setting::IPodSupportActive, 0);
    Press(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(m_pSink->m_aKeys, QList<int>({ Qt::Key_U }));
    EXPECT_TRUE(TakenCommands().isEmpty());
    m_settings.SetBool(Setting::IPodSupportActive, 1);
    Press(Qt::Key_U, Qt::ControlModifier);
    // Still the one key from the first press: with the support active the second press is used and
    // does not reach the sink.
    EXPECT_EQ(m_pSink->m_aKeys.size(), 1);
    EXPECT_EQ(TakenCommands(), QList<int>({ CMD_ITUNES_UPDATE_IPOD }));
}

TEST_F(KeyboardShortcutsTest, SharedCode_RunsTheLaterAction_UnboundKeysReachALineEdit)
{
    CreateFrame();
    Bind(101, 2085);
    // 101 is bound first and 100 last, which shows that the order of the action numbers decides
    // and not the order of binding.
    Bind(100, 2085); // 100 loads before 101
    Press(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(TakenCommands(), QList<int>({ CMD_DLG_NEW_PODCAST_WIZARD }));

    auto* edit = new QLineEdit(m_pManager);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ab1"));
    QTest::keyClick(edit, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("ab1"));
    // One command from the press on the sink and one from the press on the line edit: a bound key
    // works as a shortcut even while a text field has the focus, and plain letters and digits are
    // left to the field.
    EXPECT_EQ(TakenCommands().size(), 2);
}

TEST_F(KeyboardShortcutsTest, WithoutFrameManager_NothingRuns)
{
    // No frame is created here, so the manager finds no frame manager to act on and both calls
    // give 0.
    CKeyboardShortcutManager manager;
    EXPECT_EQ(manager.ExecuteShortcut(100), 0);
    EXPECT_EQ(manager.TranslateCode(2080), 0);
    EXPECT_TRUE(TakenCommands().isEmpty());
}

TEST_F(KeyboardShortcutsTest, Actions_CommandsSettingsAndWindows)
{
    CreateFrame();
    for (const auto& [action, command] : QList<std::pair<int, int>> { { 100, CMD_DLG_PREFERENCES },
             { 101, CMD_DLG_NEW_PODCAST_WIZARD }, { 102, CMD_DLG_OPML_WIZARD },
             { 116, CMD_SUBS_SYNCHRONIZE }, { 145, CMD_SUBS_CLEAR_TRASH },
             { 159, CMD_PLAYLIST_PLAY_LAST_PLAYED }, { 161, CMD_PLAYLIST_PLAY_LAST_DOWNLOADED },
             { 162, CMD_PLAYLIST_PLAY_LAST_RATED } }) {
        // ExecuteShortcut gives 1 for an action that ran and 0 for one that did not, as the next
        // loop shows.
        EXPECT_EQ(Shortcuts()->ExecuteShortcut(action), 1) << action;
        EXPECT_EQ(TakenCommands().value(TakenCommands().size() - 1), command) << action;
    }
    for (int action : { 107, 124, 125, 142, 144, 151, 154, 169 })
        EXPECT_EQ(Shortcuts()->ExecuteShortcut(action), 0) << action;

    // Auto-synchronisation off, then on with the question answered Yes.
    Shortcuts()->ExecuteShortcut(117);
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSynch), 0);
    {
        // The scripted answer applies only inside this block. Action 118 asks before it switches
        // the setting on, and after a Yes it also sends the synchronise command.
        ScriptedMessageBox boxes(IDYES);
        Shortcuts()->ExecuteShortcut(118);
    }
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSynch), 1);
    EXPECT_EQ(TakenCommands().last(), CMD_SUBS_SYNCHRONIZE);
    const int autoRemove
        = Preferences::GetCurrentPreferencesBoolValue(Setting::AutoRemovePlayedInPlaylist);
    Shortcuts()->ExecuteShortcut(163);
    // Action 163 toggles the setting, so the check compares with the value read before and does
    // not depend on the default.
    EXPECT_NE(Preferences::GetCurrentPreferencesBoolValue(Setting::AutoRemovePlayedInPlaylist),
        autoRemove);

    // View modes and tabs.
    Shortcuts()->ExecuteShortcut(105);
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_COLUMN);
    // In Column mode this call must leave the tab alone; the same call after the return to Full
    // mode selects Downloads.
    Shortcuts()->ExecuteShortcut(143);
    EXPECT_NE(m_pManager->GetCurrentTab(), TAB_DOWNLOADS) << "tabs are selected only in Full mode";
    Shortcuts()->ExecuteShortcut(106);
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_FULL);
    Shortcuts()->ExecuteShortcut(143);
    EXPECT_EQ(m_pManager->GetCurrentTab(), TAB_DOWNLOADS);

    // Resume and pause all downloads are the Downloads tab's own commands.
    MessageRecorder downloads(CLumvioTabSwitcher::Instance()->GetTab(TAB_DOWNLOADS));
    Shortcuts()->ExecuteShortcut(119);
    Shortcuts()->ExecuteShortcut(120);
    // Compared at once and in order, because these two messages are delivered before
    // ExecuteShortcut returns.
    EXPECT_EQ(downloads.m_aMessages,
        (QList<std::pair<unsigned, WPARAM>> {
            { WM_COMMAND, ID_DOWNLOADS_RESUME_ALL }, { WM_COMMAND, ID_DOWNLOADS_PAUSE_ALL } }));

    // The Today tab, found by its panel id.
    TargetPanel today(1000);
    EXPECT_EQ(Shortcuts()->ExecuteShortcut(149), 1);
    EXPECT_EQ(today.m_aCalls, QStringList { QStringLiteral("clear 0") });

    // Transport keys are the frame's buttons.
    MessageRecorder frame(m_pManager);
    Shortcuts()->ExecuteShortcut(112);
    // The transport message comes through the message queue, so it is waited for. The recorder
    // stops it there and nothing starts to play.
    EXPECT_TRUE(WaitFor([&] {
        return frame.m_aMessages.contains(std::make_pair(unsigned(ID_FRAME_PLAY), WPARAM(0)));
    }));
}

TEST_F(KeyboardShortcutsTest, ExpandAll_TogglesTheSubscriptionsTabsOwnTree)
{
    CreateFrame();
    SubscriptionsTreeListCtrl* tree = SubscriptionsTreeListCtrl::GetSubscriptionsTree();
    ASSERT_NE(tree, nullptr);
    // The shortcut reaches the tree through this id, so the registered panel has to be the tab's
    // own tree.
    EXPECT_EQ(GlobalResourceCtrl::GetPanel(PANELID_SUBSCRIPTIONS_TREE), tree);
    // A folder holding a folder, shown collapsed.
    QList<BinItem*> folders;
    // The parent goes in first: 500 has no parent (-1) and becomes a top row, and 501 names 500
    // and becomes its child. That gives one row with one child.
    for (const auto& [id, parent] : { std::pair { 500, -1 }, std::pair { 501, 500 } }) {
        auto* folder = new BinItem(nullptr, RELATION_TREEITEM);
        folder->SetFullyLoaded(1);
        // The test takes its own reference before the tree sees the item, so that the item is
        // still valid after the tree is cleared; the Release at the end gives it back.
        folder->Reserve();
        folder->SetFocusableID(id);
        folder->SetGUID(QStringLiteral("R%1_G%2").arg(RCID_SUBSCRIPTIONS).arg(id));
        folder->SetParentFocusableID(parent);
        tree->InsertFocusableRow(folder);
        folders.append(folder);
    }
    ASSERT_EQ(tree->m_aRows.size(), 1);
    RowItem* outer = tree->m_aRows.first();
    ASSERT_EQ(outer->m_aChildren.size(), 1);
    EXPECT_FALSE(outer->m_bExpanded);
    EXPECT_EQ(Shortcuts()->ExecuteShortcut(164), 1);
    EXPECT_TRUE(outer->m_bExpanded);
    Shortcuts()->ExecuteShortcut(164);
    EXPECT_FALSE(outer->m_bExpanded);
    // The rows refer to the folders, so the tree is emptied before the references are released.
    tree->ClearPanel(1, 0);
    for (BinItem* folder : folders)
        folder->Release(nullptr);
}

TEST_F(KeyboardShortcutsTest, RestoreLumvio_ShowsTheHiddenWindow)
{
    CreateFrame();
    m_pFrame->hide();
    EXPECT_EQ(Shortcuts()->ExecuteShortcut(CKeyboardShortcutManager::ActionRestoreLumvio), 1);
    EXPECT_TRUE(m_pFrame->isVisible());
    // The same through a hot key's message.
    m_pFrame->hide();
    // A hot key's message carries the action number as its parameter. It is posted and not sent,
    // hence the wait.
    PostWindowMessage(m_pManager, WM_HOTKEY, CKeyboardShortcutManager::ActionRestoreLumvio);
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->isVisible(); }));
}

TEST_F(KeyboardShortcutsTest, HotKeys_RegisteredAtCreation_UnregisteredByClearPanel)
{
    // Ctrl+Alt+U (3000 + 85), stored before the frame exists so that the first load registers it
    // next to Ctrl+Alt+R, the default of action 123.
    Preferences::SetKeyboardShortcut(CKeyboardShortcutManager::ActionUpdateIPod, 3085, 0);
    CreateFrame();
    EXPECT_EQ(m_hotKeys.m_aLog,
        QStringList({ QStringLiteral("register 123 Ctrl+Alt+R"),
            QStringLiteral("register 127 Ctrl+Alt+U") }));
    // Cleared so that the second comparison sees only what ClearPanel does.
    m_hotKeys.m_aLog.clear();
    m_pManager->ClearPanel(1, 1);
    EXPECT_EQ(m_hotKeys.m_aLog,
        QStringList({ QStringLiteral("unregister 123"), QStringLiteral("unregister 127") }));
}

TEST_F(KeyboardShortcutsTest, HotKeys_UnregisteredAfterAReload)
{
    CreateFrame();
    // The keyboard page re-registers a changed hot key itself and then reloads.
    m_hotKeys.RegisterShortcut(CKeyboardShortcutManager::ActionUpdateIPod, 59);
    Bind(CKeyboardShortcutManager::ActionUpdateIPod, 59);
    // A second reload on top of the one in Bind: the manager must still know which hot keys to
    // unregister afterwards.
    m_pManager->UpdatePanel();
    m_hotKeys.m_aLog.clear();
    m_pManager->ClearPanel(1, 1);
    EXPECT_EQ(m_hotKeys.m_aLog,
        QStringList({ QStringLiteral("unregister 123"), QStringLiteral("unregister 127") }));
}

// A WAV file of silence (8 kHz, 16-bit mono) that plays for the seconds given.
bool WriteSilentWav(const QString& path, int seconds)
{
    constexpr quint32 Rate = 8000;
    // Two bytes for each sample: 60 seconds give 8000 * 2 * 60 = 960000 bytes.
    const quint32 bytes = Rate * 2 * quint32(seconds);
    QByteArray wav;
    const auto put32 = [&wav](quint32 value) {
        // WAV numbers are little-endian, so the value is converted before its bytes are copied;
        // the file is then the same on any machine.
        const quint32 little = qToLittleEndian(value);
        wav.append(reinterpret_cast<const char*>(&little), 4);
    };
    const auto put16 = [&wav](quint16 value) {
        const quint16 little = qToLittleEndian(value);
        wav.append(reinterpret_cast<const char*>(&little), 2);
    };
    wav.append("RIFF");
    // The size of all that follows this field: 4 bytes for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    put32(36 + bytes);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(Rate);
    // Bytes per second: 8000 samples of 2 bytes, 16000.
    put32(Rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(bytes);
    // In signed 16-bit PCM a zero sample is silence.
    wav.append(QByteArray(int(bytes), '\0'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

TEST_F(KeyboardShortcutsTest, PlayerKeys_ReachThePlaylistPanelAndThePositionBar)
{
    using namespace PlayListConstants;
    // A GStreamer fakesink needs no sound device, and sync=true makes it keep to the clock.
    // Without that the file would run through at once and the elapsed time would mean nothing.
    PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
    Preferences::SetCurrentPreferencesBoolValue(Setting::PlayFirstAddedInPlaylist, 0);
    CreateFrame();
    // The Player tab starts the engine over its panel once the window's messages run.
    ASSERT_TRUE(WaitFor([] { return PlayerEngine::GetEngine() != nullptr; }));
    PlayerEngine* engine = PlayerEngine::GetEngine();
    PlayListCtrl* panel = PlayListCtrl::GetPlayListCtrl();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(engine->GetPlayListCtrl(), panel);
    ASSERT_NE(qobject_cast<LumvioPositionSeekerWnd*>(m_pManager->GetPositionBar()), nullptr);

    // Hide Info, and into the theatre and back.
    const int hidden = Preferences::GetCurrentPreferencesBoolValue(Setting::HidePlayingInfo);
    EXPECT_EQ(Shortcuts()->ExecuteShortcut(150), 1);
    EXPECT_NE(Preferences::GetCurrentPreferencesBoolValue(Setting::HidePlayingInfo), hidden);
    Shortcuts()->ExecuteShortcut(121);
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_THEATER);
    Shortcuts()->ExecuteShortcut(121);
    EXPECT_EQ(m_pManager->GetViewMode(), VIEWMODE_FULL);

    // A row that plays: the steps seek ten seconds forward, then back.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("silence.wav"));
    ASSERT_TRUE(WriteSilentWav(path, 60));
    auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    entry->SetFullyLoaded(1);
    entry->Reserve();
    entry->SetValueStr(ENTRY_TITLE, QStringLiteral("Silence"), 1);
    entry->SetValueStr(ENTRY_PATH, path, 1);
    entry->ReSetFocusableStatus(ENTRY_STATUS_PLAY, 0);
    PANELVIEWMESSAGE added;
    added.m_pFocusable = entry;
    // The message lives on the stack; the row is there when the call returns, as the next check
    // shows.
    panel->SendPanelMessage(PVNM_ITEM_ADDED, PVNK_ADDED, LPARAM(&added));
    ASSERT_EQ(panel->GetRowCount(), 1);
    // Minutes and seconds are read separately and joined: 1 minute 5 seconds gives 65.
    const auto elapsed
        = [panel] { return panel->GetElapsedMinutes() * 60 + panel->GetElapsedSeconds(); };
    auto* bar = qobject_cast<LumvioPositionSeekerWnd*>(m_pManager->GetPositionBar());
    // The steps need a running player with a known duration, and the position bar must have moved,
    // before a seek can be judged.
    ASSERT_TRUE(WaitFor(
        [&] {
            return engine->IsPlaying() && panel->GetCurrentDuration() >= 1
                && bar->GetPosition() > 0;
        },
        60000));
    // The forward step has to start below ten seconds to show a change: from 2 seconds it leads to
    // about 12, and the step back to about 2 again. The file's 60 seconds leave room for both.
    ASSERT_LT(elapsed(), 10);
    EXPECT_EQ(Shortcuts()->ExecuteShortcut(152), 1);
    EXPECT_TRUE(WaitFor([&] { return elapsed() >= 10; }, 30000)) << elapsed();
    EXPECT_EQ(Shortcuts()->ExecuteShortcut(153), 1);
    EXPECT_TRUE(WaitFor([&] { return elapsed() < 10; }, 30000)) << elapsed();

    // Clear Playlist empties the panel and stops what played.
    EXPECT_EQ(Shortcuts()->ExecuteShortcut(115), 1);
    EXPECT_EQ(panel->GetRowCount(), 0);
    // The rows are gone at once, but the player stops later, so this part is waited for.
    EXPECT_TRUE(WaitFor([&] { return !engine->IsPlaying(); }, 30000));
    engine->CloseAllInstances();
    // Instances end in their own time. They must be gone before the sink setting is changed and
    // the entry's last reference here is released.
    EXPECT_TRUE(WaitFor([&] { return engine->GetInstanceCount() == 0; }, 30000));
    PlayerInstance::SetAudioSinkDescription(QString());
    entry->Release(nullptr);
}

} // namespace

#include "KeyboardShortcutsTest.moc"
