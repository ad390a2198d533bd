/*
 * Splits a path or command line into folder, title, extension and argument text, and joins the
 * parts again on request. SetPath resets the object and fills these parts at once, while ParseDirs
 * and ParseArguments build their lists only when first needed. Arguments live in two forms, the
 * text m_sArgs and the list m_aArgs: an edit through AddSetArgument or RemoveArgument changes the
 * list and clears the text, and GetArgument rebuilds the text from the list.
 */
#include "utilities/CPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

const QString LongSwitch = QStringLiteral("--");
const QString ShortSwitch = QStringLiteral("-");

QString QuoteIfSpaced(const QString& text)
{
    // The quotes keep a value with spaces in one piece when ArgumentsStart or ParseArguments reads
    // it back.
    return text.contains(' ') ? '"' + text + '"' : text;
}

QString TrimStart(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

// The position where the arguments of a command line begin: after the first space that
// is not inside double quotes; -1 when there is none.
qsizetype ArgumentsStart(const QString& commandLine)
{
    // In "/opt/my app/run" -v, with the quotes as typed, the space after "my" is passed over and
    // the result is 17.
    bool bQuoted = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] == '"')
            bQuoted = !bQuoted;
        else if (commandLine[i] == ' ' && !bQuoted)
            return i;
    }
    return -1;
}

QString ProgramFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Qt gives the program path only once the application object exists; before that, Linux's link
    // to the running executable is followed.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString ProgramCommandLine()
{
    QStringList parts;
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments()
                                                          : QStringList { ProgramFile() };
    for (const QString& arg : args)
        parts.append(QuoteIfSpaced(arg));
    return parts.join(' ');
}

} // namespace

QString CPathArgument::CleanName(const QString& name)
{
    QString clean = name;
    clean.remove('/').remove('-').remove(' ');
    return clean;
}

void CPathArgument::SetName(const QString& name)
{
    m_sName = CleanName(name);
    // The switch is read from the given name, since CleanName has already taken the dashes out of
    // m_sName. The long form is tested first because "--" also starts with "-".
    const QString lead = name.trimmed();
    if (lead.startsWith(LongSwitch))
        m_sSwitch = LongSwitch;
    else if (lead.startsWith(ShortSwitch))
        m_sSwitch = ShortSwitch;
    else
        m_sSwitch = m_sName.size() > 1 ? LongSwitch : ShortSwitch;
}

QString CPathArgument::GetString() const
{
    QString text;
    if (!m_sName.isEmpty())
        text += ' ' + m_sSwitch + m_sName;
    if (!m_sValue.isEmpty())
        text += ' ' + QuoteIfSpaced(m_sValue);
    return text;
}

CPath::CPath(const QString& path, int isFolder, int hasArguments)
{
    SetPath(path, isFolder, hasArguments);
}

CPath::CPath(int which)
{
    SetPath(which);
}

CPath& CPath::operator=(const QString& path)
{
    SetPath(path, 0, 0);
    return *this;
}

void CPath::SetPath(int which)
{
    // Any number other than the two known ones leaves an empty path.
    if (which == PATH_CMDLINE)
        SetPath(ProgramCommandLine(), 0, 1);
    else if (which == PATH_MODULE)
        SetPath(ProgramFile(), 0, 0);
    else
        *this = CPath();
}

void CPath::SetPath(const QString& path, int isFolder, int hasArguments)
{
    *this = CPath();
    // Kept whole, with quotes and arguments, for GetPath with asGiven.
    m_sOriginal = path;
    QString work = path;

    if (hasArguments) {
        const qsizetype start = ArgumentsStart(work);
        if (start >= 0) {
            m_sArgs = work.mid(start + 1).trimmed();
            work = work.left(start).trimmed();
        }
    }
    // The quotes come off only after the arguments are split away, because they protect the spaces
    // in the program's path until then.
    if (work.size() >= 2 && work.startsWith('"') && work.endsWith('"'))
        work = work.mid(1, work.size() - 2);
    if (work.isEmpty())
        return;

    // Without a slash the position is -1, so the folder is empty and the whole text is the name.
    // "/usr/lib/a.so" gives "/usr/lib/" and "a.so".
    const qsizetype slash = work.lastIndexOf('/');
    m_sDir = work.left(slash + 1);
    QString name = work.mid(slash + 1);
    if (!m_sDir.isEmpty())
        m_nRelative = m_sDir.startsWith('/') ? 0 : 1;

    if (isFolder) {
        // The last piece joins the folder, so "/a/b" becomes "/a/b/" with no file title, and
        // IsFilePath gives 0.
        m_sDir = AddBackSlash(AddBackSlash(m_sDir) + name);
        return;
    }
    // A leading dot belongs to the name of a hidden file, not to an extension.
    const qsizetype dot = name.lastIndexOf('.');
    // The last dot decides: "archive.tar.gz" gives the title "archive.tar" and the extension "gz",
    // while ".bashrc" is all title.
    if (dot > 0) {
        m_sFileTitle = name.left(dot);
        m_sExtName = name.mid(dot + 1);
    } else {
        m_sFileTitle = name;
    }
    if (m_sFileTitle.isEmpty())
        m_sExtName.clear();
}

int CPath::IsLocalPath() const
{
    // A bare file name also has m_nRelative 0, so a folder part is required as well.
    return !m_sDir.isEmpty() && !m_nRelative ? 1 : 0;
}

int CPath::ExistFile() const
{
    if (!IsFilePath())
        return 0;
    return QFileInfo::exists(GetPath(0, 0)) ? 1 : 0;
}

int CPath::ExistLocation() const
{
    return QFileInfo::exists(GetLocation()) ? 1 : 0;
}

QString CPath::GetDriveLabel(int /*network*/)
{
    // Only a label that was found is cached; an empty one is asked for again on the next call.
    if (m_sDriveLabel.isEmpty() && !m_nRelative && !m_sDir.isEmpty()) {
        const QStorageInfo storage(GetLocation());
        if (storage.isValid())
            m_sDriveLabel = storage.name();
    }
    return m_sDriveLabel;
}

void CPath::ParseDirs() const
{
    if (m_bDirsParsed)
        return;
    // A flag marks the work as done, not a filled list, because the root "/" rightly gives no
    // parts. "/usr/lib/" gives "usr" and "lib".
    m_bDirsParsed = true;
    m_aDir = m_sDir.split('/', Qt::SkipEmptyParts);
}

int CPath::GetDirCount() const
{
    ParseDirs();
    return int(m_aDir.size());
}

QString CPath::GetDir(int index) const
{
    // A negative index asks for the whole folder text, not for one part.
    if (index < 0)
        return m_sDir;
    ParseDirs();
    return index < m_aDir.size() ? m_aDir[index] : QString();
}

QString CPath::GetExtension() const
{
    return m_sExtName.isEmpty() ? QString() : '.' + m_sExtName;
}

QString CPath::GetPath(int withArguments, int asGiven) const
{
    QString path = asGiven ? m_sOriginal : GetLocation() + GetFileName();
    if (withArguments) {
        const QString args = GetArgument(-1, 0);
        if (!args.isEmpty())
            path += ' ' + args;
    }
    return path;
}

QString CPath::GetAbsolutePath(const QString& baseFolder) const
{
    if (!m_nRelative || baseFolder.isEmpty())
        return QString();
    // cleanPath resolves ".." but drops the final "/", which is put back for a folder: "../x/"
    // from "/home/u" gives "/home/x/".
    QString absolute = QDir::cleanPath(AddBackSlash(baseFolder) + GetPath(0, 0));
    if (!IsFilePath())
        absolute = AddBackSlash(absolute);
    return absolute;
}

QString CPath::GetRelativePath(const QString& fromFolder) const
{
    if (m_nRelative || m_sDir.isEmpty() || !fromFolder.startsWith('/'))
        return QString();
    const QString relative = QDir(fromFolder).relativeFilePath(GetPath(0, 0));
    return relative.isEmpty() ? QStringLiteral(".") : relative;
}

void CPath::ParseArguments() const
{
    if (m_bArgsParsed)
        return;
    m_bArgsParsed = true;
    m_aArgs.clear();
    QString text = m_sArgs.trimmed();
    if (text.isEmpty())
        return;
    // The added space ends the last token like the others, so the loop needs no special case for
    // it.
    text += ' ';

    // Holds a name until its value comes. For -o "my file" -v the first pass stores the name o,
    // the second adds the value and appends the record, the third starts v, and v is appended
    // after the loop with no value.
    CPathArgument record;
    for (;;) {
        const qsizetype space = text.indexOf(' ');
        const qsizetype quote = text.indexOf('"');
        if (space < 0 && quote < 0)
            break;
        qsizetype found = 0;
        if (quote >= 0 && (space < 0 || quote < space)) {
            const qsizetype close = text.indexOf('"', quote + 1);
            // An unclosed quote ends the parsing; a name read before it is still appended below.
            if (close < 0)
                break;
            record.SetValue(text.mid(quote + 1, close - quote - 1));
            found = close;
        } else {
            const QString token = text.left(space);
            if (text.startsWith('-')) {
                // A name still waiting here had no value, so it is stored alone before the new
                // switch takes its place.
                if (!record.GetName().isEmpty())
                    m_aArgs.append(record);
                record = CPathArgument();
                record.SetName(token);
            } else {
                record.SetValue(token);
            }
            found = space;
        }
        // A value completes the record. One that follows no switch is stored with an empty name.
        if (!record.GetValue().isEmpty()) {
            m_aArgs.append(record);
            record = CPathArgument();
        }
        text = TrimStart(text.mid(found + 1));
    }
    if (!record.GetName().isEmpty())
        m_aArgs.append(record);
}

int CPath::GetArgCount() const
{
    ParseArguments();
    return int(m_aArgs.size());
}

QString CPath::GetArgument(int index, int getName) const
{
    ParseArguments();
    if (index < 0) {
        // Empty text means that an edit cleared it or that there are no arguments, so it is joined
        // afresh from the list. Each piece starts with a space, and the first of these is trimmed.
        if (m_sArgs.isEmpty()) {
            for (const CPathArgument& arg : m_aArgs)
                m_sArgs += arg.GetString();
            m_sArgs = TrimStart(m_sArgs);
        }
        return m_sArgs;
    }
    if (index >= m_aArgs.size())
        return QString();
    return getName ? m_aArgs[index].GetName() : m_aArgs[index].GetValue();
}

void CPath::SetArguments(const QString& arguments)
{
    m_aArgs.clear();
    // Without this reset the next query would trust the emptied list and never parse the new text.
    m_bArgsParsed = false;
    m_sArgs = arguments;
}

void CPath::AddSetArgument(const QString& name, const QString& value)
{
    // The text must be parsed before it is cleared below, or the arguments it held would be lost.
    ParseArguments();
    const int index = FindArgument(name);
    if (index >= 0) {
        m_aArgs[index].SetValue(value);
    } else {
        CPathArgument arg;
        arg.SetName(name);
        arg.SetValue(value);
        m_aArgs.append(arg);
    }
    // Forces GetArgument to rebuild the text. The parsed flag stays set, so the list remains the
    // valid form.
    m_sArgs.clear();
}

void CPath::RemoveArgument(int index)
{
    ParseArguments();
    if (index < 0 || index >= m_aArgs.size())
        return;
    m_aArgs.removeAt(index);
    m_sArgs.clear();
}

int CPath::FindArgument(const QString& name) const
{
    ParseArguments();
    const QString clean = CPathArgument::CleanName(name);
    // Arguments stored without a name are never matched, because an empty name finds nothing.
    // "--Out" finds "out".
    if (clean.isEmpty())
        return -1;
    for (int i = 0; i < m_aArgs.size(); ++i) {
        if (m_aArgs[i].GetName().compare(clean, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int CPath::GetFileSize(qint64& size) const
{
    QFile file(GetPath(0, 0));
    // On failure size keeps the caller's value, so the result must be checked before it is used.
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly))
        return 0;
    size = file.size();
    return 1;
}

int CPath::GetFileTime(QDateTime& time, int which) const
{
    time = QDateTime();
    const QFileInfo info(GetPath(0, 0));
    // Opened only to prove that the file can be read; the times themselves come from info.
    QFile file(info.filePath());
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return 0;
    if (which == 0) {
        time = info.birthTime();
        // File systems that keep no creation time give the last status change.
        if (!time.isValid())
            time = info.metadataChangeTime();
    } else if (which == 2) {
        time = info.lastModified();
    } else {
        time = info.lastRead();
    }
    return 1;
}

QString CPath::AddBackSlash(const QString& text)
{
    // Empty text stays empty, since adding "/" would turn a missing folder into the root.
    if (text.isEmpty() || text.endsWith('/'))
        return text;
    return text + '/';
}

QString CPath::RemoveBackSlash(const QString& text)
{
    // Just one slash goes, so the root "/" becomes empty text.
    return text.endsWith('/') ? text.chopped(1) : text;
}
