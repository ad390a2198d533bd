/*
 * Registers a program for start at login, reads that registration back and removes it, by way of
 * one desktop entry file. Both AddApp overloads reduce their input to an argument list for
 * WriteEntry, which builds the Exec line and replaces the file. RemoveApp and GetAppExec reach the
 * same file through EntryPath and act on it when its Name equals the caller's. As the file name is
 * fixed, each user kind has room for one entry: adding under a second name overwrites the first.
 */
#include "utilities/CWinStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

const QString CWinStartup::EntryFileName = QStringLiteral("lumvio.desktop");
const QString CWinStartup::DeskBarSwitch = QStringLiteral("--deskbar");
const QString CWinStartup::BackgroundSwitch = QStringLiteral("--background");

namespace {

const QString EntryGroup = QStringLiteral("[Desktop Entry]");
const QString SystemConfigFolder = QStringLiteral("/etc/xdg");
// The percent sign is not listed because it needs doubling, which QuoteExecArgument does, and not
// quotes.
const QString ReservedExecChars = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// The escapes of a string value: backslash, line feed, tab, carriage return.
QString EscapeString(const QString& text)
{
    QString out;
    // One pass over the input keeps the added backslashes from being escaped again, as successive
    // replacements could do.
    for (const QChar c : text) {
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString UnescapeString(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == 's')
            out += ' ';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else
            out += next;
    }
    return out;
}

QString QuoteExecArgument(const QString& argument, bool always)
{
    QString text = argument;
    // In an Exec value a percent sign starts a field code such as %f, so a literal one is written
    // twice.
    text.replace('%', QStringLiteral("%%"));
    const bool bReserved = std::any_of(
        text.begin(), text.end(), [](QChar c) { return ReservedExecChars.contains(c); });
    // An empty argument still gets its quotes; bare, it would vanish when the parts are joined
    // with blanks.
    if (!always && !bReserved && !text.isEmpty())
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

QString EntryPath(CWinStartup::StartupUser user)
{
    return CWinStartup::GetAutostartFolder(user) + '/' + CWinStartup::EntryFileName;
}

} // namespace

QString CWinStartup::GetAutostartFolder(StartupUser user)
{
    if (user == CurrentUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart");
    // Empty parts are skipped, so ":/opt/xdg" gives /opt/xdg; an unset or empty variable leaves no
    // parts and selects the default folder.
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(':', Qt::SkipEmptyParts);
    return (dirs.isEmpty() ? SystemConfigFolder : dirs.first()) + QStringLiteral("/autostart");
}

QString CWinStartup::BuildExecLine(const QStringList& arguments)
{
    QStringList parts;
    for (qsizetype i = 0; i < arguments.size(); ++i)
        parts.append(QuoteExecArgument(arguments[i], i == 0));
    // Two layers of escaping apply, quoting first and string escapes last. The argument a$b
    // becomes "a\$b" in quotes, and the file then holds "a\\$b".
    return EscapeString(parts.join(' '));
}

QString CWinStartup::GetCurrentAppPath(const QString& modulePath)
{
    if (!modulePath.isEmpty())
        return QFileInfo(modulePath).absoluteFilePath();
    return QCoreApplication::applicationFilePath();
}

bool CWinStartup::AddApp(
    const QString& modulePath, const QString& valueName, StartupUser user, int deskBar)
{
    const QString program = GetCurrentAppPath(modulePath);
    if (program.isEmpty())
        return false;
    return WriteEntry(valueName, { program, deskBar ? DeskBarSwitch : BackgroundSwitch }, user);
}

bool CWinStartup::AddApp(const QString& valueName, const QString& commandLine, StartupUser user)
{
    const QStringList arguments = QProcess::splitCommand(commandLine);
    // A command line that is empty or only blanks splits into no arguments, and an Exec line needs
    // at least a program.
    if (arguments.isEmpty())
        return false;
    return WriteEntry(valueName, arguments, user);
}

bool CWinStartup::WriteEntry(
    const QString& valueName, const QStringList& arguments, StartupUser user)
{
    const QString folder = GetAutostartFolder(user);
    // The user's folder is made when missing; the system's must already be there.
    if (user == CurrentUser && !QDir().mkpath(folder))
        return false;
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isWritable())
        return false;

    // QSaveFile collects the text in a temporary file and puts it in place at commit, so a failure
    // on the way leaves an earlier entry untouched.
    QSaveFile file(EntryPath(user));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = EntryGroup + "\nType=Application\nName=" + EscapeString(valueName)
        + "\nExec=" + BuildExecLine(arguments)
        + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    file.write(text.toUtf8());
    // The result of the write needs no test of its own: commit fails when an earlier write did.
    return file.commit();
}

QString CWinStartup::ReadEntryValue(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    bool bInGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (const QString& line : lines) {
        if (line.startsWith('[')) {
            bInGroup = line.trimmed() == EntryGroup;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // The cut is at the first equals sign, so a value may hold more of them. Keys must match
        // exactly, which passes over translated ones such as Name[de], and the first match wins.
        if (bInGroup && eq > 0 && line.left(eq).trimmed() == key)
            return UnescapeString(line.mid(eq + 1).trimmed());
    }
    return QString();
}

bool CWinStartup::RemoveApp(const QString& valueName, StartupUser user)
{
    const QString path = EntryPath(user);
    // The name check keeps an entry that was written under another name from being deleted.
    if (!QFileInfo::exists(path) || ReadEntryValue(path, QStringLiteral("Name")) != valueName)
        return false;
    return QFile::remove(path);
}

QString CWinStartup::GetAppExec(const QString& valueName, StartupUser user)
{
    const QString path = EntryPath(user);
    if (ReadEntryValue(path, QStringLiteral("Name")) != valueName)
        return QString();
    // Only the string escapes are undone here: the quotes, the backslashes inside them and doubled
    // percent signs remain in the result.
    return ReadEntryValue(path, QStringLiteral("Exec"));
}
