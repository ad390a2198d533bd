#include "ShellTestSupport.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "dialogs/CInitializePreferencesDlg.h"
#include "framework/FrameworkConstants.h"
#include "framework/Preferences.h"
#include "platform/ControlId.h"
#include "platform/MessageBox.h"
#include "utilities/CWinStartup.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Dlg = CInitializePreferencesDlg;

class InitializePreferencesDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sBase = m_settings.Folder() + QStringLiteral("/base");
        // Only named, not created: the tests look at the command that asks for the move, not at
        // the folder.
        m_sNewBase = m_settings.Folder() + QStringLiteral("/new base");
        QDir().mkpath(m_sBase);
        m_settings.SetString(Setting::DownloadBase, m_sBase);
        m_pSubscriptions = CommandTaker::Register(
            RCID_SUBSCRIPTIONS, { CMD_SUBS_MOVE_BASE_FOLDER, CMD_SUBS_DISABLE_IPOD });
    }

    template <class T> T* Control(Dlg& dialog, int id)
    {
        // The cast is unchecked, so T must be the real class of the control with this id.
        return static_cast<T*>(ControlId::FindControl(&dialog, id));
    }
    int BoolOf(int setting) { return Preferences::GetCurrentPreferencesBoolValue(setting); }
    QList<int> Commands() const
    {
        // Lists the commands in the order taken since SetUp. They add up over several dialogs in
        // one test.
        QList<int> codes;
        for (const PANELVIEWMESSAGE& command : m_pSubscriptions->Taken())
            codes.append(command.m_nCommand);
        return codes;
    }
    // Ticks "minimise into the tray", sets the folder and presses OK.
    void ChangeAndPressOK(Dlg& dialog, const QString& folder)
    {
        // This box serves as a probe: whether its setting becomes 1 tells if OK stored the boxes,
        // whatever happened to the folder.
        Control<QCheckBox>(dialog, Dlg::IDC_MINIMIZE_INTO_TRAY)->setChecked(true);
        Control<QLineEdit>(dialog, Dlg::IDC_DOWNLOAD_FOLDER)->setText(folder);
        // Shown first, so that isVisible() afterwards tells whether OK closed the dialog or
        // refused.
        dialog.show();
        Control<QPushButton>(dialog, IDOK)->click();
    }

    ShellSettings m_settings;
    QString m_sBase;
    QString m_sNewBase;
    std::shared_ptr<CommandTaker> m_pSubscriptions;
};

TEST_F(InitializePreferencesDlgTest, UnchangedFolderStoresTheBoxesAndMovesNothing)
{
    ScriptedMessageBox boxes;
    Dlg dialog;
    ChangeAndPressOK(dialog, m_sBase);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(BoolOf(Setting::MinimizeIntoSystemTray), 1);
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_TRUE(boxes.AskedBoxes().isEmpty());
}

TEST_F(InitializePreferencesDlgTest, ChangedFolderWhileDownloadingStoresNothing)
{
    auto downloads = CommandTaker::Register(RCID_DOWNLOADS, {}, 1);
    ScriptedMessageBox boxes;
    Dlg dialog;
    ChangeAndPressOK(dialog, m_sNewBase);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(boxes.AskedBoxes()[0].text, "First, make sure that all downloads are paused first!");
    // The refusal comes before anything is stored, so even the box that has nothing to do with the
    // folder keeps its old value.
    EXPECT_EQ(BoolOf(Setting::MinimizeIntoSystemTray), 0);
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(InitializePreferencesDlgTest, FolderMoveAsksOnlyOverContent_NoKeepsFolderButStoresBoxes)
{
    {
        // An empty base folder moves without a question.
        ScriptedMessageBox boxes;
        Dlg dialog;
        ChangeAndPressOK(dialog, m_sNewBase);
        EXPECT_TRUE(boxes.AskedBoxes().isEmpty());
        ASSERT_EQ(Commands(), QList<int>({ CMD_SUBS_MOVE_BASE_FOLDER }));
        EXPECT_EQ(m_pSubscriptions->Taken()[0].m_sFirstText, m_sNewBase);
    }
    // The recorded move changed nothing, so the old base is still the stored one and the same new
    // folder counts as a change again. The file put here makes it a base with content.
    QDir().mkpath(m_sBase + QStringLiteral("/Show"));
    QFile episode(m_sBase + QStringLiteral("/Show/one.mp3"));
    ASSERT_TRUE(episode.open(QIODevice::WriteOnly));
    episode.close();
    for (const int answer : { IDNO, IDYES }) {
        // Reset in each round, so that the 1 expected below comes from this round's OK.
        Preferences::SetCurrentPreferencesBoolValue(Setting::MinimizeIntoSystemTray, 0);
        ScriptedMessageBox boxes(answer);
        Dlg dialog;
        ChangeAndPressOK(dialog, m_sNewBase);
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_EQ(boxes.AskedBoxes()[0].type, unsigned(MB_ICONWARNING | MB_YESNO));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(BoolOf(Setting::MinimizeIntoSystemTray), 1);
        // One command is left from the empty folder's move. No comes first and adds none, so the
        // count stays 1; Yes then brings it to 2.
        EXPECT_EQ(Commands().size(), answer == IDYES ? 2 : 1);
    }
}

TEST_F(InitializePreferencesDlgTest, EmptyFolderDisablesOpenAndOK)
{
    Dlg dialog;
    EXPECT_TRUE(Control<QPushButton>(dialog, Dlg::IDC_OPEN)->isEnabled());
    // The buttons follow the text at once; neither showing the dialog nor leaving the field is
    // needed.
    Control<QLineEdit>(dialog, Dlg::IDC_DOWNLOAD_FOLDER)->clear();
    EXPECT_FALSE(Control<QPushButton>(dialog, Dlg::IDC_OPEN)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dialog, IDOK)->isEnabled());
}

TEST_F(InitializePreferencesDlgTest, IPodSupportOffStoresNoImmediateUpdate_ToggleIsSent)
{
    // Both settings are stored before the dialog is built, as it takes its boxes from them.
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 1);
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodUpdateAfterEveryAction, 1);
    Dlg dialog;
    auto* update = Control<QCheckBox>(dialog, Dlg::IDC_IPOD_UPDATE_AT_ONCE);
    EXPECT_TRUE(update->isEnabled());
    Control<QCheckBox>(dialog, Dlg::IDC_IPOD_SUPPORT)->setChecked(false);
    EXPECT_FALSE(update->isEnabled());
    // Switching support off greys this box but keeps its tick. The 0 stored for it below therefore
    // comes from OK taking the support box into account, not from the tick.
    EXPECT_TRUE(update->isChecked());
    dialog.show();
    Control<QPushButton>(dialog, IDOK)->click();
    EXPECT_EQ(BoolOf(Setting::IPodUpdateAfterEveryAction), 0);
    EXPECT_EQ(BoolOf(Setting::IPodSupportActive), 0);
    EXPECT_EQ(Commands(), QList<int>({ CMD_SUBS_DISABLE_IPOD }));
}

TEST_F(InitializePreferencesDlgTest, AutostartEntryFollowsTheBox_KeptWhenItCannotBeWritten)
{
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir config;
    // The autostart entry is written below this folder, so the test leaves the user's own entries
    // alone.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString name = QLatin1String(Dlg::StartupEntryName);
    // A new dialog each time, so every toggle starts from the settings stored by the one before.
    const auto toggle = [this](bool run) {
        Dlg dialog;
        Control<QCheckBox>(dialog, Dlg::IDC_RUN_AT_STARTUP)->setChecked(run);
        dialog.show();
        Control<QPushButton>(dialog, IDOK)->click();
    };
    {
        ScriptedMessageBox boxes;
        toggle(true);
        EXPECT_EQ(BoolOf(Setting::RunAtWindowsStartUp), 1);
        EXPECT_TRUE(
            CWinStartup::GetAppExec(name, CWinStartup::CurrentUser).contains("--background"));
        toggle(false);
        EXPECT_EQ(BoolOf(Setting::RunAtWindowsStartUp), 0);
        EXPECT_TRUE(CWinStartup::GetAppExec(name, CWinStartup::CurrentUser).isEmpty());
        EXPECT_TRUE(boxes.AskedBoxes().isEmpty());
    }
    // A file where the autostart folder belongs: nothing can be written there.
    QDir(config.path()).rmdir(QStringLiteral("autostart"));
    // A plain file of the same name keeps the folder from being created, whatever rights the test
    // runs with.
    QFile blocker(config.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        ScriptedMessageBox boxes;
        toggle(true);
        // The setting was 0 after the last toggle and stays so: it follows the entry that could be
        // written, not the ticked box.
        EXPECT_EQ(BoolOf(Setting::RunAtWindowsStartUp), 0);
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_TRUE(boxes.AskedBoxes()[0].text.contains("autostart"));
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
