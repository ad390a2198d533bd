#include "platform/SafeShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's own limit on symbolic links followed while resolving one path.
constexpr int kMaxSymbolicLinks = 40;
// Longest file-name component the Linux file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

bool IsSeparator(QChar ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

QStringList SplitOnce(const QString& commandTemplate)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (const QChar ch : commandTemplate) {
        if (ch == '"') {
            // "" is an empty argument of its own.
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && IsSeparator(ch)) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += ch;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// Replaces every placeholder in one pass, so a value is never searched again for
// placeholders; the longest key wins where keys share a start ("%10" before "%1").
QString Substitute(const QString& argument, const QList<QString>& keys,
    const QHash<QString, QString>& placeholders)
{
    QString out;
    for (qsizetype i = 0; i < argument.size();) {
        const auto key = std::find_if(keys.begin(), keys.end(),
            [&](const QString& k) { return QStringView(argument).mid(i).startsWith(k); });
        if (key == keys.end()) {
            out += argument[i++];
            continue;
        }
        out += placeholders.value(*key);
        i += key->size();
    }
    return out;
}

int Utf8Length(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    return codePoint < 0x10000 ? 3 : 4;
}

// Resolves "." and ".." and every symbolic link among the parts that exist, as the kernel
// would; parts that do not exist are taken as written. Empty when a link cannot be read
// or links loop.
QString ResolvePath(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + '/' + path;
    QStringList pending = absolute.split('/', Qt::SkipEmptyParts);
    QStringList resolved;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == ".")
            continue;
        if (part == "..") {
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        resolved.append(part);
        const QByteArray native = QFile::encodeName('/' + resolved.join('/'));
        struct stat info;
        if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            continue;
        if (++links > kMaxSymbolicLinks)
            return QString();
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(native.constData(), buffer, sizeof buffer);
        if (length <= 0 || length >= ssize_t(sizeof buffer))
            return QString();
        const QString target = QFile::decodeName(QByteArray(buffer, int(length)));
        resolved.removeLast();
        if (target.startsWith('/'))
            resolved.clear();
        pending = target.split('/', Qt::SkipEmptyParts) + pending;
    }
    return '/' + resolved.join('/');
}

} // namespace

namespace SafeShell {

QStringList SplitCommandTemplate(
    const QString& commandTemplate, const QHash<QString, QString>& placeholders)
{
    QList<QString> keys;
    for (auto it = placeholders.begin(); it != placeholders.end(); ++it) {
        if (!it.key().isEmpty())
            keys.append(it.key());
    }
    std::sort(keys.begin(), keys.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });

    QStringList arguments = SplitOnce(commandTemplate);
    for (QString& argument : arguments)
        argument = Substitute(argument, keys, placeholders);
    return arguments;
}

bool StartCommandTemplate(
    const QString& commandTemplate, const QHash<QString, QString>& placeholders)
{
    QStringList arguments = SplitCommandTemplate(commandTemplate, placeholders);
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

QString SanitizeFileName(const QString& name)
{
    QString out;
    int bytes = 0;
    // One code point at a time, so that the length cut never splits a character.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        QString piece(ch);
        char32_t codePoint = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            piece += name[++i];
            codePoint = QChar::surrogateToUcs4(ch, name[i]);
        } else if (ch.isSurrogate() || ch.unicode() < 0x20 || ch.unicode() == 0x7F || ch == '/'
            || ch == '\\' || ch == ':') {
            // ":" separates the fields of stored texts that carry file names.
            piece = QStringLiteral("_");
            codePoint = '_';
        } else if (ch == '.' && out.isEmpty()) {
            // No hidden files, and neither "." nor "..".
            continue;
        }
        bytes += Utf8Length(codePoint);
        if (bytes > kMaxFileNameBytes)
            break;
        out += piece;
    }
    return out;
}

bool IsPathInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString resolvedFolder = ResolvePath(folder);
    const QString resolvedPath = ResolvePath(path);
    if (resolvedFolder.isEmpty() || resolvedPath.isEmpty())
        return false;
    if (resolvedFolder == "/" || resolvedPath == resolvedFolder)
        return true;
    return resolvedPath.startsWith(resolvedFolder + '/');
}

bool IsOpenableLink(const QString& url)
{
    const QUrl link(url, QUrl::StrictMode);
    if (!link.isValid())
        return false;
    const QString scheme = link.scheme().toLower();
    if (scheme == "http" || scheme == "https")
        return !link.host().isEmpty();
    if (scheme == "mailto")
        return !link.path().isEmpty();
    return false;
}

bool OpenLink(const QString& url)
{
    if (!IsOpenableLink(url))
        return false;
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}
