/*
 * Edits the three iPod settings, of which the support switch governs the other two. The flow is
 * the usual one of loading from m_pEdited, comparing in OnEdit and writing in OnPrefApply. The
 * switch differs in that its change is first sent to the controller as a command, and the result
 * is read back before it is stored, so the page ends up showing what the controller decided.
 */
#include "dialogs/CPrefIPodSettings.h"

#include "controller/ControllerCommands.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"

#include <QCheckBox>

CPrefIPodSettings::CPrefIPodSettings()
    : PreferencesPage(IDD_PREF_IPOD, QStringLiteral("iPod"))
{
    AddGroup(QStringLiteral("Activate iPod Support"), QRect(10, 10, 480, 90));
    AddText(QStringLiteral("If you have an iPod, check the box below in order to use Lumvio feed "
                           "your iPod podcasts"),
        QRect(25, 30, 455, 35));
    m_pActive = AddCheck(
        IDC_IPOD_ACTIVE, QStringLiteral("Activate iPod support"), QRect(25, 70, 455, 22));
    AddGroup(QStringLiteral("Automated iPod Update"), QRect(10, 110, 480, 100));
    AddText(QStringLiteral("After addition of each file or playlist into your iPod, or deletion "
                           "of file or playlist, Lumvio can automatically update your iPod"),
        QRect(25, 130, 455, 45));
    m_pUpdate = AddCheck(IDC_IPOD_UPDATE, QStringLiteral("Update my iPod after every action"),
        QRect(25, 180, 455, 22));
    AddGroup(QStringLiteral("Automated Episode Addition"), QRect(10, 220, 480, 125));
    AddText(QStringLiteral("If you like, Lumvio can automatically add downloaded episodes into "
                           "your iPod so that you don't have to make it manually everytime"),
        QRect(25, 240, 455, 45));
    m_pAutoAdd = AddCheck(IDC_IPOD_AUTO_ADD,
        QStringLiteral("Automatically add downloaded episodes to my iPod (*)"),
        QRect(25, 290, 455, 22));
    AddText(
        QStringLiteral("(*) You can also customize this automation for each individual podcast"),
        QRect(25, 315, 455, 22));
}

int CPrefIPodSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    if (!m_pEdited)
        return 1;
    Exchange([this] {
        // The box for adding downloaded episodes is kept under the setting
        // IPodCreatePlaylistForEachPodcast; OnEdit and OnPrefApply use the same pairing.
        m_pAutoAdd->setChecked(m_pEdited->GetFieldBool(Setting::IPodCreatePlaylistForEachPodcast));
        m_pUpdate->setChecked(m_pEdited->GetFieldBool(Setting::IPodUpdateAfterEveryAction));
        m_pActive->setChecked(m_pEdited->GetFieldBool(Setting::IPodSupportActive));
        EnableControls();
    });
    return 1;
}

// The two dependent boxes are only greyed out when support is off. Their ticks stay and are still
// stored, so they are back in force when support is turned on again.
void CPrefIPodSettings::EnableControls()
{
    m_pUpdate->setEnabled(m_pActive->isChecked());
    m_pAutoAdd->setEnabled(m_pActive->isChecked());
}

// EnableControls changes no tick, so it can run before the comparison without affecting it.
void CPrefIPodSettings::OnEdit(int)
{
    EnableControls();
    if (!m_pEdited)
        return;
    SetChanged(int(m_pAutoAdd->isChecked())
            != m_pEdited->GetFieldBool(Setting::IPodCreatePlaylistForEachPodcast)
        || int(m_pUpdate->isChecked())
            != m_pEdited->GetFieldBool(Setting::IPodUpdateAfterEveryAction)
        || int(m_pActive->isChecked()) != m_pEdited->GetFieldBool(Setting::IPodSupportActive));
}

// The two dependent settings are written directly. The support switch comes after them because its
// final value is known only once the controller has answered.
int CPrefIPodSettings::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    m_pEdited->SetValueBOOL(
        Setting::IPodCreatePlaylistForEachPodcast, m_pAutoAdd->isChecked() ? 1 : 0, 1);
    m_pEdited->SetValueBOOL(Setting::IPodUpdateAfterEveryAction, m_pUpdate->isChecked() ? 1 : 0, 1);
    if (int(m_pActive->isChecked()) != m_pEdited->GetFieldBool(Setting::IPodSupportActive)) {
        // The same command is sent whether support is being turned on or off. It has to be
        // finished when the call returns, because the outcome is read from m_pReference right
        // after it.
        SettingsPageCalls::Get()->SendGUICommand(
            CMD_SUBS_DISABLE_IPOD, QString(), m_pSettingsManager);
        // The controller may have asked first and been told no: the support stands as the
        // controller left it.
        const int active = m_pReference ? m_pReference->GetFieldBool(Setting::IPodSupportActive)
                                        : int(m_pActive->isChecked());
        // Stores the outcome, not the wish: if the user unticked the box but m_pReference still
        // says 1, then 1 is stored and the box is ticked again. Without m_pReference the tick
        // itself is taken.
        m_pEdited->SetValueBOOL(Setting::IPodSupportActive, active, 1);
        Exchange([&] {
            m_pActive->setChecked(active != 0);
            // The tick may just have been put back, so the dependent boxes have to be brought in
            // line with it again.
            EnableControls();
        });
    }
    // Committed last, so that the settled support value goes out together with the other two.
    CommitToCurrent({ Setting::IPodCreatePlaylistForEachPodcast,
        Setting::IPodUpdateAfterEveryAction, Setting::IPodSupportActive });
    m_bModified = 0;
    return 1;
}
