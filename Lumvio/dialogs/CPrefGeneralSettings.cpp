/*
 * Edits two settings whose change has effects outside the preferences: the start-up entry of the
 * desktop session and the base folder of the downloads. OnInitDialog shows the stored values,
 * OnEdit handles both typing and the "Browse" button, and DetectChange compares the controls with
 * m_pEdited. OnPrefApply carries out the effects first and then stores what came of them. It can
 * refuse by returning 0, in which case the page stays modified and can be applied again.
 */
#include "dialogs/CPrefGeneralSettings.h"

#include "controller/CommandDialogs.h"
#include "controller/ControllerCommands.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"

#include <QCheckBox>
#include <QLineEdit>

CPrefGeneralSettings::CPrefGeneralSettings()
    : PreferencesPage(IDD_PREF_GENERAL, QStringLiteral("General"))
{
    AddGroup(QStringLiteral("Auto Run at Start-Up"), QRect(10, 10, 480, 90));
    AddText(QStringLiteral("You can set Lumvio so that it starts automatically when you open "
                           "your computer"),
        QRect(25, 30, 450, 30));
    m_pRunAtStartUp = AddCheck(IDC_GEN_RUN_AT_STARTUP,
        QStringLiteral("Run Lumvio automatically when you log in"), QRect(25, 65, 450, 22));
    AddGroup(QStringLiteral("Base Download Path"), QRect(10, 110, 480, 120));
    AddText(QStringLiteral("Lumvio creates folder for each podcast under following base folder "
                           "and downloads episodes from each podcast into their associated "
                           "folders."),
        QRect(25, 130, 450, 45));
    m_pDownloadBase = AddEdit(IDC_GEN_DOWNLOAD_BASE, QRect(25, 185, 360, 24));
    AddButton(IDC_GEN_BROWSE, QStringLiteral("Browse"), QRect(395, 185, 80, 24));
}

int CPrefGeneralSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    if (!m_pEdited)
        return 1;
    Exchange([this] {
        m_pRunAtStartUp->setChecked(m_pEdited->GetFieldBool(Setting::RunAtWindowsStartUp) != 0);
        m_pDownloadBase->setText(m_pEdited->GetFieldString(Setting::DownloadBase, 1));
    });
    return 1;
}

void CPrefGeneralSettings::OnEdit(int controlID)
{
    // The "Browse" button arrives here like an edit. An empty answer means that no folder was
    // chosen, so the path and the modified state are left alone.
    if (controlID == IDC_GEN_BROWSE) {
        const QString folder
            = GetCommandDialogs()->AskFolder(QStringLiteral("Select 'Base Download Directory'"));
        if (folder.isEmpty())
            return;
        Exchange([&] { m_pDownloadBase->setText(folder); });
    }
    DetectChange();
}

// Also called after "Browse" has filled the box, so a chosen folder is treated like a typed one.
// Choosing the stored folder again reports no change.
void CPrefGeneralSettings::DetectChange()
{
    if (!m_pEdited)
        return;
    SetChanged(
        int(m_pRunAtStartUp->isChecked()) != m_pEdited->GetFieldBool(Setting::RunAtWindowsStartUp)
        || m_pDownloadBase->text() != m_pEdited->GetFieldString(Setting::DownloadBase, 1));
}

// The folder is checked before the start-up entry is touched, so both refusals return before
// anything has been stored or changed.
int CPrefGeneralSettings::OnPrefApply()
{
    if (m_bModified != 1)
        return 1;
    if (!m_pEdited)
        return 1;
    SettingsPageCalls* calls = SettingsPageCalls::Get();
    const QString folder = m_pDownloadBase->text();
    if (folder.isEmpty()) {
        Warn(QStringLiteral("You cannot set 'Base Download Path' empty!"));
        return 0;
    }
    if (folder != m_pEdited->GetFieldString(Setting::DownloadBase, 1)) {
        // The content of the folder is about to be moved, so a new path is refused while a
        // download is still running.
        if (calls->RunningDownloads() > 0) {
            Warn(QStringLiteral("First, make sure that all downloads are paused!"));
            return 0;
        }
        if (AskYesNo(QStringLiteral("Content of the 'Base Download Folder' will be moved into new "
                                    "given path.\n\nAre you sure to customize this path?"))) {
            // The move is requested while m_pEdited still holds the old folder; the new one is
            // stored afterwards and committed at the end.
            calls->SendGUICommand(CMD_SUBS_MOVE_BASE_FOLDER, folder, m_pSettingsManager);
            m_pEdited->SetValueStr(Setting::DownloadBase, folder, 1);
        } else {
            // Answering no cancels just the folder change: the old path returns to the box and the
            // apply goes on with the start-up setting.
            Exchange([this] {
                m_pDownloadBase->setText(m_pEdited->GetFieldString(Setting::DownloadBase, 1));
            });
        }
    }
    const bool wanted = m_pRunAtStartUp->isChecked();
    // The entry is added or removed only when the tick differs from the stored flag, so applying a
    // new folder alone leaves it untouched.
    if (int(wanted) != m_pEdited->GetFieldBool(Setting::RunAtWindowsStartUp)) {
        if (wanted)
            calls->AddStartupEntry();
        else
            calls->RemoveStartupEntry();
        // The setting says what the desktop will do: the entry as it stands now.
        const bool present = calls->StartupEntryExists();
        // For example, if the box is ticked but no entry exists afterwards, the user is warned,
        // the box is unticked again and 0 is stored. The apply still succeeds.
        if (present != wanted) {
            Warn(QStringLiteral("Lumvio could not change its start-up entry."));
            Exchange([&] { m_pRunAtStartUp->setChecked(present); });
        }
        m_pEdited->SetValueBOOL(Setting::RunAtWindowsStartUp, present ? 1 : 0, 1);
    }
    CommitToCurrent({ Setting::RunAtWindowsStartUp, Setting::DownloadBase });
    calls->UpdateFramePanel();
    m_bModified = 0;
    return 1;
}
