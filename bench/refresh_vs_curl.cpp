// Refreshes many feeds from a local server through the whole stack (the subscriptions
// controller, the download controller with its workers, the reader, the post stores) and
// fetches the same addresses with one curl process. A child process serves 1,000 RSS
// feeds of 200 items (LUMVIO_BENCH_FEEDS may scale the count down), built once, without
// Last-Modified. Each round runs in a fresh data folder, in a child process of its own:
// RefreshFocusables over all channels with empty stores ("first"), then again over the
// unchanged feeds ("unchanged"), each timed until the last completion is processed. curl
// fetches the same list (-K, --parallel with our feed checks per host, bodies discarded).
// The sides take turns, the one going first changing every round (LUMVIO_BENCH_ROUNDS);
// prints the medians with their spread, the MB fetched and a "ratio:" line per pass.
#include "BenchStats.h"
#include "BenchSupport.h"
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

class ReadyPanel : public IIPanel {
public:
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        if (message == PVNM_FILL)
            m_bFilled = true;
        const auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
        if (message == PVNM_CONTROLLER_CLOSING && note)
            GlobalResourceCtrl::DeRegisterPanel(this, note->m_nResourceCtrlID);
        return 0;
    }
    QPointer<QObject> GetCWnd() override { return nullptr; }
    std::atomic<bool> m_bFilled { false };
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
};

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
    char name[] = "refresh_vs_curl";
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
        ReadyPanel panel;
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

struct Server {
    pid_t m_nPid = -1;
    int m_nInput = -1;
    quint16 m_nPort = 0;
    qint64 m_nBytes = 0;

    bool Start(const char* self, int feeds)
    {
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0)
            return false;
        m_nPid = fork();
        if (m_nPid == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            close(input[1]);
            close(output[0]);
            const std::string count = std::to_string(feeds);
            execl(self, self, "--serve", count.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_nInput = input[1];
        std::string line;
        char c = 0;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(output[0]);
        unsigned port = 0;
        long long bytes = 0;
        if (std::sscanf(line.c_str(), "%u %lld", &port, &bytes) != 2)
            return false;
        m_nPort = quint16(port);
        m_nBytes = bytes;
        return true;
    }
    void Stop()
    {
        if (m_nInput >= 0)
            close(m_nInput);
        if (m_nPid > 0)
            waitpid(m_nPid, nullptr, 0);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return Serve(std::atoi(argv[2]));
    }
    const int feeds = FeedCount();
    Server server;
    // The program's own path, not /proc/self/exe: a tool the bench runs under (valgrind)
    // may refuse to start that name.
    char self[4096] = "/proc/self/exe";
    if (const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1); length > 0)
        self[length] = '\0';
    if (!server.Start(self, feeds)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const double megabytes = server.m_nBytes / kMegabyte;
    std::printf("%d feeds of %d items, %.1f MB per pass\n", feeds, ItemsPerFeed, megabytes);

    // The curl list: every address once, the bodies thrown away.
    QTemporaryDir folder;
    const QString list = folder.path() + QStringLiteral("/list.txt");
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < feeds; ++i)
            file.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n")
                           .arg(FeedUrl(server.m_nPort, i))
                           .toUtf8());
    }

    BenchStats::Samples oursFirst;
    BenchStats::Samples oursUnchanged;
    BenchStats::Samples curlTimes;
    BenchStats::Samples firstRatios;
    BenchStats::Samples unchangedRatios;
    int failures = 0;
    const int rounds = BenchStats::Rounds(DefaultRounds);
    int parallel = DOWNLOADCTRL_FEEDS_PER_HOST;
    for (int round = 0; round < rounds; ++round) {
        RoundResult ours;
        double curl = 0;
        // Ours first in even rounds, curl first in odd ones. curl runs with the per-host
        // limit our side reported; before our first run it takes the built-in one.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                if (!bench::InChild([&] { return RunOurs(server.m_nPort, feeds); }, &ours)) {
                    std::fprintf(stderr, "round %d: our side failed\n", round);
                    ++failures;
                }
                if (ours.m_nFeedChecksPerHost > 0)
                    parallel = ours.m_nFeedChecksPerHost;
            } else {
                const int fetched = RunCurl(list, parallel, &curl);
                if (fetched != feeds) {
                    std::fprintf(
                        stderr, "round %d: curl fetched %d of %d\n", round, fetched, feeds);
                    ++failures;
                }
            }
        }
        const qint64 expected = qint64(feeds) * ItemsPerFeed;
        if (ours.m_nPostsFirst != expected || ours.m_nPostsUnchanged != expected) {
            std::fprintf(stderr,
                "round %d: %lld posts after the first pass, %lld after the second, of %lld\n",
                round, qlonglong(ours.m_nPostsFirst), qlonglong(ours.m_nPostsUnchanged),
                qlonglong(expected));
            ++failures;
        }
        std::printf("round %d: first %.3f s, unchanged %.3f s, curl %.3f s (%d at once)\n", round,
            ours.m_dFirst, ours.m_dUnchanged, curl, parallel);
        for (const auto& [name, cost] : { std::make_pair("first", ours.m_costFirst),
                 std::make_pair("unchanged", ours.m_costUnchanged) })
            std::printf("  %s: controller thread %.3f s processor, process %.3f s, %ld minor "
                        "faults, peak %ld MB\n",
                name, cost.m_dControllerCpu, cost.m_dProcessCpu, cost.m_nFaults, cost.m_nPeakMB);
        std::fflush(stdout);
        oursFirst.Add(ours.m_dFirst);
        oursUnchanged.Add(ours.m_dUnchanged);
        curlTimes.Add(curl);
        if (curl > 0) {
            firstRatios.Add(ours.m_dFirst / curl);
            unchangedRatios.Add(ours.m_dUnchanged / curl);
        }
    }
    std::printf("MB per pass: %.1f; ours first %.1f MB/s, unchanged %.1f MB/s, curl %.1f MB/s\n",
        megabytes, megabytes / std::max(oursFirst.Median(), 1e-9),
        megabytes / std::max(oursUnchanged.Median(), 1e-9),
        megabytes / std::max(curlTimes.Median(), 1e-9));
    BenchStats::Report("first", "curl", oursFirst, curlTimes, firstRatios);
    BenchStats::Report("unchanged", "curl", oursUnchanged, curlTimes, unchangedRatios);
    server.Stop();
    return failures ? 1 : 0;
}
