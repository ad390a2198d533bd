// The program at rest: the release `lumvio` with an empty library on an Xvfb display of
// its own, started in Full view and (a second set of runs) in the tray, left alone for
// the settling time, then watched for the measuring time with nothing changing:
//   - wakeups: the context switches of each of its threads (voluntary and forced, from
//     /proc/<pid>/task/*/status), per second, summed over the threads, with the busiest
//     threads by name;
//   - processor: its user and system ticks (/proc/<pid>/stat), as a share of one core;
//   - the same two for its helper processes (the web engine's), apart;
//   - memory at the end: resident and proportional size, and what holds the resident
//     pages (the mappings grouped by file, the anonymous ones together).
// The goals are under 1 wakeup a second and under 0.1 % of a core, so the "ratio:" lines
// are the medians over the rounds divided by those goals (at most 1.00 is met).
//   idle_wakeups [settle seconds (12)] [measure seconds (20)]
// LUMVIO_BENCH_ROUNDS sets the rounds per mode (3). The machine's load is printed with
// each round, since other processes' work shows up as forced switches here too.
#include "BenchProgram.h"
#include "BenchStats.h"
#include "SubscriptionTreeData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using namespace bench;

constexpr double WakeupGoal = 1.0; // per second
constexpr double CpuGoal = 0.1; // percent of one core
constexpr int EndDeadlineMs = 60000;
// Start-up modes as the settings store them.
constexpr int StartFull = 3;
constexpr int StartTray = 4;

QByteArray ReadProc(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long long StatusField(const QByteArray& status, const char* name)
{
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// utime + stime of a process or thread, in ticks; the fields after the name in brackets.
long long Ticks(const QString& statPath)
{
    const QByteArray stat = ReadProc(statPath);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // state is field 3 of the whole line, utime 14 and stime 15.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

struct ThreadCount {
    QByteArray m_sName;
    long long m_nSwitches = 0;
};

// The switches of each thread of the process, by thread id.
QMap<int, ThreadCount> Threads(pid_t pid)
{
    QMap<int, ThreadCount> threads;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = ReadProc(base + u'/' + tid + QStringLiteral("/status"));
        ThreadCount& count = threads[tid.toInt()];
        count.m_sName = ReadProc(base + u'/' + tid + QStringLiteral("/comm")).trimmed();
        count.m_nSwitches = StatusField(status, "voluntary_ctxt_switches")
            + StatusField(status, "nonvoluntary_ctxt_switches");
    }
    return threads;
}

// The process's descendants (the web engine's helpers), by pid.
std::vector<pid_t> Descendants(pid_t root)
{
    QMap<pid_t, pid_t> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        parents[pid]
            = pid_t(StatusField(ReadProc(QStringLiteral("/proc/%1/status").arg(pid)), "PPid"));
    }
    std::vector<pid_t> found;
    std::vector<pid_t> open { root };
    while (!open.empty()) {
        const pid_t parent = open.back();
        open.pop_back();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == parent) {
                found.push_back(it.key());
                open.push_back(it.key());
            }
        }
    }
    return found;
}

struct Snapshot {
    QMap<int, ThreadCount> m_threads;
    long long m_nTicks = 0;
    long long m_nHelperSwitches = 0;
    long long m_nHelperTicks = 0;
};

Snapshot Take(pid_t pid)
{
    Snapshot snapshot;
    snapshot.m_threads = Threads(pid);
    snapshot.m_nTicks = Ticks(QStringLiteral("/proc/%1/stat").arg(pid));
    for (pid_t helper : Descendants(pid)) {
        for (const ThreadCount& count : Threads(helper))
            snapshot.m_nHelperSwitches += count.m_nSwitches;
        snapshot.m_nHelperTicks += Ticks(QStringLiteral("/proc/%1/stat").arg(helper));
    }
    return snapshot;
}

// The resident pages grouped by what maps them, largest first: "name size" lines.
void PrintMemory(pid_t pid)
{
    const QByteArray status = ReadProc(QStringLiteral("/proc/%1/status").arg(pid));
    const QByteArray rollup = ReadProc(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    long long helpersKb = 0;
    long long helpersPssKb = 0;
    for (pid_t helper : Descendants(pid)) {
        helpersKb += StatusField(ReadProc(QStringLiteral("/proc/%1/status").arg(helper)), "VmRSS");
        helpersPssKb
            += StatusField(ReadProc(QStringLiteral("/proc/%1/smaps_rollup").arg(helper)), "Pss");
    }
    std::printf("  memory: resident %.1f MB (proportional %.1f MB, anonymous %.1f MB); helper "
                "processes resident %.1f MB (proportional %.1f MB)\n",
        StatusField(status, "VmRSS") / 1024.0, StatusField(rollup, "Pss") / 1024.0,
        StatusField(rollup, "Anonymous") / 1024.0, helpersKb / 1024.0, helpersPssKb / 1024.0);

    QMap<QString, long long> held;
    QString current;
    const QByteArray smaps = ReadProc(QStringLiteral("/proc/%1/smaps").arg(pid));
    for (const QByteArray& line : smaps.split('\n')) {
        if (line.isEmpty())
            continue;
        if (!std::isupper(static_cast<unsigned char>(line[0])) || !line.contains(':')
            || line.indexOf(' ') < line.indexOf(':')) {
            // A mapping's head: address perms offset dev inode [path].
            const QList<QByteArray> parts = line.simplified().split(' ');
            current = parts.size() > 5 ? QString::fromLocal8Bit(parts[5]).section(u'/', -1)
                                       : QStringLiteral("[anonymous]");
            continue;
        }
        if (line.startsWith("Rss:"))
            held[current] += line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    std::vector<std::pair<long long, QString>> largest;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        largest.emplace_back(it.value(), it.key());
    std::sort(largest.rbegin(), largest.rend());
    std::printf("  resident by mapping:");
    for (size_t i = 0; i < std::min<size_t>(largest.size(), 10); ++i)
        std::printf(" %s %.1f MB;", qPrintable(largest[i].second), largest[i].first / 1024.0);
    std::printf("\n");
}

void PrintLoad()
{
    std::printf("  load: %s", ReadProc(QStringLiteral("/proc/loadavg")).constData());
}

bool Reap(pid_t child, int deadlineMs)
{
    for (int waited = 0; waited < deadlineMs; waited += 10) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0)
            return false;
        poll(nullptr, 0, 10);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

// The settings of a user who has used the program before, with nothing subscribed: the
// welcome done, the given start-up mode, no refresh at start.
int WriteSettings(const QString& folder, int mode)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    Setup setup(folder);
    Preferences::SetCurrentPreferencesBoolValue(Setting::WelcomeDone, 1);
    Preferences::SetCurrentPreferencesIntValue(Setting::StartUpVisualMode, mode);
    return setup.m_settings.SavePreferences() ? 0 : 1;
}

struct Round {
    double m_dWakeups = -1;
    double m_dCpu = -1;
    double m_dHelperWakeups = 0;
    double m_dHelperCpu = 0;
};

Round RunOnce(const QString& program, const QString& folder, int settle, int measure, bool last)
{
    Round round;
    const QByteArray path = program.toLocal8Bit();
    const QByteArray output = QString(folder + QStringLiteral("/run-output.log")).toLocal8Bit();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int log = open(output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(log, 1);
        dup2(log, 2);
        execl(path.constData(), path.constData(), nullptr);
        _exit(127);
    }
    if (child < 0)
        return round;
    sleep(unsigned(settle));
    const Snapshot before = Take(child);
    sleep(unsigned(measure));
    const Snapshot after = Take(child);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        // Threads that came or went while watched count with what they did in between.
        std::vector<std::pair<long long, QByteArray>> busiest;
        long long switches = 0;
        for (auto it = after.m_threads.cbegin(); it != after.m_threads.cend(); ++it) {
            const long long delta
                = it.value().m_nSwitches - before.m_threads.value(it.key()).m_nSwitches;
            switches += delta;
            if (delta > 0)
                busiest.emplace_back(
                    delta, it.value().m_sName + '/' + QByteArray::number(it.key()));
        }
        const long long ticks = after.m_nTicks - before.m_nTicks;
        const long hz = sysconf(_SC_CLK_TCK);
        round.m_dWakeups = double(switches) / measure;
        round.m_dCpu = 100.0 * double(ticks) / double(hz) / measure;
        round.m_dHelperWakeups
            = double(after.m_nHelperSwitches - before.m_nHelperSwitches) / measure;
        round.m_dHelperCpu
            = 100.0 * double(after.m_nHelperTicks - before.m_nHelperTicks) / double(hz) / measure;
        std::sort(busiest.rbegin(), busiest.rend());
        std::printf("  round: %.2f wakeups/s, %lld ticks (%.3f %% of a core) in %d s, %lld threads;"
                    " helpers %.2f wakeups/s, %.3f %%; busiest:",
            round.m_dWakeups, ticks, round.m_dCpu, measure, qint64(after.m_threads.size()),
            round.m_dHelperWakeups, round.m_dHelperCpu);
        // The ten busiest threads that woke at all, with their count: at rest a thread
        // wakes a few times a minute, and which one it is matters.
        for (size_t i = 0; i < std::min<size_t>(busiest.size(), 10); ++i)
            std::printf(" %s %.2f/s (%lld);", busiest[i].second.constData(),
                double(busiest[i].first) / measure, busiest[i].first);
        std::printf("\n");
        if (last)
            PrintMemory(child);
    }
    kill(child, SIGTERM);
    if (!Reap(child, EndDeadlineMs))
        QFile::remove(folder + QStringLiteral("/ExitMark"));
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    const int settle = argc > 1 ? std::atoi(argv[1]) : 12;
    const int measure = argc > 2 ? std::atoi(argv[2]) : 20;
    if (settle < 0 || measure <= 0)
        return 1;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString program = ProgramFolder() + QStringLiteral("/lumvio");
    QByteArray display;
    const pid_t xvfb = StartXvfb(&display);
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("TZ", "UTC");
    const int rounds = BenchStats::Rounds(3);
    bool failed = false;
    const std::pair<int, const char*> modes[] = { { StartFull, "full" }, { StartTray, "tray" } };
    for (const auto& entry : modes) {
        // Named apart: a lambda below captures the mode, which a structured binding cannot be.
        const int mode = entry.first;
        const char* name = entry.second;
        // A data folder per mode, so that each starts from its own settings.
        const QString folder = dir.filePath(QLatin1String(name));
        QDir(folder).mkpath(QStringLiteral("home"));
        qputenv("LUMVIO_HOME", folder.toUtf8());
        qputenv("HOME", QString(folder + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QString(folder + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", QString(folder + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", QString(folder + QStringLiteral("/cache")).toUtf8());
        int written = 1;
        if (!InChild([&] { return WriteSettings(folder, mode); }, &written) || written != 0) {
            std::fprintf(stderr, "writing the settings failed\n");
            failed = true;
            break;
        }
        std::printf("%s: %d s after start, over %d s\n", name, settle, measure);
        BenchStats::Samples wakeups;
        BenchStats::Samples cpu;
        for (int i = 0; i < rounds; ++i) {
            PrintLoad();
            const Round round = RunOnce(program, folder, settle, measure, i == rounds - 1);
            if (round.m_dWakeups < 0) {
                std::fprintf(stderr, "lumvio ended early (its output: %s/run-output.log)\n",
                    qPrintable(folder));
                failed = true;
                break;
            }
            wakeups.Add(round.m_dWakeups);
            cpu.Add(round.m_dCpu);
        }
        if (failed)
            break;
        std::printf("%s wakeups: ", name);
        wakeups.Print("/s", 2);
        std::printf("\n%s processor: ", name);
        cpu.Print("% of a core", 3);
        std::printf("\nratio: idle-wakeups-%s %.2f\nratio: idle-cpu-%s %.2f\n", name,
            wakeups.Median() / WakeupGoal, name, cpu.Median() / CpuGoal);
    }
    kill(xvfb, SIGTERM);
    Reap(xvfb, EndDeadlineMs);
    return failed ? 1 : 0;
}
