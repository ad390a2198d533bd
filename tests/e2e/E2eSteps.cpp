/*
 * Keeps one feed server and one session for a whole suite of steps that build on each other.
 * CreateSuite comes first, because a suite needs the session's folder to prepare what it serves;
 * StartSuite then brings up the server and the display, and EndSuite drops both. SetUp fails each
 * step if the start did not work, and skips it once Failed has marked the suite broken.
 */
#include "E2eSteps.h"

#include <QFile>
#include <QProcess>

#include <iostream>

QByteArray MakeMp3(const QString& path, int seconds)
{
    // The test source gives buffers of 1024 samples at 44.1 kHz: about 43 a second.
    QProcess gst;
    // For 20 seconds this asks for 860 buffers: 860 * 1024 / 44100 is just under 20 seconds.
    gst.start(QStringLiteral("gst-launch-1.0"),
        { QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
            QStringLiteral("num-buffers=%1").arg(seconds * 43), QStringLiteral("!"),
            QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("lamemp3enc"),
            QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + path });
    gst.waitForFinished(60000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int RequestsFor(const ScriptedHttpServer& server, const char* path)
{
    int count = 0;
    for (const ScriptedHttpServer::Request& request : server.Requests())
        count += request.Path() == path;
    return count;
}

void StepSuite::CreateSuite()
{
    s_pServer = std::make_unique<ScriptedHttpServer>();
    s_pSession = std::make_unique<E2eSession>();
    s_bReady = false;
    s_bBroken = false;
    s_sWhyNotReady.clear();
}

void StepSuite::StartSuite(ScriptedHttpServer::Handler handler, bool prepared)
{
    s_pServer->SetHandler(std::move(handler));
    // The chain stops at the first part that fails, so the display is not started without a
    // listening server.
    s_bReady = prepared && s_pServer->Start() && s_pSession->StartDisplay();
    if (!s_bReady)
        s_sWhyNotReady = QStringLiteral("set-up failed: ") + s_pSession->Error();
}

void StepSuite::EndSuite()
{
    s_pSession.reset();
    s_pServer.reset();
}

void StepSuite::SetUp()
{
    if (!s_bReady)
        GTEST_FAIL() << s_sWhyNotReady.toStdString();
    if (s_bBroken)
        GTEST_SKIP() << "an earlier step failed";
}

void StepSuite::Failed(const QString& shotPrefix, const std::string& details)
{
    s_bBroken = true;
    const QString name
        = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    s_pSession->Screenshot(shotPrefix + name);
    std::cerr << details << "--- program output (end) ---\n"
              << s_pSession->ProgramOutput().right(6000).toStdString() << std::endl;
}
