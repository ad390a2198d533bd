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

constexpr int FolderCount = 50;
constexpr int FirstFolderID = 101;
constexpr int FirstChannelID = 200;
constexpr int Runs = 5;

// The four stores in the order the controller reads them, with their SQLite tables.
struct Store {
    const char* name;
    const char* table;
    int relation;
};
const Store Stores[] = {
    { "Bins.54", "bins", RELATION_TREEITEM },
    { "Channels.54", "channels", RELATION_TREEITEM },
    { "DynamicOPMLs.54", "lists", RELATION_TREEITEM },
    { "ChannelInfo", "descriptions", RELATION_CHANNEL },
};

QList<int> Fields(int relation)
{
    QList<int> fields;
    RGDBTemplate* table = GlobalRelationsCtrl::GetRGDBTemplate(relation);
    for (int field = 0; field < table->GetFieldCount(); ++field) {
        if (table->GetFieldID(field) >= 0)
            fields.append(field);
    }
    return fields;
}

// The settings every process of the run shares; the controller reads its stores from
// the user folder.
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
        Preferences::SetCurrentPreferencesBoolValue(Setting::AutoSynchAtStartup, 0);
        Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 0);
    }
    ~Setup()
    {
        Preferences::SetGlobalPreferences(nullptr);
        if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
            registry->ClearDBRegisteries();
            delete registry;
        }
    }
    Preferences m_settings;
};

// ---- Writing the tree ----

void InsertRow(sqlite3* db, sqlite3_stmt* insert, Focusable* record, const QList<int>& fields)
{
    sqlite3_bind_int(insert, 1, record->GetDBSlotIndex());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!record->IsFieldActive(fields[i], 0)) {
            sqlite3_bind_null(insert, int(i) + 2);
            continue;
        }
        const QByteArray text = record->GetFieldString(fields[i], 1).toUtf8();
        sqlite3_bind_text(insert, int(i) + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
}

sqlite3_stmt* PrepareInsert(sqlite3* db, const Store& store, const QList<int>& fields)
{
    QStringList columns { QStringLiteral("slot INTEGER") };
    QStringList names { QStringLiteral("slot") };
    QStringList marks { QStringLiteral("?") };
    for (int field : fields) {
        columns.append(QStringLiteral("f%1 TEXT").arg(field));
        names.append(QStringLiteral("f%1").arg(field));
        marks.append(QStringLiteral("?"));
    }
    Exec(db,
        QStringLiteral("CREATE TABLE %1 (%2)")
            .arg(QLatin1String(store.table), columns.join(u','))
            .toUtf8()
            .constData());
    sqlite3_stmt* insert = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QLatin1String(store.table), names.join(u','), marks.join(u','))
                               .toUtf8();
    Check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db, "prepare insert");
    return insert;
}

int WriteTree(const QString& folder, int channels)
{
    int argc = 1;
    char name[] = "tree_vs_sqlite";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    Setup setup(folder);
    const QString user = folder + QStringLiteral("/LumvioUser");
    QDir().mkpath(user);
    sqlite3* db = nullptr;
    Check(sqlite3_open(QString(folder + QStringLiteral("/tree.sqlite")).toUtf8().constData(), &db),
        db, "open");
    Exec(db, "BEGIN");

    // Folders: ten at the top, twenty under them, twenty under those; the deepest are
    // stored first, before their parents.
    {
        ABrixDB store(user, QString::fromLatin1(Stores[0].name), 0, 0);
        const QList<int> fields = Fields(RELATION_TREEITEM);
        sqlite3_stmt* insert = PrepareInsert(db, Stores[0], fields);
        for (int n = FolderCount - 1; n >= 0; --n) {
            BinItem folder(nullptr, RELATION_TREEITEM);
            const int id = FirstFolderID + n;
            folder.SetGUID(QStringLiteral("R7_G%1").arg(id));
            folder.SetTreeItemType(TREETYPE_BIN);
            folder.SetTreeItemCaption(QStringLiteral("Folder %1").arg(n));
            folder.SetParentFocusableID(
                n < 10 ? -1 : FirstFolderID + (n < 30 ? n % 10 : 10 + n % 20));
            folder.SetTreeItemStatus(0x800, 0);
            folder.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("Folder %1").arg(n), 1);
            folder.SetDB(&store);
            folder.SaveFocusable();
            InsertRow(db, insert, &folder, fields);
        }
        sqlite3_finalize(insert);
    }

    // Channels with their settings, and a description each.
    {
        ABrixDB store(user, QString::fromLatin1(Stores[1].name), 0, 0);
        ABrixDB info(user, QString::fromLatin1(Stores[3].name), 0, 0);
        const QList<int> fields = Fields(RELATION_TREEITEM);
        const QList<int> infoFields = Fields(RELATION_CHANNEL);
        sqlite3_stmt* insert = PrepareInsert(db, Stores[1], fields);
        sqlite3_stmt* insertInfo = PrepareInsert(db, Stores[3], infoFields);
        for (int n = 0; n < channels; ++n) {
            ChannelItem channel(nullptr, RELATION_TREEITEM);
            const int id = FirstChannelID + n;
            const QString address
                = QStringLiteral("http://feeds%1.example.org/show-%2/rss.xml").arg(n % 37).arg(n);
            channel.SetGUID(QStringLiteral("R7_G%1").arg(id));
            channel.SetTreeItemType(TREETYPE_CHANNEL);
            channel.SetTreeItemCaption(Words(n, 20 + n % 30));
            channel.SetParentFocusableID(FirstFolderID + n % FolderCount);
            channel.SetChannelFeedAddress(address);
            if (n % 4 == 0)
                channel.SetChannelAuthentication(
                    QStringLiteral("listener%1").arg(n), QStringLiteral("secret-%1").arg(n));
            channel.SetSyncCycle(15 + n % 4 * 15);
            channel.SetValueInt(TREEITEM_OPTIONS, 0x100 | 0x800, 1);
            channel.SetValueDate(
                FIELD_RECEIVEDATE, OleDateTime(2007, 1 + n % 12, 1 + n % 28, 8, 0, 0), 1);
            channel.SetValueDate(
                FIELD_PUBLICATIONDATE, OleDateTime(2007, 1 + n % 12, 1 + n % 28, 9, 0, 0), 1);
            channel.SetValueDate(TREEITEM_LASTCHECK, OleDateTime(2007, 2, 1 + n % 28, 10, 0, 0), 1);
            channel.SetValueStr(
                TREEITEM_LASTMODIFIED, QStringLiteral("Tue, 06 Mar 2007 10:00:00 GMT"), 1);
            channel.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("Show %1").arg(n), 1);
            auto filter = std::make_unique<ContentFilter>();
            filter->AddFilteredStringItem(
                Words(n + 3, 8).trimmed(), RELATION_EPISODE, PODCAST_TITLE, 0);
            channel.AddContentFilter(filter.get(), 1);
            channel.SetMP3FieldOverwriteRule(0, 1, MP3_RULE_TEXT, QStringLiteral("Show %1").arg(n));
            channel.SetMP3FieldOverwriteRule(1, 1, MP3_RULE_TITLE, QString());
            channel.SaveMP3FieldOverwriteRules();
            channel.SetDB(&store);
            channel.SaveFocusable();
            InsertRow(db, insert, &channel, fields);

            ChannelDescription description;
            description.SetGUID(channel.GetGUID());
            description.SetValueStr(CHANNEL_FEEDADDRESS, address, 1);
            description.SetValueDate(
                CHANNEL_REGDATE, OleDateTime(2006, 5, 1 + n % 28, 12, 0, 0), 1);
            description.SetValueStr(CHANNEL_TITLE, Words(n + 1, 40), 1);
            description.SetValueStr(CHANNEL_DESC, Words(n + 2, 300), 1);
            description.SetValueStr(
                CHANNEL_LINK, QStringLiteral("http://show-%1.example.org/").arg(n), 1);
            QStringList known;
            const int cacheBytes = 2048 + (n * 97) % 2048;
            for (int k = 0; known.join(u'|').size() < cacheBytes; ++k)
                known.append(QStringLiteral("http://show-%1.example.org/?p=%2").arg(n).arg(k));
            description.SetValueStr(CHANNEL_IDENTITYCACHE, known.join(u'|'), 1);
            description.SetDB(&info);
            description.SaveFocusable();
            InsertRow(db, insertInfo, &description, infoFields);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(insertInfo);
    }
    // No dynamic OPML lists: an empty store and an empty table.
    {
        ABrixDB store(user, QString::fromLatin1(Stores[2].name), 0, 0);
        store.openDB(0);
        store.closeDB();
        sqlite3_finalize(PrepareInsert(db, Stores[2], Fields(RELATION_TREEITEM)));
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return 0;
}

// ---- Loading the tree ----

// Notes the moment the tree is ready (message 1025, sent on the controller's thread).
class ReadyPanel : public IIPanel {
public:
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        if (message == PVNM_FILL && !m_nReadyNs.load())
            m_nReadyNs = m_timer.nsecsElapsed();
        // A closing controller waits for its panels to leave.
        const auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
        if (message == PVNM_CONTROLLER_CLOSING && note)
            GlobalResourceCtrl::DeRegisterPanel(this, note->m_nResourceCtrlID);
        return 0;
    }
    QPointer<QObject> GetCWnd() override { return nullptr; }
    QElapsedTimer m_timer;
    std::atomic<qint64> m_nReadyNs { 0 };
};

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
