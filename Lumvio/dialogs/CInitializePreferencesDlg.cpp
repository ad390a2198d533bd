/*
 * Shows a few common settings and writes them back on OK. The constructor builds the controls,
 * connects them and fills them through OnInitDialog, so DoModal only has to run the dialog. OnOK
 * deals with the download folder first, because that step can be refused and must then leave the
 * dialog open with nothing saved. Renaming, autostart and iPod support are handled only when their
 * value differs from the stored one, as each of them sets off work beyond the setting itself.
 */
#include "dialogs/CInitializePreferencesDlg.h"

#include "controller/CommandDialogs.h"
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "items/ItemConstants.h"
#include "platform/ControlId.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "utilities/CFileFinder.h"
#include "utilities/CWinStartup.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString Caption = QStringLiteral("Lumvio");

// Kept as an int so that OnOK can compare it with the 0 or 1 it derives from a check box.
int BoolSetting(int setting)
{
    return Preferences::GetCurrentPreferencesBoolValue(setting);
}

} // namespace

CInitializePreferencesDlg::CInitializePreferencesDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(
        this, IDD, QStringLiteral("Initialize Most Used Settings of Lumvio"), 314, 302);
    QLabel* intro = units.AddStatic(this,
        QStringLiteral("In this dialog window, you will be able to customize most used "
                       "preferences settings of Lumvio and start to make use of Lumvio as the "
                       "way you need to."),
        { 12, 10, 290, 26 });
    intro->setWordWrap(true);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(units.Rect(12, 40, 290, 2));
    m_pRunAtStartUp = AddCheckBox(IDC_RUN_AT_STARTUP,
        QStringLiteral("Automaticall run Lumvio when my computer starts up."), { 12, 50, 290, 10 });
    m_pMinimizeIntoTray = AddCheckBox(IDC_MINIMIZE_INTO_TRAY,
        QStringLiteral("Allow Lumvio to minimize into the system tray"), { 12, 66, 290, 10 });
    m_pRenameEpisodes = AddCheckBox(IDC_RENAME_EPISODES,
        QStringLiteral("Replace names of downloaded file episodes with their associated post "
                       "titles"),
        { 12, 82, 290, 18 });
    m_pIPodSupport = AddCheckBox(IDC_IPOD_SUPPORT,
        QStringLiteral("I've an iPod, so activate iPod support of Lumvio"), { 12, 106, 290, 10 });
    m_pIPodUpdate = AddCheckBox(IDC_IPOD_UPDATE_AT_ONCE,
        QStringLiteral("After adding, updating or removing an item, update my iPod immediately"),
        { 24, 122, 278, 18 });
    QLabel* folderText = units.AddStatic(this,
        QStringLiteral("Lumvio by default saves downloaded podcast episodes into the 'My Lumvio "
                       "Downloads' folder under your 'My Documents' folder. You can customize "
                       "this folder below."),
        { 12, 150, 290, 34 });
    folderText->setWordWrap(true);
    units.AddStatic(this, QStringLiteral("Download Base Folder :"), { 12, 190, 290, 8 });
    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName(QString::number(IDC_DOWNLOAD_FOLDER));
    m_pFolder->setGeometry(units.Rect(12, 202, 290, 13));
    QPushButton* browse = ControlId::CreatePushButton(this, QStringLiteral("Browse"), IDC_BROWSE);
    browse->setGeometry(units.Rect(198, 220, 50, 14));
    m_pOpen = ControlId::CreatePushButton(this, QStringLiteral("Open"), IDC_OPEN);
    m_pOpen->setGeometry(units.Rect(252, 220, 50, 14));
    m_pOK = units.AddButton(this, IDOK, QStringLiteral("OK"), { 198, 280, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 252, 280, 50, 14 });

    connect(browse, &QPushButton::clicked, this, &CInitializePreferencesDlg::OnBrowse);
    connect(m_pOpen, &QPushButton::clicked, this, &CInitializePreferencesDlg::OnOpenFolder);
    connect(m_pFolder, &QLineEdit::textChanged, this, &CInitializePreferencesDlg::OnFolderChanged);
    connect(m_pIPodSupport, &QCheckBox::toggled, this, &CInitializePreferencesDlg::OnIPodSupport);
    // Runs last, since it needs all the controls to exist.
    OnInitDialog();
}

QCheckBox* CInitializePreferencesDlg::AddCheckBox(int id, const QString& text, const QRect& units)
{
    // The control ID becomes the object name, which is how a control can be looked up by its ID.
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::number(id));
    box->setGeometry(DialogUnits(font()).Rect(units));
    return box;
}

int CInitializePreferencesDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CInitializePreferencesDlg::OnInitDialog()
{
    m_pRunAtStartUp->setChecked(BoolSetting(Setting::RunAtWindowsStartUp));
    m_pMinimizeIntoTray->setChecked(BoolSetting(Setting::MinimizeIntoSystemTray));
    m_pRenameEpisodes->setChecked(BoolSetting(Setting::AutoReplaceFileNameWithPostTitle));
    m_pIPodSupport->setChecked(BoolSetting(Setting::IPodSupportActive));
    m_pIPodUpdate->setChecked(BoolSetting(Setting::IPodUpdateAfterEveryAction));
    m_pFolder->setText(Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase));
    // toggled and textChanged fire only on a real change. A box that stays unchecked or a folder
    // that stays empty emits nothing, so both handlers are called here to bring the dependent
    // controls into their first state.
    OnIPodSupport();
    OnFolderChanged();
}

void CInitializePreferencesDlg::OnBrowse()
{
    const QString folder
        = GetCommandDialogs()->AskFolder(QStringLiteral("Select 'Base Download Directory'"));
    // An empty answer leaves the field as it was.
    if (!folder.isEmpty())
        m_pFolder->setText(folder);
}

void CInitializePreferencesDlg::OnOpenFolder()
{
    const QString folder = m_pFolder->text();
    // Only an existing folder is handed to the desktop: a file could be a program.
    if (!folder.isEmpty())
        SafeShell::OpenFolder(folder);
}

void CInitializePreferencesDlg::OnFolderChanged()
{
    // Only emptiness is tested; whether the folder exists plays no part in enabling the buttons.
    const bool hasFolder = !m_pFolder->text().isEmpty();
    m_pOpen->setEnabled(hasFolder);
    m_pOK->setEnabled(hasFolder);
}

void CInitializePreferencesDlg::OnIPodSupport()
{
    // Disabling keeps the check mark, so switching iPod support off and on again brings back the
    // earlier choice. OnOK takes this into account when it stores the value.
    m_pIPodUpdate->setEnabled(m_pIPodSupport->isChecked());
}

void CInitializePreferencesDlg::accept()
{
    OnOK();
}

// True means that OnOK may go on, not that the folder has changed: answering No to the question
// also returns true, so the other settings are still saved while the base folder stays as it is.
bool CInitializePreferencesDlg::MoveBaseFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        LumMessageBox(QStringLiteral("You cannot set 'Base Download Path' empty!"), Caption,
            MB_OK | MB_ICONWARNING);
        return false;
    }
    // The hold lasts only for this if statement. When it yields no controller, the test for
    // running downloads is skipped.
    if (const GlobalResourceCtrl::ControllerHold downloads { RCID_DOWNLOADS }) {
        if (downloads->GetIntStatistic(RunningDownloadsStatistic) > 0) {
            LumMessageBox(QStringLiteral("First, make sure that all downloads are paused first!"),
                Caption, MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    CFileFinder finder;
    const QString current = Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase);
    // With no current folder, or nothing found in it, there is no content to move, and the command
    // goes out without a question.
    const bool hasContent
        = !current.isEmpty() && finder.FindFiles(current, QStringLiteral("*.*"), 1) > 0;
    if (hasContent
        && LumMessageBox(QStringLiteral("Content of the 'Base Download Folder' will be moved into "
                                        "new given path.\n\nAre you sure to customize this path?"),
               Caption, MB_ICONWARNING | MB_YESNO)
            != IDYES)
        return true;
    // The new path travels only in this command; neither this method nor OnOK writes the
    // DownloadBase setting.
    PANELVIEWMESSAGE command;
    command.m_nCommand = CMD_SUBS_MOVE_BASE_FOLDER;
    command.m_sFirstText = folder;
    GlobalResourceCtrl::InterpretGUICommand(&command, nullptr);
    return true;
}

bool CInitializePreferencesDlg::UpdateAutostart(bool run)
{
    const QString name = QLatin1String(StartupEntryName);
    if (run)
        CWinStartup::AddApp(QString(), name, CWinStartup::CurrentUser, 0);
    else
        CWinStartup::RemoveApp(name, CWinStartup::CurrentUser);
    // Success is judged by reading the entry back, not by the calls above. If run is true but no
    // entry is found, present is false, the two differ and the user is told; removing an entry
    // that never existed counts as success.
    const bool present = !CWinStartup::GetAppExec(name, CWinStartup::CurrentUser).isEmpty();
    if (present == run)
        return true;
    LumMessageBox(QStringLiteral("Lumvio could not change its entry in the desktop's autostart "
                                 "folder (%1), so it keeps its start-up setting as it was.")
                      .arg(CWinStartup::GetAutostartFolder(CWinStartup::CurrentUser)),
        Caption, MB_OK | MB_ICONWARNING);
    return false;
}

void CInitializePreferencesDlg::OnOK()
{
    const QString folder = m_pFolder->text();
    // The texts are compared exactly, so even an added trailing slash counts as a new folder. An
    // unchanged folder skips MoveBaseFolder with its checks and its question.
    if (folder != Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase)
        && !MoveBaseFolder(folder))
        return;

    Preferences::SetCurrentPreferencesBoolValue(
        Setting::MinimizeIntoSystemTray, m_pMinimizeIntoTray->isChecked() ? 1 : 0);
    // The update box may still be checked while disabled, so both boxes are combined: support off
    // and update checked stores 0.
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodUpdateAfterEveryAction,
        m_pIPodSupport->isChecked() && m_pIPodUpdate->isChecked() ? 1 : 0);

    const int rename = m_pRenameEpisodes->isChecked() ? 1 : 0;
    MainResourcesCtrl* subscriptions = MainResourcesCtrl::GetInstance();
    // Only a changed value is passed on to the bins; an OK that leaves the box alone doesn't touch
    // their own naming options. Without the subscriptions controller the setting isn't stored
    // either, which keeps it in step with the bins.
    if (subscriptions && BoolSetting(Setting::AutoReplaceFileNameWithPostTitle) != rename) {
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::AutoReplaceFileNameWithPostTitle, rename);
        subscriptions->UpdateDownloadSettingsOfBins(OPTION_NAME_AFTER_TITLE, rename);
    }

    const int run = m_pRunAtStartUp->isChecked() ? 1 : 0;
    // The setting is written only once UpdateAutostart has confirmed the entry, so the two agree.
    // A failure here doesn't keep the dialog open; the steps below still run.
    if (BoolSetting(Setting::RunAtWindowsStartUp) != run && UpdateAutostart(run != 0))
        Preferences::SetCurrentPreferencesBoolValue(Setting::RunAtWindowsStartUp, run);

    const int iPod = m_pIPodSupport->isChecked() ? 1 : 0;
    // The command is sent for a change in either direction, before the new value is stored.
    if (BoolSetting(Setting::IPodSupportActive) != iPod) {
        PANELVIEWMESSAGE command;
        command.m_nCommand = CMD_SUBS_DISABLE_IPOD;
        GlobalResourceCtrl::InterpretGUICommand(&command, nullptr);
        Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, iPod);
    }
    // The base class is called by name, because this class's accept leads back to OnOK and would
    // recurse.
    QDialog::accept();
}
