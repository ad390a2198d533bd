/*
 * Offers two buttons that each open an episode handler dialog, one for new and one for downloaded
 * episodes. The constructor lays out the two groups, and OnEdit maps the pressed button's number
 * to the dialog to run. The page holds no values of its own.
 */
#include "dialogs/CPrefAdvancedAutomationSettingsPage.h"

#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"

CPrefAdvancedAutomationSettingsPage::CPrefAdvancedAutomationSettingsPage()
    : PreferencesPage(IDD_PREF_ADV_AUTOMATION, QStringLiteral("Automation"))
{
    AddGroup(QStringLiteral("Automation on New Episodes"), QRect(10, 10, 455, 185));
    AddText(QStringLiteral("When new episodes are detected, Lumvio can automatically apply "
                           "certain commands on those new episodes, such as starting to download "
                           "them."),
        QRect(25, 30, 430, 50));
    AddText(QStringLiteral("You can either tell Lumvio what commands to apply for all new "
                           "episodes, or you can customize commands for specific type of "
                           "episodes."),
        QRect(25, 85, 430, 50));
    // Both buttons carry the same caption, so the control number is all that tells them apart in
    // OnEdit.
    AddButton(IDC_AUTO_NEW_CUSTOMIZE, QStringLiteral("Customize"), QRect(25, 150, 100, 26));
    AddGroup(QStringLiteral("Automation when Download Finishes"), QRect(10, 205, 455, 185));
    AddText(QStringLiteral("When Lumvio finishes to download an episode, it can automatically "
                           "perform certain actions on that downloaded file, such as adding to the "
                           "playlist."),
        QRect(25, 225, 430, 50));
    AddText(QStringLiteral("You can either tell Lumvio what commands to apply for all downloaded "
                           "episodes, or you can customize commands for specific type of "
                           "episodes."),
        QRect(25, 280, 430, 50));
    AddButton(IDC_AUTO_DOWNLOADED_CUSTOMIZE, QStringLiteral("Customize"), QRect(25, 345, 100, 26));
}

// The dialog number passed on selects which set of commands is edited, and this page goes along as
// the second argument. Other control numbers are ignored. Nothing is marked as changed here, so a
// new control that edits a setting on this page would need its own change tracking.
void CPrefAdvancedAutomationSettingsPage::OnEdit(int controlID)
{
    if (controlID == IDC_AUTO_NEW_CUSTOMIZE)
        SettingsPageCalls::Get()->RunEpisodeHandlerDialog(IDD_NEW_EPISODE_HANDLER, this);
    else if (controlID == IDC_AUTO_DOWNLOADED_CUSTOMIZE)
        SettingsPageCalls::Get()->RunEpisodeHandlerDialog(IDD_DOWNLOADED_EPISODE_HANDLER, this);
}
