/*
 * A playlist object is a light handle, an application pointer and an id, with none of the
 * playlist's data in it, so two handles with the same id see each other's changes.
 */
#pragma once

#include "IITUserPlaylist.h"

#include <functional>

class MemoryITunes;
struct MemoryPlaylistData;

// A playlist of MemoryITunes's library.
class MemoryPlaylist final : public IITUserPlaylist,
                             public std::enable_shared_from_this<MemoryPlaylist> {
public:
    // The id is not checked here; an unknown one shows up as ITUNES_E_OBJECTDELETED when a method
    // looks it up.
    MemoryPlaylist(std::shared_ptr<MemoryITunes> pApp, qint32 nPlaylistID);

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
    // Counts the call, takes its scripted result and runs the access on the playlist's data.
    ITunesConstants::HRESULT Access(const char* pCall,
        const std::function<ITunesConstants::HRESULT(MemoryPlaylistData&)>& access);

    // A strong pointer, so the library stays alive while a handle exists. The application keeps no
    // handles, so this makes no cycle.
    std::shared_ptr<MemoryITunes> m_pApp;
    qint32 m_nID;
};
