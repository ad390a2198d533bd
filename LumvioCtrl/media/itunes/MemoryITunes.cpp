/*
 * Holds playlists and tracks in memory and answers the application interface from them. Interface
 * calls first pass through Enter, which counts them and may put a scripted result in place of the
 * real one; methods such as AddTrack and RemovePlaylist change the data directly and are not
 * counted. Playlist and track objects handed out keep ids and look the data up again at each call.
 * m_lock covers the library and the connection flags, m_scriptLock the scripts and counters.
 * LibrarySource and CreatePlaylist use shared_from_this, so the object must be owned by a
 * shared_ptr.
 */
#include "MemoryITunes.h"

#include "ITCollection.h"
#include "ITSource.h"
#include "MemoryPlaylist.h"

using namespace ITunesConstants;

// The library playlist must go in first: LibraryPlaylistID and AddTrack take the first list entry
// to be the library.
MemoryITunes::MemoryITunes()
{
    MemoryPlaylistData library;
    library.sName = QString::fromLatin1(LibraryName);
    library.nKind = ITPlaylistKindLibrary;
    library.bUser = false;
    AddPlaylist(library);
}

MemoryITunes::~MemoryITunes() = default;

qint32 MemoryITunes::AddPlaylist(const QString& sName, bool bSmart)
{
    MemoryPlaylistData playlist;
    playlist.sName = sName;
    playlist.bSmart = bSmart;
    return AddPlaylist(playlist);
}

qint32 MemoryITunes::AddPlaylist(MemoryPlaylistData playlist)
{
    QMutexLocker locker(&m_lock);
    // Playlists and tracks draw on the same counter, so a playlist and a track never get the same
    // id from it.
    playlist.nPlaylistID = m_nNextID++;
    m_aPlaylists.append(playlist);
    return playlist.nPlaylistID;
}

qint32 MemoryITunes::LibraryPlaylistID() const
{
    QMutexLocker locker(&m_lock);
    return m_aPlaylists.isEmpty() ? 0 : m_aPlaylists.first().nPlaylistID;
}

qint32 MemoryITunes::AddTrack(qint32 nPlaylistID, MemoryTrackData track)
{
    QMutexLocker locker(&m_lock);
    track.nTrackID = m_nNextID++;
    m_mTracks.insert(track.nTrackID, track);
    if (!m_aPlaylists.isEmpty())
        m_aPlaylists.first().aTrackIDs.append(track.nTrackID);
    // The first playlist has the track already, so naming it here must not append the track twice.
    // With an unknown playlist id the track still joins the first playlist.
    if (MemoryPlaylistData* pPlaylist = FindPlaylist(nPlaylistID);
        pPlaylist && pPlaylist != &m_aPlaylists.first())
        pPlaylist->aTrackIDs.append(track.nTrackID);
    return track.nTrackID;
}

void MemoryITunes::RemovePlaylist(qint32 nPlaylistID)
{
    // MemoryPlaylist::Delete already holds this lock when it calls in, which works because the
    // mutex is recursive. The playlist's tracks stay in m_mTracks.
    QMutexLocker locker(&m_lock);
    m_aPlaylists.removeIf(
        [&](const MemoryPlaylistData& playlist) { return playlist.nPlaylistID == nPlaylistID; });
}

void MemoryITunes::RemoveTrack(qint32 nTrackID)
{
    QMutexLocker locker(&m_lock);
    m_mTracks.remove(nTrackID);
    for (MemoryPlaylistData& playlist : m_aPlaylists)
        playlist.aTrackIDs.removeAll(nTrackID);
}

QList<MemoryPlaylistData> MemoryITunes::Playlists() const
{
    QMutexLocker locker(&m_lock);
    return m_aPlaylists;
}

MemoryPlaylistData MemoryITunes::Playlist(qint32 nPlaylistID) const
{
    QMutexLocker locker(&m_lock);
    const qint32 nIndex = PlaylistIndex(nPlaylistID);
    return nIndex > 0 ? m_aPlaylists.at(nIndex - 1) : MemoryPlaylistData();
}

MemoryTrackData MemoryITunes::Track(qint32 nTrackID) const
{
    QMutexLocker locker(&m_lock);
    return m_mTracks.value(nTrackID);
}

void MemoryITunes::ScriptResults(const QString& sCall, const QList<HRESULT>& aResults)
{
    QMutexLocker locker(&m_scriptLock);
    m_mScripts[sCall].append(aResults);
}

void MemoryITunes::SetAddFilePolls(int nPolls)
{
    QMutexLocker locker(&m_lock);
    m_nAddFilePolls = nPolls;
}

int MemoryITunes::CallCount(const QString& sCall) const
{
    QMutexLocker locker(&m_scriptLock);
    return m_mCalls.value(sCall);
}

void MemoryITunes::RaiseEvent(int nDispID)
{
    m_sinks.Raise(nDispID);
}

int MemoryITunes::SinkCount() const
{
    return m_sinks.Count();
}

// Reconnecting also rearms the quit event, so the next disconnection raises it again.
void MemoryITunes::SetConnected(bool bConnected)
{
    QMutexLocker locker(&m_lock);
    m_bConnected = bConnected;
    if (bConnected)
        m_bQuitRaised = false;
}

HRESULT MemoryITunes::Enter(const char* pCall)
{
    QMutexLocker locker(&m_scriptLock);
    const QString sCall = QString::fromLatin1(pCall);
    ++m_mCalls[sCall];
    // An unscripted name gets an empty list here and so runs as S_OK. With E_INVALIDARG and S_OK
    // scripted, the first call fails, the second runs and uses up the list, and the third runs
    // unscripted.
    QList<HRESULT>& aScript = m_mScripts[sCall];
    return aScript.isEmpty() ? S_OK : aScript.takeFirst();
}

// The pointer leads into m_aPlaylists, so hold m_lock while using it and drop it once the list
// gains or loses an entry.
MemoryPlaylistData* MemoryITunes::FindPlaylist(qint32 nPlaylistID)
{
    const qint32 nIndex = PlaylistIndex(nPlaylistID);
    return nIndex > 0 ? &m_aPlaylists[nIndex - 1] : nullptr;
}

MemoryTrackData* MemoryITunes::FindTrack(qint32 nTrackID)
{
    const auto it = m_mTracks.find(nTrackID);
    return it != m_mTracks.end() ? &*it : nullptr;
}

// Positions count from 1 so that 0 can mean not found; callers subtract 1 before indexing the
// list.
qint32 MemoryITunes::PlaylistIndex(qint32 nPlaylistID) const
{
    for (qint32 i = 0; i < qint32(m_aPlaylists.size()); ++i) {
        if (m_aPlaylists.at(i).nPlaylistID == nPlaylistID)
            return i + 1;
    }
    return 0;
}

HRESULT MemoryITunes::LibrarySource(std::shared_ptr<IITSource>& pSource)
{
    pSource.reset();
    const HRESULT hr = Enter("IiTunes.LibrarySource");
    if (Failed(hr))
        return hr;
    // The callbacks hold this strong pointer, so the application outlives the sources and
    // collections made from it. It stores none of them itself, which avoids a reference cycle.
    const std::shared_ptr<MemoryITunes> pApp = shared_from_this();
    auto pPlaylists = std::make_shared<ITCollection<IITPlaylist>>(
        [pApp](qint32& nCount) {
            const HRESULT hrCount = pApp->Enter("IITPlaylistCollection.Count");
            QMutexLocker locker(&pApp->m_lock);
            nCount = Failed(hrCount) ? 0 : qint32(pApp->m_aPlaylists.size());
            return hrCount;
        },
        [pApp](qint32 nIndex, std::shared_ptr<IITPlaylist>& pPlaylist) {
            const HRESULT hrItem = pApp->Enter("IITPlaylistCollection.Item");
            if (Failed(hrItem))
                return hrItem;
            QMutexLocker locker(&pApp->m_lock);
            // Item numbers count from 1: with three playlists, 3 reads element 2 and 4 is refused.
            if (nIndex > pApp->m_aPlaylists.size())
                return E_INVALIDARG;
            pPlaylist = std::make_shared<MemoryPlaylist>(
                pApp, pApp->m_aPlaylists.at(nIndex - 1).nPlaylistID);
            return S_OK;
        });
    pSource = std::make_shared<ITSource>(
        [pApp, pPlaylists](std::shared_ptr<IITPlaylistCollection>& pCollection) {
            const HRESULT hrPlaylists = pApp->Enter("IITSource.Playlists");
            if (Succeeded(hrPlaylists))
                pCollection = pPlaylists;
            return hrPlaylists;
        });
    return S_OK;
}

HRESULT MemoryITunes::CreatePlaylist(const QString& sName, std::shared_ptr<IITPlaylist>& pPlaylist)
{
    pPlaylist.reset();
    const HRESULT hr = Enter("IiTunes.CreatePlaylist");
    if (Failed(hr))
        return hr;
    // Tested after Enter, so a refused name still counts as a call and uses up a scripted result.
    if (sName.isEmpty())
        return E_INVALIDARG;
    pPlaylist = std::make_shared<MemoryPlaylist>(shared_from_this(), AddPlaylist(sName));
    return S_OK;
}

HRESULT MemoryITunes::UpdateIPod()
{
    return Enter("IiTunes.UpdateIPod");
}

HRESULT MemoryITunes::Advise(IiTunesEvents* pSink, quint32& dwCookie)
{
    dwCookie = 0;
    const HRESULT hr = Enter("IiTunes.Advise");
    if (Failed(hr))
        return hr;
    return m_sinks.Advise(pSink, dwCookie);
}

HRESULT MemoryITunes::Unadvise(quint32 dwCookie)
{
    const HRESULT hr = Enter("IiTunes.Unadvise");
    if (Failed(hr))
        return hr;
    return m_sinks.Unadvise(dwCookie);
}

int MemoryITunes::CheckConnection()
{
    // The call is counted and takes a scripted result, but the answer depends on m_bConnected
    // alone.
    Enter("IiTunes.CheckConnection");
    {
        QMutexLocker locker(&m_lock);
        if (m_bConnected)
            return 1;
        if (m_bQuitRaised)
            return 0;
        // Set under the lock before raising, so a second check, even one made from a handler,
        // answers 0 without raising again.
        m_bQuitRaised = true;
    }
    // A handler may drop the last outside reference, and this one keeps the object alive until
    // Raise returns. Unlike shared_from_this, it gives null instead of throwing when no shared_ptr
    // owns the object.
    const std::shared_ptr<MemoryITunes> pKeep = weak_from_this().lock();
    m_sinks.Raise(ITEventQuitting);
    return 0;
}
