// Downloads from a local server with our worker and with the curl command in one run:
// one file of 500 MB, then 10 files of 50 MB at once. The two sides take turns over
// several rounds (LUMVIO_BENCH_ROUNDS), the one going first changing every round; prints
// the median wall and CPU times of both with their spread, and a "ratio:" line (ours /
// curl, of the medians) per case. The server runs in a child process so that its work is
// counted for neither side.
#include "BenchStats.h"
#include "common/ScriptedHttpServer.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadThread.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/resource.h>
#include <utility>

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;
constexpr int DefaultRounds = 3;

// User plus system time in seconds. RUSAGE_SELF covers all threads of the process; RUSAGE_CHILDREN
// only children that have ended and been waited for, which leaves out the server, still running
// during the measurements.
double CpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The child's side of the benchmark. The path gives the size in megabytes: /50 is answered with 50
// * 1048576 = 52428800 bytes, copied from one repeated block as they are asked for.
int Serve()
{
    ScriptedHttpServer server;
    std::vector<char> block(256 * 1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 26);
    server.SetHandler([&](const ScriptedHttpServer::Request& request) {
        ScriptedHttpServer::Response response;
        response.m_nBodyLength = request.Path().mid(1).toLongLong() * kMegabyte;
        response.m_fBodySource = [&](qint64 offset, char* out, qint64 count) {
            // Reads the block as a ring. With offset 262000 and count 1000, 144 bytes come from
            // the block's end and 856 from its start. It wraps once, so count must not exceed the
            // block's 262144 bytes.
            const qint64 at = offset % static_cast<qint64>(block.size());
            const qint64 first = std::min<qint64>(count, static_cast<qint64>(block.size()) - at);
            memcpy(out, block.data() + at, first);
            if (first < count)
                memcpy(out + first, block.data(), count - first);
        };
        return response;
    });
    if (!server.Start())
        return 1;
    // endl flushes the port into the pipe; left in the buffer, it would not reach the waiting
    // parent.
    std::cout << server.Port() << std::endl;
    // Runs until the parent closes its input.
    std::string line;
    std::getline(std::cin, line);
    // The handler reads block by reference, and block is destroyed before server, so serving has
    // to end here.
    server.Stop();
    return 0;
}

// Plays the download controller and the owner: gives back their references and counts
// the finished transfers.
class BenchController : public ControllerThread {
public:
    BenchController() { StartThread(); }
    // The thread calls OnThreadMessage and sets m_done, so it has to end before this part of the
    // object is destroyed.
    ~BenchController() override
    {
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
    }
    // Has to run before the first request is started: the controller's thread counts m_nLeft down,
    // and a late call would overwrite transfers already counted.
    void Expect(int count)
    {
        m_nLeft = count;
        m_done.Reset();
    }
    void Wait() { m_done.Wait(); }

protected:
    void OnThreadMessage(
        unsigned message, WPARAM, LPARAM lParam, std::unique_ptr<MessageRecord>) override
    {
        auto* request = reinterpret_cast<ComRequest*>(lParam);
        // Each of the two messages gives back one of the two references RunOurs reserved, but only
        // WM_DOWNLOAD_FINISHED counts towards the end of a run. A failed transfer counts too, or
        // Wait would never return.
        if (message == WM_NETWORK_ACTIVITY_FINISHED) {
            request->Release();
        } else if (message == WM_DOWNLOAD_FINISHED) {
            if (request->m_nStatus != 200)
                std::cerr << "download failed with " << request->m_nStatus << std::endl;
            request->Release();
            if (--m_nLeft == 0)
                m_done.Set();
        }
    }

private:
    int m_nLeft = 0;
    WaitableEvent m_done;
};

struct Figures {
    double m_dWall = 0;
    double m_dCpu = 0;
};

// Starts one request per worker, so files must not exceed the number of workers. The CPU figure
// takes in the whole process, with the worker and controller threads.
Figures RunOurs(BenchController& controller, std::vector<std::unique_ptr<DownloadThread>>& workers,
    const QString& base, int files, int megabytes, const QString& folder)
{
    const double cpu = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    controller.Expect(files);
    for (int i = 0; i < files; ++i) {
        auto* request = new ComRequest;
        request->m_sURL = base + QString::number(megabytes) + "?file=" + QString::number(i);
        request->m_sFileName = "ours" + QString::number(i);
        request->m_nKind = REQUEST_KIND_EPISODE;
        request->m_bNoActivity = 1;
        request->m_sIncompleteFolder = folder;
        request->m_pNotifyThread = &controller;
        request->Reserve(); // the owner's
        request->Reserve(); // the controller's
        // The workers are kept from run to run, hence the Reset. The request is handed over before
        // the message that sets the worker going.
        workers[i]->Reset();
        workers[i]->StartRequest(request);
        workers[i]->PostThreadMessage(WM_START_DOWNLOAD);
    }
    controller.Wait();
    return { wall.elapsed() / 1000.0, CpuSeconds(RUSAGE_SELF) - cpu };
}

Figures RunCurl(const QString& base, int files, int megabytes, const QString& folder)
{
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < files; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start("curl",
            { "-s", "-o", folder + "/curl" + QString::number(i),
                base + QString::number(megabytes) + "?file=" + QString::number(i) });
        processes.push_back(std::move(process));
    }
    // Waiting also collects the children, without which RUSAGE_CHILDREN would not count them. A
    // curl that could not start leaves no file, which CheckSizes then notices.
    for (auto& process : processes)
        process->waitForFinished(-1);
    return { wall.elapsed() / 1000.0, CpuSeconds(RUSAGE_CHILDREN) - cpu };
}

// Checks number and size, so a missing file fails as well as a short one. The prefixes must match
// the names given by RunOurs and RunCurl.
bool CheckSizes(const QString& folder, int files, int megabytes, bool ours)
{
    const QFileInfoList found
        = QDir(folder).entryInfoList({ ours ? "ours*" : "curl*" }, QDir::Files);
    bool ok = found.size() == files;
    for (const QFileInfo& file : found)
        ok &= file.size() == megabytes * kMegabyte;
    return ok;
}

struct Series {
    BenchStats::Samples m_wall;
    BenchStats::Samples m_cpu;
    void Add(const Figures& figures)
    {
        m_wall.Add(figures.m_dWall);
        m_cpu.Add(figures.m_dCpu);
    }
};

void Report(const char* name, const Series& ours, const Series& curl)
{
    const std::pair<const char*, const BenchStats::Samples Series::*> kinds[]
        = { { "wall", &Series::m_wall }, { "cpu", &Series::m_cpu } };
    for (const auto& [kind, samples] : kinds) {
        std::printf("%s %s: ours ", name, kind);
        (ours.*samples).Print("s", 3);
        std::printf("; curl ");
        (curl.*samples).Print("s", 3);
        std::printf("\n");
    }
    // The lower bound keeps a curl CPU median of 0 from dividing by zero.
    std::printf("ratio: %s %.3f (wall), %.3f (cpu)\n", name,
        ours.m_wall.Median() / curl.m_wall.Median(),
        ours.m_cpu.Median() / std::max(curl.m_cpu.Median(), 1e-6));
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0)
        return Serve();

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), { "--serve" });
    if (!server.waitForReadyRead(10000))
        return 1;
    const QString base = QStringLiteral("http://127.0.0.1:%1/")
                             .arg(QString::fromLatin1(server.readLine().trimmed()));

    BenchController controller;
    std::vector<std::unique_ptr<DownloadThread>> workers;
    // Ten workers suit the largest case. Their threads start here, outside the measured time,
    // whereas starting the curl processes falls within curl's.
    for (int i = 0; i < 10; ++i) {
        workers.push_back(std::make_unique<DownloadThread>(&controller));
        workers.back()->StartThread();
    }
    struct Case {
        const char* m_szName;
        int m_nFiles;
        int m_nMegabytes;
    };
    int failures = 0;
    for (const Case& c : { Case { "one-500MB", 1, 500 }, Case { "ten-50MB", 10, 50 } }) {
        // Round by round the order flips (curl, ours, ours, curl, ...), so that neither side
        // always pays for the other's files still being written back.
        Series ours;
        Series curl;
        const int rounds = BenchStats::Rounds(DefaultRounds);
        for (int run = 0; run < 2 * rounds; ++run) {
            QTemporaryDir folder;
            // Two runs make a round. Three rounds give curl, ours, ours, curl, curl, ours: three
            // runs for each side.
            const bool ourTurn = run % 4 == 1 || run % 4 == 2;
            const Figures figures = ourTurn
                ? RunOurs(controller, workers, base, c.m_nFiles, c.m_nMegabytes, folder.path())
                : RunCurl(base, c.m_nFiles, c.m_nMegabytes, folder.path());
            (ourTurn ? ours : curl).Add(figures);
            // An incomplete run still counts in the medians, but makes the program end with 1.
            if (!CheckSizes(folder.path(), c.m_nFiles, c.m_nMegabytes, ourTurn)) {
                std::fprintf(stderr, "%s: downloaded files are incomplete\n", c.m_szName);
                ++failures;
            }
            // Disk use stays at one run's files.
            folder.remove();
        }
        Report(c.m_szName, ours, curl);
    }
    // The workers were given a pointer to the controller, so they go first; the closed input then
    // ends the server's getline and with it the child.
    workers.clear();
    server.closeWriteChannel();
    server.waitForFinished(10000);
    return failures ? 1 : 0;
}
