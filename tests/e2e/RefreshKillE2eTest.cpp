/*
 * Kills the program during the first fetch of a 500-item feed, starts it again and counts what its
 * store files then hold. A scripted server on this machine answers /kill.xml with the same bytes
 * each time, and its request count shows when a fetch has happened. The test drives the wizard by
 * keys and clicks, polls the disk for the cache file, kills, restarts and refreshes. It then reads
 * the stores through StoreReader and matches records to items by their media address.
 */
#include "E2eSession.h"
#include "E2eSteps.h"
#include "StoreReader.h"
#include "common/ScriptedHttpServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

// The real program killed during the first refresh of a new subscription, the moment the
// channel's GUID cache file appears: the next start's refresh stores every item, once.
namespace {

// Feed, StoredItems and the final count all loop up to this number, so item numbers run from 0 to
// 499.
constexpr int Items = 500;

QString Guid(int i)
{
    // One GUID can be the start of another: kill-item-1 is also found in kill-item-10. A search
    // for an item therefore needs something fixed after the number, as StoredItems has with
    // ".mp3".
    return QStringLiteral("kill-item-%1").arg(i);
}

QByteArray Feed()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<rss version=\"2.0\"><channel><title>Kill Radio</title>"
                                 "<link>http://127.0.0.1/</link><description>d</description>\n");
    // The first arg fills %1 with the number, the second fills both places of %2, so the guid and
    // the media address of an item always agree.
    for (int i = 0; i < Items; ++i)
        xml += QStringLiteral("<item><title>Kill Item %1</title><guid>%2</guid>"
                              "<pubDate>Mon, 14 Dec 2026 08:00:00 GMT</pubDate>"
                              "<enclosure url=\"http://127.0.0.1/media/%2.mp3\" length=\"1000\" "
                              "type=\"audio/mpeg\"/></item>\n")
                   .arg(i)
                   .arg(Guid(i));
    return (xml + QStringLiteral("</channel></rss>\n")).toUtf8();
}

// The channel's GUID cache file, once there is one.
QString ChannelCacheFile(const QString& folder)
{
    QDirIterator files(
        folder, { QStringLiteral("C*.gm") }, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// How often each item is stored in a channel's store file.
QHash<QString, int> StoredItems(const QString& folder)
{
    QHash<QString, int> counts;
    for (const StoredRecord& record : StoreReader::ReadFolder(folder)) {
        // The file name is relative to the data folder and may hold subfolders, so only the part
        // after the last slash is tested for the C.
        if (!record.m_sFile.section(u'/', -1).startsWith(u'C'))
            continue;
        // A record adds at most one to an item however many of its fields hold the address, so a
        // count of 2 means two records. An item found nowhere gets no entry, which makes the size
        // of the hash the number of different items stored.
        for (int i = 0; i < Items; ++i) {
            if (record.Mentions(QStringLiteral("/media/") + Guid(i) + QStringLiteral(".mp3")))
                ++counts[Guid(i)];
        }
    }
    return counts;
}

class RefreshKillE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray feed = Feed();
        // The feed is captured by value because the handler is called after SetUp has returned and
        // its local is gone.
        m_server.SetHandler([feed](const ScriptedHttpServer::Request& request) {
            if (request.Path() != "/kill.xml")
                return ScriptedHttpServer::Response(404);
            ScriptedHttpServer::Response response;
            response.Header("Content-Type", "text/xml; charset=utf-8");
            response.m_aBody = feed;
            return response;
        });
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_session.StartDisplay()) << m_session.Error().toStdString();
    }
    void TearDown() override
    {
        // The screenshot comes before the kill, while the program's windows are still on the
        // display.
        if (HasFailure()) {
            m_session.Screenshot(QStringLiteral("refresh-kill-failed"));
            std::cerr << m_session.ProgramOutput().right(6000).toStdString() << std::endl;
        }
        m_session.KillProgram();
        m_server.Stop();
    }

    // Serves both starts. A window alone is not enough: a link entry in the layout shows that the
    // home page has content too.
    bool StartAndWaitForHome()
    {
        return m_session.StartProgram()
            && m_session.WaitForLayout(
                [](const Layout& l) {
                    return l.MainWindow() != nullptr
                        && !l.Entries(QStringLiteral("link")).isEmpty();
                },
                StartMs);
    }
    int Requests() const { return RequestsFor(m_server, "/kill.xml"); }

    E2eSession m_session;
    ScriptedHttpServer m_server;
};

TEST_F(RefreshKillE2e, KilledAsTheCacheFileAppears_NextStartStoresEveryItemOnce)
{
    ASSERT_TRUE(StartAndWaitForHome()) << "no main window";
    // Ctrl+N, the address, Finish: the new subscription is fetched at once.
    ASSERT_TRUE(m_session.MainKey(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(m_session.WaitForLayout([](const Layout& l) {
        return l.WindowTitled(QStringLiteral("Adding a new podcast")) != nullptr;
    }));
    {
        const Layout layout = m_session.CurrentLayout();
        ASSERT_TRUE(m_session.Focus(*layout.WindowTitled(QStringLiteral("Adding a new podcast"))));
        const LayoutEntry* address = layout.Control(4010);
        ASSERT_NE(address, nullptr);
        ASSERT_TRUE(m_session.ClickEntry(*address));
        // Selecting all first makes the typed address replace whatever the field already holds.
        ASSERT_TRUE(m_session.Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(m_session.Type(m_server.Url(QStringLiteral("/kill.xml"))));
    }
    // Finish is clicked only once the field shows the whole address; a click during the typing
    // could submit part of it.
    ASSERT_TRUE(m_session.WaitForLayout([&](const Layout& l) {
        const LayoutEntry* address = l.Control(4010);
        return address && address->m_sText == m_server.Url(QStringLiteral("/kill.xml"));
    }));
    const Layout wizard = m_session.CurrentLayout();
    const LayoutEntry* finish = wizard.Control(12325);
    ASSERT_NE(finish, nullptr);
    ASSERT_TRUE(m_session.ClickEntry(*finish));

    // Killed the moment the channel's cache file appears.
    QElapsedTimer watch;
    watch.start();
    // Looks every half millisecond so that the kill falls close to the file's appearance. After
    // StepMs the loop ends without the file, and the assertion after the kill reports that.
    while (ChannelCacheFile(m_session.DataFolder()).isEmpty() && watch.elapsed() < StepMs)
        QThread::usleep(500);
    m_session.KillProgram();
    ASSERT_FALSE(m_session.IsRunning());
    ASSERT_GT(Requests(), 0) << "the subscription was never fetched";
    ASSERT_FALSE(ChannelCacheFile(m_session.DataFolder()).isEmpty()) << "no cache file came";

    // The next start, and a refresh of every feed.
    ASSERT_TRUE(StartAndWaitForHome()) << "no main window after the kill";
    // Counted after the restart, so the fetches of the killed run cannot end the wait below.
    const int fetched = Requests();
    ASSERT_TRUE(m_session.MainKey(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(E2eSession::WaitFor([&] { return Requests() > fetched; }, StepMs));
    QHash<QString, int> stored;
    // The result is not checked: after a timeout, stored keeps the last reading and the counts
    // below tell what is missing. Doubled records do not help to reach the size of 500.
    E2eSession::WaitFor(
        [&] {
            stored = StoredItems(m_session.DataFolder());
            return stored.size() == Items;
        },
        StepMs);
    m_session.Screenshot(QStringLiteral("refresh-kill-after"));
    int lost = 0;
    int doubled = 0;
    for (int i = 0; i < Items; ++i) {
        // Each comparison adds 0 or 1, and value() gives 0 for a GUID that is not there. Lost and
        // doubled are kept apart, since one of each would cancel out in a plain total of records.
        lost += stored.value(Guid(i)) == 0;
        doubled += stored.value(Guid(i)) > 1;
    }
    EXPECT_EQ(lost, 0) << "items lost for good";
    EXPECT_EQ(doubled, 0) << "items stored twice";
}

} // namespace
