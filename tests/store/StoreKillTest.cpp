// A writer process is killed at random moments while it inserts, rewrites and deletes
// records; after every kill the store must hold every record whose operation returned,
// whole, and the record in flight in its old or its new form.

#include "KillWriterRecords.h"
#include "StoreTestSupport.h"

#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>

namespace {

constexpr int DefaultRounds = 20;

int Rounds()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("LUMVIO_STORE_KILL_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : DefaultRounds;
}

struct Versions {
    int title = 0;
    int desc = 0;
    bool operator==(const Versions&) const = default;
};

// The journal's last "B" line that has no "E" after it.
struct InFlight {
    char op = 0;
    int id = -1;
    Versions after;
};

// Applies the finished operations of a writer's journal to the expected records.
InFlight ApplyJournal(const QString& path, QMap<int, Versions>* expected)
{
    QFile file(path);
    InFlight pending;
    if (!file.open(QIODevice::ReadOnly))
        return pending;
    const QByteArray text = file.readAll();
    // A line cut by the kill was never followed by its operation.
    const QList<QByteArray> lines = text.left(text.lastIndexOf('\n') + 1).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 5 && parts[0] == "B") {
            pending = { parts[1].at(0), parts[2].toInt(), { parts[3].toInt(), parts[4].toInt() } };
            continue;
        }
        if (line != "E" || pending.id < 0)
            continue;
        if (pending.op == KillWriter::Delete)
            expected->remove(pending.id);
        else
            expected->insert(pending.id, pending.after);
        pending = {};
    }
    return pending;
}

} // namespace

class StoreKillTest : public StoreTest {
protected:
    // Starts the writer and waits until it has loaded the store.
    void StartWriter(QProcess& writer, const QString& journal, quint32 seed, int operations = -1)
    {
        QStringList arguments = { m_dir.path(), journal, QString::number(seed) };
        if (operations >= 0)
            arguments.append(QString::number(operations));
        writer.start(QStringLiteral(LUMVIO_TEST_TOOLS "/lumvio_storewriter"), arguments);
        ASSERT_TRUE(writer.waitForStarted(60000));
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "writer exit code " << writer.exitCode();
    }

    // Reads the whole store and checks it against the records expected; the record in
    // flight may be in its old or its new form, and is then expected as found.
    void CheckStore(QMap<int, Versions>* expected, const InFlight& pending)
    {
        auto store = std::make_unique<ABrixDB>(m_dir.path(), KillWriter::StoreName, 10, 1);
        int broken = 0;
        QMap<int, Versions> found;
        DBTaskItem everything;
        everything.m_bAllFields = 1;
        for (;;) {
            Focusable record(-1, nullptr);
            if (!store->readFocusableSlot(&record, nullptr, &everything)) {
                if (store->GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
                    break;
                ++broken;
                continue;
            }
            const KillWriter::Shape shape = KillWriter::ShapeOf(&record);
            ASSERT_GE(shape.id, 0) << "a record without its identity";
            EXPECT_GE(shape.title, 0) << "title of record " << shape.id << " is not whole";
            EXPECT_GE(shape.desc, 0) << "description of record " << shape.id << " is not whole";
            EXPECT_FALSE(found.contains(shape.id)) << "record " << shape.id << " twice";
            found.insert(shape.id, { shape.title, shape.desc });
        }
        EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_NO_VALID_ENTRY);
        EXPECT_EQ(broken, 0) << "records reported broken";

        if (pending.id >= 0) {
            const bool present = found.contains(pending.id);
            const Versions now = found.value(pending.id);
            const Versions before = expected->value(pending.id);
            switch (pending.op) {
            case KillWriter::Insert:
                EXPECT_TRUE(!present || now == pending.after) << "insert of " << pending.id;
                break;
            case KillWriter::Update:
                EXPECT_TRUE(present && (now == before || now == pending.after))
                    << "update of " << pending.id << ": found " << present << " " << now.title
                    << "/" << now.desc << ", before " << before.title << "/" << before.desc
                    << ", after " << pending.after.title << "/" << pending.after.desc;
                break;
            default:
                EXPECT_TRUE(!present || now == before) << "delete of " << pending.id;
                break;
            }
            if (present)
                expected->insert(pending.id, now);
            else
                expected->remove(pending.id);
        }
        EXPECT_EQ(found.keys(), expected->keys());
        for (auto it = expected->cbegin(); it != expected->cend(); ++it)
            EXPECT_EQ(found.value(it.key()), it.value()) << "record " << it.key();
        *expected = found;
    }
};

TEST_F(StoreKillTest, WriterKilledAtRandom_FinishedRecordsStayWholeAndInFlightIsOldOrNew)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    QMap<int, Versions> expected;
    const int rounds = Rounds();
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString journal = m_dir.filePath(QStringLiteral("journal-%1.txt").arg(round));
        QProcess writer;
        StartWriter(writer, journal, random.generate());
        QThread::usleep(random.bounded(500u, 40000u));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit)
            << "the writer ended by itself with " << writer.exitCode();
        const InFlight pending = ApplyJournal(journal, &expected);
        CheckStore(&expected, pending);
    }
    if (HasFailure()) {
        // The store and the writer's journals tell what happened.
        m_dir.setAutoRemove(false);
        ADD_FAILURE() << "kept " << m_dir.path().toStdString();
        return;
    }

    // After all the kills the store still takes writes: a last writer runs to its end.
    const QString journal = m_dir.filePath(QStringLiteral("journal-last.txt"));
    QProcess writer;
    StartWriter(writer, journal, random.generate(), 300);
    ASSERT_TRUE(writer.waitForFinished(120000));
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0);
    const InFlight pending = ApplyJournal(journal, &expected);
    EXPECT_LT(pending.id, 0);
    CheckStore(&expected, pending);
    EXPECT_FALSE(expected.isEmpty());
}

namespace {

// The journal a killed operation leaves beside the store: header (magic, state, entry
// count, body length, device and inode of the store file, FNV-1a checksum of everything
// after the state), then each change as offset, length and bytes.
QByteArray Journal(quint32 state, const QString& storePath, qint64 offset, const QByteArray& bytes)
{
    struct stat info { };
    ::stat(QFile::encodeName(storePath).constData(), &info);
    QByteArray body(12, '\0');
    qToLittleEndian<qint64>(offset, body.data());
    qToLittleEndian<quint32>(quint32(bytes.size()), body.data() + 8);
    body += bytes;
    QByteArray head(40, '\0');
    std::memcpy(head.data(), "LumJ", 4);
    qToLittleEndian<quint32>(state, head.data() + 4);
    qToLittleEndian<quint32>(1, head.data() + 8);
    qToLittleEndian<quint32>(quint32(body.size()), head.data() + 12);
    qToLittleEndian<quint64>(quint64(info.st_dev), head.data() + 16);
    qToLittleEndian<quint64>(quint64(info.st_ino), head.data() + 24);
    quint64 hash = 14695981039346656037ULL;
    for (const QByteArray& part : { head.mid(8, 24), body }) {
        for (char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
    }
    qToLittleEndian<quint64>(hash, head.data() + 32);
    return head + body;
}

} // namespace

TEST_F(StoreTest, JournalOfAKilledOperation_IsFinishedAtTheNextOpeningOnlyWhenWhole)
{
    // Field 4 of the record in slot 0, in a sub-table of widths 10, 0, 0, 0, 100.
    const int fieldAt = 1000 + 40 + 5 * 6 + 45 + 25 + 5 + 2 + 10;
    struct Case {
        const char* name;
        quint32 state;
        bool damaged;
        bool otherFile;
        const char* expected;
    };
    const Case cases[] = {
        { "pending and whole", 1, false, false, "new" },
        { "checksum does not hold", 1, true, false, "old" },
        { "already applied", 0, false, false, "old" },
        { "written for another file", 1, false, true, "old" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(PathOf());
        {
            auto store = OpenStore();
            auto record = NewRecord(TEST_LONG_STRING, "A");
            record->SetValueStr(4, QStringLiteral("old"), 1);
            ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
        }
        QByteArray journal = Journal(c.state, PathOf(), fieldAt, QByteArray("  new\0", 6));
        if (c.damaged)
            journal[journal.size() - 3] = 'x';
        if (c.otherFile)
            journal[24] = char(journal[24] + 1);
        QFile file(PathOf() + QStringLiteral("-journal"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(journal);
        file.close();

        auto store = OpenStore();
        const auto records = LoadAll(store.get(), nullptr);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->GetFieldString(4, 0), QString::fromLatin1(c.expected));
        // Once finished, the journal is never replayed again.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().mid(4, 4), QByteArray(4, '\0'));
    }
}
