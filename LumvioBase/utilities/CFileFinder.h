#pragma once

#include "LumvioBaseExport.h"
#include "utilities/CPath.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileInfo;

// Searches a folder, and on request its sub-folders, for entries that match a name mask
// and optional filters, and collects their full paths (a folder's path ends with "/").
class LUMVIOBASE_EXPORT CFileFinder {
public:
    // File attribute bits, as the attribute filter knows them.
    enum : quint32 {
        FILE_ATTRIBUTE_READONLY = 0x1,
        FILE_ATTRIBUTE_HIDDEN = 0x2,
        FILE_ATTRIBUTE_SYSTEM = 0x4,
        FILE_ATTRIBUTE_DIRECTORY = 0x10,
        FILE_ATTRIBUTE_ARCHIVE = 0x20,
        FILE_ATTRIBUTE_NORMAL = 0x80,
        FILE_ATTRIBUTE_TEMPORARY = 0x100,
        FILE_ATTRIBUTE_COMPRESSED = 0x800,
    };
    // Everything but the folder attribute: plain folders are not listed.
    static constexpr quint32 FileAttributesOfFiles = 0x9A7;

    // Callback codes.
    enum { FF_FOUND = 0, FF_DISCARDED = 1, FF_FOLDER = 2, FF_FINDTEXT = 3 };

    class LUMVIOBASE_EXPORT CFindOpts {
    public:
        // Filter bits; ranges include both ends.
        enum : int {
            FIND_LASTWRITETIME = 0x2,
            FIND_CREATIONTIME = 0x4,
            FIND_LASTACCESSTIME = 0x8,
            FIND_ATTRIBUTES = 0x10,
            FIND_TEXT = 0x20,
        };

        CFindOpts();

        QString m_sBaseFolder;
        QString m_sFileMask = QStringLiteral("*.*");
        QString m_sFindText;
        int m_bSubfolders = 0;
        int m_dwOptionsFlags = 0;
        // Kept and copied with the options; the search does not read them.
        qint64 m_nMinSize = 0;
        qint64 m_nMaxSize = 0;
        QDateTime m_tMinCreated;
        QDateTime m_tMaxCreated;
        QDateTime m_tMinModified;
        QDateTime m_tMaxModified;
        QDateTime m_tMinAccessed;
        QDateTime m_tMaxAccessed;
        quint32 m_dwFileAttributes = 0;
    };

    using FinderCallback = void (*)(CFileFinder* finder, int code, void* userData);

    CFileFinder() = default;
    virtual ~CFileFinder() = default;

    // Lists the files (not plain folders) that match the mask; the number of found
    // paths after the search.
    int FindFiles(
        const QString& folder, const QString& mask = QStringLiteral("*.*"), int subfolders = 0);
    // Searches with the options; found paths accumulate until RemoveAll.
    int Find(const CFindOpts& options);
    // 1 when the file holds the text, compared without regard to case.
    int FindTextInFile(const QString& path, const QString& text);

    int GetFileCount() const { return int(m_aFilesFound.size()); }
    CPath GetFilePath(int index) const;
    int FindPathItem(const QString& path) const;
    QString GetSearchingFolder() const { return m_sSearchingFolder; }
    void RemoveAt(int index);
    void RemoveAll() { m_aFilesFound.clear(); }
    void SetCallback(FinderCallback callback, void* userData);
    void StopSearch() { m_bStopSearch = 1; }

    // The attribute bits of an entry: folder; read-only when its owner may not write it;
    // hidden when its name starts with "."; normal when none of these apply.
    static quint32 GetFileAttributes(const QFileInfo& info);

private:
    void FindInFolder(const CFindOpts& options, QSet<QString>& visited);
    bool PassesFilters(const CFindOpts& options, const QFileInfo& entry);
    void Notify(int code);

    QStringList m_aFilesFound;
    QString m_sSearchingFolder;
    int m_bStopSearch = 0;
    FinderCallback m_pFinderCallback = nullptr;
    void* m_pCustomParam = nullptr;
};
