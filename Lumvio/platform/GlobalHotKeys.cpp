/*
 * Turns a stored shortcut code into a key with modifiers and offers it to the registrar it is
 * called on. RegisterShortcut decodes the code and calls the virtual RegisterHotKey, so a derived
 * registrar does the grabbing while the base one accepts everything. The installed registrar, the
 * desktop's own and the receiver are kept in file-wide variables, without a lock.
 */
#include "platform/GlobalHotKeys.h"

#include "platform/GlobalHotKeysXcb.h"
#include "utilities/KeyboardShortcutCode.h"
#include "utilities/Utility.h"

#include <QPointer>

#include <memory>

namespace {
GlobalHotKeys g_DefaultHotKeys;
// Not owned: whoever installs a registrar keeps it alive until it is replaced.
GlobalHotKeys* g_pHotKeys = nullptr;
std::unique_ptr<GlobalHotKeys> g_pDesktopHotKeys;
QPointer<QObject> g_pReceiver;

// F1-F12 as the keyboard settings page stores them.
constexpr int FirstFunctionKeyCode = 59;
constexpr int LastFunctionKeyCode = 70;
}

bool GlobalHotKeys::RegisterHotKey(int, Qt::KeyboardModifiers, Qt::Key)
{
    return true;
}

void GlobalHotKeys::UnregisterHotKey(int) { }

GlobalHotKeys::Result GlobalHotKeys::RegisterShortcut(int commandID, int code)
{
    // Code 63 gives Qt::Key_F1 + 4, which is F5.
    if (code >= FirstFunctionKeyCode && code <= LastFunctionKeyCode)
        return RegisterHotKey(
                   commandID, Qt::NoModifier, Qt::Key(Qt::Key_F1 + code - FirstFunctionKeyCode))
            ? Taken
            : Refused;
    const unsigned key = Utility::GetVirtualKey(code);
    if (!((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')))
        return NoKey;
    Qt::KeyboardModifiers modifiers;
    const int modifier = Utility::GetKeyboardShortcut_inMOD(code);
    if (modifier & KeyboardShortcutCode::ModAlt)
        modifiers |= Qt::AltModifier;
    if (modifier & KeyboardShortcutCode::ModControl)
        modifiers |= Qt::ControlModifier;
    // A bare letter or digit is turned away, since grabbing it would take that key from ordinary
    // typing.
    if (!modifiers)
        return NoKey;
    return RegisterHotKey(commandID, modifiers, Qt::Key(key)) ? Taken : Refused;
}

void GlobalHotKeys::SetReceiver(QObject* receiver)
{
    g_pReceiver = receiver;
}

QObject* GlobalHotKeys::GetReceiver()
{
    return g_pReceiver.data();
}

GlobalHotKeys* GlobalHotKeys::Get()
{
    if (g_pHotKeys)
        return g_pHotKeys;
    // Create is asked again on later calls while it returns null, so an early call does not settle
    // the choice.
    if (!g_pDesktopHotKeys)
        g_pDesktopHotKeys = XcbGlobalHotKeys::Create();
    return g_pDesktopHotKeys ? g_pDesktopHotKeys.get() : &g_DefaultHotKeys;
}

GlobalHotKeys* GlobalHotKeys::Set(GlobalHotKeys* hotKeys)
{
    GlobalHotKeys* previous = g_pHotKeys;
    g_pHotKeys = hotKeys;
    return previous;
}
