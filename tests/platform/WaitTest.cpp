/*
 * Checks waiting on an event while the thread's window messages are still served, and who frees a
 * record attached to a posted message. WaitWithMessagePump returns 1 when it saw the signal and 0
 * when time ran out. CountingWindow counts the messages it receives and can run a callback for
 * each, which lets a test signal or delay from inside the pump.
 */
#include "platform/Locks.h"
#include "platform/ThreadMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <thread>

namespace {
class CountingWindow : public MessageWindow {
public:
    int m_nMessages = 0;
    std::function<void()> m_fOnMessage;

protected:
    void OnWindowMessage(unsigned, WPARAM, LPARAM, std::unique_ptr<MessageRecord>) override
    {
        ++m_nMessages;
        if (m_fOnMessage)
            m_fOnMessage();
    }
};
}

TEST(WaitWithMessagePump, SignalledEventReturnsAtOnceWithoutPumping)
{
    CountingWindow window;
    // Left waiting on purpose: a wait that pumped before looking at the event would deliver it and
    // raise the count.
    PostWindowMessage(&window, WM_APP);
    WaitableEvent event(true, true);
    EXPECT_EQ(WaitWithMessagePump(event, 1000), 1);
    EXPECT_EQ(window.m_nMessages, 0);
    QCoreApplication::sendPostedEvents(&window);
}

TEST(WaitWithMessagePump, ZeroTimeoutOnUnsignalledEventReturnsZero)
{
    WaitableEvent event;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WaitWithMessagePump(event, 0), 0);
    // Leaves wide room for a slow machine and only rules out a real wait.
    EXPECT_LT(clock.elapsed(), 500);
}

TEST(WaitWithMessagePump, ServesMessagesWhileWaitingAndSeesTheSignal)
{
    CountingWindow window;
    WaitableEvent event(false);
    // Signalled only once the wait has served the message: set before, the wait would
    // return at once without pumping.
    WaitableEvent served(true);
    window.m_fOnMessage = [&] { served.Set(); };
    PostWindowMessage(&window, WM_APP);
    std::thread setter([&] {
        served.Wait(5000);
        event.Set();
    });
    EXPECT_EQ(WaitWithMessagePump(event, 5000), 1);
    setter.join();
    EXPECT_EQ(window.m_nMessages, 1);
    EXPECT_FALSE(event.TryWait()) << "an auto-reset event is consumed by the wait";
}

TEST(WaitWithMessagePump, TimesOutWhenNeverSignalled)
{
    WaitableEvent event;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WaitWithMessagePump(event, 80), 0);
    // The 10 ms below the asked 80 allow for coarse timers.
    EXPECT_GE(clock.elapsed(), 70);
}

TEST(WaitWithMessagePump, PumpingPastTheDeadlineEndsWithZero)
{
    CountingWindow window;
    WaitableEvent event;
    // The message handler takes longer than the whole wait and signals on its way out.
    window.m_fOnMessage = [&] {
        // The handler's 100 ms outlast the 30 ms wait, so the event is set only after the
        // deadline. The result must still be 0.
        QThread::msleep(100);
        event.Set();
    };
    PostWindowMessage(&window, WM_APP);
    EXPECT_EQ(WaitWithMessagePump(event, 30), 0);
    EXPECT_EQ(window.m_nMessages, 1);
}

TEST(PostWindowMessage, RecordPostedToAWindowThatCloses_IsFreed)
{
    // Counts its living instances through the caller's variable, which makes a leak or an early
    // release visible.
    struct Counted : MessageRecord {
        explicit Counted(int& live)
            : m_live(live)
        {
            ++m_live;
        }
        ~Counted() override { --m_live; }
        int& m_live;
    };
    int live = 0;
    auto* window = new CountingWindow;
    QPointer<QObject> target(window);
    EXPECT_TRUE(PostWindowMessage(target, WM_APP, 0, 0, std::make_unique<Counted>(live)));
    // No messages are pumped here, so the record is still held by the pending message when the
    // window is deleted.
    EXPECT_EQ(live, 1);
    delete window;
    EXPECT_EQ(live, 0);
    // The QPointer became null with the window. A post that is refused must free its record too.
    EXPECT_FALSE(PostWindowMessage(target, WM_APP, 0, 0, std::make_unique<Counted>(live)));
    EXPECT_EQ(live, 0);
}
