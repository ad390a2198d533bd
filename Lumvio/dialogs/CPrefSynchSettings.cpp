/*
 * Shows three boolean settings as check boxes and stores them on apply. The first box is the
 * inverse of its setting: ticked means suspended, so AutoSynch is negated wherever it is loaded,
 * compared or stored, while the other two map directly. Loading fills the boxes from the working
 * copy, each edit compares them with it again, and applying writes and commits all three,
 * resetting the synch timers when AutoSynch has changed.
 */
#include "dialogs/CPrefSynchSettings.h"

#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"

#include <QCheckBox>

CPrefSynchSettings::CPrefSynchSettings()
    : PreferencesPage(IDD_PREF_SYNCH, QStringLiteral("Synch"))
{
    AddGroup(QStringLiteral("Automated Synchronization"), QRect(10, 10, 480, 100));
    AddText(QStringLiteral("Lumvio periodically checks all your subscriptions for any update. If "
                           "you like to this manually, you can suspend that process by checking "
                           "following checkbox."),
        QRect(25, 30, 455, 45));
    m_pSuspend = AddCheck(IDC_SYN_SUSPEND,
        QStringLiteral("Suspend automated synchronization for all subscriptions"),
        QRect(25, 80, 455, 22));
    AddGroup(QStringLiteral("Synchronization At Start-Up"), QRect(10, 120, 480, 100));
    AddText(QStringLiteral("If you like Lumvio automatically check all your subscriptions when "
                           "you start up Lumvio, make sure you check the box below."),
        QRect(25, 140, 455, 45));
    m_pAtStartUp = AddCheck(IDC_SYN_AT_STARTUP,
        QStringLiteral("Synchronize all podcasts when Lumvio starts up"), QRect(25, 190, 455, 22));
    AddGroup(QStringLiteral("Auto Episode Duration Extraction"), QRect(10, 230, 480, 100));
    AddText(QStringLiteral("Duration of an episode is not always given in feed file. However, "
                           "Lumvio can automatically extract the duration of new episodes when "
                           "they are detected."),
        QRect(25, 250, 455, 45));
    m_pExtractDuration = AddCheck(IDC_SYN_EXTRACT_DURATION,
        QStringLiteral("Automatically extract duration of new episodes"), QRect(25, 300, 455, 22));
}

int CPrefSynchSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    if (!m_pEdited)
        return 1;
    Exchange([this] {
        // AutoSynch 1 gives an unticked box and 0 a ticked one.
        m_pSuspend->setChecked(!m_pEdited->GetFieldBool(Setting::AutoSynch));
        m_pAtStartUp->setChecked(m_pEdited->GetFieldBool(Setting::AutoSynchAtStartup));
        m_pExtractDuration->setChecked(m_pEdited->GetFieldBool(Setting::AutoExtractDuration));
    });
    return 1;
}

void CPrefSynchSettings::OnEdit(int)
{
    if (!m_pEdited)
        return;
    // The boxes are converted to 0 or 1 to compare with the stored numbers. With AutoSynch at 1,
    // ticking the suspend box gives 0 against 1 and marks the page changed; unticking it gives 1
    // against 1, and the page is unchanged again if the other two boxes agree as well.
    SetChanged(int(!m_pSuspend->isChecked()) != m_pEdited->GetFieldBool(Setting::AutoSynch)
        || int(m_pAtStartUp->isChecked()) != m_pEdited->GetFieldBool(Setting::AutoSynchAtStartup)
        || int(m_pExtractDuration->isChecked())
            != m_pEdited->GetFieldBool(Setting::AutoExtractDuration));
}

int CPrefSynchSettings::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    const int autoSynch = m_pSuspend->isChecked() ? 0 : 1;
    // This comparison has to come before the writes below, because once AutoSynch is stored the
    // old and new values are equal and the timers would not be reset. A change to the other two
    // boxes alone leaves the timers as they are.
    if (autoSynch != m_pEdited->GetFieldBool(Setting::AutoSynch))
        SettingsPageCalls::Get()->ResetSynchTimers();
    m_pEdited->SetValueBOOL(Setting::AutoSynchAtStartup, m_pAtStartUp->isChecked() ? 1 : 0, 1);
    m_pEdited->SetValueBOOL(Setting::AutoSynch, autoSynch, 1);
    m_pEdited->SetValueBOOL(
        Setting::AutoExtractDuration, m_pExtractDuration->isChecked() ? 1 : 0, 1);
    CommitToCurrent(
        { Setting::AutoSynchAtStartup, Setting::AutoSynch, Setting::AutoExtractDuration });
    // Cleared only after the commit; a second apply without a further edit then returns at the
    // top.
    m_bModified = 0;
    return 1;
}
