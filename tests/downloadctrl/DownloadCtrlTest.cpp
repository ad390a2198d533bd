/*
 * Tests the download controller with fake workers, so that each transfer ends exactly when a test
 * says so. A request is handed over, the controller takes a worker from the fixture's factory,
 * assigns and starts it, and the test later calls Finish, which writes the results and posts the
 * report to the controller's thread. Tests then poll statistics and reference counts: statistic 1
 * is running downloads, 2 running feed checks, 3 queued downloads, 4 queued feed checks and 5
 * paused downloads. A count of 2 means that the test's look is the one left over the base 1.
 * Starts are visible as soon as the hand-over returns, while anything that follows a report has to
 * be waited for.
 */
#include "DownloadCtrlSupport.h"

#include "database/ABrixDB.h"
#include "framework/LumUserResourcesCtrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace {

// A worker that runs nothing: the test ends its transfers with the worker's protocol.
class FakeWorker : public DownloadWorker {
public:
    // The controller's thread is kept as the address for the report that Finish posts.
    explicit FakeWorker(ControllerThread* controller)
        : m_pController(controller)
    {
    }
    bool Launch() override { return true; }
    void Assign(ComRequest* request) override
    {
        // Tests ask for the request from their own thread while the controller assigns it, hence
        // the lock.
        QMutexLocker locker(&m_lock);
        m_pRequest = request;
        // The worker's own reference; Finish or Stop gives it back.
        request->Reserve();
    }
    void Start() override
    {
        m_bStarted = true;
        // Finish then runs on the caller's thread, inside the controller's own start of the
        // request. Assign must have come first, since Finish does nothing without a request.
        if (m_bFinishAtStart)
            Finish();
    }
    void Pause() override { m_bPause = true; }
    // A cancel after a pause stops the transfer without any report, as the real one does.
    void Cancel() override
    {
        // Read before m_bPause is cleared below, as it is the one trace of the earlier pause.
        // Pause then Cancel gives held true, cancel true, pause false, and a later Finish returns
        // without a report; a Cancel alone leaves held false and Finish still reports.
        m_bHeld = m_bHeld || m_bPause;
        m_bCancel = true;
        m_bPause = false;
    }
    void Stop() override
    {
        // Finish takes the request under the same lock, so whichever of the two comes second finds
        // null and gives nothing back twice.
        QMutexLocker locker(&m_lock);
        if (m_pRequest) { // a stopped transfer gives back its own and the owner's reference
            m_pRequest->Release();
            m_pRequest->Release();
            m_pRequest = nullptr;
        }
    }
    void Reset() override
    {
        // Results and commands of the last transfer must not colour the next one: a held flag left
        // set would swallow its report. m_bFinishAtStart stays, being a choice of the test and not
        // a result.
        m_bRetrySoon = m_bRetryLater = 0;
        m_bPause = m_bCancel = m_bHeld = false;
        m_nWatchdog = 35;
    }
    // Gives the value after the step: 34 on the first call from 35, and 0 on the 35th if nothing
    // was added.
    int DecrementWatchdog() override { return --m_nWatchdog; }
    void AddWatchdog(int seconds) override { m_nWatchdog += seconds; }
    // This answer and the one below are fixed, as no connection exists here.
    int IsConnecting() override { return 1; }
    int GetConnectAttemptsLeft() override { return 0; }
    // Unlike a Cancel after a pause this doesn't set m_bHeld, so a late Finish still reports the
    // transfer, as cancelled.
    void TimeOutConnection() override { m_bCancel = true; }
    int IsRetrySoon() override { return m_bRetrySoon; }
    int IsRetryLater() override { return m_bRetryLater; }

    // Ends the transfer as the real worker does; retrySoon and retryLater as results.
    // beforeReport runs once the results are written, before the report is posted.
    void Finish(
        int retrySoon = 0, int retryLater = 0, const std::function<void()>& beforeReport = {})
    {
        ComRequest* request = nullptr;
        {
            // Taking the pointer and clearing it in one step makes the transfer end once; a second
            // Finish returns at the check below.
            QMutexLocker locker(&m_lock);
            request = m_pRequest;
            m_pRequest = nullptr;
        }
        if (!request || m_bHeld)
            return;
        // The flags on the request count as well as the commands given to the worker, since a
        // cancel may be marked on the request alone.
        m_bCancel = m_bCancel || request->m_bCancelled;
        // Both kinds of retry also mark the request as paused, so the report has to be read
        // together with the retry flags.
        m_bPause = m_bPause || request->m_bPaused || retrySoon || retryLater;
        // A cancel drops a retry-soon but not a retry-later. With both a cancel and retryLater 1
        // the report says cancelled and retry later at once, and the controller has to sort that
        // out.
        m_bRetrySoon = m_bCancel ? 0 : retrySoon;
        m_bRetryLater = retryLater;
        request->m_bFinished = 1;
        request->m_bCancelled = m_bCancel ? 1 : 0;
        request->m_bPaused = m_bPause ? 1 : 0;
        // Decides what becomes of the owner's reference. A retry later keeps it for the next
        // attempt, a retry soon gives it back, and a real end passes it on with the completion, or
        // gives it back here if the completion could not be sent.
        if (m_bRetryLater)
            ++request->m_nAttempts;
        else if (m_bRetrySoon)
            request->Release();
        else if (!request->SendDownloadDone())
            request->Release();
        if (beforeReport)
            beforeReport();
        // The worker's own reference goes before the report is posted. The message carries a bare
        // pointer, so the reference the controller holds must keep the request alive until the
        // report is handled.
        request->Release();
        m_pController->PostThreadMessage(
            WM_DOWNLOAD_FINISHED, WPARAM(Key()), reinterpret_cast<LPARAM>(request));
    }
    // Null once Finish or Stop has run, which is how the tests tell a transfer in work from one
    // that has ended. The pointer comes without a reference.
    ComRequest* Request()
    {
        QMutexLocker locker(&m_lock);
        return m_pRequest;
    }

    ControllerThread* m_pController;
    // Guards m_pRequest, which the controller and the test both reach for.
    QMutex m_lock;
    ComRequest* m_pRequest = nullptr;
    bool m_bStarted = false;
    bool m_bFinishAtStart = false; // the transfer ends inside Start, before the caller goes on
    bool m_bPause = false;
    bool m_bCancel = false;
    // Set by a cancel that follows a pause; Finish stays silent until Reset clears it.
    bool m_bHeld = false;
    int m_bRetrySoon = 0;
    int m_bRetryLater = 0;
    int m_nWatchdog = 35;
};

class DownloadCtrlTest : public ControllerTest {
protected:
    void ChooseWorkers() override
    {
        // The factory captures the fixture, so it must be taken back before the fixture goes; the
        // base TearDown does that.
        CommunicationCtrl::SetWorkerFactory([this](ControllerThread* controller) {
            auto worker = std::make_unique<FakeWorker>(controller);
            // Copied as the worker is made, so a subclass must set the fixture's flag before the
            // first worker is asked for.
            worker->m_bFinishAtStart = m_bWorkersFinishAtStart;
            QMutexLocker locker(&m_lock);
            // The list keeps bare pointers, as the controller gets the unique_ptr and owns the
            // worker.
            m_aWorkers.append(worker.get());
            return worker;
        });
    }
    FakeWorker* WorkerOf(ComRequest* request)
    {
        // The fixture's lock is taken first and the worker's inside Request. FakeWorker doesn't
        // take the fixture's lock, so the two can't block each other.
        QMutexLocker locker(&m_lock);
        for (FakeWorker* worker : m_aWorkers) {
            if (worker->Request() == request)
                return worker;
        }
        // Also the answer for a request that is queued, paused or already finished, so tests use
        // null to mean "not running".
        return nullptr;
    }
    // The episode's download paused while it waited behind another under limit 1.
    ComRequest* PausedBehindBlocker(Focusable* episode)
    {
        // With one slot, held by the blocker, the episode's request is still queued when the pause
        // comes and reaches the paused list without ever having had a worker. The blocker goes on
        // running.
        Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
        Queue(QStringLiteral("http://127.0.0.1/blocker"));
        ComRequest* request = QueueEpisode(episode);
        Command(CMD_COM_PAUSE, episode);
        return request;
    }
    int Started()
    {
        QMutexLocker locker(&m_lock);
        int count = 0;
        // Counts workers that hold a request now, not all starts so far; a finished transfer drops
        // out.
        for (FakeWorker* worker : m_aWorkers)
            count += worker->Request() ? 1 : 0;
        return count;
    }

    // Guards m_aWorkers, since the factory may add to it from another thread than the test's.
    QMutex m_lock;
    QList<FakeWorker*> m_aWorkers;
    bool m_bWorkersFinishAtStart = false;
};

// Every timer runs a thousand times faster.
class FastDownloadCtrlTest : public DownloadCtrlTest {
protected:
    // A wait of 30000 ms is over after about 30 ms, so tests can let the timers fire instead of
    // only reading them.
    double TimerScale() const override { return 0.001; }
};

TEST_F(DownloadCtrlTest, LimitZero_StartsEveryQueuedDownload)
{
    // A limit of 0 means no limit, not that nothing may run.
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

    // The count goes from 5 (base, owner, test, controller, worker) to 3 inside Finish, because
    // without a thread to notify the owner's reference is given back together with the worker's.
    // The controller's own goes when it handles the report.
    WorkerOf(first)->Finish();
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(third) != nullptr; }));
    EXPECT_EQ(first->m_nRefCount, 2); // only the test's look is left
}

TEST_F(DownloadCtrlTest, FeedChecks_NoMorePerHostThanTheLimitAndOtherHostsGoFirst)
{
    // Without a feed limit a host still gets two at once (its name in any letters); a
    // feed held back by its host lets a later feed of another host start.
    Preferences::SetCurrentPreferencesIntValue(Setting::SimSynchLimit, 0);
    QList<ComRequest*> one;
    // The three spellings must count as one host, with letter case and the port 80 making no
    // difference. The paths f0, f1 and f2 differ, so none is refused as an address already in
    // work.
    for (const char* host :
        { "feeds.example.invalid", "Feeds.Example.invalid", "FEEDS.example.invalid:80" })
        one.append(
            Queue(QStringLiteral("http://%1/f%2").arg(host).arg(one.size()), REQUEST_KIND_FEED));
    ComRequest* other = Queue(QStringLiteral("http://other.invalid/f"), REQUEST_KIND_FEED);
    EXPECT_NE(WorkerOf(one[0]), nullptr);
    EXPECT_NE(WorkerOf(one[1]), nullptr);
    EXPECT_EQ(WorkerOf(one[2]), nullptr);
    EXPECT_NE(WorkerOf(other), nullptr);
    // Two from the shared host and one from the other are running; the third of the shared host
    // waits.
    EXPECT_EQ(m_pCtrl->GetIntStatistic(2), 3);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(4), 1);
    // The end of the other host's feed frees room in general but not on the shared host, so the
    // waiting feed must stay where it is.
    WorkerOf(other)->Finish();
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(2) == 2; }));
    EXPECT_EQ(WorkerOf(one[2]), nullptr);
    WorkerOf(one[0])->Finish();
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(one[2]) != nullptr; }));

    // With a limit of 1, one at a time in all.
    Preferences::SetCurrentPreferencesIntValue(Setting::SimSynchLimit, 1);
    // Both must end before the limit of 1 can be seen at work; the wait for 0 makes sure that the
    // next feed meets an empty field.
    WorkerOf(one[1])->Finish();
    WorkerOf(one[2])->Finish();
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(2) == 0; }));
    ComRequest* a = Queue(QStringLiteral("http://a.invalid/f"), REQUEST_KIND_FEED);
    ComRequest* b = Queue(QStringLiteral("http://b.invalid/f"), REQUEST_KIND_FEED);
    EXPECT_NE(WorkerOf(a), nullptr);
    // It waits although its host has nothing running, so here the total limit holds it and not the
    // one per host.
    EXPECT_EQ(WorkerOf(b), nullptr);
    WorkerOf(a)->Finish();
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(b) != nullptr; }));
}

// Workers that end their transfer before Start returns, as a fast answer may. The request
// is handed over with only the owner's reference, which the worker gives back itself (no
// one to tell): the controller must hold its own before the worker can drop the last.
class AtOnceTest : public DownloadCtrlTest, public ::testing::WithParamInterface<int> {
protected:
    void ChooseWorkers() override
    {
        // Set before the base installs the factory, which copies the flag into every worker it
        // makes.
        m_bWorkersFinishAtStart = true;
        DownloadCtrlTest::ChooseWorkers();
    }
};

TEST_P(AtOnceTest, RequestOutlivesItsStartAndLeavesOnce)
{
    const bool feed = GetParam() == REQUEST_KIND_FEED;
    for (int i = 0; i < 3; ++i) {
        // The request isn't put into m_aHeld, so no look of the test's keeps it alive and a
        // missing reference in the controller would show.
        auto* request = new ComRequest;
        request->m_sURL = QStringLiteral("http://127.0.0.1/at-once%1").arg(i);
        request->m_nKind = GetParam();
        request->m_bNoActivity = 1;
        request->Reserve(); // the owner's
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_COM_QUEUE_REQUEST;
        message.m_nAttachedObject = quintptr(request);
        // The request may already be freed when this returns. From here on the test looks at
        // statistics and no longer at the pointer.
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        // The report frees the worker for the next one; the request leaves with it.
        ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(feed ? 2 : 1) == 0; }));
    }
    EXPECT_EQ(m_pCtrl->GetIntStatistic(feed ? 4 : 3), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtOnceTest,
    ::testing::Values(REQUEST_KIND_EPISODE, REQUEST_KIND_FEED),
    [](const ::testing::TestParamInfo<int>& info) {
        // gtest allows only letters, digits and underscores in these names, so each kind gets a
        // plain word.
        return std::string(info.param == REQUEST_KIND_FEED ? "Feed" : "Episode");
    });

TEST_F(DownloadCtrlTest, SameAddressWhileRunning_RefusedAsCancelled)
{
    Queue(QStringLiteral("http://127.0.0.1/same"));
    // Starts at -1 so that the 0 checked below must have come from the hand-over.
    int accepted = -1;
    ComRequest* second
        = Queue(QStringLiteral("http://127.0.0.1/same"), REQUEST_KIND_EPISODE, &accepted);
    EXPECT_EQ(accepted, 0);
    // The refused request can still be read because the fixture holds its look.
    EXPECT_EQ(second->m_bCancelled.load(), 1);
    EXPECT_EQ(second->m_nStatus, 0);
}

// Requests queued inside a batch wait for its end and are then taken as if queued one by
// one: in order, the host limit holding, an address in work refused. Another thread's
// requests do not wait for this thread's batch.
TEST_F(DownloadCtrlTest, QueueBatch_RequestsTakenTogetherWhenItCloses)
{
    // Without a total limit the two per host are what holds a feed back below.
    Preferences::SetCurrentPreferencesIntValue(Setting::SimSynchLimit, 0);
    Queue(QStringLiteral("http://busy.invalid/running"), REQUEST_KIND_FEED);
    QList<ComRequest*> feeds;
    ComRequest* again = nullptr;
    ComRequest* fromElsewhere = nullptr;
    {
        CommunicationCtrl::QueueBatch batch;
        {
            // The end of the inner batch must not hand anything over, as the outer one is still
            // open.
            CommunicationCtrl::QueueBatch inner;
            for (int i = 0; i < 3; ++i)
                feeds.append(
                    Queue(QStringLiteral("http://feeds.invalid/f%1").arg(i), REQUEST_KIND_FEED));
        }
        again = Queue(QStringLiteral("http://busy.invalid/running"), REQUEST_KIND_FEED);
        std::thread other([&] {
            // Queue also appends to the fixture's m_aHeld. That is sound because this thread is
            // joined while the test's thread waits, so the two don't touch the list together.
            fromElsewhere = Queue(QStringLiteral("http://other.invalid/f"), REQUEST_KIND_FEED);
        });
        other.join();
        EXPECT_NE(WorkerOf(fromElsewhere), nullptr);
        // The feed queued before the batch and the one from the other thread. The batched ones are
        // not started and, as the next line shows, not yet counted as queued either.
        EXPECT_EQ(Started(), 2);
        EXPECT_EQ(m_pCtrl->GetIntStatistic(4), 0);
        // The address is already in work, but the refusal comes only when the batch is taken.
        EXPECT_FALSE(again->m_bCancelled);
    }
    // The outer batch has closed. Of the three feeds on one host two start and the third waits, as
    // it would without a batch.
    EXPECT_NE(WorkerOf(feeds[0]), nullptr);
    EXPECT_NE(WorkerOf(feeds[1]), nullptr);
    EXPECT_EQ(WorkerOf(feeds[2]), nullptr);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(4), 1);
    EXPECT_EQ(again->m_bCancelled.load(), 1);
    EXPECT_EQ(again->m_nStatus, 0);
    WorkerOf(feeds[0])->Finish();
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(feeds[2]) != nullptr; }));
}

// Log-off closes the controller and its thread ends while another thread's batch is handing
// its requests over: the hand-over still finds the controller, closed, and the owner hears
// that nothing came of its request; the controller is freed once the hand-over is done.
TEST_F(DownloadCtrlTest, QueueBatch_ControllerEndsDuringHandOver_OwnerToldNothingCame)
{
    OwnerThread owner;
    // Atomic because the hook sets and reads these on the refresh thread while the test's thread
    // does the opposite.
    std::atomic<bool> inHandOver { false };
    std::atomic<bool> ended { false };
    CommunicationCtrl::SetBatchHandOverHook([&] {
        inHandOver = true;
        // Ends the wait after ten seconds even if the test stops short, so a failure doesn't hang
        // the run.
        const QDeadlineTimer deadline(10000);
        while (!ended && !deadline.hasExpired())
            QThread::msleep(1);
    });
    auto* request = new ComRequest;
    request->m_sURL = QStringLiteral("http://feeds.invalid/closing");
    request->m_nKind = REQUEST_KIND_FEED;
    request->m_bNoActivity = 1;
    request->m_pNotifyThread = &owner;
    // The owner's reference and the test's look, as a hand-over has them.
    request->Reserve();
    request->Reserve();
    // Copied for the thread, which must not read the fixture's member while the test goes on.
    CommunicationCtrl* controller = m_pCtrl;
    std::thread refresh([controller, request] {
        // The batch closes as the lambda ends, after QueueRequest, so the hand-over and its hook
        // run on this thread.
        CommunicationCtrl::QueueBatch batch;
        controller->QueueRequest(request);
    });
    const bool handingOver = WaitFor([&] { return inHandOver.load(); });
    bool gone = false;
    // Fetched and connected while the controller still lives; afterwards there would be no way to
    // ask for its thread.
    QThread* thread = controller->GetQThread();
    QObject::connect(thread, &QObject::destroyed, [&gone] { gone = true; });
    if (handingOver) {
        controller->CloseResourceCtrl();
        EXPECT_TRUE(WaitFor([thread] { return thread->isFinished(); }));
        // The thread's end is delivered: the controller would be freed here.
        QCoreApplication::sendPostedEvents();
    }
    // Set whether or not the hand-over was seen, so that the hook lets the thread go and the join
    // doesn't sit out the deadline.
    ended = true;
    refresh.join();
    // The hook refers to locals of this test, so it is taken back before they go, and after the
    // join so that nothing is still inside it.
    CommunicationCtrl::SetBatchHandOverHook(nullptr);
    // Comes after the join on purpose: an assertion returns from the test, and destroying a
    // std::thread that can still be joined ends the whole program.
    ASSERT_TRUE(handingOver);
    EXPECT_TRUE(WaitFor([&] { return owner.Completions() == 1; }));
    EXPECT_EQ(request->m_bCancelled.load(), 1);
    EXPECT_EQ(request->m_nStatus, 0);
    EXPECT_TRUE(WaitFor([&gone] { return gone; }));
    // The controller has been freed, so TearDown must not ask it for its thread.
    m_pCtrl = nullptr;
    request->Release();
}

TEST_F(FastDownloadCtrlTest, RetryLater_KeepsItsSlotAndRestartsOnTimer)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    ComRequest* request = Queue(QStringLiteral("http://127.0.0.1/retry"));
    // Finish adds one for a retry later, so this becomes 3, the last attempt that gets the short
    // wait.
    request->m_nAttempts = 2;
    WorkerOf(request)->Finish(0, 1); // attempt 3
    // At this speed the timer may have fired before the test looks, so a request already back with
    // a worker counts as well.
    ASSERT_TRUE(
        WaitFor([&] { return m_pCtrl->GetRetryTimerInterval(request) != 0 || WorkerOf(request); }));
    // The retry keeps its slot: another queued download does not start meanwhile.
    Queue(QStringLiteral("http://127.0.0.1/other"));
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(request) != nullptr; }));
    // One active and one waiting: the retried request took up its old slot and the other download
    // did not slip in.
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 1);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 1);
}

TEST_F(DownloadCtrlTest, RetryLater_ThirtySecondsUpToAttemptThreeThenSixty)
{
    // The wait goes by the number after the worker has added one: 0 becomes 1 and 2 becomes 3,
    // both short, while 3 becomes 4 and gets the long one.
    const struct {
        int attemptsBefore;
        unsigned interval;
    } cases[] = { { 0, DOWNLOADCTRL_RETRY_SHORT_MS }, { 2, DOWNLOADCTRL_RETRY_SHORT_MS },
        { 3, DOWNLOADCTRL_RETRY_LONG_MS } };
    // Each waiting retry keeps its slot, so with a limit the later cases would not get a worker at
    // all.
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
    // With one slot the order decides who runs: placed at the end of the queue, the request would
    // come after the waiting one.
    WorkerOf(running)->Finish(1, 0);
    // Started again: owner, test, controller and worker over the base 1.
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(running) != nullptr && running->m_nRefCount == 5; }));
    EXPECT_EQ(WorkerOf(waiting), nullptr);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 1);
}

TEST_F(FastDownloadCtrlTest, FeedWatchdog_GivesUpUnansweredFeedCheck)
{
    ComRequest* feed = Queue(QStringLiteral("http://127.0.0.1/feed"), REQUEST_KIND_FEED);
    // Fetched now, as the worker is needed later to send the late report.
    FakeWorker* worker = WorkerOf(feed);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(m_pCtrl->GetIntStatistic(2), 1);
    // The feed check leaves the running count while its worker still holds the request and has not
    // reported.
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(2) == 0; }));
    // The controller has told the worker to stop, through either a cancel or a connection
    // time-out; both set this flag.
    EXPECT_TRUE(worker->m_bCancel);
    worker->Finish(); // the late report tells the owner once; the worker serves again
    ASSERT_TRUE(WaitFor([&] { return feed->m_nRefCount == 2; }));
}

// The tick wakes the controller only while it has work: it rests when idle, runs while a
// feed check waits for its answer (and gives it up), and rests again after.
TEST_F(FastDownloadCtrlTest, Tick_RestsWhileIdleAndWatchesAQueuedFeedCheck)
{
    // A new controller doesn't have to rest at once, so this waits for it.
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->IsTickResting(); }));
    ComRequest* feed = Queue(QStringLiteral("http://127.0.0.1/feed"), REQUEST_KIND_FEED);
    FakeWorker* worker = WorkerOf(feed);
    ASSERT_NE(worker, nullptr);
    // Checked without waiting: queuing the feed must have woken the tick by the time Queue
    // returns.
    EXPECT_FALSE(m_pCtrl->IsTickResting());
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(2) == 0; }));
    EXPECT_TRUE(worker->m_bCancel);
    worker->Finish();
    ASSERT_TRUE(WaitFor([&] { return feed->m_nRefCount == 2; }));
    EXPECT_TRUE(WaitFor([&] { return m_pCtrl->IsTickResting(); }));
}

TEST_F(DownloadCtrlTest, Close_GivesBackEveryReference)
{
    // One slot puts the first download with a worker and the second in the queue, so the close
    // meets both kinds besides a running feed check.
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    ComRequest* active = Queue(QStringLiteral("http://127.0.0.1/x"));
    ComRequest* queued = Queue(QStringLiteral("http://127.0.0.1/y"));
    ComRequest* feed = Queue(QStringLiteral("http://127.0.0.1/f"), REQUEST_KIND_FEED);
    // All counts must be right as soon as this returns. For the running ones the worker's and the
    // owner's references come back through FakeWorker::Stop, since no test code calls Finish here.
    m_pCtrl->CloseResourceCtrl();
    EXPECT_EQ(active->m_nRefCount, 2);
    EXPECT_EQ(queued->m_nRefCount, 2);
    EXPECT_EQ(feed->m_nRefCount, 2);
}

TEST_F(DownloadCtrlTest, FreeSpaceBelowThreshold_FreezesOnceAndStartsNothing)
{
    // The threshold is in megabytes, so 1 << 30 (1073741824) is above what a real disk has free
    // and the check must fail on whatever machine runs it.
    Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 1 << 30);
    QTemporaryDir base;
    Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, base.path());
    // Takes the questions in place of real boxes and keeps their texts.
    ScriptedMessageBox boxes;
    PANELVIEWMESSAGE check;
    check.m_nCommand = CMD_COM_CHECK_SCHEDULE;
    ASSERT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold), 1 << 30);
    m_pCtrl->InterpretGUICommand(&check, nullptr);
    // The second check finds everything frozen already and must not ask again.
    m_pCtrl->InterpretGUICommand(&check, nullptr);
    EXPECT_EQ(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 1);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1); // once per freeze
    EXPECT_TRUE(boxes.AskedBoxes()[0].text.startsWith("There is no available space on '"));
    Queue(QStringLiteral("http://127.0.0.1/frozen"));
    EXPECT_EQ(Started(), 0);
}

TEST(DownloadWindow, Table)
{
    // Eight in the evening, so the start at 22:00 is 7200 seconds away and the end at 06:00 falls
    // on the next day, ten hours away. Dates of this kind are fractions of a day, hence the half
    // second of tolerance.
    const OleDateTime now(2026, 3, 4, 20, 0, 0);
    OleDateTime start, end;
    ASSERT_TRUE(CommunicationCtrl::GetScheduleIntervalDate(
        QStringLiteral("22:00:00-06:00:00"), now, start, end, 0));
    EXPECT_NEAR((start - now).GetTotalSeconds(), 7200, 0.5);
    EXPECT_NEAR((end - now).GetTotalSeconds(), 10 * 3600, 0.5);
    // Hours alone are not the expected form, and the call says so by its result.
    EXPECT_FALSE(
        CommunicationCtrl::GetScheduleIntervalDate(QStringLiteral("9-17"), now, start, end, 0));
    // With 1 as the last argument the end is left before the start, where the first call, with 0,
    // put it on the following day.
    ASSERT_TRUE(CommunicationCtrl::GetScheduleIntervalDate(
        QStringLiteral("10:30:00-10:00:00"), now, start, end, 1));
    EXPECT_LT(end, start);
}

TEST_F(DownloadCtrlTest, CommandRange_EveryOwnCodeAccepted_UnusedCodesNot)
{
    for (int code = CMD_COM_MOVE_UP; code <= CMD_COM_CANCEL_ALL_FEED_UPDATES; ++code) {
        const bool unused = code == 29677 || code == 29682 || code == 29683;
        // A null message is turned down with 0 and must not be read.
        EXPECT_EQ(m_pCtrl->InterpretGUICommand(nullptr, nullptr), 0);
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        // The messages carry a code and nothing else, so a handler has to accept its command
        // without a record and still answer 1.
        EXPECT_EQ(m_pCtrl->InterpretGUICommand(&message, nullptr), unused ? 0 : 1) << code;
    }
}

// One download runs; five wait with their places shown as "Queued (n)".
class QueueTest : public DownloadCtrlTest {
protected:
    void SetUp() override
    {
        DownloadCtrlTest::SetUp();
        Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
        // The first takes the only slot, and a to e wait in places 1 to 5. The map is keyed by the
        // last part of the address.
        for (const char* name : { "run", "a", "b", "c", "d", "e" })
            m_mRequests.insert(
                name, QueueEpisode(MakeEpisode(QStringLiteral("http://127.0.0.1/%1").arg(name))));
    }
    // Gives the queue as a string of last address parts and checks on the way that text, sort key
    // and state of each activity agree with its place: the first must read "Queued (1)" with key
    // 1000, the second "Queued (2)" with 1001.
    QString Order()
    {
        QString order;
        const QList<ComRequest*> queued = m_pCtrl->GetQueuedDownloads();
        for (int i = 0; i < queued.size(); ++i) {
            ComRequest* request = queued[i];
            order += request->m_sURL.section('/', -1);
            EXPECT_EQ(Status(request), QStringLiteral("Queued (%1)").arg(i + 1));
            EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_SORTKEY), 1000 + i);
            EXPECT_EQ(State(request), ACTIVITY_STATE_QUEUED);
        }
        return order;
    }
    // The name must be one that SetUp queued, as the map gives a null request for others.
    Focusable* ActivityOf(const char* name) { return m_mRequests.value(name)->m_pActivity; }

    QHash<QString, ComRequest*> m_mRequests;
};

TEST_F(QueueTest, Moves_ChangePlacesAndRenumberTheQueue)
{
    EXPECT_EQ(Order(), "abcde");
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 5);
    const struct {
        int command;
        const char* name;
        const char* order;
    } moves[] = {
        { CMD_COM_MOVE_DOWN, "c", "abdce" }, // third from the end goes fourth, not last
        { CMD_COM_MOVE_UP, "a", "abdce" }, // first stays
        { CMD_COM_MOVE_DOWN, "e", "abdce" }, // last stays
        { CMD_COM_MOVE_UP, "b", "badce" },
        { CMD_COM_MOVE_UP, "run", "badce" }, // a running download is not in the queue
    };
    // Each row starts from the order the row before left: c moves past d to give abdce, two moves
    // at the edges change nothing, then b moves past a to give badce. The command answers 1 even
    // when nothing moves.
    for (const auto& move : moves) {
        EXPECT_EQ(Command(move.command, ActivityOf(move.name)), 1);
        EXPECT_EQ(Order(), move.order) << move.name;
    }
    EXPECT_TRUE(m_pCtrl->IsRequestQueuedFirst(ActivityOf("b")));
    EXPECT_TRUE(m_pCtrl->IsRequestQueuedLast(ActivityOf("e")));
    EXPECT_TRUE(m_pCtrl->IsRequestInQueue(ActivityOf("d")));
    EXPECT_FALSE(m_pCtrl->IsRequestInQueue(ActivityOf("run")));

    // The queue moves up as the running download ends.
    WorkerOf(m_mRequests.value("run"))->Finish();
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(m_mRequests.value("b")) != nullptr; }));
    EXPECT_EQ(Order(), "adce");
}

// Where an episode download stands when the user pauses or cancels it.
enum class Stage { Running, Queued, RetryWaiting, Paused };

class CommandTest : public DownloadCtrlTest, public ::testing::WithParamInterface<Stage> {
protected:
    void SetUp() override
    {
        DownloadCtrlTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        // The folder comes from the setting here, as m_sIncomplete stays empty and the requests
        // carry no folder of their own.
        Preferences::SetCurrentPreferencesStringValue(
            Setting::IncompleteDownloadPath, m_folder.path());
        Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
        m_pBlocker = QueueEpisode(MakeEpisode(QStringLiteral("http://127.0.0.1/blocker")));
        // For these stages the blocker makes way so that the episode can have the one slot; for
        // the others it keeps the slot and the episode has to wait.
        if (GetParam() == Stage::Running || GetParam() == Stage::RetryWaiting)
            WorkerOf(m_pBlocker)->Finish();
        m_pEpisode = MakeEpisode(QStringLiteral("http://127.0.0.1/show.mp3"));
        // Names the partial file that SetUp writes at its end and that a cancel is expected to
        // delete.
        m_pEpisode->SetValueStr(EPISODE_SAVEDFILE, QStringLiteral("0:show.mp3"), 1);
        m_pEpisode->SetFocusableStatus(EPISODE_STATUS_DOWNLOADING);
        m_pRequest = QueueEpisode(m_pEpisode);
        switch (GetParam()) {
        case Stage::Running:
            // The blocker's report is handled on the controller's thread, so the episode may still
            // be queued for a moment.
            ASSERT_TRUE(WaitFor([&] { return WorkerOf(m_pRequest) != nullptr; }));
            break;
        case Stage::RetryWaiting:
            ASSERT_TRUE(WaitFor([&] { return WorkerOf(m_pRequest) != nullptr; }));
            WorkerOf(m_pRequest)->Finish(0, 1);
            // The timers run at full length in this fixture, so the retry is still waiting when
            // the test gives its command.
            ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetRetryTimerInterval(m_pRequest) != 0; }));
            break;
        case Stage::Paused:
            Command(CMD_COM_PAUSE, m_pEpisode);
            ASSERT_EQ(m_pCtrl->GetIntStatistic(5), 1);
            break;
        case Stage::Queued:
            ASSERT_EQ(m_pCtrl->GetIntStatistic(3), 1);
            break;
        }
        // The file object closes as SetUp returns, so its content is on disk and the file is free
        // to be deleted by the time the test body runs.
        QFile partial(m_folder.path() + "/show.mp3");
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write("partial");
    }
    // Ends the transfer of the running worker as it would after the command.
    void FinishRunning()
    {
        // In the other stages no worker holds the request, so there is no transfer to end.
        if (GetParam() != Stage::Running)
            return;
        QMutexLocker locker(&m_lock);
        for (FakeWorker* worker : m_aWorkers) {
            if (worker->Request() == m_pRequest) {
                // Let go before Finish, because the report can make the controller ask for a
                // worker and the factory takes this lock. The list is no longer guarded after
                // that, so the loop is left at once.
                locker.unlock();
                worker->Finish();
                return;
            }
        }
    }
    // Downloads of this stage that are in work; the blocker runs beside the waiting ones.
    int Active()
    {
        // The blocker keeps statistic 1 at one for these stages, so the queue count is the one
        // that must fall to 0.
        const bool waiting = GetParam() == Stage::Queued || GetParam() == Stage::Paused;
        return m_pCtrl->GetIntStatistic(waiting ? 3 : 1);
    }

    QTemporaryDir m_folder;
    ComRequest* m_pBlocker = nullptr;
    Focusable* m_pEpisode = nullptr;
    ComRequest* m_pRequest = nullptr;
};

TEST_P(CommandTest, Pause_EndsInPausedListHoldingOneReference)
{
    // In the paused stage this is a second pause, which must be accepted and change nothing.
    EXPECT_EQ(Command(CMD_COM_PAUSE, m_pEpisode), 1);
    FinishRunning();
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(5) == 1; }));
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(State(m_pRequest), ACTIVITY_STATE_PAUSED);
    // Matters for the stage that waited for a retry: its timer must be off, or the download would
    // start again by itself.
    EXPECT_EQ(m_pCtrl->GetRetryTimerInterval(m_pRequest), 0u);
    // The test's look and the one the paused list keeps in the owner's place.
    EXPECT_EQ(m_pRequest->m_nRefCount, 3);
    EXPECT_TRUE(QFile::exists(m_folder.path() + "/show.mp3"));
}

TEST_P(CommandTest, Cancel_LeavesTheEngineAndDeletesThePartialFile)
{
    EXPECT_EQ(Command(CMD_COM_CANCEL, m_pEpisode), 1);
    FinishRunning();
    // The drop to 2 shows that owner, worker and controller have all let go, wherever the request
    // stood.
    ASSERT_TRUE(WaitFor([&] { return m_pRequest->m_nRefCount == 2; })); // the test's look
    EXPECT_TRUE(m_pRequest->m_bCancelled);
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(5), 0);
    EXPECT_EQ(m_pCtrl->GetRetryTimerInterval(m_pRequest), 0u);
    if (GetParam() != Stage::Running) { // a running one is ended by its worker
        EXPECT_EQ(Status(m_pRequest), QStringLiteral("Cancelled"));
    }
    // One that waits for a retry goes back to its owner as it stands.
    if (GetParam() == Stage::Queued || GetParam() == Stage::Paused) {
        EXPECT_FALSE(QFile::exists(m_folder.path() + "/show.mp3"));
    }
    if (GetParam() != Stage::RetryWaiting) {
        // The record loses its file name and its downloading flag along with the request.
        EXPECT_TRUE(m_pEpisode->GetFieldString(EPISODE_SAVEDFILE, 0).isEmpty());
        EXPECT_EQ(m_pEpisode->GetFocusableStatus() & EPISODE_STATUS_DOWNLOADING, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, CommandTest,
    ::testing::Values(Stage::Running, Stage::Queued, Stage::RetryWaiting, Stage::Paused),
    [](const ::testing::TestParamInfo<Stage>& info) {
        switch (info.param) {
        case Stage::Running:
            return std::string("Running");
        case Stage::Queued:
            return std::string("Queued");
        case Stage::RetryWaiting:
            return std::string("RetryWaiting");
        default:
            return std::string("Paused");
        }
    });

// When a cancel that follows a pause meets the paused transfer: before the worker has
// written its results, after that but before its report came (also as a cancel that
// gives the worker up), or once it is paused.
enum class CancelMeets { Transfer, Report, ReportGivingUp, PausedList };

// Adds nothing of its own; it joins the fixture with the moment as the parameter.
class PauseThenCancelTest : public DownloadCtrlTest,
                            public ::testing::WithParamInterface<CancelMeets> { };

TEST_P(PauseThenCancelTest, RequestLeavesFileGoesWorkerFree)
{
    QTemporaryDir folder;
    // QueueEpisode copies the folder into the request, so it has to be set first. The partial file
    // below is made in the same place.
    m_sIncomplete = folder.path();
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    Focusable* episode = MakeEpisode(QStringLiteral("http://127.0.0.1/both.mp3"));
    episode->SetValueStr(EPISODE_SAVEDFILE, QStringLiteral("0:both.mp3"), 1);
    ComRequest* request = QueueEpisode(episode);
    FakeWorker* worker = WorkerOf(request);
    ASSERT_NE(worker, nullptr);
    QFile partial(folder.path() + "/both.mp3");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.close();

    // The worker only notes the pause. The transfer goes on until Finish, which leaves room for
    // each of the moments below.
    Command(CMD_COM_PAUSE, episode);
    switch (GetParam()) {
    case CancelMeets::Transfer:
        // The cancel after the pause holds the worker, so the Finish that follows sends no report
        // and the request has to leave without one.
        Command(CMD_COM_CANCEL, episode);
        worker->Finish();
        break;
    case CancelMeets::Report:
        // By now the results say paused and not cancelled, and the worker's references are not yet
        // settled in full. The cancel runs inside Finish, so the report posted next is already out
        // of date when it arrives.
        worker->Finish(0, 0, [&] { Command(CMD_COM_CANCEL, episode); });
        break;
    case CancelMeets::ReportGivingUp:
        // The parameter 1 makes this the cancel that gives the worker up.
        worker->Finish(0, 0, [&] { Command(CMD_COM_CANCEL, episode, 1); });
        break;
    case CancelMeets::PausedList:
        worker->Finish();
        // Without the wait the cancel could overtake the report and test the case before this one.
        ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(5) == 1; }));
        Command(CMD_COM_CANCEL, episode);
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return request->m_nRefCount == 2; })); // the test's look
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 0);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(5), 0);
    EXPECT_TRUE(request->m_bCancelled);
    EXPECT_FALSE(QFile::exists(folder.path() + "/both.mp3"));
    EXPECT_TRUE(episode->GetFieldString(EPISODE_SAVEDFILE, 0).isEmpty());
    // The slot and the worker serve the next download.
    ComRequest* next = Queue(QStringLiteral("http://127.0.0.1/next"));
    // The same worker as before, which shows that it was freed and not replaced.
    ASSERT_TRUE(WaitFor([&] { return WorkerOf(next) == worker; }));
}

INSTANTIATE_TEST_SUITE_P(Moments, PauseThenCancelTest,
    ::testing::Values(CancelMeets::Transfer, CancelMeets::Report, CancelMeets::ReportGivingUp,
        CancelMeets::PausedList),
    [](const ::testing::TestParamInfo<CancelMeets>& info) {
        switch (info.param) {
        case CancelMeets::Transfer:
            return std::string("Transfer");
        case CancelMeets::Report:
            return std::string("Report");
        case CancelMeets::ReportGivingUp:
            return std::string("ReportGivingUp");
        default:
            return std::string("PausedList");
        }
    });

TEST_F(DownloadCtrlTest, CancelDuringRetryLaterResult_OwnerToldAndRequestLeaves)
{
    OwnerThread owner;
    Focusable* episode = MakeEpisode(QStringLiteral("http://127.0.0.1/late"));
    ComRequest* request = QueueEpisode(episode, &owner);
    FakeWorker* worker = WorkerOf(request);
    ASSERT_NE(worker, nullptr);
    // Set directly and not by a command, so the controller learns of the cancel through the report
    // alone.
    request->m_bCancelled = 1; // the cancel met the worker's retry-later result
    // The worker takes the retry-later branch: attempts go up, the owner is not told and its
    // reference stays with the request. The completion counted below must therefore come from the
    // controller.
    worker->Finish(0, 1);
    // The owner counts a completion before it gives its reference back, so both are waited for.
    ASSERT_TRUE(WaitFor([&] { return owner.Completions() == 1 && request->m_nRefCount == 2; }));
    EXPECT_EQ(m_pCtrl->GetIntStatistic(1), 0);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(5), 0);
    EXPECT_EQ(m_pCtrl->GetRetryTimerInterval(request), 0u);
}

TEST_F(DownloadCtrlTest, Resume_PausedDownloadQueuedAgainOnTheSameRequest)
{
    Focusable* episode = MakeEpisode(QStringLiteral("http://127.0.0.1/again"));
    ComRequest* request = PausedBehindBlocker(episode);
    ASSERT_EQ(m_pCtrl->GetIntStatistic(5), 1);
    EXPECT_EQ(episode->GetFocusableStatus() & EPISODE_STATUS_STOPPED, EPISODE_STATUS_STOPPED);

    EXPECT_EQ(Command(CMD_COM_RESUME, episode), 1);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(5), 0);
    // The very same request object, not a new one for the same address.
    ASSERT_EQ(m_pCtrl->GetQueuedDownloads(), QList<ComRequest*> { request });
    EXPECT_EQ(Status(request), QStringLiteral("Queued (1)"));
    // Both flags are masked together, so this says at once that downloading is set and stopped is
    // cleared.
    EXPECT_EQ(episode->GetFocusableStatus() & (EPISODE_STATUS_DOWNLOADING | EPISODE_STATUS_STOPPED),
        EPISODE_STATUS_DOWNLOADING);
    // Base, the test's look and one more: the reference the paused list kept is the owner's again.
    EXPECT_EQ(request->m_nRefCount, 3);
    // A second start of the same episode while it waits changes nothing.
    Command(CMD_COM_RESUME, episode);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(3), 1);
}

TEST_F(DownloadCtrlTest, Resume_WhileFrozen_ShowsDriveAndThresholdAndStartsNothing)
{
    Preferences::SetCurrentPreferencesStringValue(Setting::FreeSpaceCheckHardDrive, "D:");
    Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 500);
    // Still short of space when the tick looks again.
    CommunicationCtrl::SetFreeSpaceProvider([](const QString&) { return 0; });
    GlobalRelationsCtrl::FreezeAllActivities(1);
    ScriptedMessageBox boxes;
    Command(CMD_COM_RESUME, MakeEpisode(QStringLiteral("http://127.0.0.1/frozen")));
    GlobalRelationsCtrl::FreezeAllActivities(0);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1);
    // The drive and the number come from the two settings above; the line break belongs to the
    // text.
    EXPECT_EQ(boxes.AskedBoxes()[0].text,
        "Download activies have been freezed due to low available\nspace on your 'D:' drive "
        "( less than 500 MBs)");
    EXPECT_EQ(Started(), 0);
}

TEST_F(DownloadCtrlTest, ReplaceFocusable_RequestServesTheNewRecord)
{
    Focusable* oldRecord = MakeEpisode(QStringLiteral("http://127.0.0.1/moved"));
    // The same address on purpose. The records differ in their GUIDs, R7_G1000 and R7_G1001, so
    // the check at the end can tell which one the activity serves.
    Focusable* newRecord = MakeEpisode(QStringLiteral("http://127.0.0.1/moved"));
    ComRequest* request = QueueEpisode(oldRecord);
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_REPLACE_FOCUSABLE;
    message.m_pFocusable = oldRecord;
    // The old record travels in the record field and the new one as the attached object. The
    // message is built by hand because the test reads that field back.
    message.m_nAttachedObject = quintptr(newRecord);
    EXPECT_EQ(GlobalResourceCtrl::InterpretGUICommand(&message, nullptr), 1);
    EXPECT_EQ(request->m_pResponsible, newRecord);
    // The controller clears the field as it takes the new record over.
    EXPECT_EQ(message.m_nAttachedObject, 0u);
    EXPECT_EQ(request->m_pActivity->GetFieldString(ACTIVITY_SERVEDGUID, 0), newRecord->GetGUID());
}

TEST_F(DownloadCtrlTest, UpdateTempFolders_PausedDownloadsTakeTheNewFolder)
{
    ComRequest* request
        = PausedBehindBlocker(MakeEpisode(QStringLiteral("http://127.0.0.1/folder")));
    // The setting alone is not passed on to requests that exist already; the command below does
    // that. The folder is not created, as the string is all that is compared.
    Preferences::SetCurrentPreferencesStringValue(Setting::IncompleteDownloadPath, "/tmp/partials");
    EXPECT_EQ(Command(CMD_COM_UPDATE_TEMP_FOLDERS), 1);
    EXPECT_EQ(request->m_sIncompleteFolder, "/tmp/partials");
}

// A subscription tree node whose feed address holds an escaped "|".
Focusable* MakeNode(const QString& field)
{
    auto* node = new Focusable(RELATION_TREEITEM, nullptr);
    node->SetFullyLoaded(1);
    // The caller owns this reference and has to release the node, unlike an episode, which
    // TearDown releases.
    node->Reserve();
    node->SetValueStr(TREEITEM_FEED_ADDRESS, field, 1);
    return node;
}

TEST_F(DownloadCtrlTest, FeedCancels_QueuedOnesEndAtOnceRunningOnesThroughTheirWorker)
{
    // One feed runs and two wait, so both ways of cancelling can be seen.
    Preferences::SetCurrentPreferencesIntValue(Setting::SimSynchLimit, 1);
    ComRequest* running = Queue(QStringLiteral("http://127.0.0.1/feed"), REQUEST_KIND_FEED);
    ComRequest* barred = Queue(QStringLiteral("http://127.0.0.1/a|b"), REQUEST_KIND_FEED);
    ComRequest* other = Queue(QStringLiteral("http://127.0.0.1/other"), REQUEST_KIND_FEED);
    ASSERT_EQ(m_pCtrl->GetIntStatistic(4), 2);

    // The field holds address, user and password split by "|", so a bar inside the address is
    // written as &8199; there. Only after turning it back into a|b does the address match the
    // queued feed.
    Focusable* node = MakeNode(QStringLiteral("http://127.0.0.1/a&8199;b|user|pass"));
    EXPECT_EQ(Command(CMD_COM_CANCEL_FEED_UPDATE, node), 1);
    node->Release(nullptr);
    // No waiting here: a queued feed check has no worker to hear from, so it must be out when the
    // command returns.
    EXPECT_TRUE(barred->m_bCancelled);
    EXPECT_EQ(barred->m_nRefCount, 2);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(4), 1);

    EXPECT_EQ(Command(CMD_COM_CANCEL_ALL_FEED_UPDATES), 1);
    EXPECT_TRUE(other->m_bCancelled);
    EXPECT_EQ(m_pCtrl->GetIntStatistic(4), 0);
    FakeWorker* worker = WorkerOf(running);
    ASSERT_NE(worker, nullptr);
    // The running one is told to stop but stays in work until its worker reports.
    EXPECT_TRUE(worker->m_bCancel);
    worker->Finish();
    ASSERT_TRUE(WaitFor([&] { return m_pCtrl->GetIntStatistic(2) == 0; }));
    EXPECT_EQ(running->m_nRefCount, 2);
}

TEST_F(DownloadCtrlTest, DownloadWindow_PlannedStartedAndEndedThroughTheController)
{
    OleDateTime now(2026, 3, 4, 20, 0, 0);
    // The clock refers to the local, so assigning to now further down moves the controller's time.
    CommunicationCtrl::SetClock([&now] { return now; });
    const struct {
        const char* interval;
        // Seconds from now until the planned start, or -1 for none. The interval that can't be
        // read gives no plan; 22:00 seen from 20:00 gives 7200.
        long start;
    } windows[] = { { "9-17", -1 }, { "22:00:00-06:00:00", 7200 } };
    for (const auto& window : windows) {
        Preferences::SetCurrentPreferencesStringValue(Setting::ScheduleInterval, window.interval);
        EXPECT_EQ(Command(CMD_COM_CHECK_SCHEDULE), 1);
        EXPECT_EQ(m_pCtrl->GetPlannedMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START), window.start)
            << window.interval;
    }
    // At the start the end is planned for six in the morning.
    now = OleDateTime(2026, 3, 4, 22, 0, 0);
    // Called directly instead of waiting two hours for the timer.
    m_pCtrl->PerformMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START);
    EXPECT_EQ(m_pCtrl->GetPlannedMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START), -1);
    // From 22:00 to 06:00 is eight hours, 28800 seconds.
    EXPECT_EQ(m_pCtrl->GetPlannedMaintenance(DOWNLOADCTRL_ITEM_WINDOW_END), 8 * 3600);

    // At the end every download pauses and the next start is planned.
    Focusable* episode = MakeEpisode(QStringLiteral("http://127.0.0.1/night"));
    ComRequest* request = QueueEpisode(episode);
    FakeWorker* worker = WorkerOf(request);
    ASSERT_NE(worker, nullptr);
    now = OleDateTime(2026, 3, 5, 6, 0, 0);
    m_pCtrl->PerformMaintenance(DOWNLOADCTRL_ITEM_WINDOW_END);
    EXPECT_TRUE(worker->m_bPause);
    EXPECT_EQ(m_pCtrl->GetPlannedMaintenance(DOWNLOADCTRL_ITEM_WINDOW_END), -1);
    // From 06:00 to the next 22:00 is sixteen hours, 57600 seconds.
    EXPECT_EQ(m_pCtrl->GetPlannedMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START), 16 * 3600);
}

// A user platform that counts as started without loading anything.
class StartedPlatform : public LumUserResourcesCtrl {
public:
    StartedPlatform()
        : LumUserResourcesCtrl(RELATION_SETTINGS, QStringLiteral("LumvioUser"), QString())
    {
    }
    int InitiateUserPlaftform(Preferences*, int, int) override { return 1; }
};

// A post store that knows one episode.
class OnePostStore : public ResourceController {
public:
    Focusable* CheckFocusable(const QString& guid, int) override
    {
        // An unknown GUID gives null, as does an empty store.
        return m_pEpisode && m_pEpisode->GetGUID() == guid ? m_pEpisode : nullptr;
    }
    // Not owned here; the fixture's list of episodes holds the reference.
    Focusable* m_pEpisode = nullptr;
};

// The controller starts after the user platform, as at every program start, with a
// download left paused by the previous run in the activity list.
class StartUpTest : public DownloadCtrlTest, public ::testing::WithParamInterface<int> {
protected:
    void ChooseWorkers() override
    {
        DownloadCtrlTest::ChooseWorkers();
        // This hook runs before the controller starts, and the start-up delay has to be in the
        // settings by then because the controller plans from it as it starts.
        Preferences::SetCurrentPreferencesIntValue(Setting::DownloadAtStartUp, GetParam());
        m_pPlatform = new StartedPlatform;
        m_pPlatform->StartUserPlatform(0);
        // Put back so that the controller reads the fixture's settings, whatever the platform's
        // start left as the global ones.
        Preferences::SetGlobalPreferences(m_pSettings.get());
    }
    void TearDown() override
    {
        // The controller goes first, while the store and the platform still stand. The database is
        // null when the test returned early, and it is deregistered before it is freed so that the
        // registry keeps no pointer to it.
        DownloadCtrlTest::TearDown();
        if (m_pDB) {
            GlobalResourceCtrl::DeRegisterDBCtrl(m_pDB.get());
            m_pDB.reset();
        }
        m_pPlatform->CloseResourceCtrl();
    }

    StartedPlatform* m_pPlatform = nullptr;
    QTemporaryDir m_folder;
    std::unique_ptr<ABrixDB> m_pDB;
    OnePostStore m_store;
};

TEST_P(StartUpTest, PausedDownloadsResumeAfterTheStartUpDelay)
{
    // The setting is in minutes: 2 gives 120 seconds, 0 still waits 3 seconds, and a negative
    // value plans nothing.
    const long expected = GetParam() < 0 ? -1 : GetParam() == 0 ? 3 : GetParam() * 60;
    // The controller plans it on its own thread as it starts.
    EXPECT_TRUE(WaitFor(
        [&] { return m_pCtrl->GetPlannedMaintenance(DOWNLOADCTRL_ITEM_STARTUP) == expected; }));
    if (expected < 0)
        return;

    m_pDB = std::make_unique<ABrixDB>(m_folder.path(), QStringLiteral("Posts"), 10, 0);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(m_pDB.get(), &m_store), 1);
    // The escaped space is there to show that the address reaches the request unchanged.
    m_store.m_pEpisode = MakeEpisode(QStringLiteral("http://127.0.0.1/left%20over"));
    m_store.m_pEpisode->SetFocusableStatus(EPISODE_STATUS_STOPPED);
    auto* activity = new Focusable(RELATION_ACTIVITY, nullptr);
    activity->SetFullyLoaded(1);
    activity->Reserve();
    activity->SetValueInt(ACTIVITY_TYPE, ACTIVITY_TYPE_DOWNLOAD, 1);
    // The GUID and the database number together are what lead from the activity back to its
    // episode, through the store registered above.
    activity->SetValueStr(ACTIVITY_SERVEDGUID, m_store.m_pEpisode->GetGUID(), 1);
    activity->SetValueInt(ACTIVITY_SERVEDDBID, m_pDB->GetDBID(), 1);
    activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Paused"), 1);
    Command(RC_COMMAND_ADD_ACTIVITY, activity);
    activity->Release(nullptr); // the activity list holds it

    // Run directly, so the test doesn't sit out the delay.
    m_pCtrl->PerformMaintenance(DOWNLOADCTRL_ITEM_STARTUP);
    EXPECT_EQ(m_pCtrl->GetPlannedMaintenance(DOWNLOADCTRL_ITEM_STARTUP), -1);
    // Asked before the lock below is taken, since Started takes the same lock and it can't be
    // taken twice by one thread.
    ASSERT_EQ(Started(), 1);
    QMutexLocker locker(&m_lock);
    ComRequest* request = m_aWorkers.first()->Request();
    EXPECT_EQ(request->m_sURL, "http://127.0.0.1/left%20over");
    // The activity from the previous run is used again rather than a second one being made.
    EXPECT_EQ(request->m_pActivity, activity);
    EXPECT_EQ(request->m_pResponsible, m_store.m_pEpisode);
}

INSTANTIATE_TEST_SUITE_P(Delays, StartUpTest, ::testing::Values(0, 2, -1),
    [](const ::testing::TestParamInfo<int>& info) {
        // A plain -1 would put a minus sign into the name, which gtest doesn't allow; the others
        // become Setting0 and Setting2.
        return info.param < 0 ? std::string("Never") : "Setting" + std::to_string(info.param);
    });

} // namespace

// A completion for an owner whose thread has ended is not delivered: the sender is told
// so and gives the reference back, or nobody would free the request.
TEST(ComRequestDoneTest, OwnerThreadEnded_NotSentSoTheSenderReleases)
{
    OwnerThread running;
    auto* delivered = new ComRequest;
    delivered->m_pNotifyThread = &running;
    // The 1 says that the reference went with the message. The owner's thread releases the
    // request, so the test doesn't touch it afterwards.
    EXPECT_EQ(delivered->SendDownloadDone(), 1);
    ASSERT_TRUE(WaitFor([&] { return running.Completions() == 1; }));

    OwnerThread ended;
    ended.PostThreadMessage(WM_QUIT);
    // The thread must really have ended, or the completion might still be taken.
    ASSERT_TRUE(ended.WaitForThreadEnd(5000));
    auto* refused = new ComRequest;
    refused->m_pNotifyThread = &ended;
    EXPECT_EQ(refused->SendDownloadDone(), 0);
    // A cancel passes the same answer on: 0 means that the reference is still the caller's, which
    // is why the test releases it below.
    EXPECT_EQ(refused->CancelRequest(), 0);
    refused->Release();
}
