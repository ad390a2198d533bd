#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// The settings the download engine reads and writes, by setting number. They live in
// a process-wide table seeded from the settings schema's defaults until the settings
// record takes them over; this is the one place that reads them.
namespace DownloadSettings {
LUMVIOBASE_EXPORT QString GetString(int setting);
LUMVIOBASE_EXPORT int GetInt(int setting);
LUMVIOBASE_EXPORT void SetString(int setting, const QString& value);
LUMVIOBASE_EXPORT void SetInt(int setting, int value);
}
