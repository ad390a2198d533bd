#pragma once

#include "database/ABrixDB.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/TreeItem.h"

#include <gtest/gtest.h>

#include <atomic>

// Counts the records alive, so that a test sees the moment a record frees itself.
template <class Base> class Counted : public Base {
public:
    template <class... Args>
    explicit Counted(Args&&... args)
        : Base(std::forward<Args>(args)...)
    {
        ++s_nLive;
    }
    ~Counted() override { --s_nLive; }

    static inline std::atomic<int> s_nLive = 0;
};

using LiveRecord = Counted<Focusable>;

// A store that only has an id.
class FakeStore : public ABrixDB {
public:
    explicit FakeStore(int id)
        : ABrixDB(QString(), QStringLiteral("FakeStore"), 10, 0)
        , m_nID(id)
    {
    }
    int GetDBID() override { return m_nID; }
    void SetDBID(int id, int) override { m_nID = id; }
    int updateDBHeader() override { return 1; }

private:
    int m_nID;
};

// A test with the process-wide registry in place, as while the program runs.
class RecordRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl(); }
    void TearDown() override { delete m_pRegistry; }

    GlobalResourceCtrl* m_pRegistry = nullptr;
};
