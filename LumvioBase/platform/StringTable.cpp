/*
 * Keeps one process-wide map from numeric id to text behind a mutex, so threads may set, remove
 * and read entries at the same time; storing under a used id replaces its text.
 */
#include "platform/StringTable.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Table {
    QMutex lock;
    QHash<unsigned, QString> texts;
};

Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

namespace StringTable {

void SetString(unsigned id, const QString& text)
{
    Table& table = TheTable();
    QMutexLocker locker(&table.lock);
    table.texts.insert(id, text);
}

void RemoveString(unsigned id)
{
    Table& table = TheTable();
    QMutexLocker locker(&table.lock);
    table.texts.remove(id);
}

QString GetString(unsigned id)
{
    Table& table = TheTable();
    QMutexLocker locker(&table.lock);
    return table.texts.value(id);
}

}
