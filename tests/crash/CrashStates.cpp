/*
 * Replays the log of a recorded run entry by entry and, after those that can change names or
 * bytes, builds folder contents a power cut could leave. Record runs the program with the
 * recording layer, ReadLog turns the log into entries, Explore hands states to a visitor, and the
 * visitor can put one on disk with Lay. Explore keeps names and file contents twice, as the
 * program sees them and as of the last flush, and mixes the two into each state. The identities it
 * gives out begin with the recorded inode number, which Lay reads back to mend store journals, so
 * both must agree on that form.
 */
#include "CrashStates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>

namespace CrashStates {

namespace {

    constexpr qint64 BlockSize = 4096;
    // Kind (1 byte), path length (4), inode, offset and data size (8 each), packed without
    // padding; the path and the data follow.
    constexpr int HeadSize = 29;

    // Durable and current must have the same length at all times: Explore copies lost blocks from
    // one into the other at the same place. Dirty holds the numbers of the blocks written since
    // the last flush.
    struct Inode {
        QByteArray durable;
        QByteArray current;
        std::set<qint64> dirty;
        // Counts the changes of either content.
        quint64 version = 0;
    };

    // Copies instead of casting, because the packed fields start at odd places such as byte 1 or
    // 5. The bytes are taken in the machine's own order.
    template <typename T> T Number(const char* at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    // A change of the names in one folder: a name made or pointed at another file, one
    // gone, or both at once (a rename).
    struct NameChange {
        QString set;
        quint64 inode = 0;
        QString removed;
    };

    // A name without a slash lies in the watched folder itself, which has the empty text as its
    // key among the pending changes.
    QString FolderOf(const QString& name)
    {
        const qsizetype slash = name.lastIndexOf(u'/');
        return slash < 0 ? QString() : name.left(slash);
    }

    void Apply(QMap<QString, quint64>& names, const NameChange& change)
    {
        // The removal comes first, so a rename of a name onto itself still leaves the name in
        // place.
        if (!change.removed.isEmpty())
            names.remove(change.removed);
        if (!change.set.isEmpty())
            names[change.set] = change.inode;
    }

    // Both contents change length at once, and growth reads as zeros. Only blocks wholly past the
    // new end stop being dirty: for size 5000 the bound is (5000 + 4095) / 4096 = 2, so block 1,
    // which still holds 904 bytes, stays.
    void Resize(Inode& inode, qint64 size)
    {
        inode.current.resize(size, '\0');
        inode.durable.resize(size, '\0');
        inode.dirty.erase(
            inode.dirty.lower_bound((size + BlockSize - 1) / BlockSize), inode.dirty.end());
        ++inode.version;
    }

} // namespace

QList<Entry> ReadLog(const QString& path, bool* whole)
{
    QList<Entry> entries;
    QFile file(path);
    *whole = file.open(QIODevice::ReadOnly);
    if (!*whole)
        return entries;
    const QByteArray bytes = file.readAll();
    qint64 at = 0;
    // A rest shorter than a head ends the loop and leaves the position before the end of the file,
    // so the log does not count as whole.
    while (at + HeadSize <= bytes.size()) {
        const char* head = bytes.constData() + at;
        Entry entry;
        entry.kind = head[0];
        const quint32 pathLength = Number<quint32>(head + 1);
        entry.inode = Number<quint64>(head + 5);
        entry.offset = Number<qint64>(head + 13);
        const quint64 size = Number<quint64>(head + 21);
        at += HeadSize;
        if (at + qint64(pathLength) + qint64(size) > bytes.size())
            break;
        const QString path = QString::fromLocal8Bit(bytes.mid(at, pathLength));
        at += pathLength;
        entry.data = bytes.mid(at, qsizetype(size));
        at += qint64(size);
        // A rename carries both names in its one path field, old and new, parted by a line break.
        if (entry.kind == 'R') {
            const qsizetype cut = path.indexOf(u'\n');
            entry.path = path.left(cut);
            entry.target = path.mid(cut + 1);
        } else {
            entry.path = path;
        }
        entries.append(std::move(entry));
    }
    *whole = at == bytes.size();
    return entries;
}

qint64 Explore(const QList<Entry>& log, const QString& folder, const Limits& limits,
    const std::function<void(const Point&, const Folder&, const Identities&)>& visit)
{
    std::map<quint64, Inode> inodes;
    // The names as the program sees them, and as a power cut keeps them for sure: those
    // of each folder as of its last flush.
    QMap<QString, quint64> names;
    // Brought up to date only by a folder's flush, from the changes pending for that folder.
    QMap<QString, quint64> durable;
    // Per folder, the changes of its names since its last flush, in order: a power cut
    // keeps some first of them and loses the rest.
    QMap<QString, QList<NameChange>> pending;
    // The fixed seed makes the same log and limits give the same states, so a state that failed
    // can be met again.
    QRandomGenerator random(limits.seed);
    QSet<QByteArray> seen;
    Point point;
    qint64 visited = 0;
    const QString prefix = folder + u'/';
    const auto relative = [&](const QString& path) {
        return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    };
    const auto change = [&](const NameChange& change) {
        Apply(names, change);
        // A rename is filed once, under the folder of its new name, so its two halves are kept or
        // lost together.
        pending[FolderOf(change.set.isEmpty() ? change.removed : change.set)].append(change);
    };

    for (int index = 0; index < log.size(); ++index) {
        const Entry& entry = log[index];
        bool changed = true;
        switch (entry.kind) {
        case 'O': {
            const QString name = relative(entry.path);
            inodes[entry.inode];
            // An absent name gives inode 0. A file reopened under a name it already has makes no
            // name change; if nothing else changed either, the repeated state is dropped further
            // down by its hash.
            if (!name.isEmpty() && names.value(name) != entry.inode)
                change({ name, entry.inode, QString() });
            // For this kind a nonzero offset means that the open emptied the file.
            if (entry.offset)
                Resize(inodes[entry.inode], 0);
            break;
        }
        case 'A':
            inodes[entry.inode];
            changed = false;
            break;
        case 'L': {
            const QString name = relative(entry.path);
            // Names linked to one inode share its record, so a later write shows under each of
            // them.
            if (!name.isEmpty() && names.value(name) != entry.inode)
                change({ name, entry.inode, QString() });
            break;
        }
        case 'W': {
            Inode& inode = inodes[entry.inode];
            const qint64 end = entry.offset + entry.data.size();
            if (end > inode.current.size()) {
                // Durable grows along with current, with zeros, to keep the lengths equal; the new
                // bytes themselves go only into current.
                inode.current.resize(end, '\0');
                inode.durable.resize(end, '\0');
            }
            std::memcpy(inode.current.data() + entry.offset, entry.data.constData(),
                size_t(entry.data.size()));
            // Marks each block the write touches: 10 bytes at offset 4090 end at 4100, which makes
            // blocks 0 and 1 dirty.
            for (qint64 block = entry.offset / BlockSize; block * BlockSize < end; ++block)
                inode.dirty.insert(block);
            ++inode.version;
            break;
        }
        case 'T':
            Resize(inodes[entry.inode], entry.offset);
            break;
        case 'S': {
            Inode& inode = inodes[entry.inode];
            inode.durable = inode.current;
            inode.dirty.clear();
            ++inode.version;
            // A flush brings no state that was not possible before it; it only narrows what later
            // power cuts can lose.
            changed = false;
            break;
        }
        case 'F': {
            const QString name = entry.path == folder ? QString() : relative(entry.path);
            // Taking the list also removes the folder's key, so an empty pending map means that no
            // name change is waiting.
            for (const NameChange& kept : pending.take(name))
                Apply(durable, kept);
            changed = false;
            break;
        }
        case 'R': {
            const QString from = relative(entry.path);
            const QString to = relative(entry.target);
            // A file that had the new name before keeps its record, since the durable names may
            // still point to it until the flush.
            if (!to.isEmpty() && names.contains(from))
                change({ to, names.value(from), from });
            break;
        }
        case 'U': {
            const QString name = relative(entry.path);
            // Only the name goes. The inode's contents stay, because a power cut may bring the
            // name back.
            if (names.contains(name))
                change({ QString(), 0, name });
            break;
        }
        case 'M':
            // Marks make no state of their own; the next state visited carries them.
            point.marks += entry.data;
            changed = false;
            break;
        default:
            changed = false;
            break;
        }
        if (!changed)
            continue;
        point.index = index + 1;

        // Whether anything is unflushed: the blocks of the files that have a name, or names.
        bool dirty = !pending.isEmpty();
        for (auto it = names.cbegin(); !dirty && it != names.cend(); ++it)
            dirty = !inodes[it.value()].dirty.empty();
        // With four random states this gives six variants. When nothing is unflushed the single
        // variant 0 is enough.
        const int variants = dirty ? 2 + limits.randomStates : 1;
        for (int variant = 0; variant < variants; ++variant) {
            Folder state;
            Identities identities;
            QCryptographicHash hash(QCryptographicHash::Sha1);
            // The marks are part of the hash, so the same files are visited again once more
            // operations are noted as done, as a checker may then expect more of them.
            hash.addData(point.marks);
            // 0: every unflushed name change lost; 1: all kept; then some first ones of
            // each folder's.
            QMap<QString, quint64> kept = variant == 1 ? names : durable;
            for (auto it = pending.cbegin(); variant > 1 && it != pending.cend(); ++it) {
                // The upper bound is exclusive, hence the + 1: of three pending changes, 0 to 3
                // are kept, drawn anew for each folder.
                const qsizetype count = random.bounded(int(it->size()) + 1);
                for (qsizetype i = 0; i < count; ++i)
                    Apply(kept, it->at(i));
            }
            for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
                const Inode& inode = inodes[it.value()];
                QByteArray bytes = inode.current;
                // Inode, version, then one digit per dirty block: "7:3:101" is inode 7 at version
                // 3 with the second of three dirty blocks lost. The digits do not tell which
                // blocks they mean; the version does, as it rises whenever the dirty set or the
                // contents change.
                QByteArray identity = QByteArray::number(it.value()) + ':'
                    + QByteArray::number(inode.version) + ':';
                for (const qint64 block : inode.dirty) {
                    // 0: every unflushed block lost; 1: all landed; then random subsets.
                    const bool lands = variant == 1 || (variant > 1 && random.bounded(2) == 1);
                    identity += lands ? '1' : '0';
                    if (lands)
                        continue;
                    const qint64 from = block * BlockSize;
                    // The last block may be short: in a file of 5000 bytes, block 1 starts at 4096
                    // and has 904.
                    const qint64 length = std::min<qint64>(BlockSize, bytes.size() - from);
                    if (length > 0)
                        std::memcpy(
                            bytes.data() + from, inode.durable.constData() + from, size_t(length));
                }
                hash.addData(it.key().toUtf8());
                hash.addData(identity);
                identities.insert(it.key(), identity);
                state.insert(it.key(), std::move(bytes));
            }
            // Random variants often repeat an earlier draw; such a state is neither visited nor
            // counted again.
            if (seen.contains(hash.result()))
                continue;
            seen.insert(hash.result());
            ++visited;
            // The visitor gets references to objects that change or end after the call, so it must
            // copy what it wants to keep.
            visit(point, state, identities);
        }
    }
    return visited;
}

namespace {

    // 64-bit FNV-1a. The starting hash is a parameter so that the result over one piece can start
    // the next, as if the two lay side by side.
    quint64 Fnv(const char* data, qsizetype size, quint64 hash)
    {
        for (qsizetype i = 0; i < size; ++i) {
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 1099511628211ULL;
        }
        return hash;
    }

    // The journal's header: magic, state, count, body length (4 bytes each), device and inode
    // of the store file (8 each), a checksum of everything from the count on (8).
    void CarryJournal(const QString& path, const QString& storePath, quint64 recordedInode)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return;
        QByteArray bytes = file.readAll();
        // A journal that is too short, has another magic or names another inode is left just as
        // the power cut left it.
        if (bytes.size() < 40 || !bytes.startsWith("LumJ")
            || Number<quint64>(bytes.constData() + 24) != recordedInode)
            return;
        struct stat info { };
        if (::stat(QFile::encodeName(storePath).constData(), &info) != 0)
            return;
        // A journal cut short may claim more body than it has, so the length is limited to the
        // bytes after the 40-byte header.
        const qsizetype length
            = std::min<qsizetype>(Number<quint32>(bytes.constData() + 12), bytes.size() - 40);
        const auto sum = [&] {
            return Fnv(bytes.constData() + 40, length,
                Fnv(bytes.constData() + 8, 24, 14695981039346656037ULL));
        };
        // Only a whole journal is made whole again: one the cut left broken stays broken.
        const bool whole = sum() == Number<quint64>(bytes.constData() + 32);
        const quint64 device = quint64(info.st_dev);
        const quint64 inode = quint64(info.st_ino);
        std::memcpy(bytes.data() + 16, &device, 8);
        std::memcpy(bytes.data() + 24, &inode, 8);
        if (whole) {
            // The device and inode lie within the summed bytes 8 to 31, so the checksum must be
            // taken again after they are replaced.
            const quint64 now = sum();
            std::memcpy(bytes.data() + 32, &now, 8);
        }
        // Reading moved the position to the end. The length is unchanged, so writing from the
        // start replaces everything.
        file.seek(0);
        file.write(bytes);
    }

} // namespace

bool Lay(const QString& root, const Folder& folder, const Identities& identities)
{
    // Everything under the root is deleted first, so it must be a folder kept for this use alone.
    QDir dir(root);
    if (!dir.removeRecursively() || !QDir().mkpath(root))
        return false;
    for (auto it = folder.cbegin(); it != folder.cend(); ++it) {
        const QString path = root + u'/' + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    const QString suffix = QStringLiteral("-journal");
    for (auto it = folder.cbegin(); it != folder.cend(); ++it) {
        if (!it.key().endsWith(suffix))
            continue;
        const QString store = it.key().chopped(suffix.size());
        // Takes the 7 of "7:3:101". Without an identity for the store this is 0 and the journal
        // stays as recorded, as when a caller passes no identities.
        const quint64 inode = identities.value(store).split(':').value(0).toULongLong();
        if (inode)
            CarryJournal(root + u'/' + it.key(), root + u'/' + store, inode);
    }
    return true;
}

QString Record(const QString& program, const QStringList& arguments, const QString& folder,
    const QString& log, const QString& marks)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMVIO_CRASH_SHIM));
    environment.insert(QStringLiteral("LUMVIO_CRASH_FOLDER"), folder);
    environment.insert(QStringLiteral("LUMVIO_CRASH_LOG"), log);
    environment.insert(QStringLiteral("LUMVIO_CRASH_MARKS"), marks);
    // The sanitizer's runtime comes after the preloaded layer here, which it takes for a
    // mistake unless told; leaks of the recorded program are not what is tested.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Appended, so options already set in the environment stay in force beside these.
    asan += QStringLiteral(":verify_asan_link_order=0:detect_leaks=0");
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(60000))
        return QStringLiteral("cannot start ") + program;
    // Waits up to five minutes. On a timeout the process object goes out of scope, which kills the
    // program if it still runs.
    if (!process.waitForFinished(300000))
        return QStringLiteral("no end of ") + program;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 ended with %2").arg(program).arg(process.exitCode());
    return QString();
}

} // namespace CrashStates
