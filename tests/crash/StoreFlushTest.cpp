// What a record operation waits for: the flushes to the disk that a recorded run makes while
// each operation (between its "B" and "E" marks) writes a record store. Every flush is a wait
// for the disk, and a refresh makes several operations per channel; that each comes back
// whole or not at all after a power cut is what CrashStateTest explores.

#include "CrashStates.h"
#include "store/KillWriterRecords.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Operation {
    QByteArray line;
    // Of the files whose names start with the store's: the store file and its journal.
    int flushes = 0;
    int folderFlushes = 0;
};

// Per operation of the run (its "B" line), the flushes it waited for.
QList<Operation> FlushesPerOperation(
    const QString& program, const QStringList& arguments, const QString& store)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString log = dir.filePath(QStringLiteral("run.log"));
    const QString marks = dir.filePath(QStringLiteral("marks.txt"));
    EXPECT_TRUE(QDir().mkpath(folder));
    QStringList filled = arguments;
    filled.replaceInStrings(QStringLiteral("@data"), folder);
    filled.replaceInStrings(QStringLiteral("@marks"), marks);
    const QString failed = CrashStates::Record(program, filled, folder, log, marks);
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    bool whole = false;
    const QList<CrashStates::Entry> entries = CrashStates::ReadLog(log, &whole);
    EXPECT_TRUE(whole);

    QHash<quint64, QString> names;
    QList<Operation> operations;
    bool inOperation = false;
    for (const CrashStates::Entry& entry : entries) {
        if (entry.kind == 'O') {
            names.insert(entry.inode, entry.path.section(u'/', -1));
        } else if (entry.kind == 'M') {
            for (const QByteArray& line : entry.data.split('\n')) {
                if (line.startsWith("B ")) {
                    inOperation = true;
                    operations.append({ line });
                } else if (line == "E") {
                    inOperation = false;
                }
            }
        } else if (entry.kind == 'S' && inOperation && names.value(entry.inode).startsWith(store)) {
            ++operations.last().flushes;
        } else if (entry.kind == 'F' && inOperation) {
            ++operations.last().folderFlushes;
        }
    }
    return operations;
}

TEST(StoreFlushTest, RecordOperations_FlushTheirJournalAndStore_TheMarkOnlyBeforeAWriteOverIt)
{
    // Inserts, rewrites that grow into new slots or shrink, deletes. The store closes its
    // file and journal after each; the journal's name went to the disk when it was made,
    // and opening it again flushes no folder. An operation's "applied" mark goes to the
    // disk only when a later write meets the places its operation wrote.
    const auto operations
        = FlushesPerOperation(QStringLiteral(LUMVIO_TEST_TOOLS "/lumvio_storewriter"),
            { QStringLiteral("@data"), QStringLiteral("@marks"), QStringLiteral("5958"),
                QStringLiteral("120") },
            KillWriter::StoreName + QStringLiteral(".kdb"));
    ASSERT_GE(operations.size(), 100);
    int folderFlushes = 0;
    int withMark = 0;
    for (const Operation& operation : operations) {
        EXPECT_LE(operation.flushes, 3) << operation.line.toStdString();
        folderFlushes += operation.folderFlushes;
        withMark += operation.flushes == 3 ? 1 : 0;
    }
    // The store file's making, which makes its journal too.
    EXPECT_LE(folderFlushes, 1);
    EXPECT_LE(withMark, operations.size() / 10);
}

} // namespace
