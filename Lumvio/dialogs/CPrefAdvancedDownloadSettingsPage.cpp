/*
 * Edits the less common download settings. OnInitDialog copies the values of m_pEdited into the
 * controls; each edit runs OnEdit and then DetectChange, which compares the controls with the
 * stored values and marks the page changed or not. The three ...ToStore methods turn a check box
 * and its partner control into one stored value, and both DetectChange and OnPrefApply use them,
 * so the two agree on what a change is. OnPrefApply checks the input, writes m_pEdited and then
 * commits the fields to the current preferences.
 */
#include "dialogs/CPrefAdvancedDownloadSettingsPage.h"

#include "controller/CommandDialogs.h"
#include "controller/ControllerCommands.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "download/CommunicationCtrl.h"
#include "framework/Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {
constexpr int MaxThreshold = 1000000;
// Stored answers 1 and 2 are the list's items 0 and 1.
constexpr int HighestDeleteAnswer = 2;
} // namespace

CPrefAdvancedDownloadSettingsPage::CPrefAdvancedDownloadSettingsPage()
    : PreferencesPage(IDD_PREF_ADV_DOWNLOAD, QStringLiteral("Download"))
{
    AddGroup(QStringLiteral("Torrent Run Template"), QRect(10, 5, 455, 120));
    AddText(QStringLiteral("Lumvio can direct torrent files to installed torrent client on your "
                           "computer. Run template tells Lumvio how to call that client so that "
                           "you can download torrent files via Lumvio."),
        QRect(25, 22, 430, 45));
    m_pTemplate = AddEdit(IDC_ADL_TEMPLATE, QRect(25, 70, 340, 24));
    AddButton(IDC_ADL_TEMPLATE_BROWSE, QStringLiteral("Browse"), QRect(375, 70, 80, 24));
    AddText(QStringLiteral("( %f : torrent full file path/url , %n torrent file name, %t torrented "
                           "file name )"),
        QRect(25, 98, 430, 22));

    AddGroup(QStringLiteral("Adjust Free Space Threshold"), QRect(10, 130, 455, 95));
    AddText(QStringLiteral("Lumvio can check available free space on your harddisk and freeze all "
                           "download acitivities if it goes down that threshold value."),
        QRect(25, 147, 430, 35));
    // The check, the number, the text and the path box stand on one row and read as one sentence,
    // as in "Freeze downloads if free space goes below 500 MBs on" followed by the drive.
    m_pFreezeOn = AddCheck(IDC_ADL_FREEZE_ON,
        QStringLiteral("Freeze downloads if free space goes below"), QRect(25, 190, 250, 22));
    m_pFreezeMB = AddNumber(IDC_ADL_FREEZE_MB, 0, MaxThreshold, QRect(280, 190, 70, 24));
    AddText(QStringLiteral("MBs on"), QRect(355, 190, 50, 22));
    m_pFreezePath = AddEdit(IDC_ADL_FREEZE_PATH, QRect(405, 190, 55, 24));

    AddGroup(QStringLiteral("More Download Related Settings"), QRect(10, 230, 455, 160));
    m_pDeleteEmpty = AddCheck(IDC_ADL_DELETE_EMPTY,
        QStringLiteral("Delete download folder if there is no downloaded episode left inside"),
        QRect(25, 250, 430, 22));
    m_pDeleteAnswerOn = AddCheck(IDC_ADL_DELETE_ANSWER_ON,
        QStringLiteral("When deleting downloaded episode, "), QRect(25, 282, 230, 22));
    // The second answer keeps every file on disk.
    m_pDeleteAnswer = AddList(IDC_ADL_DELETE_ANSWER,
        { QStringLiteral("always delete downloaded file"),
            QStringLiteral("never delete downloaded file") },
        QRect(260, 282, 195, 24));
    m_pIncompleteOn = AddCheck(IDC_ADL_INCOMPLETE_ON,
        QStringLiteral("Use following folder to keep the 'Incomplete Downloads'"),
        QRect(25, 318, 430, 22));
    m_pIncompleteDir = AddEdit(IDC_ADL_INCOMPLETE_DIR, QRect(45, 348, 320, 24));
    m_pIncompleteBrowse
        = AddButton(IDC_ADL_INCOMPLETE_BROWSE, QStringLiteral("Browse"), QRect(375, 348, 80, 24));
}

int CPrefAdvancedDownloadSettingsPage::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    // No answer is picked to begin with, so the list shows nothing if there is no settings record
    // to read.
    Exchange([this] { m_pDeleteAnswer->setCurrentIndex(-1); });
    if (!m_pEdited)
        return 1;
    Exchange([this] {
        m_pDeleteEmpty->setChecked(m_pEdited->GetFieldBool(Setting::DeleteEmptyDownloadFolders));
        m_pTemplate->setText(m_pEdited->GetFieldString(Setting::TorrentRunTemplate, 1));
        m_pFreezePath->setText(m_pEdited->GetFieldString(Setting::FreeSpaceCheckHardDrive, 1));
        const QString incomplete = m_pEdited->GetFieldString(Setting::IncompleteDownloadPath, 1);
        m_pIncompleteDir->setText(incomplete);
        const int answer = m_pEdited->GetFieldInt(Setting::AutoConfirmedDeleteFiles);
        // Any stored number outside 1 to 2 counts as no default answer. A stored 2 ticks the box
        // and picks item 1; a stored 0 leaves the box clear and the list at -1.
        const bool answered = answer >= 1 && answer <= HighestDeleteAnswer;
        m_pDeleteAnswerOn->setChecked(answered);
        m_pDeleteAnswer->setCurrentIndex(answered ? answer - 1 : -1);
        m_pIncompleteOn->setChecked(!incomplete.isEmpty());
        const int threshold = m_pEdited->GetFieldInt(Setting::FreeSpaceThreshold);
        // The threshold has no separate on/off field: 1 or more means on, 0 or less means off. A
        // negative number is shown as 0.
        m_pFreezeOn->setChecked(threshold >= 1);
        m_pFreezeMB->setValue(qMax(threshold, 0));
        // Has to come last, as it reads the check boxes set above.
        EnableControls();
    });
    return 1;
}

// Locks or unlocks the partner controls but leaves their contents, so clearing a box and ticking
// it again brings back what was typed.
void CPrefAdvancedDownloadSettingsPage::EnableControls()
{
    m_pFreezeMB->setEnabled(m_pFreezeOn->isChecked());
    m_pFreezePath->setEnabled(m_pFreezeOn->isChecked());
    m_pIncompleteDir->setEnabled(m_pIncompleteOn->isChecked());
    m_pIncompleteBrowse->setEnabled(m_pIncompleteOn->isChecked());
    m_pDeleteAnswer->setEnabled(m_pDeleteAnswerOn->isChecked());
}

// Gives 0 when the freeze is off. A ticked box with the number 0 also stores 0, so it comes back
// unticked the next time the page is loaded.
int CPrefAdvancedDownloadSettingsPage::ThresholdToStore() const
{
    return m_pFreezeOn->isChecked() ? m_pFreezeMB->value() : 0;
}

// Reverses the mapping of OnInitDialog: item 0 gives 1 and item 1 gives 2. A ticked box with
// nothing picked has index -1 and gives 0, the same as an unticked box.
int CPrefAdvancedDownloadSettingsPage::DeleteAnswerToStore() const
{
    return m_pDeleteAnswerOn->isChecked() ? m_pDeleteAnswer->currentIndex() + 1 : 0;
}

// An empty result means that no custom folder is used; a ticked box with an empty path gives the
// same result as a cleared one.
QString CPrefAdvancedDownloadSettingsPage::IncompleteFolderToStore() const
{
    return m_pIncompleteOn->isChecked() ? m_pIncompleteDir->text() : QString();
}

void CPrefAdvancedDownloadSettingsPage::OnEdit(int controlID)
{
    if (controlID == IDC_ADL_TEMPLATE_BROWSE) {
        const QString program = GetCommandDialogs()->AskOpenFile(QString(), QString(), QString());
        if (program.isEmpty())
            return;
        // The quotes keep a program path with spaces together as one part of the command. The
        // whole template is replaced, so placeholders such as %f have to be typed in after
        // browsing.
        Exchange([&] { m_pTemplate->setText(u'"' + program + u'"'); });
    } else if (controlID == IDC_ADL_INCOMPLETE_BROWSE) {
        const QString folder
            = GetCommandDialogs()->AskFolder(QStringLiteral("Select 'Base Download Directory'"));
        if (folder.isEmpty())
            return;
        Exchange([&] { m_pIncompleteDir->setText(folder); });
    }
    // Reached after ordinary edits and after a successful browse; a cancelled browse has returned
    // above, as it changed nothing.
    DetectChange();
}

// Compares all values anew on each edit, so typing the old value back clears the changed mark. The
// threshold and the drive are compared with the current preferences, the other fields with
// m_pEdited. A setting added to the page needs a line here, or OnPrefApply will skip it when it is
// the only one edited.
void CPrefAdvancedDownloadSettingsPage::DetectChange()
{
    Exchange([this] { EnableControls(); });
    if (!m_pEdited)
        return;
    SetChanged(ThresholdToStore()
            != Preferences::GetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold)
        || m_pTemplate->text() != m_pEdited->GetFieldString(Setting::TorrentRunTemplate, 1)
        || int(m_pDeleteEmpty->isChecked())
            != m_pEdited->GetFieldBool(Setting::DeleteEmptyDownloadFolders)
        || DeleteAnswerToStore() != m_pEdited->GetFieldInt(Setting::AutoConfirmedDeleteFiles)
        || m_pFreezePath->text()
            != Preferences::GetCurrentPreferencesStringValue(Setting::FreeSpaceCheckHardDrive)
        || IncompleteFolderToStore()
            != m_pEdited->GetFieldString(Setting::IncompleteDownloadPath, 1));
}

// Returns 0 when the input is refused and 1 otherwise. A refusal leaves m_bModified at 1, so the
// next apply runs the checks again; an unmodified page returns at once without writing.
int CPrefAdvancedDownloadSettingsPage::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    SettingsPageCalls* calls = SettingsPageCalls::Get();
    const QString incomplete = IncompleteFolderToStore();
    if (incomplete != m_pEdited->GetFieldString(Setting::IncompleteDownloadPath, 1)) {
        // Applying the new path moves the partial files, which running downloads are still
        // writing, so the apply stops here until they are paused.
        if (calls->RunningDownloads() > 0) {
            Warn(QStringLiteral("First, make sure that all downloads are paused!"));
            return 0;
        }
        const QString question = !incomplete.isEmpty()
            ? QStringLiteral(
                "Content of the 'Incomplete Downloads' folder will be moved into a new "
                "given path.\n\nAre you sure to customize this?")
            : QStringLiteral("Previously customized 'Incomplete Downloads' folder will be moved "
                             "back into the 'Base Download Folder'.\n\nAre you sure to continue?");
        // The move is requested only after a yes, and m_pEdited then takes the new path, so a
        // later apply does not ask again for the same folder.
        if (AskYesNo(question)) {
            calls->SendGUICommand(CMD_SUBS_MOVE_INCOMPLETE_FOLDER, incomplete, m_pSettingsManager);
            m_pEdited->SetValueStr(Setting::IncompleteDownloadPath, incomplete, 1);
        } else {
            // After a no, the box shows the stored path again and the other settings on the page
            // are still applied.
            Exchange([this] {
                m_pIncompleteDir->setText(
                    m_pEdited->GetFieldString(Setting::IncompleteDownloadPath, 1));
            });
        }
    }
    m_pEdited->SetValueStr(Setting::TorrentRunTemplate, m_pTemplate->text(), 1);
    m_pEdited->SetValueBOOL(
        Setting::DeleteEmptyDownloadFolders, m_pDeleteEmpty->isChecked() ? 1 : 0, 1);
    const QString drive = m_pFreezePath->text();
    // The drive is tested only while the freeze is on, so a wrong entry does not block the page
    // when it is not used. A result of -1 means the free space could not be read.
    if (m_pFreezeOn->isChecked()) {
        const QString base = m_pEdited->GetFieldString(Setting::DownloadBase, 1);
        if (calls->FreeSpaceInMB(CommunicationCtrl::FreeSpaceCheckPath(drive, base)) == -1) {
            Warn(QStringLiteral(
                "Unable to read free space; possibly given harddrive is not correctly entered!"));
            return 0;
        }
    }
    m_pEdited->SetValueInt(Setting::FreeSpaceThreshold, ThresholdToStore(), 1);
    // With the freeze off, the typed drive is not taken over and the stored one stays for the next
    // time.
    if (m_pFreezeOn->isChecked())
        m_pEdited->SetValueStr(Setting::FreeSpaceCheckHardDrive, drive, 1);
    m_pEdited->SetValueInt(Setting::AutoConfirmedDeleteFiles, DeleteAnswerToStore(), 1);
    // Comes after the SetValue calls so that it passes on their results. IncompleteDownloadPath is
    // not in the list, since its new value was handed to the move command above.
    CommitToCurrent({ Setting::TorrentRunTemplate, Setting::FreeSpaceThreshold,
        Setting::AutoConfirmedDeleteFiles, Setting::FreeSpaceCheckHardDrive,
        Setting::DeleteEmptyDownloadFolders });
    m_bModified = 0;
    return 1;
}
