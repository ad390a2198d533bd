/*
 * Turns key presses into shortcut codes, looks up the numbered action bound to each code and
 * carries that action out. The constructor writes missing defaults to the settings and then loads
 * them into two hashes, one from code to action and one from action to code. At run time the
 * application event filter passes a press to TranslateKey, which computes its code; TranslateCode
 * checks two built-in codes and then the hash, and ExecuteShortcut tries the command tables before
 * the window actions. A nonzero result travels back the same way and makes the filter swallow the
 * press.
 */
#include "shell/CKeyboardShortcutManager.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "home/CLumvioHomeTab.h"
#include "home/HomePageConstants.h"
#include "platform/GlobalHotKeys.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/PlayListCtrl.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioDownloadsTab.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "utilities/KeyboardShortcutCode.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Pairs an action with a number whose meaning depends on the table: a shortcut code in
// DefaultBindings, a command id in the two command tables. Sharing one type lets LookUp search all
// three.
struct DefaultBinding {
    int m_nAction;
    int m_nCode;
};

// The bindings a first run starts with; every other action starts without a key.
constexpr DefaultBinding DefaultBindings[] = {
    { 100, 2080 }, // Ctrl+P, "Open Preferences"
    { 101, 2078 }, // Ctrl+N, "Add Podcast"
    { 102, 2079 }, // Ctrl+O, "Add Podcast via OPML"
    { 103, 1049 }, // Alt+1 .. Alt+4: the four view modes
    { 104, 1050 }, { 105, 1051 }, { 106, 1052 }, { 116, 2083 }, // Ctrl+S, "Synchronize All Feeds"
    { 121, 1053 }, // Alt+5, the video theatre
    { 123, 3082 }, // Ctrl+Alt+R, "Restore Lumvio"
    { 139, 2049 }, // Ctrl+1 .. Ctrl+4: the four Full-mode tabs
    { 140, 2050 }, { 141, 2051 }, { 143, 2052 }, { 146, 59 }, // F1, "Open Lumvio Help"
    { 155, 1070 }, // Alt+F, "Send Feedback"
};

// Actions of the focused subscription and the subscriptions tab's command for each.
constexpr DefaultBinding FocusedSubscriptionCommands[] = {
    { 126, CMD_SUBS_RUN_SWEEPER },
    { 128, CMD_SUBS_MARK_ALL_READ },
    { 129, CMD_SUBS_MARK_ALL_UNREAD },
    { 130, CMD_SUBS_DOWNLOAD },
    { 131, CMD_SUBS_ADD_TO_DOWNLOAD_LIST },
    { 132, CMD_PLAYLIST_PLAY_ALL_IN_BIN },
    { 133, CMD_PLAYLIST_ADD },
    { 134, CMD_SUBS_DELETE_RECORDS },
    { 135, CMD_SUBS_DELETE_READ },
    { 136, CMD_SUBS_EXPORT_DOWNLOADED },
    { 137, CMD_PLAYLIST_PLAY_DOWNLOADED_IN_BIN },
    { 138, CMD_PLAYLIST_ADD_DOWNLOADED_IN_BIN },
    { 160, CMD_SUBS_DELETE_ALL_BUT_NEWEST },
    { 165, CMD_PLAYLIST_PLAY_NEW_IN_BIN },
    { 166, CMD_PLAYLIST_ADD_NEW },
    { 167, CMD_SUBS_DOWNLOAD_NEW },
    { 168, CMD_SUBS_ADD_NEW_TO_DOWNLOAD_LIST },
};

// Actions that hand one GUI command to the controllers.
constexpr DefaultBinding CommandActions[] = {
    { 100, CMD_DLG_PREFERENCES },
    { 101, CMD_DLG_NEW_PODCAST_WIZARD },
    { 102, CMD_DLG_OPML_WIZARD },
    { 116, CMD_SUBS_SYNCHRONIZE },
    { 145, CMD_SUBS_CLEAR_TRASH },
    { 146, CMD_FRAME_SHOW_HELP },
    { 147, CMD_FRAME_SHOW_DIRECTORY },
    { 148, CMD_FRAME_SHOW_DIRECTORY_AGAIN },
    { 159, CMD_PLAYLIST_PLAY_LAST_PLAYED },
    { 161, CMD_PLAYLIST_PLAY_LAST_DOWNLOADED },
    { 162, CMD_PLAYLIST_PLAY_LAST_RATED },
};

// Returns the number of the first entry for the action. Zero means not found, so a table must not
// hold 0 as a real value; callers test the result as a condition.
int LookUp(const DefaultBinding* begin, const DefaultBinding* end, int action)
{
    const auto* found = std::find_if(
        begin, end, [action](const DefaultBinding& entry) { return entry.m_nAction == action; });
    return found == end ? 0 : found->m_nCode;
}

// Actions, their mode and the tab index they ask for.
constexpr int ActionViewModes[]
    = { VIEWMODE_DESKBAR, VIEWMODE_PLAYER, VIEWMODE_COLUMN, VIEWMODE_FULL }; // 103-106
constexpr int VolumeStep = 10;
constexpr int SeekStepSeconds = 10;
// The Today tab's panel id.
constexpr int PANELID_TODAY_TAB = 1000;

// Keyboard scan codes (PC set 1) of keys by their Qt key; extended keys carry 0x100.
struct ScanCode {
    Qt::Key m_nKey;
    int m_nScanCode;
};
// Keeps apart keys that share their low byte: the separate Home key is 0x147, the keypad's is
// 0x47, so each can carry its own shortcut.
constexpr int Extended = 0x100;
// Keys outside the keypad. Tab and Backtab share code 15 because Qt reports Shift+Tab as
// Key_Backtab, and Shift must not change the code.
constexpr ScanCode MainScanCodes[] = {
    { Qt::Key_Escape, 1 },
    { Qt::Key_1, 2 },
    { Qt::Key_2, 3 },
    { Qt::Key_3, 4 },
    { Qt::Key_4, 5 },
    { Qt::Key_5, 6 },
    { Qt::Key_6, 7 },
    { Qt::Key_7, 8 },
    { Qt::Key_8, 9 },
    { Qt::Key_9, 10 },
    { Qt::Key_0, 11 },
    { Qt::Key_Minus, 12 },
    { Qt::Key_Equal, 13 },
    { Qt::Key_Backspace, 14 },
    { Qt::Key_Tab, 15 },
    { Qt::Key_Backtab, 15 },
    { Qt::Key_Q, 16 },
    { Qt::Key_W, 17 },
    { Qt::Key_E, 18 },
    { Qt::Key_R, 19 },
    { Qt::Key_T, 20 },
    { Qt::Key_Y, 21 },
    { Qt::Key_U, 22 },
    { Qt::Key_I, 23 },
    { Qt::Key_O, 24 },
    { Qt::Key_P, 25 },
    { Qt::Key_BracketLeft, 26 },
    { Qt::Key_BracketRight, 27 },
    { Qt::Key_Return, 28 },
    { Qt::Key_A, 30 },
    { Qt::Key_S, 31 },
    { Qt::Key_D, 32 },
    { Qt::Key_F, 33 },
    { Qt::Key_G, 34 },
    { Qt::Key_H, 35 },
    { Qt::Key_J, 36 },
    { Qt::Key_K, 37 },
    { Qt::Key_L, 38 },
    { Qt::Key_Semicolon, 39 },
    { Qt::Key_Apostrophe, 40 },
    { Qt::Key_QuoteLeft, 41 },
    { Qt::Key_Backslash, 43 },
    { Qt::Key_Z, 44 },
    { Qt::Key_X, 45 },
    { Qt::Key_C, 46 },
    { Qt::Key_V, 47 },
    { Qt::Key_B, 48 },
    { Qt::Key_N, 49 },
    { Qt::Key_M, 50 },
    { Qt::Key_Comma, 51 },
    { Qt::Key_Period, 52 },
    { Qt::Key_Slash, 53 },
    { Qt::Key_Space, 57 },
    { Qt::Key_CapsLock, 58 },
    { Qt::Key_Pause, Extended + 0x45 },
    { Qt::Key_Print, Extended + 0x37 },
    { Qt::Key_Home, Extended + 0x47 },
    { Qt::Key_Up, Extended + 0x48 },
    { Qt::Key_PageUp, Extended + 0x49 },
    { Qt::Key_Left, Extended + 0x4B },
    { Qt::Key_Right, Extended + 0x4D },
    { Qt::Key_End, Extended + 0x4F },
    { Qt::Key_Down, Extended + 0x50 },
    { Qt::Key_PageDown, Extended + 0x51 },
    { Qt::Key_Insert, Extended + 0x52 },
    { Qt::Key_Delete, Extended + 0x53 },
    { Qt::Key_Menu, Extended + 0x5D },
};
// Searched only for presses that carry KeypadModifier. The digit keys appear twice, because Qt
// reports the digit or the navigation key depending on Num Lock; both lead to one code, so 7 and
// Home each give 0x47.
constexpr ScanCode KeypadScanCodes[] = {
    { Qt::Key_Asterisk, 0x37 },
    { Qt::Key_7, 0x47 },
    { Qt::Key_Home, 0x47 },
    { Qt::Key_8, 0x48 },
    { Qt::Key_Up, 0x48 },
    { Qt::Key_9, 0x49 },
    { Qt::Key_PageUp, 0x49 },
    { Qt::Key_Minus, 0x4A },
    { Qt::Key_4, 0x4B },
    { Qt::Key_Left, 0x4B },
    { Qt::Key_5, 0x4C },
    { Qt::Key_Clear, 0x4C },
    { Qt::Key_6, 0x4D },
    { Qt::Key_Right, 0x4D },
    { Qt::Key_Plus, 0x4E },
    { Qt::Key_1, 0x4F },
    { Qt::Key_End, 0x4F },
    { Qt::Key_2, 0x50 },
    { Qt::Key_Down, 0x50 },
    { Qt::Key_3, 0x51 },
    { Qt::Key_PageDown, 0x51 },
    { Qt::Key_0, 0x52 },
    { Qt::Key_Insert, 0x52 },
    { Qt::Key_Period, 0x53 },
    { Qt::Key_Delete, 0x53 },
    { Qt::Key_Enter, Extended + 0x1C },
    { Qt::Key_Slash, Extended + 0x35 },
};
constexpr int FirstFunctionScanCode = 59; // F1; F1-F10 run on to 68
constexpr int FunctionKeysInRow = 10;
// F11 and F12 take the codes after F10, as the keyboard settings page stores them (so
// Num Lock and Scroll Lock, whose scan codes these are, have none).
constexpr int F11Code = 69;
constexpr int F12Code = 70;
// Lies above every scan code in the tables (the highest is 0x15D), so a held key's repeats get a
// code of their own: F5 gives 63, its repeats 63 + 16384 = 16447.
constexpr int RepeatFlag = 0x4000;
// X key codes are the kernel's input codes plus 8; the kernel's codes of the number row
// (2-11) are its set-1 scan codes.
constexpr quint32 XKeyCodeOffset = 8;
constexpr quint32 FirstNumberRowInputCode = 2;
constexpr quint32 LastNumberRowInputCode = 11;

int FindScanCode(const ScanCode* begin, const ScanCode* end, int key)
{
    const auto* found
        = std::find_if(begin, end, [key](const ScanCode& entry) { return entry.m_nKey == key; });
    return found == end ? 0 : found->m_nScanCode;
}

// The virtual-key code of the number row's keys whatever the layout puts on them; 0 for
// other keys or where the platform gives no scan code.
int NumberRowVirtualKey(const QKeyEvent* event)
{
    const quint32 native = event->nativeScanCode();
    // Testing the range first keeps the unsigned subtraction below from wrapping. A native code of
    // 0 also ends here.
    if (native < XKeyCodeOffset + FirstNumberRowInputCode
        || native > XKeyCodeOffset + LastNumberRowInputCode)
        return 0;
    const quint32 input = native - XKeyCodeOffset;
    // The row runs from 1 to 9 and then 0, so its last key needs a case of its own: native 10
    // becomes input 2 and '1', native 18 becomes 10 and '9', native 19 becomes 11 and '0'.
    return input == LastNumberRowInputCode ? '0' : int('1' + input - FirstNumberRowInputCode);
}

// The code of a press without Ctrl, Alt or Meta; 0 when no table knows the key. The keypad test
// comes before the main table because some keys are in both with different codes: the keypad's 7
// gives 0x47, the number row's 7 gives 8.
int PlainScanCode(const QKeyEvent* event)
{
    const int key = event->key();
    // Relies on Qt numbering F1 to F10 consecutively: F5 is 59 + 4 = 63, the value of CodeRefresh.
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeysInRow)
        return FirstFunctionScanCode + (key - Qt::Key_F1);
    if (key == Qt::Key_F11)
        return F11Code;
    if (key == Qt::Key_F12)
        return F12Code;
    if (event->modifiers().testFlag(Qt::KeypadModifier))
        return FindScanCode(std::begin(KeypadScanCodes), std::end(KeypadScanCodes), key);
    // Turns the digit back into its scan code by key position, so Shift or a layout with other
    // characters on the row changes nothing: '1' gives 2, '9' gives 10 and '0' gives 11.
    if (const int digit = NumberRowVirtualKey(event))
        return digit == '0' ? 11 : digit - '0' + 1;
    return FindScanCode(std::begin(MainScanCodes), std::end(MainScanCodes), key);
}

// Null while no tab switcher exists, so callers check the result before using it.
QWidget* Tab(int index)
{
    CLumvioTabSwitcher* switcher = CLumvioTabSwitcher::Instance();
    return switcher ? switcher->GetTab(index) : nullptr;
}

// Runs a window's operation that only its own class knows, when that window exists and
// offers it; absent either, nothing happens.
void Invoke(QObject* window, const char* method)
{
    // The method is found by name at run time, so it has to be a slot or Q_INVOKABLE, and renaming
    // it is not caught when compiling. The direct connection runs it before this function returns.
    if (window)
        QMetaObject::invokeMethod(window, method, Qt::DirectConnection);
}

// The current tab counts only in Full mode; in another view mode no tab matches, whatever index
// the frame manager reports.
bool IsFullModeTab(LumvioFrameManager* frameManager, int tab)
{
    return frameManager->GetViewMode() == VIEWMODE_FULL && frameManager->GetCurrentTab() == tab;
}

} // namespace

// The defaults go into the settings first because LoadShortcuts reads nothing else; the other way
// round, a first run would have no keys until the next load. Hot keys wait for a separate
// RegisterHotKeys call.
CKeyboardShortcutManager::CKeyboardShortcutManager()
{
    WriteDefaults();
    LoadShortcuts();
}

// Built once, on the first call. The order decides which action keeps a shared code, since
// LoadShortcuts lets the later one win. It is not purely numeric: 121 comes after 126 to 138, so
// it beats 130 on the same code but loses to 139. Numbers left out, such as 107 or 142, get
// neither a default nor a key, so a new action has to be added here as well as to a command table
// or RunWindowAction.
const QList<int>& CKeyboardShortcutManager::LoadingOrder()
{
    static const QList<int> order = [] {
        QList<int> actions;
        auto range = [&actions](int first, int last) {
            for (int action = first; action <= last; ++action)
                actions.append(action);
        };
        range(100, 106);
        range(108, 120);
        range(122, 123);
        range(126, 138);
        actions.append(121);
        range(139, 141);
        actions.append(143);
        range(145, 150);
        range(152, 153);
        range(155, 168);
        return actions;
    }();
    return order;
}

void CKeyboardShortcutManager::WriteDefaults()
{
    // The loading order without "Update iPod", which never gets a default.
    for (int action : LoadingOrder()) {
        // Any stored value other than None is kept, so a key the user chose survives. Action 100
        // stored as None gets 2080 again.
        if (action == ActionUpdateIPod
            || Preferences::GetKeyboardShortcut_wCommandID(action) != KeyboardShortcutCode::None)
            continue;
        // LookUp gives 0 for an action without a default, such as 108, and that is written as None
        // rather than as 0.
        const int code = LookUp(std::begin(DefaultBindings), std::end(DefaultBindings), action);
        Preferences::SetKeyboardShortcut(action, code ? code : KeyboardShortcutCode::None, 1);
    }
}

// Refills both maps and can be called again after the settings change. Only the key map has to be
// cleared, since old codes would linger in it as working keys; in the action map each entry is
// overwritten, because the list of actions stays the same.
void CKeyboardShortcutManager::LoadShortcuts()
{
    m_mKeyMap.clear();
    for (int action : LoadingOrder()) {
        const int code = Preferences::GetKeyboardShortcut_wCommandID(action);
        // insert replaces an earlier entry: if 103 and 139 both hold 2049, the key runs 139. The
        // action map still records 2049 for both, so GetCode reports it for either.
        m_mKeyMap.insert(code, action);
        m_mActionMap.insert(action, code);
    }
    // Unbound actions share -1, which no key produces; 0 is a binding without a key.
    m_mKeyMap.remove(0);
}

// Works from the loaded codes, not from the settings, so changed bindings need LoadShortcuts
// first. The action number doubles as the hot key's id, which UnregisterHotKeys passes back.
void CKeyboardShortcutManager::RegisterHotKeys()
{
    GlobalHotKeys* hotKeys = GlobalHotKeys::Get();
    for (int action : { int(ActionRestoreLumvio), int(ActionUpdateIPod) }) {
        const int code = GetCode(action);
        // Skips both forms of having no key, -1 and 0. With the defaults, action 123 registers
        // 3082 and action 127 registers nothing.
        if (code > 0)
            hotKeys->RegisterShortcut(action, code);
    }
}

void CKeyboardShortcutManager::UnregisterHotKeys()
{
    // The settings page may have registered either after this manager did: both go,
    // and the registrar ignores an id it does not hold.
    GlobalHotKeys* hotKeys = GlobalHotKeys::Get();
    for (int action : { int(ActionRestoreLumvio), int(ActionUpdateIPod) })
        hotKeys->UnregisterHotKey(action);
}

// Two kinds of number share the result without meeting: plain scan codes end at 0x15D (349) and
// their repeats start above 0x4000 (16384), while combinations lie between, from 1000 to a little
// over 3000. One hash can therefore hold both kinds.
int CKeyboardShortcutManager::KeyPressCode(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers.testFlag(Qt::MetaModifier))
        return 0;
    const bool bAlt = modifiers.testFlag(Qt::AltModifier);
    const bool bCtrl = modifiers.testFlag(Qt::ControlModifier);
    if (bAlt || bCtrl) {
        // The number row goes by key position, so Ctrl with its first key is 2049 even where the
        // layout puts another character there. Other keys go by their Qt key.
        int virtualKey = NumberRowVirtualKey(event);
        if (!virtualKey)
            virtualKey = KeyboardShortcutCode::VirtualKeyFromQtKey(
                Qt::Key(event->key()), modifiers.testFlag(Qt::KeypadModifier));
        if (!virtualKey)
            return 0;
        const int modifier = bAlt && bCtrl ? KeyboardShortcutCode::ModControlAlt
            : bAlt                         ? KeyboardShortcutCode::ModAlt
                                           : KeyboardShortcutCode::ModControl;
        // Ctrl+Alt+R gives 3 * 1000 + 82 = 3082. No repeat flag is added, so holding a combination
        // runs its action again with each repeat.
        return modifier * KeyboardShortcutCode::ModifierFactor + virtualKey;
    }
    const int scanCode = PlainScanCode(event);
    if (!scanCode)
        return 0;
    return event->isAutoRepeat() ? scanCode + RepeatFlag : scanCode;
}

int CKeyboardShortcutManager::TranslateKey(const QKeyEvent* event)
{
    // A press without a code is never looked up and stays available to the rest of the program.
    const int code = KeyPressCode(event);
    return code ? TranslateCode(code) : 0;
}

int CKeyboardShortcutManager::TranslateCode(int code)
{
    LumvioFrameManager* frameManager = LumvioFrameManager::GetFrameManager();
    // Tested before the map, so an action bound to Ctrl+Tab does not run while a frame manager
    // exists.
    if (code == CodeNextTab && frameManager) {
        frameManager->ShowNextTab();
        return 1;
    }
    // F5 is built in only while the Home tab shows in Full mode; elsewhere it falls through to the
    // map and can run a bound action. A held F5 arrives as 16447 and does not refresh again.
    if (code == CodeRefresh && frameManager && IsFullModeTab(frameManager, TAB_HOME)) {
        if (CLumvioHomeTab* home = CLumvioHomeTab::GetHomeTab())
            home->Refresh();
        return 1;
    }
    const auto found = m_mKeyMap.constFind(code);
    return found == m_mKeyMap.cend() ? 0 : ExecuteShortcut(found.value());
}

int CKeyboardShortcutManager::FocusedSubscriptionCommand(int action)
{
    return LookUp(
        std::begin(FocusedSubscriptionCommands), std::end(FocusedSubscriptionCommands), action);
}

int CKeyboardShortcutManager::ActionCommand(int action)
{
    return LookUp(std::begin(CommandActions), std::end(CommandActions), action);
}

// The message lives on this stack frame, so its address is valid only during the call.
void CKeyboardShortcutManager::SendCommand(int command)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

// Looks for the action in the GUI command table, then in the subscription table, then in
// RunWindowAction's switch. No action is in more than one of them, so their order changes no
// result. Without a frame manager the answer is 0 and the key passes on.
int CKeyboardShortcutManager::ExecuteShortcut(int action)
{
    LumvioFrameManager* frameManager = LumvioFrameManager::GetFrameManager();
    if (!frameManager)
        return 0;
    if (const int command = ActionCommand(action)) {
        SendCommand(command);
        return 1;
    }
    if (const int command = FocusedSubscriptionCommand(action)) {
        // The tab runs it as its own toolbar's command, on the focused subscription.
        if (IsFullModeTab(frameManager, TAB_SUBSCRIPTIONS))
            if (QWidget* tab = Tab(TAB_SUBSCRIPTIONS))
                SendWindowMessage(tab, WM_COMMAND, WPARAM(command));
        // The key is used up even when another tab is showing; it then does nothing instead of
        // reaching the focused widget.
        return 1;
    }
    return RunWindowAction(frameManager, action);
}

// Carries out the actions the tables do not cover. The result tells the key filter whether to
// swallow the press, not whether anything changed: a missing engine, playlist or tab still gives
// 1. Zero comes back only for an unknown action and for the iPod update while its support is off.
int CKeyboardShortcutManager::RunWindowAction(LumvioFrameManager* frameManager, int action)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    switch (action) {
    case 103:
    case 104:
    case 105:
    case 106:
        // The array follows the action numbers, so 105 takes index 2, VIEWMODE_COLUMN. Reordering
        // it would move the keys to other modes.
        LumvioFrameManager::SwitchViewMode(ActionViewModes[action - 103], 0, 1);
        return 1;
    case 108:
    case 109:
        if (engine && frameManager->GetVolumeBar()) {
            const int step = action == 108 ? VolumeStep : -VolumeStep;
            // The clamp holds the volume within 0 to 100: from 95 a step up gives 100, from 5 a
            // step down gives 0.
            engine->SetVolume(std::clamp(engine->GetVolume() + step, 0, 100), 0);
        }
        return 1;
    case 110:
        PostWindowMessage(frameManager, ID_FRAME_NEXT);
        return 1;
    case 111:
        PostWindowMessage(frameManager, ID_FRAME_PREVIOUS);
        return 1;
    case 112:
        PostWindowMessage(frameManager, ID_FRAME_PLAY);
        return 1;
    case 113:
        PostWindowMessage(frameManager, ID_FRAME_STOP);
        return 1;
    case 114:
        if (engine)
            engine->ToggleMute();
        return 1;
    case 115:
        if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
            playList->ClearPlaylist();
        return 1;
    case 117:
        Preferences::SetCurrentPreferencesBoolValue(Setting::AutoSynch, 0);
        return 1;
    case 118:
        // Written before the question, so answering No still leaves automatic synchronizing on;
        // Yes also starts a run at once.
        Preferences::SetCurrentPreferencesBoolValue(Setting::AutoSynch, 1);
        if (LumMessageBox(QStringLiteral("Would you like to synchronize all podcasts right now?"),
                QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING)
            == IDYES)
            SendCommand(CMD_SUBS_SYNCHRONIZE);
        return 1;
    case 119:
    case 120:
        // The Downloads tab's own "Resume All" and "Pause All", as the tray sends them.
        if (QWidget* downloads = Tab(TAB_DOWNLOADS))
            SendWindowMessage(downloads, WM_COMMAND,
                action == 119 ? ID_DOWNLOADS_RESUME_ALL : ID_DOWNLOADS_PAUSE_ALL);
        return 1;
    case 121:
        if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
            playList->ToggleTheaterMode();
        return 1;
    case 122:
        frameManager->OnMainMenuCommand(ID_MAINMENU_DOWNLOAD_FOLDER);
        return 1;
    case ActionRestoreLumvio:
        SendWindowMessage(frameManager->window(), WM_RESTORE_MAINWINDOW, 0, 0);
        return 1;
    case ActionUpdateIPod:
        // Returning 0 lets the press travel on to the focused widget, as if the action had no key.
        if (!Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
            return 0;
        SendCommand(CMD_ITUNES_UPDATE_IPOD);
        return 1;
    case 139:
    case 140:
    case 141:
    case 143:
        // Actions 139 to 141 become tab indexes 0 to 2. Action 143 breaks the sequence, since the
        // subtraction would give 4, and is mapped by name.
        LumvioFrameManager::SelectTab(action == 143 ? TAB_DOWNLOADS : action - 139);
        return 1;
    case 149:
        if (IIPanel* today = GlobalResourceCtrl::GetPanel(PANELID_TODAY_TAB))
            today->ClearPanel(0, 0);
        return 1;
    case 150:
        if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
            playList->ToggleInfoArea();
        return 1;
    case 152:
        // The cast gives null for a missing bar or one of another class, and the position then
        // stays as it is.
        if (auto* bar = qobject_cast<LumvioPositionSeekerWnd*>(frameManager->GetPositionBar()))
            bar->StepForward(SeekStepSeconds);
        return 1;
    case 153:
        if (auto* bar = qobject_cast<LumvioPositionSeekerWnd*>(frameManager->GetPositionBar()))
            bar->StepBackward(SeekStepSeconds);
        return 1;
    case 155:
        frameManager->OnMainMenuCommand(ID_MAINMENU_FEEDBACK);
        return 1;
    case 156:
    case 157:
        // The selection moves only while its tab is showing in Full mode; otherwise the press is
        // used up without effect.
        if (IsFullModeTab(frameManager, TAB_DOWNLOADS)) {
            if (auto* downloads = qobject_cast<CLumvioDownloadsTab*>(Tab(TAB_DOWNLOADS)))
                action == 156 ? downloads->MoveSelectedUp() : downloads->MoveSelectedDown();
        }
        return 1;
    case 158:
        return 1;
    case 163: {
        // Reads the setting and writes back its opposite, so each press flips it.
        const int autoRemove
            = Preferences::GetCurrentPreferencesBoolValue(Setting::AutoRemovePlayedInPlaylist);
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::AutoRemovePlayedInPlaylist, autoRemove ? 0 : 1);
        return 1;
    }
    case 164:
        if (IIPanel* tree = GlobalResourceCtrl::GetPanel(PANELID_SUBSCRIPTIONS_TREE))
            Invoke(tree->GetCWnd(), "ToggleExpandAll");
        return 1;
    default:
        return 0;
    }
}

// The manager is borrowed: the hook never deletes it, and it must stay alive as long as key events
// can arrive. The application object has to exist by now, or no filter is installed and no key is
// offered.
KeyboardShortcutHook::KeyboardShortcutHook(CKeyboardShortcutManager* manager)
    : m_pManager(manager)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

KeyboardShortcutHook::~KeyboardShortcutHook()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

// Describes a press by value, so that a shortcut override and the key press after it, two separate
// events, can be recognised as one press. The repeat mark tells a held key's repeats from its
// first press.
KeyboardShortcutHook::Press KeyboardShortcutHook::PressOf(const QKeyEvent* event)
{
    return { event->key(), int(event->modifiers()), event->isAutoRepeat() };
}

// Returning true stops Qt from delivering the event. Traced for Ctrl+P: the override is offered,
// code 2080 runs action 100 and the verdict is stored as true; the key press that follows equals
// the stored press and is swallowed without a second run; the release clears the marks for the
// next press.
bool KeyboardShortcutHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
        m_bOverridePending = false;
        // A later event can be created at the same address. Left in place, the old pointer could
        // make a new press of the same key look already offered.
        m_pOfferedKeyPress = nullptr;
        return QObject::eventFilter(watched, event);
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Press press = PressOf(key);

    if (type == QEvent::ShortcutOverride) {
        // The same override travelling on to the next receiver keeps its verdict.
        if (!(m_bOverridePending && event == m_pOfferedKeyPress && press == m_OfferedPress)) {
            // An action may run a modal dialog: the keys typed there and this key's own
            // release pass here before it returns, so the verdict is kept only after it,
            // for this press's key press to come.
            const bool swallowed
                = LumvioFrameManager::GetFrameManager() && m_pManager->TranslateKey(key);
            m_bOverridePending = true;
            m_OfferedPress = press;
            m_bSwallowed = swallowed;
        }
        // Kept only for comparing addresses and never dereferenced, since the event may be gone by
        // the next call.
        m_pOfferedKeyPress = event;
        if (!m_bSwallowed)
            return false;
        // Accepted, so that no other shortcut takes it; its key press is swallowed too.
        key->accept();
        return true;
    }

    if (m_bOverridePending && press == m_OfferedPress) {
        // The key press of the override offered just now.
        m_bOverridePending = false;
        m_pOfferedKeyPress = event;
        return m_bSwallowed;
    }
    // The same event at a further receiver, such as the parent of a widget that ignored it, gets
    // the same verdict and runs nothing again.
    if (event == m_pOfferedKeyPress && press == m_OfferedPress)
        return m_bSwallowed;
    // A key press without a matching override, such as one sent by code, is offered here. The
    // result is stored only afterwards, because a modal dialog opened by the action can pass other
    // keys through this filter in the meantime.
    const bool swallowed = LumvioFrameManager::GetFrameManager() && m_pManager->TranslateKey(key);
    m_bOverridePending = false;
    m_OfferedPress = press;
    m_pOfferedKeyPress = event;
    m_bSwallowed = swallowed;
    return m_bSwallowed;
}
