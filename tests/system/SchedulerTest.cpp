/*
 * These tests register counting controllers and records with the PeriodicUpdateManager and watch
 * when its thread calls them. The fixture starts the scheduler on top of a fresh registry and
 * closes it again before the registry goes. A test registers on its own thread, pumps events until
 * the counts or run numbers change, then removes the registration and checks the returned 1 or 0.
 * To show that a call does not come, a test waits for a second, witness controller to be called
 * instead. Controllers belong to the fixture because the scheduler thread holds bare pointers to
 * them.
 */
#include "SystemTestSupport.h"

#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/IntervalRun.h"
#include "framework/PeriodicUpdateManager.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace {

class SchedulerTest : public SystemTest {
protected:
    void SetUp() override
    {
        // The registry and the data folder have to be in place before the scheduler starts.
        SystemTest::SetUp();
        PeriodicUpdateManager::Start();
        m_pScheduler = PeriodicUpdateManager::GetCurrentScheduler();
        ASSERT_NE(m_pScheduler, nullptr);
        // The scheduler object goes once its thread has ended; its thread object with it.
        m_pThread = m_pScheduler->GetQThread();
    }

    void TearDown() override
    {
        // The scheduler goes first, since closing it still deregisters it from the registry that
        // the base deletes. The controllers are destroyed later still, with the fixture, when no
        // thread can call them.
        CloseScheduler();
        SystemTest::TearDown();
    }

    void CloseScheduler()
    {
        // A test may close the scheduler early; the null pointer then turns the call from TearDown
        // into a no-op.
        if (!m_pScheduler)
            return;
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pScheduler);
        m_pScheduler->StartClosingResourceCtrl();
        m_pScheduler->CloseResourceCtrl();
        m_pScheduler = nullptr;
        // The QPointer becomes null when the thread object is destroyed, so this waits for the
        // real end of the thread and not just for the request to close.
        EXPECT_TRUE(PumpUntil([this] { return m_pThread.isNull(); }));
    }

    // Owned here, so they outlive the schedules that hold them until the scheduler closes.
    CountingController& Controller(int id)
    {
        // The vector may move its unique_ptrs when it grows, but not the controllers they own, so
        // references handed out earlier stay valid.
        m_aControllers.push_back(std::make_unique<CountingController>(id));
        return *m_aControllers.back();
    }

    // Waits until a witness registered now has been called twice: a whole interval has
    // passed since, in which a schedule that still stood would have been called.
    bool WaitForAWholeInterval()
    {
        constexpr int WitnessKey = 9999;
        // Each witness gets an ID of its own, 900, then 901 and so on, away from the 100 to 139
        // that the run test uses.
        CountingController& witness = Controller(WitnessId + m_nWitnesses++);
        PeriodicUpdateManager::AddMaintenanceRCItem(&witness, 1, WitnessKey);
        // The first call may come soon after registering; only the stretch from the first to the
        // second call is sure to cover an interval. That is also why the limit is 20 seconds and
        // not the default 10.
        const bool passed = PumpUntil([&] { return witness.m_nCalls >= 2; }, 20000);
        // The witness is removed after a timeout too, so it does not add to later calls or run
        // counts.
        PeriodicUpdateManager::RemoveMaintenanceRCItem(&witness, WitnessKey);
        return passed;
    }

    static constexpr int WitnessId = 900;
    int m_nWitnesses = 0;
    std::vector<std::unique_ptr<CountingController>> m_aControllers;
    PeriodicUpdateManager* m_pScheduler = nullptr;
    QPointer<QThread> m_pThread;
};

TEST_F(SchedulerTest, Registration_CalledOnSchedulerThreadWithItsKey_UntilRemoved)
{
    CountingController& controller = Controller(RCID_DOWNLOADS);
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 100);
    ASSERT_TRUE(PumpUntil([&] { return controller.m_nCalls >= 2; }));
    EXPECT_EQ(controller.m_nLastKey, 100);
    // Together with the next check this shows that the call came from the scheduler's thread and
    // not from events pumped here.
    EXPECT_EQ(controller.m_pThread.load(), m_pThread.data());
    EXPECT_NE(controller.m_pThread.load(), QThread::currentThread());

    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 100), 1);
    // The count is taken after the removal has returned, because calls up to that point are
    // legitimate.
    const int calls = controller.m_nCalls;
    ASSERT_TRUE(WaitForAWholeInterval());
    EXPECT_EQ(controller.m_nCalls, calls);
    // Removal answers 1 when it took the pair out and 0 when there was nothing to take.
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 100), 0);
}

TEST_F(SchedulerTest, ControllerRemovingItselfInsideItsCall_IsNotCalledAgain)
{
    CountingController& controller = Controller(RCID_DOWNLOADS);
    // The start value of -1 is neither answer of a removal, so the check for 1 at the end also
    // proves that the callback ran.
    std::atomic<int> removed { -1 };
    controller.m_fOnCall = [&](CountingController* self, int key) {
        removed = PeriodicUpdateManager::RemoveMaintenanceRCItem(self, key);
    };
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 101);
    ASSERT_TRUE(PumpUntil([&] { return controller.m_nCalls >= 1; }));
    // PerformMaintenance raises the count before it runs the callback, so a count of 1 does not
    // yet mean that the removal is done. This wait covers that gap as well as the second call that
    // must not come.
    ASSERT_TRUE(WaitForAWholeInterval());
    EXPECT_EQ(controller.m_nCalls, 1);
    EXPECT_EQ(removed, 1);
}

TEST_F(SchedulerTest, IgnoredRegistrations_DuplicateAndNonPositiveInterval)
{
    CountingController& controller = Controller(RCID_DOWNLOADS);
    // Zero and negative intervals get keys of their own, so each refusal can be checked separately
    // by a removal that finds nothing.
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 0, 1);
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, -5, 2);
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 1), 0);
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 2), 0);

    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 3);
    // The same pair at another interval is ignored while the first stands.
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 7, 3);
    // One removal clears the pair and the next finds nothing, so the duplicate left no second
    // entry behind.
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 3), 1);
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 3), 0);
    // After removal it is accepted again.
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 3);
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 3), 1);
}

TEST_F(SchedulerTest, RemovedWhilePending_IsNeverCalled)
{
    CountingController& controller = Controller(RCID_DOWNLOADS);
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 100);
    // A controller can be withdrawn before it has a run; a record in the same state cannot, as
    // RecordStillPending_CannotBeRemoved shows.
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 100), 1);
    ASSERT_TRUE(WaitForAWholeInterval());
    EXPECT_EQ(controller.m_nCalls, 0);
}

TEST_F(SchedulerTest, FortyRegistrationsTogether_FormRunsOf31And9_CalledInRegistrationOrder)
{
    std::vector<CountingController*> controllers;
    // The callbacks append on the scheduler thread while the test reads here, so both sides take
    // this lock.
    std::mutex orderLock;
    std::vector<int> order;
    for (int i = 0; i < 40; ++i) {
        // The IDs run from 100 to 139 without a gap, so registration order can be checked as
        // "previous plus one".
        controllers.push_back(&Controller(100 + i));
        controllers.back()->m_fOnCall = [&](CountingController* self, int) {
            std::lock_guard<std::mutex> guard(orderLock);
            order.push_back(self->GetResourceControllerID());
        };
    }
    // Registering starts only when all controllers and callbacks exist. The forty calls then
    // follow closely enough to be grouped together, and no callback is set while the scheduler may
    // be using it.
    for (CountingController* controller : controllers)
        PeriodicUpdateManager::AddMaintenanceRCItem(controller, 1, 5);
    ASSERT_TRUE(PumpUntil([&] { return m_pScheduler->GetRCRunCount() == 2; }, 5000));

    auto liveCountOf = [&](int index) {
        // The run is handed out with a hold that ReleaseRun gives back, so the count is read
        // before the release. The -1 for a missing run matches neither expected size.
        RCIntervalRun* run = m_pScheduler->GetRCIntervalRun(controllers[index], 5);
        EXPECT_NE(run, nullptr);
        if (!run)
            return -1;
        const int count = run->GetLiveCount();
        run->ReleaseRun();
        return count;
    };
    EXPECT_EQ(liveCountOf(0), 31);
    // Indexes 30 and 31 are the two sides of the boundary: the 31st controller closes the first
    // run and the 32nd opens the second.
    EXPECT_EQ(liveCountOf(30), 31);
    EXPECT_EQ(liveCountOf(31), 9);
    EXPECT_EQ(liveCountOf(39), 9);

    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> guard(orderLock);
        return order.size() >= 40;
    }));
    {
        std::lock_guard<std::mutex> guard(orderLock);
        // Within the first run the controllers come in registration order.
        for (int i = 1; i < 31; ++i)
            EXPECT_EQ(order[i], order[i - 1] + 1) << "position " << i;
    }

    for (CountingController* controller : controllers)
        EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(controller, 5), 1);
    // The runs are gone as soon as the last removal returns; nothing is pumped in between.
    EXPECT_EQ(m_pScheduler->GetRCRunCount(), 0);
    // No pass may still be under way when the recorded order goes.
    CloseScheduler();
}

TEST_F(SchedulerTest, ControllerReportingClosed_IsSkippedButStaysRegistered)
{
    CountingController& controller = Controller(RCID_DOWNLOADS);
    // Set before registering, so that no call can slip in first.
    controller.m_bReportClosed = 1;
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 100);
    ASSERT_TRUE(WaitForAWholeInterval());
    EXPECT_EQ(controller.m_nCalls, 0);
    // Calls begin without a new registration, which shows that the skipped entry was kept.
    controller.m_bReportClosed = 0;
    ASSERT_TRUE(PumpUntil([&] { return controller.m_nCalls >= 1; }));
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 100), 1);
}

TEST_F(SchedulerTest, AfterClosingFlag_TimersAreRemovedAndNothingIsCalled)
{
    CountingController& controller = Controller(RCID_DOWNLOADS);
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 100);
    // The flag is raised only when the run exists, so the test covers a schedule already standing
    // and not one still pending.
    ASSERT_TRUE(PumpUntil([&] { return m_pScheduler->GetRCRunCount() == 1; }));
    GlobalResourceCtrl::SetRavlinClosing(1);
    // A witness cannot measure the time here, since its registration would be refused as well.
    QThread::msleep(1500);
    EXPECT_EQ(controller.m_nCalls, 0);
    // Registrations are refused while closing.
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(&controller, 100), 0);
    // The flag is set through a static call and not on the fixture, so it is put back before
    // TearDown closes the scheduler.
    GlobalResourceCtrl::SetRavlinClosing(0);
}

TEST_F(SchedulerTest, RecordStillPending_CannotBeRemoved)
{
    // A header hold keeps the record object while the schedule reserves and releases it.
    auto* record = new Focusable(RELATION_ACTIVITY, nullptr);
    record->ReserveHeader(RCID_ACTIVITIES);
    PeriodicUpdateManager::AddMaintenanceItem(record, 1, 7);
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceItem(record, 7), 0);
    ASSERT_TRUE(PumpUntil([&] {
        // Each poll that finds the run gets a hold and must release it; afterwards the pointer is
        // only compared with null and not followed.
        FocusableIntervalRun* run = m_pScheduler->GetFocusableIntervalRun(record, 7);
        if (run)
            run->ReleaseRun();
        return run != nullptr;
    }));
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceItem(record, 7), 1);
    // The scheduler lets go of the record first, so the header hold released next is the last use
    // of it.
    CloseScheduler();
    EXPECT_EQ(record->ReleaseHeader(RCID_ACTIVITIES), 1);
}

TEST(ThreadTimers, WithoutValidRegistry_AddTimerCreatesNothing)
{
    // The pointer is fetched before the invalidation, so that the registry can still be deleted at
    // the end. This test has no fixture to do that for it.
    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::InvalidateGlobalResources();
    class Idle : public ControllerThread {
        void OnThreadMessage(unsigned, WPARAM, LPARAM, std::unique_ptr<MessageRecord>) override { }
    } thread;
    EXPECT_EQ(PeriodicUpdateManager::AddTimer(100, &thread), 0u);
    delete registry;
}

} // namespace

TEST_F(SchedulerTest, MasterTick_RunsOnlyWhileRegistrationsWait)
{
    // A scheduler with nothing to schedule must not wake its thread at all.
    ASSERT_TRUE(PumpUntil([&] { return !m_pScheduler->IsMasterTickRunning(); }, 1000));
    // A second look after a pause tells a stopped tick from one caught between two states.
    QThread::msleep(300);
    EXPECT_FALSE(m_pScheduler->IsMasterTickRunning());

    CountingController& controller = Controller(RCID_DOWNLOADS);
    PeriodicUpdateManager::AddMaintenanceRCItem(&controller, 1, 100);
    // No pumping here: the tick must already count as running when the registering call returns.
    EXPECT_TRUE(m_pScheduler->IsMasterTickRunning());
    ASSERT_TRUE(PumpUntil([&] { return m_pScheduler->GetRCRunCount() == 1; }));
    // Once the registration has its run, the tick has nothing left and stops; the run's
    // own timer goes on calling.
    ASSERT_TRUE(PumpUntil([&] { return !m_pScheduler->IsMasterTickRunning(); }, 1000));
    ASSERT_TRUE(PumpUntil([&] { return controller.m_nCalls >= 1; }, 5000));

    // A later registration wakes it again.
    CountingController& later = Controller(RCID_DOWNLOADS + 1);
    PeriodicUpdateManager::AddMaintenanceRCItem(&later, 1, 101);
    ASSERT_TRUE(PumpUntil([&] { return later.m_nCalls >= 1; }, 5000));
    // The later controller got a run of its own instead of joining the one already standing.
    EXPECT_EQ(m_pScheduler->GetRCRunCount(), 2);
}
