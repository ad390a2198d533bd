/*
 * Measures and checks how the program comes back after being killed without warning. One session
 * and one feed server last through all the rounds, so whatever a kill leaves in the data folder is
 * what the next start has to cope with. Each round begins with the home page showing, kills the
 * program at a point chosen by the round's number, then times a restart up to its window and its
 * home page. A start that fails is described from the live process before it is ended.
 */
#include "E2eSession.h"
#include "E2eSteps.h"
#include "common/ScriptedHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>

// The real program killed at a moment of its start or of its run, then started again on
// the same data folder, round after round: every start shows its window and its home page.
namespace {

// A file that cannot be opened reads as empty, so the evidence goes on without it. Files under
// /proc report no size, and reading to the end still gets their text.
QString ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Error output is merged in, so a tool's complaint lands in the evidence too. A tool that cannot
// start gives empty text, and one that overruns its time gives what it had written so far.
QString Run(const QString& program, const QStringList& arguments, int milliseconds = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(milliseconds);
    return QString::fromLocal8Bit(process.readAll());
}

// What a start that shows nothing is doing: its threads' states and stacks, the processes
// it left or made, the lock and socket of its data folder.
QString Evidence(const E2eSession& session, qint64 pid)
{
    QString text
        = QStringLiteral("--- program %1, running: %2\n").arg(pid).arg(session.IsRunning());
    if (pid > 0 && session.IsRunning()) {
        const QString proc = QStringLiteral("/proc/%1").arg(pid);
        text += ReadFile(proc + QStringLiteral("/status")).section(u'\n', 0, 8) + u'\n';
        for (const QString& task :
            QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString folder = proc + QStringLiteral("/task/") + task;
            text += QStringLiteral("task %1 %2 wchan=%3\n")
                        .arg(task, ReadFile(folder + QStringLiteral("/comm")).trimmed(),
                            ReadFile(folder + QStringLiteral("/wchan")));
            const QString stack = ReadFile(folder + QStringLiteral("/stack"));
            if (!stack.isEmpty())
                text += stack;
        }
        text += Run(QStringLiteral("gdb"),
            { QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(pid),
                QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30") },
            120000);
    }
    // Listed even when the program has already ended, since helper processes left behind by a
    // killed run can outlive it.
    text += QStringLiteral("--- processes\n")
        + Run(QStringLiteral("ps"),
            { QStringLiteral("-eo"), QStringLiteral("pid,ppid,stat,etime,args") })
              .split(u'\n')
              .filter(QRegularExpression(QStringLiteral("lumvio|QtWebEngine|Xvfb")))
              .join(u'\n');
    text += QStringLiteral("\n--- runtime folder\n");
    const QString runtime = session.Root() + QStringLiteral("/runtime");
    // Without the System filter sockets would be missing from the list. A socket cannot be opened
    // as a file, so it shows as a name with no text.
    for (const QString& name : QDir(runtime).entryList(QDir::Files | QDir::System | QDir::Hidden))
        text += name + QStringLiteral(": ") + ReadFile(runtime + u'/' + name).simplified() + u'\n';
    text += QStringLiteral("--- output\n") + session.ProgramOutput().right(8000);
    return text;
}

bool ShowsHome(const Layout& l)
{
    return l.MainWindow() != nullptr && !l.Entries(QStringLiteral("link")).isEmpty();
}

// Where in its run the program is killed.
enum class KillAt { Starting, WindowShown, HomeShown, Refreshing };

// Each answer brings items not seen before, so that every refresh writes to the stores.
QByteArray Feed(int answer)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<rss version=\"2.0\"><channel><title>Restart Radio</title>"
                                 "<link>http://127.0.0.1/</link><description>d</description>\n");
    // The answer's number is part of each guid: answer 3 holds restart-3-0 to restart-3-199, and
    // none of them was in answer 2.
    for (int i = 0; i < 200; ++i)
        xml += QStringLiteral("<item><title>Restart %1-%2</title><guid>restart-%1-%2</guid>"
                              "<enclosure url=\"http://127.0.0.1/media/restart-%1-%2.mp3\" "
                              "length=\"1000\" type=\"audio/mpeg\"/></item>\n")
                   .arg(answer)
                   .arg(i);
    return (xml + QStringLiteral("</channel></rss>\n")).toUtf8();
}

} // namespace

TEST(KillRestartE2e, KilledAtAnyMoment_EveryRestartShowsTheWindow)
{
    // An unset or unreadable variable counts as 0, so at least four rounds are planned, one for
    // each KillAt value. With 10 rounds, Starting and WindowShown come up three times and the
    // other two twice.
    const int rounds = qMax(4, qEnvironmentVariableIntValue("LUMVIO_E2E_RESTART_ROUNDS"));
    std::atomic<int> answers = 0;
    ScriptedHttpServer server;
    server.SetHandler([&answers](const ScriptedHttpServer::Request& request) {
        if (request.Path() != "/restart.xml")
            return ScriptedHttpServer::Response(404);
        ScriptedHttpServer::Response response;
        response.Header("Content-Type", "text/xml; charset=utf-8");
        // The counter rises before the answer is sent, so a wait on it ends when the feed is asked
        // for, not when its items are stored.
        response.m_aBody = Feed(answers++);
        return response;
    });
    ASSERT_TRUE(server.Start());
    E2eSession session;
    ASSERT_TRUE(session.StartDisplay()) << session.Error().toStdString();
    ASSERT_TRUE(session.StartProgram()) << session.Error().toStdString();
    ASSERT_TRUE(session.WaitForLayout(ShowsHome, StartMs)) << "no home page at the first start";
    // One subscription, so that a refresh has something to store.
    const QString address = server.Url(QStringLiteral("/restart.xml"));
    ASSERT_TRUE(session.MainKey(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(session.FocusWindow(QStringLiteral("Adding a new podcast")));
    ASSERT_TRUE(session.TypeInto(4010, address));
    ASSERT_TRUE(session.ClickControl(12325));
    ASSERT_TRUE(session.WindowGone(QStringLiteral("Adding a new podcast")));
    ASSERT_TRUE(E2eSession::WaitFor([&] { return answers > 0; }, StepMs));

    QList<qint64> windowMs;
    QList<qint64> homeMs;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // The program shows its home page here; it is killed now, during a refresh, or
        // killed again at a moment of the start after.
        const auto at = static_cast<KillAt>(round % 4);
        // Rounds 0 to 3 take the KillAt values in their declared order, and round 4 begins again
        // with Starting. HomeShown has no branch of its own: the program is simply killed as it
        // stands.
        if (at == KillAt::Refreshing) {
            // Anywhere in the storing of a refresh's new items.
            const int before = answers;
            ASSERT_TRUE(session.MainKey(QStringLiteral("ctrl+s")));
            ASSERT_TRUE(E2eSession::WaitFor([&] { return answers > before; }, StepMs))
                << "no refresh";
            // The wait is 0 to 1999 ms from the request, so over many rounds the kill falls at
            // different points of the work that follows.
            QThread::msleep(QRandomGenerator::global()->bounded(0, 2000));
        }
        session.KillProgram();
        if (at == KillAt::Starting || at == KillAt::WindowShown) {
            ASSERT_TRUE(session.StartProgram()) << session.Error().toStdString();
            if (at == KillAt::Starting) {
                // Anywhere in the start: the stores, the window, the web engine.
                QThread::msleep(QRandomGenerator::global()->bounded(50, 3000));
            } else {
                session.WaitForLayout(
                    [](const Layout& l) { return l.MainWindow() != nullptr; }, StartMs);
            }
            session.KillProgram();
        }
        ASSERT_FALSE(session.IsRunning()) << "the killed program did not end";

        QElapsedTimer watch;
        watch.start();
        ASSERT_TRUE(session.StartProgram()) << session.Error().toStdString();
        const qint64 pid = session.ProgramPid();
        const bool window = session.WaitForLayout(
            [](const Layout& l) { return l.MainWindow() != nullptr; }, StartMs);
        windowMs.append(window ? watch.elapsed() : -1);
        // The home page is waited for only after a window was seen, so a start without one costs a
        // single StartMs. Both times run from before the launch, and -1 marks a failure.
        const bool home = window && session.WaitForLayout(ShowsHome, StartMs);
        homeMs.append(home ? watch.elapsed() : -1);
        std::cerr << "round " << round << " killed at " << static_cast<int>(at) << ": window after "
                  << windowMs.constLast() << " ms, home page after " << homeMs.constLast() << " ms"
                  << std::endl;
        if (!window || !home) {
            ++failures;
            ADD_FAILURE() << (window ? "no home page" : "no window") << " within " << StartMs / 1000
                          << " s of the restart in round " << round;
            // Taken before the kill below, because the threads and stacks can be read only while
            // the process lives.
            const QString evidence = Evidence(session, pid);
            session.Screenshot(QStringLiteral("kill-restart-%1").arg(round));
            std::cerr << evidence.toStdString() << std::endl;
            // A hung start is ended, so that the next round starts afresh.
            session.KillProgram();
            if (failures >= 3)
                break;
            // The next round expects a running program with its home page showing. If even this
            // fresh start fails, the test stops here.
            ASSERT_TRUE(session.StartProgram());
            ASSERT_TRUE(session.WaitForLayout(ShowsHome, StartMs));
        }
    }
    // With four times of 900, 1000, 1200 and 1500 ms the median is read at index 2, which is 1200,
    // the upper of the middle two. Failed rounds are in the list as -1, so they sort first and
    // pull the median down.
    QList<qint64> sorted = homeMs;
    std::sort(sorted.begin(), sorted.end());
    std::cerr << "restarts: " << homeMs.size() << ", failed: " << failures
              << ", home page after (ms) median " << sorted.value(sorted.size() / 2) << ", max "
              << sorted.value(sorted.size() - 1) << std::endl;
    session.KillProgram();
    server.Stop();
}
