/*
 * Checks which request the builder sends for a listing page and what page it makes of the answer.
 * Building such a page sends the request and gives a loading page at once; the answer arrives
 * later in m_view.m_aAnswers, and AnswerRequest turns it into the request for the finished page,
 * which Listing does in one call. The server's answers come from m_mBodies and m_nStatus, so a
 * test sets these before it asks for a page. Answers and recorded requests pile up until cleared,
 * which matters wherever a test counts them.
 */
#include "HomeTestSupport.h"

#include "common/ScriptedHttpServer.h"
#include "download/ComRequest.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "items/ChannelItem.h"

#include <QUrl>

// Listing requests travel through the real download engine to a local server; the
// view's stand-in takes the answers and turns them into page requests as the view does.
class DirectoryPageTest : public HomePageTest {
protected:
    // The server has to run first, because both service hosts are set from its URL. The engine and
    // the controller start after that, before a test builds a page.
    void SetUp() override
    {
        HomePageTest::SetUp();
        ASSERT_TRUE(m_server.Start());
        // Body and status are looked up when a request comes in, so a test can change them between
        // two pages. A path without an entry gets an empty body with the same status.
        m_server.SetHandler([this](const ScriptedHttpServer::Request& request) {
            ScriptedHttpServer::Response response(m_nStatus);
            response.m_aBody = m_mBodies.value(QString::fromUtf8(request.Path()));
            response.Header("Content-Type", "text/xml");
            return response;
        });
        SetServiceHosts(m_server.Url(QString()), m_server.Url(QString()));
        StartDownloadEngine();
        StartController();
    }
    // The builder goes first, while the engine its requests run in still exists. The engine then
    // stops before the server it talks to.
    void TearDown() override
    {
        m_pBuilder.reset();
        StopDownloadEngine();
        m_server.Stop();
        HomePageTest::TearDown();
    }

    // Waits for the answer of the request just sent and turns it into its page request.
    PANELVIEWMESSAGE AnswerRequest(int code)
    {
        // A timeout is recorded as a failure but doesn't stop the function; value(0) then gives a
        // default answer where an index into the empty list would be out of range.
        EXPECT_TRUE(PumpUntil([this] { return !m_view.m_aAnswers.isEmpty(); }));
        const ViewPanel::Answer answer = m_view.m_aAnswers.value(0);
        // Emptied so that the next wait ends with a new answer and not with this one.
        m_view.m_aAnswers.clear();
        PANELVIEWMESSAGE request;
        request.m_nCommand = code;
        request.m_sFirstText = answer.m_sURL;
        request.m_sSecondText = answer.m_sQuery;
        request.m_sThirdText = answer.m_sBody;
        // The answer uses the same page code as the request that asked for it. What sets it apart
        // is the HTTP status in the parameter, the body in the third text and the attached object.
        request.m_nParam = answer.m_nStatus;
        request.m_nAttachedObject = 1;
        return request;
    }
    // The page of a listing: the request, then the answer the server gives.
    QString Listing(int code, const QString& search, const QString& path, const QByteArray& body,
        int parameter = -1)
    {
        // Must be in place before the next line, which sends the request.
        m_mBodies[path] = body;
        // The loading page it gives is dropped here. The parameter matters for this first step
        // alone, since the answer brings its status in that field.
        Page(code, parameter, QString(), search);
        return Page(AnswerRequest(code));
    }

    ScriptedHttpServer m_server;
    // Keyed by the path without its query, so requests to one script get the same body until the
    // entry is replaced.
    QHash<QString, QByteArray> m_mBodies;
    // Sent with each answer from the next request on; a test that changes it has to set it back
    // before it expects a good answer again.
    int m_nStatus = 200;
};

TEST_F(DirectoryPageTest, Requests_PathAndQueryOfEachListing)
{
    // The address contains a space, a ? and an & of its own. In the request it has to become
    // a+b%2Exml%3Fx%3D1%26y%3D2, or its & would end the siteaddress value and y would look like a
    // parameter of the script.
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/a b.xml?x=1&y=2"));
    channel->GetChannelDescription()->SetChannelTitle(QStringLiteral("My Morning Show"));
    struct Case {
        const char* m_pName;
        int m_nCode;
        int m_nParameter;
        int m_nFollowUp;
        // The channel whose site is asked for. Its address and title go into the query, while a
        // case with just a link text sends the address without a title.
        Focusable* m_pRecord;
        const char* m_pLinkText;
        const char* m_pSearchText;
        // Path and query exactly as the server receives them, so the order of the parameters and
        // the case of the escapes count.
        const char* m_pTarget;
        const char* m_pLoading;
    };
    // A version is added at the end unless the query has one: the paging query loses its leading ?
    // and keeps its single version=1.0. With no query the directory and the ratings ask for
    // command=gethome, and SERVICEPAGE_DIRECTORY_HOME_QUERY puts start=10 after that command. The
    // service listing page calls the search script unless the follow-up or the parameter asks for
    // a site listing.
    const Case cases[] = {
        { "directoryHome", PVM_DIRECTORY_PAGE, -1, 0, nullptr, "", "",
            "/scripts/getDirectoryListing_v2.php?command=gethome&version=1.0",
            "Loading Directory Homepage" },
        { "directoryHomeWithQuery", PVM_DIRECTORY_PAGE, SERVICEPAGE_DIRECTORY_HOME_QUERY, 0,
            nullptr, "", "start=10",
            "/scripts/getDirectoryListing_v2.php?command=gethome&start=10&version=1.0",
            "Loading Directory Homepage" },
        { "directoryListing", PVM_DIRECTORY_PAGE, 0, 0, nullptr, "", "label=Folk+Music",
            "/scripts/getDirectoryListing_v2.php?label=Folk+Music&version=1.0",
            "Loading Directory Listing" },
        { "siteOfChannel", PVM_SERVICE_LISTING_PAGE, -1, PAGE_FOLLOWUP_SITE_LISTING, channel, "",
            "",
            "/scripts/"
            "getSiteListing_v2.php?siteaddress=http%3A%2F%2Ffeeds%2Eexample%2Fa+b%2Exml%3Fx%3D1%"
            "26y%3D2"
            "&title=My+Morning+Show&version=1.0",
            "Loading Site Listing" },
        { "siteOfAddress", PVM_SERVICE_LISTING_PAGE, -1, PAGE_FOLLOWUP_SITE_LISTING, nullptr,
            "http://h/f.php?id=3&fmt=rss", "",
            "/scripts/"
            "getSiteListing_v2.php?siteaddress=http%3A%2F%2Fh%2Ff%2Ephp%3Fid%3D3%26fmt%3Drss&"
            "version=1.0",
            "Loading Site Listing" },
        { "siteQuery", PVM_SERVICE_LISTING_PAGE, SERVICEPAGE_SITE_LISTING_QUERY, 0, nullptr, "",
            "siteaddress=x&pubtype=Video",
            "/scripts/getSiteListing_v2.php?siteaddress=x&pubtype=Video&version=1.0",
            "Loading Site Listing" },
        { "search", PVM_SERVICE_LISTING_PAGE, -1, 0, nullptr, "", "stype=audio&query=cool+jazz",
            "/scripts/getSearchListing_v2.php?stype=audio&query=cool+jazz&version=1.0",
            "Searching at Plenvor" },
        { "pagingQuery", PVM_SERVICE_LISTING_PAGE, -1, 0, nullptr, "",
            "?start=40&query=x&version=1.0",
            "/scripts/getSearchListing_v2.php?start=40&query=x&version=1.0",
            "Searching at Plenvor" },
        { "ratings", PVM_RATINGS_PAGE, -1, 0, nullptr, "", "",
            "/scripts/getRatingListing.php?command=gethome&version=1.0", "Loading Ratings" },
        { "ratingsQuery", PVM_RATINGS_PAGE, -1, 0, nullptr, "", "sort=top",
            "/scripts/getRatingListing.php?sort=top&version=1.0", "Loading Ratings" },
        { "tag", PVM_TAG_LISTING_PAGE, -1, 0, nullptr, "", "tag=news",
            "/scripts/getTagListing.php?tag=news&version=1.0", "Loading Tag Highlights" },
    };
    SetMode(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pName);
        // Both lists are emptied, so that the single request and the first answer checked below
        // belong to this case.
        m_server.ClearRequests();
        m_view.m_aAnswers.clear();
        PANELVIEWMESSAGE request;
        request.m_nCommand = c.m_nCode;
        request.m_nParam = c.m_nParameter;
        request.m_nFollowUpCommand = c.m_nFollowUp;
        request.m_pFocusable = c.m_pRecord;
        request.m_sFirstText = QString::fromUtf8(c.m_pLinkText);
        request.m_sSecondText = QString::fromUtf8(c.m_pSearchText);
        const QString xml = Page(request);
        // The page is there before its answer is waited for, so it can show no more than the
        // loading text.
        EXPECT_EQ(XPathText(xml, QStringLiteral("/home/loading")), QLatin1String(c.m_pLoading));
        ASSERT_TRUE(PumpUntil([this] { return !m_view.m_aAnswers.isEmpty(); }));
        ASSERT_EQ(m_server.Requests().size(), 1);
        EXPECT_EQ(m_server.Requests()[0].m_aTarget, QByteArray(c.m_pTarget));
        // An answer without a query is expected just for a case with no search text, record or
        // link text whose page is neither the directory nor the ratings, as those two ask for
        // gethome by themselves. No case in the table is like that, so each answer has to carry a
        // query.
        EXPECT_EQ(m_view.m_aAnswers[0].m_sQuery.isEmpty(),
            QByteArray(c.m_pSearchText).isEmpty() && !c.m_pRecord && !*c.m_pLinkText
                && c.m_nCode != PVM_DIRECTORY_PAGE && c.m_nCode != PVM_RATINGS_PAGE);
    }
    // Without a search text the search page and the tag listing send nothing.
    m_server.ClearRequests();
    EXPECT_EQ(
        XPathCount(Page(PVM_SERVICE_LISTING_PAGE), QStringLiteral("/home/searchbar/searchintro")),
        1);
    EXPECT_EQ(XPathCount(Page(PVM_TAG_LISTING_PAGE), QStringLiteral("/home/*")), 1);
    // The null pointer shows at once that no request was started; the server's list alone could
    // also be empty because one was still on its way.
    EXPECT_EQ(Builder()->GetServiceRequest(), nullptr);
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

TEST_F(DirectoryPageTest, SecondRequestCancelsTheFirst)
{
    m_mBodies[QStringLiteral("/scripts/getDirectoryListing_v2.php")] = "<dirlabel/>";
    m_mBodies[QStringLiteral("/scripts/getTagListing.php")] = "<taghighlights/>";
    Page(PVM_DIRECTORY_PAGE);
    ComRequest* first = Builder()->GetServiceRequest();
    ASSERT_NE(first, nullptr);
    // On a busy machine the first answer may already be in while the page was built; it is
    // then no longer cancelled, and only the second request's answer is checked.
    const qsizetype answeredEarly = m_view.m_aAnswers.size();
    // Sent directly and not through a page, so it is the new request itself that has to cancel the
    // one before.
    Builder()->SendServiceRequest(QStringLiteral("getTagListing.php"), QStringLiteral("tag=x"));
    EXPECT_NE(Builder()->GetServiceRequest(), first);
    // Each of the two requests ends either as an answer or as a dropped one, so the sum reaches 2
    // in both orders of events.
    ASSERT_TRUE(PumpUntil([this] { return m_view.m_aAnswers.size() + m_view.m_nDropped == 2; }));
    // With answeredEarly 0 there is one answer and one dropped request; with 1 there are two
    // answers and none dropped.
    ASSERT_EQ(m_view.m_aAnswers.size(), 1 + answeredEarly);
    // The last answer is taken, because an early answer to the first request would stand before
    // it.
    EXPECT_TRUE(m_view.m_aAnswers.last().m_sURL.contains(
        QLatin1String("getTagListing.php?tag=x&version=1.0")));
    EXPECT_EQ(m_view.m_nDropped, 1 - answeredEarly);

    // A page built while a listing is awaited cancels it as well.
    Page(PVM_DIRECTORY_PAGE);
    Page(PVM_HOME_PAGE);
    EXPECT_EQ(Builder()->GetServiceRequest(), nullptr);
    // One more request was dropped than before: the count goes from 1 to 2, or from 0 to 1 if the
    // first answer came early. The number of answers has to stay as it was.
    ASSERT_TRUE(PumpUntil([&] { return m_view.m_nDropped == 2 - answeredEarly; }));
    EXPECT_EQ(m_view.m_aAnswers.size(), 1 + answeredEarly);
}

TEST_F(DirectoryPageTest, NoServiceHost_NothingSentAndThePageSaysSo)
{
    SetServiceHosts(QString(), QString());
    SetMode(false);
    for (int code :
        { PVM_SERVICE_LISTING_PAGE, PVM_DIRECTORY_PAGE, PVM_RATINGS_PAGE, PVM_TAG_LISTING_PAGE }) {
        SCOPED_TRACE(code);
        // The search text meets the need of the search and tag pages, which send nothing without
        // one. That leaves the missing host as the reason why no request goes out.
        const QString xml = Page(code, -1, QString(), QStringLiteral("tag=x&query=y"));
        EXPECT_EQ(XPathText(xml, QStringLiteral("/home/noservice")),
            QStringLiteral("No podcast directory service is set up for Lumvio."));
        EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/loading")), 0);
        EXPECT_EQ(Builder()->GetServiceRequest(), nullptr);
    }
    // Ratings need only the product host.
    SetServiceHosts(QString(), m_server.Url(QString()));
    EXPECT_EQ(XPathCount(Page(PVM_RATINGS_PAGE), QStringLiteral("/home/loading")), 1);
    // The answer is waited for before the requests are counted, since the page is finished before
    // the server has to have seen anything.
    ASSERT_TRUE(PumpUntil([this] { return !m_view.m_aAnswers.isEmpty(); }));
    EXPECT_EQ(m_server.Requests().size(), 1);
}

TEST_F(DirectoryPageTest, SearchTab_OffersTheSearchInsideWithOrWithoutDirectory)
{
    struct Case {
        const char* m_pName;
        bool m_bDirectory;
        const char* m_pMain;
        // The targets of the forms in the order they stand on the page. The whole list is
        // compared, so without a directory the search: form must be gone.
        QStringList m_aActions;
    };
    const Case cases[] = {
        { "directory", true, "/home/searchbar/searchintro", { "search:", "searchinlumvio:" } },
        { "noDirectory", false, "/home/noservice", { "searchinlumvio:" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pName);
        SetServiceHosts(c.m_bDirectory ? m_server.Url(QString()) : QString());
        SetMode(false);
        NewBuilder();
        const QString xml = Page(PVM_SERVICE_LISTING_PAGE);
        EXPECT_EQ(XPathCount(xml, QLatin1String(c.m_pMain)), 1);
        EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/searchsidebox/@type)")),
            QStringLiteral("audio"));
        EXPECT_EQ(XPathText(xml, QStringLiteral("/home/searchsidebox/query")), QString());
        // In the XML the form is text inside the description, so it is matched as a string. In the
        // transformed page it is real markup and its action can be read as an attribute.
        EXPECT_TRUE(XPathText(xml, QStringLiteral("/home/searchsidebox/description"))
                        .contains(QLatin1String("action=\"searchinlumvio:\" method=\"get\"")));

        // The page as shown: the directory's form first, then the one inside Lumvio.
        SetMode(true);
        NewBuilder();
        const QString html = Page(PVM_SERVICE_LISTING_PAGE);
        EXPECT_EQ(AttributeValues(html, QStringLiteral("action")), c.m_aActions);
        EXPECT_TRUE(VisibleText(html).contains(QLatin1String("Search inside Lumvio")));
    }
    // Opening the tab without a search text asks the server for nothing, with or without a
    // directory.
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

TEST_F(DirectoryPageTest, SiteListing_SubscribedMarksAndFunctions)
{
    AddChannelItem(QStringLiteral("http://feeds.example/mine.xml"));
    const QString script = QStringLiteral("/scripts/getSiteListing_v2.php");
    // The category ends in two spaces to show that the builder trims it, and the guid g1 comes
    // back below in the link that plays the episode.
    const QByteArray mine
        = "<site><feedaddress>http://feeds.example/mine.xml</feedaddress>"
          "<feedtitle>Mine</feedtitle><category>Tech  </category><episodes>"
          "<episodeitem guid=\"g1\"><title>One</title><enclosure><elink>http://h/1.mp3</elink>"
          "</enclosure></episodeitem></episodes></site>";
    SetMode(true);
    // Without this parameter the same page code would go to the search script, for which no body
    // is set here.
    QString html = Listing(PVM_SERVICE_LISTING_PAGE, QStringLiteral("siteaddress=x"), script, mine,
        SERVICEPAGE_SITE_LISTING_QUERY);
    // The controller has a channel with the address in the answer, which makes the site a
    // subscribed one. The mark and the subscribe link exclude each other, so both are checked in
    // each half.
    EXPECT_EQ(Builder()->IsShownSiteSubscribed(), 1);
    EXPECT_EQ(Builder()->GetShownSiteAddress(), QStringLiteral("http://feeds.example/mine.xml"));
    EXPECT_EQ(Builder()->GetShownSiteCategory(), QStringLiteral("Tech"));
    EXPECT_TRUE(html.contains(QLatin1String("SubscribedMark")));
    EXPECT_FALSE(html.contains(QLatin1String("subscribetoshownsite:")));
    EXPECT_TRUE(html.contains(QLatin1String("Play all listed audios")));
    EXPECT_TRUE(AttributeValues(html, QStringLiteral("href"))
                    .contains(QStringLiteral("playsearchresult:g1")));

    // The address is the one thing that changes, as the replacement is case sensitive and leaves
    // the title Mine alone. The difference in the page therefore comes from the address.
    QByteArray other = mine;
    other.replace("mine.xml", "other.xml");
    html = Listing(PVM_SERVICE_LISTING_PAGE, QStringLiteral("siteaddress=y"), script, other,
        SERVICEPAGE_SITE_LISTING_QUERY);
    EXPECT_EQ(Builder()->IsShownSiteSubscribed(), 0);
    EXPECT_TRUE(html.contains(QLatin1String("subscribetoshownsite:")));
    EXPECT_FALSE(html.contains(QLatin1String("SubscribedMark")));

    // The tree the transform mode hands the decorator carries the marks.
    SetMode(false);
    NewBuilder();
    const QString xml = Listing(PVM_SERVICE_LISTING_PAGE, QStringLiteral("siteaddress=y"), script,
        other, SERVICEPAGE_SITE_LISTING_QUERY);
    EXPECT_EQ(XmlError(xml), QString());
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(/home/sitesidebox/@type)")), QStringLiteral("audio"));
    // The side box with its functions is there in XML mode too, although the answer itself is left
    // without marks.
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/sitesidebox/function")), 5);
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(/home/searchbox/@type)")), QStringLiteral("audio"));
    // This site is not subscribed, so it is the kind that gets a subscribe link in the transformed
    // page; here no element for it may be added.
    EXPECT_EQ(XPathCount(xml, QStringLiteral("//site/subscribenow")), 0)
        << "the XML mode shows the answer as it came";
}

TEST_F(DirectoryPageTest, SearchListing_FoundCountsAndKinds)
{
    SetMode(false);
    const QString script = QStringLiteral("/scripts/getSearchListing_v2.php");
    // A count of 0 brings the search bar back and leaves out the side box, as there is nothing its
    // functions could work on.
    QString xml = Listing(PVM_SERVICE_LISTING_PAGE, QStringLiteral("stype=audio&query=none"),
        script, "<searchresults foundcount=\"0\"/>");
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/searchbar")), 1);
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/searchsidebox")), 0);

    xml = Listing(PVM_SERVICE_LISTING_PAGE, QStringLiteral("stype=feed&query=cats"), script,
        "<searchresults foundcount=\"2\"><site/></searchresults>");
    // The two boxes name the kind differently: a search with stype=feed gives the side box the
    // type site, while the search box keeps feed so that the form shows what was asked for.
    EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/searchsidebox/@type)")),
        QStringLiteral("site"));
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/searchsidebox/function")), 1);
    EXPECT_EQ(XPathText(xml, QStringLiteral("/home/searchsidebox/function")),
        QStringLiteral("Subscribe to all listed sites"));
    EXPECT_EQ(XPathText(xml, QStringLiteral("/home/searchsidebox/query")), QStringLiteral("cats"));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(/home/searchbox/@type)")), QStringLiteral("feed"));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(/home/searchbox/@query)")), QStringLiteral("cats"));

    // The answer has a count but no entries, which shows that the count is enough for the side box
    // to appear. The kind in the label comes from stype=video.
    xml = Listing(PVM_SERVICE_LISTING_PAGE, QStringLiteral("stype=video&query=cats"), script,
        "<searchresults foundcount=\"1\"/>");
    EXPECT_EQ(XPathText(xml, QStringLiteral("/home/searchsidebox/function[1]")),
        QStringLiteral("Play all listed videos"));
}

TEST_F(DirectoryPageTest, DirectoryAnswers_MarksFailuresAndRawText)
{
    AddChannelItem(QStringLiteral("http://feeds.example/mine.xml"));
    const QString script = QStringLiteral("/scripts/getDirectoryListing_v2.php");
    // One address is subscribed and the other is not, so a page that marked both or neither would
    // fail the count of 1 below.
    const QByteArray answer
        = "<dirlabel><directoryitem><feedaddress>http://feeds.example/mine.xml</feedaddress>"
          "<title>Mine</title></directoryitem><directoryitem><feedaddress>http://x/o.xml"
          "</feedaddress><title>Other</title></directoryitem></dirlabel>";
    SetMode(true);
    QString html = Listing(PVM_DIRECTORY_PAGE, QString(), script, answer);
    // The parsed answer is kept for a good reply. It is null after the failed status and after the
    // broken text further down.
    EXPECT_NE(Builder()->GetServiceAnswer(), nullptr);
    EXPECT_EQ(html.count(QLatin1String("SubscribedMark")), 1);
    EXPECT_TRUE(AttributeValues(html, QStringLiteral("href"))
                    .contains(QStringLiteral("subscribe:http://x/o.xml")));

    SetMode(false);
    NewBuilder();
    QString xml = Listing(PVM_DIRECTORY_PAGE, QString(), script, answer);
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/podcastdir/dirlabel/directoryitem")), 2);
    // The entries arrive in full in XML mode, but the subscribed attribute is not added to them.
    EXPECT_EQ(XPathCount(xml, QStringLiteral("//directoryitem[@subscribed]")), 0);

    m_nStatus = 404;
    // The body is the same well-formed one as before, so the status 404 alone has to make this a
    // failure.
    xml = Listing(PVM_DIRECTORY_PAGE, QString(), script, answer);
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("/home/failedmsg")), QStringLiteral("Failed to Retrieve"));
    EXPECT_EQ(Builder()->GetServiceAnswer(), nullptr);

    m_nStatus = 200;
    // Cut short inside a character data section.
    xml = Listing(PVM_DIRECTORY_PAGE, QString(), script, "<dirlabel>Server & error <![CDATA[cut");
    // The reply can't be parsed, so it is shown as text. Its & and its open character data section
    // have to be escaped, or the page around them would not be well formed either.
    EXPECT_EQ(XmlError(xml), QString());
    // Reading the element gives the reply back character for character, so nothing was lost or
    // escaped twice.
    EXPECT_EQ(XPathText(xml, QStringLiteral("/home/podcastdir")),
        QStringLiteral("<dirlabel>Server & error <![CDATA[cut"));
    EXPECT_EQ(Builder()->GetServiceAnswer(), nullptr);
}
