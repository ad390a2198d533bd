#include "download/CommunicationCtrl.h"

#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "download/CAuthenticationDlg.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "download/DownloadSettings.h"
#include "download/DownloadThread.h"
#include "download/RealDownloadWorker.h"
#include "framework/BackgroundWork.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/LumUserResourcesCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/PeriodicUpdateManager.h"
#include "platform/MessageBox.h"
#include "utilities/Utility.h"

#include <QCoreApplication>
#include <QMutex>
#include <QUrl>
#include <atomic>

namespace {

std::atomic<CommunicationCtrl*> g_pInstance { nullptr };

// The thread-timer map: timer id to the controller that owns it.
QMutex g_TimerLock;
QHash<unsigned, CommunicationCtrl*> g_mTimers;
unsigned g_nNextTimer = DOWNLOADCTRL_FIRST_TIMER_ID;

QMutex g_HookLock;
CommunicationCtrl::WorkerFactory g_fnWorkerFactory;
CommunicationCtrl::Clock g_fnClock;
CommunicationCtrl::FreeSpaceProvider g_fnFreeSpace;
double g_dTimerScale = 1.0;
std::function<void()> g_fnBatchHook;

// Guards the holds on the controller (CommunicationCtrl::Use) and its retirement. Held
// only for moments, and no other lock is taken under it.
QMutex g_UseLock;

void SetActivityText(Focusable* activity, const QString& text, int state, bool send)
{
    if (!activity)
        return;
    if (!text.isNull())
        activity->SetValueStr(ACTIVITY_STATUSTEXT, text, 1);
    if (state >= 0)
        activity->SetValueInt(ACTIVITY_STATE, state, 1);
    if (send)
        activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}

bool IsEpisodeRequest(const ComRequest* request)
{
    return request->m_nKind == REQUEST_KIND_EPISODE;
}

} // namespace

CommunicationCtrl::CommunicationCtrl() = default;

CommunicationCtrl::~CommunicationCtrl()
{
    CommunicationCtrl* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
}

void CommunicationCtrl::Start()
{
    if (g_pInstance.load())
        return;
    auto* controller = new CommunicationCtrl;
    controller->SetResourceControllerID(RCID_DOWNLOADS);
    controller->SetThreadResource(controller);
    g_pInstance = controller;
    if (!controller->StartThread()) {
        // Another thread may already hold it.
        Retire(controller);
        LumMessageBox(QStringLiteral("Couldn't start Lumvio Download Controller! Please report "
                                     "this incident."),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The thread cannot free the object it runs on: once its loop has ended, the
    // application thread does, or the last hold on it.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(
            controller->GetQThread(), &QThread::finished, app, [controller] { Retire(controller); },
            Qt::QueuedConnection);
    }
    GlobalResourceCtrl::RegisterResourceCtrl(controller);
    // Workers ask for logins through the dialog, shown on the GUI thread.
    DownloadThread::SetAuthenticationHandler(&CAuthenticationDlg::AskForLogin);
}

CommunicationCtrl* CommunicationCtrl::GetInstance()
{
    return g_pInstance.load();
}

void CommunicationCtrl::Retire(CommunicationCtrl* controller)
{
    {
        QMutexLocker locker(&g_UseLock);
        // No hold taken from now on finds it.
        CommunicationCtrl* self = controller;
        g_pInstance.compare_exchange_strong(self, nullptr);
        if (controller->m_nUses > 0) {
            controller->m_bRetired = true;
            return;
        }
    }
    delete controller;
}

CommunicationCtrl::Use::Use()
{
    QMutexLocker locker(&g_UseLock);
    m_pController = g_pInstance.load();
    if (m_pController)
        ++m_pController->m_nUses;
}

CommunicationCtrl::Use::~Use()
{
    if (!m_pController)
        return;
    {
        QMutexLocker locker(&g_UseLock);
        if (--m_pController->m_nUses > 0 || !m_pController->m_bRetired)
            return;
    }
    // The last hold on a retired controller frees it, on the application thread as its
    // retirement would have.
    CommunicationCtrl* controller = m_pController;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(
            app, [controller] { delete controller; }, Qt::QueuedConnection);
    else
        delete controller;
}

void CommunicationCtrl::SetBatchHandOverHook(std::function<void()> hook)
{
    QMutexLocker locker(&g_HookLock);
    g_fnBatchHook = std::move(hook);
}

void CommunicationCtrl::RunBatchHandOverHook()
{
    std::function<void()> hook;
    {
        QMutexLocker locker(&g_HookLock);
        hook = g_fnBatchHook;
    }
    if (hook)
        hook();
}

void CommunicationCtrl::SetWorkerFactory(WorkerFactory factory)
{
    QMutexLocker locker(&g_HookLock);
    g_fnWorkerFactory = std::move(factory);
}

void CommunicationCtrl::SetClock(Clock clock)
{
    QMutexLocker locker(&g_HookLock);
    g_fnClock = std::move(clock);
}

void CommunicationCtrl::SetFreeSpaceProvider(FreeSpaceProvider provider)
{
    QMutexLocker locker(&g_HookLock);
    g_fnFreeSpace = std::move(provider);
}

int CommunicationCtrl::FreeSpaceInMB(const QString& path)
{
    FreeSpaceProvider provider;
    {
        QMutexLocker locker(&g_HookLock);
        provider = g_fnFreeSpace;
    }
    return provider ? provider(path) : Utility::GetFreeDiskSpaceInMB(path);
}

void CommunicationCtrl::SetTimerScale(double scale)
{
    QMutexLocker locker(&g_HookLock);
    g_dTimerScale = scale;
}

OleDateTime CommunicationCtrl::Now()
{
    QMutexLocker locker(&g_HookLock);
    return g_fnClock ? g_fnClock() : OleDateTime::GetCurrentTime();
}

bool CommunicationCtrl::InitInstance()
{
    m_nTickTimer = AddTimer(DOWNLOADCTRL_TICK_MS);
    if (LumUserResourcesCtrl::IsUserPlatformStarted()) {
        const int startUp = DownloadSettings::GetInt(Setting::DownloadAtStartUp);
        if (startUp == 0)
            PlanMaintenance(DOWNLOADCTRL_ITEM_STARTUP, DOWNLOADCTRL_STARTUP_DELAY_S);
        else if (startUp > 0)
            PlanMaintenance(DOWNLOADCTRL_ITEM_STARTUP, startUp * 60.0);
        CheckDownloadSchedule();
    }
    return true;
}

void CommunicationCtrl::ExitInstance()
{
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    {
        QMutexLocker locker(&g_TimerLock);
        for (auto it = g_mTimers.begin(); it != g_mTimers.end();) {
            if (it.value() == this)
                it = g_mTimers.erase(it);
            else
                ++it;
        }
    }
    // Workers still busy with a given-up transfer end here; their reports find no loop.
    // A worker ending a transfer meanwhile starts no other: it is ended without the lock,
    // as it may wait for the lock itself.
    QList<DownloadWorker*> workers;
    {
        RecursiveLockGuard guard(m_csLock);
        m_bWorkersEnding = true;
        workers = m_mWorkers.values();
        m_mWorkers.clear();
        RecursiveLockGuard stackGuard(m_csThreadStack);
        m_aIdleThreads.clear();
    }
    for (DownloadWorker* worker : workers) {
        worker->Stop();
        delete worker;
    }
}

void CommunicationCtrl::OnThreadMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord>)
{
    if (message == WM_TIMER) {
        OnTimer(unsigned(wParam));
        return;
    }
    if (message == WM_DOWNLOAD_FINISHED) {
        DownloadWorker* worker = nullptr;
        {
            RecursiveLockGuard guard(m_csLock);
            worker = m_mWorkers.value(quintptr(wParam));
        }
        OnDownloadFinished(worker, reinterpret_cast<ComRequest*>(lParam));
        return;
    }
    if (message == WM_DOWNLOAD_DISPATCH)
        CheckSynchQueue();
}

// ---- Timers ----

unsigned CommunicationCtrl::AddTimer(unsigned elapse)
{
    unsigned id = 0;
    double scale = 1.0;
    {
        QMutexLocker locker(&g_HookLock);
        scale = g_dTimerScale;
    }
    {
        QMutexLocker locker(&g_TimerLock);
        id = g_nNextTimer++;
        g_mTimers.insert(id, this);
    }
    m_mTimerInterval.insert(id, elapse);
    SetThreadTimer(id, qMax(1u, unsigned(elapse * scale)));
    return id;
}

int CommunicationCtrl::RemoveTimer(unsigned id)
{
    KillThreadTimer(id);
    m_mTimerInterval.remove(id);
    QMutexLocker locker(&g_TimerLock);
    return g_mTimers.remove(id) ? 1 : 0;
}

void CommunicationCtrl::OnTimer(unsigned id)
{
    {
        QMutexLocker locker(&g_TimerLock);
        if (g_mTimers.value(id) != this)
            return;
    }
    bool retry = false;
    {
        RecursiveLockGuard guard(m_csLock);
        retry = m_mTimer2Request.contains(id);
    }
    if (retry)
        OnRetryTimer(id);
    else if (id == m_nTickTimer)
        OnTick();
}

void CommunicationCtrl::StartRetryTimer(ComRequest* request)
{
    const unsigned elapse = request->m_nAttempts <= DOWNLOADCTRL_RETRY_SHORT_ATTEMPTS
        ? DOWNLOADCTRL_RETRY_SHORT_MS
        : DOWNLOADCTRL_RETRY_LONG_MS;
    const unsigned id = AddTimer(elapse);
    m_mTimer2Request.insert(id, request);
    m_mRequest2Timer.insert(request, id);
}

void CommunicationCtrl::DropRetryTimer(ComRequest* request)
{
    const auto found = m_mRequest2Timer.constFind(request);
    if (found == m_mRequest2Timer.cend())
        return;
    const unsigned id = *found;
    m_mRequest2Timer.remove(request);
    m_mTimer2Request.remove(id);
    RemoveTimer(id);
}

bool CommunicationCtrl::IsTickResting()
{
    RecursiveLockGuard guard(m_csLock);
    return m_bTickResting;
}

unsigned CommunicationCtrl::GetRetryTimerInterval(ComRequest* request)
{
    RecursiveLockGuard guard(m_csLock);
    const auto found = m_mRequest2Timer.constFind(request);
    return found == m_mRequest2Timer.cend() ? 0 : m_mTimerInterval.value(*found);
}

void CommunicationCtrl::OnRetryTimer(unsigned id)
{
    bool gone = false;
    {
        RecursiveLockGuard guard(m_csLock);
        ComRequest* request = m_mTimer2Request.take(id);
        m_mRequest2Timer.remove(request);
        RemoveTimer(id);
        if (request && m_aActiveDownloads.contains(request)) {
            if (DownloadWorker* worker = GetDownloadThreadFromStack())
                StartOnWorker(request, worker);
            else
                StartRetryTimer(request);
        } else {
            gone = true;
        }
    }
    if (gone) {
        CheckDownloadQueue(0);
        CheckSynchQueue();
    }
}

void CommunicationCtrl::OnTick()
{
    {
        RecursiveLockGuard guard(m_csLock);
        if (IsResourceCtrlClosed())
            return;
        const QList<ComRequest*> synchs = m_aActiveSynchs;
        for (ComRequest* request : synchs) {
            DownloadWorker* worker = WorkerOf(request);
            if (!worker || m_mAbandonedThreads.contains(worker))
                continue;
            const int left = worker->DecrementWatchdog();
            if (left == 2) {
                if (worker->IsConnecting()
                    && (worker->GetConnectAttemptsLeft() <= 0 || IsResourceCtrlClosed()))
                    worker->TimeOutConnection();
                else if (worker->GetConnectAttemptsLeft() > 0)
                    worker->AddWatchdog(1);
            } else if (left == 0) {
                --m_nActiveSynchs;
                GiveUpWorker(worker, request);
            }
        }
    }
    ThawIfSpaceIsBack();
    CheckDownloadQueue(0);
    CheckSynchQueue();
    RestTickWhenIdle();
}

void CommunicationCtrl::RestTickWhenIdle()
{
    RecursiveLockGuard guard(m_csLock);
    // Feed updates to watch, requests waiting for their start or downloads under way keep
    // it; so does a freeze, which the tick ends when space is back.
    if (!m_aActiveSynchs.isEmpty() || !m_aSynchQueue.isEmpty() || !m_aQueuedDownloads.isEmpty()
        || !m_aActiveDownloads.isEmpty() || GlobalRelationsCtrl::IsAllActivitiesFreezed())
        return;
    m_bTickResting = true;
    KillThreadTimer(m_nTickTimer);
}

void CommunicationCtrl::WatchFreeze()
{
    if (const Use running; running)
        running->WakeTick();
}

void CommunicationCtrl::WakeTick()
{
    RecursiveLockGuard guard(m_csLock);
    if (!m_bTickResting || m_bClosed)
        return;
    m_bTickResting = false;
    double scale = 1.0;
    {
        QMutexLocker locker(&g_HookLock);
        scale = g_dTimerScale;
    }
    SetThreadTimer(m_nTickTimer, qMax(1u, unsigned(DOWNLOADCTRL_TICK_MS * scale)));
}

// The request leaves the engine at once. The cancelled worker still ends its transfer
// with the one report its owner gets, and gives back its own reference; that late
// report is dropped here and the worker serves again.
void CommunicationCtrl::GiveUpWorker(DownloadWorker* worker, ComRequest* request)
{
    FreeAddress(worker, m_mThread2URL.take(worker));
    m_mRequest2Worker.remove(request);
    m_mAbandonedThreads.insert(worker, 1);
    CancelWorker(worker, request);
    RemoveActiveRequest(request, 0);
}

// ---- Workers ----

DownloadWorker* CommunicationCtrl::GetDownloadThreadFromStack()
{
    if (IsResourceCtrlClosed() || GlobalResourceCtrl::IsRavlinClosing())
        return nullptr;
    {
        RecursiveLockGuard guard(m_csThreadStack);
        if (!m_aIdleThreads.isEmpty()) {
            // The one that served last: its connection is the likeliest to be open still.
            DownloadWorker* worker = m_aIdleThreads.takeLast();
            worker->Reset();
            return worker;
        }
    }
    WorkerFactory factory;
    {
        QMutexLocker locker(&g_HookLock);
        factory = g_fnWorkerFactory;
    }
    std::unique_ptr<DownloadWorker> worker
        = factory ? factory(this) : std::make_unique<RealDownloadWorker>(this);
    if (!worker)
        return nullptr;
    // The controller ends its workers before it goes, so the worker never outlives it.
    if (DownloadThread* thread = worker->GetThread()) {
        thread->SetFinishHandler([this, self = worker.get()](ComRequest* request) {
            return FinishOnWorker(self, request);
        });
    }
    if (!worker->Launch())
        return nullptr;
    DownloadWorker* made = worker.release();
    m_mWorkers.insert(made->Key(), made);
    return made;
}

void CommunicationCtrl::PutDownloadThreadToStack(DownloadWorker* worker)
{
    RecursiveLockGuard guard(m_csThreadStack);
    if (!m_aIdleThreads.contains(worker))
        m_aIdleThreads.append(worker);
}

DownloadWorker* CommunicationCtrl::WorkerOf(ComRequest* request) const
{
    return m_mRequest2Worker.value(request);
}

void CommunicationCtrl::StartOnWorker(ComRequest* request, DownloadWorker* worker)
{
    worker->Assign(request);
    request->m_pWorker = worker->GetThread();
    m_mRequest2Worker.insert(request, worker);
    const QString& key = request->m_sURL;
    m_mThread2URL.insert(worker, key);
    m_mURL2Thread.insert(key, worker);
    m_mURL2Request.insert(key, request);
    m_mPauseAsked.remove(worker);
    worker->Start();
}

void CommunicationCtrl::PauseWorker(DownloadWorker* worker)
{
    m_mPauseAsked.insert(worker, 1);
    worker->Pause();
}

// A worker told to pause is ending its transfer already, and one cancelled on top of
// that would stop without any report, leaving its request in work for good. So it is
// cancelled through the request's flag alone. The worker may have read that flag before
// it was set, so its report is taken as cancelled whatever it says (its partial file
// noted now, while the episode still names it).
void CommunicationCtrl::CancelWorker(DownloadWorker* worker, ComRequest* request)
{
    if (request)
        request->m_bCancelled = 1;
    if (!m_mPauseAsked.contains(worker)) {
        worker->Cancel();
        return;
    }
    if (request && !m_mCancelAfterPause.contains(worker))
        m_mCancelAfterPause.insert(worker, PartialFileOf(request));
}

void CommunicationCtrl::NotifyOrRelease(ComRequest* request, bool cancel)
{
    const int notified = cancel ? request->CancelRequest() : request->SendDownloadDone();
    if (!notified)
        request->Release();
}

// ---- Lists ----

void CommunicationCtrl::AddIntoQueuedDownloads(ComRequest* request)
{
    if (Focusable* activity = request->m_pActivity) {
        activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_QUEUED, 1);
        activity->SetValueInt(ACTIVITY_SORTKEY, DOWNLOADCTRL_KEY_PAUSED, 1);
    }
    m_aQueuedDownloads.append(request);
    UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
    WakeTick();
    BackgroundWork::Changed();
}

void CommunicationCtrl::AddIntoActiveDownloads(ComRequest* request)
{
    if (Focusable* activity = request->m_pActivity)
        activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_CONNECTING, 1);
    m_aActiveDownloads.prepend(request);
    UpdateQueueIndexValues(DOWNLOADCTRL_LIST_ACTIVE);
    UpdateSpeedShare();
}

void CommunicationCtrl::AddIntoPausedDownloads(ComRequest* request, int append)
{
    if (Focusable* activity = request->m_pActivity)
        activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_PAUSED, 1);
    m_aPausedDownloads.removeAll(request);
    if (append)
        m_aPausedDownloads.append(request);
    else
        m_aPausedDownloads.prepend(request);
    UpdateQueueIndexValues(DOWNLOADCTRL_LIST_PAUSED);
}

int CommunicationCtrl::RemoveActiveRequest(ComRequest* request, int keep)
{
    const QString& key = request->m_sURL;
    if (m_mURL2Request.value(key) != request && !m_aActiveDownloads.contains(request)
        && !m_aActiveSynchs.contains(request))
        return 0;
    // A cancel wins over a pause that came with it: the request leaves.
    const bool paused = request->m_bPaused && !request->m_bCancelled;
    if (!paused && !keep && m_mURL2Request.value(key) == request)
        m_mURL2Request.remove(key);
    m_mRequest2Worker.remove(request);
    request->m_pWorker = nullptr;
    if (m_aActiveDownloads.contains(request)) {
        m_aActiveDownloads.removeAll(request);
        if (m_aActiveDownloads.isEmpty())
            m_nActiveDownloads = 0;
        // With keep the caller has dealt with the controller's reference already.
        if (!keep && !paused)
            request->Release();
        else if (!keep)
            AddIntoPausedDownloads(request, 0);
        UpdateQueueIndexValues(DOWNLOADCTRL_LIST_ACTIVE);
        UpdateSpeedShare();
        return 1;
    }
    if (m_aActiveSynchs.contains(request)) {
        m_aActiveSynchs.removeAll(request);
        if (m_aActiveSynchs.isEmpty()) {
            m_nActiveSynchs = 0;
            UpdateSpeedShare();
        }
        if (!keep) {
            request->m_bPaused = 0;
            request->Release();
        }
        return 1;
    }
    return 0;
}

void CommunicationCtrl::DecrementActiveDownloads()
{
    if (m_nActiveDownloads > 0)
        --m_nActiveDownloads;
}

void CommunicationCtrl::UpdateQueueIndexValues(int list)
{
    const QList<ComRequest*>& requests = list == DOWNLOADCTRL_LIST_ACTIVE ? m_aActiveDownloads
        : list == DOWNLOADCTRL_LIST_PAUSED                                ? m_aPausedDownloads
                                                                          : m_aQueuedDownloads;
    const int first = list == DOWNLOADCTRL_LIST_ACTIVE ? DOWNLOADCTRL_KEY_ACTIVE
        : list == DOWNLOADCTRL_LIST_PAUSED             ? DOWNLOADCTRL_KEY_PAUSED
                                                       : DOWNLOADCTRL_KEY_QUEUE;
    int position = 0;
    for (ComRequest* request : requests) {
        Focusable* activity = request->m_pActivity;
        if (!IsEpisodeRequest(request) || !activity)
            continue;
        const int key = first + position++;
        bool changed = activity->GetFieldInt(ACTIVITY_SORTKEY) != key;
        activity->SetValueInt(ACTIVITY_SORTKEY, key, 1);
        if (list == DOWNLOADCTRL_LIST_QUEUE) {
            const QString text = QStringLiteral("Queued (%1)").arg(position);
            changed = changed || activity->GetFieldString(ACTIVITY_STATUSTEXT, 0) != text;
            activity->SetValueStr(ACTIVITY_STATUSTEXT, text, 1);
        }
        if (changed)
            activity->BroadCastUpdate(1, PVNM_ITEM_UPDATED);
    }
}

void CommunicationCtrl::UpdateSpeedShare()
{
    const int count = int(m_aActiveDownloads.size());
    if (count == 0)
        return;
    const int limit = DownloadSettings::GetInt(Setting::DownloadSpeedLimit);
    double share = 0.0;
    if (!m_aActiveSynchs.isEmpty() && (limit == 0 || limit > DOWNLOADCTRL_FEED_SPEED_KB))
        share = double(DOWNLOADCTRL_FEED_SPEED_KB) / count;
    else if (limit > 0)
        share = double(limit) / count;
    if (share == 0.0 && limit > 0)
        share = DOWNLOADCTRL_MIN_SPEED_SHARE;
    g_dDownloadSpeedShare = share;
}

// ---- Dispatch ----

// Every pass starts the other fetches it finds, whatever the limit and whether or not
// it is forced: a fetch left queued while frozen or held would otherwise stand in front
// of the episodes behind it until another fetch came.
int CommunicationCtrl::CheckDownloadQueue(int)
{
    RecursiveLockGuard guard(m_csLock);
    int started = 0;
    for (;;) {
        if (m_aQueuedDownloads.isEmpty() || GlobalRelationsCtrl::IsAllActivitiesFreezed()
            || m_bHoldDispatch)
            return started;
        const int limit = DownloadSettings::GetInt(Setting::SimDownloadLimit);
        ComRequest* candidate = nullptr;
        for (ComRequest* request : std::as_const(m_aQueuedDownloads)) {
            if (request->m_nKind == REQUEST_KIND_FETCH) {
                candidate = request;
                break;
            }
        }
        if (!candidate) {
            for (ComRequest* request : std::as_const(m_aQueuedDownloads)) {
                if (IsEpisodeRequest(request)) {
                    candidate = request;
                    break;
                }
            }
        }
        if (!candidate)
            return started;
        const bool episode = IsEpisodeRequest(candidate);
        if (episode && limit > 0 && m_nActiveDownloads >= limit)
            return started;
        DownloadWorker* worker = GetDownloadThreadFromStack();
        if (!worker) {
            if (--candidate->m_nWorkerTries <= 0) {
                m_aQueuedDownloads.removeAll(candidate);
                if (episode)
                    --m_nQueuedDownloads;
                candidate->m_nWorkerTries = REQUEST_WORKER_TRIES;
                candidate->m_bPaused = 1;
                AddIntoPausedDownloads(candidate, 1);
                UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
            }
            return started;
        }
        // The controller's reference and the activity's state and key come first: a worker
        // may end the transfer, and its owner release the request, before this thread goes
        // on, and a state set afterwards would cover the worker's own.
        candidate->Reserve();
        if (episode)
            --m_nQueuedDownloads;
        m_aQueuedDownloads.removeAll(candidate);
        UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
        AddIntoActiveDownloads(candidate);
        if (episode)
            ++m_nActiveDownloads;
        StartOnWorker(candidate, worker);
        started = 1;
        if (limit > 0 && episode)
            return started;
    }
}

int CommunicationCtrl::CheckSynchQueue()
{
    RecursiveLockGuard guard(m_csLock);
    return StartSynchs(nullptr);
}

int CommunicationCtrl::StartSynchs(DownloadWorker* own)
{
    int started = 0;
    const bool onWorker = own != nullptr;
    while (!m_aSynchQueue.isEmpty()) {
        const int limit = DownloadSettings::GetInt(Setting::SimSynchLimit);
        // Many feeds often live on one host, which refuses a client that opens too many
        // connections at once: the limit holds per host too, and without a limit a host
        // still gets no more than DOWNLOADCTRL_FEEDS_PER_HOST. A feed held back by its
        // host lets the next feed of another host go first.
        const int perHost = limit > 0 ? limit : DOWNLOADCTRL_FEEDS_PER_HOST;
        const qsizetype index
            = limit > 0 && m_nActiveSynchs >= limit ? -1 : NextSynchToStart(perHost);
        if (index < 0) {
            if (Focusable* activity = m_aSynchQueue.first()->CreateRequestActivityItem(0))
                activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Queued"), 1);
            break;
        }
        ComRequest* candidate = m_aSynchQueue.at(index);
        DownloadWorker* worker = own;
        if (own) {
            own = nullptr;
            worker->Reset();
        } else if (onWorker) {
            // Workers are made and taken from the stack on the controller's thread only.
            PostThreadMessage(WM_DOWNLOAD_DISPATCH);
            break;
        } else {
            worker = GetDownloadThreadFromStack();
        }
        if (!worker) {
            if (--candidate->m_nWorkerTries <= 0) {
                m_aSynchQueue.removeAt(index);
                --m_nQueuedSynchs;
                NotifyOrRelease(candidate, true);
            }
            break;
        }
        // The controller's reference and the activity's key come first: a worker may end
        // a feed's transfer, and its owner release the request, before this thread goes on.
        candidate->Reserve();
        if (Focusable* activity = candidate->m_pActivity)
            activity->SetValueInt(ACTIVITY_SORTKEY, DOWNLOADCTRL_KEY_FEED, 1);
        StartOnWorker(candidate, worker);
        --m_nQueuedSynchs;
        m_aActiveSynchs.append(candidate);
        ++m_nActiveSynchs;
        m_aSynchQueue.removeAt(index);
        UpdateSpeedShare();
        started = 1;
    }
    // An own worker left without a feed update waits with the idle ones.
    if (own)
        PutDownloadThreadToStack(own);
    return started;
}

// The first queued feed update whose host has fewer than perHost feed updates running;
// -1 when every queued one waits for its host.
qsizetype CommunicationCtrl::NextSynchToStart(int perHost) const
{
    QHash<QString, int> running;
    for (ComRequest* request : m_aActiveSynchs)
        ++running[request->m_sHostKey];
    // Every queued update of a host that is busy is passed over: a host seen full once
    // is not looked up again in this walk.
    QString full;
    for (qsizetype i = 0; i < m_aSynchQueue.size(); ++i) {
        const QString& host = m_aSynchQueue.at(i)->m_sHostKey;
        if (host == full)
            continue;
        if (running.value(host) < perHost)
            return i;
        full = host;
    }
    return -1;
}

QString CommunicationCtrl::HostOf(const QString& address)
{
    return QUrl(address).host().toLower();
}

void CommunicationCtrl::OnDownloadFinished(DownloadWorker* worker, ComRequest* request)
{
    bool episode = false;
    {
        RecursiveLockGuard guard(m_csLock);
        if (!worker)
            return;
        const bool cancelAfterPause = m_mCancelAfterPause.contains(worker);
        const QString partial = m_mCancelAfterPause.take(worker);
        if (m_mAbandonedThreads.contains(worker)) {
            // The given-up transfer has ended; the worker may serve again.
            if (!IsResourceCtrlClosed()) {
                m_mAbandonedThreads.remove(worker);
                PutDownloadThreadToStack(worker);
            }
            return;
        }
        m_mPauseAsked.remove(worker);
        if (IsResourceCtrlClosed() || !m_mThread2URL.contains(worker))
            return;
        const QString address = DetachWorker(worker, request);
        episode = IsEpisodeRequest(request);
        if (cancelAfterPause && !worker->IsRetrySoon())
            EndCancelAfterPause(request, partial);
        if (worker->IsRetrySoon() && address != QLatin1String("null")) {
            // Back to the head of the queue; the worker has given back our reference.
            if (m_aActiveDownloads.contains(request))
                DecrementActiveDownloads();
            RemoveActiveRequest(request, 1);
            m_aQueuedDownloads.removeAll(request);
            m_aQueuedDownloads.prepend(request);
            ++m_nQueuedDownloads;
            UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
        } else if (worker->IsRetryLater() && episode && !request->m_bCancelled) {
            StartRetryTimer(request);
        } else {
            if (request->m_bCancelled)
                EndCancelled(worker, request);
            if (episode)
                DecrementActiveDownloads();
            else if (request->m_nKind == REQUEST_KIND_FEED)
                --m_nActiveSynchs;
            RemoveActiveRequest(request, 0);
        }
        PutDownloadThreadToStack(worker);
    }
    if (GlobalResourceCtrl::IsRavlinClosing())
        return;
    if (episode)
        CheckDownloadQueue(0);
    else
        CheckSynchQueue();
}

QString CommunicationCtrl::DetachWorker(DownloadWorker* worker, ComRequest* request)
{
    const QString address = m_mThread2URL.take(worker);
    FreeAddress(worker, address);
    m_mRequest2Worker.remove(request);
    request->m_pWorker = nullptr;
    return address;
}

// Another worker may have the address already: a request asked for again once the
// address was let go on the worker's thread.
void CommunicationCtrl::FreeAddress(DownloadWorker* worker, const QString& address)
{
    const auto found = m_mURL2Thread.constFind(address);
    if (found != m_mURL2Thread.cend() && found.value() == worker)
        m_mURL2Thread.erase(found);
}

// Runs on the worker's thread, under the lock like every other change of the lists.
// Anything beyond a feed update that simply ended (a cancel, a pause, a retry, a given-up
// or closing worker) takes the controller's own path. The request is read only once the
// worker is known to be in work for it: the controller still holds it then.
bool CommunicationCtrl::FinishOnWorker(DownloadWorker* worker, ComRequest* request)
{
    RecursiveLockGuard guard(m_csLock);
    if (m_bWorkersEnding || IsResourceCtrlClosed() || GlobalResourceCtrl::IsRavlinClosing()
        || m_mAbandonedThreads.contains(worker) || m_mPauseAsked.contains(worker)
        || m_mCancelAfterPause.contains(worker) || m_mRequest2Worker.value(request) != worker
        || !m_mThread2URL.contains(worker))
        return false;
    if (request->m_nKind != REQUEST_KIND_FEED || request->m_bCancelled || worker->IsRetrySoon()
        || worker->IsRetryLater()) {
        // The worker tells the owner of a feed or page request's end before the controller's
        // thread takes the rest of it: the address is let go now, so that the owner may ask
        // for it again as soon as it hears. A retry tells the owner nothing and keeps it.
        if (!IsEpisodeRequest(request) && !worker->IsRetrySoon() && !worker->IsRetryLater())
            FreeAddress(worker, m_mThread2URL.value(worker));
        return false;
    }
    DetachWorker(worker, request);
    --m_nActiveSynchs;
    RemoveActiveRequest(request, 0);
    StartSynchs(worker);
    return true;
}

// A transfer that ended cancelled: a retry-later result kept the owner's reference for
// the retry, so the owner is told here; a cancel that came after the worker had written
// its results shows here too.
void CommunicationCtrl::EndCancelled(DownloadWorker* worker, ComRequest* request)
{
    if (worker->IsRetryLater())
        NotifyOrRelease(request, false);
    Focusable* activity = request->m_pActivity;
    if (activity && activity->GetFieldInt(ACTIVITY_STATE) != ACTIVITY_STATE_CANCELLED
        && !GlobalResourceCtrl::IsRavlinClosing())
        SetActivityText(activity, QStringLiteral("Cancelled"), ACTIVITY_STATE_CANCELLED, true);
}

void CommunicationCtrl::UpdateConnections()
{
    {
        RecursiveLockGuard guard(m_csLock);
        UpdateSpeedShare();
        for (ComRequest* request : std::as_const(m_aActiveDownloads)) {
            if (DownloadWorker* worker = WorkerOf(request))
                worker->RestartRateWindow();
        }
    }
    CheckDownloadQueue(0);
    CheckSynchQueue();
}

void CommunicationCtrl::PauseAllDownloads()
{
    RecursiveLockGuard guard(m_csLock);
    m_bHoldDispatch = 1;
    const QList<ComRequest*> queued = m_aQueuedDownloads;
    for (ComRequest* request : queued) {
        if (!IsEpisodeRequest(request))
            continue;
        DropRetryTimer(request);
        SetActivityText(
            request->m_pActivity, QStringLiteral("Paused"), ACTIVITY_STATE_PAUSED, true);
        request->m_bPaused = 1;
        AddIntoPausedDownloads(request, 1);
        m_aQueuedDownloads.removeAll(request);
        --m_nQueuedDownloads;
        UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
    }
    const QList<ComRequest*> active = m_aActiveDownloads;
    for (auto it = active.crbegin(); it != active.crend(); ++it) {
        ComRequest* request = *it;
        if (!IsEpisodeRequest(request))
            continue;
        if (DownloadWorker* worker = WorkerOf(request)) {
            PauseWorker(worker);
            continue;
        }
        DropRetryTimer(request);
        request->m_nAttempts = 0;
        request->m_bPaused = 1;
        SetActivityText(request->m_pActivity, QStringLiteral("Paused"), -1, true);
        NotifyOrRelease(request, false);
        DecrementActiveDownloads();
        RemoveActiveRequest(request, 0);
    }
    m_bHoldDispatch = 0;
}

int CommunicationCtrl::IsRequestQueuedFirst(Focusable* activity)
{
    RecursiveLockGuard guard(m_csLock);
    return !m_aQueuedDownloads.isEmpty() && m_aQueuedDownloads.first()->m_pActivity == activity;
}

int CommunicationCtrl::IsRequestQueuedLast(Focusable* activity)
{
    RecursiveLockGuard guard(m_csLock);
    return !m_aQueuedDownloads.isEmpty() && m_aQueuedDownloads.last()->m_pActivity == activity;
}

int CommunicationCtrl::IsRequestInQueue(Focusable* activity)
{
    RecursiveLockGuard guard(m_csLock);
    for (ComRequest* request : std::as_const(m_aQueuedDownloads)) {
        if (request->m_pActivity == activity)
            return 1;
    }
    return 0;
}

QList<ComRequest*> CommunicationCtrl::GetQueuedDownloads()
{
    RecursiveLockGuard guard(m_csLock);
    return m_aQueuedDownloads;
}

int CommunicationCtrl::GetIntStatistic(int key)
{
    RecursiveLockGuard guard(m_csLock);
    switch (key) {
    case 1:
        return m_nActiveDownloads;
    case 2:
        return m_nActiveSynchs;
    case 3:
        return m_nQueuedDownloads;
    case 4:
        return m_nQueuedSynchs;
    case 5:
        return int(m_aPausedDownloads.size());
    default:
        return 0;
    }
}

void CommunicationCtrl::PerformMaintenance(int key)
{
    switch (key) {
    case DOWNLOADCTRL_ITEM_STARTUP:
        StartResumedDownloads();
        UnplanMaintenance(DOWNLOADCTRL_ITEM_STARTUP);
        break;
    case DOWNLOADCTRL_ITEM_WINDOW_START:
        StartScheduledDownload();
        break;
    case DOWNLOADCTRL_ITEM_WINDOW_END:
        EndScheduledDownload();
        break;
    default:
        break;
    }
}

// Every request gives back the references it holds for the engine and for its owner,
// who is told nothing from here on.
void CommunicationCtrl::CloseResourceCtrl()
{
    {
        RecursiveLockGuard guard(m_csLock);
        CommunicationCtrl* self = this;
        g_pInstance.compare_exchange_strong(self, nullptr);
        m_bClosed = true;
        ResourceController::CloseResourceCtrl();
        RemoveTimer(m_nTickTimer);
        for (auto it = m_mRequest2Timer.cbegin(); it != m_mRequest2Timer.cend(); ++it)
            RemoveTimer(it.value());
        m_mRequest2Timer.clear();
        m_mTimer2Request.clear();
        for (ComRequest* request : std::as_const(m_aQueuedDownloads))
            request->Release();
        m_aQueuedDownloads.clear();
        m_nQueuedDownloads = m_nQueuedSynchs = 0;
        for (ComRequest* request : std::as_const(m_aSynchQueue))
            request->Release();
        m_aSynchQueue.clear();
        for (ComRequest* request : std::as_const(m_aPausedDownloads))
            request->Release();
        m_aPausedDownloads.clear();
        for (const QList<ComRequest*>* list : { &m_aActiveDownloads, &m_aActiveSynchs }) {
            for (ComRequest* request : *list) {
                // A stopped worker gives back its own and the owner's reference.
                if (DownloadWorker* worker = WorkerOf(request)) {
                    worker->Stop();
                    m_mThread2URL.remove(worker);
                    m_mAbandonedThreads.insert(worker, 1);
                } else {
                    request->Release();
                }
                request->m_pWorker = nullptr;
                request->Release();
            }
        }
        m_aActiveDownloads.clear();
        m_aActiveSynchs.clear();
        m_mRequest2Worker.clear();
        m_mURL2Request.clear();
        m_mURL2Thread.clear();
        m_nActiveDownloads = m_nActiveSynchs = 0;
    }
    // The thread ends whether or not anyone else still holds the controller.
    Release();
    PostThreadMessage(WM_QUIT);
}
