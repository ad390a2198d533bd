#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class LumvioFrameManager;
class QKeyEvent;

// Turns key presses into the numbered keyboard actions (100-168) and runs them. Each
// action's key is a shortcut code (KeyboardShortcutCode) kept in the settings; the
// frame manager owns one manager, feeds it every key press of the program through an
// application event filter, registers two of its actions as system-wide hot keys and
// hands it their presses. GUI thread only.
class CKeyboardShortcutManager {
public:
    // Actions whose number the manager itself looks at.
    enum : int {
        ActionFirst = 100,
        ActionRestoreLumvio = 123,
        ActionUpdateIPod = 127,
        ActionLast = 168,
    };
    // Codes the translation itself looks at: Ctrl+Tab and F5.
    enum : int {
        CodeNextTab = 2009,
        CodeRefresh = 63,
    };

    // Writes the default bindings that neither the user nor an earlier run has, then
    // loads.
    CKeyboardShortcutManager();

    // Fills the maps from the settings: the later of two actions on one code wins.
    void LoadShortcuts();
    // Registers the hot-key actions that have a key; a combination another program
    // holds is left alone (the key then works while the program has the keyboard).
    void RegisterHotKeys();
    // Lets go of both hot keys, whoever registered them last (this manager or the
    // keyboard settings page).
    void UnregisterHotKeys();

    // The shortcut code of a key press: Alt 1000, Ctrl+Alt 3000, Ctrl 2000 plus the
    // virtual-key code (Shift ignored); any other press its keyboard scan code (with
    // 0x100 for extended keys and 0x4000 for an auto-repeat); 0 for a press that has
    // no code (Meta held, a key without a scan code).
    static int KeyPressCode(const QKeyEvent* event);
    // Nonzero when the press was used and goes no further.
    int TranslateKey(const QKeyEvent* event);
    int TranslateCode(int code);
    // Runs an action; nonzero when it was carried out (without a frame manager never).
    int ExecuteShortcut(int action);

    // The action a code runs, 0 for none; the code an action was loaded with, -1 none.
    int GetAction(int code) const { return m_mKeyMap.value(code, 0); }
    int GetCode(int action) const { return m_mActionMap.value(action, -1); }

    // Every action in the order the bindings are loaded.
    static const QList<int>& LoadingOrder();

private:
    void WriteDefaults();
    // The subscriptions tab's command of a focused-subscription action, else 0.
    static int FocusedSubscriptionCommand(int action);
    // A GUI command of the action table, else 0.
    static int ActionCommand(int action);
    static void SendCommand(int command);
    int RunWindowAction(LumvioFrameManager* frameManager, int action);

    QHash<int, int> m_mKeyMap;
    QHash<int, int> m_mActionMap;
};

// The application event filter that offers each key press once to the frame manager's
// shortcuts, before any widget or shortcut sees it. A press arrives as a shortcut
// override and then as a key press, each perhaps at several receivers; only the first
// is offered, and the verdict holds for the rest of that press.
class KeyboardShortcutHook : public QObject {
public:
    explicit KeyboardShortcutHook(CKeyboardShortcutManager* manager);
    ~KeyboardShortcutHook() override;
    KeyboardShortcutHook(const KeyboardShortcutHook&) = delete;
    KeyboardShortcutHook& operator=(const KeyboardShortcutHook&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Press {
        int m_nKey = 0;
        int m_nModifiers = 0;
        bool m_bRepeat = false;
        bool operator==(const Press&) const = default;
    };
    static Press PressOf(const QKeyEvent* event);

    CKeyboardShortcutManager* m_pManager;
    // The press last offered: its shortcut override waiting for its key press, and the
    // key-press event itself while it travels from receiver to receiver.
    bool m_bOverridePending = false;
    Press m_OfferedPress;
    const QEvent* m_pOfferedKeyPress = nullptr;
    bool m_bSwallowed = false;
};
