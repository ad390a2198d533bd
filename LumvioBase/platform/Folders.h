#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// Where the program, its data and the user's documents live. Folders come without a
// trailing "/".
namespace Folders {
// The folder of the running executable; shipped read-only files and the libraries
// loaded by name sit here.
LUMVIOBASE_EXPORT QString ProgramFolder();
// The data folder: $LUMVIO_HOME when set, else $XDG_DATA_HOME/Lumvio
// (~/.local/share/Lumvio). Created when missing.
LUMVIOBASE_EXPORT QString DataFolder();
// The user's documents folder.
LUMVIOBASE_EXPORT QString DocumentsFolder();
// The config folder: $LUMVIO_HOME when set, else $XDG_CONFIG_HOME/Lumvio. Created when missing.
LUMVIOBASE_EXPORT QString ConfigFolder();
}
