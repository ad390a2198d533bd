#pragma once

#include "GpodDevice.h"
#include "IITUserPlaylist.h"

// A playlist of the device: the master playlist is the library, the podcasts playlist is
// no user playlist, every other one is. Every change is written to the device before the
// call returns.
class GpodPlaylist final : public IITUserPlaylist,
                           public std::enable_shared_from_this<GpodPlaylist> {
public:
    GpodPlaylist(std::shared_ptr<GpodDevice> pDevice, qint32 nPlaylistID);

    ITunesConstants::HRESULT Name(QString& sName) override;
    ITunesConstants::HRESULT SetName(const QString& sName) override;
    ITunesConstants::HRESULT Index(qint32& nIndex) override;
    ITunesConstants::HRESULT playlistID(qint32& nID) override;
    ITunesConstants::HRESULT Kind(qint32& nKind) override;
    ITunesConstants::HRESULT Tracks(std::shared_ptr<IITTrackCollection>& pTracks) override;
    ITunesConstants::HRESULT Delete() override;
    ITunesConstants::HRESULT QueryUserPlaylist(std::shared_ptr<IITUserPlaylist>& pUser) override;

    ITunesConstants::HRESULT Smart(qint32& bSmart) override;
    ITunesConstants::HRESULT Shared(qint32& bShared) override;
    ITunesConstants::HRESULT AddFile(
        const QString& sPath, std::shared_ptr<IITOperationStatus>& pStatus) override;

private:
    // A new library track made from the file and copied onto the device, or null.
    Itdb_Track* CopyToDevice(const QString& sPath, ITunesConstants::HRESULT& hr);
    void RemoveFromDevice(Itdb_Track* pTrack);

    std::shared_ptr<GpodDevice> m_pDevice;
    qint32 m_nID;
};
