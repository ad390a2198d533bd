#include "platform/SessionBusAddress.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The program's start without a session bus address: connecting to the session bus, as
// the first window's accessibility bridge does, must fail at once and start nothing. A
// launch forks the program from the connecting thread; in a sanitizer build the copy can
// hang on an allocator lock, and the start waits for it for good.
namespace {

// Runs in a process of its own, whose D-Bus library has read no address yet; ends with 0
// when the connection failed without a launch being tried.
[[noreturn]] void ConnectWithoutAnAddress()
{
    QTemporaryDir runtime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The library launches a bus only for an X display, which the program has; this one
    // is not there, so that no launch could find a display to serve either.
    qputenv("DISPLAY", ":4711");
    SessionBusAddress::KeepFromAutolaunch();
    const QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
    const QString error = bus.lastError().name();
    std::fprintf(stderr, "connected: %d, error: %s\n", bus.isConnected(), qPrintable(error));
    std::fflush(stderr);
    runtime.remove();
    std::_Exit(
        !bus.isConnected() && !error.startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn"))
            ? 0
            : 1);
}

TEST(SessionBusAddress, NoAddressNoBusSocket_ConnectingLaunchesNothing)
{
    if (!SessionBusAddress::ForkCanHang())
        GTEST_SKIP() << "this build's allocator is ready for forks: a bus may be launched";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ConnectWithoutAnAddress(), ::testing::ExitedWithCode(0), "");
}

} // namespace
