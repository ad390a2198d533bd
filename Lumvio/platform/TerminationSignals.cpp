/*
 * Carries a signal from its handler to the event loop through a socket pair. Install makes the
 * pair, watches one end and then sets the handlers; OnSignal writes the signal number and
 * OnReadable emits it as Requested.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_aPipe[2] = { -1, -1 };
constexpr int HandledSignals[] = { SIGTERM, SIGHUP, SIGINT };

void OnSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_aPipe[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals()
{
    if (!m_pNotifier)
        return;
    for (int number : HandledSignals)
        std::signal(number, SIG_DFL);
}

bool TerminationSignals::Install()
{
    if (m_pNotifier)
        return true;
    if (g_aPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_aPipe) != 0)
        return false;
    // Neither end may block: a full buffer would hang the handler, and the read loop in OnReadable
    // ends when nothing is left.
    for (int descriptor : g_aPipe)
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    m_pNotifier = new QSocketNotifier(g_aPipe[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    struct sigaction action { };
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : HandledSignals) {
        if (::sigaction(number, &action, nullptr) != 0)
            return false;
    }
    return true;
}

void TerminationSignals::OnReadable()
{
    unsigned char byte = 0;
    while (::read(g_aPipe[1], &byte, 1) == 1)
        emit Requested(byte);
}
