#include "ControllerTestSupport.h"

#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include <QMutex>
#include <QSet>

namespace {

using ControllerThreadTest = ControllerTest;

// Which channels the controller asked to update, in order, from any thread.
class SyncLog {
public:
    // The observer is one static slot that holds this object's address, so two logs must not live
    // at the same time.
    SyncLog()
    {
        MainResourcesCtrl::SetSyncObserver([this](ChannelItem* channel) {
            QMutexLocker locker(&m_mutex);
            m_aCaptions.append(channel->GetFieldString(TREEITEM_CAPTION, 0));
        });
    }
    // The log is a local of its test and goes before the fixture's tear-down, while the controller
    // may still run. Without this reset a later sync would call into a destroyed object.
    ~SyncLog() { MainResourcesCtrl::SetSyncObserver(nullptr); }
    QStringList Captions() const
    {
        // The copy is made under the lock, so the caller can compare it while the controller's
        // thread goes on appending.
        QMutexLocker locker(&m_mutex);
        return m_aCaptions;
    }
    int Count(const QString& caption) const { return int(Captions().count(caption)); }

private:
    // Mutable because the const reader has to lock it too.
    mutable QMutex m_mutex;
    QStringList m_aCaptions;
};

TEST_F(ControllerThreadTest, StartsOnce_RegistersKindsAndFillsPanelsOnItsOwnThread)
{
    MainResourcesCtrl* controller = StartController();
    ASSERT_NE(controller, nullptr);
    // A second start must keep the running controller and not load again, which is why the panel
    // is still filled just once below.
    MainResourcesCtrl::Start();
    EXPECT_EQ(MainResourcesCtrl::GetInstance(), controller);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_SUBSCRIPTIONS), controller);
    EXPECT_EQ(m_panel.Count(PVNM_FILL), 1);
    EXPECT_EQ(controller->GetLoadStatus(0), 1);
    // Every start begins without a speed limit.
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::DownloadSpeedLimit), 0);
}

TEST_F(ControllerThreadTest, Close_EndsTheThreadAndStaticsAnswerNothing)
{
    StartController();
    // Shows that the bin can be found while the controller runs, so the null after the stop is
    // really due to the stop.
    ASSERT_NE(MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS), nullptr);
    StopController();
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS), nullptr);
    EXPECT_EQ(MainResourcesCtrl::IsThisFirstRun(), 0);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 0);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_SUBSCRIPTIONS), nullptr);
    EXPECT_GE(m_panel.Count(PVNM_CONTROLLER_CLOSING), 1);
}

TEST_F(ControllerThreadTest, StartAfterLogoffBegan_EndsItsThreadWithoutLoading)
{
    // The log-off has walked the registry before the controller's thread registers: no one
    // would close the controller, so it must end by itself rather than load and linger.
    GlobalResourceCtrl::SetRavlinClosing(1);
    GlobalResourceCtrl::InvalidateGlobalResources();
    MainResourcesCtrl::Start();
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    ASSERT_NE(controller, nullptr);
    // A QPointer turns null when the thread object is deleted. A plain pointer would dangle and
    // could not tell that the thread has gone.
    QPointer<QThread> thread = controller->GetQThread();
    const bool ended = PumpUntil([&thread] { return thread.isNull(); }, 5000);
    EXPECT_TRUE(ended);
    if (!ended)
        m_pController = controller; // the tear-down closes it
    EXPECT_EQ(MainResourcesCtrl::GetInstance(), nullptr);
}

TEST_F(ControllerThreadTest, NewDownload_HandsTheRequestOnAs29676_ReferencesUntouched)
{
    MainResourcesCtrl* controller = StartController();
    auto* request = new ComRequest;
    controller->PostThreadMessage(WM_NEW_DOWNLOAD, 0, reinterpret_cast<LPARAM>(request));
    // A message without a request must be dropped: two posts, yet one recorded command.
    controller->PostThreadMessage(WM_NEW_DOWNLOAD, 0, 0);
    // This empty job runs behind the two messages posted before it, so both are handled when the
    // call returns.
    controller->RunOnControllerThread([] {});
    const QList<CommandRecorder::Command> commands = m_pDownloads->Commands();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].m_nCode, CMD_COM_QUEUE_REQUEST);
    EXPECT_EQ(commands[0].m_nAttached, reinterpret_cast<quintptr>(request));
    // The request is created with a count of one, and handing it on neither adds a reference nor
    // takes one.
    EXPECT_EQ(request->m_nRefCount, 1);

    // A completion gives back the reference it carries; this test keeps one of its own.
    request->Reserve();
    // The count is now 3. The completion gives one back and leaves 2, so the request is still
    // alive when the count is read.
    request->Reserve();
    controller->PostThreadMessage(
        WM_NETWORK_ACTIVITY_FINISHED, 0, reinterpret_cast<LPARAM>(request));
    // A completion without a request must pass without touching any count.
    controller->PostThreadMessage(WM_NETWORK_ACTIVITY_FINISHED, 0, 0);
    controller->RunOnControllerThread([] {});
    EXPECT_EQ(request->m_nRefCount, 2);
    request->Release();
}

TEST_F(ControllerThreadTest, ITunesSupport_ReloadsPlaylistsWithFlagOneAndMakesMyIPod)
{
    // Set before the start, since the playlists are reloaded and the bin is made while the
    // controller starts.
    SetBool(Setting::IPodSupportActive, 1);
    StartController();
    const QList<CommandRecorder::Command> commands = m_pITunes->Commands();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].m_nCode, CMD_ITUNES_RELOAD_PLAYLISTS);
    EXPECT_EQ(commands[0].m_nFollowUp, 1);
    BinItem* iPod = MainResourcesCtrl::GetBin_wID(BIN_MY_IPOD);
    ASSERT_NE(iPod, nullptr);
    EXPECT_EQ(iPod->GetFieldString(TREEITEM_CAPTION, 0), QStringLiteral("My iPod"));
    EXPECT_EQ(iPod->IsSavable(), 0);
    // The stored bins are read after the stop, so whatever closing writes is covered too: the iPod
    // bin is made anew at a start and is not kept in the store.
    StopController();
    EXPECT_FALSE(StoredGUIDs(QStringLiteral("Bins.54")).contains(QStringLiteral("R7_G8")));
}

// ---- Timers ----

struct TimerCase {
    const char* name;
    // The interval passed to AddTimer, in milliseconds.
    quint64 asked;
    // The interval the timer must then report, before any scaling.
    quint64 made;
};

class AddTimerTest : public ControllerTest, public ::testing::WithParamInterface<TimerCase> { };

TEST_P(AddTimerTest, RaisedToTheFloorOtherwiseKept)
{
    MainResourcesCtrl::SetTimerScale(1000);
    MainResourcesCtrl* controller = StartController();
    const unsigned id = controller->AddTimer(GetParam().asked);
    ASSERT_NE(id, 0u);
    // GetTimers tells the unscaled interval: 2500 is raised to 5000 and 6000 stays 6000, although
    // the scale is 1000.
    EXPECT_EQ(controller->GetTimers().value(id), GetParam().made);
    EXPECT_EQ(controller->RemoveTimer(id), 1);
    EXPECT_FALSE(controller->GetTimers().contains(id));
    // The id is already gone, so a second removal answers 0 and does no harm.
    EXPECT_EQ(controller->RemoveTimer(id), 0);
}

// 4999 and 5000 lie on either side of the floor. The last value is 78187493520; cut to 32 bits it
// would be 878082192, still above the floor, so the exact comparison is what shows a lost upper
// half.
INSTANTIATE_TEST_SUITE_P(Timers, AddTimerTest,
    ::testing::Values(TimerCase { "Below", 2500, 5000 }, TimerCase { "JustBelow", 4999, 5000 },
        TimerCase { "Floor", 5000, 5000 }, TimerCase { "Above", 6000, 6000 },
        TimerCase { "Past32Bits", 0x1234567890ull, 0x1234567890ull }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerThreadTest, SyncTimers_FollowEachCycle)
{
    // The last column is the sync cycle in minutes: none, one below the shortest allowed, a plain
    // hour, and one whose milliseconds do not fit in 32 bits.
    StoreNodes(QStringLiteral("Channels.54"),
        { { 101, -1, 1, "None", "http://a.example/feed", "0" },
            { 102, -1, 1, "One", "http://b.example/feed", "1" },
            { 103, -1, 1, "Hour", "http://c.example/feed", "60" },
            { 104, -1, 1, "Huge", "http://d.example/feed", "2000000000" } });
    StoreNodes(QStringLiteral("DynamicOPMLs.54"),
        { { 105, 7, 1, "List", "http://e.example/l.opml", "20" } });
    MainResourcesCtrl::SetTimerScale(1000);
    MainResourcesCtrl* controller = StartController();
    const auto interval = [&](int id) {
        return controller->GetSyncTimerInterval(MainResourcesCtrl::GetBin_wID(id));
    };
    // A cycle of 0 means no timer, which is reported as an interval of 0.
    EXPECT_EQ(interval(101), 0u);
    // One minute is raised to the shortest cycle, 15 minutes: 15 * 60000 = 900000.
    EXPECT_EQ(interval(102), 900000u);
    EXPECT_EQ(interval(103), 3600000u);
    // The product is 120000000000000, so both factors are 64 bits wide here, as the controller's
    // own sum must be.
    EXPECT_EQ(interval(104), 2000000000ull * 60000ull);
    // Subscription lists are timed like channels: 20 * 60000 = 1200000.
    EXPECT_EQ(interval(105), 1200000u);
}

TEST_F(ControllerThreadTest, TimerTicks_SyncOnlyWithAutoSynch_StartUpSyncOnceThenGone)
{
    StoreNodes(QStringLiteral("Channels.54"),
        { { 101, -1, 1, "First", "http://a.example/feed", "30" },
            { 102, -1, 1, "Second", "http://b.example/feed", "0" } });
    SetBool(Setting::AutoSynch, 0);
    MainResourcesCtrl::SetTimerScale(1000);
    // Made before the controller starts, so that no sync can go unrecorded.
    SyncLog syncs;
    MainResourcesCtrl* controller = StartController();
    // The start-up timer exists although AutoSynch is off: it depends on a setting of its own.
    const unsigned startUp = controller->GetStartUpSyncTimerID();
    ASSERT_NE(startUp, 0u);
    EXPECT_EQ(controller->GetTimers().value(startUp), 5000u);
    const unsigned first = controller->GetSyncTimerID(MainResourcesCtrl::GetBin_wID(101));
    ASSERT_NE(first, 0u);

    // The cycle timer fires but starts nothing while automatic updates are off.
    controller->PostThreadMessage(WM_TIMER, first);
    controller->RunOnControllerThread([] {});
    EXPECT_TRUE(syncs.Captions().isEmpty());
    // The timer survives a tick that started nothing, so the cycle goes on if updates are turned
    // on later.
    EXPECT_TRUE(controller->GetTimers().contains(first));

    // The start-up sync updates every subscription once, then is gone.
    controller->PostThreadMessage(WM_TIMER, startUp);
    controller->RunOnControllerThread([] {});
    // "Second" has a cycle of 0 and no timer of its own, yet the start-up sync includes it.
    EXPECT_EQ(syncs.Captions(), QStringList({ "First", "Second" }));
    EXPECT_FALSE(controller->GetTimers().contains(startUp));

    SetBool(Setting::AutoSynch, 1);
    // The id is asked for again, because the channel's timer may have been replaced since the
    // first one was read.
    const unsigned rebuilt = controller->GetSyncTimerID(MainResourcesCtrl::GetBin_wID(101));
    controller->PostThreadMessage(WM_TIMER, rebuilt);
    controller->RunOnControllerThread([] {});
    // One sync came from the start-up timer and one from this tick.
    EXPECT_EQ(syncs.Count("First"), 2);
}

TEST_F(ControllerThreadTest, StartUpSyncOff_NoStartUpTimer_StaleTimerRemovedOnItsTick)
{
    SetBool(Setting::AutoSynchAtStartup, 0);
    MainResourcesCtrl::SetTimerScale(1000);
    MainResourcesCtrl* controller = StartController();
    EXPECT_EQ(controller->GetStartUpSyncTimerID(), 0u);
    // This timer belongs to no item and is not the start-up timer. Its tick finds nothing to
    // update, so the controller removes it instead of letting it repeat.
    const unsigned stale = controller->AddTimer(6000);
    controller->PostThreadMessage(WM_TIMER, stale);
    controller->RunOnControllerThread([] {});
    EXPECT_FALSE(controller->GetTimers().contains(stale));
}

TEST_F(ControllerThreadTest, NewChannel_SyncsAtOnceAndAgainAfterItsScaledCycle)
{
    MainResourcesCtrl::SetTimerScale(1000);
    SyncLog syncs;
    MainResourcesCtrl* controller = StartController();
    auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
    channel->SetChannelFeedAddress(QStringLiteral("http://new.example/feed"));
    channel->SetTreeItemCaption(QStringLiteral("New"));
    ASSERT_EQ(controller->AddTreeItem(channel), 1);
    // Checked without waiting: the first sync is asked for before AddTreeItem returns.
    EXPECT_EQ(syncs.Count("New"), 1);
    // No cycle was set, so the channel has the default of 30 minutes.
    EXPECT_EQ(controller->GetSyncTimerInterval(channel), 30u * 60000u);
    // Its timer runs like any other: scaled down, it fires soon.
    MainResourcesCtrl::SetTimerScale(0.0001);
    // A new scale takes effect when the timers are made again. 1800000 ms * 0.0001 is 180 ms, soon
    // enough to wait for.
    controller->ResetSynchTimers(0);
    EXPECT_TRUE(PumpUntil([&] { return syncs.Count("New") >= 2; }));
}

TEST_F(ControllerThreadTest, CycleChanged_UpdateFocusableRetimes_SettingsPageResetFromGuiThread)
{
    StoreNodes(
        QStringLiteral("Channels.54"), { { 101, -1, 1, "Feed", "http://a.example/feed", "30" } });
    MainResourcesCtrl::SetTimerScale(1000);
    MainResourcesCtrl* controller = StartController();
    auto* channel = static_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(101));
    channel->SetSyncCycle(60);
    // Setting the cycle changes the item; this call is what brings its timer in line and, with the
    // flag 1, tells the panel.
    controller->UpdateFocusable(channel, 1);
    EXPECT_EQ(controller->GetSyncTimerInterval(channel), 3600000u);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED, channel), 1);
    channel->SetSyncCycle(0);
    // With the flag 0 the timer is still adjusted, here removed.
    controller->UpdateFocusable(channel, 0);
    EXPECT_EQ(controller->GetSyncTimerInterval(channel), 0u);
    // The field is written directly, without UpdateFocusable, so the reset below has to pick up
    // the new cycle by itself.
    channel->SetValueStr(TREEITEM_SYNCCYCLE, QStringLiteral("45"), 1);
    controller->ResetSynchTimers(0);
    EXPECT_EQ(controller->GetSyncTimerInterval(channel), 45u * 60000u);
}

// ---- Counters ----

TEST_F(ControllerThreadTest, UnreadCounter_NegativeCountsFromZero_StoredInItsSetting)
{
    MainResourcesCtrl* controller = StartController();
    // Forgets what the start sent, so the refreshes counted below come from these updates alone.
    m_panel.Clear();
    // The first number is added and the second taken away: 0 + 0 - 3 = -3, which is stored as it
    // is.
    MainResourcesCtrl::UpdateUnreadCount(0, 3, 1);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::Stat_UAC), -3);
    // Counting on from -3 would give -1. A negative counter is taken as 0 first, so the result is
    // 2.
    MainResourcesCtrl::UpdateUnreadCount(2, 0, 1);
    EXPECT_EQ(MainResourcesCtrl::GetUnreadCount(1), 2);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::Stat_UAC), 2);
    MainResourcesCtrl::UpdateUnreadCount(4, 4, 2);
    MainResourcesCtrl::UpdateNewCount(5, 1, 0, TREETYPE_CHANNEL);
    MainResourcesCtrl::UpdateNewCount(5, 1, 3, TREETYPE_CHANNEL);
    // 5 - 1 = 4 from the first call. Had the call with index 3 reached this counter too, it would
    // be 8.
    EXPECT_EQ(MainResourcesCtrl::GetNewCount(0), 4);
    EXPECT_EQ(m_panel.Count(PVNM_REFRESH), 3);
    StopController();
    // The unread counters come back from their settings.
    Preferences::SetCurrentPreferencesIntValue(Setting::Stat_UPC, 7);
    // The 7 was stored while no controller ran, so the next start is what must read it.
    RenewRegistry();
    StartController();
    EXPECT_EQ(MainResourcesCtrl::GetUnreadCount(0), 7);
    // New counts are not kept: the 4 from before the stop is gone.
    EXPECT_EQ(MainResourcesCtrl::GetNewCount(0), 0);
    (void)controller;
}

} // namespace
