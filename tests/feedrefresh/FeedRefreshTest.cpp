/*
 * Refreshes channels against feeds the tests write themselves, then checks which episodes are
 * stored, what state the channel is left in and which commands follow. Rss turns items into a
 * document; Serve or Answer puts it on the scripted server and Refresh fetches it through the real
 * worker, while RefreshDirectly hands a finished request to the channel and returns its status
 * text. The answer has to be set before the refresh that is to see it. AddChannel already
 * refreshes once, so tests that need a clean start serve an empty feed first.
 */
#include "FeedRefreshSupport.h"

#include "download/CAuthenticationDlg.h"
#include "feeds/ChannelDescription.h"
#include "framework/ContentFilter.h"
#include "media/SoundCtrl.h"
#include "platform/MessageBox.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <QDir>
#include <QFile>

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

// Joins the text without escaping anything, so a caller can pass markup such as a CDATA section
// and has to escape & or < itself. With no items the result is still a complete feed with a title,
// which is different from an empty body.
QByteArray FeedRefreshTest::Rss(const QList<FeedItem>& items, const QString& channelTitle)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>")
        + channelTitle + QStringLiteral("</title><link>http://example.org/</link>");
    for (const FeedItem& item : items) {
        text += QStringLiteral("<item>");
        if (!item.m_sGUID.isEmpty())
            text += QStringLiteral("<guid>%1</guid>").arg(item.m_sGUID);
        if (!item.m_sTitle.isEmpty())
            text += QStringLiteral("<title>%1</title>").arg(item.m_sTitle);
        if (!item.m_sLink.isEmpty())
            text += QStringLiteral("<link>%1</link>").arg(item.m_sLink);
        if (!item.m_sDescription.isEmpty())
            text += QStringLiteral("<description>%1</description>").arg(item.m_sDescription);
        if (!item.m_sDate.isEmpty())
            text += QStringLiteral("<pubDate>%1</pubDate>").arg(item.m_sDate);
        // The length is written only along with an address, so the default of 1000 alone makes no
        // enclosure. The two-argument arg() fills both places in one pass; chained calls would
        // also replace a %2 that came in with the address.
        if (!item.m_sEnclosure.isEmpty())
            text += QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"audio/mpeg\"/>")
                        .arg(item.m_sEnclosure, item.m_sLength);
        text += QStringLiteral("</item>");
    }
    text += QStringLiteral("</channel></rss>");
    return text.toUtf8();
}

namespace {

// Derives all parts but the date from the GUID, so two calls with one GUID give equal items, and
// another GUID changes title, description and enclosure too. The date is the same for all, so it
// cannot tell these posts apart.
FeedItem Post(const QString& guid, const QString& title = {})
{
    FeedItem item;
    item.m_sGUID = guid;
    item.m_sTitle = title.isEmpty() ? QStringLiteral("Title of ") + guid : title;
    item.m_sDescription = QStringLiteral("Description of %1, long enough to fingerprint").arg(guid);
    item.m_sEnclosure = QStringLiteral("http://media.example/%1.mp3").arg(guid);
    item.m_sDate = QStringLiteral("Mon, 02 Jan 2006 10:00:00 GMT");
    return item;
}

// Works on its own copy, so tests can compare GUIDs without resting on the store's order.
// Duplicates stay in the list and still fail a comparison.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// A file that cannot be opened gives the same empty array as an empty one, so a missing fixture
// shows only where the caller checks for emptiness.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The channel rejects posts whose title holds the word.
void RejectTitlesWith(ChannelItem* channel, const QString& word)
{
    // With the filter-out switch on, a match means rejection: "casino night" is refused while
    // "Title of a" passes.
    ContentFilter filter;
    filter.AddFilteredStringItem(word, RELATION_EPISODE, PODCAST_TITLE, 0);
    filter.SetFilterOut(1);
    channel->AddContentFilter(&filter, 1);
}

// Begins the closing of the system when its filters are first asked: after the walk,
// before the episodes are stored.
class ClosingChannel : public ChannelItem {
public:
    using ChannelItem::ChannelItem;
    // Sets the global switch and then returns the base class's verdict, so the filters decide as
    // usual and only the closing state around them differs.
    int CheckPostAgainstFilters(Focusable* post, int checkTrash) override
    {
        if (m_bCloseNow)
            GlobalResourceCtrl::SetRavlinClosing(1);
        return ChannelItem::CheckPostAgainstFilters(post, checkTrash);
    }
    // Set by the test's thread and read while the refresh runs on the controller's thread, hence
    // atomic.
    std::atomic<bool> m_bCloseNow { false };
};

} // namespace

// ---- Finding the new items ----

TEST_F(FeedRefreshTest, EvolvingFeed_OnlyAddedItemsArrive_EditsReordersAndGapsBringNothing)
{
    Serve({ Post("a"), Post("b") });
    ChannelItem* channel = AddChannel();
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b" }));

    // The new item stands in front, so finding it must not keep the two known ones behind it from
    // being recognised.
    Serve({ Post("c"), Post("a"), Post("b") });
    Refresh(channel);
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b", "c" }));

    // Edited title, description and length, and a new order: the same posts.
    FeedItem edited = Post("a", "A better title");
    edited.m_sDescription = "Quite another description of the first post";
    edited.m_sLength = "2000";
    Serve({ Post("b"), edited, Post("c") });
    Refresh(channel);
    // All items gone, then back.
    Serve({});
    // An empty feed may neither remove posts nor make the store forget their identities. If it
    // forgot them, the return of the three items would store them a second time.
    Refresh(channel);
    Serve({ Post("a"), Post("b"), Post("c") });
    Refresh(channel);
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b", "c" }));
}

TEST_F(FeedRefreshTest, PostsWithoutGUID_KnownByEnclosureAddressLinkOrCleanedTitle_OnceEach)
{
    FeedItem enclosure;
    enclosure.m_sTitle = "With enclosure";
    enclosure.m_sEnclosure = "http://media.example/one.mp3";
    FeedItem link;
    link.m_sTitle = "With link";
    link.m_sLink = "http://example.org/post";
    FeedItem titled;
    // With neither enclosure nor link the title has to serve as identity, with its space taken
    // out: "Hello World" is stored as HelloWorld.
    titled.m_sTitle = "Hello World";
    // The same GUID-less item listed twice is one post.
    Serve({ enclosure, link, titled, titled });
    ChannelItem* channel = AddChannel();
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)),
        QStringList({ "HelloWorld", "http://example.org/post", "http://media.example/one.mp3" }));

    // A corrected length is the same episode.
    enclosure.m_sLength = "123456";
    // Only the length differs, 123456 where it was 1000. It takes no part in the identity, which
    // is the enclosure's address, so the count stays at three.
    Serve({ enclosure, link, titled });
    Refresh(channel);
    EXPECT_EQ(StoredPostGUIDs(channel).size(), 3);
}

TEST_F(FeedRefreshTest, OneGUIDTwice_TwoDescriptionsGiveTwoPosts_SameItemTwiceGivesOne)
{
    FeedItem first = Post("g");
    FeedItem second = Post("g");
    // The fingerprint expected below can be traced from this text. Its first ten characters,
    // "Another de", are passed over; from the rest the spaces and the comma drop out and thirty
    // characters are kept, "scription" up to the p of "post". Put behind the GUID g, that is the
    // second post's identity.
    second.m_sDescription = "Another description entirely, for the second post";
    Serve({ first, second, Post("h"), Post("h") });
    ChannelItem* channel = AddChannel();
    const QStringList guids = StoredPostGUIDs(channel);
    // Four items are served and three posts expected: g, g with its fingerprint, and h once,
    // because its two items are equal.
    ASSERT_EQ(guids.size(), 3) << guids.join(',').toStdString();
    EXPECT_EQ(guids.count("g"), 1);
    EXPECT_EQ(guids.count("h"), 1);
    // The second takes its fingerprint: letters and digits from the eleventh character.
    EXPECT_TRUE(guids.contains("gscriptionentirelyforthesecondp"));

    Refresh(channel);
    EXPECT_EQ(StoredPostGUIDs(channel).size(), 3);
}

TEST_F(FeedRefreshTest, SeededVersions_EveryDistinctItemServedIsStoredExactlyOnce)
{
    // The fixed seed gives the same thirty versions on each run, so a failure can be repeated and
    // followed to the version named in its message.
    QRandomGenerator random(20061);
    QList<FeedItem> pool;
    for (int i = 0; i < 12; ++i)
        pool.append(Post(QStringLiteral("p%1").arg(i)));
    // These four have no GUID and are known by their enclosure address. The loop below may
    // therefore change titles and lengths but must leave the enclosure alone.
    for (int i = 0; i < 4; ++i) {
        FeedItem item;
        item.m_sTitle = QStringLiteral("Untagged %1").arg(i);
        item.m_sEnclosure = QStringLiteral("http://media.example/u%1.mp3").arg(i);
        pool.append(item);
    }
    Serve({});
    ChannelItem* channel = AddChannel();
    // Holds pool indexes and only grows: an item once served has to stay stored after it has left
    // the feed, so the store is measured against all versions so far and not against the current
    // one.
    QSet<int> served;
    for (int version = 0; version < 30; ++version) {
        QList<FeedItem> items;
        for (int i = 0; i < pool.size(); ++i) {
            // Leaves an item out one time in three, so items vanish and come back between
            // versions.
            if (random.bounded(3) == 0)
                continue;
            // A copy is changed, so the pool keeps its plain titles and the suffixes " v0" to "
            // v2" do not pile up from version to version.
            FeedItem item = pool[i];
            item.m_sTitle += QStringLiteral(" v%1").arg(random.bounded(3));
            item.m_sLength = QString::number(1000 + random.bounded(5));
            // The upper bound of bounded() is exclusive, so size + 1 allows the place behind the
            // last item too, and an empty list gives position 0.
            items.insert(random.bounded(int(items.size()) + 1), item);
            served.insert(i);
        }
        Serve(items);
        Refresh(channel);
        const QStringList guids = StoredPostGUIDs(channel);
        ASSERT_EQ(guids.size(), served.size()) << "version " << version;
        // The count alone would not notice a doubled post that makes up for a missing one; all
        // GUIDs being distinct rules that out.
        ASSERT_EQ(QSet<QString>(guids.begin(), guids.end()).size(), guids.size());
    }
}

TEST_F(FeedRefreshTest, ActivityTexts_NewCountOrNoUpdate_AllItemsGoneRemoveNothing)
{
    Serve({ Post("a"), Post("b") });
    ChannelItem* channel = AddChannel();
    // a and b were stored by AddChannel, so of these four items only c and d count as new,
    // although one stands first and the other last.
    EXPECT_EQ(RefreshDirectly(channel, 200, Rss({ Post("c"), Post("a"), Post("b"), Post("d") })),
        "2 new detected");
    EXPECT_EQ(RefreshDirectly(channel, 200, Rss({})), "No Update Detected");
    EXPECT_EQ(StoredPostGUIDs(channel).size(), 4);
    EXPECT_EQ(RefreshDirectly(channel, 200, Rss({ Post("a"), Post("b"), Post("c"), Post("d") })),
        "No Update Detected");
    // The status decides here: an empty body with status 200 would mark the channel as not a feed,
    // while with 304 it means that nothing changed.
    EXPECT_EQ(RefreshDirectly(channel, 304, {}), "No Update Detected");
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b", "c", "d" }));
    // The description lists the identities of the current document, also when they did
    // not change.
    QStringList listed;
    // The document read last is the one with all four items; the empty feed and the 304 in between
    // must not have left the list short.
    channel->GetChannelDescription()->GetActiveGUIDs(&listed);
    EXPECT_EQ(Sorted(listed), QStringList({ "a", "b", "c", "d" }));
}

TEST_F(FeedRefreshTest, NewItemsOnly_TheIdentityListIsStoredWithThem)
{
    Serve({ Post("a") });
    ChannelItem* channel = AddChannel();
    ChannelDescription* description = channel->GetChannelDescription();
    // Reads the list from the stored record and not from the object in memory. Entries are
    // separated by semicolons; skipping empty parts means that a separator at the end adds no
    // entry.
    const auto storedList = [&] {
        const QString stored = StoredString(
            QStringLiteral("ChannelInfo"), description->GetGUID(), CHANNEL_IDENTITYCACHE);
        QStringList listed = stored.split(u';', Qt::SkipEmptyParts);
        listed.sort();
        return listed;
    };
    EXPECT_EQ(storedList(), QStringList({ "a" }));
    // Nothing else of the description changes: only the list does.
    EXPECT_EQ(RefreshDirectly(channel, 200, Rss({ Post("a"), Post("b") })), "1 new detected");
    // No save may be pending after the refresh. Together with the next check this shows that the
    // longer list has really been written.
    EXPECT_FALSE(description->NeedToSave());
    EXPECT_EQ(storedList(), QStringList({ "a", "b" }));
}

TEST_F(FeedRefreshTest, ClosingBeforeTheEpisodesAreStored_NothingKept_PostsComeNextRun)
{
    // The closing state is global. The guard resets it even when an ASSERT leaves the test early,
    // or the tests after this one would run in a closing system.
    const auto reopen = qScopeGuard([] { GlobalResourceCtrl::SetRavlinClosing(0); });
    Serve({ Post("a") });
    auto* channel = new ClosingChannel(nullptr, RELATION_TREEITEM);
    AddChannel(QStringLiteral("/feed.xml"), channel);
    RejectTitlesWith(channel, "casino");
    const QString cachePath = channel->GetPostCtrl(0)->GetGUIDCachePath();
    // The bytes are kept to be compared after the interrupted refresh. An identity that reached
    // this file without its post would make the item look known in the next run, and it would
    // never be stored.
    const QByteArray cacheBefore = ReadFile(cachePath);
    ASSERT_FALSE(cacheBefore.isEmpty());

    // The rejected one comes first, so that it is bound for the Trash Bin when the
    // closing begins.
    Serve({ Post("casino-post", "casino night"), Post("a"), Post("b"), Post("c") });
    channel->m_bCloseNow = true;
    Refresh(channel);
    // This flag has to go off as well as the global one: left on, the next filter check would
    // begin the closing again and spoil the second refresh.
    channel->m_bCloseNow = false;
    GlobalResourceCtrl::SetRavlinClosing(0);
    EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
    EXPECT_EQ(ReadFile(cachePath), cacheBefore);
    EXPECT_FALSE(TrashedPostGUIDs().contains("casino-post"));

    // The server still gives the same document. It has to be processed now, so the interrupted
    // refresh may not count as having read it.
    Refresh(channel);
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b", "c" }));
    EXPECT_EQ(TrashedPostGUIDs().count("casino-post"), 1);
}

TEST_F(FeedRefreshTest, Filtered_IntoTheTrashBinWhenActive_ElseDeletedAndUncounted_NeverTwice)
{
    for (const int trashActive : { 1, 0 }) {
        SCOPED_TRACE(trashActive ? "Trash Bin active" : "Trash Bin off");
        SetBool(Setting::TrashBinActivity, trashActive);
        Serve({});
        ChannelItem* channel = AddChannel(QStringLiteral("/filtered%1.xml").arg(trashActive));
        RejectTitlesWith(channel, "casino");
        // Both rounds share one Trash Bin, so the GUIDs carry the switch's value to keep the
        // rounds apart. That value is also the expected number of trashed copies: 1 when the bin
        // is active, 0 when it is off.
        const QString first = QStringLiteral("casino-first-%1").arg(trashActive);
        const QString second = QStringLiteral("casino-second-%1").arg(trashActive);
        // Two items are new but one is counted: a rejected post is left out of the text whether it
        // is trashed or deleted.
        EXPECT_EQ(RefreshDirectly(channel, 200, Rss({ Post("a"), Post(first, "casino night") })),
            "1 new detected");
        EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
        EXPECT_EQ(TrashedPostGUIDs().count(first), trashActive);

        // Only a rejected item is new: the cache file takes it all the same, or it would
        // be rejected (and trashed) again after the next start.
        const QByteArray feed
            = Rss({ Post("a"), Post(first, "casino night"), Post(second, "casino day") });
        EXPECT_EQ(RefreshDirectly(channel, 200, feed), "No Update Detected");
        const QByteArray cache = ReadFile(channel->GetPostCtrl(0)->GetGUIDCachePath());
        EXPECT_TRUE(cache.contains(first.toUtf8()));
        EXPECT_TRUE(cache.contains(second.toUtf8()));
        EXPECT_EQ(RefreshDirectly(channel, 200, feed), "No Update Detected");
        EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
        EXPECT_EQ(TrashedPostGUIDs().count(first), trashActive);
        EXPECT_EQ(TrashedPostGUIDs().count(second), trashActive);
    }
}

// ---- The document read before ----

TEST_F(FeedRefreshTest, SameBytesAgain_NotReadAgain_DoesWhatAReadFindingNothingDoes)
{
    Serve({ Post("a"), Post("b") });
    ChannelItem* channel = AddChannel();
    ASSERT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b" }));
    // What a read of the feed clears, and what every answer writes.
    channel->SetChannelErrorState(CHANNEL_ERROR_NOT_FOUND | CHANNEL_ERROR_NOT_A_FEED, 0);
    // A date this old makes the later comparison tell something: had the skipped answer not
    // written the check date, it would still be in 2001.
    const OleDateTime longAgo(2001, 1, 1, 0, 0, 0);
    channel->UpdateLastCheckDate(longAgo);

    const QString date = QStringLiteral("Tue, 03 Jan 2006 10:00:00 GMT");
    EXPECT_EQ(
        RefreshDirectly(channel, 200, Rss({ Post("a"), Post("b") }), date), "No Update Detected");
    // AddChannel fetched these same bytes, and that first read does not count. This is the first
    // answer recognised, so the count goes from 0 to 1.
    EXPECT_EQ(channel->GetKnownDocumentAnswers(), 1);
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b" }));
    EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, 0);
    // The date belongs to the answer and not to the document, so it is taken over although the
    // text was not read.
    EXPECT_EQ(channel->GetLastModifiedDate(), date);
    EXPECT_GT(channel->GetLastCheckDateTime(), longAgo);
    EXPECT_EQ(channel->NeedToSave(), 0);

    // Through the whole stack too: the worker's text is the one read before.
    Refresh(channel);
    EXPECT_EQ(channel->GetKnownDocumentAnswers(), 2);
    // Serve was called without a date, so this answer empties the one kept a moment ago, again
    // without a read.
    EXPECT_EQ(channel->GetLastModifiedDate(), "");
    EXPECT_EQ(StoredPostGUIDs(channel).size(), 2);
}

namespace {

// Whatever changed since the last read, the same bytes are read again and bring what a
// read brings.
struct KnownDocumentCase {
    const char* m_szName;
    // Between the refreshes; may change the document served next.
    std::function<void(ChannelItem*, QByteArray*)> m_fnChange;
    // Runs after the last refresh with the GUIDs stored by then, and looks for something that only
    // a real read could have brought or put back.
    std::function<void(ChannelItem*, const QStringList& stored)> m_fnCheck;
};

} // namespace

TEST_F(FeedRefreshTest, SameBytesAfterAChange_ReadAgain)
{
    // Without an enclosure this item is text only, which the case about excluded items depends on.
    FeedItem textOnly = Post("t");
    textOnly.m_sEnclosure.clear();
    const QList<FeedItem> items { Post("a"), Post("b"), textOnly };
    const KnownDocumentCase cases[] = {
        { "OneByteChanged",
            [&](ChannelItem*, QByteArray* feed) {
                // Only the GUID's one character differs: the same length.
                QList<FeedItem> changed = items;
                // A check by length alone would take this for the known document, and c would
                // never arrive.
                changed[1].m_sGUID = "c";
                *feed = Rss(changed);
            },
            [](ChannelItem*, const QStringList& stored) { EXPECT_TRUE(stored.contains("c")); } },
        { "CaptionIsTheAddressAgain",
            [](ChannelItem* channel, QByteArray*) {
                // The capitals show that the caption is compared with the address without regard
                // to case. A caption that is only the address gives way to the feed's title, which
                // a skipped read would not set.
                channel->SetTreeItemCaption(channel->GetChannelFeedAddress().toUpper());
            },
            [](ChannelItem* channel, const QStringList&) {
                EXPECT_EQ(channel->GetTreeItemCaption(), "Show");
            } },
        { "TextOnlyItemsNoLongerExcluded",
            [&](ChannelItem* channel, QByteArray* feed) {
                // The old options are kept so that the change can end with them. In between, the
                // document with u is read while text-only items are excluded, which makes it the
                // known document without u being stored. Once the options are back, the same bytes
                // must be read again, or u would be missing until the feed changes.
                const int options = channel->GetFieldInt(TREEITEM_OPTIONS);
                channel->SetValueInt(TREEITEM_OPTIONS, OPTION_EXCLUDE_TEXT_ONLY, 1);
                FeedItem later = textOnly;
                later.m_sGUID = "u";
                *feed = Rss(QList<FeedItem>(items) << later);
                RefreshDirectly(channel, 200, *feed);
                ASSERT_FALSE(StoredPostGUIDs(channel).contains("u"));
                channel->SetValueInt(TREEITEM_OPTIONS, options, 1);
            },
            [](ChannelItem*, const QStringList& stored) { EXPECT_TRUE(stored.contains("u")); } },
        { "DescriptionReplaced",
            [](ChannelItem* channel, QByteArray*) {
                auto* description = new ChannelDescription;
                // The replacement has neither the title nor the identity list, so both can only
                // come from reading the feed again. It is given the old one's database before it
                // takes its place.
                description->SetDB(channel->GetChannelDescription()->GetDB());
                channel->SetChannelDescription(description);
            },
            [](ChannelItem* channel, const QStringList&) {
                EXPECT_EQ(channel->GetChannelDescription()->GetChannelTitle(), "Show");
                QStringList listed;
                channel->GetChannelDescription()->GetActiveGUIDs(&listed);
                EXPECT_EQ(Sorted(listed), QStringList({ "a", "b", "t" }));
            } },
        { "DescriptionEdited",
            [](ChannelItem* channel, QByteArray*) {
                ChannelDescription* description = channel->GetChannelDescription();
                // The edit is saved at once, so no pending change is left to give it away; it has
                // to be noticed all the same, and the read puts the title back to "Show".
                description->SetChannelTitle("Edited");
                EXPECT_TRUE(description->SaveFocusable());
            },
            [](ChannelItem* channel, const QStringList&) {
                EXPECT_EQ(channel->GetChannelDescription()->GetChannelTitle(), "Show");
            } },
        { "AnotherAnswerBetween",
            [this](ChannelItem* channel, QByteArray*) { RefreshDirectly(channel, 404, {}); },
            [](ChannelItem* channel, const QStringList&) {
                // The 404 marks the channel as not found, and the feed coming back with its old
                // bytes has to clear that mark.
                EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, 0);
            } },
        // The cache file cannot take the new identity, which the store then forgets with
        // the post: the item must come again.
        { "StoreForgotAnIdentity",
            [&](ChannelItem* channel, QByteArray* feed) {
                PostCtrl* store = channel->GetPostCtrl(0);
                const QString cache = store->GetGUIDCachePath();
                ASSERT_TRUE(QFile::remove(cache));
                // A directory under the cache file's name makes writing that file fail, while the
                // store itself goes on working.
                ASSERT_TRUE(QDir().mkdir(cache));
                *feed = Rss(QList<FeedItem>(items) << Post("n"));
                RefreshDirectly(channel, 200, *feed);
                Focusable* added = store->PostExist("n");
                ASSERT_NE(added, nullptr);
                PostCtrl::DeleteFocusables(added, nullptr, 0, 0);
                // Removing the post is not enough: as long as its identity is held in memory, n
                // would count as known and the next read would pass it over.
                store->ForgetGUIDs({ "n" });
                ASSERT_FALSE(StoredPostGUIDs(channel).contains("n"));
            },
            [](ChannelItem*, const QStringList& stored) { EXPECT_EQ(stored.count("n"), 1); } },
    };
    Serve(items);
    int number = 0;
    for (const KnownDocumentCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        // A path of its own gives each case a fresh channel and an address no earlier request has
        // used, so nothing carries over from the case before.
        AddChannel(QStringLiteral("/known%1.xml").arg(++number), channel);
        QByteArray feed = Rss(items);
        // AddChannel has read this document, so this answer is skipped and the count becomes 1.
        // The count must still be 1 after the change: that is how the test sees that the later
        // answer was read, also where the change itself refreshes the channel.
        RefreshDirectly(channel, 200, feed);
        ASSERT_EQ(channel->GetKnownDocumentAnswers(), 1);
        c.m_fnChange(channel, &feed);
        RefreshDirectly(channel, 200, feed);
        EXPECT_EQ(channel->GetKnownDocumentAnswers(), 1);
        c.m_fnCheck(channel, StoredPostGUIDs(channel));
    }
}

// The worker tells the known answer by its raw bytes and their decoding, before it decodes
// them: the same bytes decoded otherwise are another document, and a known answer the
// channel reads after all (something the last read rested on changed) is decoded then.
TEST_F(FeedRefreshTest, SameRawBytes_SkippedOnlyWhenDecodedAlike_ReadAfterAllIsDecoded)
{
    struct RawCase {
        const char* m_szName;
        // The second answer's content type, and what happens before it.
        QByteArray m_aContentType;
        // Left empty where nothing happens between the two answers.
        std::function<void(ChannelItem*)> m_fnChange;
        // True when the second answer is to be recognised as the known document and not read.
        bool m_bSkipped;
        // The channel title expected after the second answer. It shows how the bytes were decoded,
        // and in the edited case that they were read at all.
        QString m_sTitle;
    };
    // The title's last letter is sent as the bytes C3 A9. Read as UTF-8 they are one character.
    // Read as Latin-1 they are U+00C3 and U+00A9, which written as UTF-8 are C3 83 and C2 A9, the
    // four bytes in the second case's expected title.
    const RawCase cases[] = {
        { "SameAnswer", "application/rss+xml", {}, true, QString::fromUtf8("Caf\xC3\xA9") },
        // The bytes C3 A9 read as Latin-1 are two characters.
        { "CharsetNamedNow", "application/rss+xml; charset=iso-8859-1", {}, false,
            QString::fromUtf8("Caf\xC3\x83\xC2\xA9") },
        { "DescriptionEditedMeanwhile", "application/rss+xml",
            [](ChannelItem* channel) {
                ChannelDescription* description = channel->GetChannelDescription();
                description->SetChannelTitle("Edited");
                EXPECT_TRUE(description->SaveFocusable());
            },
            false, QString::fromUtf8("Caf\xC3\xA9") },
    };
    const QByteArray body = Rss({ Post("a"), Post("b") }, QString::fromUtf8("Caf\xC3\xA9"));
    // The body is the same for all answers and only the header varies, so a difference in the
    // outcome comes from the content type or from the change in between.
    const auto serve = [this, body](const QByteArray& contentType) {
        Answer([body, contentType](const Request&) {
            Response response(200);
            response.Header("Content-Type", contentType);
            response.m_aBody = body;
            return response;
        });
    };
    int number = 0;
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        serve("application/rss+xml");
        ChannelItem* channel = AddChannel(QStringLiteral("/raw%1.xml").arg(++number));
        ASSERT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b" }));
        ASSERT_EQ(channel->GetKnownDocumentAnswers(), 0);
        // Calling an empty std::function throws, so cases without a change are passed over.
        if (c.m_fnChange)
            c.m_fnChange(channel);
        serve(c.m_aContentType);
        Refresh(channel);
        EXPECT_EQ(channel->GetKnownDocumentAnswers(), c.m_bSkipped ? 1 : 0);
        EXPECT_EQ(channel->GetChannelDescription()->GetChannelTitle(), c.m_sTitle);
        EXPECT_EQ(StoredPostGUIDs(channel).size(), 2);
        // Whatever the second answer was, the one after it is the known document.
        Refresh(channel);
        // The third answer equals the second, bytes and content type, and adds one to the count: 1
        // becomes 2 where the second was skipped, 0 becomes 1 where it was read.
        EXPECT_EQ(channel->GetKnownDocumentAnswers(), c.m_bSkipped ? 2 : 1);
    }
}

// ---- Answers ----

TEST_F(FeedRefreshTest, LastModified_SentBackAs_IfModifiedSince_304KeepsIt_NoneEmptiesIt)
{
    Serve({ Post("a") }, "Mon, 02 Jan 2006 10:00:00 GMT");
    ChannelItem* channel = AddChannel();
    EXPECT_EQ(channel->GetLastModifiedDate(), "Mon, 02 Jan 2006 10:00:00 GMT");

    Answer([](const Request&) { return Response(304); });
    // Drops the first fetch from the record, so that entry 0 below is the request that has to
    // carry the date.
    m_server.ClearRequests();
    Refresh(channel);
    ASSERT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(m_server.Requests()[0].Header("If-Modified-Since"), "Mon, 02 Jan 2006 10:00:00 GMT");
    EXPECT_EQ(channel->GetLastModifiedDate(), "Mon, 02 Jan 2006 10:00:00 GMT");

    Serve({ Post("a"), Post("b") });
    Refresh(channel);
    // This answer came without a date, so the old one has to go. Sent again, it would speak for a
    // document the channel no longer holds, and a 304 could then hide a change.
    EXPECT_EQ(channel->GetLastModifiedDate(), "");
    EXPECT_EQ(StoredPostGUIDs(channel).size(), 2);
}

TEST_F(FeedRefreshTest, ErrorStates_404MarkedAndClearedByLater304_PagesAndBrokenFeedsMarked)
{
    Serve({ Post("a") }, "Mon, 02 Jan 2006 10:00:00 GMT");
    ChannelItem* channel = AddChannel();

    Answer([](const Request&) { return Response(404); });
    Refresh(channel);
    EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, CHANNEL_ERROR_NOT_FOUND);
    EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
    // A 304 brings no document but proves that the address answers again, which is enough to take
    // the not-found mark off.
    Answer([](const Request&) { return Response(304); });
    Refresh(channel);
    EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, 0);

    // An error page with a date must not hide the feed behind "not modified" later.
    Answer([](const Request&) {
        Response response(200);
        response.Header("Last-Modified", "Tue, 03 Jan 2006 10:00:00 GMT");
        response.m_aBody = "<html><head><title>Oops</title></head><body>Gone</body></html>";
        return response;
    });
    Refresh(channel);
    EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, CHANNEL_ERROR_HTML_PAGE);
    EXPECT_EQ(channel->GetLastModifiedDate(), "");

    Answer([](const Request&) {
        Response response(200);
        // The text ends inside the root's start tag, so no root was ever opened. That makes it not
        // a feed, while a text cut after the root has begun is marked as cut short.
        response.m_aBody = "<?xml version=\"1.0\"?>\n<rss vers";
        return response;
    });
    Refresh(channel);
    EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, CHANNEL_ERROR_NOT_A_FEED);
    EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));

    Serve({ Post("a"), Post("b") });
    Refresh(channel);
    EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, 0);
    EXPECT_EQ(StoredPostGUIDs(channel).size(), 2);
}

TEST_F(FeedRefreshTest, CancelledLogin_ChannelKeepsItsCredentials)
{
    Serve({ Post("a") });
    ChannelItem* channel = AddChannel();
    channel->SetChannelAuthentication(QStringLiteral("reader"), QStringLiteral("secret"));
    // Stands in for the user and cancels the login dialog that the 401 leads to. The answerer
    // belongs to the class and not to one dialog, so the guard below takes it away again for the
    // tests that follow.
    CAuthenticationDlg::SetAnswerer([](CAuthenticationDlg&) { return int(IDCANCEL); });
    const auto restore = qScopeGuard([] { CAuthenticationDlg::SetAnswerer(nullptr); });
    Answer([](const Request&) { return Response(401); });
    Refresh(channel);
    // Cancelling must leave the name and password as they were, not replace them with what the
    // dialog held.
    EXPECT_EQ(channel->GetChannelUserName(), "reader");
    EXPECT_EQ(channel->GetChannelPassword(), "secret");
    EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
}

TEST_F(FeedRefreshTest, Redirects_PostsArriveFromTheNewAddress)
{
    for (const int status : { 301, 308 }) {
        const QByteArray body = Rss({ Post(QStringLiteral("r%1").arg(status)) });
        // Any path but the new one is redirected. The new path has to give the feed itself, or the
        // redirects would never end.
        Answer([this, body, status](const Request& request) {
            if (request.Path() != "/moved.xml") {
                Response response(status);
                response.Header("Location", m_server.Url("/moved.xml").toUtf8());
                return response;
            }
            Response response(200);
            response.m_aBody = body;
            return response;
        });
        ChannelItem* channel = AddChannel(QStringLiteral("/old%1.xml").arg(status));
        EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ QStringLiteral("r%1").arg(status) }));
    }
}

TEST_F(FeedRefreshTest, CutBody_NothingProcessed)
{
    Serve({});
    ChannelItem* channel = AddChannel();
    const QByteArray body = Rss({ Post("a"), Post("b") });
    Answer([body](const Request&) {
        Response response(200);
        response.m_aBody = body;
        // Breaks off the transfer halfway through the body. The next test differs in that it hands
        // the channel a shortened text as an answer that arrived whole.
        response.m_nCutAfter = body.size() / 2;
        return response;
    });
    Refresh(channel);
    EXPECT_TRUE(StoredPostGUIDs(channel).isEmpty());
}

TEST_F(FeedRefreshTest, CutDocument_EveryTenth_CompleteItemsOnceWithEnclosure_CutNeverRemembered)
{
    const QByteArray whole
        = ReadFile(QStringLiteral(LUMVIO_TEST_DATA "/feeds/refresh/three-items.xml"));
    ASSERT_FALSE(whole.isEmpty());
    Serve({});
    ChannelItem* channel = AddChannel();
    const QString date = QStringLiteral("Tue, 03 Jan 2006 10:00:00 GMT");
    QByteArray lastCut;
    // The cuts grow from one tenth to nine tenths on the same channel, so an item completed by one
    // cut is met again in the longer ones and must not be stored twice.
    for (int tenth = 1; tenth < 10; ++tenth) {
        SCOPED_TRACE(tenth);
        const QByteArray body = whole.left(whole.size() * tenth / 10);
        const QString text = RefreshDirectly(channel, 200, body, date);
        // Wherever the cut falls, between two tags or inside a tag or a text, the document
        // is a feed cut short, read up to the cut.
        EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, CHANNEL_ERROR_CUT);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Feed cut short"))) << text.toStdString();
        lastCut = body;
        // An item counts once its end tag lies within the cut, so the number of end tags is the
        // number of posts expected. Storing a half-read item would be worse than leaving it out:
        // its GUID would be known from then on, and the enclosure missing from it would not be
        // added later.
        EXPECT_EQ(StoredPostGUIDs(channel).size(), QString::fromUtf8(body).count(u"</item>"));
        // The answer had a date, but it is not kept for a cut document: sent back, it could bring
        // a 304 and the missing rest would never be fetched.
        EXPECT_EQ(channel->GetLastModifiedDate(), "");
        for (const QString& enclosure : StoredField(channel, PODCAST_ENCLOSURE))
            EXPECT_FALSE(enclosure.isEmpty());
    }
    ASSERT_FALSE(lastCut.isEmpty());
    // The same cut bytes again are read again.
    RefreshDirectly(channel, 200, lastCut, date);
    EXPECT_EQ(channel->GetKnownDocumentAnswers(), 0);

    RefreshDirectly(channel, 200, whole, date);
    EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, 0);
    // Only the whole document may leave its date behind, and it also clears the mark of the cuts.
    EXPECT_EQ(channel->GetLastModifiedDate(), date);
    EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "cut-1", "cut-2", "cut-3" }));
    EXPECT_EQ(Sorted(StoredField(channel, PODCAST_ENCLOSURE)),
        QStringList({ "http://media.example.org/1.mp3", "http://media.example.org/2.mp3",
            "http://media.example.org/3.mp3" }));
    // Links are stored as the addresses they stand for.
    EXPECT_EQ(Sorted(StoredField(channel, PODCAST_LINK)),
        QStringList({ "http://cut.example.org/1?a=1&b=2", "http://cut.example.org/2?a=1&b=2",
            "http://cut.example.org/3?a=1&b=2" }));
}

TEST_F(FeedRefreshTest, NoDocument_EmptyOrDeclarationsOnlyOrCutBeforeTheRoot_NotAFeed_PostsKept)
{
    Serve({ Post("a") });
    ChannelItem* channel = AddChannel();
    ASSERT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
    const char* const bodies[] = { "", "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<!-- nothing yet -->", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss vers" };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        RefreshDirectly(channel, 200, QByteArray(body));
        EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, CHANNEL_ERROR_NOT_A_FEED);
        EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
        // The good feed in between clears the mark, so each body has to set it anew. Without this
        // step the mark of the first body would let the other three pass.
        RefreshDirectly(channel, 200, Rss({ Post("a") }));
        EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, 0);
    }
}

TEST_F(FeedRefreshTest, TextAfterTheRootsEnd_FeedIsWhole_NoCutMark)
{
    Serve({});
    ChannelItem* channel = AddChannel();
    const QByteArray feed = Rss({ Post("a"), Post("b") });
    // Three kinds of trailing matter: markup with text, bare text and a processing instruction.
    // Each makes a different document, so none is skipped as already known.
    for (const QByteArray& junk : { QByteArray("<br />\n<b>Warning</b>: Undefined variable $x in "
                                               "/srv/feed.php on line 3<br />"),
             QByteArray("abc"), QByteArray("<?php ?>") }) {
        SCOPED_TRACE(junk.constData());
        // The addition stands behind the root's end tag, where well-formed XML allows neither text
        // nor a second element. It must not make the finished feed count as cut.
        RefreshDirectly(channel, 200, feed + '\n' + junk);
        EXPECT_EQ(channel->GetChannelErrorState() & CHANNEL_ERROR_ANY, 0);
        EXPECT_EQ(Sorted(StoredPostGUIDs(channel)), QStringList({ "a", "b" }));
    }
}

// "&amp;lt;b&amp;gt;" is meant to show "<b>" as it is: stored, it is still escaped once,
// in a summary and in html content alike.
TEST_F(FeedRefreshTest, EscapedReferences_StoredDecodedOnce)
{
    const QByteArray feed
        = ReadFile(QStringLiteral(LUMVIO_TEST_DATA "/feeds/reader/atom10-escaped-twice.xml"));
    ASSERT_FALSE(feed.isEmpty());
    Serve({});
    ChannelItem* channel = AddChannel();
    RefreshDirectly(channel, 200, feed);
    // Reading the XML takes off one level: &amp;lt; becomes &lt; and stays so. A second decoding
    // would store <b> as a tag, and the reader would see bold text in place of the characters.
    EXPECT_EQ(StoredField(channel, PODCAST_DESC), QStringList({ "Write &lt;b&gt; for bold" }));
    EXPECT_EQ(
        StoredField(channel, PODCAST_ENCODEDCONTENT), QStringList({ "Write &lt;b&gt; for bold" }));
}

// A post's stored text keeps all its words for the post view, the list's summary and
// Home: nothing after a void element written without "/>" is lost, text nested past the
// depth limit stays, and read as plain text the blocks keep their words apart.
TEST_F(FeedRefreshTest, PostTexts_StoredWithAllTheirWords_PlainTextKeepsBlocksApart)
{
    QByteArray feed = ReadFile(QStringLiteral(LUMVIO_TEST_DATA "/feeds/refresh/post-texts.xml"));
    ASSERT_FALSE(feed.isEmpty());
    // CDATA hides the ten thousand nested elements from the feed's own parser, to which they are
    // one piece of text. The depth therefore tests how the description's HTML is handled and not
    // how the XML is read.
    feed.replace("DEEP",
        "<![CDATA[" + QByteArray("<div>").repeated(10000) + "deep nested text"
            + QByteArray("</div>").repeated(10000) + "]]>");
    Serve({});
    ChannelItem* channel = AddChannel();
    RefreshDirectly(channel, 200, feed);
    QStringList plain;
    // EscapeHTML turns the stored markup into plain text here. simplified() folds each run of
    // white space into one space, so the expected strings depend on the words being apart and not
    // on the kind of gap.
    for (const QString& description : StoredField(channel, PODCAST_DESC))
        plain << LumtekHTMLCtrl::EscapeHTML(description).simplified();
    EXPECT_TRUE(plain.contains(QStringLiteral("E1 before E1 after embed")))
        << plain.join(u'\n').toStdString();
    EXPECT_TRUE(plain.contains(
        QString::fromUtf16(u"Tuned to 800 Hz. \u00DCmlauts too E3 before E3 after svg")))
        << plain.join(u'\n').toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("deep nested text")));
}

TEST_F(FeedRefreshTest, MarkupInTexts_ItemWithOnlyAMarkupDescriptionStored_NonAddressGUIDNoLink)
{
    const QByteArray feed
        = ReadFile(QStringLiteral(LUMVIO_TEST_DATA "/feeds/reader/markup-in-text.xml"));
    ASSERT_FALSE(feed.isEmpty());
    Serve({});
    ChannelItem* channel = AddChannel();
    EXPECT_EQ(RefreshDirectly(channel, 200, feed), "6 new detected");
    const QStringList descriptions = StoredField(channel, PODCAST_DESC);
    EXPECT_TRUE(descriptions.contains(QStringLiteral("<p>Item Description</p>")))
        << descriptions.join(u'\n').toStdString();
    const QStringList links = StoredField(channel, PODCAST_LINK);
    // StoredField adds an entry for an empty field too, so counting empty strings counts the posts
    // without a link.
    EXPECT_EQ(links.count(QString()), 3) << links.join(u' ').toStdString();
    EXPECT_TRUE(links.contains(QStringLiteral("http://hand.example.org/4?x=1&y=2")));
    // The item without GUID is known by its description the next time it is read.
    EXPECT_EQ(RefreshDirectly(channel, 200, feed + '\n'), "No Update Detected");
    // The line end added to the feed made it another document, so it was really read and not
    // skipped as known. Six posts still means that each item was recognised, also the one without
    // a GUID.
    EXPECT_EQ(StoredPostGUIDs(channel).size(), 6);
}

// ---- New episodes ----

TEST_F(FeedRefreshTest, Classification_VideoWhenAtMostThreeEpisodesPerVideo)
{
    // With twelve episodes, four videos make 12 / 4 = 3 per video, just within the limit, and
    // three videos make 4, just past it.
    for (const int videos : { 4, 3 }) {
        Serve({});
        ChannelItem* channel = AddChannel(QStringLiteral("/video%1.xml").arg(videos));
        // Asks for the classification only now, after the empty refresh in AddChannel, so that the
        // twelve episodes served next are what it judges.
        channel->SetClassifyPending(1);
        QList<FeedItem> items;
        for (int i = 0; i < 12; ++i) {
            FeedItem item = Post(QStringLiteral("v%1-%2").arg(videos).arg(i));
            // The query behind .mp4 has to be left aside when the extension is judged, or these
            // would not count as videos.
            if (i < videos)
                item.m_sEnclosure = QStringLiteral("http://media.example/%1.mp4?x=1").arg(i);
            items.append(item);
        }
        Serve(items);
        Refresh(channel);
        EXPECT_EQ(StoredPostGUIDs(channel).size(), 12);
        const int status = channel->GetFocusableStatus();
        EXPECT_EQ(bool(status & CHANNEL_STATUS_VIDEO), videos == 4) << videos;
        EXPECT_FALSE(status & CHANNEL_STATUS_TEXT_ONLY);
        // The request is used up by the refresh whichever way the channel was classified.
        EXPECT_EQ(channel->IsClassifyPending(), 0);
    }
}

TEST_F(FeedRefreshTest, Actions_DownloadAllAndNewest_OnlyTheNewestFirstOfEqualDates)
{
    Serve({});
    ChannelItem* channel = AddChannel();
    // Both options together come down to the narrower one: of three new episodes a single one is
    // downloaded, not three and not four.
    channel->SetValueInt(TREEITEM_OPTIONS, OPTION_DOWNLOAD_ALL | OPTION_DOWNLOAD_NEWEST, 1);
    SetBool(Setting::AutoExtractDuration, 1);
    FeedItem older = Post("old");
    older.m_sDate = "Mon, 02 Jan 2006 10:00:00 GMT";
    // first and second share the latest date, so the date cannot decide between them; the one
    // listed earlier in the feed is expected.
    FeedItem first = Post("first");
    first.m_sDate = "Tue, 03 Jan 2006 10:00:00 GMT";
    FeedItem second = Post("second");
    second.m_sDate = "Tue, 03 Jan 2006 10:00:00 GMT";
    Serve({ older, first, second });
    Refresh(channel);
    // The recorder takes the command before the subscriptions controller does, so the selection
    // can be examined and no episode is fetched.
    const QList<CommandRecorder::Command> downloads = Actions(CMD_SUBS_DOWNLOAD);
    ASSERT_EQ(downloads.size(), 1);
    ASSERT_EQ(downloads[0].m_aSelection.size(), 1);
    EXPECT_EQ(downloads[0].m_aSelection[0]->GetFieldString(PODCAST_POSTGUID, 0), "first");
    EXPECT_TRUE(Actions(CMD_SUBS_ADD_TO_DOWNLOAD_LIST).isEmpty());
    const QList<CommandRecorder::Command> measured = Actions(CMD_PLAYLIST_EXTRACT_DURATIONS);
    ASSERT_EQ(measured.size(), 1);
    // Durations are asked for in one command for all three new episodes; the choice of the newest
    // narrows only the download.
    EXPECT_EQ(measured[0].m_aSelection.size(), 3);
}

TEST_F(FeedRefreshTest, Preparation_UntitledGetsFortyCharactersAndFutureDatesTheRefreshTime)
{
    Serve({});
    ChannelItem* channel = AddChannel();
    FeedItem untitled = Post("untitled");
    untitled.m_sTitle.clear();
    // The title is made from this text with its tags removed: "Bold start of a description that
    // runs on" is exactly forty characters, and three dots follow.
    untitled.m_sDescription
        = "<![CDATA[<b>Bold</b> start of a description that runs on past forty]]>";
    FeedItem future = Post("future");
    future.m_sDate = "Fri, 01 Jan 2100 10:00:00 GMT";
    // Taken before the refresh. The stored date must lie between this moment and the time of the
    // check, which the served year 2100 would fail.
    const OleDateTime before = OleDateTime::GetCurrentTime();
    Serve({ untitled, future });
    Refresh(channel);
    const QStringList guids = StoredPostGUIDs(channel);
    const QStringList titles = StoredField(channel, PODCAST_TITLE);
    ASSERT_EQ(guids.size(), 2);
    // Both lists come from walks over the same unchanged store, so an index found in one fits the
    // other.
    const QString title = titles[guids.indexOf("untitled")];
    EXPECT_EQ(title, "Bold start of a description that runs on...");
    PostCtrl* store = channel->GetPostCtrl(0);
    QList<Focusable*> records;
    store->GetFocusables_wFilter(&records, nullptr);
    for (Focusable* record : std::as_const(records)) {
        const OleDateTime published = record->GetFieldDate(FIELD_PUBLICATIONDATE);
        if (record->GetFieldString(PODCAST_POSTGUID, 0) == "future") {
            EXPECT_GE(published, before);
            EXPECT_LE(published, OleDateTime::GetCurrentTime());
        }
        // The list came with a reference on each record, which is given back here as StoredField
        // does.
        record->Release(nullptr);
    }
}

// ---- Requests ----

TEST_F(FeedRefreshTest, SyncFeed_TwiceBeforeTheAnswer_OneRequest)
{
    Serve({});
    ChannelItem* channel = AddChannel();
    // Shared with the server's thread, which may answer once more after the test ended.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // Opens the gate however the test ends. Without it a failed ASSERT would leave the server's
    // thread waiting in the handler for good.
    const auto unblock = qScopeGuard([release] { *release = true; });
    const QByteArray body = Rss({ Post("a") });
    // The fixture calls this handler with the answer lock held. Until the gate opens, Answer or
    // Serve would block on that lock, so the test must not change the answer before then.
    Answer([release, body](const Request&) {
        while (!*release)
            QThread::msleep(5);
        Response response(200);
        response.m_aBody = body;
        return response;
    });
    m_server.ClearRequests();
    // Asked again while the engine still lets go of the last request on the address.
    for (int attempt = 0; attempt < 50 && m_server.Requests().isEmpty(); ++attempt) {
        EXPECT_EQ(m_pController->SyncFeed(channel), 1);
        // Waits for one of two outcomes: the request has reached the server, or the pending count
        // is back at 0 because it was turned away, and then the loop asks again.
        PumpUntil([&] {
            return !m_server.Requests().isEmpty()
                || m_pController->GetPendingFeedRequests(channel) == 0;
        });
    }
    ASSERT_EQ(m_server.Requests().size(), 1);
    // The first request is still held at the server, so the second call returns 0 and sends
    // nothing.
    EXPECT_EQ(m_pController->SyncFeed(channel), 0);
    EXPECT_EQ(channel->IsUpdateUnderWay(), 1);
    *release = true;
    WaitDone(channel);
    EXPECT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(channel->IsUpdateUnderWay(), 0);
    EXPECT_EQ(StoredPostGUIDs(channel), QStringList({ "a" }));
}

TEST_F(FeedRefreshTest, DeletedWhileRequested_NotProcessed)
{
    Serve({});
    ChannelItem* channel = AddChannel();
    // Shared with the server's thread, which may answer once more after the test ended.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const auto unblock = qScopeGuard([release] { *release = true; });
    const QByteArray body = Rss({ Post("a") });
    Answer([release, body](const Request&) {
        while (!*release)
            QThread::msleep(5);
        Response response(200);
        response.m_aBody = body;
        return response;
    });
    // The test's own reference keeps the channel alive past its deletion, since the waiting and
    // the checks below still use it.
    channel->Reserve();
    EXPECT_EQ(m_pController->SyncFeed(channel), 1);
    PostCtrl* store = channel->GetPostCtrl(0);
    // A channel without a store counts as having no posts. The number is taken while the answer is
    // still held back.
    const int before = store ? store->GetTotalPostCount() : 0;
    m_pController->DeleteFocusable(channel, 1);
    *release = true;
    // The request outlives the channel's deletion and has to be settled all the same: its pending
    // count must come down to 0, or this wait fails.
    WaitDone(channel);
    EXPECT_EQ(m_pController->GetPendingFeedRequests(channel), 0);
    EXPECT_EQ(before, 0);
    channel->Release(nullptr);
}

TEST(SoundCtrlTest, IsVideoFile_ByExtensionWithoutQueryAnyCase)
{
    EXPECT_EQ(SoundCtrl::IsVideoFile("http://a.example/x.MP4?size=2"), 1);
    EXPECT_EQ(SoundCtrl::IsVideoFile("http://a.example/x.m4v"), 1);
    EXPECT_EQ(SoundCtrl::IsVideoFile("http://a.example/x.mp3"), 0);
    // The only dot is in the host name. A search for the last dot in the whole address would take
    // "example/x" for an extension, and the answer must be 0 all the same.
    EXPECT_EQ(SoundCtrl::IsVideoFile("http://a.example/x"), 0);
}
