// The context menu of an episode or a plain post.
#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "media/SoundCtrl.h"

// BuildContextMenu fills the menu from inside the callback, so the entries reflect the item's
// state when that callback runs. The last two integers are not used.
int PodcastItem::OpenFocusableProperties(QPoint point, IIPanel* panel, int, int)
{
    return CLumvioMenu::ShowForPanel(panel, point,
        CLumvioMenu::TPM_LEFTBUTTON | CLumvioMenu::TPM_RIGHTALIGN,
        [this](CLumvioMenu* menu) { BuildContextMenu(menu); });
}

// An item without an enclosure gets a short post menu and returns early; one with an enclosure
// gets the episode entries, then the shared ones, then the iPod submenu. The third argument of
// AppendItem and AppendPopup is true when the command does not apply.
void PodcastItem::BuildContextMenu(CLumvioMenu* menu)
{
    // Lives until the function returns, so the helpers called below can read the record's fields
    // as well.
    const RecordHold hold(this);
    const int status = GetFocusableStatus();
    // A record that came from no controller has -1 here. In the episode menu that rules out
    // moving, marking and deleting, while copying stays open.
    const bool stored = GetOriginedResourceControllerID() != -1;
    if (GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty()) {
        menu->AppendItem(CMD_SUBS_OPEN_POST_PAGE, QStringLiteral("Open (ext)"));
        menu->AppendSeparator();
        menu->AppendItem(CMD_DLG_MOVE_INTO, QStringLiteral("Move into ..."));
        menu->AppendItem(CMD_DLG_COPY_INTO, QStringLiteral("Copy into ..."));
        menu->AppendSeparator();
        menu->AppendItem(CMD_SUBS_TOGGLE_READ,
            status & FOCUSABLE_STATUS_READ ? QStringLiteral("Mark as Unread")
                                           : QStringLiteral("Mark as Read"));
        menu->AppendSeparator();
        menu->AppendItem(CMD_SUBS_DELETE_RECORDS, QStringLiteral("Delete"));
        return;
    }
    const bool playable = IsPlayable() != 0;
    BuildEpisodeMenu(menu, status, playable);

    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_MOVE_INTO, QStringLiteral("Move into ..."), !stored);
    menu->AppendItem(CMD_DLG_COPY_INTO, QStringLiteral("Copy into ..."));
    menu->AppendSeparator();
    // Two tests give four wordings: a read item that cannot be played shows "Mark as Unread", a
    // playable one not yet read "Mark as Played". The command is the same for all four.
    QString mark;
    if (status & FOCUSABLE_STATUS_READ)
        mark = playable ? QStringLiteral("Mark as Unplayed") : QStringLiteral("Mark as Unread");
    else
        mark = playable ? QStringLiteral("Mark as Played") : QStringLiteral("Mark as Read");
    menu->AppendItem(CMD_SUBS_TOGGLE_READ, mark, !stored);
    menu->AppendItem(CMD_SUBS_DELETE_RECORDS, QStringLiteral("Delete"), !stored);
    menu->AppendSeparator();
    auto* rate = new CLumvioMenu(menu);
    // The numbers from CMD_SUBS_RATE_1 to CMD_SUBS_RATE_5 must be consecutive and rising, as the
    // loop's end and each command are computed from them. The third entry is CMD_SUBS_RATE_1 + 2
    // with the text "***".
    for (int stars = 1; stars <= CMD_SUBS_RATE_5 - CMD_SUBS_RATE_1 + 1; ++stars)
        rate->AppendItem(CMD_SUBS_RATE_1 + stars - 1, QString(stars, u'*'));
    menu->AppendPopup(rate, QStringLiteral("Rate"), !playable);
    AddIPodMenu(menu);
}

void PodcastItem::BuildEpisodeMenu(CLumvioMenu* menu, int status, bool playable)
{
    const bool listed = status & FOCUSABLE_STATUS_IN_DOWNLOADS;
    const bool downloading = status & FOCUSABLE_STATUS_DOWNLOADING;
    const bool stopped = status & FOCUSABLE_STATUS_STOPPED;
    const bool downloaded = status & FOCUSABLE_STATUS_DOWNLOADED;
    const bool inTransfer = listed || downloading || stopped;
    const int type = GetEpisodeType();

    menu->AppendItem(
        CMD_SUBS_OPEN_POST_PAGE, QStringLiteral("Open (ext)"), !IsAssociatedWebPageAvailable());
    menu->AppendSeparator();
    menu->AppendItem(CMD_PLAYLIST_PLAY, QStringLiteral("Play Episode"), !playable);
    menu->AppendItem(CMD_PLAYLIST_ADD, QStringLiteral("Add to Playlist"), !playable);
    menu->AppendItem(CMD_PLAYLIST_OPEN_EXTERNAL,
        playable ? QStringLiteral("Play (ext)") : QStringLiteral("Open File (ext)"));
    menu->AppendSeparator();
    // Only the listed flag rules these two out, so an episode already downloaded can be fetched
    // again once it is off the list.
    menu->AppendItem(CMD_SUBS_DOWNLOAD, QStringLiteral("Download Episode"), listed);
    menu->AppendItem(CMD_SUBS_ADD_TO_DOWNLOAD_LIST, QStringLiteral("Add to Download List"), listed);

    auto* options = new CLumvioMenu(menu);
    // Resume is ruled out while a download runs and when there is none. An episode that only waits
    // in the list (listed, neither downloading nor stopped) can be resumed but not paused.
    options->AppendItem(CMD_COM_RESUME, QStringLiteral("Resume Download"),
        (downloading && !stopped) || !inTransfer);
    options->AppendItem(
        CMD_COM_PAUSE, QStringLiteral("Pause Download"), stopped || !(downloading || stopped));
    options->AppendItem(CMD_COM_CANCEL, QStringLiteral("Cancel Download"), !inTransfer);
    options->AppendSeparator();
    options->AppendItem(
        CMD_SUBS_DELETE_DOWNLOADED_FILE, QStringLiteral("Delete Downloaded File"), !downloaded);
    options->AppendItem(
        CMD_SUBS_EXPORT_DOWNLOADED, QStringLiteral("Export Downloaded File"), !downloaded);
    // Editing needs a downloaded, playable file of type audio or other; each other type rules it
    // out.
    options->AppendItem(CMD_SUBS_EDIT_DOWNLOADED_FILE, QStringLiteral("Edit Downloaded File"),
        !downloaded || !playable || (type != EPISODE_TYPE_AUDIO && type != EPISODE_TYPE_OTHER));
    if (SoundCtrl::IsTorrentFile(GetFieldString(PODCAST_ENCLOSURE, 0))) {
        options->AppendSeparator();
        options->AppendItem(
            CMD_SUBS_TORRENT_DOWNLOAD, QStringLiteral("Download via Torrent Client"));
    }
    menu->AppendPopup(options, QStringLiteral("Download Options"));
}

// Both checks come before the first append, so the menu gains no stray separator when iPod support
// is off or the controller is not there.
void PodcastItem::AddIPodMenu(CLumvioMenu* menu)
{
    if (!Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
        return;
    const GlobalResourceCtrl::ControllerHold itunes(RCID_ITUNES);
    if (!itunes)
        return;
    menu->AppendSeparator();
    auto* ipod = new CLumvioMenu(menu);
    ipod->AppendItem(CMD_EPISODELIST_IPOD_PLAYLIST, QStringLiteral("New Playlist"));
    ipod->AppendSeparator();
    for (Focusable* record : itunes->GetFocusables()) {
        if (!record || record->GetFocusableRelation() != RELATION_PLAYLIST
            || record->GetFieldBool(PLAYLIST_SMART))
            continue;
        // The record's ID is added to the command number: playlist 12 sends
        // CMD_EPISODELIST_IPOD_PLAYLIST + 12, while the bare number stands for a new playlist.
        ipod->AppendItem(
            CMD_EPISODELIST_IPOD_PLAYLIST + record->GetFocusableID(), record->GetFocusableTitle());
    }
    menu->AppendPopup(ipod, QStringLiteral("Add to My iPod"));
}
