// The subscription commands that switch the optional built-in bins, move the download
// folders and sweep posts out of bins.
#include "controller/CommandDialogs.h"
#include "controller/CommandSupport.h"
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "media/ITunesCtrl.h"
#include "posts/CPostSweeperDlg.h"
#include "posts/PostCtrl.h"

#include <QDir>

#include <cmath>

using namespace CommandSupport;

namespace {

// The optional built-in bins that an "on" command makes, with their captions.
struct OptionalBin {
    // OnBuiltInBinOnCommand compares this with the id it is given; an id without a row here makes
    // no bin.
    int m_nID;
    // Read through QString::fromLatin1, so a caption has to stay within Latin-1.
    const char* m_pCaption;
};
constexpr OptionalBin OptionalBins[] = {
    { BIN_TRASH, "Trash Bin" },
    { BIN_DOWNLOADED_EPISODES, "Downloaded Episodes" },
    { BIN_RATED_EPISODES, "Rated Episodes" },
};

// A date as the day it falls on, counted so that any time of a day is that day's end.
double DayOf(const OleDateTime& date)
{
    // The time of day is the fraction of the value, so 45000.25 and 45000.75 both become 45001 and
    // compare as one day. A whole number stays as it is: exact midnight, 45000.0, gives 45000 and
    // so groups with the day before it.
    return std::ceil(date.GetValue());
}

// The least rating that keeps a post, by the first rating bit set; 0 for none.
int KeptRating(int criteria)
{
    // Ordered from 5 down to 1, because the loop below stops at the first match: with the bits for
    // 5 and 2 both set the answer is 5 and the second bit has no effect.
    static constexpr struct {
        int m_nBit;
        int m_nRating;
    } Rules[] = { { CPostSweeperDlg::SWEEP_KEEP_RATED_5, 5 },
        { CPostSweeperDlg::SWEEP_KEEP_RATED_4, 4 }, { CPostSweeperDlg::SWEEP_KEEP_RATED_3, 3 },
        { CPostSweeperDlg::SWEEP_KEEP_RATED_2, 2 }, { CPostSweeperDlg::SWEEP_KEEP_RATED_1, 1 } };
    for (const auto& rule : Rules) {
        if (criteria & rule.m_nBit)
            return rule.m_nRating;
    }
    // SweepTakesPost reads 0 as no threshold and then ignores the rating.
    return 0;
}

// What the sweep of one bin takes: every post that no criterion keeps.
bool SweepTakesPost(Focusable* post, int criteria, const OleDateTime& cutOff)
{
    // Without a valid cut-off the date plays no part, and a post without a valid date is not kept
    // by it either. With a cut-off of 45000.5, a post of 45000.9 falls on the same day and can
    // still be taken, while one of 45001.2 is kept.
    if (cutOff.IsValid()) {
        const OleDateTime published = post->GetPublicationDateTime();
        if (published.IsValid() && DayOf(published) > DayOf(cutOff))
            return false;
    }
    // Unlike the bits below, this one looks at the status: a post that does not carry the read bit
    // stays.
    if ((criteria & CPostSweeperDlg::SWEEP_READ_ONLY)
        && !(post->GetFocusableStatus() & FOCUSABLE_STATUS_READ))
        return false;
    if ((criteria & CPostSweeperDlg::SWEEP_KEEP_ENCLOSURES)
        && !post->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty())
        return false;
    if ((criteria & CPostSweeperDlg::SWEEP_KEEP_DOWNLOADED)
        && !post->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty())
        return false;
    const int kept = KeptRating(criteria);
    // The cast drops a fraction before comparing: with a threshold of 4 a rating of 4 is kept,
    // while 3.9 becomes 3 and is taken.
    return !kept || static_cast<int>(post->GetFieldDouble(PODCAST_RATING)) < kept;
}

} // namespace

// Gives an empty list for a null node or one without a post store. The caller passes the list to
// ReleaseRecords when it is done, and must still do so after deleting some of the posts.
QList<Focusable*> MainResourcesCtrl::ReservePostsOf(TreeItem* node)
{
    QList<Focusable*> posts;
    if (PostCtrl* store = node ? node->GetPostCtrl(0) : nullptr)
        store->GetFocusables_wFilter(&posts, nullptr);
    return posts;
}

// Gives back one hold for each entry, so a list may go through here only once.
void MainResourcesCtrl::ReleaseRecords(const QList<Focusable*>& records)
{
    for (Focusable* record : records)
        record->Release(nullptr);
}

// ---- Built-in bins ----

void MainResourcesCtrl::OnBuiltInBinOnCommand(int id)
{
    // A second bin under the same id would leave the first one unreachable.
    if (TreeItem* existing = ReserveTreeItem(id)) {
        // The lookup itself took a hold, which has to be returned even though the bin is left as
        // it is.
        existing->Release(nullptr);
        return;
    }
    for (const OptionalBin& bin : OptionalBins) {
        if (bin.m_nID == id)
            MakeBuiltInBin(id, QString::fromLatin1(bin.m_pCaption));
    }
    // Filling comes after making, since FillBuiltInBin looks the bin up by id and does nothing if
    // it is not there. The trash bin has no such step.
    if (id == BIN_DOWNLOADED_EPISODES)
        LoadDownloadedEpsBin();
    else if (id == BIN_RATED_EPISODES)
        LoadRatedEpsBin();
}

// The caller passes the setting that belongs to the bin. It is cleared even when no such bin
// stands in the tree, so bin and setting end up agreeing.
void MainResourcesCtrl::OnBuiltInBinOffCommand(int id, int setting)
{
    if (TreeItem* bin = ReserveTreeItem(id)) {
        // The hold from ReserveTreeItem keeps the object valid through its own deletion; it is
        // given back only afterwards.
        DeleteFocusable(bin, 1);
        bin->Release(nullptr);
    }
    Preferences::SetCurrentPreferencesBoolValue(setting, 0);
}

// Works as a switch: the stored setting decides whether this call turns support off, after a
// question, or on, without one.
void MainResourcesCtrl::OnIPodSupportCommand()
{
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive)) {
        if (!Confirm(QStringLiteral("Are you sure that you like to disable iPod support?")))
            return;
        SendCommand(CMD_ITUNES_DISABLE, nullptr);
        Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 0);
        return;
    }
    // A stand-in that already answers for the iPod counts as running.
    if (!GlobalResourceCtrl::ControllerHold(RCID_ITUNES))
        ITunesCtrl::Start();
    // EnterIPodBin returns null when the bin is already there or is refused, so the panels hear
    // only of a bin that was really added. The playlists are reloaded and the setting stored in
    // either case.
    if (BinItem* iPod = EnterIPodBin())
        TellPanels(PVNM_NODE_ADDED, PVNK_ADDED, iPod);
    SendCommand(CMD_ITUNES_RELOAD_PLAYLISTS, nullptr);
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 1);
}

// Builds the bin completely before it becomes visible in the indexes, and returns null if it could
// not be entered.
BinItem* MainResourcesCtrl::EnterIPodBin()
{
    // "My iPod" lives in memory only.
    auto* iPod = new BinItem(this, RELATION_TREEITEM);
    iPod->SetGUID(GetAvailableGUID());
    iPod->SetParentFocusableID(-1);
    iPod->SetTreeItemCaption(QStringLiteral("My iPod"));
    iPod->SetFocusableID(BIN_MY_IPOD);
    iPod->SetFullyLoaded(1);
    iPod->SetSavable(0);
    // One lock spans the test and both inserts. If it were taken for each step alone, two threads
    // could both find the id free and enter two bins under it.
    RecursiveLockGuard guard(m_csTreeLock);
    if (m_mIDIndex.contains(BIN_MY_IPOD) || !RegisterFocusable(iPod, 0, 0)) {
        // Neither index has seen the object at this point, so it is deleted directly instead of
        // through DeleteFocusable.
        delete iPod;
        return nullptr;
    }
    m_mIDIndex.insert(BIN_MY_IPOD, iPod);
    m_mParentIndex.insert(iPod, -1);
    return iPod;
}

// ---- Download folders ----

void MainResourcesCtrl::OnMoveBaseFolderCommand(PANELVIEWMESSAGE* message)
{
    const QString folder = message->m_sFirstText;
    // Read before the setting is overwritten, because the old folder is needed for the clean-up
    // after the move.
    const QString base = Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase);
    if (folder.isEmpty() || folder == base)
        return;
    GetCommandDialogs()->RunMoveDialog(*message);
    if (!base.isEmpty()) {
        // Only empty folders go: whatever the move left behind stays where it is.
        QDir().rmdir(base + u'/' + QLatin1String(DOWNLOAD_INCOMPLETE_FOLDER));
        // The folder of partial downloads has to go first: rmdir refuses a directory that still
        // has an entry, so the base could not be removed while its subfolder exists.
        QDir().rmdir(base);
    }
    Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, folder);
    // Sent after the setting is stored, so that a receiver reading the setting finds the new
    // folder.
    SendCommand(CMD_COM_UPDATE_TEMP_FOLDERS, nullptr);
}

void MainResourcesCtrl::OnMoveBinFolderCommand(PANELVIEWMESSAGE* message)
{
    const QString folder = message->m_sFirstText;
    TreeItem* record = AsTreeItem(message->m_pFocusable);
    if (folder.isEmpty() || !record)
        return;
    // Looked up again by id to get a hold and to make sure that the record from the message is
    // still the one in the tree, and a bin. On a mismatch the hold belongs to another item and is
    // returned below.
    TreeItem* item = ReserveTreeItem(record->GetFocusableID());
    auto* bin = item == record ? dynamic_cast<BinItem*>(item) : nullptr;
    if (!bin) {
        if (item)
            item->Release(nullptr);
        return;
    }
    GetCommandDialogs()->RunMoveDialog(*message);
    bin->SetValueStr(TREEITEM_DOWNLOADPATH, folder, 1);
    bin->SaveFocusable();
    {
        // Both maps change under one lock, so that no other holder of it sees the bin without its
        // folder but the folder still naming the bin.
        QMutexLocker guard(&m_csDownloadDirs);
        const QString previous = m_mBinDownloadDir.take(bin->GetFocusableID());
        // Two bins may have used the same folder. If bin 12 leaves "D:/A" and the index names 12
        // for it, the entry goes; if it names 15, it stays for bin 15.
        if (m_mDownloadDirIndex.value(previous, -1) == bin->GetFocusableID())
            m_mDownloadDirIndex.remove(previous);
    }
    // Comes after the old entries are gone, as the take() above would otherwise remove the new
    // one, and runs with the lock already released.
    RegisterDownloadDir(bin, 1);
    bin->Release(nullptr);
}

void MainResourcesCtrl::OnMoveIncompleteFolderCommand(PANELVIEWMESSAGE* message)
{
    const QString folder = message->m_sFirstText;
    if (folder == Preferences::GetCurrentPreferencesStringValue(Setting::IncompleteDownloadPath))
        return;
    GetCommandDialogs()->RunMoveDialog(*message);
    Preferences::SetCurrentPreferencesStringValue(Setting::IncompleteDownloadPath, folder);
    SendCommand(CMD_COM_UPDATE_TEMP_FOLDERS, nullptr);
}

// ---- Sweeping ----

QList<TreeItem*> MainResourcesCtrl::ReserveCommandNodes(PANELVIEWMESSAGE* message)
{
    // The focused item comes first, then the selection. An item that is in both is listed twice
    // here and reduced to one by ReserveTreeItems.
    QList<TreeItem*> records;
    if (TreeItem* record = AsTreeItem(message->m_pFocusable))
        records.append(record);
    for (Focusable* element : std::as_const(message->m_aSelection)) {
        if (TreeItem* record = AsTreeItem(element))
            records.append(record);
    }
    return ReserveTreeItems(records);
}

// Each returned item carries exactly one hold, which the caller must release. Holds taken for a
// repeated item, or for another item now found under the id, are returned here: from A, B, A comes
// A, B, and the third lookup is released at once.
QList<TreeItem*> MainResourcesCtrl::ReserveTreeItems(const QList<TreeItem*>& records)
{
    QList<TreeItem*> nodes;
    for (TreeItem* record : records) {
        // Only what still stands in the tree: the controller thread may have deleted it.
        TreeItem* item = ReserveTreeItem(record->GetFocusableID());
        if (item == record && !nodes.contains(item))
            nodes.append(item);
        else if (item)
            item->Release(nullptr);
    }
    return nodes;
}

// Takes over the holds of the items: they last while RunSweeper runs and are released here, so a
// caller must not release them again. An empty list opens no dialog.
void MainResourcesCtrl::OpenSweeper(const QList<TreeItem*>& items, const QString& caption)
{
    if (!items.isEmpty())
        GetCommandDialogs()->RunSweeper(items, caption);
    for (TreeItem* item : items)
        item->Release(nullptr);
}

void MainResourcesCtrl::OnRunSweeperCommand(PANELVIEWMESSAGE* message)
{
    if (TreeItem* record = AsTreeItem(message->m_pFocusable)) {
        OpenSweeper(ReserveTreeItems({ record }),
            QStringLiteral("Sweep items inside \"%1\"").arg(record->GetFocusableTitle()));
        return;
    }
    // The selection wins over m_pFocusables, and only when both are empty does the command cover
    // the whole tree.
    const QList<Focusable*>* chosen = !message->m_aSelection.isEmpty() ? &message->m_aSelection
        : message->m_pFocusables && !message->m_pFocusables->isEmpty() ? message->m_pFocusables
                                                                       : nullptr;
    if (chosen) {
        QList<TreeItem*> records;
        for (Focusable* element : *chosen) {
            if (TreeItem* record = AsTreeItem(element))
                records.append(record);
        }
        // A choice without a single tree item ends here with an empty list and no dialog; it does
        // not fall through to sweeping everything.
        OpenSweeper(ReserveTreeItems(records), QStringLiteral("Sweep items inside selected space"));
        return;
    }
    QList<TreeItem*> items;
    for (ChannelItem* channel : GetChannelList(1))
        items.append(channel);
    for (BinItem* bin : GetBinList(1)) {
        // Built-in bins are left out of the general sweep. Their hold has to be returned here,
        // since OpenSweeper releases only what it is given.
        if (IsBuildInBin(bin->GetFocusableID()))
            bin->Release(nullptr);
        else
            items.append(bin);
    }
    OpenSweeper(items, QStringLiteral("Sweep unnecessary items inside Lumvio"));
}

void MainResourcesCtrl::OnRunSweeperUnderCommand(PANELVIEWMESSAGE* message)
{
    TreeItem* record = AsTreeItem(message->m_pFocusable);
    if (!record)
        return;
    // The item itself is always part of the sweep; only a bin brings in more.
    QList<TreeItem*> records { record };
    if (record->GetTreeItemType() == TREETYPE_BIN)
        GetAllBinsUnder(dynamic_cast<BinItem*>(record), &records, 1);
    OpenSweeper(ReserveTreeItems(records),
        QStringLiteral("Sweep items under \"%1\"").arg(record->GetFocusableTitle()));
}

void MainResourcesCtrl::OnSweepBinCommand(PANELVIEWMESSAGE* message)
{
    TreeItem* record = AsTreeItem(message->m_pFocusable);
    if (!record)
        return;
    // Holds one node, or none if the record has left the tree, in which case the loop does
    // nothing.
    const QList<TreeItem*> nodes = ReserveTreeItems({ record });
    for (TreeItem* node : nodes) {
        const QList<Focusable*> posts = ReservePostsOf(node);
        // Collected first and deleted in one call. This list takes no holds of its own; those in
        // posts keep its entries valid until ReleaseRecords.
        QList<Focusable*> swept;
        for (Focusable* post : posts) {
            if (SweepTakesPost(post, message->m_nParam, message->m_dtFirst))
                swept.append(post);
        }
        if (!swept.isEmpty())
            PostCtrl::DeleteFocusables(nullptr, &swept, 1, 0);
        ReleaseRecords(posts);
        node->Release(nullptr);
    }
}

void MainResourcesCtrl::OnKeepNewestCommand(PANELVIEWMESSAGE* message)
{
    QList<TreeItem*> nodes = ReserveCommandNodes(message);
    // A separate list, because appending to nodes while the loop walks it could invalidate the
    // iteration.
    QList<TreeItem*> below;
    for (TreeItem* node : std::as_const(nodes)) {
        if (node->GetTreeItemType() == TREETYPE_BIN)
            GetAllBinsUnder(dynamic_cast<BinItem*>(node), &below, 1);
    }
    for (TreeItem* item : ReserveTreeItems(below)) {
        // Already listed with its own hold, so the second one is returned. With F and C chosen and
        // B and C found below, the result is F, C, B, each held once.
        if (nodes.contains(item))
            item->Release(nullptr);
        else
            nodes.append(item);
    }
    for (TreeItem* node : std::as_const(nodes)) {
        // Every node is handled on its own, so each one with posts keeps one of them.
        const QList<Focusable*> posts = ReservePostsOf(node);
        Focusable* newest = nullptr;
        for (Focusable* post : posts) {
            const OleDateTime date = post->GetPublicationDateTime();
            if (!newest || DayOf(date) > DayOf(newest->GetPublicationDateTime())
                || date.GetValue() == newest->GetPublicationDateTime().GetValue())
                newest = post;
        }
        QList<Focusable*> older = posts;
        // Leaves nothing to delete for a node with one post or none; for none, newest is still
        // null and the list is empty anyway.
        older.removeAll(newest);
        if (!older.isEmpty())
            PostCtrl::DeleteFocusables(nullptr, &older, 1, 0);
        ReleaseRecords(posts);
        node->Release(nullptr);
    }
    DeleteOwnRecords(message);
}
