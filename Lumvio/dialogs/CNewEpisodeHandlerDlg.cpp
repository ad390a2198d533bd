/*
 * Supplies the new-episode variant of EpisodeHandlerDlg: the constructor hands the base its texts,
 * ids, setting and reload command, then adds a check box and a combo for the automatic action. The
 * overrides carry the shown values to and from two places: an EpisodeCommandRecord for one file
 * type, or the global preferences for all types. Both paths meet in ShowAction, which turns an
 * action number into the state of the two controls. In a record that number is text in m_sSecond,
 * while the preferences spread it over two flags.
 */
#include "dialogs/CNewEpisodeHandlerDlg.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

CNewEpisodeHandlerDlg::CNewEpisodeHandlerDlg(QWidget* parent)
    : EpisodeHandlerDlg(
        { IDD, QStringLiteral("Handle New Episode"),
            QStringLiteral("How to handle newly detected episodes"),
            QStringLiteral("When Lumvio detects new episodes in podcasts, you can make it apply "
                           "certain commands on those episodes so that you can reach them as the "
                           "way you want."),
            IDC_COMMANDS_GROUP, IDC_RUN_COMMAND,
            QStringLiteral("Run following &command (%u: URL of episode, %n episode file name)"),
            IDC_COMMAND, QStringLiteral("Add newly detected episode into the &playlist") },
        Setting::CommandsToApplyAtNewEp, CMD_SUBS_RELOAD_NEW_RULES, parent)
{
    const DialogUnits units(font());
    m_pAutoAction
        = new QCheckBox(QStringLiteral("&When new episodes are detected, automatically"), this);
    m_pAutoAction->setObjectName(QString::number(IDC_AUTO_ACTION));
    m_pAutoAction->setGeometry(units.Rect(OWN_ROWS_LEFT, OWN_ROWS_TOP + 2, 170, 10));
    m_ctrlActionCombo = new QComboBox(this);
    m_ctrlActionCombo->setObjectName(QString::number(IDC_ACTION));
    m_ctrlActionCombo->setGeometry(units.Rect(OWN_ROWS_LEFT + 173, OWN_ROWS_TOP, 99, 12));
    // The item order is part of the stored format: index 0 stands for ACTION_DOWNLOAD and index 1
    // for ACTION_DOWNLOAD_LIST, so inserting or swapping items changes the meaning of saved
    // records.
    m_ctrlActionCombo->addItems(
        { QStringLiteral("start to download"), QStringLiteral("add to download list") });
    PlaceOwnControls(m_pAutoAction, m_ctrlActionCombo);
    connect(m_pAutoAction, &QCheckBox::toggled, this,
        [this](bool on) { m_ctrlActionCombo->setEnabled(on); });
}

void CNewEpisodeHandlerDlg::StoreShownValues(EpisodeCommandRecord& record)
{
    // The action is the combo index plus one, with 0 kept for an unchecked box: "add to download
    // list" at index 1 is stored as "2", and ShowAction subtracts the one again.
    const int action = m_pAutoAction->isChecked() ? m_ctrlActionCombo->currentIndex() + 1 : 0;
    record.m_sSecond = QString::number(action);
    record.m_sCommand = ShownCommand();
    record.m_bAddToPlaylist = m_pAddToPlaylist->isChecked() ? 1 : 0;
}

void CNewEpisodeHandlerDlg::ShowAction(int action)
{
    // For ACTION_NONE or an unknown number the combo keeps its last choice and only the box is
    // cleared. This also keeps 0 from becoming index -1, which would blank the combo.
    if (action == ACTION_DOWNLOAD || action == ACTION_DOWNLOAD_LIST)
        m_ctrlActionCombo->setCurrentIndex(action - 1);
    m_pAutoAction->setChecked(action == ACTION_DOWNLOAD || action == ACTION_DOWNLOAD_LIST);
}

void CNewEpisodeHandlerDlg::ShowAllTypesValues()
{
    // The two flags are tested in order, so if both are set the download is shown and the list
    // flag is passed over.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::AutoStartNewDownload))
        ShowAction(ACTION_DOWNLOAD);
    else if (Preferences::GetCurrentPreferencesBoolValue(Setting::AutoAddIntoDownloadList))
        ShowAction(ACTION_DOWNLOAD_LIST);
    else
        ShowAction(ACTION_NONE);
    ShowCommand(Preferences::GetCurrentPreferencesStringValue(Setting::GlobalCommandAtNew));
    m_pAddToPlaylist->setChecked(
        Preferences::GetCurrentPreferencesBoolValue(Setting::AutoAddIntoPlaylist));
}

// Empty action text converts to 0 and so shows as no automatic action.
void CNewEpisodeHandlerDlg::ShowTypeValues(const EpisodeCommandRecord& record)
{
    // The action is the number its text starts with, as the rules read it.
    ShowAction(record.m_sSecond.trimmed().toInt());
    ShowCommand(record.m_sCommand);
    m_pAddToPlaylist->setChecked(record.m_bAddToPlaylist != 0);
}

// The toggled connection is not enough: setChecked with an unchanged state emits nothing. In a new
// dialog the box is unchecked and the combo enabled, so showing ACTION_NONE would leave the combo
// enabled without this.
void CNewEpisodeHandlerDlg::UpdateOwnControls()
{
    m_ctrlActionCombo->setEnabled(m_pAutoAction->isChecked());
}

// Each setting for all new episodes excludes its counterpart for the latest episode only.
// Switching the first on therefore clears the second, while switching it off leaves the second as
// it was.
void CNewEpisodeHandlerDlg::WriteAllTypesSettings()
{
    Preferences::SetCurrentPreferencesStringValue(Setting::GlobalCommandAtNew, ShownCommand());
    const int playlist = m_pAddToPlaylist->isChecked() ? 1 : 0;
    Preferences::SetCurrentPreferencesBoolValue(Setting::AutoAddIntoPlaylist, playlist);
    if (playlist)
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::AddLatestEpisodeToPlaylistAtDetection, 0);
    const bool automatic = m_pAutoAction->isChecked();
    const int index = m_ctrlActionCombo->currentIndex();
    // At most one of the two flags becomes 1, since both depend on the same index: a checked box
    // with index 1 gives download 0 and list 1, and an unchecked box gives 0 for both.
    const int download = automatic && index == 0 ? 1 : 0;
    const int list = automatic && index == 1 ? 1 : 0;
    Preferences::SetCurrentPreferencesBoolValue(Setting::AutoStartNewDownload, download);
    if (download)
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::DownloadLatestEpisodeOnlyAtDetection, 0);
    Preferences::SetCurrentPreferencesBoolValue(Setting::AutoAddIntoDownloadList, list);
    if (list)
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::AddLatestEpisodeToDownloadListAtDetection, 0);
}

// The latest-only settings are cleared here unconditionally, whereas WriteAllTypesSettings clears
// one only when its all-episodes setting goes on.
void CNewEpisodeHandlerDlg::ClearAllTypesSettings()
{
    Preferences::SetCurrentPreferencesStringValue(Setting::GlobalCommandAtNew, QString());
    Preferences::SetCurrentPreferencesBoolValue(Setting::AutoAddIntoPlaylist, 0);
    Preferences::SetCurrentPreferencesBoolValue(Setting::AddLatestEpisodeToPlaylistAtDetection, 0);
    Preferences::SetCurrentPreferencesBoolValue(Setting::DownloadLatestEpisodeOnlyAtDetection, 0);
    Preferences::SetCurrentPreferencesBoolValue(
        Setting::AddLatestEpisodeToDownloadListAtDetection, 0);
}
