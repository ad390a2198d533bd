/*
 * Checks an in-memory library of playlists and tracks from two sides: calls go through the IIT
 * interfaces, and their effect is then read directly from m_pApp, or the other way round. Each
 * test starts with a fresh library holding a plain playlist with one track and a smart playlist.
 * The tests cover listing and editing, results scripted in advance, adding files with an operation
 * that is polled until it ends, and events. Event delivery depends on threads: an event raised on
 * another thread waits until the thread that advised the sink runs its event loop.
 */
#include "ITunesTestSupport.h"

#include "media/itunes/ITOperationStatus.h"
#include "media/itunes/MemoryITunes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace ITunesConstants;
using namespace ITunesTest;

namespace {

class MemoryLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // directory to write into.
        ASSERT_TRUE(m_dir.isValid());
        m_nWalks = m_pApp->AddPlaylist("Walks");
        m_nSmart = m_pApp->AddPlaylist("Smart", true);
        MemoryTrackData track;
        track.sName = "First";
        track.nRating = 100;
        // Walks therefore starts with one track, which the size checks below count in.
        m_nFirst = m_pApp->AddTrack(m_nWalks, track);
    }

    // Creates the file for real, because AddFile answers E_INVALIDARG for a path where nothing
    // exists.
    QString File(const QString& sName)
    {
        const QString sPath = m_dir.filePath(sName);
        MediaTest::WriteAll(sPath, "sound");
        return sPath;
    }

    // Waits, handling this thread's events, until the sink has seen nCount events.
    static void WaitForEvents(const RecordingSink& sink, int nCount)
    {
        // The limit ends the loop if events never come, so the caller's comparison fails instead
        // of the test hanging.
        QDeadlineTimer deadline(60000);
        while (sink.Events().size() < nCount && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<MemoryITunes> m_pApp = std::make_shared<MemoryITunes>();
    qint32 m_nWalks = 0;
    qint32 m_nSmart = 0;
    qint32 m_nFirst = 0;
};

} // namespace

TEST_F(MemoryLibrary, Library_IsListedThroughTheInterface)
{
    const std::shared_ptr<IITPlaylistCollection> pPlaylists = PlaylistsOf(*m_pApp);
    qint32 nCount = 0;
    ASSERT_EQ(pPlaylists->Count(nCount), S_OK);
    // The two playlists from SetUp plus the library playlist, which is item 1 because the
    // collection counts from 1.
    ASSERT_EQ(nCount, 3);
    std::shared_ptr<IITPlaylist> pLibrary;
    ASSERT_EQ(pPlaylists->Item(1, pLibrary), S_OK);
    qint32 nKind = 0;
    EXPECT_EQ(pLibrary->Kind(nKind), S_OK);
    EXPECT_EQ(nKind, ITPlaylistKindLibrary);
    std::shared_ptr<IITUserPlaylist> pUser;
    // The library playlist is not a user playlist, so the query for that interface is refused.
    EXPECT_EQ(pLibrary->QueryUserPlaylist(pUser), E_NOINTERFACE);

    const QList<std::shared_ptr<IITTrack>> aTracks = TracksOf(*PlaylistNamed(*m_pApp, "Walks"));
    ASSERT_EQ(aTracks.size(), 1);
    EXPECT_EQ(NameOf(*aTracks[0]), "First");
    EXPECT_EQ(TrackIDOf(*aTracks[0]), m_nFirst);
    qint32 nSmart = 0;
    EXPECT_EQ(UserPlaylistNamed(*m_pApp, "Smart")->Smart(nSmart), S_OK);
    EXPECT_EQ(nSmart, 1);

    // Changes through the interface show in the library.
    EXPECT_EQ(aTracks[0]->SetRating(60), S_OK);
    EXPECT_EQ(m_pApp->Track(m_nFirst).nRating, 60);
    EXPECT_EQ(aTracks[0]->Delete(), S_OK);
    EXPECT_TRUE(m_pApp->Playlist(m_nWalks).aTrackIDs.isEmpty());
    // The track object outlives the track it stands for, and reports the deletion instead of
    // succeeding twice.
    EXPECT_EQ(aTracks[0]->Delete(), ITUNES_E_OBJECTDELETED);
}

TEST_F(MemoryLibrary, ScriptedResults_AreTakenInTurnThenCallsRunAsUsual)
{
    const std::shared_ptr<IITUserPlaylist> pWalks = UserPlaylistNamed(*m_pApp, "Walks");
    // Each call takes one entry. The first AddFile fails and adds nothing; the S_OK entry lets the
    // second run normally, and the third finds no entry left and runs too. Walks goes 1, 1, 2, 3.
    m_pApp->ScriptResults("IITUserPlaylist.AddFile", { ITUNES_E_OBJECTLOCKED, S_OK });
    m_pApp->ScriptResults("IiTunes.UpdateIPod", { E_FAIL });

    std::shared_ptr<IITOperationStatus> pStatus;
    EXPECT_EQ(pWalks->AddFile(File("a.mp3"), pStatus), ITUNES_E_OBJECTLOCKED);
    EXPECT_FALSE(pStatus);
    EXPECT_EQ(m_pApp->Playlist(m_nWalks).aTrackIDs.size(), 1);
    EXPECT_EQ(pWalks->AddFile(File("b.mp3"), pStatus), S_OK);
    EXPECT_EQ(pWalks->AddFile(File("c.mp3"), pStatus), S_OK);
    EXPECT_EQ(m_pApp->Playlist(m_nWalks).aTrackIDs.size(), 3);
    // The call that got the scripted failure is counted as well: one failed and two succeeded.
    EXPECT_EQ(m_pApp->CallCount("IITUserPlaylist.AddFile"), 3);

    EXPECT_EQ(m_pApp->UpdateIPod(), E_FAIL);
    EXPECT_EQ(m_pApp->UpdateIPod(), S_OK);
    EXPECT_EQ(m_pApp->CallCount("IiTunes.UpdateIPod"), 2);
}

TEST_F(MemoryLibrary, AddFile_StaysInProgressForTheSetPolls)
{
    // Each InProgress call uses up one poll, so three polls give 1, 1, 1, and after that the
    // answer stays 0.
    m_pApp->SetAddFilePolls(3);
    std::shared_ptr<IITOperationStatus> pStatus;
    const QString sFile = File("episode.mp3");
    ASSERT_EQ(UserPlaylistNamed(*m_pApp, "Walks")->AddFile(sFile, pStatus), S_OK);
    QList<qint32> aPolls;
    for (int i = 0; i < 5; ++i) {
        qint32 bInProgress = 0;
        EXPECT_EQ(pStatus->InProgress(bInProgress), S_OK);
        aPolls.append(bInProgress);
    }
    EXPECT_EQ(aPolls, QList<qint32>({ 1, 1, 1, 0, 0 }));

    std::shared_ptr<IITTrackCollection> pTracks;
    ASSERT_EQ(pStatus->Tracks(pTracks), S_OK);
    std::shared_ptr<IITTrack> pTrack;
    ASSERT_EQ(pTracks->Item(1, pTrack), S_OK);
    EXPECT_EQ(m_pApp->Track(TrackIDOf(*pTrack)).sLocation, sFile);

    m_pApp->SetAddFilePolls(ITOperationStatus::PollsForever);
    // The same path is added a second time and is accepted again.
    ASSERT_EQ(UserPlaylistNamed(*m_pApp, "Walks")->AddFile(sFile, pStatus), S_OK);
    qint32 bInProgress = 0;
    for (int i = 0; i < 100; ++i)
        pStatus->InProgress(bInProgress);
    EXPECT_EQ(bInProgress, 1);
}

TEST_F(MemoryLibrary, AddFile_FollowsThePlaylistState)
{
    std::shared_ptr<IITOperationStatus> pStatus;
    const std::shared_ptr<IITUserPlaylist> pWalks = UserPlaylistNamed(*m_pApp, "Walks");
    EXPECT_EQ(UserPlaylistNamed(*m_pApp, "Smart")->AddFile(File("a.mp3"), pStatus),
        ITUNES_E_OBJECTLOCKED);
    // This name was never passed to File, so nothing exists at the path.
    EXPECT_EQ(pWalks->AddFile(m_dir.filePath("missing.mp3"), pStatus), E_INVALIDARG);
    // pWalks was fetched before the removal and stays usable as an object, but its calls now
    // report the playlist as deleted.
    m_pApp->RemovePlaylist(m_nWalks);
    EXPECT_EQ(pWalks->AddFile(File("a.mp3"), pStatus), ITUNES_E_OBJECTDELETED);
}

TEST_F(MemoryLibrary, Events_ReachTheSinkOnTheThreadThatAdvisedIt)
{
    RecordingSink sink;
    quint32 dwCookie = 0;
    ASSERT_EQ(m_pApp->Advise(&sink, dwCookie), S_OK);
    EXPECT_EQ(m_pApp->SinkCount(), 1);

    // Raised from another thread: delivered through this thread's event loop.
    std::unique_ptr<QThread> pOther(QThread::create([this] {
        m_pApp->RaiseEvent(ITEventUserInterfaceEnabled);
        m_pApp->RaiseEvent(ITEventSoundVolumeChanged);
    }));
    pOther->start();
    // Waiting blocks this thread without running its event loop, so both events are still pending
    // when WaitForEvents starts.
    ASSERT_TRUE(pOther->wait(60000));
    WaitForEvents(sink, 2);
    EXPECT_EQ(
        sink.Events(), QList<int>({ ITEventUserInterfaceEnabled, ITEventSoundVolumeChanged }));
    // The sink notes the thread of each call; both must be this one, not the thread that raised
    // the events.
    EXPECT_EQ(sink.Threads(), QList<QThread*>(2, QThread::currentThread()));

    // Going away raises OnQuittingEvent once; a disconnected sink gets nothing more.
    EXPECT_EQ(m_pApp->CheckConnection(), 1);
    m_pApp->SetConnected(false);
    EXPECT_EQ(m_pApp->CheckConnection(), 0);
    EXPECT_EQ(m_pApp->CheckConnection(), 0);
    // Two events from before plus one for quitting; the second CheckConnection adds none. The test
    // runs no event loop in between, so the sink was called directly on this thread.
    EXPECT_EQ(sink.Events().size(), 3);
    EXPECT_EQ(sink.Events().last(), ITEventQuitting);
    ASSERT_EQ(m_pApp->Unadvise(dwCookie), S_OK);
    m_pApp->RaiseEvent(ITEventQuitting);
    // Gives a wrongly queued event the chance to arrive, otherwise the unchanged count would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.Events().size(), 3);
    EXPECT_EQ(m_pApp->SinkCount(), 0);
}

TEST_F(MemoryLibrary, Events_PostedToASinkUnadvisedMeanwhile_AreDropped)
{
    RecordingSink sink;
    quint32 dwCookie = 0;
    ASSERT_EQ(m_pApp->Advise(&sink, dwCookie), S_OK);
    std::unique_ptr<QThread> pOther(
        QThread::create([this] { m_pApp->RaiseEvent(ITEventQuitting); }));
    pOther->start();
    ASSERT_TRUE(pOther->wait(60000));
    // The order matters: the event was raised while the sink was still advised, and the sink is
    // withdrawn before this thread's event loop can deliver it.
    ASSERT_EQ(m_pApp->Unadvise(dwCookie), S_OK);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.Events().isEmpty());
}
