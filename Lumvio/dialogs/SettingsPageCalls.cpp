/*
 * Carries the settings pages' outside calls to the running program. Get hands out one shared
 * object, the default one unless Set has installed a replacement, and its virtual methods forward
 * to the controllers, the frame manager's panel, the start-up entries and the utilities.
 * Controllers are looked up afresh on each call, so a page may call while one is not running and
 * gets 0, false or no effect.
 */
#include "dialogs/SettingsPageCalls.h"

#include "controller/MainResourcesCtrl.h"
#include "dialogs/CDownloadedEpisodeHandlerDlg.h"
#include "dialogs/CNewEpisodeHandlerDlg.h"
#include "download/CommunicationCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "utilities/CWinStartup.h"
#include "utilities/Utility.h"

#include <QWidget>

namespace {

constexpr int STAT_RUNNING_DOWNLOADS = 1;
constexpr int PANEL_FRAME_MANAGER = 53;
// Adding, removing and checking must use the same name and the same CurrentUser scope, or the
// check would look at a different entry than the one written.
const QString StartupValueName = QStringLiteral("Lumvio Start-Up");

SettingsPageCalls g_ProgramCalls;

// Shared by both command methods. A null window, or one that is not an IIPanel, leaves the message
// without a panel to notify. The message lives on this stack frame, so its receiver must not keep
// a pointer to it.
int Send(int command, Focusable* record, const QString& text, QWidget* window)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    message.m_pFocusable = record;
    message.m_sFirstText = text;
    message.m_pPanel = dynamic_cast<IIPanel*>(window);
    int handled = 0;
    return GlobalResourceCtrl::InterpretGUICommand(&message, &handled);
}
SettingsPageCalls* g_pCalls = nullptr;

} // namespace

int SettingsPageCalls::SendGUICommand(int command, const QString& text, QWidget* window)
{
    return Send(command, nullptr, text, window);
}

int SettingsPageCalls::SendRecordCommand(
    int command, Focusable* record, const QString& text, QWidget* window)
{
    return Send(command, record, text, window);
}

int SettingsPageCalls::RunningDownloads()
{
    const GlobalResourceCtrl::ControllerHold downloads(RCID_DOWNLOADS);
    return downloads ? downloads->GetIntStatistic(STAT_RUNNING_DOWNLOADS) : 0;
}

// False covers two cases: no controller is held under the id, or the one found is not a
// CommunicationCtrl.
bool SettingsPageCalls::UpdateConnections()
{
    const GlobalResourceCtrl::ControllerHold held(RCID_DOWNLOADS);
    auto* downloads = dynamic_cast<CommunicationCtrl*>(held.Get());
    if (!downloads)
        return false;
    downloads->UpdateConnections();
    return true;
}

bool SettingsPageCalls::HasSubscriptionsCtrl()
{
    return MainResourcesCtrl::GetInstance() != nullptr;
}

bool SettingsPageCalls::UpdateDownloadSettingsOfBins(int bits, int flag)
{
    MainResourcesCtrl* subscriptions = MainResourcesCtrl::GetInstance();
    if (!subscriptions)
        return false;
    subscriptions->UpdateDownloadSettingsOfBins(bits, flag);
    return true;
}

void SettingsPageCalls::ResetSynchTimers()
{
    if (MainResourcesCtrl* subscriptions = MainResourcesCtrl::GetInstance())
        subscriptions->ResetSynchTimers(0);
}

void SettingsPageCalls::UpdateFramePanel()
{
    if (IIPanel* panel = GlobalResourceCtrl::GetPanel(PANEL_FRAME_MANAGER))
        panel->UpdatePanel();
}

void SettingsPageCalls::AddStartupEntry()
{
    CWinStartup::AddApp(QString(), StartupValueName, CWinStartup::CurrentUser, 0);
}

void SettingsPageCalls::RemoveStartupEntry()
{
    CWinStartup::RemoveApp(StartupValueName, CWinStartup::CurrentUser);
}

// An entry counts as present only when its command is not empty.
bool SettingsPageCalls::StartupEntryExists()
{
    return !CWinStartup::GetAppExec(StartupValueName, CWinStartup::CurrentUser).isEmpty();
}

void SettingsPageCalls::PlaySoundFile(const QString& path)
{
    Utility::PlaySoundFile(path);
}

int SettingsPageCalls::FreeSpaceInMB(const QString& path)
{
    return Utility::GetFreeDiskSpaceInMB(path);
}

// Blocks until the dialog closes; an id other than these two opens nothing.
void SettingsPageCalls::RunEpisodeHandlerDialog(int dialogID, QWidget* parent)
{
    if (dialogID == CNewEpisodeHandlerDlg::IDD) {
        CNewEpisodeHandlerDlg dialog(parent);
        dialog.DoModal();
    } else if (dialogID == CDownloadedEpisodeHandlerDlg::IDD) {
        CDownloadedEpisodeHandlerDlg dialog(parent);
        dialog.DoModal();
    }
}

SettingsPageCalls* SettingsPageCalls::Get()
{
    return g_pCalls ? g_pCalls : &g_ProgramCalls;
}

// Stores the bare pointer without taking ownership, so the caller must keep the object alive until
// it is replaced. The first Set(a) returns null, and passing that null back later restores the
// default, so nested replacements can be undone in reverse order.
SettingsPageCalls* SettingsPageCalls::Set(SettingsPageCalls* calls)
{
    SettingsPageCalls* previous = g_pCalls;
    g_pCalls = calls;
    return previous;
}
