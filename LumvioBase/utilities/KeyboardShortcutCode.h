#pragma once

#include "LumvioBaseExport.h"

#include <QKeyCombination>

// A keyboard shortcut kept as one int: modifier x 1000 + virtual-key code. Settings
// files store these codes, so the key numbers are the Windows virtual-key codes,
// translated here from and to Qt keys.
class LUMVIOBASE_EXPORT KeyboardShortcutCode {
public:
    static constexpr int ModifierFactor = 1000;
    static constexpr int ModAlt = 1;
    static constexpr int ModControl = 2;
    static constexpr int ModControlAlt = 3;
    static constexpr int None = -1;

    // True for -1 and every multiple of 1000 (0 included).
    static bool IsNone(int code) { return code == None || code % ModifierFactor == 0; }

    // The virtual-key code of a Qt key (with the keypad flag for keypad keys); 0 when the
    // key has none.
    static int VirtualKeyFromQtKey(Qt::Key key, bool keypad = false);
    // The Qt key of a virtual-key code; Qt::Key_unknown when there is none. Keypad keys
    // set the keypad flag.
    static Qt::Key QtKeyFromVirtualKey(int virtualKey, bool* keypad = nullptr);

    // The code of a key with CTRL, ALT or both; -1 when the combination has no code (no
    // modifier, SHIFT or META involved, or a key without a virtual-key code).
    static int FromKeyCombination(QKeyCombination combination);
    // The key combination of a code; an empty combination when the code means none.
    static QKeyCombination ToKeyCombination(int code);
};
