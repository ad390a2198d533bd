// Inserts, rewrites (growing and shrinking across slots) and deletes records of one
// record store until it is killed, or for a given number of operations:
//   lumvio_storewriter FOLDER JOURNAL SEED [OPERATIONS]
// It first loads what the store holds, prints "ready", and then appends to JOURNAL a
// "B ..." line before each operation and an "E" line once the operation returned, so
// that a test killing it knows which records the store must hold whole.

#include "../store/KillWriterRecords.h"

#include "database/ABrixDB.h"
#include "database/BoolItem.h"
#include "database/DBTaskItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"
#include "framework/GlobalResourceCtrl.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace {

// What the store is expected to hold for one record: its slot and the revision of its title and
// description. A revision rises by one with each rewrite of that field and goes into FieldText, so
// the expected text follows from id and revision.
struct Stored {
    int slot = -1;
    int title = 0;
    int desc = 0;
};

int g_journal = -1;

// Hands the line over in one unbuffered write, so it has left the process before the store is
// touched and outlasts a kill. An error or a short write ends the program with 4.
void Note(const QByteArray& line)
{
    if (::write(g_journal, line.constData(), size_t(line.size())) != line.size())
        std::exit(4);
}

// Gives a new record its GUID and slot and sets no field; the caller adds just the fields to be
// written. Slot -1 stands for a record that is not stored yet.
std::unique_ptr<Focusable> Record(int id, int slot)
{
    auto record = std::make_unique<Focusable>(KillWriter::Kind, nullptr);
    record->SetGUID(KillWriter::Guid(id));
    record->SetDBSlotIndex(slot);
    return record;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    g_journal = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (g_journal < 0)
        return 2;
    QRandomGenerator random(quint32(std::strtoul(argv[3], nullptr, 10)));
    // Without a count this is -1 and the loop below has no end; a count of 0 only loads the store.
    const long operations = argc > 4 ? std::strtol(argv[4], nullptr, 10) : -1;

    ABrixDB store(folder, KillWriter::StoreName, 10, 1);
    QMap<int, Stored> records;
    int nextId = 0;
    DBTaskItem everything;
    everything.m_bAllFields = 1;
    for (;;) {
        Focusable record(-1, nullptr);
        if (!store.readFocusableSlot(&record, nullptr, &everything)) {
            // The end of the store also arrives as a failed read, so this one error code ends the
            // loop normally and every other counts as damage.
            if (store.GetLastDBErrorMsgCode() == ABrixDB::DBERR_NO_VALID_ENTRY)
                break;
            return 3; // a broken record: the test reports it
        }
        const KillWriter::Shape shape = KillWriter::ShapeOf(&record);
        if (shape.id < 0 || shape.title < 0 || shape.desc < 0)
            return 3;
        records.insert(shape.id, { record.GetDBSlotIndex(), shape.title, shape.desc });
        // Stays one above the highest id found: after records 0, 3 and 7 the next insert gets 8.
        nextId = std::max(nextId, shape.id + 1);
    }
    std::puts("ready");
    // Output to a pipe is buffered, so without the flush a waiting test might not see the line.
    std::fflush(stdout);

    for (long done = 0; operations < 0 || done < operations; ++done) {
        const int roll = int(random.bounded(100));
        // Below 40 records a roll under 40 inserts, so the delete branch (roll under 35) is
        // reached only with 40 or more: roll 25 inserts at 39 records and deletes at 40. An empty
        // store must insert, as there is nothing to pick.
        const bool insert = records.isEmpty() || (records.size() < 40 && roll < 40) || roll < 20;
        if (insert) {
            const int id = nextId++;
            Note(QStringLiteral("B %1 %2 0 0\n").arg(KillWriter::Insert).arg(id).toLatin1());
            auto record = Record(id, -1);
            record->SetValueStr(KillWriter::TitleField, KillWriter::FieldText(u'T', id, 0), 1);
            record->SetValueStr(KillWriter::DescField, KillWriter::FieldText(u'D', id, 0), 1);
            if (!store.writeFocusableSlot(record.get(), nullptr, nullptr))
                return 5;
            // The slot is read after the write, because the record went in with -1.
            records.insert(id, { record->GetDBSlotIndex(), 0, 0 });
            Note("E\n");
            continue;
        }
        auto it = std::next(records.begin(), random.bounded(int(records.size())));
        const int id = it.key();
        Stored& stored = it.value();
        if (roll < 35) {
            // The journal line carries the current revisions, which tell what the record held if
            // the delete did not take place.
            Note(QStringLiteral("B %1 %2 %3 %4\n")
                     .arg(KillWriter::Delete)
                     .arg(id)
                     .arg(stored.title)
                     .arg(stored.desc)
                     .toLatin1());
            auto record = Record(id, stored.slot);
            if (!store.deleteFocusableSlot(record.get(), nullptr, nullptr))
                return 5;
            records.erase(it);
            Note("E\n");
            continue;
        }
        // Rewrites one field or both; only the changed fields are written.
        const bool title = roll < 75;
        // Rolls 35 to 54 change the title, 55 to 74 both fields, 75 to 99 the description, so at
        // least one always changes.
        const bool desc = roll >= 55;
        const int newTitle = stored.title + (title ? 1 : 0);
        const int newDesc = stored.desc + (desc ? 1 : 0);
        Note(QStringLiteral("B %1 %2 %3 %4\n")
                 .arg(KillWriter::Update)
                 .arg(id)
                 .arg(newTitle)
                 .arg(newDesc)
                 .toLatin1());
        auto record = Record(id, stored.slot);
        if (title)
            record->SetValueStr(
                KillWriter::TitleField, KillWriter::FieldText(u'T', id, newTitle), 1);
        if (desc)
            record->SetValueStr(KillWriter::DescField, KillWriter::FieldText(u'D', id, newDesc), 1);
        if (!store.writeFocusableSlot(record.get(), nullptr, nullptr))
            return 5;
        // The new revisions are taken over only after the store accepted the write; the slot stays
        // as it was.
        stored.title = newTitle;
        stored.desc = newDesc;
        Note("E\n");
    }
    return 0;
}
