#pragma once

// Without a session bus address, the D-Bus client library "autolaunches" a bus: it forks
// the program from the thread that connects and looks for dbus-launch in the copy. The
// copy runs the library's code before it replaces itself, and in a sanitizer build that
// code can wait for good on an allocator lock that another thread held at the fork (the
// sanitizers' allocator, unlike the shipped one, is not made ready for forks). The start
// then waits with it, for the first window connects (the accessibility bridge) and waits
// for its answer. Such a build is given an address that fails at once; the program then
// runs without a session bus, as it does where no bus can be launched.
namespace SessionBusAddress {

// The address that connects nowhere, without starting anything.
inline constexpr char NoBus[] = "disabled:";

// True in a build whose allocator a fork from a thread can leave locked.
bool ForkCanHang();

// In such a build, sets NoBus as the session bus address when the environment names none
// and the user's runtime folder holds no bus socket. Call before the application object,
// which starts the first threads.
void KeepFromAutolaunch();

} // namespace SessionBusAddress
