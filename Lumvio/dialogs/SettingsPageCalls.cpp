#include "dialogs/SettingsPageCalls.h"

#include "controller/MainResourcesCtrl.h"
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
const QString StartupValueName = QStringLiteral("Lumvio Start-Up");

SettingsPageCalls g_ProgramCalls;
SettingsPageCalls* g_pCalls = nullptr;

} // namespace

int SettingsPageCalls::SendGUICommand(int command, const QString& text, QWidget* window)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    message.m_sFirstText = text;
    message.m_pPanel = dynamic_cast<IIPanel*>(window);
    int handled = 0;
    return GlobalResourceCtrl::InterpretGUICommand(&message, &handled);
}

int SettingsPageCalls::RunningDownloads()
{
    ResourceController* downloads = GlobalResourceCtrl::GetResourceController(RCID_DOWNLOADS);
    return downloads ? downloads->GetIntStatistic(STAT_RUNNING_DOWNLOADS) : 0;
}

bool SettingsPageCalls::UpdateConnections()
{
    auto* downloads = dynamic_cast<CommunicationCtrl*>(
        GlobalResourceCtrl::GetResourceController(RCID_DOWNLOADS));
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

void SettingsPageCalls::RunEpisodeHandlerDialog(int, QWidget*)
{
    // The episode handler dialogs join the program later; until then nothing opens.
}

SettingsPageCalls* SettingsPageCalls::Get()
{
    return g_pCalls ? g_pCalls : &g_ProgramCalls;
}

SettingsPageCalls* SettingsPageCalls::Set(SettingsPageCalls* calls)
{
    SettingsPageCalls* previous = g_pCalls;
    g_pCalls = calls;
    return previous;
}
