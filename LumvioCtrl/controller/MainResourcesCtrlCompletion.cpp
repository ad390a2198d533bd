// Finished requests of this controller: each completion carries one reference on its
// request, which ends here or goes on with the channel that processes the feed.
#include "controller/LumvioMessanger.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "items/ChannelItem.h"

void MainResourcesCtrl::OnNetworkActivityFinished(ComRequest* request)
{
    if (!request)
        return;
    // While closing nothing is processed, but the reference still goes back.
    if (GlobalResourceCtrl::IsRavlinClosing()) {
        request->Release();
        return;
    }
    switch (request->m_nKind) {
    case REQUEST_KIND_FEED:
        OnFeedRequestFinished(request);
        return;
    case REQUEST_KIND_FETCH:
        OnFetchFinished(request);
        return;
    case REQUEST_KIND_EPISODE: {
        if (request->GetResponsibleFocusable()) {
            OnEpisodeDownloadFinished(request);
            return;
        }
        // A file a message names.
        LumvioMessanger* messenger = LumvioMessanger::GetInstance();
        if (messenger && MakerService().GetPage(request->m_sURL) == MakerService::MessageFilePage)
            messenger->ProcessDownloadedComponent(request);
        request->Release();
        return;
    }
    default:
        request->Release();
        return;
    }
}

void MainResourcesCtrl::OnFeedRequestFinished(ComRequest* request)
{
    Focusable* record = request->GetResponsibleFocusable();
    const int count = record ? TakePendingFeedRequest(record) : 0;
    auto* channel = dynamic_cast<ChannelItem*>(record);
    if (!count || !channel || record->IsFocusableDeleted()) {
        request->Release();
        return;
    }
    if (count == 1)
        channel->SetUpdateUnderWay(0);
    // The request keeps the channel alive while it is processed; the channel releases
    // the request.
    channel->Reserve();
    channel->ProcessFeedDownload(request);
    channel->BroadCastTreeItemUpdate(nullptr);
    channel->Release(nullptr);
}

void MainResourcesCtrl::OnFetchFinished(ComRequest* request)
{
    // The first-run marks of the message list are answered like the plain list.
    const MakerService::Page page = MakerService().GetPage(request->m_sURL);
    if (page == MakerService::MessageListPage) {
        if (LumvioMessanger* messenger = LumvioMessanger::GetInstance())
            messenger->ProcessMessanges(request);
    } else if (page == MakerService::PostListingPage && request->m_nStatus != 0) {
        SaveRetrievedPostListing(request->m_sResponse);
    }
    request->Release();
}
