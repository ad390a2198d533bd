#include "platform/ProfileStore.h"

#include "platform/Folders.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

QMutex& StoreLock()
{
    static QMutex lock;
    return lock;
}

// QSettings takes "/" as a group separator (and the INI reader turns a stored "\" into
// one), so both are written as %XX; "%" itself is escaped too, which keeps the mapping
// reversible for any name.
QString Escaped(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar ch : name) {
        if (ch == '%')
            out += QLatin1String("%25");
        else if (ch == '/')
            out += QLatin1String("%2F");
        else if (ch == '\\')
            out += QLatin1String("%5C");
        else
            out += ch;
    }
    return out;
}

QString Unescaped(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView code = QStringView(name).mid(i, 3);
        if (code == QLatin1String("%25"))
            out += '%';
        else if (code == QLatin1String("%2F"))
            out += '/';
        else if (code == QLatin1String("%5C"))
            out += '\\';
        else {
            out += name[i];
            continue;
        }
        i += 2;
    }
    return out;
}

QString Key(const QString& section, const QString& entry)
{
    return Escaped(section) + '/' + Escaped(entry);
}

bool Usable(const QString& section, const QString& entry)
{
    return !section.isEmpty() && !entry.isEmpty();
}

// Callers hold the store lock; each call opens the file afresh, so it follows the config
// folder and sees what another writer has synced.
QSettings OpenStore()
{
    return QSettings(ProfileStore::FilePath(), QSettings::IniFormat);
}

bool Flush(QSettings& settings)
{
    settings.sync();
    // The file is written anew and renamed over the old one: the rename is on the disk
    // only once the folder is.
    return settings.status() == QSettings::NoError && Folders::SyncFolderOf(settings.fileName());
}

QString AsText(const QVariant& value)
{
    // A hand-edited value with unquoted commas reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',');
    return value.toString();
}

QVariant ReadValue(const QString& section, const QString& entry)
{
    if (!Usable(section, entry))
        return QVariant();
    QMutexLocker locker(&StoreLock());
    const QSettings settings = OpenStore();
    return settings.value(Key(section, entry));
}

bool WriteValue(const QString& section, const QString& entry, const QVariant& value)
{
    if (!Usable(section, entry))
        return false;
    QMutexLocker locker(&StoreLock());
    QSettings settings = OpenStore();
    settings.setValue(Key(section, entry), value);
    return Flush(settings);
}

} // namespace

namespace ProfileStore {

QString FilePath()
{
    return Folders::ConfigFolder() + "/Lumvio.ini";
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    bool ok = false;
    const int value = GetProfileString(section, entry).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    return WriteProfileString(section, entry, QString::number(value));
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    const QVariant value = ReadValue(section, entry);
    return value.isValid() ? AsText(value) : defaultValue;
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    return WriteValue(section, entry, value);
}

QByteArray GetProfileBinary(const QString& section, const QString& entry)
{
    return ReadValue(section, entry).toByteArray();
}

bool WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value)
{
    return WriteValue(section, entry, value);
}

bool HasSection(const QString& section)
{
    if (section.isEmpty())
        return false;
    QMutexLocker locker(&StoreLock());
    const QSettings settings = OpenStore();
    return settings.childGroups().contains(Escaped(section));
}

bool DeleteEntry(const QString& section, const QString& entry)
{
    if (!Usable(section, entry))
        return false;
    QMutexLocker locker(&StoreLock());
    QSettings settings = OpenStore();
    settings.remove(Key(section, entry));
    return Flush(settings);
}

bool DeleteSection(const QString& section)
{
    if (section.isEmpty())
        return false;
    QMutexLocker locker(&StoreLock());
    QSettings settings = OpenStore();
    settings.remove(Escaped(section));
    return Flush(settings);
}

QStringList GetEntries(const QString& section)
{
    if (section.isEmpty())
        return QStringList();
    QMutexLocker locker(&StoreLock());
    QSettings settings = OpenStore();
    settings.beginGroup(Escaped(section));
    QStringList entries;
    for (const QString& key : settings.childKeys())
        entries.append(Unescaped(key));
    return entries;
}

}
