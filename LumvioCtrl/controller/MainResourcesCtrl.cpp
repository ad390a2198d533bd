#include "controller/MainResourcesCtrl.h"

#include "controller/ControllerConstants.h"
#include "controller/ControllerRelations.h"
#include "controller/TreeStore.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMutex>

namespace {

std::atomic<MainResourcesCtrl*> g_pInstance { nullptr };

QMutex g_HookLock;
MainResourcesCtrl::Clock g_fnClock;
MainResourcesCtrl::SyncObserver g_fnSyncObserver;
double g_dTimerScale = 1.0;

// Work carried to the controller thread, with the event its caller may wait on.
class RunRecord : public MessageRecord {
public:
    std::function<void()> m_fnWork;
    std::shared_ptr<WaitableEvent> m_pDone;
};

const int UnreadSettings[POST_KIND_COUNT]
    = { Setting::Stat_UPC, Setting::Stat_UAC, Setting::Stat_UVC };

template <typename T> QList<T*> CopyList(const QList<T*>& list, int reserve)
{
    if (reserve) {
        for (T* item : list)
            item->Reserve();
    }
    return list;
}

} // namespace

MainResourcesCtrl::MainResourcesCtrl() = default;

MainResourcesCtrl::~MainResourcesCtrl()
{
    MainResourcesCtrl* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
}

void MainResourcesCtrl::Start()
{
    if (g_pInstance.load())
        return;
    auto* controller = new MainResourcesCtrl;
    controller->SetResourceControllerID(RCID_SUBSCRIPTIONS);
    g_pInstance = controller;
    if (!controller->StartThread()) {
        g_pInstance = nullptr;
        delete controller;
        LumMessageBox(QStringLiteral("Couldn't start Lumvio Resource Controller! Please report "
                                     "this incident."),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The thread cannot free the object it runs on: once its loop has ended, the
    // application thread does.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(
            controller->GetQThread(), &QThread::finished, app, [controller] { delete controller; },
            Qt::QueuedConnection);
    }
}

MainResourcesCtrl* MainResourcesCtrl::GetInstance()
{
    return g_pInstance.load();
}

// ---- Test hooks ----

void MainResourcesCtrl::SetClock(Clock clock)
{
    QMutexLocker locker(&g_HookLock);
    g_fnClock = std::move(clock);
}

void MainResourcesCtrl::SetTimerScale(double scale)
{
    QMutexLocker locker(&g_HookLock);
    g_dTimerScale = scale;
}

void MainResourcesCtrl::SetSyncObserver(SyncObserver observer)
{
    QMutexLocker locker(&g_HookLock);
    g_fnSyncObserver = std::move(observer);
}

OleDateTime MainResourcesCtrl::Now()
{
    QMutexLocker locker(&g_HookLock);
    return g_fnClock ? g_fnClock() : OleDateTime::GetCurrentTime();
}

bool MainResourcesCtrl::RunOnControllerThread(const std::function<void()>& work)
{
    if (IsOnThread()) {
        work();
        return true;
    }
    auto record = std::make_unique<RunRecord>();
    record->m_fnWork = work;
    auto done = std::make_shared<WaitableEvent>();
    record->m_pDone = done;
    if (!PostThreadMessage(WM_MAINCTRL_RUN, 0, 0, std::move(record)))
        return false;
    done->Wait();
    return true;
}

// ---- Thread ----

bool MainResourcesCtrl::InitInstance()
{
    // The controller's last release ends this thread instead of deleting the object.
    SetThreadResource(this);
    SetFirstValidIDForGUID(MAINCTRL_FIRST_VALID_ID);
    for (std::atomic<int>& counter : m_aCounters)
        counter = 0;
    GlobalResourceCtrl::RegisterResourceCtrl(this);
    LoadMailRelations();
    LoadResources(Preferences::GetCurrentUserRunningPath());
    return true;
}

void MainResourcesCtrl::OnThreadMessage(
    unsigned message, WPARAM wParam, LPARAM, std::unique_ptr<MessageRecord> record)
{
    if (message == WM_MAINCTRL_RUN) {
        auto* run = dynamic_cast<RunRecord*>(record.get());
        if (!run)
            return;
        run->m_fnWork();
        if (run->m_pDone)
            run->m_pDone->Set();
        return;
    }
    if (message == WM_TIMER) {
        OnTimer(unsigned(wParam));
        return;
    }
}

void MainResourcesCtrl::ExitInstance()
{
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
}

void MainResourcesCtrl::LoadMailRelations()
{
    RegisterControllerRelations();
}

// ---- Loading and closing ----

void MainResourcesCtrl::LoadResources(const QString& runningPath)
{
    if (GetLoadStatus(0))
        return;
    SetRunningPath(runningPath);
    const int kinds[POST_KIND_COUNT]
        = { COUNTER_UNREAD_OTHER, COUNTER_UNREAD_AUDIO, COUNTER_UNREAD_VIDEO };
    for (int kind = 0; kind < POST_KIND_COUNT; ++kind)
        m_aCounters[kinds[kind]] = Preferences::GetCurrentPreferencesIntValue(UnreadSettings[kind]);
    SetLoaded(1);
    GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_FILL, PVNK_GENERAL, nullptr);
}

void MainResourcesCtrl::CloseResourceCtrl()
{
    if (!IsOnThread() && IsThreadRunning()) {
        if (RunOnControllerThread([this] { CloseOnThread(); }))
            return;
    }
    CloseOnThread();
}

void MainResourcesCtrl::CloseOnThread()
{
    if (IsResourceCtrlClosed())
        return;
    MainResourcesCtrl* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
    ResourceController::CloseResourceCtrl();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    Release();
}

// ---- Timers ----

unsigned MainResourcesCtrl::AddTimer(quint64)
{
    return 0;
}

int MainResourcesCtrl::RemoveTimer(unsigned)
{
    return 0;
}

void MainResourcesCtrl::OnTimer(unsigned) { }

// ---- Lookups ----

BinItem* MainResourcesCtrl::GetBin_wID(int id)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return nullptr;
    RecursiveLockGuard guard(self->m_csTreeLock);
    return dynamic_cast<BinItem*>(self->m_mIDIndex.value(id, nullptr));
}

int MainResourcesCtrl::IsBuildInBin(int id)
{
    return id <= BIN_MY_IPOD ? 1 : 0;
}

QList<ChannelItem*> MainResourcesCtrl::GetChannelList(int reserve)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return {};
    RecursiveLockGuard guard(self->m_csTreeLock);
    return CopyList(self->m_aChannels, reserve);
}

QList<BinItem*> MainResourcesCtrl::GetBinList(int reserve)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return {};
    RecursiveLockGuard guard(self->m_csTreeLock);
    return CopyList(self->m_aBins, reserve);
}

QList<OPMLItem*> MainResourcesCtrl::GetDynamicOPMLList(int reserve)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return {};
    RecursiveLockGuard guard(self->m_csTreeLock);
    return CopyList(self->m_aDynamicOPMLs, reserve);
}

int MainResourcesCtrl::IsThisFirstRun()
{
    MainResourcesCtrl* self = GetInstance();
    return self ? self->m_bFirstRun.load() : 0;
}

int MainResourcesCtrl::IsThisFirstUpdateRun()
{
    MainResourcesCtrl* self = GetInstance();
    return self ? self->m_bFirstUpdateRun.load() : 0;
}

// ---- Counters ----

void MainResourcesCtrl::UpdateNewCount(int newCount, int oldCount, int kind, int)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || kind < 0 || kind >= POST_KIND_COUNT)
        return;
    self->m_aCounters[COUNTER_NEW_OTHER + kind] += newCount - oldCount;
    if (newCount != oldCount)
        GlobalResourceCtrl::SendRC2PanelMessage(self, PVNM_REFRESH, PVNK_GENERAL, nullptr);
}

void MainResourcesCtrl::UpdateUnreadCount(int newCount, int oldCount, int kind)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || kind < 0 || kind >= POST_KIND_COUNT)
        return;
    std::atomic<int>& counter = self->m_aCounters[COUNTER_UNREAD_OTHER + kind];
    if (counter.load() < 0)
        counter = 0;
    const int value = counter += newCount - oldCount;
    Preferences::SetCurrentPreferencesIntValue(UnreadSettings[kind], value);
    if (newCount != oldCount)
        GlobalResourceCtrl::SendRC2PanelMessage(self, PVNM_REFRESH, PVNK_GENERAL, nullptr);
}

int MainResourcesCtrl::GetNewCount(int kind)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || kind < 0 || kind >= POST_KIND_COUNT)
        return 0;
    return self->m_aCounters[COUNTER_NEW_OTHER + kind].load();
}

int MainResourcesCtrl::GetUnreadCount(int kind)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || kind < 0 || kind >= POST_KIND_COUNT)
        return 0;
    return self->m_aCounters[COUNTER_UNREAD_OTHER + kind].load();
}

// ---- Controller operations, completed with the tree ----

int MainResourcesCtrl::RegisterFocusable(Focusable* record, int, int)
{
    if (!record)
        return 0;
    record->Reserve();
    RecursiveLockGuard guard(m_csTreeLock);
    return ResourceController::RegisterFocusable(record, 0, 0);
}

int MainResourcesCtrl::DeRegisterFocusable(Focusable* record, int* released, int)
{
    if (!record)
        return 0;
    record->Release(nullptr);
    RecursiveLockGuard guard(m_csTreeLock);
    return ResourceController::DeRegisterFocusable(record, released, 0);
}

void MainResourcesCtrl::UpdateFocusable(Focusable*, int) { }

void MainResourcesCtrl::DeleteFocusable(Focusable*, int) { }

void MainResourcesCtrl::RefreshFocusables(Focusable*, QList<Focusable*>*) { }

Focusable* MainResourcesCtrl::GetFocusable_wID(int id)
{
    RecursiveLockGuard guard(m_csTreeLock);
    return CheckFocusable(QStringLiteral("R%1_G%2").arg(RCID_SUBSCRIPTIONS).arg(id), 0);
}

void MainResourcesCtrl::OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG*) { }
