#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// The program's string resources: texts looked up by a numeric id (tool tips of buttons,
// the fallback link of a link label). The program fills the table at start.
namespace StringTable {
LUMVIOBASE_EXPORT void SetString(unsigned id, const QString& text);
LUMVIOBASE_EXPORT void RemoveString(unsigned id);
// The text for the id; empty when there is none.
LUMVIOBASE_EXPORT QString GetString(unsigned id);
}
