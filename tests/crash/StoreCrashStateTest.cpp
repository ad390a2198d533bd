// A power cut at any moment of a recorded run of the smaller stores: the profile, the
// settings as the sheet saves them, the playlist reordered, downloads finishing with
// their records, files and last actions. Every crash state (see CrashStates.h) is opened
// with the program's own loaders, which must read nothing damaged as a value or record,
// keep every operation that had returned and find the one in flight old or new.

#include "CrashExplore.h"
#include "CrashStates.h"
#include "StoreRuns.h"

#include "controller/ControllerConstants.h"
#include "controller/ControllerRelations.h"
#include "controller/LumvioStatistics.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "download/DownloadThread.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "media/SoundCtrlConstants.h"
#include "platform/ProfileStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using CrashStates::Folder;
using CrashStates::Identities;
using CrashStates::Point;

using CrashExplore::Operation;
using CrashExplore::Operations;

// The number of the last finished operation and of the one in flight (0: none).
QPair<int, int> DoneAndFlight(const QList<Operation>& operations)
{
    int done = 0;
    int flight = 0;
    for (const Operation& operation : operations)
        (operation.done ? done : flight) = operation.words.value(1).toInt();
    return { done, flight };
}

class StoreCrashStateTest : public CrashExplore::Fixture {
protected:
    // Records the run of the stores' driver and explores its crash states with the check,
    // which answers what is wrong with one state (nothing: empty).
    void Explore(const QString& run, const CrashExplore::Check& check,
        const CrashStates::Limits& limits = {})
    {
        ExploreRun(run, QStringLiteral(LUMVIO_CRASH_STORES), { run, m_sFolder, MarksPath() }, check,
            limits);
    }
};

// ---- the profile ------------------------------------------------------------------------------

TEST_F(StoreCrashStateTest, ProfileWrites_TheProfileReadsOldOrNewInEveryCrashState)
{
    const QByteArray home = qgetenv("LUMVIO_HOME");
    const auto restore = qScopeGuard([&] {
        if (home.isNull())
            qunsetenv("LUMVIO_HOME");
        else
            qputenv("LUMVIO_HOME", home);
    });
    int laid = 0;
    Explore(QStringLiteral("profile"),
        [&](const Point& point, const Folder& files, const Identities& identities) {
            const auto [done, flight] = DoneAndFlight(Operations(point.marks));
            // A folder of its own per state: the settings reader keeps what it parsed of a
            // path while the file's size and time look the same.
            const QString copy = m_sCopy + QString::number(++laid);
            const auto remove = qScopeGuard([&] { QDir(copy).removeRecursively(); });
            if (!CrashStates::Lay(copy, files, identities))
                return QStringLiteral("cannot lay the state");
            qputenv("LUMVIO_HOME", QFile::encodeName(copy));
            const QString text
                = ProfileStore::GetProfileString(QLatin1String(StoreRuns::ProfileSection()),
                    QLatin1String(StoreRuns::ProfileEntry()));
            if (text.isEmpty() && done == 0)
                return QString();
            if (text != StoreRuns::ProfileText(done)
                && (flight == 0 || text != StoreRuns::ProfileText(flight)))
                return QStringLiteral("the profile reads \"%1\" after write %2 (%3 in flight)")
                    .arg(text.left(20))
                    .arg(done)
                    .arg(flight);
            return QString();
        });
}

// ---- the settings sheet -----------------------------------------------------------------------

TEST_F(StoreCrashStateTest, SheetSaves_EverySettingOfASaveReadsOldOrNewTogether)
{
    Explore(QStringLiteral("sheet"),
        [&](const Point& point, const Folder& files, const Identities& identities) {
            const auto [done, flight] = DoneAndFlight(Operations(point.marks));
            if (!CrashStates::Lay(m_sCopy, files, identities))
                return QStringLiteral("cannot lay the state");
            Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
            const QString path = m_sCopy + u'/' + QLatin1String(Preferences::FileName);
            if (!Preferences::ReadPreferencesFile(path, &settings))
                return done ? QStringLiteral("the settings are unreadable after save %1").arg(done)
                            : QString();
            const int save = settings.GetFieldInt(Setting::ProxyPort) - 1000;
            if (save != done && save != flight)
                return QStringLiteral("the settings of save %1 read, %2 expected (or %3 in flight)")
                    .arg(save)
                    .arg(done)
                    .arg(flight);
            if (save == 0)
                return QString();
            if (settings.GetFieldBool(Setting::LoopPlaylist) != (save % 2 != 0)
                || settings.GetFieldLong(Setting::TotalDownloadCount) != 100000LL * save
                || settings.GetFieldString(Setting::DailyReadStatistics, 1)
                    != StoreRuns::SheetSound(save))
                return QStringLiteral("save %1 read with settings of another").arg(save);
            return QString();
        });
}

// ---- the playlist -----------------------------------------------------------------------------

QString CheckPlaylist(const QString& folder, const QList<Operation>& operations)
{
    // What each entry's order is after the finished operations; the one in flight may
    // have its new order too.
    QHash<int, int> expected;
    int flightEntry = -1;
    int flightOrder = -1;
    for (const Operation& operation : operations) {
        const int entry = operation.words.value(1).toInt();
        const int order = operation.words[0] == "A"
            ? StoreRuns::EntryOrder(entry, 0)
            : StoreRuns::EntryOrder(entry, operation.words.value(2).toInt());
        if (operation.done) {
            expected.insert(entry, order);
        } else {
            flightEntry = entry;
            flightOrder = order;
        }
    }
    ABrixDB store(folder, QString::fromLatin1(SoundCtrlConstants::PlaylistStoreName),
        SoundCtrlConstants::PlaylistStoreUnused, 0);
    if (!QFile::exists(store.GetDBPath()))
        return expected.isEmpty() ? QString() : QStringLiteral("the playlist's store is gone");
    QHash<int, int> found;
    // The player deletes an entry it cannot read: a record reported broken is lost.
    const QString fault = CrashExplore::ReadRecords(store, [&](Focusable& record) {
        const QString key = record.GetFieldString(SoundCtrlConstants::PLAYABLE_EPISODEKEY, 0);
        const int entry = key.mid(8).toInt();
        if (key != StoreRuns::EntryKey(entry)
            || record.GetFieldString(SoundCtrlConstants::PLAYABLE_TITLE, 0)
                != StoreRuns::EntryTitle(entry))
            return QStringLiteral("a damaged entry read as one: ") + key.left(40);
        if (found.contains(entry))
            return QStringLiteral("entry %1 twice").arg(entry);
        found.insert(entry, record.GetFieldInt(SoundCtrlConstants::PLAYABLE_FIELD18));
        return QString();
    });
    if (!fault.isEmpty())
        return fault;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!found.contains(it.key()))
            return QStringLiteral("entry %1 is lost").arg(it.key());
        const int order = found.value(it.key());
        if (order != it.value() && !(it.key() == flightEntry && order == flightOrder))
            return QStringLiteral("entry %1 has place %2, %3 expected")
                .arg(it.key())
                .arg(order)
                .arg(it.value());
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (!expected.contains(it.key()) && it.key() != flightEntry)
            return QStringLiteral("entry %1 that no operation added").arg(it.key());
    return QString();
}

TEST_F(StoreCrashStateTest, PlaylistReordered_EveryEntryKeepsItsOldOrNewPlace)
{
    DeclarePlaylistEntryKind();
    Explore(QStringLiteral("playlist"),
        [&](const Point& point, const Folder& files, const Identities& identities) {
            if (!CrashStates::Lay(m_sCopy, files, identities))
                return QStringLiteral("cannot lay the state");
            return CheckPlaylist(m_sCopy, Operations(point.marks));
        });
}

// ---- downloads finishing ----------------------------------------------------------------------

int DownloadOf(const QString& guid)
{
    const int download = guid.section(u'/', -1).toInt();
    return guid == StoreRuns::DownloadGuid(download) ? download : -1;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The partial file of a download as the worker's resume leaves it before going on from
// its end: no longer than its episode record says it holds for sure.
QByteArray Resumed(const QString& folder, int download, qint64 stored)
{
    const QString path
        = folder + QStringLiteral("/Incomplete Downloads/") + StoreRuns::DownloadName(download);
    DownloadThread::KeepStoredLength(path, stored);
    return FileBytes(path);
}

QString CheckDownloads(const QString& folder, const QList<Operation>& operations)
{
    QList<int> done;
    int flight = -1;
    // Downloads whose first run was cut: their partial files wait for a resume.
    QList<int> cut;
    for (const Operation& operation : operations) {
        if (!operation.done)
            flight = operation.words.value(1).toInt();
        else
            (operation.words[0] == "C" ? cut : done).append(operation.words.value(1).toInt());
    }
    QHash<int, QString> saved;
    // What each episode record says its partial file holds for sure.
    QHash<int, qint64> durable;
    ABrixDB posts(folder + QStringLiteral("/Channel"), QStringLiteral("Posts"), 10, 1);
    if (QFile::exists(posts.GetDBPath())) {
        DBTaskItem everything;
        everything.m_bAllFields = 1;
        posts.openDB(0);
        const auto close = qScopeGuard([&] { posts.closeDB(); });
        for (;;) {
            Focusable record(-1, nullptr);
            if (!posts.readFocusableSlot(&record, nullptr, &everything)) {
                if (posts.GetLastDBErrorMsgCode() == ABrixDB::DBERR_NO_VALID_ENTRY)
                    break;
                return QStringLiteral("an episode reported broken (error %1)")
                    .arg(posts.GetLastDBErrorMsgCode());
            }
            const int download = DownloadOf(record.GetGUID());
            if (download < 0)
                return QStringLiteral("a damaged episode read as one");
            durable.insert(download, record.GetFieldLong(EPISODE_DOWNLOADEDSIZE));
            if (!(record.GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED)) {
                if (done.contains(download))
                    return QStringLiteral("finished download %1 is not marked").arg(download);
                continue;
            }
            // A record that says downloaded names a file that holds the whole episode.
            const QString name = record.GetFieldString(PODCAST_SAVEDFILE, 0);
            const QString path = folder
                + (name.startsWith(QStringLiteral("0:")) ? QStringLiteral("/Incomplete Downloads/")
                                                         : QStringLiteral("/Downloads/"))
                + name.mid(2);
            if (FileBytes(path) != StoreRuns::DownloadBody(download))
                return QStringLiteral("downloaded episode %1's file \"%2\" is damaged or gone")
                    .arg(download)
                    .arg(name);
            saved.insert(download, name);
        }
    }
    for (const int download : std::as_const(done))
        if (!saved.value(download).startsWith(QStringLiteral("1:")))
            return QStringLiteral("finished download %1 is not filed (\"%2\")")
                .arg(download)
                .arg(saved.value(download));

    // The activities: an unfinished download's comes back paused after a restart.
    QSet<int> active;
    ABrixDB activities(folder, QStringLiteral("Activities"), 10, 0);
    if (QFile::exists(activities.GetDBPath())) {
        DBTaskItem everything;
        everything.m_bAllFields = 1;
        activities.openDB(0);
        const auto close = qScopeGuard([&] { activities.closeDB(); });
        for (;;) {
            Focusable record(-1, nullptr);
            if (!activities.readFocusableSlot(&record, nullptr, &everything)) {
                if (activities.GetLastDBErrorMsgCode() == ABrixDB::DBERR_NO_VALID_ENTRY)
                    break;
                return QStringLiteral("an activity reported broken (error %1)")
                    .arg(activities.GetLastDBErrorMsgCode());
            }
            const int download = DownloadOf(record.GetFieldString(ACTIVITY_SERVEDGUID, 0));
            if (download < 0)
                return QStringLiteral("a damaged activity read as one");
            active.insert(download);
        }
    }
    // The resume continues a partial file from its end: what the cut run wrote must be
    // there whole, and its activity must be there to resume it.
    for (const int download : std::as_const(cut)) {
        if (saved.contains(download))
            continue;
        if (!active.contains(download))
            return QStringLiteral("cut download %1 lost its activity").arg(download);
        const QByteArray body = StoreRuns::DownloadBody(download);
        const QByteArray partial = Resumed(folder, download, durable.value(download));
        if (partial.size() < body.size() / 2 || !body.startsWith(partial))
            return QStringLiteral("the partial file of cut download %1 lost what its first run "
                                  "wrote")
                .arg(download);
    }

    LumvioStatistics::InitializeStatistics(folder);
    const auto close = qScopeGuard([] { LumvioStatistics::CloseStatistics(); });
    QList<Focusable*> last;
    LumvioStatistics::GetLastUsedFocusables(LASTACTION_DOWNLOADED, 100, &last);
    QSet<int> listed;
    for (Focusable* entry : std::as_const(last)) {
        listed.insert(DownloadOf(entry->GetGUID().section(u';', -1)));
        entry->Release(nullptr);
    }
    if (listed.contains(-1))
        return QStringLiteral("a damaged last action read as one");
    for (const int download : std::as_const(listed))
        if (!done.contains(download) && download != flight)
            return QStringLiteral("the last downloads list one that never finished: %1")
                .arg(download);
    // The download in flight, once listed, pushes the oldest out.
    const qsizetype kept = LASTACTION_LIST_SIZE - (listed.contains(flight) ? 1 : 0);
    for (qsizetype i = std::max<qsizetype>(0, done.size() - kept); i < done.size(); ++i)
        if (!listed.contains(done[i]))
            return QStringLiteral("the last downloads lost finished download %1").arg(done[i]);
    // The partial file of the download in flight as a resume would continue it.
    if (flight >= 0 && !saved.contains(flight)
        && !StoreRuns::DownloadBody(flight).startsWith(
            Resumed(folder, flight, durable.value(flight))))
        return QStringLiteral("the partial file of download %1 would be resumed with holes")
            .arg(flight);
    return QString();
}

TEST_F(StoreCrashStateTest, DownloadsFinishing_ADownloadedEpisodeHasItsWholeFileInEveryCrashState)
{
    RegisterControllerRelations();
    RegisterLastActionKind();
    CrashStates::Limits limits;
    limits.randomStates = 2;
    Explore(
        QStringLiteral("downloads"),
        [&](const Point& point, const Folder& files, const Identities& identities) {
            if (!CrashStates::Lay(m_sCopy, files, identities))
                return QStringLiteral("cannot lay the state");
            return CheckDownloads(m_sCopy, Operations(point.marks));
        },
        limits);
}

} // namespace
