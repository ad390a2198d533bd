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
// Flushes the folder's own entries to the disk: until then a power cut may bring back
// the names in it as they were, losing a file made there or a rename over an older file.
LUMVIOBASE_EXPORT bool SyncFolder(const QString& folder);
// The same for the folder that holds this file.
LUMVIOBASE_EXPORT bool SyncFolderOf(const QString& file);
}
