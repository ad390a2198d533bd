#include "platform/Locks.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>

WaitableEvent::WaitableEvent(bool manualReset, bool initiallySet)
    : m_bManualReset(manualReset)
    , m_bSet(initiallySet)
{
}

WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Set()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bSet = true;
    if (m_bManualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
    // Threads waiting in WaitWithMessagePump sleep in their event loop, not on m_cv.
    for (QAbstractEventDispatcher* dispatcher : m_aPumpingWaiters)
        dispatcher->wakeUp();
}

void WaitableEvent::Reset()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bSet = false;
}

bool WaitableEvent::Wait(unsigned long milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto signalled = [this] { return m_bSet; };
    if (milliseconds == ULONG_MAX)
        m_cv.wait(lock, signalled);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled))
        return false;
    if (!m_bManualReset)
        m_bSet = false;
    return true;
}

bool WaitableEvent::TryWait()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_bSet)
        return false;
    if (!m_bManualReset)
        m_bSet = false;
    return true;
}

void WaitableEvent::AddWaiterThread(QAbstractEventDispatcher* dispatcher)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_aPumpingWaiters.push_back(dispatcher);
}

void WaitableEvent::RemoveWaiterThread(QAbstractEventDispatcher* dispatcher)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = std::find(m_aPumpingWaiters.begin(), m_aPumpingWaiters.end(), dispatcher);
    if (it != m_aPumpingWaiters.end())
        m_aPumpingWaiters.erase(it);
}

int WaitWithMessagePump(WaitableEvent& event, unsigned milliseconds)
{
    QDeadlineTimer deadline(static_cast<qint64>(milliseconds));
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) // a thread without an event loop has nothing to pump
        return event.Wait(milliseconds) ? 1 : 0;

    event.AddWaiterThread(dispatcher);
    int result = 0;
    for (bool first = true;; first = false) {
        // After a round of pumping, a deadline that has passed ends the wait even if the
        // event came meanwhile: the caller asked for no more than its time-out.
        if (!first && deadline.hasExpired())
            break;
        if (event.TryWait()) {
            result = 1;
            break;
        }
        if (deadline.hasExpired())
            break;
        // Sleep in the event loop until a message, the event (which wakes the loop) or
        // the deadline (a timer) arrives, then serve what is pending.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
    event.RemoveWaiterThread(dispatcher);
    return result;
}

void PeekAndPump()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
