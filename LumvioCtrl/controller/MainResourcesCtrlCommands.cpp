// The subscription commands: their dispatch, and the commands that update subscriptions
// and change the tree.
#include "controller/CommandSupport.h"
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/DownloadCtrlConstants.h"
#include "feeds/ChannelDescription.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "utilities/Utility.h"

#include <QSet>

using namespace CommandSupport;

namespace {

// The built-in bins that a delete switches off instead, with their question and command.
struct SwitchableBin {
    // Matched against the id of the item that is to be deleted.
    int m_nID;
    const char* m_pQuestion;
    // Its case in InterpretGUICommand has to call OnBuiltInBinOffCommand for the same bin.
    int m_nCommand;
};
// A new row needs a matching "off" case in the dispatch; without one the user would confirm the
// question and the bin would stay.
constexpr SwitchableBin SwitchableBins[] = {
    { BIN_TRASH, "Are you sure you want to disable Trashbin?", CMD_SUBS_TRASH_OFF },
    { BIN_DOWNLOADED_EPISODES, "Are you sure you want to disable 'Downloaded Episodes' bin?",
        CMD_SUBS_DOWNLOADED_BIN_OFF },
    { BIN_RATED_EPISODES, "Are you sure you want to disable 'Rated Episodes' bin?",
        CMD_SUBS_RATED_BIN_OFF },
};

// Null means that the bin cannot be switched off, or that the id is no built-in bin at all. The
// result points into the constant table, so nobody has to free it.
const SwitchableBin* SwitchableBinOf(int id)
{
    for (const SwitchableBin& bin : SwitchableBins) {
        if (bin.m_nID == id)
            return &bin;
    }
    return nullptr;
}

} // namespace

// Returns 1 for a command that is dealt with here, even if its handler found nothing to do, and 0
// for a null message or a code without an action.
int MainResourcesCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    if (!message)
        return 0;
    switch (message->m_nCommand) {
    case CMD_SUBS_UPDATE:
        OnUpdateCommand(message);
        return 1;
    case CMD_SUBS_STOP_UPDATES:
        OnStopUpdatesCommand(message);
        return 1;
    case CMD_SUBS_DELETE_TREE_ITEMS:
        OnDeleteTreeItemsCommand(message);
        return 1;
    case CMD_SUBS_SYNCHRONIZE:
        OnUpdateChosenCommand(message);
        return 1;
    // Claimed without any action, so the caller gets 1 and not the 0 of an unknown code.
    case CMD_SUBS_NOTHING:
    case CMD_SUBS_NOTHING_TOO:
        return 1;
    // The two reload commands do their work and still return 0, so the caller cannot tell them
    // from codes that are not handled here.
    case CMD_SUBS_RELOAD_NEW_RULES:
        LoadCustomizedCommandsForNewEpisodes();
        return 0;
    case CMD_SUBS_RELOAD_DOWNLOAD_RULES:
        LoadCustomizedCommandsForDownloadedEpisodes();
        return 0;
    case CMD_SUBS_MOVE_TREE_ITEM:
        OnMoveTreeItemCommand(message);
        return 1;
    case CMD_SUBS_SUBSCRIBE_OUTLINE:
        OnSubscribeOutlineCommand(message);
        return 1;
    case CMD_SUBS_UPDATE_PODCASTS:
        OnUpdatePodcastsCommand();
        return 1;
    case CMD_SUBS_OPEN_HOMEPAGE:
        OnOpenHomepageCommand(message);
        return 1;
    // Episode commands.
    case CMD_SUBS_MARK_READ:
        OnMarkCommand(
            message, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
        return 1;
    case CMD_SUBS_MARK_UNREAD:
        OnMarkCommand(
            message, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ);
        return 1;
    case CMD_SUBS_TOGGLE_READ:
        OnToggleReadCommand(message);
        return 1;
    case CMD_SUBS_MARK_ALL_READ:
        OnMarkNodesCommand(
            message, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
        return 1;
    case CMD_SUBS_MARK_ALL_UNREAD:
        OnMarkNodesCommand(
            message, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ);
        return 1;
    case CMD_SUBS_MARK_NEW_POSTS_READ:
        OnNewPostsOfChannelsCommand(message, 0);
        return 1;
    case CMD_SUBS_DOWNLOAD_NEW_OF_CHANNELS:
        OnNewPostsOfChannelsCommand(message, 1);
        return 1;
    case CMD_SUBS_DOWNLOAD:
        OnDownloadCommand(message, 0, 0);
        return 1;
    case CMD_SUBS_DOWNLOAD_NEW:
        OnDownloadCommand(message, 0, 1);
        return 1;
    case CMD_SUBS_ADD_TO_DOWNLOAD_LIST:
        OnDownloadCommand(message, 1, 0);
        return 1;
    case CMD_SUBS_ADD_NEW_TO_DOWNLOAD_LIST:
        OnDownloadCommand(message, 1, 1);
        return 1;
    case CMD_SUBS_REMOVE_FROM_DOWNLOAD_LIST:
        OnRemoveFromDownloadListCommand(message);
        return 1;
    case CMD_SUBS_MOVE_RECORDS_INTO:
    case CMD_SUBS_COPY_RECORDS_INTO:
    case CMD_SUBS_DOWNLOAD_INTO:
    case CMD_SUBS_LIST_INTO:
        // The code goes along because four commands share this handler and it has to tell them
        // apart.
        OnIntoBinCommand(message, message->m_nCommand);
        return 1;
    case CMD_SUBS_INSERT_RECORDS_INTO:
        OnInsertIntoCommand(message);
        return 1;
    case CMD_SUBS_CHECK_REMOTE_MEDIA:
        OnCheckRemoteMediaCommand(message);
        return 1;
    case CMD_SUBS_DELETE_RECORDS:
        OnDeleteRecordsCommand(message);
        return 1;
    case CMD_SUBS_DELETE_READ:
        OnDeleteReadCommand(message);
        return 1;
    case CMD_SUBS_CLEAR_TRASH:
        OnCleanTrashCommand();
        return 1;
    case CMD_SUBS_DELETE_DOWNLOADED_FILE:
        OnDeleteDownloadedFileCommand(message);
        return 1;
    case CMD_SUBS_OPEN_POST_PAGE:
        OnOpenPostPageCommand(message);
        return 1;
    // Bin switches, download folders, sweeping and episode tools.
    case CMD_SUBS_TRASH_OFF:
        // Each "off" case pairs a bin with its own setting. A mixed-up pair would delete one bin
        // and clear the setting of another.
        OnBuiltInBinOffCommand(BIN_TRASH, Setting::TrashBinActivity);
        return 1;
    case CMD_SUBS_TRASH_ON:
        OnBuiltInBinOnCommand(BIN_TRASH);
        return 1;
    case CMD_SUBS_DOWNLOADED_BIN_ON:
        OnBuiltInBinOnCommand(BIN_DOWNLOADED_EPISODES);
        return 1;
    case CMD_SUBS_DOWNLOADED_BIN_OFF:
        OnBuiltInBinOffCommand(BIN_DOWNLOADED_EPISODES, Setting::DownloadedEpsBinEnabled);
        return 1;
    case CMD_SUBS_RATED_BIN_ON:
        OnBuiltInBinOnCommand(BIN_RATED_EPISODES);
        return 1;
    case CMD_SUBS_RATED_BIN_OFF:
        OnBuiltInBinOffCommand(BIN_RATED_EPISODES, Setting::RatedEpsBinEnabled);
        return 1;
    case CMD_SUBS_DISABLE_IPOD:
        // Serves both directions despite the name of the code: the handler disables iPod support
        // when it is active and enables it when it is not.
        OnIPodSupportCommand();
        return 1;
    case CMD_SUBS_MOVE_BASE_FOLDER:
        OnMoveBaseFolderCommand(message);
        return 1;
    case CMD_SUBS_MOVE_BIN_FOLDER:
        OnMoveBinFolderCommand(message);
        return 1;
    case CMD_SUBS_MOVE_INCOMPLETE_FOLDER:
        OnMoveIncompleteFolderCommand(message);
        return 1;
    case CMD_SUBS_EXPORT_DOWNLOADED:
        OnExportDownloadedCommand(message);
        return 1;
    case CMD_SUBS_TORRENT_DOWNLOAD:
        OnTorrentDownloadCommand(message);
        return 1;
    case CMD_SUBS_EDIT_ITUNES_TRACK:
        OnEditEpisodeCommand(message, 1);
        return 1;
    case CMD_SUBS_EDIT_DOWNLOADED_FILE:
        OnEditEpisodeCommand(message, 0);
        return 1;
    case CMD_SUBS_APPLY_TAG_RULES:
        OnApplyTagRulesCommand(message);
        return 1;
    case CMD_SUBS_RUN_SWEEPER:
        OnRunSweeperCommand(message);
        return 1;
    case CMD_SUBS_RUN_SWEEPER_UNDER:
        OnRunSweeperUnderCommand(message);
        return 1;
    case CMD_SUBS_SWEEP_BIN:
        OnSweepBinCommand(message);
        return 1;
    case CMD_SUBS_DELETE_ALL_BUT_NEWEST:
        OnKeepNewestCommand(message);
        return 1;
    // Rating and link commands, the OPML export, a bin's folder.
    case CMD_SUBS_RATE_1:
    // The ratings between the first and the last have no names here and are written as offsets.
    // The handler gets no rating argument, only the message.
    case CMD_SUBS_RATE_1 + 1:
    case CMD_SUBS_RATE_1 + 2:
    case CMD_SUBS_RATE_1 + 3:
    case CMD_SUBS_RATE_5:
        OnRateCommand(message);
        return 1;
    case CMD_SUBS_FOLLOW_LINK:
        OnFollowLinkCommand(message);
        return 1;
    case CMD_SUBS_SAVE_RECORDS_INTO:
        OnPostsByIdCommand(message);
        return 1;
    case CMD_SUBS_EXPORT_OPML:
        OnExportOPMLCommand();
        return 1;
    case CMD_SUBS_OPEN_DOWNLOAD_FOLDER:
        OnOpenDownloadFolderCommand(message);
        return 1;
    default:
        // Codes without an action here, and those of other controllers.
        return 0;
    }
}

// The hold is taken under the same lock as the lookup, so code that removes items under that lock
// cannot slip in between. The caller must release a non-null result on every path; an unknown id
// gives null.
TreeItem* MainResourcesCtrl::ReserveTreeItem(int id)
{
    RecursiveLockGuard guard(m_csTreeLock);
    TreeItem* item = m_mIDIndex.value(id, nullptr);
    if (item)
        item->Reserve();
    return item;
}

void MainResourcesCtrl::OnUpdateCommand(PANELVIEWMESSAGE* message)
{
    TreeItem* item = AsTreeItem(message->m_pFocusable);
    // Only a channel is passed on. For a folder, a bin or no item both arguments are null, which
    // leaves the scope to RefreshFocusables.
    RefreshFocusables(
        item && item->GetTreeItemType() == TREETYPE_CHANNEL ? item : nullptr, nullptr);
}

void MainResourcesCtrl::OnUpdateChosenCommand(PANELVIEWMESSAGE* message)
{
    // A selection wins over m_pFocusables, which may be null; the focused item is passed in either
    // case.
    RefreshFocusables(message->m_pFocusable,
        message->m_aSelection.isEmpty() ? message->m_pFocusables : &message->m_aSelection);
}

void MainResourcesCtrl::OnUpdatePodcastsCommand()
{
    // Reserved while the list is walked: the controller thread may delete an item.
    const QList<ChannelItem*> channels = GetChannelList(1);
    for (ChannelItem* channel : channels) {
        // Channels marked as text only are passed over, yet they are held like the others and
        // released in the second loop.
        if (!(channel->GetTreeItemStatus() & CHANNEL_STATUS_TEXT_ONLY))
            SyncFeed(channel);
    }
    for (ChannelItem* channel : channels)
        channel->Release(nullptr);
}

void MainResourcesCtrl::OnStopUpdatesCommand(PANELVIEWMESSAGE* message)
{
    // With a selection the focused item is ignored; with neither of them no cancel command is
    // sent.
    if (!message->m_aSelection.isEmpty()) {
        for (Focusable* record : std::as_const(message->m_aSelection))
            SendCommand(CMD_COM_CANCEL_FEED_UPDATE, record);
    } else if (message->m_pFocusable) {
        SendCommand(CMD_COM_CANCEL_FEED_UPDATE, message->m_pFocusable);
    }
}

void MainResourcesCtrl::OnMoveTreeItemCommand(PANELVIEWMESSAGE* message)
{
    TreeItem* item = AsTreeItem(message->m_pFocusable);
    if (!item || !item->IsTreeItemFocusable())
        return;
    // The id of the new parent, with -1 for no parent; that value skips the checks on the parent
    // below.
    const int parentID = message->m_nParam;
    {
        // Held from the checks to the relinking, so that the chain of parents cannot change
        // between being tested and being used.
        RecursiveLockGuard guard(m_csTreeLock);
        if (parentID != -1) {
            // Only folders and bins hold other items.
            TreeItem* parent = m_mIDIndex.value(parentID, nullptr);
            if (!parent || parent->GetTreeItemType() != TREETYPE_BIN)
                return;
            // Under itself or under one of its own descendants the branch would leave the
            // tree in a cycle.
            QSet<int> seen;
            // Climbs from the new parent to the top. With A over B over C, moving A under C visits
            // C, B and then A, which is the item itself, so the move is refused. The set of seen
            // ids ends the climb if the chain already runs in a circle.
            for (TreeItem* step = parent; step;
                 step = m_mIDIndex.value(step->GetParentFocusableID(), nullptr)) {
                if (step == item || seen.contains(step->GetFocusableID()))
                    return;
                seen.insert(step->GetFocusableID());
            }
        }
        // Unlinking comes before the parent id changes and linking after it, so that each works
        // with the parent it concerns. An item that is not in the index has no links to keep in
        // step and gets only the new id.
        if (m_mIDIndex.value(item->GetFocusableID(), nullptr) == item) {
            UnlinkFromParent(item);
            item->SetParentFocusableID(parentID);
            LinkToParent(item);
        } else {
            item->SetParentFocusableID(parentID);
        }
    }
    // Runs after the block has given up its hold on the tree lock.
    UpdateFocusable(item, 1);
}

// Three outcomes: a bin from the table gets its "off" command, any other built-in bin is left
// alone, and everything else is deleted. The caller keeps a hold on the item across the call.
void MainResourcesCtrl::DeleteOrSwitchOff(TreeItem* item)
{
    if (const SwitchableBin* bin = SwitchableBinOf(item->GetFocusableID()))
        SendCommand(bin->m_nCommand, nullptr);
    else if (!IsBuildInBin(item->GetFocusableID()))
        DeleteTreeItem(item);
}

// A focused tree item decides alone, and the selection is then not looked at. The selection is the
// path for several items under a single question.
void MainResourcesCtrl::OnDeleteTreeItemsCommand(PANELVIEWMESSAGE* message)
{
    // Wider than the selection path further down, which takes only bins and channels.
    static const QList<int> SingleTypes { TREETYPE_BIN, TREETYPE_CHANNEL, TREETYPE_VIRTUAL_CHANNEL,
        TREETYPE_WATCHDOG, TREETYPE_BULK_CHANNEL };
    if (TreeItem* record = AsTreeItem(message->m_pFocusable)) {
        if (!SingleTypes.contains(record->GetTreeItemType()))
            return;
        // The hold is taken before the question is asked, so the object stays valid however long
        // the user takes to answer. If the id now belongs to another item, that one is released
        // and nothing is deleted.
        TreeItem* item = ReserveTreeItem(record->GetFocusableID());
        if (item != record) {
            if (item)
                item->Release(nullptr);
            return;
        }
        const int id = item->GetFocusableID();
        // The built-in bins that cannot be switched off are never deleted.
        if (IsBuildInBin(id) && !SwitchableBinOf(id)) {
            item->Release(nullptr);
            return;
        }
        const QString title = item->GetFocusableTitle();
        QString question;
        // The table comes first because its bins need the wording for switching off; the folder
        // question warns that the subscriptions inside go as well.
        if (const SwitchableBin* bin = SwitchableBinOf(id))
            question = QString::fromLatin1(bin->m_pQuestion);
        else if (item->GetTreeItemType() == TREETYPE_BIN)
            question = QStringLiteral("Are you sure you want to delete \"%1\" folder along with "
                                      "subscriptions under that folder?")
                           .arg(title);
        else
            question = QStringLiteral("Are you sure you want to delete \"%1\"?").arg(title);
        if (Confirm(question))
            DeleteOrSwitchOff(item);
        item->Release(nullptr);
        return;
    }
    if (message->m_aSelection.isEmpty())
        return;
    // By id, read before anything is deleted: a folder's deletion frees the items under
    // it, and those may be in the selection too.
    QList<int> ids;
    // Built-in bins are let through here; DeleteOrSwitchOff decides what becomes of them.
    for (Focusable* record : std::as_const(message->m_aSelection)) {
        TreeItem* item = AsTreeItem(record);
        if (item
            && (item->GetTreeItemType() == TREETYPE_BIN
                || item->GetTreeItemType() == TREETYPE_CHANNEL))
            ids.append(item->GetFocusableID());
    }
    if (!Confirm(QStringLiteral("Are you sure you want to delete selected items?")))
        return;
    for (int id : std::as_const(ids)) {
        // An id that no longer resolves is skipped. With folder 7 and its channel 9 both selected,
        // deleting 7 takes 9 along, and the lookup of 9 then gives null.
        if (TreeItem* item = ReserveTreeItem(id)) {
            DeleteOrSwitchOff(item);
            item->Release(nullptr);
        }
    }
}

// Turns an outline entry into a channel. Anything that is not an outline, or has no feed address,
// is ignored without a message; a feed that is already subscribed gets a warning.
void MainResourcesCtrl::OnSubscribeOutlineCommand(PANELVIEWMESSAGE* message)
{
    Focusable* outline = message->m_pFocusable;
    if (!outline || outline->GetFocusableRelation() != RELATION_OUTLINE)
        return;
    const QString address = outline->GetFieldString(OUTLINE_XMLURL, 0);
    if (address.isEmpty())
        return;
    if (DoesPodcastExist(address)) {
        LumMessageBox(QStringLiteral("Feed with given address already exists inside Lumvio"),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    auto* channel = new ChannelItem(this, RELATION_TREEITEM);
    // Type and address are set before AddTreeItem, so the tree never receives a half-described
    // channel.
    channel->SetTreeItemType(TREETYPE_CHANNEL);
    channel->SetChannelFeedAddress(address);
    // Held across the add: a channel it refuses goes with this hold.
    channel->Reserve();
    AddTreeItem(channel);
    // For a channel that was added this returns only the local hold; the pointer must not be used
    // after it.
    channel->Release(nullptr);
}

void MainResourcesCtrl::OnOpenHomepageCommand(PANELVIEWMESSAGE* message)
{
    TreeItem* item = AsTreeItem(message->m_pFocusable);
    auto* channel = dynamic_cast<ChannelItem*>(item);
    // The cast alone is not enough, since the item's type may still be another one. The null test
    // has to stand first: a null item also gives a null channel, and the type would otherwise be
    // read through it.
    if (!channel || item->GetTreeItemType() != TREETYPE_CHANNEL)
        return;
    ChannelDescription* description = channel->GetChannelDescription();
    // A channel without a description is treated like one without a link, and nothing opens.
    const QString link = description ? description->GetFieldString(CHANNEL_LINK, 0) : QString();
    // Only web and mail links: the feed chose this text.
    if (!link.isEmpty())
        SafeShell::OpenLink(link);
}
