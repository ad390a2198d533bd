/*
 * Runs the playlist controller on a store in a temporary folder, with a recording panel where the
 * playlist window would be. A test sends a command through Dispatch, then compares three things:
 * the controller's entries, the messages the panel noted, and the statuses read straight from the
 * store. Closing and starting the controller again shows what was really stored. Durations are
 * measured behind the caller's back from a queue, so WaitForDurations has to come before their
 * results are read. Sources on the web are played by a scripted local server.
 */
#include "common/ScriptedHttpServer.h"
#include "episodes/EpisodesTestSupport.h"
#include "media/MediaTestSupport.h"

#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "items/ChannelItem.h"
#include "media/SoundCtrl.h"
#include "media/SoundCtrlConstants.h"

#include <QFile>
#include <QRegularExpression>
#include <thread>

using namespace SoundCtrlConstants;

namespace {

// The subscriptions controller with its bins, the playlist controller on top with a
// recording panel on controller 29, and a seam that records what 29908 would open.
class PlaylistTest : public EpisodesTest {
protected:
    // The base fixture comes first, as the playlist controller runs on top of its subscriptions
    // controller and folders. The time limit and the hook are set through the class before the
    // controller starts, so they already hold for its first work.
    void SetUp() override
    {
        EpisodesTest::SetUp();
        MediaTest::InitGStreamer();
        SoundCtrl::SetDurationTimeout(3000);
        SoundCtrl::SetOpenExternalHook([this](const QString& target, int isAddress) {
            QMutexLocker locker(&m_openLock);
            m_aOpened.append(QStringLiteral("%1:%2").arg(isAddress).arg(target));
            return true;
        });
        StartSound();
    }
    // The controller is stopped before the hook is taken away. The hook captures this fixture and
    // must not stay behind, as it is set on the class and would outlive the test.
    void TearDown() override
    {
        StopSound();
        SoundCtrl::SetOpenExternalHook(nullptr);
        SoundCtrl::SetDurationTimeout(DefaultDurationTimeoutMs);
        EpisodesTest::TearDown();
    }

    // The panel is registered after the start, so messages sent while the stored entries load are
    // not noted. A failed assertion leaves only this helper: in SetUp that keeps the test body
    // from running, but after a restart inside a test the body goes on.
    void StartSound()
    {
        SoundCtrl::Start();
        m_pSound = SoundCtrl::GetInstance();
        ASSERT_NE(m_pSound, nullptr);
        GlobalResourceCtrl::RegisterPanel(&m_list, RCID_PLAYLIST, 0);
    }
    // Closes the controller in a fixed order: measuring has to be over, then the panel is taken
    // off so that closing notes nothing, then the controller's thread has to be gone. Without a
    // running controller it does nothing, so TearDown may follow a test that stopped it already.
    // The notes are cleared, and counts after a restart begin at zero.
    void StopSound()
    {
        if (!m_pSound)
            return;
        WaitForDurations();
        // Taken before the close, while the controller can still be asked. The QPointer turns null
        // when the thread object is deleted, which is what the wait below looks for.
        QPointer<QThread> thread = m_pSound->GetQThread();
        GlobalResourceCtrl::DeRegisterPanel(&m_list, RCID_PLAYLIST);
        m_pSound->CloseResourceCtrl();
        EXPECT_TRUE(PumpUntil([&] { return thread.isNull(); }));
        m_pSound = nullptr;
        m_list.Clear();
    }
    // Loads the playlist anew from the store. Entry pointers taken before belong to the closed
    // controller, so callers fetch Entries() again afterwards; the episodes belong to the other
    // controller and stay usable.
    void RestartSound()
    {
        StopSound();
        StartSound();
    }

    // Hands a command over the way a panel would and runs it in the caller's thread, so the
    // entries can be checked on return. The result tells whether the command was taken, not
    // whether it made an entry: a refused file link returns 1 and adds nothing.
    int Dispatch(int code, Focusable* record = nullptr, const QList<Focusable*>& selection = {},
        const QString& text = {})
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        message.m_pFocusable = record;
        message.m_aSelection = selection;
        message.m_sFirstText = text;
        m_lastSelection.clear();
        const int result = m_pSound->InterpretGUICommand(&message, nullptr);
        m_lastSelection = message.m_aSelection;
        return result;
    }

    // The lock covers the copying of the list and no more. The copy holds bare pointers without
    // references, so an entry deleted afterwards must not be followed through it.
    QList<Focusable*> Entries() const
    {
        QList<Focusable*> entries;
        m_pSound->LockResource();
        entries = m_pSound->GetFocusables();
        m_pSound->UnLockResource();
        return entries;
    }
    QStringList EntryPaths() const
    {
        QStringList paths;
        for (Focusable* entry : Entries())
            paths.append(entry->GetFieldString(PLAYABLE_PATH, 0));
        return paths;
    }
    // Entries (in order) of the added messages, with their play bit.
    QStringList Added() const
    {
        QStringList added;
        for (const RecordingPanel::Note& note : m_list.Notes()) {
            if (note.m_nMessage == PVNM_ITEM_ADDED)
                added.append(note.m_sGUID);
        }
        return added;
    }
    // Reads the store through a database object of its own, not through the controller, and gives
    // "GUID=status" for each slot, parted by spaces. An empty store gives an empty text. Statuses
    // are decimal here, which is why the checks look for 34 and not for 0x22.
    QString StoredStatuses()
    {
        QStringList out;
        ABrixDB db(UserFolder(), QStringLiteral("Playlist"), 40, 0);
        DBTaskItem task;
        task.m_bAllFields = 1;
        for (;;) {
            // A fresh record for each slot, so no field of the slot before can show through.
            Focusable record(-1, nullptr);
            if (!db.readFocusableSlot(&record, nullptr, &task))
                break;
            out.append(
                QStringLiteral("%1=%2").arg(record.GetGUID()).arg(record.GetFocusableStatus()));
        }
        return out.join(u' ');
    }
    // Both conditions have to hold together: an empty queue alone may mean that the last record is
    // just being measured. As in the other helpers, a failed assertion leaves this method and not
    // the test.
    void WaitForDurations()
    {
        ASSERT_TRUE(PumpUntil([&] {
            return m_pSound->GetDurationQueueCount() == 0 && !m_pSound->IsCalculatingDuration();
        }));
        // The last record is taken off the queue before it is measured.
        ASSERT_TRUE(PumpUntil([&] {
            QMutexLocker locker(&m_openLock);
            return m_pSound->GetDurationQueueCount() == 0 && !m_pSound->IsCalculatingDuration();
        }));
    }
    // Writes a test tone in whole buffers of 1000 samples at 8000 a second, eight buffers to the
    // second. The count is cut down, so a file is not longer than asked: 180 s gives 1440 buffers,
    // while 59.999 s gives 479 and thus 59.875 s.
    QString MakeFile(const QString& name, const QString& element, double seconds)
    {
        const QString path = m_dir.path() + u'/' + name;
        const int rate = 8000;
        const int buffers = int(seconds * rate / 1000);
        EXPECT_TRUE(MediaTest::RunPipeline(
            QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=1000 ! "
                           "audio/x-raw,rate=%2,channels=1 ! %3 ! filesink location=\"%4\"")
                .arg(buffers)
                .arg(rate)
                .arg(element, path)));
        return path;
    }

    // The running controller, or null between StopSound and StartSound. It is the class's one
    // instance and is closed, not deleted, by the fixture.
    SoundCtrl* m_pSound = nullptr;
    // Lives inside the fixture, so it has to be deregistered before the fixture goes; StopSound
    // does that.
    RecordingPanel m_list;
    QList<Focusable*> m_lastSelection;
    // Guards m_aOpened. The hook takes it as well, so it must not be held while a command runs.
    QMutex m_openLock;
    QStringList m_aOpened;
};

TEST_F(PlaylistTest, StartsOnceAndRegistersController29)
{
    SoundCtrl* first = m_pSound;
    SoundCtrl::Start();
    EXPECT_EQ(SoundCtrl::GetInstance(), first);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_PLAYLIST), first);
    EXPECT_EQ(Dispatch(29903), 0);
    EXPECT_EQ(Dispatch(29918), 0);
}

TEST_F(PlaylistTest, EntriesGetGUIDsFrom100AndSurviveARestart)
{
    // With either of these two version texts a start removes the older playlist file, as a test
    // further down shows. The store's own entries have to come through such a start.
    for (const char* version : { "", "1.1" }) {
        SCOPED_TRACE(version);
        SetText(Setting::LastReconfiguredVersion, QString::fromLatin1(version));
        Dispatch(CMD_PLAYLIST_PLAY_LINK, nullptr, {},
            QStringLiteral(
                "lumvio://add_episode_intoplaylist.php?url=http%3A%2F%2Fh%2Fa.mp3&title=A"));
        // Restarting after each entry makes the second one get its number from a controller that
        // has read the first from the store: 101, and not 100 again.
        RestartSound();
        EXPECT_FALSE(Entries().isEmpty());
    }
    QStringList guids;
    for (Focusable* entry : Entries())
        guids.append(entry->GetGUID());
    EXPECT_EQ(guids, QStringList({ "R29_G100", "R29_G101" }));
}

TEST_F(PlaylistTest, AutoCleanEmptiesThePlaylistQuietly)
{
    Dispatch(CMD_PLAYLIST_PLAY_LINK, nullptr, {}, QStringLiteral("x?url=http://h/a.mp3&title=A"));
    SetBool(Setting::AutoCleanPlaylist, 1);
    StopSound();
    // StopSound took the panel off, and StartSound would register it after the cleaning.
    // Registered here, it would note any deletion message sent during the start, so the count of 0
    // below means something.
    GlobalResourceCtrl::RegisterPanel(&m_list, RCID_PLAYLIST, 0);
    StartSound();
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(m_list.Count(PVNM_ITEM_DELETED), 0);
    EXPECT_EQ(StoredStatuses(), QString());
}

TEST_F(PlaylistTest, PlayingAnEpisodeTwiceKeepsBothAndTheIndexFollowsTheNewest)
{
    PodcastItem* episode = AddEpisode(12, QStringLiteral("E1"), {}, 0x2);
    Dispatch(CMD_PLAYLIST_PLAY, episode);
    Dispatch(CMD_PLAYLIST_PLAY, episode);
    const QList<Focusable*> entries = Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(m_pSound->GetPlayable(episode), entries[1]);
    // 0x20 together with the low status 2 makes 0x22, or 34 in decimal: the number that must not
    // turn up in the store.
    EXPECT_TRUE(entries[1]->GetFocusableStatus() & PLAYABLE_STATUS_PLAY);
    // The 0x20 bit lives in memory only.
    EXPECT_FALSE(StoredStatuses().contains(QLatin1String("=34")));
    EXPECT_EQ(entries[0]->GetFieldInt(FIELD_STATUS) & 0x3, 2);

    // Deleting the older entry leaves the newer one in the index.
    Dispatch(CMD_PLAYLIST_DELETE, entries[0]);
    EXPECT_EQ(m_list.Count(PVNM_ITEM_DELETED), 1);
    // Both entries belong to the same episode. Deleting the older one must not clear the episode's
    // place in the index, which already points to the newer.
    EXPECT_EQ(m_pSound->GetPlayable(episode), entries[1]);
    SoundCtrl::DeleteAssociatedPlayable(episode);
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(m_pSound->GetPlayable(episode), nullptr);

    // Two stored entries of one episode after a restart: both listed, the later indexed.
    Dispatch(CMD_PLAYLIST_ADD, episode);
    Dispatch(CMD_PLAYLIST_ADD, episode);
    RestartSound();
    ASSERT_EQ(Entries().size(), 2);
    EXPECT_EQ(m_pSound->GetPlayable(episode), Entries()[1]);
}

TEST_F(PlaylistTest, ARegisteredEntryIsNotTakenOverAgain)
{
    Dispatch(CMD_PLAYLIST_PLAY_LINK, nullptr, {}, QStringLiteral("x?url=http://h/a.mp3&title=A"));
    Focusable* entry = Entries().first();
    const QString guid = entry->GetGUID();
    // Null says that the record was not taken. The list and the entry's GUID have to stay as they
    // were, or one record would stand in the list twice under a new number.
    EXPECT_EQ(m_pSound->AddPlayable(entry, 0), nullptr);
    EXPECT_EQ(Entries().size(), 1);
    EXPECT_EQ(entry->GetGUID(), guid);

    // A fresh dropped-file record is.
    auto* dropped = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    dropped->SetValueStr(PLAYABLE_PATH, QStringLiteral("http://h/dropped.mp3"), 1);
    // The record itself becomes the entry, no copy is made, so the test does not release it. Its
    // number is 101: the refused call above used none up.
    EXPECT_EQ(m_pSound->AddPlayable(dropped, 0), dropped);
    EXPECT_EQ(dropped->GetGUID(), QStringLiteral("R29_G101"));
}

// One row of the command table: what to send, and the entries, messages and play bits that must
// come of it.
struct CommandCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    int code;
    // What the command gets: "episode", "node", "selection", "link:<text>" or "none".
    const char* input;
    int result;
    // Paths of the entries made, in order; "<enc>" is the enclosure of episode n.
    QStringList paths;
    // Added messages sent (one for a whole array), and how many entries carry 0x20.
    int announced;
    // The play bit is expected on this many entries, counted from the first.
    int playing;
};

class PlaylistCommandTest : public PlaylistTest,
                            public ::testing::WithParamInterface<CommandCase> { };

TEST_P(PlaylistCommandTest, MakesTheEntriesItShould)
{
    const CommandCase& c = GetParam();
    // Bin 12: a downloaded episode, a new one, a JPEG and a PDF enclosure, a running
    // download.
    Write(BinFolder(12) + QStringLiteral("/one.mp3"), "mp3");
    AddEpisode(12, QStringLiteral("A"), QStringLiteral("12:one.mp3"), 0x100,
        QStringLiteral("http://h/a.mp3"));
    AddEpisode(12, QStringLiteral("B"), {}, 0x2000 | 0x2, QStringLiteral("http://h/b.mp3"));
    AddEpisode(12, QStringLiteral("C"), {}, 0, QStringLiteral("http://h/c.jpg"));
    AddEpisode(12, QStringLiteral("D"), {}, 0, QStringLiteral("http://h/d.pdf"));
    // The number before the colon names the folder of the saved file: "12:" is the bin's own
    // folder, and "0:" leads to Incomplete Downloads, as the PlayPartial row shows. The other
    // commands take this episode by its web address, since its local file is not complete.
    PodcastItem* partial = AddEpisode(
        12, QStringLiteral("E"), QStringLiteral("0:e.mp3"), 0, QStringLiteral("http://h/e.mp3"));
    const QString input = QString::fromLatin1(c.input);
    int result = 0;
    // An input word that fits none of these branches runs the command without arguments, so a
    // mistyped word in the table raises no error of its own.
    if (input == QLatin1String("episode"))
        result = Dispatch(c.code, partial);
    else if (input == QLatin1String("node"))
        result = Dispatch(c.code, Bin(12));
    else if (input == QLatin1String("tenInNode")) {
        // The ten go into a bin of their own. In the other rows bin 15 stays empty and, as part of
        // the selection, adds no entry.
        for (int i = 0; i < 10; ++i)
            AddEpisode(
                15, QStringLiteral("T%1").arg(i), {}, 0, QStringLiteral("http://h/t%1.mp3").arg(i));
        result = Dispatch(c.code, Bin(15));
    } else if (input == QLatin1String("selection"))
        result = Dispatch(c.code, nullptr,
            { Store(12)->CheckFocusable(QStringLiteral("B"), 0),
                Store(12)->CheckFocusable(QStringLiteral("C"), 0), Bin(15) });
    else if (input.startsWith(QLatin1String("link:")))
        result = Dispatch(c.code, nullptr, {}, input.mid(5));
    else
        result = Dispatch(c.code);
    EXPECT_EQ(result, c.result);
    QStringList expected;
    for (QString path : c.paths) {
        // The table is built before a fixture exists, so it cannot know the test's folders; it
        // holds marks that are filled in here.
        path.replace(QLatin1String("<base>"), Base());
        path.replace(QLatin1String("<bin12>"), BinFolder(12));
        expected.append(path);
    }
    EXPECT_EQ(EntryPaths(), expected);
    // Messages are counted, not entries. Adding a node's three episodes sends three, while playing
    // the same three sends one for the whole array.
    EXPECT_EQ(Added().size(), c.announced);
    // The play bit sits on the leading entries only.
    int playing = 0;
    const QList<Focusable*> entries = Entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const bool play = entries[i]->GetFocusableStatus() & PLAYABLE_STATUS_PLAY;
        playing += play ? 1 : 0;
        // Together with the total below this pins the bit down: none from c.playing onwards and
        // exactly c.playing overall means that the first ones carry it and no others.
        EXPECT_FALSE(play && i >= c.playing) << "entry " << i;
    }
    EXPECT_EQ(playing, c.playing);
    // 33 and 34 are 0x20 plus 1 and plus 2, so the play bit must not have been stored with either
    // low value.
    EXPECT_FALSE(StoredStatuses().contains(QLatin1String("=33")));
    EXPECT_FALSE(StoredStatuses().contains(QLatin1String("=34")));
}

// The node's rows show the choice made among the five episodes: the JPEG and the PDF give no
// entry, the downloaded one plays from its file, the others from their address. A play link
// without parameters still makes an entry, with an empty path, whereas a link to a local file
// makes none although the command returns 1.
const CommandCase CommandCases[] = {
    { "PlayPartial", CMD_PLAYLIST_PLAY_PARTIAL, "episode", 1,
        { "<base>/Incomplete Downloads/e.mp3" }, 1, 1 },
    { "AddRunningDownload", CMD_PLAYLIST_ADD, "episode", 1, { "http://h/e.mp3" }, 1, 0 },
    { "AddNode", CMD_PLAYLIST_ADD, "node", 1,
        { "<bin12>/one.mp3", "http://h/b.mp3", "http://h/e.mp3" }, 3, 0 },
    { "AddNewInNode", CMD_PLAYLIST_ADD_NEW, "node", 1, { "http://h/b.mp3" }, 1, 0 },
    { "PlaySelection", CMD_PLAYLIST_PLAY, "selection", 1, { "http://h/b.mp3" }, 1, 1 },
    { "AddSelection", CMD_PLAYLIST_ADD, "selection", 1, { "http://h/b.mp3" }, 1, 0 },
    { "PlayAllInNode", CMD_PLAYLIST_PLAY_ALL_IN_BIN, "node", 1,
        { "<bin12>/one.mp3", "http://h/b.mp3", "http://h/e.mp3" }, 1, 1 },
    { "PlayAllOfTenInNode", CMD_PLAYLIST_PLAY_ALL_IN_BIN, "tenInNode", 1,
        { "http://h/t0.mp3", "http://h/t1.mp3", "http://h/t2.mp3", "http://h/t3.mp3",
            "http://h/t4.mp3", "http://h/t5.mp3", "http://h/t6.mp3", "http://h/t7.mp3",
            "http://h/t8.mp3", "http://h/t9.mp3" },
        1, 1 },
    { "PlayNewInNode", CMD_PLAYLIST_PLAY_NEW_IN_BIN, "node", 1, { "http://h/b.mp3" }, 1, 1 },
    { "PlayDownloadedInNode", CMD_PLAYLIST_PLAY_DOWNLOADED_IN_BIN, "node", 1, { "<bin12>/one.mp3" },
        1, 1 },
    { "AddDownloadedInNode", CMD_PLAYLIST_ADD_DOWNLOADED_IN_BIN, "node", 1, { "<bin12>/one.mp3" },
        1, 0 },
    { "PlayLink", CMD_PLAYLIST_PLAY_LINK,
        "link:lumvio://play_episode.php?url=http%3A%2F%2Fh%2Fx.mp3&title=A%2520b+c", 1,
        { "http://h/x.mp3" }, 1, 1 },
    { "AddLink", CMD_PLAYLIST_PLAY_LINK,
        "link:lumvio://add_episode_intoplaylist.php?url=https%3A%2F%2Fh%2Fx.mp3", 1,
        { "https://h/x.mp3" }, 1, 0 },
    { "LinkWithoutParameters", CMD_PLAYLIST_PLAY_LINK, "link:lumvio://play_episode.php", 1, { "" },
        1, 1 },
    { "FileLinkGivesNothing", CMD_PLAYLIST_PLAY_LINK,
        "link:lumvio://play_episode.php?url=file%3A%2F%2F%2Fetc%2Fpasswd", 1, {}, 0, 0 },
    { "LastPlayedWithoutStatistics", CMD_PLAYLIST_PLAY_LAST_PLAYED, "none", 1, {}, 0, 0 },
    { "OtherCode", 29903, "node", 0, {}, 0, 0 },
};

// Names each run after its row, so a failure reads as .../AddNode and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Commands, PlaylistCommandTest, ::testing::ValuesIn(CommandCases),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(PlaylistTest, AddNewEpisodesTakesTheHighlightsOfEveryChannel)
{
    ChannelItem* first = AddChannelItem(QStringLiteral("http://127.0.0.1:9/first.xml"));
    ChannelItem* second = AddChannelItem(QStringLiteral("http://127.0.0.1:9/second.xml"));
    // AddEpisode takes the number of a store: a channel's ID serves there just as a bin's number
    // does.
    const int a = first->GetFocusableID();
    const int b = second->GetFocusableID();
    AddEpisode(a, QStringLiteral("A1"), {}, EPISODE_STATUS_NEW, QStringLiteral("http://h/a1.mp3"));
    AddEpisode(a, QStringLiteral("A2"), {}, EPISODE_STATUS_NEW, QStringLiteral("http://h/a2.pdf"));
    AddEpisode(a, QStringLiteral("A3"), {}, EPISODE_STATUS_NEW, QStringLiteral("http://h/a3.mp3"));
    AddEpisode(b, QStringLiteral("B1"), {}, EPISODE_STATUS_NEW, QStringLiteral("http://h/b1.mp3"));
    // A bin's new episodes are not a channel's.
    AddEpisode(12, QStringLiteral("N"), {}, EPISODE_STATUS_NEW, QStringLiteral("http://h/n.mp3"));

    // Five episodes are new, and three become entries: the PDF is passed over, and the one in bin
    // 12 belongs to no channel. The order goes channel by channel, and one message announces the
    // three.
    EXPECT_EQ(Dispatch(CMD_PLAYLIST_ADD_NEW_EPISODES), 1);
    EXPECT_EQ(
        EntryPaths(), QStringList({ "http://h/a1.mp3", "http://h/a3.mp3", "http://h/b1.mp3" }));
    EXPECT_EQ(m_list.Count(PVNM_ITEM_ADDED), 1);
    for (Focusable* entry : Entries())
        EXPECT_FALSE(entry->GetFocusableStatus() & PLAYABLE_STATUS_PLAY);
    // Taking them leaves them new: the highlights, the Today tab and the latest boxes
    // still have them.
    EXPECT_EQ(first->GetNewlyInsertedUnreadPostCount(), 3);
    EXPECT_EQ(second->GetNewlyInsertedUnreadPostCount(), 1);

    // Without the subscriptions controller nothing is added.
    m_list.Clear();
    StopController();
    // The result is still 1, as the command was taken; the missing controller only means that
    // there is nothing to take episodes from.
    EXPECT_EQ(Dispatch(CMD_PLAYLIST_ADD_NEW_EPISODES), 1);
    EXPECT_EQ(Entries().size(), 3);
    EXPECT_EQ(m_list.Count(PVNM_ITEM_ADDED), 0);
}

TEST_F(PlaylistTest, CheckForPlayableUpdateGivesBackItsOwnReference)
{
    // A stand-alone episode whose one reference is the test's: a release too many
    // frees it under the call, one too few keeps it alive after the test lets go.
    auto* episode = new PodcastItem;
    episode->SetGUID(QStringLiteral("alone"));
    episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Alone"), 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, QStringLiteral("http://h/alone.mp3"), 1);
    episode->SetFullyLoaded(1);
    episode->Reserve();
    Dispatch(CMD_PLAYLIST_ADD, episode);
    Focusable* entry = m_pSound->GetPlayable(episode);
    ASSERT_NE(entry, nullptr);
    episode->SetValueStr(PODCAST_DESC, QStringLiteral("changed"), 1);
    // The changed description reaches the entry through this call, which has to find the episode's
    // entry in the index and may hold the episode meanwhile.
    SoundCtrl::CheckForPlayableUpdate(episode);
    EXPECT_EQ(entry->GetFieldString(PLAYABLE_DESC, 0), QStringLiteral("changed"));
    int deleted = 0;
    // This must be the last reference although the entry is still in the playlist: neither the
    // entry nor the index keeps the episode alive.
    episode->Release(&deleted);
    EXPECT_EQ(deleted, 1);
}

TEST_F(PlaylistTest, PlayLinkDecodesTheTitleOnce_PlusStaysPlus)
{
    Dispatch(CMD_PLAYLIST_PLAY_LINK, nullptr, {},
        QStringLiteral(
            "lumvio://play_episode.php?url=http%3A%2F%2Fh%2Fx.mp3&title=C%2B%2B+Weekly"));
    Dispatch(CMD_PLAYLIST_PLAY_LINK, nullptr, {},
        QStringLiteral("lumvio://play_episode.php?url=http%3A%2F%2Fh%2Fy.mp3&title=A%2520b"));
    ASSERT_EQ(Entries().size(), 2);
    // A bare plus stands for a space, while %2B gives a real plus. That works only if the bare
    // ones are replaced before the percent codes are decoded; the other way round, "C++" would
    // lose its signs too.
    EXPECT_EQ(Entries()[0]->GetFieldString(PLAYABLE_TITLE, 0), QStringLiteral("C++ Weekly"));
    // %2520 decodes to %20 and has to stay so. A second decoding would turn the title into "A b".
    EXPECT_EQ(Entries()[1]->GetFieldString(PLAYABLE_TITLE, 0), QStringLiteral("A%20b"));
    EXPECT_EQ(m_pSound->GetPlayable(Entries()[0]), nullptr);
}

TEST_F(PlaylistTest, OpenExternalOnlyOpensSafeTargets)
{
    Write(BinFolder(12) + QStringLiteral("/inside.mp3"), "mp3");
    Write(BinFolder(12) + QStringLiteral("/run.mp3"), "#!/bin/sh\n");
    // The script carries the same ending as the file that does open, so the ending cannot be what
    // decides. It has both the first line of a script and the owner's execute bit.
    QFile::setPermissions(BinFolder(12) + QStringLiteral("/run.mp3"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        const char* guid;
        QString saved;
        int status;
        QString enclosure;
        int result;
        // Empty where nothing may be opened. The rows with a refused saved file also have a web
        // enclosure, so they show that the command does not fall back to the address.
        QString opened;
    };
    const QList<Case> cases = {
        { "in", QStringLiteral("12:inside.mp3"), 0x100, QStringLiteral("http://h/a.mp3"), 1,
            QStringLiteral("0:") + BinFolder(12) + QStringLiteral("/inside.mp3") },
        { "exe", QStringLiteral("12:run.mp3"), 0x100, QStringLiteral("http://h/a.mp3"), 1, {} },
        { "outside", QStringLiteral("/etc/passwd"), 0x100, QStringLiteral("http://h/a.mp3"), 1,
            {} },
        { "https", {}, 0, QStringLiteral("https://h/b.mp3"), 1,
            QStringLiteral("1:https://h/b.mp3") },
        { "fileurl", {}, 0, QStringLiteral("file:///etc/passwd"), 1, {} },
        { "empty", {}, 0, {}, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        {
            // The block lets the lock go before the command runs. The hook takes the same lock,
            // which is not recursive, so holding it across Dispatch would block the hook for good.
            QMutexLocker locker(&m_openLock);
            m_aOpened.clear();
        }
        PodcastItem* episode
            = AddEpisode(12, QString::fromLatin1(c.guid), c.saved, c.status, c.enclosure);
        EXPECT_EQ(Dispatch(CMD_PLAYLIST_OPEN_EXTERNAL, episode), c.result);
        QMutexLocker locker(&m_openLock);
        // The whole list is compared, so opening a target twice fails as much as opening a wrong
        // one.
        EXPECT_EQ(m_aOpened, c.opened.isEmpty() ? QStringList() : QStringList { c.opened });
    }
}

TEST_F(PlaylistTest, FollowUpsKeepTheEntryInStep)
{
    PodcastItem* episode = AddEpisode(
        12, QStringLiteral("F"), QStringLiteral("0:f.mp3"), 0, QStringLiteral("http://h/f.mp3"));
    PodcastItem* other = AddEpisode(12, QStringLiteral("G"));
    Dispatch(CMD_PLAYLIST_ADD, episode);
    Focusable* entry = m_pSound->GetPlayable(episode);
    ASSERT_NE(entry, nullptr);
    // Drops the note of the adding, so the counts below start with the follow-ups.
    m_list.Clear();

    // Nothing happens for an episode without an entry.
    SoundCtrl::UpdatePlayable(other);
    SoundCtrl::CheckForPlayableUpdate(other);
    SoundCtrl::DeleteAssociatedPlayable(other);
    EXPECT_TRUE(m_list.Notes().isEmpty());

    // The download finished and was moved into the bin's folder.
    Write(BinFolder(12) + QStringLiteral("/f.mp3"), "mp3");
    episode->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("12:f.mp3"), 1);
    episode->ReSetFocusableStatus(0x100, 0);
    // The entry was made while the download ran and so held the web address. With the saved file
    // now in the bin's folder and the status changed, this call moves both its path and its folder
    // over.
    SoundCtrl::UpdatePlayable(episode);
    EXPECT_EQ(entry->GetFieldString(PLAYABLE_PATH, 0), BinFolder(12) + QStringLiteral("/f.mp3"));
    EXPECT_EQ(entry->GetFieldString(PLAYABLE_FOLDER, 0), BinFolder(12));
    EXPECT_EQ(m_list.Count(PVNM_ITEM_UPDATED, entry), 1);

    episode->SetValueStr(PODCAST_DESC, QStringLiteral("new text"), 1);
    episode->SetValueInt(PODCAST_DURATION, 42, 1);
    episode->SetValueDouble(PODCAST_RATING, 4.0, 1);
    // Setting the episode's fields does not touch the entry; this call carries them over. Three
    // fields changed, but one call sends one message, which brings the count from 1 to 2.
    SoundCtrl::CheckForPlayableUpdate(episode);
    EXPECT_EQ(entry->GetFieldString(PLAYABLE_DESC, 0), QStringLiteral("new text"));
    EXPECT_EQ(entry->GetFieldInt(PLAYABLE_DURATION), 42);
    EXPECT_EQ(entry->GetFieldDouble(PLAYABLE_RATING), 4.0);
    EXPECT_EQ(m_list.Count(PVNM_ITEM_UPDATED, entry), 2);

    SoundCtrl::DeleteAssociatedPlayable(episode);
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(m_list.Count(PVNM_ITEM_DELETED), 1);
}

TEST_F(PlaylistTest, DurationsOfLocalFiles)
{
    const QString mp3 = MakeFile(QStringLiteral("three.mp3"),
        QStringLiteral("lamemp3enc target=bitrate cbr=true bitrate=32"), 180.0);
    // Comes out at 59.875 s, and the expected 59 shows that seconds are cut off and not rounded up
    // to a minute.
    const QString wav = MakeFile(QStringLiteral("short.wav"), QStringLiteral("wavenc"), 59.999);
    for (const QString& path : { mp3, wav, m_dir.path() + QStringLiteral("/missing.mp3") }) {
        auto* dropped = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        dropped->SetValueStr(PLAYABLE_PATH, path, 1);
        ASSERT_NE(m_pSound->AddPlayable(dropped, 0), nullptr);
    }
    // The missing file is not queued by the command: queue it by hand.
    Focusable* missing = Entries()[2];
    // The status is put back first, so the mark checked below comes from this measuring and not
    // from the adding.
    missing->ReSetFocusableStatus(0, 0);
    m_pSound->DetermineDuration(missing, nullptr);
    WaitForDurations();
    EXPECT_EQ(Entries()[0]->GetFieldInt(PLAYABLE_DURATION), 180);
    EXPECT_FALSE(Entries()[0]->GetFocusableStatus() & PLAYABLE_STATUS_NO_DURATION);
    EXPECT_EQ(Entries()[1]->GetFieldInt(PLAYABLE_DURATION), 59);
    EXPECT_LE(missing->GetFieldInt(PLAYABLE_DURATION), 0);
    EXPECT_TRUE(missing->GetFocusableStatus() & PLAYABLE_STATUS_NO_DURATION);
    // A measured entry is announced once. One that could not be measured gets its mark without a
    // message, so the panel is not asked to redraw for nothing.
    EXPECT_EQ(m_list.Count(PVNM_ITEM_UPDATED, Entries()[0]), 1);
    EXPECT_EQ(m_list.Count(PVNM_ITEM_UPDATED, missing), 0);
    // 0x1000 | 1 is 4097: the mark for a missing duration stays in memory and is not stored with
    // the entry, just like the play bit.
    EXPECT_FALSE(StoredStatuses().contains(QStringLiteral("=%1").arg(0x1000 | 1)));
}

TEST_F(PlaylistTest, UnsafeSourcesAreNeverOpened)
{
    for (const char* source : { "file:///dev/zero", "fd://0", "v4l2:///dev/video0", "/dev/zero" }) {
        SCOPED_TRACE(source);
        auto* dropped = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        dropped->SetValueStr(PLAYABLE_PATH, QString::fromLatin1(source), 1);
        // Adding such a source is not refused; it is the measuring that has to turn it away. A
        // reader that did open /dev/zero would find no end to it.
        Focusable* entry = m_pSound->AddPlayable(dropped, 0);
        ASSERT_NE(entry, nullptr);
        m_pSound->DetermineDuration(entry, nullptr);
        WaitForDurations();
        EXPECT_TRUE(entry->GetFocusableStatus() & PLAYABLE_STATUS_NO_DURATION);
    }
}

TEST_F(PlaylistTest, EpisodeMeasuredFromItsEnclosureAndSilentServerGivenUp)
{
    const QString mp3 = MakeFile(QStringLiteral("served.mp3"), QStringLiteral("lamemp3enc"), 2.0);
    const QByteArray body = MediaTest::ReadAll(mp3);
    ScriptedHttpServer server;
    server.SetHandler([body](const ScriptedHttpServer::Request& request) {
        if (request.Path().endsWith("/silent.mp3")) {
            ScriptedHttpServer::Response silent;
            // The server takes the request and sends nothing back, so the time limit alone can end
            // this measuring.
            silent.m_bNoAnswer = true;
            return silent;
        }
        return ScriptedHttpServer::ServeBody(request, body);
    });
    ASSERT_TRUE(server.Start());
    PodcastItem* silent
        = AddEpisode(12, QStringLiteral("S"), {}, 0, server.Url(QStringLiteral("/silent.mp3")));
    PodcastItem* episode
        = AddEpisode(12, QStringLiteral("M"), {}, 0, server.Url(QStringLiteral("/ep.mp3")));
    Dispatch(CMD_PLAYLIST_ADD, episode);
    Focusable* entry = m_pSound->GetPlayable(episode);
    ASSERT_NE(entry, nullptr);
    // Shortened from the fixture's 3000 ms, as the silent address uses up the whole limit.
    SoundCtrl::SetDurationTimeout(1500);
    // The silent one comes first, so the other is reached only if the run goes on after giving up.
    // The episode named twice must still end with one correct duration.
    Dispatch(CMD_PLAYLIST_EXTRACT_DURATIONS, nullptr, { silent, episode, episode });
    WaitForDurations();
    // This episode has no entry in the playlist, so the mark has to land on the episode's own
    // record. For the other one the duration goes to both the episode and its entry.
    EXPECT_TRUE(silent->GetFocusableStatus() & 0x1000);
    EXPECT_EQ(episode->GetFieldInt(PODCAST_DURATION), 2);
    EXPECT_EQ(entry->GetFieldInt(PLAYABLE_DURATION), 2);
    server.Stop();
}

TEST_F(PlaylistTest, WebSourcesAskWithTheDownloadAgentThroughTheProxy)
{
    const QString mp3 = MakeFile(QStringLiteral("proxied.mp3"), QStringLiteral("lamemp3enc"), 2.0);
    const QByteArray body = MediaTest::ReadAll(mp3);
    QMutex lock;
    QList<QByteArray> seen;
    ScriptedHttpServer server;
    server.SetHandler([&](const ScriptedHttpServer::Request& request) {
        {
            QMutexLocker locker(&lock);
            // A client that goes through a proxy puts the full address into the request line; one
            // that connects directly sends just the path. Noting the target as it came is what
            // tells the two apart.
            seen.append(request.m_aTarget + ' ' + request.Header("User-Agent"));
        }
        return ScriptedHttpServer::ServeBody(request, body);
    });
    ASSERT_TRUE(server.Start());
    // The scripted server is the proxy: a host that does not resolve is reached only
    // through it.
    SetText(Setting::ProxyServer, QStringLiteral("127.0.0.1"));
    Preferences::SetCurrentPreferencesIntValue(Setting::ProxyPort, server.Port());
    PodcastItem* episode = AddEpisode(
        12, QStringLiteral("P"), {}, 0, QStringLiteral("http://lumvio.invalid/proxied.mp3"));
    Dispatch(CMD_PLAYLIST_EXTRACT_DURATIONS, nullptr, { episode });
    WaitForDurations();
    EXPECT_EQ(episode->GetFieldInt(PODCAST_DURATION), 2);
    server.Stop();
    QMutexLocker locker(&lock);
    // Without a single request the loop below would pass while checking nothing.
    ASSERT_FALSE(seen.isEmpty());
    for (const QByteArray& request : std::as_const(seen)) {
        EXPECT_TRUE(request.startsWith("http://lumvio.invalid/proxied.mp3 "))
            << request.constData();
        EXPECT_TRUE(request.contains(" Lumvio 1.0 (")) << request.constData();
    }
}

TEST_F(PlaylistTest, QueueingFromThreadsDuringARunLosesNone)
{
    const QString wav = MakeFile(QStringLiteral("q.wav"), QStringLiteral("wavenc"), 1.0);
    QList<Focusable*> entries;
    for (int i = 0; i < 6; ++i) {
        auto* dropped = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        // Adding a local file that exists is enough to get it measured, as DurationsOfLocalFiles
        // shows. The entries therefore go in with an address and get the file's path afterwards.
        dropped->SetValueStr(PLAYABLE_PATH, QStringLiteral("http://127.0.0.1:1/none.mp3"), 1);
        entries.append(m_pSound->AddPlayable(dropped, 0));
    }
    for (Focusable* entry : entries)
        entry->SetValueStr(PLAYABLE_PATH, wav, 1);
    std::vector<std::thread> threads;
    // Thread t queues the entries 2t and 2t + 1: 0 and 1, 2 and 3, 4 and 5, so none is queued by
    // two threads. The short pause lets the second call fall into a run that the first ones
    // started.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([this, &entries, t] {
            m_pSound->DetermineDuration(entries[t * 2], nullptr);
            QThread::msleep(5);
            m_pSound->DetermineDuration(entries[t * 2 + 1], nullptr);
        });
    }
    // The threads have to be done before the wait: until then the queue may look empty while more
    // is still to come.
    for (std::thread& thread : threads)
        thread.join();
    WaitForDurations();
    for (Focusable* entry : entries)
        EXPECT_EQ(entry->GetFieldInt(PLAYABLE_DURATION), 1);
}

} // namespace

namespace {

TEST_F(PlaylistTest, OlderPlaylistFileGoesUnlessTheVersionKeepsIt)
{
    // The older file under a program folder of its own; the store stays where it is.
    const QString program = m_dir.path() + QStringLiteral("/program");
    const QString older = program + QStringLiteral("/LumvioUser/Playlist.kdb");
    GlobalResourceCtrl::SetGlobalLumPath(program);
    Dispatch(CMD_PLAYLIST_PLAY_LINK, nullptr, {}, QStringLiteral("x?url=http://h/a.mp3&title=A"));
    for (const auto& [version, kept] : { std::pair { "1.0", true }, std::pair { "0.99.9b3", true },
             std::pair { "1.1", false }, std::pair { "", false } }) {
        SCOPED_TRACE(version);
        // Written anew for each version, as the pass before may have removed it.
        Write(older, "old");
        SetText(Setting::LastReconfiguredVersion, QString::fromLatin1(version));
        RestartSound();
        EXPECT_EQ(QFile::exists(older), kept);
        // The store is another file with the same purpose; its one entry has to outlast each of
        // the four starts, whether the older file goes or stays.
        EXPECT_EQ(Entries().size(), 1);
    }
    GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
}

TEST_F(PlaylistTest, EntryDeletedWhileQueuedIsLetGoUnmeasured)
{
    ScriptedHttpServer server;
    server.SetHandler([](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Response silent;
        silent.m_bNoAnswer = true;
        return silent;
    });
    ASSERT_TRUE(server.Start());
    const QString wav = MakeFile(QStringLiteral("d.wav"), QStringLiteral("wavenc"), 1.0);
    QList<Focusable*> entries;
    for (const QString& path : { server.Url(QStringLiteral("/slow.mp3")), wav, wav }) {
        auto* dropped = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        dropped->SetValueStr(PLAYABLE_PATH, path, 1);
        entries.append(m_pSound->AddPlayable(dropped, 0));
    }
    // Limits how long the silent address can hold up the run, and so the length of this test.
    SoundCtrl::SetDurationTimeout(1000);
    // The whole list is queued in its order, the silent address first. That leaves time to delete
    // the second entry while it still waits.
    m_pSound->DetermineDuration(nullptr, &entries);
    // While the silent address holds the run up, the second entry goes.
    Focusable* gone = entries[1];
    Dispatch(CMD_PLAYLIST_DELETE, gone);
    WaitForDurations();
    server.Stop();
    // The deleted entry may be freed by now; its pointer is merely compared with the noted ones
    // and not followed.
    EXPECT_EQ(m_list.Count(PVNM_ITEM_UPDATED, gone), 0);
    EXPECT_EQ(m_list.Count(PVNM_ITEM_DELETED, gone), 1);
    EXPECT_TRUE(entries[0]->GetFocusableStatus() & PLAYABLE_STATUS_NO_DURATION);
    // The entry queued behind the deleted one is still measured, so letting one go does not end
    // the run.
    EXPECT_EQ(entries[2]->GetFieldInt(PLAYABLE_DURATION), 1);
    EXPECT_EQ(Entries().size(), 2);
}

} // namespace

namespace {

TEST_F(PlaylistTest, PlayLastFindsTheRecordOrBuildsAStandAloneEpisode)
{
    LumvioStatistics::InitializeStatistics(UserFolder());
    PodcastItem* kept
        = AddEpisode(12, QStringLiteral("K"), {}, 0, QStringLiteral("http://h/k.mp3"));
    PodcastItem* gone
        = AddEpisode(12, QStringLiteral("G"), {}, 0, QStringLiteral("http://h/g.mp3"));
    // The two actions go into different lists, so each command below can find just one episode:
    // the played one still has its record, the rated one loses it next.
    ASSERT_EQ(LumvioStatistics::AddLastAction(LASTACTION_PLAYED, kept), 1);
    ASSERT_EQ(LumvioStatistics::AddLastAction(LASTACTION_RATED, gone), 1);
    PostCtrl::DeleteFocusables(gone, nullptr, 0, 0);

    // No downloaded episode yet: nothing, although the played list is not empty.
    EXPECT_EQ(Dispatch(CMD_PLAYLIST_PLAY_LAST_DOWNLOADED), 1);
    EXPECT_TRUE(Entries().isEmpty());

    EXPECT_EQ(Dispatch(CMD_PLAYLIST_PLAY_LAST_PLAYED), 1);
    ASSERT_EQ(Entries().size(), 1);
    // The entry is tied to the bin's own record, which shows that the record was looked up and not
    // rebuilt.
    EXPECT_EQ(m_pSound->GetPlayable(kept), Entries()[0]);
    EXPECT_TRUE(Entries()[0]->GetFocusableStatus() & PLAYABLE_STATUS_PLAY);

    EXPECT_EQ(Dispatch(CMD_PLAYLIST_PLAY_LAST_RATED), 1);
    ASSERT_EQ(Entries().size(), 2);
    // The episode's record is deleted, so address and title can come only from what the statistics
    // kept at the time of the rating.
    EXPECT_EQ(Entries()[1]->GetFieldString(PLAYABLE_PATH, 0), QStringLiteral("http://h/g.mp3"));
    EXPECT_EQ(Entries()[1]->GetFieldString(PLAYABLE_TITLE, 0), QStringLiteral("Episode G"));
    LumvioStatistics::CloseStatistics();
}

} // namespace

namespace {

TEST_F(PlaylistTest, AnUnreadableSlotIsDroppedAndTheRestLoads)
{
    for (const char* name : { "a", "b", "c", "d" }) {
        Dispatch(CMD_PLAYLIST_PLAY_LINK, nullptr, {},
            QStringLiteral("x?url=http://h/%1.mp3").arg(QString::fromLatin1(name)));
    }
    StopSound();
    // The third slot's header made unreadable, its size kept.
    const QString path = UserFolder() + QStringLiteral("/Playlist.kdb");
    QByteArray bytes = Read(path);
    const QRegularExpression header(QStringLiteral("\\[\\d+:"));
    // After the file header comes the sub-table's own text, then slot after slot.
    qsizetype at = 1000;
    for (int found = 0; found < 4; ++found) {
        // Latin-1 makes one character of each byte, so a position found in the text is the same
        // position in the bytes.
        const QRegularExpressionMatch match = header.match(QString::fromLatin1(bytes), at);
        ASSERT_TRUE(match.hasMatch());
        // The first match is the sub-table's own text, the next three are the slots of a, b and c.
        // One is added to step past each of the first three; the fourth is kept as it stands, so
        // "at" points at c.
        at = match.capturedStart() + (found < 3 ? 1 : 0);
    }
    // Four bytes replace four, so the slots behind stay where they are, and the x breaks the
    // pattern of digits and colon that a slot begins with.
    bytes.replace(at, 4, "[92x");
    Write(path, bytes);
    StartSound();
    EXPECT_EQ(
        EntryPaths().join(u' ').toStdString(), "http://h/a.mp3 http://h/b.mp3 http://h/d.mp3");
    // The second start shows that the loss was settled in the store: three entries load again, and
    // the store itself lists three statuses.
    RestartSound();
    EXPECT_EQ(Entries().size(), 3);
    EXPECT_EQ(StoredStatuses().count(u'='), 3);
}

} // namespace
