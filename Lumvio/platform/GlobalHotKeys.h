#pragma once

#include <Qt>

class QObject;

// A hot key's press, posted to the receiver with the command id as wParam.
constexpr unsigned WM_HOTKEY = 0x0312;

// System-wide hot keys: a key combination that reaches the program while another one
// has the focus. Each is known by the command id it carries out; its press is posted as
// WM_HOTKEY (wParam the command id) to the receiver. On X11 the keys are grabbed on the
// root window; without a registrar of the desktop's own (Wayland, offscreen), registering
// does nothing and succeeds, and the keys work only while the program has the keyboard.
class GlobalHotKeys {
public:
    // What RegisterShortcut did.
    enum Result { NoKey = -1, Refused = 0, Taken = 1 };

    virtual ~GlobalHotKeys() = default;

    // Takes the combination for the command; false when another program holds it. The
    // key is never 0: a caller that has no key registers nothing.
    virtual bool RegisterHotKey(int commandID, Qt::KeyboardModifiers modifiers, Qt::Key key);
    // Lets go of the command's combination; an id not held is ignored.
    virtual void UnregisterHotKey(int commandID);

    // Registers a keyboard-shortcut code (KeyboardShortcutCode): F1-F12 as the keyboard
    // page stores them (59-70) alone, else Alt, Ctrl or both with a digit or a letter.
    // Any other code has no key to grab: a grab of no key would take every key.
    Result RegisterShortcut(int commandID, int code);

    // The window WM_HOTKEY goes to (the frame manager while it exists).
    static void SetReceiver(QObject* receiver);
    static QObject* GetReceiver();

    // The registrar in use: the installed one, else the X11 one when the program runs on
    // X11, else one that does nothing.
    static GlobalHotKeys* Get();
    // Installs a registrar (null restores the default); returns the previous one.
    static GlobalHotKeys* Set(GlobalHotKeys* hotKeys);
};
