#pragma once

// What the crash drivers and the crash checkers share. A driver notes each operation in
// the marks file, "B ..." before it and "E" once it returned; a checker reads the marks a
// crash state was cut at back as operations. Explore records a driver's run and checks
// every crash state of it (see CrashStates.h), once per distinct files and marks.

#include "CrashStates.h"

#include "database/ABrixDB.h"
#include "database/BoolItem.h"
#include "database/DBTaskItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"

#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

// Only the checkers' program (the one that preloads the recording layer) has the tests.
#ifdef LUMVIO_CRASH_SHIM
#include <gtest/gtest.h>
#endif

namespace CrashExplore {

// The value caches every loader and writer of records needs.
inline void InitializeItemCaches()
{
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
}

// ---- the driver's side ------------------------------------------------------------------

// The marks file of the run, opened by the driver's main.
inline int& MarksFile()
{
    static int file = -1;
    return file;
}

// One line of marks, written at once so that the recording layer logs it in its place
// among the writes to the folder.
inline void Note(const QString& line)
{
    const QByteArray bytes = line.toLatin1() + '\n';
    if (::write(MarksFile(), bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::exit(4);
}

// ---- the checker's side -----------------------------------------------------------------

// One operation of the marks: its "B" line's words, and whether its "E" came. An
// operation of many parts at once notes each part done ("D <part>") before its "E".
struct Operation {
    QList<QByteArray> words;
    bool done = false;
    QSet<int> partsDone;
};

inline QList<Operation> Operations(const QByteArray& marks)
{
    QList<Operation> operations;
    // A line cut short is not there yet.
    for (const QByteArray& line : marks.left(marks.lastIndexOf('\n') + 1).split('\n')) {
        if (line.startsWith("B "))
            operations.append({ line.split(' ').mid(1), false, {} });
        else if (line == "E" && !operations.isEmpty())
            operations.last().done = true;
        else if (line.startsWith("D ") && !operations.isEmpty())
            operations.last().partsDone.insert(line.mid(2).toInt());
    }
    return operations;
}

// Reads every record of the store as a load does, the file held open around the reads,
// and hands each to the visitor, which answers what is wrong with it (empty: nothing),
// ending the reading. Answers that, or that a record was reported broken.
inline QString ReadRecords(ABrixDB& store, const std::function<QString(Focusable&)>& visit)
{
    DBTaskItem everything;
    everything.m_bAllFields = 1;
    store.openDB(0);
    const auto close = qScopeGuard([&] { store.closeDB(); });
    for (;;) {
        Focusable record(-1, nullptr);
        if (!store.readFocusableSlot(&record, nullptr, &everything)) {
            if (store.GetLastDBErrorMsgCode() == ABrixDB::DBERR_NO_VALID_ENTRY)
                return QString();
            return QStringLiteral("a record reported broken (error %1)")
                .arg(store.GetLastDBErrorMsgCode());
        }
        const QString fault = visit(record);
        if (!fault.isEmpty())
            return fault;
    }
}

// What a check answers of one state: nothing when it is sound, "note: ..." when it is
// sound but shows a gap worth knowing of, else what is wrong.
using Check = std::function<QString(
    const CrashStates::Point&, const CrashStates::Folder&, const CrashStates::Identities&)>;

struct Outcome {
    // Empty, or why the run could not be recorded or read.
    QString failed;
    qint64 states = 0;
    qint64 entries = 0;
    qint64 checked = 0;
    int bad = 0;
    // The first few faults.
    QStringList samples;
    int noted = 0;
    QSet<QString> notes;
};

// Records the program's run into the folder (its log and marks go into work) and checks
// every crash state of it. A state whose files and finished marks were checked before has
// the verdict it had. Prints a line of counts headed by the label.
inline Outcome Explore(const QString& label, const QString& program, const QStringList& arguments,
    const QString& folder, const QString& log, const QString& marks, const Check& check,
    const CrashStates::Limits& limits = {})
{
    Outcome outcome;
    outcome.failed = CrashStates::Record(program, arguments, folder, log, marks);
    if (!outcome.failed.isEmpty())
        return outcome;
    bool whole = false;
    const QList<CrashStates::Entry> entries = CrashStates::ReadLog(log, &whole);
    outcome.entries = entries.size();
    if (!whole || entries.isEmpty()) {
        outcome.failed = QStringLiteral("the log of the run is broken or empty");
        return outcome;
    }
    QHash<QByteArray, QString> verdicts;
    outcome.states = CrashStates::Explore(entries, folder, limits,
        [&](const CrashStates::Point& point, const CrashStates::Folder& files,
            const CrashStates::Identities& identities) {
            QCryptographicHash hash(QCryptographicHash::Sha1);
            hash.addData(point.marks.left(point.marks.lastIndexOf('\n') + 1));
            for (auto it = identities.cbegin(); it != identities.cend(); ++it) {
                hash.addData(it.key().toUtf8());
                hash.addData(it.value());
            }
            auto verdict = verdicts.find(hash.result());
            if (verdict == verdicts.end())
                verdict = verdicts.insert(hash.result(), check(point, files, identities));
            if (verdict->startsWith(QStringLiteral("note: "))) {
                outcome.notes.insert(verdict->mid(6));
                ++outcome.noted;
                return;
            }
            if (verdict->isEmpty())
                return;
            if (++outcome.bad <= 5)
                outcome.samples.append(
                    QStringLiteral("after log entry %1: %2").arg(point.index).arg(*verdict));
        });
    outcome.checked = verdicts.size();
    std::printf("%s: %lld crash states from %lld log entries, %lld checked, %d damaged or lost\n",
        qPrintable(label), static_cast<long long>(outcome.states),
        static_cast<long long>(outcome.entries), static_cast<long long>(outcome.checked),
        outcome.bad);
    if (outcome.noted)
        std::printf("%s: %d states noted: %s\n", qPrintable(label), outcome.noted,
            qPrintable(QStringList(outcome.notes.cbegin(), outcome.notes.cend())
                           .join(QStringLiteral("; "))));
    return outcome;
}

#ifdef LUMVIO_CRASH_SHIM
// A checker's fixture: a data folder the run writes to and a folder its states are laid
// in, both kept when a check failed.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeItemCaches();
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        ASSERT_TRUE(m_dir.isValid());
        m_sFolder = m_dir.filePath(QStringLiteral("data"));
        m_sCopy = m_dir.filePath(QStringLiteral("state"));
        ASSERT_TRUE(QDir().mkpath(m_sFolder));
    }
    void TearDown() override
    {
        delete m_pRegistry;
        if (HasFailure()) {
            m_dir.setAutoRemove(false);
            ADD_FAILURE() << "kept " << m_dir.path().toStdString();
        }
    }

    QString MarksPath() const { return m_dir.filePath(QStringLiteral("marks.txt")); }

    // Records the program's run and checks its crash states: every one must be sound.
    void ExploreRun(const QString& label, const QString& program, const QStringList& arguments,
        const Check& check, const CrashStates::Limits& limits = {})
    {
        const Outcome outcome = Explore(label, program, arguments, m_sFolder,
            m_dir.filePath(QStringLiteral("run.log")), MarksPath(), check, limits);
        ASSERT_TRUE(outcome.failed.isEmpty()) << outcome.failed.toStdString();
        EXPECT_GT(outcome.states, 0);
        EXPECT_EQ(outcome.bad, 0) << outcome.samples.join(u'\n').toStdString();
    }

    QTemporaryDir m_dir;
    QString m_sFolder;
    QString m_sCopy;
    GlobalResourceCtrl* m_pRegistry = nullptr;
};
#endif

} // namespace CrashExplore
