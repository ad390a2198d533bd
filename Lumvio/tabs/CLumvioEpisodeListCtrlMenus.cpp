// The episode list's menus, the commands they send and the start of a drag.
#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/CLumvioEpisodeListCtrl.h"
#include "tabs/EpisodeListConstants.h"

#include <algorithm>
#include <memory>

namespace {

// One row of the sort menu: the command it sends and its caption. The text is a plain Latin-1
// literal so that the table can be constexpr; ShowSortMenu converts it when it builds the menu.
struct SortEntry {
    int m_nCommand;
    const char* m_pText;
};

// Each command is CMD_EPISODELIST_ORDER_FIRST plus an order factor. ShowSortMenu relies on that
// sum to find the entry to check, and OnSortCommand subtracts the base again to get the factor. A
// new entry must stay at or below CMD_EPISODELIST_ORDER_LAST, or OnSortCommand takes it for a
// direction.
constexpr SortEntry SortEntries[] = {
    { CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_TYPE, "Order by 'episode type'" },
    { CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_TITLE, "Order by 'title'" },
    { CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_DATE, "Order by 'publication date'" },
    { CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_RATING, "Order by 'rates'" },
    { CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_DURATION, "Order by 'duration'" },
    { CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_SIZE, "Order by 'size'" },
    { CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_DOWNLOAD, "Order by 'download status'" },
};

// Commands that carry each selected record, links replaced by their targets.
constexpr int ResolvedCommands[]
    = { CMD_SUBS_DOWNLOAD, CMD_SUBS_ADD_TO_DOWNLOAD_LIST, CMD_SUBS_DELETE_RECORDS, CMD_SUBS_RATE_1,
          CMD_SUBS_RATE_1 + 1, CMD_SUBS_RATE_1 + 2, CMD_SUBS_RATE_1 + 3, CMD_SUBS_RATE_5,
          CMD_SUBS_MARK_READ, CMD_SUBS_MARK_UNREAD, CMD_DLG_MOVE_INTO, CMD_DLG_COPY_INTO,
          CMD_PLAYLIST_PLAY, CMD_PLAYLIST_ADD, CMD_ITUNES_DELETE_TRACKS };

// The skin bitmaps are Qt resources named by their number: 120 gives ":/bitmaps/120.png".
QString SkinPath(unsigned bitmap)
{
    return QStringLiteral(":/bitmaps/%1.png").arg(bitmap);
}

// An episode answers through its enclosure file path, any other record through its enclosure
// field. Null is accepted and gives false: the cast of a null pointer yields null, and the last
// line tests the pointer before using it.
bool HasEnclosure(Focusable* record)
{
    if (auto* episode = dynamic_cast<PodcastItem*>(record))
        return !episode->GetEnclosureFilePath().isEmpty();
    return record && !record->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty();
}

// True when at least one record has at least one of the bits. An empty list gives false, and the
// records must not be null.
bool AnyStatus(const QList<Focusable*>& records, int bits)
{
    return std::any_of(records.begin(), records.end(),
        [bits](Focusable* record) { return (record->GetFocusableStatus() & bits) != 0; });
}

// True when each record has at least one of the bits, not necessarily the same one. An empty list
// gives true; BuildEpisodeMenu is reached with two or more records, so that case does not arise
// there.
bool AllStatus(const QList<Focusable*>& records, int bits)
{
    return std::all_of(records.begin(), records.end(),
        [bits](Focusable* record) { return (record->GetFocusableStatus() & bits) != 0; });
}

// The point is in the owner's client coordinates and is mapped to the screen here. The owner goes
// along as a QPointer, which turns null if the widget is destroyed.
void Track(CLumvioMenu* menu, QWidget* owner, QPoint point)
{
    menu->TrackPopupMenu(CLumvioMenu::TPM_LEFTBUTTON | CLumvioMenu::TPM_RIGHTALIGN,
        owner->mapToGlobal(point), QPointer<QObject>(owner));
}

} // namespace

void CLumvioEpisodeListCtrl::ShowSortMenu(QPoint point)
{
    CLumvioMenu menu(this);
    menu.SetImageList(SkinPath(EPISODE_SORT_MENU_BITMAP), EPISODE_SMALL_ICON_WIDTH);
    const unsigned item = CLumvioMenu::MF_OWNERDRAW;
    for (const SortEntry& entry : SortEntries) {
        // The current factor is turned back into its command, so the check mark follows
        // m_nOrderFactor as OnSortCommand last left it.
        const bool checked = entry.m_nCommand == CMD_EPISODELIST_ORDER_FIRST + m_nOrderFactor;
        menu.InsertMenuW(item | (checked ? CLumvioMenu::MF_CHECKED : 0u), entry.m_nCommand,
            QString::fromLatin1(entry.m_pText), -1);
    }
    menu.InsertMenuW(item | CLumvioMenu::MF_SEPARATOR, 0, QString(), -1);
    const bool descending = m_nSortOrder == LUMLIST_ORDER_DESCENDING;
    menu.InsertMenuW(item | (descending ? CLumvioMenu::MF_CHECKED : 0u), CMD_EPISODELIST_DESCENDING,
        QStringLiteral("Show in descending order"), -1);
    menu.InsertMenuW(
        item | (m_nSortOrder == LUMLIST_ORDER_ASCENDING ? CLumvioMenu::MF_CHECKED : 0u),
        CMD_EPISODELIST_ASCENDING, QStringLiteral("Show in ascending order"), -1);
    Track(&menu, this, point);
}

void CLumvioEpisodeListCtrl::OnSortCommand(int command)
{
    // The command range decides the case: up to the last order command it is a factor, anything
    // above is a direction. Choosing the date order sends the base plus EPISODE_ORDER_DATE, so
    // EPISODE_ORDER_DATE is what gets stored.
    if (command <= CMD_EPISODELIST_ORDER_LAST) {
        Preferences::SetCurrentPreferencesIntValue(
            Setting::ListOrderFactor, command - CMD_EPISODELIST_ORDER_FIRST);
    } else {
        const bool ascending = command == CMD_EPISODELIST_ASCENDING;
        Preferences::SetCurrentPreferencesBoolValue(Setting::ListOrderDirection, ascending);
        m_nSortOrder = ascending ? LUMLIST_ORDER_ASCENDING : LUMLIST_ORDER_DESCENDING;
    }
    // Both values are read back from the preferences whichever one changed, so the new factor is
    // combined with the stored direction and the other way round.
    m_nOrderFactor = Preferences::GetCurrentPreferencesIntValue(Setting::ListOrderFactor);
    m_bAscending = Preferences::GetCurrentPreferencesBoolValue(Setting::ListOrderDirection);
    ReSort(m_nOrderFactor, m_bAscending != 0);
}

void CLumvioEpisodeListCtrl::ShowContextMenu(QPoint point, Focusable* focused)
{
    // Without a focused record there is nothing to open a menu for, and a click on the scroll bar
    // does not belong to a row.
    if (!focused || (IsScrollBarShown() && GetScrollBarRect().contains(point)))
        return;
    QList<Focusable*> selected;
    GetSelectedFocusables(&selected);
    BinItem* owner = GetOwnerItem();
    // The menus built below are for several records at once. A single record, a list without an
    // owner and an iPod playlist of whatever selection size use the focused record's own menu
    // instead.
    if (selected.size() <= 1 || !owner || owner->GetFocusableRelation() == RELATION_PLAYLIST) {
        // Its menu's choice comes back here as WM_COMMAND.
        focused->OpenFocusableProperties(point, this, 1, 0);
        return;
    }
    CLumvioMenu menu(this);
    if (owner->GetTreeItemType() != TREETYPE_BIN && !owner->IsResourceItem()) {
        BuildShortMenu(&menu, selected);
    } else {
        menu.SetImageList(SkinPath(EPISODE_MENU_BITMAP), EPISODE_SMALL_ICON_WIDTH);
        // One record with an enclosure is enough for the episode menu: two plain posts and one
        // episode get it too. The post menu appears only when none of them has an enclosure.
        if (std::any_of(selected.begin(), selected.end(), HasEnclosure))
            BuildEpisodeMenu(&menu, selected);
        else
            BuildPostMenu(&menu);
    }
    Track(&menu, this, point);
}

void CLumvioEpisodeListCtrl::BuildShortMenu(CLumvioMenu* menu, const QList<Focusable*>& selected)
{
    menu->AppendItem(CMD_SUBS_SUBSCRIBE_OUTLINE, QStringLiteral("Subscribe"));
    menu->AppendSeparator();
    // One command serves both captions. A single unread record among the selected ones makes it
    // "Mark as Read"; "Mark as UnRead" needs all of them to be without the unread status.
    menu->AppendItem(CMD_SUBS_TOGGLE_READ,
        AnyStatus(selected, FOCUSABLE_STATUS_UNREAD) ? QStringLiteral("Mark as Read")
                                                     : QStringLiteral("Mark as UnRead"));
    menu->AppendItem(CMD_SUBS_DELETE_RECORDS, QStringLiteral("Delete"));
}

// For a selection without enclosures, so nothing here plays, downloads or rates. Moving, copying
// and deleting use the same commands as the episode menu, and OnGUICommand therefore replaces
// links by their targets in both cases.
void CLumvioEpisodeListCtrl::BuildPostMenu(CLumvioMenu* menu)
{
    menu->AppendItem(CMD_SUBS_OPEN_POST_PAGE, QStringLiteral("Open (ext)"), true);
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_MOVE_INTO, QStringLiteral("Move all into ..."));
    menu->AppendItem(CMD_DLG_COPY_INTO, QStringLiteral("Copy all into ..."));
    menu->AppendSeparator();
    menu->AppendItem(CMD_SUBS_TOGGLE_READ, QStringLiteral("Mark all as Unread"));
    menu->AppendItem(CMD_SUBS_TOGGLE_READ, QStringLiteral("Mark all as Read"));
    menu->AppendSeparator();
    menu->AppendItem(CMD_SUBS_DELETE_RECORDS, QStringLiteral("Delete all"));
}

void CLumvioEpisodeListCtrl::BuildEpisodeMenu(CLumvioMenu* menu, const QList<Focusable*>& selected)
{
    const bool allListed = AllStatus(selected, FOCUSABLE_STATUS_IN_DOWNLOADS);
    const bool anyListed = AnyStatus(selected, FOCUSABLE_STATUS_IN_DOWNLOADS);
    const bool anyDownloaded = AnyStatus(selected, FOCUSABLE_STATUS_DOWNLOADED);

    menu->AppendItem(CMD_SUBS_OPEN_POST_PAGE, QStringLiteral("Open"), true);
    menu->AppendSeparator();
    menu->AppendItem(CMD_PLAYLIST_PLAY, QStringLiteral("Play Episode"));
    menu->AppendItem(CMD_PLAYLIST_ADD, QStringLiteral("Add to Playlist"));
    menu->AppendSeparator();
    // The flag is set only when every selected record is already in the downloads. With two of
    // three listed the entry still has work to do, and OnGUICommand leaves the two listed ones
    // out.
    menu->AppendItem(CMD_SUBS_DOWNLOAD, QStringLiteral("Download Episode"), allListed);
    menu->AppendItem(
        CMD_SUBS_ADD_TO_DOWNLOAD_LIST, QStringLiteral("Add to Download List"), allListed);
    auto* options = new CLumvioMenu(menu);
    // Both tests run over the whole selection, so the stopped record and the listed one need not
    // be the same.
    options->AppendItem(CMD_COM_RESUME, QStringLiteral("Resume Download"),
        !AnyStatus(selected, FOCUSABLE_STATUS_STOPPED) || !anyListed);
    options->AppendItem(CMD_COM_PAUSE, QStringLiteral("Pause Download"),
        !AnyStatus(selected, FOCUSABLE_STATUS_DOWNLOADING) || !anyListed);
    options->AppendItem(CMD_COM_CANCEL, QStringLiteral("Cancel Download"), !anyListed);
    options->AppendSeparator();
    options->AppendItem(
        CMD_SUBS_DELETE_DOWNLOADED_FILE, QStringLiteral("Delete Downloaded File"), !anyDownloaded);
    options->AppendItem(
        CMD_SUBS_EXPORT_DOWNLOADED, QStringLiteral("Export Downloaded File"), !anyDownloaded);
    menu->AppendPopup(options, QStringLiteral("Download Options"));
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_MOVE_INTO, QStringLiteral("Move into ..."));
    menu->AppendItem(CMD_DLG_COPY_INTO, QStringLiteral("Copy into ..."));
    menu->AppendSeparator();
    // A mixed selection counts as unplayed: one unread record among five offers "Mark as played"
    // for all five. Unlike the toggle of the short menu, each caption has its own command here.
    if (AnyStatus(selected, FOCUSABLE_STATUS_UNREAD))
        menu->AppendItem(CMD_SUBS_MARK_READ, QStringLiteral("Mark as played"));
    else
        menu->AppendItem(CMD_SUBS_MARK_UNREAD, QStringLiteral("Mark as unplayed"));
    menu->AppendItem(CMD_SUBS_DELETE_RECORDS, QStringLiteral("Delete"));
    menu->AppendSeparator();
    auto* rate = new CLumvioMenu(menu);
    // The commands are consecutive, one per rating: three stars send CMD_SUBS_RATE_1 + 2 under the
    // caption "***".
    for (int stars = 1; stars <= CMD_SUBS_RATE_5 - CMD_SUBS_RATE_1 + 1; ++stars)
        rate->AppendItem(CMD_SUBS_RATE_1 + stars - 1, QString(stars, u'*'));
    menu->AppendPopup(rate, QStringLiteral("Rate"));
    // The iPod submenu is the one an episode's own menu carries.
    for (Focusable* record : selected) {
        // Links are followed first, because only the target can be a PodcastItem. The loop stops
        // at the first episode found, so the submenu is added once.
        if (auto* episode = dynamic_cast<PodcastItem*>(CEpisodeListItem::LinkTarget(record))) {
            episode->AddIPodMenu(menu);
            break;
        }
    }
}

// Packs a menu choice and the records it concerns into one message. A single record travels as the
// message's focusable, several travel as its selection; deleting iPod tracks differs, as it names
// the owner as the focusable and the tracks as the selection in both cases.
void CLumvioEpisodeListCtrl::OnGUICommand(int command)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    QList<Focusable*> selected;
    GetSelectedFocusables(&selected);
    BinItem* owner = GetOwnerItem();
    Focusable* focused = FocusableOf(GetFocusedRow());
    // With at most one row selected the focused row counts, not the selected one, and it is passed
    // without following a link.
    if (selected.size() <= 1) {
        if (command == CMD_ITUNES_DELETE_TRACKS) {
            message.m_pFocusable = owner;
            if (focused)
                message.m_aSelection.append(focused);
        } else {
            message.m_pFocusable = focused;
        }
    } else if (std::find(std::begin(ResolvedCommands), std::end(ResolvedCommands), command)
        != std::end(ResolvedCommands)) {
        const bool download
            = command == CMD_SUBS_DOWNLOAD || command == CMD_SUBS_ADD_TO_DOWNLOAD_LIST;
        for (Focusable* record : std::as_const(selected)) {
            Focusable* target = CEpisodeListItem::LinkTarget(record);
            // Records already in the downloads or without an enclosure are skipped. Both tests
            // look at the link's target, the record that would be downloaded. Of four selected
            // records, one listed and one plain post leave two in the message.
            if (download
                && ((target->GetFocusableStatus() & FOCUSABLE_STATUS_IN_DOWNLOADS)
                    || !HasEnclosure(target)))
                continue;
            message.m_aSelection.append(target);
        }
        if (command == CMD_ITUNES_DELETE_TRACKS)
            message.m_pFocusable = owner;
    } else {
        // Commands outside the table get the records as they are selected, links included.
        message.m_aSelection = selected;
    }
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

void CLumvioEpisodeListCtrl::OnIPodPlaylistCommand(int command)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_ITUNES_ADD_EPISODES;
    // Playlist ids grow with every reload of the iPod: any id above 0 is a playlist.
    message.m_nParam = command - CMD_EPISODELIST_IPOD_PLAYLIST;
    if (message.m_nParam == 0) {
        QString name;
        if (CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_IPOD_PLAYLIST, &name, this)
            != IDOK)
            return;
        message.m_sFirstText = name;
        // -1 stands for a playlist still to be created under the name in m_sFirstText; it cannot
        // collide with an id, as those are above 0. Cancelling the dialog sends nothing.
        message.m_nParam = -1;
    }
    // The selection is read after the dialog has closed, so it matches the rows as they are then,
    // not as they were when the menu was opened.
    GetSelectedFocusables(&message.m_aSelection);
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

void CLumvioEpisodeListCtrl::OnDoubleClick(Focusable* record)
{
    // Only a record whose enclosure field is filled is played; a double click on a plain post does
    // nothing.
    if (record && !record->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty())
        GlobalResourceCtrl::InterpretGUICommand(CMD_PLAYLIST_PLAY, record, nullptr, nullptr);
}

void CLumvioEpisodeListCtrl::OnDeleteKey()
{
    QList<Focusable*> records;
    if (GetSelectedFocusables(&records) == 0)
        return;
    BinItem* owner = GetOwnerItem();
    if (owner && owner->GetFocusableRelation() == RELATION_PLAYLIST) {
        // The tracks of an iPod playlist are deleted on the iPod, as the track's own
        // "Delete" does; deleting the mirror's records would leave them there.
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_ITUNES_DELETE_TRACKS;
        message.m_pFocusable = owner;
        message.m_aSelection = records;
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        return;
    }
    PostCtrl::DeleteFocusables(nullptr, &records, 1, 0);
}

// Marks a record as read after the dwell, if it is still unread. An episode with an enclosure is
// left unread, since for it that status means "unplayed", as the menu captions show.
void CLumvioEpisodeListCtrl::OnDwell(Focusable* record)
{
    if (!record || !(record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD))
        return;
    if (record->GetFocusableRelation() == RELATION_EPISODE && HasEnclosure(record))
        return;
    PostCtrl::UpdateFocusables(record, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
}

int CLumvioEpisodeListCtrl::OnDragEnter(QPoint point)
{
    // A point outside the rows, or a thumb being dragged, must not start a drag of records. The
    // tracks of an iPod playlist cannot be dragged either.
    if (IsThumbDragging() || !GetRowsArea().contains(point))
        return 0;
    BinItem* owner = GetOwnerItem();
    if (owner && owner->GetFocusableRelation() == RELATION_PLAYLIST)
        return 0;
    QList<Focusable*> selected;
    GetSelectedFocusables(&selected);
    // Set only on the way to returning 1. After a refusal it still holds the value of an earlier
    // drag, so it may be read only when this call returned 1. An empty selection gives 0 here but
    // does not refuse the drag.
    m_bDragHasEnclosure = std::any_of(selected.begin(), selected.end(), HasEnclosure) ? 1 : 0;
    return 1;
}
