/*
 * Opens the allocation pools of the item classes before the first test and closes them after the
 * last, so that tests elsewhere in the program can create items without a set-up of their own.
 */
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"

#include <gtest/gtest.h>

namespace {
// The pools exist for the whole run, as they do while the base library is loaded.
class ItemPoolsEnvironment : public ::testing::Environment {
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

// Registration happens during static initialization, before the tests start. GoogleTest takes
// ownership of the environment, so nothing here may delete it.
[[maybe_unused]] auto* const g_pItemPools
    = ::testing::AddGlobalTestEnvironment(new ItemPoolsEnvironment);
}
