/*
 * Keeps the one shutdown test in an atomic pointer, so threads can install and ask it
 * concurrently.
 */
#include "feeds/ReaderShutdown.h"

#include <atomic>

namespace {
std::atomic<ReaderShutdownTest> g_shutdownTest { nullptr };
}

void SetReaderShutdownTest(ReaderShutdownTest test)
{
    g_shutdownTest.store(test);
}

bool IsReaderShutdown()
{
    const ReaderShutdownTest test = g_shutdownTest.load();
    return test && test();
}
