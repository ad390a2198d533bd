/*
 * Passes each request for the playlists on to a function given by the owner, keeping no collection
 * itself.
 */
#pragma once

#include "IITSource.h"

#include <functional>
#include <utility>

// A library source whose playlist collection its owner makes.
class ITSource final : public IITSource {
public:
    using PlaylistsFunction
        = std::function<ITunesConstants::HRESULT(std::shared_ptr<IITPlaylistCollection>&)>;

    explicit ITSource(PlaylistsFunction playlists)
        : m_playlists(std::move(playlists))
    {
    }

    ITunesConstants::HRESULT Playlists(std::shared_ptr<IITPlaylistCollection>& pPlaylists) override
    {
        // Cleared first, so a function that fails without setting it leaves null.
        pPlaylists.reset();
        return m_playlists(pPlaylists);
    }

private:
    PlaylistsFunction m_playlists;
};
