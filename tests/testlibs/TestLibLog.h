#pragma once

// Test libraries write what happens to them into $LUMVIO_HOME/testlibs.log, one line
// per event ("<file name> <event>"), so a test sees loads, calls and unloads.
#include <cstdio>
#include <cstdlib>
#include <string>

inline void TestLibLog(const char* event)
{
    const char* home = std::getenv("LUMVIO_HOME");
    if (!home)
        return;
    const std::string path = std::string(home) + "/testlibs.log";
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%s %s\n", TESTLIB_NAME, event);
        std::fclose(file);
    }
}

struct TestLibProbe {
    TestLibProbe() { TestLibLog("load"); }
    ~TestLibProbe() { TestLibLog("unload"); }
};

#define TESTLIB_EXPORT extern "C" __attribute__((visibility("default")))
