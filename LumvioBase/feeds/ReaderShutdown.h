#pragma once

#include "LumvioBaseExport.h"

// The reader stops reading and cleaning text while the application shuts down. The
// registry installs its test here; with none installed the reader never stops.
using ReaderShutdownTest = bool (*)();

LUMVIOBASE_EXPORT void SetReaderShutdownTest(ReaderShutdownTest test);
LUMVIOBASE_EXPORT bool IsReaderShutdown();
