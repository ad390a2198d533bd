/*
 * Presents the first mounted iPod with a readable database as the iTunes application.
 * LibrarySource hands out a collection that reads the device's playlist list anew at each request,
 * and CreatePlaylist writes through GpodDevice::Change. The device is shared with the objects
 * handed out. CheckConnection notices that the volume has gone and tells the advised sinks that
 * the application is quitting.
 */
#include "GpodITunes.h"

#include "GpodPlaylist.h"
#include "ITCollection.h"
#include "ITSource.h"
#include "MountedVolumeProvider.h"

using namespace ITunesConstants;

std::shared_ptr<IiTunes> GpodITunes::Connect(std::shared_ptr<MountedVolumeProvider> pProvider)
{
    if (!pProvider)
        return nullptr;
    for (const QString& sRoot : pProvider->MountedVolumes()) {
        if (std::shared_ptr<GpodDevice> pDevice = GpodDevice::Open(sRoot))
            return std::make_shared<GpodITunes>(std::move(pDevice), pProvider);
    }
    return nullptr;
}

GpodITunes::GpodITunes(
    std::shared_ptr<GpodDevice> pDevice, std::shared_ptr<MountedVolumeProvider> pProvider)
    : m_pDevice(std::move(pDevice))
    , m_pProvider(std::move(pProvider))
{
}

GpodITunes::~GpodITunes() = default;

HRESULT GpodITunes::LibrarySource(std::shared_ptr<IITSource>& pSource)
{
    // The callbacks hold the device itself and not this object, so a collection stays usable after
    // the application has been released.
    const std::shared_ptr<GpodDevice> pDevice = m_pDevice;
    auto pPlaylists = std::make_shared<ITCollection<IITPlaylist>>(
        [pDevice](qint32& nCount) {
            nCount = qint32(g_list_length(pDevice->Database()->playlists));
            return S_OK;
        },
        [pDevice](qint32 nIndex, std::shared_ptr<IITPlaylist>& pPlaylist) {
            // The index counts from 1: index 1 is list position 0. Index 0 wraps to the largest
            // guint, finds nothing and gives E_INVALIDARG.
            auto* pItem = static_cast<Itdb_Playlist*>(
                g_list_nth_data(pDevice->Database()->playlists, guint(nIndex - 1)));
            if (!pItem)
                return E_INVALIDARG;
            pPlaylist = std::make_shared<GpodPlaylist>(pDevice, pDevice->PlaylistID(pItem));
            return S_OK;
        });
    pSource = std::make_shared<ITSource>(
        [pPlaylists](std::shared_ptr<IITPlaylistCollection>& pCollection) {
            pCollection = pPlaylists;
            return S_OK;
        });
    return S_OK;
}

HRESULT GpodITunes::CreatePlaylist(const QString& sName, std::shared_ptr<IITPlaylist>& pPlaylist)
{
    pPlaylist.reset();
    if (sName.isEmpty())
        return E_INVALIDARG;
    Itdb_iTunesDB* pDB = m_pDevice->Database();
    Itdb_Playlist* pNew = itdb_playlist_new(sName.toUtf8().constData(), FALSE);
    // Position -1 appends at the end. The undo step only unlinks the playlist, so it is still ours
    // to free after a failure; after success the database owns it.
    const HRESULT hr = m_pDevice->Change(
        [&] { itdb_playlist_add(pDB, pNew, -1); }, [&] { itdb_playlist_unlink(pNew); });
    if (Failed(hr)) {
        itdb_playlist_free(pNew);
        return hr;
    }
    // The id is asked for only after the write, so a failed attempt uses none up.
    pPlaylist = std::make_shared<GpodPlaylist>(m_pDevice, m_pDevice->PlaylistID(pNew));
    return S_OK;
}

HRESULT GpodITunes::UpdateIPod()
{
    return m_pDevice->Flush();
}

HRESULT GpodITunes::Advise(IiTunesEvents* pSink, quint32& dwCookie)
{
    return m_sinks.Advise(pSink, dwCookie);
}

HRESULT GpodITunes::Unadvise(quint32 dwCookie)
{
    return m_sinks.Unadvise(dwCookie);
}

int GpodITunes::CheckConnection()
{
    // Once gone, the connection stays gone even if the volume is mounted again, and the quitting
    // event is not raised twice.
    if (m_bGone)
        return 0;
    if (m_pDevice->IsPresent(m_pProvider->MountedVolumes()))
        return 1;
    // Set before the event is raised, so a handler that calls back in here gets 0 instead of
    // raising it again.
    m_bGone = true;
    // A sink's handler may let go of the last reference to this application.
    const std::shared_ptr<GpodITunes> pKeep = weak_from_this().lock();
    m_sinks.Raise(ITEventQuitting);
    return 0;
}
