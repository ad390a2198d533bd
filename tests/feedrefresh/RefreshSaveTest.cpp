// The save of the channels' records at the end of their refreshes: refreshes that end
// together are written to the disk as one store operation per store, and a save still
// waiting when the controller closes is written before the stores close.
#include "FeedRefreshSupport.h"

#include "database/DBTaskItem.h"
#include "feeds/ChannelDescription.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

namespace {

// The flushes of the stores' files by file name, counted as the stores ask for them.
QMutex g_flushLock;
QHash<QString, int> g_flushes;

void CountFlush(int fd)
{
    char path[512];
    const ssize_t length = ::readlink(
        QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof(path));
    if (length <= 0)
        return;
    const QString name = QString::fromLocal8Bit(path, length).section(u'/', -1);
    QMutexLocker locker(&g_flushLock);
    ++g_flushes[name];
}

} // namespace

// Every flush of a store file or its journal passes here on its way to the C library.
extern "C" int fdatasync(int fd)
{
    using Next = int (*)(int);
    static const Next next = reinterpret_cast<Next>(::dlsym(RTLD_NEXT, "fdatasync"));
    CountFlush(fd);
    return next(fd);
}

namespace {

class RefreshSaveTest : public FeedRefreshTest {
protected:
    void SetUp() override
    {
        FeedRefreshTest::SetUp();
        // Channel k's feed on "/feed<k>.xml": the items offered now, the round as its date.
        Answer([this](const Request& request) {
            const QString channel = QString::fromUtf8(request.Path()).section(u'/', -1).chopped(4);
            QList<FeedItem> items;
            for (int i = 0; i < m_nItems.load(); ++i) {
                FeedItem item;
                item.m_sGUID = channel + u'-' + QString::number(i);
                item.m_sTitle = QStringLiteral("Title");
                items.append(item);
            }
            Response response(200);
            response.Header("Content-Type", "application/rss+xml");
            response.Header("Last-Modified", Round(m_nRound.load()).toUtf8());
            response.m_aBody = Rss(items, Title(m_nRound.load()));
            return response;
        });
    }

    static QString Round(int round) { return QStringLiteral("Round %1").arg(round); }
    // The channel's title changes every round: its description changes too.
    static QString Title(int round) { return QStringLiteral("Show %1").arg(round); }
    static QString Path(int k) { return QStringLiteral("/feed%1.xml").arg(k); }

    // Holds the controller's thread until Unblock: the completions queue up meanwhile.
    void Block()
    {
        m_bBlocked = false;
        m_bRelease = false;
        m_pController->PostToControllerThread([this] {
            m_bBlocked = true;
            while (!m_bRelease.load())
                QThread::msleep(1);
        });
        ASSERT_TRUE(PumpUntil([this] { return m_bBlocked.load(); }));
    }
    void Unblock() { m_bRelease = true; }

    // The next round's feed check of each channel, its completions queued behind the block.
    void QueueRefreshes(const QList<ChannelItem*>& channels)
    {
        const qsizetype before = m_server.Requests().size();
        for (ChannelItem* channel : channels)
            ASSERT_EQ(m_pController->SyncFeed(channel), 1);
        CommunicationCtrl* downloads = CommunicationCtrl::GetInstance();
        ASSERT_TRUE(PumpUntil([&] {
            return m_server.Requests().size() == before + channels.size()
                && downloads->GetIntStatistic(2) == 0 && downloads->GetIntStatistic(4) == 0;
        }));
        // The last worker posts its completion just after it left the counts; a machine
        // busy with other tests may keep it from the core for a while.
        QThread::msleep(1000);
    }

    static int Flushes(const QString& store)
    {
        QMutexLocker locker(&g_flushLock);
        int count = 0;
        for (auto it = g_flushes.cbegin(); it != g_flushes.cend(); ++it)
            count += it.key().startsWith(store + QStringLiteral(".kdb")) ? it.value() : 0;
        return count;
    }
    static void ClearFlushes()
    {
        QMutexLocker locker(&g_flushLock);
        g_flushes.clear();
    }

    // The last-modified text of the channel's record as its store file holds it.
    QString StoredLastModified(const QString& guid)
    {
        return StoredString(QStringLiteral("Channels.54"), guid, TREEITEM_LASTMODIFIED);
    }

    std::atomic<int> m_nItems { 3 };
    std::atomic<int> m_nRound { 1 };
    std::atomic<bool> m_bBlocked { false };
    std::atomic<bool> m_bRelease { false };
};

TEST_F(RefreshSaveTest, ChannelsFinishingTogether_SavedInOneStoreOperationPerStore)
{
    constexpr int Count = 6;
    QList<ChannelItem*> channels;
    for (int k = 0; k < Count; ++k)
        channels.append(AddChannel(Path(k)));
    m_pController->RunOnControllerThread([] {});

    ASSERT_NO_FATAL_FAILURE(Block());
    m_nItems = 5;
    m_nRound = 2;
    ASSERT_NO_FATAL_FAILURE(QueueRefreshes(channels));
    ClearFlushes();
    Unblock();
    for (ChannelItem* channel : std::as_const(channels))
        WaitDone(channel);
    // The save follows the completions that were queued before it.
    m_pController->RunOnControllerThread([] {});

    // One operation each: its journal, the store and the journal's mark, whatever the
    // number of channels (one operation per channel flushed 3 times each, and once).
    EXPECT_LE(Flushes(QStringLiteral("ChannelInfo")), 3);
    EXPECT_LE(Flushes(QStringLiteral("Channels.54")), 3);
    for (ChannelItem* channel : std::as_const(channels)) {
        EXPECT_EQ(StoredLastModified(channel->GetGUID()), Round(2));
        EXPECT_EQ(StoredPostGUIDs(channel).size(), 5);
        EXPECT_FALSE(channel->NeedToSave());
        EXPECT_FALSE(channel->GetChannelDescription()->NeedToSave());
    }
}

TEST_F(RefreshSaveTest, SaveWaitingWhenTheControllerCloses_WrittenBeforeTheStoresClose)
{
    ChannelItem* channel = AddChannel(Path(0));
    const QString address = channel->GetChannelFeedAddress();
    const QString guid = channel->GetGUID();
    m_pController->RunOnControllerThread([] {});

    ASSERT_NO_FATAL_FAILURE(Block());
    m_nItems = 4;
    m_nRound = 2;
    ASSERT_NO_FATAL_FAILURE(QueueRefreshes({ channel }));
    // The close is asked for behind the completion: the save the refresh leaves waits
    // behind the close.
    std::thread release([this] {
        QThread::msleep(300);
        Unblock();
    });
    StopController();
    release.join();

    EXPECT_EQ(StoredLastModified(guid), Round(2));
    StartController();
    ChannelItem* again = MainResourcesCtrl::DoesPodcastExist(address);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetChannelDescription()->GetChannelTitle(), Title(2));
}

} // namespace
