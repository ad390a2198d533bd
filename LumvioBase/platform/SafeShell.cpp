#include "platform/SafeShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// A name cut to the length keeps its extension when the extension is at most this long.
constexpr int kMaxKeptExtensionBytes = 32;
// Put before a name that begins with "-", so that no program takes it for an option.
const QLatin1String kDashNamePrefix("_");

// The fields a mailto link may carry to the mail program; any other (attach, from, a
// header of the program's own) is dropped.
const QStringList kMailtoFields = { "subject", "body", "cc", "bcc" };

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
// The keys found are added to used when it is given.
QString Substitute(const QString& argument, const QList<QString>& keys,
    const QHash<QString, QString>& placeholders, QList<QString>* used = nullptr)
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
        if (used)
            used->append(*key);
        i += key->size();
    }
    return out;
}

// The placeholders, longest first, so "%10" is never read as "%1" and a "0".
QList<QString> SortedKeys(const QHash<QString, QString>& placeholders)
{
    QList<QString> keys;
    for (auto it = placeholders.begin(); it != placeholders.end(); ++it) {
        if (!it.key().isEmpty())
            keys.append(it.key());
    }
    std::sort(keys.begin(), keys.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return keys;
}

int Utf8Length(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    return codePoint < 0x10000 ? 3 : 4;
}

int Utf8Length(QStringView text)
{
    int bytes = 0;
    for (const char32_t codePoint : text.toUcs4())
        bytes += Utf8Length(codePoint);
    return bytes;
}

// Control characters and line breaks of any kind, which a file name shows as nothing
// or as a break.
bool IsControlOrBreak(char16_t ch)
{
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029;
}

// The bidirectional embeddings, overrides and isolates: U+202E before "exe.mp3" shows
// the name as an MP3.
bool IsBidiControl(char16_t ch)
{
    return (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
}

// Cuts a clean name to the byte limit on a character boundary; a short extension is
// kept, so that a cut name keeps its kind.
QString CutToLimit(const QString& name)
{
    if (Utf8Length(name) <= kMaxFileNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (Utf8Length(extension) > kMaxKeptExtensionBytes)
        extension.clear();
    const QString stem = name.left(name.size() - extension.size());
    const int room = kMaxFileNameBytes - Utf8Length(extension);
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < stem.size(); ++i) {
        const bool pair = stem[i].isHighSurrogate() && i + 1 < stem.size();
        const qsizetype length = pair ? 2 : 1;
        bytes += Utf8Length(QStringView(stem).mid(i, length));
        if (bytes > room)
            break;
        out += QStringView(stem).mid(i, length);
        i += length - 1;
    }
    return out + extension;
}

// An http or https address with a host, as the desktop is given it.
QString OpenableWebLink(const QUrl& link)
{
    if (link.host().isEmpty())
        return QString();
    return link.toString(QUrl::FullyEncoded);
}

struct MailField {
    QString name; // decoded, in lower case
    QString value; // decoded
};

QList<MailField> MailFields(const QUrl& link)
{
    QList<MailField> fields;
    const QString query = link.query(QUrl::FullyEncoded);
    for (const QString& field : query.split('&', Qt::SkipEmptyParts)) {
        const qsizetype equals = field.indexOf('=');
        const QString name = field.left(equals < 0 ? field.size() : equals);
        const QString value = equals < 0 ? QString() : field.mid(equals + 1);
        fields.append({ QUrl::fromPercentEncoding(name.toUtf8()).toLower(),
            QUrl::fromPercentEncoding(value.toUtf8()) });
    }
    return fields;
}

bool IsMailFieldKept(const MailField& field)
{
    return kMailtoFields.contains(field.name);
}

// A mailto link with its recipients and only the fields kMailtoFields names; each kept
// value is encoded anew, so that no "?", "&" or "=" inside it can start another field.
QString OpenableMailLink(const QUrl& link)
{
    const QString recipients = link.path(QUrl::FullyEncoded);
    if (recipients.isEmpty())
        return QString();
    QStringList kept;
    for (const MailField& field : MailFields(link)) {
        if (IsMailFieldKept(field))
            kept.append(
                field.name + '=' + QString::fromLatin1(QUrl::toPercentEncoding(field.value, "@,")));
    }
    const QString address = QStringLiteral("mailto:") + recipients;
    return kept.isEmpty() ? address : address + '?' + kept.join('&');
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
    const QList<QString> keys = SortedKeys(placeholders);
    QStringList arguments = SplitOnce(commandTemplate);
    for (QString& argument : arguments)
        argument = Substitute(argument, keys, placeholders);
    return arguments;
}

QString SubstitutePlaceholders(const QString& text, const QHash<QString, QString>& placeholders)
{
    return Substitute(text, SortedKeys(placeholders), placeholders);
}

bool StartCommandTemplate(
    const QString& commandTemplate, const QHash<QString, QString>& placeholders)
{
    const QList<QString> keys = SortedKeys(placeholders);
    QStringList arguments = SplitOnce(commandTemplate);
    if (arguments.isEmpty())
        return false;
    QList<QString> used;
    // The program is the user's own: a value from outside never names what runs.
    Substitute(arguments.first(), keys, placeholders, &used);
    if (!used.isEmpty())
        return false;
    for (QString& argument : arguments)
        argument = Substitute(argument, keys, placeholders, &used);
    // A value from outside never becomes an option of the program.
    for (const QString& key : used) {
        if (placeholders.value(key).startsWith(u'-'))
            return false;
    }
    const QString program = arguments.takeFirst();
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

QString SanitizeFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        if (ch.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out += ch;
            out += name[++i];
        } else if (IsBidiControl(ch.unicode())) {
            continue;
        } else if (ch.isSurrogate() || IsControlOrBreak(ch.unicode()) || ch == '/' || ch == '\\'
            || ch == ':') {
            // ":" separates the fields of stored texts that carry file names.
            out += '_';
        } else if (ch == '.' && out.isEmpty()) {
            // No hidden files, and neither "." nor "..".
            continue;
        } else {
            out += ch;
        }
    }
    if (out.startsWith('-'))
        out.prepend(kDashNamePrefix);
    return CutToLimit(out);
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

QString OpenableLink(const QString& url)
{
    const QUrl link(url, QUrl::StrictMode);
    if (!link.isValid())
        return QString();
    const QString scheme = link.scheme().toLower();
    if (scheme == "http" || scheme == "https")
        return OpenableWebLink(link);
    if (scheme == "mailto")
        return OpenableMailLink(link);
    return QString();
}

bool IsOpenableLink(const QString& url)
{
    const QString openable = OpenableLink(url);
    if (openable.isEmpty())
        return false;
    // A mail link is safe as it stands only when it carries no field that cleaning drops.
    const QUrl link(url, QUrl::StrictMode);
    if (link.scheme().toLower() != "mailto")
        return true;
    const QList<MailField> fields = MailFields(link);
    return std::all_of(fields.begin(), fields.end(), IsMailFieldKept);
}

bool OpenLink(const QString& url)
{
    const QString openable = OpenableLink(url);
    if (openable.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl(openable, QUrl::StrictMode));
}

bool OpenFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Resolved first, so that what is checked is what the desktop is handed.
    const QString folder = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}
