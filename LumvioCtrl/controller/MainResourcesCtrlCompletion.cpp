// Finished requests of this controller: each completion carries one reference on its
// request, which ends here or goes on with the channel that processes the feed.
#include "controller/LumvioMessanger.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "database/ABrixDB.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "feeds/ChannelDescription.h"
#include "framework/GlobalResourceCtrl.h"
#include "items/ChannelItem.h"

#include <utility>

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

bool MainResourcesCtrl::SaveAfterRefresh(ChannelItem* channel, bool description)
{
    // The close saves what waits once, on this thread: nothing may wait after it.
    if (!channel || !IsOnThread() || m_bCloseDone.load())
        return false;
    bool first = false;
    {
        QMutexLocker locker(&m_csWaitingSaves);
        first = m_aWaitingSaves.isEmpty();
        auto waiting = std::find_if(m_aWaitingSaves.begin(), m_aWaitingSaves.end(),
            [channel](const WaitingSave& entry) { return entry.m_pChannel == channel; });
        if (waiting != m_aWaitingSaves.end()) {
            waiting->m_bDescription = waiting->m_bDescription || description;
            return true;
        }
        channel->Reserve();
        channel->SetSaveWaits(true);
        m_aWaitingSaves.append({ channel, description });
    }
    // After the messages queued already (the completions among them join this save under
    // load). No timer: a lone refresh is saved as soon as the thread has nothing before it.
    if (first && !PostThreadMessage(WM_SAVE_WAITING_CHANNELS))
        SaveWaitingChannels();
    return true;
}

void MainResourcesCtrl::SaveWaitingChannels()
{
    QList<WaitingSave> waiting;
    {
        QMutexLocker locker(&m_csWaitingSaves);
        waiting.swap(m_aWaitingSaves);
        // The descriptions first, as each refresh saved them before its channel; every
        // store's records in one operation, those of a channel deleted or saved meanwhile
        // left out.
        const auto due = [](Focusable* record) {
            return record && record->IsSavable() && !record->IsFocusableDeleted() && record->GetDB()
                && record->NeedToSave();
        };
        QList<std::pair<ABrixDB*, QList<Focusable*>>> batches;
        const auto add = [&batches](Focusable* record) {
            ABrixDB* database = record->GetDB();
            auto batch = std::find_if(batches.begin(), batches.end(),
                [database](const auto& entry) { return entry.first == database; });
            if (batch == batches.end())
                batches.append({ database, { record } });
            else
                batch->second.append(record);
        };
        // A release from now on writes the record's changes again.
        for (const WaitingSave& entry : std::as_const(waiting))
            entry.m_pChannel->SetSaveWaits(false);
        QHash<Focusable*, ChannelItem*> owners;
        for (const WaitingSave& entry : std::as_const(waiting)) {
            ChannelDescription* description
                = entry.m_bDescription ? entry.m_pChannel->GetChannelDescription() : nullptr;
            if (!entry.m_pChannel->IsFocusableDeleted() && due(description)) {
                add(description);
                owners.insert(description, entry.m_pChannel);
            }
        }
        for (const WaitingSave& entry : std::as_const(waiting)) {
            if (due(entry.m_pChannel)) {
                add(entry.m_pChannel);
                owners.insert(entry.m_pChannel, entry.m_pChannel);
            }
        }
        for (auto& [database, records] : batches) {
            // A record another thread changes and saves while the batch writes may see
            // its own save overtaken by the batch's older values: such a record is
            // written whole by its next save. The values the save itself settles first
            // are settled before the count is taken.
            QList<quint64> counts;
            counts.reserve(records.size());
            for (Focusable* record : std::as_const(records)) {
                record->PreSaving();
                counts.append(record->GetChangeCount());
            }
            const bool written = database->writeFocusablesSlot(&records, nullptr, nullptr);
            for (qsizetype i = 0; i < records.size(); ++i) {
                if (records[i]->GetChangeCount() != counts[i])
                    records[i]->UpdateNeeded();
            }
            if (!written) {
                // What was not written is told in its channel, as its own save would.
                const int code = database->GetLastDBErrorMsgCode();
                for (Focusable* record : std::as_const(records)) {
                    if (record->NeedToSave())
                        owners.value(record)->InsertErrorMsg(code, QString());
                }
            }
            StoreChanged(StoreOf(records.first()));
        }
    }
    for (const WaitingSave& entry : std::as_const(waiting))
        entry.m_pChannel->Release(nullptr);
}

void MainResourcesCtrl::DropWaitingChannel(ChannelItem* channel)
{
    int held = 0;
    {
        QMutexLocker locker(&m_csWaitingSaves);
        held = int(m_aWaitingSaves.removeIf(
            [channel](const WaitingSave& entry) { return entry.m_pChannel == channel; }));
        if (held)
            channel->SetSaveWaits(false);
    }
    for (; held > 0; --held)
        channel->Release(nullptr);
}
