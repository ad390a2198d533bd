/*
 * Tests a store that keeps strings in fixed-size slots of one file and chains slots when a text is
 * too long for one. A write takes the slot number by reference: -1 asks for a new text and
 * receives its first slot, while a number already held rewrites that text. Reads, writes and
 * deletes return how many slots they handled, or 0 on failure with the reason kept as an error
 * code. The helpers compare the file byte by byte with the expected layout, or damage it on
 * purpose.
 */
#include "utilities/StringDB.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ReadWrite does not truncate, so the bytes around the patch survive. The file closes on return,
// which puts the patch on disk before the next store opens it. A failed ASSERT leaves just this
// helper; the calling test carries on.
void PatchBytes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    file.write(bytes);
}

QByteArray Padded(const QByteArray& text, int size)
{
    QByteArray out = text;
    out.resize(size, '\0');
    return out;
}

// Slot i of a store with data size 10 begins at byte 20 + i x 29.
constexpr int SlotSize = 19 + 10;
// The fields read as state, next slot and previous slot, with -1 for no neighbour. State 0 is a
// free slot, 1 the last or sole slot of a text, 2 a slot that has a successor.
QByteArray SlotHeader(const QByteArray& file, int slot)
{
    const QByteArray header = file.mid(20 + slot * SlotSize, 19);
    const qsizetype end = header.indexOf('\0');
    return end < 0 ? header : header.left(end);
}

} // namespace

TEST(StringDB, NewStore_HeaderAndFirstTextBytes)
{
    QTemporaryDir dir;
    StringDB db(dir.path(), "texts", 9, 4);
    int slot = -1;
    EXPECT_EQ(db.WriteStringSlot(slot, "hello"), 1);
    EXPECT_EQ(slot, 0);

    const QByteArray file = ReadBytes(dir.path() + "/texts.sdb");
    // The requested size 9 is stored as 10 because a newline closes the data. The first write lays
    // out four slots at once: 20 + 4 x 29 = 136 bytes.
    ASSERT_EQ(file.size(), 20 + 4 * SlotSize);
    QByteArray fileHeader = Padded("[11:0:10]", 20);
    fileHeader[19] = '\n';
    EXPECT_EQ(file.left(20), fileHeader);
    EXPECT_EQ(file.mid(20, 19), Padded("[1:-1:-1]", 19));
    // Two leading bytes and the newline leave 10 - 3 = 7 bytes for text; "hello" takes 5 and two
    // zeros fill the rest. The length is passed because the constructor would otherwise stop at
    // the first zero.
    EXPECT_EQ(file.mid(39, 10), QByteArray("  hello\0\0\n", 10));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(file.mid(20 + i * SlotSize, 19), Padded("[0:-1:-1]", 19));
        EXPECT_EQ(file.mid(39 + i * SlotSize, 10), Padded(QByteArray(), 9) + '\n');
    }
    QString text;
    EXPECT_EQ(db.ReadStringSlot(0, text), 1);
    EXPECT_EQ(text, "hello");
}

TEST(StringDB, LongText_ChainsSlotsAndRewriteFreesTheRest)
{
    QTemporaryDir dir;
    StringDB db(dir.path(), "texts", 9, 4);
    int slot = -1;
    const QString text = "abcdefghijklmnopqrst"; // 20 characters, 7 per slot
    EXPECT_EQ(db.WriteStringSlot(slot, text), 3);
    QByteArray file = ReadBytes(db.GetFilePath());
    EXPECT_EQ(SlotHeader(file, 0), "[2:1:-1]");
    EXPECT_EQ(SlotHeader(file, 1), "[2:2:0]");
    EXPECT_EQ(SlotHeader(file, 2), "[1:-1:1]");
    EXPECT_EQ(file.mid(39 + SlotSize, 10), QByteArray("  hijklmn\n"));

    QString read;
    EXPECT_EQ(db.ReadStringSlot(slot, read), 3);
    EXPECT_EQ(read, text);
    read.clear();
    EXPECT_EQ(db.ReadStringSlot(1, read), 0); // not the first slot of its text
    EXPECT_EQ(db.GetLastDBErrorMsgCode(), StringDB::SDB_NOTFIRSTSLOT);
    EXPECT_EQ(read, QString());

    // A rewrite keeps slot 0 as the first slot, so the number the caller holds stays valid, while
    // slots 1 and 2 lose their links and become free.
    EXPECT_EQ(db.WriteStringSlot(slot, "short"), 1);
    file = ReadBytes(db.GetFilePath());
    EXPECT_EQ(SlotHeader(file, 0), "[1:-1:-1]");
    EXPECT_EQ(SlotHeader(file, 1), "[0:-1:-1]");
    EXPECT_EQ(SlotHeader(file, 2), "[0:-1:-1]");
    int next = -1;
    EXPECT_EQ(db.WriteStringSlot(next, "again"), 1);
    EXPECT_EQ(next, 3); // freed slots go to the back of the free list
    EXPECT_EQ(db.GetTotalSlotCount(), 4);
}

TEST(StringDB, MultiByteText_MarksSlotAndRoundTrips)
{
    QTemporaryDir dir;
    StringDB db(dir.path(), "texts", 9, 4);
    int slot = -1;
    EXPECT_EQ(db.WriteStringSlot(slot, QStringLiteral("\u00E9")), 1);
    const QByteArray file = ReadBytes(db.GetFilePath());
    // For non-ASCII text the two leading bytes are 21 3A instead of spaces, followed by the UTF-8
    // bytes, here C3 A9.
    EXPECT_EQ(file.mid(39, 4), QByteArray("\x21\x3A\xC3\xA9"));

    // Mixes characters of one to four UTF-8 bytes, 33 bytes in all. The three slots still free
    // hold 21, so the store also has to grow.
    const QString mixed
        = QStringLiteral("Grüße aus Köln – 日本 ") + QString::fromUcs4(U"\U0001F600");
    int other = -1;
    EXPECT_GT(db.WriteStringSlot(other, mixed), 1);
    QString read;
    EXPECT_GT(db.ReadStringSlot(other, read), 1);
    EXPECT_EQ(read, mixed);
}

TEST(StringDB, Reopen_KeepsTextsAndReusesFreeSlots)
{
    QTemporaryDir dir;
    int first = -1;
    int second = -1;
    {
        StringDB db(dir.path(), "texts", 15, 2);
        EXPECT_EQ(db.WriteStringSlot(first, "one"), 1);
        EXPECT_EQ(db.WriteStringSlot(second, "two"), 1);
        EXPECT_EQ(db.DeleteStringSlot(first), 1);
    }
    StringDB db(dir.path(), "texts", 99, 2); // the file's slot size wins
    EXPECT_EQ(db.openDB(), 0);
    // 15 + 1 for the newline, as fixed when the file was created; the 99 passed now has no effect.
    EXPECT_EQ(db.GetSlotDataSize(), 16);
    EXPECT_EQ(db.GetTotalSlotCount(), 2);
    QString read;
    EXPECT_EQ(db.ReadStringSlot(second, read), 1);
    EXPECT_EQ(read, "two");
    int slot = -1;
    EXPECT_EQ(db.WriteStringSlot(slot, "three"), 1);
    // Both slots existed and one had been deleted, so reuse shows that the free slot is found
    // again from the file.
    EXPECT_EQ(slot, first);
    db.closeDB();
}

TEST(StringDB, Delete_RefusesTailOfAnotherTextUnlessForced)
{
    QTemporaryDir dir;
    StringDB db(dir.path(), "texts", 9, 4);
    int slot = -1;
    ASSERT_EQ(db.WriteStringSlot(slot, "abcdefghijklmnopqrst"), 3);
    // Slot 1 is the middle of the chain. Deleting from there would cut the text in two, so nothing
    // changes and the next read still finds three slots.
    EXPECT_EQ(db.DeleteStringSlot(1), 0);
    QString read;
    EXPECT_EQ(db.ReadStringSlot(slot, read), 3);
    EXPECT_EQ(db.DeleteStringSlot(slot), 3);
    EXPECT_EQ(db.ReadStringSlot(slot, read), 0);
    EXPECT_EQ(db.GetLastDBErrorMsgCode(), StringDB::SDB_NOTFIRSTSLOT);
}

TEST(StringDB, ChainCycle_ReportedAsReadErrorNotFollowedForever)
{
    QTemporaryDir dir;
    StringDB db(dir.path(), "texts", 9, 4);
    int slot = -1;
    ASSERT_EQ(db.WriteStringSlot(slot, "abcdefghijklmnopqrst"), 3);
    // the last slot points back at the second: 0 -> 1 -> 2 -> 1 -> ...
    PatchBytes(db.GetFilePath(), 20 + 2 * SlotSize, Padded("[2:1:1]", 19));

    // Reading through a new object makes it start from the patched file.
    StringDB reopened(dir.path(), "texts", 9, 4);
    QString read;
    EXPECT_EQ(reopened.ReadStringSlot(slot, read), 0);
    EXPECT_EQ(reopened.GetLastDBErrorMsgCode(), StringDB::SDB_READFAILED);
    EXPECT_EQ(read, QString());

    // rewriting and deleting the damaged text end too
    EXPECT_EQ(reopened.WriteStringSlot(slot, QString(40, 'x')), 6);
    read.clear();
    EXPECT_EQ(reopened.ReadStringSlot(slot, read), 6);
    EXPECT_EQ(read, QString(40, 'x'));
    EXPECT_EQ(reopened.DeleteStringSlot(slot), 6);
}

TEST(StringDB, FileHeaderErrorsAndDeletedStore)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/texts.sdb";
    {
        StringDB db(dir.path(), "texts", 9, 4);
        EXPECT_EQ(db.createDB(), 0);
        EXPECT_EQ(db.IsDBExist(), 1);
    }
    // 19 bytes are patched, not 20, so the newline that ends the file header stays in place.
    PatchBytes(path, 0, Padded("[10:0:10]", 19));
    {
        StringDB db(dir.path(), "texts", 9, 4);
        EXPECT_EQ(db.openDB(), StringDB::SDB_BADVERSION);
        db.closeDB();
        int slot = -1;
        // The write tries to open the file by itself and must fail on the same version, rather
        // than replace the file with a new one.
        EXPECT_EQ(db.WriteStringSlot(slot, "x"), 0);
    }
    // The version 11 is accepted here, so the error has to come from the field that is not a
    // number.
    PatchBytes(path, 0, Padded("[11:x]", 19));
    {
        StringDB db(dir.path(), "texts", 9, 4);
        EXPECT_EQ(db.openDB(), StringDB::SDB_BADFILEHEADER);
        db.closeDB();
    }

    StringDB db(dir.path(), "gone", 9, 4);
    int slot = -1;
    ASSERT_EQ(db.WriteStringSlot(slot, "x"), 1);
    db.deleteDB();
    EXPECT_FALSE(QFile::exists(dir.path() + "/gone.sdb"));
    QString read;
    EXPECT_EQ(db.ReadStringSlot(slot, read), 0);
    EXPECT_EQ(db.GetLastDBErrorMsgCode(), StringDB::SDB_DELETED);
    EXPECT_EQ(db.IsDBExist(), 0);
}

TEST(StringDB, ClearDB_EmptiesToHeader)
{
    QTemporaryDir dir;
    StringDB db(dir.path(), "texts", 9, 4);
    int slot = -1;
    ASSERT_EQ(db.WriteStringSlot(slot, "hello"), 1);
    db.clearDB();
    // Clearing removes the slots but keeps the 20-byte file header, so the next write lays out
    // slots again, starting at 0.
    EXPECT_EQ(ReadBytes(db.GetFilePath()).size(), 20);
    EXPECT_EQ(db.GetTotalSlotCount(), 0);
    slot = -1;
    EXPECT_EQ(db.WriteStringSlot(slot, "again"), 1);
    EXPECT_EQ(slot, 0);
}

TEST(StringDB, ConvertCharToWString_EmptyOnInvalidUtf8)
{
    QString text;
    StringDB::ConvertCharToWString("caf\xC3\xA9", text);
    EXPECT_EQ(text, QStringLiteral("café"));
    // FF and FE never occur in UTF-8. The variable still holds the previous text, so this also
    // shows that a failed conversion empties it.
    StringDB::ConvertCharToWString("\xFF\xFE", text);
    EXPECT_EQ(text, QString());
}
