#include "ControllerTestSupport.h"

#include "common/ScriptedHttpServer.h"

#include "controller/ControllerCommands.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/LumUserResourcesCtrl.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/PostCtrl.h"

#include <QSet>

#include <atomic>

namespace {

// The controllers library loaded by the user platform as the program loads it, in a data
// folder of its own.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_sOldHome = qgetenv("LUMVIO_HOME");
        qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
        m_pBoxes = std::make_unique<ScriptedMessageBox>();
    }

    void TearDown() override
    {
        LogOff();
        if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
            registry->ClearDBRegisteries();
            delete registry;
        }
        m_pBoxes.reset();
        QCoreApplication::processEvents();
        qputenv("LUMVIO_HOME", m_sOldHome);
    }

    void NewPlatform()
    {
        m_pPlatform
            = new LumUserResourcesCtrl(RELATION_SETTINGS, QStringLiteral("LumvioUser"), QString());
        m_pPlatform->AddDLLValidFileName(QStringLiteral("libLumvioCtrl.so"));
    }
    // Logs off, when the platform runs, and lets the platform go.
    void LogOff()
    {
        if (!m_pPlatform)
            return;
        if (LumUserResourcesCtrl::IsUserPlatformStarted())
            m_pPlatform->LogoffActiveUser();
        EXPECT_TRUE(m_pPlatform->GetStuckAtLogoff().isEmpty())
            << qPrintable(m_pPlatform->GetStuckAtLogoff().join(u", "));
        m_pPlatform->CloseResourceCtrl();
        m_pPlatform = nullptr;
    }

    QString UserFolder() const { return m_dir.path() + QStringLiteral("/LumvioUser"); }

    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    std::unique_ptr<ScriptedMessageBox> m_pBoxes;
    LumUserResourcesCtrl* m_pPlatform = nullptr;
};

// A stand-in with a lower id than the download controller's takes the downloads handed
// on, so no transfer starts.
class PlatformStartTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // Under a free id offered before every controller the library starts (the search
        // controller among them), so the real download controller never sees the request.
        m_pDownloads = new CommandRecorder(1, { CMD_COM_QUEUE_REQUEST });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pDownloads);
        GlobalResourceCtrl::RegisterPanel(&m_panel, RCID_SUBSCRIPTIONS, 0);
        NewPlatform();
    }

    void TearDown() override
    {
        LogOff();
        GlobalResourceCtrl::DeRegisterPanel(&m_panel, RCID_SUBSCRIPTIONS);
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDownloads);
        GiveBackFeedRequests();
        m_pDownloads->Release();
        PlatformTest::TearDown();
    }

    // The feed requests the stand-in took since the last call carry the reference their
    // completion would give back, and with it their channel's (and so its store's).
    int GiveBackFeedRequests()
    {
        const QList<CommandRecorder::Command> commands = m_pDownloads->Commands();
        int given = 0;
        for (; m_nGivenBack < commands.size(); ++m_nGivenBack) {
            const CommandRecorder::Command& command = commands[m_nGivenBack];
            if (command.m_nCode == CMD_COM_QUEUE_REQUEST && command.m_nAttached
                && command.m_nRequestKind == REQUEST_KIND_FEED) {
                reinterpret_cast<ComRequest*>(command.m_nAttached)->Release();
                ++given;
            }
        }
        return given;
    }

    CommandRecorder* m_pDownloads = nullptr;
    qsizetype m_nGivenBack = 0;
    RecordingPanel m_panel;
};

TEST_F(PlatformStartTest, LibraryStartsTheControllerOnce_LogoffSavesClosesAndEndsItsThread)
{
    ASSERT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    ASSERT_TRUE(PumpUntil([this] { return m_panel.Count(PVNM_FILL) > 0; }));
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_SUBSCRIPTIONS), controller);
    EXPECT_NE(controller->GetQThread(), QThread::currentThread());
    EXPECT_EQ(controller->GetRunningPath(), UserFolder());
    MainResourcesCtrl::Start();
    EXPECT_EQ(MainResourcesCtrl::GetInstance(), controller);
    EXPECT_EQ(m_panel.Count(PVNM_FILL), 1);

    // A new download is handed on with the reference its sender took; none is added.
    auto* request = new ComRequest;
    controller->PostThreadMessage(WM_NEW_DOWNLOAD, 0, reinterpret_cast<LPARAM>(request));
    ASSERT_TRUE(PumpUntil([this] { return !m_pDownloads->Commands().isEmpty(); }));
    EXPECT_EQ(m_pDownloads->Commands()[0].m_nAttached, reinterpret_cast<quintptr>(request));
    EXPECT_EQ(request->m_nRefCount, 1);
    request->Release();

    // A change no one saved yet is written when the user logs off.
    auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
    channel->SetChannelFeedAddress(QStringLiteral("http://a.example/feed"));
    ASSERT_EQ(controller->AddTreeItem(channel), 1);
    channel->SetTreeItemCaption(QStringLiteral("Renamed"));
    const QString guid = channel->GetGUID();
    // The new channel's first feed request ends, as the download controller would end it
    // at the log-off: nothing holds the channel's store then.
    int given = 0;
    ASSERT_TRUE(PumpUntil([&] { return (given += GiveBackFeedRequests()) > 0; }));
    QPointer<QThread> thread = controller->GetQThread();
    EXPECT_EQ(m_pPlatform->LogoffActiveUser(), 1);
    EXPECT_TRUE(m_pPlatform->GetStuckAtLogoff().isEmpty())
        << qPrintable(m_pPlatform->GetStuckAtLogoff().join(u", "));
    // The log-off returns once the controller's thread has ended.
    EXPECT_TRUE(thread.isNull() || !thread->isRunning());
    EXPECT_TRUE(PumpUntil([&thread] { return thread.isNull(); }));
    EXPECT_EQ(MainResourcesCtrl::GetInstance(), nullptr);
    m_pPlatform->CloseResourceCtrl();
    m_pPlatform = nullptr;

    // The change is in the store and in its last good copy.
    for (const char* name : { "Channels.54.kdb", "Channels.54.LastGood.kdb" }) {
        QFile file(UserFolder() + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.contains(guid.toUtf8())) << name;
        EXPECT_TRUE(bytes.contains("Renamed")) << name;
    }
}

constexpr int ChannelCount = 1000;

// The user platform as the program runs it, with the real download engine, on a scripted
// server that serves one feed per channel: "/feed/<n>.xml" with the items of its round.
class LogoffTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        m_server.SetHandler([this](const ScriptedHttpServer::Request& request) {
            ScriptedHttpServer::Response response(200);
            response.Header("Content-Type", "application/rss+xml");
            const QByteArray path = request.Path();
            QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + path
                + "</title>";
            for (int item = 0; item <= m_nRound.load(); ++item)
                feed += "<item><guid>" + path + '#' + QByteArray::number(item)
                    + "</guid><title>Item " + QByteArray::number(item)
                    + "</title><description>Words of item " + QByteArray::number(item) + " of "
                    + path + "</description></item>";
            response.m_aBody = feed + "</channel></rss>";
            return response;
        });
        ASSERT_TRUE(m_server.Start());
    }

    void TearDown() override
    {
        LogOff();
        m_server.Stop();
        PlatformTest::TearDown();
    }

    MainResourcesCtrl* LogOn()
    {
        NewPlatform();
        EXPECT_EQ(m_pPlatform->StartUserPlatform(0), 1);
        EXPECT_TRUE(PumpUntil([] {
            MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
            return controller && controller->GetLoadStatus(0);
        }));
        Preferences::SetCurrentPreferencesIntValue(Setting::AutoSynchAtStartup, 0);
        return MainResourcesCtrl::GetInstance();
    }

    // Every feed address with the feed GUIDs its channel's store holds.
    static QHash<QString, QSet<QString>> Stored()
    {
        QHash<QString, QSet<QString>> stored;
        for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(1)) {
            QSet<QString>& guids = stored[channel->GetChannelFeedAddress()];
            QList<Focusable*> posts;
            if (PostCtrl* store = channel->GetPostCtrl(0))
                store->GetFocusables_wFilter(&posts, nullptr);
            for (Focusable* post : std::as_const(posts)) {
                guids.insert(post->GetFieldString(PODCAST_POSTGUID, 0));
                post->Release(nullptr);
            }
            channel->Release(nullptr);
        }
        return stored;
    }

    ScriptedHttpServer m_server;
    std::atomic<int> m_nRound { 0 };
};

// Many channels log off while their feeds are read: the log-off waits for every store to
// close, so the next start finds each channel and each post stored before it.
TEST_F(LogoffTest, DuringARefreshOfManyChannels_NothingStoredIsLost)
{
    MainResourcesCtrl* controller = LogOn();
    ASSERT_NE(controller, nullptr);
    for (int n = 0; n < ChannelCount; ++n) {
        auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(m_server.Url(QStringLiteral("/feed/%1.xml").arg(n)));
        ASSERT_EQ(controller->AddTreeItem(channel), 1);
    }
    // The first reading of every feed ends; the next round of feeds has one item more.
    ASSERT_TRUE(PumpUntil(
        [] {
            for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(0)) {
                if (MainResourcesCtrl::GetInstance()->GetPendingFeedRequests(channel))
                    return false;
            }
            return true;
        },
        240000));
    m_nRound = 1;
    for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(0))
        controller->SyncFeed(channel);
    // Off once part of the second round is read and stored.
    const qsizetype firstRound = m_server.Requests().size();
    ASSERT_TRUE(
        PumpUntil([&] { return m_server.Requests().size() > firstRound + ChannelCount / 4; }));
    const QHash<QString, QSet<QString>> before = Stored();
    ASSERT_EQ(before.size(), ChannelCount);
    LogOff();

    ASSERT_NE(LogOn(), nullptr);
    const QHash<QString, QSet<QString>> after = Stored();
    EXPECT_EQ(after.size(), ChannelCount);
    int lost = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QSet<QString> kept = after.value(it.key());
        for (const QString& guid : it.value())
            lost += kept.contains(guid) ? 0 : 1;
    }
    EXPECT_EQ(lost, 0);
}

} // namespace
