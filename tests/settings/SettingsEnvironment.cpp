/*
 * Sets up the value pools once before the first test of the program and releases them after the
 * last, so that records can create values in any test.
 */
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"

#include <gtest/gtest.h>

namespace {
// What the base library sets up when it is loaded: the value pools.
class SettingsEnvironment : public ::testing::Environment {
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

// The initializer registers the environment before main runs, which is all the variable is for.
// GoogleTest takes ownership, so it must not be deleted here.
[[maybe_unused]] auto* const g_pSettingsEnvironment
    = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);
}
