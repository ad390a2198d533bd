/*
 * Sets up the pools that database values are taken from before the first test runs and releases
 * them after the last one, through a global Google Test environment registered during static
 * initialisation.
 */
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"

#include <gtest/gtest.h>

namespace {
// The value pools that records need, as the base library sets them up when loaded.
class DownloadEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Item::InitializeItemCache();
        DoubleItem::InitializeDoubleItemCache();
        DateItem::InitializeDateItemCache();
        IntItem::InitializeIntItemCache();
        BoolItem::InitializeBoolItemCache();
        LongItem::InitializeLongItemCache();
    }
    void TearDown() override
    {
        Item::ReleaseItemCache();
        DoubleItem::ReleaseDoubleItemCache();
        DateItem::ReleaseDateItemCache();
        IntItem::ReleaseIntItemCache();
        LongItem::ReleaseLongItemCache();
        BoolItem::ReleaseBoolItemCache();
    }
};

// Google Test takes ownership of the environment, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_environment
    = ::testing::AddGlobalTestEnvironment(new DownloadEnvironment);
}
