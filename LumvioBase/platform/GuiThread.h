#pragma once

#include "LumvioBaseExport.h"

#include <functional>

// True on the thread that runs the windows (or when no application object exists).
LUMVIOBASE_EXPORT bool IsGuiThread();

// Runs the function on the GUI thread and waits for it to return; on the GUI thread
// itself (or without an application object) it runs at once.
LUMVIOBASE_EXPORT void RunOnGuiThreadAndWait(const std::function<void()>& work);

// Runs the function on the GUI thread without waiting for it: at once on the GUI thread
// itself (or without an application object), else once that thread's loop takes it.
LUMVIOBASE_EXPORT void RunOnGuiThread(std::function<void()> work);
