/*
 * Routes addresses that lead out of the program's pages: clicked links, feeds to subscribe to and
 * links under the mouse. Addresses are sorted by their prefix, and what the program handles itself
 * goes as a PANELVIEWMESSAGE command to GlobalResourceCtrl, whose result tells whether the command
 * was taken. The functions keep no state of their own between calls.
 */
#include "home/PageLinks.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "home/HomePageConstants.h"
#include "home/HomePageScheme.h"
#include "media/SoundCtrl.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "shell/LumvioFrameManager.h"

namespace {

constexpr int SubscriptionsTab = 2;
constexpr int FullViewMode = 0;

bool StartsWithNoCase(const QString& text, const char* prefix)
{
    return text.trimmed().startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

namespace PageLinks {

void OpenOutside(const QString& link)
{
    if (StartsWithNoCase(link, "mailto:")) {
        SafeShell::OpenLink(link);
        return;
    }
    // From here on only http and https links remain; anything else is dropped silently.
    if (!StartsWithNoCase(link, "http:") && !StartsWithNoCase(link, "https:"))
        return;
    // Tested before the page kinds, so a link to a media file goes to the desktop and never
    // reaches MakerService.
    if (SoundCtrl::IsValidFileTypeToPlay(link)) {
        SafeShell::OpenLink(link);
        return;
    }
    PANELVIEWMESSAGE open;
    open.m_sFirstText = link;
    switch (MakerService().GetPage(link)) {
    case MakerService::PlayEpisodePage:
    case MakerService::AddEpisodeIntoPlaylistPage:
    case MakerService::DownloadEpisodePage:
    case MakerService::AddEpisodeIntoDownloadListPage:
    case MakerService::AddPodcastPage:
        open.m_nCommand = CMD_SUBS_FOLLOW_LINK;
        GlobalResourceCtrl::InterpretGUICommand(&open, nullptr);
        return;
    default:
        break;
    }
    open.m_nCommand = CMD_FRAME_OPEN_IN_BROWSER;
    // Without a frame to take it, the desktop's browser opens the page directly.
    if (!GlobalResourceCtrl::InterpretGUICommand(&open, nullptr))
        SafeShell::OpenLink(link);
}

bool SubscribeToFeed(const QString& address, const QString& alreadyText)
{
    if (address.isEmpty())
        return false;
    // Comes before the prefix check, so a known address gets the warning whatever it begins with.
    if (MainResourcesCtrl::DoesPodcastExist(address)) {
        LumMessageBox(alreadyText, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return false;
    }
    // Pages come from outside too: only web feeds, and the subscription goes the way of
    // any feed link.
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")
        && !StartsWithNoCase(address, "www."))
        return false;
    PANELVIEWMESSAGE link;
    link.m_nCommand = CMD_SUBS_FOLLOW_LINK;
    // The prefix goes in front of the whole address, its own scheme included. The checks above
    // ignore leading blanks, so they have to be trimmed off here.
    link.m_sFirstText = QStringLiteral("podcast://") + address.trimmed();
    if (!GlobalResourceCtrl::InterpretGUICommand(&link, nullptr))
        return false;
    // The tab changes only after the command was taken and only in view mode 0; in other modes the
    // result is still true.
    LumvioFrameManager* frame = LumvioFrameManager::GetFrameManager();
    if (frame && frame->GetViewMode() == FullViewMode)
        LumvioFrameManager::SelectTab(SubscriptionsTab);
    return true;
}

void ShowHoveredLink(const QString& link)
{
    if (link.contains(QLatin1String("file:///")) || HomePageScheme::IsPageUrl(QUrl(link)))
        return;
    LumvioFrameManager::SetStatusText(link, 0);
}

} // namespace PageLinks
