#pragma once

#include "IiTunesEvents.h"
#include "LumvioCtrlExport.h"

class ITunesCtrl;

// The sink the iTunes controller advises on its application: the interface coming up
// again reloads the playlists, the application quitting drops them; the rest is ignored.
class LUMVIOCTRL_EXPORT CiTunesEventHandler : public IiTunesEvents {
public:
    void OnDatabaseChangedEvent(const QVariant&, const QVariant&) override { }
    void OnPlayerPlayEvent(const QVariant&) override { }
    void OnPlayerStopEvent(const QVariant&) override { }
    void OnPlayerPlayingTrackChangedEv(const QVariant&) override { }
    void OnUserInterfaceEnabledEvent() override;
    void OnCOMCallsDisabledEvent(qint16) override { }
    void OnCOMCallsEnabled() override { }
    void OnQuittingEvent() override;
    void OnAboutToPromptUserToQuitEvent() override { }
    void OnSoundVolumeChangedEvent(qint32) override { }

    // The controller to call back; null until it advises the sink.
    ITunesCtrl* m_pITunesCtrl = nullptr;
};
