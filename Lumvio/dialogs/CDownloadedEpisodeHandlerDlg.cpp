/*
 * Adds an export folder to the shared episode handler dialog and moves its three choices, folder,
 * command and playlist, between the controls and their storage. For all types together the values
 * live in the preferences; for a single type they live in an EpisodeCommandRecord. Each storing
 * method has a showing counterpart that must use the same settings or fields. An empty folder
 * means "no export" throughout, so the check box has no stored value of its own.
 */
#include "dialogs/CDownloadedEpisodeHandlerDlg.h"

#include "controller/CommandDialogs.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/DialogUnits.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

CDownloadedEpisodeHandlerDlg::CDownloadedEpisodeHandlerDlg(QWidget* parent)
    : EpisodeHandlerDlg(
        { IDD, QStringLiteral("Handle Downloaded Episodes"),
            QStringLiteral("How to handle downloaded episodes"),
            QStringLiteral("When Lumvio finishes downloading episodes, you can make it apply "
                           "certain commands on those downloaded files so that you can use them "
                           "as soon as possible"),
            IDC_COMMANDS_GROUP, IDC_RUN_COMMAND,
            QStringLiteral("Run following &command (%f: full file path, %n episode file name)"),
            IDC_COMMAND, QStringLiteral("Add downloaded episode into the &playlist") },
        Setting::CommandsToApplyAtDownloadEp, CMD_SUBS_RELOAD_DOWNLOAD_RULES, parent)
{
    const DialogUnits units(font());
    m_pExport
        = new QCheckBox(QStringLiteral("&Export downloaded file into selected directory"), this);
    m_pExport->setObjectName(QString::number(IDC_EXPORT));
    m_pExport->setGeometry(units.Rect(OWN_ROWS_LEFT, OWN_ROWS_TOP, 272, 10));
    m_ctrlExportEdit = new QLineEdit(this);
    m_ctrlExportEdit->setObjectName(QString::number(IDC_EXPORT_FOLDER));
    // The row is indented by 10 and lines up with the check box above: the field ends at 10 + 208
    // = 218, the button starts at 222 after a gap of 4 and ends at 272, the check box's width.
    m_ctrlExportEdit->setGeometry(units.Rect(OWN_ROWS_LEFT + 10, OWN_ROWS_TOP + 13, 208, 12));
    m_ctrlBrowseButton = new QPushButton(QStringLiteral("&Browse"), this);
    m_ctrlBrowseButton->setObjectName(QString::number(IDC_BROWSE));
    m_ctrlBrowseButton->setGeometry(units.Rect(OWN_ROWS_LEFT + 222, OWN_ROWS_TOP + 12, 50, 14));
    // Keeps Enter from opening the folder dialog, as push buttons in a QDialog are auto-default.
    m_ctrlBrowseButton->setAutoDefault(false);
    PlaceOwnControls(m_pExport, m_ctrlBrowseButton);
    connect(m_pExport, &QCheckBox::toggled, this, [this](bool on) {
        m_ctrlExportEdit->setEnabled(on);
        m_ctrlBrowseButton->setEnabled(on);
    });
    connect(m_ctrlBrowseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

// An unticked box gives an empty string even while a path is still in the disabled field, so
// storing in that state drops the folder.
QString CDownloadedEpisodeHandlerDlg::ShownFolder() const
{
    return m_pExport->isChecked() ? m_ctrlExportEdit->text() : QString();
}

void CDownloadedEpisodeHandlerDlg::ShowFolder(const QString& folder)
{
    m_ctrlExportEdit->setText(folder);
    // The box is derived from the folder. A box ticked without a folder is therefore stored as
    // empty and comes back unticked.
    m_pExport->setChecked(!folder.isEmpty());
}

void CDownloadedEpisodeHandlerDlg::StoreShownValues(EpisodeCommandRecord& record)
{
    // In this dialog the record's m_sSecond carries the export folder; ShowTypeValues reads it
    // back from there.
    record.m_sSecond = ShownFolder();
    record.m_sCommand = ShownCommand();
    record.m_bAddToPlaylist = m_pAddToPlaylist->isChecked() ? 1 : 0;
}

void CDownloadedEpisodeHandlerDlg::ShowAllTypesValues()
{
    ShowCommand(
        Preferences::GetCurrentPreferencesStringValue(Setting::GlobalCommandAtDownloadFinish));
    // An empty setting unticks the export box through ShowFolder.
    ShowFolder(Preferences::GetCurrentPreferencesStringValue(Setting::AutoExportDir));
    m_pAddToPlaylist->setChecked(
        Preferences::GetCurrentPreferencesBoolValue(Setting::AddIntoPlaylistAtDownloadFinish));
}

void CDownloadedEpisodeHandlerDlg::ShowTypeValues(const EpisodeCommandRecord& record)
{
    ShowCommand(record.m_sCommand);
    ShowFolder(record.m_sSecond);
    m_pAddToPlaylist->setChecked(record.m_bAddToPlaylist != 0);
}

// Sets both states outright because the toggled handler runs only when the box really changes,
// which a refresh with an equal value does not cause.
void CDownloadedEpisodeHandlerDlg::UpdateOwnControls()
{
    m_ctrlExportEdit->setEnabled(m_pExport->isChecked());
    m_ctrlBrowseButton->setEnabled(m_pExport->isChecked());
}

void CDownloadedEpisodeHandlerDlg::WriteAllTypesSettings()
{
    Preferences::SetCurrentPreferencesStringValue(
        Setting::GlobalCommandAtDownloadFinish, ShownCommand());
    // With the export box unticked this writes an empty folder, which ends the export for all
    // types.
    Preferences::SetCurrentPreferencesStringValue(Setting::AutoExportDir, ShownFolder());
    Preferences::SetCurrentPreferencesBoolValue(
        Setting::AddIntoPlaylistAtDownloadFinish, m_pAddToPlaylist->isChecked() ? 1 : 0);
}

void CDownloadedEpisodeHandlerDlg::ClearAllTypesSettings()
{
    Preferences::SetCurrentPreferencesStringValue(
        Setting::GlobalCommandAtDownloadFinish, QString());
    // Empty is the value ShowFolder turns into an unticked box.
    Preferences::SetCurrentPreferencesStringValue(Setting::AutoExportDir, QString());
}

void CDownloadedEpisodeHandlerDlg::OnBrowse()
{
    const QString folder
        = GetCommandDialogs()->AskFolder(QStringLiteral("Select directory to export"));
    // An empty answer keeps the folder already entered. A chosen one only fills the field here;
    // storing it is left to the methods above.
    if (!folder.isEmpty())
        m_ctrlExportEdit->setText(folder);
}
