#include "LumvioCtrlExport.h"

// Called by the user platform after it loaded this library by name. The controllers
// of this library are started here as they come into being.
extern "C" LUMVIOCTRL_EXPORT int LoadResources()
{
    return 1;
}
