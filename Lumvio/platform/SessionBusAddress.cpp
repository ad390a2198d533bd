/*
 * Decides from the build and the environment whether to point the D-Bus library at an address that
 * connects nowhere.
 */
#include "platform/SessionBusAddress.h"

#include <QFileInfo>
#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMVIO_FORK_CAN_HANG 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Tested inside its own block, because a compiler without __has_feature could not parse the call.
#define LUMVIO_FORK_CAN_HANG 1
#endif
#endif

namespace SessionBusAddress {

bool ForkCanHang()
{
#ifdef LUMVIO_FORK_CAN_HANG
    return true;
#else
    return false;
#endif
}

void KeepFromAutolaunch()
{
    // An address that is set but empty counts as none.
    if (!ForkCanHang() || !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // The library finds a user's bus there without launching one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", NoBus);
}

} // namespace SessionBusAddress
