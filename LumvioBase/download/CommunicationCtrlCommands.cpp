// The download commands, the free-space freeze and the daily download window.
#include "download/ComRequest.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "download/DownloadSettings.h"

#include "database/ABrixDB.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "framework/ActivityCtrl.h"
#include "framework/BackgroundWork.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/PeriodicUpdateManager.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "utilities/Utility.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <utility>

namespace {

// Puts an episode back to "nothing downloaded": empties the saved-file field, zeroes the size,
// clears the three status bits, then saves and broadcasts. PartialFilePath reads the field emptied
// here, so a caller that also wants to delete the partial file must work out its path first.
void ResetEpisode(Focusable* episode)
{
    episode->SetValueStr(EPISODE_SAVEDFILE, QString(), 1);
    episode->SetValueInt(EPISODE_DOWNLOADEDSIZE, 0, 1);
    episode->ReSetFocusableStatus(
        0, EPISODE_STATUS_IN_LIST | EPISODE_STATUS_DOWNLOADING | EPISODE_STATUS_STOPPED);
    episode->SaveFocusable();
    episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}

// The episode record an episode download serves, if it serves one.
Focusable* EpisodeOf(ComRequest* request)
{
    Focusable* episode = request->m_pResponsible;
    return request->m_nKind == REQUEST_KIND_EPISODE && episode
            && episode->GetFocusableRelation() == RELATION_EPISODE
        ? episode
        : nullptr;
}

// The partial file the episode's saved-file field names in the incomplete-downloads
// folder ("0:" and the name), when it lies inside that folder; empty otherwise.
QString PartialFilePath(Focusable* episode, const QString& folder)
{
    // With folder "/data/inc" and a saved field of "0:show.mp3" the result is
    // "/data/inc/show.mp3". A bare "0:" has no name behind the prefix and gives an empty path. The
    // file need not exist: callers hand the path to QFile::remove, which just reports failure
    // then.
    const QString saved = episode->GetFieldString(EPISODE_SAVEDFILE, 0);
    if (!saved.startsWith(QLatin1String("0:")) || saved.size() <= 2)
        return QString();
    const QString path = folder + '/' + saved.mid(2);
    return SafeShell::IsPathInside(path, folder) ? path : QString();
}

// Held while in use: the log-off does not close it under the caller.
GlobalResourceCtrl::ControllerHold ActivitiesHeld()
{
    return GlobalResourceCtrl::ControllerHold(RCID_ACTIVITIES);
}

} // namespace

// "C:", "c:/" and "C:\" match the pattern and fall back to the download folder, or to the home
// folder when that is empty too. "C:\data" or "/mnt/media" do not match and are returned
// unchanged.
QString CommunicationCtrl::FreeSpaceCheckPath(const QString& drive, const QString& downloadBase)
{
    // "C:" in an older settings file, or nothing, means the mount of the download folder.
    if (drive.isEmpty()
        || QRegularExpression(QStringLiteral("^[A-Za-z]:[\\\\/]?$")).match(drive).hasMatch())
        return downloadBase.isEmpty() ? QDir::homePath() : downloadBase;
    return drive;
}

// Reads both settings on each call, so a changed drive or download folder counts from the next
// check on.
QString CommunicationCtrl::FreeSpacePath()
{
    return FreeSpaceCheckPath(DownloadSettings::GetString(Setting::FreeSpaceCheckHardDrive),
        DownloadSettings::GetString(Setting::DownloadBase));
}

QString CommunicationCtrl::IncompleteFolder()
{
    const QString folder = DownloadSettings::GetString(Setting::IncompleteDownloadPath);
    if (!folder.isEmpty())
        return folder;
    return DownloadSettings::GetString(Setting::DownloadBase) + '/'
        + QLatin1String(DOWNLOAD_INCOMPLETE_FOLDER);
}

// The stored text is the key under which m_mURL2Thread and m_mURL2Request are searched, and it is
// compared with m_sURL as it stands. Normalising it here alone would make running and paused
// downloads impossible to find.
QString CommunicationCtrl::EpisodeAddress(Focusable* episode)
{
    return episode->GetFieldString(EPISODE_ENCLOSURE, 0);
}

// Returns 0 for a null message or a command not handled here, and 1 for a handled one.
// CMD_COM_QUEUE_REQUEST differs: it returns how many requests were taken, so 0 there can also mean
// that the request was turned away.
int CommunicationCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    if (!message)
        return 0;
    switch (message->m_nCommand) {
    case CMD_COM_MOVE_UP:
    case CMD_COM_MOVE_DOWN:
        MoveQueued(message->m_pFocusable, message->m_nCommand == CMD_COM_MOVE_UP);
        return 1;
    case CMD_COM_QUEUE_REQUEST:
        // The request travels as an integer in m_nAttachedObject, so the sender must have put a
        // ComRequest pointer there; nothing can check the type at this point.
        return QueueRequest(reinterpret_cast<ComRequest*>(message->m_nAttachedObject));
    case CMD_COM_PAUSE:
    case CMD_COM_CANCEL: {
        const QList<Focusable*> episodes = EpisodesOf(message);
        // The address in the text is used only if the message yields no episode record. That is
        // the way to reach a running transfer that has no episode, such as a feed update.
        if (episodes.isEmpty() && !message->m_sFirstText.isEmpty())
            CancelByAddress(message->m_sFirstText, message->m_nCommand, message->m_nParam);
        else if (message->m_nCommand == CMD_COM_PAUSE)
            PauseEpisodes(episodes);
        else
            CancelEpisodes(episodes, message->m_nParam);
        return 1;
    }
    case CMD_COM_RESUME:
        ResumeEpisodes(EpisodesOf(message));
        return 1;
    case CMD_COM_REPLACE_FOCUSABLE:
        ReplaceFocusable(message);
        return 1;
    case CMD_COM_CHECK_SCHEDULE:
        CheckDownloadSchedule();
        return 1;
    case CMD_COM_CANCEL_FEED_UPDATE:
        CancelFeedUpdate(message->m_pFocusable);
        return 1;
    case CMD_COM_UPDATE_TEMP_FOLDERS:
        UpdateTempFolders();
        return 1;
    case CMD_COM_CANCEL_ALL_FEED_UPDATES:
        CancelAllFeedUpdates();
        return 1;
    default:
        return 0;
    }
}

namespace {

// The requests queued on this thread while a batch is open, and the controller they were
// given to.
struct OpenQueueBatch {
    // Counts nested batches on this thread. The state is thread_local, so it needs no lock, and a
    // batch on one thread does not hold back requests queued on another.
    int m_nDepth = 0;
    CommunicationCtrl* m_pController = nullptr;
    QList<ComRequest*> m_aRequests;
};
thread_local OpenQueueBatch t_QueueBatch;

} // namespace

CommunicationCtrl::QueueBatch::QueueBatch()
{
    ++t_QueueBatch.m_nDepth;
}

CommunicationCtrl::QueueBatch::~QueueBatch()
{
    // Only the outermost batch hands over; an inner one just lowers the depth and leaves its
    // requests in the common list.
    if (--t_QueueBatch.m_nDepth > 0)
        return;
    // The thread's state is emptied before anything is handed over. The depth is 0 by now, so a
    // request queued in reaction to the hand-over goes straight to its controller, and a new batch
    // starts from an empty list.
    const QList<ComRequest*> requests = std::exchange(t_QueueBatch.m_aRequests, {});
    CommunicationCtrl* controller = std::exchange(t_QueueBatch.m_pController, nullptr);
    if (requests.isEmpty())
        return;
    // Held over the hand-over: logoff may close and free the controller meanwhile.
    const Use use;
    // The stored pointer is only compared, not followed, until it proves to be the controller held
    // by use. If that one is gone or has been replaced by another, the requests are turned away
    // instead.
    if (controller && use.Get() == controller) {
        RunBatchHandOverHook();
        controller->QueueRequests(requests);
        return;
    }
    // The controller closed meanwhile: the owners hear that nothing came of them.
    TurnAway(requests);
}

// Reports each request as not taken. The status is zeroed before the notice, so the owner already
// finds it when the notice arrives. Runs under m_csLock when called from QueueRequests and without
// it when called from the batch's destructor.
void CommunicationCtrl::TurnAway(const QList<ComRequest*>& requests)
{
    for (ComRequest* request : requests) {
        request->m_nStatus = 0;
        NotifyOrRelease(request, true);
    }
}

int CommunicationCtrl::QueueRequest(ComRequest* request)
{
    if (!request)
        return 1;
    // The first request of a batch fixes its controller. A request given to a different controller
    // while the batch is open is not collected but queued at once.
    if (t_QueueBatch.m_nDepth > 0
        && (!t_QueueBatch.m_pController || t_QueueBatch.m_pController == this)) {
        t_QueueBatch.m_pController = this;
        t_QueueBatch.m_aRequests.append(request);
        // Within a batch 1 means "collected": whether the request is really taken is decided when
        // the outermost batch ends.
        return 1;
    }
    return QueueRequests({ request });
}

// Takes a whole list under one hold of the lock and returns how many entered a queue. Of three
// requests of which one has an address with a running worker, two are queued and the result is 2.
int CommunicationCtrl::QueueRequests(const QList<ComRequest*>& requests)
{
    // Every request gets its activity item before the lock is taken, including those that are then
    // refused below.
    for (ComRequest* request : requests)
        request->CreateRequestActivityItem(0);
    int taken = 0;
    bool downloads = false;
    bool fetches = false;
    bool feeds = false;
    {
        RecursiveLockGuard guard(m_csLock);
        // A closed controller's queues are never worked again.
        if (m_bClosed) {
            TurnAway(requests);
            return 0;
        }
        for (ComRequest* request : requests) {
            // An address that has a worker is not fetched twice: the newcomer is marked as
            // cancelled with status 0, its owner is notified, and it does not add to the result.
            if (m_mURL2Thread.contains(request->m_sURL)) {
                request->m_nStatus = 0;
                request->m_bCancelled = 1;
                NotifyOrRelease(request, false);
                continue;
            }
            ++taken;
            if (request->m_nKind == REQUEST_KIND_EPISODE
                || request->m_nKind == REQUEST_KIND_FETCH) {
                // Fetches share the download queue with episodes but are left out of this counter,
                // so the counter can be smaller than the list.
                if (request->m_nKind == REQUEST_KIND_EPISODE)
                    ++m_nQueuedDownloads;
                AddIntoQueuedDownloads(request);
                downloads = true;
                fetches = fetches || request->m_nKind == REQUEST_KIND_FETCH;
            } else {
                ++m_nQueuedSynchs;
                request->m_sHostKey = HostOf(request->m_sURL);
                m_aSynchQueue.append(request);
                WakeTick();
                BackgroundWork::Changed();
                // The size is read after the append, so the first feed in an empty queue gets
                // DOWNLOADCTRL_KEY_FEED + 1 and the third one + 3, which sorts the items in queue
                // order.
                if (Focusable* activity = request->m_pActivity)
                    activity->SetValueInt(
                        ACTIVITY_SORTKEY, DOWNLOADCTRL_KEY_FEED + int(m_aSynchQueue.size()), 1);
                feeds = true;
            }
        }
    }
    // The queues are checked once, after the whole list is in and the lock taken above has been
    // released, not once per request. The argument tells whether a fetch was among the new ones.
    if (downloads)
        CheckDownloadQueue(fetches);
    if (feeds)
        CheckSynchQueue();
    return taken;
}

// A focused episode wins and the selection is then ignored. Otherwise the selection and the
// attached list are joined in that order, and null entries and records of other relations are
// dropped, so a mixed selection still works for its episodes.
QList<Focusable*> CommunicationCtrl::EpisodesOf(PANELVIEWMESSAGE* message)
{
    QList<Focusable*> episodes;
    if (message->m_pFocusable && message->m_pFocusable->GetFocusableRelation() == RELATION_EPISODE)
        return { message->m_pFocusable };
    QList<Focusable*> selection = message->m_aSelection;
    if (message->m_pFocusables)
        selection += *message->m_pFocusables;
    for (Focusable* record : std::as_const(selection)) {
        if (record && record->GetFocusableRelation() == RELATION_EPISODE)
            episodes.append(record);
    }
    return episodes;
}

// A request that is in the active list without a worker is waiting for its next attempt. The
// callers hold m_csLock, which keeps the list steady during the search and the returned pointer
// usable afterwards.
ComRequest* CommunicationCtrl::FindRetryWaiting(const QString& address) const
{
    for (ComRequest* request : m_aActiveDownloads) {
        if (!WorkerOf(request) && request->m_sURL == address)
            return request;
    }
    return nullptr;
}

// An episode is looked for in three places in turn: among the running workers, among the requests
// waiting for a retry, and in the queue. The lock is taken anew for each episode, so the state
// found for one says nothing about the next.
void CommunicationCtrl::PauseEpisodes(const QList<Focusable*>& episodes)
{
    for (auto it = episodes.crbegin(); it != episodes.crend(); ++it) {
        const QString address = EpisodeAddress(*it);
        RecursiveLockGuard guard(m_csLock);
        if (DownloadWorker* worker = m_mURL2Thread.value(address)) {
            PauseWorker(worker);
            continue;
        }
        if (ComRequest* request = FindRetryWaiting(address)) {
            // The timer goes first, so that it cannot start another attempt for a request that is
            // being paused. The attempt count returns to 0 and m_bPaused is set before the owner
            // is notified and the active slot is given back.
            DropRetryTimer(request);
            request->m_nAttempts = 0;
            request->m_bPaused = 1;
            if (Focusable* activity = request->m_pActivity) {
                activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Paused"), 1);
                activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
            }
            NotifyOrRelease(request, false);
            DecrementActiveDownloads();
            RemoveActiveRequest(request, 0);
            continue;
        }
        for (ComRequest* request : std::as_const(m_aQueuedDownloads)) {
            if (request->m_sURL != address)
                continue;
            if (Focusable* activity = request->m_pActivity) {
                activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_PAUSED, 1);
                activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Paused"), 1);
                activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
            }
            request->m_bPaused = 1;
            // ResumeEpisodes finds a paused request through this map and then asks whether it is
            // in the paused list, so both entries are needed for the request to be used again.
            m_mURL2Request.insert(address, request);
            AddIntoPausedDownloads(request, 1);
            m_aQueuedDownloads.removeAll(request);
            --m_nQueuedDownloads;
            UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
            if (Focusable* episode = request->m_pResponsible)
                episode->ReSetFocusableStatus(EPISODE_STATUS_STOPPED, EPISODE_STATUS_DOWNLOADING);
            // Leaving the loop here is required: removeAll has just changed the list being walked,
            // and its iterators are no longer valid.
            break;
        }
    }
}

// Works in two passes. The first settles everything without a worker and takes it out of the
// queues; the second deals with the running transfers. Cancelling the running ones first would
// free slots while other episodes of the same selection still stood in the queue.
void CommunicationCtrl::CancelEpisodes(const QList<Focusable*>& episodes, int giveUp)
{
    {
        RecursiveLockGuard guard(m_csLock);
        // Set under the lock before the first episode and cleared under it after the last, so it
        // holds through both passes although the lock itself is let go between episodes.
        m_bHoldDispatch = 1;
    }
    QList<Focusable*> running;
    for (Focusable* episode : episodes) {
        const QString address = EpisodeAddress(episode);
        RecursiveLockGuard guard(m_csLock);
        ComRequest* waiting = FindRetryWaiting(address);
        // A request already marked as cancelled is not settled a second time here; it falls
        // through to the steps below.
        if (waiting && !waiting->m_bCancelled) {
            DropRetryTimer(waiting);
            waiting->m_nAttempts = 0;
            waiting->m_bPaused = 0;
            if (Focusable* activity = waiting->m_pActivity) {
                activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Cancelled"), 1);
                activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
            }
            NotifyOrRelease(waiting, true);
            DecrementActiveDownloads();
            RemoveActiveRequest(waiting, 0);
            continue;
        }
        if (m_mURL2Thread.contains(address)) {
            running.append(episode);
            continue;
        }
        const GlobalResourceCtrl::ControllerHold held = ActivitiesHeld();
        auto* activities = dynamic_cast<ActivityCtrl*>(held.Get());
        Focusable* activity
            = activities ? activities->GetActivityItem_wAssocFocGUID(episode->GetGUID()) : nullptr;
        // The partial file lies in the folder its request was given, which is the
        // settings' folder unless the request is gone.
        QString folder = IncompleteFolder();
        if (activity) {
            ComRequest* found = nullptr;
            // The request is matched by its activity item, not by address. Each search loop stops
            // right after removing its match, since the removal ends the validity of the
            // iterators, and the paused list is searched only if the queue had no match.
            for (ComRequest* request : std::as_const(m_aQueuedDownloads)) {
                if (request->m_pActivity == activity) {
                    found = request;
                    m_aQueuedDownloads.removeAll(request);
                    --m_nQueuedDownloads;
                    UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
                    break;
                }
            }
            for (ComRequest* request : std::as_const(m_aPausedDownloads)) {
                if (found)
                    break;
                if (request->m_pActivity == activity) {
                    found = request;
                    m_aPausedDownloads.removeAll(request);
                    // The map has one entry per address. It is removed only if it points to this
                    // very request, so that another request for the same address keeps its entry.
                    if (m_mURL2Request.value(request->m_sURL) == request)
                        m_mURL2Request.remove(request->m_sURL);
                    UpdateQueueIndexValues(DOWNLOADCTRL_LIST_PAUSED);
                    break;
                }
            }
            activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Cancelled"), 1);
            activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_CANCELLED, 1);
            if (found) {
                if (!found->m_sIncompleteFolder.isEmpty())
                    folder = found->m_sIncompleteFolder;
                found->m_bPaused = 0;
                NotifyOrRelease(found, true);
            } else {
                // No request owns this activity, so there is no owner to notify; the removal of
                // the item is asked for directly.
                PANELVIEWMESSAGE remove;
                remove.m_nCommand = RC_COMMAND_REMOVE_ACTIVITY;
                remove.m_pFocusable = activity;
                GlobalResourceCtrl::InterpretGUICommand(&remove, nullptr);
            }
            // Gives back the reference taken by the look-up. The activity must not be used after
            // this.
            activity->Release(nullptr);
        }
        // The path must be built before ResetEpisode, which empties the field it comes from. This
        // also runs for an episode without an activity, whose leftover file would otherwise stay
        // behind.
        const QString partial = PartialFilePath(episode, folder);
        if (!partial.isEmpty())
            QFile::remove(partial);
        ResetEpisode(episode);
    }
    for (Focusable* episode : std::as_const(running)) {
        const QString address = EpisodeAddress(episode);
        RecursiveLockGuard guard(m_csLock);
        // The lock was free since the first pass, so the worker may have ended in the meantime;
        // hence the second look-up and the skip when it is gone.
        DownloadWorker* worker = m_mURL2Thread.value(address);
        if (!worker)
            continue;
        // False means the worker is still there and was told to cancel, and the record is reset at
        // once. True means the request has already been given up and has left, and nothing is
        // reset here.
        if (!CancelRunning(worker, m_mURL2Request.value(address), giveUp))
            ResetEpisode(episode);
    }
    {
        RecursiveLockGuard guard(m_csLock);
        m_bHoldDispatch = 0;
        UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
    }
}

// Uses the folder stored in the request, because the setting may have changed since the transfer
// began. Must be called while the episode still has its saved-file name.
QString CommunicationCtrl::PartialFileOf(ComRequest* request)
{
    Focusable* episode = EpisodeOf(request);
    return episode ? PartialFilePath(episode, request->m_sIncompleteFolder) : QString();
}

// The worker ended a transfer that was paused and then cancelled, perhaps as paused:
// the cancel wins, and what the worker wrote meanwhile goes with the partial file.
void CommunicationCtrl::EndCancelAfterPause(ComRequest* request, const QString& partial)
{
    request->m_bCancelled = 1;
    if (!partial.isEmpty())
        QFile::remove(partial);
    if (Focusable* episode = EpisodeOf(request))
        ResetEpisode(episode);
}

void CommunicationCtrl::CancelByAddress(const QString& address, int command, int param)
{
    RecursiveLockGuard guard(m_csLock);
    DownloadWorker* worker = m_mURL2Thread.value(address);
    // Only running transfers are reached by address; a queued or paused one is left alone. A
    // worker already given up is skipped, as its request has gone.
    if (!worker || m_mAbandonedThreads.contains(worker))
        return;
    if (command == CMD_COM_PAUSE) {
        PauseWorker(worker);
        return;
    }
    CancelRunning(worker, m_mURL2Request.value(address), param);
}

// With giveUp 1 the worker is given up, so the request leaves and its slot is free at
// once; true then. A worker told to pause is not: it is ending its transfer already,
// and only its report can tell whether the cancel came in time for it, so that report
// settles the cancel.
bool CommunicationCtrl::CancelRunning(DownloadWorker* worker, ComRequest* request, int giveUp)
{
    // Three cases take the slower way through the worker: giveUp is not 1, no request is known for
    // the address, or a pause is already under way. Both callers hold m_csLock, so the pause mark
    // cannot change between this test and the action.
    if (giveUp != 1 || !request || m_mPauseAsked.contains(worker)) {
        CancelWorker(worker, request);
        return false;
    }
    // Only an episode lowers the active download count here; a fetch or feed update given up by
    // address must leave it unchanged.
    if (request->m_nKind == REQUEST_KIND_EPISODE)
        DecrementActiveDownloads();
    GiveUpWorker(worker, request);
    return true;
}

void CommunicationCtrl::ResumeEpisodes(const QList<Focusable*>& episodes)
{
    // During a freeze the whole command is refused with a message before any episode or request is
    // touched, so nothing has to be undone.
    if (GlobalRelationsCtrl::IsAllActivitiesFreezed()) {
        LumMessageBox(QStringLiteral("Download activies have been freezed due to low available\n"
                                     "space on your '%1' drive ( less than %2 MBs)")
                          .arg(DownloadSettings::GetString(Setting::FreeSpaceCheckHardDrive))
                          .arg(DownloadSettings::GetInt(Setting::FreeSpaceThreshold)),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    const GlobalResourceCtrl::ControllerHold held = ActivitiesHeld();
    auto* activities = dynamic_cast<ActivityCtrl*>(held.Get());
    for (auto it = episodes.crbegin(); it != episodes.crend(); ++it) {
        Focusable* episode = *it;
        // The address goes out and is matched as stored.
        const QString address = EpisodeAddress(episode);
        ComRequest* request = nullptr;
        bool reused = false;
        {
            // The lock covers the decision and the removal from the paused list together. The map
            // entry stays, so a second resume of the same address finds a request that is no
            // longer paused and skips it, instead of queueing it twice.
            RecursiveLockGuard guard(m_csLock);
            if (m_mURL2Thread.contains(address))
                continue;
            // A request that waits in the queue or for a retry is in work already.
            ComRequest* known = m_mURL2Request.value(address);
            if (known && !m_aPausedDownloads.contains(known))
                continue;
            if (known) {
                DropRetryTimer(known);
                known->m_bPaused = 0;
                m_aPausedDownloads.removeAll(known);
                UpdateQueueIndexValues(DOWNLOADCTRL_LIST_PAUSED);
                request = known;
                reused = true;
            }
        }
        Focusable* activity
            = activities ? activities->GetActivityItem_wAssocFocGUID(episode->GetGUID()) : nullptr;
        if (!activity) {
            // With neither a paused request nor an activity there is nothing to take up again.
            if (!reused)
                continue;
            // Nothing shows it any more: it leaves the engine with its kept reference.
            RecursiveLockGuard guard(m_csLock);
            m_mURL2Request.remove(address);
            request->Release();
            continue;
        }
        // An activity without a paused request gets a new one, filled below from the episode, the
        // activity and the current settings.
        if (!request)
            request = new ComRequest;
        // The look-up's reservation becomes the request's.
        if (request->m_pActivity != activity) {
            // Either way the request ends up with exactly one reference to its activity: a
            // different item replaces the old one, which is released, while for the same item the
            // extra reference from the look-up is given back in the other branch.
            if (request->m_pActivity)
                request->m_pActivity->Release(nullptr);
            request->m_pActivity = activity;
        } else {
            activity->Release(nullptr);
        }
        request->m_sURL = address;
        request->m_nKind = REQUEST_KIND_EPISODE;
        if (const GlobalResourceCtrl::ControllerHold main { RCID_SUBSCRIPTIONS })
            request->m_pNotifyThread = main->GetResourceThread();
        if (request->m_pResponsible != episode) {
            if (request->m_pResponsible)
                request->m_pResponsible->Release(nullptr);
            // Cleared before the setter runs, so that it does not meet a pointer whose reference
            // has just been given back.
            request->m_pResponsible = nullptr;
            request->SetResponsibleFocusable(episode);
        }
        request->m_sLastModified.clear();
        // A negative value such as -1 has all its bits set, so adding a flag to it would change
        // nothing and every flag would seem to be on. Starting from 0 makes the flag below
        // meaningful.
        if (request->m_nFlags < 0)
            request->m_nFlags = 0;
        if (activity->GetFieldString(ACTIVITY_OPTION, 0).toInt() & DOWNLOADCTRL_OPTION_TEXT_BIT)
            request->m_nFlags |= REQUEST_FLAG_OPTION_TWO;
        // The folder is read afresh, so a setting changed while the download was paused applies
        // when it resumes.
        request->m_sIncompleteFolder = IncompleteFolder();
        // The episode counts as downloading from the moment it is queued. StartResumedDownloads
        // passes over records with this bit, so it does not take up the same episode again.
        episode->ReSetFocusableStatus(
            EPISODE_STATUS_DOWNLOADING, EPISODE_STATUS_DOWNLOADED | EPISODE_STATUS_STOPPED);
        episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
        // A request that was paused still has its reference from before; only a new one needs to
        // be given one for its time in the queue.
        if (!reused)
            request->Reserve();
        {
            RecursiveLockGuard guard(m_csLock);
            ++m_nQueuedDownloads;
            AddIntoQueuedDownloads(request);
        }
        CheckDownloadQueue(0);
    }
}

// Lets a queued, active or paused request serve another record in place of the old one. Only the
// first match in that order is changed. If there is none, the message stays as it was, so the
// sender can tell from m_nAttachedObject whether the new record was taken over.
void CommunicationCtrl::ReplaceFocusable(PANELVIEWMESSAGE* message)
{
    Focusable* oldRecord = message->m_pFocusable;
    auto* newRecord = reinterpret_cast<Focusable*>(message->m_nAttachedObject);
    if (!oldRecord || !newRecord)
        return;
    RecursiveLockGuard guard(m_csLock);
    for (const QList<ComRequest*>* list :
        { &m_aQueuedDownloads, &m_aActiveDownloads, &m_aPausedDownloads }) {
        for (ComRequest* request : *list) {
            if (request->m_pResponsible != oldRecord)
                continue;
            request->m_pResponsible = nullptr;
            request->SetResponsibleFocusable(newRecord);
            // The activity refers to its record by database, GUID and slot, and
            // StartResumedDownloads finds the episode through the first two, so they have to
            // change together. The GUID is asked of the request, which therefore must have the new
            // record already.
            if (Focusable* activity = request->m_pActivity) {
                if (ABrixDB* database = newRecord->GetDB())
                    activity->SetValueInt(ACTIVITY_SERVEDDBID, database->GetDBID(), 1);
                activity->SetValueStr(
                    ACTIVITY_SERVEDGUID, request->GetResponsibleFocusableGUID(), 1);
                activity->SetValueInt(ACTIVITY_SERVEDSLOT, newRecord->GetDBSlotIndex(), 1);
            }
            // Zero tells the sender that the new record is now in use by the request. The
            // reference to the old record, which the request gave up above without a release, is
            // returned next.
            message->m_nAttachedObject = 0;
            oldRecord->Release(nullptr);
            return;
        }
    }
}

void CommunicationCtrl::CancelFeedUpdate(Focusable* node)
{
    if (!node || node->GetFocusableRelation() != RELATION_TREEITEM)
        return;
    QString address = node->GetFieldString(TREEITEM_FEED_ADDRESS, 0);
    // Only the part before the first '|' is the address; without a '|' the whole field is kept.
    // The cut must come before the replacement: "a&8199;b|x" becomes "a&8199;b" and then "a|b",
    // while the other order would cut at the restored '|' and leave just "a".
    address = address.left(address.indexOf('|') < 0 ? address.size() : address.indexOf('|'));
    address.replace(QStringLiteral("&8199;"), QStringLiteral("|"));
    RecursiveLockGuard guard(m_csLock);
    bool running = false;
    for (ComRequest* request : std::as_const(m_aActiveSynchs)) {
        // Finished requests and those already cancelled are passed over, so no worker is told
        // twice.
        if (request->m_sURL != address || request->m_bFinished || request->m_bCancelled)
            continue;
        if (DownloadWorker* worker = m_mURL2Thread.value(address)) {
            CancelWorker(worker, request);
            running = true;
        }
    }
    // If a running update was told to stop, the waiting queue is not searched.
    if (running)
        return;
    for (ComRequest* request : std::as_const(m_aSynchQueue)) {
        if (request->m_sURL != address)
            continue;
        if (Focusable* activity = request->m_pActivity) {
            activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Cancelled"), 1);
            activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_CANCELLED, 1);
            activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
        }
        m_aSynchQueue.removeAll(request);
        --m_nQueuedSynchs;
        NotifyOrRelease(request, true);
        // Returning at once is needed because the list being walked has just lost an entry; so one
        // call removes at most one waiting update.
        return;
    }
}

void CommunicationCtrl::CancelAllFeedUpdates()
{
    RecursiveLockGuard guard(m_csLock);
    // The queue is copied and emptied before any owner hears of it. The lock is recursive, so a
    // notice may lead back into this class on the same thread; it then meets an empty queue, and
    // this loop runs over its own copy.
    const QList<ComRequest*> queued = m_aSynchQueue;
    m_aSynchQueue.clear();
    for (ComRequest* request : queued) {
        --m_nQueuedSynchs;
        NotifyOrRelease(request, true);
    }
    for (ComRequest* request : std::as_const(m_aActiveSynchs)) {
        if (request->m_bFinished)
            continue;
        if (DownloadWorker* worker = m_mURL2Thread.value(request->m_sURL))
            CancelWorker(worker, request);
    }
}

void CommunicationCtrl::UpdateTempFolders()
{
    RecursiveLockGuard guard(m_csLock);
    const QString folder = IncompleteFolder();
    // Only paused episodes are moved to the new folder setting. Queued and active requests keep
    // the folder they were given, which is where PartialFileOf looks for their file.
    for (ComRequest* request : std::as_const(m_aPausedDownloads)) {
        if (request->m_nKind == REQUEST_KIND_EPISODE)
            request->m_sIncompleteFolder = folder;
    }
}

// Takes the activity item, not the episode; a record of another relation is ignored.
void CommunicationCtrl::MoveQueued(Focusable* activity, int up)
{
    if (!activity || activity->GetFocusableRelation() != RELATION_ACTIVITY)
        return;
    RecursiveLockGuard guard(m_csLock);
    int index = -1;
    for (int i = 0; i < m_aQueuedDownloads.size(); ++i) {
        if (m_aQueuedDownloads[i]->m_pActivity == activity) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    // Swaps with the direct neighbour. In a queue of four, moving index 2 up swaps it with 1,
    // while moving index 0 up or index 3 down does nothing. The range check is needed because
    // swapItemsAt requires two valid indexes.
    const int other = up ? index - 1 : index + 1;
    if (other < 0 || other >= m_aQueuedDownloads.size())
        return;
    m_aQueuedDownloads.swapItemsAt(index, other);
    UpdateQueueIndexValues(DOWNLOADCTRL_LIST_QUEUE);
}

// ---- Free space and the download window ----

// The threshold of setting 332 (none when 0 or less) on the checked drive, and the data
// folder's own minimum; a failed measure counts as enough space.
bool CommunicationCtrl::IsSpaceEnough()
{
    // The data folder is checked first, so its minimum holds even if the user has switched the
    // threshold off with 0.
    if (!IsDataSpaceEnough())
        return false;
    const int threshold = DownloadSettings::GetInt(Setting::FreeSpaceThreshold);
    if (threshold <= 0)
        return true;
    const int free = FreeSpaceInMB(FreeSpacePath());
    // The free space must exceed the threshold: with 500 set, 500 MB free is too little and 501 is
    // enough. -1 stands for a failed measure.
    return free == -1 || free > threshold;
}

bool CommunicationCtrl::IsDataSpaceEnough()
{
    const int free = FreeSpaceInMB(GlobalResourceCtrl::GetGlobalLumPath());
    return free == -1 || free > DataSpaceMinimumMB;
}

QString CommunicationCtrl::NoSpaceMessage(const QString& drive)
{
    return QStringLiteral("There is no available space on '") + drive
        + QStringLiteral("'. Lumvio paused all download activities till you\n"
                         "will have more space. You can set this threshold value from "
                         "'Advanced Settings'\n segment of your Preferences.");
}

// The figure of 10 is part of the text and does not follow DataSpaceMinimumMB, so a change of that
// constant needs a change here too.
QString CommunicationCtrl::NoDataSpaceMessage(const QString& drive)
{
    return QStringLiteral("There is no available space on '") + drive
        + QStringLiteral("' but only 10 MBs.\n"
                         "Lumvio paused all download activities till you will have more "
                         "space.\n");
}

// The message appears only on the step from running to frozen. While the freeze lasts, further
// checks return early, so the user is not told again each time.
void CommunicationCtrl::CheckFreeSpace()
{
    if (IsSpaceEnough()) {
        GlobalRelationsCtrl::FreezeAllActivities(0);
        return;
    }
    if (GlobalRelationsCtrl::IsAllActivitiesFreezed())
        return;
    // Freezing comes before the message, so the freeze is already in force while the box waits for
    // an answer.
    GlobalRelationsCtrl::FreezeAllActivities(1);
    WakeTick();
    // The failed test is found by elimination: if the data folder has enough space, it was the
    // checked drive. When both are short, the message names the data folder.
    LumMessageBox(IsDataSpaceEnough() ? NoSpaceMessage(FreeSpacePath())
                                      : NoDataSpaceMessage(GlobalResourceCtrl::GetGlobalLumPath()),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

// What the check froze goes on by itself once the space is back; only the check
// freezes, with its message.
void CommunicationCtrl::ThawIfSpaceIsBack()
{
    // The freeze flag is tested first, so the drives are measured only while there is something to
    // thaw.
    if (GlobalRelationsCtrl::IsAllActivitiesFreezed() && IsSpaceEnough())
        GlobalRelationsCtrl::FreezeAllActivities(0);
}

// Turns "22:00:00-06:00:00" into two dates. With sameDay 0 the start is the next one to come: at
// 23:00 on the 5th it gives the 6th 22:00 to the 7th 06:00. With sameDay 1 the start stays on
// today's date: the 5th 22:00 to the 6th 06:00. With fewer than two parts it returns false and
// leaves start and end untouched.
bool CommunicationCtrl::GetScheduleIntervalDate(const QString& interval, const OleDateTime& now,
    OleDateTime& start, OleDateTime& end, int sameDay)
{
    const QStringList parts = interval.split('-', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    int times[2][3];
    for (int i = 0; i < 2; ++i) {
        const QStringList numbers = parts[i].split(':');
        bool ok = numbers.size() >= 3;
        // Parsing stops at the first piece that is not a number. A number that parses but yields
        // no valid date is caught by the status test at the end.
        for (int j = 0; ok && j < 3; ++j)
            times[i][j] = numbers[j].trimmed().toInt(&ok);
        if (!ok) {
            start.SetStatus(OleDateTime::invalid);
            end.SetStatus(OleDateTime::invalid);
            return false;
        }
    }
    const bool crosses = times[0][0] > times[1][0];
    start = OleDateTime(
        now.GetYear(), now.GetMonth(), now.GetDay(), times[0][0], times[0][1], times[0][2]);
    if (!sameDay) {
        const int h = now.GetHour(), m = now.GetMinute(), s = now.GetSecond();
        // A start equal to now down to the second does not count as past and stays today.
        const bool past = h > times[0][0] || (h == times[0][0] && m > times[0][1])
            || (h == times[0][0] && m == times[0][1] && s > times[0][2]);
        if (past)
            start += OleDateTimeSpan(1, 0, 0, 0);
    }
    // The end is built from the start's day, so it follows the shift to tomorrow made above.
    // Adding a time span rather than raising the day number carries over month and year ends.
    OleDateTime day = start;
    if (crosses)
        day += OleDateTimeSpan(1, 0, 0, 0);
    end = OleDateTime(
        day.GetYear(), day.GetMonth(), day.GetDay(), times[1][0], times[1][1], times[1][2]);
    return start.GetStatus() == OleDateTime::valid && end.GetStatus() == OleDateTime::valid;
}

void CommunicationCtrl::PlanMaintenance(int key, double seconds)
{
    // Date arithmetic leaves 7199.99... for two hours: whole milliseconds first, then
    // the fraction of a second is cut.
    const long whole = long(std::round(seconds * 1000.0) / 1000.0);
    // Nothing is planned for a moment that is now or past. An earlier plan under the same key is
    // not removed here, so callers that replace one call UnplanMaintenance first.
    if (whole <= 0)
        return;
    {
        RecursiveLockGuard guard(m_csLock);
        m_mPlanned.insert(key, whole);
    }
    PeriodicUpdateManager::AddMaintenanceRCItem(this, whole, key);
}

void CommunicationCtrl::UnplanMaintenance(int key)
{
    {
        RecursiveLockGuard guard(m_csLock);
        m_mPlanned.remove(key);
    }
    PeriodicUpdateManager::RemoveMaintenanceRCItem(this, key);
}

// Returns the seconds given when the item was planned, not the time still left. Only positive
// values are stored, so -1 clearly means that nothing is planned.
long CommunicationCtrl::GetPlannedMaintenance(int key)
{
    RecursiveLockGuard guard(m_csLock);
    return m_mPlanned.value(key, -1);
}

// The free space is checked even when no window is set. With a window, only its start is planned
// here; StartScheduledDownload plans the end when it runs, and EndScheduledDownload plans the next
// start.
void CommunicationCtrl::CheckDownloadSchedule()
{
    CheckFreeSpace();
    const QString interval = DownloadSettings::GetString(Setting::ScheduleInterval);
    if (interval.isEmpty())
        return;
    // Both items go before the new interval is parsed, so an interval that cannot be read does not
    // leave the old times in force.
    UnplanMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START);
    UnplanMaintenance(DOWNLOADCTRL_ITEM_WINDOW_END);
    const OleDateTime now = Now();
    OleDateTime start, end;
    if (!GetScheduleIntervalDate(interval, now, start, end, 0))
        return;
    // At 20:00 with "22:00:00-06:00:00" this plans 7200 seconds; at 23:00 the next start is
    // tomorrow's, 82800 seconds away.
    PlanMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START, (start - now).GetTotalSeconds());
}

void CommunicationCtrl::StartScheduledDownload()
{
    UnplanMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START);
    const OleDateTime now = Now();
    OleDateTime start, end;
    // sameDay is 1 because this runs at the start or slightly after it; with 0, one second's delay
    // would move the window to tomorrow. Run at 22:00:01 for "22:00:00-06:00:00", it leaves 28799
    // seconds to the end. A window that is already over starts nothing.
    if (!GetScheduleIntervalDate(
            DownloadSettings::GetString(Setting::ScheduleInterval), now, start, end, 1)
        || end <= now)
        return;
    StartResumedDownloads();
    PlanMaintenance(DOWNLOADCTRL_ITEM_WINDOW_END, (end - now).GetTotalSeconds());
}

void CommunicationCtrl::EndScheduledDownload()
{
    // Pausing comes first and does not depend on the interval, so downloads stop even if the
    // setting has become unreadable since the window opened.
    PauseAllDownloads();
    const OleDateTime now = Now();
    OleDateTime start, end;
    const bool valid = GetScheduleIntervalDate(
        DownloadSettings::GetString(Setting::ScheduleInterval), now, start, end, 0);
    UnplanMaintenance(DOWNLOADCTRL_ITEM_WINDOW_END);
    // With "22:00:00-06:00:00" ending at 06:00:00, the next start is 57600 seconds away. If the
    // interval is no longer valid, the daily cycle ends here.
    if (valid)
        PlanMaintenance(DOWNLOADCTRL_ITEM_WINDOW_START, (start - now).GetTotalSeconds());
}

void CommunicationCtrl::StartResumedDownloads()
{
    const GlobalResourceCtrl::ControllerHold activities(RCID_ACTIVITIES);
    if (!activities)
        return;
    QList<Focusable*> records;
    // The list is copied and each record reserved under the resource lock, which is then let go
    // before the slow work. The references keep the records alive in the loop below, and each is
    // given back at the end of its turn.
    activities->LockResource();
    records = activities->GetFocusables();
    for (Focusable* record : std::as_const(records))
        record->Reserve();
    activities->UnLockResource();
    for (Focusable* record : std::as_const(records)) {
        if (record->GetFieldInt(ACTIVITY_TYPE) == ACTIVITY_TYPE_DOWNLOAD) {
            Focusable* episode = nullptr;
            // The activity names its episode by database and GUID; if that database has no
            // controller, the episode stays null and the record is passed over.
            if (ResourceController* posts
                = GlobalResourceCtrl::GetPostCtrl(record->GetFieldInt(ACTIVITY_SERVEDDBID)))
                episode = posts->CheckFocusable(record->GetFieldString(ACTIVITY_SERVEDGUID, 0), 1);
            if (episode && episode->GetFocusableRelation() == RELATION_EPISODE) {
                const int status = episode->GetFocusableStatus();
                // Takes episodes that are listed or stopped, but not those already marked as
                // downloading, which are in work.
                if ((status & (EPISODE_STATUS_IN_LIST | EPISODE_STATUS_STOPPED))
                    && !(status & EPISODE_STATUS_DOWNLOADING)) {
                    // Either call takes the one usage reference given back below.
                    if (!episode->IsFullyLoaded(1))
                        episode->LoadFocusable(nullptr, 1);
                    PANELVIEWMESSAGE message;
                    message.m_nCommand = CMD_COM_RESUME;
                    message.m_pFocusable = episode;
                    // Goes the same way as a resume by the user, with the episode as the focused
                    // record. The command is carried out before the call returns, so the reference
                    // can be given back right after it.
                    InterpretGUICommand(&message, nullptr);
                    episode->Release(nullptr);
                }
            }
        }
        record->Release(nullptr);
    }
}
