#pragma once

#include "common/ScriptedHttpServer.h"

#include <gtest/gtest.h>

// A controller fixture (Base: the controller tests' fixture or one made from it) with the
// real download engine fetching from a scripted server on 127.0.0.1. The test starts the
// controller itself once the server answers, and the engine stops before the controller.
template <class Base> class ServedControllerTest : public Base {
protected:
    // The server answers with the handler, and the download engine runs.
    void StartServing(ScriptedHttpServer::Handler handler)
    {
        m_server.SetHandler(std::move(handler));
        ASSERT_TRUE(m_server.Start());
        this->StartDownloadEngine();
    }
    // Running downloads end and their completions are handled, then the server stops.
    void StopServing()
    {
        this->StopDownloadEngine();
        m_server.Stop();
    }

    ScriptedHttpServer m_server;
};
