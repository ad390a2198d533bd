#pragma once

// What the crash driver does and how the checker knows it again: the GUIDs and titles of
// the items its feeds serve to a refresh run, the settings values of a settings run. Every
// title follows from its item's GUID, so a post read back can be checked whole on its own.

#include <QString>

namespace CrashRuns {

constexpr int Channels = 20;
constexpr int FirstItems = 200;
constexpr int AddedItems = 10;
// Channels whose first items are deleted, and then moved to the next channel.
constexpr int EditedChannels = 4;
constexpr int DeletedItems = 5;
constexpr int MovedItems = 3;
constexpr int SettingsSaves = 12;

inline QString Guid(int channel, int item)
{
    return QStringLiteral("http://feed%1.example.org/item/%2").arg(channel).arg(item);
}

// Some titles take one slot, some several.
inline QString Title(const QString& guid)
{
    QString title = QStringLiteral("Title of ") + guid + u' ';
    quint32 hash = 2166136261U;
    for (const QChar c : guid)
        hash = (hash ^ c.unicode()) * 16777619U;
    const int length = 20 + int(hash % 300);
    while (title.size() < length)
        title += QStringLiteral("episode words ");
    return title.left(length);
}

} // namespace CrashRuns
