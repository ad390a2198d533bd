/*
 * Walks a folder, and on request the tree below it, and gathers the paths of entries that pass a
 * name mask and optional filters. Find clears the stop flag and starts the recursive FindInFolder,
 * which tests names with MatchesMask, then the rest with PassesFilters, and reports through
 * Notify. Found paths, stop flag and callback are member state, so results of successive searches
 * add up and a callback can end the running search.
 */
#include "utilities/CFileFinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

constexpr qsizetype MinSearchBuffer = 128;
constexpr int ChunksPerProgress = 10;

const QDir::Filters ListedEntries
    = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool InRange(const QDateTime& time, const QDateTime& from, const QDateTime& to)
{
    return time.isValid() && time >= from && time <= to;
}

QDateTime CreationTime(const QFileInfo& info)
{
    // Where no birth time is recorded the last status change stands in, so the creation filter
    // still has a time to compare.
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.metadataChangeTime();
}

bool MatchesMask(const QString& name, const QString& mask)
{
    // "*.*" takes every name, with or without a dot, as it always has.
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    // The converted pattern is anchored at both ends, so the mask must cover the whole name:
    // "*.txt" takes "A.TXT" but not "a.txt.bak".
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

} // namespace

CFileFinder::CFindOpts::CFindOpts()
{
    // Both ends of each range start at the same instant, so a caller that turns on a time filter
    // must set its range too.
    const QDateTime now = QDateTime::currentDateTime();
    m_tMinCreated = m_tMaxCreated = now;
    m_tMinModified = m_tMaxModified = now;
    m_tMinAccessed = m_tMaxAccessed = now;
}

quint32 CFileFinder::GetFileAttributes(const QFileInfo& info)
{
    quint32 attributes = 0;
    if (info.isDir())
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(info.permissions() & QFileDevice::WriteOwner))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (info.fileName().startsWith('.'))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

int CFileFinder::FindFiles(const QString& folder, const QString& mask, int subfolders)
{
    CFindOpts options;
    options.m_sBaseFolder = folder;
    options.m_sFileMask = mask;
    options.m_bSubfolders = subfolders;
    options.m_dwOptionsFlags = CFindOpts::FIND_ATTRIBUTES;
    options.m_dwFileAttributes = FileAttributesOfFiles;
    return Find(options);
}

int CFileFinder::Find(const CFindOpts& options)
{
    m_bStopSearch = 0;
    // Folders already searched, by their real path, so that a link back up the tree
    // cannot send the search round in a loop.
    QSet<QString> visited;
    FindInFolder(options, visited);
    return GetFileCount();
}

void CFileFinder::FindInFolder(const CFindOpts& options, QSet<QString>& visited)
{
    const QString folder = CPath::AddBackSlash(options.m_sBaseFolder);
    const QString realPath = QFileInfo(folder).canonicalFilePath();
    // The real path is empty when the folder does not exist; such a folder is passed over without
    // a callback.
    if (realPath.isEmpty() || visited.contains(realPath))
        return;
    visited.insert(realPath);

    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(ListedEntries, QDir::Name | QDir::IgnoreCase);
    // Sub-folders are entered whatever their names, so the mask "*.txt" still reaches files inside
    // a folder called "docs".
    if (options.m_bSubfolders) {
        for (const QFileInfo& entry : entries) {
            if (m_bStopSearch)
                return;
            if (!entry.isDir())
                continue;
            CFindOpts sub = options;
            sub.m_sBaseFolder = folder + entry.fileName();
            FindInFolder(sub, visited);
        }
    }

    // Set after the recursion, because the nested calls store their own folders here; callbacks
    // for the entries below then see the right one.
    m_sSearchingFolder = folder;
    Notify(FF_FOLDER);

    for (const QFileInfo& entry : entries) {
        if (m_bStopSearch)
            return;
        if (!MatchesMask(entry.fileName(), options.m_sFileMask))
            continue;
        if (!PassesFilters(options, entry)) {
            Notify(FF_DISCARDED);
            continue;
        }
        m_aFilesFound.append(folder + entry.fileName() + (entry.isDir() ? "/" : ""));
        Notify(FF_FOUND);
    }
}

bool CFileFinder::PassesFilters(const CFindOpts& options, const QFileInfo& entry)
{
    const int flags = options.m_dwOptionsFlags;
    // One shared bit is enough to pass. A plain folder has only 0x10, and 0x10 & 0x9A7 is 0, so
    // FindFiles discards it.
    if ((flags & CFindOpts::FIND_ATTRIBUTES)
        && !(GetFileAttributes(entry) & options.m_dwFileAttributes))
        return false;
    if ((flags & CFindOpts::FIND_LASTWRITETIME)
        && !InRange(entry.lastModified(), options.m_tMinModified, options.m_tMaxModified))
        return false;
    if ((flags & CFindOpts::FIND_CREATIONTIME)
        && !InRange(CreationTime(entry), options.m_tMinCreated, options.m_tMaxCreated))
        return false;
    if ((flags & CFindOpts::FIND_LASTACCESSTIME)
        && !InRange(entry.lastRead(), options.m_tMinAccessed, options.m_tMaxAccessed))
        return false;
    // This test reads the file's content, so it runs last, after the filters that need only the
    // entry's metadata.
    if ((flags & CFindOpts::FIND_TEXT)
        && !FindTextInFile(entry.absoluteFilePath(), options.m_sFindText))
        return false;
    return true;
}

int CFileFinder::FindTextInFile(const QString& path, const QString& text)
{
    if (text.isEmpty())
        return 0;
    QFile file(path);
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly))
        return 0;

    const QString wanted = text.toUpper();
    const qsizetype textLength = wanted.size();
    // Leaves room for one carried text length plus a chunk at least as long: 5 characters give 128
    // and a chunk of 123, 100 characters give 200 and 100.
    const qsizetype bufferSize = qMax(MinSearchBuffer, 2 * textLength);
    const qsizetype chunkSize = bufferSize - textLength;
    // Files are read as UTF-8; the decoder keeps a character cut by a chunk border.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString carry(textLength, ' ');
    int chunks = 0;
    for (;;) {
        const QByteArray bytes = file.read(chunkSize);
        QString buffer = carry + decoder.decode(bytes);
        buffer = buffer.toUpper();
        // Dropping NULs lets plain ASCII text stored as two-byte characters match: the bytes of
        // "a", 0, "b", 0 become "AB".
        buffer.remove(QChar(0));
        if (buffer.contains(wanted))
            return 1;
        if (++chunks % ChunksPerProgress == 0)
            Notify(FF_FINDTEXT);
        // A short read means the end of the file. When the size is an exact multiple of the chunk,
        // one more pass with an empty read ends the loop.
        if (bytes.size() < chunkSize)
            return 0;
        // The tail goes in front of the next chunk, so that "hello" cut into "hel" and "lo" is
        // still found.
        carry = buffer.right(textLength);
    }
}

CPath CFileFinder::GetFilePath(int index) const
{
    if (index < 0 || index >= m_aFilesFound.size())
        return CPath();
    // Passing no arguments flag keeps a space in a file name from being read as the start of
    // arguments.
    return CPath(m_aFilesFound[index], 0, 0);
}

int CFileFinder::FindPathItem(const QString& path) const
{
    // A folder is found only when the given path ends with "/", as the stored one does.
    for (int i = 0; i < m_aFilesFound.size(); ++i) {
        if (m_aFilesFound[i].compare(path, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void CFileFinder::RemoveAt(int index)
{
    if (index >= 0 && index < m_aFilesFound.size())
        m_aFilesFound.removeAt(index);
}

void CFileFinder::SetCallback(FinderCallback callback, void* userData)
{
    m_pFinderCallback = callback;
    // Handed back unchanged with each callback and never freed here; it must stay valid as long as
    // the callback uses it.
    m_pCustomParam = userData;
}

void CFileFinder::Notify(int code)
{
    if (m_pFinderCallback)
        m_pFinderCallback(this, code, m_pCustomParam);
}
