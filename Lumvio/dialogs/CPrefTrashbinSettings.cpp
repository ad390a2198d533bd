/*
 * Builds the settings page that turns the built-in bins on and off and applies its changes. The
 * constructor ties check boxes to settings, OnInitDialog() fills them, and OnEdit() keeps the
 * modified state current. OnPrefApply() saves the settings first and then sends one command per
 * setting that changed. The table and the check boxes are linked only by control id, so a new bin
 * needs an entry in both.
 */
#include "dialogs/CPrefTrashbinSettings.h"

#include "controller/ControllerCommands.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"
#include "platform/ControlId.h"

#include <QCheckBox>

namespace {
// Each bin setting with the commands that switch its bin on and off, in the order they
// are sent.
struct BinSwitch {
    int m_nControl;
    int m_nSetting;
    int m_nOnCommand;
    int m_nOffCommand;
};
// The search setting switches no bin, so both its commands are CMD_SUBS_NOTHING and the sending
// loop needs no special case.
constexpr BinSwitch BinSwitches[] = {
    { IDC_BIN_TRASH, Setting::TrashBinActivity, CMD_SUBS_TRASH_ON, CMD_SUBS_TRASH_OFF },
    { IDC_BIN_DOWNLOADED, Setting::DownloadedEpsBinEnabled, CMD_SUBS_DOWNLOADED_BIN_ON,
        CMD_SUBS_DOWNLOADED_BIN_OFF },
    { IDC_BIN_RATED, Setting::RatedEpsBinEnabled, CMD_SUBS_RATED_BIN_ON, CMD_SUBS_RATED_BIN_OFF },
    { IDC_BIN_SEARCH_TRASH, Setting::SearchInTrashbin, CMD_SUBS_NOTHING, CMD_SUBS_NOTHING },
};
} // namespace

CPrefTrashbinSettings::CPrefTrashbinSettings()
    : PreferencesPage(IDD_PREF_BUILTIN_BINS, QStringLiteral("Built-in Bins"))
{
    AddGroup(QStringLiteral("'Trash' Bin"), QRect(10, 10, 480, 120));
    AddText(QStringLiteral("Trashbin allows you to keep deleted items for a period of time so "
                           "that you can access them whenever you need, especially in the case of "
                           "accidental deletions."),
        QRect(25, 30, 455, 45));
    // Kept in a member because its tick decides whether the search box is enabled. The boxes that
    // are not kept are found again by control id in OnPrefApply().
    m_pTrash = AddSettingCheck(IDC_BIN_TRASH, QStringLiteral("Enable Trashbin"),
        QRect(25, 78, 455, 22), Setting::TrashBinActivity);
    m_pSearchTrash = AddSettingCheck(IDC_BIN_SEARCH_TRASH,
        QStringLiteral("Show trashed items in search results"), QRect(45, 102, 435, 22),
        Setting::SearchInTrashbin);
    AddGroup(QStringLiteral("'Downloaded Episodes' Bin"), QRect(10, 140, 480, 95));
    AddText(QStringLiteral("Bin called 'Downloaded Episodes' holds all downloaded episodes at "
                           "that moment and help you reach them from one place other than "
                           "checking each podcast"),
        QRect(25, 160, 455, 45));
    AddSettingCheck(IDC_BIN_DOWNLOADED, QStringLiteral("Enable 'Downloaded Episodes' bin"),
        QRect(25, 207, 455, 22), Setting::DownloadedEpsBinEnabled);
    AddGroup(QStringLiteral("'Rated Episodes' Bin"), QRect(10, 245, 480, 95));
    AddText(QStringLiteral("Rating episodes is a way of marking your favorite episodes with "
                           "stars. 'Rated Episodes' bin keeps all rated episodes and help you "
                           "reach your favorites quickly"),
        QRect(25, 265, 455, 45));
    AddSettingCheck(IDC_BIN_RATED, QStringLiteral("Enable 'Rated Episodes' bin"),
        QRect(25, 312, 455, 22), Setting::RatedEpsBinEnabled);
}

int CPrefTrashbinSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    LoadSettingChecks();
    // Reads the tick, so it has to come after the settings are loaded into the boxes.
    m_pSearchTrash->setEnabled(m_pTrash->isChecked());
    return 1;
}

void CPrefTrashbinSettings::OnEdit(int)
{
    // Disabling the search box leaves its tick as it was, and OnPrefApply() compares that tick
    // even while the box is disabled.
    m_pSearchTrash->setEnabled(m_pTrash->isChecked());
    if (m_pEdited)
        SetChanged(SettingChecksDiffer());
}

int CPrefTrashbinSettings::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    // Collected before the boxes are written back, since the comparison needs the values stored
    // before this apply. The pointers stay valid because BinSwitches has static storage.
    QList<std::pair<const BinSwitch*, bool>> switched;
    for (const BinSwitch& bin : BinSwitches) {
        const int stored = m_pEdited->GetFieldBool(bin.m_nSetting);
        auto* check = qobject_cast<QCheckBox*>(ControlId::FindControl(this, bin.m_nControl));
        // The tick is compared as 0 or 1, so an unchanged box adds nothing and its bin gets no
        // command.
        if (check && int(check->isChecked()) != stored)
            switched.append({ &bin, check->isChecked() });
    }
    WriteSettingChecks();
    CommitToCurrent(SettingCheckSettings());
    m_bModified = 0;
    // The bins follow the settings once they are saved.
    SettingsPageCalls* calls = SettingsPageCalls::Get();
    for (const auto& [bin, on] : std::as_const(switched))
        calls->SendGUICommand(
            on ? bin->m_nOnCommand : bin->m_nOffCommand, QString(), m_pSettingsManager);
    return 1;
}
