// Treats arbitrary bytes as a record store file and works on it the way the system
// does: the store id, a full load loop, a partial load loop, a new record with a
// chained value, a shorter rewrite, and deleting what was loaded.
#include "database/ABrixDB.h"
#include "database/BoolItem.h"
#include "database/DBTaskItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Environment {
    Environment()
    {
        Item::InitializeItemCache();
        DoubleItem::InitializeDoubleItemCache();
        DateItem::InitializeDateItemCache();
        IntItem::InitializeIntItemCache();
        BoolItem::InitializeBoolItemCache();
        LongItem::InitializeLongItemCache();
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        m_pRelations = std::make_unique<GlobalRelationsCtrl>();
    }
    QTemporaryDir m_dir;
    std::unique_ptr<GlobalRelationsCtrl> m_pRelations;
};

std::vector<std::unique_ptr<Focusable>> LoadAll(ABrixDB& store, DBTaskItem& task)
{
    std::vector<std::unique_ptr<Focusable>> records;
    for (;;) {
        auto record = std::make_unique<Focusable>(-1, nullptr);
        if (store.readFocusableSlot(record.get(), nullptr, &task)) {
            records.push_back(std::move(record));
            continue;
        }
        if (store.GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
            return records;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Environment environment;
    const QString name = QStringLiteral("Fuzz");
    {
        QFile file(environment.m_dir.filePath(name + QStringLiteral(".kdb")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    ABrixDB store(environment.m_dir.path(), name, 10, 1);
    store.GetDBID();
    DBTaskItem partial;
    partial.DefineFieldTaskType(FIELD_GUID, DBTaskItem::TASK_READ);
    partial.DefineFieldTaskType(FIELD_STATUS, DBTaskItem::TASK_READ);
    LoadAll(store, partial);
    DBTaskItem full;
    full.m_bAllFields = 1;
    std::vector<std::unique_ptr<Focusable>> records = LoadAll(store, full);

    Focusable post(RELATION_RSSPOST, nullptr);
    post.SetGUID(QStringLiteral("R51_G1"));
    post.SetValueStr(POST_DESC, QString(700, QChar(0x4E2D)), 1);
    post.SetValueStr(POST_AUTHORS, QString(3, QChar(0x20AC)), 1);
    store.writeFocusableSlot(&post, nullptr, nullptr);
    post.SetValueStr(POST_DESC, QStringLiteral("short"), 1);
    store.writeFocusableSlot(&post, nullptr, nullptr);
    for (auto& record : records) {
        record->SetValueStr(POST_TITLE, QStringLiteral("changed"), 1);
        store.writeFocusableSlot(record.get(), nullptr, nullptr);
        store.deleteFocusableSlot(record.get(), nullptr, nullptr);
    }
    DBTaskItem again;
    again.m_bAllFields = 1;
    LoadAll(store, again);
    return 0;
}
