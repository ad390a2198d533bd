/*
 * Sets up and inspects the libraries the iTunes tests work on. The fixture makes a real iPod
 * database in a temporary folder and points the factory at a list of folders that act as mounted
 * volumes. The free functions look things up either in libgpod's parsed structures or through the
 * application interface, and most interface failures are reported as test failures on the spot.
 * Pointers into a parsed database belong to it and end with it, while interface objects are
 * shared.
 */
#include "ITunesTestSupport.h"

#include "media/MP3TagExtractor.h"
#include "media/itunes/ITunesFactory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace ITunesConstants;

namespace ITunesTest {

// Returns a copy made under the lock, since another thread may ask for the volumes while the test
// removes one.
QStringList FolderVolumes::MountedVolumes() const
{
    QMutexLocker locker(&m_lock);
    return m_aRoots;
}

void FolderVolumes::Remove(const QString& sRoot)
{
    QMutexLocker locker(&m_lock);
    m_aRoots.removeAll(sRoot);
}

QList<int> RecordingSink::Events() const
{
    QMutexLocker locker(&m_lock);
    return m_aEvents;
}

QList<QThread*> RecordingSink::Threads() const
{
    QMutexLocker locker(&m_lock);
    return m_aThreads;
}

void RecordingSink::Record(int nDispID)
{
    {
        // The lock ends with this block, before onEvent is called. The mutex is not recursive, so
        // a callback that asks for Events or Threads would otherwise block itself.
        QMutexLocker locker(&m_lock);
        m_aEvents.append(nDispID);
        m_aThreads.append(QThread::currentThread());
    }
    if (onEvent)
        onEvent(nDispID);
}

// On failure the test is marked as failed and the result is null, so callers that go on to use the
// database should check it.
Database ParseDevice(const QString& sRoot)
{
    GError* pError = nullptr;
    Database db(itdb_parse(QFile::encodeName(sRoot).constData(), &pError));
    EXPECT_TRUE(db) << (pError ? pError->message : "");
    g_clear_error(&pError);
    return db;
}

// Gives the first playlist with exactly this name, or null. It belongs to pDB, which must not be
// null and has to outlive it.
Itdb_Playlist* FindPlaylist(Itdb_iTunesDB* pDB, const QString& sName)
{
    for (GList* pItem = pDB->playlists; pItem; pItem = pItem->next) {
        auto* pPlaylist = static_cast<Itdb_Playlist*>(pItem->data);
        if (QString::fromUtf8(pPlaylist->name) == sName)
            return pPlaylist;
    }
    return nullptr;
}

Itdb_Track* FindTrack(Itdb_iTunesDB* pDB, const QString& sTitle)
{
    for (GList* pItem = pDB->tracks; pItem; pItem = pItem->next) {
        auto* pTrack = static_cast<Itdb_Track*>(pItem->data);
        if (QString::fromUtf8(pTrack->title) == sTitle)
            return pTrack;
    }
    return nullptr;
}

QStringList MemberTitles(Itdb_Playlist* pPlaylist)
{
    QStringList aTitles;
    // A null playlist gives an empty list, so the result of FindPlaylist can be passed straight
    // in.
    for (GList* pItem = pPlaylist ? pPlaylist->members : nullptr; pItem; pItem = pItem->next)
        aTitles.append(QString::fromUtf8(static_cast<Itdb_Track*>(pItem->data)->title));
    return aTitles;
}

std::shared_ptr<IITPlaylistCollection> PlaylistsOf(IiTunes& app)
{
    std::shared_ptr<IITSource> pSource;
    EXPECT_EQ(app.LibrarySource(pSource), S_OK);
    std::shared_ptr<IITPlaylistCollection> pPlaylists;
    if (pSource) {
        EXPECT_EQ(pSource->Playlists(pPlaylists), S_OK);
    }
    return pPlaylists;
}

std::shared_ptr<IITPlaylist> PlaylistNamed(IiTunes& app, const QString& sName)
{
    const std::shared_ptr<IITPlaylistCollection> pPlaylists = PlaylistsOf(app);
    qint32 nCount = 0;
    if (!pPlaylists || pPlaylists->Count(nCount) != S_OK)
        return nullptr;
    // The collection counts from 1, so the last valid index is nCount itself.
    for (qint32 i = 1; i <= nCount; ++i) {
        std::shared_ptr<IITPlaylist> pPlaylist;
        QString sText;
        if (pPlaylists->Item(i, pPlaylist) == S_OK && pPlaylist->Name(sText) == S_OK
            && sText == sName)
            return pPlaylist;
    }
    // Not finding the name fails the test here, and the caller still gets null.
    ADD_FAILURE() << "no playlist " << sName.toStdString();
    return nullptr;
}

// Null when the playlist is missing or gives no user playlist; both cases have failed the test by
// then.
std::shared_ptr<IITUserPlaylist> UserPlaylistNamed(IiTunes& app, const QString& sName)
{
    std::shared_ptr<IITUserPlaylist> pUser;
    if (const std::shared_ptr<IITPlaylist> pPlaylist = PlaylistNamed(app, sName)) {
        EXPECT_EQ(pPlaylist->QueryUserPlaylist(pUser), S_OK);
    }
    return pUser;
}

QList<std::shared_ptr<IITTrack>> TracksOf(IITPlaylist& playlist)
{
    QList<std::shared_ptr<IITTrack>> aTracks;
    std::shared_ptr<IITTrackCollection> pTracks;
    qint32 nCount = 0;
    EXPECT_EQ(playlist.Tracks(pTracks), S_OK);
    if (!pTracks || pTracks->Count(nCount) != S_OK)
        return aTracks;
    for (qint32 i = 1; i <= nCount; ++i) {
        std::shared_ptr<IITTrack> pTrack;
        EXPECT_EQ(pTracks->Item(i, pTrack), S_OK);
        // A track that could not be fetched is added as null, which keeps list positions in step
        // with the collection.
        aTracks.append(pTrack);
    }
    return aTracks;
}

QString NameOf(IITTrack& track)
{
    QString sName;
    EXPECT_EQ(track.Name(sName), S_OK);
    return sName;
}

qint32 TrackIDOf(IITTrack& track)
{
    qint32 nID = 0;
    EXPECT_EQ(track.trackID(nID), S_OK);
    return nID;
}

void DeviceFixture::SetUp()
{
    // GStreamer reads this variable when it starts, so it is set before the base fixture runs. A
    // value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("GST_REGISTRY"))
        qputenv("GST_REGISTRY", LUMVIO_TEST_TOOLS "/gst-registry-itunes.bin");
    MediaFixture::SetUp();
    m_sDevice = Path("ipod");
    ASSERT_TRUE(QDir().mkpath(m_sDevice));
    ASSERT_TRUE(QDir().mkpath(Path("empty")));
    GError* pError = nullptr;
    const bool bMade
        = itdb_init_ipod(QFile::encodeName(m_sDevice).constData(), nullptr, "Test iPod", &pError);
    ASSERT_TRUE(bMade) << (pError ? pError->message : "");
    // The empty folder comes first, so the search has to pass a volume without a library before it
    // reaches the device.
    m_pVolumes = std::make_shared<FolderVolumes>(QStringList { Path("empty"), m_sDevice });
    ITunesFactory::SetVolumeProvider(m_pVolumes);
}

// Both settings belong to the factory and not to this object, so they would carry over into the
// next test.
void DeviceFixture::TearDown()
{
    ITunesFactory::SetVolumeProvider(nullptr);
    ITunesFactory::SetCreator(nullptr);
}

// Reads the file, lets the caller change the parsed copy and writes it all back. A running
// controller is not told.
void DeviceFixture::Rewrite(const std::function<void(Itdb_iTunesDB*)>& change)
{
    Database db = ParseDevice(m_sDevice);
    ASSERT_TRUE(db);
    change(db.get());
    GError* pError = nullptr;
    ASSERT_TRUE(itdb_write(db.get(), &pError)) << (pError ? pError->message : "");
}

void DeviceFixture::Populate()
{
    Rewrite([](Itdb_iTunesDB* pDB) {
        const auto addPlaylist = [pDB](const char* pName, bool bSmart) {
            Itdb_Playlist* pPlaylist = itdb_playlist_new(pName, bSmart);
            // From here on the database owns the playlist and frees it with itself.
            itdb_playlist_add(pDB, pPlaylist, -1);
            return pPlaylist;
        };
        const auto addTrack = [pDB](const char* pTitle, guint32 nRating) {
            Itdb_Track* pTrack = itdb_track_new();
            // The strings are GLib copies because libgpod frees them along with the track.
            pTrack->title = g_strdup(pTitle);
            pTrack->artist = g_strdup("Artist");
            pTrack->album = g_strdup("Album");
            pTrack->genre = g_strdup("Podcast");
            pTrack->comment = g_strdup("Comment");
            pTrack->composer = g_strdup("Composer");
            pTrack->filetype = g_strdup("MPEG audio file");
            // Milliseconds with a half second on top, so a conversion to whole seconds shows that
            // it cuts: 125500 becomes 125.
            pTrack->tracklen = 125500;
            pTrack->rating = nRating;
            pTrack->playcount = 3;
            pTrack->size = 123456;
            pTrack->bitrate = 128;
            pTrack->samplerate = 44100;
            pTrack->time_added = 1700000000;
            itdb_track_add(pDB, pTrack, -1);
            // Adding a track to the database does not put it in the master playlist, which has to
            // list each track.
            itdb_playlist_add_track(itdb_playlist_mpl(pDB), pTrack, -1);
            return pTrack;
        };
        Itdb_Playlist* pPodcasts = addPlaylist("Podcasts", false);
        // This marks the playlist as the podcasts one; the name alone would not. The later
        // "podcasts" is left unmarked.
        itdb_playlist_set_podcasts(pPodcasts);
        addPlaylist("Party Shuffle", false);
        addPlaylist("Smart", true);
        Itdb_Playlist* pWalks = addPlaylist("Walks", false);
        addPlaylist("podcasts", false);
        itdb_playlist_add_track(pWalks, addTrack("First", 100), -1);
        // 50 lies between 2 stars (40) and 3 stars (60), which lets a test see how half a star is
        // treated.
        itdb_playlist_add_track(pWalks, addTrack("Second", 50), -1);
    });
}

QString DeviceFixture::DatabasePath() const
{
    gchar* pPath = itdb_get_itunesdb_path(QFile::encodeName(m_sDevice).constData());
    const QString sPath = QFile::decodeName(pPath);
    // libgpod returns a newly allocated string that the caller has to free.
    g_free(pPath);
    return sPath;
}

QByteArray DeviceFixture::DatabaseBytes() const
{
    return MediaTest::ReadAll(DatabasePath());
}

QStringList DeviceFixture::MusicFiles() const
{
    QStringList aFiles;
    // Searches subfolders too, because libgpod spreads copied files over several folders below
    // this one.
    QDirIterator it(m_sDevice + "/iPod_Control/Music", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        aFiles.append(it.next());
    return aFiles;
}

QString DeviceFixture::MakeMp3File(const QString& sName, const QString& sTitle)
{
    const QString sPath = Path(sName);
    MediaTest::WriteAll(sPath, MediaTest::MakeMp3(m_dir.path()));
    // With an empty title the file is left as it was made, which gives tests a file without an ID3
    // title.
    if (!sTitle.isEmpty()) {
        MP3TagExtractor tags;
        EXPECT_TRUE(tags.Init(sPath));
        tags.SetTitle(sTitle);
        EXPECT_TRUE(tags.Free());
    }
    return sPath;
}

} // namespace ITunesTest
