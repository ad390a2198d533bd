#include "DownloadCtrlSupport.h"

#include "common/ScriptedHttpServer.h"
#include "download/CAuthenticationDlg.h"
#include "download/DownloadThread.h"

#include <QFile>
#include <QTemporaryDir>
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

} // namespace
