#pragma once

#include "platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>

#include <memory>

// Hot keys on X11: each combination is grabbed on the root window over the program's own
// X connection, with and without Num Lock and Caps Lock, and its presses are posted as
// WM_HOTKEY to the receiver. A combination another client holds is refused (the X server
// answers the checked grab with an access error) and nothing of it is kept.
class XcbGlobalHotKeys : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    // The registrar of the running X11 program; null when the program is not on X11.
    static std::unique_ptr<GlobalHotKeys> Create();
    ~XcbGlobalHotKeys() override;
    XcbGlobalHotKeys(const XcbGlobalHotKeys&) = delete;
    XcbGlobalHotKeys& operator=(const XcbGlobalHotKeys&) = delete;

    bool RegisterHotKey(int commandID, Qt::KeyboardModifiers modifiers, Qt::Key key) override;
    void UnregisterHotKey(int commandID) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        quint8 m_nKeyCode = 0;
        quint16 m_nModifiers = 0;
    };
    XcbGlobalHotKeys(void* connection, quint32 root);
    // The key code of a Qt key (letters, digits, F1-F24) on this keyboard; 0 for none.
    quint8 KeyCodeOf(Qt::Key key) const;
    quint16 NumLockMask() const;
    // The lock states a grab is repeated for.
    QList<quint16> LockVariants() const;
    void Ungrab(const Grab& grab);

    void* m_pConnection; // xcb_connection_t, Qt's own
    quint32 m_nRoot;
    QHash<int, Grab> m_mGrabs;
};
