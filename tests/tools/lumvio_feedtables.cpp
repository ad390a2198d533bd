// Fills the feed reader's element tables and exits: the library's unload then empties
// them. Exits 0 when the tables were filled; a fault at unload shows in the exit code.
#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RssItem.h"

int main()
{
    const bool filled = !RssItem::GetTagInterpreters().isEmpty()
        && !AtomEntry::GetTagInterpreters().isEmpty()
        && !ChannelDescription::GetTagInterpreters().isEmpty();
    return filled ? 0 : 1;
}
