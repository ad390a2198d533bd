// Refreshes many feeds from a local server through the whole stack (the subscriptions
// controller, the download controller with its workers, the reader, the post stores) and
// holds it against two programs that do the same job on the same addresses (a plain C++
// one, libcurl multi with libxml2 and SQLite, and a Python one on podcastparser; see
// RefreshPeers.h) and against one curl process that only fetches them. A child process
// serves 1,000 RSS feeds of 200 items (LUMVIO_BENCH_FEEDS may scale the count down),
// built once, without Last-Modified. Each round runs every side in a fresh data folder,
// in a child process of its own: all channels with empty stores ("first"), then again over
// the unchanged feeds ("unchanged"), each timed until the last post is stored. curl
// fetches the same list (-K, --parallel with our feed checks per host, bodies discarded);
// the peers fetch as many at once per host. The side going first changes every round
// (LUMVIO_BENCH_ROUNDS); prints per pass each side's wall and processor time, peak memory
// and posts stored, the medians with their spread and a "ratio:" line against each peer
// (first pass: the reference and the Python peer; unchanged pass: curl). Exits 1 when the
// sides stored different numbers of posts.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "FeedServerChild.h"
#include "RefreshPeers.h"
#include "common/FilledPanel.h"
#include "common/ScriptedHttpServer.h"
#include "controller/ControllerRelations.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/PostCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DefaultFeeds = 1000;
constexpr int ItemsPerFeed = 200;
constexpr int DescriptionLength = 400;
constexpr int DefaultRounds = 3;
constexpr int FirstChannelID = 101;
constexpr double kMegabyte = 1024.0 * 1024.0;

int FeedCount()
{
    bool ok = false;
    const int feeds = qEnvironmentVariableIntValue("LUMVIO_BENCH_FEEDS", &ok);
    return ok && feeds > 0 ? feeds : DefaultFeeds;
}

// LUMVIO_BENCH_CHANGING=1: every answer of a feed differs from the one before in one
// byte (the last digit of a lastBuildDate the feeds then carry), so that the unchanged
// pass reads every document again; by default the answers are the same bytes each time.
bool ChangingFeeds()
{
    return qEnvironmentVariableIntValue("LUMVIO_BENCH_CHANGING") != 0;
}
constexpr char BuildDateTag[] = "<lastBuildDate>Mon, 01 Jan 2024 10:00:00 GMT</lastBuildDate>";
// The changing digit (the seconds' last one) stands before this.
constexpr char BuildDateEnd[] = " GMT</lastBuildDate>";

QByteArray Feed(int feed)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<rss version=\"2.0\"><channel><title>Show %1</title>"
                                  "<link>http://shows.example/%1</link>"
                                  "<description>%2</description>\n")
                       .arg(feed)
                       .arg(bench::Words(feed, 120));
    if (ChangingFeeds())
        text += QLatin1StringView(BuildDateTag);
    for (int item = 0; item < ItemsPerFeed; ++item) {
        const int seed = feed * ItemsPerFeed + item;
        text += QStringLiteral("<item><guid isPermaLink=\"false\">show-%1-episode-%2</guid>"
                               "<title>Episode %2: %3</title>"
                               "<link>http://shows.example/%1/%2</link>"
                               "<pubDate>Mon, %4 Jan 2024 10:00:00 GMT</pubDate>"
                               "<description>%5</description>"
                               "<enclosure url=\"http://media.example/%1/%2.mp3\" "
                               "length=\"%6\" type=\"audio/mpeg\"/></item>\n")
                    .arg(feed)
                    .arg(item)
                    .arg(bench::Words(seed + 7, 40))
                    .arg(1 + item % 28, 2, 10, QLatin1Char('0'))
                    .arg(bench::Words(seed, DescriptionLength).toHtmlEscaped())
                    .arg(1000000 + seed);
    }
    text += QStringLiteral("</channel></rss>\n");
    return text.toUtf8();
}

// The server: prints its port and the bytes of all feeds, runs until its input closes.
int Serve(int feeds)
{
    std::vector<QByteArray> bodies;
    qint64 total = 0;
    for (int i = 0; i < feeds; ++i) {
        bodies.push_back(Feed(i));
        total += bodies.back().size();
    }
    const bool changing = ChangingFeeds();
    std::vector<std::atomic<int>> answered(bodies.size());
    ScriptedHttpServer server;
    server.SetHandler([&bodies, &answered, changing](const ScriptedHttpServer::Request& request) {
        // "/feed/<n>.xml"
        const QString path = request.Path();
        bool ok = false;
        const qsizetype index = path.mid(6, path.size() - 10).toLongLong(&ok);
        if (!path.startsWith(QStringLiteral("/feed/")) || !ok || index < 0
            || index >= qsizetype(bodies.size()))
            return ScriptedHttpServer::Response(404);
        ScriptedHttpServer::Response response(200);
        response.Header("Content-Type", "application/rss+xml");
        response.m_aBody = bodies[size_t(index)];
        if (changing) {
            const qsizetype at = response.m_aBody.indexOf(BuildDateEnd) - 1;
            response.m_aBody[at] = char('0' + answered[size_t(index)].fetch_add(1) % 10);
        }
        return response;
    });
    if (!server.Start())
        return 1;
    std::cout << server.Port() << ' ' << total << std::endl;
    std::string line;
    std::getline(std::cin, line);
    server.Stop();
    return 0;
}

QString FeedUrl(quint16 port, int feed)
{
    return QStringLiteral("http://127.0.0.1:%1/feed/%2.xml").arg(port).arg(feed);
}

// The settings every child shares; the controller reads its stores from the user folder.
struct Setup {
    explicit Setup(const QString& folder)
        : m_settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS)
    {
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetGlobalLumPath(folder);
        RegisterControllerRelations();
        m_settings.SetDefaultPreferencesValues();
        m_settings.SetUserRunningPath(folder + QStringLiteral("/LumvioUser"));
        Preferences::SetGlobalPreferences(&m_settings);
        Preferences::SetCurrentPreferencesStringValue(
            Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
        Preferences::SetCurrentPreferencesStringValue(
            Setting::DownloadBase, folder + QStringLiteral("/Downloads"));
        for (const int setting : { Setting::AutoSynchAtStartup, Setting::IPodSupportActive,
                 Setting::AutoStartNewDownload, Setting::AutoAddIntoDownloadList,
                 Setting::AutoAddIntoPlaylist, Setting::AutoExtractDuration })
            Preferences::SetCurrentPreferencesBoolValue(setting, 0);
    }
    ~Setup()
    {
        Preferences::SetGlobalPreferences(nullptr);
        if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
            registry->ClearDBRegisteries();
            delete registry;
        }
    }
    // Feed checks that run at once on one host.
    static int FeedChecksPerHost()
    {
        const int limit = Preferences::GetCurrentPreferencesIntValue(Setting::SimSynchLimit);
        return limit > 0 ? limit : DOWNLOADCTRL_FEEDS_PER_HOST;
    }
    Preferences m_settings;
};

// Serves this thread's events until the condition holds. It sleeps a millisecond between
// looks: a loop that only polls takes a processor, and the locks the condition reads,
// from the threads it measures.
void WaitFor(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
}

// What one pass cost besides its time: the controller thread's processor time (the
// refresh runs there), the whole process's, its minor page faults and its peak memory.
struct PassCost {
    double m_dControllerCpu = 0;
    double m_dProcessCpu = 0;
    long m_nFaults = 0;
    long m_nPeakMB = 0;
    // Resident when the pass ended: what the stored posts keep, against the peak.
    long m_nEndMB = 0;
};

// The process's resident memory now, from /proc/self/statm.
long ResidentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? long(fields[1].toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024))
                             : 0;
}

double CpuSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct RoundResult {
    double m_dFirst = 0;
    double m_dUnchanged = 0;
    PassCost m_costFirst;
    PassCost m_costUnchanged;
    qint64 m_nPostsFirst = 0;
    qint64 m_nPostsUnchanged = 0;
    int m_nFeedChecksPerHost = 0;
};

// Both passes of our side in a fresh data folder.
RoundResult RunOurs(quint16 port, int feeds)
{
    int argc = 1;
    char name[] = "refresh_vs_peers";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    RoundResult result;
    qputenv("LUMVIO_HOME", folder.path().toUtf8());
    {
        Setup setup(folder.path());
        result.m_nFeedChecksPerHost = Setup::FeedChecksPerHost();
        const QString userFolder = folder.path() + QStringLiteral("/LumvioUser");
        QDir().mkpath(userFolder);
        {
            ABrixDB db(userFolder, QStringLiteral("Channels.54"), 0, 0);
            for (int i = 0; i < feeds; ++i) {
                Focusable record(RELATION_TREEITEM, &db);
                record.SetGUID(QStringLiteral("R7_G%1").arg(FirstChannelID + i));
                record.SetValueInt(TREEITEM_PARENTID, -1, 1);
                record.SetValueInt(TREEITEM_TYPE, TREETYPE_CHANNEL, 1);
                record.SetValueStr(TREEITEM_CAPTION, QStringLiteral("Show %1").arg(i), 1);
                record.SetValueStr(TREEITEM_FEEDADDRESS, FeedUrl(port, i), 1);
                record.SetValueStr(TREEITEM_SYNCCYCLE, QStringLiteral("0"), 1);
                if (!record.SaveFocusable())
                    std::fprintf(stderr, "channel %d not stored\n", i);
            }
        }
        FilledPanel panel;
        GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
        CommunicationCtrl::Start();
        MainResourcesCtrl::Start();
        WaitFor([&panel] { return panel.m_bFilled.load(); });
        MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
        controller->RunOnControllerThread([] {});
        const QList<ChannelItem*> channels = MainResourcesCtrl::GetChannelList(0);
        if (channels.size() != feeds)
            std::fprintf(stderr, "loaded %lld channels of %d\n", qlonglong(channels.size()), feeds);

        const auto usage = [&](rusage* thread, rusage* process) {
            controller->RunOnControllerThread([thread] { getrusage(RUSAGE_THREAD, thread); });
            getrusage(RUSAGE_SELF, process);
        };
        const auto pass = [&](PassCost* cost) {
            rusage threadBefore {};
            rusage processBefore {};
            usage(&threadBefore, &processBefore);
            QElapsedTimer timer;
            timer.start();
            controller->RefreshFocusables(nullptr, nullptr);
            // A channel that is done stays done within the pass: each look starts at the
            // first one still waiting, not at the first of all.
            qsizetype waiting = 0;
            WaitFor([&] {
                for (; waiting < channels.size(); ++waiting) {
                    if (controller->GetPendingFeedRequests(channels[waiting]))
                        return false;
                }
                return true;
            });
            // The completion that took the last count off has run once this returns.
            controller->RunOnControllerThread([] {});
            const double seconds = timer.nsecsElapsed() / 1e9;
            rusage threadAfter {};
            rusage processAfter {};
            usage(&threadAfter, &processAfter);
            cost->m_dControllerCpu = CpuSeconds(threadAfter) - CpuSeconds(threadBefore);
            cost->m_dProcessCpu = CpuSeconds(processAfter) - CpuSeconds(processBefore);
            cost->m_nFaults = processAfter.ru_minflt - processBefore.ru_minflt;
            cost->m_nPeakMB = processAfter.ru_maxrss / 1024;
            cost->m_nEndMB = ResidentMB();
            qint64 posts = 0;
            controller->RunOnControllerThread([&] {
                for (ChannelItem* channel : channels) {
                    if (PostCtrl* store = channel->GetPostCtrl(0))
                        posts += store->GetTotalPostCount();
                }
            });
            return std::make_pair(seconds, posts);
        };
        // LUMVIO_BENCH_PROFILE_PASS=first profiles the first pass instead of the unchanged.
        const bool profileFirst = qgetenv("LUMVIO_BENCH_PROFILE_PASS") == "first";
        if (profileFirst)
            bench::ProfileOnly(true);
        std::tie(result.m_dFirst, result.m_nPostsFirst) = pass(&result.m_costFirst);
        bench::ProfileOnly(!profileFirst);
        std::tie(result.m_dUnchanged, result.m_nPostsUnchanged) = pass(&result.m_costUnchanged);
        if (!profileFirst)
            bench::ProfileOnly(false);

        QPointer<QThread> thread = controller->GetQThread();
        controller->CloseResourceCtrl();
        WaitFor([&thread] { return thread.isNull(); });
        if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
            QPointer<QThread> downloadThread = downloads->GetQThread();
            downloads->CloseResourceCtrl();
            WaitFor([&downloadThread] { return downloadThread.isNull(); });
        }
        GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_SUBSCRIPTIONS);
    }
    return result;
}

// One curl process over the list; the number of 200 answers.
int RunCurl(const QString& list, int parallel, double* seconds)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        const std::string config = list.toStdString();
        const std::string max = std::to_string(parallel);
        execlp("curl", "curl", "-s", "--no-progress-meter", "-K", config.c_str(), "--parallel",
            "--parallel-max", max.c_str(), "--write-out", "%{http_code}\\n",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(got));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    *seconds = timer.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    int ok = 0;
    for (size_t at = output.find("200"); at != std::string::npos; at = output.find("200", at + 3))
        ++ok;
    return ok;
}

// The figures of one pass over the rounds, for one side.
struct PassSamples {
    BenchStats::Samples m_wall;
    BenchStats::Samples m_cpu;
    BenchStats::Samples m_peak;

    void Add(double wall, double cpu, long peakMB)
    {
        m_wall.Add(wall);
        m_cpu.Add(cpu);
        m_peak.Add(double(peakMB));
    }
};

void PrintPass(const char* side, const bench::PeerPass& pass)
{
    std::printf("    %-9s wall %.3f s, processor %.3f s, peak %ld MB, %lld posts\n", side,
        pass.m_dWall, pass.m_dCpu, pass.m_nPeakMB, pass.m_nPosts);
}

void PrintMedians(const char* pass, const char* side, const PassSamples& samples)
{
    std::printf("%s, %s: wall ", pass, side);
    samples.m_wall.Print("s", 3);
    std::printf("; processor ");
    samples.m_cpu.Print("s", 3);
    std::printf("; peak ");
    samples.m_peak.Print("MB", 0);
    std::printf("\n");
}

enum Side { Ours, Curl, Reference, Python, SideCount };

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return Serve(std::atoi(argv[2]));
    }
    // Our side, started by the benchmark in refresh_vs_peers_ours (the program's
    // allocator): port, feeds, and the descriptor its result goes to.
    if (argc > 4 && std::strcmp(argv[1], "--ours") == 0) {
        const RoundResult done = RunOurs(quint16(std::atoi(argv[2])), std::atoi(argv[3]));
        const int out = std::atoi(argv[4]);
        return write(out, &done, sizeof done) == ssize_t(sizeof done) ? 0 : 1;
    }
    // The engine alone for refresh_window, which serves the feeds: both passes of our
    // side, the first one's figures printed.
    if (argc > 3 && std::strcmp(argv[1], "--engine") == 0) {
        const RoundResult done = RunOurs(quint16(std::atoi(argv[2])), std::atoi(argv[3]));
        std::printf("engine: wall %.3f s, processor %.3f s, %lld posts\n", done.m_dFirst,
            done.m_costFirst.m_dProcessCpu, qlonglong(done.m_nPostsFirst));
        return 0;
    }
    const int feeds = FeedCount();
    bench::FeedServerChild server;
    // The program's own path, not /proc/self/exe: a tool the bench runs under (valgrind)
    // may refuse to start that name.
    char self[4096] = "/proc/self/exe";
    if (const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1); length > 0)
        self[length] = '\0';
    if (!server.Start(self, feeds)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // Our side runs in the sibling program linked as lumvio is, with its allocator; without
    // it (a build that links none), in a child of this one.
    std::string oursProgram = std::string(self) + "_ours";
    if (access(oursProgram.c_str(), X_OK) != 0) {
        std::printf(
            "%s is missing: our side runs with this program's allocator\n", oursProgram.c_str());
        oursProgram.clear();
    }
    const double megabytes = server.m_nBytes / kMegabyte;
    std::printf("%d feeds of %d items, %.1f MB per pass\n", feeds, ItemsPerFeed, megabytes);
    // LUMVIO_BENCH_PEERS=0 leaves both peers out (curl alone, as for profiling ours).
    const bool peers = qEnvironmentVariableIntValue("LUMVIO_BENCH_PEERS", nullptr) != 0
        || !qEnvironmentVariableIsSet("LUMVIO_BENCH_PEERS");
    const bool python = peers && bench::PythonPeerInstalled();
    if (peers && !python)
        std::printf("python3-podcastparser is not installed (scripts/install-deps.sh --bench): "
                    "the Python peer does not run\n");

    // The curl list (every address once, the bodies thrown away) and the peers' list.
    QTemporaryDir folder;
    const QString list = folder.path() + QStringLiteral("/list.txt");
    const QString addressList = folder.path() + QStringLiteral("/addresses.txt");
    std::vector<std::string> addresses;
    {
        QFile file(list);
        QFile plain(addressList);
        if (!file.open(QIODevice::WriteOnly) || !plain.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < feeds; ++i) {
            const QString address = FeedUrl(server.m_nPort, i);
            addresses.push_back(address.toStdString());
            file.write(
                QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(address).toUtf8());
            plain.write(address.toUtf8() + '\n');
        }
    }

    PassSamples first[SideCount];
    PassSamples unchanged[SideCount];
    BenchStats::Samples curlTimes;
    BenchStats::Samples ratios[3];
    enum { FirstReference, FirstPython, UnchangedCurl };
    int failures = 0;
    const int rounds = BenchStats::Rounds(DefaultRounds);
    int parallel = DOWNLOADCTRL_FEEDS_PER_HOST;
    for (int round = 0; round < rounds; ++round) {
        RoundResult ours;
        double curl = 0;
        bench::PeerRound reference;
        bench::PeerRound pythonRound;
        // The side that goes first changes every round. The others take the per-host limit
        // our side reported; before our first run, the built-in one.
        for (int turn = 0; turn < SideCount; ++turn) {
            switch ((turn + round) % SideCount) {
            case Ours:
                if (!(oursProgram.empty()
                            ? bench::InChild([&] { return RunOurs(server.m_nPort, feeds); }, &ours)
                            : bench::InProgram(oursProgram,
                                { "--ours", std::to_string(server.m_nPort), std::to_string(feeds) },
                                &ours))) {
                    std::fprintf(stderr, "round %d: our side failed\n", round);
                    ++failures;
                }
                if (ours.m_nFeedChecksPerHost > 0)
                    parallel = ours.m_nFeedChecksPerHost;
                break;
            case Curl:
                if (const int fetched = RunCurl(list, parallel, &curl); fetched != feeds) {
                    std::fprintf(
                        stderr, "round %d: curl fetched %d of %d\n", round, fetched, feeds);
                    ++failures;
                }
                break;
            case Reference: {
                if (!peers)
                    break;
                QTemporaryDir place;
                if (!bench::InChild(
                        [&] { return bench::RunReference(place.path(), addresses, parallel); },
                        &reference)
                    || reference.m_bFailed) {
                    std::fprintf(stderr, "round %d: the reference failed\n", round);
                    ++failures;
                }
                break;
            }
            case Python: {
                if (!python)
                    break;
                QTemporaryDir place;
                pythonRound = bench::RunPython(place.path(), addressList, parallel);
                if (pythonRound.m_bFailed) {
                    std::fprintf(stderr, "round %d: the Python peer failed\n", round);
                    ++failures;
                }
                break;
            }
            default:
                break;
            }
        }
        const qint64 expected = qint64(feeds) * ItemsPerFeed;
        const auto passOf = [](double wall, const PassCost& cost, qint64 posts) {
            return bench::PeerPass { wall, cost.m_dProcessCpu, cost.m_nPeakMB, posts };
        };
        const bench::PeerPass oursFirst
            = passOf(ours.m_dFirst, ours.m_costFirst, ours.m_nPostsFirst);
        const bench::PeerPass oursUnchanged
            = passOf(ours.m_dUnchanged, ours.m_costUnchanged, ours.m_nPostsUnchanged);
        std::printf("round %d (%d at once per host): curl %.3f s\n", round, parallel, curl);
        for (const auto& [name, mine, theirs, python3] :
            { std::make_tuple("first", oursFirst, reference.m_first, pythonRound.m_first),
                std::make_tuple(
                    "unchanged", oursUnchanged, reference.m_unchanged, pythonRound.m_unchanged) }) {
            std::printf("  %s:\n", name);
            PrintPass("ours", mine);
            if (reference.m_bRan)
                PrintPass("reference", theirs);
            if (pythonRound.m_bRan)
                PrintPass("python", python3);
            // Every side stores every post of every feed, and the unchanged pass no more.
            bool differ = mine.m_nPosts != expected;
            differ = differ || (reference.m_bRan && theirs.m_nPosts != mine.m_nPosts);
            differ = differ || (pythonRound.m_bRan && python3.m_nPosts != mine.m_nPosts);
            if (differ) {
                std::fprintf(stderr,
                    "round %d, %s pass: the sides stored different post counts "
                    "(%lld expected)\n",
                    round, name, qlonglong(expected));
                ++failures;
            }
        }
        for (const auto& [cost, name] : { std::make_pair(ours.m_costFirst, "first"),
                 std::make_pair(ours.m_costUnchanged, "unchanged") })
            std::printf("  ours, %s: controller thread %.3f s processor, %ld minor faults, "
                        "%ld MB resident at the end\n",
                name, cost.m_dControllerCpu, cost.m_nFaults, cost.m_nEndMB);
        std::fflush(stdout);
        first[Ours].Add(oursFirst.m_dWall, oursFirst.m_dCpu, oursFirst.m_nPeakMB);
        unchanged[Ours].Add(oursUnchanged.m_dWall, oursUnchanged.m_dCpu, oursUnchanged.m_nPeakMB);
        curlTimes.Add(curl);
        if (curl > 0)
            ratios[UnchangedCurl].Add(ours.m_dUnchanged / curl);
        for (const auto& [side, run] :
            { std::make_pair(Reference, &reference), std::make_pair(Python, &pythonRound) }) {
            if (!run->m_bRan || run->m_bFailed)
                continue;
            first[side].Add(run->m_first.m_dWall, run->m_first.m_dCpu, run->m_first.m_nPeakMB);
            unchanged[side].Add(
                run->m_unchanged.m_dWall, run->m_unchanged.m_dCpu, run->m_unchanged.m_nPeakMB);
            if (run->m_first.m_dWall > 0)
                ratios[side == Reference ? FirstReference : FirstPython].Add(
                    ours.m_dFirst / run->m_first.m_dWall);
        }
    }
    std::printf("MB per pass: %.1f; ours first %.1f MB/s, unchanged %.1f MB/s, curl %.1f MB/s\n",
        megabytes, megabytes / std::max(first[Ours].m_wall.Median(), 1e-9),
        megabytes / std::max(unchanged[Ours].m_wall.Median(), 1e-9),
        megabytes / std::max(curlTimes.Median(), 1e-9));
    const char* const names[SideCount] = { "ours", "curl", "reference", "python" };
    for (const int side : { Ours, Reference, Python }) {
        if (first[side].m_wall.Empty())
            continue;
        PrintMedians("first", names[side], first[side]);
        PrintMedians("unchanged", names[side], unchanged[side]);
    }
    if (!first[Reference].m_wall.Empty())
        BenchStats::Report("first vs reference", "reference", first[Ours].m_wall,
            first[Reference].m_wall, ratios[FirstReference]);
    if (!first[Python].m_wall.Empty())
        BenchStats::Report("first vs python", "python", first[Ours].m_wall, first[Python].m_wall,
            ratios[FirstPython]);
    BenchStats::Report(
        "unchanged", "curl", unchanged[Ours].m_wall, curlTimes, ratios[UnchangedCurl]);
    server.Stop();
    return failures ? 1 : 0;
}
