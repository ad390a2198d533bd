#pragma once

// The generated data of the post store benchmarks: 500 channel stores of 1,000 episodes
// each (field sizes as store_vs_sqlite), each with its GUID cache file, and the same rows
// in one SQLite table (WAL, one index on store and postguid), made by Generate.
#include "controller/ControllerRelations.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/ResourceController.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include "BenchSqlite.h"
#include "BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace bench {

struct Settings {
    int m_nStores = 500;
    int m_nEpisodes = 1000;
    // The first store's number: store n is named "C<n + 1>", as channel n + 1 names its own.
    int m_nFirstStore = 0;
    // Without it, the stores alone are made.
    bool m_bSqlite = true;
    QString m_sFolder;
    // The kept folder holds the files already.
    bool m_bMade = false;
    QString SqlitePath() const { return m_sFolder + QStringLiteral("/posts.sqlite"); }
    QString ResultPath(const char* side) const
    {
        return m_sFolder + QStringLiteral("/result-") + QString::fromLatin1(side);
    }
};

// The counts from the command line ([stores] [episodes per store]) and the folder of the
// files: LUMVIO_BENCH_FOLDER when set (the files are kept there and made only when
// missing), else the temporary folder. False for counts that are not positive.
inline bool ReadSettings(int argc, char** argv, const QTemporaryDir& dir, Settings* settings)
{
    if (argc > 1)
        settings->m_nStores = std::atoi(argv[1]);
    if (argc > 2)
        settings->m_nEpisodes = std::atoi(argv[2]);
    const QString kept = qEnvironmentVariable("LUMVIO_BENCH_FOLDER");
    if (settings->m_nStores <= 0 || settings->m_nEpisodes <= 0
        || (kept.isEmpty() && !dir.isValid()))
        return false;
    settings->m_sFolder = kept.isEmpty() ? dir.path() : kept;
    settings->m_bMade = !kept.isEmpty() && QFile::exists(settings->SqlitePath());
    QDir(settings->m_sFolder).mkpath(QStringLiteral("Indeces"));
    return true;
}

// ---- the rows -------------------------------------------------------------------------------

inline QString StoreName(int store)
{
    return QStringLiteral("C%1").arg(store + 1);
}

inline QString EpisodeGUID(int store, int i)
{
    return QStringLiteral("PODCAST_%1_%2").arg(store).arg(i);
}

inline QString PostGUID(int store, int i)
{
    return QStringLiteral("http://www.example.org/%1/?p=%2").arg(store).arg(i);
}

// One episode with every field a post of store_vs_sqlite has.
inline PodcastItem* MakeEpisode(int store, int i, const QString& guid, const QString& postGuid)
{
    auto* episode = new PodcastItem(nullptr);
    const int seed = store * 100003 + i;
    episode->SetGUID(guid);
    episode->SetValueInt(FIELD_STATUS, FOCUSABLE_STATUS_UNREAD, 1);
    const OleDateTime date(2007, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0);
    episode->SetValueDate(FIELD_RECEIVEDATE, date, 1);
    episode->SetValueDate(FIELD_PUBLICATIONDATE, date, 1);
    episode->SetValueStr(PODCAST_TITLE, Words(seed, 30 + i % 50), 1);
    episode->SetValueStr(PODCAST_AUTHOR, QStringLiteral("Jane Doe|John Roe"), 1);
    episode->SetValueStr(PODCAST_CATEGORY, QStringLiteral("Technology|News"), 1);
    episode->SetValueStr(PODCAST_DESC, Words(seed + 7, 1000 + (seed * 37) % 1000), 1);
    episode->SetValueStr(
        PODCAST_SOURCECHANNEL, QStringLiteral("The Example Show %1").arg(store), 1);
    episode->SetValueStr(
        PODCAST_LINK, QStringLiteral("http://www.example.org/shows/episode-%1.html").arg(seed), 1);
    episode->SetValueStr(PODCAST_ENCLOSURE,
        QStringLiteral("http://media.example.org/audio/episode-%1.mp3").arg(seed), 1);
    episode->SetValueLong(PODCAST_FILESIZE, 20000000 + i, 1);
    episode->SetValueStr(PODCAST_FILETYPE, QStringLiteral("audio/mpeg"), 1);
    if (!postGuid.isEmpty())
        episode->SetValueStr(PODCAST_POSTGUID, postGuid, 1);
    episode->SetFullyLoaded(1);
    return episode;
}

// ---- SQLite -------------------------------------------------------------------------------

inline const int Columns[] = { FIELD_GUID, FIELD_STATUS, FIELD_RECEIVEDATE, FIELD_PUBLICATIONDATE,
    PODCAST_TITLE, PODCAST_AUTHOR, PODCAST_CATEGORY, PODCAST_DESC, PODCAST_SOURCECHANNEL,
    PODCAST_LINK, PODCAST_ENCLOSURE, PODCAST_FILESIZE, PODCAST_FILETYPE, PODCAST_POSTGUID };

// The row's columns in field order after the store number.
inline sqlite3_stmt* PrepareInsert(sqlite3* db)
{
    QStringList marks(QStringLiteral("?"));
    for (size_t i = 0; i < std::size(Columns); ++i)
        marks.append(QStringLiteral("?"));
    const QByteArray sql
        = QStringLiteral("INSERT INTO posts VALUES (%1)").arg(marks.join(u',')).toUtf8();
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db, "prepare insert");
    return insert;
}

inline void InsertRow(sqlite3* db, sqlite3_stmt* insert, int store, Focusable* episode)
{
    sqlite3_bind_int(insert, 1, store);
    int column = 2;
    for (int field : Columns) {
        const QByteArray text = episode->GetFieldString(field, 1).toUtf8();
        sqlite3_bind_text(insert, column++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
}

inline double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The parent of the stores: their folder, and nothing it does with their reports.
class Subscriptions : public ResourceController {
public:
    explicit Subscriptions(const QString& folder)
    {
        SetResourceControllerID(RCID_SUBSCRIPTIONS);
        SetRunningPath(folder);
        SetLoaded(1);
    }
};

struct Tree {
    explicit Tree(const QString& folder)
    {
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        RegisterControllerRelations();
        m_pParent = new Subscriptions(folder);
        GlobalResourceCtrl::RegisterResourceCtrl(m_pParent);
    }
    ~Tree()
    {
        for (PostCtrl* store : m_aStores) {
            GlobalResourceCtrl::DeRegisterResourceCtrl(store);
            store->Release();
        }
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pParent);
        m_pParent->Release();
        m_pRegistry->ClearDBRegisteries();
        delete m_pRegistry;
    }
    // As a channel makes its store when it loads.
    PostCtrl* AddStore(int store)
    {
        auto* posts = new PostCtrl(m_pParent);
        posts->SetRunningFile(StoreName(store));
        posts->LoadDB();
        GlobalResourceCtrl::RegisterResourceCtrl(posts);
        m_aStores.push_back(posts);
        return posts;
    }

    GlobalResourceCtrl* m_pRegistry = nullptr;
    Subscriptions* m_pParent = nullptr;
    std::vector<PostCtrl*> m_aStores;
};

inline int Insert(PostCtrl* store, QList<Focusable*> records)
{
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    insert.m_aFocusables = std::move(records);
    return store->InsertMsg(&insert);
}

inline int Generate(const Settings& settings)
{
    {
        Tree tree(settings.m_sFolder);
        for (int n = 0; n < settings.m_nStores; ++n) {
            const int s = settings.m_nFirstStore + n;
            PostCtrl* store = tree.AddStore(s);
            QList<Focusable*> episodes;
            for (int i = 0; i < settings.m_nEpisodes; ++i)
                episodes.append(MakeEpisode(s, i, EpisodeGUID(s, i), PostGUID(s, i)));
            if (!Insert(store, episodes))
                return 1;
            for (int i = 0; i < settings.m_nEpisodes; ++i)
                store->DoesGUIDExist(PostGUID(s, i), 2);
            store->UpdateGUIDCache(0);
            // One store at a time in memory.
            GlobalResourceCtrl::DeRegisterResourceCtrl(store);
            store->Release();
            tree.m_aStores.clear();
        }
    }
    if (!settings.m_bSqlite)
        return 0;

    sqlite3* db = OpenSqlite(settings.SqlitePath());
    QStringList columns(QStringLiteral("store INTEGER"));
    for (int field : Columns)
        columns.append(QStringLiteral("f%1 TEXT").arg(field));
    Exec(
        db, QStringLiteral("CREATE TABLE posts (%1)").arg(columns.join(u',')).toUtf8().constData());
    Exec(db,
        QStringLiteral("CREATE INDEX posts_postguid ON posts (store, f%1)")
            .arg(PODCAST_POSTGUID)
            .toUtf8()
            .constData());
    sqlite3_stmt* insert = PrepareInsert(db);
    for (int s = 0; s < settings.m_nStores; ++s) {
        Exec(db, "BEGIN");
        for (int i = 0; i < settings.m_nEpisodes; ++i) {
            std::unique_ptr<PodcastItem> episode(
                MakeEpisode(s, i, EpisodeGUID(s, i), PostGUID(s, i)));
            InsertRow(db, insert, s, episode.get());
        }
        Exec(db, "COMMIT");
    }
    sqlite3_finalize(insert);
    Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return 0;
}

} // namespace bench
