#pragma once

// What the stores' crash driver (stores/CrashStoresDriver.cpp) writes and how the checker
// knows it again: the profile's texts, the settings of a sheet's saves, the playlist's
// entries and orders, the bodies of the downloads. Every value follows from its number,
// so a value read back can be checked whole on its own.

#include <QByteArray>
#include <QString>

namespace StoreRuns {

constexpr int ProfileSaves = 12;
constexpr int SheetSaves = 12;
constexpr int PlaylistEntries = 16;
// Passes of reordering the whole playlist, one entry saved after another.
constexpr int PlaylistPasses = 2;
// More downloads than the list of last downloads keeps, so that its oldest goes.
constexpr int Downloads = 7;
// The download whose first connection is cut halfway, and resumed by a second run.
constexpr int CutDownload = 3;

inline const char* ProfileSection()
{
    return "CrashRun";
}
inline const char* ProfileEntry()
{
    return "Placement";
}

// Some texts take a few bytes, some several blocks.
inline QString ProfileText(int save)
{
    QString text = QStringLiteral("save %1;").arg(save);
    const int length = (save % 3) * 3000 + 40;
    while (text.size() < length)
        text += QStringLiteral("%1,").arg(save * 7919 % 1000);
    return text.left(length);
}

inline QString SheetSound(int save)
{
    return QStringLiteral("sound %1 ").arg(save).leftJustified((save % 4) * 2500 + 20, u'x');
}

inline QString EntryKey(int entry)
{
    return QStringLiteral("episode-%1").arg(entry);
}

inline QString EntryTitle(int entry)
{
    return QStringLiteral("Entry %1 ").arg(entry).leftJustified(20 + (entry * 37) % 120, u'e');
}

// The order of an entry after a pass (pass 0: the order it was added in).
inline int EntryOrder(int entry, int pass)
{
    return pass == 0 ? entry : (entry * 7 + pass * 11) % PlaylistEntries;
}

inline QString DownloadName(int download)
{
    return QStringLiteral("show%1.mp3").arg(download);
}

inline QString DownloadGuid(int download)
{
    return QStringLiteral("http://downloads.example.org/episode/%1").arg(download);
}

// Sizes from a few blocks to many; no byte is zero, so a lost block shows.
inline QByteArray DownloadBody(int download)
{
    const int size = 6000 + download * 9000;
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 251 + download) % 26);
    return body;
}

} // namespace StoreRuns
