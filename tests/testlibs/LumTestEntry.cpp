// A controller library with an entry function.
#include "TestLibLog.h"

static const TestLibProbe probe;

TESTLIB_EXPORT int LoadResources()
{
    TestLibLog("LoadResources");
    return 1;
}
