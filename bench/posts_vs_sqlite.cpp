// The post stores against SQLite 3 on the work of a large subscription tree: 500 channel
// stores of 1,000 episodes each (field sizes as store_vs_sqlite), each with its GUID
// cache file, and the same rows in one SQLite table (WAL, one index on store and postguid).
//   (a) start-up: every store constructed and registered, LoadDB, LoadResources with the
//       cache read and rewritten / SQLite reads GUID, status and postguid of every row;
//   (b) 100,000 "is this post new?", half of them known: DoesGUIDExist with mark 0 / an
//       indexed SELECT;
//   (c) 10,000 new posts, 20 per store: InsertMsg and UpdateGUIDCache(1) / INSERT, one
//       transaction per store.
// The files are made by a child process first; then each side runs in a child of its
// own, one run each, and reports its times and its peak resident size.
//   posts_vs_sqlite [stores] [episodes per store]
// The ours side prints its start-up time (also when it runs alone), its processor seconds
// and its minor faults, which a busy machine changes less than its time, and how long its
// loading thread ran, waited for a core and was blocked.
// LUMVIO_BENCH_FOLDER keeps the files in that folder and makes them only when missing,
// so that runs after the first skip making them (each run adds its new posts to them: for
// profiling, not for figures); LUMVIO_BENCH_SIDE=ours or sqlite runs that side alone, in
// this process (for a profiler, which sees only ours' start-up: see ProfileOnly), and
// none only makes the files. With bench/malloc_count preloaded
// (LD_PRELOAD=.../libmalloc_count.so) ours also prints its allocations at start-up.
#include "controller/ControllerRelations.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/LibraryEntry.h"
#include "framework/ResourceController.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include "PostStoreData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using namespace bench;

constexpr int Queries = 100000;
constexpr int NewPerStore = 20;

// ---- the questions and new posts -------------------------------------------------------

QString NewPostGUID(int store, int i)
{
    return QStringLiteral("http://www.example.org/%1/?new=%2").arg(store).arg(i);
}

// The 100,000 questions: every second one about a post of the store, the others about
// posts no store has. Both sides hold them alike, as the UTF-8 texts a feed gives, one
// after the other; each side turns a question into its own form when it asks it, and
// that is counted in its time.
class Questions {
public:
    Questions(int stores, int episodes)
    {
        m_aEnds.reserve(Queries);
        for (int q = 0; q < Queries; ++q) {
            const int store = q % stores;
            const int n = q / stores;
            m_aText += (q % 2 == 0 ? PostGUID(store, (n * 7) % episodes)
                                   : QStringLiteral("http://www.example.org/%1/?unknown=%2")
                                         .arg(store)
                                         .arg(n))
                           .toUtf8();
            m_aEnds.push_back(m_aText.size());
        }
        m_aText.squeeze();
        m_nStores = stores;
    }
    QByteArrayView Text(int q) const
    {
        const qsizetype begin = q == 0 ? 0 : m_aEnds[size_t(q - 1)];
        return QByteArrayView(m_aText).sliced(begin, m_aEnds[size_t(q)] - begin);
    }
    int Store(int q) const { return q % m_nStores; }

private:
    QByteArray m_aText;
    std::vector<qsizetype> m_aEnds;
    int m_nStores = 1;
};

// ---- the child processes ----------------------------------------------------------------------

struct Result {
    double m_dStart = 0;
    double m_dQuestions = 0;
    double m_dInserts = 0;
    long long m_nPeak = 0;
    long long m_nCount = 0;
};

void WriteResult(const QString& path, const Result& result)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QByteArray::number(result.m_dStart, 'g', 9) + ' '
        + QByteArray::number(result.m_dQuestions, 'g', 9) + ' '
        + QByteArray::number(result.m_dInserts, 'g', 9) + ' ' + QByteArray::number(result.m_nPeak)
        + ' ' + QByteArray::number(result.m_nCount));
}

bool ReadResult(const QString& path, Result* result)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> parts = file.readAll().split(' ');
    if (parts.size() != 5)
        return false;
    *result = { parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(),
        parts[3].toLongLong(), parts[4].toLongLong() };
    return true;
}

// Given by the allocation counter (bench/malloc_count.c) when it is preloaded: a weak
// reference, left null without it.
extern "C" unsigned long long bench_allocation_count() __attribute__((weak));

// The heap allocations so far when the counter is preloaded, else -1.
long long AllocationCount()
{
    return bench_allocation_count != nullptr ? static_cast<long long>(bench_allocation_count())
                                             : -1;
}

double CpuSeconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// The calling thread's seconds on a processor and waiting for one (runnable, its core
// taken by others), from /proc/thread-self/schedstat; false where that is missing.
bool ThreadSchedule(double* running, double* waiting)
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> parts = file.readAll().trimmed().split(' ');
    if (parts.size() < 2)
        return false;
    *running = parts[0].toDouble() / 1e9;
    *waiting = parts[1].toDouble() / 1e9;
    return true;
}

int RunOurs(const Settings& settings)
{
    Result result;
    Tree tree(settings.m_sFolder);
    const long long allocationsBefore = AllocationCount();
    // Start-up alone is what a profiler sees.
    ProfileOnly(true);
    double runningBefore = 0;
    double waitingBefore = 0;
    const bool scheduled = ThreadSchedule(&runningBefore, &waitingBefore);
    rusage usageBefore {};
    getrusage(RUSAGE_SELF, &usageBefore);
    QElapsedTimer timer;
    timer.start();
    for (int s = 0; s < settings.m_nStores; ++s)
        tree.AddStore(s)->LoadResources(QString());
    result.m_dStart = Seconds(timer);
    rusage usageAfter {};
    getrusage(RUSAGE_SELF, &usageAfter);
    ProfileOnly(false);
    // The processor's work and the pages first touched, which a busy machine changes
    // less than the time.
    std::printf("ours start-up: %.3f s, %.3f s user, %.3f s system, %ld minor faults\n",
        result.m_dStart, CpuSeconds(usageAfter.ru_utime) - CpuSeconds(usageBefore.ru_utime),
        CpuSeconds(usageAfter.ru_stime) - CpuSeconds(usageBefore.ru_stime),
        usageAfter.ru_minflt - usageBefore.ru_minflt);
    // Where the loading thread's time went: a time far above its processor seconds was
    // spent waiting for a core (a busy machine) or blocked (the kernel finding memory).
    double running = 0;
    double waiting = 0;
    if (scheduled && ThreadSchedule(&running, &waiting)) {
        running -= runningBefore;
        waiting -= waitingBefore;
        std::printf("ours start-up thread: %.3f s running, %.3f s waiting for a core, %.3f s "
                    "blocked\n",
            running, waiting, std::max(0.0, result.m_dStart - running - waiting));
    }
    const long long allocations = AllocationCount() - allocationsBefore;
    for (PostCtrl* store : tree.m_aStores)
        result.m_nCount += store->GetTotalPostCount();
    if (allocationsBefore >= 0) {
        std::printf("ours: %lld allocations at start-up, %.2f a record\n", allocations,
            result.m_nCount > 0 ? double(allocations) / double(result.m_nCount) : 0.0);
    }

    const Questions questions(settings.m_nStores, settings.m_nEpisodes);
    int known = 0;
    timer.start();
    for (int q = 0; q < Queries; ++q) {
        known += tree.m_aStores[size_t(questions.Store(q))]->DoesGUIDExist(
            QString::fromUtf8(questions.Text(q)), 0);
    }
    result.m_dQuestions = Seconds(timer);
    if (known != Queries / 2)
        std::fprintf(stderr, "ours: %d of %d questions known\n", known, Queries);

    for (int s = 0; s < settings.m_nStores; ++s) {
        // A refresh's new posts: the feed's GUID becomes the postguid and the record gets
        // a GUID of its own.
        QList<Focusable*> posts;
        for (int i = 0; i < NewPerStore; ++i)
            posts.append(MakeEpisode(s, settings.m_nEpisodes + i, NewPostGUID(s, i), QString()));
        PostCtrl* store = tree.m_aStores[size_t(s)];
        timer.start();
        for (Focusable* post : std::as_const(posts))
            store->DoesGUIDExist(post->GetGUID(), 0);
        Insert(store, posts);
        store->UpdateGUIDCache(1);
        result.m_dInserts += Seconds(timer);
        // As a refresh gives its new episodes back once the store has them (the other side
        // frees its rows' objects after each transaction too).
        for (Focusable* post : std::as_const(posts))
            post->Release(nullptr);
    }
    result.m_nPeak = PeakResidentBytes();
    WriteResult(settings.ResultPath("ours"), result);
    return 0;
}

int RunSqlite(const Settings& settings)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = OpenSqlite(settings.SqlitePath());
    sqlite3_stmt* select = nullptr;
    const QByteArray all = QStringLiteral("SELECT store, f%1, f%2, f%3 FROM posts")
                               .arg(FIELD_GUID)
                               .arg(FIELD_STATUS)
                               .arg(PODCAST_POSTGUID)
                               .toUtf8();
    Check(sqlite3_prepare_v2(db, all.constData(), -1, &select, nullptr), db, "prepare select");
    long long bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++result.m_nCount;
        for (int column = 1; column < 4; ++column) {
            sqlite3_column_text(select, column);
            bytes += sqlite3_column_bytes(select, column);
        }
    }
    sqlite3_finalize(select);
    result.m_dStart = Seconds(timer);
    if (bytes == 0)
        std::fprintf(stderr, "sqlite: nothing read\n");

    const Questions questions(settings.m_nStores, settings.m_nEpisodes);
    sqlite3_stmt* exists = nullptr;
    const QByteArray one = QStringLiteral("SELECT 1 FROM posts WHERE store=?1 AND f%1=?2 LIMIT 1")
                               .arg(PODCAST_POSTGUID)
                               .toUtf8();
    Check(sqlite3_prepare_v2(db, one.constData(), -1, &exists, nullptr), db, "prepare exists");
    int known = 0;
    timer.start();
    for (int q = 0; q < Queries; ++q) {
        const QByteArrayView guid = questions.Text(q);
        sqlite3_bind_int(exists, 1, questions.Store(q));
        sqlite3_bind_text(exists, 2, guid.constData(), int(guid.size()), SQLITE_STATIC);
        known += sqlite3_step(exists) == SQLITE_ROW ? 1 : 0;
        sqlite3_reset(exists);
    }
    result.m_dQuestions = Seconds(timer);
    sqlite3_finalize(exists);
    if (known != Queries / 2)
        std::fprintf(stderr, "sqlite: %d of %d questions known\n", known, Queries);

    // The new rows are made as the other side makes them.
    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    RegisterControllerRelations();
    sqlite3_stmt* insert = PrepareInsert(db);
    for (int s = 0; s < settings.m_nStores; ++s) {
        std::vector<std::unique_ptr<PodcastItem>> posts;
        for (int i = 0; i < NewPerStore; ++i) {
            posts.emplace_back(MakeEpisode(s, settings.m_nEpisodes + i,
                QStringLiteral("PODCAST_%1_new_%2").arg(s).arg(i), NewPostGUID(s, i)));
        }
        timer.start();
        Exec(db, "BEGIN");
        for (const auto& post : posts)
            InsertRow(db, insert, s, post.get());
        Exec(db, "COMMIT");
        result.m_dInserts += Seconds(timer);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    delete registry;
    result.m_nPeak = PeakResidentBytes();
    WriteResult(settings.ResultPath("sqlite"), result);
    return 0;
}

// Runs the side in a child process of its own; false when it failed.
template <class Side> bool InChild(Side side, const Settings& settings)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int code = side(settings);
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

double Ratio(double ours, double peer)
{
    return peer > 0 ? ours / peer : 0.0;
}
}

int main(int argc, char** argv)
{
    Settings settings;
    QTemporaryDir dir;
    if (!ReadSettings(argc, argv, dir, &settings) || !IsLibraryAttached())
        return 1;

    std::printf("%d stores x %d episodes, %d questions, %d new posts per store\n",
        settings.m_nStores, settings.m_nEpisodes, Queries, NewPerStore);
    if (!settings.m_bMade && !InChild(Generate, settings)) {
        std::fprintf(stderr, "making the files failed\n");
        return 1;
    }
    const QByteArray side = qgetenv("LUMVIO_BENCH_SIDE");
    if (side == "none")
        return 0;
    if (side == "ours")
        return RunOurs(settings);
    if (side == "sqlite")
        return RunSqlite(settings);
    Result ours;
    Result peer;
    if (!InChild(RunOurs, settings) || !ReadResult(settings.ResultPath("ours"), &ours)
        || !InChild(RunSqlite, settings) || !ReadResult(settings.ResultPath("sqlite"), &peer)) {
        std::fprintf(stderr, "a side failed\n");
        return 1;
    }
    const struct {
        const char* m_szPhase;
        double m_dOurs;
        double m_dPeer;
    } phases[] = {
        { "start-up", ours.m_dStart, peer.m_dStart },
        { "is it new", ours.m_dQuestions, peer.m_dQuestions },
        { "insert", ours.m_dInserts, peer.m_dInserts },
    };
    std::printf("records loaded: ours %lld, sqlite %lld\n", ours.m_nCount, peer.m_nCount);
    for (const auto& phase : phases)
        std::printf(
            "%s: ours %.3f s, sqlite %.3f s\n", phase.m_szPhase, phase.m_dOurs, phase.m_dPeer);
    std::printf("peak resident size: ours %.1f MB, sqlite %.1f MB\n",
        double(ours.m_nPeak) / (1024 * 1024), double(peer.m_nPeak) / (1024 * 1024));
    for (const auto& phase : phases)
        std::printf("ratio: %s %.2f\n", phase.m_szPhase, Ratio(phase.m_dOurs, phase.m_dPeer));
    return ours.m_nCount == peer.m_nCount ? 0 : 1;
}
