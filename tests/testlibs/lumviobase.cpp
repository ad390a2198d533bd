// A library named like the base library but in lower case: never loaded.
#include "TestLibLog.h"

static const TestLibProbe probe;

TESTLIB_EXPORT int LoadResources()
{
    TestLibLog("LoadResources");
    return 1;
}
