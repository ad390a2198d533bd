/*
 * Runs a controller on its own thread and brings messages, handed-over work and timer changes to
 * it through one receiver object living there. Posting from other threads goes into the receiver's
 * event queue, which keeps the order. One lock guards the accepting flag and is held while
 * posting, so the receiver cannot be deleted between the check and the post. On the way out the
 * thread stops accepting, stops the timers, runs ExitInstance, empties the queue and then deletes
 * the receiver.
 */
#include "platform/ControllerThread.h"

#include "platform/GuiThread.h"
#include "platform/Locks.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>

// Work handed to the thread. Its waiter is let go once it has run, and also when the
// thread ends first and the queued work is dropped with it.
struct ControllerThread::RunJob {
    std::function<void()> m_fnWork;
    std::shared_ptr<WaitableEvent> m_pDone;
    // Shared with the waiting caller, who reads it after the job is gone; null for work nobody
    // waits for.
    std::shared_ptr<std::atomic<bool>> m_pRan;
    void Run()
    {
        m_fnWork();
        // Set before the destructor signals the event, so a released waiter can tell work that ran
        // from work that was dropped.
        if (m_pRan)
            *m_pRan = true;
    }
    ~RunJob()
    {
        if (m_pDone)
            m_pDone->Set();
    }
};

// Lives on the controller's thread: receives the posted messages and owns the timers.
class ControllerThreadReceiver : public QObject {
public:
    explicit ControllerThreadReceiver(ControllerThread* owner)
        : m_pOwner(owner)
    {
    }

    bool event(QEvent* e) override
    {
        if (e->type() != ThreadMessageEvent::EventType())
            return QObject::event(e);
        auto* msg = static_cast<ThreadMessageEvent*>(e);
        if (msg->message() == WM_QUIT) {
            if (QThread* t = thread())
                t->quit();
            return true;
        }
        if (m_bQuitting)
            return true; // messages that arrive after WM_QUIT die with their records
        m_pOwner->OnThreadMessage(msg->message(), msg->wParam(), msg->lParam(), msg->TakeRecord());
        return true;
    }

    void SetTimer(unsigned id, unsigned ms)
    {
        // The reference points into the map: a new id gets a null entry that is filled here, while
        // a known id keeps its timer and start() restarts it.
        QTimer*& timer = m_mTimers[id];
        if (!timer) {
            timer = new QTimer(this);
            QObject::connect(timer, &QTimer::timeout, this, [this, id] {
                if (!m_bQuitting)
                    m_pOwner->OnThreadMessage(WM_TIMER, id, 0, nullptr);
            });
        }
        timer->start(static_cast<int>(ms));
    }

    void KillTimer(unsigned id)
    {
        if (QTimer* timer = m_mTimers.take(id)) {
            timer->stop();
            delete timer;
        }
    }

    void StopAll()
    {
        // Set before ExitInstance runs, so events served during that call no longer reach the
        // controller.
        m_bQuitting = true;
        qDeleteAll(m_mTimers);
        m_mTimers.clear();
    }

private:
    ControllerThread* m_pOwner;
    QHash<unsigned, QTimer*> m_mTimers;
    bool m_bQuitting = false;
};

namespace {
class LoopThread : public QThread {
public:
    LoopThread(ControllerThread* owner, std::function<bool()> init, std::function<void()> exit)
        : m_fInit(std::move(init))
        , m_fExit(std::move(exit))
    {
        Q_UNUSED(owner);
    }

protected:
    void run() override
    {
        // The exit function runs even when the start fails, so the receiver is cleaned up on both
        // paths.
        if (m_fInit())
            exec();
        m_fExit();
    }

private:
    std::function<bool()> m_fInit;
    std::function<void()> m_fExit;
};
}

ControllerThread::ControllerThread() = default;

ControllerThread::~ControllerThread()
{
    if (m_pThread) {
        // Refused if a quit was posted earlier; the wait is needed either way, because the thread
        // still uses this object.
        PostThreadMessage(WM_QUIT);
        m_pThread->wait();
    }
}

bool ControllerThread::StartThread()
{
    // The thread pointer is not reset when the thread ends, so an object can be started once.
    if (m_pThread)
        return false;
    m_pReceiver = new ControllerThreadReceiver(this);
    // Messages are accepted before the loop runs; they wait in the receiver's queue until then.
    m_bAccepting = true;
    m_pThread = std::make_unique<LoopThread>(
        this, [this] { return InitInstance(); },
        [this] {
            {
                // A poster holding the lock finishes first, and later ones see false. The lock is
                // released before ExitInstance, which may itself try to post and would otherwise
                // block on it.
                std::lock_guard<std::mutex> guard(m_postLock);
                m_bAccepting = false;
            }
            m_pReceiver->StopAll();
            ExitInstance();
            // Drop what is still queued (and its records) while the thread's data exists.
            QCoreApplication::removePostedEvents(m_pReceiver);
            delete m_pReceiver;
            m_pReceiver = nullptr;
        });
    m_pReceiver->moveToThread(m_pThread.get());
    m_pThread->start();
    return true;
}

bool ControllerThread::PostThreadMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    std::lock_guard<std::mutex> guard(m_postLock);
    if (!m_bAccepting)
        return false;
    // Nothing can be queued behind the quit, while messages posted before it are still delivered
    // first.
    if (message == WM_QUIT)
        m_bAccepting = false;
    QCoreApplication::postEvent(
        m_pReceiver, new ThreadMessageEvent(message, wParam, lParam, std::move(record)));
    return true;
}

// The queued call holds the job, and RunHandedWork gets a copy of that hold. A controller that
// keeps the work back therefore keeps the job alive, and its waiter waiting, until the work is run
// or dropped.
bool ControllerThread::HandOver(std::shared_ptr<RunJob> job)
{
    std::lock_guard<std::mutex> guard(m_postLock);
    if (!m_bAccepting)
        return false;
    // Posted to the receiver like a message, so it keeps its place among them.
    QMetaObject::invokeMethod(
        m_pReceiver, [this, job = std::move(job)] { RunHandedWork([job] { job->Run(); }); },
        Qt::QueuedConnection);
    return true;
}

bool ControllerThread::RunOnControllerThread(
    const std::function<void()>& work, unsigned long milliseconds)
{
    // Queueing and waiting here would block the thread on work that only it can run.
    if (IsOnThread()) {
        work();
        return true;
    }
    auto done = std::make_shared<WaitableEvent>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto job = std::make_shared<RunJob>();
    // The work is copied because running out of time does not cancel it: it may still run after
    // this call returned false, so whatever it captures by reference has to live that long.
    job->m_fnWork = work;
    job->m_pDone = done;
    job->m_pRan = ran;
    // The pointer has to be moved, not copied: the event is set when the last holder lets the job
    // go, and a copy kept here would make the wait below endless.
    if (!HandOver(std::move(job)))
        return false;
    // Off the GUI thread a plain wait is enough. On it, times are cut to what an int holds, so
    // 3000000000 ms becomes 2147483647, and an unlimited wait repeats pieces of that length.
    if (!QCoreApplication::instance() || !IsGuiThread())
        done->Wait(milliseconds);
    else if (milliseconds != ULONG_MAX)
        WaitWithMessagePump(*done, unsigned(std::min<unsigned long>(milliseconds, INT_MAX)));
    else
        while (!WaitWithMessagePump(*done, INT_MAX)) { }
    return ran->load();
}

bool ControllerThread::PostToControllerThread(std::function<void()> work)
{
    // On the thread itself the work runs at once, ahead of messages already queued.
    if (IsOnThread()) {
        work();
        return true;
    }
    auto job = std::make_shared<RunJob>();
    job->m_fnWork = std::move(work);
    return HandOver(std::move(job));
}

void ControllerThread::SetThreadTimer(unsigned id, unsigned milliseconds)
{
    std::lock_guard<std::mutex> guard(m_postLock);
    if (!m_bAccepting)
        return;
    // A QTimer has to be started and stopped on its own thread, so other callers queue the change.
    if (IsOnThread()) {
        m_pReceiver->SetTimer(id, milliseconds);
        return;
    }
    QMetaObject::invokeMethod(
        m_pReceiver, [r = m_pReceiver, id, milliseconds] { r->SetTimer(id, milliseconds); },
        Qt::QueuedConnection);
}

void ControllerThread::KillThreadTimer(unsigned id)
{
    std::lock_guard<std::mutex> guard(m_postLock);
    if (!m_bAccepting)
        return;
    if (IsOnThread()) {
        m_pReceiver->KillTimer(id);
        return;
    }
    // Queued behind earlier messages, so WM_TIMER can still arrive after this returns to another
    // thread.
    QMetaObject::invokeMethod(
        m_pReceiver, [r = m_pReceiver, id] { r->KillTimer(id); }, Qt::QueuedConnection);
}

bool ControllerThread::WaitForThreadEnd(unsigned long milliseconds)
{
    if (!m_pThread)
        return true;
    // A thread cannot wait for its own end.
    if (IsOnThread())
        return false;
    return m_pThread->wait(milliseconds == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                     : QDeadlineTimer(milliseconds));
}

bool ControllerThread::IsThreadRunning() const
{
    return m_pThread && m_pThread->isRunning();
}

bool ControllerThread::IsOnThread() const
{
    return m_pThread && QThread::currentThread() == m_pThread.get();
}
