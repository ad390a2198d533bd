#pragma once

#include "IITCollection.h"

#include <memory>

// The library's source: the collection of its playlists, the library playlist first.
class IITSource {
public:
    virtual ~IITSource() = default;

    virtual ITunesConstants::HRESULT Playlists(std::shared_ptr<IITPlaylistCollection>& pPlaylists)
        = 0;
};
