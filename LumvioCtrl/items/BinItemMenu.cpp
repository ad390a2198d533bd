// The context menu of a bin.
#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"

// Shows the popup menu of a bin and decides which commands it offers. The panel call passes a
// callback to the menu class, and BuildContextMenu fills the menu there, choosing entries by the
// id of the bin. Commands for the contents come from AppendInsideCommands, which ChannelItem uses
// too, with its own sweeper command and extra entries. The code here runs no command; it only ties
// command ids to labels.
int BinItem::OpenFocusableProperties(QPoint point, IIPanel* panel, int, int last)
{
    // The callback holds a bare this, so the bin has to stay alive until the callback has run.
    return CLumvioMenu::ShowForPanel(panel, point,
        CLumvioMenu::TPM_LEFTBUTTON | CLumvioMenu::TPM_LEFTALIGN,
        [this, last](CLumvioMenu* menu) { BuildContextMenu(menu, last); });
}

void BinItem::BuildContextMenu(CLumvioMenu* menu, int)
{
    const int id = GetFocusableID();
    // Both conditions count: with iPod support switched off, this bin gets the ordinary menu
    // below. With it on, the early return leaves out Move, Delete and Properties.
    if (id == BIN_MY_IPOD
        && Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive)) {
        menu->AppendItem(CMD_ITUNES_RELOAD_PLAYLISTS, QStringLiteral("Synch Playlists"));
        menu->AppendItem(CMD_DLG_NEW_PLAYLIST, QStringLiteral("New Playlist"));
        menu->AppendSeparator();
        menu->AppendItem(CMD_ITUNES_UPDATE_IPOD, QStringLiteral("Update iPod"));
        menu->AppendItem(CMD_SUBS_DISABLE_IPOD, QStringLiteral("Disable iPod Support"));
        return;
    }
    const bool trash = id == BIN_TRASH;
    menu->AppendItem(CMD_FRAME_OPEN_NODE, QStringLiteral("Open"));
    menu->AppendItem(CMD_DLG_NEW_FOLDER, QStringLiteral("New Folder ...      "));
    menu->AppendSeparator();
    if (!trash && id != BIN_DOWNLOADED_EPISODES && id != BIN_RATED_EPISODES)
        menu->AppendItem(CMD_SUBS_SYNCHRONIZE, QStringLiteral("Synchronize under   "));
    if (trash)
        menu->AppendItem(CMD_SUBS_CLEAR_TRASH, QStringLiteral("Clear Trashbin          "));
    menu->AppendItem(CMD_DLG_MOVE_UNDER, QStringLiteral("Move"));
    menu->AppendItem(CMD_SUBS_DELETE_TREE_ITEMS, QStringLiteral("Delete"));
    // Trash gets no commands for its contents, so its menu is Open, New Folder, Clear Trashbin,
    // Move, Delete and Properties. The nullptr becomes an empty callback, meaning no extra
    // entries.
    if (!trash) {
        AppendInsideCommands(menu, id == BIN_DOWNLOADED_EPISODES, CMD_SUBS_RUN_SWEEPER_UNDER,
            QStringLiteral("Run Post Sweeper under"), nullptr);
    }
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_PROPERTIES, QStringLiteral("Properties           "));
}

// The caller supplies the sweeper command and its label, because a bin and a channel use different
// ones. noDownloads greys the two download entries of the submenu but keeps them visible.
void BinItem::AppendInsideCommands(CLumvioMenu* menu, bool noDownloads, int sweeper,
    const QString& sweeperLabel, const std::function<void(CLumvioMenu*)>& moreExtras)
{
    menu->AppendSeparator();
    menu->AppendItem(CMD_SUBS_MARK_ALL_READ, QStringLiteral("Mark all inside as played/read"));
    menu->AppendItem(CMD_PLAYLIST_PLAY_NEW_IN_BIN, QStringLiteral("Play new episodes inside"));
    menu->AppendItem(CMD_SUBS_DOWNLOAD_NEW, QStringLiteral("Download new episodes inside"));
    menu->AppendSeparator();
    auto* more = new CLumvioMenu(menu);
    more->AppendItem(CMD_SUBS_MARK_ALL_UNREAD, QStringLiteral("Mark all as unplayed/unread"));
    more->AppendSeparator();
    more->AppendItem(CMD_PLAYLIST_PLAY_ALL_IN_BIN, QStringLiteral("Play all episodes inside"));
    more->AppendItem(
        CMD_PLAYLIST_PLAY_DOWNLOADED_IN_BIN, QStringLiteral("Play all downloaded episodes inside"));
    more->AppendItem(CMD_PLAYLIST_ADD, QStringLiteral("Add all episodes to playlist"));
    more->AppendItem(CMD_PLAYLIST_ADD_DOWNLOADED_IN_BIN,
        QStringLiteral("Add all downloaded episodes to playlist"));
    more->AppendSeparator();
    more->AppendItem(
        CMD_SUBS_DOWNLOAD, QStringLiteral("Download all episodes inside"), noDownloads);
    more->AppendItem(
        CMD_SUBS_ADD_TO_DOWNLOAD_LIST, QStringLiteral("Add all to the download list"), noDownloads);
    more->AppendItem(CMD_SUBS_OPEN_DOWNLOAD_FOLDER, QStringLiteral("Open download folder"));
    more->AppendSeparator();
    more->AppendItem(CMD_SUBS_DELETE_RECORDS, QStringLiteral("Delete all inside"));
    more->AppendItem(
        CMD_SUBS_DELETE_ALL_BUT_NEWEST, QStringLiteral("Delete all but the newest one"));
    more->AppendItem(CMD_SUBS_DELETE_READ, QStringLiteral("Delete all played/read posts"));
    more->AppendItem(sweeper, sweeperLabel);
    more->AppendSeparator();
    more->AppendItem(
        CMD_SUBS_EXPORT_DOWNLOADED, QStringLiteral("Export all downloaded episodes inside"));
    // An empty std::function throws when called, hence the test. The extras run after the fixed
    // entries and so land at the end of the submenu.
    if (moreExtras)
        moreExtras(more);
    menu->AppendPopup(more, QStringLiteral("More Commands ..."));
}
