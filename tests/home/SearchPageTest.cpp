/*
 * Checks the page for searches inside the program, from the request to the listed results. A new
 * search posts a command to the view and shows a loading page; a later request brings the found
 * records, and the builder turns one page of them into XML that the tests query by XPath. The
 * builder keeps those records between requests, so paging and refreshing need no second delivery.
 * Counted episodes let the tests see that each hold it takes is given back.
 */
#include "HomeTestSupport.h"

#include "framework/FocusableLink.h"
#include "items/PodcastItem.h"

// The fixture owns one hold on each found record, which keeps the records valid whatever the
// builder does with its own holds.
class SearchPageTest : public HomePageTest {
protected:
    void SetUp() override
    {
        HomePageTest::SetUp();
        SetMode(false);
    }
    void TearDown() override
    {
        // The builder goes first, while the test's holds still keep the records alive for it to
        // give back.
        m_pBuilder.reset();
        for (CountedEpisode* episode : std::as_const(m_aFound))
            episode->Release(nullptr);
        HomePageTest::TearDown();
    }
    // Found records numbered from 1, held by the test.
    void Find(int count, const QString& enclosure = QStringLiteral("http://h/%1.mp3"))
    {
        for (int i = 1; i <= count; ++i) {
            auto* episode = new CountedEpisode;
            episode->Reserve();
            episode->SetGUID(QStringLiteral("F%1").arg(i));
            episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Found %1").arg(i), 1);
            episode->SetValueStr(PODCAST_ENCLOSURE, enclosure.arg(i), 1);
            episode->SetValueStr(PODCAST_SOURCECHANNEL, QStringLiteral("Source"), 1);
            episode->SetFullyLoaded(1);
            m_aFound.append(episode);
        }
    }
    // Builds the request that delivers results: index is the page, counted from 0, and searched is
    // how many items were looked through. The follow-up command is left unset here, which sets it
    // apart from a request for a new search.
    PANELVIEWMESSAGE Results(
        int index, int searched = 300, const QString& words = QStringLiteral("river"))
    {
        PANELVIEWMESSAGE request;
        request.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
        request.m_nParam = searched;
        request.m_sFirstText = words;
        request.m_nHistoryIndex = index;
        for (CountedEpisode* episode : std::as_const(m_aFound))
            request.m_aSelection.append(episode);
        return request;
    }
    QStringList ListedTitles(const QString& xml)
    {
        QStringList titles;
        // XPath positions start at 1, hence the loop bounds. Titles come back in page order, so
        // comparing lists checks the order as well.
        const int count = XPathCount(xml, QStringLiteral("//searchresults/postitem"));
        for (int i = 1; i <= count; ++i)
            titles.append(
                XPathText(xml, QStringLiteral("//searchresults/postitem[%1]/title").arg(i)));
        return titles;
    }
    // Sums the holds other than the test's own one per record; 0 means the builder keeps nothing.
    int HoldsBeyondTheTests() const
    {
        int holds = 0;
        for (CountedEpisode* episode : m_aFound)
            holds += episode->m_nHolds - 1;
        return holds;
    }

    QList<CountedEpisode*> m_aFound;
};

TEST_F(SearchPageTest, SearchStage_PostsTheSearchCommandAndShowsLoading)
{
    PANELVIEWMESSAGE search;
    search.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
    search.m_nFollowUpCommand = PAGE_FOLLOWUP_NEW_SEARCH;
    // The query arrives in form encoding: + becomes a space and %21 an exclamation mark, giving
    // "two words!".
    search.m_sSecondText = QStringLiteral("query=two+words%21");
    const QString xml = Page(search);
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("/home/loading")), QStringLiteral("Searching inside Lumvio"));
    // The command is posted rather than sent, so it is seen only after events have run.
    ASSERT_TRUE(PumpUntil([this] { return !m_view.m_aPosted.isEmpty(); }));
    EXPECT_EQ(m_view.m_aPosted[0].m_nCommand, RC_COMMAND_SEARCH);
    EXPECT_EQ(m_view.m_aPosted[0].m_sFirstText, QStringLiteral("two words!"));

    // Without a query= name there is nothing to search for; the loading page still appears.
    search.m_sSecondText = QStringLiteral("words without a name");
    EXPECT_EQ(XPathText(Page(search), QStringLiteral("/home/loading")),
        QStringLiteral("Searching inside Lumvio"));
    // Gives a wrongly posted second command the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view.m_aPosted.size(), 1) << "no query, no search";
}

TEST_F(SearchPageTest, Results_PagesTitlesAndMessages)
{
    Find(45);
    struct Case {
        int m_nPageSize;
        int m_nIndex;
        int m_nFirst;
        int m_nLast;
        int m_nPageCount;
        const char* m_pTitle;
        const char* m_pMessageStart;
    };
    // With 45 records and pages of 20 there are 3 pages, and index 2 starts at 2 * 20 + 1 = 41 and
    // ends at 45. A page size of 0 means no paging: all 45 on one page. The audio number in the
    // message counts the listed page, so it is 20 in the first case and 45 in the last. Only the
    // first page uses the "found" wording; later ones name their range.
    const Case cases[] = {
        { 20, 0, 1, 20, 3, "Searching inside Lumvio : 45 found",
            "Lumvio found 45 items ( 20 audios ) out of 300 about <font" },
        { 20, 2, 41, 45, 3, "listing 41 - 45 of 45 found items inside Lumvio",
            "Listing 41 - 45 of 45 found items about <font "
            "style=\"font-weight:bold;color:#FF0000;\">river</font> in Lumvio" },
        { 0, 0, 1, 45, 1, "Searching inside Lumvio : 45 found",
            "Lumvio found 45 items ( 45 audios ) out of 300" },
    };
    for (const Case& c : cases) {
        // Page size and index in one number: the second case is traced as 2002.
        SCOPED_TRACE(c.m_nPageSize * 100 + c.m_nIndex);
        Preferences::SetCurrentPreferencesIntValue(Setting::HighlightsSize, c.m_nPageSize);
        // A fresh builder for each case, so that records kept from the case before cannot stand in
        // for those delivered now.
        NewBuilder();
        const QString xml = Page(Results(c.m_nIndex));
        ASSERT_EQ(XmlError(xml), QString());
        QStringList expected;
        for (int i = c.m_nFirst; i <= c.m_nLast; ++i)
            expected.append(QStringLiteral("Found %1").arg(i));
        EXPECT_EQ(ListedTitles(xml), expected);
        EXPECT_EQ(XPathText(xml, QStringLiteral("string(//searchresults/@pagecount)")),
            QString::number(c.m_nPageCount));
        EXPECT_EQ(XPathText(xml, QStringLiteral("string(//searchresults/@startindex)")),
            QString::number(c.m_nIndex * c.m_nPageSize + 1));
        EXPECT_EQ(XPathText(xml, QStringLiteral("string(//searchresults/@totalpostcount)")),
            QStringLiteral("45"));
        EXPECT_EQ(XPathText(xml, QStringLiteral("string(//searchresults/@searchsize)")),
            QStringLiteral("300"));
        EXPECT_EQ(XPathText(xml, QStringLiteral("//searchexp/title")), QLatin1String(c.m_pTitle));
        EXPECT_TRUE(XPathText(xml, QStringLiteral("//searchresults/searchmsg"))
                        .startsWith(QLatin1String(c.m_pMessageStart)))
            << qPrintable(XPathText(xml, QStringLiteral("//searchresults/searchmsg")));
        // The GUID list covers only the page shown, not the whole result: 5 entries for the second
        // case, beginning with -1;F41.
        EXPECT_EQ(Builder()->GetSearchResultGUIDs().size(), c.m_nLast - c.m_nFirst + 1);
        EXPECT_EQ(
            Builder()->GetSearchResultGUIDs().value(0), QStringLiteral("-1;F%1").arg(c.m_nFirst));
    }
}

TEST_F(SearchPageTest, Results_OneFoundNoneFoundAndItemForms)
{
    // The query after .mp4 must not hide the extension, as the item is expected to be typed as
    // video.
    Find(1, QStringLiteral("http://h/clip%1.mp4?x=1"));
    m_aFound[0]->ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, 0);
    QString xml = Page(Results(0, 300, QStringLiteral("blue moon")));
    EXPECT_EQ(XPathText(xml, QStringLiteral("//searchresults/searchmsg")),
        QStringLiteral("Lumvio found only 1 item out of 300 about <font "
                       "style='font-weight:bold;color:#FF0000;'>blue moon</font>"));
    EXPECT_EQ(XPathText(xml, QStringLiteral("string(//postitem/@type)")), QStringLiteral("video"));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(//postitem/@downloaded)")), QStringLiteral("yes"));
    // In search results the source channel is written as origin_feedtitle, and the sourcechannel
    // element is absent.
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("//postitem/origin_feedtitle")), QStringLiteral("Source"));
    EXPECT_EQ(XPathCount(xml, QStringLiteral("//postitem/sourcechannel")), 0);
    EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/searchsidebox/@type)")),
        QStringLiteral("audio"));
    // The same words appear plain in the query element but form-encoded, as blue+moon, inside the
    // link to the podcast search.
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("/home/searchsidebox/query")), QStringLiteral("blue moon"));
    EXPECT_TRUE(XPathText(xml, QStringLiteral("/home/searchsidebox/description"))
                    .contains(QLatin1String("action=\"searchinlumvio:\" method=\"get\"")));
    EXPECT_TRUE(XPathText(xml, QStringLiteral("/home/selfsidebox/content"))
                    .contains(QLatin1String("href='search:stype=podcast&query=blue+moon'")));

    // The test drops its own hold before the builder lets go of its hold, so the list is cleared
    // right after: neither Results nor TearDown may touch these records again.
    for (CountedEpisode* episode : std::as_const(m_aFound))
        episode->Release(nullptr);
    m_aFound.clear();
    Page(PVM_HOME_PAGE); // a new search starts from an empty set
    xml = Page(Results(0));
    EXPECT_EQ(XPathText(xml, QStringLiteral("//searchexp/title")),
        QStringLiteral("Searching inside Lumvio"));
    EXPECT_EQ(XPathText(xml, QStringLiteral("//searchexp/description")),
        QStringLiteral("Sorry, there is no item inside Lumvio matched with your query.<br><br>"));
    EXPECT_TRUE(
        XPathText(xml, QStringLiteral("//searchresults/searchmsg"))
            .startsWith(QLatin1String("Lumvio couldn't find any item matched with your query")));
}

TEST_F(SearchPageTest, Results_KeptAcrossPagesAndGivenBack)
{
    // Two per page over four entries, the three records and the dead link, makes two pages. The
    // first holds Found 1 and the dead link, so it lists a single title; the second holds Found 2
    // and Found 3.
    Preferences::SetCurrentPreferencesIntValue(Setting::HighlightsSize, 2);
    Find(3);
    // A link whose target went: it counts for paging but is not listed.
    const auto gone = std::make_unique<FocusableLink>();
    PANELVIEWMESSAGE first = Results(0);
    first.m_aSelection.insert(1, gone.get());
    QString xml = Page(first);
    EXPECT_EQ(ListedTitles(xml), QStringList({ "Found 1" }));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(//searchresults/@pagecount)")), QStringLiteral("2"));
    // One hold for each real record, including those on the page not yet shown.
    EXPECT_EQ(HoldsBeyondTheTests(), 3);

    // The next page and a refresh use the records kept, not the request's.
    PANELVIEWMESSAGE next = Results(1);
    // With the selection emptied, the titles below can only come from the records kept since the
    // first request.
    next.m_aSelection.clear();
    xml = Page(next);
    EXPECT_EQ(ListedTitles(xml), QStringList({ "Found 2", "Found 3" }));
    EXPECT_EQ(ListedTitles(Page(next)), QStringList({ "Found 2", "Found 3" }));
    // Listing a page again takes no further holds.
    EXPECT_EQ(HoldsBeyondTheTests(), 3);
    // One title from the first page, two from the second and two more from its refresh: listed
    // items add up over pages until a new search empties them.
    EXPECT_EQ(Builder()->GetListedItems().size(), 5);

    PANELVIEWMESSAGE search;
    search.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
    search.m_nFollowUpCommand = PAGE_FOLLOWUP_NEW_SEARCH;
    Page(search);
    EXPECT_EQ(HoldsBeyondTheTests(), 0) << "a new search gives the found records back";
    EXPECT_TRUE(Builder()->GetListedItems().isEmpty());
    // Delivers the results again so that the builder has holds to give back when it ends;
    // otherwise the last check would pass on an empty set.
    Page(first);
    m_pBuilder.reset();
    EXPECT_EQ(HoldsBeyondTheTests(), 0) << "and so does the builder's end";
}
