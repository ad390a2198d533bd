#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// The file's text as an XML reader decodes it: by its UTF-8 or UTF-16 mark, else its XML
// declaration, else as UTF-8; empty when the file cannot be opened. Lists that people
// export are read this way, where the ANSI fallback of Utility::ReadFileContent would
// garble the usual unmarked UTF-8.
LUMVIOBASE_EXPORT QString ReadXmlFileContent(const QString& path);
