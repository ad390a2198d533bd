#pragma once

#include "LumvioBaseExport.h"
#include "framework/ResourceController.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>

class Focusable;
class FocusableIntervalRun;
class IntervalRun;
class RCIntervalRun;

// The maintenance scheduler, controller 8: a thread of its own that calls a
// controller's (or record's) PerformMaintenance with a key once per interval until the
// registration is removed. Registrations made together with one interval share one run
// and one timer, at most 31 targets a run.
//
// It also keeps the pattern for timers of threads without a window: AddTimer makes a
// periodic timer of the owning thread, registered in one process-wide map from timer id
// to owner; a tick whose id has no owner any more is ignored.
class LUMVIOBASE_EXPORT PeriodicUpdateManager : public ControllerThread, public ResourceController {
public:
    ~PeriodicUpdateManager() override;

    // Starts the scheduler thread once; a failure is shown to the user.
    static void Start();
    // The running scheduler; null before Start and from the first step of closing on.
    static PeriodicUpdateManager* GetCurrentScheduler();

    static void AddMaintenanceRCItem(ResourceController* controller, long seconds, int key);
    static int RemoveMaintenanceRCItem(ResourceController* controller, int key);
    static void AddMaintenanceItem(Focusable* record, long seconds, int key);
    static int RemoveMaintenanceItem(Focusable* record, int key);

    // Referenced for the caller (ReleaseRun when done), or null.
    RCIntervalRun* GetRCIntervalRun(ResourceController* controller, int key);
    FocusableIntervalRun* GetFocusableIntervalRun(Focusable* record, int key);
    // With the schedule lock held.
    int RemoveRCIntervalRun(ResourceController* controller, int key);
    int RemoveFocusableIntervalRun(Focusable* record, FocusableIntervalRun* run, int key);

    // 0 without creating anything while the registry is not valid.
    static unsigned AddTimer(unsigned milliseconds, ControllerThread* owner);
    // Nonzero when an owner entry was removed.
    static int RemoveTimer(unsigned id);
    // The owning thread of a live timer, or null.
    static ControllerThread* GetTimerOwner(unsigned id);

    void CloseResourceCtrl() override;
    void StartClosingResourceCtrl() override;

    // Live schedules, for callers that watch the scheduler.
    int GetRCRunCount();
    // Whether the tick that turns pending registrations into runs is set; it is only
    // while something waits, so that a scheduler with nothing to do sleeps.
    bool IsMasterTickRunning();

protected:
    bool InitInstance() override;
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void OnTimer(unsigned id, long tickTime);

private:
    PeriodicUpdateManager();

    void MasterTick();
    // With the schedule lock held: sets the master tick when it is not.
    void WakeMasterTick();
    void ScheduleRecords();
    void ScheduleControllers();
    // Takes the run out of the timer table and the run lists and lets go of it.
    void RetireRun(IntervalRun* run);
    static int RegistrationCode(ResourceController* controller, int key);

    using PendingControllers = QList<QPair<ResourceController*, int>>;
    using PendingRecords = QList<QPair<Focusable*, int>>;

    QMap<long, PendingControllers> m_mPendingControllers;
    QMap<long, PendingRecords> m_mPendingRecords;
    QList<FocusableIntervalRun*> m_aRecordRuns;
    QList<RCIntervalRun*> m_aControllerRuns;
    QHash<Focusable*, QList<FocusableIntervalRun*>> m_mRunsByRecord;
    QHash<ResourceController*, QList<RCIntervalRun*>> m_mRunsByController;
    // Registration code (controller id x 1000 + key) -> its run; null while pending.
    QHash<int, RCIntervalRun*> m_mRegistrations;
    QHash<unsigned, IntervalRun*> m_mTimerRuns;
    RecursiveLock m_csScheduleLock;
    RecursiveLock m_csRunLock;
    unsigned m_nMasterTimerID = 0;
};
