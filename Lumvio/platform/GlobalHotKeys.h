#pragma once

#include <Qt>

// System-wide hot keys: a key combination that reaches the program while another one
// has the focus. Each is known by the command id it carries out. Without a registrar of
// the desktop's own (X11 grabs), registering does nothing and succeeds.
class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;

    // Takes the combination for the command; false when another program holds it. The
    // key is never 0: a caller that has no key registers nothing.
    virtual bool RegisterHotKey(int commandID, Qt::KeyboardModifiers modifiers, Qt::Key key);
    virtual void UnregisterHotKey(int commandID);

    // The registrar in use: the installed one, else one that does nothing.
    static GlobalHotKeys* Get();
    // Installs a registrar (null restores the default); returns the previous one.
    static GlobalHotKeys* Set(GlobalHotKeys* hotKeys);
};
