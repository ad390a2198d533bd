// The program's start-up with a large library: 1,000 channels in 50 folders (the tree of
// tree_vs_sqlite) owning a post store of 500 episodes each (the posts of posts_vs_sqlite),
// 500,000 posts in all, written once into a temporary data folder.
//   ours: the release `lumvio` on an Xvfb display of its own, from exec to the first paint
//         of the main window in Full view with the subscription tree filled and the
//         episodes of the first channel listed (the program's first-paint line, asked for
//         by LUMVIO_FIRST_PAINT_LOG; LUMVIO_FIRST_PAINT_OPEN opens that channel);
//   peer: startup_engine, the engine alone without a window, from exec until the tree is
//         ready and the same channel's posts are loaded and sorted.
//   then ours again starting on the Home tab, from exec to the first paint of the Home
//         page in its browser once loaded (the line asked for by LUMVIO_HOME_PAINT_LOG),
//         against the same peer.
// Each run is a process of its own, ended once its line came (ours by SIGTERM, as a
// session end; the peer logs off by itself). A warm-up each, then alternating rounds
// (LUMVIO_BENCH_ROUNDS, 5); medians, the peak resident size of each child, and a "ratio:".
//   startup_window [channels] [episodes per channel]
// LUMVIO_BENCH_FOLDER keeps the data in that folder (made when missing) for profiling.
#include "BenchProgram.h"
#include "BenchStats.h"
#include "PostStoreData.h"
#include "SubscriptionTreeData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace bench;

// The channel whose episodes the window lists: the first one, in folder 101.
constexpr int OpenedChannel = FirstChannelID;
// What a start may take on a busy machine before the run counts as failed.
constexpr int LineDeadlineMs = 120000;
constexpr int EndDeadlineMs = 60000;
// The descriptor the child writes its line to, named to it as /dev/fd/3.
constexpr int LineDescriptor = 3;

// The tabs a start shows first.
constexpr int HomeTab = 0;
constexpr int SubscriptionsTab = 2;

// The settings of a user who has used the program before: the welcome done, Full view on
// the given tab at start, no refresh at start.
int WriteSettings(const QString& folder, int tab)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    Setup setup(folder);
    Preferences::SetCurrentPreferencesBoolValue(Setting::WelcomeDone, 1);
    // 3 starts in Full view.
    Preferences::SetCurrentPreferencesIntValue(Setting::StartUpVisualMode, 3);
    Preferences::SetCurrentPreferencesIntValue(Setting::StartUpTab, tab);
    return setup.m_settings.SavePreferences() ? 0 : 1;
}

int WritePosts(const QString& folder, int channels, int episodes)
{
    Settings settings;
    settings.m_nStores = channels;
    settings.m_nEpisodes = episodes;
    // Channel 200 owns store "C200".
    settings.m_nFirstStore = FirstChannelID - 1;
    settings.m_bSqlite = false;
    settings.m_sFolder = folder + QStringLiteral("/LumvioUser");
    QDir(settings.m_sFolder).mkpath(QStringLiteral("Indeces"));
    return Generate(settings);
}

bool MakeData(const QString& folder, int channels, int episodes)
{
    int failed = 0;
    return InChild([&] { return WriteTree(folder, channels, false); }, &failed) && !failed
        && InChild([&] { return WritePosts(folder, channels, episodes); }, &failed) && !failed
        && InChild([&] { return WriteSettings(folder, SubscriptionsTab); }, &failed) && !failed;
}

bool StartOnTab(const QString& folder, int tab)
{
    int failed = 0;
    return InChild([&] { return WriteSettings(folder, tab); }, &failed) && !failed;
}

struct Run {
    double m_dMs = -1;
    long m_nPeakKb = 0;
};

// Waits for the child's end, up to the deadline, then ends it by force; its usage.
bool Reap(pid_t child, int deadlineMs, rusage* usage, int* status)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < deadlineMs) {
        const pid_t ended = wait4(child, status, WNOHANG, usage);
        if (ended == child)
            return true;
        if (ended < 0)
            return false;
        poll(nullptr, 0, 10);
    }
    kill(child, SIGKILL);
    wait4(child, status, 0, usage);
    return false;
}

// One start of the program: the time until its line came, and its peak resident size.
Run RunOnce(const QString& program, bool window, const QString& folder)
{
    Run run;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return run;
    const QByteArray path = program.toLocal8Bit();
    const QByteArray output = QString(folder + QStringLiteral("/run-output.log")).toLocal8Bit();
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], LineDescriptor);
        const int log = open(output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(log, 1);
        dup2(log, 2);
        execl(path.constData(), path.constData(), nullptr);
        _exit(127);
    }
    close(ends[1]);
    QByteArray line;
    bool exited = false;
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
        // A child that ended without its line has failed.
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    close(ends[0]);
    if (child <= 0 || exited)
        return run;
    if (window)
        kill(child, SIGTERM);
    rusage usage {};
    int status = 0;
    const bool ended = Reap(child, EndDeadlineMs, &usage, &status);
    // A forced end leaves the mark of a crash, which the next start would report.
    if (!ended)
        QFile::remove(folder + QStringLiteral("/ExitMark"));
    if (line.endsWith('\n')) {
        run.m_dMs = ms;
        run.m_nPeakKb = usage.ru_maxrss;
    }
    return run;
}

// The line the next child writes to its descriptor: the Home page's first paint, or the
// first paint with the tree and the opened channel's episodes.
void AskForLine(bool home)
{
    const QByteArray line = QByteArray("/dev/fd/") + QByteArray::number(LineDescriptor);
    if (home) {
        qunsetenv("LUMVIO_FIRST_PAINT_LOG");
        qunsetenv("LUMVIO_FIRST_PAINT_OPEN");
        qputenv("LUMVIO_HOME_PAINT_LOG", line);
        return;
    }
    qunsetenv("LUMVIO_HOME_PAINT_LOG");
    qputenv("LUMVIO_FIRST_PAINT_LOG", line);
    qputenv("LUMVIO_FIRST_PAINT_OPEN", QByteArray::number(OpenedChannel));
}

// One measured start-up: the samples of ours and of the peer, and their peaks.
struct Phase {
    BenchStats::Samples m_ours;
    BenchStats::Samples m_peer;
    BenchStats::Samples m_ratios;
    long m_nOursPeak = 0;
    long m_nPeerPeak = 0;
};

// A warm-up each, which fills the page cache with the program, its libraries and the
// data, then alternating rounds. False when a run gave no line.
bool Measure(const QString& ours, const QString& peer, const QString& folder, int rounds, bool home,
    Phase* phase)
{
    for (int round = -1; round < rounds; ++round) {
        AskForLine(home);
        const Run window = RunOnce(ours, true, folder);
        // The peer's line is always its load's end.
        AskForLine(false);
        const Run engine = RunOnce(peer, false, folder);
        if (window.m_dMs < 0 || engine.m_dMs < 0) {
            std::fprintf(stderr, "%s gave no line (its output: %s/run-output.log)\n",
                window.m_dMs < 0 ? "lumvio" : "startup_engine", qPrintable(folder));
            return false;
        }
        if (round < 0)
            continue;
        phase->m_ours.Add(window.m_dMs);
        phase->m_peer.Add(engine.m_dMs);
        phase->m_ratios.Add(window.m_dMs / engine.m_dMs);
        phase->m_nOursPeak = std::max(phase->m_nOursPeak, window.m_nPeakKb);
        phase->m_nPeerPeak = std::max(phase->m_nPeerPeak, engine.m_nPeakKb);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int channels = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int episodes = argc > 2 ? std::atoi(argv[2]) : 500;
    if (channels <= 0 || episodes <= 0)
        return 1;
    QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("LUMVIO_BENCH_FOLDER");
    if (kept.isEmpty() && !dir.isValid())
        return 1;
    const QString folder = kept.isEmpty() ? dir.path() : kept;
    QDir(folder).mkpath(QStringLiteral("home"));
    // Everything the runs write stays inside the run's folder.
    qputenv("LUMVIO_HOME", folder.toUtf8());
    qputenv("HOME", QString(folder + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QString(folder + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", QString(folder + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", QString(folder + QStringLiteral("/cache")).toUtf8());
    qputenv("TZ", "UTC");

    const bool made = !kept.isEmpty() && QFile::exists(folder + QStringLiteral("/Preferences.map"));
    QElapsedTimer making;
    making.start();
    if (!made && !MakeData(folder, channels, episodes)) {
        std::fprintf(stderr, "making the data failed\n");
        return 1;
    }
    std::printf("%d channels x %d episodes (%lld posts), made in %.1f s\n", channels, episodes,
        qint64(channels) * episodes, double(making.elapsed()) / 1000);

    QByteArray display;
    const pid_t xvfb = StartXvfb(&display);
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    const QString bin = ProgramFolder();
    const QString ours = bin + QStringLiteral("/lumvio");
    const QString peer = bin + QStringLiteral("/startup_engine");
    const int rounds = BenchStats::Rounds(5);
    Phase firstPaint;
    Phase homeContent;
    // The first paint on the Subscriptions tab, then the Home page's on the Home tab.
    const bool failed = !Measure(ours, peer, folder, rounds, false, &firstPaint)
        || !StartOnTab(folder, HomeTab) || !Measure(ours, peer, folder, rounds, true, &homeContent);
    // A kept folder starts the next time as made.
    StartOnTab(folder, SubscriptionsTab);
    kill(xvfb, SIGTERM);
    int status = 0;
    rusage usage {};
    Reap(xvfb, EndDeadlineMs, &usage, &status);
    if (failed)
        return 1;

    std::printf("peak memory: ours %.1f MB, engine alone %.1f MB\n",
        firstPaint.m_nOursPeak / 1024.0, firstPaint.m_nPeerPeak / 1024.0);
    BenchStats::Report("first paint", "engine alone", firstPaint.m_ours, firstPaint.m_peer,
        firstPaint.m_ratios, "ms", 1);
    std::printf("peak memory with the Home page: ours %.1f MB\n", homeContent.m_nOursPeak / 1024.0);
    BenchStats::Report("home content", "engine alone", homeContent.m_ours, homeContent.m_peer,
        homeContent.m_ratios, "ms", 1);
    return 0;
}
