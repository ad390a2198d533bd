/*
 * Takes the program's user platform through start, log-off and deletion with real files in a
 * temporary folder. LUMVIO_HOME points there before the registry and the platform are created, and
 * TearDown undoes the steps in reverse order. One test starts the platform, registers the dialog
 * launcher and checks what log-off saves and withdraws. The other deletes a user's data on a
 * platform that was never started and checks which files and profile sections remain.
 */
#include "ShellTestSupport.h"

#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "platform/ProfileStore.h"
#include "shell/CAppUserResourcesCtrl.h"
#include "shell/DialogLauncherCtrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program's user platform on a data folder of its own.
class AppUserPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sOldHome = qgetenv("LUMVIO_HOME");
        qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        m_pPlatform = new CAppUserResourcesCtrl;
    }
    void TearDown() override
    {
        if (m_pPlatform) {
            // The deletion test never starts the platform, so there may be no user to log off.
            if (LumUserResourcesCtrl::IsUserPlatformStarted())
                m_pPlatform->LogoffActiveUser();
            m_pPlatform->CloseResourceCtrl();
        }
        if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
            registry->ClearDBRegisteries();
            delete registry;
        }
        qputenv("LUMVIO_HOME", m_sOldHome);
    }
    QString Path(const char* name) const { return m_dir.path() + u'/' + QLatin1String(name); }

    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    CAppUserResourcesCtrl* m_pPlatform = nullptr;
};

TEST_F(AppUserPlatformTest, StartRecordsProgramPath_LogoffSavesFirst_LauncherIsController9)
{
    ASSERT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    // Only the end of the path is compared, since the folder before it depends on where the
    // program runs.
    EXPECT_TRUE(ProfileStore::GetProfileString(QLatin1String(PROFILE_APP_SECTION), "InstallPath")
                    .endsWith("/lumvio"));
    EXPECT_TRUE(QDir(Path("LumvioUser/Indeces")).exists());

    DialogLauncherCtrl* launcher = DialogLauncherCtrl::Register();
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_DIALOGS), launcher);
    // A second registration gives null, not the existing launcher, which has to be fetched through
    // GetResourceController.
    EXPECT_EQ(DialogLauncherCtrl::Register(), nullptr);

    // A change nobody saved yet is in the file once the user is logged off.
    Preferences::SetCurrentPreferencesIntValue(Setting::LastUsedMode, 2);
    // With the file removed after the change, whatever is read back below must have been written
    // later, by the log-off.
    QFile::remove(Path("Preferences.map"));
    EXPECT_EQ(m_pPlatform->LogoffActiveUser(), 1);
    // The launcher's registration ends with the user's session.
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_DIALOGS), nullptr);
    // A separate object is filled from the file, so the value still held in memory cannot pass for
    // a saved one.
    Preferences reread(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    ASSERT_TRUE(Preferences::ReadPreferencesFile(Path("Preferences.map"), &reread));
    int lastUsed = -1;
    reread.GetValueInt(Setting::LastUsedMode, &lastUsed);
    EXPECT_EQ(lastUsed, 2);
}

TEST_F(AppUserPlatformTest, DeleteDropsUserDataAndSections_KeepsProfileWithAnotherSection)
{
    // As a full uninstall does: the platform is built but not started.
    ASSERT_TRUE(QDir().mkpath(Path("LumvioUser/Indeces")));
    QFile mirror(Path("Preferences.LastValidState.map"));
    ASSERT_TRUE(mirror.open(QIODevice::WriteOnly));
    mirror.close();
    ProfileStore::WriteProfileInt(QStringLiteral("User-LumvioUser\\DBIDMap"), "1", 1);
    ProfileStore::WriteProfileInt(QStringLiteral("User-LumvioUser"), "UserLogin", 1);
    ProfileStore::WriteProfileInt(
        QLatin1String(ProfileStore::WindowPositionsSection), "FullMode", 1);
    // This section does not belong to the user. It gives the profile file a reason to survive the
    // first deletion.
    ProfileStore::WriteProfileInt(QStringLiteral("Unrelated"), "Kept", 1);

    EXPECT_EQ(m_pPlatform->DeleteUserPlatform(QStringLiteral("LumvioUser")), 1);
    EXPECT_FALSE(QFile::exists(Path("Preferences.map")));
    EXPECT_FALSE(QFile::exists(Path("Preferences.LastValidState.map")));
    EXPECT_FALSE(QDir(Path("LumvioUser")).exists());
    // The names come from the class itself, so a section added to its list is checked here without
    // changing the test.
    for (const QString& section : CAppUserResourcesCtrl::UserProfileSections("LumvioUser"))
        EXPECT_FALSE(ProfileStore::HasSection(section)) << section.toStdString();
    EXPECT_TRUE(QFile::exists(ProfileStore::FilePath()));

    // Once the unrelated section is gone, the second deletion must remove the profile file as
    // well. It runs with the user's files already deleted, and only its effect on the profile is
    // checked.
    ProfileStore::DeleteSection(QStringLiteral("Unrelated"));
    m_pPlatform->DeleteUserPlatform(QStringLiteral("LumvioUser"));
    EXPECT_FALSE(QFile::exists(ProfileStore::FilePath()));
}

} // namespace
