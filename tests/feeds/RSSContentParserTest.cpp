#include "feeds/RSSContentParser.h"
#include "feeds/FeedConstants.h"
#include "feeds/ReaderShutdown.h"
#include "feeds/Tag.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QDir>
#include <QFile>

namespace {

struct ReadCase {
    const char* pszText;
    int nResult;
    int nError;
};

Tag* Child(Tag* tag, const char* name)
{
    return tag ? tag->getChildTag(QString::fromLatin1(name)) : nullptr;
}

QString Nested(int depth)
{
    return QStringLiteral("<a>").repeated(depth) + QStringLiteral("x")
        + QStringLiteral("</a>").repeated(depth);
}

} // namespace

TEST(RSSContentParser, ParseDocument_ResultAndErrorCode)
{
    const ReadCase cases[] = {
        { "", 0, -1 },
        // No element at all, or a text cut before the first start tag was whole.
        { "   ", 0, 1 },
        { "<?xml version=\"1.0\"?>\n<!-- only a comment -->", 0, 1 },
        { "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss vers", 0, 1 },
        { "<?xml version=\"1.0\"?>\n<html><body>x</body></html>", 0, 2 },
        { "<!DOCTYPE html><HTML>", 0, 2 },
        // Far enough behind other tokens a page is read as an ordinary document.
        { "<?a?><?b?><?c?><?d?><?e?><html><body>x</body></html>", 1, -1 },
        { "<rss><channel><title>x</title></channel></rss>", 1, -1 },
        { "\xEF\xBB\xBF<?xml version=\"1.0\"?><rss/>", 1, -1 },
        // Elements that are never closed are read to the end of the text.
        { "<rss><channel><item><title>t</title>", 1, -1 },
        { "<doc><channel><title>x", 0, 1 },
        { "<doc><a", 0, 1 },
        { "<doc>x<!DOCTYPE", 0, 5 },
        { "<doc>x<!-- c -->", 0, 1 },
        // A feed whose text stops inside a token was cut there.
        { "<rss><channel><title>x", 1, -1 },
        { "<rss><a", 1, -1 },
        { "<rss>x<!DOCTYPE", 1, -1 },
        { "<feed><entry><id>1</id></entry><entry><title><![CDATA[x", 1, -1 },
    };
    for (const ReadCase& c : cases) {
        RSSContentParser reader(QString::fromUtf8(c.pszText));
        EXPECT_EQ(reader.parseDocument(0, 0), c.nResult) << c.pszText;
        EXPECT_EQ(reader.m_nError, c.nError) << c.pszText;
    }
}

TEST(RSSContentParser, CutFeed_RootNeverClosed_ItemTheTextEndedInLeftOut)
{
    struct CutCase {
        const char* pszText;
        bool bCut;
        int nItems; // children named "item" or "entry" of the channel or feed
    };
    const CutCase cases[] = {
        { "<rss><channel><item><title>t</title></item><item><title>u</title>", true, 1 },
        // Cut inside a token: a tag, a text, a section, an end tag.
        { "<rss><channel><item><title>t</title></item><item><tit", true, 1 },
        { "<rss><channel><item><title>t</title></item><item><title>u", true, 1 },
        { "<rss><channel><item><title>t</title></item><item><title><![CDATA[u", true, 1 },
        { "<rss><channel><item><title>t</title></ite", true, 0 },
        { "<rss><channel><item><title>t</title></item></channel></rs", true, 1 },
        // What follows a closed root is not read: the feed is whole.
        { "<rss><channel><item/></channel></rss>\n<br />\n<b>Warning</b>: x<br />", false, 1 },
        { "<rss><channel><item/></channel></rss>abc", false, 1 },
        { "<feed><entry/></feed><?php ?>", false, 1 },
        { "<rss><channel><title>x</title>\n  ", true, 0 },
        { "<feed><entry><id>1</id></entry><entry><id>2</id>", true, 1 },
        // Nested markup the text ended in takes its item with it.
        { "<rss><channel><item><description><p>a<b>b</b>", true, 0 },
        { "<rss><channel><item/></channel></rss>\n<!-- made by hand -->\n\t", false, 1 },
        { "<rdf:RDF><channel/><item/></RDF:rdf >", false, 1 },
        { "<feed><entry/></feed>\r\n", false, 1 },
        { "<rss/>", false, 0 },
        // Only feeds: other documents are read as before.
        { "<opml><body><outline text=\"a\">", false, 0 },
    };
    for (const CutCase& c : cases) {
        for (const bool defer : { false, true }) {
            RSSContentParser reader(QString::fromUtf8(c.pszText));
            if (defer)
                reader.DeferItems();
            ASSERT_EQ(reader.parseDocument(0, 0), 1) << c.pszText;
            EXPECT_EQ(reader.m_bCut, c.bCut) << c.pszText;
            int items = 0;
            for (int index = reader.startGetItems();
                 index != -1 && (index = reader.getNextItem(nullptr, 1, index)) != -1;)
                ++items;
            EXPECT_EQ(items, c.nItems) << c.pszText;
        }
    }
}

TEST(RSSContentParser, Tree_KeepsLastTextPieceAndChildrenInOrder)
{
    RSSContentParser reader(
        QStringLiteral("<?xml version=\"1.0\"?><!-- c --><doc><p>one<b>x</b>two</p>"
                       "<t1><![CDATA[A]]></t1><t2>A <![CDATA[B]]></t2>"
                       "<open><inner>v</wrong><after/></doc>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);
    Tag* root = reader.GetRootTag();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), QStringLiteral("doc"));

    Tag* p = Child(root, "p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getValue(), QStringLiteral("two"));
    ASSERT_EQ(p->getChildCount(), 1);
    EXPECT_EQ(p->getChild(0)->getValue(), QStringLiteral("x"));

    EXPECT_EQ(Child(root, "t1")->getValue(), QStringLiteral("A"));
    // Text around a section is one piece with it, the section's marker left out.
    EXPECT_EQ(Child(root, "t2")->getValue(), QStringLiteral("A B"));

    // "</wrong>" closes whatever element is open.
    Tag* open = Child(root, "open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(Child(open, "inner")->getValue(), QStringLiteral("v"));
    EXPECT_NE(Child(open, "after"), nullptr);
}

TEST(RSSContentParser, Tree_AcceptsNamesNoXmlParserTakes)
{
    RSSContentParser reader(QStringLiteral("<map><4:26>x</4:26><3:1 v=\"1\"/></map>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);
    Tag* root = reader.GetRootTag();
    ASSERT_EQ(root->getChildCount(), 2);
    EXPECT_EQ(root->getChild(0)->getName(), QStringLiteral("4:26"));
    EXPECT_EQ(root->getChild(0)->getValue(), QStringLiteral("x"));
    // A name that does not begin with a letter gets no attributes.
    EXPECT_EQ(root->getChild(1)->getName(), QStringLiteral("3:1"));
    EXPECT_TRUE(root->getChild(1)->getAttributes().isEmpty());
}

TEST(RSSContentParser, ChannelAndItemList_FoundForRssAndAtom)
{
    RSSContentParser rss(QStringLiteral(
        "<rss><channel><title>t</title><item><title>i</title></item></channel></rss>"));
    ASSERT_EQ(rss.parseDocument(0, 0), 1);
    EXPECT_EQ(rss.m_bAtom, 0);
    ASSERT_NE(rss.m_pChannelTag, nullptr);
    EXPECT_EQ(rss.m_pChannelTag->getName(), QStringLiteral("channel"));
    EXPECT_EQ(rss.m_pItemsTag, rss.m_pChannelTag);

    RSSContentParser atom(QStringLiteral(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>1</id></entry></feed>"));
    ASSERT_EQ(atom.parseDocument(0, 0), 1);
    EXPECT_EQ(atom.m_bAtom, 1);
    EXPECT_EQ(atom.m_pChannelTag, atom.GetRootTag());
    EXPECT_EQ(atom.m_pItemsTag, atom.GetRootTag());

    // The Atom test is made on the token as written.
    RSSContentParser upper(QStringLiteral("<Feed><entry/></Feed>"));
    ASSERT_EQ(upper.parseDocument(0, 0), 1);
    EXPECT_EQ(upper.m_bAtom, 0);
    EXPECT_EQ(upper.m_pChannelTag, nullptr);
}

TEST(RSSContentParser, XhtmlContent_KeptAsTreeAndDecodedOnlyDirectlyInsideContent)
{
    RSSContentParser reader(
        QStringLiteral("<feed><entry><content type=\"application/xhtml+xml\">Fish &amp; <div>"
                       "Chips &amp; <b>Peas</b></div></content></entry></feed>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);
    Tag* content = Child(Child(reader.GetRootTag(), "entry"), "content");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->getValue().isEmpty());
    ASSERT_EQ(content->getChildCount(), 2);
    EXPECT_EQ(content->getChild(0)->getName(), QString());
    EXPECT_EQ(content->getChild(0)->getValue(), QStringLiteral("Fish &"));
    Tag* div = content->getChild(1);
    EXPECT_EQ(div->getName(), QStringLiteral("div"));
    ASSERT_EQ(div->getChildCount(), 2);
    EXPECT_EQ(div->getChild(0)->getValue(), QStringLiteral("Chips &amp;"));
    EXPECT_EQ(Child(div, "b")->getChild(0)->getValue(), QStringLiteral("Peas"));
}

TEST(RSSContentParser, Nesting_DeeperThanTheLimitIsBrokenMarkup)
{
    RSSContentParser deepest(Nested(FeedConstants::MaxElementDepth));
    EXPECT_EQ(deepest.parseDocument(0, 0), 1);

    RSSContentParser tooDeep(Nested(FeedConstants::MaxElementDepth + 1));
    EXPECT_EQ(tooDeep.parseDocument(0, 0), 0);
    EXPECT_EQ(tooDeep.m_nError, FeedConstants::ReaderBrokenMarkup);

    // Far deeper input, inside XHTML content too, fails the same way without exhausting the stack.
    RSSContentParser hostile(QStringLiteral("<feed><content type=\"application/xhtml+xml\">")
        + QStringLiteral("<div>").repeated(200000));
    EXPECT_EQ(hostile.parseDocument(0, 0), 0);
    EXPECT_EQ(hostile.m_nError, FeedConstants::ReaderBrokenMarkup);
}

TEST(RSSContentParser, Shutdown_StopsReading)
{
    RSSContentParser reader(QStringLiteral("<rss><channel/></rss>"));
    SetReaderShutdownTest([] { return true; });
    const int result = reader.parseDocument(0, 0);
    SetReaderShutdownTest(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reader.m_nError, -1);

    RSSContentParser ignoring(QStringLiteral("<rss><channel/></rss>"));
    SetReaderShutdownTest([] { return true; });
    const int ignored = ignoring.parseDocument(1, 0);
    SetReaderShutdownTest(nullptr);
    EXPECT_EQ(ignored, 1);
}

namespace {

// A shutdown that comes while a long document is read: the registry's test says no the
// first three times it is asked and yes from then on.
std::atomic<int> g_nShutdownAsks { 0 };

struct LongDocumentCase {
    const char* pszName;
    QString sText;
    bool bDefer;
    int nIgnoreShutdown;
};

void PrintTo(const LongDocumentCase& example, std::ostream* out)
{
    *out << example.pszName;
}

class ShutdownMidDocument : public testing::TestWithParam<LongDocumentCase> { };

TEST_P(ShutdownMidDocument, StopsReading)
{
    const LongDocumentCase& example = GetParam();
    RSSContentParser reader(example.sText);
    if (example.bDefer)
        reader.DeferItems();
    g_nShutdownAsks = 0;
    SetReaderShutdownTest([] { return ++g_nShutdownAsks > 3; });
    const int result = reader.parseDocument(example.nIgnoreShutdown, 0);
    SetReaderShutdownTest(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reader.m_nError, -1);
}

QString ManyItems()
{
    return QStringLiteral("<rss><channel><title>t</title>")
        + QStringLiteral("<item><guid>g</guid><title>a</title><description>d</description></item>")
              .repeated(500)
        + QStringLiteral("</channel></rss>");
}

// A short item first: a reader that defers items reads the first one whole.
QString OneLongItem()
{
    return QStringLiteral("<rss><channel><item><guid>f</guid></item><item><guid>g</guid>")
        + QStringLiteral("<category><b>c</b></category>").repeated(2000)
        + QStringLiteral("</item></channel></rss>");
}

INSTANTIATE_TEST_SUITE_P(RSSContentParser, ShutdownMidDocument,
    testing::Values(LongDocumentCase { "ManyItems", ManyItems(), false, 0 },
        LongDocumentCase { "ManyItemsDeferred", ManyItems(), true, 0 },
        LongDocumentCase { "OneLongItem", OneLongItem(), false, 0 },
        LongDocumentCase { "OneLongItemDeferred", OneLongItem(), true, 0 },
        // XHTML content stops at a shutdown even when the rest of the document ignores it.
        LongDocumentCase { "XhtmlContentIgnoringShutdown",
            QStringLiteral("<feed><entry><content type=\"application/xhtml+xml\">")
                + QStringLiteral("<p>x</p>").repeated(2000)
                + QStringLiteral("</content></entry></feed>"),
            false, 1 }),
    [](const testing::TestParamInfo<LongDocumentCase>& info) {
        return std::string(info.param.pszName);
    });

} // namespace

TEST(RSSContentParser, InitParser_MapsModuleNamespacesToNumbers)
{
    RSSContentParser::InitParser();
    EXPECT_EQ(RSSContentParser::ModuleIDs.size(), 11);
    EXPECT_EQ(RSSContentParser::ModuleIDs.value(QStringLiteral("http://purl.org/dc/elements/1.1/")),
        QStringLiteral("1"));
    EXPECT_EQ(RSSContentParser::ModuleIDs.value(
                  QStringLiteral("http://www.itunes.com/dtds/podcast-1.0.dtd")),
        QStringLiteral("10"));
    EXPECT_EQ(RSSContentParser::ModuleIDs.value(QStringLiteral("http://search.yahoo.com/mrss/")),
        QStringLiteral("11"));
}

// Inputs the fuzzer once crashed or hung on are read to the end their tables give (the
// "result" and "error" lines of "<input>.expected"), and the tree prints.
TEST(RSSContentParser, FuzzFindings_ReadToTheirExpectedOutcome)
{
    const QDir folder(QStringLiteral(LUMVIO_TEST_DATA "/feeds/fuzz"));
    QStringList inputs = folder.entryList(QDir::Files);
    inputs.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".expected")); });
    ASSERT_FALSE(inputs.isEmpty()) << folder.path().toStdString();
    for (const QString& name : std::as_const(inputs)) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QFile table(folder.filePath(name + QStringLiteral(".expected")));
        ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
        int result = -2;
        int error = -2;
        for (const QByteArray& line : table.readAll().split('\n')) {
            if (line.startsWith("result "))
                result = line.mid(7).toInt();
            else if (line.startsWith("error "))
                error = line.mid(6).toInt();
        }
        RSSContentParser reader(QString::fromUtf8(file.readAll()));
        EXPECT_EQ(reader.parseDocument(0, 0), result);
        EXPECT_EQ(reader.m_nError, error);
        if (Tag* root = reader.GetRootTag()) {
            EXPECT_FALSE(root->printTag(false).isEmpty());
        }
    }
}
