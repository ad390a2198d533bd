#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// The base library's entry as the user platform calls it after loading the library by
// name: starts the download controller and the help controller; always 1.
extern "C" LUMVIOBASE_EXPORT int LoadResources();

// The folder of the running program, without a trailing "/": the libraries loaded by
// name and the shipped read-only files sit there.
LUMVIOBASE_EXPORT QString GetModuleFolder();

// 1 while the library's load-time set-up stands (between attach and detach).
LUMVIOBASE_EXPORT int IsLibraryAttached();
