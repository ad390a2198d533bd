#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Waits until the condition holds, serving the calling (GUI) thread's messages meanwhile
// and sleeping between them; false when it still does not hold after the time given.
// The default is generous: a loaded machine may take long, and a wait that succeeds
// returns at once.
template <typename Condition> bool WaitFor(Condition condition, int milliseconds = 120000)
{
    QDeadlineTimer deadline(milliseconds);
    // Wakes the wait below at least this often, so a change made by another thread
    // without a message is seen too.
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Serves the calling thread's messages for a while, sleeping between them.
inline void PumpFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
