/*
 * Starts the program, runs its event loop and takes it down again. A start first tries to become
 * the single instance; if another is running, it passes its link on and ends. Otherwise it reads
 * the command line, starts the user platform, creates the main window and opens a link it was
 * given. Whatever the start came to, the run finishes through the same shutdown step. Termination
 * requests and the desktop's session end share one path that saves the settings before leaving.
 */
#include "shell/CMainApp.h"

#include "controller/ControllerCommands.h"
#include "controller/MakerService.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CFeedbackDlg.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/Folders.h"
#include "platform/SingleInstance.h"
#include "platform/StringTable.h"
#include "platform/TerminationSignals.h"
#include "shell/CAppUserResourcesCtrl.h"
#include "shell/CLumvioCommandLineInfo.h"
#include "shell/CMainFrame.h"
#include "shell/DialogLauncherCtrl.h"
#include "shell/FirstPaintLog.h"
#include "shell/RefreshLog.h"
#include "shell/ShellConstants.h"
#include "utilities/Utility.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>

namespace {

CMainApp* g_pApp = nullptr;

const QString AppTitle = QStringLiteral("Lumvio");

} // namespace

CMainApp::CMainApp()
{
    g_pApp = this;
}

CMainApp::~CMainApp()
{
    delete m_pMainFrame;
    if (g_pApp == this)
        g_pApp = nullptr;
}

CMainApp* CMainApp::GetApp()
{
    return g_pApp;
}

CMainFrame* CMainApp::GetMainFrame() const
{
    return m_pMainFrame;
}

QString CMainApp::ExitMarkPath()
{
    return GlobalResourceCtrl::GetGlobalLumPath() + u'/' + QLatin1String(EXIT_MARK_FILE);
}

// The event loop is entered only when there is a window to serve. ExitInstance runs in every case,
// and its 0 is the exit code even when the start was cut short.
int CMainApp::Run(const QStringList& arguments)
{
    if (InitInstance(arguments) && m_pMainFrame && !m_pMainFrame->IsDestroyed())
        QCoreApplication::exec();
    delete m_pMainFrame;
    return ExitInstance();
}

// Returns 1 when the event loop should run and 0 when there is nothing to run, which covers a
// finished hand-over or uninstall as well as a failed start.
int CMainApp::InitInstance(const QStringList& arguments)
{
    // From here on a termination request ends the run in order, once the loop runs.
    m_pSignals = std::make_unique<TerminationSignals>();
    connect(m_pSignals.get(), &TerminationSignals::Requested, this, &CMainApp::EndSession);
    m_pSignals->Install();

    m_pSingleInstance = std::make_unique<SingleInstance>(Folders::DataFolder());
    // Comes before the user platform is created, so a second start does not open the data folder's
    // user data next to the running one.
    if (!m_pSingleInstance->TryBecomeInstance()) {
        HandOverToRunningInstance(arguments);
        return 0;
    }

    StringTable::SetString(IDS_APP_TITLE, AppTitle);
    StringTable::SetString(IDR_MAINFRAME, AppTitle);
    m_pUserPlatform = new CAppUserResourcesCtrl;

    CLumvioCommandLineInfo commandLine;
    commandLine.ParseCommandLine(arguments);
    // Nothing of the system answers the uninstall request of a running instance: this
    // start has nothing to end.
    if (commandLine.m_bUninstall)
        return 0;
    if (commandLine.m_bFullUninstall) {
        RunFullUninstall();
        return 0;
    }

    if (!m_pUserPlatform->StartUserPlatform(0))
        return 0;
    DialogLauncherCtrl::Register();

    FirstPaintLog::InstallIfAsked();
    RefreshLog::InstallIfAsked();
    HomePaintLog::InstallIfAsked();
    m_pMainFrame = new CMainFrame;
    m_pMainFrame->SetHiddenInTray(commandLine.m_bBackground);
    m_pMainFrame->SetUserPlatform(m_pUserPlatform);
    // Queued, because quit() has no effect before the event loop runs; a close during start-up is
    // then acted on once it does.
    connect(m_pMainFrame, &CMainFrame::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    if (m_pMainFrame->Create() != 0)
        return 0;
    m_pSingleInstance->SetReceiver([this](const QString& text) {
        if (m_pMainFrame)
            m_pMainFrame->OnInstanceMessage(text);
    });

    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { EndSession(); });

    // Needs the main window, so it waits until Create has succeeded.
    if (!commandLine.m_sLinkText.isEmpty()) {
        PANELVIEWMESSAGE command;
        command.m_nCommand = CMD_SUBS_FOLLOW_LINK;
        command.m_sFirstText = commandLine.m_sLinkText;
        GlobalResourceCtrl::InterpretGUICommand(&command, nullptr);
    }
    CheckExitMark();
    return 1;
}

void CMainApp::HandOverToRunningInstance(const QStringList& arguments)
{
    CLumvioCommandLineInfo commandLine;
    commandLine.ParseCommandLine(arguments);
    // The restore message goes first and is sent even without a link.
    QStringList texts { QLatin1String(RESTORE_MESSAGE) };
    // The link goes along, so that a link clicked while the program runs is opened.
    if (!commandLine.m_sLinkText.isEmpty())
        texts.append(commandLine.m_sLinkText);
    SingleInstance::SendToRunningInstance(Folders::DataFolder(), texts);
}

void CMainApp::RunFullUninstall()
{
    // The user's data goes first, so it is deleted whether or not the survey can be shown.
    m_pUserPlatform->DeleteUserPlatform(QLatin1String(LUMVIO_USER));
    // Without the maker's service there is nowhere to send the survey to.
    if (!MakerService().IsAvailable())
        return;
    CFeedbackDlg survey;
    survey.SetMode(CFeedbackDlg::UninstallSurvey);
    survey.DoModal();
}

void CMainApp::CheckExitMark()
{
    const QString marker = ExitMarkPath();
    // A mark found here was left by an earlier run. The report is shown only if the mark could be
    // removed and the service is there; a new mark is written for this run either way.
    if (QFile::exists(marker) && QFile::remove(marker) && MakerService().IsAvailable()) {
        CFeedbackDlg report;
        report.SetMode(CFeedbackDlg::AbnormalTermination);
        report.DoModal();
    }
    Utility::SaveIntoFile_wUTF8(marker, QString(), 1, 1);
}

int CMainApp::ExitInstance()
{
    m_pSignals.reset();
    // Null when the start ended at the hand-over. Otherwise the user is logged off before the
    // resources close, and the single-instance hold is given up last, so a new start cannot take
    // over while this one is still closing.
    if (m_pUserPlatform) {
        m_pUserPlatform->LogoffActiveUser();
        m_pUserPlatform->CloseResourceCtrl();
        m_pUserPlatform = nullptr;
    }
    m_pSingleInstance.reset();
    return 0;
}

// Returns false for commands it does not handle, so the caller can tell.
bool CMainApp::OnCommand(int commandId)
{
    if (commandId != ID_APP_ABOUT)
        return false;
    OnAppAbout();
    return true;
}

void CMainApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}

void CMainApp::EndSession()
{
    // Saved before either way out, so the settings are kept even when there is no main window left
    // to close.
    if (Preferences* settings = Preferences::GetCurrentPreferences())
        settings->SaveFocusable();
    if (m_pMainFrame && !m_pMainFrame->IsDestroyed())
        m_pMainFrame->ExitProgram();
    else
        QCoreApplication::quit();
}
