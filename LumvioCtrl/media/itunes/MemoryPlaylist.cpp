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

HRESULT MemoryPlaylist::Name(QString& sName)
{
    sName.clear();
    const HRESULT hr = m_pApp->Enter("IITPlaylist.Name");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    const MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    sName = pPlaylist->sName;
    return S_OK;
}

HRESULT MemoryPlaylist::SetName(const QString& sName)
{
    const HRESULT hr = m_pApp->Enter("IITPlaylist.SetName");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    pPlaylist->sName = sName;
    return S_OK;
}

HRESULT MemoryPlaylist::Index(qint32& nIndex)
{
    nIndex = 0;
    const HRESULT hr = m_pApp->Enter("IITPlaylist.Index");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    nIndex = m_pApp->PlaylistIndex(m_nID);
    return nIndex > 0 ? S_OK : ITUNES_E_OBJECTDELETED;
}

HRESULT MemoryPlaylist::playlistID(qint32& nID)
{
    nID = 0;
    const HRESULT hr = m_pApp->Enter("IITPlaylist.playlistID");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    if (!m_pApp->FindPlaylist(m_nID))
        return ITUNES_E_OBJECTDELETED;
    nID = m_nID;
    return S_OK;
}

HRESULT MemoryPlaylist::Kind(qint32& nKind)
{
    nKind = ITPlaylistKindUnknown;
    const HRESULT hr = m_pApp->Enter("IITPlaylist.Kind");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    const MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    nKind = pPlaylist->nKind;
    return S_OK;
}

HRESULT MemoryPlaylist::Tracks(std::shared_ptr<IITTrackCollection>& pTracks)
{
    pTracks.reset();
    const HRESULT hr = m_pApp->Enter("IITPlaylist.Tracks");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    if (!m_pApp->FindPlaylist(m_nID))
        return ITUNES_E_OBJECTDELETED;
    const std::shared_ptr<MemoryITunes> pApp = m_pApp;
    const qint32 nID = m_nID;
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
            if (nIndex > pPlaylist->aTrackIDs.size())
                return E_INVALIDARG;
            pTrack = std::make_shared<MemoryTrack>(pApp, pPlaylist->aTrackIDs.at(nIndex - 1), nID);
            return S_OK;
        });
    return S_OK;
}

HRESULT MemoryPlaylist::Delete()
{
    const HRESULT hr = m_pApp->Enter("IITPlaylist.Delete");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    const MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    if (pPlaylist->nKind == ITPlaylistKindLibrary)
        return ITUNES_E_OBJECTLOCKED;
    m_pApp->RemovePlaylist(m_nID);
    return S_OK;
}

HRESULT MemoryPlaylist::QueryUserPlaylist(std::shared_ptr<IITUserPlaylist>& pUser)
{
    pUser.reset();
    const HRESULT hr = m_pApp->Enter("IITPlaylist.QueryUserPlaylist");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    const MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    if (!pPlaylist->bUser)
        return E_NOINTERFACE;
    pUser = shared_from_this();
    return S_OK;
}

HRESULT MemoryPlaylist::Smart(qint32& bSmart)
{
    bSmart = 0;
    const HRESULT hr = m_pApp->Enter("IITUserPlaylist.Smart");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    const MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    bSmart = pPlaylist->bSmart ? 1 : 0;
    return S_OK;
}

HRESULT MemoryPlaylist::Shared(qint32& bShared)
{
    bShared = 0;
    const HRESULT hr = m_pApp->Enter("IITUserPlaylist.Shared");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    const MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    bShared = pPlaylist->bShared ? 1 : 0;
    return S_OK;
}

HRESULT MemoryPlaylist::AddFile(const QString& sPath, std::shared_ptr<IITOperationStatus>& pStatus)
{
    pStatus.reset();
    const HRESULT hr = m_pApp->Enter("IITUserPlaylist.AddFile");
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    const MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nID);
    if (!pPlaylist)
        return ITUNES_E_OBJECTDELETED;
    if (pPlaylist->bSmart || !pPlaylist->bUser)
        return ITUNES_E_OBJECTLOCKED;
    const QFileInfo file(sPath);
    if (sPath.isEmpty() || !file.isFile())
        return E_INVALIDARG;

    MemoryTrackData track;
    track.sName = file.completeBaseName();
    track.sLocation = sPath;
    track.nSize = qint32(qMin<qint64>(file.size(), std::numeric_limits<qint32>::max()));
    track.dtDateAdded = OleDateTime::GetCurrentTime();
    const qint32 nTrackID = m_pApp->AddTrack(m_nID, track);
    pStatus = std::make_shared<ITOperationStatus>(
        QList<std::shared_ptr<IITTrack>> { std::make_shared<MemoryTrack>(m_pApp, nTrackID, m_nID) },
        m_pApp->m_nAddFilePolls);
    return S_OK;
}
