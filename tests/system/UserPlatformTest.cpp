/*
 * These tests take the user platform through its life: construction, which picks a settings file,
 * then start, log-off and deletion. Settings files are put into the test's data folder before the
 * platform is constructed, and the port it reports tells which file it used. The log-off tests
 * register controllers that end late or not at all and check what the log-off waits for and what
 * it reports as stuck. The fixture logs off and closes a platform that a test leaves open; a test
 * that closes it itself must set the pointer to null.
 */
#include "SystemTestSupport.h"

#include "database/RelationIds.h"
#include "framework/ActivityCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/LumUserResourcesCtrl.h"
#include "framework/LumlpRC.h"
#include "framework/PeriodicUpdateManager.h"
#include "framework/Preferences.h"
#include "platform/ControllerThread.h"
#include "platform/WinMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

const QString MainFile = QStringLiteral("Preferences.map");
const QString MirrorFile = QStringLiteral("Preferences.LastValidState.map");
// The two ports differ so that a single setting tells a file that was read from defaults that were
// filled in.
constexpr int MarkedProxyPort = 4242;
constexpr int DefaultProxyPort = 8080;

class UserPlatformTest : public SystemTest {
protected:
    void TearDown() override
    {
        // The platform is closed before the base class deletes the registry, and logged off only
        // if it is started, since many tests construct it without starting it.
        if (m_pPlatform) {
            if (LumUserResourcesCtrl::IsUserPlatformStarted())
                m_pPlatform->LogoffActiveUser();
            m_pPlatform->CloseResourceCtrl();
        }
        m_pPlatform = nullptr;
        SystemTest::TearDown();
    }

    QString PathOf(const QString& name) const { return DataFolder() + u'/' + name; }

    // A settings file that parses, with a setting that tells it apart from the defaults.
    QByteArray ValidSettingsText()
    {
        // The text comes from Preferences itself, so it is in whatever form the program writes,
        // and the tests need no format of their own.
        Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        settings.SetDefaultPreferencesValues();
        settings.SetValueInt(Setting::ProxyPort, MarkedProxyPort, 1);
        EXPECT_EQ(settings.SavePreferences(), 1);
        QFile file(PathOf(MainFile));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        file.close();
        // The helper leaves no main file behind, so each case decides for itself which files
        // exist.
        QFile::remove(PathOf(MainFile));
        return text;
    }

    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(PathOf(name));
        // Truncating makes an empty array leave a file of zero bytes, which is a different case
        // from no file at all.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray Read(const QString& name)
    {
        QFile file(PathOf(name));
        // A missing file reads as empty, the same as an empty one; tests that care check that it
        // exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Not part of SetUp, because the settings are chosen during construction and the files have to
    // be there first.
    void Construct()
    {
        m_pPlatform
            = new LumUserResourcesCtrl(RELATION_SETTINGS, QStringLiteral("LumvioUser"), QString());
    }

    QStringList LibraryLog()
    {
        // The log holds one event per line, such as "libLumTestEntry.so load". Without a log the
        // list is empty.
        const QString text = QString::fromUtf8(Read(QStringLiteral("testlibs.log")));
        return text.split(u'\n', Qt::SkipEmptyParts);
    }

    LumUserResourcesCtrl* m_pPlatform = nullptr;
};

TEST_F(UserPlatformTest, NoSettingsFile_WritesDefaultsAndStartCreatesUserFolders)
{
    Construct();
    // Checked before the start: the defaults and their file come from construction alone.
    EXPECT_EQ(m_pPlatform->GetSettings()->GetFieldInt(Setting::ProxyPort), DefaultProxyPort);
    EXPECT_TRUE(QFile::exists(PathOf(MainFile)));

    // Named before the start, which creates the folder below the user's own.
    m_pPlatform->AddUserFolder(QStringLiteral("Indeces"));
    EXPECT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    EXPECT_EQ(LumUserResourcesCtrl::IsUserPlatformStarted(), 1);
    EXPECT_TRUE(QFileInfo(PathOf("LumvioUser")).isDir());
    EXPECT_TRUE(QFileInfo(PathOf("LumvioUser/Indeces")).isDir());
    EXPECT_EQ(Preferences::GetCurrentUserRunningPath(), PathOf("LumvioUser"));
    EXPECT_NE(GlobalResourceCtrl::GetResourceController(RCID_SCHEDULER), nullptr);
    EXPECT_NE(GlobalResourceCtrl::GetResourceController(RCID_ACTIVITIES), nullptr);
    // The base library's entry started the help controller.
    EXPECT_NE(GlobalResourceCtrl::GetResourceController(RCID_HELP), nullptr);
    EXPECT_TRUE(QFile::exists(PathOf("Help/HelpSections.kdb")));
}

// One starting state of the two files and the result expected from it. The flags for empty and
// damaged matter only when there is a main file, and empty wins over damaged.
struct SettingsCase {
    const char* name;
    bool main;
    bool mainEmpty;
    bool mainDamaged;
    bool mirror;
    int expectedPort;
    // After the start: both files hold the same settings.
    bool mirrored;
};

class SettingsFileTest : public UserPlatformTest,
                         public ::testing::WithParamInterface<SettingsCase> { };

TEST_P(SettingsFileTest, SettingsFileChoice)
{
    const SettingsCase& c = GetParam();
    // Fetched before anything is written, because making this text writes and then removes the
    // main file.
    const QByteArray valid = ValidSettingsText();
    // Damaged means the first half of a valid text: of 1000 bytes, the first 500 are written.
    if (c.main)
        Write(MainFile,
            c.mainEmpty         ? QByteArray()
                : c.mainDamaged ? valid.left(valid.size() / 2)
                                : valid);
    if (c.mirror)
        Write(MirrorFile, valid);
    Construct();
    EXPECT_EQ(m_pPlatform->GetSettings()->GetFieldInt(Setting::ProxyPort), c.expectedPort);
    EXPECT_TRUE(QFile::exists(PathOf(MainFile)));
    // With a damaged main file and no mirror the defaults take over, so the files cannot equal the
    // marked text and are not compared.
    if (c.mirrored) {
        EXPECT_EQ(Read(MainFile), valid);
        EXPECT_EQ(Read(MirrorFile), valid);
    }
}

// Only a damaged main file without a mirror falls back to port 8080. In the other rows one valid
// copy is enough to give 4242 and to leave both files with the same bytes.
INSTANTIATE_TEST_SUITE_P(UserPlatform, SettingsFileTest,
    ::testing::Values(
        SettingsCase { "OnlyMirror", false, false, false, true, MarkedProxyPort, true },
        SettingsCase { "MainEmptyMirrorValid", true, true, false, true, MarkedProxyPort, true },
        SettingsCase { "MainDamagedNoMirror", true, false, true, false, DefaultProxyPort, false },
        SettingsCase { "MainDamagedMirrorValid", true, false, true, true, MarkedProxyPort, true },
        SettingsCase { "ValidMainIsMirrored", true, false, false, false, MarkedProxyPort, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserPlatformTest, Libraries_EntryCalled_WithoutEntryUnloaded_OtherCaseNeverLoaded)
{
    Construct();
    m_pPlatform->AddDLLValidFileName(QStringLiteral("libLumTestEntry.so"));
    m_pPlatform->AddDLLValidFileName(QStringLiteral("libLumTestNoEntry.so"));
    // Spelled in lower case, while the library logs itself as libLumTestCase.so; the loop below
    // checks that no line of that library appears.
    m_pPlatform->AddDLLValidFileName(QStringLiteral("liblumtestcase.so"));
    EXPECT_EQ(m_pPlatform->StartUserPlatform(0), 1);

    const QStringList log = LibraryLog();
    EXPECT_TRUE(log.contains("libLumTestEntry.so load"));
    EXPECT_TRUE(log.contains("libLumTestEntry.so LoadResources"));
    EXPECT_FALSE(log.contains("libLumTestEntry.so unload"));
    // The unload has to be the line right after the load: with the load at 2, the unload must be
    // at 3. If neither line is there, 0 is compared with -1 and the check fails.
    EXPECT_EQ(
        log.indexOf("libLumTestNoEntry.so load") + 1, log.indexOf("libLumTestNoEntry.so unload"));
    for (const QString& line : log) {
        EXPECT_FALSE(line.startsWith("libLumTestCase.so")) << qPrintable(line);
        EXPECT_FALSE(line.startsWith("liblumviobase.so")) << qPrintable(line);
    }
}

TEST_F(UserPlatformTest, Logoff_LeavesNoControllerAndEndsTheScheduler)
{
    Construct();
    EXPECT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    // Fetched before the log-off, after which there is no current scheduler to ask.
    QPointer<QThread> schedulerThread = PeriodicUpdateManager::GetCurrentScheduler()->GetQThread();
    EXPECT_EQ(m_pPlatform->LogoffActiveUser(), 1);
    EXPECT_EQ(GlobalResourceCtrl::IsAllResourcesClosed(), 1);
    EXPECT_TRUE(m_pPlatform->GetStuckAtLogoff().isEmpty());
    EXPECT_EQ(GlobalResourceCtrl::AreDBsCleared(), 1);
    EXPECT_EQ(PeriodicUpdateManager::GetCurrentScheduler(), nullptr);
    EXPECT_EQ(LumlpRC::GetHelpCtrl(), nullptr);
    EXPECT_EQ(Preferences::GetCurrentPreferences(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return schedulerThread.isNull(); }));
    // Closed here, so the pointer is cleared to keep TearDown from closing it again.
    m_pPlatform->CloseResourceCtrl();
    m_pPlatform = nullptr;
}

// A controller with a thread of its own, freed (here: marked) on the application thread
// once its thread announces its end, as the program's controllers are.
class ThreadedController : public ResourceController, public ControllerThread {
public:
    ThreadedController()
    {
        SetResourceControllerID(-1);
        SetResourceControllerType(RCTYPE_FIXED);
        SetThreadResource(this);
    }
    ~ThreadedController() override
    {
        // Ends the thread even when the controller was never closed. The wait keeps the thread
        // from running on in an object that is being destroyed.
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
    }
    void CloseResourceCtrl() override
    {
        // Closing only posts the quit message and does not wait, so it returns while the thread
        // may still be running. That is the gap the log-off has to bridge.
        ResourceController::CloseResourceCtrl();
        PostThreadMessage(WM_QUIT);
    }

protected:
    void OnThreadMessage(unsigned, WPARAM, LPARAM, std::unique_ptr<MessageRecord>) override { }
};

TEST_F(UserPlatformTest, Logoff_WaitsForAControllerThreadsAnnouncedEnd_ItsControllerIsFreed)
{
    Construct();
    EXPECT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    ThreadedController controller;
    ASSERT_TRUE(controller.StartThread());
    QThread* thread = controller.GetQThread();
    // Work done by the ending thread before its announcement reaches this thread: the
    // thread already says it no longer runs.
    QObject::connect(
        thread, &QThread::finished, thread, [] { QThread::msleep(300); }, Qt::DirectConnection);
    bool freed = false;
    // Queued to the application object, so the flag is set only when this thread serves its events
    // after the delay. It is true after the log-off only if the log-off did so.
    QObject::connect(
        thread, &QThread::finished, QCoreApplication::instance(), [&freed] { freed = true; },
        Qt::QueuedConnection);
    ASSERT_NE(GlobalResourceCtrl::RegisterResourceCtrl(&controller), 0);
    EXPECT_EQ(m_pPlatform->LogoffActiveUser(), 1);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(m_pPlatform->GetStuckAtLogoff().isEmpty());
    // The controller lives on the stack, so the registry must drop its pointer before this scope
    // ends.
    GlobalResourceCtrl::DeRegisterResourceCtrl(&controller);
}

TEST_F(UserPlatformTest, Logoff_ReturnsAfterItsBoundWhenAControllerNeverLeaves)
{
    Construct();
    EXPECT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    // A post store is not closed by the registry and never deregisters here.
    CountingController stubborn(-1);
    stubborn.SetResourceControllerType(RCTYPE_POST_STORE);
    ASSERT_NE(GlobalResourceCtrl::RegisterResourceCtrl(&stubborn), 0);
    // Read after registering, as the report of stuck controllers is compared with the ID held by
    // then.
    const int id = stubborn.GetResourceControllerID();
    // Shortened to 300 ms for this log-off only. The setting is static, so it is put back straight
    // afterwards, before any check.
    LumUserResourcesCtrl::SetStuckWait(300);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(m_pPlatform->LogoffActiveUser(), 1);
    LumUserResourcesCtrl::SetStuckWait(LOGOFF_STUCK_MS);
    // A loose limit: it shows that the log-off returns, not how exactly it keeps its time.
    EXPECT_LT(elapsed.elapsed(), 30000);
    EXPECT_EQ(GlobalResourceCtrl::IsAllResourcesClosed(), 0);
    // The log-off names what it left behind, and keeps the stores it may still use.
    EXPECT_EQ(m_pPlatform->GetStuckAtLogoff(),
        QStringList { QStringLiteral("%1 (type %2)").arg(id).arg(RCTYPE_POST_STORE) });
    EXPECT_EQ(GlobalResourceCtrl::AreDBsCleared(), 0);
    // Needed before the stores are cleared, and before the controller on the stack is destroyed.
    GlobalResourceCtrl::DeRegisterResourceCtrl(&stubborn);
    // Once it has gone, its stores may go too.
    GlobalResourceCtrl::GetGlobalResourceCtrl()->ClearDBRegisteries();
    m_pPlatform->CloseResourceCtrl();
    m_pPlatform = nullptr;
}

TEST_F(UserPlatformTest, DeleteUserPlatform_RemovesSettingsAndUserFolder)
{
    Construct();
    EXPECT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    m_pPlatform->LogoffActiveUser();
    EXPECT_NE(m_pPlatform->DeleteUserPlatform(QStringLiteral("LumvioUser")), 0);
    EXPECT_FALSE(QFile::exists(PathOf(MainFile)));
    EXPECT_FALSE(QFile::exists(PathOf(MirrorFile)));
    EXPECT_FALSE(QFileInfo::exists(PathOf("LumvioUser")));
    // A name that leads out of the data folder is answered with 0, nothing deleted.
    EXPECT_EQ(m_pPlatform->DeleteUserPlatform(QStringLiteral("../outside")), 0);
}

} // namespace
