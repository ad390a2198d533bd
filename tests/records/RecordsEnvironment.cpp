/*
 * Prepares the process for the record tests: the value pools are filled before the first test and
 * released after the last, with the relations table built on top of them.
 */
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/IntItem.h"
#include "database/LongItem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// What the base library sets up when it is loaded: the value pools and the record kinds.
class RecordsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Item::InitializeItemCache();
        DoubleItem::InitializeDoubleItemCache();
        DateItem::InitializeDateItemCache();
        IntItem::InitializeIntItemCache();
        BoolItem::InitializeBoolItemCache();
        LongItem::InitializeLongItemCache();
        m_pRelations = std::make_unique<GlobalRelationsCtrl>();
    }
    void TearDown() override
    {
        // The table goes before the pools, the reverse of SetUp.
        m_pRelations.reset();
        Item::ReleaseItemCache();
        DoubleItem::ReleaseDoubleItemCache();
        DateItem::ReleaseDateItemCache();
        IntItem::ReleaseIntItemCache();
        LongItem::ReleaseLongItemCache();
        BoolItem::ReleaseBoolItemCache();
    }

private:
    std::unique_ptr<GlobalRelationsCtrl> m_pRelations;
};

// Registers during static initialisation, before the tests run. GoogleTest owns and deletes the
// environment, so this pointer must not be deleted.
[[maybe_unused]] auto* const g_pRecordsEnvironment
    = ::testing::AddGlobalTestEnvironment(new RecordsEnvironment);
}
