#pragma once

#include <QVariant>
#include <QtGlobal>

// The event sink an application reports to once advised (IiTunes::Advise). Events arrive on
// the thread that advised the sink, through its event loop. Each method's dispatch id is
// its position, 1 to 10 (ITunesConstants::ITEvent...).
class IiTunesEvents {
public:
    virtual ~IiTunesEvents() = default;

    virtual void OnDatabaseChangedEvent(
        const QVariant& deletedObjectIDs, const QVariant& changedObjectIDs)
        = 0;
    virtual void OnPlayerPlayEvent(const QVariant& iTrack) = 0;
    virtual void OnPlayerStopEvent(const QVariant& iTrack) = 0;
    virtual void OnPlayerPlayingTrackChangedEv(const QVariant& iTrack) = 0;
    virtual void OnUserInterfaceEnabledEvent() = 0;
    virtual void OnCOMCallsDisabledEvent(qint16 reason) = 0;
    virtual void OnCOMCallsEnabled() = 0;
    virtual void OnQuittingEvent() = 0;
    virtual void OnAboutToPromptUserToQuitEvent() = 0;
    virtual void OnSoundVolumeChangedEvent(qint32 newVolume) = 0;
};
