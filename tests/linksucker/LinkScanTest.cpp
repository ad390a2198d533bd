// Reading a page's text for media links and frames, without fetching anything.
#include "posts/WebPageLinkSucker.h"

#include <gtest/gtest.h>

namespace {

// The address that relative links are read against: "media/ep1.mp3" lands under /shows/, while
// "/a.mp3" starts from the root of the host.
const QString Page = QStringLiteral("http://127.0.0.1/shows/notes.html");

// One row of the table: a page text and what the scan must return for it. Rows that leave
// m_aFrames out still check that no frame is reported.
struct ScanCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* m_pName;
    const char* m_pText;
    QStringList m_aLinks;
    QStringList m_aFrames = {};
};

class LinkScanTest : public ::testing::TestWithParam<ScanCase> { };

TEST_P(LinkScanTest, FindsTheLinksThePageOffers)
{
    const ScanCase& item = GetParam();
    const WebPageLinkSucker::PageLinks found
        = WebPageLinkSucker::findObjectTag(QString::fromUtf8(item.m_pText), Page);
    EXPECT_EQ(found.m_aLinks, item.m_aLinks);
    EXPECT_EQ(found.m_aFrames, item.m_aFrames);
}

// Both lists are compared element by element, so the order in a row counts. In
// DuplicatesOnceInFirstOrder, "/a.mp3" and the full address resolve to the same link, which is
// listed once, ahead of b.mp3. In UpperCaseTagsEntitiesAndFragment, "&amp;" is decoded and "#t=5"
// dropped, but "%20" stays encoded.
const ScanCase Cases[] = {
    { "RelativeHrefResolvedAgainstThePage", "<p><a href=\"media/ep1.mp3\">Listen</a></p>",
        { "http://127.0.0.1/shows/media/ep1.mp3" } },
    { "BaseHrefTakesThePlaceOfThePage",
        "<head><base href='http://127.0.0.1/cdn/'></head><a href=ep1.mp3>x</a>",
        { "http://127.0.0.1/cdn/ep1.mp3" } },
    { "BaseOfAnotherSchemeIsIgnored", "<base href='file:///tmp/'><a href=ep1.mp3>x</a>",
        { "http://127.0.0.1/shows/ep1.mp3" } },
    { "UpperCaseTagsEntitiesAndFragment", "<A HREF=\"/Ep%201.MP3?a=1&amp;b=2#t=5\">x</A>",
        { "http://127.0.0.1/Ep%201.MP3?a=1&b=2" } },
    { "OnlyPlayableFiles", "<a href=\"a.pdf\">a</a><a href=\"b.html\">b</a><a href=\"c.ogg\">c</a>",
        { "http://127.0.0.1/shows/c.ogg" } },
    { "QuotedValueOfAnObjectKeepsItsCase",
        "<object classid=\"x\"><param name=\"autostart\" value=\"true\">"
        "<param name=\"FileName\" VALUE='/Audio/Show.MP3'></object>",
        { "http://127.0.0.1/Audio/Show.MP3" } },
    { "BareAddressInText", "<p>Download: http://127.0.0.1/files/show.m4a now</p>",
        { "http://127.0.0.1/files/show.m4a" } },
    { "BareAddressInPlainTextWithoutMarkup", "get it at https://127.0.0.1/x.mp3",
        { "https://127.0.0.1/x.mp3" } },
    { "CommentsScriptsStylesAndSelectsSkipped",
        "<!-- <a href=\"old.mp3\">old</a> http://127.0.0.1/old2.mp3 -->"
        "<script>for (i=0;i<n;i++) { s = \"<a href='js.mp3'>\"; }</script>"
        "<style>p { background: url(http://127.0.0.1/style.mp3) }</style>"
        "<select><option>http://127.0.0.1/option.mp3</option></select>"
        "<a href=\"kept.mp3\">kept</a>",
        { "http://127.0.0.1/shows/kept.mp3" } },
    { "DuplicatesOnceInFirstOrder",
        "<a href=\"/a.mp3\">1</a><a href=\"http://127.0.0.1/a.mp3\">2</a>"
        "<a href=\"b.mp3\">3</a> http://127.0.0.1/a.mp3",
        { "http://127.0.0.1/a.mp3", "http://127.0.0.1/shows/b.mp3" } },
    { "OtherSchemesIgnored",
        "<a href=\"javascript:play('x.mp3')\">js</a><a href=\"file:///etc/x.mp3\">file</a>"
        "<a href=\"ftp://127.0.0.1/x.mp3\">ftp</a><a href=\"data:audio/mp3,x.mp3\">data</a>"
        " ftp://127.0.0.1/y.mp3",
        {} },
    { "FramesInOrderOnlyWebPages",
        "<iframe src=\"/inner.html\"></iframe><frame src='about:blank'>"
        "<frame src=\"javascript:x\"><frame src=\"https://127.0.0.1/other.html\">",
        {}, { "http://127.0.0.1/inner.html", "https://127.0.0.1/other.html" } },
    { "BrokenMarkupEndsTheScanKeepingWhatCameBefore",
        "<a href=\"one.mp3\">one</a><a href=\"two.mp3\"", { "http://127.0.0.1/shows/one.mp3" } },
};

// Names each test after its row, so a failure shows OnlyPlayableFiles, for example, instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Pages, LinkScanTest, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.m_pName); });

// findObjectTag would report the object's value as a link and list the iframe as a frame; this
// function returns only the ordinary link from the same kind of text.
TEST(LinkScan, ExtractMediaLinks_LeavesObjectValuesAndFramesOut)
{
    QStringList links;
    WebPageLinkSucker::ExtractMediaLinks(
        QStringLiteral("<object><param value=\"/o.mp3\"></object><iframe src=\"/f.html\">"
                       "<a href=\"/a.mp3\">a</a>"),
        Page, &links);
    EXPECT_EQ(links, QStringList { "http://127.0.0.1/a.mp3" });
}

// A long run of markup that opens much and closes little is read in one pass.
TEST(LinkScan, HostileRunsStayLinear)
{
    // An object that is never closed, followed by 20,000 values of 10 characters each. None names
    // a playable file, so no link may come out.
    const QString values
        = QStringLiteral("<object>") + QStringLiteral("value=\"x\" ").repeated(20000);
    // 1.6 million characters with 400,000 places where an address seems to start, but none goes on
    // with "://". Rereading the rest of the text from each start would take about 320 billion
    // steps, where one pass takes 1.6 million.
    const QString https = QStringLiteral("<p>") + QStringLiteral("http").repeated(400000);
    for (const QString& text : { values, https }) {
        const WebPageLinkSucker::PageLinks found = WebPageLinkSucker::findObjectTag(text, Page);
        EXPECT_TRUE(found.m_aLinks.isEmpty());
    }
}

} // namespace
