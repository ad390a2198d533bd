// The search inside the subscriptions against SQLite 3 on the post stores' generated data
// (PostStoreData.h: 500 channel stores of 1,000 episodes each, and the same rows in one
// SQLite table). Ours: every store loaded as at start-up, owned by its channel, then
// command 29650 dispatched until its result message (29835) arrives. The peer: one
// unindexed LIKE scan over the text columns the search reads (text fields from 4 up),
// keywords or-ed, ordered by publication date. Both sides match case-insensitively inside
// words; the keywords are ASCII, where SQLite's LIKE folds case as ours does.
// The channels take the ids 1 to 500, among them the ids the built-in bins keep for
// themselves: channel 2 counts as the Trash Bin, which the search leaves out, and channel
// 8 as "My iPod", which has no store. The peer leaves out their rows too.
// Each side runs in a child process of its own and reports its times, result counts and
// peak resident size.
//   search_vs_sqlite [stores] [episodes per store]
// LUMVIO_BENCH_FOLDER keeps the files in that folder and makes them only when missing.
// Under callgrind (--instr-atstart=no) or a perf record with LUMVIO_BENCH_PERF_CONTROL
// (see ProfileOnly), only our searches are profiled.
#include "framework/LibraryEntry.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/PostConstants.h"
#include "posts/SearchCtrl.h"

#include "PostStoreData.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
using namespace bench;

// A word in about 5% of the posts (inside the episodes' addresses), the same with a rare
// one, and a word found nowhere.
struct SearchCase {
    const char* m_szName;
    const char* m_szWords;
};
constexpr SearchCase Searches[] = {
    { "one word", "77" },
    { "two words", "77 1234" },
    { "no match", "zebra" },
};
constexpr int SearchCount = int(std::size(Searches));

struct Result {
    double m_aSeconds[SearchCount] = {};
    long long m_aCounts[SearchCount] = {};
    long long m_nPeak = 0;
};

// The frame manager's part: the search's answer ends the measured time.
class Answers : public ResourceController {
public:
    Answers()
    {
        SetResourceControllerID(RCID_FRAME_MANAGER);
        SetLoaded(1);
    }
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        if (message->m_nCommand != CMD_SHOW_SEARCH_RESULTS)
            return 0;
        m_dSeconds = Seconds(m_Timer);
        m_nCount = message->m_aSelection.size();
        return 1;
    }

    QElapsedTimer m_Timer;
    double m_dSeconds = -1;
    long long m_nCount = -1;
};

Result RunOurs(const Settings& settings)
{
    Result result;
    int argc = 1;
    char name[] = "search_vs_sqlite";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    RegisterControllerRelations();
    auto* parent = new Subscriptions(settings.m_sFolder);
    GlobalResourceCtrl::RegisterResourceCtrl(parent);
    SearchCtrl::Start();
    auto* answers = new Answers;
    GlobalResourceCtrl::RegisterResourceCtrl(answers);
    // As the tree loads at start-up: each channel makes its store, which reads its file.
    for (int s = 0; s < settings.m_nStores; ++s) {
        auto* channel = new ChannelItem(parent, RELATION_TREEITEM);
        channel->SetGUID(QStringLiteral("R7_G%1").arg(s + 1));
        channel->Reserve();
        if (PostCtrl* store = channel->GetPostCtrl(0))
            store->LoadResources(QString());
    }
    // The searches alone are what a profiler sees.
    ProfileOnly(true);
    for (int i = 0; i < SearchCount; ++i) {
        PANELVIEWMESSAGE command;
        command.m_nCommand = RC_COMMAND_SEARCH;
        command.m_sFirstText = QString::fromLatin1(Searches[i].m_szWords);
        answers->m_Timer.start();
        GlobalResourceCtrl::InterpretGUICommand(&command, nullptr);
        result.m_aSeconds[i] = answers->m_dSeconds;
        result.m_aCounts[i] = answers->m_nCount;
    }
    ProfileOnly(false);
    result.m_nPeak = PeakResidentBytes();
    // The child ends here; the tree is not taken down.
    return result;
}

// The LIKE condition of one keyword over every text column from field 4 up.
QString LikeAny(const QList<int>& fields, int parameter)
{
    QStringList terms;
    for (int field : fields)
        terms.append(QStringLiteral("f%1 LIKE ?%2").arg(field).arg(parameter));
    return terms.join(QStringLiteral(" OR "));
}

// The stores whose channels have the id of a built-in bin that the search does not reach.
QString UnsearchedStores(const Settings& settings)
{
    QStringList stores;
    for (int id : { int(BIN_TRASH), int(BIN_MY_IPOD) }) {
        if (id <= settings.m_nStores)
            stores.append(QString::number(id - 1));
    }
    return stores.join(u',');
}

Result RunSqlite(const Settings& settings)
{
    Result result;
    // The text columns the search reads: string fields of an episode from the title on.
    QList<int> fields;
    {
        GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        RegisterControllerRelations();
        PodcastItem probe(nullptr);
        for (int field : Columns) {
            if (field >= POST_TITLE && probe.GetFieldType(field) == FIELD_STRING)
                fields.append(field);
        }
        delete registry;
    }
    sqlite3* db = OpenSqlite(settings.SqlitePath());
    for (int i = 0; i < SearchCount; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QStringList words
            = QString::fromLatin1(Searches[i].m_szWords).split(u' ', Qt::SkipEmptyParts);
        QStringList conditions;
        for (qsizetype w = 0; w < words.size(); ++w)
            conditions.append(LikeAny(fields, int(w) + 1));
        const QByteArray sql = QStringLiteral(
            "SELECT f%1 FROM posts WHERE store NOT IN (%2) AND (%3) ORDER BY f%4 DESC")
                                   .arg(FIELD_GUID)
                                   .arg(UnsearchedStores(settings))
                                   .arg(conditions.join(QStringLiteral(" OR ")))
                                   .arg(FIELD_PUBLICATIONDATE)
                                   .toUtf8();
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr), db, "prepare");
        std::vector<QByteArray> patterns;
        for (const QString& word : words)
            patterns.push_back("%" + word.toUtf8() + "%");
        for (size_t w = 0; w < patterns.size(); ++w)
            sqlite3_bind_text(select, int(w) + 1, patterns[w].constData(), int(patterns[w].size()),
                SQLITE_STATIC);
        std::vector<QByteArray> guids;
        while (sqlite3_step(select) == SQLITE_ROW)
            guids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                sqlite3_column_bytes(select, 0));
        sqlite3_finalize(select);
        result.m_aSeconds[i] = Seconds(timer);
        result.m_aCounts[i] = (long long)guids.size();
    }
    sqlite3_close(db);
    result.m_nPeak = PeakResidentBytes();
    return result;
}
}

int main(int argc, char** argv)
{
    Settings settings;
    QTemporaryDir dir;
    if (!ReadSettings(argc, argv, dir, &settings) || !IsLibraryAttached())
        return 1;

    std::printf("%d stores x %d episodes\n", settings.m_nStores, settings.m_nEpisodes);
    int generated = 1;
    if (!settings.m_bMade
        && (!InChild([&settings] { return Generate(settings); }, &generated) || generated != 0)) {
        std::fprintf(stderr, "making the files failed\n");
        return 1;
    }
    Result ours;
    Result peer;
    if (!InChild([&settings] { return RunOurs(settings); }, &ours)
        || !InChild([&settings] { return RunSqlite(settings); }, &peer)) {
        std::fprintf(stderr, "a side failed\n");
        return 1;
    }
    bool same = true;
    for (int i = 0; i < SearchCount; ++i) {
        std::printf("%s (\"%s\"): ours %.3f s, %lld found; sqlite %.3f s, %lld found\n",
            Searches[i].m_szName, Searches[i].m_szWords, ours.m_aSeconds[i], ours.m_aCounts[i],
            peer.m_aSeconds[i], peer.m_aCounts[i]);
        same = same && ours.m_aCounts[i] == peer.m_aCounts[i];
    }
    std::printf("peak resident size: ours %.1f MB, sqlite %.1f MB\n",
        double(ours.m_nPeak) / (1024 * 1024), double(peer.m_nPeak) / (1024 * 1024));
    for (int i = 0; i < SearchCount; ++i)
        std::printf("ratio: %s %.2f\n", Searches[i].m_szName,
            peer.m_aSeconds[i] > 0 ? ours.m_aSeconds[i] / peer.m_aSeconds[i] : 0.0);
    if (!same)
        std::fprintf(stderr, "the result counts differ\n");
    return same ? 0 : 1;
}
