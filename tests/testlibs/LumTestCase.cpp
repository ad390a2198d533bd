// A library registered under its name in other letter case: never loaded.
#include "TestLibLog.h"

static const TestLibProbe probe;

TESTLIB_EXPORT int LoadResources()
{
    TestLibLog("LoadResources");
    return 1;
}
