// The subscription tree's loaders against SQLite 3 on a tree of 50 folders (three deep,
// some stored before their parents) and 1,000 channels with their settings (addresses,
// sealed credentials, filters, MP3 rules, cycles, dates) and a description each (2-4 KB
// identity cache). SQLite holds the same rows, a table per store and a column per field,
// read with one prepared SELECT per table in one transaction. Both sides fill the same
// items and run the same placement code, up to the moment the tree is ready: only the
// reading differs. Each load runs in a child process of its own (a warm-up each, then
// five alternating runs; medians).
//   tree_vs_sqlite [channel count]
#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "SubscriptionTreeData.h"
#include "controller/ControllerRelations.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"
#include "database/RelationIds.h"
#include "feeds/ChannelDescription.h"
#include "framework/ContentFilter.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using namespace bench;

constexpr int Runs = 5;

// ---- Loading the tree ----

// Serves the four stores from SQLite: the first opens the transaction, the last ends it.
class SqliteSource {
public:
    explicit SqliteSource(const QString& path)
    {
        Check(sqlite3_open(path.toUtf8().constData(), &m_db), m_db, "open");
    }
    ~SqliteSource() { sqlite3_close(m_db); }

    bool Read(const QString& name, ABrixDB* database, const std::function<Focusable*()>& make,
        const std::function<void(Focusable*)>& take)
    {
        const Store* store = nullptr;
        for (const Store& each : Stores) {
            if (name == QLatin1String(each.name))
                store = &each;
        }
        if (!store)
            return false;
        if (store == &Stores[0])
            Exec(m_db, "BEGIN");
        const QList<int> fields = Fields(store->relation);
        RGDBTemplate* table = GlobalRelationsCtrl::GetRGDBTemplate(store->relation);
        QStringList names { QStringLiteral("slot") };
        for (int field : fields)
            names.append(QStringLiteral("f%1").arg(field));
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2")
                                   .arg(names.join(u','), QLatin1String(store->table))
                                   .toUtf8();
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(m_db, sql.constData(), -1, &select, nullptr), m_db, "prepare");
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Tree nodes come as the loader's own items; other kinds as plain records of
            // their kind, as the store reader gives them.
            Focusable* record = store->relation == RELATION_TREEITEM
                ? make()
                : new Focusable(store->relation, nullptr);
            for (qsizetype i = 0; i < fields.size(); ++i) {
                const auto* text
                    = reinterpret_cast<const char*>(sqlite3_column_text(select, int(i) + 1));
                if (!text)
                    continue;
                record->SetValue(fields[i], table->GetFieldType(fields[i]),
                    QString::fromUtf8(text, sqlite3_column_bytes(select, int(i) + 1)), 0, 1, 1);
            }
            record->SetDB(database);
            record->SetDBSlotIndex(sqlite3_column_int(select, 0));
            take(record);
        }
        sqlite3_finalize(select);
        if (store == &Stores[3])
            Exec(m_db, "COMMIT");
        return true;
    }

private:
    sqlite3* m_db = nullptr;
};

struct Result {
    qint64 ns = 0;
    long maxRssKb = 0;
    int channels = 0;
    // Channels placed under their folder with their own stored description.
    int placed = 0;
};

Result LoadTree(const QString& folder, bool sqlite)
{
    int argc = 1;
    char name[] = "tree_vs_sqlite";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    Result result;
    {
        Setup setup(folder);
        std::unique_ptr<SqliteSource> source;
        if (sqlite) {
            source = std::make_unique<SqliteSource>(folder + QStringLiteral("/tree.sqlite"));
            MainResourcesCtrl::SetStoreSource(
                [&source](const QString& store, ABrixDB* database, const auto& make,
                    const auto& take) { return source->Read(store, database, make, take); });
        }
        ReadyPanel panel;
        GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
        panel.m_timer.start();
        MainResourcesCtrl::Start();
        while (!panel.m_nReadyNs.load())
            QThread::usleep(200);
        result.ns = panel.m_nReadyNs.load();
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        result.maxRssKb = usage.ru_maxrss;

        MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
        const QList<ChannelItem*> loaded = MainResourcesCtrl::GetChannelList(0);
        result.channels = int(loaded.size());
        for (ChannelItem* channel : loaded) {
            ChannelDescription* description = channel->GetChannelDescription();
            result.placed += channel->GetParentFocusableID() >= FirstFolderID && description
                && !description->GetFieldString(CHANNEL_IDENTITYCACHE, 0).isEmpty();
        }
        QPointer<QThread> thread = controller->GetQThread();
        controller->CloseResourceCtrl();
        while (!thread.isNull())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        MainResourcesCtrl::SetStoreSource(nullptr);
        GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_SUBSCRIPTIONS);
    }
    return result;
}

qint64 Median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 FileSize(const QString& path)
{
    return QFileInfo(path).size();
}

} // namespace

int main(int argc, char** argv)
{
    const int channels = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (channels <= 0)
        return 1;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.path();
    // Sealed passwords take their key from the config folder: it stays inside the run's.
    qputenv("XDG_CONFIG_HOME", QString(folder + QStringLiteral("/config")).toUtf8());
    qputenv("LUMVIO_HOME", folder.toUtf8());

    if (!bench::InChild<Result>(
            [&] {
                Result none;
                none.channels = WriteTree(folder, channels) == 0 ? channels : -1;
                return none;
            },
            nullptr))
        return 1;

    // A warm-up each fills the page cache and makes what a first load makes (post store
    // files, last good copies), then the two sides take turns.
    std::vector<qint64> ours;
    std::vector<qint64> peer;
    long oursRss = 0;
    long peerRss = 0;
    for (int run = -1; run < Runs; ++run) {
        for (const bool sqlite : { false, true }) {
            Result result;
            if (!bench::InChild([&] { return LoadTree(folder, sqlite); }, &result)
                || result.channels != channels || result.placed != channels) {
                std::fprintf(stderr, "%s load failed (%d channels, %d placed)\n",
                    sqlite ? "sqlite" : "our", result.channels, result.placed);
                return 1;
            }
            if (run < 0)
                continue;
            (sqlite ? peer : ours).push_back(result.ns);
            long& rss = sqlite ? peerRss : oursRss;
            rss = std::max(rss, result.maxRssKb);
        }
    }

    const QString user = folder + QStringLiteral("/LumvioUser/");
    qint64 ourBytes = 0;
    for (const Store& store : Stores)
        ourBytes += FileSize(user + QLatin1String(store.name) + QStringLiteral(".kdb"));
    const qint64 peerBytes = FileSize(folder + QStringLiteral("/tree.sqlite"));
    const double oursMs = Median(ours) / 1e6;
    const double peerMs = Median(peer) / 1e6;
    std::printf(
        "tree: %d folders, %d channels, %d descriptions\n", FolderCount, channels, channels);
    std::printf("load until the tree is ready (median of %d): ours %.1f ms, sqlite %.1f ms\n", Runs,
        oursMs, peerMs);
    std::printf("peak memory: ours %.1f MB, sqlite %.1f MB\n", oursRss / 1024.0, peerRss / 1024.0);
    std::printf("files: ours %.1f KB (four stores), sqlite %.1f KB\n", ourBytes / 1024.0,
        peerBytes / 1024.0);
    std::printf("ratio: load %.2f\n", peerMs > 0 ? oursMs / peerMs : 0.0);
    return 0;
}
