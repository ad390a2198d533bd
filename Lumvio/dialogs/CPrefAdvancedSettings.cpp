/*
 * Puts a short explanation and one button on the "Advanced" page; the button opens the separate
 * dialog with the advanced settings.
 */
#include "dialogs/CPrefAdvancedSettings.h"

#include "dialogs/CPrefTasksSettingsPage.h"
#include "dialogs/PreferencesSheets.h"
#include "dialogs/SettingsPagesConstants.h"

CPrefAdvancedSettings::CPrefAdvancedSettings()
    : PreferencesPage(IDD_PREF_ADVANCED, QStringLiteral("Advanced"))
{
    AddGroup(QStringLiteral("Advanced Settings"), QRect(10, 10, 480, 170));
    AddText(QStringLiteral("Lumvio provides many settings for customization purposes. While some "
                           "of them are used to set common behaviours, advanced ones are used to "
                           "make specific adjustments."),
        QRect(25, 30, 455, 50));
    AddText(QStringLiteral("Click following button to open 'Advanced Settings' dialog to set"),
        QRect(25, 90, 455, 30));
    AddButton(IDC_ADV_OPEN, QStringLiteral("Set Advanced Settings"), QRect(25, 130, 200, 28));
}

void CPrefAdvancedSettings::OnEdit(int controlID)
{
    // The download page pointer is passed on as it is, without a test for null, and this page goes
    // along as the second argument. Other control numbers do nothing.
    if (controlID == IDC_ADV_OPEN)
        ShowAdvancedSettings(m_pDownloadPage, this);
}
