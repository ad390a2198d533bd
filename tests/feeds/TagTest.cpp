/*
 * Checks how one tag token is cut into a lower-case name and an attribute map, how text is cleaned
 * depending on those attributes, and how a parsed tree is searched and written back as markup. The
 * attribute and cleaning tests feed a bare Tag by hand, and where decoding matters they call
 * parseAttributes first, because the type attribute decides it. The lookup and printing tests let
 * RSSContentParser build the tree from a whole document and start at its root tag. The expected
 * strings are exact, so blanks and line breaks in the output are part of what is checked.
 */
#include "feeds/Tag.h"
#include "feeds/PrintTemplate.h"
#include "feeds/RSSContentParser.h"
#include "feeds/ReaderShutdown.h"

#include <gtest/gtest.h>

#include <QMap>
#include <memory>

namespace {

// One token with the name and the complete attribute map expected from it. The map is compared as
// a whole, so an attribute too many fails just as a missing one does.
struct AttributeCase {
    const char* pszToken;
    const char* pszName;
    QMap<QString, QString> mAttributes;
};

} // namespace

TEST(Tag, ParseAttributes_ReadsNamesQuotesAndBlankRules)
{
    const AttributeCase cases[] = {
        { "<Item Rel=\"X\">", "item", { { "rel", "X" } } },
        { "<a href='x' title=\"y z \">", "a", { { "href", "x" }, { "title", "y z" } } },
        { "<a title=\" y\">", "a", { { "title", "y" } } },
        { "<a title=\"it's\">", "a", { { "title", "it's" } } },
        { "<a title='say \"hi\"'>", "a", { { "title", "say \"hi\"" } } },
        // An unquoted value is never stored and runs into the next name.
        { "<a x=1 y=\"2\">", "a", { { "x1y", "2" } } },
        { "<3a x=\"1\">", "3a", {} },
        { "<a t = \"v\" u=\"a=b\">", "a", { { "t", "v" }, { "u", "a=b" } } },
        { "<a t=\"1\" t=\"2\"/>", "a", { { "t", "2" } } },
        // Values are neither decoded nor trimmed beyond the rules above.
        { "<a t=\"x &amp; y\">", "a", { { "t", "x &amp; y" } } },
        { "<a t=\"open>", "a", {} },
        { "<rdf:li rdf:resource=\"u\"/>", "rdf:li", { { "rdf:resource", "u" } } },
        // Line breaks and tabs after the name end it as a blank does.
        { "<enclosure\nurl=\"a/b.mp3\"/>", "enclosure", { { "url", "a/b.mp3" } } },
        { "<enclosure\r\n  url=\"a/b.mp3\"\tlength=\"5\"\n  type=\"audio/mpeg\" />", "enclosure",
            { { "url", "a/b.mp3" }, { "length", "5" }, { "type", "audio/mpeg" } } },
        { "<Item\t/>", "item", {} },
        // Blanks inside a name are left out; a value loses one trailing blank only, and
        // after an empty name every blank.
        { "<a da ta=\"v  \" e=\"\">", "a", { { "data", "v " }, { "e", "" } } },
        { "<a =\" x y \">", "a", { { "", "xy" } } },
    };
    for (const AttributeCase& c : cases) {
        // Each case gets its own Tag, so attributes read from an earlier token cannot turn up in a
        // later result.
        Tag tag;
        tag.parseAttributes(QString::fromUtf8(c.pszToken));
        EXPECT_EQ(tag.getName(), QString::fromUtf8(c.pszName)) << c.pszToken;
        EXPECT_EQ(tag.getAttributes(), c.mAttributes) << c.pszToken;
    }
}

TEST(Tag, PreProcessString_DecodesOnlyInsideHtmlContent)
{
    // The one input carries outer blanks, a complete reference and a plus sign, so a single
    // comparison shows trimming, decoding and the handling of "+" together.
    const QString text = QStringLiteral("  Fish &amp; Chips+Peas  ");

    // With no type attribute at all the reference stays encoded and only the outer blanks go.
    Tag title;
    title.parseAttributes(QStringLiteral("<title>"));
    EXPECT_EQ(title.preProcessString(text), QStringLiteral("Fish &amp; Chips+Peas"));

    Tag html;
    html.parseAttributes(QStringLiteral("<content type=\"text/html\">"));
    // A "+" in a text is the writer's own ("C++"), never a blank.
    EXPECT_EQ(html.preProcessString(text), QStringLiteral("Fish & Chips+Peas"));

    // The value "text" alone does not switch decoding on, although "text/html" above, which begins
    // with it, does.
    Tag plain;
    plain.parseAttributes(QStringLiteral("<content type=\"text\">"));
    EXPECT_EQ(plain.preProcessString(text), QStringLiteral("Fish &amp; Chips+Peas"));

    // Without both "&" and ";" the text is only trimmed.
    EXPECT_EQ(html.preProcessString(QStringLiteral(" a+b & c ")), QStringLiteral("a+b & c"));
}

TEST(Tag, PreProcessString_NeverSplitsAReferenceAcrossChunks)
{
    Tag html;
    html.parseAttributes(QStringLiteral("<content type=\"html\">"));
    // The reference would straddle the end of the first 10,000 characters.
    const QString text = QString(9997, u'x') + QStringLiteral("&amp;y");
    // The "&" sits at index 9997, so the first 10,000 characters would end after "&am" and leave
    // "p;y" for the next piece. Neither half could be decoded alone, and the expected "&y" shows
    // that the reference was kept whole.
    EXPECT_EQ(html.preProcessString(text), QString(9997, u'x') + QStringLiteral("&y"));
}

TEST(Tag, PreProcessString_DuringShutdown_GivesEmptyText)
{
    Tag title;
    // The shutdown test stays installed until it is replaced, so it is taken out again right after
    // the call; otherwise the text cleaning in later tests would come back empty too.
    SetReaderShutdownTest([] { return true; });
    const QString cleaned = title.preProcessString(QStringLiteral("a &amp; b"));
    SetReaderShutdownTest(nullptr);
    EXPECT_TRUE(cleaned.isEmpty());
}

TEST(Tag, Lookups_CompareLowerCaseNamesExactly)
{
    RSSContentParser reader(
        QStringLiteral("<Channel><Title>T</Title><LINK href=\"h\"/></Channel>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);
    Tag* root = reader.GetRootTag();
    ASSERT_NE(root, nullptr);
    // The parser stores "Title" as "title", while the name passed to the lookup is not lowered.
    // The spelling used in the document therefore finds nothing, and callers have to pass lower
    // case.
    EXPECT_EQ(root->getChildTag(QStringLiteral("Title")), nullptr);
    ASSERT_NE(root->getChildTag(QStringLiteral("title")), nullptr);
    EXPECT_EQ(root->getChildTag(QStringLiteral("title"))->getValue(), QStringLiteral("T"));
    Tag* link = root->getChildTag(QStringLiteral("link"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->hasAttribute(QStringLiteral("href")));
    // QString compares null and empty as equal, so this accepts either one for an attribute that
    // is not there.
    EXPECT_EQ(link->attributeValue(QStringLiteral("missing")), QString());
    // A tag counts as empty even though it carries an attribute.
    EXPECT_TRUE(link->isTagEmpty());
}

TEST(Tag, PrintTag_WritesMarkupBack)
{
    // The self-closed "i" and the "u" with a separate end tag are both without content and are
    // printed the same way, so the original spelling is not kept.
    RSSContentParser reader(QStringLiteral("<p a=\"1\"><b>x</b><i/><u></u></p>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);
    Tag* root = reader.GetRootTag();
    // Attribute values go out bare; every child is preceded by a blank.
    EXPECT_EQ(root->printTag(false), QStringLiteral("<p a=1> <b>x</b> <i /> <u /></p>"));
    // Passing true leaves out the tag's own start and end but keeps the blank before each child,
    // hence the leading blank.
    EXPECT_EQ(root->printTag(true), QStringLiteral(" <b>x</b> <i /> <u />"));
}

TEST(Tag, PrintTag_OfXhtmlContent_RebuildsTheMarkup)
{
    RSSContentParser reader(
        QStringLiteral("<feed><entry><summary "
                       "type=\"application/xhtml+xml\"><div>a</div></summary></entry></feed>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);
    Tag* summary = reader.GetRootTag()
                       ->getChildTag(QStringLiteral("entry"))
                       ->getChildTag(QStringLiteral("summary"));
    ASSERT_NE(summary, nullptr);
    // With the XHTML type on the summary, the text inside the inner element also comes out with a
    // blank before it, unlike the "x" inside "b" in the plain print.
    EXPECT_EQ(summary->printTag(true), QStringLiteral(" <div> a</div>"));
}

TEST(Tag, Convert2PrintTemplate_KeepsStructureAndDropsLeafAttributes)
{
    RSSContentParser reader(
        QStringLiteral("<item id=\"7\"><enclosure url=\"u\"/><title>A &amp; B</title>"
                       "<group><x>1</x></group></item>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);

    // The caller owns the converted template, so it goes straight into a unique_ptr.
    std::unique_ptr<PrintTemplate> plain(reader.GetRootTag()->Convert2PrintTemplate(false));
    // The root keeps its id attribute while the leaf "enclosure" loses its url. A line break
    // follows each child's end tag, nested ones included, but not the root's.
    EXPECT_EQ(plain->FlushTemplate(false),
        QStringLiteral("<item id=\"7\"><enclosure></enclosure>\n<title>A &amp; B</title>\n"
                       "<group><x>1</x>\n</group>\n</item>"));

    std::unique_ptr<PrintTemplate> wrapped(reader.GetRootTag()->Convert2PrintTemplate(true));
    // Only leaves with text are wrapped. The empty "enclosure" gets no section, and the reference
    // inside the title stays encoded within its section.
    EXPECT_EQ(wrapped->FlushTemplate(false),
        QStringLiteral(
            "<item id=\"7\"><enclosure></enclosure>\n<title><![CDATA[A &amp; B]]></title>\n"
            "<group><x><![CDATA[1]]></x>\n</group>\n</item>"));

    // A leaf converted on its own carries its value in the root.
    Tag* title = reader.GetRootTag()->getChildTag(QStringLiteral("title"));
    std::unique_ptr<PrintTemplate> leaf(title->Convert2PrintTemplate(true));
    EXPECT_EQ(leaf->FlushTemplate(false), QStringLiteral("<title><![CDATA[A &amp; B]]></title>"));
}
