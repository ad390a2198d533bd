/*
 * Registers a googletest environment that prepares shared state once before the first test and
 * drops it after the last. SetUp creates the item caches before it starts the parser; TearDown
 * destroys the tag interpreters of channels, RSS items and Atom entries.
 */
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"
#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"

#include <gtest/gtest.h>

namespace {

// What the base library's entry does at load and unload.
class FeedReaderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Item::InitializeItemCache();
        DoubleItem::InitializeDoubleItemCache();
        DateItem::InitializeDateItemCache();
        IntItem::InitializeIntItemCache();
        BoolItem::InitializeBoolItemCache();
        LongItem::InitializeLongItemCache();
        RSSContentParser::InitParser();
    }
    void TearDown() override
    {
        ChannelDescription::DestoryTagInterpreters();
        RssItem::DestoryTagInterpreters();
        AtomEntry::DestoryTagInterpreters();
    }
};

// Runs during static initialization, ahead of main. googletest takes ownership of the object, so
// nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_pEnvironment
    = ::testing::AddGlobalTestEnvironment(new FeedReaderEnvironment);

} // namespace
