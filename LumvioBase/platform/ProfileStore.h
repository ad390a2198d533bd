#pragma once

#include "LumvioBaseExport.h"

#include <QString>
#include <QVariant>

// The application's profile: sections and value names as the callers give them, kept
// in "Lumvio.ini" (INI format) in the config folder. Safe to call from any thread.
namespace ProfileStore {
// The section of the main window's saved placements.
inline constexpr char WindowPositionsSection[] = "WindowPositions";

LUMVIOBASE_EXPORT QString FilePath();
LUMVIOBASE_EXPORT int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
LUMVIOBASE_EXPORT bool WriteProfileInt(const QString& section, const QString& entry, int value);
LUMVIOBASE_EXPORT QString GetProfileString(
    const QString& section, const QString& entry, const QString& defaultValue = QString());
LUMVIOBASE_EXPORT bool WriteProfileString(
    const QString& section, const QString& entry, const QString& value);
LUMVIOBASE_EXPORT QByteArray GetProfileBinary(const QString& section, const QString& entry);
LUMVIOBASE_EXPORT bool WriteProfileBinary(
    const QString& section, const QString& entry, const QByteArray& value);
LUMVIOBASE_EXPORT bool HasSection(const QString& section);
LUMVIOBASE_EXPORT bool DeleteEntry(const QString& section, const QString& entry);
LUMVIOBASE_EXPORT bool DeleteSection(const QString& section);
LUMVIOBASE_EXPORT QStringList GetEntries(const QString& section);
}
