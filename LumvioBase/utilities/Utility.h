#pragma once

#include "LumvioBaseExport.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// Static text, file, code-page and system functions used everywhere. Each group is
// implemented in a source file of its own (UtilityText.cpp, UtilitySanitiser.cpp,
// UtilityFiles.cpp, UtilitySystem.cpp).
class LUMVIOBASE_EXPORT Utility {
public:
    Utility() = default;
    ~Utility() = default;

    // --- Text, number and file-name functions (UtilityText.cpp) ---

    // --- Post text sanitiser (UtilitySanitiser.cpp) ---

    // --- Text files and code pages (UtilityFiles.cpp) ---

    // --- System and window-side functions (UtilitySystem.cpp) ---
};
