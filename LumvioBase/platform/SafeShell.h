#pragma once

#include "LumvioBaseExport.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Safety helpers for everything that turns outside text into a process, a file name,
// a path or an opened link.
namespace SafeShell {
// Splits a user's command template into program and arguments once (blanks separate,
// double quotes group), then replaces each placeholder (a key of the map, such as
// "%1") by its value; a value always stays one whole argument, whatever it holds.
LUMVIOBASE_EXPORT QStringList SplitCommandTemplate(
    const QString& commandTemplate, const QHash<QString, QString>& placeholders);
// Replaces each placeholder in the text by its value in one pass: a value is never
// searched again.
LUMVIOBASE_EXPORT QString SubstitutePlaceholders(
    const QString& text, const QHash<QString, QString>& placeholders);
// Starts the command without a shell and without waiting; false when nothing started.
// Nothing starts when the program itself holds a placeholder, or when a value the
// template uses begins with "-" (the program would take it for an option).
LUMVIOBASE_EXPORT bool StartCommandTemplate(
    const QString& commandTemplate, const QHash<QString, QString>& placeholders);
// Reduces an outside text to one safe file-name component: no "/", NUL, control
// characters or line breaks, no bidirectional controls, not "." or "..", no leading dot,
// no leading "-" (it gets a "_" before it), at most 255 bytes of UTF-8 (a cut keeps a
// short extension). Empty when nothing usable is left.
LUMVIOBASE_EXPORT QString SanitizeFileName(const QString& name);
// True when the path (after resolving "..", and symbolic links of the parts that
// exist) lies inside the folder.
LUMVIOBASE_EXPORT bool IsPathInside(const QString& path, const QString& folder);
// The form of a link that may be handed to the desktop: an http or https address with a
// host, or a mailto address that keeps its recipients and only the subject, body, cc and
// bcc fields. Empty for anything else or an address that does not parse.
LUMVIOBASE_EXPORT QString OpenableLink(const QString& url);
// True when the link may be opened as it stands: OpenableLink accepts it and drops
// nothing from it.
LUMVIOBASE_EXPORT bool IsOpenableLink(const QString& url);
// Opens the link's openable form with the desktop; false when there is none.
LUMVIOBASE_EXPORT bool OpenLink(const QString& url);
// Opens a local folder with the desktop's file manager; false, with nothing opened, when
// the path is not an existing directory (a file there could be a program, which the
// desktop would run).
LUMVIOBASE_EXPORT bool OpenFolder(const QString& path);
}
