#include "DownloadCtrlSupport.h"

#include "common/ScriptedHttpServer.h"
#include "download/CAuthenticationDlg.h"
#include "download/DownloadThread.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using Request = ScriptedHttpServer::Request;
using Response = ScriptedHttpServer::Response;

// The controller with real HTTP workers against a scripted server on 127.0.0.1.
class RealWorkerTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_sIncomplete = m_folder.path() + "/Incomplete Downloads";
        ASSERT_TRUE(m_server.Start());
        DownloadThread::SetRetryWaitMilliseconds(20);
        ControllerTest::SetUp();
    }
    void TearDown() override
    {
        m_bRelease = true;
        ControllerTest::TearDown();
        m_server.Stop();
        CAuthenticationDlg::SetAnswerer(nullptr);
        DownloadThread::SetAuthenticationHandler(nullptr);
        g_dDownloadSpeedShare = 0.0;
        for (const ScriptedMessageBox::Asked& box : m_boxes.AskedBoxes())
            ADD_FAILURE() << "message box: " << box.text.toStdString();
    }
    double TimerScale() const override { return 0.01; }

    // A body of which the first block comes at once and the rest only when the test ends.
    Response StalledBody()
    {
        Response response;
        response.m_nBodyLength = 1 << 20;
        response.m_fBodySource = [this](qint64 offset, char* out, qint64 count) {
            while (offset > 0 && !m_bRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::fill(out, out + count, 'x');
        };
        return response;
    }
    QString Partial(const QString& name) const { return m_sIncomplete + '/' + name; }

    // A request of the given kind without an activity record, owned by m_owner.
    ComRequest* HandOwned(const QString& url, int kind)
    {
        auto* request = new ComRequest;
        request->m_sURL = url;
        request->m_nKind = kind;
        request->m_bNoActivity = 1;
        request->m_pNotifyThread = &m_owner;
        Hand(request);
        return request;
    }
    // The episode's row in the downloads list, as a download left from an earlier run
    // or put in the list has it; the test keeps a reference until it ends.
    Focusable* AddDownloadActivity(Focusable* episode)
    {
        auto* activity = new Focusable(RELATION_ACTIVITY, nullptr);
        activity->SetFullyLoaded(1);
        activity->Reserve();
        activity->SetValueInt(ACTIVITY_TYPE, ACTIVITY_TYPE_DOWNLOAD, 1);
        activity->SetValueStr(ACTIVITY_SERVEDGUID, episode->GetGUID(), 1);
        Command(RC_COMMAND_ADD_ACTIVITY, activity);
        m_aEpisodes.append(activity);
        return activity;
    }

    ScriptedMessageBox m_boxes;
    QTemporaryDir m_folder;
    ScriptedHttpServer m_server;
    std::atomic<bool> m_bRelease { false };
    OwnerThread m_owner;
};

TEST_F(RealWorkerTest, HandedOverWithQueueCommand_OwnerGetsCompletionOnItsThreadWithProgress)
{
    const QByteArray body(100000, 'a');
    m_server.SetHandler([&](const Request& r) { return ScriptedHttpServer::ServeBody(r, body); });
    ComRequest* request = QueueEpisode(MakeEpisode(m_server.Url("/show.mp3")), &m_owner);
    ASSERT_TRUE(WaitFor([&] { return m_owner.Completions() == 1 && request->m_nRefCount == 2; }));
    EXPECT_TRUE(m_owner.AllOnOwnThread());
    EXPECT_EQ(request->m_nStatus, 200);
    EXPECT_EQ(request->m_nReceived, body.size());
    Focusable* activity = request->m_pActivity;
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->GetFieldInt(ACTIVITY_BYTES), body.size());
    EXPECT_EQ(activity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_DONE);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_STATUSTEXT, 0), "Downloaded");
    QFile file(Partial("show.mp3"));
    EXPECT_EQ(file.size(), body.size());
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 0);
}

// Pause and cancel of a running download, with the cancel's parameter.
struct StopCase {
    bool pauseFirst;
    int param;
};

class StopRunningTest : public RealWorkerTest, public ::testing::WithParamInterface<StopCase> { };

TEST_P(StopRunningTest, Cancel_RequestLeavesOwnerToldFileDeletedSlotFree)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    m_server.SetHandler([&](const Request& r) {
        if (r.Path() == "/next.mp3")
            return ScriptedHttpServer::ServeBody(r, "next");
        return StalledBody();
    });
    Focusable* episode = MakeEpisode(m_server.Url("/stalled.mp3"));
    ComRequest* request = QueueEpisode(episode, &m_owner);
    ASSERT_TRUE(WaitFor([&] { return QFile(Partial("stalled.mp3")).size() > 0; }));

    if (GetParam().pauseFirst)
        Command(CMD_COM_PAUSE, episode);
    Command(CMD_COM_CANCEL, episode, GetParam().param);
    ASSERT_TRUE(WaitFor([&] { return m_owner.Completions() >= 1 && request->m_nRefCount == 2; }));
    // A cancel that finds the download paused already tells its owner a second time.
    const int told = m_owner.Completions();
    if (!GetParam().pauseFirst) {
        EXPECT_EQ(told, 1);
    }
    EXPECT_LE(told, 2);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 0);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(5), 0);
    EXPECT_TRUE(request->m_bCancelled);
    EXPECT_EQ(Status(request), "Cancelled");
    EXPECT_EQ(State(request), ACTIVITY_STATE_CANCELLED);
    EXPECT_TRUE(WaitFor([&] { return !QFile::exists(Partial("stalled.mp3")); }));

    // The slot under the limit and a worker are free for the next download.
    ComRequest* next = QueueEpisode(MakeEpisode(m_server.Url("/next.mp3")), &m_owner);
    ASSERT_TRUE(
        WaitFor([&] { return m_owner.Completions() == told + 1 && next->m_nRefCount == 2; }));
    EXPECT_EQ(next->m_nStatus, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopRunningTest,
    ::testing::Values(StopCase { false, 0 }, StopCase { true, 0 }, StopCase { true, 1 }),
    [](const ::testing::TestParamInfo<StopCase>& info) {
        return std::string(info.param.pauseFirst ? "PausedFirst" : "Running") + "_Param"
            + std::to_string(info.param.param);
    });

// An owner that asks for the same address again as soon as it hears its request ended,
// as a channel does when a refresh is asked for meanwhile.
class RequeueingOwner : public ControllerThread {
public:
    RequeueingOwner() { StartThread(); }
    ~RequeueingOwner() override
    {
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
        for (ComRequest* request : m_aMade)
            request->Release();
    }
    QList<ComRequest*> Completed()
    {
        QMutexLocker locker(&m_lock);
        return m_aCompleted;
    }
    ComRequest* Again()
    {
        QMutexLocker locker(&m_lock);
        return m_aMade.value(0);
    }

protected:
    void OnThreadMessage(
        unsigned message, WPARAM, LPARAM lParam, std::unique_ptr<MessageRecord>) override
    {
        if (message != WM_NETWORK_ACTIVITY_FINISHED)
            return;
        auto* ended = reinterpret_cast<ComRequest*>(lParam);
        bool first = false;
        {
            QMutexLocker locker(&m_lock);
            first = m_aCompleted.isEmpty();
            m_aCompleted.append(ended);
        }
        if (first) {
            auto* again = new ComRequest;
            again->m_sURL = ended->m_sURL;
            again->m_nKind = ended->m_nKind;
            again->m_bNoActivity = 1;
            again->m_pNotifyThread = this;
            again->Reserve();
            again->Reserve();
            {
                QMutexLocker locker(&m_lock);
                m_aMade.append(again);
            }
            PANELVIEWMESSAGE queue;
            queue.m_nCommand = CMD_COM_QUEUE_REQUEST;
            queue.m_nAttachedObject = quintptr(again);
            GlobalResourceCtrl::InterpretGUICommand(&queue, nullptr);
        }
        ended->Release();
    }

private:
    QMutex m_lock;
    QList<ComRequest*> m_aCompleted;
    QList<ComRequest*> m_aMade;
};

// A cancelled feed update ends on the controller's own thread. Its owner, told first, asks
// for the feed again before that thread has taken the end (it is kept busy until then):
// the address is free already, so the new update runs instead of being refused.
TEST_F(RealWorkerTest, FeedUpdateCancelled_OwnerAsksAgainAtOnce_NewUpdateRuns)
{
    std::atomic<int> answers { 0 };
    m_server.SetHandler([&](const Request&) {
        if (answers++ == 0)
            return StalledBody();
        Response response;
        response.m_aBody = "<rss/>";
        return response;
    });
    RequeueingOwner owner;
    auto* request = new ComRequest;
    request->m_sURL = m_server.Url("/feed.xml");
    request->m_nKind = REQUEST_KIND_FEED;
    request->m_bNoActivity = 1;
    request->m_pNotifyThread = &owner;
    Hand(request);
    ASSERT_TRUE(WaitFor([&] { return answers == 1 && m_pCtrl->GetIntStatistic(2) == 1; }));

    auto* channel = new Focusable(RELATION_TREEITEM, nullptr);
    channel->SetFullyLoaded(1);
    channel->Reserve();
    m_aEpisodes.append(channel);
    channel->SetValueStr(TREEITEM_FEED_ADDRESS, request->m_sURL, 1);
    // Busy without serving its messages: the end of the cancelled update waits among them.
    ASSERT_TRUE(m_pCtrl->PostToControllerThread([&owner] {
        const QDeadlineTimer deadline(10000);
        while (owner.Completed().isEmpty() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    Command(CMD_COM_CANCEL_FEED_UPDATE, channel);

    ASSERT_TRUE(WaitFor([&] {
        ComRequest* again = owner.Again();
        return owner.Completed().size() == 2 && again && again->m_nRefCount == 2;
    }));
    EXPECT_EQ(owner.Completed().first(), request);
    ComRequest* again = owner.Again();
    EXPECT_EQ(owner.Completed().last(), again);
    EXPECT_FALSE(again->m_bCancelled);
    EXPECT_EQ(again->m_nStatus, 200);
    EXPECT_EQ(answers, 2);
    EXPECT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(2) == 0; }));
}

TEST_F(RealWorkerTest, EmptyBodies_RetryLaterWaitsForItsTimerThenStartsAgain)
{
    m_server.SetHandler([](const Request&) { return Response(200); });
    Focusable* episode = MakeEpisode(m_server.Url("/empty.mp3"));
    ComRequest* request = QueueEpisode(episode, &m_owner);
    // Two quick retries, then the retry timer, then a third request.
    ASSERT_TRUE(WaitFor([&] { return m_server.Requests().size() >= 3; }));
    EXPECT_GE(request->m_nAttempts, 1);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(5), 0);
    EXPECT_EQ(m_owner.Completions(), 0);
    Command(CMD_COM_CANCEL, episode);
    EXPECT_TRUE(WaitFor([&] { return request->m_nRefCount == 2; }));
}

// A server that asks for a login until it gets reader:secret.
class LoginTest : public RealWorkerTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        RealWorkerTest::SetUp();
        m_server.SetHandler([](const Request& r) {
            if (r.Header("Authorization") != "Basic " + QByteArray("reader:secret").toBase64())
                return Response(401);
            Response response;
            response.m_aBody = "<rss/>";
            return response;
        });
        CAuthenticationDlg::SetAnswerer([this](CAuthenticationDlg& dialog) {
            QMutexLocker locker(&m_lock);
            m_aAsked.append({ dialog.windowTitle(), dialog.m_sConnectionPoint });
            m_bOnGuiThread = QThread::currentThread() == qApp->thread();
            dialog.m_sLogin = "reader";
            dialog.m_sPassword = "secret";
            return GetParam();
        });
    }

    QMutex m_lock;
    QList<QPair<QString, QString>> m_aAsked;
    bool m_bOnGuiThread = false;
};

TEST_P(LoginTest, Server401_DialogAskedOnGuiThread_OkSendsLoginCancelEndsCancelled)
{
    auto* request = new ComRequest;
    request->m_sURL = m_server.Url("/private");
    request->m_nKind = REQUEST_KIND_FEED;
    request->m_pNotifyThread = &m_owner;
    Hand(request);
    ASSERT_TRUE(WaitFor([&] { return m_owner.Completions() == 1 && request->m_nRefCount == 2; }));
    {
        QMutexLocker locker(&m_lock);
        ASSERT_EQ(m_aAsked.size(), 1);
        EXPECT_EQ(m_aAsked[0].first, "Re-enter Authentication Info");
        EXPECT_EQ(m_aAsked[0].second, m_server.Url("/private"));
        EXPECT_TRUE(m_bOnGuiThread);
    }
    EXPECT_EQ(m_pCtrl->GetIntStatistic(2), 0);
    if (GetParam() == IDOK) {
        EXPECT_EQ(request->m_nStatus, 200);
        EXPECT_EQ(request->m_sResponse, "<rss/>");
        EXPECT_EQ(m_server.Requests().size(), 2);
        EXPECT_FALSE(request->m_bCancelled);
    } else {
        EXPECT_TRUE(request->m_bCancelled);
        EXPECT_EQ(Status(request), "Cancelled");
        EXPECT_EQ(State(request), ACTIVITY_STATE_CANCELLED);
        EXPECT_EQ(m_server.Requests().size(), 1);
        EXPECT_TRUE(request->m_sUser.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LoginTest, ::testing::Values(IDOK, IDCANCEL),
    [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == IDOK ? "Ok" : "Cancel");
    });

// An enclosure address as a feed wrote it, and the target the server must see for it.
struct AddressCase {
    const char* m_szName;
    const char* m_szPath;
    const char* m_szTarget;
};

class StoredAddressTest : public RealWorkerTest,
                          public ::testing::WithParamInterface<AddressCase> { };

TEST_P(StoredAddressTest, StartCommand_RequestsTheAddressAsStoredAndCancelFindsIt)
{
    const AddressCase c = GetParam();
    Preferences::SetCurrentPreferencesStringValue(Setting::IncompleteDownloadPath, m_sIncomplete);
    m_server.SetHandler([&](const Request&) { return StalledBody(); });
    Focusable* episode = MakeEpisode(m_server.Url(QString::fromUtf8(c.m_szPath)));
    Focusable* activity = AddDownloadActivity(episode);

    ASSERT_EQ(Command(CMD_COM_RESUME, episode), 1);
    ASSERT_TRUE(WaitFor([&] { return m_server.Requests().size() == 1; }));
    EXPECT_EQ(m_server.Requests()[0].m_aTarget, c.m_szTarget);
    // The commands find the running download by the same address.
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(1) == 1; }));
    Command(CMD_COM_CANCEL, episode);
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(1) == 0; }));
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_STATUSTEXT, 0), "Cancelled");
    EXPECT_EQ(m_server.Requests().size(), 1);
}

// A blank cannot stand in a request line: it is the one byte sent encoded.
INSTANTIATE_TEST_SUITE_P(Addresses, StoredAddressTest,
    ::testing::Values(AddressCase { "EncodedBlank", "/ep%20one.mp3", "/ep%20one.mp3" },
        AddressCase { "Plus", "/ep+one.mp3?sig=a+b", "/ep+one.mp3?sig=a+b" },
        AddressCase { "EncodedSlash", "/dir%2Fep.mp3?sig=a%2Fb%3D", "/dir%2Fep.mp3?sig=a%2Fb%3D" },
        AddressCase { "Blank", "/ep one.mp3", "/ep%20one.mp3" }),
    [](const auto& info) { return std::string(info.param.m_szName); });

// Downloads frozen for lack of space, with or without another fetch queued ahead of them.
// The free space is the test's: megabytes free, and how often the engine measured.
class ThawTest : public RealWorkerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RealWorkerTest::SetUp();
        CommunicationCtrl::SetFreeSpaceProvider([this](const QString&) {
            ++m_nMeasured;
            return m_nFree.load();
        });
    }

    std::atomic<int> m_nFree { 5 };
    std::atomic<int> m_nMeasured { 0 };
};

TEST_P(ThawTest, SpaceBackAboveThreshold_FrozenDownloadsStartWithoutACommand)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 20);
    m_server.SetHandler([](const Request& r) { return ScriptedHttpServer::ServeBody(r, "data"); });
    {
        ScriptedMessageBox boxes;
        Command(CMD_COM_CHECK_SCHEDULE);
        EXPECT_EQ(boxes.AskedBoxes().size(), 1);
    }
    ASSERT_TRUE(GlobalRelationsCtrl::IsAllActivitiesFreezed());
    QList<ComRequest*> requests;
    if (GetParam())
        requests << HandOwned(m_server.Url("/page"), REQUEST_KIND_FETCH);
    requests << QueueEpisode(MakeEpisode(m_server.Url("/one.mp3")), &m_owner)
             << QueueEpisode(MakeEpisode(m_server.Url("/two.mp3")), &m_owner);
    // The tick looks at the space again and again; nothing starts while it is short.
    const int seen = m_nMeasured;
    ASSERT_TRUE(WaitFor([&] { return m_nMeasured >= seen + 3; }));
    EXPECT_TRUE(m_server.Requests().isEmpty());

    m_nFree = 500;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (m_owner.Completions() != requests.size())
                return false;
            for (ComRequest* request : requests)
                if (request->m_nRefCount != 2)
                    return false;
            return true;
        },
        30000));
    EXPECT_FALSE(GlobalRelationsCtrl::IsAllActivitiesFreezed());
    for (ComRequest* request : requests)
        EXPECT_EQ(request->m_nStatus, 200) << request->m_sURL.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Queues, ThawTest, ::testing::Bool(),
    [](const auto& info) { return info.param ? "FetchAhead" : "EpisodesOnly"; });

TEST_F(RealWorkerTest, SpeedLimit_DownloadTakesAtLeastTheTimeTheLimitAllows)
{
    // 256 KB/s for the one download, which throttles to 256 bytes per millisecond.
    Preferences::SetCurrentPreferencesIntValue(Setting::DownloadSpeedLimit, 256);
    const QByteArray body(640000, 'b');
    m_server.SetHandler([&](const Request& r) { return ScriptedHttpServer::ServeBody(r, body); });
    ComRequest* request = QueueEpisode(MakeEpisode(m_server.Url("/limited.mp3")), &m_owner);
    ASSERT_TRUE(
        WaitFor([&] { return m_owner.Completions() == 1 && request->m_nRefCount == 2; }, 60000));
    const qint64 done = ScriptedHttpServer::ClockMs();
    EXPECT_EQ(request->m_nStatus, 200);
    ASSERT_EQ(m_server.Requests().size(), 1);
    // 2.5 s at the limit; a lower bound only, since a loaded machine can only be slower.
    EXPECT_GE(done - m_server.Requests()[0].m_nArrivedMs, 2000);
}

TEST_F(RealWorkerTest, FeedCheckRunning_DownloadsGiveWayUntilItEnds)
{
    // No limit is set: while a feed check runs, the downloads share 20 KB/s, which would
    // take 10 s for this body; the feed's server answers after 1.5 s.
    Preferences::SetCurrentPreferencesIntValue(Setting::DownloadSpeedLimit, 0);
    const QByteArray body(200000, 'd');
    m_server.SetHandler([&](const Request& r) {
        if (r.Path() != "/feed")
            return ScriptedHttpServer::ServeBody(r, body);
        Response response;
        response.m_aBody = "<rss/>";
        response.m_nDelayBeforeHeadersMs = 1500;
        return response;
    });
    ComRequest* feed = HandOwned(m_server.Url("/feed"), REQUEST_KIND_FEED);
    ASSERT_TRUE(WaitFor([&] { return m_server.Requests().size() == 1; }));
    ComRequest* download = QueueEpisode(MakeEpisode(m_server.Url("/show.mp3")), &m_owner);
    ASSERT_TRUE(WaitFor(
        [&] {
            return m_owner.Completions() == 2 && feed->m_nRefCount == 2
                && download->m_nRefCount == 2;
        },
        30000));
    EXPECT_EQ(feed->m_nStatus, 200);
    EXPECT_EQ(download->m_nStatus, 200);
    EXPECT_EQ(m_owner.Completed(), (QList<ComRequest*> { feed, download }));
}

// Feed updates of one host: each worker goes on with the next queued one as its transfer
// ends. The host never serves more than two at once, the two workers keep their two
// connections, and every owner hears of its own update once.
TEST_F(RealWorkerTest, FeedsOfOneHost_TwoAtATimeOnTwoConnectionsEachToldOnce)
{
    std::atomic<int> serving { 0 };
    std::atomic<int> most { 0 };
    m_server.SetHandler([&](const Request&) {
        const int now = ++serving;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --serving;
        Response response;
        response.m_aBody = "<rss/>";
        return response;
    });
    QList<ComRequest*> feeds;
    for (int i = 0; i < 9; ++i)
        feeds.append(HandOwned(m_server.Url(QStringLiteral("/f%1").arg(i)), REQUEST_KIND_FEED));
    ASSERT_TRUE(WaitFor(
        [&] {
            return m_owner.Completions() == feeds.size()
                && std::all_of(feeds.cbegin(), feeds.cend(),
                    [](ComRequest* feed) { return feed->m_nRefCount == 2; });
        },
        30000));
    EXPECT_EQ(most, 2);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(2), 0);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(4), 0);
    QList<ComRequest*> completed = m_owner.Completed();
    std::sort(completed.begin(), completed.end());
    QList<ComRequest*> expected = feeds;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(completed, expected);
    QSet<int> connections;
    QSet<QByteArray> paths;
    for (const Request& request : m_server.Requests()) {
        connections.insert(request.m_nConnection);
        paths.insert(request.Path());
    }
    EXPECT_EQ(connections.size(), 2);
    EXPECT_EQ(paths.size(), feeds.size());
    for (ComRequest* feed : feeds)
        EXPECT_EQ(feed->m_nStatus, 200);
}

} // namespace
