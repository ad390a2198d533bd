#include "StoreTestSupport.h"

#include "framework/ResourceController.h"

#include <QDir>

namespace {
const StoreLayout LongLayout({ 10, 0, 0, 0, 100 });

// Replaces the text at the start of a slot header with another of the same size.
void Patch(QByteArray& file, int offset, const QByteArray& text)
{
    file.replace(offset, text.size(), text);
}

// The status digit of a slot of the first sub-table, after its 42 bytes of description.
int StatusDigitOffset(int slot)
{
    return 1000 + 42 + 1 + slot;
}
}

// Records A (slot 0), B (slots 1 to 4, one value over four slots) and C (slot 5).
class DamagedStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        auto store = OpenStore();
        for (const QString& guid :
            { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") }) {
            auto record = NewRecord(TEST_LONG_STRING, guid);
            record->SetValueStr(4, guid == "B" ? QString(300, u'b') : guid.toLower(), 1);
            ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
        }
        m_aHealthy = FileBytes();
        ASSERT_EQ(m_aHealthy.size(), LongLayout.SlotOffset(40));
    }

    QStringList LoadedGUIDs(int* lastError)
    {
        auto store = OpenStore();
        QStringList guids;
        for (const auto& record : LoadAll(store.get(), lastError))
            guids.append(record->GetGUID());
        return guids;
    }

    QByteArray m_aHealthy;
};

TEST_F(DamagedStoreTest, DamagedFiles_LoadWhatCanBeLoaded)
{
    QByteArray truncated = m_aHealthy.left(LongLayout.SlotOffset(4) + 30);

    QByteArray badHeader = m_aHealthy;
    Patch(badHeader, LongLayout.SlotOffset(1), "[92x");

    QByteArray cycle = m_aHealthy;
    Patch(cycle, LongLayout.SlotOffset(3), "[92:2:2:2]");
    Patch(cycle, LongLayout.StatusOffset(3), "[00002]");

    QByteArray brokenNext = m_aHealthy;
    Patch(brokenNext, LongLayout.SlotOffset(2), "[92:-1:1:1]");

    QByteArray garbledStatus = m_aHealthy;
    Patch(garbledStatus, LongLayout.StatusOffset(0), QByteArray("[\x01\xff", 3));

    QByteArray wrongVersion = m_aHealthy;
    Patch(wrongVersion, 0, "[10:");

    QByteArray badDescription = m_aHealthy;
    Patch(badDescription, 1000, "{0:");

    QByteArray continuationMarkedHead = m_aHealthy;
    Patch(continuationMarkedHead, StatusDigitOffset(4), "1");

    const struct {
        const char* name;
        QByteArray bytes;
        QStringList loaded;
    } cases[] = {
        { "truncated", truncated, { "A" } },
        { "bad slot header", badHeader, { "A", "C" } },
        { "cyclic chain", cycle, { "A", "C" } },
        { "broken chain", brokenNext, { "A", "C" } },
        { "garbled status area", garbledStatus, { "", "B", "C" } },
        { "other version", wrongVersion, { "A", "B", "C" } },
        { "damaged sub-table", badDescription, {} },
        { "continuation marked head", continuationMarkedHead, { "A", "B", "C" } },
    };
    for (const auto& c : cases) {
        WriteFileBytes(c.bytes);
        int error = 0;
        EXPECT_EQ(LoadedGUIDs(&error), c.loaded) << c.name;
        EXPECT_EQ(error, ABrixDB::DBERR_NO_VALID_ENTRY) << c.name;
    }
}

// B's last slot (4) marked head: its header still says place 3 after slot 3. It is no
// record, and B reads, rewrites and deletes through it whole.
TEST_F(DamagedStoreTest, ContinuationMarkedHead_IsNoRecordAndItsChainStaysWhole)
{
    QByteArray file = m_aHealthy;
    Patch(file, StatusDigitOffset(4), "1");
    const auto valueAt = [this](int slot, int* result) {
        auto store = OpenStore();
        auto record = NewRecord(-1, QString());
        record->SetDBSlotIndex(slot);
        *result = store->readFocusableSlot(record.get(), nullptr, nullptr)
            ? 1
            : -store->GetLastDBErrorMsgCode();
        return record->GetFieldString(4, 0);
    };
    int result = 0;

    // A load that deletes what it finds broken keeps B whole.
    WriteFileBytes(file);
    {
        auto store = OpenStore();
        DBTaskItem task;
        task.m_bAllFields = 1;
        QStringList guids;
        for (;;) {
            auto record = NewRecord(-1, QString());
            if (store->readFocusableSlot(record.get(), nullptr, &task)) {
                guids.append(record->GetGUID());
                continue;
            }
            if (store->GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
                break;
            store->deleteFocusableSlot(record.get(), nullptr, nullptr);
        }
        EXPECT_EQ(guids, QStringList({ "A", "B", "C" }));
        EXPECT_EQ(store->GetHeadSlotCount(), 3);
    }
    EXPECT_EQ(valueAt(1, &result), QString(300, u'b'));
    EXPECT_EQ(valueAt(4, &result), QString());
    EXPECT_EQ(result, -ABrixDB::DBERR_EMPTY_READ);

    // Rewriting B before any load keeps to B's own slots, the marked one too (slot 6
    // stays free); neither deleting the marked slot as a record nor writing one over it
    // cuts B.
    WriteFileBytes(file);
    {
        auto store = OpenStore();
        auto b = NewRecord(TEST_LONG_STRING, "B");
        b->SetDBSlotIndex(1);
        b->SetValueStr(4, QString(300, u'n'), 1);
        EXPECT_EQ(store->writeFocusableSlot(b.get(), nullptr, nullptr), 1);
        EXPECT_EQ(FileBytes().mid(StatusDigitOffset(0), 7), "1122110");
    }
    for (const bool write : { false, true }) {
        auto store = OpenStore();
        auto other = NewRecord(TEST_LONG_STRING, "X");
        other->SetDBSlotIndex(4);
        EXPECT_EQ(write ? store->writeFocusableSlot(other.get(), nullptr, nullptr)
                        : store->deleteFocusableSlot(other.get(), nullptr, nullptr),
            0);
    }
    EXPECT_EQ(valueAt(1, &result), QString(300, u'n'));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(LoadedGUIDs(&result), QStringList({ "A", "B", "C" }));

    // Deleting B frees all four of its slots.
    WriteFileBytes(file);
    {
        auto store = OpenStore();
        auto b = NewRecord(TEST_LONG_STRING, "B");
        b->SetDBSlotIndex(1);
        EXPECT_EQ(store->deleteFocusableSlot(b.get(), nullptr, nullptr), 1);
    }
    EXPECT_EQ(FileBytes().mid(StatusDigitOffset(0), 6), "100001");
    EXPECT_EQ(LoadedGUIDs(&result), QStringList({ "A", "C" }));
}

// Sub-tables 0 and 1 full, one record's chain running from one into the other; then the
// id digit of sub-table 1 is damaged. Every record loads, and records written afterwards
// (into a new sub-table) read back, also at the next opening.
TEST_F(DamagedStoreTest, SubTableIdDamaged_EverySubTableLoadsAndNewRecordsReadBack)
{
    QHash<QString, QString> values { { "A", "a" }, { "B", QString(300, u'b') }, { "C", "c" } };
    {
        auto store = OpenStore();
        for (int slot = 6; slot < 80; ++slot) {
            if (slot > 39 && slot < 43)
                continue;
            const QString guid = QStringLiteral("F%1").arg(slot);
            values.insert(guid, slot == 39 ? QString(300, u'l') : guid.toLower());
            auto record = NewRecord(TEST_LONG_STRING, guid);
            record->SetValueStr(4, values.value(guid), 1);
            ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
            ASSERT_EQ(record->GetDBSlotIndex(), slot);
        }
    }
    const QByteArray healthy = FileBytes();
    const int secondDescription = LongLayout.SlotOffset(40);
    ASSERT_EQ(healthy.size(), 2 * secondDescription - 1000);
    ASSERT_TRUE(healthy.mid(secondDescription).startsWith("[1:40:"));

    const auto loaded = [&](ABrixDB* store) {
        QStringList guids;
        int error = 0;
        for (const auto& record : LoadAll(store, &error)) {
            guids.append(record->GetGUID());
            EXPECT_EQ(record->GetFieldString(4, 0), values.value(record->GetGUID()))
                << record->GetGUID().toStdString();
        }
        EXPECT_EQ(error, ABrixDB::DBERR_NO_VALID_ENTRY);
        guids.sort();
        return guids;
    };
    QStringList all = values.keys();
    all.sort();
    const struct {
        const char* name;
        QByteArray id;
    } cases[] = { { "id with a gap before it", "7" }, { "id of the sub-table before", "0" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = healthy;
        Patch(file, secondDescription + 1, c.id);
        WriteFileBytes(file);
        QStringList expected = all;
        {
            auto store = OpenStore();
            EXPECT_EQ(loaded(store.get()), expected);
            for (const QString& guid : { QStringLiteral("D"), QStringLiteral("E") }) {
                values.insert(guid, QString(150, guid.toLower()[0]));
                auto record = NewRecord(TEST_LONG_STRING, guid);
                record->SetValueStr(4, values.value(guid), 1);
                ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
                EXPECT_GE(record->GetDBSlotIndex(), 80);
                expected.append(guid);
            }
            expected.sort();
            EXPECT_EQ(loaded(store.get()), expected);
        }
        auto store = OpenStore();
        EXPECT_EQ(loaded(store.get()), expected);
    }
}

TEST_F(DamagedStoreTest, OtherVersion_HasNoIdAndIsRewrittenOnRegistration)
{
    QByteArray file = m_aHealthy;
    Patch(file, 0, "[10:");
    WriteFileBytes(file);
    auto store = OpenStore();
    EXPECT_EQ(store->openDB(1), ABrixDB::DBERR_VERSION);
    store->closeDB();
    EXPECT_EQ(store->GetDBID(), -1);
    store->SetDBID(2, 1);
    EXPECT_TRUE(FileBytes().startsWith("[11:2:"));
    EXPECT_EQ(LoadAll(store.get(), nullptr).size(), 3u);
}

TEST_F(DamagedStoreTest, CyclicChain_WriteAndDeleteEnd)
{
    QByteArray file = m_aHealthy;
    Patch(file, LongLayout.SlotOffset(3), "[92:2:2:2]");
    Patch(file, LongLayout.StatusOffset(3), "[00002]");
    WriteFileBytes(file);
    auto store = OpenStore();
    auto b = NewRecord(TEST_LONG_STRING, "B");
    b->SetDBSlotIndex(1);
    b->SetValueStr(4, QString(400, u'n'), 1);
    store->writeFocusableSlot(b.get(), nullptr, nullptr);
    EXPECT_EQ(store->deleteFocusableSlot(b.get(), nullptr, nullptr), 1);
    int error = 0;
    QStringList guids;
    for (const auto& record : LoadAll(store.get(), &error))
        guids.append(record->GetGUID());
    EXPECT_EQ(guids, QStringList({ "A", "C" }));
}

TEST_F(DamagedStoreTest, NextSlotIntoAnotherRecordsChain_RecordIsBrokenTheOtherStaysWhole)
{
    // A's head names B's second slot as its next, with its value continuing there.
    QByteArray file = m_aHealthy;
    Patch(file, LongLayout.SlotOffset(0), QByteArray("[92:2:0:-1]\0", 12));
    Patch(file, LongLayout.StatusOffset(0), "[10002]");
    WriteFileBytes(file);
    const auto valueOfB = [this]() {
        auto store = OpenStore();
        auto b = NewRecord(-1, QString());
        b->SetDBSlotIndex(1);
        EXPECT_EQ(store->readFocusableSlot(b.get(), nullptr, nullptr), 1);
        return b->GetFieldString(4, 0);
    };
    int error = 0;
    EXPECT_EQ(LoadedGUIDs(&error), QStringList({ "B", "C" }));
    EXPECT_EQ(valueOfB(), QString(300, u'b'));

    // Rewriting A, shorter or longer, and deleting it never touch B's slots.
    for (int length : { 50, 250, -1 }) {
        WriteFileBytes(file);
        {
            auto store = OpenStore();
            auto a = NewRecord(TEST_LONG_STRING, "A");
            a->SetDBSlotIndex(0);
            a->SetValueStr(4, QString(std::max(length, 0), u'a'), 1);
            EXPECT_EQ(length < 0 ? store->deleteFocusableSlot(a.get(), nullptr, nullptr)
                                 : store->writeFocusableSlot(a.get(), nullptr, nullptr),
                1)
                << length;
        }
        const QStringList expected
            = length < 0 ? QStringList({ "B", "C" }) : QStringList({ "A", "B", "C" });
        EXPECT_EQ(LoadedGUIDs(&error), expected) << length;
        EXPECT_EQ(valueOfB(), QString(300, u'b')) << length;
    }
}

// A head slot whose header says it holds no record (a write cut short) is let go when a
// load reaches it. Its sub-table takes the next record there, even once the search for a
// free slot had moved past it: otherwise the file grows while it has room.
TEST_F(DamagedStoreTest, SlotFoundEmptyByALoad_TakesTheNextRecord)
{
    constexpr int Slots = 40;
    {
        auto store = OpenStore();
        for (int slot = 6; slot < Slots; ++slot) {
            auto record = NewRecord(TEST_LONG_STRING, QStringLiteral("F%1").arg(slot));
            record->SetValueStr(4, QStringLiteral("f"), 1);
            ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
            ASSERT_EQ(record->GetDBSlotIndex(), slot);
        }
    }
    QByteArray file = FileBytes();
    ASSERT_EQ(file.size(), LongLayout.SlotOffset(Slots));
    Patch(file, LongLayout.SlotOffset(0), QByteArray("[92:-1:-1:-1]\0", 14));
    WriteFileBytes(file);
    {
        auto store = OpenStore();
        auto d = NewRecord(TEST_LONG_STRING, "D");
        ASSERT_EQ(store->writeFocusableSlot(d.get(), nullptr, nullptr), 1);
        EXPECT_GE(d->GetDBSlotIndex(), Slots);
        // B, C, the 34 others and D; not A.
        EXPECT_EQ(LoadAll(store.get(), nullptr).size(), 37u);
        const qint64 size = FileBytes().size();
        auto e = NewRecord(TEST_LONG_STRING, "E");
        e->SetValueStr(4, QStringLiteral("e"), 1);
        ASSERT_EQ(store->writeFocusableSlot(e.get(), nullptr, nullptr), 1);
        EXPECT_EQ(e->GetDBSlotIndex(), 0);
        EXPECT_EQ(FileBytes().size(), size);
    }
    auto store = OpenStore();
    auto e = NewRecord(-1, QString());
    e->SetDBSlotIndex(0);
    ASSERT_EQ(store->readFocusableSlot(e.get(), nullptr, nullptr), 1);
    EXPECT_EQ(e->GetGUID(), QStringLiteral("E"));
    EXPECT_EQ(e->GetFieldString(4, 0), QStringLiteral("e"));
}

TEST_F(DamagedStoreTest, SubTableCutShort_TakesNewRecordsWhole)
{
    // A kill while a new sub-table was appended leaves its last slots missing.
    WriteFileBytes(m_aHealthy.left(LongLayout.SlotOffset(7) + 20));
    {
        auto store = OpenStore();
        for (const QString& guid : { QStringLiteral("D"), QStringLiteral("E") }) {
            auto record = NewRecord(TEST_LONG_STRING, guid);
            record->SetValueStr(4, QString(150, u'x'), 1);
            ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
        }
    }
    int error = 0;
    EXPECT_EQ(LoadedGUIDs(&error), QStringList({ "A", "B", "C", "D", "E" }));
    EXPECT_EQ(error, ABrixDB::DBERR_NO_VALID_ENTRY);
}

// A file cut inside a record (a full disk, a copy cut short) loads the records that are
// whole. The writes after that load grow the file over the cut: what is left of the cut
// records must never read back as records, not even at the next opening.
TEST_F(DamagedStoreTest, CutInsideARecord_LaterWritesNeverBringItsRemainsBack)
{
    const struct {
        const char* name;
        int cutAt;
        QStringList whole;
    } cases[] = {
        // B's last part: it would come back three characters short.
        { "inside a value", LongLayout.FieldOffset(4, 4) + 5, { "A" } },
        // C's GUID holds only its marker: it would come back with an empty GUID.
        { "inside a head slot", LongLayout.FieldOffset(5, 0) + 2, { "A", "B" } },
        // The status area of B's third slot: it would end there, 196 of 300 characters.
        { "inside a third slot", LongLayout.StatusOffset(3) + 2, { "A" } },
        { "inside a status field", LongLayout.StatusOffset(5) + 3, { "A", "B" } },
    };
    const QHash<QString, QString> values { { "A", "a" }, { "B", QString(300, u'b') },
        { "D", QString(150, u'd') }, { "E", QString(150, u'e') } };
    // Callers that drop a broken record while they load write in the middle of the load.
    for (const bool dropBroken : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dropBroken ? ", broken ones dropped" : ""));
            WriteFileBytes(m_aHealthy.left(c.cutAt));
            const auto loaded = [&](ABrixDB* store) {
                QStringList guids;
                DBTaskItem task;
                task.m_bAllFields = 1;
                for (;;) {
                    auto record = NewRecord(-1, QString());
                    if (store->readFocusableSlot(record.get(), nullptr, &task)) {
                        guids.append(record->GetGUID());
                        EXPECT_EQ(record->GetFieldString(4, 0).toStdString(),
                            values.value(record->GetGUID()).toStdString())
                            << record->GetGUID().toStdString();
                        continue;
                    }
                    if (store->GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
                        break;
                    if (dropBroken)
                        store->deleteFocusableSlot(record.get(), nullptr, nullptr);
                }
                guids.sort();
                return guids;
            };
            {
                auto store = OpenStore();
                EXPECT_EQ(loaded(store.get()), c.whole);
                for (const QString& guid : { QStringLiteral("D"), QStringLiteral("E") }) {
                    auto record = NewRecord(TEST_LONG_STRING, guid);
                    record->SetValueStr(4, values.value(guid), 1);
                    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
                }
            }
            auto store = OpenStore();
            EXPECT_EQ(loaded(store.get()), c.whole + QStringList({ "D", "E" }));
            // The file holds its sub-table whole again.
            EXPECT_EQ(FileBytes().size(), LongLayout.SlotOffset(40));
        }
    }
}

// Stores the fuzzer found (and damaged ones written for it), each with a table beside it,
// "<input>.expected": "loaded" and the GUIDs a load returns in order, "broken" and the
// number of records it reports broken. Whatever it holds, a store then takes a new
// record, gives up the ones it loaded, and reads the new one back whole.
TEST_F(StoreTest, FuzzFindings_LoadToTheirExpectedOutcomeAndTakeNewRecords)
{
    const QDir findings(QStringLiteral(LUMVIO_TEST_DATA "/database/fuzz"));
    QStringList inputs = findings.entryList(QDir::Files);
    inputs.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".expected")); });
    ASSERT_FALSE(inputs.isEmpty()) << findings.path().toStdString();
    for (const QString& name : std::as_const(inputs)) {
        SCOPED_TRACE(name.toStdString());
        QFile input(findings.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        QFile table(findings.filePath(name + QStringLiteral(".expected")));
        ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text)) << "no table beside it";
        QStringList expectedLoaded;
        int expectedBroken = -1;
        for (const QString& line : QString::fromUtf8(table.readAll()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("loaded")))
                expectedLoaded = line.mid(6).split(u' ', Qt::SkipEmptyParts);
            else if (line.startsWith(QStringLiteral("broken ")))
                expectedBroken = line.mid(7).toInt();
        }
        WriteFileBytes(input.readAll());
        QFile::remove(PathOf() + QStringLiteral("-journal"));

        auto store = OpenStore(QStringLiteral("Store"), 1);
        store->GetDBID();
        std::vector<std::unique_ptr<Focusable>> records;
        int broken = 0;
        DBTaskItem everything;
        everything.m_bAllFields = 1;
        for (;;) {
            auto record = std::make_unique<Focusable>(-1, nullptr);
            if (store->readFocusableSlot(record.get(), nullptr, &everything)) {
                records.push_back(std::move(record));
                continue;
            }
            if (store->GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
                break;
            ++broken;
        }
        EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_NO_VALID_ENTRY);
        QStringList loaded;
        for (const auto& record : records)
            loaded.append(record->GetGUID());
        EXPECT_EQ(loaded.join(u' ').toStdString(), expectedLoaded.join(u' ').toStdString());
        EXPECT_EQ(broken, expectedBroken);

        auto post = NewRecord(RELATION_RSSPOST, "R51_G99");
        const QString description(700, QChar(0x4E2D));
        post->SetValueStr(POST_DESC, description, 1);
        ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
        for (auto& record : records)
            EXPECT_EQ(store->deleteFocusableSlot(record.get(), nullptr, nullptr), 1);
        store.reset();
        auto reopened = OpenStore(QStringLiteral("Store"), 1);
        const auto after = LoadAll(reopened.get(), nullptr);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back()->GetGUID(), "R51_G99");
        EXPECT_EQ(after.back()->GetFieldString(POST_DESC, 0), description);
        EXPECT_EQ(after.size(), 1u) << "only the new record is left whole";
    }
}

TEST_F(StoreTest, SeedStore_LoadsItsPostsAndActivity)
{
    QFile input(QStringLiteral(LUMVIO_TEST_DATA "/database/posts.kdb"));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    WriteFileBytes(input.readAll());
    auto store = OpenStore(QStringLiteral("Store"), 1);
    EXPECT_EQ(store->GetDBID(), 3);
    const auto records = LoadAll(store.get(), nullptr);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->GetFieldString(POST_TITLE, 0), QStringLiteral("Title \u00e9 0"));
    EXPECT_EQ(records[1]->GetFieldString(POST_DESC, 0), QString(120, u'd'));
    EXPECT_EQ(records[2]->GetFocusableRelation(), RELATION_ATOMPOST);
    EXPECT_EQ(records[3]->GetFieldLong(ACTIVITY_TOTALSIZE), 1234567L);
}

TEST_F(StoreTest, NarrowStringField_TakesASubTableWideEnough)
{
    auto store = OpenStore();
    auto ascii = NewRecord(TEST_NARROW_STRING, "a");
    ascii->SetValueStr(2, "abc", 1);
    ASSERT_EQ(store->writeFocusableSlot(ascii.get(), nullptr, nullptr), 1);

    const QString wide = QString(QChar(0x4E2D)) + "x" + QChar(0x6587);
    auto cjk = NewRecord(TEST_NARROW_STRING, "c");
    cjk->SetValueStr(2, wide, 1);
    ASSERT_EQ(store->writeFocusableSlot(cjk.get(), nullptr, nullptr), 1);
    EXPECT_EQ(cjk->GetDBSlotIndex(), 40);
    EXPECT_TRUE(FileBytes().contains("[10,7,6]"));

    // A record whose head lies in the narrow sub-table continues in a wide one.
    ascii->SetValueStr(2, wide, 1);
    ASSERT_EQ(store->writeFocusableSlot(ascii.get(), nullptr, nullptr), 1);
    for (int slot : { 0, 40 }) {
        auto back = NewRecord(-1, QString());
        back->SetDBSlotIndex(slot);
        ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 1);
        EXPECT_EQ(back->GetFieldString(2, 0), wide) << slot;
    }
}

// Sub-tables of one layout read on opening share what is read of it, the narrow fields
// included: a value that does not fit the narrow field still takes a wide sub-table.
TEST_F(StoreTest, NarrowStringField_AfterReopening_EverySubTableOfTheLayoutStaysNarrow)
{
    int lastSlot = -1;
    {
        auto store = OpenStore();
        // Narrow sub-tables until a second one is begun and left with free slots.
        for (int i = 0; lastSlot < 40; ++i) {
            auto ascii = NewRecord(TEST_NARROW_STRING, QStringLiteral("a%1").arg(i));
            ascii->SetValueStr(2, "abc", 1);
            ASSERT_EQ(store->writeFocusableSlot(ascii.get(), nullptr, nullptr), 1);
            lastSlot = ascii->GetDBSlotIndex();
        }
    }
    auto store = OpenStore();
    const QString wide = QString(QChar(0x4E2D)) + "x" + QChar(0x6587);
    auto cjk = NewRecord(TEST_NARROW_STRING, "c");
    cjk->SetValueStr(2, wide, 1);
    ASSERT_EQ(store->writeFocusableSlot(cjk.get(), nullptr, nullptr), 1);
    EXPECT_GT(cjk->GetDBSlotIndex() / 40, lastSlot / 40);
    auto back = NewRecord(-1, QString());
    back->SetDBSlotIndex(cjk->GetDBSlotIndex());
    ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 1);
    EXPECT_EQ(back->GetFieldString(2, 0), wide);
}

TEST_F(StoreTest, KindGainedAField_RecordMovesToSubTableOfTheNewLayout)
{
    auto store = OpenStore();
    auto record = NewRecord(TEST_GROWING, "g");
    record->SetValueStr(2, "kept", 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
    ASSERT_EQ(record->GetDBSlotIndex(), 0);
    GlobalRelationsCtrl::GetGlobalRelationsCtrl()
        ->GetRelation(TEST_GROWING)
        ->AddFieldString(3, 10, 0, QString(), QString(), 0);

    // A record with only some values in memory cannot leave its sub-table.
    auto partial = NewRecord(TEST_GROWING, "g");
    partial->SetDBSlotIndex(0);
    partial->SetValueStr(3, "new", 1);
    EXPECT_EQ(store->writeFocusableSlot(partial.get(), nullptr, nullptr), 0);
    EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_WRITE);

    record->SetFullyLoaded(1);
    record->SetValueStr(3, "new", 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
    EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_NONE);
    EXPECT_EQ(record->GetDBSlotIndex(), 40);
    const auto records = LoadAll(store.get(), nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->GetFieldString(2, 0), "kept");
    EXPECT_EQ(records[0]->GetFieldString(3, 0), "new");
}

TEST_F(StoreTest, RegisterDBCtrl_NextIdPassesEveryIdInUse)
{
    auto* existing = new ABrixDB(m_dir.path(), "Existing", 10, 0);
    existing->SetDBID(7, 1);
    auto* fresh = new ABrixDB(m_dir.path(), "Fresh", 10, 0);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(existing, nullptr), 1);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(fresh, nullptr), 1);
    EXPECT_EQ(fresh->GetDBID(), 8);
    EXPECT_EQ(GlobalResourceCtrl::GetLastDBID(), 9);
    EXPECT_EQ(ABrixDB(m_dir.path(), "Fresh", 10, 0).GetDBID(), 8);
    EXPECT_EQ(GlobalResourceCtrl::GetDBCtrl(8), fresh);
    m_pRegistry->ClearDBRegisteries();
}
