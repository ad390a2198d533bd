#pragma once

#include <QString>
#include <functional>

class Focusable;

// How the player finds the episode behind a playlist entry: the episode store's lookup
// by episode key (the post store's database id, ";", the GUID), answering an episode
// record (kind 50) without a reservation of the caller's, or null. The program sets it
// at start-up to PodcastItem::GetPodcastItem_wGUID; without it no episode is found.
class PlayerEpisodeLookup {
public:
    using Lookup = std::function<Focusable*(const QString& episodeKey)>;

    static void SetLookup(Lookup lookup);
    static Focusable* GetPodcastItem_wGUID(const QString& episodeKey);
};
