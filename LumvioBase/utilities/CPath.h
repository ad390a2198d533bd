#pragma once

#include "LumvioBaseExport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One command-line argument: a switch ("-" or "--"), a name and a value.
class LUMVIOBASE_EXPORT CPathArgument {
public:
    CPathArgument() = default;
    CPathArgument(const CPathArgument&) = default;
    CPathArgument& operator=(const CPathArgument&) = default;
    virtual ~CPathArgument() = default;

    QString GetSwitch() const { return m_sSwitch; }
    QString GetName() const { return m_sName; }
    QString GetValue() const { return m_sValue; }
    // Removes every "/", "-" and space from the name; the switch becomes what led the
    // given name ("-" or "--"), or "--" for a longer and "-" for a one-letter name.
    void SetName(const QString& name);
    void SetValue(const QString& value) { m_sValue = value; }
    // " " + switch + name, then " " + value (quoted when it holds a space).
    QString GetString() const;

    // The name as SetName keeps it.
    static QString CleanName(const QString& name);

private:
    QString m_sSwitch = QStringLiteral("--");
    QString m_sName;
    QString m_sValue;
};

// One path, or one command line, split into folder, file title, extension and
// arguments. Paths use "/"; there are no drives, so the drive part is always empty and
// an absolute path is a local one.
class LUMVIOBASE_EXPORT CPath {
public:
    enum { PATH_CMDLINE = 0, PATH_MODULE = 1 };

    CPath() = default;
    CPath(const QString& path, int isFolder = 0, int hasArguments = 0);
    explicit CPath(int which);
    CPath(const CPath&) = default;
    CPath& operator=(const CPath&) = default;
    CPath& operator=(const QString& path);
    virtual ~CPath() = default;

    operator QString() const { return GetPath(0, 0); }

    void SetPath(const QString& path, int isFolder = 0, int hasArguments = 0);
    // 0 the program's command line (with arguments), 1 the program file.
    void SetPath(int which);

    int IsLocalPath() const;
    int IsRelativePath() const { return m_nRelative; }
    int IsFilePath() const { return m_sFileTitle.isEmpty() ? 0 : 1; }
    int ExistFile() const;
    int ExistLocation() const;

    QString GetDrive() const { return m_sDrive; }
    // The label of the file system that holds the path; cached until the path changes.
    QString GetDriveLabel(int network = 0);
    int GetDirCount() const;
    QString GetDir(int index = -1) const;
    QString GetLocation() const { return m_sDrive + m_sDir; }
    QString GetFileTitle() const { return m_sFileTitle; }
    QString GetExtName() const { return m_sExtName; }
    QString GetExtension() const;
    QString GetFileName() const { return m_sFileTitle + GetExtension(); }
    QString GetPath(int withArguments = 0, int asGiven = 0) const;
    QString GetAbsolutePath(const QString& baseFolder) const;
    QString GetRelativePath(const QString& fromFolder) const;
    QString GetShortPath() const { return QString(); }
    QString GetLongPath() const { return QString(); }

    int GetArgCount() const;
    QString GetArgument(int index = -1, int getName = 0) const;
    void SetArguments(const QString& arguments);
    void AddSetArgument(const QString& name, const QString& value);
    void RemoveArgument(int index);
    int FindArgument(const QString& name) const;

    int GetFileSize(qint64& size) const;
    // which: 0 creation, 2 last write, any other last access. An invalid time and 0
    // when the file cannot be read.
    int GetFileTime(QDateTime& time, int which = 2) const;

    // The text with "/" added unless it is empty or already ends with one.
    static QString AddBackSlash(const QString& text);
    // The text with one final "/" removed.
    static QString RemoveBackSlash(const QString& text);

private:
    void ParseArguments() const;
    void ParseDirs() const;

    QString m_sOriginal;
    QString m_sDrive;
    QString m_sDriveLabel;
    mutable QStringList m_aDir;
    mutable bool m_bDirsParsed = false;
    QString m_sDir;
    QString m_sFileTitle;
    QString m_sExtName;
    mutable QString m_sArgs;
    mutable QList<CPathArgument> m_aArgs;
    mutable bool m_bArgsParsed = false;
    int m_nRelative = 0;
};
