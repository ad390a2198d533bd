/*
 * Answers the playlist interface for one playlist, known by its id, from the application's
 * in-memory data. Methods with an output parameter reset it first, so a failed call leaves no
 * stale value, and then pass a callback to Access, which does the counting, scripting, locking and
 * lookup. As the lookup is repeated at each call, an object whose playlist was removed answers
 * ITUNES_E_OBJECTDELETED.
 */
#include "MemoryPlaylist.h"

#include "ITCollection.h"
#include "ITOperationStatus.h"
#include "MemoryITunes.h"
#include "MemoryTrack.h"

#include <QFileInfo>

#include <limits>

using namespace ITunesConstants;

MemoryPlaylist::MemoryPlaylist(std::shared_ptr<MemoryITunes> pApp, qint32 nPlaylistID)
    : m_pApp(std::move(pApp))
    , m_nID(nPlaylistID)
{
}

// A scripted failure returns before the lookup, so it wins over a deleted playlist. The callback
// runs with m_lock held, which keeps its reference valid; it may still call the application's
// locking methods because that mutex is recursive.
HRESULT MemoryPlaylist::Access(
    const char* pCall, const std::function<HRESULT(MemoryPlaylistData&)>& access)
{
    const HRESULT hr = m_pApp->Enter(pCall);
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    return access(*pPlaylist);
}

HRESULT MemoryPlaylist::Name(QString& sName)
{
    sName.clear();
    return Access("IITPlaylist.Name", [&](MemoryPlaylistData& playlist) {
        sName = playlist.sName;
        return S_OK;
    });
}

HRESULT MemoryPlaylist::SetName(const QString& sName)
{
    return Access("IITPlaylist.SetName", [&](MemoryPlaylistData& playlist) {
        playlist.sName = sName;
        return S_OK;
    });
}

HRESULT MemoryPlaylist::Index(qint32& nIndex)
{
    nIndex = 0;
    return Access("IITPlaylist.Index", [&](MemoryPlaylistData&) {
        // Worked out from the current list, so removing an earlier playlist turns 3 into 2.
        nIndex = m_pApp->PlaylistIndex(m_nID);
        return S_OK;
    });
}

HRESULT MemoryPlaylist::playlistID(qint32& nID)
{
    nID = 0;
    return Access("IITPlaylist.playlistID", [&](MemoryPlaylistData& playlist) {
        nID = playlist.nPlaylistID;
        return S_OK;
    });
}

HRESULT MemoryPlaylist::Kind(qint32& nKind)
{
    nKind = ITPlaylistKindUnknown;
    return Access("IITPlaylist.Kind", [&](MemoryPlaylistData& playlist) {
        nKind = playlist.nKind;
        return S_OK;
    });
}

HRESULT MemoryPlaylist::Tracks(std::shared_ptr<IITTrackCollection>& pTracks)
{
    pTracks.reset();
    // The collection's callbacks outlive this call and perhaps this object, so they get their own
    // copies instead of capturing this.
    const std::shared_ptr<MemoryITunes> pApp = m_pApp;
    const qint32 nID = m_nID;
    return Access("IITPlaylist.Tracks", [&](MemoryPlaylistData&) {
        // The collection is a live view: a track added later is counted, and once the playlist is
        // removed both callbacks report it deleted.
        pTracks = std::make_shared<ITCollection<IITTrack>>(
            [pApp, nID](qint32& nCount) {
                const HRESULT hrCount = pApp->Enter("IITTrackCollection.Count");
                if (Failed(hrCount))
                    return hrCount;
                QMutexLocker locker(&pApp->m_lock);
                const MemoryPlaylistData* pPlaylist = pApp->FindPlaylist(nID);
                if (!pPlaylist)
                    return ITUNES_E_OBJECTDELETED;
                nCount = qint32(pPlaylist->aTrackIDs.size());
                return S_OK;
            },
            [pApp, nID](qint32 nIndex, std::shared_ptr<IITTrack>& pTrack) {
                const HRESULT hrItem = pApp->Enter("IITTrackCollection.Item");
                if (Failed(hrItem))
                    return hrItem;
                QMutexLocker locker(&pApp->m_lock);
                const MemoryPlaylistData* pPlaylist = pApp->FindPlaylist(nID);
                if (!pPlaylist)
                    return ITUNES_E_OBJECTDELETED;
                // Item numbers count from 1: with two tracks, 2 reads element 1 and 3 is refused.
                if (nIndex > pPlaylist->aTrackIDs.size())
                    return E_INVALIDARG;
                // The track is told which playlist it came from, because its Delete takes it out
                // of that one.
                pTrack
                    = std::make_shared<MemoryTrack>(pApp, pPlaylist->aTrackIDs.at(nIndex - 1), nID);
                return S_OK;
            });
        return S_OK;
    });
}

HRESULT MemoryPlaylist::Delete()
{
    return Access("IITPlaylist.Delete", [&](MemoryPlaylistData& playlist) {
        if (playlist.nKind == ITPlaylistKindLibrary)
            return ITUNES_E_OBJECTLOCKED;
        // This destroys the data the playlist reference points to, so nothing may read it
        // afterwards.
        m_pApp->RemovePlaylist(m_nID);
        return S_OK;
    });
}

HRESULT MemoryPlaylist::QueryUserPlaylist(std::shared_ptr<IITUserPlaylist>& pUser)
{
    pUser.reset();
    return Access("IITPlaylist.QueryUserPlaylist", [&](MemoryPlaylistData& playlist) {
        if (!playlist.bUser)
            return E_NOINTERFACE;
        // The same object is returned under its wider interface, which requires that a shared_ptr
        // already owns it.
        pUser = shared_from_this();
        return S_OK;
    });
}

HRESULT MemoryPlaylist::Smart(qint32& bSmart)
{
    bSmart = 0;
    return Access("IITUserPlaylist.Smart", [&](MemoryPlaylistData& playlist) {
        bSmart = playlist.bSmart ? 1 : 0;
        return S_OK;
    });
}

HRESULT MemoryPlaylist::Shared(qint32& bShared)
{
    bShared = 0;
    return Access("IITUserPlaylist.Shared", [&](MemoryPlaylistData& playlist) {
        bShared = playlist.bShared ? 1 : 0;
        return S_OK;
    });
}

HRESULT MemoryPlaylist::AddFile(const QString& sPath, std::shared_ptr<IITOperationStatus>& pStatus)
{
    pStatus.reset();
    return Access("IITUserPlaylist.AddFile", [&](MemoryPlaylistData& playlist) {
        // Smart and non-user playlists are refused before the path is looked at, so a bad path
        // there still answers ITUNES_E_OBJECTLOCKED.
        if (playlist.bSmart || !playlist.bUser)
            return ITUNES_E_OBJECTLOCKED;
        const QFileInfo file(sPath);
        if (sPath.isEmpty() || !file.isFile())
            return E_INVALIDARG;
        MemoryTrackData track;
        // Only the last suffix is dropped: "live.set.mp3" becomes "live.set".
        track.sName = file.completeBaseName();
        track.sLocation = sPath;
        // Capped because the field has 32 bits: a file of 3221225472 bytes is recorded as
        // 2147483647 instead of a negative size.
        track.nSize = qint32(qMin<qint64>(file.size(), std::numeric_limits<qint32>::max()));
        track.dtDateAdded = OleDateTime::GetCurrentTime();
        // AddTrack also lists the track in the library playlist. The id must come from its return
        // value, since it numbers its own copy and the local track keeps 0.
        const qint32 nTrackID = m_pApp->AddTrack(m_nID, track);
        // The track is already in the playlist at this point; the poll count only affects what the
        // status object reports.
        pStatus = std::make_shared<ITOperationStatus>(
            QList<std::shared_ptr<IITTrack>> {
                std::make_shared<MemoryTrack>(m_pApp, nTrackID, m_nID) },
            m_pApp->m_nAddFilePolls);
        return S_OK;
    });
}
