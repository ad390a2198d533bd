#pragma once

#include "LumvioBaseExport.h"
#include "framework/ResourceController.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"
#include "platform/OleDateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class ComRequest;
class DownloadThread;
class Focusable;

// What the download controller asks of one HTTP worker. The real one drives a
// DownloadThread; tests plug in their own through CommunicationCtrl::SetWorkerFactory.
// A worker reports the end of every transfer by posting WM_DOWNLOAD_FINISHED to the
// controller's thread with wParam = Key() and lParam = the request.
class LUMVIOBASE_EXPORT DownloadWorker {
public:
    virtual ~DownloadWorker() = default;
    virtual quintptr Key() const { return quintptr(this); }
    // The worker thread behind it, stored in the request; null for stand-ins.
    virtual DownloadThread* GetThread() { return nullptr; }
    // Starts its thread; false when that is not possible.
    virtual bool Launch() = 0;
    // Stores the request and reserves it.
    virtual void Assign(ComRequest* request) = 0;
    // Posts WM_START_DOWNLOAD to its thread.
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Cancel() = 0;
    // Ends the worker's thread; a transfer in work ends without telling its owner.
    virtual void Stop() = 0;
    virtual void Reset() = 0;
    virtual void RestartRateWindow() { }

    // The feed watchdog's view of the worker.
    virtual int DecrementWatchdog() = 0;
    virtual void AddWatchdog(int seconds) = 0;
    virtual int IsConnecting() = 0;
    virtual int GetConnectAttemptsLeft() = 0;
    virtual void TimeOutConnection() = 0;

    // Results of the last transfer.
    virtual int IsRetrySoon() = 0;
    virtual int IsRetryLater() = 0;
};

// The scheduler of the download engine, controller 3: a thread of its own that queues
// every HTTP request of the system, starts it on an idle worker within the limits on
// simultaneous downloads and feed updates, watches hung feed updates, retries failed
// episode downloads on timers, keeps the activity records' places and texts, and runs
// the download commands, the free-space freeze and the daily download window.
class LUMVIOBASE_EXPORT CommunicationCtrl : public ControllerThread, public ResourceController {
public:
    using WorkerFactory = std::function<std::unique_ptr<DownloadWorker>(ControllerThread*)>;
    using Clock = std::function<OleDateTime()>;
    // Free megabytes on the mount of a path, -1 when unknown.
    using FreeSpaceProvider = std::function<int(const QString& path)>;

    ~CommunicationCtrl() override;

    // Starts the controller thread once; a failure is shown to the user.
    static void Start();
    static CommunicationCtrl* GetInstance();

    // Tests: where workers come from (null restores the real worker), the current time,
    // and a factor on every timer interval.
    static void SetWorkerFactory(WorkerFactory factory);
    static void SetClock(Clock clock);
    static void SetTimerScale(double scale);
    // Tests: where free space is measured (null restores the real measure).
    static void SetFreeSpaceProvider(FreeSpaceProvider provider);
    // A freeze for space, made by the controller or by the frame's watchdog, is watched by
    // the running controller's tick until the space is back.
    static void WatchFreeze();

    // The running controller, held while it is called from a thread other than its own:
    // logoff closes the controller and frees it once its thread has ended, which another
    // thread's call may otherwise outlive. Null once the controller has closed; the
    // controller is freed when the last hold on it ends, so no one waits for another.
    class LUMVIOBASE_EXPORT Use {
    public:
        Use();
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        CommunicationCtrl* Get() const { return m_pController; }
        CommunicationCtrl* operator->() const { return m_pController; }
        explicit operator bool() const { return m_pController != nullptr; }

    private:
        CommunicationCtrl* m_pController;
    };
    // Tests: called by a closing QueueBatch between taking its hold and handing over.
    static void SetBatchHandOverHook(std::function<void()> hook);

    // While one is open on a thread, the requests that thread queues (command 29676) are
    // kept and handed over when the outermost one closes, in one hold of the lock, so that
    // a refresh of many channels does not keep the workers waiting for it in turns.
    class LUMVIOBASE_EXPORT QueueBatch {
    public:
        QueueBatch();
        ~QueueBatch();
        QueueBatch(const QueueBatch&) = delete;
        QueueBatch& operator=(const QueueBatch&) = delete;
    };

    // The folder of partial downloads: setting 338, or the base download folder's
    // "Incomplete Downloads". Everything that reads or writes partial files uses it.
    static QString IncompleteFolder();
    // The path whose mount's free space is checked for setting 333 (drive) with the base
    // download folder.
    static QString FreeSpaceCheckPath(const QString& drive, const QString& downloadBase);
    // That path for the current settings.
    static QString FreeSpacePath();
    // Free megabytes on the mount of a path, -1 when unknown (or what the test set).
    static int FreeSpaceInMB(const QString& path);
    // The data folder's mount must keep more than this free, or downloads freeze.
    static constexpr int DataSpaceMinimumMB = 10;
    // False when the data folder's mount has DataSpaceMinimumMB or less free.
    static bool IsDataSpaceEnough();
    // The warnings of a freeze: the threshold of setting 332 reached on the checked
    // drive, and the data folder's mount down to its minimum.
    static QString NoSpaceMessage(const QString& drive);
    static QString NoDataSpaceMessage(const QString& drive);

    // Takes a request (command 29676), or keeps it in the thread's open QueueBatch; a
    // request turned away comes back through its completion.
    int QueueRequest(ComRequest* request);
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    void CloseResourceCtrl() override;
    void PerformMaintenance(int key) override;
    int GetIntStatistic(int key) override;

    int CheckDownloadQueue(int force);
    int CheckSynchQueue();
    void UpdateConnections();
    void PauseAllDownloads();
    int IsRequestQueuedFirst(Focusable* activity);
    int IsRequestQueuedLast(Focusable* activity);
    int IsRequestInQueue(Focusable* activity);

    void CheckDownloadSchedule();
    void StartScheduledDownload();
    void EndScheduledDownload();
    void StartResumedDownloads();
    // The daily window of ScheduleInterval; false when it does not read as two times.
    static bool GetScheduleIntervalDate(const QString& interval, const OleDateTime& now,
        OleDateTime& start, OleDateTime& end, int sameDay);

    // Tests: the seconds a maintenance item was last planned for, -1 when none is planned;
    // the interval of a request's pending retry timer in ms, 0 when none; the queue.
    long GetPlannedMaintenance(int key);
    unsigned GetRetryTimerInterval(ComRequest* request);
    // The one-second tick rests: nothing to watch or dispatch.
    bool IsTickResting();
    QList<ComRequest*> GetQueuedDownloads();

protected:
    bool InitInstance() override;
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void ExitInstance() override;

private:
    CommunicationCtrl();

    unsigned AddTimer(unsigned elapse);
    int RemoveTimer(unsigned id);
    void OnTimer(unsigned id);
    void OnTick();
    void OnRetryTimer(unsigned id);
    void OnDownloadFinished(DownloadWorker* worker, ComRequest* request);
    // Under the lock: the worker and the request let go of each other and of the request's
    // address, which is answered.
    QString DetachWorker(DownloadWorker* worker, ComRequest* request);
    // Under the lock: the address is no longer in work on the worker.
    void FreeAddress(DownloadWorker* worker, const QString& address);
    // A feed update's plain end, reported on its worker's thread: the worker takes the
    // next feed update at once. False when the report needs the controller's thread.
    bool FinishOnWorker(DownloadWorker* worker, ComRequest* request);
    // Starts what the feed limits allow, on own first (null: idle or new workers). With
    // own, no other worker is taken: a further start is left to the controller's thread.
    int StartSynchs(DownloadWorker* own);
    qsizetype NextSynchToStart(int perHost) const;
    static QString HostOf(const QString& address);
    void EndCancelled(DownloadWorker* worker, ComRequest* request);
    void EndCancelAfterPause(ComRequest* request, const QString& partial);
    static QString PartialFileOf(ComRequest* request);

    void AddIntoQueuedDownloads(ComRequest* request);
    void AddIntoActiveDownloads(ComRequest* request);
    void AddIntoPausedDownloads(ComRequest* request, int append);
    int RemoveActiveRequest(ComRequest* request, int keep);
    void UpdateQueueIndexValues(int list);
    void DecrementActiveDownloads();
    void UpdateSpeedShare();
    DownloadWorker* GetDownloadThreadFromStack();
    void PutDownloadThreadToStack(DownloadWorker* worker);
    void StartOnWorker(ComRequest* request, DownloadWorker* worker);
    void PauseWorker(DownloadWorker* worker);
    void CancelWorker(DownloadWorker* worker, ComRequest* request);
    bool CancelRunning(DownloadWorker* worker, ComRequest* request, int giveUp);
    void StartRetryTimer(ComRequest* request);
    void DropRetryTimer(ComRequest* request);
    DownloadWorker* WorkerOf(ComRequest* request) const;
    // Notifies the owner; without one, gives back the reference the message would carry.
    static void NotifyOrRelease(ComRequest* request, bool cancel);
    void GiveUpWorker(DownloadWorker* worker, ComRequest* request);

    // The requests in their order, under one hold of the lock; the number taken.
    int QueueRequests(const QList<ComRequest*>& requests);
    QList<Focusable*> EpisodesOf(PANELVIEWMESSAGE* message);
    void PauseEpisodes(const QList<Focusable*>& episodes);
    void CancelEpisodes(const QList<Focusable*>& episodes, int giveUp);
    void CancelByAddress(const QString& address, int command, int param);
    void ResumeEpisodes(const QList<Focusable*>& episodes);
    void ReplaceFocusable(PANELVIEWMESSAGE* message);
    void CancelFeedUpdate(Focusable* node);
    void CancelAllFeedUpdates();
    void UpdateTempFolders();
    void MoveQueued(Focusable* activity, int up);
    void CheckFreeSpace();
    static bool IsSpaceEnough();

    static void ThawIfSpaceIsBack();
    void PlanMaintenance(int key, double seconds);
    void UnplanMaintenance(int key);
    ComRequest* FindRetryWaiting(const QString& address) const;
    // The enclosure address as stored: what is requested, and what the engine's maps and
    // commands match, byte for byte. Decoding would make a signed address with "+" or
    // "%2F" another address, and two addresses that differ only in escapes one.
    static QString EpisodeAddress(Focusable* episode);
    static OleDateTime Now();

    QList<ComRequest*> m_aQueuedDownloads;
    QList<ComRequest*> m_aSynchQueue;
    QList<ComRequest*> m_aActiveDownloads;
    QList<ComRequest*> m_aActiveSynchs;
    QList<ComRequest*> m_aPausedDownloads;
    int m_nActiveDownloads = 0;
    int m_nActiveSynchs = 0;
    int m_nQueuedDownloads = 0;
    int m_nQueuedSynchs = 0;
    unsigned m_nTickTimer = 0;
    // The tick rests while it has nothing to watch or dispatch (set and read under
    // m_csLock); queued work and a freeze wake it.
    bool m_bTickResting = false;
    void RestTickWhenIdle();
    void WakeTick();
    int m_bHoldDispatch = 0;
    // Set once the thread's loop has ended: workers hand their reports to no one.
    bool m_bWorkersEnding = false;
    // Set under m_csLock when the controller closes: it takes no request after that.
    bool m_bClosed = false;
    // Under the use lock: the holds on this controller, and whether its thread has ended
    // so that the last hold frees it.
    int m_nUses = 0;
    bool m_bRetired = false;
    static void Retire(CommunicationCtrl* controller);
    static void RunBatchHandOverHook();
    // Tells the owners of requests no longer taken that nothing came of them.
    static void TurnAway(const QList<ComRequest*>& requests);
    QList<DownloadWorker*> m_aIdleThreads;
    QHash<DownloadWorker*, QString> m_mThread2URL;
    QHash<QString, DownloadWorker*> m_mURL2Thread;
    QHash<QString, ComRequest*> m_mURL2Request;
    QHash<unsigned, ComRequest*> m_mTimer2Request;
    QHash<ComRequest*, unsigned> m_mRequest2Timer;
    QHash<unsigned, unsigned> m_mTimerInterval;
    QHash<DownloadWorker*, int> m_mAbandonedThreads;
    // Workers told to pause during their current transfer, and those of them cancelled
    // since, with the partial file of their download.
    QHash<DownloadWorker*, int> m_mPauseAsked;
    QHash<DownloadWorker*, QString> m_mCancelAfterPause;
    // Every worker made, by the key its reports carry; the controller owns them.
    QHash<quintptr, DownloadWorker*> m_mWorkers;
    QHash<ComRequest*, DownloadWorker*> m_mRequest2Worker;
    QHash<int, long> m_mPlanned;
    RecursiveLock m_csLock;
    RecursiveLock m_csThreadStack;
};
