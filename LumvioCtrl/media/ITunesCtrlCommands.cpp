/*
 * Carries out the iPod commands in two stages. On the dispatching thread a command is checked
 * against the connection, questions such as a delete confirmation are put to the user, and the
 * message is posted; on the controller thread OnApplyCommand hands it to the method that changes
 * the library and the nodes mirroring it. Nodes and library objects are matched by number: a
 * playlist node keeps the library id in a field, a track record keeps it in its GUID. Methods that
 * change the library note whether anything succeeded and call UpdateIPodIfAsked once at the end,
 * not once per item.
 */
#include "media/ITunesCtrl.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PlayListItem.h"
#include "items/PodcastItem.h"
#include "media/ITunesCtrlRecords.h"
#include "media/MP3TagExtractor.h"
#include "media/itunes/IITOperationStatus.h"
#include "media/itunes/IITPlaylist.h"
#include "media/itunes/IITSource.h"
#include "media/itunes/IITTrack.h"
#include "media/itunes/IITUserPlaylist.h"
#include "media/itunes/ITunesTrackItem.h"
#include "media/itunes/IiTunes.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QElapsedTimer>
#include <QThread>

using namespace ITunesConstants;

namespace {

void Warn(const QString& text)
{
    LumMessageBox(text, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

// Anything but a Yes, such as No, counts as a refusal.
bool Ask(const QString& text)
{
    return LumMessageBox(text, QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// A null record is of no kind, so selection entries can be passed in without a check of their own.
bool IsKind(Focusable* record, int relation)
{
    return record && record->GetFocusableRelation() == relation;
}

} // namespace

// ---- On the dispatching thread ----

int ITunesCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    // Returns 0 for a null message or a command outside this controller's range. Inside the range
    // the answer is 1 even when nothing gets posted, because the user refused or no application is
    // held.
    if (!message || message->m_nCommand < CMD_ITUNES_RELOAD_PLAYLISTS
        || message->m_nCommand > CMD_ITUNES_DISABLE)
        return 0;
    switch (message->m_nCommand) {
    // The one command posted without a connection; the others work on an application that is
    // already held.
    case CMD_ITUNES_RELOAD_PLAYLISTS:
        PostCommand(message);
        return 1;
    case CMD_ITUNES_DELETE_PLAYLISTS:
        if (!IsConnected())
            return 1;
        // Asked before posting, so a refusal leaves nothing queued and the controller thread does
        // not wait for this answer.
        if (Ask(QStringLiteral("Are you sure you want to delete selected playlist(s)?")))
            PostCommand(message);
        return 1;
    case CMD_ITUNES_ADD_EPISODES:
        // The connection is tested first, so no download questions appear without one.
        // PruneEpisodes edits the message in place, so it has to run before PostCommand takes its
        // copy.
        if (IsConnected() && PruneEpisodes(message))
            PostCommand(message);
        return 1;
    default:
        if (IsConnected())
            PostCommand(message);
        return 1;
    }
}

// The posted record is built from the message itself, so the caller's message may go out of scope
// as soon as this returns.
void ITunesCtrl::PostCommand(PANELVIEWMESSAGE* message)
{
    PostThreadMessage(WM_ITUNES_COMMAND, 0, 0, std::make_unique<ITunesCommandRecord>(*message));
}

// An id other than -1 decides alone: if no node has it, the result is null even when a title is
// given too. With id 7 unknown and the text "News", AddEpisodes therefore gets no target and
// creates a playlist called "News".
PlayListItem* ITunesCtrl::TargetOf(PANELVIEWMESSAGE* message)
{
    if (message->m_nParam != -1)
        return GetPlayListItem_wID(message->m_nParam);
    if (!message->m_sFirstText.isEmpty())
        return GetPlayListItem_wTitle(message->m_sFirstText);
    return nullptr;
}

// Takes the episodes that are not downloaded out of the message's selection, offering to download
// them, and returns true only if at least one downloaded episode is left to add.
bool ITunesCtrl::PruneEpisodes(PANELVIEWMESSAGE* message)
{
    PlayListItem* target = TargetOf(message);
    // No node but a title is still valid: AddEpisodes will create that playlist. With neither
    // there is nowhere to add to, so the user is not asked anything.
    if (!target && message->m_sFirstText.isEmpty())
        return false;
    const QString title = target ? target->GetFocusableTitle() : message->m_sFirstText;
    int kept = 0;
    QList<Focusable*>& records = message->m_aSelection;
    for (qsizetype i = 0; i < records.size(); ++i) {
        Focusable* record = records[i];
        // Records of other kinds stay in the list but are not counted; AddEpisodes filters them
        // out again.
        if (!IsKind(record, RELATION_EPISODE))
            continue;
        const int status = record->GetFocusableStatus();
        if (status & FOCUSABLE_STATUS_DOWNLOADED) {
            ++kept;
            continue;
        }
        // An episode already among the downloads is dropped without a question. One that is not is
        // dropped whatever the answer; Yes only starts its download first.
        if (!(status & FOCUSABLE_STATUS_IN_DOWNLOADS)
            && Ask(QStringLiteral("Following episode has not been downloaded yet.\n")
                + QStringLiteral("Would you like to download it and then add to your iPod?.\n\n")
                + u'\'' + record->GetFocusableTitle() + u'\'')) {
            // Downloaded, it comes back here with the playlist's title.
            PANELVIEWMESSAGE download;
            download.m_nCommand = CMD_SUBS_DOWNLOAD;
            download.m_pFocusable = record;
            download.m_sFirstText = title;
            GlobalResourceCtrl::InterpretGUICommand(&download, nullptr);
        }
        // Removal moves the next record into this slot, so the index steps back to meet it. With
        // A, B, C and B removed at 1, C is now at 1; i drops to 0 and the loop raises it to 1
        // again. The index is signed, so removing at 0 may pass through -1.
        records.removeAt(i--);
    }
    return kept > 0;
}

// ---- On the controller thread ----

void ITunesCtrl::OnApplyCommand(std::unique_ptr<PANELVIEWMESSAGE> command)
{
    // The command is owned here and freed on whichever return is taken; the methods below only
    // borrow the pointer and must not keep it.
    if (!command)
        return;
    PANELVIEWMESSAGE* message = command.get();
    switch (message->m_nCommand) {
    case CMD_ITUNES_RELOAD_PLAYLISTS:
        ReloadPlaylists(message);
        return;
    case CMD_ITUNES_DELETE_PLAYLISTS:
        DeletePlaylists(message);
        return;
    case CMD_ITUNES_DELETE_TRACKS:
        DeleteTracks(message);
        return;
    case CMD_ITUNES_ADD_EPISODES:
        AddEpisodes(message);
        return;
    case CMD_ITUNES_UPDATE_IPOD:
        UpdateIPod();
        return;
    case CMD_ITUNES_CREATE_PLAYLIST:
        CreatePlaylist(message);
        return;
    case CMD_ITUNES_RESET_PLAY_COUNT:
        // Checked here because the count is set through the pointer before UpdateTrack is called.
        if (!message->m_pFocusable)
            return;
        message->m_pFocusable->SetValueInt(ITUNESTRACK_PLAYCOUNT, 0, 1);
        UpdateTrack(message->m_pFocusable);
        return;
    case CMD_ITUNES_PUSH_TRACK_TAGS:
        UpdateTrack(message->m_pFocusable);
        return;
    case CMD_ITUNES_DISABLE:
        DisableSupport();
        return;
    default:
        return;
    }
}

void ITunesCtrl::ReloadPlaylists(PANELVIEWMESSAGE* message)
{
    // The old nodes go before the library is read again. A follow-up command of 1 passes notify 0,
    // any other value passes 1.
    RemoveAllPlayLists();
    // The start-up reload is the quiet one: one fill instead of a message per node.
    LoadCurrentPlayLists(message->m_nFollowUpCommand == 1 ? 0 : 1);
}

void ITunesCtrl::DeletePlaylists(PANELVIEWMESSAGE* message)
{
    QList<PlayListItem*> nodes;
    // The focused record is often part of the selection as well; the contains test keeps such a
    // node from being deleted twice. Null records fail the cast and are skipped.
    auto collect = [&nodes](Focusable* record) {
        auto* node = dynamic_cast<PlayListItem*>(record);
        if (node && IsKind(record, RELATION_PLAYLIST) && !nodes.contains(node))
            nodes.append(node);
    };
    collect(message->m_pFocusable);
    for (Focusable* record : std::as_const(message->m_aSelection))
        collect(record);
    if (!IsConnected())
        return;
    bool deleted = false;
    for (PlayListItem* node : std::as_const(nodes)) {
        // Title and library playlist are both fetched while the node is still in place, because
        // DeleteFocusable below may end its life and the warning after it still needs the title.
        const QString title = node->GetFieldString(PLAYLIST_TITLE, 0);
        const std::shared_ptr<IITPlaylist> playlist
            = FindPlaylist(node->GetFieldInt(PLAYLIST_PLAYLISTID));
        if (!playlist) {
            Warn(QStringLiteral("Failed to delete playlist '") + title + QStringLiteral("' !"));
            continue;
        }
        DeleteFocusable(node, 1);
        if (Failed(playlist->Delete())) {
            Warn(QStringLiteral("Failed to delete playlist '") + title + QStringLiteral("' !"));
            continue;
        }
        deleted = true;
    }
    if (deleted)
        UpdateIPodIfAsked();
}

void ITunesCtrl::DeleteTracks(PANELVIEWMESSAGE* message)
{
    auto* node = dynamic_cast<PlayListItem*>(message->m_pFocusable);
    if (!node)
        return;
    QList<Focusable*> records;
    for (Focusable* record : std::as_const(message->m_aSelection)) {
        if (IsKind(record, RELATION_ITUNESTRACK))
            records.append(record);
    }
    PostCtrl* store = node->GetPostCtrl(0);
    if (!store || !IsConnected())
        return;
    const std::shared_ptr<IITPlaylist> playlist
        = FindPlaylist(node->GetFieldInt(PLAYLIST_PLAYLISTID));
    if (!playlist)
        return;
    bool deleted = false;
    for (Focusable* record : std::as_const(records)) {
        const QString title = record->GetFieldString(ITUNESTRACK_TITLE, 0);
        // The GUID of a track record is its library track id written as a number.
        const qint32 trackID = record->GetGUID().toInt();
        // Fetched again for each record, since a delete in the round before changes the count and
        // shifts the positions.
        std::shared_ptr<IITTrackCollection> tracks;
        qint32 count = 0;
        if (Failed(playlist->Tracks(tracks)) || !tracks || Failed(tracks->Count(count)))
            continue;
        std::shared_ptr<IITTrack> found;
        // Positions in the collection run from 1 to count, not from 0. The search stops at the
        // first match: with three tracks and a match on the second, Item is called for 1 and 2
        // only.
        for (qint32 i = 1; i <= count && !found; ++i) {
            std::shared_ptr<IITTrack> track;
            qint32 id = 0;
            if (Succeeded(tracks->Item(i, track)) && track && Succeeded(track->trackID(id))
                && id == trackID)
                found = track;
        }
        if (!found) {
            Warn(QStringLiteral("Could find the track to delete"));
            continue;
        }
        const HRESULT hr = found->Delete();
        // The two particular codes are tested before the general Failed, which would otherwise
        // swallow them and show the wrong text.
        if (hr == ITUNES_E_OBJECTLOCKED) {
            Warn(QStringLiteral("The track cannot be deleted"));
        } else if (hr == ITUNES_E_OBJECTDELETED) {
            Warn(QStringLiteral("This track has been deleted already"));
        } else if (Failed(hr)) {
            Warn(QStringLiteral("Failed to delete track following track\n\n") + u'\'' + title
                + u'\'');
        } else {
            // The record leaves the store only after the library has deleted the track, so one
            // that could not be deleted stays visible.
            _struct_RESCTRLNOTIFMSG removal;
            removal.m_iChangeKind = 2;
            removal.m_aFocusables.append(record);
            store->DeleteMsg(&removal);
            deleted = true;
        }
    }
    if (deleted)
        UpdateIPodIfAsked();
}

void ITunesCtrl::AddEpisodes(PANELVIEWMESSAGE* message)
{
    // Looked up afresh on this thread, as the playlists may have changed since the command was
    // posted. Null here means that a playlist with the given title has to be created.
    PlayListItem* target = TargetOf(message);
    QList<Focusable*> episodes;
    for (Focusable* record : std::as_const(message->m_aSelection)) {
        if (IsKind(record, RELATION_EPISODE)
            && (record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED))
            episodes.append(record);
    }
    // This shared pointer keeps the application alive until the method ends, even if the
    // controller lets go of its own.
    const std::shared_ptr<IiTunes> app = Application();
    if (episodes.isEmpty() || !app)
        return;

    std::shared_ptr<IITPlaylist> playlist;
    if (!target) {
        // The library playlist is made before the node, so a failure leaves no node behind and the
        // node has its real index and id when AddPlayList receives it.
        if (Failed(app->CreatePlaylist(message->m_sFirstText, playlist)) || !playlist) {
            Warn(QStringLiteral("Failed to create playlist : '") + message->m_sFirstText + u'\'');
            return;
        }
        qint32 index = 0;
        qint32 playlistID = 0;
        playlist->Index(index);
        playlist->playlistID(playlistID);
        target = new PlayListItem(nullptr, RELATION_PLAYLIST);
        target->SetValueStr(PLAYLIST_TITLE, message->m_sFirstText, 1);
        target->SetValueInt(PLAYLIST_INDEX, index, 1);
        target->SetValueInt(PLAYLIST_PLAYLISTID, playlistID, 1);
        target->SetSavable(0);
        AddPlayList(target, 1);
    } else {
        std::shared_ptr<IITSource> source;
        std::shared_ptr<IITPlaylistCollection> playlists;
        // These two steps serve to tell the user which stage failed; the playlist itself comes
        // from FindPlaylist.
        if (Failed(app->LibrarySource(source)) || !source) {
            Warn(QStringLiteral("Failed to get playlist collection."));
            return;
        }
        if (Failed(source->Playlists(playlists)) || !playlists) {
            Warn(QStringLiteral("Failed to get playlists."));
            return;
        }
        playlist = FindPlaylist(target->GetFieldInt(PLAYLIST_PLAYLISTID));
        if (!playlist) {
            Warn(QStringLiteral("Failed to get playlist."));
            return;
        }
    }
    // Files can be added only through the user playlist interface; a playlist that does not offer
    // it ends the command without a message.
    std::shared_ptr<IITUserPlaylist> user;
    if (Failed(playlist->QueryUserPlaylist(user)) || !user)
        return;

    // Collects the new track records of all episodes, so that the store gets them in one insert.
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    bool added = false;
    for (Focusable* episode : std::as_const(episodes)) {
        auto* podcast = dynamic_cast<PodcastItem*>(episode);
        const QString path = podcast ? podcast->GetSavedFileFullPath() : QString();
        // Done before AddFile, so that the file already carries its title when the library takes
        // it.
        if (Utility::GetFileExtension(path) == u"mp3")
            WriteMissingTitle(episode, path);
        const HRESULT hr = AddFile(user, path, insert.m_aFocusables);
        // Only S_OK counts as added. A bad argument or a general failure concerns one file, so the
        // loop goes on; a locked or deleted playlist would refuse every further file, so those two
        // leave the loop.
        if (hr == S_OK) {
            added = true;
        } else if (hr == E_INVALIDARG) {
            Warn(QStringLiteral("Invalid Argument : filePath is empty or too long, or refers to "
                                "a file that would require conversion."));
        } else if (hr == ITUNES_E_OBJECTLOCKED) {
            Warn(QStringLiteral("Sorry to say but this playlist is read-only"));
            break;
        } else if (hr == ITUNES_E_OBJECTDELETED) {
            Warn(QStringLiteral("Sorry to say but this playlist is already deleted"));
            break;
        } else if (hr == E_FAIL) {
            Warn(QStringLiteral("Unexpected Error Occured"));
        }
    }
    // Also reached after a break, so tracks added before the playlist refused still appear. The
    // records belong to this method until the store takes them; without a store they must be
    // deleted here or they would leak.
    if (PostCtrl* store = target->GetPostCtrl(0))
        store->InsertOrFree(&insert);
    else
        qDeleteAll(insert.m_aFocusables);
    if (added)
        UpdateIPodIfAsked();
}

HRESULT ITunesCtrl::AddFile(
    const std::shared_ptr<IITUserPlaylist>& playlist, const QString& path, QList<Focusable*>& added)
{
    std::shared_ptr<IITOperationStatus> status;
    const HRESULT hr = playlist->AddFile(path, status);
    // The status is read again after a pause, never for ever: a copy that does not end
    // counts as failed.
    QElapsedTimer waited;
    waited.start();
    qint32 inProgress = 0;
    // Ends when there is no status, when the status cannot be read, or when the copy is finished.
    // The controller thread is held up meanwhile, so later commands wait. After a timeout the
    // caller sees E_FAIL, warns, and goes on to the next file.
    while (status && Succeeded(status->InProgress(inProgress)) && inProgress) {
        if (waited.elapsed() >= AddFileMaxWaitMs)
            return E_FAIL;
        QThread::msleep(AddFilePollPauseMs);
    }
    if (hr != S_OK || !status)
        return hr;
    std::shared_ptr<IITTrackCollection> tracks;
    qint32 count = 0;
    // A record is made only when the operation reports exactly one track. With none or several the
    // result is still S_OK, so the caller counts the file as added although no record joins the
    // list.
    if (Succeeded(status->Tracks(tracks)) && tracks && Succeeded(tracks->Count(count))
        && count == 1) {
        std::shared_ptr<IITTrack> track;
        if (Succeeded(tracks->Item(1, track)) && track) {
            // Ownership of the record passes to the caller with the list.
            ITunesTrackItem* record = ConvertITrack2TrackItem(track);
            record->SetFullyLoaded(1);
            added.append(record);
        }
    }
    return hr;
}

void ITunesCtrl::WriteMissingTitle(Focusable* episode, const QString& path)
{
    {
        // The inner block destroys the reader before the writer opens the same file. A title that
        // is already there is never overwritten.
        MP3TagExtractor reader;
        reader.Init(path);
        if (!reader.m_sTitle.isEmpty())
            return;
    }
    QString title = LumtekHTMLCtrl::EscapeHTML(episode->GetFieldString(PODCAST_TITLE, 0));
    // The limit applies to the text after EscapeHTML and does not include the dots, so a shortened
    // title is MaxTitleLength + 3 characters long.
    if (title.size() > MaxTitleLength)
        title = title.left(MaxTitleLength) + QStringLiteral("...");
    MP3TagExtractor writer;
    if (!writer.Init(path))
        return;
    writer.SetTagString(ID3FID_TITLE, title);
    writer.Free();
}

void ITunesCtrl::UpdateIPod()
{
    // Without an application this does nothing and shows no warning.
    const std::shared_ptr<IiTunes> app = Application();
    if (app && Failed(app->UpdateIPod()))
        Warn(QStringLiteral("Failed to update iPod!"));
}

void ITunesCtrl::CreatePlaylist(PANELVIEWMESSAGE* message)
{
    const QString title = message->m_sFirstText;
    if (title.isEmpty())
        return;
    // Here the node comes first and the library playlist second, the reverse of AddEpisodes, so
    // the node is added without its library id and has to be indexed again below.
    auto* node = new PlayListItem(nullptr, RELATION_PLAYLIST);
    node->SetValueStr(PLAYLIST_TITLE, title, 1);
    node->SetSavable(0);
    AddPlayList(node, 1);
    const std::shared_ptr<IiTunes> app = Application();
    if (!app) {
        Warn(QStringLiteral("Failed to reach iTunes!"));
        return;
    }
    std::shared_ptr<IITSource> source;
    if (Failed(app->LibrarySource(source))) {
        Warn(QStringLiteral("Failed to reach Library Source!"));
        return;
    }
    std::shared_ptr<IITPlaylist> playlist;
    if (Failed(app->CreatePlaylist(title, playlist)) || !playlist) {
        Warn(QStringLiteral("Failed to Create Playlist : ") + title + u'!');
        return;
    }
    qint32 index = 0;
    qint32 playlistID = 0;
    playlist->Index(index);
    playlist->playlistID(playlistID);
    {
        // Field and index change together under the lock, so no other thread holding it sees the
        // node under an outdated id. The old entry is removed only if it is still this node's, as
        // another node may have taken that id. If the node was filed under 0 and the library gives
        // 57, entry 0 goes and 57 leads to the node.
        ResourceLock lock(this);
        const int old = node->GetFieldInt(PLAYLIST_PLAYLISTID);
        if (m_mPlayListsByITunesID.value(old) == node)
            m_mPlayListsByITunesID.remove(old);
        node->SetValueInt(PLAYLIST_INDEX, index, 1);
        node->SetValueInt(PLAYLIST_PLAYLISTID, playlistID, 1);
        m_mPlayListsByITunesID.insert(playlistID, node);
    }
    // Called after the lock is released, so other threads can use the indexes while it runs.
    UpdateIPodIfAsked();
}

void ITunesCtrl::DisableSupport()
{
    // The playlist nodes go before the bin that holds them. If the main controller or the bin does
    // not exist, removing the playlists is all that happens.
    RemoveAllPlayLists();
    MainResourcesCtrl* main = MainResourcesCtrl::GetInstance();
    if (!main)
        return;
    if (BinItem* bin = MainResourcesCtrl::GetBin_wID(BIN_MY_IPOD))
        main->DeleteFocusable(bin, 1);
}
