#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The environment is read at each call: tests and the user may point it elsewhere.
QString EnvironmentFolder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // The XDG rules ignore relative folders.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return QString();
    return WithoutTrailingSlash(QDir::cleanPath(value));
}

QString Created(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}

// $LUMVIO_HOME when set, else $<xdgVariable>/Lumvio, else ~/<fallback>/Lumvio.
QString UserFolder(const char* xdgVariable, const char* fallback)
{
    const QString home = EnvironmentFolder("LUMVIO_HOME");
    if (!home.isEmpty())
        return Created(home);
    QString base = EnvironmentFolder(xdgVariable);
    if (base.isEmpty())
        base = QDir::homePath() + '/' + QLatin1String(fallback);
    return Created(WithoutTrailingSlash(base) + "/Lumvio");
}

} // namespace

namespace Folders {

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return WithoutTrailingSlash(QCoreApplication::applicationDirPath());
    return WithoutTrailingSlash(QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath());
}

QString DataFolder()
{
    return UserFolder("XDG_DATA_HOME", ".local/share");
}

QString DocumentsFolder()
{
    return WithoutTrailingSlash(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString ConfigFolder()
{
    return UserFolder("XDG_CONFIG_HOME", ".config");
}

}

bool Folders::SyncFolder(const QString& folder)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    // A file system that cannot flush a folder (some network and FUSE ones) keeps its
    // names as it keeps them: nothing more can be done, and no store may fail for it.
    return result == 0 || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

bool Folders::SyncFolderOf(const QString& file)
{
    return SyncFolder(QFileInfo(file).absolutePath());
}
