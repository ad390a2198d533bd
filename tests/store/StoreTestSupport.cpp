/*
 * Prepares the surroundings the store tests share and gives them helpers for files, records and
 * byte offsets. The value pools are set up once for the whole run, while each test gets its own
 * registries, record kinds and folder. Kinds are registered in SetUp before a test opens a store.
 * StoreLayout repeats the file's arithmetic independently of the store, so a change of format has
 * to be made here too.
 */
#include "StoreTestSupport.h"

#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"

#include <numeric>

namespace {
// The value pools live for the whole run, as they do while the base library is loaded.
class ValuePools : public ::testing::Environment {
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
        // Released in the exact reverse of the order above, with the Item pool last.
        LongItem::ReleaseLongItemCache();
        BoolItem::ReleaseBoolItemCache();
        IntItem::ReleaseIntItemCache();
        DateItem::ReleaseDateItemCache();
        DoubleItem::ReleaseDoubleItemCache();
        Item::ReleaseItemCache();
    }
};

// Runs during static initialization, so the pools are registered before the tests start.
// GoogleTest takes ownership of the object, which must not be deleted here.
[[maybe_unused]] auto* const g_pPools = ::testing::AddGlobalTestEnvironment(new ValuePools);

const QString NoName;
}

// Registers the kind while it is still empty; the caller adds the fields through the returned
// pointer. The relation registry must exist already.
Relation* StoreTest::AddRelation(int relation)
{
    auto* p = new Relation;
    p->m_iRelationID = relation;
    GlobalRelationsCtrl::GetGlobalRelationsCtrl()->AddRelation(p, 1);
    return p;
}

void StoreTest::SetUp()
{
    // If this fails, GoogleTest skips the test body but still runs TearDown, which copes with both
    // members being null.
    ASSERT_TRUE(m_dir.isValid());
    m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    m_pRelations = std::make_unique<GlobalRelationsCtrl>();
    // AddRelation goes through the global accessor, so the kinds would land elsewhere if the new
    // object had not become the global one.
    ASSERT_EQ(GlobalRelationsCtrl::GetGlobalRelationsCtrl(), m_pRelations.get());

    Relation* p = AddRelation(TEST_THREE_FIELDS);
    p->AddFieldString(0, 10, 0, NoName, NoName, 0);
    p->AddFieldInt(1, 0, 0, NoName);
    p->AddFieldString(2, 5, 0, NoName, NoName, 0);

    p = AddRelation(TEST_NARROW_INT);
    p->AddFieldString(0, 10, 0, NoName, NoName, 0);
    p->AddFieldInt(1, 3, 0, NoName);

    p = AddRelation(TEST_LONG_STRING);
    p->AddFieldString(0, 10, 0, NoName, NoName, 0);
    // Positions 1 to 3 are left undefined, so this kind has a gap in its field numbers.
    p->AddFieldString(4, 100, 0, NoName, NoName, 0);

    p = AddRelation(TEST_NARROW_STRING);
    p->AddFieldString(0, 10, 0, NoName, NoName, 0);
    p->AddFieldInt(1, 7, 0, NoName);
    p->AddFieldString(2, 5, 0, NoName, NoName, 0);

    p = AddRelation(TEST_WIDE_A);
    p->AddFieldString(0, 10, 0, NoName, NoName, 0);
    // Field 0 is the GUID, so the count includes it and the last int is number 449.
    for (int i = 1; i < WideFieldCountA; ++i)
        p->AddFieldInt(i, 1, 0, NoName);
    p = AddRelation(TEST_WIDE_B);
    p->AddFieldString(0, 10, 0, NoName, NoName, 0);
    for (int i = 1; i < WideFieldCountB; ++i)
        p->AddFieldInt(i, 1, 0, NoName);

    p = AddRelation(TEST_GROWING);
    p->AddFieldString(0, 10, 0, NoName, NoName, 0);
    p->AddFieldInt(1, 7, 0, NoName);
    p->AddFieldString(2, 20, 0, NoName, NoName, 0);
}

void StoreTest::TearDown()
{
    m_pRelations.reset();
    // The fixture deletes the registry it got in SetUp, so a test must not delete it or keep using
    // it.
    delete m_pRegistry;
}

std::unique_ptr<ABrixDB> StoreTest::OpenStore(const QString& name, int adaptive)
{
    return std::make_unique<ABrixDB>(m_dir.path(), name, 10, adaptive);
}

QString StoreTest::PathOf(const QString& name) const
{
    return m_dir.filePath(name + QStringLiteral(".kdb"));
}

QByteArray StoreTest::FileBytes(const QString& name) const
{
    // Opens the file separately from any store, so it shows only what the store has already passed
    // on to the file. A file that can't be opened gives the same empty result as an empty one.
    QFile file(PathOf(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void StoreTest::WriteFileBytes(const QByteArray& bytes, const QString& name) const
{
    QFile file(PathOf(name));
    // A failed assertion leaves only this helper; the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::unique_ptr<Focusable> StoreTest::NewRecord(int relation, const QString& guid)
{
    auto record = std::make_unique<Focusable>(relation, nullptr);
    record->SetGUID(guid);
    return record;
}

std::vector<std::unique_ptr<Focusable>> StoreTest::LoadAll(ABrixDB* store, int* lastError)
{
    std::vector<std::unique_ptr<Focusable>> records;
    DBTaskItem task;
    task.m_bAllFields = 1;
    for (;;) {
        // The record is new on each pass and names no slot, so the place in the walk is not kept
        // in it.
        auto record = std::make_unique<Focusable>(-1, nullptr);
        if (!store->readFocusableSlot(record.get(), nullptr, &task)) {
            if (store->GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
                break;
            // A broken record is dropped; the load goes on after its slot.
            continue;
        }
        records.push_back(std::move(record));
    }
    if (lastError)
        *lastError = store->GetLastDBErrorMsgCode();
    return records;
}

StoreLayout::StoreLayout(QList<int> widths)
    : m_aWidths(std::move(widths))
{
    const int fields = static_cast<int>(m_aWidths.size());
    // Widths 10, 0 and 5 give 15 + 3 + 28 = 46 bytes a slot, and a first slot at 1000 + 40 + 18 +
    // 45 = 1103.
    m_iSlotSize = std::accumulate(m_aWidths.begin(), m_aWidths.end(), 0) + fields + 28;
    m_iFirstSlot = 1000 + 40 + fields * 6 + 45;
}

int StoreLayout::FieldOffset(int position, int field) const
{
    // Skips 25 bytes, one byte for each field and two more. With widths 10, 0 and 5, field 2 of
    // the first slot is at 1103 + 30 + 10 = 1143.
    int offset = SlotOffset(position) + 25 + static_cast<int>(m_aWidths.size()) + 2;
    for (int i = 0; i < field; ++i)
        offset += m_aWidths[i];
    return offset;
}
