#pragma once

#include "IITCollection.h"

#include <memory>

// The progress of an IITUserPlaylist::AddFile: the caller polls InProgress until it reads
// 0, then takes the tracks that were added.
class IITOperationStatus {
public:
    virtual ~IITOperationStatus() = default;

    virtual ITunesConstants::HRESULT InProgress(qint32& bInProgress) = 0;
    virtual ITunesConstants::HRESULT Tracks(std::shared_ptr<IITTrackCollection>& pTracks) = 0;
};
