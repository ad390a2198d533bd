/*
 * Drives the iTunes controller through its commands and checks what it holds, what it tells panels
 * and message boxes, and what reaches the library. The library is either a real iPod database in
 * the test's folder or an in-memory one whose results can be scripted. Commands leave from the
 * test's thread and run on the controller's, so the helpers wait for that thread before anything
 * is asserted. A test prepares its library, starts the controller and then reloads, because the
 * nodes appear with the reload.
 */
#include "ITunesTestSupport.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controller/ControllerRelations.h"
#include "controller/ControllerTestSupport.h"
#include "items/PlayListItem.h"
#include "items/PodcastItem.h"
#include "media/ITunesCtrl.h"
#include "media/MP3TagExtractor.h"
#include "media/itunes/ITunesFactory.h"
#include "media/itunes/ITunesTrackItem.h"
#include "media/itunes/MemoryITunes.h"
#include "posts/PostCtrl.h"

#include <QAction>
#include <thread>

using namespace ITunesConstants;
using namespace ITunesTest;

namespace {

const QString NotFound = QStringLiteral("Failed to locate iTunes software!");

// The controller on a device made in the test's folder (or on a stand-in), with the
// registry, the settings, scripted message boxes and a panel on controller 23.
class ITunesCtrlTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        // The base goes first because it prepares the folder and the device that the steps below
        // build on.
        DeviceFixture::SetUp();
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
        RegisterControllerRelations();
        QDir().mkpath(Path("user"));
        m_pSettings
            = std::make_unique<Preferences>(QStringLiteral("user"), QString(), RELATION_SETTINGS);
        m_pSettings->SetDefaultPreferencesValues();
        m_pSettings->SetUserRunningPath(Path("user"));
        Preferences::SetGlobalPreferences(m_pSettings.get());
        // Yes is the answer when a test queues none, which is why the playlist deletion below goes
        // through without a queued answer.
        m_pBoxes = std::make_unique<ScriptedMessageBox>(IDYES);
        // This recorder takes the place of the subscriptions controller, so a download request
        // ends up in a list the tests can read.
        m_pSubscriptions = new CommandRecorder(RCID_SUBSCRIPTIONS, { CMD_SUBS_DOWNLOAD });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pSubscriptions);
    }

    void TearDown() override
    {
        // The controller's thread has to end before the recorder, message boxes, settings and
        // registry are taken away, since a command still running could use them.
        Stop();
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pSubscriptions);
        m_pSubscriptions->Release();
        // Matches the Reserve in Episode, once no controller is left that could be working on the
        // records.
        for (Focusable* record : std::as_const(m_aHeld))
            record->Release(nullptr);
        m_pBoxes.reset();
        Preferences::SetGlobalPreferences(nullptr);
        m_pSettings.reset();
        m_pRegistry->ClearDBRegisteries();
        // The registry goes after the steps that still use it: closing the controller, removing
        // the recorder and clearing the database entries.
        delete m_pRegistry;
        QCoreApplication::processEvents();
        DeviceFixture::TearDown();
    }

    // Starts the controller and then puts the panel on it. Notifications sent before the panel is
    // registered are not counted.
    ITunesCtrl* StartCtrl()
    {
        ITunesCtrl::Start();
        m_pCtrl = ITunesCtrl::GetInstance();
        EXPECT_TRUE(m_pCtrl);
        EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_ITUNES), m_pCtrl);
        GlobalResourceCtrl::RegisterPanel(&m_panel, RCID_ITUNES, 0);
        return m_pCtrl;
    }

    // Does nothing without a running controller, so a test may stop early to check the state after
    // closing and TearDown can still call it.
    void Stop()
    {
        if (!m_pCtrl)
            return;
        // Fetched before closing, because the controller may be gone afterwards. The QPointer
        // turns null when the thread object is destroyed, and that marks the end of the shutdown.
        QPointer<QThread> thread = m_pCtrl->GetQThread();
        GlobalResourceCtrl::DeRegisterPanel(&m_panel, RCID_ITUNES);
        m_pCtrl->CloseResourceCtrl();
        EXPECT_TRUE(PumpUntil([&] { return thread.isNull(); }));
        m_pCtrl = nullptr;
    }

    // Dispatches a command as a window would, and waits until the controller ran it.
    void Dispatch(int code, const std::function<void(PANELVIEWMESSAGE&)>& fill = {})
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        if (fill)
            fill(message);
        EXPECT_TRUE(GlobalResourceCtrl::InterpretGUICommand(&message, nullptr));
        Sync();
    }
    // The empty task runs behind whatever was queued earlier, so its return means those commands
    // are done. A timeout fails the test but leaves only this function; the caller carries on.
    void Sync()
    {
        ASSERT_TRUE(m_pCtrl->RunOnControllerThread([] {}, 60000));
    }
    // The quiet form sends the panel a single fill, the other form announces each node removed and
    // added.
    void Reload(bool quiet)
    {
        Dispatch(CMD_ITUNES_RELOAD_PLAYLISTS,
            [quiet](PANELVIEWMESSAGE& m) { m.m_nFollowUpCommand = quiet ? 1 : 0; });
    }

    // The list is read on the controller's thread, which is the one that changes it. The pointers
    // are not reserved, and a reload replaces the nodes, so fetch them again after one.
    QList<PlayListItem*> Nodes()
    {
        QList<PlayListItem*> nodes;
        m_pCtrl->RunOnControllerThread(
            [&] {
                for (Focusable* record : m_pCtrl->GetFocusables())
                    nodes.append(dynamic_cast<PlayListItem*>(record));
            },
            60000);
        return nodes;
    }
    // Compares titles exactly, case included, and gives null when no node matches.
    PlayListItem* Node(const QString& title)
    {
        for (PlayListItem* node : Nodes()) {
            if (node->GetFocusableTitle() == title)
                return node;
        }
        return nullptr;
    }
    QStringList Titles()
    {
        QStringList titles;
        for (PlayListItem* node : Nodes())
            titles.append(node->GetFocusableTitle());
        return titles;
    }
    // A missing node or store counts as no tracks, so a wrong title shows up as a failed size
    // check and not as a crash.
    static QList<Focusable*> Tracks(PlayListItem* node)
    {
        PostCtrl* store = node ? node->GetPostCtrl(1) : nullptr;
        return store ? store->GetFocusables() : QList<Focusable*>();
    }
    static Focusable* Track(PlayListItem* node, const QString& title)
    {
        for (Focusable* track : Tracks(node)) {
            if (track->GetFocusableTitle() == title)
                return track;
        }
        return nullptr;
    }
    QStringList Boxes() const
    {
        QStringList texts;
        for (const ScriptedMessageBox::Asked& box : m_pBoxes->AskedBoxes())
            texts.append(box.text);
        return texts;
    }
    // An episode as a store would hold it.
    PodcastItem* Episode(const QString& title, const QString& file, int status)
    {
        auto* episode = new PodcastItem(nullptr);
        // The fixture's own reference; it keeps the episode alive for the whole test, whatever the
        // commands do with theirs.
        episode->Reserve();
        m_aHeld.append(episode);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_SAVEDFILE, file, 1);
        episode->SetFocusableStatus(status);
        return episode;
    }
    // The creator hands out the same object each time, so the test keeps hold of the very library
    // the controller works on, even after it reconnects. Tests install it before starting the
    // controller.
    std::shared_ptr<MemoryITunes> UseStandIn()
    {
        auto app = std::make_shared<MemoryITunes>();
        ITunesFactory::SetCreator([app] { return app; });
        return app;
    }
    // The playlist is named either by record ID in param, with an empty title, or by title with a
    // param of -1.
    void AddTo(const QString& title, int param, const QList<Focusable*>& episodes)
    {
        Dispatch(CMD_ITUNES_ADD_EPISODES, [&](PANELVIEWMESSAGE& m) {
            m.m_nParam = param;
            m.m_sFirstText = title;
            m.m_aSelection = episodes;
        });
    }

    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<Preferences> m_pSettings;
    std::unique_ptr<ScriptedMessageBox> m_pBoxes;
    CommandRecorder* m_pSubscriptions = nullptr;
    RecordingPanel m_panel;
    // Null while no controller runs; Stop relies on this.
    ITunesCtrl* m_pCtrl = nullptr;
    QList<Focusable*> m_aHeld;
};

} // namespace

// --- Loading ----------------------------------------------------------------------------

TEST_F(ITunesCtrlTest, Reload_MirrorsUserPlaylistsAndTheirTracks)
{
    Populate();
    StartCtrl();
    Reload(true);
    EXPECT_EQ(m_panel.Count(PVNM_FILL), 1);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED), 0);
    // Populate adds five playlists beside the master one. The podcasts playlist and "Party
    // Shuffle" are left out, as is the master; "podcasts" in lower case is an ordinary playlist
    // and stays.
    EXPECT_EQ(Titles(), QStringList({ "Smart", "Walks", "podcasts" }));
    EXPECT_EQ(Node("Smart")->GetFieldBool(PLAYLIST_SMART), 1);
    EXPECT_EQ(Node("Walks")->GetFieldBool(PLAYLIST_SMART), 0);
    QList<int> firstIDs;
    for (PlayListItem* node : Nodes()) {
        EXPECT_GE(node->GetFocusableID(), FirstRecordID);
        EXPECT_EQ(m_pCtrl->GetPlayListItem_wID(node->GetFocusableID()), node);
        firstIDs.append(node->GetFocusableID());
    }

    Focusable* first = Track(Node("Walks"), "First");
    Focusable* second = Track(Node("Walks"), "Second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Tracks(Node("Walks")).size(), 2);
    // The database keeps 20 points a star: 100 gives 5 stars, and 50 gives 2.5, which is cut to 2.
    EXPECT_EQ(first->GetFieldInt(ITUNESTRACK_RATING), 5);
    EXPECT_EQ(second->GetFieldInt(ITUNESTRACK_RATING), 2);
    EXPECT_EQ(first->GetFieldInt(ITUNESTRACK_SIZE), 123456);
    // The device holds 125500 milliseconds; the record holds whole seconds, so 125.
    EXPECT_EQ(first->GetFieldInt(ITUNESTRACK_DURATION), 125);
    EXPECT_EQ(first->GetFieldInt(ITUNESTRACK_PLAYCOUNT), 3);
    EXPECT_EQ(first->GetFieldString(ITUNESTRACK_ARTIST, 0), "Artist");
    EXPECT_EQ(first->GetFieldString(ITUNESTRACK_KIND, 0), "MPEG audio file");
    EXPECT_EQ(first->GetFieldInt(ITUNESTRACK_PLAYLISTID),
        Node("Walks")->GetFieldInt(PLAYLIST_PLAYLISTID));

    // A reload that is not the quiet one announces each node; the nodes are new records.
    m_panel.Clear();
    Reload(false);
    // The three nodes of the first load go and three new ones come, and the single fill of the
    // quiet reload is absent.
    EXPECT_EQ(m_panel.Count(PVNM_NODE_DELETED), 3);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED), 3);
    EXPECT_EQ(m_panel.Count(PVNM_FILL), 0);
    for (PlayListItem* node : Nodes())
        EXPECT_FALSE(firstIDs.contains(node->GetFocusableID()));
}

TEST_F(ITunesCtrlTest, ABorrowedNode_KeepsItsValuesWhenTheBorrowerLetsGo)
{
    Populate();
    StartCtrl();
    Reload(true);
    PlayListItem* walks = Node("Walks");
    ASSERT_NE(walks, nullptr);
    // A menu reserves the node while it lists it, and releases it after.
    walks->Reserve();
    // This gives back just the borrower's reference. The controller still has its own, so the node
    // must keep its values and still be found by title.
    walks->Release(nullptr);
    EXPECT_EQ(walks->GetFieldString(PLAYLIST_TITLE, 0), "Walks");
    EXPECT_EQ(walks->GetFieldBool(PLAYLIST_SMART), 0);
    EXPECT_EQ(m_pCtrl->GetPlayListItem_wTitle("Walks"), walks);
}

TEST_F(ITunesCtrlTest, NoDevice_SaysSoOnEveryLoadAndDropsTheCommands)
{
    // What remains is the empty volume, a folder without a database, so there is no library to
    // connect to.
    m_pVolumes->Remove(m_sDevice);
    StartCtrl();
    Reload(true);
    EXPECT_EQ(Boxes(), QStringList({ NotFound }));
    EXPECT_EQ(m_panel.Count(PVNM_FILL), 0);
    // Walks the command codes as a number range, so it covers whatever lies between these two
    // constants. None may add a box to the one from the load.
    for (int code = CMD_ITUNES_DELETE_PLAYLISTS; code <= CMD_ITUNES_DISABLE; ++code)
        Dispatch(code, [](PANELVIEWMESSAGE& m) { m.m_sFirstText = "Runs"; });
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Nodes().isEmpty());
    // The failure is not remembered as already reported: a second load asks again and shows the
    // box again.
    Reload(false);
    EXPECT_EQ(Boxes(), QStringList({ NotFound, NotFound }));
}

TEST_F(ITunesCtrlTest, ForeignRewrite_FailsTheChangeAndLeavesTheDatabase)
{
    Populate();
    StartCtrl();
    Reload(true);
    // The file changes after the controller has read it. Saving the controller's older copy now
    // would wipe out "Theirs".
    Rewrite(
        [](Itdb_iTunesDB* db) { itdb_playlist_add(db, itdb_playlist_new("Theirs", FALSE), -1); });
    // Taken after the other program's write, so an equal result below proves the failed command
    // wrote nothing at all.
    const QByteArray theirs = DatabaseBytes();
    Dispatch(CMD_ITUNES_CREATE_PLAYLIST, [](PANELVIEWMESSAGE& m) { m.m_sFirstText = "Runs"; });
    EXPECT_EQ(Boxes(), QStringList({ "Failed to Create Playlist : Runs!" }));
    EXPECT_EQ(DatabaseBytes(), theirs);
    // The node stays in the tree, as when the library refuses the playlist.
    EXPECT_TRUE(Node("Runs"));
}

// --- Playlists --------------------------------------------------------------------------

TEST_F(ITunesCtrlTest, CreateRenameAndDeletePlaylist_ReachTheDevice)
{
    Populate();
    StartCtrl();
    Reload(true);
    // Forgets the notifications of the load, so that the counts below belong to the playlist
    // commands.
    m_panel.Clear();
    Dispatch(CMD_ITUNES_CREATE_PLAYLIST, [](PANELVIEWMESSAGE& m) { m.m_sFirstText = "Runs"; });
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED), 1);
    PlayListItem* runs = Node("Runs");
    ASSERT_TRUE(runs);
    // Parsing the device afresh looks at the file and not at the controller's memory. The
    // temporary database is freed at the end of the statement, so the playlist found may be tested
    // for null but not kept.
    EXPECT_TRUE(FindPlaylist(ParseDevice(m_sDevice).get(), "Runs"));
    // A nonzero ID shows that the record was tied to the playlist the library made.
    EXPECT_NE(runs->GetFieldInt(PLAYLIST_PLAYLISTID), 0);

    // Renamed on this thread as the properties dialog does; the device follows.
    runs->SetValueStr(PLAYLIST_TITLE, "Long Runs", 1);
    m_pCtrl->UpdateFocusable(runs, 1);
    // The update did not go through Dispatch, so the wait has to be asked for here.
    Sync();
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED, runs), 1);
    EXPECT_TRUE(FindPlaylist(ParseDevice(m_sDevice).get(), "Long Runs"));
    EXPECT_FALSE(FindPlaylist(ParseDevice(m_sDevice).get(), "Runs"));
    PANELVIEWMESSAGE byTitle;
    byTitle.m_sFirstText = "Long Runs";
    EXPECT_EQ(m_pCtrl->GetPlayListItem_wTitle("Long Runs"), runs);
    EXPECT_FALSE(m_pCtrl->GetPlayListItem_wTitle("Runs"));

    Dispatch(CMD_ITUNES_DELETE_PLAYLISTS, [runs](PANELVIEWMESSAGE& m) { m.m_pFocusable = runs; });
    // The question is answered with the default yes, and the deletion goes ahead.
    EXPECT_TRUE(Boxes().contains("Are you sure you want to delete selected playlist(s)?"));
    EXPECT_EQ(m_panel.Count(PVNM_NODE_DELETED), 1);
    EXPECT_FALSE(Node("Long Runs"));
    EXPECT_FALSE(FindPlaylist(ParseDevice(m_sDevice).get(), "Long Runs"));
}

TEST_F(ITunesCtrlTest, DeleteTrack_LeavesThePlaylistOnlyAndSaysWhenGone)
{
    Populate();
    StartCtrl();
    Reload(true);
    PlayListItem* walks = Node("Walks");
    Focusable* first = Track(walks, "First");
    ASSERT_TRUE(first);
    Dispatch(CMD_ITUNES_DELETE_TRACKS, [&](PANELVIEWMESSAGE& m) {
        m.m_pFocusable = walks;
        m.m_aSelection = { first };
    });
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Tracks(walks).size(), 1);
    // Kept in a variable because the playlist and track pointers taken from it below are valid
    // only as long as it lives.
    const Database db = ParseDevice(m_sDevice);
    EXPECT_EQ(MemberTitles(FindPlaylist(db.get(), "Walks")), QStringList({ "Second" }));
    EXPECT_TRUE(FindTrack(db.get(), "First"));
}

TEST_F(ITunesCtrlTest, DeleteTrack_GoneFromTheLibrary_SaysSo)
{
    const auto app = UseStandIn();
    const qint32 list = app->AddPlaylist("Mine");
    MemoryTrackData data;
    data.sName = "Gone";
    const qint32 gone = app->AddTrack(list, data);
    StartCtrl();
    Reload(true);
    PlayListItem* mine = Node("Mine");
    Focusable* record = Track(mine, "Gone");
    ASSERT_TRUE(record);
    // Removed behind the controller's back: its record still exists but no longer matches a
    // library track.
    app->RemoveTrack(gone);
    Dispatch(CMD_ITUNES_DELETE_TRACKS, [&](PANELVIEWMESSAGE& m) {
        m.m_pFocusable = mine;
        m.m_aSelection = { record };
    });
    EXPECT_EQ(Boxes(), QStringList({ "Could find the track to delete" }));
    // After the failure the record stays in the node, since nothing was deleted.
    EXPECT_EQ(Tracks(mine).size(), 1);
}

TEST_F(ITunesCtrlTest, PushTagsAndResetPlayCount_WriteTheTrack)
{
    Populate();
    StartCtrl();
    Reload(true);
    Focusable* first = Track(Node("Walks"), "First");
    ASSERT_TRUE(first);
    // These edits touch the record alone; the device learns of them through the push command.
    first->SetValueInt(ITUNESTRACK_RATING, 3, 1);
    first->SetValueStr(ITUNESTRACK_ARTIST, "Someone", 1);
    Dispatch(CMD_ITUNES_PUSH_TRACK_TAGS, [first](PANELVIEWMESSAGE& m) { m.m_pFocusable = first; });
    {
        const Database db = ParseDevice(m_sDevice);
        Itdb_Track* track = FindTrack(db.get(), "First");
        ASSERT_TRUE(track);
        // Back to the device's scale: 3 stars times 20 is 60.
        EXPECT_EQ(track->rating, 60u);
        EXPECT_STREQ(track->artist, "Someone");
        // Pushing tags leaves the play count as it was; setting it to zero is the next command's
        // work.
        EXPECT_EQ(track->playcount, 3u);
    }
    Dispatch(CMD_ITUNES_RESET_PLAY_COUNT, [first](PANELVIEWMESSAGE& m) { m.m_pFocusable = first; });
    EXPECT_EQ(first->GetFieldInt(ITUNESTRACK_PLAYCOUNT), 0);
    const Database db = ParseDevice(m_sDevice);
    EXPECT_EQ(FindTrack(db.get(), "First")->playcount, 0u);
}

// --- Adding episodes --------------------------------------------------------------------

TEST_F(ITunesCtrlTest, AddEpisodes_CopiesDownloadedOnesAndAsksForNewOnes)
{
    Populate();
    StartCtrl();
    Reload(true);
    PlayListItem* walks = Node("Walks");
    // One character over the limit: 201 are cut to 200 and "..." is added, which makes a title of
    // 203.
    const QString longTitle = QString(201, u'x');
    // The file is made without an ID3 title, so the title has to come from the episode.
    PodcastItem* downloaded
        = Episode(longTitle, MakeMp3File("a.mp3", QString()), FOCUSABLE_STATUS_DOWNLOADED);
    PodcastItem* listed = Episode("Listed", QString(), FOCUSABLE_STATUS_IN_DOWNLOADS);
    PodcastItem* fresh = Episode("Fresh", QString(), 0);
    // Meant for the one question expected, whether to download "Fresh".
    m_pBoxes->QueueAnswer(IDYES);
    AddTo(QString(), walks->GetFocusableID(), { downloaded, listed, fresh });

    const QString cut = QString(200, u'x') + "...";
    MP3TagExtractor tags;
    ASSERT_TRUE(tags.Init(Path("a.mp3")));
    // The cut title is written into the episode's own file, not just into the copy on the device.
    EXPECT_EQ(tags.m_sTitle, cut);
    // Three episodes were passed, but just the downloaded one has a file to copy.
    EXPECT_EQ(MusicFiles().size(), 1);
    EXPECT_TRUE(MusicFiles().value(0).contains("/iPod_Control/Music/"));
    const Database db = ParseDevice(m_sDevice);
    EXPECT_EQ(
        MemberTitles(FindPlaylist(db.get(), "Walks")), QStringList({ "First", "Second", cut }));
    Focusable* added = Track(walks, cut);
    ASSERT_TRUE(added);
    EXPECT_GT(added->GetFieldInt(ITUNESTRACK_SIZE), 0);
    EXPECT_GT(added->GetFieldInt(ITUNESTRACK_DURATION), 0);

    // The new episode is downloaded for the playlist; the listed one is dropped silently.
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].endsWith("'Fresh'"));
    const QList<CommandRecorder::Command> downloads = m_pSubscriptions->Commands();
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads[0].m_pRecord, fresh);
}

TEST_F(ITunesCtrlTest, AddEpisodes_ByUnknownTitleCreatesThePlaylist_AndRefusesOgg)
{
    Populate();
    StartCtrl();
    Reload(true);
    PodcastItem* song
        = Episode("Song", MakeMp3File("s.mp3", "Tagged"), FOCUSABLE_STATUS_DOWNLOADED);
    const QString ogg = Path("t.ogg");
    // The content is no real Ogg stream. The file is there to be refused, and the good episode
    // before it must still be added.
    MediaTest::WriteAll(ogg, QByteArray("OggS not really"));
    PodcastItem* vorbis = Episode("Vorbis", ogg, FOCUSABLE_STATUS_DOWNLOADED);
    AddTo("Runs", -1, { song, vorbis });
    EXPECT_EQ(Boxes(),
        QStringList({ "Invalid Argument : filePath is empty or too long, or refers to a file "
                      "that would require conversion." }));
    const Database db = ParseDevice(m_sDevice);
    // The title already in the file wins over the episode's title "Song".
    EXPECT_EQ(MemberTitles(FindPlaylist(db.get(), "Runs")), QStringList({ "Tagged" }));
    EXPECT_EQ(Tracks(Node("Runs")).size(), 1);
}

// One scripted outcome: the result of the first AddFile call, the boxes it should cause, and how
// many of the three episodes should end up in the playlist.
struct AddFileCase {
    const char* name;
    HRESULT hr;
    QStringList boxes;
    int added;
};

class ITunesCtrlAddFile : public ITunesCtrlTest,
                          public ::testing::WithParamInterface<AddFileCase> { };

TEST_P(ITunesCtrlAddFile, ResultsOfTheFirstOfThree)
{
    const auto app = UseStandIn();
    app->AddPlaylist("Mine");
    // A single result is scripted, so it meets the first file; later calls, if the controller
    // makes them, work normally.
    app->ScriptResults("IITUserPlaylist.AddFile", { GetParam().hr });
    app->SetAddFilePolls(2);
    StartCtrl();
    Reload(true);
    QList<Focusable*> episodes;
    for (const char* name : { "a.mp3", "b.mp3", "c.mp3" })
        episodes.append(Episode(name, MakeMp3File(name, name), FOCUSABLE_STATUS_DOWNLOADED));
    AddTo("Mine", -1, episodes);
    EXPECT_EQ(Boxes(), GetParam().boxes);
    EXPECT_EQ(Tracks(Node("Mine")).size(), GetParam().added);
}

// A locked or deleted playlist ends the whole batch, so none of the three is added and one box is
// shown. E_FAIL costs just the file it hit, which leaves 3 - 1 = 2. The name in each row becomes
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Results, ITunesCtrlAddFile,
    ::testing::Values(AddFileCase { "ReadOnly", ITUNES_E_OBJECTLOCKED,
                          { "Sorry to say but this playlist is read-only" }, 0 },
        AddFileCase { "Deleted", ITUNES_E_OBJECTDELETED,
            { "Sorry to say but this playlist is already deleted" }, 0 },
        AddFileCase { "Unexpected", E_FAIL, { "Unexpected Error Occured" }, 2 },
        AddFileCase { "Fine", S_OK, {}, 3 }),
    [](const ::testing::TestParamInfo<AddFileCase>& info) { return info.param.name; });

// --- Device updates, events and closing -------------------------------------------------

TEST_F(ITunesCtrlTest, UpdateIPod_AfterEveryChangeOnlyWhenAsked)
{
    const auto app = UseStandIn();
    app->AddPlaylist("Mine");
    StartCtrl();
    Reload(true);
    Dispatch(CMD_ITUNES_CREATE_PLAYLIST, [](PANELVIEWMESSAGE& m) { m.m_sFirstText = "A"; });
    // With the default settings a change does not update the iPod.
    EXPECT_EQ(app->CallCount("IiTunes.UpdateIPod"), 0);
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodUpdateAfterEveryAction, 1);
    Dispatch(CMD_ITUNES_CREATE_PLAYLIST, [](PANELVIEWMESSAGE& m) { m.m_sFirstText = "B"; });
    // The setting is switched on while the controller runs, and the next change obeys it: one
    // call, from "B".
    EXPECT_EQ(app->CallCount("IiTunes.UpdateIPod"), 1);

    app->ScriptResults("IiTunes.UpdateIPod", { E_FAIL });
    Dispatch(CMD_ITUNES_UPDATE_IPOD);
    EXPECT_EQ(Boxes(), QStringList({ "Failed to update iPod!" }));
}

TEST_F(ITunesCtrlTest, DeviceGone_DropsEachNodeAndAReloadBringsThemBack)
{
    Populate();
    StartCtrl();
    Reload(true);
    m_panel.Clear();
    m_pVolumes->Remove(m_sDevice);
    // No command is sent here. The controller notices the missing volume by itself, so the test
    // waits for the notifications, as Sync could return too early.
    EXPECT_TRUE(PumpUntil([&] { return m_panel.Count(PVNM_NODE_DELETED) == 3; }));
    EXPECT_TRUE(Nodes().isEmpty());
    EXPECT_FALSE(m_pCtrl->IsConnected());

    // FolderVolumes can drop a root but not add one, so a new provider plugs the device back in.
    m_pVolumes = std::make_shared<FolderVolumes>(QStringList { m_sDevice });
    ITunesFactory::SetVolumeProvider(m_pVolumes);
    Reload(false);
    EXPECT_EQ(Titles(), QStringList({ "Smart", "Walks", "podcasts" }));
}

TEST_F(ITunesCtrlTest, Events_QuittingUnadvisesAndClosingLetsGoOfTheSink)
{
    const auto app = UseStandIn();
    app->AddPlaylist("Mine");
    StartCtrl();
    Reload(true);
    EXPECT_EQ(app->SinkCount(), 1);
    // An interface-enabled event while loaded changes nothing.
    app->RaiseEvent(ITEventUserInterfaceEnabled);
    Sync();
    EXPECT_EQ(Titles(), QStringList({ "Mine" }));
    // Quitting must empty the tree and take the sink off the application.
    app->RaiseEvent(ITEventQuitting);
    Sync();
    EXPECT_TRUE(Nodes().isEmpty());
    EXPECT_EQ(app->SinkCount(), 0);

    Reload(true);
    // Still one after connecting again, so no sink was left over from the first connection.
    EXPECT_EQ(app->SinkCount(), 1);
    Dispatch(CMD_ITUNES_DISABLE);
    EXPECT_TRUE(Nodes().isEmpty());
    // After a disable the same event does matter: it loads the library again without a reload
    // command.
    app->RaiseEvent(ITEventUserInterfaceEnabled);
    Sync();
    EXPECT_EQ(Titles(), QStringList({ "Mine" }));
    // Stopped here and not in TearDown, so that the sink count can be checked after the controller
    // has closed.
    Stop();
    EXPECT_EQ(app->SinkCount(), 0);
}

TEST_F(ITunesCtrlTest, TrackMenu_IsGreyedForASmartPlaylistsTrack)
{
    QList<bool> enabled;
    // Stands in for the user: it notes the state of each entry that has a command ID, skips the
    // others, and returns 0 to choose nothing.
    CLumvioMenu::SetChooser([&](CLumvioMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (CLumvioMenu::GetCommandID(action))
                enabled.append(action->isEnabled());
        }
        return 0;
    });
    QWidget window;
    struct WindowPanel : RecordingPanel {
        QPointer<QObject> window;
        QPointer<QObject> GetCWnd() override { return window; }
    } panel;
    panel.window = &window;
    ITunesTrackItem track;
    EXPECT_EQ(track.OpenFocusableProperties(QPoint(1, 1), &panel, 0, 0), 1);
    track.SetValueBOOL(ITUNESTRACK_SMART, 1, 1);
    EXPECT_EQ(track.OpenFocusableProperties(QPoint(1, 1), &panel, 0, 0), 1);
    // The chooser refers to the local list by reference, so it must be gone before the test
    // returns.
    CLumvioMenu::SetChooser(nullptr);
    // Three entries from each of the two menus: usable for an ordinary track, greyed once the
    // track is marked as smart.
    EXPECT_EQ(enabled, QList<bool>({ true, true, true, false, false, false }));
}

TEST_F(ITunesCtrlTest, PostedCommand_HoldsItsRecordUntilHandled)
{
    const auto app = UseStandIn();
    const qint32 list = app->AddPlaylist("Mine");
    MemoryTrackData data;
    data.sName = "Kept";
    const qint32 trackID = app->AddTrack(list, data);
    StartCtrl();
    Reload(true);

    // The controller thread is kept busy while the command waits in its queue.
    WaitableEvent release;
    WaitableEvent busy;
    // RunOnControllerThread waits for its task, so it needs a thread of its own; this one must
    // stay free to post the command and open the gate.
    std::thread blocker([&] {
        m_pCtrl->RunOnControllerThread(
            [&] {
                busy.Set();
                release.Wait(60000);
            },
            60000);
    });
    // Without this wait the command could get in ahead of the blocking task and run at once.
    ASSERT_TRUE(busy.Wait(60000));
    auto* record = new ITunesTrackItem(nullptr);
    record->Reserve();
    // The record was not loaded by the controller; the track ID in its GUID and the playlist ID
    // lead the command to the library's track.
    record->SetGUID(QString::number(trackID));
    record->SetValueStr(ITUNESTRACK_TITLE, "Renamed", 1);
    record->SetValueInt(ITUNESTRACK_PLAYLISTID, list, 1);
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_ITUNES_PUSH_TRACK_TAGS;
    message.m_pFocusable = record;
    // Posted directly, because Dispatch would wait for the thread that is being held up here.
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    // Whoever held the record lets go of it before the command runs.
    record->Release(nullptr);
    // Opened after the release above, so the command runs when the queued message holds the last
    // reference to the record.
    release.Set();
    blocker.join();
    Sync();
    // The new name arrived, so the record was still alive when the command read it.
    EXPECT_EQ(app->Track(trackID).sName, "Renamed");
}
