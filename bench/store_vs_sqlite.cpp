// The record store against SQLite 3 on the work of a large post store: writing 100,000
// posts, loading them all after a reopen, loading only the fields a post store keeps in
// memory (0, 1 and 23), and deleting every tenth. Both sides build and fill the same
// record objects; SQLite keeps one table, runs one transaction per phase, in WAL mode.
//   store_vs_sqlite [record count]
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
#include <memory>
#include <vector>

namespace {
using namespace bench;

// The post's own feed GUID, which post stores keep in memory with the GUID and status.
constexpr int PostGuidField = 23;
constexpr int BatchSize = 1000;
const QList<int> StoredFields = { 0, 1, 2, 3, POST_TITLE, POST_AUTHORS, POST_CATEGORIES, POST_DESC,
    POST_SOURCECHANNEL, POST_LINK, POST_ENCLOSURE, PostGuidField };

std::unique_ptr<Focusable> MakePost(int i)
{
    auto post = std::make_unique<Focusable>(RELATION_RSSPOST, nullptr);
    post->SetGUID(QStringLiteral("R51_G%1").arg(i));
    post->SetValueInt(FIELD_STATUS, 0x2, 1);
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
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i + 1));
        if (!text)
            continue;
        const int bytes = sqlite3_column_bytes(statement, i + 1);
        record->SetValue(
            fields[i], table->GetFieldType(fields[i]), QString::fromUtf8(text, bytes), 0, 1, 1);
    }
    return record;
}

struct Timing {
    const char* phase;
    double ours;
    double sqlite;
};

double Seconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalRelationsCtrl* relations = registry->GetGlobalRelationsCtrl();
    relations->GetRelation(RELATION_RSSPOST)
        ->AddFieldString(PostGuidField, 100, 0, QString(), QStringLiteral("postguid"), 0);
    RGDBTemplate* table = GlobalRelationsCtrl::GetRGDBTemplate(RELATION_RSSPOST);

    QTemporaryDir dir;
    const QString sqlitePath = dir.filePath(QStringLiteral("posts.sqlite"));
    std::vector<Timing> timings;
    std::vector<int> ourSlots;
    ourSlots.reserve(count);

    // ---- write ----
    QElapsedTimer timer;
    double ours = 0;
    double peer = 0;
    {
        ABrixDB store(dir.path(), QStringLiteral("Posts"), 10, 1);
        sqlite3* db = OpenSqlite(sqlitePath);
        QStringList columns;
        QStringList marks;
        for (int field : StoredFields) {
            columns.append(ColumnName(field) + QStringLiteral(" TEXT"));
            marks.append(QStringLiteral("?"));
        }
        Exec(db,
            QStringLiteral("CREATE TABLE posts (slot INTEGER PRIMARY KEY, %1)")
                .arg(columns.join(u','))
                .toUtf8()
                .constData());
        sqlite3_stmt* insert = nullptr;
        QStringList names;
        for (int field : StoredFields)
            names.append(ColumnName(field));
        const QByteArray sql = QStringLiteral("INSERT INTO posts (%1) VALUES (%2)")
                                   .arg(names.join(u','), marks.join(u','))
                                   .toUtf8();
        Check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db, "prepare insert");

        timer.start();
        store.openDB(0);
        ours += Seconds(timer);
        timer.start();
        Exec(db, "BEGIN");
        peer += Seconds(timer);
        for (int first = 0; first < count; first += BatchSize) {
            std::vector<std::unique_ptr<Focusable>> batch;
            QList<Focusable*> records;
            for (int i = first; i < std::min(count, first + BatchSize); ++i) {
                batch.push_back(MakePost(i));
                records.append(batch.back().get());
            }
            timer.start();
            store.writeFocusablesSlot(&records, nullptr, nullptr);
            ours += Seconds(timer);
            for (Focusable* record : std::as_const(records))
                ourSlots.push_back(record->GetDBSlotIndex());

            timer.start();
            for (Focusable* record : std::as_const(records)) {
                for (int i = 0; i < StoredFields.size(); ++i) {
                    const QByteArray text = record->GetFieldString(StoredFields[i], 1).toUtf8();
                    sqlite3_bind_text(
                        insert, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                }
                Check(sqlite3_step(insert), db, "insert");
                sqlite3_reset(insert);
            }
            peer += Seconds(timer);
        }
        timer.start();
        store.closeDB();
        ours += Seconds(timer);
        timer.start();
        Exec(db, "COMMIT");
        sqlite3_finalize(insert);
        sqlite3_close(db);
        peer += Seconds(timer);
    }
    timings.push_back({ "write", ours, peer });

    // ---- reopen and load everything ----
    ABrixDB store(dir.path(), QStringLiteral("Posts"), 10, 1);
    sqlite3* db = OpenSqlite(sqlitePath);
    // Loads every record with the task list as a post store does, holding the file open.
    const auto loadFromStore = [&](DBTaskItem& task) {
        int records = 0;
        store.openDB(0);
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
    timer.start();
    DBTaskItem everything;
    everything.m_bAllFields = 1;
    const int loaded = loadFromStore(everything);
    ours = Seconds(timer);

    int peerLoaded = 0;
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
        while (sqlite3_step(select) == SQLITE_ROW) {
            delete RecordFromRow(select, fields, table);
            ++rows;
        }
        sqlite3_finalize(select);
        Exec(db, "COMMIT");
        return rows;
    };
    timer.start();
    peerLoaded = loadFromSqlite(StoredFields);
    peer = Seconds(timer);
    timings.push_back({ "load all", ours, peer });

    // ---- load fields 0, 1 and 23 ----
    timer.start();
    DBTaskItem identity;
    for (int field : { 0, 1, PostGuidField })
        identity.DefineFieldTaskType(field, DBTaskItem::TASK_READ);
    loadFromStore(identity);
    ours = Seconds(timer);
    timer.start();
    loadFromSqlite({ 0, 1, PostGuidField });
    peer = Seconds(timer);
    timings.push_back({ "load fields 0,1,23", ours, peer });

    // ---- delete every tenth ----
    timer.start();
    store.openDB(0);
    for (int i = 0; i < count; i += 10) {
        Focusable record(RELATION_RSSPOST, nullptr);
        record.SetDBSlotIndex(ourSlots[i]);
        store.deleteFocusableSlot(&record, nullptr, nullptr);
    }
    store.closeDB();
    ours = Seconds(timer);
    timer.start();
    {
        sqlite3_stmt* remove = nullptr;
        Exec(db, "BEGIN");
        Check(sqlite3_prepare_v2(db, "DELETE FROM posts WHERE slot=?", -1, &remove, nullptr), db,
            "prepare delete");
        for (int i = 0; i < count; i += 10) {
            sqlite3_bind_int(remove, 1, i + 1);
            Check(sqlite3_step(remove), db, "delete");
            sqlite3_reset(remove);
        }
        sqlite3_finalize(remove);
        Exec(db, "COMMIT");
    }
    peer = Seconds(timer);
    timings.push_back({ "delete every tenth", ours, peer });
    sqlite3_close(db);

    std::printf(
        "records: %d written, %d loaded by the store, %d by SQLite\n", count, loaded, peerLoaded);
    for (const Timing& t : timings)
        std::printf("%s: ours %.3f s, sqlite %.3f s\n", t.phase, t.ours, t.sqlite);
    for (const Timing& t : timings)
        std::printf("ratio: %s %.2f\n", t.phase, t.sqlite > 0 ? t.ours / t.sqlite : 0.0);
    delete registry;
    return loaded == count ? 0 : 1;
}
