/*
 * Grabs key combinations on the X root window and turns their presses into WM_HOTKEY messages.
 * RegisterHotKey maps the Qt key to a key code and the modifiers to an X mask, grabs that pair
 * once for each lock state and records it in m_mGrabs by command id. nativeEventFilter looks
 * incoming key events up in that table and posts the id. The same table drives the release in
 * UnregisterHotKey and the destructor, so a grab missing from it would stay held.
 */
#include "platform/GlobalHotKeysXcb.h"

#include "platform/ThreadMessage.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// X key symbols of the keys a hot key can have.
constexpr xcb_keysym_t XK_F1_Sym = 0xffbe;
constexpr xcb_keysym_t XK_Num_Lock_Sym = 0xff7f;
constexpr int FunctionKeyCount = 24;
// Clears the top bit of the response type, which X sets on events sent by another client.
constexpr quint8 KeyPressMask = 0x7f;

xcb_connection_t* Connection(void* connection)
{
    return static_cast<xcb_connection_t*>(connection);
}

// Alt is taken as Mod1 and Meta as Mod4; Ctrl with Alt gives 4 | 8 = 12.
quint16 ModifiersOf(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers.testFlag(Qt::ControlModifier))
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers.testFlag(Qt::AltModifier))
        mask |= XCB_MOD_MASK_1;
    if (modifiers.testFlag(Qt::ShiftModifier))
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers.testFlag(Qt::MetaModifier))
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

std::unique_ptr<GlobalHotKeys> XcbGlobalHotKeys::Create()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11
        = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem)
        return nullptr;
    // The constructor dereferences the application instance, so it may run only after the checks
    // above. Grabs go to the first screen's root.
    return std::unique_ptr<GlobalHotKeys>(new XcbGlobalHotKeys(connection, screens.data->root));
}

XcbGlobalHotKeys::XcbGlobalHotKeys(void* connection, quint32 root)
    : m_pConnection(connection)
    , m_nRoot(root)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XcbGlobalHotKeys::~XcbGlobalHotKeys()
{
    // After the application is gone, so is its X connection and every grab with it.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    application->removeNativeEventFilter(this);
    for (const Grab& grab : std::as_const(m_mGrabs))
        Ungrab(grab);
    xcb_flush(Connection(m_pConnection));
}

quint8 XcbGlobalHotKeys::KeyCodeOf(Qt::Key key) const
{
    xcb_keysym_t symbol = 0;
    // Letters are looked up by their lower-case symbol, the unshifted one; digits have the same
    // value in Qt and X. F5 becomes 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        symbol = xcb_keysym_t('a' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        symbol = xcb_keysym_t(key);
    else if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeyCount)
        symbol = XK_F1_Sym + xcb_keysym_t(key - Qt::Key_F1);
    if (!symbol)
        return 0;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(Connection(m_pConnection));
    if (!symbols)
        return 0;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
    // The list ends with XCB_NO_SYMBOL, so a first entry of that value means no key; of several
    // key codes the first is used.
    const quint8 code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code == XCB_NO_SYMBOL ? 0 : code;
}

// Num Lock has no fixed modifier bit, so the server's table of eight modifiers is searched for a
// key code that carries it. A hit in row 4 gives 1 << 4 = 16, which is Mod2; that is also the
// answer when nothing is found.
quint16 XcbGlobalHotKeys::NumLockMask() const
{
    xcb_connection_t* connection = Connection(m_pConnection);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* numLockCodes
        = symbols ? xcb_key_symbols_get_keycode(symbols, XK_Num_Lock_Sym) : nullptr;
    quint16 mask = 0;
    xcb_get_modifier_mapping_reply_t* mapping
        = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (mapping && numLockCodes) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t* numLock = numLockCodes; code && *numLock != XCB_NO_SYMBOL;
                     ++numLock) {
                    if (*numLock == code)
                        mask = quint16(1 << modifier);
                }
            }
        }
    }
    std::free(mapping);
    std::free(numLockCodes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    return mask ? mask : quint16(XCB_MOD_MASK_2);
}

// A grab matches the exact modifier state, and an active lock is part of that state. For Ctrl+Alt
// (12) with Num Lock on Mod2 the grabs are for 12, 28, 14 and 30.
QList<quint16> XcbGlobalHotKeys::LockVariants() const
{
    const quint16 numLock = NumLockMask();
    return { 0, numLock, XCB_MOD_MASK_LOCK, quint16(numLock | XCB_MOD_MASK_LOCK) };
}

bool XcbGlobalHotKeys::RegisterHotKey(int commandID, Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    const quint8 keyCode = KeyCodeOf(key);
    if (!keyCode)
        return false;
    // Released first, because the insert below overwrites the entry and the old grab could then no
    // longer be found. A refusal below therefore leaves the command with no combination.
    UnregisterHotKey(commandID);
    xcb_connection_t* connection = Connection(m_pConnection);
    const Grab grab { keyCode, ModifiersOf(modifiers) };
    QList<quint16> taken;
    for (quint16 locks : LockVariants()) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, m_nRoot,
            quint16(grab.m_nModifiers | locks), keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            // Another client holds the combination: what was taken of it goes back.
            std::free(error);
            for (quint16 held : std::as_const(taken))
                xcb_ungrab_key(connection, keyCode, m_nRoot, quint16(grab.m_nModifiers | held));
            xcb_flush(connection);
            return false;
        }
        taken.append(locks);
    }
    m_mGrabs.insert(commandID, grab);
    xcb_flush(connection);
    return true;
}

// Only queues the requests; the callers flush.
void XcbGlobalHotKeys::Ungrab(const Grab& grab)
{
    for (quint16 locks : LockVariants())
        xcb_ungrab_key(Connection(m_pConnection), grab.m_nKeyCode, m_nRoot,
            quint16(grab.m_nModifiers | locks));
}

void XcbGlobalHotKeys::UnregisterHotKey(int commandID)
{
    const auto found = m_mGrabs.constFind(commandID);
    if (found == m_mGrabs.cend())
        return;
    Ungrab(found.value());
    m_mGrabs.erase(found);
    xcb_flush(Connection(m_pConnection));
}

bool XcbGlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & KeyPressMask;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // The grab reports an event normally when one of the program's own windows would get it; such
    // an event names that window and is left to Qt.
    if (key->event != m_nRoot)
        return false;
    // Lock bits are dropped before comparing: a state of 30 (Ctrl, Alt, Caps Lock, Num Lock on
    // Mod2) becomes 12.
    const quint16 significant
        = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    for (auto it = m_mGrabs.cbegin(); it != m_mGrabs.cend(); ++it) {
        if (it->m_nKeyCode != key->detail || it->m_nModifiers != (key->state & significant))
            continue;
        // The release is swallowed as well, but posts nothing.
        if (type == XCB_KEY_PRESS)
            PostWindowMessage(GlobalHotKeys::GetReceiver(), WM_HOTKEY, WPARAM(it.key()));
        return true;
    }
    return false;
}
