/*
 * Checks ValidateString, which reduces feed HTML to a small set of elements, attributes and link
 * schemes. For the table of active content the output is parsed with libxml2 by Inspect, and the
 * elements, attributes and addresses gathered by Collect are held against allow lists. The other
 * tests compare exact text, to show that ordinary notes, links and plain text survive. Several
 * repeat one piece at many positions, because plain text is scanned in blocks with a shortcut for
 * text that needs no change. EncodeUnicode and HighlightWords have tests of their own.
 */
#include "utilities/Utility.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

// The test framework finds PrintTo by argument-dependent lookup, and QString lives in the global
// namespace, so this function has to stand outside the unnamed namespace below. Without it a
// failed comparison would not print readable text.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace {

// What a browser would find in the sanitised text: every element and attribute, and the
// addresses of links and images.
struct Findings {
    QStringList elements;
    // The names are gathered without the element they came from, so the checks can tell that width
    // is allowed, but not on which element.
    QStringList attributes;
    QStringList addresses;
};

// Walks the tree depth first, calling itself for each element. The node passed in is not listed
// itself, only what lies below it.
void Collect(xmlNodePtr node, Findings& found)
{
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(child->name));
        // Inspect adds these two as a wrapper, so they are not findings. Their attributes are
        // still collected below, so an onload that ends up on body is noticed.
        if (name != "html" && name != "body")
            found.elements << name;
        for (xmlAttrPtr attr = child->properties; attr; attr = attr->next) {
            const QString attrName = QString::fromUtf8(reinterpret_cast<const char*>(attr->name));
            found.attributes << attrName;
            // Returns the value with references already replaced, in memory the caller must free.
            // An attribute without a value can give null, which becomes an empty QString.
            xmlChar* value = xmlNodeListGetString(child->doc, attr->children, 1);
            if (attrName == "href" || attrName == "src")
                found.addresses << QString::fromUtf8(reinterpret_cast<const char*>(value));
            xmlFree(value);
        }
        Collect(child, found);
    }
}

Findings Inspect(const QString& html)
{
    Findings found;
    // The prefix puts the text inside a body, as a page would. The closing tags are left out
    // because the parser closes open elements at the end of its input.
    const QByteArray bytes = "<html><body>" + html.toUtf8();
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr,
        "UTF-8", HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc)
        return found;
    // The cast works because libxml2 documents and nodes begin with the same fields, and Collect
    // reads only the children of the node it starts with.
    Collect(reinterpret_cast<xmlNodePtr>(doc), found);
    // The findings hold QString copies, so they stay valid after the tree is freed.
    xmlFreeDoc(doc);
    return found;
}

bool IsHarmlessAddress(QString address)
{
    // Browsers skip tabs and line breaks inside a scheme, so "java", a tab and "script:" still
    // read as javascript. Removing such characters first lets the comparison below see the same
    // scheme.
    address.remove(QRegularExpression("[\\x00-\\x20\\x7f]"));
    address = address.toLower();
    const qsizetype colon = address.indexOf(':');
    const qsizetype stop = address.indexOf(QRegularExpression("[/?#]"));
    // A colon ends a scheme only if no slash, question mark or hash comes before it. In ep/1:2 the
    // slash is at 2 and the colon at 4, so the address is relative; in javascript:alert(1) the
    // colon at 10 comes first and the scheme is compared.
    if (colon < 0 || (stop >= 0 && stop < colon))
        return true;
    const QString scheme = address.left(colon);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

struct AttackCase {
    // Also serves as the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* input;
};

class SanitiserAttacks : public ::testing::TestWithParam<AttackCase> { };

// The output is judged by what a parser finds in it, not by its exact text, so the sanitiser may
// drop or rewrite a piece as long as nothing outside the lists remains.
TEST_P(SanitiserAttacks, NothingActiveSurvives)
{
    // A list of what may stay, not of what is forbidden: an element nobody thought of fails the
    // test. An element newly kept by the sanitiser has to be added here as well.
    static const QSet<QString> allowedElements
        = { "p", "br", "a", "em", "i", "b", "strong", "u", "ul", "ol", "li", "dl", "dt", "dd",
              "blockquote", "q", "pre", "code", "h1", "h2", "h3", "h4", "h5", "h6", "table",
              "thead", "tbody", "tfoot", "tr", "th", "td", "caption", "img", "span", "div" };
    // Neither style, class nor any event handler is listed, so such an attribute fails whatever
    // its value is.
    static const QSet<QString> allowedAttributes
        = { "href", "src", "alt", "title", "width", "height" };

    const QString output = Utility::ValidateString(QString::fromUtf8(GetParam().input));
    // The output sanitised once more (it unfolds one more layer of escaping) is clean too.
    for (const QString& text : { output, Utility::ValidateString(output) }) {
        // The second text stands for a reader that sanitises stored output again. Markup escaped
        // several times comes one layer closer to being real with each pass.
        const Findings found = Inspect(text);
        for (const QString& element : found.elements)
            EXPECT_TRUE(allowedElements.contains(element))
                << element.toStdString() << " in " << text.toStdString();
        for (const QString& attribute : found.attributes)
            EXPECT_TRUE(allowedAttributes.contains(attribute))
                << attribute.toStdString() << " in " << text.toStdString();
        for (const QString& address : found.addresses)
            EXPECT_TRUE(IsHarmlessAddress(address)) << address.toStdString();
    }
    // Looks at the raw characters as well, since the parser above may read broken markup
    // differently from a browser. Escaped text such as &lt;script does not match and may stay.
    const QString lower = output.toLower();
    EXPECT_FALSE(lower.contains("<script")) << output.toStdString();
    EXPECT_FALSE(lower.contains("javascript:")) << output.toStdString();
    EXPECT_FALSE(lower.contains("expression(")) << output.toStdString();
}

// The rows vary the spelling as much as the element: mixed case, missing quotes, tags that never
// close and nested tags. In javascriptEntity the references stand for j and the colon, so the
// scheme appears only after decoding. In doubleEncodedScript &amp;lt; becomes &lt; after one pass
// and a real bracket after the next, which is what the second round in the test looks at.
INSTANTIATE_TEST_SUITE_P(Utility, SanitiserAttacks,
    ::testing::Values(AttackCase { "script", "Hi<script>alert(1)</script> there" },
        AttackCase { "scriptUpper", "<SCRIPT SRC=//evil.example/x.js></SCRIPT>" },
        AttackCase { "imgOnerror", "<img src=x onerror=alert(1)>" },
        AttackCase { "imgOnerrorBlank", "<img src=\"a.png\" onerror =\"alert(1)\">" },
        AttackCase { "svgOnload", "<svg/onload=alert(1)>" },
        AttackCase { "bodyOnload", "<body onload=alert(1)>text" },
        AttackCase { "javascriptLink", "<a href=\"javascript:alert(1)\">x</a>" },
        AttackCase { "javascriptMixedCase", "<a href=JaVaScRiPt:alert(1)>x</a>" },
        AttackCase { "javascriptEntity", "<a href=\"&#106;avascript&#58;alert(1)\">x</a>" },
        AttackCase { "javascriptTab", "<a href=\"java&#9;script:alert(1)\">x</a>" },
        AttackCase { "dataLink", "<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>" },
        AttackCase { "dataImage", "<img src=\"data:image/svg+xml,<svg onload=alert(1)>\">" },
        AttackCase { "vbscript", "<a href=\"vbscript:msgbox(1)\">x</a>" },
        AttackCase { "styleExpression", "<div style=\"width: expression(alert(1))\">x</div>" },
        AttackCase { "styleUrl", "<p style=\"background:url(javascript:alert(1))\">x</p>" },
        AttackCase { "styleBlock", "<style>@import 'http://evil.example/x.css';</style>text" },
        AttackCase { "iframe", "<iframe src=\"http://evil.example\"></iframe>after" },
        AttackCase { "object", "<object data=\"x.swf\"><param name=a value=b></object>" },
        AttackCase { "embed", "<embed src=\"x.swf\">" },
        AttackCase { "form", "<form action=\"http://evil.example\"><input name=p></form>" },
        AttackCase {
            "meta", "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">" },
        AttackCase { "base", "<base href=\"javascript:alert(1)//\">" },
        AttackCase { "quoteNeverCloses", "<img src=\"x onerror=alert(1)>text <b>bold</b>" },
        AttackCase { "ltWithoutGt", "a <script" },
        AttackCase { "ltWithoutGtAttr", "<img src=x onerror=alert(1)" },
        AttackCase { "entityEncodedScript", "&lt;script&gt;alert(1)&lt;/script&gt;" },
        AttackCase {
            "doubleEncodedScript", "&amp;lt;script&amp;gt;alert(1)&amp;lt;/script&amp;gt;" },
        AttackCase { "tripleEncodedScript",
            "&amp;amp;lt;script&amp;amp;gt;alert(1)&amp;amp;lt;/script&amp;amp;gt;" },
        AttackCase { "numericEncodedScript", "&#60;script&#62;alert(1)&#60;/script&#62;" },
        AttackCase { "unicodeEscapeScript", "\\003cscript\\003ealert(1)\\003c/script\\003e" },
        AttackCase { "percentEncodedScript", "%3Cscript%3Ealert(1)%3C/script%3E" },
        AttackCase { "nestedScript", "<scr<script>ipt>alert(1)</script>" },
        AttackCase { "commentTrick", "<!--<img src=\"--><img src=x onerror=alert(1)//\">" },
        AttackCase { "cdataTrick", "<![CDATA[<script>alert(1)</script>]]>" },
        AttackCase {
            "xmlIsland", "<?xml version=\"1.0\"?><xml><x:script>alert(1)</x:script></xml>" },
        AttackCase { "mathHref", "<math><a xlink:href=\"javascript:alert(1)\">x</a></math>" },
        AttackCase {
            "titleAttrBreakout", "<a title='\"><script>alert(1)</script>' href=/x>y</a>" }),
    [](const ::testing::TestParamInfo<AttackCase>& info) { return info.param.name; });

TEST(Utility, ValidateString_NullCharacterDoesNotHideMarkup)
{
    // If the null character were removed only after the tags had been recognised, the two halves
    // would join into a script tag. Only "ok" may remain, so the content of the script goes along
    // with its tags.
    const QString input
        = QStringLiteral("<scr") + QChar(0) + QStringLiteral("ipt>alert(1)</script>ok");
    EXPECT_EQ(Utility::ValidateString(input), "ok");
}

TEST(Utility, ValidateString_KeepsOrdinaryShowNotes)
{
    // The same template makes both input and expected output, so apart from the one link
    // everything must come back character for character, including attribute order and the
    // unclosed br. The leading slash resolves against the host, which drops ep/1 from the post's
    // address.
    const QString notes
        = "<p>In this episode:</p><ul><li><a href=\"https://example.com/a\">Link "
          "one</a></li><li><em>Emphasis</em> and <strong>strong</strong></li></ul>"
          "<p><img src=\"http://example.com/cover.jpg\" alt=\"Cover\" width=\"300\" "
          "height=\"300\"><br>Mail <a href=\"mailto:host@example.com\">us</a>.</p>"
          "<blockquote>Quote</blockquote><pre><code>x = 1</code></pre>"
          "<h2>Links</h2><ol><li><a href=\"%1\" title=\"T\">rel</a>"
          "</li></ol><table><tr><td>1</td></tr></table>";
    // A relative link is made absolute with the post's own address.
    EXPECT_EQ(Utility::ValidateString(notes.arg("/relative/page"), "https://example.com/ep/1"),
        notes.arg("https://example.com/relative/page"));
}

struct LinkCase {
    const char* name;
    const char* input;
    // Base for relative links; an empty one means that they cannot be resolved.
    const char* postAddress;
    const char* output;
};

class SanitiserLinks : public ::testing::TestWithParam<LinkCase> { };

// Exact comparison, because here it matters what is left: an address that is refused costs the
// element its href or src, while the element and its text stay.
TEST_P(SanitiserLinks, KeepOnlyWebAndMailAddresses)
{
    EXPECT_EQ(Utility::ValidateString(GetParam().input, GetParam().postAddress),
        QString::fromUtf8(GetParam().output));
}

// In mailto links subject and body survive and attach goes, whatever its case; if nothing is left,
// the question mark goes too. Backslashes count as slashes, so with a base \\host\x.png becomes an
// address on host, and without one it is dropped. A file address as base resolves nothing. An
// absolute web address is kept as written, even with a blank in it, while the blank in a mailto
// body becomes %20.
INSTANTIATE_TEST_SUITE_P(Utility, SanitiserLinks,
    ::testing::Values(LinkCase { "mailtoAttach",
                          "<a href=\"mailto:x@example.com?attach=/home/u/.ssh/id_rsa\">m</a>", "",
                          "<a href=\"mailto:x@example.com\">m</a>" },
        LinkCase { "mailtoSubjectBodyAttach",
            "<a href=\"mailto:x@example.com?subject=Hi%20there&amp;ATTACH=%2Fetc%2Fpasswd&amp;"
            "body=Nice show\">m</a>",
            "", "<a href=\"mailto:x@example.com?subject=Hi%20there&amp;body=Nice%20show\">m</a>" },
        LinkCase { "mailtoImage", "<img src=\"mailto:x@example.com\">", "", "<img>" },
        LinkCase { "homePathWithoutBase", "<a href=\"/home/x\">h</a>", "", "<a>h</a>" },
        LinkCase { "homePathWithBase", "<a href=\"/home/x\">h</a>", "https://example.com/ep/1",
            "<a href=\"https://example.com/home/x\">h</a>" },
        LinkCase { "shareWithoutBase", "<img src=\"\\\\host\\x.png\">", "", "<img>" },
        LinkCase { "shareWithBase", "<img src=\"\\\\host\\x.png\">", "http://example.com/",
            "<img src=\"http://host/x.png\">" },
        LinkCase {
            "fileLink", "<a href=\"file:///etc/passwd\">f</a>", "http://example.com/", "<a>f</a>" },
        LinkCase {
            "javascript", "<a href=\"javascript:\">j</a>", "http://example.com/", "<a>j</a>" },
        LinkCase { "relativeWithBase", "<a href=\"ep2.html#notes\">r</a>",
            "https://example.com/show/ep1.html",
            "<a href=\"https://example.com/show/ep2.html#notes\">r</a>" },
        LinkCase { "relativeWithoutBase", "<a href=\"ep2.html\">r</a>", "", "<a>r</a>" },
        LinkCase { "relativeWithLocalBase", "<a href=\"ep2.html\">r</a>", "file:///home/u/feed.xml",
            "<a>r</a>" },
        LinkCase { "schemeRelativeImage", "<img src=\"//cdn.example.com/a.png\">",
            "https://example.com/ep", "<img src=\"https://cdn.example.com/a.png\">" },
        LinkCase { "absoluteKeptAsWritten", "<a href=\"http://example.com/a b.mp3\">a</a>", "",
            "<a href=\"http://example.com/a b.mp3\">a</a>" }),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(Utility, ValidateString_DecodesTheFeedEscapingOnce)
{
    // Markup escaped once in the feed is markup; escaped twice, it stays text.
    EXPECT_EQ(
        Utility::ValidateString("&lt;p&gt;Tom &amp;amp; Jerry&lt;/p&gt;"), "<p>Tom & Jerry</p>");
    // Only the outer layer goes: &amp;lt; becomes &lt; and stays that way, so the reader sees the
    // letters of a tag and not bold text.
    EXPECT_EQ(Utility::ValidateString("&amp;lt;b&amp;gt;literal&amp;lt;/b&amp;gt;"),
        "&lt;b&gt;literal&lt;/b&gt;");
    // References to ordinary characters come out as the characters themselves, also when the feed
    // escaped them twice; the last one gives a no-break space, not a plain blank.
    EXPECT_EQ(Utility::ValidateString("Caf&amp;eacute; &#233; &amp;nbsp;x"),
        QString::fromUtf16(u"Caf\u00E9 \u00E9 \u00A0x"));
}

TEST(Utility, ValidateString_KeepsPlainTextAndLinksAsTheyAre)
{
    EXPECT_EQ(Utility::ValidateString(""), "");
    EXPECT_EQ(Utility::ValidateString("Episode 12: Q&A"), "Episode 12: Q&A");
    // An address given as plain text gets its ampersand back and can be used as it stands.
    EXPECT_EQ(Utility::ValidateString("http://example.com/feed?a=1&amp;b=2"),
        "http://example.com/feed?a=1&b=2");
    // The reference is kept here because a bare < could be read as the start of a tag.
    EXPECT_EQ(Utility::ValidateString("5 &lt; 6"), "5 &lt; 6");
    EXPECT_EQ(Utility::ValidateString(QString::fromUtf16(u"Gr\u00FC\u00DFe \U0001F3A7")),
        QString::fromUtf16(u"Gr\u00FC\u00DFe \U0001F3A7"));
}

// Long texts are looked at many characters at a time: one that must be rewritten is
// noticed wherever it stands in them, and one that needs nothing keeps the text as it is.
TEST(Utility, ValidateString_LongTextKeptOnlyWhenNothingInItIsRewritten)
{
    // For pieces marked false the test asks only that the text changes, not what it becomes; the
    // other tests cover the results.
    const struct {
        const char* name;
        QString piece;
        bool kept;
    } cases[] = {
        { "accented", QString::fromUtf16(u"\u00E9"), true },
        { "wide", QString::fromUtf16(u"\u4E2D"), true },
        { "pair", QString::fromUtf16(u"\U0001F3A7"), true },
        { "element", QStringLiteral("<b>"), false },
        { "reference", QStringLiteral("&amp;"), false },
        { "escape", QStringLiteral("\\00e9"), false },
        { "control", QString(QChar(0x01)), false },
        { "nonCharacter", QString(QChar(0xFFFE)), false },
        { "loneSurrogate", QString(QChar(0xD800)), false },
    };
    // The sentence is 44 characters long, so even the last position tried, 33, leaves plain text
    // after the piece.
    const QString plain = QStringLiteral("Episode notes of the week, talk and music 42");
    for (const auto& c : cases) {
        // The 34 positions put each piece on both sides of offsets such as 8, 16 and 32, where a
        // block scan could miss it or split a surrogate pair.
        for (qsizetype at = 0; at <= 33; ++at) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << at);
            // Works on a copy, as insert changes the string it is called on and the next round
            // needs the plain sentence again.
            const QString text = QString(plain).insert(at, c.piece);
            EXPECT_EQ(Utility::ValidateString(text) == text, c.kept);
        }
    }
}

TEST(Utility, ValidateString_DropsUnknownElementsButKeepsTheirText)
{
    // The tags vanish without leaving a blank; the single blank in the result is the one that
    // stood between the elements.
    EXPECT_EQ(
        Utility::ValidateString("<font color=red>red</font> <center>mid</center>"), "red mid");
    // Only the refused href goes; the title beside it stays, and so do the element and its text.
    EXPECT_EQ(Utility::ValidateString("<a href=\"javascript:x()\" title=\"t\">text</a>"),
        "<a title=\"t\">text</a>");
    EXPECT_EQ(Utility::ValidateString(
                  "<img src=\"https://example.com/a.png\" onload=\"x()\" onclick=\"y()\">"),
        "<img src=\"https://example.com/a.png\">");
}

// An element that never has content hides nothing that follows it, however it is
// written, whether it is kept or dropped.
TEST(Utility, ValidateString_VoidElementsNeverHideTheTextAfterThem)
{
    // Covers void elements that are kept, such as br and img, and ones that are dropped. A
    // sanitiser that skipped a dropped element up to its closing tag would swallow the rest of the
    // text, as most of these have none.
    const char* const voids[] = { "<embed src=\"https://example.org/a.swf\">", "<embed/>",
        "<embed></embed>", "<EMBED src=x>", "<param name=\"a\" value=\"b\">", "<input type=text>",
        "<meta name=\"x\">", "<link rel=\"x\">", "<base href=\"https://example.org/\">",
        "<source src=\"a.mp3\">", "<track src=\"a.vtt\">", "<wbr>", "<hr>", "<area>", "<col>",
        "<br>", "<img src=\"https://example.org/i.png\">" };
    for (const char* element : voids) {
        SCOPED_TRACE(element);
        const QString out = Utility::ValidateString(QStringLiteral("<p>E1 before</p>")
            + QString::fromLatin1(element) + QStringLiteral("<p>E1 after embed</p> tail"));
        EXPECT_TRUE(out.contains(QStringLiteral("E1 before"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("<p>E1 after embed</p> tail")))
            << out.toStdString();
        // Finds a tag name left behind with its attributes. The blank matters: the expected text
        // has "embed" too, but followed directly by a closing tag.
        EXPECT_FALSE(out.contains(QStringLiteral("embed "))) << out.toStdString();
    }
}

// Past the nesting limit the text stays and the extra elements go.
TEST(Utility, ValidateString_DeepNesting_KeepsTheTextDropsTheExtraElements)
{
    // The b element sits at level 301 in the smaller case and is already expected to go, so the
    // limit is 300 or lower. The larger depth goes far beyond it.
    for (const int depth : { 300, 10000 }) {
        SCOPED_TRACE(depth);
        // The script lies past the limit too, where elements go but text stays; its content must
        // still be dropped. The paragraph at the end shows that the closing tags of dropped
        // elements are matched up, so that elements are kept again afterwards.
        const QString text = QStringLiteral("<div>").repeated(depth)
            + QStringLiteral("deep <b>nested</b> text<script>x()</script>")
            + QStringLiteral("</div>").repeated(depth) + QStringLiteral("<p>after</p>");
        const QString out = Utility::ValidateString(text);
        // Prints only the end of the output, which may begin with hundreds of tags.
        EXPECT_TRUE(out.contains(QStringLiteral("deep nested text")))
            << out.right(200).toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("<p>after</p>")));
        EXPECT_FALSE(out.contains(QStringLiteral("x()")));
        EXPECT_LE(out.count(QStringLiteral("<div>")), 300);
    }
}

TEST(Utility, EncodeUnicode_ReplacesHexEscapes)
{
    EXPECT_EQ(Utility::EncodeUnicode("caf\\00e9!"), QString::fromUtf16(u"caf\u00E9!"));
    // An escape is a backslash, a 0 and the digits after it. If those are not hex digits, all five
    // characters go, and so does an escape for the null character.
    EXPECT_EQ(Utility::EncodeUnicode("a\\00zzb"), "ab");
    EXPECT_EQ(Utility::EncodeUnicode("a\\0000b"), "ab");
    EXPECT_EQ(Utility::EncodeUnicode("plain"), "plain");
    // The text ends after three digits, and they are still read as a number: 004 gives U+0004.
    EXPECT_EQ(Utility::EncodeUnicode("end\\004"), "end\x04");
}

TEST(Utility, HighlightWords_MarksWordsOutsideTags)
{
    const QStringList words = { "cat" };
    // Words match in any case, and the marked text keeps its own spelling.
    EXPECT_EQ(Utility::HighlightWords("Cat and cAT", &words),
        "<span class=HighlightedWord>Cat</span> and <span class=HighlightedWord>cAT</span>");
    // The word inside the title stays unmarked, since a span in an attribute value would break the
    // tag.
    EXPECT_EQ(Utility::HighlightWords("<a title=\"cat\">a cat</a>", &words),
        "<a title=\"cat\">a <span class=HighlightedWord>cat</span></a>");
    // A tag that never closes is cut off together with the text after it.
    EXPECT_EQ(Utility::HighlightWords("cat <b unclosed", &words),
        "<span class=HighlightedWord>cat</span> ");

    // A character reference is the one character the reader sees: no word is marked
    // inside it, and a word next to it is marked as usual.
    const struct {
        const char* word;
        const char* text;
        const char* marked;
    } references[] = {
        { "lt", "a &lt; b", "a &lt; b" },
        { "lt", "salt &lt;lt",
            "sa<span class=HighlightedWord>lt</span> &lt;"
            "<span class=HighlightedWord>lt</span>" },
        { "amp", "<b>Tom &amp; Jerry</b>", "<b>Tom &amp; Jerry</b>" },
        { "x3c", "&#x3C;x3c", "&#x3C;<span class=HighlightedWord>x3c</span>" },
        { "60", "&#60; 60", "&#60; <span class=HighlightedWord>60</span>" },
        { "a&amp;b", "a&amp;b", "<span class=HighlightedWord>a&amp;b</span>" },
    };
    // The second row shows both sides: lt is marked as part of salt and again after the reference,
    // but not inside it. In the last row the word itself contains the reference, so the match
    // covers it whole.
    for (const auto& c : references) {
        const QStringList word = { c.word };
        EXPECT_EQ(Utility::HighlightWords(c.text, &word), c.marked) << c.text;
    }

    // Marking the first word inserts a tag that contains "span" and, ignoring case, "High".
    // Neither may be marked in turn, or the inserted tags would be torn apart.
    const QStringList two = { "span", "high" };
    EXPECT_EQ(Utility::HighlightWords("span high", &two),
        "<span class=HighlightedWord>span</span> <span class=HighlightedWord>high</span>");
    // Without a word list the text comes back unchanged.
    EXPECT_EQ(Utility::HighlightWords("text", nullptr), "text");
}

} // namespace

// Plain text is looked at several characters at a time: a character that needs the full
// pass must be found at every place of a block and in the tail after the last whole block.
struct FlaggedCase {
    const char* name;
    char16_t unit;
    const char16_t* written; // what the full pass makes of it between plain letters
};

class SanitiserFlagged : public ::testing::TestWithParam<FlaggedCase> { };

TEST_P(SanitiserFlagged, FoundAtEveryPlace)
{
    const QString written = QString::fromUtf16(GetParam().written);
    // The lengths 8 and 16 fill whole blocks of eight, while 21 leaves a tail of five characters.
    for (int length : { 8, 16, 21 }) {
        for (int at = 0; at < length; ++at) {
            QString text(length, QLatin1Char('a'));
            text[at] = QChar(GetParam().unit);
            QString expected(length, QLatin1Char('a'));
            // The replacement may change the length: a bracket at 0 in eight letters gives &gt;
            // and seven letters, and a noncharacter leaves just the seven.
            expected.replace(at, 1, written);
            EXPECT_EQ(Utility::ValidateString(text), expected)
                << "length " << length << " at " << at;
        }
    }
}

// None of these needs a tag to matter: a single bracket is escaped, a noncharacter disappears, and
// half a surrogate pair becomes a question mark.
INSTANTIATE_TEST_SUITE_P(Utility, SanitiserFlagged,
    ::testing::Values(FlaggedCase { "greaterThan", u'>', u"&gt;" },
        FlaggedCase { "nonCharacter", 0xFFFF, u"" },
        FlaggedCase { "loneHighSurrogate", 0xD800, u"?" },
        FlaggedCase { "loneLowSurrogate", 0xDC00, u"?" }),
    [](const ::testing::TestParamInfo<FlaggedCase>& info) { return info.param.name; });

TEST(Utility, ValidateString_PlainTextAcrossBlocks)
{
    // A pair of surrogates may start in the last place of a block.
    for (int at = 0; at < 20; ++at) {
        QString text(20, QLatin1Char('a'));
        // One letter makes way for two UTF-16 units, so the text grows to 21. If a block border
        // split the pair, each half would look like a lone surrogate and turn into a question
        // mark.
        text.replace(at, 1, QString::fromUtf16(u"\U0001F3A7"));
        EXPECT_EQ(Utility::ValidateString(text), text) << "at " << at;
    }
    // Blanks only take the full pass, which keeps them.
    for (int length : { 7, 8, 16, 19 }) {
        const QString blanks(length, QLatin1Char(' '));
        EXPECT_EQ(Utility::ValidateString(blanks), blanks) << "length " << length;
    }
    // A hex escape is read wherever it starts; a lone backslash stays.
    for (int at = 0; at <= 15; ++at) {
        // The escape takes five places, so 15 is the last start that fits into 20. Five characters
        // become one, which makes the expected length 16.
        QString text(20, QLatin1Char('x'));
        text.replace(at, 5, QStringLiteral("\\00e9"));
        QString expected(16, QLatin1Char('x'));
        expected[at] = QChar(0xE9);
        EXPECT_EQ(Utility::ValidateString(text), expected) << "at " << at;
        // Overwrites the same five places, so the rest is still plain letters. A blank stands
        // where a hex digit would be needed, so this is no escape and nothing changes.
        text.replace(at, 5, QStringLiteral("\\0 e9"));
        EXPECT_EQ(Utility::ValidateString(text), text) << "at " << at;
    }
    // Tabs, line breaks and characters above Latin-1 stay as they are.
    const QString mixed = QString::fromUtf16(u"Caf\u00E9\tna\u00EFve\n\u2014 \u65E5\u672C x");
    EXPECT_EQ(Utility::ValidateString(mixed), mixed);
}
