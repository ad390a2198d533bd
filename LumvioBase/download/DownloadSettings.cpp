#include "download/DownloadSettings.h"

#include "database/RelationIds.h"

#include <QHash>
#include <QMutex>

namespace {

struct SettingsTable {
    QMutex m_lock;
    QHash<int, QString> m_mValues;
};

SettingsTable& Table()
{
    static SettingsTable table;
    return table;
}

QString DefaultText(int setting)
{
    switch (setting) {
#define LUMVIO_SETTING_DEFAULT(position, kind, size, defaultText, name)                            \
    case position:                                                                                 \
        return QStringLiteral(defaultText);
        LUMVIO_SETTINGS_SCHEMA(LUMVIO_SETTING_DEFAULT)
#undef LUMVIO_SETTING_DEFAULT
    default:
        return QString();
    }
}

}

namespace DownloadSettings {

QString GetString(int setting)
{
    SettingsTable& table = Table();
    QMutexLocker locker(&table.m_lock);
    const auto found = table.m_mValues.constFind(setting);
    return found != table.m_mValues.cend() ? *found : DefaultText(setting);
}

int GetInt(int setting)
{
    return GetString(setting).toInt();
}

void SetString(int setting, const QString& value)
{
    SettingsTable& table = Table();
    QMutexLocker locker(&table.m_lock);
    table.m_mValues.insert(setting, value);
}

void SetInt(int setting, int value)
{
    SetString(setting, QString::number(value));
}

}
