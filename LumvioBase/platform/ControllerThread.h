#pragma once

#include "LumvioBaseExport.h"
#include "platform/ThreadMessage.h"

#include <QHash>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;
class ControllerThreadReceiver;

// A thread with its own event loop, standing in for a thread with a message queue.
// Any thread posts (message, wParam, lParam); OnThreadMessage receives them on this
// thread in posting order. Posting WM_QUIT ends the loop; then ExitInstance runs on the
// thread. Window-less timers belong to the thread and deliver WM_TIMER (wParam = id).
class LUMVIOBASE_EXPORT ControllerThread {
public:
    ControllerThread();
    // A derived class must end the thread (WM_QUIT and WaitForThreadEnd) in its own
    // destructor: once it is gone its handlers cannot run.
    virtual ~ControllerThread();
    ControllerThread(const ControllerThread&) = delete;
    ControllerThread& operator=(const ControllerThread&) = delete;

    // Starts the thread; messages may be posted as soon as this returns.
    bool StartThread();
    // Posts from any thread; false when the thread is not running or has been told to quit.
    bool PostThreadMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0,
        std::unique_ptr<MessageRecord> record = nullptr);
    // Runs the work on this thread among its messages, in posting order, and waits up to
    // the time given for it to have run; on the thread itself it runs at once. The GUI
    // thread keeps serving its messages while it waits: the work may need it (for a
    // message box). True once the work has run; false when the thread took no more
    // messages, ended before running it, or the wait ran out first.
    bool RunOnControllerThread(
        const std::function<void()>& work, unsigned long milliseconds = ULONG_MAX);
    // The same without waiting.
    bool PostToControllerThread(std::function<void()> work);
    // Timers by id; callable from any thread. A second set with the same id restarts it.
    void SetThreadTimer(unsigned id, unsigned milliseconds);
    void KillThreadTimer(unsigned id);
    // Waits for the thread to end (after WM_QUIT); true when it ended within the time.
    bool WaitForThreadEnd(unsigned long milliseconds = ULONG_MAX);

    bool IsThreadRunning() const;
    bool IsOnThread() const;
    QThread* GetQThread() const { return m_pThread.get(); }

protected:
    // On the thread, before the loop; returning false ends the thread at once.
    virtual bool InitInstance() { return true; }
    // On the thread, for every message but WM_QUIT.
    virtual void OnThreadMessage(
        unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
        = 0;
    // On the thread, after the loop has ended.
    virtual void ExitInstance() { }
    // On the thread, for work handed over by RunOnControllerThread or PostToControllerThread.
    // A controller that holds back the messages arriving while it handles one (its work
    // may pump this thread) holds the work back with them, so it keeps its posting order.
    virtual void RunHandedWork(std::function<void()> work) { work(); }

private:
    friend class ControllerThreadReceiver;
    struct RunJob;
    bool HandOver(std::shared_ptr<RunJob> job);
    std::unique_ptr<QThread> m_pThread;
    ControllerThreadReceiver* m_pReceiver = nullptr; // lives on the thread
    std::mutex m_postLock; // guards m_bAccepting against the receiver going away
    bool m_bAccepting = false;
};
