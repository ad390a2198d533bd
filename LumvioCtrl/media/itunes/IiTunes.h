#pragma once

#include "ITunesConstants.h"

#include <QString>
#include <memory>

class IiTunesEvents;
class IITPlaylist;
class IITSource;

// The application: the library it holds and the device it updates. An application and
// everything it hands out are used on the thread that created it (ITunesFactory).
class IiTunes {
public:
    virtual ~IiTunes() = default;

    virtual ITunesConstants::HRESULT LibrarySource(std::shared_ptr<IITSource>& pSource) = 0;
    // A new user playlist at the end of the library source's playlists.
    virtual ITunesConstants::HRESULT CreatePlaylist(
        const QString& sName, std::shared_ptr<IITPlaylist>& pPlaylist)
        = 0;
    // Makes what was written reach the device.
    virtual ITunesConstants::HRESULT UpdateIPod() = 0;

    // Connects a sink for the events; the cookie (never 0) disconnects it. The sink must stay
    // alive until it is disconnected.
    virtual ITunesConstants::HRESULT Advise(IiTunesEvents* pSink, quint32& dwCookie) = 0;
    virtual ITunesConstants::HRESULT Unadvise(quint32 dwCookie) = 0;

    // Asked every DeviceCheckIntervalMs by the owner's timer, on the owner's thread: 1 while
    // the application is reachable; when it has gone, raises OnQuittingEvent once to the
    // advised sinks and answers 0.
    virtual int CheckConnection() = 0;
};
