// A program killed while a refresh stores new episodes: at the next start every item of
// the feed is either stored or found new again, and none is stored twice.
#include "common/ScriptedHttpServer.h"
#include "controller/ControllerTestSupport.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/GUIDCacheFile.h"
#include "posts/PostCtrl.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <ostream>

#include <signal.h>
#include <unistd.h>

namespace {

const char* const FolderVariable = "LUMVIO_REFRESH_KILL_DIR";
const char* const FeedVariable = "LUMVIO_REFRESH_KILL_FEED";
const char* const MarkVariable = "LUMVIO_REFRESH_KILL_MARK";

void Tell(const char* what, const QString& text = QString())
{
    std::printf("%s %s\n", what, qPrintable(text));
    std::fflush(stdout);
}

// The text whose first write into a GUID cache file ends the child on the spot, as a
// kill at that moment would.
QByteArray KillMark;

void KillWhenWritten(const QString&, const QByteArray& text)
{
    if (!KillMark.isEmpty() && text.contains(KillMark))
        ::kill(::getpid(), SIGKILL);
}

// The child: starts the controller in the shared data folder with the real download
// engine, refreshes the feed's channel (adding it on the first start), then tells the
// feed GUIDs its store holds. Run only by the tests below, in a process of its own.
class RefreshKillChild : public ControllerTest {
protected:
    void SetUp() override
    {
        const QString folder = qEnvironmentVariable(FolderVariable);
        if (folder.isEmpty())
            GTEST_SKIP();
        ControllerTest::SetUp();
        qputenv("LUMVIO_HOME", folder.toUtf8());
        GlobalResourceCtrl::SetGlobalLumPath(folder);
        m_pSettings->SetUserRunningPath(folder + QStringLiteral("/LumvioUser"));
        QDir().mkpath(folder + QStringLiteral("/LumvioUser"));
        SetText(Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
        for (int setting : { Setting::AutoSynchAtStartup, Setting::AutoStartNewDownload,
                 Setting::AutoAddIntoDownloadList, Setting::AutoAddIntoPlaylist,
                 Setting::DownloadLatestEpisodeOnlyAtDetection,
                 Setting::AddLatestEpisodeToDownloadListAtDetection,
                 Setting::AddLatestEpisodeToPlaylistAtDetection })
            SetBool(setting, 0);
        StartDownloadEngine();
    }
    void TearDown() override
    {
        if (qEnvironmentVariable(FolderVariable).isEmpty())
            return;
        GUIDCacheFile::SetWrittenHook(nullptr);
        StopDownloadEngine();
        ControllerTest::TearDown();
    }
};

TEST_F(RefreshKillChild, DISABLED_RefreshUntilKilled)
{
    const QString address = qEnvironmentVariable(FeedVariable);
    KillMark = qgetenv(MarkVariable);
    GUIDCacheFile::SetWrittenHook(KillWhenWritten);
    ASSERT_NE(StartController(), nullptr);
    ChannelItem* channel = nullptr;
    for (ChannelItem* known : MainResourcesCtrl::GetChannelList(0)) {
        if (known->GetChannelFeedAddress() == address)
            channel = known;
    }
    Tell("ready");
    if (!channel) {
        channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(address);
        channel->SetParentFocusableID(-1);
        ASSERT_EQ(m_pController->AddTreeItem(channel), 1);
    } else {
        ASSERT_EQ(m_pController->SyncFeed(channel), 1);
    }
    ASSERT_TRUE(
        PumpUntil([&] { return m_pController->GetPendingFeedRequests(channel) == 0; }, 300000));
    m_pController->RunOnControllerThread([] {});
    PostCtrl* store = channel->GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    QList<Focusable*> records;
    store->GetFocusables_wFilter(&records, nullptr);
    for (Focusable* record : std::as_const(records)) {
        Tell("stored", record->GetFieldString(PODCAST_POSTGUID, 0));
        record->Release(nullptr);
    }
    Tell("done");
}

QByteArray Rss(const QStringList& guids)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel>"
                                  "<title>Show</title><link>http://example.org/</link>");
    for (const QString& guid : guids) {
        text += QStringLiteral("<item><guid>%1</guid><title>Title of %1</title>"
                               "<pubDate>Mon, 02 Jan 2006 10:00:00 GMT</pubDate>"
                               "<enclosure url=\"http://media.example/%1.mp3\" length=\"1000\" "
                               "type=\"audio/mpeg\"/></item>")
                    .arg(guid);
    }
    return (text + QStringLiteral("</channel></rss>")).toUtf8();
}

QStringList Guids(const QString& prefix, int from, int to)
{
    QStringList guids;
    for (int i = from; i < to; ++i)
        guids.append(prefix + QString::number(i));
    return guids;
}

// The parent: serves the feed on 127.0.0.1 and runs the children one after the other
// on one data folder.
class RefreshKill : public ::testing::Test {
protected:
    struct Run {
        bool m_bReady = false;
        bool m_bDone = false;
        QStringList m_aStored;
        // From "ready" to "done", when done.
        qint64 m_nRefreshMs = -1;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_server.SetHandler([this](const ScriptedHttpServer::Request&) {
            QMutexLocker locker(&m_lock);
            ScriptedHttpServer::Response response(200);
            response.Header("Content-Type", "application/rss+xml");
            response.m_aBody = m_aFeed;
            return response;
        });
        ASSERT_TRUE(m_server.Start());
    }
    void TearDown() override { m_server.Stop(); }

    void Serve(const QStringList& guids)
    {
        QMutexLocker locker(&m_lock);
        m_aFeed = Rss(guids);
    }

    // One start of the program: killed when it writes the mark into the GUID cache file,
    // or by this process after the delay (counted from its start of the refresh), or
    // left to finish.
    Run RunChild(const QByteArray& killMark = {}, int killAfterMs = -1)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(FolderVariable), m_dir.path());
        environment.insert(QString::fromLatin1(FeedVariable), m_server.Url("/feed.xml"));
        environment.insert(QString::fromLatin1(MarkVariable), QString::fromLatin1(killMark));
        // A killed child cannot remove its temporary folders: they stay inside this one.
        QDir().mkpath(m_dir.path() + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("TMPDIR"), m_dir.path() + QStringLiteral("/tmp"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=RefreshKillChild.DISABLED_RefreshUntilKilled") });
        EXPECT_TRUE(child.waitForStarted(60000));
        Run run;
        QElapsedTimer sinceReady;
        const auto readLines = [&] {
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line == QLatin1String("ready")) {
                    run.m_bReady = true;
                    sinceReady.start();
                } else if (line == QLatin1String("done")) {
                    run.m_bDone = true;
                    run.m_nRefreshMs = sinceReady.elapsed();
                } else if (line.startsWith(QLatin1String("stored ")))
                    run.m_aStored.append(line.section(u' ', 1));
            }
        };
        QDeadlineTimer deadline(300000);
        while (!deadline.hasExpired() && child.state() == QProcess::Running && !run.m_bReady) {
            child.waitForReadyRead(100);
            readLines();
        }
        if (killAfterMs >= 0) {
            QDeadlineTimer killAt(killAfterMs);
            while (!killAt.hasExpired() && child.state() == QProcess::Running && !run.m_bDone) {
                child.waitForReadyRead(qMax<qint64>(1, qMin<qint64>(5, killAt.remainingTime())));
                readLines();
            }
            if (!run.m_bDone)
                child.kill();
        }
        child.waitForFinished(300000);
        readLines();
        EXPECT_TRUE(run.m_bReady) << "the program did not start";
        return run;
    }

    // Empty when the store holds every expected item once and nothing else; else what
    // is lost or doubled.
    static std::string Differences(const QStringList& stored, const QStringList& expected)
    {
        QHash<QString, int> counts;
        for (const QString& guid : stored)
            ++counts[guid];
        QStringList lost;
        QStringList doubled;
        for (const QString& guid : expected) {
            const int count = counts.take(guid);
            if (count == 0)
                lost.append(guid);
            else if (count > 1)
                doubled.append(guid);
        }
        QString text;
        if (!lost.isEmpty())
            text += QStringLiteral("lost %1: %2 ").arg(lost.size()).arg(lost.mid(0, 5).join(u' '));
        if (!doubled.isEmpty())
            text += QStringLiteral("doubled %1: %2 ")
                        .arg(doubled.size())
                        .arg(doubled.mid(0, 5).join(u' '));
        if (!counts.isEmpty())
            text += QStringLiteral("unexpected %1").arg(counts.size());
        return text.toStdString();
    }

    QTemporaryDir m_dir;
    ScriptedHttpServer m_server;
    QMutex m_lock;
    QByteArray m_aFeed;
};

struct AimedKill {
    const char* m_sName;
    // Items stored by a refresh that ended before, and the new ones of the killed one.
    int m_nStoredBefore;
    int m_nNew;
};

void PrintTo(const AimedKill& kill, std::ostream* out)
{
    *out << kill.m_sName;
}

class RefreshKillAimed : public RefreshKill, public ::testing::WithParamInterface<AimedKill> { };

// Killed the moment the cache file first names a new item: the next start stores it,
// once.
TEST_P(RefreshKillAimed, KilledAsTheCacheFileNamesTheNewItems_NextRefreshStoresThemOnce)
{
    const AimedKill& kill = GetParam();
    const QStringList before = Guids(QStringLiteral("old-"), 0, kill.m_nStoredBefore);
    const QStringList all = before + Guids(QStringLiteral("new-"), 0, kill.m_nNew);
    if (!before.isEmpty()) {
        Serve(before);
        const Run first = RunChild();
        ASSERT_TRUE(first.m_bDone);
        ASSERT_EQ(Differences(first.m_aStored, before), "");
    }
    Serve(all);
    const Run killed = RunChild("new-");
    EXPECT_FALSE(killed.m_bDone) << "the cache file never named the new items";

    const Run next = RunChild();
    ASSERT_TRUE(next.m_bDone);
    EXPECT_EQ(Differences(next.m_aStored, all), "");
}

INSTANTIATE_TEST_SUITE_P(Refreshes, RefreshKillAimed,
    ::testing::Values(AimedKill { "FirstRefresh", 0, 3 }, AimedKill { "Update", 3, 2 },
        AimedKill { "FirstRefreshOf500", 0, 500 }),
    [](const ::testing::TestParamInfo<AimedKill>& info) { return info.param.m_sName; });

// Killed at random moments while a feed of 2,000 items grows: after the last start,
// which is left to finish, the store holds every item exactly once.
TEST_F(RefreshKill, RandomKillsWhileAFeedOf2000Grows_EveryItemStoredOnce)
{
    constexpr int Items = 2000;
    constexpr int Rounds = 20;
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    const QStringList all = Guids(QStringLiteral("item-"), 0, Items);
    int killed = 0;
    // The first start stores the first half unkilled; its time from the start of its
    // refresh to its end spans the later kills.
    qint64 span = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // A first half, then more with each round.
        const QStringList served = all.mid(0, Items / 2 + round * Items / (2 * (Rounds - 1)));
        Serve(served);
        const Run run = RunChild({}, round == 0 ? -1 : int(random.bounded(span + 1)));
        if (round == 0) {
            ASSERT_TRUE(run.m_bDone);
            span = run.m_nRefreshMs;
        }
        killed += run.m_bDone ? 0 : 1;
        if (run.m_bDone) {
            EXPECT_EQ(Differences(run.m_aStored, served), "");
        }
    }
    EXPECT_GT(killed, 0) << "no start was killed";
    Serve(all);
    const Run last = RunChild();
    ASSERT_TRUE(last.m_bDone);
    EXPECT_EQ(Differences(last.m_aStored, all), "");
}

} // namespace
