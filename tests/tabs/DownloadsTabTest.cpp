/*
 * Tests the Downloads tab from the outside: rows, menus, buttons, dialogs, statistics, timers and
 * a restart. A test usually adds a channel, gets activities from real downloads or from
 * AddActivity, lets the tab merge, and then compares row texts, menu entries or the commands the
 * spy saw. Changes from other threads reach the rows only through a merge on the main thread, so
 * checks on rows come after Merge or inside PumpUntil. Where a command would start or cancel real
 * transfers and only its contents matter, the spy is told to take it.
 */
#include "DownloadsTabSupport.h"

#include "common/MemoryITunesCtrl.h"
#include "controller/LumvioStatistics.h"
#include "controls/CRavlinXPButton.h"
#include "items/PlayListItem.h"
#include "media/ITunesCtrl.h"
#include "platform/SafeShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace {

using DownloadsTab = DownloadsTabTest;

// The first field is the key that Episode looks up, so the tests name episodes g1 to g3.
const QList<DownloadsTabTest::Item> ThreeItems = {
    { QStringLiteral("g1"), QStringLiteral("One"), QStringLiteral("/media/one.mp3") },
    { QStringLiteral("g2"), QStringLiteral("Two"), QStringLiteral("/media/two.mp3") },
    { QStringLiteral("g3"), QStringLiteral("Three"), QStringLiteral("/media/three.mp3") },
};

// Runs the work on a thread of its own, as the download workers and controllers notify.
template <typename F> void OnOtherThread(F work)
{
    std::thread thread(work);
    // Waiting here makes it fine for the work to capture the test's locals by reference, and its
    // writes are visible to the test afterwards. What it posted to the main thread is still
    // waiting for a Merge.
    thread.join();
}

TEST_F(DownloadsTab, Flow_ThreeAtLimitOne_RunOneQueueTwo_MovePauseResumeCancel)
{
    // With one download allowed at a time, the other two must queue, which gives the numbered
    // states the moves below work on.
    Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, 1);
    AddChannel(ThreeItems);
    PodcastItem* one = Episode(QStringLiteral("g1"));
    PodcastItem* two = Episode(QStringLiteral("g2"));
    PodcastItem* three = Episode(QStringLiteral("g3"));
    ASSERT_TRUE(one && two && three);
    // The three episodes travel as the selection of a single command, with no record of their own.
    Run(CMD_SUBS_DOWNLOAD, nullptr, { one, two, three });

    ASSERT_TRUE(PumpUntil([&] {
        // The merge is part of the condition, because rows change only when queued changes are
        // merged. The row count is tested first, and value() gives an empty text for a row that is
        // not there yet.
        Merge();
        return List()->GetRowCount() == 3 && Statuses().value(0).startsWith("Downloading at ")
            && Statuses().value(1) == "Queued (1)" && Statuses().value(2) == "Queued (2)";
    })) << Statuses().join(", ").toStdString();
    // Neighbouring rows may share a key, but a key never falls from one row to the next.
    for (int i = 1; i < 3; ++i)
        EXPECT_LE(Row(i - 1)->m_nOrderKey, Row(i)->m_nOrderKey);
    EXPECT_EQ(m_pTab->GetDownloadRowCount(), 3);

    // The last of the queue moves up by the menu, whose own move down is greyed.
    Focusable* last = Row(2)->GetActivity();
    // Records are kept instead of row numbers, since the rows change places with the moves below.
    Focusable* middle = Row(1)->GetActivity();
    ContextMenu(last, ID_DOWNLOADS_MOVE_UP);
    ASSERT_NE(Entry(ID_DOWNLOADS_MOVE_UP), nullptr);
    EXPECT_FALSE(Entry(ID_DOWNLOADS_MOVE_UP)->m_bGreyed);
    EXPECT_TRUE(Entry(ID_DOWNLOADS_MOVE_DOWN)->m_bGreyed);
    ASSERT_TRUE(PumpUntil([&] {
        Merge();
        // Waits for the text and the position together: the new number alone would not show that
        // the list was sorted again.
        return RowOf(last) && RowOf(last)->m_sStatusText == "Queued (1)" && Row(1) == RowOf(last);
    }));
    EXPECT_EQ(RowOf(middle)->m_sStatusText, QStringLiteral("Queued (2)"));
    // The first of the queue cannot move up; down it goes by the shortcut's call.
    Select(last);
    // Had this move up taken effect, the move down after it would only have undone it and the row
    // would stay at "Queued (1)". Reaching "Queued (2)" thus proves both calls.
    m_pTab->MoveSelectedUp();
    m_pTab->MoveSelectedDown();
    ASSERT_TRUE(PumpUntil([&] {
        Merge();
        return RowOf(last)->m_sStatusText == "Queued (2)";
    }));

    // Cancelling the running download takes its partial file and its row; the next starts.
    Focusable* running = Row(0)->GetActivity();
    // Without a partial file on disk first, the check below that cancelling removes it would prove
    // nothing.
    ASSERT_TRUE(
        PumpUntil([&] { return !QDir(IncompleteFolder()).entryList(QDir::Files).isEmpty(); }));
    Select(running);
    Command(ID_DOWNLOADS_CANCEL);
    ASSERT_TRUE(PumpUntil([&] {
        Merge();
        return List()->GetRowCount() == 2
            && QDir(IncompleteFolder()).entryList(QDir::Files).size() <= 1
            && Statuses().value(0).startsWith("Downloading at ");
    })) << Statuses().join(", ").toStdString();
    EXPECT_EQ(RowOf(running), nullptr);

    // Pause and resume by the buttons.
    Focusable* now = Row(0)->GetActivity();
    Select(now);
    Command(ID_DOWNLOADS_PAUSE);
    ASSERT_TRUE(PumpUntil([&] {
        Merge();
        return RowOf(now) && RowOf(now)->m_sStatusText == "Paused"
            && now->GetFieldInt(ACTIVITY_STATE) == ACTIVITY_STATE_PAUSED;
    })) << Statuses().join(", ").toStdString();
    // Resume asks the engine for the paused one's episode; the engine decides when it runs.
    const QString episodeGUID = now->GetFieldString(ACTIVITY_SERVEDGUID, 0);
    Select(now);
    Command(ID_DOWNLOADS_RESUME);
    // The spy does not take the command here, so the engine gets it as well. No earlier step sent
    // a resume, so one entry is exactly this one.
    const QList<CommandSpy::Seen> resumed = m_pSpy->Of(CMD_COM_RESUME);
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_EQ(resumed[0].m_sRecordGUID, episodeGUID);
    EXPECT_EQ(resumed[0].m_nRelation, RELATION_EPISODE);
}

TEST_F(DownloadsTab, HandOff_RowsFollowUpdatesFromOtherThreads_LateUpdatesIgnored)
{
    AddChannel({ ThreeItems.first() });
    PodcastItem* episode = Episode(QStringLiteral("g1"));
    ASSERT_NE(episode, nullptr);
    Focusable* activity = nullptr;
    // Even the creation happens off the main thread, so the first row also has to come through the
    // queue.
    OnOtherThread([&] { activity = AddActivity(episode); });
    Merge();
    ASSERT_EQ(List()->GetRowCount(), 1);
    EXPECT_EQ(Row(0)->m_sStatusText, QStringLiteral("Paused"));

    // Paused downloads hidden: the next update takes the row away; shown again, the
    // next update brings it back.
    Preferences::SetCurrentPreferencesIntValue(
        Setting::TaskTabListingFilter, DOWNLOADS_HIDE_SYNCHS | DOWNLOADS_HIDE_PAUSED);
    OnOtherThread([&] { activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED); });
    Merge();
    EXPECT_EQ(List()->GetRowCount(), 0);
    Preferences::SetCurrentPreferencesIntValue(
        Setting::TaskTabListingFilter, DOWNLOADS_HIDE_SYNCHS);
    OnOtherThread([&] { activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED); });
    Merge();
    ASSERT_EQ(List()->GetRowCount(), 1);

    // Many updates within one merge: the row shows the last.
    OnOtherThread([&] {
        // The last step sets 50,000 bytes. That is 0.05 MB, shown as 0.0, and 1.2 percent of
        // 4,096,000, shown as 1%.
        for (int i = 1; i <= 50; ++i) {
            activity->SetValueInt(ACTIVITY_BYTES, i * 1000, 1);
            activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
        }
    });
    Merge();
    EXPECT_EQ(Row(0)->m_sSizeText, QStringLiteral("0.0/3.9 MBs (1%)"));

    // Removed, then late updates: the row stays away until the record is added again.
    OnOtherThread([&] {
        // The removal and a later update land in the same merge. The update must not bring back
        // the row that the removal takes away.
        Run(RC_COMMAND_REMOVE_ACTIVITY, activity);
        activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    });
    Merge();
    EXPECT_EQ(List()->GetRowCount(), 0);
    // The same again with the removal already merged, so the tab has to remember it beyond that
    // merge. The test's own reference keeps the record alive for this.
    OnOtherThread([&] { activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED); });
    Merge();
    EXPECT_EQ(List()->GetRowCount(), 0);
    // Only a new add command lifts the ban on the record.
    OnOtherThread([&] { Run(RC_COMMAND_ADD_ACTIVITY, activity); });
    Merge();
    EXPECT_EQ(List()->GetRowCount(), 1);
    EXPECT_EQ(m_pTab->GetDownloadRowCount(), 1);
}

TEST_F(DownloadsTab, HiddenActivityRemoved_ANewOneAtItsAddress_ShowsItsProgress)
{
    AddChannel({ ThreeItems.first() });
    PodcastItem* episode = Episode(QStringLiteral("g1"));
    ASSERT_NE(episode, nullptr);
    // The filter is set before the activity exists, so the tab never has a row for it and must
    // handle a removal without one.
    Preferences::SetCurrentPreferencesIntValue(
        Setting::TaskTabListingFilter, DOWNLOADS_HIDE_SYNCHS | DOWNLOADS_HIDE_PAUSED);
    // Paused and hidden: no row, and its deletion leaves none either.
    Focusable* activity = nullptr;
    OnOtherThread([&] { activity = AddActivity(episode); });
    Merge();
    ASSERT_EQ(List()->GetRowCount(), 0);
    OnOtherThread([&] { Run(RC_COMMAND_REMOVE_ACTIVITY, activity); });
    Merge();

    // A new activity at the freed one's address: another record, so another GUID. It
    // starts paused (no added notice passes the filter), then runs.
    activity->SetGUID(QStringLiteral("a-new-activity"));
    OnOtherThread([&] { Run(RC_COMMAND_ADD_ACTIVITY, activity); });
    Merge();
    EXPECT_EQ(List()->GetRowCount(), 0);
    OnOtherThread([&] {
        // Leaving the paused state is what gets the activity past the filter. 409,600 of 4,096,000
        // bytes are 10 percent, and 0.39 MB is shown as 0.4.
        activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_TRANSFERRING, 1);
        activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Downloading"), 1);
        activity->SetValueInt(ACTIVITY_BYTES, 409600, 1);
        activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    });
    Merge();
    ASSERT_EQ(List()->GetRowCount(), 1);
    EXPECT_EQ(Row(0)->GetActivity(), activity);
    EXPECT_EQ(Row(0)->m_sSizeText, QStringLiteral("0.4/3.9 MBs (10%)"));
}

TEST_F(DownloadsTab, Statistics_SmallStepsAddUpPast20KB_AndFlushIntoStatistic3)
{
    AddChannel({ ThreeItems.first() });
    Focusable* activity = AddActivity(Episode(QStringLiteral("g1")));
    Merge();
    ASSERT_EQ(List()->GetRowCount(), 1);
    // The total may already hold something, so only its growth is compared at the end.
    const long before = LumvioStatistics::GetTotalCount(DOWNLOADS_STAT_KB);
    // Merges after each step, because several updates within one merge would count as a single
    // step.
    const auto progress = [&](int bytes) {
        OnOtherThread([&] {
            activity->SetValueInt(ACTIVITY_BYTES, bytes, 1);
            activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
        });
        Merge();
    };
    // The first report only sets the starting point at 10 KB. At 30 KB the sum is exactly 20 KB,
    // which is not yet past the limit, so nothing is counted.
    progress(10240);
    progress(20480);
    progress(30720);
    EXPECT_EQ(m_pTab->GetDownloadedKB(), 0);
    // 40,960 less the starting 10,240 is 30,720 bytes, or 30 KB. The whole sum is counted, not
    // just the last step.
    progress(40960);
    EXPECT_EQ(m_pTab->GetDownloadedKB(), 30);
    // A count that goes down starts again from there.
    progress(1024);
    // 12,288 less 1,024 is 11 KB, below the limit, so the counter stays at 30.
    progress(12288);
    EXPECT_EQ(m_pTab->GetDownloadedKB(), 30);
    progress(30000);
    // 30,000 less 1,024 is 28,976 bytes. Whole division by 1,024 gives 28, so the counter reads
    // 58.
    EXPECT_EQ(m_pTab->GetDownloadedKB(), 30 + (30000 - 1024) / 1024);
    m_pTab->FlushStatistics();
    EXPECT_EQ(m_pTab->GetDownloadedKB(), 0);
    // The flush moves the 58 KB into the total and leaves the counter at zero, so nothing is
    // counted twice.
    EXPECT_EQ(LumvioStatistics::GetTotalCount(DOWNLOADS_STAT_KB) - before, 30 + 28);
}

// The tab's timers wake the program only while they have work: none when idle, the merge
// timer from a queued change until its merge, the statistics timer while counted bytes
// wait for their flush.
TEST_F(DownloadsTab, Timers_RunOnlyWhileTheyHaveWork)
{
    // Counts the running timers that are direct children of the tab. The count does not say which
    // timer runs; that follows from the work each step leaves behind.
    const auto running = [&] {
        int active = 0;
        for (QTimer* timer : m_pTab->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            active += timer->isActive() ? 1 : 0;
        return active;
    };
    EXPECT_EQ(running(), 0);
    AddChannel({ ThreeItems.first() });
    Focusable* activity = AddActivity(Episode(QStringLiteral("g1")));
    // The posted copy queues the new row: the merge timer runs, and merges it by itself.
    ASSERT_TRUE(PumpUntil([&] { return running() == 1; }));
    // Merge is not called here on purpose: the row can only appear if the timer does the merging.
    // Afterwards the timer has to be off again.
    ASSERT_TRUE(PumpUntil([&] { return List()->GetRowCount() == 1 && running() == 0; }));

    const auto progress = [&](int bytes) {
        OnOtherThread([&] {
            activity->SetValueInt(ACTIVITY_BYTES, bytes, 1);
            activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
        });
        Merge();
    };
    // The first report only sets the starting point, so no bytes are counted and the statistics
    // timer has no reason to start.
    progress(10240);
    EXPECT_EQ(running(), 0);
    // The merge is done, the counted 30 KB wait for the statistics timer.
    progress(40960);
    ASSERT_EQ(m_pTab->GetDownloadedKB(), 30);
    EXPECT_EQ(running(), 1);
    m_pTab->FlushStatistics();
    // A flush that had something to write leaves the timer running.
    EXPECT_EQ(running(), 1);
    // The next tick finds nothing to count and the timer stops.
    m_pTab->FlushStatistics();
    EXPECT_EQ(running(), 0);
}

TEST_F(DownloadsTab, ContextMenus_FollowTheActivityAndItsEpisode)
{
    AddChannel(ThreeItems);
    PodcastItem* one = Episode(QStringLiteral("g1"));
    PodcastItem* two = Episode(QStringLiteral("g2"));
    PodcastItem* three = Episode(QStringLiteral("g3"));

    // One row of the table: the state of the activity and its episode, then the menu expected for
    // it. The greyed flags are true where the entry must not be usable.
    struct Case {
        const char* m_pName;
        Focusable* m_pEpisode;
        ActivityValues m_values;
        int m_nEpisodeBits;
        qint64 m_nDownloadSize;
        int m_nResumeId;
        const char* m_pResume;
        const char* m_pPause;
        bool m_bPauseGreyed;
        bool m_bCancelGreyed;
    };
    ActivityValues cancelled;
    cancelled.m_nState = ACTIVITY_STATE_CANCELLED;
    cancelled.m_sStatus = QStringLiteral("Cancelled");
    ActivityValues failed;
    failed.m_nState = ACTIVITY_STATE_FAILED;
    failed.m_sStatus = QStringLiteral("Connection failed");
    ActivityValues noRanges;
    // Marks a server that cannot continue a file part way, so pausing is offered as stopping and
    // resuming as restarting.
    noRanges.m_nBits = ACTIVITY_STATUS_NO_RANGES;
    // A cancelled activity or a downloaded episode gets a new download command. The others get the
    // resume command, even where its text says "Restart Download" because the server has no
    // ranges. "Resume Download" appears for the failed one, which has 5,000 bytes to go on from.
    const Case cases[] = {
        { "cancelled", one, cancelled, 0, 0, CMD_SUBS_DOWNLOAD, "Restart Download",
            "Pause Download", true, true },
        { "downloaded", two, ActivityValues(), EPISODE_STATUS_DOWNLOADED, 0, CMD_SUBS_DOWNLOAD,
            "Restart Download", "Pause Download", true, true },
        { "failed with ranges", three, failed, EPISODE_STATUS_IN_LIST, 5000, CMD_COM_RESUME,
            "Resume Download", "Pause Download", true, false },
        { "no ranges", one, noRanges, EPISODE_STATUS_IN_LIST | EPISODE_STATUS_STOPPED, 0,
            CMD_COM_RESUME, "Restart Download", "Stop Download", true, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.m_pName);
        // Set anew for each case, since the first and the last share an episode.
        test.m_pEpisode->SetFocusableStatus(test.m_nEpisodeBits);
        test.m_pEpisode->SetValueLong(PODCAST_DOWNLOADSIZE, test.m_nDownloadSize, 1);
        Focusable* activity = AddActivity(test.m_pEpisode, test.m_values);
        Merge();
        ContextMenu(activity);
        // Stops here if the menu is too short for the fixed positions read below.
        ASSERT_GE(m_aMenu.size(), 14);
        EXPECT_EQ(m_aMenu[0].m_sText, QStringLiteral("Open Associated Webpage"));
        EXPECT_EQ(m_aMenu[1].m_sText, QStringLiteral("Open File(ext)"));
        EXPECT_EQ(m_aMenu[3].m_nCommand, test.m_nResumeId);
        EXPECT_EQ(m_aMenu[3].m_sText, QString::fromLatin1(test.m_pResume));
        EXPECT_EQ(Entry(CMD_COM_PAUSE)->m_sText, QString::fromLatin1(test.m_pPause));
        EXPECT_EQ(Entry(CMD_COM_PAUSE)->m_bGreyed, test.m_bPauseGreyed);
        EXPECT_EQ(Entry(CMD_COM_CANCEL)->m_bGreyed, test.m_bCancelGreyed);
        // The two entries are opposites: a file can be deleted only once it is downloaded, and
        // adding to a playlist at the finish makes sense only before that.
        const bool downloaded = test.m_nEpisodeBits & EPISODE_STATUS_DOWNLOADED;
        EXPECT_EQ(Entry(CMD_SUBS_DELETE_DOWNLOADED_FILE)->m_bGreyed, !downloaded);
        EXPECT_EQ(Entry(ID_DOWNLOADS_PLAYLIST_AT_FINISH)->m_bGreyed, downloaded);
        EXPECT_EQ(Entry(ID_DOWNLOADS_PLAYLIST_AT_FINISH)->m_sText,
            QStringLiteral("Add to Playlist at Finish   "));
        // Takes the row away so that the next case starts with an empty list.
        Run(RC_COMMAND_REMOVE_ACTIVITY, activity);
        Merge();
    }

    // An activity whose episode is gone is removed, with no menu.
    ActivityValues values;
    Focusable* orphan = AddActivity(one, values);
    // Overwriting the GUID after the add makes an activity that points at no episode, while its
    // row still comes up.
    orphan->SetValueStr(ACTIVITY_SERVEDGUID, QStringLiteral("no-such-episode"), 1);
    Merge();
    // The last menu read stays in m_aMenu, so only an unchanged count shows that no new menu
    // opened. Removals were also sent by the cases above, hence the difference.
    const int menus = m_nMenus;
    const qsizetype removals = m_pSpy->Of(RC_COMMAND_REMOVE_ACTIVITY).size();
    ContextMenu(orphan);
    EXPECT_EQ(m_nMenus, menus);
    ASSERT_EQ(m_pSpy->Of(RC_COMMAND_REMOVE_ACTIVITY).size(), removals + 1);
    Merge();
    EXPECT_EQ(RowOf(orphan), nullptr);

    // "Add to Playlist at Finish" flips bit 2 alone.
    Focusable* flagged = AddActivity(two);
    // 5 has bits 1 and 4 set. Flipping bit 2 gives 7, and flipping it again gives 5, so the
    // neighbouring bits are shown to survive both ways.
    flagged->SetValueStr(ACTIVITY_OPTION, QStringLiteral("5"), 1);
    Merge();
    Select(flagged);
    Command(ID_DOWNLOADS_PLAYLIST_AT_FINISH);
    EXPECT_EQ(flagged->GetFieldString(ACTIVITY_OPTION, 0), QStringLiteral("7"));
    // No merge comes before this check: the command updates the row's mark itself.
    EXPECT_EQ(RowOf(flagged)->m_bPlaylistMark, 1);
    // The table above left this episode downloaded, which would grey the entry.
    two->SetFocusableStatus(EPISODE_STATUS_IN_LIST);
    ContextMenu(flagged);
    EXPECT_TRUE(Entry(ID_DOWNLOADS_PLAYLIST_AT_FINISH)->m_bChecked);
    Command(ID_DOWNLOADS_PLAYLIST_AT_FINISH);
    EXPECT_EQ(flagged->GetFieldString(ACTIVITY_OPTION, 0), QStringLiteral("5"));
}

TEST_F(DownloadsTab, IPodSubmenu_ListsPlainPlaylistsByAnyId_StaleNameChangesNothing)
{
    AddChannel({ ThreeItems.first() });
    PodcastItem* episode = Episode(QStringLiteral("g1"));
    episode->SetFocusableStatus(EPISODE_STATUS_IN_LIST);
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 1);
    struct Playlist {
        int m_nID;
        const char* m_pTitle;
        bool m_bSmart;
    };
    QList<Focusable*> playlists;
    // The smart playlist must be missing from the submenu. The ID 5123 shows that a large one is
    // still listed and gets a command of its own.
    for (const Playlist& made : { Playlist { 101, "Morning", false },
             Playlist { 102, "Top Rated", true }, Playlist { 5123, "Evening", false } }) {
        auto* playlist = new Focusable(RELATION_PLAYLIST, nullptr);
        playlist->SetFullyLoaded(1);
        playlist->SetFocusableID(made.m_nID);
        playlist->SetValueStr(PLAYLIST_TITLE, QString::fromLatin1(made.m_pTitle), 1);
        playlist->SetValueBOOL(PLAYLIST_SMART, made.m_bSmart, 1);
        // This reference is released at the end of the test, after the playlist is taken out of
        // the controller.
        playlist->Reserve();
        playlist->SetGUID(QStringLiteral("R%1_G%2").arg(RCID_ITUNES).arg(made.m_nID));
        m_pITunes->RegisterFocusable(playlist, 0, 0);
        playlists.append(playlist);
    }
    Focusable* activity = AddActivity(episode);
    // No playlist has this name, so the submenu has to show it as an extra entry at the end.
    activity->SetValueStr(ACTIVITY_PLAYLISTNAME, QStringLiteral("Gone"), 1);
    Merge();

    ContextMenu(activity);
    // An entry is written as its text and command. A playlist's command is 35000 plus its ID: 101
    // gives 35101 and 5123 gives 40123. "Top Rated" is smart and so left out.
    EXPECT_EQ(Submenu(),
        (QStringList { "New Playlist:35000", "-:0", "Select None:35001", "-:0", "Morning:35101",
            "Evening:40123", "Gone:35002*" }));
    ASSERT_NE(EntryText(QStringLiteral("Add to My iPod at Finish")), nullptr);

    // The entry for the unknown name has a command of its own, and choosing it must keep the name
    // as it is.
    Command(DOWNLOADS_IPOD_STALE_NAME);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_PLAYLISTNAME, 0), QStringLiteral("Gone"));
    // The command holds only the playlist's ID, yet the activity stores its title.
    Command(DOWNLOADS_IPOD_NEW_PLAYLIST + 5123);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_PLAYLISTNAME, 0), QStringLiteral("Evening"));
    ContextMenu(activity);
    EXPECT_TRUE(Entry(40123)->m_bChecked);
    // The answer has to be set before the command, because the dialog is asked while the command
    // runs. The name is stored on the activity although no playlist is called that yet.
    m_dialogs.m_nAnswer = IDOK;
    m_dialogs.m_sName = QStringLiteral("Fresh");
    Command(DOWNLOADS_IPOD_NEW_PLAYLIST);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_PLAYLISTNAME, 0), QStringLiteral("Fresh"));
    Command(DOWNLOADS_IPOD_SELECT_NONE);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_PLAYLISTNAME, 0), QString());

    for (Focusable* playlist : std::as_const(playlists)) {
        // The playlists were registered by this test, so it takes them out again before the
        // fixture is torn down.
        m_pITunes->DeRegisterFocusable(playlist, nullptr, 1);
        playlist->Release(nullptr);
    }
}

TEST_F(DownloadsTab, IPodSubmenu_FromTheIPodController_PlainPlaylistsByTheirIds)
{
    AddChannel({ ThreeItems.first() });
    PodcastItem* episode = Episode(QStringLiteral("g1"));
    episode->SetFocusableStatus(EPISODE_STATUS_IN_LIST);
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 1);
    // Here the playlists come from the controller's own library instead of hand-made records, so
    // their IDs are the ones it hands out itself.
    MemoryITunesCtrl itunes(m_pITunes);
    ASSERT_NE(itunes.Ctrl(), nullptr);
    itunes.Library().AddPlaylist(QStringLiteral("Morning"));
    itunes.Library().AddPlaylist(QStringLiteral("Top Rated"), true);
    itunes.Library().AddPlaylist(QStringLiteral("Evening"));
    // A program that has reloaded its iPod many times: ids past 5,000.
    ASSERT_TRUE(itunes.Reload(5100));
    PlayListItem* morning = itunes.Ctrl()->GetPlayListItem_wTitle(QStringLiteral("Morning"));
    PlayListItem* evening = itunes.Ctrl()->GetPlayListItem_wTitle(QStringLiteral("Evening"));
    ASSERT_TRUE(morning && evening);
    // Makes sure the reload really pushed the IDs past 5,000; with small ones the test would pass
    // without testing anything new.
    ASSERT_GT(morning->GetFocusableID(), 5000);
    // The IDs are not known beforehand, so the expected commands are worked out from them.
    const int morningCommand = DOWNLOADS_IPOD_NEW_PLAYLIST + morning->GetFocusableID();
    const int eveningCommand = DOWNLOADS_IPOD_NEW_PLAYLIST + evening->GetFocusableID();
    Focusable* activity = AddActivity(episode);
    Merge();

    ContextMenu(activity);
    // The activity has no playlist name yet, so there is no extra entry after "Evening". The smart
    // "Top Rated" is missing here as well.
    EXPECT_EQ(Submenu(),
        (QStringList { "New Playlist:35000", "-:0", "Select None:35001", "-:0",
            QStringLiteral("Morning:%1").arg(morningCommand),
            QStringLiteral("Evening:%1").arg(eveningCommand) }));

    Command(eveningCommand);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_PLAYLISTNAME, 0), QStringLiteral("Evening"));
    ContextMenu(activity);
    ASSERT_NE(Entry(eveningCommand), nullptr);
    EXPECT_TRUE(Entry(eveningCommand)->m_bChecked);
    // The check mark must sit on the chosen playlist alone.
    EXPECT_FALSE(Entry(morningCommand)->m_bChecked);
}

TEST_F(DownloadsTab, OptionsMenu_CountsChecksAndFilterRules)
{
    OptionsMenu();
    // Separators count among the 16. With an empty list there is nothing to resume, pause or
    // cancel, so those entries are greyed.
    ASSERT_EQ(m_aMenu.size(), 16);
    EXPECT_TRUE(Entry(ID_DOWNLOADS_RESUMEALL)->m_bGreyed);
    EXPECT_TRUE(Entry(ID_DOWNLOADS_PAUSEALL)->m_bGreyed);
    EXPECT_TRUE(Entry(ID_DOWNLOADS_CANCELALL)->m_bGreyed);
    EXPECT_TRUE(Entry(ID_DOWNLOADS_CANCEL_SYNCHS)->m_bGreyed);
    EXPECT_TRUE(Entry(ID_DOWNLOADS_SHOW_ALL)->m_bChecked);
    // With no downloads the text has no number at all, not "(0)".
    EXPECT_EQ(Entry(ID_DOWNLOADS_HIDE_ALL)->m_sText, QStringLiteral("Hide all downloads"));

    AddChannel(ThreeItems);
    AddActivity(Episode(QStringLiteral("g1")));
    AddActivity(Episode(QStringLiteral("g2")));
    // Two paused activities and one queued make the three counts differ, so a mixed-up count would
    // show.
    ActivityValues queued;
    queued.m_nState = ACTIVITY_STATE_QUEUED;
    queued.m_sStatus = QStringLiteral("Queued (1)");
    AddActivity(Episode(QStringLiteral("g3")), queued);
    Merge();
    ASSERT_EQ(List()->GetRowCount(), 3);
    OptionsMenu();
    EXPECT_EQ(Entry(ID_DOWNLOADS_HIDE_ALL)->m_sText, QStringLiteral("Hide all downloads (3)"));
    EXPECT_EQ(
        Entry(ID_DOWNLOADS_HIDE_PAUSED)->m_sText, QStringLiteral("Hide paused downloads (2)"));
    EXPECT_EQ(
        Entry(ID_DOWNLOADS_HIDE_QUEUED)->m_sText, QStringLiteral("Hide queued downloads (1)"));
    // One matching row is enough: the paused ones allow resuming and the queued one allows
    // pausing.
    EXPECT_FALSE(Entry(ID_DOWNLOADS_RESUMEALL)->m_bGreyed);
    EXPECT_FALSE(Entry(ID_DOWNLOADS_PAUSEALL)->m_bGreyed);
    EXPECT_FALSE(Entry(ID_DOWNLOADS_CANCELALL)->m_bGreyed);

    // A menu choice, the filter it must leave behind and the rows then shown. The steps build on
    // each other, so their order matters.
    struct Step {
        int m_nCommand;
        int m_nFilter;
        int m_nRows;
    };
    const auto filter
        = [] { return Preferences::GetCurrentPreferencesIntValue(Setting::TaskTabListingFilter); };
    for (const Step& step :
        { Step { ID_DOWNLOADS_HIDE_ALL, 3, 0 }, Step { ID_DOWNLOADS_HIDE_PAUSED, 5, 1 },
            Step { ID_DOWNLOADS_HIDE_QUEUED, 13, 0 }, Step { ID_DOWNLOADS_HIDE_PAUSED, 9, 2 },
            Step { ID_DOWNLOADS_HIDE_ALL, 3, 0 }, Step { ID_DOWNLOADS_SHOW_ALL, 1, 3 } }) {
        SCOPED_TRACE(step.m_nCommand);
        OptionsMenu(step.m_nCommand);
        ASSERT_TRUE(PumpUntil([&] { return filter() == step.m_nFilter; }));
        EXPECT_EQ(List()->GetRowCount(), step.m_nRows);
        EXPECT_EQ(m_pTab->GetDownloadRowCount(), step.m_nRows);
    }
    // Flips the 1 that every step so far has kept, so the filter falls to 0.
    OptionsMenu(ID_DOWNLOADS_HIDE_SYNCHS);
    ASSERT_TRUE(PumpUntil([&] { return filter() == 0; }));
    OptionsMenu();
    // "Show all" speaks of downloads alone, so it stays checked whether synchs are hidden or not.
    EXPECT_TRUE(Entry(ID_DOWNLOADS_SHOW_ALL)->m_bChecked);
    EXPECT_FALSE(Entry(ID_DOWNLOADS_HIDE_SYNCHS)->m_bChecked);

    OptionsMenu(ID_DOWNLOADS_AUTO_ORDER);
    ASSERT_TRUE(PumpUntil([] {
        return Preferences::GetCurrentPreferencesBoolValue(Setting::DisableAutoOrderInDownloadTab)
            == 1;
    }));
    OptionsMenu();
    // The setting says "disable", so the entry is checked while the automatic order is off.
    EXPECT_TRUE(Entry(ID_DOWNLOADS_AUTO_ORDER)->m_bChecked);
}

TEST_F(DownloadsTab, CancelAll_NoChangesNothing_YesCancelsChecksThenDownloadsInOneCommand)
{
    // Both commands stop at the spy, so the activities stay as they are and the second round
    // starts from the same rows as the first.
    m_pSpy->Take({ CMD_COM_CANCEL, CMD_COM_CANCEL_ALL_FEED_UPDATES });
    AddChannel(ThreeItems);
    AddActivity(Episode(QStringLiteral("g1")));
    AddActivity(Episode(QStringLiteral("g2")));
    ActivityValues done;
    done.m_nState = ACTIVITY_STATE_DONE;
    done.m_sStatus = QStringLiteral("Downloaded");
    AddActivity(Episode(QStringLiteral("g3")), done);
    Merge();
    m_pSpy->Clear();

    // Queued before the command, because the question is asked while the command is handled.
    m_pBoxes->QueueAnswer(IDNO);
    Command(ID_DOWNLOADS_CANCELALL);
    EXPECT_TRUE(m_pSpy->Of(CMD_COM_CANCEL).isEmpty());
    EXPECT_TRUE(m_pSpy->Of(CMD_COM_CANCEL_ALL_FEED_UPDATES).isEmpty());

    m_pBoxes->QueueAnswer(IDYES);
    Command(ID_DOWNLOADS_CANCELALL);
    ASSERT_EQ(m_pSpy->Of(CMD_COM_CANCEL_ALL_FEED_UPDATES).size(), 1);
    const QList<CommandSpy::Seen> cancels = m_pSpy->Of(CMD_COM_CANCEL);
    // The two paused downloads must come as one command with a selection, not as one command each.
    ASSERT_EQ(cancels.size(), 1);
    // The finished download is no transfer to cancel.
    EXPECT_EQ(cancels[0].m_aSelectionGUIDs.size(), 2);
    EXPECT_FALSE(cancels[0].m_aSelectionGUIDs.contains(Episode(QStringLiteral("g3"))->GetGUID()));
    const QList<ScriptedMessageBox::Asked> boxes = m_pBoxes->AskedBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text,
        QStringLiteral("Are you sure you want to cancel all downloads and synchronizations ?"));
}

TEST_F(DownloadsTab, DownloadNew_MakesAnEpisodeOfTheAddress)
{
    // Neither command goes on to the controllers, so no download starts and the episode made for
    // the address can be judged by the spy's copies.
    m_pSpy->Take({ CMD_SUBS_DOWNLOAD, CMD_SUBS_ADD_TO_DOWNLOAD_LIST });
    struct Case {
        const char* m_pAddress;
        int m_bNow;
        int m_nCommand;
        const char* m_pTitle;
        const char* m_pType;
    };
    // The title is the last part of the address, with "+" and "%20" turned into spaces, or the
    // whole address if it has no slash. The type comes from the ending in its exact case: ".mov"
    // gives one, ".MOV" gives none.
    const Case cases[] = {
        { "http://media.example/a/My+Clip%20one.mov", 1, CMD_SUBS_DOWNLOAD, "My Clip one.mov",
            "video/quicktime" },
        { "http://media.example/a/CLIP.MOV", 0, CMD_SUBS_ADD_TO_DOWNLOAD_LIST, "CLIP.MOV", "" },
        { "nodotsnoslash", 1, CMD_SUBS_DOWNLOAD, "nodotsnoslash", "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.m_pAddress);
        m_pSpy->Clear();
        m_dialogs.m_nAnswer = IDOK;
        m_dialogs.m_sAddress = QString::fromLatin1(test.m_pAddress);
        m_dialogs.m_bDownloadNow = test.m_bNow;
        Command(ID_DOWNLOADS_NEW);
        const QList<CommandSpy::Seen> seen = m_pSpy->Of(test.m_nCommand);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].m_nRelation, RELATION_EPISODE);
        EXPECT_EQ(seen[0].m_sTitle, QString::fromLatin1(test.m_pTitle));
        // The title is decoded, but the address itself must be passed on unchanged.
        EXPECT_EQ(seen[0].m_sEnclosure, QString::fromLatin1(test.m_pAddress));
        EXPECT_EQ(seen[0].m_sFileType, QString::fromLatin1(test.m_pType));
    }
    m_pSpy->Clear();
    // The address of the last case is still set, so it is the answer alone that prevents a new
    // episode.
    m_dialogs.m_nAnswer = IDCANCEL;
    Command(ID_DOWNLOADS_NEW);
    EXPECT_TRUE(m_pSpy->Of(CMD_SUBS_DOWNLOAD).isEmpty());
    EXPECT_TRUE(m_pSpy->Of(CMD_SUBS_ADD_TO_DOWNLOAD_LIST).isEmpty());
}

TEST_F(DownloadsTab, Buttons_FollowTheFocusedActivity)
{
    AddChannel(ThreeItems);
    struct Case {
        const char* m_pStatus;
        int m_nState;
        int m_nKind;
        bool m_bResume;
        bool m_bPause;
        bool m_bCancel;
    };
    // A cancelled activity leaves all three buttons off. A failed one can be resumed just like a
    // paused one, and a finished one can still be cancelled, which takes its entry from the list.
    const Case cases[] = {
        { "Paused", ACTIVITY_STATE_PAUSED, ACTIVITY_TYPE_DOWNLOAD, true, false, true },
        { "Queued (1)", ACTIVITY_STATE_QUEUED, ACTIVITY_TYPE_DOWNLOAD, false, true, true },
        { "Cancelled", ACTIVITY_STATE_CANCELLED, ACTIVITY_TYPE_DOWNLOAD, false, false, false },
        { "Server error", ACTIVITY_STATE_FAILED, ACTIVITY_TYPE_DOWNLOAD, true, false, true },
        { "Downloading", ACTIVITY_STATE_TRANSFERRING, ACTIVITY_TYPE_DOWNLOAD, false, true, true },
        { "Downloaded", ACTIVITY_STATE_DONE, ACTIVITY_TYPE_DOWNLOAD, false, false, true },
    };
    // Nothing is focused yet, so there is no activity to resume.
    EXPECT_FALSE(m_pTab->GetButton(ID_DOWNLOADS_RESUME)->isEnabled());
    int i = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.m_pStatus);
        ActivityValues values;
        values.m_sStatus = QString::fromLatin1(test.m_pStatus);
        values.m_nState = test.m_nState;
        values.m_nKind = test.m_nKind;
        // Six cases share three episodes; the index runs 0, 1, 2 and then starts over. That works
        // because each activity is removed before the next one is added.
        Focusable* activity = AddActivity(Episode(ThreeItems[i++ % 3].m_sGUID), values);
        Merge();
        Select(activity);
        QApplication::processEvents();
        EXPECT_EQ(m_pTab->GetButton(ID_DOWNLOADS_RESUME)->isEnabled(), test.m_bResume);
        EXPECT_EQ(m_pTab->GetButton(ID_DOWNLOADS_PAUSE)->isEnabled(), test.m_bPause);
        EXPECT_EQ(m_pTab->GetButton(ID_DOWNLOADS_CANCEL)->isEnabled(), test.m_bCancel);
        Run(RC_COMMAND_REMOVE_ACTIVITY, activity);
        Merge();
    }
    // The shortcuts' resume and pause are the buttons' "Resume All" and "Pause All".
    m_pSpy->Take({ CMD_COM_RESUME });
    Focusable* paused = AddActivity(Episode(QStringLiteral("g1")));
    Merge();
    // No row is selected first, because this command is meant for all paused activities and not
    // for the focused one.
    m_pTab->OnCommandRange(ID_DOWNLOADS_SHORTCUT_RESUME);
    ASSERT_EQ(m_pSpy->Of(CMD_COM_RESUME).size(), 1);
    // The selection names the episode to download, not the activity shown in the list.
    EXPECT_EQ(m_pSpy->Of(CMD_COM_RESUME)[0].m_aSelectionGUIDs,
        QStringList { Episode(QStringLiteral("g1"))->GetGUID() });
    Q_UNUSED(paused);
}

TEST_F(DownloadsTab, Restart_StoredStatesComeBackAndFinishedFilesStay)
{
    AddChannel(ThreeItems);
    PodcastItem* one = Episode(QStringLiteral("g1"));
    PodcastItem* two = Episode(QStringLiteral("g2"));
    PodcastItem* three = Episode(QStringLiteral("g3"));
    EXPECT_EQ(List()->m_sEmptyText, QStringLiteral("No Activity to List"));
    EXPECT_EQ(List()->GetRowCount(), 0);

    // A filed file of the finished download.
    const QString filed = QDir(Text(Setting::DownloadBase)).filePath(QStringLiteral("three.mp3"));
    QDir().mkpath(QFileInfo(filed).path());
    {
        // The inner block closes the file before anything else looks at it.
        QFile file(filed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("media");
    }
    // Path and status together make the episode count as downloaded, with a real file that the
    // steps below could wrongly delete.
    three->SetValueStr(PODCAST_SAVEDFILE, filed, 1);
    three->SetFocusableStatus(EPISODE_STATUS_DOWNLOADED);

    ActivityValues paused;
    ActivityValues cancelled;
    cancelled.m_nState = ACTIVITY_STATE_CANCELLED;
    cancelled.m_sStatus = QStringLiteral("Cancelled");
    ActivityValues done;
    done.m_nState = ACTIVITY_STATE_DONE;
    done.m_sStatus = QStringLiteral("Downloaded");
    done.m_sAddress = QStringLiteral("file:///etc/passwd");
    AddActivity(one, paused);
    AddActivity(two, cancelled);
    AddActivity(three, done);
    Merge();
    ASSERT_EQ(List()->GetRowCount(), 3);

    // As after a restart: the activity list reads its store again and a new tab fills.
    delete m_pTab;
    m_pTab = nullptr;
    m_pActivities->CloseResourceCtrl();
    m_pActivities = new ActivityCtrl;
    m_pTab = new CLumvioDownloadsTab(&m_owner);
    m_pTab->setGeometry(0, 0, 900, 500);
    // No merge is needed, as the rows are there once the tab is built. Of the three activities the
    // cancelled one does not come back.
    ASSERT_EQ(List()->GetRowCount(), 2) << Statuses().join(", ").toStdString();
    QStringList statuses = Statuses();
    // Sorted because the order of the rows is not what is tested here.
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList { "Downloaded", "Paused" }));
    CDownloadListItem* finished = nullptr;
    for (CLumvioListItem* row : List()->GetRows()) {
        if (static_cast<CDownloadListItem*>(row)->m_sStatusText == "Downloaded")
            finished = static_cast<CDownloadListItem*>(row);
    }
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->m_nIcon, DOWNLOADS_ICON_DOWNLOADED);
    // The row is full although the stored activity says 0 bytes received, so the finished state
    // decides and not the byte count.
    EXPECT_EQ(finished->m_nPercent, 100);
    // Taken from the row and not from AddActivity, because the list has been read from its store
    // again since then.
    Focusable* finishedActivity = finished->GetActivity();

    // 19126 hands the address to the safe opener only, which refuses such addresses.
    Select(finishedActivity);
    Command(ID_DOWNLOADS_OPEN_FILE);
    // The fixture's opener only notes the address, so nothing is really opened. The address must
    // arrive there unchanged.
    EXPECT_EQ(s_aOpened, QStringList { "file:///etc/passwd" });
    EXPECT_TRUE(SafeShell::OpenableLink(QStringLiteral("file:///etc/passwd")).isEmpty());
    EXPECT_TRUE(SafeShell::OpenableLink(QStringLiteral("javascript:x")).isEmpty());

    // Resume, Delete and Cancel send no transfer command for it; Cancel takes the entry.
    m_pSpy->Clear();
    Command(ID_DOWNLOADS_RESUME);
    Command(ID_DOWNLOADS_PAUSE);
    SendWindowMessage(m_pTab, WM_LUMLIST_DELETE, 0, 0);
    Merge();
    EXPECT_TRUE(m_pSpy->Of(CMD_COM_CANCEL).isEmpty());
    EXPECT_TRUE(m_pSpy->Of(CMD_COM_PAUSE).isEmpty());
    EXPECT_TRUE(m_pSpy->Of(CMD_COM_RESUME).isEmpty());
    // Exactly one removal for three steps: resume and pause do nothing to a finished entry, and
    // the delete message takes just the entry.
    EXPECT_EQ(m_pSpy->Of(RC_COMMAND_REMOVE_ACTIVITY).size(), 1);
    EXPECT_EQ(List()->GetRowCount(), 1);
    // Removing the entry must touch neither the file on disk nor the episode's path to it.
    EXPECT_TRUE(QFile::exists(filed));
    EXPECT_EQ(three->GetFieldString(PODCAST_SAVEDFILE, 0), filed);
}

} // namespace
