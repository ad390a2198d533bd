/*
 * Runs the iTunes interface against an iPod folder and checks that its answers and its changes
 * agree with the database on that device. A test usually fills the device with Populate, connects
 * through ITunesFactory, and works on playlists and tracks through the interface objects. Changes
 * are then read back by parsing the device again with libgpod, so the written file is judged and
 * not the application's memory. Refused calls are checked by comparing the database bytes before
 * and after. Populate has to come before Connect, since the application refuses changes once the
 * database was rewritten behind it.
 */
#include "ITunesTestSupport.h"

#include "media/itunes/ITunesFactory.h"
#include "media/itunes/MemoryITunes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ITunesConstants;
using namespace ITunesTest;

namespace {

class GpodDevice : public DeviceFixture {
protected:
    // The check here does not stop the test, so callers assert the pointer again before they use
    // it.
    std::shared_ptr<IiTunes> Connect()
    {
        std::shared_ptr<IiTunes> pApp = ITunesFactory::CreateITunes();
        EXPECT_TRUE(pApp);
        return pApp;
    }
};

// What one playlist answered, collected first and compared with the expected table later. bSmart
// stays 0 where the playlist has no user interface to ask.
struct PlaylistSeen {
    QString sName;
    qint32 nKind = 0;
    HRESULT hrUser = S_OK;
    qint32 bSmart = 0;
};

} // namespace

// --- Finding the device ------------------------------------------------------------

TEST_F(GpodDevice, Factory_NoVolumeWithADatabase_GivesNoApplication)
{
    // With the device off the volume list there is no database to find, and the factory returns
    // null.
    m_pVolumes->Remove(m_sDevice);
    EXPECT_FALSE(ITunesFactory::CreateITunes());
}

TEST_F(GpodDevice, Factory_DamagedDatabase_IsSkippedAndStaysByteIdentical)
{
    // Foreign text, the first half of a real database, and an empty file. The list is built before
    // the loop overwrites anything, so the half is cut from an intact database.
    const QList<QByteArray> aDamages = { QByteArray("not a database at all"),
        DatabaseBytes().left(DatabaseBytes().size() / 2), QByteArray() };
    for (const QByteArray& aDamaged : aDamages) {
        MediaTest::WriteAll(DatabasePath(), aDamaged);
        EXPECT_FALSE(ITunesFactory::CreateITunes());
        // A database that cannot be read must not be replaced by a new one, so its bytes are
        // compared after the attempt.
        EXPECT_EQ(DatabaseBytes(), aDamaged);
    }

    // A readable device after the damaged one is the one taken.
    const QString sSecond = Path("second");
    ASSERT_TRUE(QDir().mkpath(sSecond));
    ASSERT_TRUE(itdb_init_ipod(QFile::encodeName(sSecond).constData(), nullptr, "Second", nullptr));
    // The damaged device, now holding an empty database, is listed first, so the factory has to go
    // on past it to reach the second.
    m_pVolumes = std::make_shared<FolderVolumes>(QStringList { m_sDevice, sSecond });
    ITunesFactory::SetVolumeProvider(m_pVolumes);
    const std::shared_ptr<IiTunes> pApp = ITunesFactory::CreateITunes();
    ASSERT_TRUE(pApp);
    // The name given to itdb_init_ipod is that of the library playlist, which tells which device
    // was opened.
    EXPECT_TRUE(PlaylistNamed(*pApp, "Second"));
}

TEST_F(GpodDevice, Factory_ReplacedCreator_GivesItsApplicationUntilReset)
{
    const auto pMemory = std::make_shared<MemoryITunes>();
    ITunesFactory::SetCreator([pMemory] { return pMemory; });
    EXPECT_EQ(ITunesFactory::CreateITunes(), pMemory);
    // A null creator brings back the factory's own way of making an application.
    ITunesFactory::SetCreator(nullptr);
    EXPECT_NE(ITunesFactory::CreateITunes(), pMemory);
}

// --- Reading the library ------------------------------------------------------------

TEST_F(GpodDevice, LibrarySource_ListsThePlaylistsInOrder)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const std::shared_ptr<IITPlaylistCollection> pPlaylists = PlaylistsOf(*pApp);
    ASSERT_TRUE(pPlaylists);
    qint32 nCount = 0;
    ASSERT_EQ(pPlaylists->Count(nCount), S_OK);
    ASSERT_EQ(nCount, 6);

    QList<PlaylistSeen> aSeen;
    QList<qint32> aIDs;
    // Positions in the collection count from 1, and each playlist must report the same position as
    // its own index.
    for (qint32 i = 1; i <= nCount; ++i) {
        std::shared_ptr<IITPlaylist> pPlaylist;
        ASSERT_EQ(pPlaylists->Item(i, pPlaylist), S_OK);
        PlaylistSeen seen;
        qint32 nIndex = 0, nID = 0;
        EXPECT_EQ(pPlaylist->Name(seen.sName), S_OK);
        EXPECT_EQ(pPlaylist->Kind(seen.nKind), S_OK);
        EXPECT_EQ(pPlaylist->Index(nIndex), S_OK);
        EXPECT_EQ(nIndex, i);
        EXPECT_EQ(pPlaylist->playlistID(nID), S_OK);
        aIDs.append(nID);
        std::shared_ptr<IITUserPlaylist> pUser;
        seen.hrUser = pPlaylist->QueryUserPlaylist(pUser);
        // The out pointer is filled exactly when the call succeeds, so callers may test either
        // one.
        EXPECT_EQ(bool(pUser), seen.hrUser == S_OK);
        if (pUser) {
            EXPECT_EQ(pUser->Smart(seen.bSmart), S_OK);
        }
        aSeen.append(seen);
    }
    // The library and the podcast playlist have no user interface. The lower-case "podcasts" does
    // have one, so a match on the name that ignores case would be wrong here.
    const QList<PlaylistSeen> aExpected = {
        { "Test iPod", ITPlaylistKindLibrary, E_NOINTERFACE, 0 },
        { "Podcasts", ITPlaylistKindUser, E_NOINTERFACE, 0 },
        { "Party Shuffle", ITPlaylistKindUser, S_OK, 0 },
        { "Smart", ITPlaylistKindUser, S_OK, 1 },
        { "Walks", ITPlaylistKindUser, S_OK, 0 },
        { "podcasts", ITPlaylistKindUser, S_OK, 0 },
    };
    for (int i = 0; i < aExpected.size(); ++i) {
        SCOPED_TRACE(aExpected[i].sName.toStdString());
        EXPECT_EQ(aSeen[i].sName, aExpected[i].sName);
        EXPECT_EQ(aSeen[i].nKind, aExpected[i].nKind);
        EXPECT_EQ(aSeen[i].hrUser, aExpected[i].hrUser);
        EXPECT_EQ(aSeen[i].bSmart, aExpected[i].bSmart);
    }

    // Ids are nonzero, distinct, and the same when the playlists are read again.
    EXPECT_FALSE(aIDs.contains(0));
    // A set drops duplicates, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(QSet<qint32>(aIDs.begin(), aIDs.end()).size(), aIDs.size());
    std::shared_ptr<IITPlaylist> pAgain;
    qint32 nAgain = 0;
    // Position 5 counts from 1 and is "Walks"; its id was stored at index 4 of the list.
    ASSERT_EQ(PlaylistsOf(*pApp)->Item(5, pAgain), S_OK);
    ASSERT_EQ(pAgain->playlistID(nAgain), S_OK);
    EXPECT_EQ(nAgain, aIDs[4]);
    std::shared_ptr<IITPlaylist> pPast;
    // With six playlists, 7 and 0 lie just outside the valid range 1 to 6. Both are refused and
    // leave the out pointer empty.
    EXPECT_EQ(pPlaylists->Item(7, pPast), E_INVALIDARG);
    EXPECT_EQ(pPlaylists->Item(0, pPast), E_INVALIDARG);
    EXPECT_FALSE(pPast);
}

TEST_F(GpodDevice, Tracks_CarryTheDeviceFields)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const std::shared_ptr<IITPlaylist> pWalks = PlaylistNamed(*pApp, "Walks");
    ASSERT_TRUE(pWalks);
    const QList<std::shared_ptr<IITTrack>> aTracks = TracksOf(*pWalks);
    ASSERT_EQ(aTracks.size(), 2);
    // The reference stays valid because aTracks keeps the track alive.
    IITTrack& first = *aTracks[0];

    QString sText;
    // Pairs each getter with its expected value; the pointers to members let one loop call them
    // all on the same track.
    const QList<std::pair<HRESULT (IITTrack::*)(QString&), QString>> aTexts = {
        { &IITTrack::Name, "First" },
        { &IITTrack::Artist, "Artist" },
        { &IITTrack::Album, "Album" },
        { &IITTrack::Genre, "Podcast" },
        { &IITTrack::Comment, "Comment" },
        { &IITTrack::Composer, "Composer" },
        { &IITTrack::KindAsString, "MPEG audio file" },
    };
    for (const auto& [read, sExpected] : aTexts) {
        EXPECT_EQ((first.*read)(sText), S_OK);
        EXPECT_EQ(sText, sExpected);
    }
    qint32 nValue = 0;
    const QList<std::pair<HRESULT (IITTrack::*)(qint32&), qint32>> aNumbers = {
        { &IITTrack::Duration, 125 },
        { &IITTrack::Rating, 100 },
        { &IITTrack::PlayedCount, 3 },
        { &IITTrack::Size, 123456 },
        { &IITTrack::BitRate, 128 },
        { &IITTrack::SampleRate, 44100 },
    };
    for (const auto& [read, nExpected] : aNumbers) {
        EXPECT_EQ((first.*read)(nValue), S_OK);
        EXPECT_EQ(nValue, nExpected);
    }
    // The second track has a different rating, which shows that values are read for each track by
    // itself.
    EXPECT_EQ(aTracks[1]->Rating(nValue), S_OK);
    EXPECT_EQ(nValue, 50);

    qint32 nWalksID = 0;
    ASSERT_EQ(pWalks->playlistID(nWalksID), S_OK);
    // A track reports the playlist it was reached through, here "Walks".
    EXPECT_EQ(first.playlistID(nValue), S_OK);
    EXPECT_EQ(nValue, nWalksID);

    OleDateTime added;
    EXPECT_EQ(first.DateAdded(added), S_OK);
    ASSERT_TRUE(added.IsValid());
    // Qt turns the seconds into local time, so the hour matches only if DateAdded gives local time
    // as well.
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(1700000000);
    EXPECT_EQ(added.GetYear(), expected.date().year());
    EXPECT_EQ(added.GetHour(), expected.time().hour());
    OleDateTime played;
    // A missing date is no error: the call succeeds and the date itself is invalid.
    EXPECT_EQ(first.PlayedDate(played), S_OK);
    EXPECT_FALSE(played.IsValid()); // never played

    // The same track has the same id in every playlist; the library holds it too.
    const QList<std::shared_ptr<IITTrack>> aLibrary = TracksOf(*PlaylistNamed(*pApp, "Test iPod"));
    ASSERT_EQ(aLibrary.size(), 2);
    EXPECT_EQ(TrackIDOf(*aLibrary[0]), TrackIDOf(first));
    EXPECT_NE(TrackIDOf(*aLibrary[1]), TrackIDOf(first));
}

// --- Changes, each read back by libgpod ---------------------------------------------

TEST_F(GpodDevice, Playlists_CreateRenameDelete_AreWrittenAtOnce)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);

    std::shared_ptr<IITPlaylist> pNew;
    ASSERT_EQ(pApp->CreatePlaylist("Evening", pNew), S_OK);
    ASSERT_TRUE(pNew);
    qint32 nIndex = 0, nKind = 0, nID = 0;
    EXPECT_EQ(pNew->Index(nIndex), S_OK);
    // Six playlists were there before, so the new one is seventh. In the GList below, which counts
    // from 0, the same place is 6.
    EXPECT_EQ(nIndex, 7);
    EXPECT_EQ(pNew->Kind(nKind), S_OK);
    EXPECT_EQ(nKind, ITPlaylistKindUser);
    EXPECT_EQ(pNew->playlistID(nID), S_OK);
    EXPECT_NE(nID, 0);
    {
        // Parsed afresh from the device right after the call, with no separate save step, so the
        // change must already be in the file.
        const Database db = ParseDevice(m_sDevice);
        Itdb_Playlist* pWritten = FindPlaylist(db.get(), "Evening");
        ASSERT_TRUE(pWritten);
        EXPECT_FALSE(pWritten->is_spl);
        EXPECT_EQ(g_list_index(db->playlists, pWritten), 6);
    }

    ASSERT_EQ(pNew->SetName("Night"), S_OK);
    {
        const Database db = ParseDevice(m_sDevice);
        // The old name must be gone too, or the rename would have added a second playlist.
        EXPECT_FALSE(FindPlaylist(db.get(), "Evening"));
        EXPECT_TRUE(FindPlaylist(db.get(), "Night"));
    }

    ASSERT_EQ(pNew->Delete(), S_OK);
    {
        const Database db = ParseDevice(m_sDevice);
        EXPECT_FALSE(FindPlaylist(db.get(), "Night"));
        // Back to the six playlists that were there before the test added one.
        EXPECT_EQ(g_list_length(db->playlists), 6u);
    }
    QString sName;
    std::shared_ptr<IITUserPlaylist> pUser;
    std::shared_ptr<IITOperationStatus> pStatus;
    // The object outlives the playlist it stood for; calls on it must report the deletion and not
    // reach into freed libgpod data.
    EXPECT_EQ(pNew->Name(sName), ITUNES_E_OBJECTDELETED);
    EXPECT_EQ(pNew->Delete(), ITUNES_E_OBJECTDELETED);
    EXPECT_EQ(pNew->QueryUserPlaylist(pUser), ITUNES_E_OBJECTDELETED);
    // QueryUserPlaylist no longer hands out the user interface, so it is reached by a cast. The
    // object still has that type, and AddFile must refuse as well.
    EXPECT_EQ(std::dynamic_pointer_cast<IITUserPlaylist>(pNew)->AddFile(
                  MakeMp3File("late.mp3", QString()), pStatus),
        ITUNES_E_OBJECTDELETED);
}

TEST_F(GpodDevice, Playlists_LibraryCannotBeDeleted)
{
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    // Taken before the refused call; equal bytes afterwards show that the library is still whole
    // on the device.
    const QByteArray aBefore = DatabaseBytes();
    const std::shared_ptr<IITPlaylist> pLibrary = PlaylistNamed(*pApp, "Test iPod");
    ASSERT_TRUE(pLibrary);
    EXPECT_EQ(pLibrary->Delete(), ITUNES_E_OBJECTLOCKED);
    EXPECT_EQ(DatabaseBytes(), aBefore);
}

TEST_F(GpodDevice, Tracks_DeleteLeavesThePlaylistOnly)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const QList<std::shared_ptr<IITTrack>> aTracks = TracksOf(*PlaylistNamed(*pApp, "Walks"));
    ASSERT_EQ(aTracks.size(), 2);

    // Deleting a track reached through a playlist ends its membership there; the library,
    // libgpod's master playlist, keeps both tracks.
    ASSERT_EQ(aTracks[0]->Delete(), S_OK);
    {
        const Database db = ParseDevice(m_sDevice);
        EXPECT_EQ(MemberTitles(FindPlaylist(db.get(), "Walks")), QStringList { "Second" });
        EXPECT_EQ(MemberTitles(itdb_playlist_mpl(db.get())), QStringList({ "First", "Second" }));
    }
    // The old track object stays marked as deleted, while a fresh listing of the playlist has one
    // track left.
    EXPECT_EQ(aTracks[0]->Delete(), ITUNES_E_OBJECTDELETED);
    EXPECT_EQ(TracksOf(*PlaylistNamed(*pApp, "Walks")).size(), 1);

    // Out of the library a track would be gone from the device: refused.
    const QByteArray aBefore = DatabaseBytes();
    const QList<std::shared_ptr<IITTrack>> aLibrary = TracksOf(*PlaylistNamed(*pApp, "Test iPod"));
    ASSERT_FALSE(aLibrary.isEmpty());
    EXPECT_EQ(aLibrary[0]->Delete(), ITUNES_E_OBJECTLOCKED);
    EXPECT_EQ(DatabaseBytes(), aBefore);
}

TEST_F(GpodDevice, Tracks_EditedFieldsAreWritten)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const QList<std::shared_ptr<IITTrack>> aTracks = TracksOf(*PlaylistNamed(*pApp, "Walks"));
    ASSERT_EQ(aTracks.size(), 2);
    IITTrack& track = *aTracks[1];

    // The two escaped bytes are the UTF-8 form of a u with two dots, so the name also tests that
    // text beyond ASCII survives the way into the file.
    EXPECT_EQ(track.SetName(QString::fromUtf8("Zweite \xC3\xBC")), S_OK);
    EXPECT_EQ(track.SetArtist("New artist"), S_OK);
    EXPECT_EQ(track.SetAlbum("New album"), S_OK);
    // An empty string clears the comment. The check below goes through QString because there a
    // null and an empty C string compare as equal.
    EXPECT_EQ(track.SetComment(QString()), S_OK);
    EXPECT_EQ(track.SetComposer("New composer"), S_OK);
    EXPECT_EQ(track.SetGenre("News"), S_OK);
    EXPECT_EQ(track.SetRating(60), S_OK);
    EXPECT_EQ(track.SetPlayedCount(0), S_OK);
    // Just outside the limits: a rating ends at 100 and a play count cannot be negative. The 60
    // and 0 read back below show that the refused values did not replace the accepted ones.
    EXPECT_EQ(track.SetRating(101), E_INVALIDARG);
    EXPECT_EQ(track.SetPlayedCount(-1), E_INVALIDARG);

    const Database db = ParseDevice(m_sDevice);
    Itdb_Track* pWritten = FindTrack(db.get(), QString::fromUtf8("Zweite \xC3\xBC"));
    ASSERT_TRUE(pWritten);
    EXPECT_STREQ(pWritten->artist, "New artist");
    EXPECT_STREQ(pWritten->album, "New album");
    EXPECT_EQ(QString::fromUtf8(pWritten->comment), QString());
    EXPECT_STREQ(pWritten->composer, "New composer");
    EXPECT_STREQ(pWritten->genre, "News");
    EXPECT_EQ(pWritten->rating, 60u);
    EXPECT_EQ(pWritten->playcount, 0u);
    // The other track keeps its artist, so the edits went to one track and no further.
    EXPECT_STREQ(FindTrack(db.get(), "First")->artist, "Artist");
}

// --- Adding files -------------------------------------------------------------------

TEST_F(GpodDevice, AddFile_Mp3_IsCopiedAndListedWithItsTags)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const std::shared_ptr<IITUserPlaylist> pWalks = UserPlaylistNamed(*pApp, "Walks");
    ASSERT_TRUE(pWalks);
    const QString sFile = MakeMp3File("episode.mp3", "Episode title");

    std::shared_ptr<IITOperationStatus> pStatus;
    ASSERT_EQ(pWalks->AddFile(sFile, pStatus), S_OK);
    ASSERT_TRUE(pStatus);
    // Starts at 1 so that the 0 below must come from the call. The copy is already finished when
    // AddFile returns.
    qint32 bInProgress = 1;
    EXPECT_EQ(pStatus->InProgress(bInProgress), S_OK);
    EXPECT_EQ(bInProgress, 0);
    std::shared_ptr<IITTrackCollection> pAdded;
    // The status lists just the added track, not the whole playlist.
    ASSERT_EQ(pStatus->Tracks(pAdded), S_OK);
    qint32 nCount = 0;
    ASSERT_EQ(pAdded->Count(nCount), S_OK);
    ASSERT_EQ(nCount, 1);
    std::shared_ptr<IITTrack> pTrack;
    ASSERT_EQ(pAdded->Item(1, pTrack), S_OK);
    EXPECT_EQ(NameOf(*pTrack), "Episode title");
    qint32 nValue = 0;
    EXPECT_EQ(pTrack->Size(nValue), S_OK);
    EXPECT_EQ(nValue, QFileInfo(sFile).size());
    EXPECT_EQ(pTrack->Duration(nValue), S_OK);
    // Duration gives whole seconds: the file of about 2.5 s reads as 2, while libgpod's tracklen
    // further down is in milliseconds.
    EXPECT_EQ(nValue, 2);
    OleDateTime added;
    EXPECT_EQ(pTrack->DateAdded(added), S_OK);
    EXPECT_TRUE(added.IsValid());

    // Listed in the playlist under the same id; on the device with its file.
    const QList<std::shared_ptr<IITTrack>> aTracks = TracksOf(*pWalks);
    ASSERT_EQ(aTracks.size(), 3);
    // "Walks" had two tracks, so the new one is appended as the third and carries the id the
    // status reported.
    EXPECT_EQ(TrackIDOf(*aTracks[2]), TrackIDOf(*pTrack));
    const Database db = ParseDevice(m_sDevice);
    EXPECT_EQ(MemberTitles(FindPlaylist(db.get(), "Walks")).last(), "Episode title");
    // A track has to be in the library as well as in the playlist it was added to.
    EXPECT_TRUE(MemberTitles(itdb_playlist_mpl(db.get())).contains("Episode title"));
    Itdb_Track* pWritten = FindTrack(db.get(), "Episode title");
    ASSERT_TRUE(pWritten);
    EXPECT_STREQ(pWritten->filetype, "MPEG audio file");
    EXPECT_EQ(pWritten->size, quint32(QFileInfo(sFile).size()));
    // 2.5 s: to the millisecond when GStreamer measures it, else the tag's whole seconds.
    EXPECT_NEAR(pWritten->tracklen, 2500, 500);
    EXPECT_EQ(pWritten->samplerate, 44100);
    ASSERT_TRUE(pWritten->ipod_path);
    // Paths in the database are relative to the device and use colons as separators.
    EXPECT_TRUE(QString::fromUtf8(pWritten->ipod_path).startsWith(":iPod_Control:Music:"));
    // Turns the colon path into a real file name on the mounted folder. The string is newly
    // allocated and belongs to the caller, hence g_free after use.
    gchar* pOnDevice = itdb_filename_on_ipod(pWritten);
    ASSERT_TRUE(pOnDevice);
    EXPECT_EQ(MediaTest::ReadAll(QFile::decodeName(pOnDevice)), MediaTest::ReadAll(sFile));
    g_free(pOnDevice);
}

TEST_F(GpodDevice, AddFile_OtherTypes_TakeWhatGStreamerFinds)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const QString sFile = Path("Morning Talk.wav");
    // 30 buffers of 4410 samples at 44100 per second make 3 s, which is the 3000 ms expected
    // below.
    ASSERT_TRUE(MediaTest::RunPipeline(
        QStringLiteral("audiotestsrc num-buffers=30 samplesperbuffer=4410 ! "
                       "audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink location=\"%1\"")
            .arg(sFile)));

    std::shared_ptr<IITOperationStatus> pStatus;
    ASSERT_EQ(UserPlaylistNamed(*pApp, "Walks")->AddFile(sFile, pStatus), S_OK);
    const Database db = ParseDevice(m_sDevice);
    // The generated file is given no title, so the track is named after the file without its
    // suffix.
    Itdb_Track* pWritten = FindTrack(db.get(), "Morning Talk");
    ASSERT_TRUE(pWritten);
    EXPECT_STREQ(pWritten->filetype, "WAV audio file");
    EXPECT_NEAR(pWritten->tracklen, 3000, 50);
    EXPECT_EQ(pWritten->samplerate, 44100);
}

TEST_F(GpodDevice, AddFile_RefusedFiles_ChangeNothing)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    // The refused names hold the bytes of a good MP3, so the suffix alone can be the reason for
    // the refusal.
    const QString sOgg = Path("episode.ogg");
    MediaTest::WriteAll(sOgg, MediaTest::ReadAll(MakeMp3File("source.mp3", QString())));
    const QString sNoSuffix = Path("episode");
    // Reads the source.mp3 that MakeMp3File created just above, so these lines must keep their
    // order.
    MediaTest::WriteAll(sNoSuffix, MediaTest::ReadAll(Path("source.mp3")));
    // A folder whose name has an accepted suffix: the path exists but is not a file.
    ASSERT_TRUE(QDir().mkpath(Path("folder.mp3")));

    struct Case {
        const char* pWhat;
        QString sPlaylist;
        QString sPath;
        HRESULT hrExpected;
    };
    // The last case passes a good file, so it is the smart playlist that refuses, with its own
    // error code.
    const QList<Case> aCases = {
        { "empty path", "Walks", QString(), E_INVALIDARG },
        { "missing file", "Walks", Path("missing.mp3"), E_INVALIDARG },
        { "ogg", "Walks", sOgg, E_INVALIDARG },
        { "no suffix", "Walks", sNoSuffix, E_INVALIDARG },
        { "folder", "Walks", Path("folder.mp3"), E_INVALIDARG },
        { "smart playlist", "Smart", Path("source.mp3"), ITUNES_E_OBJECTLOCKED },
    };
    // Taken after the setup and before the first attempt. The music listing would also reveal a
    // file that was copied before the call was refused.
    const QByteArray aBefore = DatabaseBytes();
    const QStringList aMusicBefore = MusicFiles();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pWhat);
        std::shared_ptr<IITOperationStatus> pStatus;
        const std::shared_ptr<IITUserPlaylist> pPlaylist = UserPlaylistNamed(*pApp, c.sPlaylist);
        ASSERT_TRUE(pPlaylist);
        EXPECT_EQ(pPlaylist->AddFile(c.sPath, pStatus), c.hrExpected);
        // A refused call must not hand out a status object.
        EXPECT_FALSE(pStatus);
    }
    EXPECT_EQ(DatabaseBytes(), aBefore);
    EXPECT_EQ(MusicFiles(), aMusicBefore);
}

TEST_F(GpodDevice, AddFile_FailedCopy_LeavesNoTrack)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const QString sFile = MakeMp3File("episode.mp3", "Lost");
    const QByteArray aBefore = DatabaseBytes();
    // Nowhere to copy to: the music folders are a file.
    ASSERT_TRUE(QDir(m_sDevice + "/iPod_Control/Music").removeRecursively());
    // A plain file now has the name of the folder, so there is no place to copy to.
    MediaTest::WriteAll(m_sDevice + "/iPod_Control/Music", "not a folder");

    std::shared_ptr<IITOperationStatus> pStatus;
    const std::shared_ptr<IITUserPlaylist> pWalks = UserPlaylistNamed(*pApp, "Walks");
    // The file itself is good, so this is a failure during the work and not an invalid argument.
    EXPECT_EQ(pWalks->AddFile(sFile, pStatus), E_FAIL);
    EXPECT_EQ(DatabaseBytes(), aBefore);
    // Unchanged bytes do not prove enough: the track must also be taken out of the application's
    // own playlist and library, or a later save would write an entry without a file.
    EXPECT_EQ(TracksOf(*pWalks).size(), 2);
    EXPECT_EQ(TracksOf(*PlaylistNamed(*pApp, "Test iPod")).size(), 2);
}

// --- Another program's database ----------------------------------------------------

TEST_F(GpodDevice, ForeignRewrite_EveryChangeIsRefusedAndTheFileKept)
{
    Populate();
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    const std::shared_ptr<IITUserPlaylist> pWalks = UserPlaylistNamed(*pApp, "Walks");
    const QList<std::shared_ptr<IITTrack>> aTracks = TracksOf(*pWalks);
    ASSERT_EQ(aTracks.size(), 2);
    const QString sFile = MakeMp3File("episode.mp3", "Late");

    // Changes the database after the application has loaded it; position -1 appends. Writing the
    // application's older copy now would lose the "Foreign" playlist.
    Rewrite([](Itdb_iTunesDB* pDB) {
        itdb_playlist_add(pDB, itdb_playlist_new("Foreign", false), -1);
    });
    // The reference is the rewritten file, not the one the application loaded.
    const QByteArray aForeign = DatabaseBytes();
    const QStringList aMusic = MusicFiles();

    std::shared_ptr<IITPlaylist> pNew;
    std::shared_ptr<IITOperationStatus> pStatus;
    // From here each kind of change is tried once: create, rename, add a file, delete a track,
    // edit a track and delete a playlist.
    EXPECT_EQ(pApp->CreatePlaylist("Mine", pNew), E_FAIL);
    EXPECT_FALSE(pNew);
    EXPECT_EQ(pWalks->SetName("Renamed"), E_FAIL);
    EXPECT_EQ(pWalks->AddFile(sFile, pStatus), E_FAIL);
    EXPECT_EQ(aTracks[0]->Delete(), E_FAIL);
    EXPECT_EQ(aTracks[0]->SetRating(20), E_FAIL);
    EXPECT_EQ(pWalks->Delete(), E_FAIL);

    EXPECT_EQ(DatabaseBytes(), aForeign);
    // The refused AddFile must not leave a copied file behind either.
    EXPECT_EQ(MusicFiles(), aMusic);
    // Nothing refused lingers in what the application shows.
    QString sName;
    // The refused rename and delete are undone or never made: the object still answers, and with
    // its old name.
    EXPECT_EQ(pWalks->Name(sName), S_OK);
    EXPECT_EQ(sName, "Walks");
    EXPECT_EQ(TracksOf(*pWalks).size(), 2);
    qint32 nRating = 0;
    EXPECT_EQ(aTracks[0]->Rating(nRating), S_OK);
    // The rating is the original 100, not the refused 20.
    EXPECT_EQ(nRating, 100);
}

// --- Device and events ------------------------------------------------------------

TEST_F(GpodDevice, CheckConnection_DeviceGone_RaisesQuittingOnce)
{
    const std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    // Two sinks are registered and one is removed again, to show that events reach just those
    // still registered.
    RecordingSink sink, unadvised;
    quint32 dwCookie = 0, dwOther = 0;
    ASSERT_EQ(pApp->Advise(&sink, dwCookie), S_OK);
    ASSERT_EQ(pApp->Advise(&unadvised, dwOther), S_OK);
    EXPECT_NE(dwCookie, 0u);
    EXPECT_NE(dwCookie, dwOther);
    ASSERT_EQ(pApp->Unadvise(dwOther), S_OK);
    // A cookie is good for one removal; a second use is reported as an unknown connection.
    EXPECT_EQ(pApp->Unadvise(dwOther), CONNECT_E_NOCONNECTION);

    // As long as the device is there, neither the check nor UpdateIPod raises an event.
    EXPECT_EQ(pApp->CheckConnection(), 1);
    EXPECT_EQ(pApp->UpdateIPod(), S_OK);
    EXPECT_TRUE(sink.Events().isEmpty());

    m_pVolumes->Remove(m_sDevice);
    // Both calls report the missing device with 0, but the quitting event is raised by the first
    // one alone.
    EXPECT_EQ(pApp->CheckConnection(), 0);
    EXPECT_EQ(pApp->CheckConnection(), 0);
    EXPECT_EQ(sink.Events(), QList<int> { ITEventQuitting });
    EXPECT_TRUE(unadvised.Events().isEmpty());
}

TEST_F(GpodDevice, CheckConnection_SinkMayDropTheApplication)
{
    // Not const here, because the sink empties this pointer during the event.
    std::shared_ptr<IiTunes> pApp = Connect();
    ASSERT_TRUE(pApp);
    RecordingSink sink;
    quint32 dwCookie = 0;
    ASSERT_EQ(pApp->Advise(&sink, dwCookie), S_OK);
    // As the controller does: unadvise, then let go of the application, inside the event.
    sink.onEvent = [&](int) {
        pApp->Unadvise(dwCookie);
        pApp.reset();
    };
    // The sink drops pApp while CheckConnection is still running, so the call goes through a raw
    // pointer. CheckConnection must still be able to finish and return 0 after its caller's
    // reference is gone, and must cope with a sink that removes itself during the event. pRaw is
    // not used after that call.
    IiTunes* pRaw = pApp.get();
    m_pVolumes->Remove(m_sDevice);
    EXPECT_EQ(pRaw->CheckConnection(), 0);
    EXPECT_FALSE(pApp);
    EXPECT_EQ(sink.Events(), QList<int> { ITEventQuitting });
}
