#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Reads the program's stores after it ended (quit or killed), as the next start would
// find them: every record of every store file under a data folder, with its fields as
// text. Runs in the test process on the base library's own store reader.
struct StoredRecord {
    // The store file, relative to the data folder.
    QString m_sFile;
    int m_nRelation = -1;
    QString m_sGuid;
    // The fields that hold text, by position.
    QHash<int, QString> m_mFields;

    QString Field(int position) const { return m_mFields.value(position); }
    // True when any field holds the text.
    bool Mentions(const QString& text) const;
};

class StoreReader {
public:
    // Every readable record of the folder's store files; *damaged names the files that
    // could not be read whole (relative to the folder).
    static QList<StoredRecord> ReadFolder(const QString& folder, QStringList* damaged = nullptr);
};
