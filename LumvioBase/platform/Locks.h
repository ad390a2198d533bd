#pragma once

#include "LumvioBaseExport.h"

#include <QRecursiveMutex>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// The locks of the design are re-entrant: a thread that holds one may take it again.
// Under ThreadSanitizer they are the standard library's, whose locking it sees; Qt's
// re-entrant lock is taken inside the Qt library, where it sees nothing.
#if defined(__SANITIZE_THREAD__)
#define LUMVIO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMVIO_THREAD_SANITIZER 1
#endif
#endif
#ifdef LUMVIO_THREAD_SANITIZER
using RecursiveLock = std::recursive_mutex;
#else
using RecursiveLock = QRecursiveMutex;
#endif
using RecursiveLockGuard = std::lock_guard<RecursiveLock>;

// A waitable event: manual-reset events stay signalled until Reset; auto-reset events
// release one waiter and reset themselves.
class LUMVIOBASE_EXPORT WaitableEvent {
public:
    explicit WaitableEvent(bool manualReset = true, bool initiallySet = false);
    ~WaitableEvent();

    void Set();
    void Reset();
    // Blocks up to the time given; true when the event was signalled (and, for an
    // auto-reset event, consumed).
    bool Wait(unsigned long milliseconds = ULONG_MAX);
    // Takes the signal without blocking; true when the event was signalled.
    bool TryWait();

private:
    friend int WaitWithMessagePump(WaitableEvent&, unsigned);
    void AddWaiterThread(class QAbstractEventDispatcher* dispatcher);
    void RemoveWaiterThread(class QAbstractEventDispatcher* dispatcher);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bManualReset;
    bool m_bSet;
    std::vector<class QAbstractEventDispatcher*> m_aPumpingWaiters;
};

// Waits for the event while the calling thread keeps serving its posted messages and
// timers. 1 when the event was signalled, 0 on time-out. An event already signalled
// returns 1 at once without pumping; when pumping runs past the deadline the wait ends
// with 0.
LUMVIOBASE_EXPORT int WaitWithMessagePump(WaitableEvent& event, unsigned milliseconds);

// Serves the messages waiting for the calling thread, then returns.
LUMVIOBASE_EXPORT void PeekAndPump();
