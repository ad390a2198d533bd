/*
 * Edits the popup notifier switch and four notification sounds, the sounds through one shared path
 * box. The four paths live in m_aSoundPaths, and the box with its check box shows one slot at a
 * time. Picking another occasion stores the old slot before the new one is shown. An empty path
 * stands for no sound, so there is no separate flag for it. Edits change only the slots and the
 * change flag; applying writes the switch and all the slots and commits them.
 */
#include "dialogs/CPrefPopupNotifierSettings.h"

#include "controller/CommandDialogs.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

namespace {
// The sound setting of each occasion, in list order.
constexpr int SoundSettings[] = { Setting::NotifFile, Setting::NotifSoundAtDownload,
    Setting::NotifSoundAtNewEpisode, Setting::NotifSoundAtStartUp };
// One index serves SoundSettings, the list items added in the constructor and the path slots, so
// all three need this length and the same order.
constexpr int OccasionCount = 4;
} // namespace

CPrefPopupNotifierSettings::CPrefPopupNotifierSettings()
    : PreferencesPage(IDD_PREF_NOTIFIERS, QStringLiteral("Notifiers"))
{
    AddGroup(QStringLiteral("Popup Notifier"), QRect(10, 10, 480, 100));
    AddText(QStringLiteral("Popup notifier pops up from your system tray and notifies you of new "
                           "podcast episodes as soon as they are detected even though you are not "
                           "using Lumvio."),
        QRect(25, 30, 455, 45));
    m_pEnable
        = AddCheck(IDC_NOT_ENABLE, QStringLiteral("Enable Popup Notifier"), QRect(25, 78, 455, 22));
    AddGroup(QStringLiteral("Notification Sounds"), QRect(10, 120, 480, 235));
    AddText(QStringLiteral("Lumvio can play sound to notify you of occurance of specific cases. "
                           "For each case, you can customize what to play."),
        QRect(25, 140, 455, 35));
    AddText(QStringLiteral("Select Notification Case:"), QRect(25, 182, 160, 22));
    m_pCase = AddList(IDC_NOT_CASE,
        { QStringLiteral("While popup notifier pops up"),
            QStringLiteral("When an episode is downloaded"),
            QStringLiteral("When new episode is detected"),
            QStringLiteral("When Lumvio starts up") },
        QRect(190, 182, 290, 24));
    m_pSoundOn = AddCheck(IDC_NOT_SOUND_ON,
        QStringLiteral("Play following notification sound file for selected case :"),
        QRect(25, 215, 455, 22));
    m_pSoundFile = AddEdit(IDC_NOT_SOUND_FILE, QRect(45, 245, 345, 24));
    m_pBrowse = AddButton(IDC_NOT_BROWSE, QStringLiteral("Browse"), QRect(400, 245, 80, 24));
    m_pTestPlay
        = AddButton(IDC_NOT_TEST_PLAY, QStringLiteral("Test  Play"), QRect(45, 280, 100, 24));
    m_pSystemSounds = AddButton(IDC_NOT_SYSTEM_SOUNDS,
        QStringLiteral("Select from System Sounds Folder"), QRect(155, 280, 250, 24));
    // The slots have to exist before they are assigned by index, because a QStringList does not
    // grow on assignment.
    for (int i = 0; i < OccasionCount; ++i)
        m_aSoundPaths.append(QString());
}

QString CPrefPopupNotifierSettings::SystemSoundsFolder()
{
    // The search gives the first existing "sounds" directory among the data locations and is empty
    // when there is none. The fallback below only builds a path under the user's own data folder,
    // which need not exist.
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
        QStringLiteral("sounds"), QStandardPaths::LocateDirectory);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/sounds");
}

int CPrefPopupNotifierSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    if (!m_pEdited)
        return 1;
    // All the paths are read at once, so switching between occasions later works on the slots and
    // keeps edits not yet applied.
    for (int i = 0; i < OccasionCount; ++i)
        m_aSoundPaths[i] = m_pEdited->GetFieldString(SoundSettings[i], 1);
    Exchange([this] {
        m_pEnable->setChecked(m_pEdited->GetFieldBool(Setting::EnableNotifier));
        m_pCase->setCurrentIndex(0);
    });
    // This has to agree with the list index set above, because SwitchOccasion stores the box into
    // this slot before it shows another.
    m_nShownOccasion = 0;
    ShowPath(0);
    return 1;
}

void CPrefPopupNotifierSettings::EnableControls()
{
    const bool on = m_pSoundOn->isChecked();
    m_pTestPlay->setEnabled(on);
    m_pBrowse->setEnabled(on);
    m_pSoundFile->setEnabled(on);
    m_pSystemSounds->setEnabled(on);
}

void CPrefPopupNotifierSettings::StoreShownPath(int occasion)
{
    // A combo box without a selection has index -1, which the range check drops. With the sound
    // switched off the slot becomes empty even though the box may still hold text.
    if (occasion >= 0 && occasion < OccasionCount)
        m_aSoundPaths[occasion] = m_pSoundOn->isChecked() ? m_pSoundFile->text() : QString();
}

void CPrefPopupNotifierSettings::ShowPath(int occasion)
{
    Exchange([&] {
        // An index outside the list gives an empty path here, and an empty path leaves the sound
        // unticked.
        const QString path = m_aSoundPaths.value(occasion);
        m_pSoundFile->setText(path);
        m_pSoundOn->setChecked(!path.isEmpty());
        EnableControls();
    });
}

void CPrefPopupNotifierSettings::OnEdit(int controlID)
{
    switch (controlID) {
    case IDC_NOT_CASE:
        SwitchOccasion();
        return;
    case IDC_NOT_BROWSE:
        TakeChosenFile(GetCommandDialogs()->AskOpenFile(QString(), QString(), QString()));
        return;
    case IDC_NOT_SYSTEM_SOUNDS:
        TakeChosenFile(GetCommandDialogs()->AskOpenFile(
            QStringLiteral("Sounds (*.wav *.oga *.ogg)"), SystemSoundsFolder(),
            QStringLiteral("Select Notification Melody from System Sounds Folder")));
        return;
    case IDC_NOT_TEST_PLAY:
        // Plays what the box holds now, whether or not it has been applied.
        SettingsPageCalls::Get()->PlaySoundFile(m_pSoundFile->text());
        return;
    default:
        DetectChange();
        return;
    }
}

void CPrefPopupNotifierSettings::TakeChosenFile(const QString& path)
{
    // An empty path leaves the box, its slot and the change flag as they were.
    if (path.isEmpty())
        return;
    Exchange([&] { m_pSoundFile->setText(path); });
    DetectChange();
}

void CPrefPopupNotifierSettings::DetectChange()
{
    // The box goes into its slot first, so that the loop below can compare slots alone and still
    // see the latest edit.
    StoreShownPath(m_pCase->currentIndex());
    Exchange([this] { EnableControls(); });
    if (!m_pEdited)
        return;
    // Starts from the switch and stops at the first path that differs. When everything agrees the
    // flag goes back to false, so an edit undone by hand leaves nothing to apply.
    bool changed = int(m_pEnable->isChecked()) != m_pEdited->GetFieldBool(Setting::EnableNotifier);
    for (int i = 0; i < OccasionCount && !changed; ++i)
        changed = m_aSoundPaths[i] != m_pEdited->GetFieldString(SoundSettings[i], 1);
    SetChanged(changed);
}

void CPrefPopupNotifierSettings::SwitchOccasion()
{
    // The list already holds the new index at this point, so the old one must come from
    // m_nShownOccasion. Going from item 0 to item 2 stores the box into slot 0 and then shows slot
    // 2.
    StoreShownPath(m_nShownOccasion);
    m_nShownOccasion = m_pCase->currentIndex();
    ShowPath(m_nShownOccasion);
}

int CPrefPopupNotifierSettings::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    m_pEdited->SetValueBOOL(Setting::EnableNotifier, m_pEnable->isChecked() ? 1 : 0, 1);
    // The slots are written rather than the box, which holds one occasion only; DetectChange has
    // already put the shown path into its slot.
    for (int i = 0; i < OccasionCount; ++i)
        m_pEdited->SetValueStr(SoundSettings[i], m_aSoundPaths[i], 1);
    // This list has to name each setting written above, since the ids are all that CommitToCurrent
    // is told.
    CommitToCurrent({ Setting::EnableNotifier, Setting::NotifFile, Setting::NotifSoundAtDownload,
        Setting::NotifSoundAtNewEpisode, Setting::NotifSoundAtStartUp });
    m_bModified = 0;
    return 1;
}
