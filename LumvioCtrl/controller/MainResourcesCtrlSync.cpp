// Feed requests: one kind-9 request per channel in flight, handed to the download
// controller, for one channel, everything under a bin, a selection or the whole tree.
#include "controller/ControllerConstants.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/ProfileStore.h"
#include "utilities/Utility.h"

#include <QUrl>

namespace {

constexpr char BloglinesHostEntry[] = "BloglinesHost";
constexpr char DefaultBloglinesHost[] = "";
// The account's login goes with the request: the service is only asked over TLS.
constexpr char BloglinesScheme[] = "https://";
constexpr char BloglinesItemsPath[] = "/getitems?s=";
constexpr char BloglinesItemsCount[] = "&n=1";
// Folders nest no deeper than this; a deeper walk can only be a damaged tree.
constexpr int MaxFolderDepth = 256;

} // namespace

QString MainResourcesCtrl::GetBloglinesHost()
{
    const QString text = ProfileStore::GetProfileString(QLatin1String(PROFILE_APP_SECTION),
        QLatin1String(BloglinesHostEntry), QLatin1String(DefaultBloglinesHost))
                             .trimmed();
    // Host and port only: anything else could point the login elsewhere.
    const QUrl url(QLatin1String(BloglinesScheme) + text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()
        || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        return QString();
    return url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

int MainResourcesCtrl::GetPendingFeedRequests(Focusable* record)
{
    QMutexLocker locker(&m_csPendingFeedRequests);
    return m_mPendingFeedRequests.value(record, 0);
}

bool MainResourcesCtrl::HasPendingFeedRequests()
{
    QMutexLocker locker(&m_csPendingFeedRequests);
    return !m_mPendingFeedRequests.isEmpty();
}

int MainResourcesCtrl::TakePendingFeedRequest(Focusable* record)
{
    QMutexLocker locker(&m_csPendingFeedRequests);
    auto it = m_mPendingFeedRequests.find(record);
    if (it == m_mPendingFeedRequests.end())
        return 0;
    const int count = it.value();
    if (count <= 1)
        m_mPendingFeedRequests.erase(it);
    else
        it.value() = count - 1;
    return count;
}

int MainResourcesCtrl::SyncFeed(ChannelItem* channel)
{
    if (!channel || GlobalResourceCtrl::IsRavlinClosing() || IsResourceCtrlClosed())
        return 0;
    if (const SyncObserver observer = GetSyncObserver())
        observer(channel);
    if (channel->GetTreeItemType() != TREETYPE_CHANNEL)
        return 0;

    const bool bloglines = channel->GetFocusableStatus() & CHANNEL_STATUS_BLOGLINES;
    QString address;
    QString user;
    QString password;
    if (bloglines) {
        const QString host = GetBloglinesHost();
        if (host.isEmpty())
            return 0;
        address = QLatin1String(BloglinesScheme) + host + QLatin1String(BloglinesItemsPath)
            + QString::fromUtf8(
                QUrl::toPercentEncoding(channel->GetFieldString(TREEITEM_BLOGLINESID, 0)))
            + QLatin1String(BloglinesItemsCount);
        user = Utility::DecriptString(
            Preferences::GetCurrentPreferencesStringValue(Setting::BloglinesLogin));
        password = Utility::DecriptString(
            Preferences::GetCurrentPreferencesStringValue(Setting::BloglinesPassword));
    } else {
        address = channel->GetChannelFeedAddress();
        user = channel->GetChannelUserName();
        password = channel->GetChannelPassword();
    }

    // The count is tested and raised in one step: the controller's timers and a command
    // on another thread may ask for the same channel at once.
    {
        QMutexLocker locker(&m_csPendingFeedRequests);
        int& count = m_mPendingFeedRequests[channel];
        if (count > 0)
            return 0;
        count = 1;
    }
    channel->SetUpdateUnderWay(1);
    channel->BroadCastTreeItemUpdate(nullptr);

    auto* request = new ComRequest;
    request->m_sURL = address;
    request->m_sUser = user;
    request->m_sPassword = password;
    request->m_nKind = REQUEST_KIND_FEED;
    request->m_pNotifyThread = this;
    request->m_sLastModified = channel->GetLastModifiedDate();
    channel->GetKnownBody(
        &request->m_nKnownBodyLength, &request->m_nKnownBodyDigest, &request->m_nKnownBodyMode);
    request->SetResponsibleFocusable(channel);
    // A channel reads its document as it comes, the way the refresh will want it read: the
    // worker that fetched it reads it already. A list of subscriptions reads its own way.
    if (!dynamic_cast<OPMLItem*>(channel)) {
        request->m_bReadOnWorker = 1;
        request->m_bDeferItems = channel->ReadsItemsDeferred();
    }
    request->Reserve();

    // Without a download controller no completion would ever come back, and the channel
    // would stay marked as updating for good. The running one is held until the request
    // is offered: logoff may close and free it meanwhile.
    const CommunicationCtrl::Use held;
    if (!GlobalResourceCtrl::ControllerHold(RCID_DOWNLOADS)) {
        if (TakePendingFeedRequest(channel) == 1)
            channel->SetUpdateUnderWay(0);
        channel->BroadCastTreeItemUpdate(nullptr);
        request->Release();
        return 0;
    }
    // Once offered, the request comes back as a completion whatever became of it. That
    // may happen on another thread before the download controller has let go of it
    // here, so it is held over the call.
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_QUEUE_REQUEST;
    message.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    request->Reserve();
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    request->Release();
    return 1;
}

int MainResourcesCtrl::SyncUnderFolder(BinItem* bin)
{
    SyncChildrenOf(bin, 0);
    return 1;
}

void MainResourcesCtrl::SyncChildrenOf(BinItem* bin, int depth)
{
    if (!bin || depth > MaxFolderDepth)
        return;
    QList<TreeItem*> children;
    GetAllBinsUnder(bin, &children, 0);
    for (TreeItem* child : std::as_const(children)) {
        if (GlobalResourceCtrl::IsRavlinClosing())
            return;
        if (child->GetTreeItemType() == TREETYPE_CHANNEL)
            SyncFeed(dynamic_cast<ChannelItem*>(child));
        else
            SyncChildrenOf(dynamic_cast<BinItem*>(child), depth + 1);
    }
}

void MainResourcesCtrl::SyncTreeRecord(Focusable* record)
{
    auto* item = dynamic_cast<TreeItem*>(record);
    if (!item || record->GetFocusableRelation() != RELATION_TREEITEM)
        return;
    if (item->GetTreeItemType() == TREETYPE_CHANNEL)
        SyncFeed(dynamic_cast<ChannelItem*>(item));
    else
        SyncUnderFolder(dynamic_cast<BinItem*>(item));
}

void MainResourcesCtrl::RefreshFocusables(Focusable* record, QList<Focusable*>* records)
{
    if (GlobalResourceCtrl::IsRavlinClosing())
        return;
    // The download controller takes the channels' requests together once all are made.
    CommunicationCtrl::QueueBatch batch;
    if (record) {
        SyncTreeRecord(record);
        return;
    }
    if (records) {
        for (Focusable* each : std::as_const(*records))
            SyncTreeRecord(each);
        return;
    }
    // Reserved while the list is walked: a command may delete an item meanwhile.
    const QList<ChannelItem*> channels = GetChannelList(1);
    const QList<OPMLItem*> lists = GetDynamicOPMLList(1);
    for (ChannelItem* channel : channels)
        SyncFeed(channel);
    for (OPMLItem* list : lists)
        SyncFeed(list);
    for (ChannelItem* channel : channels)
        channel->Release(nullptr);
    for (OPMLItem* list : lists)
        list->Release(nullptr);
}
