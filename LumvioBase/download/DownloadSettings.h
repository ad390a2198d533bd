#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// The settings the download engine reads and writes, by setting number: the current
// settings record's values, or the schema's defaults while no record is current (a
// download started before the user's settings are loaded still has its time-outs and
// limits). Values set while no record is current are not kept.
namespace DownloadSettings {
LUMVIOBASE_EXPORT QString GetString(int setting);
LUMVIOBASE_EXPORT int GetInt(int setting);
LUMVIOBASE_EXPORT void SetString(int setting, const QString& value);
}
