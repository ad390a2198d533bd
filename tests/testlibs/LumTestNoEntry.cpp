// A library without an entry function: loaded, then unloaded again.
#include "TestLibLog.h"

static const TestLibProbe probe;

TESTLIB_EXPORT int SomethingElse()
{
    return 0;
}
