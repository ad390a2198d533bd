#include "ShellTestSupport.h"

#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "download/CommunicationCtrl.h"
#include "framework/ActivityCtrl.h"
#include "framework/BackgroundWork.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "platform/MessageBox.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// A controller under a fixed id whose statistics the test sets; it counts the reads.
class StatisticsStandIn : public ResourceController {
public:
    explicit StatisticsStandIn(int id)
    {
        SetResourceControllerID(id);
        SetLoaded(1);
    }
    int GetIntStatistic(int key) override
    {
        QMutexLocker locker(&m_mutex);
        ++m_nReads;
        return m_mValues.value(key);
    }
    // As the real controllers do, a change of the work is announced.
    void Set(int key, int value)
    {
        {
            QMutexLocker locker(&m_mutex);
            m_mValues[key] = value;
        }
        // Announced after the inner block has released the mutex. Whoever reacts may read the
        // statistics back within this very call, and QMutex is not recursive, so holding it here
        // would deadlock.
        BackgroundWork::Changed();
    }
    int Reads()
    {
        QMutexLocker locker(&m_mutex);
        return m_nReads;
    }

private:
    QMutex m_mutex;
    QHash<int, int> m_mValues;
    int m_nReads = 0;
};

std::shared_ptr<StatisticsStandIn> RegisterStandIn(int id)
{
    auto* standIn = new StatisticsStandIn(id);
    GlobalResourceCtrl::RegisterResourceCtrl(standIn);
    return std::shared_ptr<StatisticsStandIn>(standIn, [](StatisticsStandIn* gone) {
        GlobalResourceCtrl::DeRegisterResourceCtrl(gone);
        gone->Release();
    });
}

// The frame with its timers a hundred times faster, free space measured by the test and
// message boxes answered by a script.
class FrameManagerTimersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalRelationsCtrl::FreezeAllActivities(0);
        // Has to be in force before the frame is created: tests tell the timers apart by their
        // shortened interval, the period divided by 100.
        LumvioFrameManager::SetTimerScale(0.01);
        LumvioFrameManager::SetDownloadPauserForTesting([this] { ++m_nPauses; });
        CommunicationCtrl::SetFreeSpaceProvider([this](const QString& path) {
            QMutexLocker locker(&m_mutex);
            ++m_mMeasures[path];
            // The watchdog measures on the application's thread, so a measure from another thread
            // is counted as the download controller's own.
            if (QThread::currentThread() != qApp->thread())
                ++m_nControllerMeasures;
            // A path without a set value measures as -1, the unknown measure, which does not cause
            // a freeze.
            return m_mFree.value(path, -1);
        });
    }

    void TearDown() override
    {
        // The frame goes first, and its timers with it. The two hooks capture this fixture and
        // must be gone before it is destroyed.
        m_pFrame.reset();
        CommunicationCtrl::SetFreeSpaceProvider(nullptr);
        LumvioFrameManager::SetDownloadPauserForTesting(nullptr);
        LumvioFrameManager::SetTimerScale(1);
        GlobalResourceCtrl::SetRavlinClosing(0);
        GlobalRelationsCtrl::FreezeAllActivities(0);
    }

    // The manager belongs to the frame and is valid until m_pFrame is reset. Statistics and free
    // space set before this call are what the first round sees.
    LumvioFrameManager* CreateFrame()
    {
        m_pFrame = std::make_unique<CMainFrame>();
        EXPECT_EQ(m_pFrame->Create(), 0);
        return m_pFrame->GetFrameManager();
    }

    // Nothing is announced: a new value takes effect at the next measure, so tests have to wait
    // after this call.
    void SetFree(const QString& path, int megabytes)
    {
        QMutexLocker locker(&m_mutex);
        m_mFree[path] = megabytes;
    }
    int Measures(const QString& path)
    {
        QMutexLocker locker(&m_mutex);
        return m_mMeasures.value(path);
    }
    // Waits until the path has been measured a few more times.
    bool WaitForMeasures(const QString& path, int more = 3)
    {
        // With 4 measures so far and 3 more asked for, the wait ends at 7. The count rises when
        // the value is read, before the caller has acted on it, so a single further measure would
        // not show that its result was dealt with.
        const int target = Measures(path) + more;
        return WaitFor([&] { return Measures(path) >= target; });
    }
    QString DataFolder() const { return GlobalResourceCtrl::GetGlobalLumPath(); }

    ShellSettings m_settings;
    ScriptedMessageBox m_boxes;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::atomic<int> m_nPauses { 0 };
    // Guards the two maps below, which the tests write and the free-space hook reads, possibly on
    // another thread.
    QMutex m_mutex;
    QHash<QString, int> m_mFree;
    QHash<QString, int> m_mMeasures;
    std::atomic<int> m_nControllerMeasures { 0 };
};

} // namespace

TEST_F(FrameManagerTimersTest, StatusLine_ShowsTheFeedChecksRunningAndQueued)
{
    auto downloads = RegisterStandIn(RCID_DOWNLOADS);
    LumvioFrameManager* frameManager = CreateFrame();
    // The number shown is running plus queued, so 3 and 2 give 5, and a sum of 0 empties the line.
    // Each text differs from the one before it, so a wait cannot succeed on what the previous case
    // left. The wording stays plural for 1.
    struct Case {
        int running, queued;
        const char* text;
    } const cases[] = {
        { 0, 3, "Checking 3 subscriptions for updates" },
        { 3, 2, "Checking 5 subscriptions for updates" },
        { 3, 0, "Checking 3 subscriptions for updates" },
        { 0, 0, "" },
        { 1, 0, "Checking 1 subscriptions for updates" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The two counts change one after the other. Going from the first case to the second, the
        // sum is 3 + 3 = 6 for a moment, which the wait below passes over.
        downloads->Set(DOWNLOAD_STAT_SYNCHS_RUNNING, c.running);
        downloads->Set(DOWNLOAD_STAT_SYNCHS_QUEUED, c.queued);
        EXPECT_TRUE(WaitFor([&] { return frameManager->GetStatusText() == c.text; }, 5000));
    }

    // Unchanged counts leave whatever else the line shows.
    LumvioFrameManager::SetStatusText(QStringLiteral("Playing"));
    // The last case left one check running, so the timers go on reading. Six reads are three feed
    // checks of two statistics each, enough to show that the text is not written again.
    const int reads = downloads->Reads();
    EXPECT_TRUE(WaitFor([&] { return downloads->Reads() >= reads + 6; }));
    EXPECT_EQ(frameManager->GetStatusText(), QStringLiteral("Playing"));
}

TEST_F(FrameManagerTimersTest, StatusLine_RemoteMediaChecksInTurnWithTheFeedChecks)
{
    auto downloads = RegisterStandIn(RCID_DOWNLOADS);
    auto subscriptions = RegisterStandIn(RCID_SUBSCRIPTIONS);
    LumvioFrameManager* frameManager = CreateFrame();
    // A feed check keeps the pair running.
    downloads->Set(DOWNLOAD_STAT_SYNCHS_RUNNING, 1);
    EXPECT_TRUE(WaitFor([&] {
        return frameManager->GetStatusText()
            == QStringLiteral("Checking 1 subscriptions for updates");
    }));
    // The feed count stays at 1 from here on. As an unchanged count writes nothing, the
    // remote-media text is not overwritten by the feed checks in between.
    subscriptions->Set(SUBSCRIPTIONS_STAT_REMOTE_CHECKS, 4);
    EXPECT_TRUE(WaitFor([&] {
        return frameManager->GetStatusText() == QStringLiteral("Checking 4 for Remote Media");
    }));
    // The two timers alternate: each controller is read in turn.
    const int feedReads = downloads->Reads();
    const int remoteReads = subscriptions->Reads();
    EXPECT_TRUE(WaitFor([&] { return subscriptions->Reads() >= remoteReads + 3; }));
    // Three remote checks in strict turn have at least two feed checks between them, and each of
    // those reads the running and the queued count: 2 * 2 = 4 reads.
    EXPECT_GE(downloads->Reads(), feedReads + 2 * 2);

    // Back to 0 the remote-media count leaves the line alone.
    subscriptions->Set(SUBSCRIPTIONS_STAT_REMOTE_CHECKS, 0);
    // Taken after the count was set to 0, so the reads awaited next have all returned 0.
    const int reads = subscriptions->Reads();
    EXPECT_TRUE(WaitFor([&] { return subscriptions->Reads() >= reads + 3; }));
    EXPECT_EQ(frameManager->GetStatusText(), QStringLiteral("Checking 4 for Remote Media"));
}

// The status line's pair and the free-space watchdog run only while there is work: a first
// round at creation, then from a queued check or download until it is done (or, for the
// watchdog, while a freeze waits for space).
TEST_F(FrameManagerTimersTest, StatusLineAndWatchdog_RestWithoutWork_AndWakeWhenWorkIsQueued)
{
    // With a threshold of 20, the 500 set below is plenty and the 5 used later is short.
    m_settings.SetInt(Setting::FreeSpaceThreshold, 20);
    const QString checked = CommunicationCtrl::FreeSpacePath();
    SetFree(checked, 500);
    auto downloads = RegisterStandIn(RCID_DOWNLOADS);
    auto subscriptions = RegisterStandIn(RCID_SUBSCRIPTIONS);
    LumvioFrameManager* frameManager = CreateFrame();
    QList<QTimer*> status;
    QTimer* watchdog = nullptr;
    // The timers are recognised by interval alone. Two share the status period, one for the feed
    // checks and one for the remote-media checks, and their order in the list does not matter.
    for (QTimer* timer : frameManager->findChildren<QTimer*>()) {
        if (timer->interval() == FRAME_STATUS_PERIOD / 100)
            status.append(timer);
        else if (timer->interval() == FRAME_FREE_SPACE_PERIOD / 100)
            watchdog = timer;
    }
    ASSERT_EQ(status.size(), 2);
    ASSERT_NE(watchdog, nullptr);
    const auto statusRuns = [&] { return status[0]->isActive() || status[1]->isActive(); };
    // At rest, and still at rest after many of the shortened periods.
    const auto rests = [&] {
        if (!WaitFor([&] { return !statusRuns() && !watchdog->isActive(); }))
            return false;
        // A condition that is never true turns the wait into a plain pause, during which a timer
        // that wrongly started again would show.
        WaitFor([] { return false; }, 150);
        return !statusRuns() && !watchdog->isActive();
    };
    EXPECT_TRUE(rests());
    // Just the round at creation has measured; the pause inside rests() added none.
    EXPECT_EQ(Measures(checked), 1);

    // A queued feed check: counted and shown, then the line cleared and the pair at rest.
    downloads->Set(DOWNLOAD_STAT_SYNCHS_QUEUED, 2);
    // Tested without a wait: the announcement made by Set() starts the timers before Set()
    // returns.
    EXPECT_TRUE(statusRuns());
    EXPECT_TRUE(WaitFor([&] {
        return frameManager->GetStatusText()
            == QStringLiteral("Checking 2 subscriptions for updates");
    }));
    downloads->Set(DOWNLOAD_STAT_SYNCHS_QUEUED, 0);
    EXPECT_TRUE(WaitFor([&] { return frameManager->GetStatusText().isEmpty(); }));
    EXPECT_TRUE(rests());

    // A remote-media check alone wakes the pair too.
    subscriptions->Set(SUBSCRIPTIONS_STAT_REMOTE_CHECKS, 3);
    EXPECT_TRUE(WaitFor([&] {
        return frameManager->GetStatusText() == QStringLiteral("Checking 3 for Remote Media");
    }));
    EXPECT_TRUE(rests());

    // A running download: the watchdog measures at its period until the download ends.
    downloads->Set(DOWNLOAD_STAT_DOWNLOADS_RUNNING, 1);
    EXPECT_TRUE(watchdog->isActive());
    EXPECT_TRUE(WaitForMeasures(checked));
    downloads->Set(DOWNLOAD_STAT_DOWNLOADS_RUNNING, 0);
    EXPECT_TRUE(rests());

    // Frozen for space, it goes on measuring without downloads until the space is back.
    downloads->Set(DOWNLOAD_STAT_DOWNLOADS_RUNNING, 1);
    SetFree(checked, 5);
    ASSERT_TRUE(WaitFor([] { return GlobalRelationsCtrl::IsAllActivitiesFreezed() != 0; }));
    // With no download left, the freeze alone keeps the watchdog going. It has to go on, as its
    // measures are what ends the freeze.
    downloads->Set(DOWNLOAD_STAT_DOWNLOADS_RUNNING, 0);
    EXPECT_TRUE(WaitForMeasures(checked));
    EXPECT_TRUE(watchdog->isActive());
    SetFree(checked, 500);
    EXPECT_TRUE(WaitFor([] { return GlobalRelationsCtrl::IsAllActivitiesFreezed() == 0; }));
    EXPECT_TRUE(rests());
}

TEST_F(FrameManagerTimersTest, FreeSpaceBelowTheThreshold_WarnsAndPausesOnceUntilItIsBack)
{
    m_settings.SetInt(Setting::FreeSpaceThreshold, 20);
    const QString checked = CommunicationCtrl::FreeSpacePath();
    SetFree(checked, 15);
    auto downloads = RegisterStandIn(RCID_DOWNLOADS);
    // Set before the frame exists and never taken back, so the watchdog has work for the whole
    // test.
    downloads->Set(DOWNLOAD_STAT_DOWNLOADS_RUNNING, 1);
    CreateFrame();
    ASSERT_TRUE(WaitFor([] { return GlobalRelationsCtrl::IsAllActivitiesFreezed() != 0; }));
    // More rounds with the space still short: the single pause and the single box checked below
    // show that a round during a freeze does not repeat them.
    ASSERT_TRUE(WaitForMeasures(checked));
    EXPECT_EQ(m_nPauses, 1);
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_boxes.AskedBoxes()[0].text, CommunicationCtrl::NoSpaceMessage(checked));
    EXPECT_EQ(m_boxes.AskedBoxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));

    // Enough again: the freeze ends without a word; downloads stay paused.
    SetFree(checked, 25);
    EXPECT_TRUE(WaitFor([] { return GlobalRelationsCtrl::IsAllActivitiesFreezed() == 0; }));
    EXPECT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_nPauses, 1);

    // An unknown measure counts as enough.
    SetFree(checked, -1);
    // As a plain number -1 would be below the threshold of 20. That no freeze follows can only be
    // checked after some rounds have seen the value.
    ASSERT_TRUE(WaitForMeasures(checked));
    EXPECT_EQ(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 0);
}

TEST_F(FrameManagerTimersTest, DataFolderAtItsMinimum_FreezesWithoutAThreshold)
{
    m_settings.SetInt(Setting::FreeSpaceThreshold, 0);
    const QString checked = CommunicationCtrl::FreeSpacePath();
    // Far too little for a threshold, but with the threshold at 0 this path is not even measured,
    // as the count of 0 below shows. The data folder is checked regardless.
    SetFree(checked, 1);
    SetFree(DataFolder(), 11);
    auto downloads = RegisterStandIn(RCID_DOWNLOADS);
    // A queued download is work enough for the watchdog; none needs to be running.
    downloads->Set(DOWNLOAD_STAT_DOWNLOADS_QUEUED, 1);
    CreateFrame();
    ASSERT_TRUE(WaitForMeasures(DataFolder()));
    EXPECT_EQ(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 0);
    EXPECT_EQ(Measures(checked), 0);

    // Exactly the minimum already freezes, so the limit is inclusive, while the 11 above it did
    // not.
    SetFree(DataFolder(), CommunicationCtrl::DataSpaceMinimumMB);
    ASSERT_TRUE(WaitFor([] { return GlobalRelationsCtrl::IsAllActivitiesFreezed() != 0; }));
    ASSERT_TRUE(WaitForMeasures(DataFolder()));
    EXPECT_EQ(m_nPauses, 1);
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_boxes.AskedBoxes()[0].text, CommunicationCtrl::NoDataSpaceMessage(DataFolder()));
}

TEST_F(FrameManagerTimersTest, DataFolderFreeze_HoldsThroughTheDownloadControllersPass)
{
    m_settings.SetInt(Setting::FreeSpaceThreshold, 0);
    SetFree(DataFolder(), 5);
    auto* activities = new ActivityCtrl;
    CommunicationCtrl::SetTimerScale(0.01);
    CommunicationCtrl::Start();
    CommunicationCtrl* downloads = CommunicationCtrl::GetInstance();
    ASSERT_NE(downloads, nullptr);
    // Takes out the fixture's counter, so the frame manager pauses downloads in its own way while
    // the real controller runs.
    LumvioFrameManager::SetDownloadPauserForTesting(nullptr);
    CreateFrame();
    ASSERT_TRUE(WaitFor([] { return GlobalRelationsCtrl::IsAllActivitiesFreezed() != 0; }));
    // The controller's own pass measures on its thread and finds the space short too.
    const int passes = m_nControllerMeasures;
    // Only measures off the application's thread count here, so the watchdog cannot satisfy the
    // wait. Two more of them mean that a pass begun after the freeze has had its turn.
    EXPECT_TRUE(WaitFor([&] { return m_nControllerMeasures >= passes + 2; }));
    EXPECT_NE(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 0);
    EXPECT_EQ(m_boxes.AskedBoxes().size(), 1);

    m_pFrame.reset();
    // Fetched before closing, as the controller is not to be used afterwards. The QPointer becomes
    // null when the thread object is deleted, which shows that the controller's thread is gone
    // before the activities are closed.
    QPointer<QThread> thread = downloads->GetQThread();
    downloads->CloseResourceCtrl();
    EXPECT_TRUE(WaitFor([&thread] { return thread.isNull(); }));
    activities->CloseResourceCtrl();
    // TearDown resets the frame manager's scale but not this one.
    CommunicationCtrl::SetTimerScale(1);
}

TEST_F(FrameManagerTimersTest, SettingsSave_OnlyChangesAndNeverWhileClosing)
{
    LumvioFrameManager* frameManager = CreateFrame();
    QTimer* save = nullptr;
    for (QTimer* timer : frameManager->findChildren<QTimer*>()) {
        if (timer->interval() == FRAME_SAVE_SETTINGS_PERIOD / 100)
            save = timer;
    }
    ASSERT_NE(save, nullptr);
    // That nothing was written can only be judged after the timer has fired, so the ticks are
    // counted.
    QSignalSpy ticks(save, &QTimer::timeout);
    const QString file = Preferences::GetPreferencesFilePath();
    Preferences* settings = Preferences::GetCurrentPreferences();
    // What the settings held before is written by the first tick.
    ASSERT_TRUE(WaitFor([&] { return !settings->NeedToSave(); }));
    // With the file gone, its presence later proves a new write.
    QFile::remove(file);

    // Nothing changed: nothing written.
    ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 2; }));
    EXPECT_FALSE(QFile::exists(file));

    // Closing: the change waits.
    GlobalResourceCtrl::SetRavlinClosing(1);
    // Changed after the closing flag is set, so no tick can save it in between. The ticks are then
    // cleared to count only those that found the change waiting.
    m_settings.SetInt(Setting::FreeSpaceThreshold, 33);
    ticks.clear();
    ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 2; }));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(settings->NeedToSave());

    // The change is still marked as unsaved, so the next tick writes it without a further change.
    GlobalResourceCtrl::SetRavlinClosing(0);
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(file) && !settings->NeedToSave(); }));
}
