// The record store against SQLite 3 on the work of a large post store: writing 100,000
// posts, loading them all after a reopen, loading only the fields a post store keeps in
// memory (0, 1 and 23), and deleting every tenth. Both sides build and fill the same
// record objects; SQLite keeps one table, runs one transaction per phase, in WAL mode.
// Several rounds, each on new files; within a round the two sides take turns (batch by
// batch while writing), the one going first changing every time. The medians count, and
// their spread is printed beside them. LUMVIO_BENCH_ROUNDS sets the number of rounds.
// A durable run follows: the store flushes every record operation to the disk before it
// returns, so there SQLite runs with synchronous=FULL and one transaction per operation
// (a batch of posts written, one post deleted), the same promise.
//   store_vs_sqlite [record count] [durable record count]
#include "BenchStats.h"
#include "database/ABrixDB.h"
#include "database/BoolItem.h"
#include "database/DBTaskItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"
#include "database/RGDBTemplate.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include "BenchSqlite.h"
#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {
using namespace bench;

// The post's own feed GUID, which post stores keep in memory with the GUID and status.
constexpr int PostGuidField = 23;
// Posts are built, written and timed in groups of this size. The durable run also makes one SQLite
// transaction of each group.
constexpr int BatchSize = 1000;
constexpr int DefaultRounds = 5;
// The order is shared. A field's position here gives its column in the table, its place in the
// INSERT and its place in the full SELECT, so a field added here reaches all three.
const QList<int> StoredFields = { 0, 1, 2, 3, POST_TITLE, POST_AUTHORS, POST_CATEGORIES, POST_DESC,
    POST_SOURCECHANNEL, POST_LINK, POST_ENCLOSURE, PostGuidField };

// Builds a post from its number alone, so every round writes the same content. Post 37, for
// instance, is dated 2007-02-10 13:37, passes 67 as the size of its title and 1369 as the size of
// its description. The caller owns the record.
std::unique_ptr<Focusable> MakePost(int i)
{
    auto post = std::make_unique<Focusable>(RELATION_RSSPOST, nullptr);
    post->SetGUID(QStringLiteral("R51_G%1").arg(i));
    post->SetValueInt(FIELD_STATUS, 0x2, 1);
    // The day stops at 28, so the date exists in every month, February included.
    const OleDateTime date(2007, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0);
    post->SetValueDate(FIELD_RECEIVEDATE, date, 1);
    post->SetValueDate(FIELD_PUBLICATIONDATE, date, 1);
    post->SetValueStr(POST_TITLE, Words(i, 30 + i % 50), 1);
    post->SetValueStr(POST_AUTHORS, QStringLiteral("Jane Doe|John Roe"), 1);
    post->SetValueStr(POST_CATEGORIES, QStringLiteral("Technology|News"), 1);
    post->SetValueStr(POST_DESC, Words(i + 7, 1000 + (i * 37) % 1000), 1);
    post->SetValueStr(POST_SOURCECHANNEL, QStringLiteral("The Example Show"), 1);
    post->SetValueStr(
        POST_LINK, QStringLiteral("http://www.example.org/shows/episode-%1.html").arg(i), 1);
    post->SetValueStr(POST_ENCLOSURE,
        QStringLiteral("http://media.example.org/audio/episode-%1.mp3|audio/mpeg|%2")
            .arg(i)
            .arg(20000000 + i),
        1);
    post->SetValueStr(PostGuidField, QStringLiteral("http://www.example.org/?p=%1").arg(i), 1);
    return post;
}

QString ColumnName(int field)
{
    return QStringLiteral("f%1").arg(field);
}

// Fills a fresh record from the selected columns of the current row, as the store
// reader does from a slot.
Focusable* RecordFromRow(sqlite3_stmt* statement, const QList<int>& fields, RGDBTemplate* table)
{
    auto* record = new Focusable(RELATION_RSSPOST, nullptr);
    record->SetDBSlotIndex(sqlite3_column_int(statement, 0));
    for (int i = 0; i < fields.size(); ++i) {
        // Column 0 holds the slot, so field i of the list sits in column i + 1.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i + 1));
        // A NULL column leaves its field in the new record untouched.
        if (!text)
            continue;
        // The byte count is asked for after the text, since fetching the text may convert the
        // value and the count must describe the converted form. The QString copies the bytes
        // before the next step makes the pointer invalid.
        const int bytes = sqlite3_column_bytes(statement, i + 1);
        record->SetValue(
            fields[i], table->GetFieldType(fields[i]), QString::fromUtf8(text, bytes), 0, 1, 1);
    }
    return record;
}

// The values index the time arrays, the names and the samples in main, so PHASE_COUNT has to stay
// last and PhaseNames has to follow the same order.
enum Phase : int { PHASE_WRITE, PHASE_LOAD_ALL, PHASE_LOAD_FIELDS, PHASE_DELETE, PHASE_COUNT };
const char* const PhaseNames[PHASE_COUNT]
    = { "write", "load all", "load fields 0,1,23", "delete every tenth" };

// Seconds per phase for both sides. The two counts come from the full load only, and main compares
// them with the number of posts written.
struct RoundTimes {
    double ours[PHASE_COUNT] = {};
    double sqlite[PHASE_COUNT] = {};
    int loaded = 0;
    int peerLoaded = 0;
};

double Seconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// One round on new files. Each phase runs both sides; "oursFirst" flips with every batch
// and phase, so that neither side always meets the other's writes still on their way.
RoundTimes RunRound(int count, RGDBTemplate* table, bool oursFirst)
{
    RoundTimes times;
    // Both sides keep their files in this directory, which is removed when the round ends. It is
    // declared before the stores and therefore outlives them.
    QTemporaryDir dir;
    const QString sqlitePath = dir.filePath(QStringLiteral("posts.sqlite"));
    // Entry i is the store slot of post i. The delete phase needs it to find its records again
    // after the reopen.
    std::vector<int> ourSlots;
    ourSlots.reserve(count);
    QElapsedTimer timer;
    // Adds to the phase total instead of setting it, so opening, the single batches and closing
    // sum up to one write time. The timer is shared by both sides, so timed pieces must follow one
    // another and never nest.
    const auto timeOurs = [&](Phase phase, const std::function<void()>& work) {
        timer.start();
        work();
        times.ours[phase] += Seconds(timer);
    };
    const auto timeSqlite = [&](Phase phase, const std::function<void()>& work) {
        timer.start();
        work();
        times.sqlite[phase] += Seconds(timer);
    };
    // Runs both sides in the chosen order and returns the opposite order for the next call.
    // Starting with true, the store leads in the first batch, SQLite in the second, and so on.
    const auto inTurn
        = [&](bool first, const std::function<void()>& ours, const std::function<void()>& peer) {
              if (first) {
                  ours();
                  peer();
              } else {
                  peer();
                  ours();
              }
              return !first;
          };

    // ---- write ----
    {
        // The enclosing block ends this store object before another one is made on the same files,
        // so the loads start from a real reopen.
        ABrixDB store(dir.path(), QStringLiteral("Posts"), 10, 1);
        sqlite3* db = OpenSqlite(sqlitePath);
        QStringList columns;
        QStringList marks;
        QStringList names;
        for (int field : StoredFields) {
            columns.append(ColumnName(field) + QStringLiteral(" TEXT"));
            marks.append(QStringLiteral("?"));
            names.append(ColumnName(field));
        }
        // The slot column is SQLite's own row id. The INSERT leaves it out, so the empty table
        // numbers its rows 1, 2, 3 in writing order, and post i gets slot i + 1. The delete phase
        // counts on this.
        Exec(db,
            QStringLiteral("CREATE TABLE posts (slot INTEGER PRIMARY KEY, %1)")
                .arg(columns.join(u','))
                .toUtf8()
                .constData());
        sqlite3_stmt* insert = nullptr;
        // The statement can be prepared only once the table exists. Both steps lie outside the
        // measured time.
        const QByteArray sql = QStringLiteral("INSERT INTO posts (%1) VALUES (%2)")
                                   .arg(names.join(u','), marks.join(u','))
                                   .toUtf8();
        Check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db, "prepare insert");

        timeOurs(PHASE_WRITE, [&] { store.openDB(0); });
        timeSqlite(PHASE_WRITE, [&] { Exec(db, "BEGIN"); });
        bool first = oursFirst;
        for (int from = 0; from < count; from += BatchSize) {
            // The batch owns the posts and the list merely points to them, so the batch has to
            // live until the slots have been read. Posts are built before the clock starts, which
            // keeps that cost out of both sides.
            std::vector<std::unique_ptr<Focusable>> batch;
            QList<Focusable*> records;
            // The last batch may be short: 2,500 posts make batches of 1,000, 1,000 and 500.
            for (int i = from; i < std::min(count, from + BatchSize); ++i) {
                batch.push_back(MakePost(i));
                records.append(batch.back().get());
            }
            first = inTurn(
                first,
                [&] {
                    timeOurs(PHASE_WRITE,
                        [&] { store.writeFocusablesSlot(&records, nullptr, nullptr); });
                },
                [&] {
                    timeSqlite(PHASE_WRITE, [&] {
                        for (Focusable* record : std::as_const(records)) {
                            for (int i = 0; i < StoredFields.size(); ++i) {
                                // Turning the record's fields into text counts as SQLite's time,
                                // because it starts from the same record objects that the store is
                                // given.
                                const QByteArray text
                                    = record->GetFieldString(StoredFields[i], 1).toUtf8();
                                // SQLITE_TRANSIENT makes SQLite take its own copy. The byte array
                                // is gone at the end of this loop pass, before the statement runs.
                                sqlite3_bind_text(insert, i + 1, text.constData(), int(text.size()),
                                    SQLITE_TRANSIENT);
                            }
                            Check(sqlite3_step(insert), db, "insert");
                            // A statement has to be reset before new values can be bound. Old
                            // values would survive the reset, but every column is bound again for
                            // the next record.
                            sqlite3_reset(insert);
                        }
                    });
                });
            // Slots are read after both sides have written and before the batch frees its posts.
            // Batches come in order, which keeps the position in ourSlots equal to the post
            // number.
            for (Focusable* record : std::as_const(records))
                ourSlots.push_back(record->GetDBSlotIndex());
        }
        timeOurs(PHASE_WRITE, [&] { store.closeDB(); });
        // The commit and the close belong to the write time, as the store's closeDB does. The
        // statement is finalized first because sqlite3_close refuses to close a connection that
        // still has one.
        timeSqlite(PHASE_WRITE, [&] {
            Exec(db, "COMMIT");
            sqlite3_finalize(insert);
            sqlite3_close(db);
        });
    }

    // ---- reopen and load everything, then only the fields kept in memory ----
    ABrixDB store(dir.path(), QStringLiteral("Posts"), 10, 1);
    sqlite3* db = OpenSqlite(sqlitePath);
    // Loads every record with the task list as a post store does, holding the file open.
    const auto loadFromStore = [&](DBTaskItem& task) {
        int records = 0;
        store.openDB(0);
        // The loop keeps no position and relies on the store to move on with each call. A read
        // that fails with DBERR_READ is passed over uncounted, while any other code after a failed
        // read ends the loop.
        for (;;) {
            auto* record = new Focusable(-1, nullptr);
            const int read = store.readFocusableSlot(record, nullptr, &task);
            delete record;
            if (read)
                ++records;
            else if (store.GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
                break;
        }
        store.closeDB();
        return records;
    };
    // Reads the given fields of all rows in one transaction and returns the row count. Preparing
    // the statement is part of the measured time here. The slot is selected first because
    // RecordFromRow expects it in column 0.
    const auto loadFromSqlite = [&](const QList<int>& fields) {
        QStringList names;
        for (int field : fields)
            names.append(ColumnName(field));
        const QByteArray sql = QStringLiteral("SELECT slot,%1 FROM posts ORDER BY slot")
                                   .arg(names.join(u','))
                                   .toUtf8();
        sqlite3_stmt* select = nullptr;
        Exec(db, "BEGIN");
        Check(sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr), db, "prepare select");
        int rows = 0;
        // Each record is freed as soon as it is filled, as on the store's side, so neither side
        // gathers records in memory. Any result other than a row ends the loop, an error included,
        // and would show as a smaller count.
        while (sqlite3_step(select) == SQLITE_ROW) {
            delete RecordFromRow(select, fields, table);
            ++rows;
        }
        sqlite3_finalize(select);
        Exec(db, "COMMIT");
        return rows;
    };
    // The starting side alternates by phase from here on: if the store led the first write batch,
    // SQLite leads the full load, the store the field load and SQLite the deletes.
    inTurn(
        !oursFirst,
        [&] {
            timeOurs(PHASE_LOAD_ALL, [&] {
                DBTaskItem everything;
                // The flag asks for all fields, so no single field is defined on this task.
                everything.m_bAllFields = 1;
                times.loaded = loadFromStore(everything);
            });
        },
        [&] {
            timeSqlite(PHASE_LOAD_ALL, [&] { times.peerLoaded = loadFromSqlite(StoredFields); });
        });
    inTurn(
        oursFirst,
        [&] {
            timeOurs(PHASE_LOAD_FIELDS, [&] {
                DBTaskItem identity;
                for (int field : { 0, 1, PostGuidField })
                    identity.DefineFieldTaskType(field, DBTaskItem::TASK_READ);
                // The count is dropped here; only the full load feeds the check in main.
                loadFromStore(identity);
            });
        },
        [&] { timeSqlite(PHASE_LOAD_FIELDS, [&] {
                  loadFromSqlite({ 0, 1, PostGuidField });
              }); });

    // ---- delete every tenth ----
    inTurn(
        !oursFirst,
        [&] {
            timeOurs(PHASE_DELETE, [&] {
                store.openDB(0);
                // Takes posts 0, 10, 20 and so on, which makes 10,000 deletes for 100,000 posts. A
                // bare record carrying nothing but the slot stands for the post.
                for (int i = 0; i < count; i += 10) {
                    Focusable record(RELATION_RSSPOST, nullptr);
                    record.SetDBSlotIndex(ourSlots[i]);
                    store.deleteFocusableSlot(&record, nullptr, nullptr);
                }
                store.closeDB();
            });
        },
        [&] {
            timeSqlite(PHASE_DELETE, [&] {
                sqlite3_stmt* remove = nullptr;
                Exec(db, "BEGIN");
                Check(
                    sqlite3_prepare_v2(db, "DELETE FROM posts WHERE slot=?", -1, &remove, nullptr),
                    db, "prepare delete");
                for (int i = 0; i < count; i += 10) {
                    // Post i sits in row i + 1, because SQLite numbered the rows from 1. Post 10
                    // is row 11.
                    sqlite3_bind_int(remove, 1, i + 1);
                    Check(sqlite3_step(remove), db, "delete");
                    sqlite3_reset(remove);
                }
                sqlite3_finalize(remove);
                Exec(db, "COMMIT");
            });
        });
    // Closing SQLite is not timed here, but the commit that ends its deletes is.
    sqlite3_close(db);
    return times;
}
}

// Writing batches and deleting single posts, each a transaction on both sides.
enum DurablePhase : int { DURABLE_WRITE, DURABLE_DELETE, DURABLE_COUNT };
const char* const DurableNames[DURABLE_COUNT]
    = { "durable write (batch per transaction)", "durable delete (one per transaction)" };
// Deleting is sampled thinly, as each delete is a transaction of its own: 20,000 posts give 200
// deletes.
constexpr int DurableDeleteStep = 100;

struct DurableTimes {
    double ours[DURABLE_COUNT] = {};
    double sqlite[DURABLE_COUNT] = {};
};

// Times durable batches and then durable single deletes on one store object and one SQLite
// connection. Creating the table and preparing both statements happen before any timing. Unlike
// RunRound, it makes no openDB or closeDB calls, so the store's times hold the record calls alone.
// Nothing is read back.
DurableTimes RunDurableRound(int count, bool oursFirst)
{
    DurableTimes times;
    QTemporaryDir dir;
    ABrixDB store(dir.path(), QStringLiteral("Posts"), 10, 1);
    sqlite3* db = OpenSqlite(dir.filePath(QStringLiteral("posts.sqlite")));
    // Has to run outside a transaction, since SQLite does not change this setting inside one. In
    // WAL mode, FULL syncs the log at each commit.
    Exec(db, "PRAGMA synchronous=FULL");
    QStringList columns;
    QStringList marks;
    QStringList names;
    for (int field : StoredFields) {
        columns.append(ColumnName(field) + QStringLiteral(" TEXT"));
        marks.append(QStringLiteral("?"));
        names.append(ColumnName(field));
    }
    Exec(db,
        QStringLiteral("CREATE TABLE posts (slot INTEGER PRIMARY KEY, %1)")
            .arg(columns.join(u','))
            .toUtf8()
            .constData());
    sqlite3_stmt* insert = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO posts (%1) VALUES (%2)")
                               .arg(names.join(u','), marks.join(u','))
                               .toUtf8();
    Check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db, "prepare insert");
    sqlite3_stmt* remove = nullptr;
    Check(sqlite3_prepare_v2(db, "DELETE FROM posts WHERE slot=?", -1, &remove, nullptr), db,
        "prepare delete");
    std::vector<int> ourSlots;
    QElapsedTimer timer;
    // Takes the total to add to, so one helper serves both sides and both phases.
    const auto time = [&](double* total, const std::function<void()>& work) {
        timer.start();
        work();
        *total += Seconds(timer);
    };
    const auto inTurn
        = [&](bool first, const std::function<void()>& ours, const std::function<void()>& peer) {
              if (first) {
                  ours();
                  peer();
              } else {
                  peer();
                  ours();
              }
              return !first;
          };
    bool first = oursFirst;
    for (int from = 0; from < count; from += BatchSize) {
        std::vector<std::unique_ptr<Focusable>> batch;
        QList<Focusable*> records;
        for (int i = from; i < std::min(count, from + BatchSize); ++i) {
            batch.push_back(MakePost(i));
            records.append(batch.back().get());
        }
        first = inTurn(
            first,
            [&] {
                time(&times.ours[DURABLE_WRITE],
                    [&] { store.writeFocusablesSlot(&records, nullptr, nullptr); });
            },
            [&] {
                time(&times.sqlite[DURABLE_WRITE], [&] {
                    // Begin and commit both lie inside the timed work, so every batch pays for its
                    // own sync, which is what this run is meant to compare.
                    Exec(db, "BEGIN");
                    for (Focusable* record : std::as_const(records)) {
                        for (int i = 0; i < StoredFields.size(); ++i) {
                            const QByteArray text
                                = record->GetFieldString(StoredFields[i], 1).toUtf8();
                            sqlite3_bind_text(insert, i + 1, text.constData(), int(text.size()),
                                SQLITE_TRANSIENT);
                        }
                        Check(sqlite3_step(insert), db, "insert");
                        sqlite3_reset(insert);
                    }
                    Exec(db, "COMMIT");
                });
            });
        for (Focusable* record : std::as_const(records))
            ourSlots.push_back(record->GetDBSlotIndex());
    }
    for (int i = 0; i < count; i += DurableDeleteStep) {
        // The order carries on from the write loop. With 20 batches it has flipped 20 times, so
        // the first delete starts with the same side as the first batch.
        first = inTurn(
            first,
            [&] {
                time(&times.ours[DURABLE_DELETE], [&] {
                    Focusable record(RELATION_RSSPOST, nullptr);
                    record.SetDBSlotIndex(ourSlots[size_t(i)]);
                    store.deleteFocusableSlot(&record, nullptr, nullptr);
                });
            },
            [&] {
                time(&times.sqlite[DURABLE_DELETE], [&] {
                    // No BEGIN surrounds the delete, so SQLite commits it by itself when the step
                    // completes, which makes each delete one durable transaction.
                    sqlite3_bind_int(remove, 1, i + 1);
                    Check(sqlite3_step(remove), db, "delete");
                    sqlite3_reset(remove);
                });
            });
    }
    // Both statements have to go before the connection can close.
    sqlite3_finalize(insert);
    sqlite3_finalize(remove);
    sqlite3_close(db);
    return times;
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int durableCount = argc > 2 ? std::atoi(argv[2]) : 20000;
    // The item caches are set up before the first record is made.
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalRelationsCtrl* relations = registry->GetGlobalRelationsCtrl();
    // Registers field 23 with the post relation. RecordFromRow asks the table for the type of
    // every field it reads, this one included, so the field has to be known before the first
    // round.
    relations->GetRelation(RELATION_RSSPOST)
        ->AddFieldString(PostGuidField, 100, 0, QString(), QStringLiteral("postguid"), 0);
    RGDBTemplate* table = GlobalRelationsCtrl::GetRGDBTemplate(RELATION_RSSPOST);

    BenchStats::Samples ours[PHASE_COUNT];
    BenchStats::Samples peer[PHASE_COUNT];
    BenchStats::Samples ratios[PHASE_COUNT];
    const int rounds = BenchStats::Rounds(DefaultRounds);
    bool complete = true;
    for (int round = 0; round < rounds; ++round) {
        // The store leads in rounds 1, 3 and 5 and SQLite in the others, so the usual five rounds
        // give the store one more lead.
        const RoundTimes times = RunRound(count, table, round % 2 == 0);
        std::printf("round %d: %d written, %d loaded by the store, %d by SQLite\n", round + 1,
            count, times.loaded, times.peerLoaded);
        // One wrong count in any round is remembered to the end. The remaining rounds still run
        // and the report is still printed, but the program returns 1.
        complete = complete && times.loaded == count && times.peerLoaded == count;
        for (int phase = 0; phase < PHASE_COUNT; ++phase) {
            ours[phase].Add(times.ours[phase]);
            peer[phase].Add(times.sqlite[phase]);
            // The ratio is taken within a round, where both sides met the same conditions, and not
            // from the final medians. Below 1 the store was faster: 2 s against 4 s gives 0.5.
            ratios[phase].Add(times.ours[phase] / times.sqlite[phase]);
        }
    }
    for (int phase = 0; phase < PHASE_COUNT; ++phase)
        BenchStats::Report(PhaseNames[phase], "sqlite", ours[phase], peer[phase], ratios[phase]);

    BenchStats::Samples durableOurs[DURABLE_COUNT];
    BenchStats::Samples durablePeer[DURABLE_COUNT];
    BenchStats::Samples durableRatios[DURABLE_COUNT];
    for (int round = 0; round < rounds; ++round) {
        // This run has no counts to check, so it does not affect the exit code.
        const DurableTimes times = RunDurableRound(durableCount, round % 2 == 0);
        for (int phase = 0; phase < DURABLE_COUNT; ++phase) {
            durableOurs[phase].Add(times.ours[phase]);
            durablePeer[phase].Add(times.sqlite[phase]);
            durableRatios[phase].Add(times.ours[phase] / times.sqlite[phase]);
        }
    }
    for (int phase = 0; phase < DURABLE_COUNT; ++phase)
        BenchStats::Report(DurableNames[phase], "sqlite (WAL, synchronous=FULL)",
            durableOurs[phase], durablePeer[phase], durableRatios[phase]);
    // The registry goes last, after the rounds have freed their records and stores.
    delete registry;
    return complete ? 0 : 1;
}
