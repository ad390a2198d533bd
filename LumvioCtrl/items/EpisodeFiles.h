#pragma once

#include "LumvioCtrlExport.h"

#include <QString>

#include <functional>

// Moving and copying the user's episode files into folders. Nothing here replaces a file
// that exists: a name that is taken gives way to "show(2).mp3", "show(3).mp3" ("show(2)"
// for a name without "."). Filing a finished download, moving episodes between bins and
// moving download folders all go through MoveIntoFolder.
namespace EpisodeFiles {
// Told the bytes copied so far and the file's size while a copy runs.
using ProgressFunction = std::function<void(qint64 copied, qint64 total)>;
// Renames without replacing; 0 on success, else the errno value.
using RenameFunction = std::function<int(const QString& from, const QString& to)>;

// The name itself when the folder holds nothing of that name, else the first free
// "stem(n).ext" from n = 2 up. Names stay within 255 bytes, the stem giving way and the
// extension kept.
LUMVIOCTRL_EXPORT QString FreeName(const QString& folder, const QString& name);

// One safe file name from a title, caption or address part: each of \ / ? : " * < > |
// becomes a blank, trailing dots go, then trailing white space, then what
// SafeShell::SanitizeFileName refuses. Empty when nothing usable is left.
LUMVIOCTRL_EXPORT QString NameFromText(const QString& text);

// True when the text is one file name that SafeShell::SanitizeFileName keeps as it is.
LUMVIOCTRL_EXPORT bool IsOneSafeName(const QString& name);

// Cuts a file name to 255 bytes of UTF-8 before its extension.
LUMVIOCTRL_EXPORT QString FitFileName(const QString& name);

// Moves the regular file (a symbolic link is not followed) into the folder under a free
// name starting from name (the source's own name when empty). Renames on one file
// system; across file systems copies to a hidden temporary file in the folder, puts it
// in place without replacing anything and then deletes the source. Returns the name
// taken, empty on failure, when the source and the target are the same file the source's
// name with nothing moved. A failure leaves the source where it was and nothing in the
// folder.
LUMVIOCTRL_EXPORT QString MoveIntoFolder(const QString& source, const QString& folder,
    const QString& name = QString(), const ProgressFunction& progress = ProgressFunction());

// Moves a file into the folder as MoveIntoFolder does, in an order that a power cut at
// any moment leaves a record naming a whole file: the file is first linked (or, across
// file systems, copied) into the folder under a free name and that name brought to the
// disk; then record is told the name and stores it; only then does the source go. When
// record fails (false), the new name goes again and the source stays. Returns the name
// taken, empty on failure.
using RecordFunction = std::function<bool(const QString& placed)>;
LUMVIOCTRL_EXPORT QString FileIntoFolder(const QString& source, const QString& folder,
    const QString& name, const RecordFunction& record,
    const ProgressFunction& progress = ProgressFunction());

// The same copy without deleting the source: the name taken, empty on failure.
LUMVIOCTRL_EXPORT QString CopyIntoFolder(const QString& source, const QString& folder,
    const QString& name = QString(), const ProgressFunction& progress = ProgressFunction());

// Replaces the rename the moves use, and the link that FileIntoFolder makes (an empty
// function restores the real ones), so tests can make a move cross file systems.
LUMVIOCTRL_EXPORT void SetRenameFunction(RenameFunction rename);
}
