/*
 * Passes an episode key to a replaceable lookup function, answering null while none is set.
 */
#include "player/PlayerEpisodeLookup.h"

#include <mutex>

namespace {
std::mutex g_lookupLock;
PlayerEpisodeLookup::Lookup g_fLookup;
}

void PlayerEpisodeLookup::SetLookup(Lookup lookup)
{
    std::lock_guard guard(g_lookupLock);
    g_fLookup = std::move(lookup);
}

Focusable* PlayerEpisodeLookup::GetPodcastItem_wGUID(const QString& episodeKey)
{
    Lookup lookup;
    {
        std::lock_guard guard(g_lookupLock);
        // Copied so the lookup runs without the lock held.
        lookup = g_fLookup;
    }
    return lookup ? lookup(episodeKey) : nullptr;
}
