/*
 * Fills the built-in bins for downloaded and rated episodes, switches download options across the
 * tree, and answers requests for statistic counters. The two loaders differ only in the test they
 * pass to FillBuiltInBin, which walks the channels and bins, wraps each matching episode in a link
 * and hands all links to the bin's post store in one message. The bin has to exist before its
 * loader runs. The tree walks hold every item they visit and must release each one, skipped or
 * not.
 */
#include "controller/MainResourcesCtrl.h"

#include "controller/ControllerConstants.h"
#include "database/RelationIds.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "posts/WebPageLinkSucker.h"

namespace {

// A file under "0:" still lies in the folder of partial downloads.
bool IsDownloadedEpisode(Focusable* episode)
{
    // The status bit alone is not enough: an episode that carries it but whose file is stored as
    // "0:show.mp3" is left out.
    return (episode->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED)
        && !episode->GetFieldString(PODCAST_SAVEDFILE, 0)
                .startsWith(QStringView(EPISODE_PARTIAL_FILE_PREFIX));
}

bool IsRatedEpisode(Focusable* episode)
{
    return episode->GetFieldDouble(PODCAST_RATING) > 0;
}

} // namespace

void MainResourcesCtrl::LoadDownloadedEpsBin()
{
    FillBuiltInBin(BIN_DOWNLOADED_EPISODES, IsDownloadedEpisode);
}

void MainResourcesCtrl::LoadRatedEpsBin()
{
    FillBuiltInBin(BIN_RATED_EPISODES, IsRatedEpisode);
}

// Only adds: what the bin already holds is neither checked nor removed here. Without the bin or
// its store it returns before taking any hold.
void MainResourcesCtrl::FillBuiltInBin(int binID, const std::function<bool(Focusable*)>& takes)
{
    BinItem* bin = GetBin_wID(binID);
    PostCtrl* target = bin ? bin->GetPostCtrl(0) : nullptr;
    if (!target)
        return;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = POSTCHANGE_INSERT;

    QList<BinItem*> sources;
    for (ChannelItem* channel : GetChannelList(1))
        sources.append(channel);
    sources += GetBinList(1);
    for (BinItem* source : std::as_const(sources)) {
        // Folders and the target itself get a null store instead of a continue, so that the
        // release at the end of the loop still runs. Skipping the target keeps the bin from being
        // fed with its own content.
        PostCtrl* store = source->GetFocusableRelation() == RELATION_FOLDER || source == bin
            ? nullptr
            : source->GetPostCtrl(0);
        QList<Focusable*> records;
        if (store)
            store->GetFocusables_wFilter(&records, nullptr);
        for (Focusable* record : std::as_const(records)) {
            // The link is made while the record is still held; the release below follows for taken
            // and refused records alike.
            if (record->GetFocusableRelation() == RELATION_EPISODE && takes(record))
                insert.m_aFocusables.append(new FocusableLink(record, 1));
            record->Release(nullptr);
        }
        source->Release(nullptr);
    }
    if (!insert.m_aFocusables.isEmpty())
        target->InsertOrFree(&insert);
}

void MainResourcesCtrl::UpdateDownloadSettingsOfBins(int bits, int flag)
{
    QList<BinItem*> items;
    for (ChannelItem* channel : GetChannelList(1))
        items.append(channel);
    items += GetBinList(1);
    for (BinItem* item : std::as_const(items)) {
        if (item->GetFocusableRelation() != RELATION_FOLDER) {
            // A negative value counts as no options. Taken as it is, -1 has every bit set and
            // would look as if all options were on.
            const int options = std::max(item->GetFieldInt(TREEITEM_OPTIONS), 0);
            // Writes only on a change. With options 5 and bits 2, setting gives 7 and clearing
            // writes nothing; with bits 4, clearing gives 1.
            if (flag && !(options & bits))
                item->SetValueInt(TREEITEM_OPTIONS, options | bits, 1);
            else if (!flag && (options & bits))
                item->SetValueInt(TREEITEM_OPTIONS, options & ~bits, 1);
        }
        item->Release(nullptr);
    }
}

int MainResourcesCtrl::GetIntStatistic(int code)
{
    int counter = -1;
    switch (code) {
    case STATCODE_NEW_OTHER:
    case STATCODE_NEW_AUDIO:
    case STATCODE_NEW_VIDEO:
        // Relies on the codes and the counters both running other, audio, video without gaps: a
        // code one above STATCODE_NEW_OTHER reads the counter one above COUNTER_NEW_OTHER.
        counter = COUNTER_NEW_OTHER + code - STATCODE_NEW_OTHER;
        break;
    case STATCODE_UNREAD_OTHER:
    case STATCODE_UNREAD_AUDIO:
    case STATCODE_UNREAD_VIDEO:
        counter = COUNTER_UNREAD_OTHER + code - STATCODE_UNREAD_OTHER;
        break;
    case STATCODE_WEB_PAGE_CHECKS:
        return WebPageLinkSucker::GetQueueStatistic();
    case STATCODE_UNUSED_4:
    case STATCODE_UNUSED_5:
        return 0;
    default:
        // An unknown code gives -1, which no counter can return, as those are raised to 0 below.
        return -1;
    }
    int value = m_aCounters[counter].load();
    // A negative counter reads, and from now on counts, as 0.
    while (value < 0 && !m_aCounters[counter].compare_exchange_weak(value, 0)) { }
    // After a successful exchange value still holds the old number, such as -2, so it is raised
    // here too. A failed exchange reloads value, so a change made by another thread meanwhile is
    // not overwritten.
    return std::max(value, 0);
}
