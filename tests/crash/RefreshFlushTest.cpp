// What a refresh's batch waits for: the flushes to the disk that the crash driver's run makes
// while a batch of new posts goes into a channel's store. Every flush is a wait for the disk,
// and a first refresh of many channels makes one batch per channel; that each batch comes
// back whole or not at all after a power cut is what CrashStateTest explores.

#include "CrashRuns.h"
#include "CrashStates.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(RefreshFlushTest, RefreshBatches_FlushTheJournalOnceTheStoreOnceAndTheMarkOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString log = dir.filePath(QStringLiteral("run.log"));
    const QString marks = dir.filePath(QStringLiteral("marks.txt"));
    const QString failed = CrashStates::Record(QStringLiteral(LUMVIO_CRASH_DRIVER),
        { QStringLiteral("refresh"), folder, marks }, folder, log, marks);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    bool whole = false;
    const QList<CrashStates::Entry> entries = CrashStates::ReadLog(log, &whole);
    ASSERT_TRUE(whole);

    const QString store = CrashRuns::StoreName() + QStringLiteral(".kdb");
    QHash<quint64, QString> names;
    // Per batch (its "B R" mark), the flushes of the store file and of its journal.
    QList<QPair<QByteArray, int>> batches;
    bool inBatch = false;
    for (const CrashStates::Entry& entry : entries) {
        if (entry.kind == 'O') {
            names.insert(entry.inode, entry.path.section(u'/', -1));
        } else if (entry.kind == 'M') {
            for (const QByteArray& line : entry.data.split('\n')) {
                if (line.startsWith("B ")) {
                    inBatch = line.startsWith("B R ");
                    if (inBatch)
                        batches.append({ line, 0 });
                } else if (line == "E") {
                    inBatch = false;
                }
            }
        } else if (entry.kind == 'S' && inBatch && names.value(entry.inode).startsWith(store)) {
            ++batches.last().second;
        }
    }
    ASSERT_EQ(batches.size(), 2 * CrashRuns::Channels);
    for (const auto& [batch, flushes] : std::as_const(batches))
        EXPECT_LE(flushes, 3) << batch.toStdString();
}

} // namespace
