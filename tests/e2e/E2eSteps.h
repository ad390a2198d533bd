#pragma once

#include "E2eSession.h"
#include "common/ScriptedHttpServer.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A short tone as MP3, made by GStreamer's LAME element at the path; empty when that
// failed.
QByteArray MakeMp3(const QString& path, int seconds);

// How often the server was asked for the path.
int RequestsFor(const ScriptedHttpServer& server, const char* path);

// A suite whose steps build on each other on one display, one data folder and one feed
// server: a step after a failed one is skipped. The suites of the binary run one after
// another, so the one running owns this state; each suite's set-up starts it afresh.
class StepSuite : public ::testing::Test {
protected:
    // Makes the session and the server; the suite then prepares what it serves.
    static void CreateSuite();
    // Starts the server with the handler, then the display, when the suite's own
    // preparation went well.
    static void StartSuite(ScriptedHttpServer::Handler handler, bool prepared);
    static void EndSuite();

    void SetUp() override;
    // For the suite's TearDown after a failure: the later steps are skipped, and what the
    // screen, the suite's details and the program's output showed is kept.
    static void Failed(const QString& shotPrefix, const std::string& details);

    static E2eSession& Session() { return *s_pSession; }
    static ScriptedHttpServer& Server() { return *s_pServer; }

private:
    static inline std::unique_ptr<ScriptedHttpServer> s_pServer;
    static inline std::unique_ptr<E2eSession> s_pSession;
    static inline bool s_bReady = false;
    static inline bool s_bBroken = false;
    static inline QString s_sWhyNotReady;
};
