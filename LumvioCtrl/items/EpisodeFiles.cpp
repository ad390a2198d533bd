#include "items/EpisodeFiles.h"

#include "platform/Folders.h"
#include "platform/SafeShell.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxNameBytes = 255;
// An extension longer than this is part of the name when a name must be cut.
constexpr int MaxExtensionBytes = 32;
constexpr qint64 ChunkBytes = 1 << 20;
// Names tried before a move gives up on finding a free one.
constexpr int MaxNumber = 100000;

QMutex g_csRename;
EpisodeFiles::RenameFunction g_fnRename;

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

bool Exists(const QString& path)
{
    struct stat info { };
    return ::lstat(Native(path).constData(), &info) == 0;
}

bool IsRegularFile(const QString& path)
{
    struct stat info { };
    return ::lstat(Native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const QString& path)
{
    struct stat info { };
    return ::stat(Native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Renames without ever replacing the target; 0 or the errno value.
int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on an existing target.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

int Rename(const QString& from, const QString& to)
{
    EpisodeFiles::RenameFunction rename;
    {
        QMutexLocker guard(&g_csRename);
        rename = g_fnRename;
    }
    return rename ? rename(from, to) : RenameNoReplace(from, to);
}

// Links the file under the new name, never replacing anything; 0 or the errno value.
int LinkNoReplace(const QString& from, const QString& to)
{
    EpisodeFiles::RenameFunction rename;
    {
        QMutexLocker guard(&g_csRename);
        rename = g_fnRename;
    }
    if (rename)
        return rename(from, to);
    return ::linkat(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(), 0) == 0
        ? 0
        : errno;
}

// The bytes of the text in UTF-8.
int Bytes(QStringView text)
{
    return int(text.toUtf8().size());
}

// The text cut to at most that many bytes of UTF-8, never inside a character.
QString CutToBytes(const QString& text, int bytes)
{
    QString cut = text;
    while (!cut.isEmpty() && Bytes(cut) > bytes) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return cut;
}

// Splits at the last "." that is not the first character: stem and extension with its dot.
void SplitName(const QString& name, QString* stem, QString* extension)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && Bytes(QStringView(name).mid(dot)) <= MaxExtensionBytes) {
        *stem = name.left(dot);
        *extension = name.mid(dot);
    } else {
        *stem = name;
        extension->clear();
    }
}

// stem + tail + extension within the byte limit, the stem giving way.
QString Compose(const QString& stem, const QString& tail, const QString& extension)
{
    const int room = MaxNameBytes - Bytes(tail) - Bytes(extension);
    return CutToBytes(stem, room) + tail + extension;
}

QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// A hidden name in the folder that nobody else holds, opened for writing; -1 on failure.
int OpenTemporary(const QString& folder, QString* path)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = Join(folder,
            QStringLiteral(".lumvio-move-%1.part")
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        const int fd = ::open(Native(candidate).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Copies the source into a hidden temporary file of the folder; its path, empty (and
// nothing left behind) on failure.
QString CopyToTemporary(
    const QString& source, const QString& folder, const EpisodeFiles::ProgressFunction& progress)
{
    const int in = ::open(Native(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return QString();
    struct stat info { };
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return QString();
    }
    QString temporary;
    const int out = OpenTemporary(folder, &temporary);
    if (out < 0) {
        ::close(in);
        return QString();
    }
    const qint64 total = info.st_size;
    QByteArray buffer(ChunkBytes, Qt::Uninitialized);
    qint64 copied = 0;
    bool ok = true;
    if (progress)
        progress(0, total);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!WriteAll(out, buffer.constData(), got)) {
            ok = false;
            break;
        }
        copied += got;
        if (progress)
            progress(copied, total);
    }
    ::fchmod(out, info.st_mode & 0666);
    if (::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    ::close(in);
    if (!ok) {
        ::unlink(Native(temporary).constData());
        return QString();
    }
    return temporary;
}

// Puts the file under the first free name of the folder, given in placed; 0 or the
// errno value of the last rename.
int PlaceUnderFreeName(const QString& from, const QString& folder, const QString& name,
    const std::function<int(const QString&, const QString&)>& rename, QString* placed)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = EpisodeFiles::FreeName(folder, name);
        if (candidate.isEmpty())
            return EEXIST;
        const int error = rename(from, Join(folder, candidate));
        if (error == 0)
            *placed = candidate;
        // EEXIST: someone took the name between the test and the rename; look again.
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// A copy of the source put into the folder under a free name (given in placed) through a
// temporary file there, so that the name never shows a file half copied; false, with
// nothing left behind, when it could not be made.
bool CopyUnderFreeName(const QString& source, const QString& folder, const QString& name,
    const EpisodeFiles::ProgressFunction& progress, QString* placed)
{
    const QString temporary = CopyToTemporary(source, folder, progress);
    if (temporary.isEmpty())
        return false;
    if (PlaceUnderFreeName(temporary, folder, name, RenameNoReplace, placed) != 0) {
        ::unlink(Native(temporary).constData());
        return false;
    }
    return true;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat first { };
    struct stat second { };
    return ::lstat(Native(a).constData(), &first) == 0
        && ::lstat(Native(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

QString Transfer(const QString& source, const QString& folder, const QString& wanted,
    const EpisodeFiles::ProgressFunction& progress, bool move)
{
    if (!IsRegularFile(source) || !IsFolder(folder))
        return QString();
    const QString name
        = SafeShell::SanitizeFileName(wanted.isEmpty() ? QFileInfo(source).fileName() : wanted);
    if (name.isEmpty())
        return QString();
    if (move && IsSameFile(source, Join(folder, name)))
        return name;
    QString placed;
    // The file's new name is on the disk before its caller records it, and before the
    // source of a copy goes.
    if (move) {
        const int error = PlaceUnderFreeName(source, folder, name, Rename, &placed);
        if (error == 0)
            Folders::SyncFolder(folder);
        if (error != EXDEV)
            return error == 0 ? placed : QString();
        // Another file system: copy, then delete the source.
    }
    if (!CopyUnderFreeName(source, folder, name, progress, &placed))
        return QString();
    Folders::SyncFolder(folder);
    if (move)
        ::unlink(Native(source).constData());
    return placed;
}

// Puts a second name for the source into the folder (a link, or a copy across file
// systems), brought to the disk; the name, empty on failure with nothing left behind.
// moved tells that a file system without links moved the source instead.
QString PlaceBeside(const QString& source, const QString& folder, const QString& name,
    const EpisodeFiles::ProgressFunction& progress, bool* moved)
{
    *moved = false;
    QString placed;
    int error = PlaceUnderFreeName(source, folder, name, LinkNoReplace, &placed);
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK) {
        // A file system without links (FAT): the move as it always was.
        error = PlaceUnderFreeName(source, folder, name, Rename, &placed);
        *moved = error == 0;
    }
    if (error == EXDEV) {
        if (!CopyUnderFreeName(source, folder, name, progress, &placed))
            return QString();
        error = 0;
    }
    if (error != 0)
        return QString();
    // A record may name the file only once its name is on the disk.
    Folders::SyncFolder(folder);
    return placed;
}

} // namespace

namespace EpisodeFiles {

QString NameFromText(const QString& text)
{
    static constexpr QStringView Breakers = u"\\/?:\"*<>|";
    QString name = text;
    for (QChar& ch : name) {
        if (Breakers.contains(ch))
            ch = u' ';
    }
    while (!name.isEmpty() && name.back() == u'.')
        name.chop(1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return SafeShell::SanitizeFileName(name);
}

bool IsOneSafeName(const QString& name)
{
    return !name.isEmpty() && SafeShell::SanitizeFileName(name) == name;
}

QString FitFileName(const QString& name)
{
    if (Bytes(name) <= MaxNameBytes)
        return name;
    QString stem;
    QString extension;
    SplitName(name, &stem, &extension);
    return Compose(stem, QString(), extension);
}

QString FreeName(const QString& folder, const QString& name)
{
    const QString fitted = FitFileName(name);
    if (fitted.isEmpty())
        return QString();
    if (!Exists(Join(folder, fitted)))
        return fitted;
    QString stem;
    QString extension;
    SplitName(fitted, &stem, &extension);
    for (int number = 2; number < MaxNumber; ++number) {
        const QString candidate = Compose(stem, QStringLiteral("(%1)").arg(number), extension);
        if (!Exists(Join(folder, candidate)))
            return candidate;
    }
    return QString();
}

QString MoveIntoFolder(const QString& source, const QString& folder, const QString& name,
    const ProgressFunction& progress)
{
    return Transfer(source, folder, name, progress, true);
}

QString FileIntoFolder(const QString& source, const QString& folder, const QString& name,
    const RecordFunction& record, const ProgressFunction& progress)
{
    if (!IsRegularFile(source) || !IsFolder(folder))
        return QString();
    const QString wanted
        = SafeShell::SanitizeFileName(name.isEmpty() ? QFileInfo(source).fileName() : name);
    if (wanted.isEmpty())
        return QString();
    if (IsSameFile(source, Join(folder, wanted)))
        return record(wanted) ? wanted : QString();
    bool moved = false;
    const QString placed = PlaceBeside(source, folder, wanted, progress, &moved);
    if (placed.isEmpty())
        return QString();
    const QString target = Join(folder, placed);
    if (!record(placed)) {
        if (moved)
            RenameNoReplace(target, source);
        else
            ::unlink(Native(target).constData());
        return QString();
    }
    if (!moved)
        ::unlink(Native(source).constData());
    return placed;
}

QString CopyIntoFolder(const QString& source, const QString& folder, const QString& name,
    const ProgressFunction& progress)
{
    return Transfer(source, folder, name, progress, false);
}

void SetRenameFunction(RenameFunction rename)
{
    QMutexLocker guard(&g_csRename);
    g_fnRename = std::move(rename);
}

}
