// Episode downloads handed to the download controller, and their completion.
#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "media/SoundCtrl.h"
#include "platform/SafeShell.h"
#include "posts/PostCtrl.h"

namespace {

// What an episode whose download failed shows in field 12; empty for a status without one.
QString FailureText(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("The request requires user authentication");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("File Not Found");
    case 407:
        return QStringLiteral("Proxy authentication required");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 301:
    case 302:
        return QStringLiteral("Invalid Redirection");
    default:
        return QString();
    }
}

// Starts the bin's own command for the downloaded file; true when a start was tried,
// which keeps the downloaded-episode rule from running too.
bool RunBinCommand(PodcastItem* episode)
{
    BinItem* bin = episode->GetOwningBin();
    // An episode without an owning bin gets an empty command and so returns false. Because of the
    // trim below, "player " still counts as one word, while "player %f" passes.
    const QString command = bin ? bin->GetFieldString(TREEITEM_COMMAND, 0) : QString();
    // A template of one word names no file to act on.
    if (command.isEmpty() || !command.trimmed().contains(u' '))
        return false;
    const QHash<QString, QString> values {
        { QStringLiteral("%f"), episode->GetSavedFileFullPath() },
        { QStringLiteral("%n"), episode->GetSavedFileName() },
    };
    SafeShell::StartCommandTemplate(command, values);
    return true;
}

// The episode travels either in the selection or as the single record, never in both, so a handler
// that reads both places meets it once. The message lives on this stack and ends with the call.
void SendCommand(int command, PodcastItem* episode, const QString& text, bool inSelection)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    if (inSelection)
        message.m_aSelection.append(episode);
    else
        message.m_pFocusable = episode;
    message.m_sFirstText = text;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

} // namespace

// Test and insert share one lock, so of two threads bringing the same address only one gets true.
// On false the earlier entry keeps its episode. The map stores the bare pointer and reserves
// nothing.
bool MainResourcesCtrl::AddDownloadInFlight(const QString& address, Focusable* episode)
{
    QMutexLocker guard(&m_csDownloadsInFlight);
    if (m_mDownloadsInFlight.contains(address))
        return false;
    m_mDownloadsInFlight.insert(address, episode);
    return true;
}

// The address decides first. If the request ends with address B but was entered under A, removing
// B finds nothing and the scan drops the episode's entry under A. The pointer is only compared,
// never followed, and no match at all changes nothing.
void MainResourcesCtrl::RemoveDownloadInFlight(const QString& address, Focusable* episode)
{
    QMutexLocker guard(&m_csDownloadsInFlight);
    if (m_mDownloadsInFlight.remove(address))
        return;
    for (auto it = m_mDownloadsInFlight.begin(); it != m_mDownloadsInFlight.end(); ++it) {
        if (it.value() == episode) {
            m_mDownloadsInFlight.erase(it);
            return;
        }
    }
}

// The answer may be outdated once the lock is gone; a caller about to start a download has to rely
// on the result of AddDownloadInFlight.
int MainResourcesCtrl::IsDownloadInFlight(const QString& address)
{
    QMutexLocker guard(&m_csDownloadsInFlight);
    return m_mDownloadsInFlight.contains(address) ? 1 : 0;
}

// Takes over the request's reference and gives it back on every path. The byte counts are tested
// before the cancel flag and the status, so a file that is complete counts as downloaded even if a
// cancel came late.
void MainResourcesCtrl::OnEpisodeDownloadFinished(ComRequest* request)
{
    auto* episode = dynamic_cast<PodcastItem*>(request->GetResponsibleFocusable());
    if (!episode) {
        request->Release();
        return;
    }
    // Destroyed on return, thus after the request's release at the end.
    const UseHold hold(episode);
    const qint64 announced = episode->GetFieldLong(PODCAST_FILESIZE);
    const qint64 received = episode->GetFieldLong(PODCAST_DOWNLOADSIZE);
    // Without the first test an unknown size would pass as complete, since 0 equals 0.
    if (announced > 0 && announced == received) {
        PostCtrl::UpdateFocusables(episode, nullptr, FOCUSABLE_STATUS_DOWNLOADED,
            FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING
                | FOCUSABLE_STATUS_STOPPED);
        LumvioStatistics::AddLastAction(LASTACTION_DOWNLOADED, episode);
        // Has to precede the bin command and the export check, which read the saved path
        // afterwards.
        episode->MoveFinishedDownload();
        if (!Preferences::GetCurrentPreferencesStringValue(Setting::NotifSoundAtDownload).isEmpty())
            PlayNotifSoundForDownloadedEpisode();
        if (Focusable* activity = request->GetRequestAcitivityItem()) {
            const QString option = activity->GetFieldString(ACTIVITY_OPTION, 0);
            // Text that is no number converts to 0 and adds nothing. "3" has the bit (3 & 2 = 2),
            // "5" does not (5 & 2 = 0).
            if (!option.isEmpty() && (option.toInt() & 0x2))
                SendCommand(CMD_PLAYLIST_ADD, episode, QString(), false);
            const QString playlist = activity->GetFieldString(ACTIVITY_PLAYLISTNAME, 0);
            if (Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive)
                && !playlist.isEmpty())
                SendCommand(CMD_ITUNES_ADD_EPISODES, episode, playlist, true);
        }
        // The result is kept because the export check runs either way; only the general run
        // command depends on it.
        const bool ran = RunBinCommand(episode);
        CheckForExportDirForDownloadedEpisode(episode->GetSavedFileFullPath());
        if (!ran)
            CheckForRunCommandForDownloadedEpisode(episode);
        SoundCtrl::UpdatePlayable(episode);
    } else if (request->m_bCancelled.load()) {
        // A cancelled episode leaves the download list and is not marked stopped, unlike in the
        // two branches below.
        episode->ReSetFocusableStatus(0,
            FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING
                | FOCUSABLE_STATUS_STOPPED);
        episode->DeletePodcastFile(0, 0);
    } else if (request->m_nStatus >= 400 || request->m_nStatus == 301
        || request->m_nStatus == 302) {
        // A status such as 503 has no text: the field keeps what it held, but the error mark is
        // still set.
        const QString text = FailureText(request->m_nStatus);
        if (!text.isEmpty())
            episode->SetValueStr(PODCAST_COMMENTLINK, text, 1);
        PostCtrl::UpdateFocusables(episode, nullptr,
            EPISODE_STATUS_ERROR | FOCUSABLE_STATUS_STOPPED,
            FOCUSABLE_STATUS_DOWNLOADING | FOCUSABLE_STATUS_DOWNLOADED);
    } else {
        // Ends here, for example, with status 200 and 400 of 1000 bytes: stopped without the error
        // mark, and still in the download list if it was there.
        PostCtrl::UpdateFocusables(episode, nullptr, FOCUSABLE_STATUS_STOPPED,
            FOCUSABLE_STATUS_DOWNLOADING | FOCUSABLE_STATUS_DOWNLOADED);
    }
    // Only now may the address be entered again, after the file and the status are settled. It
    // must come before the release, as the address is read from the request.
    RemoveDownloadInFlight(request->m_sURL, episode);
    request->Release();
}
