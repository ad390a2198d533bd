#pragma once

#include "ITunesConstants.h"

#include <memory>

class IITPlaylist;
class IITTrack;

// A collection of the application's objects, counted afresh on every call; Item counts
// from 1. A failed Item leaves the out-pointer null.
template <class T> class IITCollection {
public:
    virtual ~IITCollection() = default;

    virtual ITunesConstants::HRESULT Count(qint32& nCount) = 0;
    virtual ITunesConstants::HRESULT Item(qint32 nIndex, std::shared_ptr<T>& pItem) = 0;
};

using IITPlaylistCollection = IITCollection<IITPlaylist>;
using IITTrackCollection = IITCollection<IITTrack>;
