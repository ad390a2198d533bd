#pragma once

// Reads what the recording layer (CrashLog.c) logged of a run and rebuilds the folder as a
// power cut at each moment of it may leave it. The model: the names of files (creating,
// renaming, linking, deleting) change in order, a rename whole, and those changed in a
// folder since its last flush may be lost, the later ones first (a power cut keeps some
// first of them); the lengths of files change at once; the bytes written to a file since
// its last fsync/fdatasync may be lost, each 4 KiB block on its own and in any subset, a
// lost block past the old end reading as zeros.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace CrashStates {

struct Entry {
    char kind = 0;
    QString path;
    QString target;
    quint64 inode = 0;
    qint64 offset = 0;
    QByteArray data;
};

// The entries of a log file; empty when it cannot be read whole.
QList<Entry> ReadLog(const QString& path, bool* whole);

// Files by path relative to the watched folder.
using Folder = QMap<QString, QByteArray>;
// A short text per file of a state that is the same in two states only when the file's
// bytes are: a checker keeps its verdicts by them instead of by the bytes.
using Identities = QMap<QString, QByteArray>;

struct Point {
    // Entries replayed (the moment after entry index - 1).
    int index = 0;
    // The marks the program had written by then.
    QByteArray marks;
};

struct Limits {
    // Crash states at one moment besides the one where every write landed and the one
    // where every unflushed write was lost.
    int randomStates = 4;
    quint32 seed = 59;
};

// Calls the visitor with every crash state of every moment of the log at which the folder
// can differ from the moment before. Answers the number of states visited.
qint64 Explore(const QList<Entry>& log, const QString& folder, const Limits& limits,
    const std::function<void(const Point&, const Folder&, const Identities&)>& visit);

// Makes the folder hold exactly these files. A store's journal names the store file it
// belongs to by its inode, which a copy cannot keep: one that named the recorded store
// file is made to name the copy.
bool Lay(const QString& root, const Folder& folder, const Identities& identities);

// Records a run: starts the program with the recording layer, waits for its end. Answers
// an empty text or what went wrong.
QString Record(const QString& program, const QStringList& arguments, const QString& folder,
    const QString& log, const QString& marks);

} // namespace CrashStates
