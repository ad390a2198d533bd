#pragma once

#include "IITCollection.h"

#include <QString>
#include <memory>

class IITUserPlaylist;

// One playlist of the library source. A playlist that was deleted answers
// ITUNES_E_OBJECTDELETED.
class IITPlaylist {
public:
    virtual ~IITPlaylist() = default;

    virtual ITunesConstants::HRESULT Name(QString& sName) = 0;
    virtual ITunesConstants::HRESULT SetName(const QString& sName) = 0;
    // Position in the source's playlist collection, from 1.
    virtual ITunesConstants::HRESULT Index(qint32& nIndex) = 0;
    virtual ITunesConstants::HRESULT playlistID(qint32& nID) = 0;
    // ITunesConstants::ITPlaylistKind...
    virtual ITunesConstants::HRESULT Kind(qint32& nKind) = 0;
    virtual ITunesConstants::HRESULT Tracks(std::shared_ptr<IITTrackCollection>& pTracks) = 0;
    virtual ITunesConstants::HRESULT Delete() = 0;

    // The same playlist as a user playlist: S_OK with the object, or E_NOINTERFACE and
    // null for the library and other playlists that take no files.
    virtual ITunesConstants::HRESULT QueryUserPlaylist(std::shared_ptr<IITUserPlaylist>& pUser) = 0;
};
