/*
 * Edits when downloads resume and what happens automatically to new and to downloaded episodes.
 * Loading turns settings into check boxes, lists and time pickers, and a group of small methods
 * turns the controls back into setting values, which both the change check and the apply use.
 * Several settings encode "off" in the value itself: -1 minutes, an empty schedule or an empty
 * export folder. Applying may first ask whether stored rules for file types can be overwritten,
 * then writes the working copy, tells the bins about changed options and commits.
 */
#include "dialogs/CPrefTasksSettingsPage.h"

#include "controller/CommandDialogs.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/PreferencesWorkingCopy.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/Preferences.h"
#include "items/ItemConstants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

constexpr int MaxMinutes = 100000;
// The date part of the pickers: times of day only.
const QDate PickerDate(2000, 1, 1);

// Items of list 1066 by their setting, and of list 1101.
constexpr int NewActionSettings[]
    = { Setting::AutoStartNewDownload, Setting::DownloadLatestEpisodeOnlyAtDetection,
          Setting::AutoAddIntoDownloadList, Setting::AddLatestEpisodeToDownloadListAtDetection };
// The position in each of these two arrays is the item index in its list, so the order has to
// match the texts added in the constructor and the cases in FlagsFromControls.
constexpr int NewPlaylistSettings[]
    = { Setting::AutoAddIntoPlaylist, Setting::AddLatestEpisodeToPlaylistAtDetection };

// Reads the current settings rather than the page's working copy, and gives exactly 0 or 1 so that
// the result can be compared with the flags.
int CurrentBool(int setting)
{
    return Preferences::GetCurrentPreferencesBoolValue(setting) ? 1 : 0;
}

} // namespace

// OnPrefApply uses this to tell whether the choices would replace the stored rules for new
// episodes; one flag of the six is enough.
bool CPrefTasksSettingsPage::Flags::AnyNewEpisodeFlag() const
{
    return m_bDownloadAll || m_bDownloadNewest || m_bListAll || m_bListNewest || m_bPlaylistAll
        || m_bPlaylistNewest;
}

CPrefTasksSettingsPage::CPrefTasksSettingsPage()
    : PreferencesPage(IDD_PREF_DOWNLOAD, QStringLiteral("Download"))
{
    AddGroup(QStringLiteral("Automated Resume && Download Scheduling"), QRect(10, 5, 480, 125));
    AddText(QStringLiteral("Lumvio can resume downloads when it starts up or after couple of "
                           "minutes. You can even set certain time intervals in day to resume "
                           "downloads automatically."),
        QRect(25, 22, 455, 40));
    m_pResumeAtStart = AddCheck(
        IDC_TASK_RESUME_AT_START, QStringLiteral("Resume downloads"), QRect(25, 67, 150, 22));
    m_pResumeMinutes = AddNumber(IDC_TASK_RESUME_MINUTES, 0, MaxMinutes, QRect(180, 67, 60, 24));
    AddText(QStringLiteral("minute(s) after Lumvio starts up"), QRect(250, 67, 230, 22));
    m_pResumeBetween = AddCheck(IDC_TASK_RESUME_BETWEEN, QStringLiteral("Resume downloads between"),
        QRect(25, 98, 190, 22));
    m_pResumeFrom = AddTime(IDC_TASK_RESUME_FROM, QRect(220, 98, 90, 24));
    AddText(QStringLiteral("and"), QRect(318, 98, 30, 22));
    m_pResumeTo = AddTime(IDC_TASK_RESUME_TO, QRect(350, 98, 90, 24));

    AddGroup(QStringLiteral("Automated Actions on New Episodes"), QRect(10, 135, 480, 95));
    m_pNewActionOn = AddCheck(IDC_TASK_NEW_ACTION_ON,
        QStringLiteral("When new episodes are detected, automatically"), QRect(25, 155, 315, 22));
    m_pNewAction = AddList(IDC_TASK_NEW_ACTION,
        { QStringLiteral("download all"), QStringLiteral("download newest one"),
            QStringLiteral("add all to download list"),
            QStringLiteral("add newest one to download list") },
        QRect(345, 155, 135, 24));
    m_pNewPlaylistOn = AddCheck(IDC_TASK_NEW_PLAYLIST_ON,
        QStringLiteral("When new episodes are detected, automatically"), QRect(25, 190, 315, 22));
    m_pNewPlaylist = AddList(IDC_TASK_NEW_PLAYLIST,
        { QStringLiteral("add all to playlist"), QStringLiteral("add newest one to playlist") },
        QRect(345, 190, 135, 24));

    AddGroup(QStringLiteral("Automated Actions on Downloaded Episodes"), QRect(10, 235, 480, 150));
    m_pAddAtFinish = AddCheck(IDC_TASK_ADD_AT_FINISH,
        QStringLiteral("After downloading an episode, automatically add it to the playlist"),
        QRect(25, 255, 455, 22));
    m_pRenameToTitle = AddCheck(IDC_TASK_RENAME_TO_TITLE,
        QStringLiteral("Replace name of the downloaded file with its associated post title"),
        QRect(25, 285, 455, 22));
    m_pExportOn = AddCheck(IDC_TASK_EXPORT_ON,
        QStringLiteral(
            "When an episode is downloaded, export downloaded file into following folder"),
        QRect(25, 315, 455, 22));
    m_pExportDir = AddEdit(IDC_TASK_EXPORT_DIR, QRect(45, 345, 345, 24));
    m_pExportBrowse
        = AddButton(IDC_TASK_EXPORT_BROWSE, QStringLiteral("Browse"), QRect(400, 345, 80, 24));
}

// Numbers are not padded, so five past nine gives "9:5:0". The text is compared with the stored
// schedule in OnEdit and OnPrefApply, so another format here would make an untouched schedule look
// edited.
QString CPrefTasksSettingsPage::FormatScheduleTime(const QTime& time)
{
    return QStringLiteral("%1:%2:%3").arg(time.hour()).arg(time.minute()).arg(time.second());
}

// Text that does not read still gives a valid time, so callers need no error check.
QTime CPrefTasksSettingsPage::ParseScheduleTime(const QString& text)
{
    // As "%d:%d:%d" reads: the numbers in order until one does not read.
    int parts[3] = { 0, 0, 0 };
    // "9:30" gives 9, 30 and 0. "9:x:5" stops at the x and gives 9:00:00, without looking at the
    // 5. Pieces after the third are ignored.
    const QStringList pieces = text.trimmed().split(u':');
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const int value = pieces[i].trimmed().toInt(&ok);
        if (!ok)
            break;
        parts[i] = value;
    }
    // Numbers that read but make no time of day, such as "25:0:0", end as midnight.
    const QTime time(parts[0], parts[1], parts[2]);
    return time.isValid() ? time : QTime(0, 0, 0);
}

int CPrefTasksSettingsPage::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    // These defaults are set even without a working copy: both lists have an item selected and
    // both pickers stand at midnight.
    Exchange([this] {
        m_pNewAction->setCurrentIndex(0);
        m_pNewPlaylist->setCurrentIndex(0);
        m_pResumeFrom->setDateTime(QDateTime(PickerDate, QTime(0, 0)));
        m_pResumeTo->setDateTime(QDateTime(PickerDate, QTime(0, 0)));
    });
    if (!m_pEdited)
        return 1;
    Exchange([this] {
        const int minutes = m_pEdited->GetFieldInt(Setting::DownloadAtStartUp);
        const QString exportDir = m_pEdited->GetFieldString(Setting::AutoExportDir, 1);
        m_pAddAtFinish->setChecked(CurrentBool(Setting::AddIntoPlaylistAtDownloadFinish));
        m_pRenameToTitle->setChecked(CurrentBool(Setting::AutoReplaceFileNameWithPostTitle));
        m_pNewActionOn->setChecked(false);
        // The list can show one action only, so the first setting that is on wins in list order:
        // "download all" comes before "download newest one". With none on, item 0 stays selected
        // and the check box stays off.
        for (int item = 0; item < 4; ++item) {
            if (CurrentBool(NewActionSettings[item])) {
                m_pNewAction->setCurrentIndex(item);
                m_pNewActionOn->setChecked(true);
                break;
            }
        }
        m_pNewPlaylistOn->setChecked(false);
        for (int item = 0; item < 2; ++item) {
            if (CurrentBool(NewPlaylistSettings[item])) {
                m_pNewPlaylist->setCurrentIndex(item);
                m_pNewPlaylistOn->setChecked(true);
                break;
            }
        }
        const QString schedule = m_pEdited->GetFieldString(Setting::ScheduleInterval, 1);
        const QStringList times = schedule.split(u'-');
        m_pResumeBetween->setChecked(false);
        // "9:30:0-17:0:0" splits into two times. An empty text, or one without a dash, leaves the
        // box unticked and the pickers at midnight.
        if (!schedule.isEmpty() && times.size() >= 2) {
            m_pResumeFrom->setTime(ParseScheduleTime(times[0]));
            m_pResumeTo->setTime(ParseScheduleTime(times[1]));
            m_pResumeBetween->setChecked(true);
        }
        // A negative number of minutes means no resume: -1 shows as 0 with the box unticked. A
        // stored 0 is a real choice and ticks the box.
        m_pResumeMinutes->setValue(qMax(minutes, 0));
        m_pResumeAtStart->setChecked(minutes >= 0);
        m_pExportDir->setText(exportDir);
        m_pExportOn->setChecked(!exportDir.isEmpty());
        EnableControls();
    });
    return 1;
}

// Disabled inputs keep their contents. The methods that read the controls ignore them while their
// check box is off, so ticking it again brings the earlier value back.
void CPrefTasksSettingsPage::EnableControls()
{
    m_pResumeFrom->setEnabled(m_pResumeBetween->isChecked());
    m_pResumeTo->setEnabled(m_pResumeBetween->isChecked());
    m_pResumeMinutes->setEnabled(m_pResumeAtStart->isChecked());
    m_pExportDir->setEnabled(m_pExportOn->isChecked());
    m_pExportBrowse->setEnabled(m_pExportOn->isChecked());
    m_pNewAction->setEnabled(m_pNewActionOn->isChecked());
    m_pNewPlaylist->setEnabled(m_pNewPlaylistOn->isChecked());
}

// Turns the two check boxes and lists into the six flags. At most one of the four download flags
// and one of the two playlist flags gets set here, because each list has a single selected item.
CPrefTasksSettingsPage::Flags CPrefTasksSettingsPage::FlagsFromControls() const
{
    Flags flags;
    if (m_pNewActionOn->isChecked()) {
        // The cases follow the order of NewActionSettings; an index of -1 sets no flag.
        switch (m_pNewAction->currentIndex()) {
        case 0:
            flags.m_bDownloadAll = 1;
            break;
        case 1:
            flags.m_bDownloadNewest = 1;
            break;
        case 2:
            flags.m_bListAll = 1;
            break;
        case 3:
            flags.m_bListNewest = 1;
            break;
        default:
            break;
        }
    }
    if (m_pNewPlaylistOn->isChecked()) {
        flags.m_bPlaylistAll = m_pNewPlaylist->currentIndex() == 0 ? 1 : 0;
        flags.m_bPlaylistNewest = m_pNewPlaylist->currentIndex() == 1 ? 1 : 0;
    }
    return flags;
}

// Gives -1 for "off", the form that OnInitDialog reads back as an unticked box, so that 0 stays
// free for a resume without delay.
int CPrefTasksSettingsPage::MinutesFromControls() const
{
    return m_pResumeAtStart->isChecked() ? m_pResumeMinutes->value() : -1;
}

// Empty means no export, whether the box is unticked or the folder was left blank.
QString CPrefTasksSettingsPage::ExportFolderFromControls() const
{
    return m_pExportOn->isChecked() ? m_pExportDir->text() : QString();
}

QString CPrefTasksSettingsPage::ScheduleFromControls() const
{
    if (!m_pResumeBetween->isChecked())
        return QString();
    // From half past nine to five in the afternoon gives "9:30:0-17:0:0", which OnInitDialog
    // splits again at the dash.
    return FormatScheduleTime(m_pResumeFrom->time()) + u'-'
        + FormatScheduleTime(m_pResumeTo->time());
}

void CPrefTasksSettingsPage::OnEdit(int controlID)
{
    // The browse button changes the folder box and then goes on to the comparison below like any
    // other edit; an empty answer ends here and changes nothing.
    if (controlID == IDC_TASK_EXPORT_BROWSE) {
        const QString folder
            = GetCommandDialogs()->AskFolder(QStringLiteral("Select directory to export"));
        if (folder.isEmpty())
            return;
        Exchange([&] { m_pExportDir->setText(folder); });
    }
    Exchange([this] { EnableControls(); });
    if (!m_pEdited)
        return;
    const Flags flags = FlagsFromControls();
    // Each value is compared with the source OnInitDialog loaded it from: minutes, folder and
    // schedule with the working copy, the check boxes and lists with the current settings.
    SetChanged(MinutesFromControls() != m_pEdited->GetFieldInt(Setting::DownloadAtStartUp)
        || ExportFolderFromControls() != m_pEdited->GetFieldString(Setting::AutoExportDir, 1)
        || ScheduleFromControls() != m_pEdited->GetFieldString(Setting::ScheduleInterval, 1)
        || flags.m_bDownloadAll != CurrentBool(Setting::AutoStartNewDownload)
        || flags.m_bDownloadNewest != CurrentBool(Setting::DownloadLatestEpisodeOnlyAtDetection)
        || flags.m_bListAll != CurrentBool(Setting::AutoAddIntoDownloadList)
        || flags.m_bListNewest != CurrentBool(Setting::AddLatestEpisodeToDownloadListAtDetection)
        || flags.m_bPlaylistAll != CurrentBool(Setting::AutoAddIntoPlaylist)
        || flags.m_bPlaylistNewest != CurrentBool(Setting::AddLatestEpisodeToPlaylistAtDetection)
        || int(m_pAddAtFinish->isChecked()) != CurrentBool(Setting::AddIntoPlaylistAtDownloadFinish)
        || int(m_pRenameToTitle->isChecked())
            != CurrentBool(Setting::AutoReplaceFileNameWithPostTitle));
}

// Stores the six flags and reports each one that changed to the bins. Going from "download all" to
// "download newest one" gives two calls: OPTION_DOWNLOAD_ALL with 0, then OPTION_DOWNLOAD_NEWEST
// with 1. The caller has already made sure that m_pEdited is set.
void CPrefTasksSettingsPage::ApplyNewEpisodeFlags(const Flags& flags)
{
    SettingsPageCalls* calls = SettingsPageCalls::Get();
    const std::pair<int, std::pair<int, int>> order[] = {
        { Setting::AutoAddIntoPlaylist, { OPTION_PLAYLIST_ALL, flags.m_bPlaylistAll } },
        { Setting::AutoStartNewDownload, { OPTION_DOWNLOAD_ALL, flags.m_bDownloadAll } },
        { Setting::AutoAddIntoDownloadList, { OPTION_LIST_ALL, flags.m_bListAll } },
        { Setting::DownloadLatestEpisodeOnlyAtDetection,
            { OPTION_DOWNLOAD_NEWEST, flags.m_bDownloadNewest } },
        { Setting::AddLatestEpisodeToDownloadListAtDetection,
            { OPTION_LIST_NEWEST, flags.m_bListNewest } },
        { Setting::AddLatestEpisodeToPlaylistAtDetection,
            { OPTION_PLAYLIST_NEWEST, flags.m_bPlaylistNewest } },
    };
    for (const auto& [setting, bitAndFlag] : order) {
        // An equal flag is skipped, so the bins hear nothing about options the user did not touch.
        // The check has to precede the write, which makes both sides equal.
        if (m_pEdited->GetFieldBool(setting) == bitAndFlag.second)
            continue;
        m_pEdited->SetValueBOOL(setting, bitAndFlag.second, 1);
        calls->UpdateDownloadSettingsOfBins(bitAndFlag.first, bitAndFlag.second);
    }
}

int CPrefTasksSettingsPage::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    SettingsPageCalls* calls = SettingsPageCalls::Get();
    // The controls are read into flags before a question is asked, because the branch for a
    // refusal unticks the boxes.
    const Flags flags = FlagsFromControls();
    const int minutes = MinutesFromControls();
    m_pEdited->SetValueInt(Setting::DownloadAtStartUp, minutes, 1);

    const int rename = m_pRenameToTitle->isChecked() ? 1 : 0;
    // The stored value has to be compared before it is overwritten, or the bins would not be told
    // of the change.
    if (calls->HasSubscriptionsCtrl()
        && m_pEdited->GetFieldBool(Setting::AutoReplaceFileNameWithPostTitle) != rename) {
        m_pEdited->SetValueBOOL(Setting::AutoReplaceFileNameWithPostTitle, rename, 1);
        calls->UpdateDownloadSettingsOfBins(OPTION_NAME_AFTER_TITLE, rename);
    }

    // The per-file-type rules go only when a rule for every new episode replaces them.
    const bool newRulesStored
        = !m_pEdited->GetFieldString(Setting::CommandsToApplyAtNewEp, 1).isEmpty();
    // Without a new action chosen, or without stored rules, nothing would be overwritten and no
    // question is needed.
    const bool replaceNewRules = flags.AnyNewEpisodeFlag() && newRulesStored;
    // Starts as true so that an apply which needs no question goes ahead as if it had been
    // accepted.
    bool newAccepted = true;
    if (replaceNewRules)
        newAccepted = AskYesNo(
            QStringLiteral("Changing automated actions on new episodes will overwrite already set "
                           "automation with specific file types. Are you sure to continue?"));
    // A refusal leaves the stored rules and the six flags as they were, but the rest of the apply
    // still runs.
    if (newAccepted && calls->HasSubscriptionsCtrl()) {
        if (replaceNewRules)
            m_pEdited->SetValueStr(Setting::CommandsToApplyAtNewEp, QString(), 1);
        ApplyNewEpisodeFlags(flags);
    } else {
        Exchange([this] {
            m_pNewPlaylistOn->setChecked(false);
            m_pNewActionOn->setChecked(false);
        });
    }

    const bool atFinish = m_pAddAtFinish->isChecked();
    const QString exportDir = ExportFolderFromControls();
    // Adding to the playlist or a folder to export to is enough to replace the rules for
    // downloaded episodes. With the box unticked and no folder, the stored rules stay and no
    // question comes up.
    const bool replaceDownloadRules = (atFinish || !exportDir.isEmpty())
        && !m_pEdited->GetFieldString(Setting::CommandsToApplyAtDownloadEp, 1).isEmpty();
    bool downloadAccepted = true;
    if (replaceDownloadRules)
        downloadAccepted = AskYesNo(
            QStringLiteral("Changing automated actions on downloaded episodes will overwrite "
                           "already set automation with specific file types. Are you sure to "
                           "continue?"));
    if (downloadAccepted) {
        if (replaceDownloadRules)
            m_pEdited->SetValueStr(Setting::CommandsToApplyAtDownloadEp, QString(), 1);
        // The bins are told only of a real change, so this is checked before the new value is
        // stored.
        if (m_pEdited->GetFieldBool(Setting::AddIntoPlaylistAtDownloadFinish) != int(atFinish)) {
            m_pEdited->SetValueBOOL(Setting::AddIntoPlaylistAtDownloadFinish, atFinish ? 1 : 0, 1);
            calls->UpdateDownloadSettingsOfBins(OPTION_PLAYLIST_DOWNLOADED, atFinish ? 1 : 0);
        }
        // Stored without a comparison, since no call to the bins depends on it; an empty folder
        // switches the export off.
        m_pEdited->SetValueStr(Setting::AutoExportDir, exportDir, 1);
    } else {
        Exchange([this] {
            m_pExportDir->clear();
            m_pExportOn->setChecked(false);
            m_pAddAtFinish->setChecked(false);
        });
    }

    bool scheduleChanged = false;
    const QString schedule = ScheduleFromControls();
    if (m_pResumeBetween->isChecked()) {
        // An interval equal to the stored one is neither written nor announced, so applying some
        // other edit does not send the schedule command.
        if (schedule != m_pEdited->GetFieldString(Setting::ScheduleInterval, 1)) {
            m_pEdited->SetValueStr(Setting::ScheduleInterval, schedule, 1);
            scheduleChanged = true;
        }
    } else {
        m_pEdited->SetValueStr(Setting::ScheduleInterval, QString(), 1);
    }

    // Lists all the settings this method can write, including those a branch above may have
    // skipped. A setting added to the page has to be added here too.
    CommitToCurrent(
        { Setting::ScheduleInterval, Setting::AutoExportDir, Setting::CommandsToApplyAtDownloadEp,
            Setting::CommandsToApplyAtNewEp, Setting::AddIntoPlaylistAtDownloadFinish,
            Setting::AddLatestEpisodeToDownloadListAtDetection,
            Setting::DownloadLatestEpisodeOnlyAtDetection,
            Setting::AddLatestEpisodeToPlaylistAtDetection, Setting::AutoStartNewDownload,
            Setting::AutoAddIntoDownloadList, Setting::AutoAddIntoPlaylist,
            Setting::AutoReplaceFileNameWithPostTitle, Setting::DownloadAtStartUp });
    // Sent after the commit, so that the current settings already hold the new interval when the
    // command goes out.
    if (scheduleChanged)
        calls->SendGUICommand(CMD_COM_CHECK_SCHEDULE, QString(), m_pSettingsManager);
    // A refused question may have unticked boxes above, so the inputs that depend on them are
    // brought into line here.
    Exchange([this] { EnableControls(); });
    m_bModified = 0;
    return 1;
}

// Takes over the settings for automation on new and downloaded episodes only. The resume minutes,
// the schedule and the renaming are not in the list, so their values in the working copy stay as
// they are.
void CPrefTasksSettingsPage::ReloadAutomationSettings()
{
    // The automation dialogs wrote these into the current settings; the page's working
    // copy takes them in, so an edit here compares with (and replaces) what they wrote.
    PreferencesWorkingCopy::TakeCurrentFrom(m_pEdited, m_pReference,
        { Setting::CommandsToApplyAtNewEp, Setting::CommandsToApplyAtDownloadEp,
            Setting::AutoExportDir, Setting::AutoStartNewDownload,
            Setting::AddIntoPlaylistAtDownloadFinish, Setting::AutoAddIntoDownloadList,
            Setting::AutoAddIntoPlaylist, Setting::DownloadLatestEpisodeOnlyAtDetection,
            Setting::AddLatestEpisodeToDownloadListAtDetection,
            Setting::AddLatestEpisodeToPlaylistAtDetection });
    Exchange([this] {
        m_pExportDir->setText(
            Preferences::GetCurrentPreferencesStringValue(Setting::AutoExportDir));
        m_pAddAtFinish->setChecked(CurrentBool(Setting::AddIntoPlaylistAtDownloadFinish));
        m_pNewPlaylistOn->setChecked(CurrentBool(Setting::AutoAddIntoPlaylist));
        // Downloading is looked at before listing, in the order OnInitDialog uses, so it wins when
        // both settings are on.
        if (CurrentBool(Setting::AutoStartNewDownload)) {
            m_pNewAction->setCurrentIndex(0);
            m_pNewActionOn->setChecked(true);
        } else if (CurrentBool(Setting::AutoAddIntoDownloadList)) {
            // Item 2 is the position of AutoAddIntoDownloadList in NewActionSettings; reordering
            // that list means changing this number as well.
            m_pNewAction->setCurrentIndex(2);
            m_pNewActionOn->setChecked(true);
        }
    });
    SetChanged(false);
}
