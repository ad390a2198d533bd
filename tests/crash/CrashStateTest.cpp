// A power cut at any moment of a recorded run: every crash state the run can leave (see
// CrashStates.h) is opened with the program's own loaders, which must read nothing damaged
// as a record, keep every operation that had returned, find the one in flight old or new,
// and never have the GUID cache know a post its store lacks.

#include "CrashExplore.h"
#include "CrashRuns.h"
#include "CrashStates.h"
#include "controller/ControllerRelations.h"
#include "store/KillWriterRecords.h"

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "posts/GUIDCacheFile.h"
#include "posts/PostConstants.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using CrashStates::Folder;
using CrashStates::Identities;
using CrashStates::Point;

using CrashExplore::Operation;
using CrashExplore::Operations;

QByteArray Key(const Identities& files, const QString& prefix, const QByteArray& expected)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(expected);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        hash.addData(it.key().toUtf8());
        hash.addData(it.value());
    }
    return hash.result();
}

class CrashStateTest : public CrashExplore::Fixture {
protected:
    // Records the program's run and explores its crash states with the check, which
    // answers what is wrong with one state (nothing: empty).
    void Explore(const QString& program, const QStringList& arguments,
        const CrashExplore::Check& check, const CrashStates::Limits& limits = {})
    {
        ExploreRun(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()),
            program, arguments, check, limits);
    }
};

// ---- the record store under inserts, rewrites and deletes ---------------------------------

struct Versions {
    int title = 0;
    int desc = 0;
    bool operator==(const Versions&) const = default;
};

QString CheckKilledStore(const QString& folder, const QByteArray& marks)
{
    QMap<int, Versions> expected;
    const QList<Operation> operations = Operations(marks);
    for (const Operation& operation : operations) {
        if (!operation.done || operation.words.size() != 4)
            continue;
        const int id = operation.words[1].toInt();
        if (operation.words[0] == "D")
            expected.remove(id);
        else
            expected.insert(id, { operation.words[2].toInt(), operation.words[3].toInt() });
    }
    ABrixDB store(folder, KillWriter::StoreName, 10, 1);
    QMap<int, Versions> found;
    const QString fault = CrashExplore::ReadRecords(store, [&](Focusable& record) {
        const KillWriter::Shape shape = KillWriter::ShapeOf(&record);
        if (shape.id < 0 || shape.title < 0 || shape.desc < 0)
            return QStringLiteral("a damaged record read as one (id %1)").arg(shape.id);
        if (found.contains(shape.id))
            return QStringLiteral("record %1 twice").arg(shape.id);
        found.insert(shape.id, { shape.title, shape.desc });
        return QString();
    });
    if (!fault.isEmpty())
        return fault;
    if (!operations.isEmpty() && !operations.last().done) {
        const Operation& flight = operations.last();
        const int id = flight.words[1].toInt();
        const bool present = found.contains(id);
        const Versions now = found.value(id);
        const Versions after { flight.words[2].toInt(), flight.words[3].toInt() };
        const bool oldOrNew = flight.words[0] == "I" ? (!present || now == after)
            : flight.words[0] == "U" ? (present && (now == expected.value(id) || now == after))
                                     : (!present || now == expected.value(id));
        if (!oldOrNew)
            return QStringLiteral("operation %1 on %2 in flight is neither old nor new")
                .arg(QString::fromLatin1(flight.words[0]))
                .arg(id);
        if (present)
            expected.insert(id, now);
        else
            expected.remove(id);
    }
    if (found != expected)
        return QStringLiteral("%1 records found, %2 expected (a finished operation lost)")
            .arg(found.size())
            .arg(expected.size());
    return QString();
}

TEST_F(CrashStateTest, RecordStoreWrites_EveryCrashStateHoldsTheFinishedOperations)
{
    Explore(QStringLiteral(LUMVIO_TEST_TOOLS "/lumvio_storewriter"),
        { m_sFolder, MarksPath(), QStringLiteral("5959"), QStringLiteral("120") },
        [&](const Point& point, const Folder& files, const Identities& identities) {
            if (!CrashStates::Lay(m_sCopy, files, identities))
                return QStringLiteral("cannot lay the state");
            return CheckKilledStore(m_sCopy, point.marks);
        });
}

// ---- a refresh of many channels, deletes, moves, and the GUID caches --------------------------

struct ChannelVerdict {
    QString fault;
    QSet<QString> found;
};

// What one channel's store and cache must hold after these operations.
struct ChannelExpectation {
    QSet<QString> present;
    // Posts that may be there or not: those of the operation in flight.
    QSet<QString> maybe;
    // Posts the cache may know that the store no longer holds.
    QSet<QString> gone;
    // Posts the cache must know: those of the refreshes that were done.
    QSet<QString> cached;
    QByteArray Text() const
    {
        QStringList parts;
        for (const auto* set : { &present, &maybe, &gone, &cached }) {
            QStringList sorted(set->cbegin(), set->cend());
            sorted.sort();
            parts.append(sorted.join(u' '));
        }
        return parts.join(u'/').toUtf8();
    }
};

QList<ChannelExpectation> Expectations(const QList<Operation>& operations)
{
    QList<ChannelExpectation> channels(CrashRuns::Channels);
    for (const Operation& operation : operations) {
        const QList<QByteArray>& w = operation.words;
        if (w[0] == "R") {
            // A refresh of every channel: one is done once noted so.
            for (int channel = 0; channel < CrashRuns::Channels; ++channel) {
                ChannelExpectation& c = channels[channel];
                const bool done = operation.done || operation.partsDone.contains(channel);
                for (int item = w[1].toInt(); item < w[2].toInt(); ++item) {
                    (done ? c.present : c.maybe).insert(CrashRuns::Guid(channel, item));
                    if (done)
                        c.cached.insert(CrashRuns::Guid(channel, item));
                }
            }
        } else if (w[0] == "D" || w[0] == "M") {
            const int channel = w.value(1).toInt();
            ChannelExpectation& c = channels[channel];
            const QString guid = CrashRuns::Guid(channel, w[2].toInt());
            c.gone.insert(guid);
            c.present.remove(guid);
            if (!operation.done)
                c.maybe.insert(guid);
            if (w[0] == "M")
                (operation.done ? channels[w[3].toInt()].present : channels[w[3].toInt()].maybe)
                    .insert(guid);
        }
    }
    return channels;
}

// Where one channel's store and GUID cache are, relative to the data folder.
struct ChannelFiles {
    QString folder;
    QString name;
    QString cache;
    // Its store file and journal start so.
    QString store;
};

ChannelVerdict CheckChannel(const QString& folder, const QString& name, const QString& cache,
    const ChannelExpectation& expected)
{
    ChannelVerdict verdict;
    ABrixDB store(folder, name, POSTSTORE_FILE_UNUSED, POSTSTORE_ADAPTIVE);
    // A store the run had not made yet holds nothing.
    if (QFile::exists(store.GetDBPath()))
        verdict.fault = CrashExplore::ReadRecords(store, [&](Focusable& record) {
            // Episodes are found by their feed's GUID; the reader takes a title without
            // the spaces around it.
            const QString guid = record.GetFieldString(PODCAST_POSTGUID, 0);
            if (record.GetFieldString(POST_TITLE, 0) != CrashRuns::Title(guid).trimmed())
                return QStringLiteral("a damaged post read as one: ") + guid.left(60);
            verdict.found.insert(guid);
            return QString();
        });
    if (!verdict.fault.isEmpty())
        return verdict;
    for (const QString& guid : expected.present)
        if (!verdict.found.contains(guid)) {
            verdict.fault = QStringLiteral("a finished operation's post is lost: ") + guid;
            return verdict;
        }
    for (const QString& guid : std::as_const(verdict.found))
        if (!expected.present.contains(guid) && !expected.maybe.contains(guid)) {
            verdict.fault = QStringLiteral("a post no operation left there: ") + guid;
            return verdict;
        }
    const GUIDCacheFile::Content content = GUIDCacheFile::Parse(GUIDCacheFile::Read(cache));
    const QSet<QString> entries(content.m_aEntries.cbegin(), content.m_aEntries.cend());
    for (const QString& guid : expected.cached)
        if (!entries.contains(guid)) {
            verdict.fault
                = QStringLiteral("the GUID cache lost a post a finished refresh found: ") + guid;
            return verdict;
        }
    // An append cut short leaves zeros where its last bytes were to go: such a token is no
    // GUID, and no feed's GUID can match it.
    for (const QString& entry : content.m_aEntries)
        if (!entry.contains(QChar(u'\0')) && !verdict.found.contains(entry)
            && !expected.gone.contains(entry)) {
            verdict.fault = QStringLiteral("the GUID cache knows a post its store lacks: ")
                + entry.left(60).toHtmlEscaped();
            return verdict;
        }
    return verdict;
}

TEST_F(CrashStateTest, RefreshDeleteAndMove_StoresAndGUIDCachesAgreeInEveryCrashState)
{
    // The stores hold the program's episodes.
    RegisterControllerRelations();
    const QString layout = m_dir.filePath(QStringLiteral("layout.txt"));
    // Known once the run is recorded: the driver writes it after the refreshes made the
    // stores.
    QList<ChannelFiles> places;
    const auto placesOf = [&]() -> const QList<ChannelFiles>& {
        if (!places.isEmpty())
            return places;
        QFile file(layout);
        if (!file.open(QIODevice::ReadOnly))
            return places;
        const QString prefix = m_sFolder + u'/';
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(u'\t');
            if (fields.size() == 4)
                places.append(
                    { fields[1].mid(prefix.size()), fields[2], fields[3].mid(prefix.size()),
                        fields[1].mid(prefix.size()) + u'/' + fields[2] + u'.' });
        }
        return places;
    };
    QHash<QByteArray, ChannelVerdict> verdicts;
    // The channel each file of the folder belongs to (-1: none).
    QHash<QString, int> owners;
    qsizetype marksSize = -1;
    QList<Operation> operations;
    QList<ChannelExpectation> expected;
    QList<QByteArray> texts;
    CrashStates::Limits limits;
    limits.randomStates = 1;
    Explore(
        QStringLiteral(LUMVIO_CRASH_DRIVER),
        { QStringLiteral("refresh"), m_sFolder, MarksPath(), layout },
        [&](const Point& point, const Folder& files, const Identities& identities) {
            const QList<ChannelFiles>& channels = placesOf();
            if (channels.size() != CrashRuns::Channels)
                return QStringLiteral("the run did not tell where its stores are");
            // The marks change far less often than the files: what they expect is kept.
            if (point.marks.size() != marksSize) {
                marksSize = point.marks.size();
                operations = Operations(point.marks);
                expected = Expectations(operations);
                texts.clear();
                for (const ChannelExpectation& channel : std::as_const(expected))
                    texts.append(
                        QCryptographicHash::hash(channel.Text(), QCryptographicHash::Sha1));
            }
            // Each channel's own files: its store, journal, GUID cache and the cache's copy.
            QList<Identities> owned(CrashRuns::Channels);
            for (auto file = identities.cbegin(); file != identities.cend(); ++file) {
                auto owner = owners.constFind(file.key());
                if (owner == owners.cend()) {
                    int c = CrashRuns::Channels - 1;
                    while (c >= 0 && !file.key().startsWith(channels[c].store)
                        && !file.key().startsWith(channels[c].cache))
                        --c;
                    owner = owners.insert(file.key(), c);
                }
                if (*owner >= 0)
                    owned[*owner].insert(file.key(), file.value());
            }
            QList<QSet<QString>> found(CrashRuns::Channels);
            for (int c = 0; c < CrashRuns::Channels; ++c) {
                const ChannelFiles& place = channels[c];
                const Identities& ownIdentities = owned[c];
                const QByteArray key = Key(ownIdentities, QString(), texts[c]);
                auto it = verdicts.find(key);
                if (it == verdicts.end()) {
                    Folder own;
                    for (auto file = ownIdentities.cbegin(); file != ownIdentities.cend(); ++file)
                        own.insert(file.key(), files.value(file.key()));
                    if (!CrashStates::Lay(m_sCopy, own, ownIdentities))
                        return QStringLiteral("cannot lay the state");
                    it = verdicts.insert(key,
                        CheckChannel(m_sCopy + u'/' + place.folder, place.name,
                            m_sCopy + u'/' + place.cache, expected[c]));
                }
                if (!it->fault.isEmpty())
                    return QStringLiteral("channel %1: %2").arg(c).arg(it->fault);
                found[c] = it->found;
            }
            // An episode being moved is in one channel or the other, never in neither.
            if (!operations.isEmpty() && !operations.last().done
                && operations.last().words[0] == "M") {
                const QList<QByteArray>& w = operations.last().words;
                const QString guid = CrashRuns::Guid(w[1].toInt(), w[2].toInt());
                if (!found[w[1].toInt()].contains(guid) && !found[w[3].toInt()].contains(guid))
                    return QStringLiteral("a moved episode is in neither channel: ") + guid;
            }
            return QString();
        },
        limits);
}

// ---- the settings file ------------------------------------------------------------------------

TEST_F(CrashStateTest, SettingsSaves_TheSettingsFileReadsOldOrNewInEveryCrashState)
{
    Explore(QStringLiteral(LUMVIO_CRASH_DRIVER),
        { QStringLiteral("settings"), m_sFolder, MarksPath() },
        [&](const Point& point, const Folder& files, const Identities&) {
            const QList<Operation> operations = Operations(point.marks);
            int done = 0;
            int flight = 0;
            for (const Operation& operation : operations)
                (operation.done ? done : flight) = operation.words.value(1).toInt();
            if (!CrashStates::Lay(m_sCopy, files, {}))
                return QStringLiteral("cannot lay the state");
            Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
            const QString path = m_sCopy + u'/' + QLatin1String(Preferences::FileName);
            if (!Preferences::ReadPreferencesFile(path, &settings))
                return done
                    ? QStringLiteral("the settings file is unreadable after save %1").arg(done)
                    : QString();
            const int port = settings.GetFieldInt(Setting::ProxyPort) - 1000;
            if (port != done && port != flight)
                return QStringLiteral("the settings of save %1 read, %2 expected (or %3 in flight)")
                    .arg(port)
                    .arg(done)
                    .arg(flight);
            return QString();
        });
}

} // namespace
