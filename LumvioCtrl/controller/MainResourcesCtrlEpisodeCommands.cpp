// The subscription commands that act on posts and episodes: read and unread marks,
// downloads and the download list, moving, copying and inserting into bins, deleting
// posts and downloaded files, and opening a post's page.
//
// They run on the dispatching thread. Tree items are taken reserved from the tree (a
// command's own records only name them), posts reserved from their stores, and no lock
// is held while a question is asked or a post store is called.
#include "controller/CommandSupport.h"
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/ActivityCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "platform/GuiThread.h"
#include "platform/SafeShell.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "posts/WebPageLinkSucker.h"

#include <QCoreApplication>
#include <QPointer>

using namespace CommandSupport;

namespace {

// Gives back one reservation of each record when it goes.
template <typename T> class Reserved {
public:
    explicit Reserved(QList<T*> records = {})
        : m_aRecords(std::move(records))
    {
    }
    ~Reserved()
    {
        for (T* record : std::as_const(m_aRecords))
            record->Release(nullptr);
    }
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;

    void Append(T* record) { m_aRecords.append(record); }
    const QList<T*>& Records() const { return m_aRecords; }

private:
    QList<T*> m_aRecords;
};

int StatusOf(Focusable* record)
{
    return record->GetFocusableStatus();
}

bool IsEpisode(Focusable* record)
{
    return record && record->GetFocusableRelation() == RELATION_EPISODE;
}

// What a post store may be handed: never a tree item, whose store is the tree's.
bool IsStoreRecord(Focusable* record)
{
    return record && record->GetFocusableRelation() != RELATION_TREEITEM;
}

QList<Focusable*> StoreRecordsOf(const QList<Focusable*>& records)
{
    QList<Focusable*> taken;
    for (Focusable* record : records) {
        if (IsStoreRecord(record))
            taken.append(record);
    }
    return taken;
}

// The record list when there is one, else the selection.
const QList<Focusable*>& ListOrSelection(PANELVIEWMESSAGE* message)
{
    return message->m_pFocusables ? *message->m_pFocusables : message->m_aSelection;
}

// The selection, or the record list when the selection is empty.
const QList<Focusable*>& SelectionOrList(PANELVIEWMESSAGE* message)
{
    if (!message->m_aSelection.isEmpty() || !message->m_pFocusables)
        return message->m_aSelection;
    return *message->m_pFocusables;
}

bool HasRecords(PANELVIEWMESSAGE* message)
{
    return message->m_pFocusable || message->m_pFocusables || !message->m_aSelection.isEmpty();
}

// Every record of the node's post store, each reserved for the caller; opens the store
// when it is not open yet.
QList<Focusable*> PostsOf(TreeItem* node)
{
    QList<Focusable*> posts;
    if (PostCtrl* store = node->GetPostCtrl(0))
        store->GetFocusables_wFilter(&posts, nullptr);
    return posts;
}

QList<Focusable*> WithStatus(const QList<Focusable*>& records, int bits)
{
    QList<Focusable*> taken;
    for (Focusable* record : records) {
        if (StatusOf(record) & bits)
            taken.append(record);
    }
    return taken;
}

void MarkRead(QList<Focusable*> records)
{
    if (!records.isEmpty())
        PostCtrl::UpdateFocusables(
            nullptr, &records, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
}

// Read becomes unread and unread read.
void ToggleRead(Focusable* post)
{
    if (StatusOf(post) & FOCUSABLE_STATUS_UNREAD)
        PostCtrl::UpdateFocusables(post, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    else
        PostCtrl::UpdateFocusables(post, nullptr, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ);
}

// Deletes the records through their stores; the list is the store operation's to change.
void Delete(QList<Focusable*> records, int toTrash)
{
    if (!records.isEmpty())
        PostCtrl::DeleteFocusables(nullptr, &records, toTrash, 0);
}

} // namespace

QList<TreeItem*> MainResourcesCtrl::ReserveTreeNodes(PANELVIEWMESSAGE* message)
{
    QList<Focusable*> named;
    if (message->m_pFocusable)
        named.append(message->m_pFocusable);
    named += message->m_aSelection;
    QList<TreeItem*> nodes;
    for (Focusable* record : std::as_const(named)) {
        TreeItem* node = AsTreeItem(record);
        if (!node)
            continue;
        // Only the tree's own item: one the tree no longer holds may be gone any moment.
        TreeItem* held = ReserveTreeItem(node->GetFocusableID());
        if (held == node)
            nodes.append(held);
        else if (held)
            held->Release(nullptr);
    }
    return nodes;
}

BinItem* MainResourcesCtrl::ReserveBin(int id)
{
    TreeItem* item = ReserveTreeItem(id);
    auto* bin = dynamic_cast<BinItem*>(item);
    if (item && !bin)
        item->Release(nullptr);
    return bin;
}

// ---- read and unread ------------------------------------------------------------------

void MainResourcesCtrl::OnMarkCommand(PANELVIEWMESSAGE* message, int has, int set, int clear)
{
    QList<Focusable*> posts;
    Focusable* record = message->m_pFocusable;
    if (record && record->IsPostFocusable() && (StatusOf(record) & has)) {
        posts.append(record);
    } else {
        for (Focusable* element : std::as_const(message->m_aSelection)) {
            if (element && element->IsPostFocusable() && (StatusOf(element) & has))
                posts.append(element);
        }
    }
    if (!posts.isEmpty())
        PostCtrl::UpdateFocusables(nullptr, &posts, set, clear);
}

void MainResourcesCtrl::OnToggleReadCommand(PANELVIEWMESSAGE* message)
{
    if (message->m_pFocusable && message->m_pFocusable->IsPostFocusable())
        ToggleRead(message->m_pFocusable);
    for (Focusable* element : std::as_const(message->m_aSelection)) {
        if (element && element->IsPostFocusable())
            ToggleRead(element);
    }
}

void MainResourcesCtrl::OnMarkNodesCommand(PANELVIEWMESSAGE* message, int has, int set, int clear)
{
    const Reserved<TreeItem> nodes(ReserveTreeNodes(message));
    for (TreeItem* node : nodes.Records()) {
        const Reserved<Focusable> posts(PostsOf(node));
        QList<Focusable*> marked = WithStatus(posts.Records(), has);
        if (!marked.isEmpty())
            PostCtrl::UpdateFocusables(nullptr, &marked, set, clear);
    }
}

void MainResourcesCtrl::OnNewPostsOfChannelsCommand(PANELVIEWMESSAGE* message, int download)
{
    const Reserved<ChannelItem> channels(GetChannelList(1));
    for (ChannelItem* channel : channels.Records()) {
        if (channel->GetNewlyInsertedUnreadPostCount() <= 0)
            continue;
        QList<Focusable*> highlighted;
        channel->GetPostsInHighlights(&highlighted, -1);
        const Reserved<Focusable> posts(highlighted);
        if (!download) {
            MarkRead(highlighted);
            continue;
        }
        for (Focusable* post : highlighted) {
            auto* episode = dynamic_cast<PodcastItem*>(post);
            if (episode && !episode->GetEnclosureFilePath().isEmpty()
                && !(StatusOf(episode)
                    & (FOCUSABLE_STATUS_DOWNLOADED | FOCUSABLE_STATUS_IN_DOWNLOADS)))
                DownloadEpisode(episode, 1, message->m_sFirstText);
        }
    }
}

// ---- downloads --------------------------------------------------------------------------

void MainResourcesCtrl::OnDownloadCommand(PANELVIEWMESSAGE* message, int list, int newOnly)
{
    const auto take = [this, list](Focusable* record, int allowStandalone, const QString& name) {
        if (list)
            AddIntoDownloadList(record, allowStandalone);
        else if (auto* episode = dynamic_cast<PodcastItem*>(record))
            DownloadEpisode(episode, allowStandalone, name);
    };
    {
        const Reserved<TreeItem> nodes(ReserveTreeNodes(message));
        for (TreeItem* node : nodes.Records()) {
            const Reserved<Focusable> posts(PostsOf(node));
            for (Focusable* post : posts.Records()) {
                const int status = StatusOf(post);
                if (!(status & FOCUSABLE_STATUS_DOWNLOADED)
                    && (!newOnly || (status & EPISODE_STATUS_NEW)))
                    take(post, 0, message->m_sFirstText);
            }
        }
    }
    // Downloading the new ones acts on tree nodes only.
    if (newOnly && !list)
        return;
    if (IsEpisode(message->m_pFocusable)) {
        take(message->m_pFocusable, 0, QString());
        return;
    }
    // Told apart before the bin picker runs: the records it files into a bin are not
    // taken here.
    QList<Focusable*> standalone;
    QList<Focusable*> stored;
    for (Focusable* element : std::as_const(message->m_aSelection)) {
        if (!IsStoreRecord(element))
            continue;
        if (element->GetOriginedResourceControllerID() == -1)
            standalone.append(element);
        else if (IsEpisode(element))
            stored.append(element);
    }
    if (!standalone.isEmpty())
        ChooseBinFor(standalone, list ? CMD_SUBS_LIST_INTO : CMD_SUBS_INSERT_RECORDS_INTO);
    for (Focusable* episode : std::as_const(stored))
        take(episode, 1, QString());
}

void MainResourcesCtrl::ChooseBinFor(QList<Focusable*> records, int followUp)
{
    PANELVIEWMESSAGE choose;
    choose.m_nCommand = CMD_DLG_CHOOSE_BIN;
    choose.m_nFollowUpCommand = followUp;
    choose.m_pFocusables = &records;
    GlobalResourceCtrl::InterpretGUICommand(&choose, nullptr);
}

void MainResourcesCtrl::OnRemoveFromDownloadListCommand(PANELVIEWMESSAGE* message)
{
    Focusable* episode = message->m_pFocusable;
    if (!IsEpisode(episode))
        return;
    if (const GlobalResourceCtrl::ControllerHold held(RCID_ACTIVITIES);
        auto* activities = dynamic_cast<ActivityCtrl*>(held.Get())) {
        if (Focusable* activity = activities->GetActivityItem_wAssocFocGUID(episode->GetGUID())) {
            SendCommand(RC_COMMAND_REMOVE_ACTIVITY, activity);
            activity->Release(nullptr);
        }
    }
    const UseHold hold(episode);
    episode->ReSetFocusableStatus(0, FOCUSABLE_STATUS_IN_DOWNLOADS);
    episode->SaveFocusable();
    episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}

// ---- moving, copying and inserting ----------------------------------------------------

void MainResourcesCtrl::OnIntoBinCommand(PANELVIEWMESSAGE* message, int code)
{
    if (!HasRecords(message))
        return;
    BinItem* bin = ReserveBin(message->m_nParam);
    if (!bin)
        return;
    const Reserved<BinItem> binHold(QList<BinItem*> { bin });
    const bool thenRun = code == CMD_SUBS_DOWNLOAD_INTO || code == CMD_SUBS_LIST_INTO;
    Focusable* record = IsStoreRecord(message->m_pFocusable) ? message->m_pFocusable : nullptr;
    QList<Focusable*> records
        = StoreRecordsOf(thenRun ? SelectionOrList(message) : ListOrSelection(message));
    if (!record && records.isEmpty())
        return;
    if (code == CMD_SUBS_MOVE_RECORDS_INTO) {
        PostCtrl::MoveFocusables(bin, record, &records);
        return;
    }
    QList<Focusable*> copies;
    PostCtrl::CopyFocusables(bin, record, &records, thenRun ? &copies : nullptr);
    if (copies.isEmpty())
        return;
    // The copies belong to the bin's store; held while their command runs.
    for (Focusable* copy : std::as_const(copies))
        copy->Reserve();
    const Reserved<Focusable> held(copies);
    PANELVIEWMESSAGE follow;
    follow.m_nCommand
        = code == CMD_SUBS_DOWNLOAD_INTO ? CMD_SUBS_DOWNLOAD : CMD_SUBS_ADD_TO_DOWNLOAD_LIST;
    follow.m_aSelection = copies;
    InterpretGUICommand(&follow, nullptr);
}

void MainResourcesCtrl::OnInsertIntoCommand(PANELVIEWMESSAGE* message)
{
    QList<Focusable*> selection = message->m_aSelection;
    if (message->m_pFocusable)
        selection.append(message->m_pFocusable);
    if (selection.isEmpty() && !message->m_pFocusables)
        return;
    BinItem* bin = ReserveBin(message->m_nParam);
    if (!bin)
        return;
    const Reserved<BinItem> binHold(QList<BinItem*> { bin });
    PostCtrl* store = bin->GetPostCtrl(0);
    if (!store)
        return;
    // Only records of no store: one object held by two stores would be freed by either.
    QList<Focusable*> records;
    for (Focusable* record : message->m_pFocusables ? *message->m_pFocusables : selection) {
        if (IsStoreRecord(record) && record->GetOriginedResourceControllerID() == -1
            && !records.contains(record))
            records.append(record);
    }
    if (records.isEmpty())
        return;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = POSTCHANGE_INSERT;
    insert.m_iFlags = POSTFLAG_COPY_OR_MOVE | POSTFLAG_REPLACE;
    insert.m_aFocusables = records;
    store->InsertMsg(&insert);
}

// ---- deleting -------------------------------------------------------------------------

void MainResourcesCtrl::OnDeleteRecordsCommand(PANELVIEWMESSAGE* message)
{
    {
        const Reserved<TreeItem> nodes(ReserveTreeNodes(message));
        for (TreeItem* node : nodes.Records()) {
            const Reserved<Focusable> posts(PostsOf(node));
            Delete(posts.Records(), 1);
        }
    }
    // The tree nodes among them were emptied above; the nodes themselves are no posts.
    DeleteOwnRecords(message);
}

void MainResourcesCtrl::DeleteOwnRecords(PANELVIEWMESSAGE* message)
{
    Focusable* record = message->m_pFocusable;
    if (record
        && (record->GetFocusableRelation() == RELATION_EPISODE
            || record->GetFocusableRelation() == RELATION_OUTLINE)) {
        PostCtrl::DeleteFocusables(record, nullptr, 1, 0);
        return;
    }
    Delete(StoreRecordsOf(SelectionOrList(message)), 1);
}

void MainResourcesCtrl::OnDeleteReadCommand(PANELVIEWMESSAGE* message)
{
    Reserved<TreeItem> nodes;
    if (message->m_pFocusable || !message->m_aSelection.isEmpty()) {
        for (TreeItem* node : ReserveTreeNodes(message))
            nodes.Append(node);
    } else {
        if (!Confirm(QStringLiteral(
                "Are you sure you want to delete all read and played items inside Lumvio?")))
            return;
        for (ChannelItem* channel : GetChannelList(1))
            nodes.Append(channel);
        // Not the Trash Bin: what this deletes goes there, and stays to be restored.
        for (BinItem* bin : GetBinList(1)) {
            if (bin->GetFocusableID() == BIN_TRASH)
                bin->Release(nullptr);
            else
                nodes.Append(bin);
        }
    }
    for (TreeItem* node : nodes.Records()) {
        const Reserved<Focusable> posts(PostsOf(node));
        Delete(WithStatus(posts.Records(), FOCUSABLE_STATUS_READ), 1);
    }
}

void MainResourcesCtrl::OnCleanTrashCommand()
{
    if (!Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity))
        return;
    if (!Confirm(QStringLiteral("Are you sure you want to clean the trashbin?")))
        return;
    TreeItem* trash = ReserveTreeItem(BIN_TRASH);
    if (!trash)
        return;
    const Reserved<TreeItem> trashHold(QList<TreeItem*> { trash });
    const Reserved<Focusable> posts(PostsOf(trash));
    Delete(posts.Records(), 0);
}

void MainResourcesCtrl::OnDeleteDownloadedFileCommand(PANELVIEWMESSAGE* message)
{
    QList<Focusable*> episodes;
    if (IsEpisode(message->m_pFocusable)) {
        episodes.append(message->m_pFocusable);
    } else {
        for (Focusable* element : std::as_const(message->m_aSelection)) {
            if (IsEpisode(element))
                episodes.append(element);
        }
    }
    // Nothing to ask about when no episode was named.
    if (episodes.isEmpty()
        || !Confirm(
            QStringLiteral("Are you sure you want to delete the downloaded file of this episode?")))
        return;
    // The episode only forgets a file outside the download folders; that file stays.
    for (Focusable* record : std::as_const(episodes)) {
        if (auto* episode = dynamic_cast<PodcastItem*>(record))
            episode->DeletePodcastFile(0, 0);
    }
}

// ---- opening ----------------------------------------------------------------------------

void MainResourcesCtrl::OnOpenPostPageCommand(PANELVIEWMESSAGE* message)
{
    Focusable* post = message->m_pFocusable;
    if (!post || !post->IsPostFocusable())
        return;
    // Our own hold: the record stays the sender's.
    const RecordHold hold(post);
    const QString link = post->GetFieldString(POST_LINK, 0);
    // Only web and mail links: the feed chose this text.
    if (!link.isEmpty())
        SafeShell::OpenLink(link);
}

void MainResourcesCtrl::OnCheckRemoteMediaCommand(PANELVIEWMESSAGE* message)
{
    QList<Focusable*> posts;
    for (Focusable* post : std::as_const(message->m_aSelection)) {
        // Stored posts only, still without an enclosure: the checker saves what it finds.
        if (!post || post->GetOriginedResourceControllerID() == -1 || !post->IsPostFocusable()
            || !post->GetFieldString(POST_ENCLOSURE, 0).isEmpty() || posts.contains(post))
            continue;
        post->Reserve();
        posts.append(post);
    }
    if (posts.isEmpty())
        return;
    // The checker lives on the GUI thread; our holds keep the posts until it has them.
    RunOnGuiThread([posts] {
        QPointer<WebPageLinkSucker> checker = WebPageLinkSucker::GetInstance();
        if (!checker && QCoreApplication::instance()) {
            checker = new WebPageLinkSucker;
            checker->Create(QCoreApplication::instance());
        }
        for (Focusable* post : posts) {
            // A handler run by the check may delete the checker.
            if (checker)
                checker->CheckWebPage(post);
            post->Release(nullptr);
        }
    });
}
