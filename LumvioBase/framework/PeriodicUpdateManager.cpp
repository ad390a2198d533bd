/*
 * Runs periodic work for records and controllers on a thread of its own. A registration reserves
 * its target, puts it in a pending list under its interval in seconds and wakes the master tick;
 * the tick moves pending targets into interval runs, each with its own timer, and OnTimer then
 * executes the run whose timer fired. m_csScheduleLock guards the pending lists, the runs and
 * their indexes, while m_csRunLock is held as long as a run executes. Where both are taken,
 * m_csRunLock comes first. The static methods do nothing once the current scheduler pointer is
 * null.
 */
#include "framework/PeriodicUpdateManager.h"

#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IntervalRun.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

// Null before Start has succeeded and again from the start of closing; the registration methods
// then return without effect.
std::atomic<PeriodicUpdateManager*> g_pCurrentScheduler { nullptr };

// The process-wide map from timer id to the thread that owns the timer.
struct ThreadTimers {
    std::mutex lock;
    QHash<unsigned, ControllerThread*> owners;
    // Starts at 1 because 0 stands for no timer, as in AddTimer's result and m_nMasterTimerID.
    unsigned nextID = 1;
};

ThreadTimers& Timers()
{
    static ThreadTimers timers;
    return timers;
}

} // namespace

PeriodicUpdateManager::PeriodicUpdateManager() = default;

// Ends the message loop and waits for the thread, so that the members the loop uses live until it
// has stopped. It must therefore run on another thread than the scheduler's own.
PeriodicUpdateManager::~PeriodicUpdateManager()
{
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
}

void PeriodicUpdateManager::Start()
{
    if (g_pCurrentScheduler.load())
        return;
    auto* scheduler = new PeriodicUpdateManager;
    scheduler->SetResourceControllerID(RCID_SCHEDULER);
    scheduler->SetThreadResource(scheduler);
    // The pointer is published only after the thread has started, so a scheduler deleted here was
    // never visible to callers.
    if (!scheduler->StartThread()) {
        delete scheduler;
        LumMessageBox(QStringLiteral("Couldn't start Lumvio Update Controller!"),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The thread cannot free the object it runs on: once its loop has ended, the
    // application thread does.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(
            scheduler->GetQThread(), &QThread::finished, app, [scheduler] { delete scheduler; },
            Qt::QueuedConnection);
    }
    g_pCurrentScheduler = scheduler;
    GlobalResourceCtrl::RegisterResourceCtrl(scheduler);
}

PeriodicUpdateManager* PeriodicUpdateManager::GetCurrentScheduler()
{
    return g_pCurrentScheduler.load();
}

bool PeriodicUpdateManager::InitInstance()
{
    // Registrations made before the thread ran wait for the tick too.
    RecursiveLockGuard guard(m_csScheduleLock);
    if (!m_mPendingRecords.isEmpty() || !m_mPendingControllers.isEmpty())
        WakeMasterTick();
    return true;
}

// Called with m_csScheduleLock held, which keeps two registrations from starting two ticks. If
// AddTimer gives 0, the member stays 0 and the next registration tries again.
void PeriodicUpdateManager::WakeMasterTick()
{
    if (!m_nMasterTimerID)
        m_nMasterTimerID = AddTimer(SCHEDULER_MASTER_TICK_MS, this);
}

bool PeriodicUpdateManager::IsMasterTickRunning()
{
    RecursiveLockGuard guard(m_csScheduleLock);
    return m_nMasterTimerID != 0;
}

void PeriodicUpdateManager::OnThreadMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord>)
{
    if (message != WM_TIMER)
        return;
    const auto id = static_cast<unsigned>(wParam);
    // A tick of a timer removed meanwhile has no owner any more.
    if (GetTimerOwner(id) != this)
        return;
    OnTimer(id, static_cast<long>(lParam));
}

// Serves both kinds of timer: the master tick, which only schedules, and the timers of the runs.
// During closing, a timer that still fires is removed instead of served.
void PeriodicUpdateManager::OnTimer(unsigned id, long)
{
    if (GlobalResourceCtrl::IsRavlinClosing()) {
        RemoveTimer(id);
        RecursiveLockGuard guard(m_csScheduleLock);
        if (id == m_nMasterTimerID)
            m_nMasterTimerID = 0;
        return;
    }
    if (id == m_nMasterTimerID) {
        RecursiveLockGuard guard(m_csScheduleLock);
        MasterTick();
        return;
    }
    RecursiveLockGuard runGuard(m_csRunLock);
    // Asked again because waiting for m_csRunLock can take as long as another run, and closing may
    // have begun meanwhile.
    if (GlobalResourceCtrl::IsRavlinClosing())
        return;
    IntervalRun* run = nullptr;
    {
        RecursiveLockGuard guard(m_csScheduleLock);
        run = m_mTimerRuns.value(id);
        // The run may have been retired after its tick was queued; its timer then has nothing left
        // to do.
        if (!run) {
            RemoveTimer(id);
            return;
        }
        // Taken under the schedule lock, this reference keeps the run alive if it is retired while
        // it executes. The lock is then let go, so that other threads can register and remove
        // targets during a long run.
        run->AddReference();
    }
    run->Run();
    RecursiveLockGuard guard(m_csScheduleLock);
    run->ReleaseRun();
}

// The caller holds m_csScheduleLock. Each tick makes at most one run per interval from each
// pending map. If SCHEDULER_TARGETS_PER_RUN were 10, 25 controllers waiting for the same interval
// would go out as 10, 10 and 5 over three ticks, and the third would stop the timer.
void PeriodicUpdateManager::MasterTick()
{
    ScheduleRecords();
    ScheduleControllers();
    // Nothing left waiting: the tick stops until the next registration, so that an idle
    // program is not woken ten times a second for nothing.
    if (m_mPendingRecords.isEmpty() && m_mPendingControllers.isEmpty()) {
        RemoveTimer(m_nMasterTimerID);
        m_nMasterTimerID = 0;
    }
}

// Splits the waiting records into runs of limited size. A run gets two references, one for the run
// list and one for the timer table, which RetireRun and CloseResourceCtrl give back.
void PeriodicUpdateManager::ScheduleRecords()
{
    for (auto it = m_mPendingRecords.begin(); it != m_mPendingRecords.end();) {
        PendingRecords& pending = it.value();
        auto* run = new FocusableIntervalRun;
        run->AddReference();
        m_aRecordRuns.append(run);
        int moved = 0;
        while (!pending.isEmpty() && moved < SCHEDULER_TARGETS_PER_RUN) {
            const auto [record, key] = pending.takeFirst();
            if (!record)
                continue;
            int ended = 0;
            // Gives back the reservation made at registration. If that was the last one, the
            // record has ended and must not be touched again, so it is neither entered nor
            // counted.
            record->Release(&ended);
            if (ended)
                continue;
            run->AddEntry(record, key);
            m_mRunsByRecord[record].append(run);
            ++moved;
        }
        // The interval is read before the iterator moves on, since erasing an emptied entry
        // invalidates its key. AddTimer takes milliseconds, so 60 seconds become 60000.
        const long seconds = it.key();
        it = pending.isEmpty() ? m_mPendingRecords.erase(it) : std::next(it);
        run->m_nTimerID = AddTimer(static_cast<unsigned>(seconds * 1000), this);
        run->AddReference();
        m_mTimerRuns.insert(run->m_nTimerID, run);
    }
}

// Works like ScheduleRecords and also keeps m_mRegistrations in step: a controller that moves into
// a run has its null value replaced by that run.
void PeriodicUpdateManager::ScheduleControllers()
{
    for (auto it = m_mPendingControllers.begin(); it != m_mPendingControllers.end();) {
        PendingControllers& pending = it.value();
        auto* run = new RCIntervalRun;
        run->AddReference();
        m_aControllerRuns.append(run);
        int moved = 0;
        while (!pending.isEmpty() && moved < SCHEDULER_TARGETS_PER_RUN) {
            const auto [controller, key] = pending.takeFirst();
            if (!controller)
                continue;
            // Computed before Release, because the controller's id can no longer be read if
            // Release ends it.
            const int code = RegistrationCode(controller, key);
            if (controller->Release()) {
                m_mRegistrations.remove(code);
                continue;
            }
            run->AddEntry(controller, key);
            m_mRunsByController[controller].append(run);
            m_mRegistrations.insert(code, run);
            ++moved;
        }
        const long seconds = it.key();
        it = pending.isEmpty() ? m_mPendingControllers.erase(it) : std::next(it);
        run->m_nTimerID = AddTimer(static_cast<unsigned>(seconds * 1000), this);
        run->AddReference();
        m_mTimerRuns.insert(run->m_nTimerID, run);
    }
}

// Packs controller id and key into one number, which is unique only while keys stay from 0 to
// below SCHEDULER_KEY_BOUND. With a bound of 100, controller 13 and key 4 give 1304, but key 104
// would give 1404, the code of controller 14 with key 4.
int PeriodicUpdateManager::RegistrationCode(ResourceController* controller, int key)
{
    return controller->GetResourceControllerID() * SCHEDULER_KEY_BOUND + key;
}

void PeriodicUpdateManager::AddMaintenanceRCItem(
    ResourceController* controller, long seconds, int key)
{
    PeriodicUpdateManager* self = g_pCurrentScheduler.load();
    if (!self || !controller || seconds <= 0 || GlobalResourceCtrl::IsRavlinClosing())
        return;
    RecursiveLockGuard guard(self->m_csScheduleLock);
    const int code = RegistrationCode(controller, key);
    // The code does not contain the interval, so registering the same controller and key again
    // with other seconds changes nothing until the first registration is removed.
    if (self->m_mRegistrations.contains(code))
        return;
    // A null value marks a registration that is still pending; ScheduleControllers puts the run in
    // its place.
    self->m_mRegistrations.insert(code, nullptr);
    controller->Reserve();
    self->m_mPendingControllers[seconds].append({ controller, key });
    self->WakeMasterTick();
}

// Looks first among the runs, then in the pending lists. Answers 1 when a registration was removed
// and 0 when there was none, or when the program is closing.
int PeriodicUpdateManager::RemoveMaintenanceRCItem(ResourceController* controller, int key)
{
    PeriodicUpdateManager* self = g_pCurrentScheduler.load();
    if (!self || !controller || GlobalResourceCtrl::IsRavlinClosing())
        return 0;
    RecursiveLockGuard guard(self->m_csScheduleLock);
    if (self->RemoveRCIntervalRun(controller, key))
        return 1;
    const int code = RegistrationCode(controller, key);
    const auto found = self->m_mRegistrations.constFind(code);
    if (found == self->m_mRegistrations.constEnd() || found.value())
        return 0;
    // The interval is not known from the code, so the lists of all intervals are searched.
    for (auto it = self->m_mPendingControllers.begin(); it != self->m_mPendingControllers.end();
         ++it) {
        PendingControllers& pending = it.value();
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (pending[i].first != controller || pending[i].second != key)
                continue;
            pending.removeAt(i);
            // Erasing invalidates both the iterator and the reference to the list; the method
            // returns without using either again.
            if (pending.isEmpty())
                self->m_mPendingControllers.erase(it);
            controller->Release();
            self->m_mRegistrations.remove(code);
            return 1;
        }
    }
    return 0;
}

// The caller holds m_csScheduleLock. Answers 0 for a registration that is unknown or still
// pending, as both give a null run here. A run without live entries is retired, so that its timer
// does not go on firing for nothing.
int PeriodicUpdateManager::RemoveRCIntervalRun(ResourceController* controller, int key)
{
    const int code = RegistrationCode(controller, key);
    RCIntervalRun* run = m_mRegistrations.value(code);
    if (!run)
        return 0;
    run->RemoveEntry(controller, key);
    if (run->GetLiveCount() == 0) {
        auto runs = m_mRunsByController.find(controller);
        if (runs != m_mRunsByController.end()) {
            runs.value().removeOne(run);
            if (runs.value().isEmpty())
                m_mRunsByController.erase(runs);
        }
        RetireRun(run);
    }
    m_mRegistrations.remove(code);
    return 1;
}

// The run comes back with an added reference, taken under the lock; the caller has to give it back
// with ReleaseRun.
RCIntervalRun* PeriodicUpdateManager::GetRCIntervalRun(ResourceController* controller, int key)
{
    RecursiveLockGuard guard(m_csScheduleLock);
    for (RCIntervalRun* run : m_mRunsByController.value(controller)) {
        if (run->ContainsEntry(controller, key)) {
            run->AddReference();
            return run;
        }
    }
    return nullptr;
}

void PeriodicUpdateManager::AddMaintenanceItem(Focusable* record, long seconds, int key)
{
    PeriodicUpdateManager* self = g_pCurrentScheduler.load();
    if (!self || !record || GlobalResourceCtrl::IsRavlinClosing())
        return;
    RecursiveLockGuard guard(self->m_csScheduleLock);
    record->Reserve();
    self->m_mPendingRecords[seconds].append({ record, key });
    self->WakeMasterTick();
}

int PeriodicUpdateManager::RemoveMaintenanceItem(Focusable* record, int key)
{
    PeriodicUpdateManager* self = g_pCurrentScheduler.load();
    if (!self || !record || GlobalResourceCtrl::IsRavlinClosing())
        return 0;
    RecursiveLockGuard guard(self->m_csScheduleLock);
    FocusableIntervalRun* run = self->GetFocusableIntervalRun(record, key);
    if (!run)
        return 0;
    run->RemoveEntry(record, key);
    if (run->GetLiveCount() == 0)
        self->RemoveFocusableIntervalRun(record, run, key);
    // Gives back the reference from GetFocusableIntervalRun. It comes last because it keeps the
    // run valid even after RetireRun has dropped the other two.
    run->ReleaseRun();
    return 1;
}

FocusableIntervalRun* PeriodicUpdateManager::GetFocusableIntervalRun(Focusable* record, int key)
{
    RecursiveLockGuard guard(m_csScheduleLock);
    for (FocusableIntervalRun* run : m_mRunsByRecord.value(record)) {
        if (run->ContainsEntry(record, key)) {
            run->AddReference();
            return run;
        }
    }
    return nullptr;
}

int PeriodicUpdateManager::RemoveFocusableIntervalRun(
    Focusable* record, FocusableIntervalRun* run, int)
{
    auto runs = m_mRunsByRecord.find(record);
    if (runs != m_mRunsByRecord.end()) {
        runs.value().removeOne(run);
        if (runs.value().isEmpty())
            m_mRunsByRecord.erase(runs);
    }
    RetireRun(run);
    return 0;
}

// The caller holds the schedule lock and takes the run out of its per-target index. The run is in
// one of the two lists, but through the base pointer both are searched. The releases come last, as
// nothing may touch the run after them: an idle run falls from two references to none, one being
// executed from three to the one that OnTimer gives back.
void PeriodicUpdateManager::RetireRun(IntervalRun* run)
{
    RemoveTimer(run->m_nTimerID);
    m_mTimerRuns.remove(run->m_nTimerID);
    m_aControllerRuns.removeIf([run](RCIntervalRun* each) { return each == run; });
    m_aRecordRuns.removeIf([run](FocusableIntervalRun* each) { return each == run; });
    // Run list and timer table; a tick that runs it now keeps it alive until it ends.
    run->ReleaseRun();
    run->ReleaseRun();
}

int PeriodicUpdateManager::GetRCRunCount()
{
    RecursiveLockGuard guard(m_csScheduleLock);
    return static_cast<int>(m_aControllerRuns.size());
}

unsigned PeriodicUpdateManager::AddTimer(unsigned milliseconds, ControllerThread* owner)
{
    if (!owner || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    unsigned id = 0;
    {
        ThreadTimers& timers = Timers();
        std::lock_guard<std::mutex> guard(timers.lock);
        // Skips 0 and ids still in use, which matters once the counter wraps: after 4294967295
        // comes 0, which is refused, then 1 if it is free.
        do {
            id = timers.nextID++;
        } while (id == 0 || timers.owners.contains(id));
        timers.owners.insert(id, owner);
    }
    // Set only after the owner is in the map, since OnThreadMessage drops a tick whose timer has
    // no owner yet.
    owner->SetThreadTimer(id, milliseconds);
    return id;
}

int PeriodicUpdateManager::RemoveTimer(unsigned id)
{
    ControllerThread* owner = nullptr;
    {
        ThreadTimers& timers = Timers();
        std::lock_guard<std::mutex> guard(timers.lock);
        // Taking the entry out under the lock lets only one of two concurrent callers stop the
        // timer; the other gets 0. A tick already queued then finds no owner and is ignored.
        owner = timers.owners.take(id);
    }
    if (!owner)
        return 0;
    owner->KillThreadTimer(id);
    return 1;
}

ControllerThread* PeriodicUpdateManager::GetTimerOwner(unsigned id)
{
    ThreadTimers& timers = Timers();
    std::lock_guard<std::mutex> guard(timers.lock);
    return timers.owners.value(id);
}

void PeriodicUpdateManager::StartClosingResourceCtrl()
{
    ResourceController::StartClosingResourceCtrl();
    g_pCurrentScheduler = nullptr;
    // The ids are collected first and removed after the lock is released, because RemoveTimer
    // locks the same non-recursive mutex and changes the map being walked.
    QList<unsigned> own;
    {
        ThreadTimers& timers = Timers();
        std::lock_guard<std::mutex> guard(timers.lock);
        for (auto it = timers.owners.cbegin(); it != timers.owners.cend(); ++it) {
            if (it.value() == this)
                own.append(it.key());
        }
    }
    for (unsigned id : own)
        RemoveTimer(id);
}

void PeriodicUpdateManager::CloseResourceCtrl()
{
    g_pCurrentScheduler = nullptr;
    ResourceController::CloseResourceCtrl();
    {
        // Waits for a run in progress to finish. The locks are taken in the same order as in
        // OnTimer, so the two cannot block each other.
        RecursiveLockGuard runGuard(m_csRunLock);
        RecursiveLockGuard guard(m_csScheduleLock);
        for (const PendingControllers& pending : std::as_const(m_mPendingControllers)) {
            for (const auto& [controller, key] : pending) {
                if (controller)
                    controller->Release();
            }
        }
        m_mPendingControllers.clear();
        // Pending records hold a reservation too; it goes with the schedule.
        for (const PendingRecords& pending : std::as_const(m_mPendingRecords)) {
            for (const auto& [record, key] : pending) {
                if (record)
                    record->Release(nullptr);
            }
        }
        m_mPendingRecords.clear();
        for (auto it = m_mTimerRuns.cbegin(); it != m_mTimerRuns.cend(); ++it)
            RemoveTimer(it.key());
        m_mTimerRuns.clear();
        const QList<RCIntervalRun*> controllerRuns = std::exchange(m_aControllerRuns, {});
        for (RCIntervalRun* run : controllerRuns) {
            // One release for the run list and one for the timer table, as in RetireRun.
            run->ReleaseRun();
            run->ReleaseRun();
        }
        const QList<FocusableIntervalRun*> recordRuns = std::exchange(m_aRecordRuns, {});
        for (FocusableIntervalRun* run : recordRuns) {
            run->ReleaseRun();
            run->ReleaseRun();
        }
        m_mRunsByController.clear();
        m_mRunsByRecord.clear();
        m_mRegistrations.clear();
    }
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    // Stands outside the block above, so that both guards have unlocked before the object can end.
    Release();
}
