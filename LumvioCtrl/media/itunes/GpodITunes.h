#pragma once

#include "GpodDevice.h"
#include "ITunesEventSinks.h"
#include "IiTunes.h"
#include "LumvioCtrlExport.h"

class MountedVolumeProvider;

// The application on a mounted iPod, through libgpod: the device's playlists are the
// library source's playlists, and every change is in its database when the call returns.
class LUMVIOCTRL_EXPORT GpodITunes final : public IiTunes,
                                           public std::enable_shared_from_this<GpodITunes> {
public:
    // The first volume of the provider whose iPod database reads, or null.
    static std::shared_ptr<IiTunes> Connect(std::shared_ptr<MountedVolumeProvider> pProvider);

    GpodITunes(
        std::shared_ptr<GpodDevice> pDevice, std::shared_ptr<MountedVolumeProvider> pProvider);
    ~GpodITunes() override;

    const QString& MountPoint() const { return m_pDevice->MountPoint(); }

    ITunesConstants::HRESULT LibrarySource(std::shared_ptr<IITSource>& pSource) override;
    ITunesConstants::HRESULT CreatePlaylist(
        const QString& sName, std::shared_ptr<IITPlaylist>& pPlaylist) override;
    ITunesConstants::HRESULT UpdateIPod() override;
    ITunesConstants::HRESULT Advise(IiTunesEvents* pSink, quint32& dwCookie) override;
    ITunesConstants::HRESULT Unadvise(quint32 dwCookie) override;
    int CheckConnection() override;

private:
    std::shared_ptr<GpodDevice> m_pDevice;
    std::shared_ptr<MountedVolumeProvider> m_pProvider;
    ITunesEventSinks m_sinks;
    bool m_bGone = false;
};
