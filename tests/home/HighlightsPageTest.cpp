/*
 * Stores counted episodes in two feeds, asks the builder for highlights pages and reads the XML
 * back with XPath. Add records how many holds each episode has once it is stored, so
 * HoldsBeyondTheStores can tell what the builder took and gave back. Highlights asks for a list
 * and a page, and Groups reduces the answer to short strings. The later tests send links to the
 * builder and watch episode states, refreshes and the messages for the next page; links on listed
 * items work on the page built last, so a page has to come first.
 */
#include "HomeTestSupport.h"

#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

// The highlights page on real channels: the new, unread or all items of the subscriptions,
// grouped by feed or not, and the listed-items links acting on the page on show.
class HighlightsPageTest : public HeldEpisodesTest {
protected:
    void SetUp() override
    {
        HeldEpisodesTest::SetUp();
        m_pFeedA = AddChannelItem(QStringLiteral("http://feeds.example/a.xml"));
        m_pFeedB = AddChannelItem(QStringLiteral("http://feeds.example/b.xml"));
        ASSERT_NE(m_pFeedA, nullptr);
        ASSERT_NE(m_pFeedB, nullptr);
    }

    // An episode stored in the feed, new and unread unless told otherwise; day orders them.
    CountedEpisode* Add(ChannelItem* feed, const QString& title, const QString& enclosure, int day,
        int status = FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW)
    {
        auto* episode = new CountedEpisode;
        // The test's own hold keeps the episode readable after a store or the builder has let go
        // of it.
        episode->Reserve();
        // Numbered by how many were added before, H1, H2 and so on, so no two episodes of a test
        // share an identity.
        episode->SetGUID(QStringLiteral("H%1").arg(m_aEpisodes.size() + 1));
        episode->SetValueStr(PODCAST_POSTGUID, episode->GetGUID(), 1);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        episode->SetFocusableStatus(status);
        episode->SetPublicationDateTime(OleDateTime(2026, 3, day, 12, 0, 0));
        // The store must keep this very object; with another record in its place, the test would
        // watch states and holds of the wrong one.
        EXPECT_EQ(InsertEpisode(feed->GetPostCtrl(0), episode), episode);
        m_aEpisodes.append(episode);
        // Taken after the insertion, so it already includes the holds of the test and of the
        // store. The two lists are matched by index and must grow together.
        m_aBaseHolds.append(episode->m_nHolds);
        return episode;
    }
    // A builder made with the page size (a builder reads it once).
    void PageSize(int size)
    {
        // The setting has to be written before the new builder is made, and the host has to be
        // given again because it belonged to the old one. A size of 0 puts every item on one page.
        Preferences::SetCurrentPreferencesIntValue(Setting::HighlightsSize, size);
        NewBuilder();
        Builder()->SetHost(&m_host);
    }
    int HoldsBeyondTheStores() const
    {
        // Sums the change of each episode since it was stored; feeds are not counted.
        int holds = 0;
        for (qsizetype i = 0; i < m_aEpisodes.size(); ++i)
            holds += m_aEpisodes[i]->m_nHolds - m_aBaseHolds[i];
        return holds;
    }
    QString Highlights(int list = HIGHLIGHTS_NEW, int index = 0)
    {
        PANELVIEWMESSAGE request;
        request.m_nCommand = PVM_RESERVED_PAGE;
        // The list to show travels in m_nOption6 and the page in m_nHistoryIndex, counted from 0.
        request.m_nOption6 = list;
        request.m_nHistoryIndex = index;
        return Page(request);
    }
    // The titles of each group on the page, "feed id: titles".
    static QStringList Groups(const QString& xml)
    {
        // XPath counts from 1, hence the loops. A feed with id 7 and two items gives "7: A newer,A
        // older"; an ungrouped page has one group without an id, which gives ": " and the titles.
        QStringList groups;
        const int count = XPathCount(xml, QStringLiteral("/home/highlights/group"));
        for (int g = 1; g <= count; ++g) {
            const QString group = QStringLiteral("/home/highlights/group[%1]").arg(g);
            QStringList titles;
            for (int i = 1; i <= XPathCount(xml, group + QStringLiteral("/postitem")); ++i)
                titles.append(XPathText(xml, group + QStringLiteral("/postitem[%1]/title").arg(i)));
            groups.append(XPathText(xml, QStringLiteral("string(%1/@feedid)").arg(group))
                + QStringLiteral(": ") + titles.join(u','));
        }
        return groups;
    }
    QString FeedId(ChannelItem* feed) const { return QString::number(feed->GetFocusableID()); }
    // Masks away the other flags, such as the new mark, so that the result can be compared
    // directly with read or unread.
    int Status(CountedEpisode* episode) const { return episode->GetFocusableStatus() & 3; }

    ChannelItem* m_pFeedA = nullptr;
    ChannelItem* m_pFeedB = nullptr;
    QList<int> m_aBaseHolds;
    RecordingHost m_host;
};

TEST_F(HighlightsPageTest, Grouped_FeedsLeadTheirNewItemsPageByPageAndHoldsComeBack)
{
    SetBool(Setting::HighlightsInGroups, 1);
    // Three new items at two a page make two pages. Feed A fills the first with days 3 and 1,
    // although B's clip of day 2 lies between them: the feed decides before the date. The read
    // item is the newest of all and still stays out.
    PageSize(2);
    Add(m_pFeedA, QStringLiteral("A older"), QStringLiteral("http://h/a1.mp3"), 1);
    Add(m_pFeedA, QStringLiteral("A newer"), QString(), 3);
    Add(m_pFeedB, QStringLiteral("B clip"), QStringLiteral("http://h/b1.mp4"), 2);
    Add(m_pFeedB, QStringLiteral("B read"), QStringLiteral("http://h/b2.mp3"), 4,
        FOCUSABLE_STATUS_READ);

    QString xml = Highlights();
    ASSERT_EQ(XmlError(xml), QString());
    EXPECT_TRUE(xml.contains(QLatin1String("href=\"LumvioDecorator.xsl\"")));
    EXPECT_EQ(Groups(xml), QStringList { FeedId(m_pFeedA) + ": A newer,A older" });
    EXPECT_EQ(XPathText(xml, QStringLiteral("/home/highlights/group/feedtitle")),
        m_pFeedA->GetFocusableTitle());
    EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/highlights/@totalcount)")),
        QStringLiteral("3"));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(/home/highlights/@pagecount)")), QStringLiteral("2"));
    // No tab is the highlights' own; the summary offers the grouping and listed-items links.
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/tabs/tab[@selected]")), 0);
    EXPECT_TRUE(xml.contains(QLatin1String("showhighlights:groupby=none")));

    // The groups cover the whole list, not just the page on show, which is why there are two here
    // while the page displays one. Each group starts with its feed, followed by the items.
    const auto& groups = Builder()->GetHighlightGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->first(), m_pFeedA);
    EXPECT_EQ(groups[1]->size(), 2) << "feed B and its new clip; the read episode is not new";
    // Listed items are those of the current page, two of the three.
    EXPECT_EQ(Builder()->GetListedItems().size(), 2);
    // One hold for each new item of the list, including the clip on the page not yet shown.
    EXPECT_EQ(HoldsBeyondTheStores(), 3);

    xml = Highlights(HIGHLIGHTS_NEW, 1);
    EXPECT_EQ(Groups(xml), QStringList { FeedId(m_pFeedB) + ": B clip" });
    // A page past the end (items went meanwhile) shows the last one.
    EXPECT_EQ(Groups(Highlights(HIGHLIGHTS_NEW, 7)), QStringList { FeedId(m_pFeedB) + ": B clip" });
    EXPECT_EQ(HoldsBeyondTheStores(), 3) << "a page built again holds each item once";

    // Building another kind of page gives the holds back and empties the groups.
    Page(PVM_HOME_PAGE);
    EXPECT_EQ(HoldsBeyondTheStores(), 0);
    EXPECT_TRUE(Builder()->GetHighlightGroups().isEmpty());
    // The list is built again first; otherwise the builder would have nothing to give back at its
    // end.
    Highlights();
    m_pBuilder.reset();
    EXPECT_EQ(HoldsBeyondTheStores(), 0) << "and the builder's end gives them back";
}

TEST_F(HighlightsPageTest, Lists_ByKindAndStateInOneListNewestFirst)
{
    // Without grouping, the feeds are mixed into one list by date. The five items alternate
    // between feeds and run from day 1 to day 5, so the order expected is the reverse of the order
    // added.
    SetBool(Setting::HighlightsInGroups, 0);
    Add(m_pFeedA, QStringLiteral("new audio"), QStringLiteral("http://h/1.mp3"), 1);
    Add(m_pFeedB, QStringLiteral("unplayed audio"), QStringLiteral("http://h/2.mp3"), 2,
        FOCUSABLE_STATUS_UNREAD);
    Add(m_pFeedA, QStringLiteral("played audio"), QStringLiteral("http://h/3.mp3"), 3,
        FOCUSABLE_STATUS_READ);
    Add(m_pFeedB, QStringLiteral("new video"), QStringLiteral("http://h/4.mp4"), 4);
    Add(m_pFeedA, QStringLiteral("new post"), QString(), 5);

    struct ListCase {
        const char* m_pWord;
        QStringList m_aTitles;
    };
    // An unplayed list includes the new audio, as new items are unread too, and the list of all
    // audios adds the played one. An empty or unknown word falls back to the list of everything
    // new.
    const ListCase cases[] = {
        { "", { "new post", "new video", "new audio" } },
        { "newaudios", { "new audio" } },
        { "unplayedaudio", { "unplayed audio", "new audio" } },
        { "allaudios", { "played audio", "unplayed audio", "new audio" } },
        { "newvideos", { "new video" } },
        { "unseenvideo", { "new video" } },
        { "newposts", { "new post" } },
        { "newinwatchdogs", {} },
        { "no such list", { "new post", "new video", "new audio" } },
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.m_pWord);
        const QString xml
            = Highlights(HomePageGenerator::HighlightsListOfWord(QLatin1String(c.m_pWord)));
        ASSERT_EQ(XmlError(xml), QString());
        // An empty list produces no group at all, rather than a group without items.
        EXPECT_EQ(Groups(xml),
            c.m_aTitles.isEmpty() ? QStringList() : QStringList { ": " + c.m_aTitles.join(u',') });
        EXPECT_EQ(XPathCount(xml, QStringLiteral("//group/feedtitle")), 0);
    }
}

TEST_F(HighlightsPageTest, ListedItemLinks_ActOnThePageOnShowAndTheFeedNamed)
{
    SetBool(Setting::HighlightsInGroups, 1);
    PageSize(2);
    // The pages are a1 and a2, then a3 and b1. Feed A comes first although b1 is the newest item.
    CountedEpisode* a1 = Add(m_pFeedA, QStringLiteral("a1"), QStringLiteral("http://h/a1.mp3"), 3);
    CountedEpisode* a2 = Add(m_pFeedA, QStringLiteral("a2"), QStringLiteral("http://h/a2.mp3"), 2);
    CountedEpisode* a3 = Add(m_pFeedA, QStringLiteral("a3"), QStringLiteral("http://h/a3.mp3"), 1);
    CountedEpisode* b1 = Add(m_pFeedB, QStringLiteral("b1"), QStringLiteral("http://h/b1.mp3"), 4);

    // Page 2 shows a3 and b1: the page's items are marked, no refresh.
    Highlights(HIGHLIGHTS_NEW, 1);
    EXPECT_EQ(
        Builder()->InterpretPageRequest(QStringLiteral("markalllisteditemsasseen:"), 0, {}), 1);
    // a1 and a2 stay unread: they belong to the same list, but not to the page on show.
    EXPECT_EQ(QList<int>({ Status(a1), Status(a2), Status(a3), Status(b1) }),
        QList<int>({ FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ,
            FOCUSABLE_STATUS_READ }));
    // The host is the fixture's and lives on through each new builder, so the refresh counts below
    // add up over the whole test.
    EXPECT_EQ(m_host.m_nRefreshes, 0);

    // Every item of one feed on the page shown: only feed A's, and the page is redrawn.
    PageSize(0);
    // The new builder has listed nothing yet; the links below need this page.
    Highlights();
    Builder()->InterpretPageRequest(
        QStringLiteral("marklisteditemsoffeedasread:") + FeedId(m_pFeedB), 0, {});
    EXPECT_EQ(m_host.m_nRefreshes, 0) << "feed B has nothing unread left";
    Builder()->InterpretPageRequest(QStringLiteral("marklisteditemsoffeedasread:0"), 0, {});
    EXPECT_EQ(Status(a1), FOCUSABLE_STATUS_UNREAD) << "no feed has id 0";
    Builder()->InterpretPageRequest(
        QStringLiteral("marklisteditemsoffeedasread:") + FeedId(m_pFeedA), 0, {});
    EXPECT_EQ(Status(a1), FOCUSABLE_STATUS_READ);
    EXPECT_EQ(Status(a2), FOCUSABLE_STATUS_READ);
    EXPECT_EQ(m_host.m_nRefreshes, 1);

    // Deleting asks first; it takes the feed's listed items, read or not.
    m_pBoxes->QueueAnswer(IDNO);
    Builder()->InterpretPageRequest(
        QStringLiteral("deletelisteditemsoffeed:") + FeedId(m_pFeedA), 0, {});
    EXPECT_FALSE(a1->IsFocusableDeleted());
    m_pBoxes->QueueAnswer(IDYES);
    Builder()->InterpretPageRequest(
        QStringLiteral("deletelisteditemsoffeed:") + FeedId(m_pFeedA), 0, {});
    // The deletion need not be finished when the call returns, so events are run until both marks
    // appear. Both episodes were marked read above and go all the same.
    EXPECT_TRUE(PumpUntil([&] { return a1->IsFocusableDeleted() && a2->IsFocusableDeleted(); }));
    EXPECT_FALSE(b1->IsFocusableDeleted());
}

TEST_F(HighlightsPageTest, ShowHighlightsLinks_ListGroupingAndPaging)
{
    PageSize(2);
    SetBool(Setting::HighlightsInGroups, 0);
    // Forgets the pages shown earlier, sends the link and expects exactly one new message. If none
    // came, value(0) yields a default message, so the test goes on to report instead of reading
    // past the end.
    auto click = [&](const QString& link) {
        m_view.m_aShown.clear();
        m_view.m_aShownFlags.clear();
        EXPECT_EQ(Builder()->InterpretPageRequest(link, 0, {}), 1);
        EXPECT_EQ(m_view.m_aShown.size(), 1) << link.toStdString();
        return m_view.m_aShown.value(0);
    };

    // A link without a type asks for the new items. The flag is 0 for a page opened this way and 1
    // for one that replaces the page on show, as the grouping link does below.
    PANELVIEWMESSAGE shown = click(QStringLiteral("showhighlights:"));
    EXPECT_EQ(shown.m_nCommand, PVM_RESERVED_PAGE);
    EXPECT_EQ(shown.m_nOption6, HIGHLIGHTS_NEW);
    EXPECT_EQ(m_view.m_aShownFlags.value(0), 0);
    shown = click(QStringLiteral("showhighlights:type=unseenvideo"));
    EXPECT_EQ(shown.m_nOption6, HIGHLIGHTS_UNSEEN_VIDEOS);

    // Grouping changed on the highlights page: the setting, and the same list in place.
    Highlights(HIGHLIGHTS_UNSEEN_VIDEOS, 1);
    shown = click(QStringLiteral("showhighlights:groupby=feed"));
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::HighlightsInGroups), 1);
    EXPECT_EQ(shown.m_nOption6, HIGHLIGHTS_UNSEEN_VIDEOS);
    // Grouping rearranges the items, so the same list starts again at its first page.
    EXPECT_EQ(shown.m_nHistoryIndex, 0);
    EXPECT_EQ(m_view.m_aShownFlags.value(0), 1);
    click(QStringLiteral("showhighlights:groupby=none"));
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::HighlightsInGroups), 0);

    // The link names an item, not a page: item 4 at two a page is page index 2.
    shown = click(QStringLiteral("navpage:start=4"));
    EXPECT_EQ(shown.m_nCommand, PVM_RESERVED_PAGE);
    EXPECT_EQ(shown.m_nHistoryIndex, 2);
    EXPECT_EQ(shown.m_nOption6, HIGHLIGHTS_UNSEEN_VIDEOS);
}

TEST_F(HighlightsPageTest, HomePage_NewCountsOfTheLatestListsLinkToTheirHighlights)
{
    SetMode(true);
    CountedEpisode* audio = Add(m_pFeedA, QStringLiteral("a"), QStringLiteral("http://h/a.mp3"), 1);
    // Listing an episode does not raise the new count, so the count is set separately; the link
    // under test belongs to that count.
    MainResourcesCtrl::UpdateLatestPosts(0, { audio });
    MainResourcesCtrl::UpdateNewCount(1, 0, 1, 1);
    const QString html = Page(PVM_HOME_PAGE);
    EXPECT_TRUE(AttributeValues(html, QStringLiteral("href"))
                    .contains(QStringLiteral("showhighlights:type=newaudios")))
        << qPrintable(html);
}
