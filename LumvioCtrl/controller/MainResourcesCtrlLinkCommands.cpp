// Links the user follows (the maker's episode and subscription pages, feed links of other
// programs), posts asked of the maker's service, the OPML export and a bin's folder.
#include "controller/CommandDialogs.h"
#include "controller/CommandSupport.h"
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "utilities/Utility.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

namespace {

// At most this many episodes or feeds are read from one link.
constexpr int MaxLinkedEntries = 100;

constexpr char OPMLFilter[] = "OPML Files (*.opml)";
constexpr char OPMLSuffix[] = "opml";

constexpr char PodcastScheme[] = "podcast://";
constexpr char PcastScheme[] = "pcast://";

// The key of the nth entry: "url", "url1", "url2", ...
QString EntryKey(const char* name, int n)
{
    return n == 0 ? QLatin1String(name) : QLatin1String(name) + QString::number(n);
}

// A title as the lists and menus show it: "&" would mark a shortcut key.
QString DisplayTitle(const QString& title)
{
    QString shown = title;
    shown.replace(u'&', QLatin1String("&&"));
    shown.replace(QLatin1String("&&&&"), QLatin1String("&&"));
    return shown;
}

// The feed address of a link's text: "http://" before an address without a scheme; empty
// for anything but a web or FTP address with a host.
QString FeedAddressOf(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QString address
        = scheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("http://") + trimmed;
    const QUrl url(address, QUrl::StrictMode);
    const QString kind = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (kind != QLatin1String("http") && kind != QLatin1String("https")
            && kind != QLatin1String("ftp"))
        || !Utility::IsValidWebAddress(address))
        return QString();
    return address;
}

// Gives back the reservation on each record the command made; the records nobody took
// over go with it.
void ReleaseAll(const QList<Focusable*>& records)
{
    for (Focusable* record : records)
        record->Release(nullptr);
}

void Warn(const QString& text)
{
    LumMessageBox(text, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

} // namespace

void MainResourcesCtrl::OnFollowLinkCommand(PANELVIEWMESSAGE* message)
{
    const QString link = message->m_sFirstText;
    if (link.isEmpty())
        return;
    // Only the service's own pages: a page elsewhere could name any file or feed.
    const MakerService::Page page = MakerService().GetPage(link);
    switch (page) {
    case MakerService::PlayEpisodePage:
    case MakerService::AddEpisodeIntoPlaylistPage: {
        PANELVIEWMESSAGE play(*message);
        play.m_nCommand = CMD_PLAYLIST_PLAY_LINK;
        GlobalResourceCtrl::InterpretGUICommand(&play, nullptr);
        return;
    }
    case MakerService::DownloadEpisodePage:
    case MakerService::AddEpisodeIntoDownloadListPage:
        OfferLinkedEpisodes(link, page == MakerService::DownloadEpisodePage);
        return;
    case MakerService::AddPodcastPage:
        OfferLinkedPodcasts(link);
        return;
    default:
        break;
    }
    SubscribeToFeedLink(link);
}

void MainResourcesCtrl::OfferLinkedEpisodes(const QString& link, bool download)
{
    QMap<QString, QString> params;
    Utility::InterpretParams(link, &params);
    PANELVIEWMESSAGE offer;
    offer.m_nCommand = CMD_DLG_CHOOSE_BIN;
    offer.m_nFollowUpCommand = download ? CMD_SUBS_DOWNLOAD_INTO : CMD_SUBS_LIST_INTO;
    for (int n = 0; n < MaxLinkedEntries; ++n) {
        const QString urlKey = EntryKey("url", n);
        if (!params.contains(urlKey))
            break;
        // The engine fetches what the user files: only web addresses.
        const QString address = params.value(urlKey);
        if (!IsWebLink(address))
            continue;
        auto* episode = new PodcastItem(nullptr);
        episode->SetValueStr(PODCAST_ENCLOSURE, address, 1);
        const QString titleKey = EntryKey("title", n);
        if (params.contains(titleKey))
            episode->SetValueStr(PODCAST_TITLE, DisplayTitle(params.value(titleKey)), 1);
        episode->SetFullyLoaded(1);
        episode->Reserve();
        offer.m_aSelection.append(episode);
    }
    if (offer.m_aSelection.isEmpty())
        return;
    GlobalResourceCtrl::InterpretGUICommand(&offer, nullptr);
    ReleaseAll(offer.m_aSelection);
}

void MainResourcesCtrl::OfferLinkedPodcasts(const QString& link)
{
    QMap<QString, QString> params;
    Utility::InterpretParams(link, &params);
    PANELVIEWMESSAGE offer;
    offer.m_nCommand = CMD_DLG_SUBSCRIBE;
    QList<ChannelItem*> made;
    int fresh = 0;
    for (int n = 0; n < MaxLinkedEntries; ++n) {
        const QString xmlKey = EntryKey("xml", n);
        if (!params.contains(xmlKey))
            break;
        const QString address = FeedAddressOf(params.value(xmlKey));
        if (address.isEmpty())
            continue;
        auto* channel = new ChannelItem(this, RELATION_TREEITEM);
        if (!DoesPodcastExist(address)) {
            ++fresh;
            channel->SetChannelFeedAddress(address);
        }
        const QString title = params.value(EntryKey("title", n));
        channel->SetTreeItemCaption(title.isEmpty() ? address : DisplayTitle(title));
        channel->Reserve();
        made.append(channel);
        offer.m_aSelection.append(channel);
    }
    if (made.isEmpty())
        return;
    if (!fresh) {
        Warn(QStringLiteral("Podcast(s) you want to subscribe already exists inside Lumvio."));
    } else if (made.size() == 1
        && Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSubscribe)) {
        AddTreeItem(made.first());
    } else {
        GlobalResourceCtrl::InterpretGUICommand(&offer, nullptr);
    }
    ReleaseAll(offer.m_aSelection);
}

void MainResourcesCtrl::SubscribeToFeedLink(const QString& link)
{
    QString rest;
    if (link.startsWith(QLatin1String(PodcastScheme)))
        rest = link.mid(int(qstrlen(PodcastScheme)));
    else if (link.startsWith(QLatin1String(PcastScheme)))
        rest = link.mid(int(qstrlen(PcastScheme)));
    else
        return;
    const QString address = FeedAddressOf(rest);
    if (address.isEmpty() || DoesPodcastExist(address))
        return;
    auto* channel = new ChannelItem(this, RELATION_TREEITEM);
    channel->SetChannelFeedAddress(address);
    channel->Reserve();
    // Any page or program can hand over such a link: unasked only when the user said so.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSubscribe)) {
        AddTreeItem(channel);
    } else {
        PANELVIEWMESSAGE offer;
        offer.m_nCommand = CMD_DLG_SUBSCRIBE;
        offer.m_aSelection.append(channel);
        GlobalResourceCtrl::InterpretGUICommand(&offer, nullptr);
    }
    channel->Release(nullptr);
}

void MainResourcesCtrl::OnPostsByIdCommand(PANELVIEWMESSAGE* message)
{
    if (message->m_sFirstText.isEmpty()) {
        if (message->m_aSelection.isEmpty())
            return;
        PANELVIEWMESSAGE insert;
        insert.m_nCommand = CMD_SUBS_INSERT_RECORDS_INTO;
        insert.m_nParam = message->m_nParam;
        insert.m_aSelection = message->m_aSelection;
        InterpretGUICommand(&insert, nullptr);
        return;
    }
    const QString address = MakerService().GetPostListingAddress(message->m_sFirstText);
    if (!address.isEmpty())
        QueueServiceRequest(address, this);
}

void MainResourcesCtrl::QueueServiceRequest(const QString& address, ControllerThread* notifyThread)
{
    auto* request = new ComRequest;
    request->m_sURL = address;
    request->m_nKind = REQUEST_KIND_FETCH;
    request->m_bNoActivity = 1;
    request->m_pNotifyThread = notifyThread;
    request->Reserve();
    PANELVIEWMESSAGE queue;
    queue.m_nCommand = CMD_COM_QUEUE_REQUEST;
    queue.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    if (!GlobalResourceCtrl::InterpretGUICommand(&queue, nullptr))
        request->Release();
}

void MainResourcesCtrl::OnOpenDownloadFolderCommand(PANELVIEWMESSAGE* message)
{
    TreeItem* record = CommandSupport::AsTreeItem(message->m_pFocusable);
    if (!record || !record->IsTreeItemFocusable())
        return;
    auto* bin = dynamic_cast<BinItem*>(record);
    const QString path = bin ? bin->GetDownloadPath() : QString();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        Warn(QStringLiteral("Download folder has not been created for this bin yet"));
        return;
    }
    SafeShell::OpenFolder(path);
}

bool MainResourcesCtrl::IsWebLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString kind = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (kind == QLatin1String("http") || kind == QLatin1String("https"));
}

void MainResourcesCtrl::OnExportOPMLCommand()
{
    // The dialog adds the extension to a name typed without one before it asks whether
    // to replace the file; no lock is held while it is up.
    const QString path = GetCommandDialogs()->AskSaveFile(
        QLatin1String(OPMLFilter), QLatin1String(OPMLSuffix), QString());
    if (!path.isEmpty())
        ExportTreeToOPML(path);
}
