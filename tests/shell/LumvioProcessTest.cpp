/*
 * Starts the built program as separate processes on a temporary data folder and checks how they
 * start, hand over and end. A later start passes its arguments to the running one and exits; the
 * tests use the same channel to send links and the quit message. What a run leaves behind (lock,
 * exit marker, settings and profile files) is then checked on disk. A test waits until a program
 * is running before it sends texts or signals, because earlier there may be nothing to receive
 * them.
 */
#include "ShellTestSupport.h"

#include "../common/ScriptedHttpServer.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "platform/ProfileStore.h"
#include "platform/SingleInstance.h"
#include "shell/ShellConstants.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The built program on a data folder of its own; a later start must hand over and end
// within this time.
constexpr int HandOverMs = 2000;
// A start of the sanitised program, with its libraries, may take this long.
constexpr int StartMs = 60000;

// The folder and the server belong to one test. The processes are local to the test bodies, so
// they are destroyed before the folder is removed.
class LumvioProcessTest : public ::testing::Test {
protected:
    QString Home() const { return m_home.path(); }
    // Present while the program runs and removed by an orderly end, so a marker found after the
    // exit tells of a run that was cut off.
    QString Marker() const { return Home() + u'/' + QLatin1String(EXIT_MARK_FILE); }
    bool Send(const QStringList& texts)
    {
        // Speaks to the running program directly, without starting a second one; the result tells
        // whether the texts were handed over in time.
        return SingleInstance::SendToRunningInstance(Home(), texts, HandOverMs);
    }
    // The feed requests the test server saw for the path.
    int FetchesOf(const QByteArray& path) const
    {
        int count = 0;
        for (const ScriptedHttpServer::Request& request : m_server.Requests())
            count += request.Path() == path ? 1 : 0;
        return count;
    }
    void ServeFeed()
    {
        // The same small feed is given for any path, and the handler is set before the server
        // starts so that the first request already finds it.
        m_server.SetHandler([](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response(200);
            response.m_aBody = "<rss version=\"2.0\"><channel><title>T</title></channel></rss>";
            return response;
        });
        ASSERT_TRUE(m_server.Start());
    }

    QTemporaryDir m_home;
    ScriptedHttpServer m_server;
};

TEST_F(LumvioProcessTest, LaterStartHandsOverItsLinkAndEnds_QuitClosesEvenWhenCloseMinimises)
{
    ServeFeed();
    // Written before the start, as the program reads its settings then. MinimizeAtClose is on to
    // show that the quit message really ends the program and does not just minimise it.
    WriteSettingsFile(Home(), { { Setting::AutoSubscribe, 1 }, { Setting::MinimizeAtClose, 1 } });
    LumvioProcess first(Home());
    first.Start();
    ASSERT_TRUE(first.WaitUntilRunning(StartMs)) << first.Output().toStdString();

    LumvioProcess second(Home());
    QElapsedTimer timer;
    timer.start();
    second.Start({ m_server.Url("/f.xml").replace("http://", "pcast://") });
    ASSERT_TRUE(second.WaitForExit(StartMs)) << second.Output().toStdString();
    EXPECT_EQ(second.ExitCode(), 0);
    // The running program subscribes to the link it was handed and fetches the feed.
    EXPECT_TRUE(WaitFor([this] { return FetchesOf("/f.xml") > 0; }, 30000));

    // A text in another case is a link like any other: the program goes on.
    ASSERT_TRUE(Send({ "quitlumvio", m_server.Url("/g.xml").replace("http://", "pcast://") }));
    EXPECT_TRUE(WaitFor([this] { return FetchesOf("/g.xml") > 0; }, 30000));
    EXPECT_TRUE(first.IsRunning());

    ASSERT_TRUE(Send({ QLatin1String(QUIT_MESSAGE) }));
    ASSERT_TRUE(first.WaitForExit(StartMs)) << first.Output().toStdString();
    EXPECT_EQ(first.ExitCode(), 0) << first.Output().toStdString();
    EXPECT_FALSE(QFile::exists(Marker()));
}

TEST_F(LumvioProcessTest, TwoStartsAtOnce_OneRunsAndTheOtherHandsOver)
{
    LumvioProcess a(Home());
    LumvioProcess b(Home());
    a.Start();
    b.Start();
    // Either process may win the lock, so the test waits for one to end and only then decides
    // which is which.
    ASSERT_TRUE(WaitFor([&] { return !a.IsRunning() || !b.IsRunning(); }, StartMs));
    LumvioProcess& ended = a.IsRunning() ? b : a;
    LumvioProcess& running = a.IsRunning() ? a : b;
    EXPECT_EQ(ended.ExitCode(), 0) << ended.Output().toStdString();
    ASSERT_TRUE(running.WaitUntilRunning(StartMs));
    ASSERT_TRUE(Send({ QLatin1String(QUIT_MESSAGE) }));
    ASSERT_TRUE(running.WaitForExit(StartMs));
    EXPECT_EQ(running.ExitCode(), 0) << running.Output().toStdString();
}

TEST_F(LumvioProcessTest, KilledRunLeavesLockAndMarker_NextStartTakesOverWithoutReportNoHost)
{
    {
        LumvioProcess killed(Home());
        killed.Start();
        ASSERT_TRUE(killed.WaitUntilRunning(StartMs));
        ::kill(pid_t(killed.Process().processId()), SIGKILL);
        ASSERT_TRUE(killed.WaitForExit(10000));
    }
    ASSERT_TRUE(QFile::exists(Marker()));
    ASSERT_TRUE(QFile::exists(SingleInstance::LockFilePath(Home())));

    LumvioProcess next(Home());
    next.Start();
    // No report is offered without a service to send it to: the program runs on.
    ASSERT_TRUE(next.WaitUntilRunning(StartMs)) << next.Output().toStdString();
    // The marker is written anew; it holds the byte-order mark alone.
    EXPECT_TRUE(WaitFor([this] {
        QFile marker(Marker());
        return marker.open(QIODevice::ReadOnly) && marker.readAll() == "\xEF\xBB\xBF";
    }));
    ::kill(pid_t(next.Process().processId()), SIGTERM);
    ASSERT_TRUE(next.WaitForExit(StartMs));
    EXPECT_EQ(next.ExitCode(), 0) << next.Output().toStdString();
    EXPECT_FALSE(QFile::exists(Marker()));
}

TEST_F(LumvioProcessTest, TerminationSavesSettingsChangedSinceTheStart)
{
    WriteSettingsFile(Home(), {});
    LumvioProcess first(Home());
    first.Start();
    ASSERT_TRUE(first.WaitUntilRunning(StartMs));
    // The running program writes its settings file again when it ends.
    QFile::remove(Home() + QStringLiteral("/Preferences.map"));
    ::kill(pid_t(first.Process().processId()), SIGTERM);
    ASSERT_TRUE(first.WaitForExit(StartMs));
    EXPECT_EQ(first.ExitCode(), 0) << first.Output().toStdString();
    EXPECT_TRUE(QFile::exists(Home() + QStringLiteral("/Preferences.map")));
    EXPECT_FALSE(QFile::exists(Marker()));
}

// A text left empty is not in the settings file; the program reads it empty at its next
// start, and so writes it back empty (not as its default) when it ends.
TEST_F(LumvioProcessTest, EmptyTextWithADefault_StaysEmptyOverARestart)
{
    // The path is global to the test process, so it is kept here and put back once the settings
    // file is written.
    const QString oldPath = GlobalResourceCtrl::GetGlobalLumPath();
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(Home());
    {
        Preferences settings(QLatin1String(LUMVIO_USER), QString(), RELATION_SETTINGS);
        settings.SetDefaultPreferencesValues();
        // The default must be a real text; if it were empty, the test could not tell a kept empty
        // value from a restored default.
        ASSERT_FALSE(settings.GetFieldString(Setting::FreeSpaceCheckHardDrive, 0).isEmpty());
        settings.SetValueStr(Setting::FreeSpaceCheckHardDrive, QString(), 1);
        settings.SaveFocusable();
    }
    GlobalResourceCtrl::SetGlobalLumPath(oldPath);
    // The second run reads what the first one wrote, so an empty text replaced by its default on
    // the way would show up here.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "restart");
        LumvioProcess program(Home());
        program.Start();
        ASSERT_TRUE(program.WaitUntilRunning(StartMs)) << program.Output().toStdString();
        // What it ends with is what it holds: it writes the whole file again.
        QFile::remove(Home() + QStringLiteral("/Preferences.map"));
        ASSERT_TRUE(Send({ QLatin1String(QUIT_MESSAGE) }));
        ASSERT_TRUE(program.WaitForExit(StartMs)) << program.Output().toStdString();
        EXPECT_EQ(program.ExitCode(), 0) << program.Output().toStdString();
        // Gets no default values before the read, so what it holds afterwards comes from the file.
        Preferences written(QLatin1String(LUMVIO_USER), QString(), RELATION_SETTINGS);
        ASSERT_EQ(
            Preferences::ReadPreferencesFile(Home() + QStringLiteral("/Preferences.map"), &written),
            1);
        EXPECT_EQ(written.GetFieldString(Setting::FreeSpaceCheckHardDrive, 0), QString());
        // Shows that the other settings were written as well, and that the empty text is not just
        // the sign of an empty file.
        EXPECT_EQ(written.GetFieldInt(Setting::ProxyPort), 8080);
    }
}

TEST_F(LumvioProcessTest, FullUninstall_OnlyWhenNothingRuns_ExtraSectionKeepsProfile)
{
    LumvioProcess first(Home());
    first.Start();
    ASSERT_TRUE(first.WaitUntilRunning(StartMs));
    // A full uninstall while the program runs only hands over.
    LumvioProcess whileRunning(Home());
    // The running program holds the folder, so this start exits with 0 and must leave the settings
    // and the user folder in place.
    whileRunning.Start({ QStringLiteral("--fulluninstall") });
    ASSERT_TRUE(whileRunning.WaitForExit(StartMs));
    EXPECT_EQ(whileRunning.ExitCode(), 0);
    EXPECT_TRUE(QFile::exists(Home() + QStringLiteral("/Preferences.map")));
    EXPECT_TRUE(QDir(Home() + QStringLiteral("/LumvioUser")).exists());
    ASSERT_TRUE(Send({ QLatin1String(QUIT_MESSAGE) }));
    ASSERT_TRUE(first.WaitForExit(StartMs));

    const QString profile = Home() + QStringLiteral("/Lumvio.ini");
    const QByteArray oldHome = qgetenv("LUMVIO_HOME");
    // ProfileStore runs here in the test process and finds its file through this variable, so it
    // has to point to the test's folder before the calls below.
    qputenv("LUMVIO_HOME", Home().toUtf8());
    // Left by the first run. Without it the later check that the section is gone would prove
    // nothing.
    ASSERT_TRUE(ProfileStore::HasSection(QLatin1String(ProfileStore::WindowPositionsSection)));
    ProfileStore::WriteProfileInt(QStringLiteral("User-LumvioUser\\KeyboardShortcuts"), "100", 5);
    ProfileStore::WriteProfileInt(QStringLiteral("User-LumvioUser"), "UserLogin", 1);
    // A section the uninstall does not own; as long as it is there, the profile file must be kept.
    ProfileStore::WriteProfileInt(QStringLiteral("Other"), "Kept", 1);
    LumvioProcess uninstall(Home());
    // The switch is recognised in any of the three spellings used in this test: upper or lower
    // case, with one dash or two.
    uninstall.Start({ QStringLiteral("--FullUninstall") });
    ASSERT_TRUE(uninstall.WaitForExit(StartMs));
    EXPECT_EQ(uninstall.ExitCode(), 0) << uninstall.Output().toStdString();
    EXPECT_FALSE(QFile::exists(Home() + QStringLiteral("/Preferences.map")));
    EXPECT_FALSE(QFile::exists(Home() + QStringLiteral("/Preferences.LastValidState.map")));
    EXPECT_FALSE(QDir(Home() + QStringLiteral("/LumvioUser")).exists());
    ASSERT_TRUE(QFile::exists(profile));
    for (const char* section :
        { "WindowPositions", "User-LumvioUser", "User-LumvioUser\\KeyboardShortcuts" })
        EXPECT_FALSE(ProfileStore::HasSection(QLatin1String(section))) << section;
    EXPECT_TRUE(ProfileStore::HasSection(QStringLiteral("Other")));

    // Without another section the profile file goes too.
    ProfileStore::DeleteSection(QStringLiteral("Other"));
    qputenv("LUMVIO_HOME", oldHome);
    LumvioProcess again(Home());
    again.Start({ QStringLiteral("-fulluninstall") });
    ASSERT_TRUE(again.WaitForExit(StartMs));
    EXPECT_FALSE(QFile::exists(profile));
}

TEST_F(LumvioProcessTest, PathNamedLikeSwitchDeletesNothing)
{
    WriteSettingsFile(Home(), {});
    LumvioProcess first(Home());
    // With a slash in front the text is a path and not the switch, so the program starts normally
    // and keeps its settings.
    first.Start({ QStringLiteral("/fulluninstall") });
    ASSERT_TRUE(first.WaitUntilRunning(StartMs));
    EXPECT_TRUE(QFile::exists(Home() + QStringLiteral("/Preferences.map")));
    ASSERT_TRUE(Send({ QLatin1String(QUIT_MESSAGE) }));
    ASSERT_TRUE(first.WaitForExit(StartMs));
    EXPECT_EQ(first.ExitCode(), 0);
}

} // namespace
