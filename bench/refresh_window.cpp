// The first refresh of the running program against the engine's alone, on the same served
// feeds: a child of refresh_vs_peers serves 1,000 RSS feeds of 200 items on 127.0.0.1.
//   ours:   the release `lumvio` on an Xvfb display of its own, started on a fresh profile
//           subscribed to every feed with the refresh at start-up on (the introduction
//           done, nothing downloaded, added to the playlist or probed for its length, as
//           the engine's side), until the program's refresh line (LUMVIO_REFRESH_LOG):
//           all feeds fetched, every post stored and the window through what the refresh
//           sent it. The line gives the refresh's wall and processor time, the posts
//           stored and how late a 10 ms timer of the window's thread came meanwhile.
//   engine: refresh_vs_peers' own side (--engine), the subscriptions and download
//           controllers without a window, its first pass over empty stores.
// Alternating rounds (LUMVIO_BENCH_ROUNDS, 3); per round both sides' wall and processor
// time and the window's share (the program's less the engine's), then the medians and a
// "ratio:" line. Exits 1 when a side failed or stored a different number of posts.
// The stores' flushes to the disk weigh on both sides alike and, on a shared disk, may hide
// the window's share in the wall time: run under eatmydata (LD_PRELOAD=libeatmydata.so)
// to leave them out of both.
//   refresh_window [feeds]
#include "BenchProgram.h"
#include "BenchStats.h"
#include "FeedServerChild.h"
#include "SubscriptionTreeData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace bench;

constexpr int ItemsPerFeed = 200;
constexpr int FirstRefreshChannelID = 101;
// What a refresh may take on a busy machine before the run counts as failed.
constexpr int LineDeadlineMs = 300000;
constexpr int EndDeadlineMs = 60000;
// The descriptor the program writes its line to, named to it as /dev/fd/3.
constexpr int LineDescriptor = 3;

QString FeedUrl(quint16 port, int feed)
{
    return QStringLiteral("http://127.0.0.1:%1/feed/%2.xml").arg(port).arg(feed);
}

// A user who has used the program before, subscribed to every feed, with the refresh at
// start-up and none of the work on new episodes the engine's side leaves out.
int WriteProfile(const QString& folder, quint16 port, int feeds)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    Setup setup(folder);
    const QString user = folder + QStringLiteral("/LumvioUser");
    QDir().mkpath(user);
    {
        ABrixDB db(user, QStringLiteral("Channels.54"), 0, 0);
        for (int i = 0; i < feeds; ++i) {
            Focusable record(RELATION_TREEITEM, &db);
            record.SetGUID(QStringLiteral("R7_G%1").arg(FirstRefreshChannelID + i));
            record.SetValueInt(TREEITEM_PARENTID, -1, 1);
            record.SetValueInt(TREEITEM_TYPE, TREETYPE_CHANNEL, 1);
            record.SetValueStr(TREEITEM_CAPTION, QStringLiteral("Show %1").arg(i), 1);
            record.SetValueStr(TREEITEM_FEEDADDRESS, FeedUrl(port, i), 1);
            record.SetValueStr(TREEITEM_SYNCCYCLE, QStringLiteral("0"), 1);
            if (!record.SaveFocusable())
                return 1;
        }
    }
    Preferences::SetCurrentPreferencesBoolValue(Setting::WelcomeDone, 1);
    Preferences::SetCurrentPreferencesBoolValue(Setting::AutoSynchAtStartup, 1);
    for (const int setting : { Setting::AutoStartNewDownload, Setting::AutoAddIntoDownloadList,
             Setting::AutoAddIntoPlaylist, Setting::AutoExtractDuration })
        Preferences::SetCurrentPreferencesBoolValue(setting, 0);
    return setup.m_settings.SavePreferences() ? 0 : 1;
}

// A process's processor seconds so far, from /proc (0 when it is gone).
double ProcessorSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and
    // 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Figures {
    double m_dWall = -1;
    double m_dCpu = 0;
    qint64 m_nPosts = 0;
    double m_dLateP99 = 0;
    double m_dLateMax = 0;
    double m_dServerCpu = 0;
    double m_dStartWall = 0;
};

// Runs the program until its line came, or its deadline; the line's text.
QByteArray RunUntilLine(const std::vector<std::string>& command, int descriptor,
    const QString& output, bool endIt, double* elapsed)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {};
    std::vector<char*> argv;
    std::vector<std::string> words = command;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray log = output.toLocal8Bit();
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], descriptor);
        const int file = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (descriptor != 1)
            dup2(file, 1);
        dup2(file, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    QByteArray line;
    while (child > 0 && !line.endsWith('\n') && timer.elapsed() < LineDeadlineMs) {
        pollfd ready { ends[0], POLLIN, 0 };
        if (poll(&ready, 1, 50) > 0) {
            char buffer[256];
            const ssize_t got = read(ends[0], buffer, sizeof buffer);
            if (got > 0) {
                line.append(buffer, got);
                continue;
            }
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return {};
    }
    *elapsed = double(timer.nsecsElapsed()) / 1e9;
    close(ends[0]);
    if (child <= 0)
        return {};
    if (endIt)
        kill(child, SIGTERM);
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) != child) {
        if (waited.elapsed() > EndDeadlineMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        poll(nullptr, 0, 10);
    }
    return line.endsWith('\n') ? line : QByteArray();
}

Figures RunProgram(const QString& bin, quint16 port, int feeds, pid_t xvfb)
{
    Figures figures;
    QTemporaryDir dir;
    const QString folder = dir.path();
    int failed = 0;
    if (!InChild([&] { return WriteProfile(folder, port, feeds); }, &failed) || failed) {
        std::fprintf(stderr, "the profile was not written\n");
        return figures;
    }
    QDir(folder).mkpath(QStringLiteral("home"));
    // Everything the program writes stays inside the run's folder.
    qputenv("LUMVIO_HOME", folder.toUtf8());
    qputenv("HOME", QString(folder + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QString(folder + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", QString(folder + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", QString(folder + QStringLiteral("/cache")).toUtf8());
    const double serverBefore = ProcessorSeconds(xvfb);
    double elapsed = 0;
    const QByteArray line = RunUntilLine({ (bin + QStringLiteral("/lumvio")).toStdString() },
        LineDescriptor, QStringLiteral("/tmp/refresh_window-lumvio.log"), true, &elapsed);
    figures.m_dServerCpu = ProcessorSeconds(xvfb) - serverBefore;
    // "refresh: wall W s, processor P s, N posts, timer late p99 L ms, max M ms"
    long long posts = 0;
    if (std::sscanf(line.constData(),
            "refresh: wall %lf s, processor %lf s, %lld posts, timer late p99 %lf ms, max %lf ms",
            &figures.m_dWall, &figures.m_dCpu, &posts, &figures.m_dLateP99, &figures.m_dLateMax)
        != 5) {
        std::fprintf(stderr,
            "lumvio gave no refresh line (its output: "
            "/tmp/refresh_window-lumvio.log)\n");
        figures.m_dWall = -1;
        return figures;
    }
    figures.m_nPosts = posts;
    figures.m_dStartWall = elapsed - figures.m_dWall;
    return figures;
}

Figures RunEngine(const QString& bin, quint16 port, int feeds)
{
    Figures figures;
    QString program = bin + QStringLiteral("/refresh_vs_peers_ours");
    if (!QFile::exists(program))
        program = bin + QStringLiteral("/refresh_vs_peers");
    double elapsed = 0;
    const QByteArray line = RunUntilLine(
        { program.toStdString(), "--engine", std::to_string(port), std::to_string(feeds) }, 1,
        QStringLiteral("/tmp/refresh_window-engine.log"), false, &elapsed);
    long long posts = 0;
    if (std::sscanf(line.constData(), "engine: wall %lf s, processor %lf s, %lld posts",
            &figures.m_dWall, &figures.m_dCpu, &posts)
        != 3) {
        std::fprintf(stderr, "the engine gave no line\n");
        figures.m_dWall = -1;
    }
    figures.m_nPosts = posts;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const int feeds = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (feeds <= 0)
        return 1;
    const QString bin = ProgramFolder();
    bench::FeedServerChild server;
    if (!server.Start((bin + QStringLiteral("/refresh_vs_peers")).toStdString(), feeds)) {
        std::fprintf(stderr, "the feed server did not start\n");
        return 1;
    }
    std::printf("%d feeds of %d items, %.1f MB\n", feeds, ItemsPerFeed,
        double(server.m_nBytes) / (1024.0 * 1024.0));
    QByteArray display;
    const pid_t xvfb = StartXvfb(&display);
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        server.Stop();
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("TZ", "UTC");
    qputenv("LUMVIO_REFRESH_LOG", QByteArray("/dev/fd/") + QByteArray::number(LineDescriptor));

    const qint64 expected = qint64(feeds) * ItemsPerFeed;
    const int rounds = BenchStats::Rounds(3);
    BenchStats::Samples oursWall;
    BenchStats::Samples engineWall;
    BenchStats::Samples ratios;
    BenchStats::Samples oursCpu;
    BenchStats::Samples engineCpu;
    BenchStats::Samples shareWall;
    BenchStats::Samples shareCpu;
    BenchStats::Samples lateMax;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        Figures ours;
        Figures engine;
        // The side going first changes every round.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0)
                ours = RunProgram(bin, server.m_nPort, feeds, xvfb);
            else
                engine = RunEngine(bin, server.m_nPort, feeds);
        }
        if (ours.m_dWall < 0 || engine.m_dWall < 0 || ours.m_nPosts != expected
            || engine.m_nPosts != expected) {
            std::fprintf(stderr, "round %d failed: posts %lld (program), %lld (engine) of %lld\n",
                round, qlonglong(ours.m_nPosts), qlonglong(engine.m_nPosts), qlonglong(expected));
            ++failures;
            continue;
        }
        std::printf("round %d: program wall %.3f s, processor %.3f s (X server %.3f s over the "
                    "run; start-up %.3f s before the refresh), timer late p99 %.1f ms, max "
                    "%.1f ms; engine wall %.3f s, processor %.3f s; the window's share: wall "
                    "%.3f s, processor %.3f s\n",
            round, ours.m_dWall, ours.m_dCpu, ours.m_dServerCpu, ours.m_dStartWall, ours.m_dLateP99,
            ours.m_dLateMax, engine.m_dWall, engine.m_dCpu, ours.m_dWall - engine.m_dWall,
            ours.m_dCpu - engine.m_dCpu);
        std::fflush(stdout);
        oursWall.Add(ours.m_dWall);
        engineWall.Add(engine.m_dWall);
        ratios.Add(ours.m_dWall / engine.m_dWall);
        oursCpu.Add(ours.m_dCpu);
        engineCpu.Add(engine.m_dCpu);
        shareWall.Add(ours.m_dWall - engine.m_dWall);
        shareCpu.Add(ours.m_dCpu - engine.m_dCpu);
        lateMax.Add(ours.m_dLateMax);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    server.Stop();
    if (oursWall.Empty())
        return 1;
    std::printf("processor: program ");
    oursCpu.Print("s", 3);
    std::printf("; engine ");
    engineCpu.Print("s", 3);
    std::printf("\nthe window's share: wall ");
    shareWall.Print("s", 3);
    std::printf("; processor ");
    shareCpu.Print("s", 3);
    std::printf("\nwindow's timer late at most: ");
    lateMax.Print("ms", 1);
    std::printf("\n");
    BenchStats::Report("first refresh", "engine alone", oursWall, engineWall, ratios);
    return failures ? 1 : 0;
}
