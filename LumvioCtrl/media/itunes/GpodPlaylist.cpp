/*
 * Serves one playlist of an iPod through libgpod. An object holds only the shared device and an
 * ID, and its methods look the Itdb_Playlist up by that ID on each call, so a deleted playlist
 * answers ITUNES_E_OBJECTDELETED instead of leaving a dangling pointer. Edits go through the
 * device's ChangeText or Change, and Change gets both the edit and its reverse. AddFile takes the
 * longest path: it checks the file, CopyToDevice makes a library track and copies the file, Change
 * puts the track into this playlist, and RemoveFromDevice takes the track back if the copy or that
 * change fails.
 */
#include "GpodPlaylist.h"

#include "GpodTrack.h"
#include "ITCollection.h"
#include "ITOperationStatus.h"
#include "TrackFileInfo.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <limits>

using namespace ITunesConstants;

namespace {

// Case is ignored, so "MP3" matches "mp3"; a file without an extension has an empty suffix and
// matches nothing.
bool IsPlayable(const QString& sSuffix)
{
    for (const char* pExtension : PlayableExtensions) {
        if (sSuffix.compare(QLatin1String(pExtension), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString KindOf(const QString& sSuffix, bool bVideo)
{
    const QString sType = sSuffix.toLower();
    if (sType == QLatin1String("mp3"))
        return QStringLiteral("MPEG audio file");
    if (sType == QLatin1String("m4a"))
        return QStringLiteral("AAC audio file");
    if (sType == QLatin1String("m4b"))
        return QStringLiteral("AAC audio book file");
    if (sType == QLatin1String("wav"))
        return QStringLiteral("WAV audio file");
    if (sType == QLatin1String("mov"))
        return QStringLiteral("QuickTime movie file");
    // The prefix covers both "aif" and "aiff".
    if (sType.startsWith(QLatin1String("aif")))
        return QStringLiteral("AIFF audio file");
    // Of the playable extensions only mp4 and m4v get this far; both can hold sound or video, so
    // bVideo decides.
    return bVideo ? QStringLiteral("MPEG-4 video file") : QStringLiteral("MPEG-4 audio file");
}

// The track owns the result and frees it with g_free, hence g_strdup; empty text becomes null, an
// unset field.
gchar* NewText(const QString& sText)
{
    return sText.isEmpty() ? nullptr : g_strdup(sText.toUtf8().constData());
}

} // namespace

GpodPlaylist::GpodPlaylist(std::shared_ptr<GpodDevice> pDevice, qint32 nPlaylistID)
    : m_pDevice(std::move(pDevice))
    , m_nID(nPlaylistID)
{
}

HRESULT GpodPlaylist::Name(QString& sName)
{
    sName.clear();
    const Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    sName = QString::fromUtf8(pPlaylist->name);
    return S_OK;
}

HRESULT GpodPlaylist::SetName(const QString& sName)
{
    Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    return m_pDevice->ChangeText(pPlaylist->name, sName, false);
}

HRESULT GpodPlaylist::Index(qint32& nIndex)
{
    nIndex = 0;
    Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    // g_list_index counts from 0 and callers count from 1: the third playlist is at 2 and answers
    // 3.
    nIndex = g_list_index(m_pDevice->Database()->playlists, pPlaylist) + 1;
    return S_OK;
}

HRESULT GpodPlaylist::playlistID(qint32& nID)
{
    nID = 0;
    if (!m_pDevice->Playlist(m_nID))
        return ITUNES_E_OBJECTDELETED;
    nID = m_nID;
    return S_OK;
}

HRESULT GpodPlaylist::Kind(qint32& nKind)
{
    nKind = ITPlaylistKindUnknown;
    Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    nKind = itdb_playlist_is_mpl(pPlaylist) ? ITPlaylistKindLibrary : ITPlaylistKindUser;
    return S_OK;
}

HRESULT GpodPlaylist::Tracks(std::shared_ptr<IITTrackCollection>& pTracks)
{
    pTracks.reset();
    if (!m_pDevice->Playlist(m_nID))
        return ITUNES_E_OBJECTDELETED;
    const std::shared_ptr<GpodDevice> pDevice = m_pDevice;
    const qint32 nID = m_nID;
    // The functions capture the device and the ID, not this, so the collection may outlive the
    // GpodPlaylist and still sees later changes or a deletion.
    pTracks = std::make_shared<ITCollection<IITTrack>>(
        [pDevice, nID](qint32& nCount) {
            const Itdb_Playlist* pPlaylist = pDevice->Playlist(nID);
            if (!pPlaylist)
                return ITUNES_E_OBJECTDELETED;
            nCount = qint32(g_list_length(pPlaylist->members));
            return S_OK;
        },
        [pDevice, nID](qint32 nIndex, std::shared_ptr<IITTrack>& pTrack) {
            const Itdb_Playlist* pPlaylist = pDevice->Playlist(nID);
            if (!pPlaylist)
                return ITUNES_E_OBJECTDELETED;
            // ITCollection has already refused indexes below 1, so the subtraction cannot wrap.
            // With three members, index 3 reads position 2, while index 4 reads position 3, gets
            // null and answers E_INVALIDARG.
            auto* pMember
                = static_cast<Itdb_Track*>(g_list_nth_data(pPlaylist->members, guint(nIndex - 1)));
            if (!pMember)
                return E_INVALIDARG;
            pTrack = std::make_shared<GpodTrack>(pDevice, pDevice->TrackID(pMember), nID);
            return S_OK;
        });
    return S_OK;
}

HRESULT GpodPlaylist::Delete()
{
    Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    if (itdb_playlist_is_mpl(pPlaylist))
        return ITUNES_E_OBJECTLOCKED;
    Itdb_iTunesDB* pDB = m_pDevice->Database();
    // Taken before the unlink, since the reverse step needs it to put the playlist back in its old
    // place.
    const gint nPosition = g_list_index(pDB->playlists, pPlaylist);
    const HRESULT hr = m_pDevice->Change([&] { itdb_playlist_unlink(pPlaylist); },
        [&] { itdb_playlist_add(pDB, pPlaylist, nPosition); });
    // Unlinking does not free the playlist. It may be freed only after success, because the
    // reverse step adds this same object again.
    if (Succeeded(hr))
        itdb_playlist_free(pPlaylist);
    return hr;
}

HRESULT GpodPlaylist::QueryUserPlaylist(std::shared_ptr<IITUserPlaylist>& pUser)
{
    pUser.reset();
    Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    if (itdb_playlist_is_mpl(pPlaylist) || itdb_playlist_is_podcasts(pPlaylist))
        return E_NOINTERFACE;
    // Needs the object to be owned by a shared_ptr, as shared_from_this throws otherwise.
    pUser = shared_from_this();
    return S_OK;
}

HRESULT GpodPlaylist::Smart(qint32& bSmart)
{
    bSmart = 0;
    const Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    bSmart = pPlaylist->is_spl ? 1 : 0;
    return S_OK;
}

HRESULT GpodPlaylist::Shared(qint32& bShared)
{
    bShared = 0;
    // No playlist is reported as shared; the lookup only tells an existing playlist from a deleted
    // one.
    return m_pDevice->Playlist(m_nID) ? S_OK : ITUNES_E_OBJECTDELETED;
}

HRESULT GpodPlaylist::AddFile(const QString& sPath, std::shared_ptr<IITOperationStatus>& pStatus)
{
    pStatus.reset();
    Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    if (pPlaylist->is_spl || itdb_playlist_is_mpl(pPlaylist))
        return ITUNES_E_OBJECTLOCKED;
    const QFileInfo file(sPath);
    // The size limit comes from the track's 32-bit size field: 4294967295 bytes still fit, one
    // more is refused.
    if (sPath.isEmpty() || !file.isFile() || !IsPlayable(file.suffix())
        || file.size() > qint64(std::numeric_limits<guint32>::max()))
        return E_INVALIDARG;
    // Checked before the copy, so a failure here leaves nothing to take back.
    HRESULT hr = m_pDevice->CheckUnchanged();
    if (Failed(hr))
        return hr;

    Itdb_Track* pTrack = CopyToDevice(sPath, hr);
    if (!pTrack)
        return hr;
    hr = m_pDevice->Change([&] { itdb_playlist_add_track(pPlaylist, pTrack, -1); },
        [&] { itdb_playlist_remove_track(pPlaylist, pTrack); });
    if (Failed(hr)) {
        // The track is already in the library and its file on the device, so both must go; pTrack
        // is freed by this call.
        RemoveFromDevice(pTrack);
        return hr;
    }
    const qint32 nTrackID = m_pDevice->TrackID(pTrack);
    // The copy is finished by now, so the status keeps its default of zero polls and reads as done
    // at once.
    pStatus = std::make_shared<ITOperationStatus>(QList<std::shared_ptr<IITTrack>> {
        std::make_shared<GpodTrack>(m_pDevice, nTrackID, m_nID) });
    return S_OK;
}

Itdb_Track* GpodPlaylist::CopyToDevice(const QString& sPath, HRESULT& hr)
{
    // Preset so that each early null return carries a failure; only the end of the method sets
    // S_OK.
    hr = E_FAIL;
    Itdb_iTunesDB* pDB = m_pDevice->Database();
    Itdb_Playlist* pLibrary = itdb_playlist_mpl(pDB);
    const QFileInfo file(sPath);
    const QStorageInfo storage(m_pDevice->MountPoint());
    // Without valid storage information the space check is skipped and the copy itself has to
    // succeed or fail.
    if (!pLibrary || (storage.isValid() && storage.bytesAvailable() < file.size())) {
        qWarning() << "No room on the iPod for" << sPath;
        return nullptr;
    }

    const TrackFileInfo info = TrackFileInfo::Read(sPath);
    Itdb_Track* pTrack = itdb_track_new();
    pTrack->title = NewText(info.sTitle);
    pTrack->artist = NewText(info.sArtist);
    pTrack->album = NewText(info.sAlbum);
    pTrack->genre = NewText(info.sGenre);
    pTrack->comment = NewText(info.sComment);
    pTrack->composer = NewText(info.sComposer);
    pTrack->filetype = NewText(KindOf(file.suffix(), info.bVideo));
    pTrack->size = guint32(file.size());
    pTrack->tracklen = info.nDurationMs;
    pTrack->bitrate = info.nBitRateKbps;
    // The field has 16 bits: 96000 Hz is stored as 65535, where a plain cast would wrap to 30464.
    pTrack->samplerate = guint16(qBound(0, info.nSampleRate, 0xFFFF));
    pTrack->year = info.nYear;
    pTrack->track_nr = info.nTrackNumber;
    pTrack->time_added = time(nullptr);
    pTrack->time_modified = time_t(file.lastModified().toSecsSinceEpoch());
    // Video wins over the extension; only a file without video is an audiobook when it ends in
    // m4b.
    pTrack->mediatype = info.bVideo ? ITDB_MEDIATYPE_MOVIE
        : file.suffix().compare(QLatin1String("m4b"), Qt::CaseInsensitive) == 0
        ? ITDB_MEDIATYPE_AUDIOBOOK
        : ITDB_MEDIATYPE_AUDIO;

    // The track must belong to the database before the copy, because libgpod finds the device's
    // mount point through it. From here on a failure has to go through RemoveFromDevice.
    itdb_track_add(pDB, pTrack, -1);
    m_pDevice->TrackAdded(pTrack);
    itdb_playlist_add_track(pLibrary, pTrack, -1);
    GError* pError = nullptr;
    if (!itdb_cp_track_to_ipod(pTrack, QFile::encodeName(sPath).constData(), &pError)) {
        qWarning() << "Copy of" << sPath
                   << "to the iPod failed:" << (pError ? pError->message : "");
        g_clear_error(&pError);
        RemoveFromDevice(pTrack);
        return nullptr;
    }
    hr = S_OK;
    return pTrack;
}

void GpodPlaylist::RemoveFromDevice(Itdb_Track* pTrack)
{
    // The file goes first, while the track still knows its path; a track whose copy failed was not
    // transferred and has no file to delete.
    if (pTrack->transferred) {
        gchar* pFile = itdb_filename_on_ipod(pTrack);
        if (pFile)
            QFile::remove(QFile::decodeName(pFile));
        g_free(pFile);
    }
    // itdb_track_remove does not touch playlists, so each one must drop the track first or keep a
    // dangling pointer. For a playlist without the track this does nothing.
    for (GList* pItem = m_pDevice->Database()->playlists; pItem; pItem = pItem->next)
        itdb_playlist_remove_track(static_cast<Itdb_Playlist*>(pItem->data), pTrack);
    // The device is told while the pointer is still valid, as the next call frees the track.
    m_pDevice->TrackRemoving(pTrack);
    itdb_track_remove(pTrack);
}
