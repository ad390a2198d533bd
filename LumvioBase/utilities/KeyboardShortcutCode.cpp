/*
 * Translates keyboard shortcuts between Qt key combinations and single integers that can be
 * stored. FromKeyCombination maps the key to a virtual-key code and adds the modifier times 1000;
 * ToKeyCombination splits the number again and looks the key up the other way. Both directions
 * share the same tables and ranges, so a row added to a table serves both. CTRL+A, for instance,
 * is 2 x 1000 + 65 = 2065.
 */
#include "utilities/KeyboardShortcutCode.h"

namespace {

// One row of a table that is searched from top to bottom in either direction. Where two Qt keys
// share a code, the upper row decides what the code turns back into: 0x0D gives Key_Return, not
// Key_Enter, and 0xBB gives Key_Equal, not Key_Plus.
struct KeyPair {
    Qt::Key qtKey;
    int nVirtualKey;
};

// Keys whose virtual-key code is not their Qt code; letters and digits share theirs.
constexpr KeyPair KeyTable[] = {
    { Qt::Key_Backspace, 0x08 },
    { Qt::Key_Tab, 0x09 },
    { Qt::Key_Clear, 0x0C },
    { Qt::Key_Return, 0x0D },
    { Qt::Key_Enter, 0x0D },
    { Qt::Key_Shift, 0x10 },
    { Qt::Key_Control, 0x11 },
    { Qt::Key_Alt, 0x12 },
    { Qt::Key_Pause, 0x13 },
    { Qt::Key_CapsLock, 0x14 },
    { Qt::Key_Escape, 0x1B },
    { Qt::Key_Space, 0x20 },
    { Qt::Key_PageUp, 0x21 },
    { Qt::Key_PageDown, 0x22 },
    { Qt::Key_End, 0x23 },
    { Qt::Key_Home, 0x24 },
    { Qt::Key_Left, 0x25 },
    { Qt::Key_Up, 0x26 },
    { Qt::Key_Right, 0x27 },
    { Qt::Key_Down, 0x28 },
    { Qt::Key_Select, 0x29 },
    { Qt::Key_Printer, 0x2A },
    { Qt::Key_Execute, 0x2B },
    { Qt::Key_Print, 0x2C },
    { Qt::Key_Insert, 0x2D },
    { Qt::Key_Delete, 0x2E },
    { Qt::Key_Help, 0x2F },
    { Qt::Key_Meta, 0x5B },
    { Qt::Key_Menu, 0x5D },
    { Qt::Key_Sleep, 0x5F },
    { Qt::Key_NumLock, 0x90 },
    { Qt::Key_ScrollLock, 0x91 },
    { Qt::Key_Back, 0xA6 },
    { Qt::Key_Forward, 0xA7 },
    { Qt::Key_Refresh, 0xA8 },
    { Qt::Key_Stop, 0xA9 },
    { Qt::Key_Search, 0xAA },
    { Qt::Key_Favorites, 0xAB },
    { Qt::Key_HomePage, 0xAC },
    { Qt::Key_VolumeMute, 0xAD },
    { Qt::Key_VolumeDown, 0xAE },
    { Qt::Key_VolumeUp, 0xAF },
    { Qt::Key_MediaNext, 0xB0 },
    { Qt::Key_MediaPrevious, 0xB1 },
    { Qt::Key_MediaStop, 0xB2 },
    { Qt::Key_MediaTogglePlayPause, 0xB3 },
    { Qt::Key_MediaPlay, 0xB3 },
    { Qt::Key_LaunchMail, 0xB4 },
    { Qt::Key_LaunchMedia, 0xB5 },
    { Qt::Key_Launch0, 0xB6 },
    { Qt::Key_Launch1, 0xB7 },
    { Qt::Key_Semicolon, 0xBA },
    { Qt::Key_Equal, 0xBB },
    { Qt::Key_Plus, 0xBB },
    { Qt::Key_Comma, 0xBC },
    { Qt::Key_Minus, 0xBD },
    { Qt::Key_Period, 0xBE },
    { Qt::Key_Slash, 0xBF },
    { Qt::Key_QuoteLeft, 0xC0 },
    { Qt::Key_BracketLeft, 0xDB },
    { Qt::Key_Backslash, 0xDC },
    { Qt::Key_BracketRight, 0xDD },
    { Qt::Key_Apostrophe, 0xDE },
};

// Keypad keys: Qt reports them with the keypad flag.
constexpr KeyPair KeypadTable[] = {
    { Qt::Key_0, 0x60 },
    { Qt::Key_1, 0x61 },
    { Qt::Key_2, 0x62 },
    { Qt::Key_3, 0x63 },
    { Qt::Key_4, 0x64 },
    { Qt::Key_5, 0x65 },
    { Qt::Key_6, 0x66 },
    { Qt::Key_7, 0x67 },
    { Qt::Key_8, 0x68 },
    { Qt::Key_9, 0x69 },
    { Qt::Key_Asterisk, 0x6A },
    { Qt::Key_Plus, 0x6B },
    { Qt::Key_Minus, 0x6D },
    { Qt::Key_Period, 0x6E },
    { Qt::Key_Slash, 0x6F },
};

constexpr int VirtualKeyF1 = 0x70;
// The codes run without a gap from 0x70 for F1 to 0x87 for F24, so an offset replaces table rows.
constexpr int FunctionKeyCount = 24;

} // namespace

int KeyboardShortcutCode::VirtualKeyFromQtKey(Qt::Key key, bool keypad)
{
    // The keypad table comes first because its digits are also plain digit keys: 5 gives 0x65 with
    // the flag and 0x35 without it. A keypad key that has no row there, such as Enter, falls
    // through to the general rules.
    if (keypad) {
        for (const KeyPair& pair : KeypadTable) {
            if (pair.qtKey == key)
                return pair.nVirtualKey;
        }
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return int(key);
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeyCount)
        return VirtualKeyF1 + (key - Qt::Key_F1);
    for (const KeyPair& pair : KeyTable) {
        if (pair.qtKey == key)
            return pair.nVirtualKey;
    }
    return 0;
}

Qt::Key KeyboardShortcutCode::QtKeyFromVirtualKey(int virtualKey, bool* keypad)
{
    // Cleared before any return, so the caller's flag is defined on every path, also when no key
    // is found.
    if (keypad)
        *keypad = false;
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return Qt::Key(virtualKey);
    if (virtualKey >= VirtualKeyF1 && virtualKey < VirtualKeyF1 + FunctionKeyCount)
        return Qt::Key(Qt::Key_F1 + (virtualKey - VirtualKeyF1));
    // These codes appear in no other table or range, so the code alone tells that the key belongs
    // to the keypad.
    for (const KeyPair& pair : KeypadTable) {
        if (pair.nVirtualKey == virtualKey) {
            if (keypad)
                *keypad = true;
            return pair.qtKey;
        }
    }
    for (const KeyPair& pair : KeyTable) {
        if (pair.nVirtualKey == virtualKey)
            return pair.qtKey;
    }
    return Qt::Key_unknown;
}

int KeyboardShortcutCode::FromKeyCombination(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The stored modifier has values only for ALT, CTRL and both. Dropping SHIFT or META instead
    // of refusing would store a different shortcut from the one pressed.
    if (modifiers & (Qt::ShiftModifier | Qt::MetaModifier))
        return None;
    const bool bCtrl = modifiers & Qt::ControlModifier;
    const bool bAlt = modifiers & Qt::AltModifier;
    const int modifier = bCtrl && bAlt ? ModControlAlt : bCtrl ? ModControl : bAlt ? ModAlt : 0;
    const int virtualKey
        = VirtualKeyFromQtKey(combination.key(), modifiers.testFlag(Qt::KeypadModifier));
    if (modifier == 0 || virtualKey == 0)
        return None;
    // Every virtual-key code from the tables and ranges is below 1000, so it cannot spill into the
    // modifier part. CTRL+ALT+F1 gives 3 x 1000 + 112 = 3112.
    return modifier * ModifierFactor + virtualKey;
}

QKeyCombination KeyboardShortcutCode::ToKeyCombination(int code)
{
    // Stored numbers may be anything: this refuses negative codes, codes without a modifier such
    // as 65, and modifiers above 3 such as in 4065.
    if (IsNone(code) || code < ModifierFactor || code / ModifierFactor > ModControlAlt)
        return QKeyCombination();
    const int modifier = code / ModifierFactor;
    bool bKeypad = false;
    const Qt::Key key = QtKeyFromVirtualKey(code % ModifierFactor, &bKeypad);
    if (key == Qt::Key_unknown)
        return QKeyCombination();
    Qt::KeyboardModifiers modifiers;
    // The modifier works as a bit set, ALT being 1 and CTRL 2, so 3 passes both tests.
    if (modifier & ModAlt)
        modifiers |= Qt::AltModifier;
    if (modifier & ModControl)
        modifiers |= Qt::ControlModifier;
    // Restores the flag that tells keypad keys apart: 2101 becomes CTRL with keypad 5, and
    // encoding that again gives 2101.
    if (bKeypad)
        modifiers |= Qt::KeypadModifier;
    return QKeyCombination(modifiers, key);
}
