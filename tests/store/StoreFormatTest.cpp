/*
 * Checks the store's file format byte by byte: tests write records through a store, compare the
 * raw file with bytes built by hand, and in several cases read the records back. The expected
 * bytes show a 1000-byte header followed by sub-tables, where a sub-table is a description, a map
 * with one digit per slot, the field widths and then 40 slots of equal size. Offsets come from
 * StoreLayout, which is built from the same field widths that the sub-table should record. A
 * change to the format therefore has to be matched both in the literals here and in that layout.
 * The task list of fields to read or write and the error texts are tested on their own.
 */
#include "StoreTestSupport.h"

#include "database/DBTaskItem.h"

namespace {
// Fills up to size with zero bytes, the way the file pads its text. The size must not be below the
// text's length, because resize would then cut the text.
QByteArray Padded(const QByteArray& text, int size)
{
    QByteArray bytes = text;
    bytes.resize(size, '\0');
    return bytes;
}

// A free slot has -1 in all four numbers of its head, zeros after it, and a newline as its last
// byte. Whole slots are compared with this, so old field bytes left in a freed slot make a test
// fail.
QByteArray FreeSlot(int slotSize)
{
    QByteArray slot = Padded("[-1:-1:-1:-1]", slotSize);
    slot[slotSize - 1] = '\n';
    return slot;
}
}

TEST_F(StoreTest, NewStore_IsTheHeaderAloneWithoutId)
{
    auto store = OpenStore();
    EXPECT_EQ(store->GetDBID(), -1);

    // The version, then the id, which is -1 until one is set. The newline at byte 999 closes the
    // header, so the first sub-table starts at 1000.
    QByteArray expected = Padded("[11:-1:]", 1000);
    expected[999] = '\n';
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(StoreTest, SetDBID_WrittenAtOnce_SecondStoreReadsIt)
{
    OpenStore()->SetDBID(5, 1);
    // The eighth byte matters: "[11:-1:]" is one character longer than "[11:5:]", so the zero
    // proves that the old closing bracket was overwritten.
    EXPECT_TRUE(FileBytes().startsWith(QByteArray("[11:5:]\0", 8)));
    EXPECT_EQ(OpenStore()->GetDBID(), 5);
}

// A separator is added only when the folder has none at its end, and an empty folder gives a bare
// file name rather than one at the root.
TEST_F(StoreTest, FileName_FollowsTheFolderSeparator)
{
    EXPECT_EQ(ABrixDB("/data", "Activities", 10, 0).GetDBPath(), "/data/Activities.kdb");
    EXPECT_EQ(ABrixDB("/data/", "Activities", 10, 0).GetDBPath(), "/data/Activities.kdb");
    EXPECT_EQ(ABrixDB("", "Activities", 10, 0).GetDBPath(), "Activities.kdb");
}

TEST_F(StoreTest, FirstRecord_MakesSubTableWithItsDescriptionAndFreeSlots)
{
    auto store = OpenStore();
    auto record = NewRecord(TEST_THREE_FIELDS, "abc");
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
    EXPECT_EQ(record->GetDBSlotIndex(), 0);

    const QByteArray file = FileBytes();
    const StoreLayout layout({ 10, 0, 5 });
    // A slot is 25 bytes of head, 5 of status (two brackets, a leading digit and one digit per
    // field), 15 of fields (10 + 0 + 5) and a newline: 46.
    ASSERT_EQ(layout.m_iSlotSize, 46);
    // The 103 bytes before the first slot are 42 of description, 42 of slot map and 19 of field
    // widths.
    ASSERT_EQ(layout.m_iFirstSlot, 1000 + 103);
    ASSERT_EQ(file.size(), 1000 + 103 + 40 * 46);

    // The numbers are the sub-table's index, its slot count, the slot size, the number of fields
    // and the relation. In the map that follows, 1 marks the slot where a record starts and 0 a
    // free slot.
    QByteArray description = Padded("[0:40:46:3:90]", 42);
    description += "[1" + QByteArray(39, '0') + "]";
    QByteArray lengths = Padded("[10,0,5]", 19);
    lengths[18] = '\n';
    description += lengths;
    EXPECT_EQ(file.mid(1000, 103), description);

    // The head holds the relation, the next slot of the record, this slot's place in its chain and
    // the previous slot, with -1 for no neighbour. Two blanks before "abc" mark plain text and
    // count against the field's width of 10.
    QByteArray head
        = Padded("[90:-1:0:-1]", 25) + "[100]" + Padded("  abc", 10) + QByteArray(5, '\0');
    head += '\n';
    EXPECT_EQ(file.mid(layout.SlotOffset(0), 46), head);
    for (int i = 1; i < 40; ++i)
        EXPECT_EQ(file.mid(layout.SlotOffset(i), 46), FreeSlot(46)) << i;
}

// A long batch makes its sub-tables where the bytes wait for the file, first after those
// already waiting there, then, past the room for them, in a place of their own: every one
// holds the same bytes as the first record's sub-table, and the records in slot order.
TEST_F(StoreTest, LongBatch_EverySubTableAndSlotHasItsBytes)
{
    auto store = OpenStore();
    // 1390 records fill 34 sub-tables and put 30 records into a 35th. At 1943 bytes each that
    // makes 68005 bytes, just above the 64 KiB that the assertion further down demands; fewer
    // records could miss the case this test is for.
    constexpr int Records = 1390;
    // The list passed to the store holds bare pointers, so this vector has to keep the records
    // alive until the batch is written.
    std::vector<std::unique_ptr<Focusable>> owned;
    QList<Focusable*> records;
    for (int i = 0; i < Records; ++i) {
        owned.push_back(NewRecord(TEST_THREE_FIELDS, QStringLiteral("g%1").arg(i)));
        records.append(owned.back().get());
    }
    ASSERT_EQ(store->writeFocusablesSlot(&records, nullptr, nullptr), 1);
    store.reset();

    constexpr int Tables = (Records + 39) / 40;
    QByteArray expected;
    for (int table = 0; table < Tables; ++table) {
        const int used = std::min(40, Records - table * 40);
        expected += Padded(QByteArray("[") + QByteArray::number(table) + ":40:46:3:90]", 42);
        expected += "[" + QByteArray(used, '1') + QByteArray(40 - used, '0') + "]";
        expected += Padded("[10,0,5]", 18) + '\n';
        for (int i = 0; i < 40; ++i) {
            if (i >= used) {
                expected += FreeSlot(46);
                continue;
            }
            const QByteArray guid = "  g" + QByteArray::number(table * 40 + i);
            // Padding the GUID to 15 bytes covers field 0 and the empty field 2 together (10 + 5),
            // as field 1 has no width.
            expected += Padded("[90:-1:0:-1]", 25) + "[100]" + Padded(guid, 15) + '\n';
        }
    }
    ASSERT_GT(expected.size(), 64 * 1024);
    const QByteArray file = FileBytes();
    ASSERT_EQ(file.size(), 1000 + expected.size());
    for (int table = 0; table < Tables; ++table) {
        // Comparing one sub-table at a time makes a failure name the sub-table instead of printing
        // the whole file.
        const int size = 103 + 40 * 46;
        EXPECT_EQ(file.mid(1000 + table * size, size), expected.mid(table * size, size)) << table;
    }
}

TEST_F(StoreTest, StringField_MarkerAndCharacterBytes)
{
    // Two blanks mark a part of plain characters, and 21 3A marks one with encoded characters.
    // U+007F is expected as the two bytes C1 BF, where standard UTF-8 has the single byte 7F, so a
    // stock encoder would not give these bytes. Explicit lengths keep the embedded zeros, and the
    // literals are split where a following letter such as "a" or "e" would be taken as part of the
    // hex escape.
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        { "abc", QByteArray("  abc\0\0\0\0\0", 10) },
        { QString(QChar(0x00E9)), QByteArray("\x21\x3A\xC3\xA9\0\0\0\0\0\0", 10) },
        { QString(QChar(0x007F)), QByteArray("\x21\x3A\xC1\xBF\0\0\0\0\0\0", 10) },
        // A part with one wide character marks every character of the part.
        { QString("a") + QChar(0x20AC),
            QByteArray("\x21\x3A"
                       "a\xE2\x82\xAC\0\0\0\0",
                10) },
        // Plain characters taken four at a time, up to one that takes two bytes.
        { QString("abcd") + QChar(0x007F) + "e",
            QByteArray("\x21\x3A"
                       "abcd\xC1\xBF"
                       "e\0",
                10) },
    };
    const StoreLayout layout({ 10, 0, 5 });
    for (const auto& c : cases) {
        auto store = OpenStore(QStringLiteral("Strings"));
        auto record = NewRecord(TEST_THREE_FIELDS, c.text);
        ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
        store.reset();
        EXPECT_EQ(FileBytes(QStringLiteral("Strings")).mid(layout.FieldOffset(0, 0), 10), c.bytes)
            << c.text.toStdString();

        // Reading through a newly opened store shows that the text comes from the file. The record
        // starts without a relation and is found by its slot index alone.
        store = OpenStore(QStringLiteral("Strings"));
        auto back = NewRecord(-1, QString());
        back->SetDBSlotIndex(0);
        ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 1);
        EXPECT_EQ(back->GetGUID(), c.text);
        // Removes the file so that the next case again gets slot 0 of a new store, which the fixed
        // offsets rely on.
        store->deleteDB();
    }
}

// Integer fields carry no marker, so all 3 bytes hold digits: 12345 is split into "123" and "45".
// In the status, the leading digit is 1 for the record's first slot and 0 for a continuation; a
// field's digit is 2 when its value goes on in the next slot and 1 where a continued value ends.
TEST_F(StoreTest, IntLongerThanItsWidth_ChainsOverTwoSlots)
{
    auto store = OpenStore();
    auto record = NewRecord(TEST_NARROW_INT, "g");
    record->SetValueInt(1, 12345, 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);

    const QByteArray file = FileBytes();
    const StoreLayout layout({ 10, 3 });
    QByteArray head = Padded("[91:1:0:-1]", 25) + "[12]" + Padded("  g", 10) + "123";
    head += '\n';
    // A string field written again in a continuation slot keeps its marker, empty.
    QByteArray next = Padded("[91:-1:1:0]", 25) + "[01]" + Padded("  ", 10) + QByteArray("45\0", 3);
    next += '\n';
    EXPECT_EQ(file.mid(layout.SlotOffset(0), layout.m_iSlotSize), head);
    EXPECT_EQ(file.mid(layout.SlotOffset(1), layout.m_iSlotSize), next);
    // In the slot map, 2 marks a continuation slot, so a record's start can be told from its later
    // parts.
    EXPECT_EQ(file.mid(1000 + 42, 4), QByteArray("[120"));

    auto back = NewRecord(-1, QString());
    back->SetDBSlotIndex(0);
    ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 1);
    EXPECT_EQ(back->GetFieldInt(1), 12345);
}

TEST_F(StoreTest, LongString_TakesFourSlots_ShorterRewriteEmptiesThenFreesThem)
{
    auto store = OpenStore();
    const StoreLayout layout({ 10, 0, 0, 0, 100 });
    auto record = NewRecord(TEST_LONG_STRING, "g");
    record->SetValueStr(4, QString(300, u'x'), 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);

    QByteArray file = FileBytes();
    // The marker takes 2 of the field's 100 bytes in each slot, so 300 characters split into 98 +
    // 98 + 98 + 6.
    const int parts[] = { 98, 98, 98, 6 };
    for (int i = 0; i < 4; ++i) {
        const QByteArray field = file.mid(layout.FieldOffset(i, 4), 100);
        EXPECT_EQ(field, Padded("  " + QByteArray(parts[i], 'x'), 100)) << i;
        const QByteArray status = file.mid(layout.StatusOffset(i), 7);
        EXPECT_EQ(status, QByteArray(i == 0 ? "[1" : "[0") + (i < 3 ? "0002]" : "0001]")) << i;
    }
    EXPECT_EQ(file.mid(1000 + 42, 6), QByteArray("[12220"));

    // The first shorter rewrite fits the head but leaves the three other slots linked, with all
    // status digits 0 and only the marker in the field.
    record->SetValueStr(4, QString(50, u'y'), 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
    file = FileBytes();
    EXPECT_EQ(file.mid(layout.StatusOffset(0), 7), QByteArray("[10001]"));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(file.mid(layout.StatusOffset(i), 7), QByteArray("[00000]")) << i;
        EXPECT_EQ(file.mid(layout.FieldOffset(i, 4), 100), Padded("  ", 100)) << i;
    }
    // The emptied slots stay in the chain, and a read stops at the head.
    EXPECT_EQ(file.mid(1000 + 42, 6), QByteArray("[12220"));
    auto back = NewRecord(-1, QString());
    back->SetDBSlotIndex(0);
    ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 1);
    EXPECT_EQ(back->GetFieldString(4, 0), QString(50, u'y'));

    // The next write gives the emptied slots back: their map digits return to 0, the head's next
    // slot becomes -1, and their bytes equal those of slots never used.
    record->SetValueStr(4, QString(50, u'z'), 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
    file = FileBytes();
    EXPECT_EQ(file.mid(1000 + 42, 6), QByteArray("[10000"));
    EXPECT_TRUE(file.mid(layout.SlotOffset(0), 25).startsWith("[92:-1:0:-1]"));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(file.mid(layout.SlotOffset(i), layout.m_iSlotSize), FreeSlot(layout.m_iSlotSize))
            << i;
}

TEST_F(StoreTest, Header_StatisticsOfTwoKindsReadBack)
{
    // Each group is a relation, its record count, an empty item and the average length of each
    // field. Sums are rebuilt as average times count: relation 4 with 2 records and averages 10
    // and 0 gives 20 and 0.
    QByteArray header = Padded("[11:3:4;2;;10;0:11;1;;5]", 1000);
    header[999] = '\n';
    WriteFileBytes(header);
    auto store = OpenStore();
    EXPECT_EQ(store->GetDBID(), 3);
    EXPECT_EQ(store->GetLengthSums(4), (QList<int> { 20, 0 }));
    EXPECT_EQ(store->GetRecordCount(4), 2);
    EXPECT_EQ(store->GetLengthSums(11), QList<int> { 5 });
}

TEST_F(StoreTest, Header_TooLongForItsField_DropsStatisticsButKeepsVersionAndId)
{
    {
        auto store = OpenStore();
        store->SetDBID(7, 1);
        // The statistics of both relations together do not fit the 1000 bytes. What stays on disk
        // is a well-formed header with those of the first relation only, so the second reads back
        // as empty.
        for (int relation : { TEST_WIDE_A, TEST_WIDE_B }) {
            auto record = NewRecord(relation, "g");
            record->SetValueInt(1, 1, 1);
            ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
        }
    }
    const QByteArray file = FileBytes();
    EXPECT_TRUE(file.startsWith("[11:7:94;1;"));
    EXPECT_EQ(file[999], '\n');
    auto store = OpenStore();
    EXPECT_EQ(store->GetDBID(), 7);
    EXPECT_EQ(store->GetLengthSums(TEST_WIDE_A).size(), WideFieldCountA);
    EXPECT_TRUE(store->GetLengthSums(TEST_WIDE_B).isEmpty());
}

TEST_F(StoreTest, AdaptiveWidths_FollowTheAverageLengths)
{
    auto store = OpenStore(QStringLiteral("Posts"), 1);
    auto post = NewRecord(RELATION_RSSPOST, "R51_G1");
    post->SetValueStr(POST_TITLE, QString(23, u't'), 1);
    post->SetValueStr(POST_DESC, QString(), 1);
    post->SetValueStr(POST_AUTHORS, QString(), 1);
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);

    const QByteArray file = FileBytes(QStringLiteral("Posts"));
    // Skips the header, the 42 bytes of description and the 42 of slot map, a bracket on either
    // side of 40 digits.
    const int lengthsAt = 1000 + 42 + 42;
    const QByteArray lengths = file.mid(lengthsAt, file.indexOf(']', lengthsAt) - lengthsAt + 1);
    // GUID 6 characters -> 10; title 23 -> 30; empty fields of declared size above 7 -> 7;
    // the authors' declared 5 stays.
    EXPECT_EQ(lengths, "[10,7,7,7,30,5,5,7,7,7,7,7,7,7,7,7,7]");
}

// Sub-tables of one layout in a row share what is read of it: a layout that changes and
// changes back is still read as each sub-table's own, and a record added after reopening
// lands beside the others.
TEST_F(StoreTest, SubTablesOfAlternatingLayouts_ReadBackWhole)
{
    const struct {
        int m_iRelation;
        int m_nCount;
    } runs[] = { { TEST_THREE_FIELDS, 80 }, { TEST_NARROW_INT, 80 }, { TEST_THREE_FIELDS, 60 } };
    // The number goes into both the GUID and one field, so a record read with the wrong layout
    // shows up as a mismatch. Numbers stay at three digits or fewer, which fits the 3-byte integer
    // as well as the 5-byte string field after its marker, so no record needs a second slot.
    const auto write = [](ABrixDB* store, int relation, int n) {
        auto record = NewRecord(relation, QStringLiteral("g%1").arg(n));
        if (relation == TEST_NARROW_INT)
            record->SetValueInt(1, n, 1);
        else
            record->SetValueStr(2, QString::number(n), 1);
        return store->writeFocusableSlot(record.get(), nullptr, nullptr);
    };
    int n = 0;
    {
        auto store = OpenStore();
        for (const auto& run : runs) {
            for (int i = 0; i < run.m_nCount; ++i)
                ASSERT_EQ(write(store.get(), run.m_iRelation, n++), 1);
        }
    }
    auto store = OpenStore();
    // The last run of 60 fills one sub-table and half of another, so this record, number 220,
    // finds a free slot there.
    ASSERT_EQ(write(store.get(), TEST_THREE_FIELDS, n++), 1);
    int lastError = 0;
    const auto records = LoadAll(store.get(), &lastError);
    ASSERT_EQ(int(records.size()), n);
    for (const auto& record : records) {
        // The number from the GUID tells which run wrote the record: 80 to 159 came from the
        // integer run, so the check does not depend on the order of loading.
        const int number = record->GetGUID().mid(1).toInt();
        const bool narrow = number >= 80 && number < 160;
        SCOPED_TRACE(number);
        EXPECT_EQ(record->GetFocusableRelation(), narrow ? TEST_NARROW_INT : TEST_THREE_FIELDS);
        EXPECT_EQ(record->GetFieldString(narrow ? 1 : 2, 0), QString::number(number));
    }
}

TEST_F(StoreTest, TaskList_DefineGetAndUndefine)
{
    DBTaskItem task;
    EXPECT_EQ(task.IsDefinedTasksEmpty(), 1);
    // Defining position 2 first makes the list grow, and the gap before it reads as skip.
    // Positions past the end read as stop.
    task.DefineFieldTaskType(2, DBTaskItem::TASK_WRITE);
    task.DefineFieldTaskType(3, DBTaskItem::TASK_READ);
    task.DefineFieldTaskType(1, DBTaskItem::TASK_READ);
    EXPECT_EQ(task.GetFieldTaskType(0), DBTaskItem::TASK_SKIP);
    EXPECT_EQ(task.GetFieldTaskType(1), DBTaskItem::TASK_READ);
    EXPECT_EQ(task.GetFieldTaskType(9), DBTaskItem::TASK_STOP);
    EXPECT_EQ(task.GetReadPositions(), QList<int>({ 1, 3 }));

    DBTaskItem copy(&task);
    // Undefining removes the entry and moves later ones down: the read at 3 is now at 2, and 3
    // lies past the end. The original list keeps its own entries.
    EXPECT_EQ(copy.UnDefineFieldTask(2), 1);
    EXPECT_EQ(copy.GetFieldTaskType(2), DBTaskItem::TASK_READ);
    EXPECT_EQ(copy.GetFieldTaskType(3), DBTaskItem::TASK_STOP);
    EXPECT_EQ(copy.UnDefineFieldTask(7), 0);
    EXPECT_EQ(task.GetFieldTaskType(3), DBTaskItem::TASK_READ);
    // The read positions follow every change of the list, up to its first stop.
    EXPECT_EQ(copy.GetReadPositions(), QList<int>({ 1, 2 }));
    task.DefineFieldTaskType(1, DBTaskItem::TASK_STOP);
    EXPECT_TRUE(task.GetReadPositions().isEmpty());
    task.DefineFieldTaskType(1, DBTaskItem::TASK_WRITE);
    EXPECT_EQ(task.GetReadPositions(), QList<int>({ 3 }));
    // Reads behind a stop do not count until the stop goes; a read that leaves or comes
    // keeps the others in rising order.
    task.DefineFieldTaskType(2, DBTaskItem::TASK_STOP);
    task.DefineFieldTaskType(5, DBTaskItem::TASK_READ);
    EXPECT_TRUE(task.GetReadPositions().isEmpty());
    task.DefineFieldTaskType(2, DBTaskItem::TASK_SKIP);
    EXPECT_EQ(task.GetReadPositions(), QList<int>({ 3, 5 }));
    task.DefineFieldTaskType(3, DBTaskItem::TASK_WRITE);
    task.DefineFieldTaskType(0, DBTaskItem::TASK_READ);
    task.DefineFieldTaskType(4, DBTaskItem::TASK_READ);
    // Defining the same read twice must not list its position twice.
    task.DefineFieldTaskType(4, DBTaskItem::TASK_READ);
    EXPECT_EQ(task.GetReadPositions(), QList<int>({ 0, 4, 5 }));
}

TEST_F(StoreTest, ErrorTexts)
{
    auto store = OpenStore();
    EXPECT_EQ(store->GetLastDBErrorMsg(), QString());
    auto record = NewRecord(TEST_THREE_FIELDS, "a");
    // No sub-table exists yet, so slot 77 cannot be found; the read returns 0 and sets both the
    // code and its text.
    record->SetDBSlotIndex(77);
    EXPECT_EQ(store->readFocusableSlot(record.get(), nullptr, nullptr), 0);
    EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_NO_VALID_ENTRY);
    EXPECT_EQ(store->GetLastDBErrorMsg(), "No Valid Entry!");
}

// A batch that adds sub-tables leaves the header on disk when it ends, with each length
// average capped as it stood when the last sub-table was added: one new sub-table shows the
// cap itself; after several, the capped length shared among the records.
TEST_F(StoreTest, Header_WrittenWhenABatchAddsSubTables)
{
    // A text of 12000 characters counts as 9999 at most. With one record the average is 9999; with
    // two it is 9999 / 2, cut to 4999. At 98 characters per slot each long text takes 123 slots,
    // so the second case spans several sub-tables.
    const struct {
        int adaptive;
        int relation;
        int position;
        int records;
        QByteArray header;
    } cases[] = {
        // Widths from the averages: one slot holds a text, one sub-table.
        { 1, TEST_THREE_FIELDS, 2, 1, "[11:-1:90;1;;2;0;9999]" },
        // Fixed widths: the texts run on over several sub-tables.
        { 0, TEST_LONG_STRING, 4, 2, "[11:-1:92;2;;2;0;0;0;4999]" },
    };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("Batch%1").arg(c.adaptive);
        auto store = OpenStore(name, c.adaptive);
        std::vector<std::unique_ptr<Focusable>> owned;
        QList<Focusable*> records;
        for (int i = 0; i < c.records; ++i) {
            owned.push_back(NewRecord(c.relation, QStringLiteral("g%1").arg(i)));
            owned.back()->SetValueStr(c.position, QString(12000, u'x'), 1);
            records.append(owned.back().get());
        }
        ASSERT_EQ(store->writeFocusablesSlot(&records, nullptr, nullptr), 1);
        const QByteArray written = FileBytes(name).left(1000);
        EXPECT_EQ(written, Padded(c.header, 999) + '\n') << name.toStdString();
        // Closing the store must leave the header as the batch wrote it.
        store.reset();
        EXPECT_EQ(FileBytes(name).left(1000), written) << name.toStdString();
    }
}
