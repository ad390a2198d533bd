#pragma once

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/Relation.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Record kinds made for these tests, numbered apart from the system's own.
enum TestRelation : int {
    // Widths 10, 0 and 5: slot size 46, description 103 bytes.
    TEST_THREE_FIELDS = 90,
    // GUID and an int of width 3.
    TEST_NARROW_INT = 91,
    // GUID and a string of width 100 at position 4.
    TEST_LONG_STRING = 92,
    // GUID, an int and a string of width 5.
    TEST_NARROW_STRING = 93,
    // Kinds with so many fields that their statistics cannot all fit the header.
    TEST_WIDE_A = 94,
    TEST_WIDE_B = 95,
    // A kind whose layout a test changes.
    TEST_GROWING = 96,
};

constexpr int WideFieldCountA = 450;
constexpr int WideFieldCountB = 200;

// A fresh registry, the relation registry with the test kinds, and a temporary folder.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<ABrixDB> OpenStore(
        const QString& name = QStringLiteral("Store"), int adaptive = 0);
    QString PathOf(const QString& name = QStringLiteral("Store")) const;
    QByteArray FileBytes(const QString& name = QStringLiteral("Store")) const;
    void WriteFileBytes(
        const QByteArray& bytes, const QString& name = QStringLiteral("Store")) const;
    // A new record of the kind with the GUID, owned by the caller.
    static std::unique_ptr<Focusable> NewRecord(int relation, const QString& guid);
    // Reads every record of the store in slot order; the caller owns them.
    static std::vector<std::unique_ptr<Focusable>> LoadAll(ABrixDB* store, int* lastError);
    static Relation* AddRelation(int relation);

    QTemporaryDir m_dir;
    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<GlobalRelationsCtrl> m_pRelations;
};

// Byte offsets of a store with one sub-table of a kind with the given widths.
struct StoreLayout {
    explicit StoreLayout(QList<int> widths);
    int SlotOffset(int position) const { return m_iFirstSlot + position * m_iSlotSize; }
    int FieldOffset(int position, int field) const;
    int StatusOffset(int position) const { return SlotOffset(position) + 25; }

    QList<int> m_aWidths;
    int m_iSlotSize = 0;
    int m_iFirstSlot = 0;
};
