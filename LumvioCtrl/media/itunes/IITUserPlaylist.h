#pragma once

#include "IITOperationStatus.h"
#include "IITPlaylist.h"

// A playlist the user made: it may be smart (filled by its rules, read-only) and takes
// files.
class IITUserPlaylist : public IITPlaylist {
public:
    virtual ITunesConstants::HRESULT Smart(qint32& bSmart) = 0;
    virtual ITunesConstants::HRESULT Shared(qint32& bShared) = 0;
    // Adds the file at sPath to the library and to this playlist. Results: E_INVALIDARG
    // for a missing file or one the device cannot play, ITUNES_E_OBJECTLOCKED for a smart
    // playlist, ITUNES_E_OBJECTDELETED for a deleted one, E_FAIL when it cannot be stored.
    virtual ITunesConstants::HRESULT AddFile(
        const QString& sPath, std::shared_ptr<IITOperationStatus>& pStatus)
        = 0;
};
