#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A worker that runs nothing: the test ends its transfers with the worker's protocol.
class FakeWorker : public DownloadWorker {
public:
    explicit FakeWorker(ControllerThread* controller)
        : m_pController(controller)
    {
    }
    bool Launch() override { return true; }
    void Assign(ComRequest* request) override
    {
        QMutexLocker locker(&m_lock);
        m_pRequest = request;
        request->Reserve();
    }
    void Start() override { m_bStarted = true; }
    void Pause() override { m_bPause = true; }
    void Cancel() override { m_bCancel = true; }
    void Stop() override
    {
        QMutexLocker locker(&m_lock);
        if (m_pRequest) { // a stopped transfer gives back its own and the owner's reference
            m_pRequest->Release();
            m_pRequest->Release();
            m_pRequest = nullptr;
        }
    }
    void Reset() override
    {
        m_bRetrySoon = m_bRetryLater = 0;
        m_bPause = m_bCancel = false;
        m_nWatchdog = 35;
    }
    int DecrementWatchdog() override { return --m_nWatchdog; }
    void AddWatchdog(int seconds) override { m_nWatchdog += seconds; }
    int IsConnecting() override { return 1; }
    int GetConnectAttemptsLeft() override { return 0; }
    void TimeOutConnection() override { m_bCancel = true; }
    int IsRetrySoon() override { return m_bRetrySoon; }
    int IsRetryLater() override { return m_bRetryLater; }

    // Ends the transfer as the real worker does; retrySoon and retryLater as results.
    void Finish(int retrySoon = 0, int retryLater = 0)
    {
        ComRequest* request = nullptr;
        {
            QMutexLocker locker(&m_lock);
            request = m_pRequest;
            m_pRequest = nullptr;
        }
        if (!request)
            return;
        m_bRetrySoon = retrySoon;
        m_bRetryLater = retryLater;
        request->m_bFinished = 1;
        request->m_bCancelled = m_bCancel ? 1 : 0;
        request->m_bPaused = m_bPause ? 1 : 0;
        if (retryLater)
            ++request->m_nAttempts;
        else if (retrySoon)
            request->Release();
        else if (!request->SendDownloadDone())
            request->Release();
        request->Release();
        m_pController->PostThreadMessage(
            WM_DOWNLOAD_FINISHED, WPARAM(Key()), reinterpret_cast<LPARAM>(request));
    }
    ComRequest* Request()
    {
        QMutexLocker locker(&m_lock);
        return m_pRequest;
    }

    ControllerThread* m_pController;
    QMutex m_lock;
    ComRequest* m_pRequest = nullptr;
    bool m_bStarted = false;
    bool m_bPause = false;
    bool m_bCancel = false;
    int m_bRetrySoon = 0;
    int m_bRetryLater = 0;
    int m_nWatchdog = 35;
};

template <typename F> bool WaitFor(F condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class DownloadCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommunicationCtrl::SetTimerScale(TimerScale());
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetRavlinClosing(0);
        GlobalRelationsCtrl::FreezeAllActivities(0);
        m_pSettings = std::make_unique<Preferences>(
            QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        Preferences::SetGlobalPreferences(m_pSettings.get());
        Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 0);
        CommunicationCtrl::SetWorkerFactory([this](ControllerThread* controller) {
            auto worker = std::make_unique<FakeWorker>(controller);
            QMutexLocker locker(&m_lock);
            m_aWorkers.append(worker.get());
            return worker;
        });
        CommunicationCtrl::Start();
        m_pCtrl = CommunicationCtrl::GetInstance();
        ASSERT_NE(m_pCtrl, nullptr);
    }
    void TearDown() override
    {
        // The controller is gone once its thread object is.
        bool gone = false;
        QObject::connect(m_pCtrl->GetQThread(), &QObject::destroyed, [&gone] { gone = true; });
        if (CommunicationCtrl::GetInstance())
            CommunicationCtrl::GetInstance()->CloseResourceCtrl();
        EXPECT_TRUE(WaitFor([&gone] { return gone; }));
        CommunicationCtrl::SetTimerScale(1.0);
        CommunicationCtrl::SetWorkerFactory(nullptr);
        Preferences::SetGlobalPreferences(nullptr);
        for (ComRequest* request : m_aHeld)
            request->Release();
    }

    // A request whose owner reference the test holds (count 2 when queued).
    ComRequest* Queue(const QString& url, int kind = REQUEST_KIND_EPISODE, int* result = nullptr)
    {
        auto* request = new ComRequest;
        request->m_sURL = url;
        request->m_nKind = kind;
        request->m_bNoActivity = 1;
        request->Reserve();
        request->Reserve(); // the test's own look at it
        m_aHeld.append(request);
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_COM_QUEUE_REQUEST;
        message.m_nAttachedObject = quintptr(request);
        const int accepted = GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        if (result)
            *result = accepted;
        return request;
    }
    FakeWorker* WorkerOf(ComRequest* request)
    {
        QMutexLocker locker(&m_lock);
        for (FakeWorker* worker : m_aWorkers) {
            if (worker->Request() == request)
                return worker;
        }
        return nullptr;
    }
    int Started()
    {
        QMutexLocker locker(&m_lock);
        int count = 0;
        for (FakeWorker* worker : m_aWorkers)
            count += worker->Request() ? 1 : 0;
        return count;
    }

    virtual double TimerScale() const { return 1.0; }

    std::unique_ptr<Preferences> m_pSettings;
    CommunicationCtrl* m_pCtrl = nullptr;
    QMutex m_lock;
    QList<FakeWorker*> m_aWorkers;
    QList<ComRequest*> m_aHeld;
};

// Every timer runs a thousand times faster.
class FastDownloadCtrlTest : public DownloadCtrlTest {
protected:
    double TimerScale() const override { return 0.001; }
};

TEST_F(DownloadCtrlTest, LimitZero_StartsEveryQueuedDownload)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 0);
    for (int i = 0; i < 4; ++i)
        Queue(QStringLiteral("http://127.0.0.1/e%1").arg(i));
    EXPECT_EQ(Started(), 4);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 4);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 0);
}

TEST_F(DownloadCtrlTest, LimitTwo_ThirdStartsWhenOneEnds)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 2);
    ComRequest* first = Queue(QStringLiteral("http://127.0.0.1/a"));
    Queue(QStringLiteral("http://127.0.0.1/b"));
    ComRequest* third = Queue(QStringLiteral("http://127.0.0.1/c"));
    EXPECT_EQ(Started(), 2);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 1);
    // An other fetch starts at once whatever the limit, and does not count against it.
    Queue(QStringLiteral("http://127.0.0.1/page"), REQUEST_KIND_FETCH);
    EXPECT_EQ(Started(), 3);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 2);

    WorkerOf(first)->Finish();
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(third) != nullptr; }));
    EXPECT_EQ(first->m_nRefCount, 2); // only the test's look is left
}

TEST_F(DownloadCtrlTest, SameAddressWhileRunning_RefusedAsCancelled)
{
    Queue(QStringLiteral("http://127.0.0.1/same"));
    int accepted = -1;
    ComRequest* second
        = Queue(QStringLiteral("http://127.0.0.1/same"), REQUEST_KIND_EPISODE, &accepted);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(second->m_bCancelled.load(), 1);
    EXPECT_EQ(second->m_nStatus, 0);
}

TEST_F(FastDownloadCtrlTest, RetryLater_KeepsItsSlotAndRestartsOnTimer)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    ComRequest* request = Queue(QStringLiteral("http://127.0.0.1/retry"));
    request->m_nAttempts = 2;
    WorkerOf(request)->Finish(0, 1); // attempt 3
    ASSERT_TRUE(
        WaitFor([&] { return m_pCtrl->GetRetryTimerInterval(request) != 0 || WorkerOf(request); }));
    // The retry keeps its slot: another queued download does not start meanwhile.
    Queue(QStringLiteral("http://127.0.0.1/other"));
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(request) != nullptr; }));
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 1);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 1);
}

TEST_F(DownloadCtrlTest, RetryLater_ThirtySecondsUpToAttemptThreeThenSixty)
{
    const struct {
        int attemptsBefore;
        unsigned interval;
    } cases[] = { { 0, DOWNLOADCTRL_RETRY_SHORT_MS }, { 2, DOWNLOADCTRL_RETRY_SHORT_MS },
        { 3, DOWNLOADCTRL_RETRY_LONG_MS } };
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 0);
    int n = 0;
    for (const auto& c : cases) {
        ComRequest* request = Queue(QStringLiteral("http://127.0.0.1/r%1").arg(n++));
        request->m_nAttempts = c.attemptsBefore;
        WorkerOf(request)->Finish(0, 1);
        ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetRetryTimerInterval(request) != 0; }));
        EXPECT_EQ(m_pCtrl->GetRetryTimerInterval(request), c.interval) << c.attemptsBefore;
    }
}

TEST_F(DownloadCtrlTest, RetrySoon_GoesBackToHeadOfQueue)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    ComRequest* running = Queue(QStringLiteral("http://127.0.0.1/soon"));
    ComRequest* waiting = Queue(QStringLiteral("http://127.0.0.1/later"));
    WorkerOf(running)->Finish(1, 0);
    // Started again: owner, test, controller and worker over the base 1.
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(running) != nullptr && running->m_nRefCount == 5; }));
    EXPECT_EQ(WorkerOf(waiting), nullptr);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 1);
}

TEST_F(FastDownloadCtrlTest, FeedWatchdog_GivesUpUnansweredFeedCheck)
{
    ComRequest* feed = Queue(QStringLiteral("http://127.0.0.1/feed"), REQUEST_KIND_FEED);
    FakeWorker* worker = WorkerOf(feed);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(m_pCtrl->GetIntStatistic(2), 1);
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(2) == 0; }));
    EXPECT_TRUE(worker->m_bCancel);
    worker->Finish(); // the late report tells the owner once; the worker serves again
    ASSERT_TRUE(WaitFor([&] { return feed->m_nRefCount == 2; }));
}

TEST_F(DownloadCtrlTest, Close_GivesBackEveryReference)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    ComRequest* active = Queue(QStringLiteral("http://127.0.0.1/x"));
    ComRequest* queued = Queue(QStringLiteral("http://127.0.0.1/y"));
    ComRequest* feed = Queue(QStringLiteral("http://127.0.0.1/f"), REQUEST_KIND_FEED);
    m_pCtrl->CloseResourceCtrl();
    EXPECT_EQ(active->m_nRefCount, 2);
    EXPECT_EQ(queued->m_nRefCount, 2);
    EXPECT_EQ(feed->m_nRefCount, 2);
}

TEST_F(DownloadCtrlTest, FreeSpaceBelowThreshold_FreezesOnceAndStartsNothing)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 1 << 30);
    QTemporaryDir base;
    Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, base.path());
    ScriptedMessageBox boxes;
    PANELVIEWMESSAGE check;
    check.m_nCommand = CMD_COM_CHECK_SCHEDULE;
    ASSERT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold), 1 << 30);
    m_pCtrl->InterpretGUICommand(&check, nullptr);
    m_pCtrl->InterpretGUICommand(&check, nullptr);
    EXPECT_EQ(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 1);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1); // once per freeze
    EXPECT_TRUE(boxes.AskedBoxes()[0].text.startsWith("There is no available space on '"));
    Queue(QStringLiteral("http://127.0.0.1/frozen"));
    EXPECT_EQ(Started(), 0);
}

TEST(DownloadWindow, Table)
{
    const OleDateTime now(2026, 3, 4, 20, 0, 0);
    OleDateTime start, end;
    ASSERT_TRUE(CommunicationCtrl::GetScheduleIntervalDate(
        QStringLiteral("22:00:00-06:00:00"), now, start, end, 0));
    EXPECT_NEAR((start - now).GetTotalSeconds(), 7200, 0.5);
    EXPECT_NEAR((end - now).GetTotalSeconds(), 10 * 3600, 0.5);
    EXPECT_FALSE(
        CommunicationCtrl::GetScheduleIntervalDate(QStringLiteral("9-17"), now, start, end, 0));
    ASSERT_TRUE(CommunicationCtrl::GetScheduleIntervalDate(
        QStringLiteral("10:30:00-10:00:00"), now, start, end, 1));
    EXPECT_LT(end, start);
}

} // namespace
