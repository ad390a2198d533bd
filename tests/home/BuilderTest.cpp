/*
 * Checks what the page builder makes for a page code or a help link, where it says the page is
 * saved, which support files it puts beside the pages and which breadcrumb belongs to a page. A
 * test picks the mode with SetMode, true for transformed HTML and false for XML that names its
 * decorator, then asks for a page and questions the same builder about its path, URL or crumbs.
 * Those answers concern the page last built, so the page has to come first. Where the mode changes
 * after a page was built, NewBuilder is called before the next one.
 */
#include "HomeTestSupport.h"

#include "feeds/RSSContentParser.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// The line break at the end is compared too: pages are matched with startsWith against this text
// and what follows it, so a change of whitespace alone makes the tests fail.
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");

// Ends in two line breaks where the declaration has one. A page without a stylesheet is expected
// to lack the whole text, so there the root element comes right after the declaration.
QString Instruction(const QString& decorator)
{
    return QStringLiteral("<?xml-stylesheet type=\"text/xsl\" href=\"%1\"?>\n\n").arg(decorator);
}

// Gives an empty string for a file that can't be opened as well as for an empty one, so a caller
// that needs the content has to check for that itself.
QString FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

using BuilderTest = HomePageTest;

TEST_F(BuilderTest, HomePage_TransformModeWritesHTMLAndXMLModeNamesItsDecorator)
{
    SetMode(true);
    const QString html = Page(PVM_HOME_PAGE);
    EXPECT_EQ(Builder()->GetPageFilePath(), TmpFolder() + QStringLiteral("/home.html"));
    // Path and URL are the same here because the page has no anchor; the help links below have
    // cases where the two differ.
    EXPECT_EQ(Builder()->GetPageURL(), Builder()->GetPageFilePath());
    EXPECT_TRUE(html.startsWith(QLatin1String("<html>"))) << qPrintable(html.left(200));
    EXPECT_TRUE(ActiveContent(html).isEmpty());
    EXPECT_EQ(Page(PVM_HOME_PAGE), html) << "a refresh builds the same page again";

    SetMode(false);
    // The XML half must not run on the builder that made the HTML above.
    NewBuilder();
    const QString xml = Page(PVM_HOME_PAGE);
    EXPECT_EQ(Builder()->GetPageFilePath(), TmpFolder() + QStringLiteral("/home.xml"));
    EXPECT_TRUE(xml.startsWith(Declaration + Instruction(QStringLiteral("LumvioDecorator.xsl"))));
    EXPECT_EQ(XmlError(xml), QString());
    EXPECT_EQ(XPathText(xml, QStringLiteral("/home/tabs/tab[@selected='yes']")),
        QStringLiteral("Latest"));
}

TEST_F(BuilderTest, PageCodes_SelectTheirDecoratorAndTab)
{
    struct Case {
        int m_nCode;
        const char* m_pDecorator; // null: no stylesheet instruction
        const char* m_pSelected; // null: no tab selected
    };
    const Case cases[] = {
        { PVM_HOME_PAGE, "LumvioDecorator.xsl", "Latest" },
        { PVM_SERVICE_LISTING_PAGE, "PlenvorDecorator.xsl", "Search" },
        { PVM_DIRECTORY_PAGE, "DirectoryDecorator.xsl", "Directory" },
        // The highlights page has no tab of its own.
        { PVM_RESERVED_PAGE, "LumvioDecorator.xsl", nullptr },
        { PVM_SEARCH_INSIDE_PAGE, "PlenvorDecorator.xsl", "Search" },
        { PVM_RATINGS_PAGE, "RatingsDecorator.xsl", "Ratings" },
        { PVM_TAG_LISTING_PAGE, "TagHighlightsDecorator.xsl", "Search" },
        { 12345, nullptr, nullptr },
    };
    SetMode(false);
    for (const Case& c : cases) {
        const QString xml = Page(c.m_nCode);
        SCOPED_TRACE(c.m_nCode);
        EXPECT_EQ(XmlError(xml), QString());
        const QString header = Declaration
            + (c.m_pDecorator ? Instruction(QLatin1String(c.m_pDecorator)) : QString());
        // The root element is part of the match, so a stylesheet instruction too many fails as
        // surely as a missing one. For 12345 the page has to start with the declaration and then
        // <home> at once.
        EXPECT_TRUE(xml.startsWith(header + QStringLiteral("<home>"))) << qPrintable(xml.left(160));
        // XPath's string() turns an empty node set into an empty string, so pages without a
        // selected tab go through the same comparison as the others.
        EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/tabs/tab[@selected='yes'])")),
            QLatin1String(c.m_pSelected ? c.m_pSelected : ""));
        EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/tabs/tab")), 4);
        if (!c.m_pDecorator) {
            EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/*")), 1) << "the tab bar only";
        }
    }

    // The transform mode makes the tab bar of those pages with the home decorator.
    SetMode(true);
    NewBuilder();
    const QString html = Page(12345);
    EXPECT_TRUE(html.contains(QLatin1String("TabBar")));
    // Code 12345 selects no tab, so the mark of a selected one must be missing although the bar
    // itself is drawn.
    EXPECT_FALSE(html.contains(QLatin1String("SelectedTab")));
}

// The text engine shows a page without the tabs' padding: the tab bar still reads as
// separate words there.
TEST_F(BuilderTest, TabBar_ReadsAsSeparateTabsWithoutItsStyle)
{
    SetMode(true);
    QTextDocument shown;
    shown.setHtml(Page(PVM_HOME_PAGE));
    const QString text = shown.toPlainText();
    // If the markup had no space between the tabs, the text would read
    // LatestRatingsSearchDirectory and not match. The order of the tabs is checked along with it.
    EXPECT_TRUE(text.contains(QLatin1String("Latest Ratings Search Directory")))
        << qPrintable(text.left(120));
}

TEST_F(BuilderTest, HelpPages_NeverTransformedAndSavedInTheHelpFolder)
{
    // Transform mode matters here: the home page would come out as HTML, while a help page must
    // still start with the declaration and name its stylesheet.
    SetMode(true);
    const QString page = Page(PVM_HELP_PAGE, HELPPAGE_HOWTOS);
    const QFileInfo file(Builder()->GetPageFilePath());
    EXPECT_EQ(file.absolutePath(), HelpFolder());
    // The number in the name isn't fixed, so one to three digits are accepted, such as
    // TmpHelp-7.xml or TmpHelp-123.xml. The anchors at both ends refuse a longer name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TmpHelp-\\d{1,3}\\.xml$"))
                    .match(file.fileName())
                    .hasMatch())
        << qPrintable(file.fileName());
    EXPECT_TRUE(page.startsWith(Declaration + Instruction(QStringLiteral("HelpDecorator.xsl"))));
    EXPECT_EQ(XPathText(page, QStringLiteral("/home/tabs/tab[@selected='yes']")),
        QStringLiteral("Lumvio Help"));
}

// A help link names a file of the help folder, with an optional anchor; a name that
// leads out of the folder is a missing file.
TEST_F(BuilderTest, HelpLinks_ReadFilesOfTheHelpFolderOnly)
{
    SetMode(true);
    // Called for its effect: making the builder copies the help files, which have to exist before
    // they are read below.
    Builder();
    // A text to look for in the cases with ../ in them: if a link got out of the help folder and
    // reached this file, SECRET would turn up in the page.
    WriteFileBytes(m_dir.path() + QStringLiteral("/secret.xml"), "<title>SECRET</title>");
    // The space in the name lets the cases try both + and %20 in a link. The showhighlights: tab
    // is in the file but not in the expected text, so the page has to come out without it.
    WriteFileBytes(HelpFolder() + QStringLiteral("/Page Two.xml"),
        "<home><title>Two</title><tab href=\"showhighlights:\">Highlights</tab></home>");
    const QString home = FileText(HelpFolder() + QStringLiteral("/home.xml"));
    const QString about = FileText(HelpFolder() + QStringLiteral("/AboutLumvio.html"));
    // Both texts must be there, because an empty expected text means a missing file in the loop
    // below and would turn these cases into a different check.
    ASSERT_FALSE(home.isEmpty());
    ASSERT_FALSE(about.isEmpty());

    struct Case {
        const char* m_pLink;
        int m_nParameter;
        QString m_sText; // empty: the tab bar only
        // What the page's URL has after the file path, with the # included.
        const char* m_pAnchor;
        const char* m_pTitle;
    };
    // The last # starts the anchor: "Page%20Two.xml#a#b" gives the anchor "#b" and leaves "Page
    // Two.xml#a" as the name, which no file has. The escaped forms ..%2f and %2e%2e stand for ../
    // and .. and must end the same way as the plain ones.
    const Case cases[] = {
        { "", -1, home, "", "Lumvio Help" },
        { "home.xml#settings", -1, home, "#settings", "Lumvio Help" },
        { "Page+Two.xml", -1, QStringLiteral("<home><title>Two</title></home>"), "", "Two" },
        { "Page%20Two.xml#b", -1, QStringLiteral("<home><title>Two</title></home>"), "#b", "Two" },
        { "Page%20Two.xml#a#b", -1, {}, "#b", "" },
        { "AboutLumvio.html", -1, about, "", "" },
        { "", HELPPAGE_ABOUT, about, "", "" },
        { "../secret.xml", -1, {}, "", "" },
        { "..%2fsecret.xml", -1, {}, "", "" },
        { "%2e%2e/secret.xml", -1, {}, "", "" },
        { "../../etc/passwd", -1, {}, "", "" },
        { "/etc/passwd", -1, {}, "", "" },
        { "missing.xml", -1, {}, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pLink);
        const QString text = Page(PVM_HELP_PAGE, c.m_nParameter, QLatin1String(c.m_pLink));
        const QString path = Builder()->GetPageFilePath();
        EXPECT_EQ(QFileInfo(path).absolutePath(), HelpFolder());
        // The saved page ends in .xml whatever the link names, AboutLumvio.html included.
        EXPECT_TRUE(path.endsWith(QLatin1String(".xml")));
        EXPECT_EQ(Builder()->GetPageURL(), path + QLatin1String(c.m_pAnchor));
        EXPECT_FALSE(text.contains(QLatin1String("SECRET")));
        // One element under the root is the tab bar alone. The crumbs are not looked at for such a
        // page.
        if (c.m_sText.isEmpty()) {
            EXPECT_EQ(XPathCount(text, QStringLiteral("/home/*")), 1) << qPrintable(text);
            continue;
        }
        // The whole text is compared, so anything the builder put around the content of a help
        // file would fail here.
        EXPECT_EQ(text, c.m_sText);
        QList<PANELVIEWMESSAGE*> crumbs;
        Builder()->GeneratePagePath(&crumbs);
        // The second crumb is checked for pages opened by a link. It takes its label from the
        // title in the file, or stays without one as for AboutLumvio.html, and keeps the link as
        // it was given, escapes and anchor included.
        if (*c.m_pLink && c.m_nParameter == -1) {
            ASSERT_EQ(crumbs.size(), 2);
            EXPECT_EQ(crumbs[1]->m_sThirdText, QLatin1String(c.m_pTitle));
            EXPECT_EQ(crumbs[1]->m_sFirstText, QLatin1String(c.m_pLink));
        }
        qDeleteAll(crumbs);
    }
}

TEST_F(BuilderTest, PageFiles_CopiedBesideThePagesWhenMissingOrOlder)
{
    const QString decorator = TmpFolder() + QStringLiteral("/LumvioDecorator.xsl");
    WriteFileBytes(decorator, "stale");
    QFile stale(decorator);
    // QFile sets a file time only on an open file, and the handle is closed again before the
    // builder gets to replace the file.
    ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
    // The old date is what makes the builder replace the file. In the malformed decorator test the
    // file keeps its fresh date and is left alone.
    ASSERT_TRUE(stale.setFileTime(
        QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    stale.close();
    Builder();
    for (const char* name : { "LumvioDecorator.xsl", "PlenvorDecorator.xsl", "RatingsDecorator.xsl",
             "TagHighlightsDecorator.xsl", "DirectoryDecorator.xsl", "PostStyle.css" })
        EXPECT_TRUE(QFile::exists(TmpFolder() + u'/' + QLatin1String(name))) << name;
    for (const char* name :
        { "home.xml", "AboutLumvio.html", "HelpDecorator.xsl", "PostStyle.css" })
        EXPECT_TRUE(QFile::exists(HelpFolder() + u'/' + QLatin1String(name))) << name;
    // The file existed before the builder did, so the exists check above says nothing about its
    // replacement; the changed content does.
    EXPECT_NE(FileBytes(decorator), QByteArray("stale"));
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

TEST_F(BuilderTest, MalformedDecorator_ReportedOnceAndItsPagesComeOutEmpty)
{
    // A decorator the user changed (newer than the shipped one) stays as it is.
    WriteFileBytes(TmpFolder() + QStringLiteral("/LumvioDecorator.xsl"), "<xsl:stylesheet><broken");
    SetMode(true);
    Builder();
    // The report comes when the builder is made, before a page is asked for.
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_EQ(m_pBoxes->AskedBoxes()[0].caption, QStringLiteral("Error Loading XML"));
    EXPECT_EQ(Page(PVM_HOME_PAGE), QString());
    EXPECT_FALSE(Page(PVM_SEARCH_INSIDE_PAGE).isEmpty()) << "the other decorators still work";
}

// The breadcrumb of each kind of page: code, parameter, label, and the query texts that
// an entry takes along.
TEST_F(BuilderTest, PagePath_EntriesByPage)
{
    struct Crumb {
        int m_nCode;
        int m_nParameter;
        const char* m_pLabel;
        const char* m_pSearchText;
    };
    struct Case {
        const char* m_pName;
        PANELVIEWMESSAGE m_Request;
        QList<Crumb> m_aCrumbs;
    };
    // The link goes to the first text, the search to the second and the tag to the third. Cases
    // with answer 1 carry a service answer in the third text and the HTTP status 200 as the
    // parameter.
    auto request = [](int code, int parameter, const char* link, const char* search,
                       const char* tag = "", quintptr answer = 0) {
        PANELVIEWMESSAGE r;
        r.m_nCommand = code;
        r.m_nParam = parameter;
        r.m_sFirstText = QString::fromUtf8(link);
        r.m_sSecondText = QString::fromUtf8(search);
        r.m_sThirdText = QString::fromUtf8(tag);
        r.m_nAttachedObject = answer;
        return r;
    };
    // Inside the character data section &amp; survives parsing, so the title must be decoded once
    // more, and its three spaces become one. Its & is then doubled in the label: "Tom && Jerry
    // Show". The category is decoded by the parser and loses its trailing spaces; its & stays
    // single in the label and becomes %26 in the query.
    const char* siteAnswer = "<site><feedaddress>http://h/f.xml</feedaddress>"
                             "<feedtitle><![CDATA[Tom &amp; Jerry]]>   Show</feedtitle>"
                             "<category>Science &amp; Nature  </category></site>";
    // Crumbs run from the general page to the one shown, and the home page has none.
    // "stype=video&query=cats+and+dogs" gives "Searching Video : cats and dogs", with + read as a
    // space. The status 200 stays on the crumb of the site listing, while the directory's crumbs
    // have -1.
    const Case cases[] = {
        { "siteListingWithCategory",
            request(PVM_SERVICE_LISTING_PAGE, 200,
                "http://d/scripts/getSiteListing_v2.php?siteaddress=x", "siteaddress=x", siteAnswer,
                1),
            { { PVM_SERVICE_LISTING_PAGE, -1, "Search at Plenvor", "" },
                { PVM_DIRECTORY_PAGE, 0, "Tag : Science & Nature", "label=Science+%26+Nature" },
                { PVM_SERVICE_LISTING_PAGE, 200, "Feed : Tom && Jerry Show", "siteaddress=x" } } },
        { "searchListing",
            request(PVM_SERVICE_LISTING_PAGE, -1, "", "stype=video&query=cats+and+dogs"),
            { { PVM_SERVICE_LISTING_PAGE, -1, "Search at Plenvor", "" },
                { PVM_SERVICE_LISTING_PAGE, -1, "Searching Video : cats and dogs",
                    "stype=video&query=cats+and+dogs" } } },
        { "tagSearch", request(PVM_SERVICE_LISTING_PAGE, -1, "", "tag=jazz"),
            { { PVM_SERVICE_LISTING_PAGE, -1, "Search at Plenvor", "" },
                { PVM_SERVICE_LISTING_PAGE, -1, "Searching : jazz", "tag=jazz" } } },
        { "directoryCategory",
            request(PVM_DIRECTORY_PAGE, 200,
                "http://d/scripts/getDirectoryListing_v2.php?category=Arts", "category=Arts",
                "<dircategory/>", 1),
            { { PVM_DIRECTORY_PAGE, -1, "Plenvor Directory", "" },
                { PVM_DIRECTORY_PAGE, -1, "Category : Arts", "category=Arts" } } },
        { "directoryLabel",
            request(
                PVM_DIRECTORY_PAGE, 200, "http://d/x.php?label=Folk%20Music", "", "<dirlabel/>", 1),
            { { PVM_DIRECTORY_PAGE, -1, "Plenvor Directory", "" },
                { PVM_DIRECTORY_PAGE, -1, "Tag : Folk Music", "" } } },
        { "searchInsideQuery", request(PVM_SEARCH_INSIDE_PAGE, -1, "", "query=foo+bar", "", 0),
            { { PVM_SEARCH_INSIDE_PAGE, -1, "Searching inside Lumvio : foo bar", "" } } },
        { "searchInsidePlain", request(PVM_SEARCH_INSIDE_PAGE, -1, "", "plain words"),
            { { PVM_SEARCH_INSIDE_PAGE, -1, "Searching inside Lumvio : plain words", "" } } },
        { "ratings", request(PVM_RATINGS_PAGE, -1, "", ""),
            { { PVM_RATINGS_PAGE, 0, "Lumvio Ratings", "" } } },
        { "tagListing", request(PVM_TAG_LISTING_PAGE, -1, "", "tag=news"),
            { { PVM_TAG_LISTING_PAGE, -1, "Search at Plenvor", "" },
                { PVM_TAG_LISTING_PAGE, -1, "Tag : news", "tag=news" } } },
        { "howTos", request(PVM_HELP_PAGE, HELPPAGE_HOWTOS, "", ""),
            { { PVM_HELP_PAGE, 0, "Lumvio Help", "" },
                { PVM_HELP_PAGE, HELPPAGE_HOWTOS, "How-Tos", "" } } },
        { "home", request(PVM_HOME_PAGE, -1, "", ""), {} },
    };
    SetMode(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pName);
        Page(c.m_Request);
        QList<PANELVIEWMESSAGE*> crumbs;
        Builder()->GeneratePagePath(&crumbs);
        // The loop indexes both lists by the same number, so a difference in size has to end the
        // test here.
        ASSERT_EQ(crumbs.size(), c.m_aCrumbs.size());
        for (qsizetype i = 0; i < crumbs.size(); ++i) {
            EXPECT_EQ(crumbs[i]->m_nCommand, c.m_aCrumbs[i].m_nCode) << i;
            EXPECT_EQ(crumbs[i]->m_nParam, c.m_aCrumbs[i].m_nParameter) << i;
            EXPECT_EQ(crumbs[i]->m_sThirdText, QString::fromUtf8(c.m_aCrumbs[i].m_pLabel)) << i;
            EXPECT_EQ(crumbs[i]->m_sSecondText, QString::fromUtf8(c.m_aCrumbs[i].m_pSearchText))
                << i;
        }
        // GeneratePagePath leaves the crumbs to its caller, who has to delete them.
        qDeleteAll(crumbs);
    }
}
