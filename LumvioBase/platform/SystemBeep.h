#pragma once

#include "LumvioBaseExport.h"

#include <functional>

// The default message beep that tells the user an action did nothing.
namespace SystemBeep {
LUMVIOBASE_EXPORT void MessageBeep();
// Replaces the beep (tests count it); an empty function restores the desktop's beep.
LUMVIOBASE_EXPORT void SetBeepHandler(std::function<void()> handler);
}
