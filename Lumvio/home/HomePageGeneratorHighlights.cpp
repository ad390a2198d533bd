// The highlights page (code 20004): the new (or unread, or all) items of the
// subscriptions, grouped by their feeds or in one list, a page at a time. Its groups are
// what the listed-items links of the page act on.

#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "framework/Focusable.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"

#include <algorithm>

namespace {

// How far back a list reaches. New takes what GetPostsInHighlights hands over; the other two start
// from every post of the channel, and Unread then drops in Wanted what lacks the unread status.
enum class Scope { New, Unread, All };
enum class Kind { Any, Audio, Video, Post };
// Which tree items a list draws from; FromSource maps tree item types onto these values.
enum class Source { Feeds, VirtualChannels, Watchdogs };

// One row per highlights list: its number, its word in links, its title and the three filters.
// FillHighlightGroups needs nothing but a row to build a list, so a new list is a new row.
struct HighlightsList {
    int m_nList;
    const char* m_pWord;
    const char* m_pTitle;
    Scope m_scope;
    Kind m_kind;
    Source m_source;
};

// Row order is also the order of the links in HighlightsListsBox. The first row doubles as the
// fallback of ListOf, so it has to stay the plain new-items list.
constexpr HighlightsList Lists[] = {
    { HIGHLIGHTS_NEW, "", "New Items", Scope::New, Kind::Any, Source::Feeds },
    { HIGHLIGHTS_NEW_AUDIOS, "newaudios", "New Audios", Scope::New, Kind::Audio, Source::Feeds },
    { HIGHLIGHTS_UNPLAYED_AUDIOS, "unplayedaudio", "Unplayed Audios", Scope::Unread, Kind::Audio,
        Source::Feeds },
    { HIGHLIGHTS_ALL_AUDIOS, "allaudios", "All Audios", Scope::All, Kind::Audio, Source::Feeds },
    { HIGHLIGHTS_NEW_VIDEOS, "newvideos", "New Videos", Scope::New, Kind::Video, Source::Feeds },
    { HIGHLIGHTS_UNSEEN_VIDEOS, "unseenvideo", "Unseen Videos", Scope::Unread, Kind::Video,
        Source::Feeds },
    { HIGHLIGHTS_ALL_VIDEOS, "allvideos", "All Videos", Scope::All, Kind::Video, Source::Feeds },
    { HIGHLIGHTS_NEW_IN_VIRTUAL_CHANNELS, "newinvchannels", "New Posts in Virtual Channels",
        Scope::New, Kind::Any, Source::VirtualChannels },
    { HIGHLIGHTS_NEW_IN_WATCHDOGS, "newinwatchdogs", "New Posts in Word Watchdogs", Scope::New,
        Kind::Any, Source::Watchdogs },
    { HIGHLIGHTS_NEW_POSTS, "newposts", "New Posts", Scope::New, Kind::Post, Source::Feeds },
    { HIGHLIGHTS_UNREAD_POSTS, "unreadposts", "Unread Posts", Scope::Unread, Kind::Post,
        Source::Feeds },
    { HIGHLIGHTS_ALL_POSTS, "allposts", "All Posts", Scope::All, Kind::Post, Source::Feeds },
};

// Looks a list up by number. An unknown number, for example from a stale request, gives the first
// row instead of failing, so callers get a usable reference in every case.
const HighlightsList& ListOf(int list)
{
    for (const HighlightsList& entry : Lists) {
        if (entry.m_nList == list)
            return entry;
    }
    return Lists[0];
}

bool FromSource(TreeItem* channel, Source source)
{
    // Tree items of other types feed no list: FillHighlightGroups then sees an empty item list and
    // gives the channel back.
    switch (channel->GetTreeItemType()) {
    case TREETYPE_CHANNEL:
    case TREETYPE_BULK_CHANNEL:
        return source == Source::Feeds;
    case TREETYPE_VIRTUAL_CHANNEL:
        return source == Source::VirtualChannels;
    case TREETYPE_WATCHDOG:
        return source == Source::Watchdogs;
    default:
        return false;
    }
}

// The kind of item as the latest lists sort them: by the episode's media.
Kind KindOf(Focusable* record)
{
    auto* episode = dynamic_cast<PodcastItem*>(record);
    // Post is the catch-all: plain records, episodes without an enclosure file path, and, further
    // down, episodes whose media is neither video nor audio.
    if (!episode || episode->GetEnclosureFilePath().isEmpty())
        return Kind::Post;
    if (episode->IsVideoEpisode())
        return Kind::Video;
    return episode->IsAudioEpisode() ? Kind::Audio : Kind::Post;
}

bool Wanted(Focusable* record, const HighlightsList& list)
{
    if (!record || record->IsFocusableDeleted())
        return false;
    // Scope::New needs no test here, because ItemsOf has already fetched such lists through
    // GetPostsInHighlights.
    if (list.m_scope == Scope::Unread && !(record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD))
        return false;
    return list.m_kind == Kind::Any || KindOf(record) == list.m_kind;
}

bool NewestFirst(Focusable* a, Focusable* b)
{
    // Strictly less, as std::stable_sort requires: two items with equal dates compare false both
    // ways and keep their order.
    return b->GetPublicationDateTime() < a->GetPublicationDateTime();
}

// The items of one channel for the list, newest first, each reserved for the builder.
QList<Focusable*> ItemsOf(ChannelItem* channel, const HighlightsList& list)
{
    QList<Focusable*> records;
    if (list.m_scope == Scope::New)
        channel->GetPostsInHighlights(&records, 0);
    else
        channel->GetAllPosts(&records);
    QList<Focusable*> items;
    for (Focusable* record : std::as_const(records)) {
        // Virtual channels and watchdogs hold links: the page lists the posts themselves.
        Focusable* item = record;
        // A link is swapped for its target. The target is reserved before the link is released, so
        // that it stays held by the builder whatever the link's release does. A link without a
        // target is released and contributes nothing.
        if (record->GetFocusableRelation() == RELATION_LINK) {
            item = static_cast<FocusableLink*>(record)->GetLinkedFocusable();
            if (item)
                item->Reserve();
            record->Release(nullptr);
        }
        // Compares pointers, so two links of one channel to the same post list it once. A rejected
        // or repeated item gives its reservation back here, since nobody would release it later.
        if (item && Wanted(item, list) && !items.contains(item))
            items.append(item);
        else if (item)
            item->Release(nullptr);
    }
    std::stable_sort(items.begin(), items.end(), NewestFirst);
    return items;
}

} // namespace

// Turns the "type" of a showhighlights link into a list number. The comparison is exact and
// case-sensitive, and an unknown word leads to HIGHLIGHTS_NEW.
int HomePageGenerator::HighlightsListOfWord(const QString& word)
{
    for (const HighlightsList& entry : Lists) {
        if (word == QLatin1String(entry.m_pWord))
            return entry.m_nList;
    }
    return HIGHLIGHTS_NEW;
}

// Fills m_aHighlightGroups in one of two shapes. Grouped, each feed with items gets a list with
// the feed at index 0 and its items after it; otherwise one list holds the items alone. Readers
// must check the same preference to know whether index 0 is a feed. The method appends, so the
// member has to be empty beforehand, or older groups would be counted and shown again.
void HomePageGenerator::FillHighlightGroups(int list)
{
    const HighlightsList& wanted = ListOf(list);
    const bool grouped = Preferences::GetCurrentPreferencesBoolValue(Setting::HighlightsInGroups);
    auto* all = grouped ? nullptr : new QList<Focusable*>;
    for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(1)) {
        QList<Focusable*> items;
        if (FromSource(channel, wanted.m_source))
            items = ItemsOf(channel, wanted);
        if (items.isEmpty() || !grouped) {
            // The channel itself is kept only as head of a group. With nothing to show, or in the
            // single list, its reservation ends here, while its items keep theirs.
            channel->Release(nullptr);
            if (all)
                all->append(items);
            continue;
        }
        // A group leads with its feed, which keeps the channel's reservation.
        auto* group = new QList<Focusable*> { channel };
        group->append(items);
        m_aHighlightGroups.append(group);
    }
    if (!all)
        return;
    // Each channel's items arrive sorted, but they were appended channel after channel, so the
    // whole list needs its own sort.
    std::stable_sort(all->begin(), all->end(), NewestFirst);
    if (all->isEmpty())
        delete all;
    else
        m_aHighlightGroups.append(all);
}

// Builds the page in a fixed order: the groups first, then the page numbers that depend on their
// total, then the blocks. m_nPageCount and m_nPageIndex set here are read again by HighlightItems
// when a link acts on the page.
void HomePageGenerator::AddHighlightsPage(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    const HighlightsList& list = ListOf(request.m_nOption6);
    const bool grouped = Preferences::GetCurrentPreferencesBoolValue(Setting::HighlightsInGroups);
    FillHighlightGroups(list.m_nList);

    PrintTemplate* side = AddBlock(page, QStringLiteral("selfsidebox"));
    side->AddTag(QStringLiteral("content"), GetHighlightsSummaryBox(0));
    side = AddBlock(page, QStringLiteral("selfsidebox"));
    AddMarkup(side, QStringLiteral("content"), HighlightsListsBox(list.m_nList));

    // Skips the feed at index 0 of a grouped list, both in the total and in the loop below.
    const int first = grouped ? 1 : 0;
    int total = 0;
    for (const QList<Focusable*>* group : std::as_const(m_aHighlightGroups))
        total += int(group->size()) - first;
    // Rounds up: 45 items at 20 a page give (45 + 19) / 20 = 3 pages. An empty list still counts
    // as one page, which the clamp below needs for a valid range; a page size of 0 puts everything
    // on one page.
    m_nPageCount = m_nPageSize > 0 ? std::max(1, (total + m_nPageSize - 1) / m_nPageSize) : 1;
    // Items marked or deleted since the link was made may leave fewer pages.
    m_nPageIndex = std::clamp(request.m_nHistoryIndex, 0, m_nPageCount - 1);

    PrintTemplate* highlights = AddBlock(page, QStringLiteral("highlights"));
    PrintTag* root = highlights->GetRootTag();
    root->SetTagAttribute(QStringLiteral("list"), QLatin1String(list.m_pWord));
    root->SetTagAttribute(QStringLiteral("title"), QLatin1String(list.m_pTitle));
    root->SetTagAttribute(
        QStringLiteral("grouped"), grouped ? QStringLiteral("yes") : QStringLiteral("no"));
    highlights->SetAttribute_wInt(QStringLiteral("totalcount"), total);
    highlights->SetAttribute_wInt(QStringLiteral("pagecount"), m_nPageCount);
    highlights->SetAttribute_wInt(QStringLiteral("pagesize"), m_nPageSize);
    highlights->SetAttribute_wInt(QStringLiteral("pageindex"), m_nPageIndex);

    // Item numbers run through all groups, as the listed-items links count them.
    int number = 0;
    for (const QList<Focusable*>* group : std::as_const(m_aHighlightGroups)) {
        PrintTemplate* block = nullptr;
        for (qsizetype i = first; i < group->size(); ++i, ++number) {
            // With 20 items a page, page index 1 shows the numbers 20 to 39. A skipped item still
            // advances the number, because the loop header does the counting.
            if (m_nPageSize != 0
                && (number < m_nPageIndex * m_nPageSize
                    || number >= (m_nPageIndex + 1) * m_nPageSize))
                continue;
            // The block is made at the first item that falls on this page, so feeds without one
            // leave no empty heading. A feed split by a page break gets its heading on both pages.
            if (!block) {
                block = AddBlock(highlights, QStringLiteral("group"));
                if (grouped) {
                    Focusable* feed = group->first();
                    block->SetAttribute_wInt(QStringLiteral("feedid"), feed->GetFocusableID());
                    AddPlain(block, QStringLiteral("feedtitle"), feed->GetFocusableTitle());
                }
            }
            Focusable* record = group->at(i);
            m_aListedItems.append(record);
            PrintTemplate* item = PostItemTemplate(record, nullptr);
            // A refused template has no owner in the tree and is deleted here.
            if (item && !block->AddPrintTemplate(item))
                delete item;
        }
    }
}

QString HomePageGenerator::HighlightsListsBox(int shown)
{
    QString html = QStringLiteral("<table cellpadding=0 cellspacing=0 class=FuncListingTable>");
    for (const HighlightsList& entry : Lists) {
        // The links built here come back through ShowHighlights, which reads "type". A row with an
        // empty word gets the link without parameters.
        const QString link = entry.m_pWord[0]
            ? QStringLiteral("showhighlights:type=") + QLatin1String(entry.m_pWord)
            : QStringLiteral("showhighlights:");
        html += QStringLiteral("<tr><td><img src='dot.gif'/></td><td class=FuncListing>");
        // The list on show is bold text instead of a link. Titles and words go into the markup
        // unescaped, which holds as long as the table has no markup characters in them.
        html += entry.m_nList == shown
            ? QStringLiteral("<b>%1</b>").arg(QLatin1String(entry.m_pTitle))
            : QStringLiteral("<a class=FocusLink href='%1'>%2</a>")
                  .arg(link, QLatin1String(entry.m_pTitle));
        html += QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>");
    return FrameSideBox(QStringLiteral("Highlights"), html);
}
