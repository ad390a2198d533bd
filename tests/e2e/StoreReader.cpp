#include "StoreReader.h"

#include "controller/ControllerRelations.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <memory>

namespace {

// Field positions read back; records of every kind keep theirs below this.
constexpr int FieldPositions = 80;

// The record registry lives only while a folder is read (the value pools live as long
// as the base library).
class ReadingScope {
public:
    ReadingScope()
        : m_pRegistry(GlobalResourceCtrl::GetGlobalResourceCtrl())
    {
        // The kinds the controllers store (tree nodes, episodes, playlist entries, last
        // actions).
        RegisterControllerRelations();
        DeclarePlaylistEntryKind();
        RegisterLastActionKind();
    }
    ~ReadingScope() { delete m_pRegistry; }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    GlobalResourceCtrl* m_pRegistry = nullptr;
};

// Reads the records of the store; empty when it was read whole, else what failed.
QString ReadStore(const QString& folder, const QString& file, QList<StoredRecord>* records)
{
    const QFileInfo info(QDir(folder).filePath(file));
    ABrixDB store(info.absolutePath(), info.completeBaseName(), 10, 0);
    if (const int error = store.openDB(1); error != ABrixDB::DBERR_NONE)
        return QStringLiteral("open error %1").arg(error);
    QString failed;
    DBTaskItem task;
    task.m_bAllFields = 1;
    for (;;) {
        const int before = task.m_iSlotIndex;
        auto record = std::make_unique<Focusable>(-1, nullptr);
        if (store.readFocusableSlot(record.get(), nullptr, &task)) {
            StoredRecord stored;
            stored.m_sFile = file;
            stored.m_nRelation = record->GetFocusableRelation();
            stored.m_sGuid = record->GetGUID();
            for (int position = 0; position < FieldPositions; ++position) {
                const QString text = record->GetFieldString(position, 0);
                if (!text.isEmpty())
                    stored.m_mFields.insert(position, text);
            }
            records->append(stored);
            continue;
        }
        const int error = store.GetLastDBErrorMsgCode();
        if (error == ABrixDB::DBERR_NO_VALID_ENTRY)
            break;
        failed += QStringLiteral(" error %1 at slot %2").arg(error).arg(task.m_iSlotIndex);
        if (error != ABrixDB::DBERR_READ || task.m_iSlotIndex == before)
            break;
    }
    store.closeDB();
    return failed;
}

} // namespace

bool StoredRecord::Mentions(const QString& text) const
{
    for (const QString& field : m_mFields)
        if (field.contains(text))
            return true;
    return false;
}

QList<StoredRecord> StoreReader::ReadFolder(const QString& folder, QStringList* damaged)
{
    ReadingScope scope;
    QList<StoredRecord> records;
    QStringList broken;
    QDirIterator files(
        folder, { QStringLiteral("*.kdb") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The tree store's spare copies are not what a start reads first.
        if (path.contains(QLatin1String(".LastGood")) || path.contains(QLatin1String(".Damaged")))
            continue;
        const QString file = QDir(folder).relativeFilePath(path);
        const QString failed = ReadStore(folder, file, &records);
        if (!failed.isEmpty())
            broken << file + QStringLiteral(" (") + failed.trimmed() + QLatin1Char(')');
    }
    if (damaged)
        *damaged = broken;
    return records;
}
