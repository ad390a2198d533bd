/*
 * Runs the subscriptions controller, one object with its own thread that holds the tree of bins,
 * channels and dynamic OPML lists. Start publishes the object and starts the thread, whose
 * InitInstance registers the controller and loads everything; after that, thread messages and
 * timers drive it until CloseOnThread saves, empties and releases it. The timer maps are used on
 * the controller thread, and other threads reach them through RunOnControllerThread, which waits,
 * or PostToControllerThread, which does not. The tree lists and indexes are shared between threads
 * under m_csTreeLock.
 */
#include "controller/MainResourcesCtrl.h"
#include "controller/LumvioMessanger.h"

#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/ControllerRelations.h"
#include "controller/LumvioStatistics.h"
#include "controller/TreeStore.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMutex>

#include <atomic>
#include <climits>

namespace {

// Set by Start before the thread runs, so code on the new thread already finds the controller;
// cleared at the close or in the destructor.
std::atomic<MainResourcesCtrl*> g_pInstance { nullptr };

// Guards the three hooks below, which may be set on one thread while the controller thread reads
// them.
QMutex g_HookLock;
MainResourcesCtrl::Clock g_fnClock;
MainResourcesCtrl::SyncObserver g_fnSyncObserver;
double g_dTimerScale = 1.0;

// Work carried to the controller thread, with the event its caller may wait on.
// One unread change at a time: its setting gets the value that change produced.
QMutex g_UnreadLock;

// Indexed by post kind, in the same order as the counters that begin at COUNTER_UNREAD_OTHER.
const int UnreadSettings[POST_KIND_COUNT]
    = { Setting::Stat_UPC, Setting::Stat_UAC, Setting::Stat_UVC };

} // namespace

MainResourcesCtrl::MainResourcesCtrl()
    : m_nNextTimerID(MAINCTRL_FIRST_TIMER_ID)
{
}

MainResourcesCtrl::~MainResourcesCtrl()
{
    MainResourcesCtrl* self = this;
    // Clears the pointer just when it names this object: the loser of a race in Start is deleted
    // too and must not wipe out the winner. The copy is needed because a failed exchange
    // overwrites its first argument.
    g_pInstance.compare_exchange_strong(self, nullptr);
    // The thread uses this object's members, so it has to be told to quit and be waited for before
    // they go.
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
}

void MainResourcesCtrl::Start()
{
    if (g_pInstance.load())
        return;
    auto* controller = new MainResourcesCtrl;
    controller->SetResourceControllerID(RCID_SUBSCRIPTIONS);
    MainResourcesCtrl* none = nullptr;
    // Two callers can both get past the check above. The exchange lets one of them publish its
    // object, and the other deletes its own, whose thread never started.
    if (!g_pInstance.compare_exchange_strong(none, controller)) {
        delete controller;
        return;
    }
    if (!controller->StartThread()) {
        // Cleared before the delete, so GetInstance does not hand out an object that is being
        // destroyed.
        g_pInstance = nullptr;
        delete controller;
        LumMessageBox(QStringLiteral("Couldn't start Lumvio Resource Controller! Please report "
                                     "this incident."),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The thread cannot free the object it runs on: once its loop has ended, the
    // application thread does. A thread that ends at once (a log-off began first) may
    // have ended before the connection was made, which the check after it covers; the
    // shared flag lets only one of the two free the object.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        auto freed = std::make_shared<std::atomic_flag>();
        auto free = [controller, freed] {
            if (!freed->test_and_set())
                delete controller;
        };
        QThread* thread = controller->GetQThread();
        QObject::connect(thread, &QThread::finished, app, free, Qt::QueuedConnection);
        if (!thread->isRunning())
            QMetaObject::invokeMethod(app, free, Qt::QueuedConnection);
    }
}

MainResourcesCtrl* MainResourcesCtrl::GetInstance()
{
    // Null before Start and after the close. No reservation is made for the caller.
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

MainResourcesCtrl::SyncObserver MainResourcesCtrl::GetSyncObserver()
{
    QMutexLocker locker(&g_HookLock);
    // Returns a copy, so the caller can run the observer without holding the lock.
    return g_fnSyncObserver;
}

OleDateTime MainResourcesCtrl::Now()
{
    QMutexLocker locker(&g_HookLock);
    // The clock is called with the lock held, and this mutex is not recursive, so a clock set by a
    // test must not call the hook methods itself.
    return g_fnClock ? g_fnClock() : OleDateTime::GetCurrentTime();
}

// ---- Work on the controller thread ----

// ---- Thread ----

bool MainResourcesCtrl::InitInstance()
{
    // The controller's last release ends this thread instead of deleting the object.
    SetThreadResource(this);
    SetFirstValidIDForGUID(MAINCTRL_FIRST_VALID_ID);
    // A log-off that began before this thread got here takes no controller in and so
    // would never close this one: its tree would outlive the run. It loads nothing then,
    // and its thread ends.
    if (!GlobalResourceCtrl::RegisterResourceCtrl(this) && GlobalResourceCtrl::IsRavlinClosing())
        return false;
    // The record kinds must be known before the stores are read, as loading builds records of
    // those kinds.
    LoadMailRelations();
    LoadResources(Preferences::GetCurrentUserRunningPath());
    return true;
}

void MainResourcesCtrl::OnThreadMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord>)
{
    // Timer messages carry the timer id in wParam; request messages carry the request as a pointer
    // in lParam.
    switch (message) {
    case WM_TIMER:
        OnTimer(unsigned(wParam));
        break;
    case WM_NEW_DOWNLOAD:
        OnNewDownload(reinterpret_cast<ComRequest*>(lParam));
        break;
    case WM_NETWORK_ACTIVITY_FINISHED:
        OnNetworkActivityFinished(reinterpret_cast<ComRequest*>(lParam));
        break;
    case WM_SAVE_WAITING_CHANNELS:
        SaveWaitingChannels();
        break;
    default:
        break;
    }
}

void MainResourcesCtrl::ExitInstance()
{
    // A thread ended without the close (which saved them) leaves no channel waiting.
    SaveWaitingChannels();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
}

void MainResourcesCtrl::LoadMailRelations()
{
    RegisterControllerRelations();
}

// ---- Start-up loading ----

void MainResourcesCtrl::LoadResources(const QString& runningPath)
{
    // A second call after a finished load does nothing.
    if (GetLoadStatus(0))
        return;
    SetRunningPath(runningPath);
    ReadVersion();
    // The unread counts start from the values UpdateUnreadCount saved in the last run.
    for (int kind = 0; kind < POST_KIND_COUNT; ++kind)
        m_aCounters[COUNTER_UNREAD_OTHER + kind]
            = Preferences::GetCurrentPreferencesIntValue(UnreadSettings[kind]);
    if (m_bFirstUpdateRun.load())
        PreReconfigureLumvio();
    // Statistics come up before the tree, since UpdateStat counts nothing while its object does
    // not exist.
    LumvioStatistics::InitializeStatistics(GetRunningPath());
    LoadCustomizedCommandsForNewEpisodes();
    LoadCustomizedCommandsForDownloadedEpisodes();

    LoadTreeItems(TREETYPE_BIN);
    LoadMainTree();
    LoadTreeItems(TREETYPE_CHANNEL);
    LoadDynamicOPMLs();
    LoadDescriptions();

    // The loaded mark comes before the fill message, so panels that ask in answer to it find the
    // controller loaded.
    SetLoaded(1);
    TellPanels(PVNM_FILL, PVNK_GENERAL, nullptr);
    // The stores that loaded whole are the good copies from now on.
    SaveGoodCopies();

    ReconfigureLumvio();
    MakeDownloadFolders();
    // Every start begins without a speed limit.
    Preferences::SetCurrentPreferencesIntValue(Setting::DownloadSpeedLimit, 0);
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive)) {
        PANELVIEWMESSAGE reload;
        reload.m_nCommand = CMD_ITUNES_RELOAD_PLAYLISTS;
        reload.m_nFollowUpCommand = 1;
        GlobalResourceCtrl::InterpretGUICommand(&reload, nullptr);
    }
    // Starts the feeds' own timers without refreshing anything yet. The refresh at start-up waits
    // for a timer of its own, whose firing calls this method again with 1.
    ResetSynchTimers(0);
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSynchAtStartup))
        m_nStartUpSyncTimer = AddTimer(MAINCTRL_STARTUP_SYNC_MS);
    m_nStatisticsTimer = AddTimer(MAINCTRL_STATISTICS_MS);
    // The messenger is created before the two timers that use it. One timer repeats for as long as
    // the controller runs; the other brings the first check at its own interval and is removed
    // when it fires.
    LumvioMessanger::Initialize();
    m_nMessageCheckTimer = AddTimer(MAINCTRL_MESSAGE_CHECK_MS);
    m_nFirstMessageCheckTimer = AddTimer(MAINCTRL_FIRST_MESSAGE_CHECK_MS);
}

void MainResourcesCtrl::TellPanels(unsigned message, int kind, Focusable* record)
{
    GlobalResourceCtrl::SendRC2PanelMessage(this, message, kind, record);
}

// ---- Closing ----

void MainResourcesCtrl::CloseResourceCtrl()
{
    // A call from another thread waits while the close runs on the controller thread. If the work
    // cannot be run there, the caller's thread does it itself.
    if (!IsOnThread() && RunOnControllerThread([this] { CloseOnThread(); }))
        return;
    CloseOnThread();
}

void MainResourcesCtrl::CloseOnThread()
{
    // The registry marks every controller closed before it asks each to close: the
    // closing work runs once all the same.
    if (m_bCloseDone.exchange(1))
        return;
    // The channels whose refresh ended are saved before their records leave the tree.
    SaveWaitingChannels();
    ResourceController::CloseResourceCtrl();
    LumvioMessanger::Destroy();
    // The timer maps hold bare channel pointers, so the timers are stopped and the maps emptied
    // before the records are released below.
    for (auto it = m_mTimerInterval.cbegin(); it != m_mTimerInterval.cend(); ++it)
        KillThreadTimer(it.key());
    m_mTimerInterval.clear();
    m_mTimer2Channel.clear();
    m_mChannel2Timer.clear();
    m_mChannel2SyncMinutes.clear();

    // Records leave the tree under the lock; their release, which may free them and
    // their post stores, happens outside it.
    QList<Focusable*> records;
    {
        RecursiveLockGuard guard(m_csTreeLock);
        // The records are collected before the indexes are cleared, since afterwards the tree no
        // longer leads to them.
        records = GetFocusables();
        m_aBins.clear();
        m_aChannels.clear();
        m_aDynamicOPMLs.clear();
        m_mIDIndex.clear();
        m_mParentIndex.clear();
        m_mAddressIndex.clear();
        m_mChannelAddress.clear();
        m_mOPMLAddressIndex.clear();
        m_mOPMLAddress.clear();
    }
    for (Focusable* record : std::as_const(records)) {
        // Unsaved changes are written while the stores are still open; they are reset further
        // down.
        if (record->NeedToSave())
            record->SaveFocusable();
        auto* item = dynamic_cast<TreeItem*>(record);
        // Items other than folders may hold a post store, where a negative id means none. Its
        // header is given back before the record itself, because the record may be gone after the
        // deregistration.
        if (item && record->GetFocusableRelation() != RELATION_FOLDER) {
            const int store = item->GetPostCtrlID();
            if (store >= 0)
                record->ReleaseHeader(store);
        }
        DeRegisterFocusable(record, nullptr, 0);
    }
    // Taken after the save loop, so the copies include the changes just written.
    SaveGoodCopies();
    ReleaseLatestPosts();
    // The histories of the last seconds are written too.
    LumvioStatistics::CloseStatistics();
    for (int which :
        { int(STORE_BINS), int(STORE_CHANNELS), int(STORE_CHANNELINFO), int(STORE_OPMLS) })
        m_aStores[which].reset();

    // The pointer and the registry entry go first, so no new caller can find the controller.
    // Release comes last because it may be the one that ends the thread; nothing may touch the
    // object after it.
    MainResourcesCtrl* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    Release();
}

// ---- Timers ----

unsigned MainResourcesCtrl::AddTimer(quint64 milliseconds)
{
    if (!GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    // An id of 0 means "no timer" throughout this class. When the counter wraps after 4294967295
    // it yields 0, which is skipped, and the next id is 1.
    unsigned id = m_nNextTimerID++;
    if (id == 0)
        id = m_nNextTimerID++;
    const quint64 interval = std::max(milliseconds, MAINCTRL_TIMER_FLOOR_MS);
    if (IsOnThread()) {
        InstallTimer(id, interval);
        return id;
    }
    // The id is returned once the timer really runs; if the work cannot reach the controller
    // thread, the caller gets 0.
    if (!RunOnControllerThread([this, id, interval] { InstallTimer(id, interval); }))
        return 0;
    return id;
}

void MainResourcesCtrl::InstallTimer(unsigned id, quint64 milliseconds)
{
    double scale = 1.0;
    {
        QMutexLocker locker(&g_HookLock);
        scale = g_dTimerScale;
    }
    // The thread's timers take up to INT_MAX ms; longer intervals wait that long.
    const double scaled = std::clamp(double(milliseconds) * scale, 1.0, double(INT_MAX));
    // The map keeps the interval that was asked for, not the scaled one: 60000 ms at scale 0.001
    // fires after 60 ms but is still reported as 60000. An interval of 30 days, 2592000000 ms, is
    // above INT_MAX and is cut to 2147483647 ms, about 24.8 days.
    m_mTimerInterval.insert(id, milliseconds);
    SetThreadTimer(id, unsigned(scaled));
}

int MainResourcesCtrl::RemoveTimer(unsigned id)
{
    // From another thread the method calls itself on the controller thread and waits for the
    // answer; the result stays 0 if that cannot be done.
    if (!IsOnThread()) {
        int removed = 0;
        RunOnControllerThread([&] { removed = RemoveTimer(id); });
        return removed;
    }
    KillThreadTimer(id);
    return m_mTimerInterval.remove(id) ? 1 : 0;
}

QHash<unsigned, quint64> MainResourcesCtrl::GetTimers()
{
    QHash<unsigned, quint64> timers;
    RunOnControllerThread([&] { timers = m_mTimerInterval; });
    return timers;
}

quint64 MainResourcesCtrl::GetSyncTimerInterval(TreeItem* item)
{
    quint64 interval = 0;
    // An item that is not a channel casts to null, finds no timer and yields 0, just like a
    // channel without a timer.
    RunOnControllerThread([&] {
        auto* channel = dynamic_cast<ChannelItem*>(item);
        const unsigned id = m_mChannel2Timer.value(channel, 0);
        interval = id ? m_mTimerInterval.value(id, 0) : 0;
    });
    return interval;
}

unsigned MainResourcesCtrl::GetSyncTimerID(TreeItem* item)
{
    unsigned id = 0;
    RunOnControllerThread(
        [&] { id = m_mChannel2Timer.value(dynamic_cast<ChannelItem*>(item), 0); });
    return id;
}

unsigned MainResourcesCtrl::GetStartUpSyncTimerID()
{
    unsigned id = 0;
    RunOnControllerThread([&] { id = m_nStartUpSyncTimer; });
    return id;
}

void MainResourcesCtrl::OnTimer(unsigned id)
{
    // Feed timers keep running while automatic synchronisation is off. The setting is read at each
    // firing, so switching it on takes effect without setting the timers again.
    if (ChannelItem* channel = m_mTimer2Channel.value(id, nullptr)) {
        if (!IsResourceCtrlClosed()
            && Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSynch)
            && channel->GetSyncCycle() > 0)
            SyncFeed(channel);
        return;
    }
    // Saves the day counts regularly, so an abrupt end loses at most those since the last firing;
    // unchanged histories are not written.
    if (id == m_nStatisticsTimer) {
        for (int kind = 0; kind < STATISTIC_KIND_COUNT; ++kind)
            LumvioStatistics::UpdateStatistic(kind);
        return;
    }
    if (id == m_nMessageCheckTimer || id == m_nFirstMessageCheckTimer) {
        // This timer serves once. Its member goes back to 0, an id AddTimer does not give out, so
        // it cannot match a later timer.
        if (id == m_nFirstMessageCheckTimer) {
            RemoveTimer(id);
            m_nFirstMessageCheckTimer = 0;
        }
        if (LumvioMessanger* messanger = LumvioMessanger::GetInstance())
            messanger->CheckRemoteServerForNewMessages();
        return;
    }
    if (id == m_nStartUpSyncTimer) {
        // Sets each feed's timer anew before the refresh starts, so the next cycle is measured
        // from this point and not from the program's start.
        ResetSynchTimers(1);
        RemoveTimer(id);
        m_nStartUpSyncTimer = 0;
        return;
    }
    if (id == m_nCopyTimer) {
        RemoveTimer(id);
        m_nCopyTimer = 0;
        SaveGoodCopies();
        return;
    }
    // A firing that matches no channel and none of the members belongs to a timer no longer in
    // use, and it is stopped so that it does not repeat.
    RemoveTimer(id);
}

void MainResourcesCtrl::SetSyncTimer(ChannelItem* channel, int cycle)
{
    // Dropping the old timer first keeps a channel at one timer at most, and the two maps in step.
    DropSyncTimer(channel);
    // Remembered for a cycle of 0 or less too, so RetimeSyncTimer can later see whether the value
    // has changed.
    m_mChannel2SyncMinutes.insert(channel, cycle);
    if (cycle <= 0)
        return;
    // The cycle is in minutes and is widened before the multiplication: 40000 minutes are
    // 2400000000 ms, more than an int can hold.
    const unsigned id = AddTimer(quint64(cycle) * MAINCTRL_MS_PER_MINUTE);
    if (!id)
        return;
    m_mTimer2Channel.insert(id, channel);
    m_mChannel2Timer.insert(channel, id);
}

void MainResourcesCtrl::DropSyncTimer(ChannelItem* channel)
{
    const unsigned id = m_mChannel2Timer.take(channel);
    if (!id)
        return;
    // With the id gone from both maps, a timer message still in the queue no longer reaches the
    // channel. The remembered minutes stay.
    RemoveTimer(id);
    m_mTimer2Channel.remove(id);
}

void MainResourcesCtrl::RetimeSyncTimer(ChannelItem* channel, int always)
{
    // The work runs later, so this reservation keeps the channel alive until the posted code
    // releases it.
    channel->Reserve();
    PostToControllerThread([this, channel, always] {
        bool inTree = false;
        {
            // The channel may have left the tree between the post and this moment; a timer for it
            // would then keep a pointer nobody clears.
            RecursiveLockGuard guard(m_csTreeLock);
            inTree = m_mIDIndex.value(channel->GetFocusableID(), nullptr) == channel;
        }
        // A running timer is left alone when the cycle is unchanged, so the time already waited is
        // not lost: 30 to 30 does nothing, 30 to 60 sets a new timer. A channel with no remembered
        // cycle falls back to its present one and counts as unchanged, unless always is set.
        const int cycle = channel->GetSyncCycle();
        if (inTree && !IsResourceCtrlClosed()
            && (always || m_mChannel2SyncMinutes.value(channel, cycle) != cycle))
            SetSyncTimer(channel, cycle);
        channel->Release(nullptr);
    });
}

void MainResourcesCtrl::ResetSynchTimers(int syncNow)
{
    if (!IsOnThread()) {
        PostToControllerThread([this, syncNow] { ResetSynchTimers(syncNow); });
        return;
    }
    if (IsResourceCtrlClosed())
        return;
    // The items are copied under the tree lock and the timers are set after it is released.
    // Dynamic OPML lists are channel items as well and get timers in the same way.
    QList<ChannelItem*> items;
    {
        RecursiveLockGuard guard(m_csTreeLock);
        items = m_aChannels;
        for (OPMLItem* list : std::as_const(m_aDynamicOPMLs))
            items.append(list);
    }
    for (ChannelItem* item : std::as_const(items))
        SetSyncTimer(item, item->GetSyncCycle());
    if (syncNow)
        RefreshFocusables(nullptr, nullptr);
}

// ---- New downloads ----

void MainResourcesCtrl::OnNewDownload(ComRequest* request)
{
    if (!request)
        return;
    // The request travels with the reference its sender took; the download controller
    // keeps it.
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_QUEUE_REQUEST;
    message.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

// ---- Static lookups ----

BinItem* MainResourcesCtrl::GetBin_wID(int id)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return nullptr;
    // The lock covers the lookup alone, and the bin is returned without a reservation. An id that
    // belongs to another sort of item gives null through the cast.
    RecursiveLockGuard guard(self->m_csTreeLock);
    return dynamic_cast<BinItem*>(self->m_mIDIndex.value(id, nullptr));
}

int MainResourcesCtrl::IsBuildInBin(int id)
{
    return id <= BIN_MY_IPOD ? 1 : 0;
}

// The member pointer picks which tree list to copy. Reserving happens under the same lock as the
// copy, so no item can leave the tree and be freed in between; the caller must then release each
// one. Without reserve, the pointers hold just as long as something else keeps the items.
template <typename T>
QList<T*> MainResourcesCtrl::CopyTreeList(QList<T*> MainResourcesCtrl::*list, int reserve)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return {};
    RecursiveLockGuard guard(self->m_csTreeLock);
    const QList<T*>& items = self->*list;
    if (reserve) {
        for (T* item : items)
            item->Reserve();
    }
    return items;
}

QList<ChannelItem*> MainResourcesCtrl::GetChannelList(int reserve)
{
    return CopyTreeList(&MainResourcesCtrl::m_aChannels, reserve);
}

QList<BinItem*> MainResourcesCtrl::GetBinList(int reserve)
{
    return CopyTreeList(&MainResourcesCtrl::m_aBins, reserve);
}

QList<OPMLItem*> MainResourcesCtrl::GetDynamicOPMLList(int reserve)
{
    return CopyTreeList(&MainResourcesCtrl::m_aDynamicOPMLs, reserve);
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
    // Callers pass a before and after pair, and the difference is added in one atomic step: going
    // from 2 to 5 adds 3. Unlike the unread counts, this one is not written to the preferences.
    self->m_aCounters[COUNTER_NEW_OTHER + kind] += newCount - oldCount;
    if (newCount != oldCount)
        self->TellPanels(PVNM_REFRESH, PVNK_GENERAL, nullptr);
}

void MainResourcesCtrl::UpdateUnreadCount(int newCount, int oldCount, int kind)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || kind < 0 || kind >= POST_KIND_COUNT)
        return;
    {
        // The lock spans reading, computing and storing, so with two changes at once neither is
        // lost and the preference ends with the same value as the counter. A negative counter is
        // taken as 0 first: -1 with a change from 0 to 3 gives 3.
        QMutexLocker locker(&g_UnreadLock);
        std::atomic<int>& counter = self->m_aCounters[COUNTER_UNREAD_OTHER + kind];
        const int value = std::max(counter.load(), 0) + newCount - oldCount;
        counter = value;
        Preferences::SetCurrentPreferencesIntValue(UnreadSettings[kind], value);
    }
    // Sent after the lock is released, and skipped when the count did not change, so the panels do
    // not redraw for nothing.
    if (newCount != oldCount)
        self->TellPanels(PVNM_REFRESH, PVNK_GENERAL, nullptr);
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
    // An unknown kind reads as 0, as does a call while there is no controller; the counter is
    // atomic, so reading it needs no lock.
    if (!self || kind < 0 || kind >= POST_KIND_COUNT)
        return 0;
    return self->m_aCounters[COUNTER_UNREAD_OTHER + kind].load();
}
