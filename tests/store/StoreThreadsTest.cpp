// A record is saved on one thread while another changes its values: a value set during a
// save is either in that save or still marked changed for the next, never marked saved
// without having been written.

#include "StoreTestSupport.h"

#include <atomic>
#include <thread>

namespace {
constexpr int ValueField = 4;
constexpr int Changes = 20000;

QString ValueText(int i)
{
    return QStringLiteral("value %1").arg(i);
}

// Answers the fields' texts as the store plans its save, then sets a newer value, as a
// thread that changes the record at that moment would.
class ChangedWhileSaved : public Focusable {
public:
    using Focusable::Focusable;
    void GetFieldsToSave(int count, int onlyChanged, char* wanted, QString* texts) override
    {
        Focusable::GetFieldsToSave(count, onlyChanged, wanted, texts);
        if (m_sNewer.size())
            SetValueStr(ValueField, std::exchange(m_sNewer, QString()), 1);
    }
    QString m_sNewer;
};
}

TEST_F(StoreTest, ValueSetWhileSaved_StaysChangedAndTheNextSaveWritesIt)
{
    auto store = OpenStore();
    ChangedWhileSaved record(TEST_LONG_STRING, nullptr);
    record.SetGUID(QStringLiteral("A"));
    record.SetValueStr(ValueField, ValueText(0), 1);
    ASSERT_EQ(store->writeFocusableSlot(&record, nullptr, nullptr), 1);
    record.SetValueStr(ValueField, ValueText(1), 1);
    record.m_sNewer = ValueText(2);
    ASSERT_EQ(store->writeFocusableSlot(&record, nullptr, nullptr), 1);
    EXPECT_EQ(record.IsItemChanged(ValueField, 1), 1);
    EXPECT_EQ(record.NeedToSave(), 1);
    ASSERT_EQ(store->writeFocusableSlot(&record, nullptr, nullptr), 1);
    EXPECT_EQ(record.IsItemChanged(ValueField, 1), 0);

    auto back = NewRecord(-1, QString());
    back->SetDBSlotIndex(record.GetDBSlotIndex());
    ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 1);
    EXPECT_EQ(back->GetFieldString(ValueField, 0), ValueText(2));
}

TEST_F(StoreTest, SavesOnOneThreadChangesOnAnother_LastValueReachesTheStore)
{
    auto store = OpenStore();
    auto record = NewRecord(TEST_LONG_STRING, QStringLiteral("A"));
    record->SetValueStr(ValueField, ValueText(0), 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
    std::atomic<bool> done = false;
    std::atomic<int> saves = 0;
    // The changes begin once the saves run, so that they keep falling inside one.
    std::thread changer([&] {
        while (saves == 0)
            std::this_thread::yield();
        for (int i = 1; i <= Changes; ++i)
            record->SetValueStr(ValueField, ValueText(i), 1);
        done = true;
    });
    while (!done) {
        store->writeFocusableSlot(record.get(), nullptr, nullptr);
        ++saves;
    }
    changer.join();
    // What the loop left changed is written now; what it marked saved must be stored.
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);

    auto back = NewRecord(-1, QString());
    back->SetDBSlotIndex(record->GetDBSlotIndex());
    ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 1);
    EXPECT_EQ(back->GetFieldString(ValueField, 0), ValueText(Changes));
}

// The header is written on one thread (the copy taken after a change does it) while new
// records are written on another: every record written is in the file when it is read
// again, none dropped from the write buffers by the header's flush.
TEST_F(StoreTest, HeaderWrittenWhileRecordsAreAdded_EveryRecordReachesTheFile)
{
    constexpr int Records = 400;
    {
        auto store = OpenStore();
        std::atomic<bool> done = false;
        std::thread header([&] {
            while (!done)
                store->updateDBHeader();
        });
        std::vector<std::unique_ptr<Focusable>> records;
        for (int i = 0; i < Records; ++i) {
            records.push_back(NewRecord(TEST_LONG_STRING, QStringLiteral("R%1").arg(i)));
            records.back()->SetValueStr(ValueField, ValueText(i), 1);
            ASSERT_EQ(store->writeFocusableSlot(records.back().get(), nullptr, nullptr), 1);
        }
        done = true;
        header.join();
    }
    // A store object of its own reads what the file holds.
    auto reopened = OpenStore();
    int lastError = 0;
    const auto loaded = LoadAll(reopened.get(), &lastError);
    QSet<QString> guids;
    for (const auto& record : loaded)
        guids.insert(record->GetGUID());
    for (int i = 0; i < Records; ++i)
        EXPECT_TRUE(guids.contains(QStringLiteral("R%1").arg(i))) << "lost R" << i;
}
