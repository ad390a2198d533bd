/*
 * Runs a real ControllerThread and checks message order, its end on WM_QUIT, the freeing of
 * attached records and its timers. RecordingThread notes each message on the worker side under a
 * lock, and the test thread reads a copy through Messages. Tests wait for the thread's end or for
 * an event before they read, so the counts are final.
 */
#include "platform/ControllerThread.h"
#include "platform/Locks.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QThread>
#include <vector>

namespace {

struct Received {
    unsigned message;
    WPARAM wParam;
    QThread* thread;
};

class RecordingThread : public ControllerThread {
public:
    // The thread must end here, in the derived destructor: later the members and overrides it
    // still uses would already be gone.
    ~RecordingThread() override
    {
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
    }

    std::vector<Received> Messages()
    {
        // Returns a copy made under the lock, so the caller can walk it while the thread goes on
        // recording.
        QMutexLocker guard(&m_lock);
        return m_aReceived;
    }

    WaitableEvent m_evTimer { false };
    WaitableEvent m_evExited;
    int m_nTimerLimit = 3;

protected:
    void OnThreadMessage(
        unsigned message, WPARAM wParam, LPARAM, std::unique_ptr<MessageRecord>) override
    {
        QMutexLocker guard(&m_lock);
        m_aReceived.push_back({ message, wParam, QThread::currentThread() });
        // The count rises for WM_TIMER alone, as the first condition guards it. wParam carries the
        // timer's id; the third tick kills that timer before the event wakes the test.
        if (message == WM_TIMER && ++m_nTimers >= m_nTimerLimit) {
            KillThreadTimer(static_cast<unsigned>(wParam));
            m_evTimer.Set();
        }
    }
    void ExitInstance() override { m_evExited.Set(); }

private:
    QMutex m_lock;
    std::vector<Received> m_aReceived;
    int m_nTimers = 0;
};

// Keeps a count of living records in a counter that must outlive them; a leaked record leaves it
// above 0.
struct CountedRecord : MessageRecord {
    explicit CountedRecord(std::atomic<int>& live)
        : m_live(live)
    {
        ++m_live;
    }
    ~CountedRecord() override { --m_live; }
    std::atomic<int>& m_live;
};

}

TEST(ControllerThread, MessagesArriveOnTheThreadInPostingOrderUntilQuit)
{
    RecordingThread thread;
    ASSERT_TRUE(thread.StartThread());
    for (unsigned i = 0; i < 200; ++i)
        ASSERT_TRUE(thread.PostThreadMessage(WM_APP + 1, i));
    ASSERT_TRUE(thread.PostThreadMessage(WM_QUIT));
    EXPECT_FALSE(thread.PostThreadMessage(WM_APP + 2)) << "nothing is accepted after WM_QUIT";
    ASSERT_TRUE(thread.WaitForThreadEnd(5000));
    // ExitInstance sets this event, so it shows that the exit hook ran before the thread ended.
    EXPECT_TRUE(thread.m_evExited.TryWait());

    auto received = thread.Messages();
    ASSERT_EQ(received.size(), 200u);
    for (unsigned i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].message, WM_APP + 1);
        EXPECT_EQ(received[i].wParam, i);
        EXPECT_EQ(received[i].thread, thread.GetQThread());
    }
}

TEST(ControllerThread, RecordsQueuedBehindQuitAreFreed)
{
    std::atomic<int> live { 0 };
    {
        RecordingThread thread;
        ASSERT_TRUE(thread.StartThread());
        ASSERT_TRUE(thread.PostThreadMessage(WM_APP, 0, 0, std::make_unique<CountedRecord>(live)));
        ASSERT_TRUE(thread.PostThreadMessage(WM_QUIT));
        // The refused record was already moved into the call, so it must be freed there although
        // no thread will ever receive it.
        EXPECT_FALSE(thread.PostThreadMessage(WM_APP, 0, 0, std::make_unique<CountedRecord>(live)));
        ASSERT_TRUE(thread.WaitForThreadEnd(5000));
    }
    EXPECT_EQ(live.load(), 0);
}

TEST(ControllerThread, TimerFiresOnItsOwnThreadUntilKilled)
{
    RecordingThread thread;
    ASSERT_TRUE(thread.StartThread());
    thread.SetThreadTimer(7, 10);
    ASSERT_TRUE(thread.m_evTimer.Wait(5000));
    QThread::msleep(60); // a killed timer stays quiet
    auto received = thread.Messages();
    // Exactly three: a tick delivered after the kill, during the pause above, would make it four.
    ASSERT_EQ(received.size(), 3u);
    for (const Received& r : received) {
        EXPECT_EQ(r.message, WM_TIMER);
        EXPECT_EQ(r.wParam, 7u);
        EXPECT_EQ(r.thread, thread.GetQThread());
    }
}
