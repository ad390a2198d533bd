/*
 * Tests the lock that allows one instance per data folder and the local socket over which a later
 * start hands its texts to the running one. Each test has a temporary folder of its own, from
 * which the lock and socket paths come, so the tests do not meet. The listener is served by the
 * test's own event loop; a blocking send therefore runs on a second thread while the test waits in
 * WaitFor.
 */
#include "ShellTestSupport.h"

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // A later start on another thread, as this one serves the listener.
    bool SendFromAnotherStart(const QStringList& texts)
    {
        // -1 means still sending; the thread stores 0 or 1 when it is done.
        std::atomic<int> result { -1 };
        std::thread sender(
            [&] { result = SingleInstance::SendToRunningInstance(m_dir.path(), texts) ? 1 : 0; });
        // The events served here let the listener answer the sender. Joining at once would block
        // the thread the sender is waiting for.
        WaitFor([&] { return result >= 0; });
        sender.join();
        return result == 1;
    }

    QTemporaryDir m_dir;
    QStringList m_aReceived;
};

TEST_F(SingleInstanceTest, OneHolderPerFolder_MessagesKeptUntilReceiverThenInOrder)
{
    SingleInstance first(m_dir.path());
    ASSERT_TRUE(first.TryBecomeInstance());
    EXPECT_TRUE(first.IsListening());
    SingleInstance second(m_dir.path());
    // Refused although it is in the same process: the lock belongs to the object, not to the
    // process.
    EXPECT_FALSE(second.TryBecomeInstance());
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.TryBecomeInstance());

    // The socket is for this user only.
    EXPECT_FALSE(QFileInfo(SingleInstance::ServerPath(m_dir.path())).permissions()
        & (QFile::ReadOther | QFile::WriteOther));

    ASSERT_TRUE(SendFromAnotherStart({ "restore", "pcast://h/é" }));
    // Nothing is lost while nobody receives.
    QCoreApplication::processEvents();
    // Both texts were sent before this point, so they must have been kept; the é shows that text
    // beyond ASCII survives the trip.
    first.SetReceiver([this](const QString& text) { m_aReceived.append(text); });
    EXPECT_TRUE(WaitFor([this] { return m_aReceived.size() == 2; }));
    EXPECT_EQ(m_aReceived, QStringList({ "restore", "pcast://h/é" }));

    ASSERT_TRUE(SendFromAnotherStart({ "third" }));
    EXPECT_TRUE(WaitFor([this] { return m_aReceived.size() == 3; }));
    EXPECT_EQ(m_aReceived.value(2), "third");
}

TEST_F(SingleInstanceTest, HeldByAnother_OnlyWhileALiveProcessHoldsTheLock)
{
    // Asked before the application exists, to spare a start that only hands a link over
    // the OpenGL driver: no lock, a lock held, a lock left by a process that is gone.
    EXPECT_FALSE(SingleInstance::IsHeldByAnother(m_dir.path()));
    {
        SingleInstance holder(m_dir.path());
        ASSERT_TRUE(holder.TryBecomeInstance());
        EXPECT_TRUE(SingleInstance::IsHeldByAnother(m_dir.path()));
        QTemporaryDir other;
        EXPECT_FALSE(SingleInstance::IsHeldByAnother(other.path()));
    }
    EXPECT_FALSE(SingleInstance::IsHeldByAnother(m_dir.path()));
    // Gives a process id that did exist and is now free. The child leaves by _exit, so it runs
    // none of the test program's exit handlers.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is reaped, the ended child still counts as an existing process and the lock would
    // look held.
    waitpid(gone, nullptr, 0);
    QFile left(SingleInstance::LockFilePath(m_dir.path()));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // Process id, program name and host name, a line each. The host must be this one, as a process
    // id can be checked only on its own machine.
    left.write(
        QByteArray::number(gone) + "\nlumvio\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    left.close();
    EXPECT_FALSE(SingleInstance::IsHeldByAnother(m_dir.path()));
    left.remove();
}

TEST_F(SingleInstanceTest, NoRunningInstance_SenderGivesUpAfterItsTime)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(SingleInstance::SendToRunningInstance(m_dir.path(), { "restore" }, 300));
    // 50 ms less than the time given, as slack for timers that fire early.
    EXPECT_GE(timer.elapsed(), 250);
}

TEST_F(SingleInstanceTest, LongestMessageArrives_OneByteMoreDropsThePeer)
{
    SingleInstance instance(m_dir.path());
    ASSERT_TRUE(instance.TryBecomeInstance());
    instance.SetReceiver([this](const QString& text) { m_aReceived.append(text); });

    const QString longest(SingleInstance::MaxMessageBytes, u'a');
    ASSERT_TRUE(SendFromAnotherStart({ longest }));
    ASSERT_TRUE(WaitFor([this] { return m_aReceived.size() == 1; }));
    EXPECT_EQ(m_aReceived.value(0).size(), SingleInstance::MaxMessageBytes);

    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ServerPath(m_dir.path()));
    ASSERT_TRUE(WaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }));
    QByteArray header(4, '\0');
    // A message is a four-byte big-endian length followed by its bytes; this header announces one
    // byte more than is allowed.
    qToBigEndian<quint32>(SingleInstance::MaxMessageBytes + 1, header.data());
    socket.write(header + QByteArray(SingleInstance::MaxMessageBytes + 1, 'b'));
    EXPECT_TRUE(WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
    // One more round of events, so that a message delivered by mistake would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_aReceived.size(), 1);
}

TEST_F(SingleInstanceTest, SilentOrUnfinishedPeerIsDroppedAfterItsTime)
{
    SingleInstance instance(m_dir.path());
    ASSERT_TRUE(instance.TryBecomeInstance());
    instance.SetReceiver([this](const QString& text) { m_aReceived.append(text); });

    QLocalSocket silent;
    QLocalSocket unfinished;
    silent.connectToServer(SingleInstance::ServerPath(m_dir.path()));
    unfinished.connectToServer(SingleInstance::ServerPath(m_dir.path()));
    ASSERT_TRUE(WaitFor([&] {
        return silent.state() == QLocalSocket::ConnectedState
            && unfinished.state() == QLocalSocket::ConnectedState;
    }));
    QElapsedTimer timer;
    timer.start();
    // Eight bytes are the four of the length and "half", so the listener knows that more should
    // follow and waits for it.
    unfinished.write(SingleInstance::EncodeMessage("half a message").left(8));
    EXPECT_TRUE(WaitFor(
        [&] {
            return silent.state() == QLocalSocket::UnconnectedState
                && unfinished.state() == QLocalSocket::UnconnectedState;
        },
        SingleInstance::MessageTimeoutMs + 3000));
    // The lower bound shows that the peers were dropped by the time limit and not at once.
    EXPECT_GE(timer.elapsed(), SingleInstance::MessageTimeoutMs - 200);
    EXPECT_TRUE(m_aReceived.isEmpty());
}

} // namespace
