// The Downloads tab's buttons, menus, keys and the commands they send.
#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "dialogs/CNewDownloadDlg.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "items/PodcastItem.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "tabs/CDownloadListItem.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/CLumvioDownloadsTab.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/DownloadsTabConstants.h"
#include "tabs/LumvioEpisodeTooltip.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <QUrl>
#include <utility>

namespace {

// The real dialogs.
class RealDownloadsTabDialogs : public IDownloadsTabDialogs {
public:
    int AskNewDownload(QWidget* parent, QString* address, int* downloadNow) override
    {
        // The dialog's fields are read only after IDOK, so on a cancel both output arguments keep
        // the values the caller gave them.
        CNewDownloadDlg dialog(parent);
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        *address = dialog.m_sDownloadAddress;
        *downloadNow = dialog.m_bDownloadNow;
        return IDOK;
    }
    int AskPlaylistName(QWidget* parent, QString* name) override
    {
        return CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_IPOD_PLAYLIST, name, parent);
    }
};

RealDownloadsTabDialogs g_realDialogs;
// Not owned, and not null: it starts at the real dialogs and SetDialogs swaps a null for them,
// which is why the commands below call through it without a check.
IDownloadsTabDialogs* g_pDialogs = &g_realDialogs;
CLumvioDownloadsTab::LinkOpener g_linkOpener = SafeShell::OpenLink;

// Pairs the end of a file name, dot included, with the media type OnNewDownload stores in the new
// episode. The table holds no duplicate endings, so at most one entry can match.
struct FileType {
    const char* m_pExtension;
    const char* m_pType;
};
// Compared exactly: letter case counts.
constexpr FileType FileTypes[] = {
    { ".mov", "video/quicktime" },
    { ".mpeg", "video/mpeg" },
    { ".mpg", "video/mpeg" },
    { ".ram", "application/x-real" },
    { ".wmv", "video/wmv" },
};

QString SkinPath(unsigned bitmap)
{
    return QStringLiteral(":/bitmaps/%1.png").arg(bitmap);
}

// Reads the record without a null check, as State and StatusText do; IsDownload is the test that
// accepts null and has to come first.
int Kind(Focusable* record)
{
    return record->GetFieldInt(ACTIVITY_TYPE);
}

int State(Focusable* record)
{
    return record->GetFieldInt(ACTIVITY_STATE);
}

QString StatusText(Focusable* record)
{
    return record->GetFieldString(ACTIVITY_STATUSTEXT, 0);
}

// Resume skips what is finished, receiving or waiting in the queue.
bool IsResumable(Focusable* activity)
{
    // A finished download can show it in two ways, by its status text or by its state, so both are
    // tested here just as in IsFinished. A failed or cancelled one passes unless its text says it
    // was downloaded.
    const int state = State(activity);
    return StatusText(activity) != QLatin1String(DOWNLOADS_TEXT_DOWNLOADED)
        && state != ACTIVITY_STATE_DONE && state != ACTIVITY_STATE_TRANSFERRING
        && state != ACTIVITY_STATE_QUEUED;
}

// Held while in use: the log-off does not close it under the caller.
GlobalResourceCtrl::ControllerHold DownloadsHeld()
{
    return GlobalResourceCtrl::ControllerHold(RCID_DOWNLOADS);
}

void AddItem(CLumvioMenu* menu, int id, const QString& text, bool grayed, bool checked = false)
{
    menu->InsertMenuW(CLumvioMenu::MF_OWNERDRAW | (grayed ? CLumvioMenu::MF_GRAYED : 0u)
            | (checked ? CLumvioMenu::MF_CHECKED : 0u),
        id, text, -1);
}

// A menu item's text with a count, when there is one.
QString Counted(const char* text, int count)
{
    // Counted("Hide paused downloads", 3) gives "Hide paused downloads (3)"; a count of 0 gives
    // the plain text. The text is put in before the count, so a text that itself held a place
    // marker such as %1 would have the count put there.
    const QString plain = QString::fromLatin1(text);
    return count > 0 ? QStringLiteral("%1 (%2)").arg(plain).arg(count) : plain;
}

} // namespace

IDownloadsTabDialogs* CLumvioDownloadsTab::SetDialogs(IDownloadsTabDialogs* dialogs)
{
    return std::exchange(g_pDialogs, dialogs ? dialogs : &g_realDialogs);
}

CLumvioDownloadsTab::LinkOpener CLumvioDownloadsTab::SetLinkOpener(LinkOpener opener)
{
    return std::exchange(g_linkOpener, opener ? opener : SafeShell::OpenLink);
}

// ---- Records behind the rows ----

QList<Focusable*> CLumvioDownloadsTab::SelectedActivities() const
{
    // The records are borrowed from the rows: nothing is reserved here and the callers do not
    // release them. Rows without a record are left out, so the result can be shorter than the
    // selection, and it is empty before the list exists.
    QList<Focusable*> records;
    if (!m_pList)
        return records;
    for (CLumvioListItem* row : m_pList->GetSelection()) {
        if (Focusable* activity = static_cast<CDownloadListItem*>(row)->GetActivity())
            records.append(activity);
    }
    return records;
}

// Null when there is no list, no focused row or no record behind the row. The record is borrowed,
// so a caller that needs it past a removal of the row must reserve it, as OnContextMenu does.
Focusable* CLumvioDownloadsTab::FocusedActivity() const
{
    CLumvioListItem* row = m_pList ? m_pList->GetFocusedRow() : nullptr;
    return row ? static_cast<CDownloadListItem*>(row)->GetActivity() : nullptr;
}

bool CLumvioDownloadsTab::IsDownload(Focusable* activity)
{
    // Null counts as "not a download", which lets OnDblClk and OpenAssociatedWebPage pass the
    // result of FocusedActivity straight in.
    return activity && Kind(activity) == ACTIVITY_TYPE_DOWNLOAD;
}

// Needs a record, unlike IsDownload, so the callers test IsDownload first. Either sign is enough:
// the done state or the downloaded status text.
bool CLumvioDownloadsTab::IsFinished(Focusable* activity)
{
    return State(activity) == ACTIVITY_STATE_DONE
        || StatusText(activity) == QLatin1String(DOWNLOADS_TEXT_DOWNLOADED);
}

Focusable* CLumvioDownloadsTab::ResolveEpisode(Focusable* activity)
{
    // The activity does not point to its episode; it stores the id of the database that holds it
    // and the episode's GUID. Both are needed here, and a store that cannot be had means there is
    // no episode.
    ResourceController* store
        = GlobalResourceCtrl::GetPostCtrl(activity->GetFieldInt(ACTIVITY_SERVEDDBID));
    if (!store)
        return nullptr;
    const QString guid = activity->GetFieldString(ACTIVITY_SERVEDGUID, 0);
    // The lookup with 0 goes first; the one with 1 runs only when that finds nothing.
    Focusable* record = store->CheckFocusable(guid, 0);
    if (!record)
        record = store->CheckFocusable(guid, 1);
    if (!record || record->GetFocusableRelation() != RELATION_EPISODE)
        return nullptr;
    // A record that is not fully loaded is loaded now, and a failed load counts as no episode.
    // Callers can therefore read the fields of a non-null result at once, and must release it when
    // done.
    if (!record->IsFullyLoaded(1) && !record->LoadFocusable(nullptr, 1))
        return nullptr;
    return record;
}

Focusable* CLumvioDownloadsTab::ResolveTreeItem(Focusable* activity)
{
    Focusable* record
        = Focusable::GetFocusable_wGUID(activity->GetFieldString(ACTIVITY_SERVEDGUID, 0));
    if (!record || record->GetFocusableRelation() != RELATION_TREEITEM)
        return nullptr;
    // Reserved only after the kind has been checked, so the null return above leaves nothing for
    // the caller to release.
    record->Reserve();
    return record;
}

void CLumvioDownloadsTab::SendCommand(
    int command, Focusable* record, const QList<Focusable*>& selection)
{
    // The command is interpreted before this returns to the caller, who may then release its
    // records. The record is null when the targets are in the selection, as in OnResumeAll, or
    // when the command names no target, as with the cancelling of all feed updates.
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    message.m_pFocusable = record;
    message.m_aSelection = selection;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

void CLumvioDownloadsTab::SendActivityCommand(Focusable* activity, int command)
{
    // Transfer commands are addressed to what the activity serves, not to the activity itself: the
    // episode of a download, the tree item of a feed check. When that cannot be found, nothing is
    // sent. Both lookups hand over a reservation, which the release at the end gives back.
    Focusable* record = IsDownload(activity) ? ResolveEpisode(activity) : ResolveTreeItem(activity);
    if (!record)
        return;
    SendCommand(command, record);
    record->Release(nullptr);
}

// ---- Buttons ----

void CLumvioDownloadsTab::OnNewDownload()
{
    QString address;
    int downloadNow = 0;
    if (g_pDialogs->AskNewDownload(this, &address, &downloadNow) != IDOK || address.isEmpty())
        return;
    auto* episode = new PodcastItem(nullptr);
    // The name is what follows the last slash: an address ending in "/shows/talk.mpg" gives
    // "talk.mpg". Without a slash lastIndexOf returns -1, so mid starts at 0 and the whole address
    // becomes the name.
    const QString name = LumtekHTMLCtrl::URLDecode(address.mid(address.lastIndexOf(u'/') + 1), 1);
    episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD);
    episode->SetValueStr(PODCAST_TITLE, name, 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, address, 1);
    const OleDateTime now = OleDateTime::GetCurrentTime();
    episode->SetValueDate(FIELD_RECEIVEDATE, now, 1);
    episode->SetValueDate(FIELD_PUBLICATIONDATE, now, 1);
    // The fields were filled in by hand just above rather than read from a store, so the record is
    // marked as loaded.
    episode->SetFullyLoaded(1);
    // Keeps the new episode alive across the command; the release at the end of the method gives
    // back this reservation.
    episode->Reserve();
    // The dot stays in the extension because the table's entries have it: "talk.mpg" gives ".mpg"
    // and so "video/mpeg". A name without a dot gives an empty extension, which matches no entry
    // and leaves the type empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    QString type;
    for (const FileType& entry : FileTypes) {
        if (extension == QLatin1String(entry.m_pExtension))
            type = QString::fromLatin1(entry.m_pType);
    }
    episode->SetValueStr(PODCAST_FILETYPE, type, 1);
    SendCommand(downloadNow ? CMD_SUBS_DOWNLOAD : CMD_SUBS_ADD_TO_DOWNLOAD_LIST, episode);
    episode->Release(nullptr);
}

void CLumvioDownloadsTab::OnResume()
{
    // The loop runs over a list of records collected beforehand, not over the selection itself, so
    // a command that changes the selection does not change which records are visited. OnPause and
    // OnCancel work the same way.
    for (Focusable* activity : SelectedActivities()) {
        if (IsResumable(activity))
            SendActivityCommand(activity, CMD_COM_RESUME);
    }
}

void CLumvioDownloadsTab::OnPause()
{
    for (Focusable* activity : SelectedActivities()) {
        if (IsDownload(activity) && !IsFinished(activity))
            SendActivityCommand(activity, CMD_COM_PAUSE);
    }
}

void CLumvioDownloadsTab::OnCancel()
{
    for (Focusable* activity : SelectedActivities()) {
        // The panel's focus is cleared before the command goes out, so that it does not go on
        // pointing to an activity that the command may remove.
        if (GetFocusedFocusable() == activity)
            SetFocusedFocusable(nullptr);
        // The order of the tests matters: a feed check in the done state would also pass
        // IsFinished, and would then be removed as an entry instead of having its update
        // cancelled. OnDeleteKey makes the same three-way choice in the same order.
        if (!IsDownload(activity)) {
            SendActivityCommand(activity, CMD_COM_CANCEL_FEED_UPDATE);
        } else if (IsFinished(activity)) {
            // The engine has no transfer left to cancel: only the entry goes, and the
            // filed file with it stays as it is.
            SendCommand(RC_COMMAND_REMOVE_ACTIVITY, activity);
        } else {
            SendActivityCommand(activity, CMD_COM_CANCEL);
        }
    }
}

void CLumvioDownloadsTab::OnResumeAll()
{
    const QList<Focusable*> records = ReservedActivities();
    QList<Focusable*> episodes;
    // Walks from the last record to the first, so the episodes go out in reverse order: activities
    // A, B, C give the selection C, B, A.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        Focusable* activity = records.at(i);
        if (!IsDownload(activity) || !IsResumable(activity))
            continue;
        if (Focusable* episode = ResolveEpisode(activity))
            episodes.append(episode);
    }
    // The activities can go now, because the episodes collected from them carry their own
    // reservations, which are given back after the command.
    ReleaseAll(records);
    // With no record and an empty selection the command would have no target, so it is not sent.
    if (!episodes.isEmpty())
        SendCommand(CMD_COM_RESUME, nullptr, episodes);
    ReleaseAll(episodes);
}

void CLumvioDownloadsTab::OnPauseAll()
{
    const GlobalResourceCtrl::ControllerHold held = DownloadsHeld();
    // A dynamic_cast of a null pointer gives null, as does one of another controller type, so this
    // one test covers both. The hold stays until the method ends and so covers the call.
    if (auto* downloads = dynamic_cast<CommunicationCtrl*>(held.Get()))
        downloads->PauseAllDownloads();
}

void CLumvioDownloadsTab::OnCancelAll()
{
    // Any answer other than Yes, closing the box included, changes nothing.
    if (LumMessageBox(
            QStringLiteral("Are you sure you want to cancel all downloads and synchronizations ?"),
            QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING)
        != IDYES)
        return;
    // The feed checks are cancelled by one command for them all. The loop below then has only
    // downloads to collect, and passes over finished ones, whose entries stay in the list.
    OnCommandRange(ID_DOWNLOADS_CANCEL_SYNCHS);
    const QList<Focusable*> records = ReservedActivities();
    QList<Focusable*> episodes;
    for (Focusable* activity : records) {
        if (!IsDownload(activity) || IsFinished(activity))
            continue;
        if (Focusable* episode = ResolveEpisode(activity))
            episodes.append(episode);
    }
    ReleaseAll(records);
    SendCommand(CMD_COM_CANCEL, nullptr, episodes);
    ReleaseAll(episodes);
}

// ---- Options menu ----

void CLumvioDownloadsTab::OnOptionsMenu()
{
    // Comes first because the texts and graying below use m_nAll, m_nPaused and m_nQueued, which a
    // change of filter has set to 0.
    RecountDownloads();
    int active = 0;
    int stopped = 0;
    int synchs = 0;
    // Counted over the controller's records and not over the rows, so a download that the filter
    // hides still enables the commands that would reach it.
    const QList<Focusable*> records = ReservedActivities();
    for (Focusable* activity : records) {
        if (Kind(activity) == ACTIVITY_TYPE_FEED) {
            ++synchs;
        } else if (IsDownload(activity)) {
            const int state = State(activity);
            // Whatever is not in one of these four states, such as a failed or cancelled download,
            // counts as stopped. One transferring and one failed download give active 1 and
            // stopped 1, which enables both "Resume all" and "Cancel all".
            if (state == ACTIVITY_STATE_CONNECTING || state == ACTIVITY_STATE_TRANSFERRING
                || state == ACTIVITY_STATE_DONE || state == ACTIVITY_STATE_QUEUED)
                ++active;
            else
                ++stopped;
        }
    }
    ReleaseAll(records);

    const int filter = Preferences::GetCurrentPreferencesIntValue(Setting::TaskTabListingFilter);
    CLumvioMenu menu(this);
    menu.SetImageList(SkinPath(DOWNLOADS_MENU_BITMAP), DOWNLOADS_ICON_SIZE);
    AddItem(&menu, ID_DOWNLOADS_NEW, QStringLiteral("New Download"), false);
    menu.AppendSeparator();
    AddItem(&menu, ID_DOWNLOADS_RESUMEALL, QStringLiteral("Resume all downloads"), stopped == 0);
    AddItem(&menu, ID_DOWNLOADS_PAUSEALL, QStringLiteral("Pause all downloads"),
        m_nAll == 0 || active == 0);
    AddItem(&menu, ID_DOWNLOADS_CANCELALL, QStringLiteral("Cancel all downloads"),
        active == 0 && stopped == 0);
    menu.AppendSeparator();
    AddItem(&menu, ID_DOWNLOADS_CANCEL_SYNCHS, QStringLiteral("Cancel all synchronizations"),
        synchs == 0);
    menu.AppendSeparator();
    AddItem(&menu, ID_DOWNLOADS_SHOW_ALL, QStringLiteral("Show all downloads"), false,
        filter == 0 || filter == 1);
    // The filter is a set of bits and any non-zero result of the mask ticks the item, so "paused"
    // and "queued" can be ticked together. FilterCommand keeps either of them from being combined
    // with "Hide all".
    AddItem(&menu, ID_DOWNLOADS_HIDE_ALL, Counted("Hide all downloads", m_nAll), false,
        filter & DOWNLOADS_HIDE_ALL);
    AddItem(&menu, ID_DOWNLOADS_HIDE_PAUSED, Counted("Hide paused downloads", m_nPaused), false,
        filter & DOWNLOADS_HIDE_PAUSED);
    AddItem(&menu, ID_DOWNLOADS_HIDE_QUEUED, Counted("Hide queued downloads", m_nQueued), false,
        filter & DOWNLOADS_HIDE_QUEUED);
    menu.AppendSeparator();
    AddItem(&menu, ID_DOWNLOADS_HIDE_SYNCHS, QStringLiteral("Hide synchronizations"), false,
        filter & DOWNLOADS_HIDE_SYNCHS);
    menu.AppendSeparator();
    AddItem(&menu, ID_DOWNLOADS_AUTO_ORDER, QStringLiteral("Disable Auto-Order"), false,
        Preferences::GetCurrentPreferencesBoolValue(Setting::DisableAutoOrderInDownloadTab));
    // The eighth button opens this menu. QRect::right() is left + width - 1, hence the added 1: a
    // button at 10 with width 20 has right() 29, and the menu starts at 30. The same goes for the
    // bottom edge.
    const QRect& options = m_arcButtons[7];
    menu.TrackPopupMenu(CLumvioMenu::TPM_LEFTBUTTON | CLumvioMenu::TPM_LEFTALIGN,
        mapToGlobal(QPoint(options.right() + 1, options.bottom() + 1)), GetCWnd());
}

// ---- Context menu, double click, Delete, selection ----

void CLumvioDownloadsTab::OnContextMenu(QPoint point)
{
    Focusable* activity = FocusedActivity();
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
    if (!activity)
        return;
    // Reserved until the method ends: the remove command below, or a change while the menu is up,
    // can take the row away, and the pointer is still used afterwards. Each way out from here on
    // has to release it.
    activity->Reserve();
    Focusable* episode = nullptr;
    if (IsDownload(activity)) {
        episode = ResolveEpisode(activity);
        if (!episode) {
            // The episode or its store is gone: the activity goes with it.
            SendCommand(RC_COMMAND_REMOVE_ACTIVITY, activity);
            activity->Release(nullptr);
            return;
        }
    }
    CLumvioMenu menu(this);
    // A download without an episode has already returned above, so a null episode here means a
    // feed check, whose menu has a single entry.
    if (!episode) {
        AddItem(&menu, CMD_COM_CANCEL_FEED_UPDATE, QStringLiteral("Cancel Synch"), false);
    } else {
        menu.SetImageList(SkinPath(DOWNLOADS_MENU_BITMAP), DOWNLOADS_ICON_SIZE);
        BuildActivityMenu(&menu, activity, episode);
    }
    menu.TrackPopupMenu(CLumvioMenu::TPM_LEFTBUTTON | CLumvioMenu::TPM_RIGHTALIGN,
        m_pList->mapToGlobal(point), GetCWnd());
    if (episode)
        episode->Release(nullptr);
    activity->Release(nullptr);
}

void CLumvioDownloadsTab::BuildActivityMenu(
    CLumvioMenu* menu, Focusable* activity, Focusable* episode)
{
    const int state = State(activity);
    const int activityBits = activity->GetFocusableStatus();
    // Without ranges a transfer cannot go on from where it broke off, so the menu then says
    // "Restart" and "Stop" in place of "Resume" and "Pause".
    const bool noRanges = activityBits & ACTIVITY_STATUS_NO_RANGES;
    const bool failed = state == ACTIVITY_STATE_FAILED;
    const bool cancelled = state == ACTIVITY_STATE_CANCELLED;

    // A running download's episode shows it is listed.
    int bits = episode->GetFocusableStatus();
    if (!cancelled && !failed && !(bits & (EPISODE_STATUS_IN_LIST | EPISODE_STATUS_DOWNLOADED))) {
        episode->ReSetFocusableStatus(EPISODE_STATUS_IN_LIST, 0);
        // An episode with no transfer running is marked as stopped as well, which grays the pause
        // entry further down.
        if (!(bits & EPISODE_STATUS_DOWNLOADING))
            episode->ReSetFocusableStatus(EPISODE_STATUS_STOPPED, 0);
        // Read again because the calls above changed the status, and the flags below have to
        // reflect the new one.
        bits = episode->GetFocusableStatus();
    }
    const bool downloaded = bits & EPISODE_STATUS_DOWNLOADED;
    const bool listed = bits & EPISODE_STATUS_IN_LIST;
    const bool downloading = bits & EPISODE_STATUS_DOWNLOADING;
    const bool stopped = bits & EPISODE_STATUS_STOPPED;
    // A downloaded episode that is still in the download list does not count as finished; a
    // cancelled activity does, whatever the episode's bits say.
    const bool finished = (downloaded && !listed) || cancelled;

    // The defaults are the resume command under the text "Restart Download"; the chain below
    // changes the command, the text or neither. A failed download with size 5000 and ranges gets
    // "Resume Download". With size 0 and its episode still listed, it matches the empty branch and
    // keeps both defaults, so that branch must stay ahead of the plain failed one.
    int resumeId = CMD_COM_RESUME;
    QString resumeText = QStringLiteral("Restart Download");
    if (finished) {
        resumeId = CMD_SUBS_DOWNLOAD;
    } else if (failed && episode->GetFieldLong(PODCAST_DOWNLOADSIZE) >= 1 && !noRanges) {
        resumeText = QStringLiteral("Resume Download");
    } else if (failed && listed) {
    } else if (failed) {
        // Reached by a failed download that cannot be continued and whose episode has left the
        // list: there is no entry to resume, so it is downloaded anew.
        resumeId = CMD_SUBS_DOWNLOAD;
    } else if (!noRanges) {
        resumeText = QStringLiteral("Resume Download");
    }
    bool resumeGrayed = !stopped && downloading && !failed;
    bool pauseGrayed = stopped || finished || failed;
    // Downloading anew is offered whatever the episode's bits say. A cancelled activity whose
    // episode still has the downloading bit would otherwise have its restart entry grayed by the
    // line above.
    if (resumeId == CMD_SUBS_DOWNLOAD)
        resumeGrayed = false;
    const bool cancelGrayed = finished;

    // The cast gives null for an episode that is not a PodcastItem, and the web page entry is then
    // grayed.
    auto* podcast = dynamic_cast<PodcastItem*>(episode);
    AddItem(menu, ID_DOWNLOADS_OPEN_WEBPAGE, QStringLiteral("Open Associated Webpage"),
        !(podcast && podcast->IsAssociatedWebPageAvailable()));
    AddItem(menu, ID_DOWNLOADS_OPEN_FILE, QStringLiteral("Open File(ext)"), false);
    menu->AppendSeparator();
    AddItem(menu, resumeId, resumeText, resumeGrayed);
    AddItem(menu, CMD_COM_PAUSE,
        noRanges ? QStringLiteral("Stop Download") : QStringLiteral("Pause Download"), pauseGrayed);
    AddItem(menu, CMD_COM_CANCEL, QStringLiteral("Cancel Download"), cancelGrayed);
    menu->AppendSeparator();
    const GlobalResourceCtrl::ControllerHold held = DownloadsHeld();
    auto* downloads = dynamic_cast<CommunicationCtrl*>(held.Get());
    // False when there is no download controller. The move entries below test !queued first, so
    // they do not reach through a null pointer.
    const bool queued = downloads && downloads->IsRequestInQueue(activity);
    AddItem(menu, ID_DOWNLOADS_MOVE_UP, QStringLiteral("Move Up in Queue"),
        !queued || downloads->IsRequestQueuedFirst(activity));
    AddItem(menu, ID_DOWNLOADS_MOVE_DOWN, QStringLiteral("Move Down in Queue"),
        !queued || downloads->IsRequestQueuedLast(activity));
    menu->AppendSeparator();
    AddItem(menu, CMD_SUBS_DELETE_DOWNLOADED_FILE, QStringLiteral("Delete Downloaded File"),
        !downloaded);
    AddItem(
        menu, CMD_SUBS_EXPORT_DOWNLOADED, QStringLiteral("Export Downloaded File"), !downloaded);
    // A stopped download can be played as well as a complete one, so the part received so far is
    // enough.
    AddItem(menu, CMD_PLAYLIST_PLAY_PARTIAL, QStringLiteral("Play Downloaded File"),
        !(bits & (EPISODE_STATUS_DOWNLOADED | EPISODE_STATUS_STOPPED)));
    menu->AppendSeparator();
    // The option bits are stored as decimal text. An empty or non-numeric text converts to 0,
    // which means no option is set.
    const int flags = activity->GetFieldString(ACTIVITY_OPTION, 0).toInt();
    AddItem(menu, ID_DOWNLOADS_PLAYLIST_AT_FINISH, QStringLiteral("Add to Playlist at Finish   "),
        downloaded, flags & DOWNLOADS_OPTION_PLAYLIST);
    AddIPodSubmenu(menu, activity, downloaded);
}

void CLumvioDownloadsTab::AddIPodSubmenu(CLumvioMenu* menu, Focusable* activity, bool grayed)
{
    if (!Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
        return;
    const GlobalResourceCtrl::ControllerHold itunes(RCID_ITUNES);
    if (!itunes)
        return;
    menu->AppendSeparator();
    auto* ipod = new CLumvioMenu(menu);
    AddItem(ipod, DOWNLOADS_IPOD_NEW_PLAYLIST, QStringLiteral("New Playlist"), false);
    ipod->AppendSeparator();
    AddItem(ipod, DOWNLOADS_IPOD_SELECT_NONE, QStringLiteral("Select None"), false);
    ipod->AppendSeparator();
    const QString chosen = activity->GetFieldString(ACTIVITY_PLAYLISTNAME, 0);
    bool found = false;
    QList<Focusable*> playlists;
    {
        // The lock is held just long enough to copy the list and reserve its records. The fields
        // are then read without it, and the reservations keep the records alive until ReleaseAll.
        ResourceLock lock(itunes.Get());
        playlists = itunes->GetFocusables();
        for (Focusable* record : std::as_const(playlists))
            record->Reserve();
    }
    for (Focusable* record : std::as_const(playlists)) {
        if (record->GetFocusableRelation() != RELATION_PLAYLIST
            || record->GetFieldBool(PLAYLIST_SMART))
            continue;
        const QString title = record->GetFieldString(PLAYLIST_TITLE, 0);
        // The activity remembers its playlist by title, not by id, because the ids change with a
        // reload of the iPod. Playlists that share the title are therefore all ticked.
        const bool checked = title == chosen;
        found = found || checked;
        // Playlist ids grow with every reload of the iPod: any id above 0 is one.
        AddItem(
            ipod, DOWNLOADS_IPOD_NEW_PLAYLIST + record->GetFocusableID(), title, false, checked);
    }
    ReleaseAll(playlists);
    // A remembered playlist that the iPod no longer has is still shown, ticked, so the user can
    // see the choice. Picking this entry changes nothing in OnIPodPlaylistCommand.
    if (!chosen.isEmpty() && !found)
        AddItem(ipod, DOWNLOADS_IPOD_STALE_NAME, chosen, false, true);
    menu->AppendPopup(ipod, QStringLiteral("Add to My iPod at Finish"), grayed);
}

void CLumvioDownloadsTab::OnDblClk()
{
    Focusable* activity = FocusedActivity();
    // Set before the kind is checked, so a double click moves the panel's focus to a feed check
    // too, or clears it when no row has the focus.
    SetFocusedFocusable(activity);
    if (!IsDownload(activity))
        return;
    Focusable* episode = ResolveEpisode(activity);
    if (!episode)
        return;
    const int bits = episode->GetFocusableStatus();
    int command = 0;
    // The stopped bit is tested before the downloading bit: an episode with both is resumed, not
    // paused. With none of the three signs the command stays 0 and nothing is sent.
    if (bits & EPISODE_STATUS_STOPPED)
        command = CMD_COM_RESUME;
    else if (State(activity) == ACTIVITY_STATE_FAILED)
        command = CMD_COM_RESUME;
    else if (bits & EPISODE_STATUS_DOWNLOADING)
        command = CMD_COM_PAUSE;
    if (command && !IsFinished(activity))
        SendCommand(command, episode);
    episode->Release(nullptr);
}

void CLumvioDownloadsTab::OnDeleteKey()
{
    for (Focusable* activity : SelectedActivities()) {
        if (!IsDownload(activity)) {
            Focusable* item = ResolveTreeItem(activity);
            SendCommand(CMD_COM_CANCEL_FEED_UPDATE, item);
            if (item)
                item->Release(nullptr);
        } else if (IsFinished(activity)) {
            SendCommand(RC_COMMAND_REMOVE_ACTIVITY, activity);
        } else {
            Focusable* episode = ResolveEpisode(activity);
            SendCommand(CMD_COM_CANCEL, episode);
            if (episode)
                episode->Release(nullptr);
        }
    }
}

void CLumvioDownloadsTab::OnSelChange()
{
    // The panel's focused record follows the focused row, and becomes null when there is none,
    // before the buttons are asked to update.
    SetFocusedFocusable(FocusedActivity());
    RequestButtonUpdate(1);
}

void CLumvioDownloadsTab::OnGUICommand(int command)
{
    Focusable* activity = FocusedActivity();
    if (!activity)
        return;
    // These three act on the whole selection, though a focused row is needed to get here. Other
    // commands go on below and are sent for one record.
    switch (command) {
    case CMD_COM_CANCEL:
        OnCancel();
        return;
    case CMD_COM_PAUSE:
        OnPause();
        return;
    case CMD_COM_RESUME:
        OnResume();
        return;
    default:
        break;
    }
    // The panel's focused record is the fallback target. It is reserved here so that whatever ends
    // up in "record" carries one reservation, which the last line gives back.
    Focusable* record = GetFocusedFocusable();
    if (record)
        record->Reserve();
    // Takes over a record that is already reserved, or null, and gives back the one it replaces.
    const auto replace = [&record](Focusable* other) {
        if (record)
            record->Release(nullptr);
        record = other;
    };
    if (IsDownload(activity)) {
        // When the episode cannot be found, the focused record stays the target.
        if (Focusable* episode = ResolveEpisode(activity))
            replace(episode);
    }
    // Here a null result replaces the target as well: without a tree item there is no feed check
    // to cancel, and the command is dropped.
    if (command == CMD_COM_CANCEL_FEED_UPDATE)
        replace(ResolveTreeItem(activity));
    if (!record)
        return;
    SendCommand(command, record);
    record->Release(nullptr);
}

void CLumvioDownloadsTab::OnIPodPlaylistCommand(int id)
{
    Focusable* activity = FocusedActivity();
    if (!activity)
        return;
    // Stays empty for "Select None", and storing the empty name is what clears the choice.
    QString name;
    if (id == DOWNLOADS_IPOD_NEW_PLAYLIST) {
        if (g_pDialogs->AskPlaylistName(this, &name) != IDOK)
            return;
    } else if (id == DOWNLOADS_IPOD_STALE_NAME) {
        // The stored name the iPod no longer has stays as it is.
        return;
    } else if (id != DOWNLOADS_IPOD_SELECT_NONE) {
        // Checked again although the menu was built under the same conditions, since the setting
        // or the controller can have changed by the time the command arrives.
        if (!Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
            return;
        const GlobalResourceCtrl::ControllerHold itunes(RCID_ITUNES);
        if (!itunes)
            return;
        // The playlist found below is not reserved, so its title has to be copied before this lock
        // ends.
        ResourceLock lock(itunes.Get());
        // The menu added the playlist's id to the base command, so a command of base + 7 stands
        // for the playlist with id 7. An id that has gone since the menu was built finds nothing,
        // and the stored name stays as it was.
        Focusable* playlist = nullptr;
        for (Focusable* record : itunes->GetFocusables()) {
            if (record->GetFocusableRelation() == RELATION_PLAYLIST
                && record->GetFocusableID() == id - DOWNLOADS_IPOD_NEW_PLAYLIST)
                playlist = record;
        }
        if (!playlist)
            return;
        name = playlist->GetFieldString(PLAYLIST_TITLE, 0);
    }
    activity->SetValueStr(ACTIVITY_PLAYLISTNAME, name, 1);
    activity->SaveFocusable();
    // FindRow hands over a reserved row, hence the release. A filtered-out activity has no row,
    // but its choice has been saved all the same.
    if (CLumvioListItem* row = m_pList->FindRow(activity->GetGUID())) {
        MakeOrUpdateRow(activity, static_cast<CDownloadListItem*>(row));
        row->Release();
    }
}

// ---- Local commands ----

void CLumvioDownloadsTab::MoveSelectedUp()
{
    Focusable* activity = FocusedActivity();
    const GlobalResourceCtrl::ControllerHold held = DownloadsHeld();
    auto* downloads = dynamic_cast<CommunicationCtrl*>(held.Get());
    // The same conditions that gray the menu's move entries: the keyboard shortcuts do not pass
    // through the menu, so they are tested again here.
    if (activity && downloads && downloads->IsRequestInQueue(activity)
        && !downloads->IsRequestQueuedFirst(activity))
        OnCommandRange(ID_DOWNLOADS_MOVE_UP);
}

void CLumvioDownloadsTab::MoveSelectedDown()
{
    Focusable* activity = FocusedActivity();
    const GlobalResourceCtrl::ControllerHold held = DownloadsHeld();
    auto* downloads = dynamic_cast<CommunicationCtrl*>(held.Get());
    if (activity && downloads && downloads->IsRequestInQueue(activity)
        && !downloads->IsRequestQueuedLast(activity))
        OnCommandRange(ID_DOWNLOADS_MOVE_DOWN);
}

void CLumvioDownloadsTab::FilterCommand(int id)
{
    // Taken before m_csChange and given back after it; the inner braces end the guard first. The
    // command that hides synchronizations keeps the same order, and the two must agree so that
    // they cannot block each other.
    LockPanel();
    {
        RecursiveLockGuard change(m_csChange);
        int filter = Preferences::GetCurrentPreferencesIntValue(Setting::TaskTabListingFilter);
        switch (id) {
        case ID_DOWNLOADS_HIDE_ALL:
            // Hiding everything replaces the two partial filters and leaves the synchronization
            // bit alone. With paused and queued hidden, choosing this leaves just "Hide all";
            // choosing it again shows all downloads, as the partial filters do not come back.
            if (filter & DOWNLOADS_HIDE_ALL)
                filter &= ~DOWNLOADS_HIDE_ALL;
            else
                filter = (filter & ~(DOWNLOADS_HIDE_PAUSED | DOWNLOADS_HIDE_QUEUED))
                    | DOWNLOADS_HIDE_ALL;
            break;
        case ID_DOWNLOADS_HIDE_PAUSED:
            // Turning a partial filter on ends "Hide all" but keeps the other partial one, so
            // paused and queued can be hidden together. Turning it off clears its own bit alone.
            if (filter & DOWNLOADS_HIDE_PAUSED)
                filter &= ~DOWNLOADS_HIDE_PAUSED;
            else
                filter = (filter & ~DOWNLOADS_HIDE_ALL) | DOWNLOADS_HIDE_PAUSED;
            break;
        case ID_DOWNLOADS_HIDE_QUEUED:
            if (filter & DOWNLOADS_HIDE_QUEUED)
                filter &= ~DOWNLOADS_HIDE_QUEUED;
            else
                filter = (filter & ~DOWNLOADS_HIDE_ALL) | DOWNLOADS_HIDE_QUEUED;
            break;
        default: // show all: the synchronisation bit stays
            filter &= ~(DOWNLOADS_HIDE_ALL | DOWNLOADS_HIDE_PAUSED | DOWNLOADS_HIDE_QUEUED);
            break;
        }
        // Stored before the rows are filtered: RefilterDownloadRows gets no argument, so the new
        // value has to be in the preferences by then.
        Preferences::SetCurrentPreferencesIntValue(Setting::TaskTabListingFilter, filter);
        RefilterDownloadRows();
        m_nPaused = m_nQueued = m_nAll = 0;
        RequestButtonUpdate(0);
    }
    UnLockPanel();
}

void CLumvioDownloadsTab::TogglePlaylistAtFinish()
{
    for (Focusable* activity : SelectedActivities()) {
        if (!IsDownload(activity))
            continue;
        // The exclusive or flips this one bit and leaves other options as they are. An activity
        // with no option text starts from 0, so the first toggle sets the bit. With several rows
        // selected each is flipped from its own state, so a mixed selection stays mixed.
        const int flags
            = activity->GetFieldString(ACTIVITY_OPTION, 0).toInt() ^ DOWNLOADS_OPTION_PLAYLIST;
        activity->SetValueStr(ACTIVITY_OPTION, QString::asprintf("%d", flags), 1);
        activity->SaveFocusable();
        if (CLumvioListItem* row = m_pList->FindRow(activity->GetGUID())) {
            MakeOrUpdateRow(activity, static_cast<CDownloadListItem*>(row));
            row->Release();
        }
    }
}

void CLumvioDownloadsTab::OpenAssociatedWebPage()
{
    Focusable* activity = FocusedActivity();
    if (!IsDownload(activity))
        return;
    Focusable* episode = ResolveEpisode(activity);
    if (!episode)
        return;
    const QString link = CEpisodeListItem::LinkTarget(episode)->GetFieldString(PODCAST_LINK, 0);
    if (!link.isEmpty()) {
        // Built by hand because this command carries its target as text, which SendCommand has no
        // argument for.
        PANELVIEWMESSAGE message;
        message.m_nCommand = DOWNLOADS_CMD_OPEN_LINK;
        message.m_sFirstText = LumtekHTMLCtrl::DecodeString(link);
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }
    episode->Release(nullptr);
}

void CLumvioDownloadsTab::OpenFile()
{
    Focusable* activity = FocusedActivity();
    // What is opened is the activity's address, not a saved file on the disk, so this does not
    // depend on the download having finished. The opener's result is not used.
    if (!activity)
        return;
    // The address comes from a feed: only a web link leaves the program.
    const QString address = activity->GetFieldString(ACTIVITY_ADDRESS, 0);
    if (!address.isEmpty())
        g_linkOpener(address);
}

void CLumvioDownloadsTab::OnCommandRange(int id)
{
    // Shared by the menus, the shortcuts and OnCancelAll, which sends its synchronization part
    // through here. An id without a case is ignored.
    switch (id) {
    case ID_DOWNLOADS_SHORTCUT_RESUME:
        OnResumeAll();
        break;
    case ID_DOWNLOADS_SHORTCUT_PAUSE:
        OnPauseAll();
        break;
    case ID_DOWNLOADS_CANCEL_SYNCHS:
        SendCommand(CMD_COM_CANCEL_ALL_FEED_UPDATES, nullptr);
        break;
    case ID_DOWNLOADS_HIDE_ALL:
    case ID_DOWNLOADS_HIDE_PAUSED:
    case ID_DOWNLOADS_HIDE_QUEUED:
    case ID_DOWNLOADS_SHOW_ALL:
        FilterCommand(id);
        break;
    case ID_DOWNLOADS_HIDE_SYNCHS: {
        LockPanel();
        {
            RecursiveLockGuard change(m_csChange);
            const int filter
                = Preferences::GetCurrentPreferencesIntValue(Setting::TaskTabListingFilter)
                ^ DOWNLOADS_HIDE_SYNCHS;
            Preferences::SetCurrentPreferencesIntValue(Setting::TaskTabListingFilter, filter);
            // The bit was flipped just above, so this tests the new state: a bit that is now set
            // takes the rows away, and a cleared one brings them back.
            ShowSynchronizationRows(!(filter & DOWNLOADS_HIDE_SYNCHS));
            m_nPaused = m_nQueued = m_nAll = 0;
            RecountDownloads();
        }
        UnLockPanel();
        break;
    }
    case ID_DOWNLOADS_PLAYLIST_AT_FINISH:
        TogglePlaylistAtFinish();
        break;
    case ID_DOWNLOADS_OPEN_WEBPAGE:
        OpenAssociatedWebPage();
        break;
    case ID_DOWNLOADS_OPEN_FILE:
        OpenFile();
        break;
    case ID_DOWNLOADS_MOVE_UP:
    case ID_DOWNLOADS_MOVE_DOWN:
        // The queue commands are sent with the activity itself, unlike pause and resume, which go
        // to its episode.
        for (Focusable* activity : SelectedActivities())
            SendCommand(id == ID_DOWNLOADS_MOVE_UP ? CMD_COM_MOVE_UP : CMD_COM_MOVE_DOWN, activity);
        break;
    case ID_DOWNLOADS_AUTO_ORDER: {
        // The member mirrors the stored preference, so both are written together. The new value is
        // taken from the preference and not from the member, which keeps the toggle in step with
        // the tick in the options menu.
        m_bAutoOrderDisabled
            = !Preferences::GetCurrentPreferencesBoolValue(Setting::DisableAutoOrderInDownloadTab);
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::DisableAutoOrderInDownloadTab, m_bAutoOrderDisabled);
        break;
    }
    default:
        break;
    }
}
