/*
 * Pins down the text conversions of LumtekHTMLCtrl: URL decoding and encoding, entity decoding,
 * tag removal, escaping and making links absolute. The methods are called on the class, without an
 * object, and the tests compare whole results, so blanks and pieces left undecoded matter as much
 * as converted ones. Entities are treated differently from method to method: URLDecode undoes one
 * layer, DecodeString can undo two, and EscapeHTML leaves them alone. The tag table is shared
 * static state that InitializeLumtekHTML fills before it is read.
 */
#include "utilities/LumtekHTMLCtrl.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char16_t* input;
    // With 1 a plus sign becomes a blank, with 0 it stays; percent escapes are decoded either way.
    int plusAsSpace;
    const char16_t* expected;
};

class URLDecodeTable : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(URLDecodeTable, DecodesAsExpected)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(LumtekHTMLCtrl::URLDecode(QString::fromUtf16(c.input), c.plusAsSpace),
        QString::fromUtf16(c.expected));
}

// Incomplete escapes such as 50%, %zz and %4 stay as written. A numeric reference without its
// semicolon is decoded when another ampersand follows, so &#65&b gives A&b, but stays when the
// text ends there. %C0%AF is an overlong form and therefore not valid UTF-8, so it falls back to
// two characters.
INSTANTIATE_TEST_SUITE_P(LumtekHTMLCtrl, URLDecodeTable,
    ::testing::Values(DecodeCase { u"", 1, u"" }, DecodeCase { u"a+b%20c", 1, u"a b c" },
        DecodeCase { u"a+b%20c", 0, u"a+b c" }, DecodeCase { u"50%", 1, u"50%" },
        DecodeCase { u"%zz", 1, u"%zz" }, DecodeCase { u"%4", 1, u"%4" },
        DecodeCase { u"&amp;lt;", 1, u"&lt;" }, DecodeCase { u"&#65;", 1, u"A" },
        DecodeCase { u"&#x41;", 1, u"A" }, DecodeCase { u"&#65", 1, u"&#65" },
        DecodeCase { u"&#65&b", 1, u"A&b" }, DecodeCase { u"&quot;x&apos;&nbsp;", 1, u"\"x' " },
        // A run of escapes is UTF-8 ...
        DecodeCase { u"caf%C3%A9", 1, u"caf\u00E9" },
        DecodeCase { u"%E4%B8%AD%E6%96%87", 1, u"\u4E2D\u6587" },
        DecodeCase { u"%F0%9F%98%80", 1, u"\U0001F600" },
        // ... and one character per byte only when the run is not.
        DecodeCase { u"caf%E9", 1, u"caf\u00E9" }, DecodeCase { u"%C3", 1, u"\u00C3" },
        DecodeCase { u"%C0%AF", 1, u"\u00C0\u00AF" }, DecodeCase { u"&#128512;", 1, u"\U0001F600" },
        DecodeCase { u"&#x1F600;", 1, u"\U0001F600" }),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
        // The index leads the name because names must be unique and the replacement below can make
        // inputs look alike: a+b%20c and a+b_20c would both give a_b_20c.
        std::string name
            = std::to_string(info.index) + (info.param.plusAsSpace ? "_" : "_keepPlus_");
        for (const char16_t* c = info.param.input; *c; ++c) {
            // Only ASCII letters and digits pass, so the cast to char below loses nothing; any
            // other unit becomes an underscore.
            const bool plain = (*c >= u'a' && *c <= u'z') || (*c >= u'A' && *c <= u'Z')
                || (*c >= u'0' && *c <= u'9');
            name += plain ? char(*c) : '_';
        }
        return name;
    });

TEST(LumtekHTMLCtrl, UrlEncode_EncodesUtf8BytesOfEachCharacter)
{
    EXPECT_EQ(LumtekHTMLCtrl::UrlEncode("a b&c"), "a+b%26c");
    // The hyphen is escaped although URLs allow it bare, and a blank turns into a plus sign rather
    // than %20.
    EXPECT_EQ(LumtekHTMLCtrl::UrlEncode("-"), "%2D");
    EXPECT_EQ(LumtekHTMLCtrl::UrlEncode(QString::fromUtf16(u"\u00E9")), "%C3%A9");
    EXPECT_EQ(LumtekHTMLCtrl::UrlEncode(QString::fromUtf16(u"\u4E2D")), "%E4%B8%AD");
    // The character is a surrogate pair in UTF-16. Both halves must be taken together to give its
    // four UTF-8 bytes; encoded one by one they would not form valid UTF-8.
    EXPECT_EQ(LumtekHTMLCtrl::UrlEncode(QString::fromUtf16(u"\U0001F600")), "%F0%9F%98%80");
}

TEST(LumtekHTMLCtrl, UrlEncodeThenDecode_GivesBackTheText)
{
    // The plus and percent signs are the hard part: left bare, the plus would come back as a blank
    // because the decoder is called with 1.
    const QString text = QString::fromUtf16(u"Grüße aus 東京 & 🎧 + 100%");
    EXPECT_EQ(LumtekHTMLCtrl::URLDecode(LumtekHTMLCtrl::UrlEncode(text), 1), text);
}

TEST(LumtekHTMLCtrl, DecodeString_ReplacesTableEntitiesOnly)
{
    // Two layers are undone here: the ampersand entity gives &eacute;, which is then replaced in
    // turn. URLDecode stops after the first layer.
    EXPECT_EQ(LumtekHTMLCtrl::DecodeString("&amp;eacute;"), QString::fromUtf16(u"\u00E9"));
    EXPECT_EQ(LumtekHTMLCtrl::DecodeString("&#8220;Hi&#8221;"), "\"Hi\"");
    EXPECT_EQ(LumtekHTMLCtrl::DecodeString("Tom & Jerry"), "Tom & Jerry");
    EXPECT_EQ(LumtekHTMLCtrl::DecodeString("&unknown; &copy; &#8364;&trade;"),
        QString::fromUtf16(u"&unknown; \u00A9 \u20AC\u2122"));
    // Typographic characters are flattened to ASCII: the dash becomes two hyphens and the ellipsis
    // three dots.
    EXPECT_EQ(LumtekHTMLCtrl::DecodeString("&#8212;&#8230;&#38;&#38;"), "--...&");
    // The table's own spellings, not HTML's.
    EXPECT_EQ(LumtekHTMLCtrl::DecodeString("&Aelig;&AElig;&Eth;"),
        QString::fromUtf16(u"\u00C6&AElig;\u00D0"));
}

TEST(LumtekHTMLCtrl, EscapeHTML_RemovesMarkupWithNesting)
{
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("a <b>bold</b> c"), "a bold c");
    // An opening bracket that never closes is dropped alone and the text after it stays, which
    // leaves both blanks. A closing bracket without an opening one is ordinary text.
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("x < y"), "x  y");
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("a > b"), "a > b");
    // Brackets are counted: two opening ones need two closing ones, so the first > does not end
    // the markup and b is removed with it.
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("a <<b>> c"), "a  c");
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("&lt;kept&gt;<i>x</i>"), "&lt;kept&gt;x");
}

// Read as plain text (a list's summary, a tooltip) the words on both sides of a block's
// tag or a line break stay apart; inline elements join what they join.
TEST(LumtekHTMLCtrl, EscapeHTML_BlocksAndLineBreaksKeepWordsApart)
{
    // The closing and the opening tag between the two paragraphs add one blank together, not one
    // each.
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML(QString::fromUtf16(u"<p>800 Hz.</p><p>\u00DCmlauts</p>")),
        QString::fromUtf16(u"800 Hz. \u00DCmlauts"));
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("<p>E3 before</p><svg><rect/></svg><p>E3 after svg</p>"),
        "E3 before E3 after svg");
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("one<br>two<BR/>three<hr />four"), "one two three four");
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("<ul><li>x</li><li>y</li></ul><div>z</div>"), "x y z");
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("<td>1</td><td>2</td>"), "1 2");
    // Blanks already there are not doubled; nothing is added at the ends.
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("<p>a</p> <p>b</p>\n"), "a b\n");
    EXPECT_EQ(LumtekHTMLCtrl::EscapeHTML("a<b>bold</b>word<span>s</span>"), "aboldwords");
}

TEST(LumtekHTMLCtrl, NormalizeHTML_EscapesAmpersandFirst)
{
    // If < were replaced first, the ampersand of the new &lt; would be escaped again and a<b would
    // end up as a&amp;lt;b.
    EXPECT_EQ(LumtekHTMLCtrl::NormalizeHTML("a<b>&lt;"), "a&lt;b&gt;&amp;lt;");
}

TEST(LumtekHTMLCtrl, NormalizeLinks_MakesLinksAbsolute)
{
    const QString page = "http://host.example/dir/page.html";
    // A value with a leading slash is appended to the page's folder, so /x.mp3 lands below /dir/.
    // A value with two slashes only receives the scheme, and the unquoted rel.html stays as it is.
    EXPECT_EQ(LumtekHTMLCtrl::NormalizeLinks(
                  "<a href=\"/x.mp3\">a</a> <img src='//cdn.example/i.png'> <a href=rel.html>r</a>",
                  page),
        "<a href=\"http://host.example/dir/x.mp3\">a</a> <img src='http://cdn.example/i.png'> "
        "<a href=rel.html>r</a>");
    // Absolute links stay; "href" glued to a word is not an attribute.
    EXPECT_EQ(LumtekHTMLCtrl::NormalizeLinks("<a xhref=\"/a\" href=\"HTTP://a/b\">", page),
        "<a xhref=\"/a\" href=\"HTTP://a/b\">");
    // The page address has no path here, so the host itself serves as the folder, with a single
    // slash between the two.
    EXPECT_EQ(LumtekHTMLCtrl::NormalizeLinks("<a href=\"/a\">", "http://host.example"),
        "<a href=\"http://host.example/a\">");
    EXPECT_EQ(LumtekHTMLCtrl::NormalizeLinks("", page), "");
    EXPECT_EQ(LumtekHTMLCtrl::NormalizeLinks("x", ""), "");
    // A value that runs to the end of the text stops there.
    EXPECT_EQ(LumtekHTMLCtrl::NormalizeLinks("<a href=\"/open", page),
        "<a href=\"http://host.example/dir/open");
}

TEST(LumtekHTMLCtrl, GetNextLink_FindsQuotedAndBareValues)
{
    int start = -1;
    int end = -1;
    const QString text = "href=\n'a b' src=c d";
    // Position 4 is the equals sign; the line break and the opening quote after it are skipped.
    // The result is a half-open range, 7 to 10, so end - start is the length.
    ASSERT_EQ(LumtekHTMLCtrl::GetNextLink(text, text.size(), 4, &start, &end), 1);
    EXPECT_EQ(text.mid(start, end - start), "a b");
    // Position 16 lies just behind the second equals sign, so the search may also start on the
    // value itself. A bare value ends at the blank.
    ASSERT_EQ(LumtekHTMLCtrl::GetNextLink(text, text.size(), 16, &start, &end), 1);
    EXPECT_EQ(text.mid(start, end - start), "c");
    EXPECT_EQ(LumtekHTMLCtrl::GetNextLink("href=", 5, 4, &start, &end), 0);
    EXPECT_EQ(LumtekHTMLCtrl::DoesLinkPointToDownloadableFile("http://a/b.mp3"), 0);
}

TEST(LumtekHTMLCtrl, InitializeLumtekHTML_FillsTheTagTable)
{
    LumtekHTMLCtrl::InitializeLumtekHTML();
    EXPECT_EQ(LumtekHTMLCtrl::m_mHTMLTags.size(), 34);
    // A missing key would give 0 here, so the 1 shows that the closing tag has an entry of its
    // own, stored with its slash.
    EXPECT_EQ(LumtekHTMLCtrl::m_mHTMLTags.value("/strong"), 1);
    EXPECT_FALSE(LumtekHTMLCtrl::m_mHTMLTags.contains("A"));
}

} // namespace
