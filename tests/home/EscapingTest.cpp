/*
 * Puts one awkward string and one HTML fragment full of scripts into a stored episode, into
 * service answers and into search words, then inspects the HTML that results. SetUp stores the
 * episode and places it where the home page looks for latest posts and last actions; Requests
 * turns it into one message per kind of page; ExpectSafe judges each result. The first two tests
 * share those requests and differ in who makes the HTML: the builder itself, or xsltproc from the
 * builder's XML.
 */
#include "HomeTestSupport.h"

#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"

// Feed posts, service answers and search words are outside text: every page, in both
// modes, shows them as text and runs nothing of them.
namespace {

// Both quote marks, both brackets, a tag and a bare ampersand: a page that forgets to escape in
// text or in an attribute changes how this string is parsed, so it no longer reads back whole.
const QString Hostile = QStringLiteral("'\"><b>&");
// Active parts stand between plain words, so dropping the whole content is caught too: "Kept
// words" must survive. The second link begins with a space and mixes its case, which a plain
// comparison with "javascript:" would miss.
const QString HostileHTML = QStringLiteral(
    "<script>alert(1)</script><p onclick=\"steal()\">Para</p><img src=\"http://h/i.png\" "
    "onerror=\"alert(2)\"><a href=\"javascript:alert(3)\">js</a><a href=\" "
    "JaVaScRiPt:alert(5)\">js2</a>"
    "<iframe src=\"http://evil.example/\"></iframe><object data=\"x\"></object>Kept words");

QString XmlEscaped(QString text)
{
    // The ampersand has to go first; replaced last, it would hit the entities just made and turn
    // "&lt;" into "&amp;lt;". Hostile comes out as '&quot;&gt;&lt;b&gt;&amp; with its apostrophe
    // untouched.
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    text.replace(u'"', QStringLiteral("&quot;"));
    return text;
}

} // namespace

class EscapingTest : public HomePageTest {
protected:
    void SetUp() override
    {
        HomePageTest::SetUp();
        // Both hosts are on the local machine, so a page that did ask a service would reach no
        // real one. They are set before the controller starts.
        SetServiceHosts(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
        StartController();
        m_pEpisode = StoredEpisode(Hostile, QStringLiteral("http://h/a.mp3?q=") + Hostile,
            HostileHTML, FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
        // The lines below use the pointer. A fatal failure here leaves SetUp and skips the test
        // body, while TearDown still runs.
        ASSERT_NE(m_pEpisode, nullptr);
        m_pEpisode->SetValueStr(PODCAST_LINK, QStringLiteral("javascript:alert(4)"), 1);
        m_pEpisode->SetValueStr(PODCAST_SOURCECHANNEL, Hostile, 1);
        m_pEpisode->SetValueStr(PODCAST_ENCODEDCONTENT, HostileHTML, 1);
        MainResourcesCtrl::UpdateLatestPosts(0, { m_pEpisode });
        LumvioStatistics::AddLastAction(LASTACTION_PLAYED, m_pEpisode);
    }
    void TearDown() override
    {
        // The builder can hold episodes of the page it made last, so it ends while the controller
        // is still there; the base fixture is taken down last.
        m_pBuilder.reset();
        StopController();
        HomePageTest::TearDown();
    }

    // The requests of every kind of page, each with hostile outside text.
    QList<QPair<QString, PANELVIEWMESSAGE>> Requests()
    {
        // Needs the episode from SetUp. The names matter beyond messages: ExpectSafe and the XML
        // test treat "directory" and "siteListing" differently.
        QList<QPair<QString, PANELVIEWMESSAGE>> requests;
        PANELVIEWMESSAGE home;
        home.m_nCommand = PVM_HOME_PAGE;
        requests.append({ QStringLiteral("home"), home });

        PANELVIEWMESSAGE results;
        results.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
        results.m_nParam = 10;
        results.m_sFirstText = Hostile;
        results.m_aSelection = { m_pEpisode };
        requests.append({ QStringLiteral("searchInside"), results });

        PANELVIEWMESSAGE highlights;
        highlights.m_nCommand = PVM_RESERVED_PAGE;
        requests.append({ QStringLiteral("highlights"), highlights });

        // Title, content and feed title arrive escaped, as data of the answer, while the trailing
        // script and img are real elements of it. The arg call with two values fills both places
        // in one pass, so text put in for %1 is not searched for %2.
        const QString item = QStringLiteral(
            "<episodeitem guid=\"%1\"><title>%1</title><link>javascript:alert(6)</link>"
            "<content>%2</content><origin_feedtitle>%1</origin_feedtitle>"
            "<enclosure><elink>http://h/e.mp3</elink></enclosure><script>alert(7)</script>"
            "<img onerror=\"alert(8)\"/></episodeitem>")
                                 .arg(XmlEscaped(Hostile), XmlEscaped(HostileHTML));
        // Carries a complete service answer inside the message: the address with its query, the
        // query alone, and the body.
        auto answer = [](int code, const QString& script, const QString& query,
                          const QString& body) {
            PANELVIEWMESSAGE request;
            request.m_nCommand = code;
            request.m_nParam = 200;
            request.m_nAttachedObject = 1;
            request.m_sFirstText = QStringLiteral("http://d/scripts/") + script + u'?' + query;
            request.m_sSecondText = query;
            request.m_sThirdText = body;
            return request;
        };
        // Just the search words are escaped; the ampersand that separates the two parameters stays
        // bare.
        const QString query = QStringLiteral("stype=audio&query=") + XmlEscaped(Hostile);
        requests.append({ QStringLiteral("siteListing"),
            answer(PVM_SERVICE_LISTING_PAGE, QStringLiteral("getSiteListing_v2.php"), query,
                QStringLiteral(
                    "<site><feedaddress>javascript:alert(9)</feedaddress><feedtitle>%1</feedtitle>"
                    "<category>%1</category><episodes>%2</episodes></site>")
                    .arg(XmlEscaped(Hostile), item)) });
        requests.append({ QStringLiteral("searchListing"),
            answer(PVM_SERVICE_LISTING_PAGE, QStringLiteral("getSearchListing_v2.php"), query,
                QStringLiteral("<searchresults foundcount=\"1\">%1</searchresults>").arg(item)) });
        requests.append({ QStringLiteral("directory"),
            answer(PVM_DIRECTORY_PAGE, QStringLiteral("getDirectoryListing_v2.php"), query,
                QStringLiteral(
                    "<dirlabel><directoryitem><feedaddress>%1</feedaddress><title>%1</title>"
                    "<link>javascript:alert(10)</link></directoryitem></dirlabel>")
                    .arg(XmlEscaped(Hostile))) });
        // Rated items have the same inside under another element name. The copy is needed because
        // replace changes its string in place, and it renames the start and end tags together.
        requests.append({ QStringLiteral("ratings"),
            answer(PVM_RATINGS_PAGE, QStringLiteral("getRatingListing.php"), query,
                QStringLiteral("<ratings>%1</ratings>")
                    .arg(QString(item).replace(
                        QLatin1String("episodeitem"), QLatin1String("rateditem")))) });
        requests.append({ QStringLiteral("tagListing"),
            answer(PVM_TAG_LISTING_PAGE, QStringLiteral("getTagListing.php"), query,
                QStringLiteral("<taghighlights><highlights>%1</highlights></taghighlights>")
                    .arg(item)) });
        return requests;
    }

    void ExpectSafe(const QString& html, const QString& page)
    {
        // The two halves need each other: a page that drops the outside text would have nothing
        // active either, but it fails the search for Hostile, which must be visible character for
        // character.
        EXPECT_EQ(ActiveContent(html), QStringList()) << qPrintable(page);
        EXPECT_TRUE(VisibleText(html).contains(Hostile)) << qPrintable(page);
        // The directory answer has an address, a title and a link but no content, so the words
        // cannot appear there.
        EXPECT_TRUE(VisibleText(html).contains(QLatin1String("Kept words"))
            || page == QLatin1String("directory"))
            << qPrintable(page);
    }

    PodcastItem* m_pEpisode = nullptr;
};

TEST_F(EscapingTest, TransformMode_EveryPageShowsOutsideTextAsText)
{
    SetMode(true);
    for (const auto& [name, request] : Requests()) {
        SCOPED_TRACE(qPrintable(name));
        const QString html = Page(request);
        ASSERT_FALSE(html.isEmpty());
        ExpectSafe(html, name);
    }
}

TEST_F(EscapingTest, XMLMode_EveryPageIsWellFormedAndXsltprocMakesTheSameHTML)
{
    // Keeps the first pass by page name, so the second pass can compare page with page.
    QHash<QString, QString> transformed;
    SetMode(true);
    for (const auto& [name, request] : Requests())
        transformed[name] = Page(request);

    SetMode(false);
    // A new builder starts the XML pass, so no page state of the first pass carries over.
    NewBuilder();
    for (const auto& [name, request] : Requests()) {
        SCOPED_TRACE(qPrintable(name));
        const QString xml = Page(request);
        // xsltproc needs well-formed input, so a broken page ends the test here and prints the
        // XML.
        ASSERT_EQ(XmlError(xml), QString()) << qPrintable(xml);
        const QString html = RunXsltproc(SavePage(xml));
        ExpectSafe(html, name);
        // The XML mode shows a service answer before the page marks it.
        if (name != QLatin1String("siteListing")) {
            EXPECT_EQ(html.trimmed(), transformed[name].trimmed());
        }
    }
}

TEST_F(EscapingTest, BoxesAndSearchWords_EscapedInTextLinksAndForms)
{
    SetMode(true);
    const QString actions = Builder()->GetLastActionsBox(0, 1);
    EXPECT_EQ(ActiveContent(actions), QStringList());
    EXPECT_TRUE(VisibleText(actions).contains(Hostile));
    // An address with quotes and brackets in it is no web address: its title is no link.
    const QStringList links = AttributeValues(actions, QStringLiteral("href"));
    // Joining the links lets the search find the address anywhere inside any of them, not just as
    // a whole value.
    EXPECT_FALSE(links.join(u' ').contains(QLatin1String("http://h/a.mp3")))
        << qPrintable(links.join(u'\n'));

    PANELVIEWMESSAGE results;
    results.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
    // The added space shows how the query encodes it: the apostrophe becomes %27, the quote %22,
    // the brackets %3E and %3C, the ampersand %26 and the space a plus sign.
    results.m_sFirstText = Hostile + QStringLiteral(" two");
    const QString html = Page(results);
    const QStringList hrefs = AttributeValues(html, QStringLiteral("href"));
    EXPECT_TRUE(hrefs.contains(QStringLiteral("search:stype=audio&query=%27%22%3E%3Cb%3E%26+two")))
        << qPrintable(hrefs.join(u'\n'));
    // The list must contain the exact string as one value, so a quote that ended the attribute
    // early would fail here.
    EXPECT_TRUE(
        AttributeValues(html, QStringLiteral("value")).contains(Hostile + QStringLiteral(" two")));
    EXPECT_EQ(ActiveContent(html), QStringList());
}
