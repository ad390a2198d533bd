#include "feeds/ReadStream.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Every token up to the first empty one; a failure ends the list with "!<code>:<text>".
QStringList Tokenize(const QString& text)
{
    ReadStream stream(text);
    QStringList tokens;
    QString token;
    for (int i = 0; i < 100; ++i) {
        if (!stream.getNextToken(token)) {
            tokens << QStringLiteral("!%1:%2").arg(stream.m_nError).arg(token);
            break;
        }
        tokens << token;
        if (token.isEmpty())
            break;
    }
    return tokens;
}

struct TokenCase {
    const char* pszText;
    QStringList aExpected;
};

} // namespace

TEST(ReadStream, Tokens_CutAsTheReaderExpects)
{
    const TokenCase cases[] = {
        { "<a>x</a>", { "<a>", "x", "</a>", "" } },
        { "  <a>", { "<a>", "" } },
        { "<a>  x  </a>", { "<a>", "x  ", "</a>", "" } },
        // Comments vanish and the text around them joins.
        { "<a>x<!-- c -->y</a>", { "<a>", "xy", "</a>", "" } },
        { "<a>x<!-- c -->  y</a>", { "<a>", "xy", "</a>", "" } },
        // A ">" inside an attribute value ends the tag.
        { "<a title=\"x>y\">z</a>", { "<a title=\"x>", "y\">z", "</a>", "" } },
        // CDATA keeps its opener and loses its closer.
        { "<a><![CDATA[<b>]]></a>", { "<a>", "<![CDATA[<b>", "</a>", "" } },
        { "<a>x <![CDATA[y]]>z</a>", { "<a>", "x <![CDATA[yz", "</a>", "" } },
        // A nested section ends with the inner closer; the rest reads as text.
        { "<a><![CDATA[1<![CDATA[2]]>3]]></a>", { "<a>", "<![CDATA[1<![CDATA[23]]>", "</a>", "" } },
        { "<!DOCTYPE rss><a/>", { "<a/>", "" } },
        { "<!-- c --><a/>", { "<a/>", "" } },
        { "<?xml version=\"1.0\"?><a/>", { "<?xml version=\"1.0\"?>", "<a/>", "" } },
        // A nested comment ends with its own closer; what sits inside is dropped.
        { "<!-- a <!-- b --> cccc --><a/>", { "<a/>", "" } },
        { "<a>\t\r\n</a>", { "<a>", "</a>", "" } },
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(Tokenize(QString::fromUtf8(c.pszText)), c.aExpected) << c.pszText;
}

TEST(ReadStream, TruncatedMarkup_FailsWithItsErrorCode)
{
    const TokenCase cases[] = {
        { "<a>x", { "<a>", "!5:" } }, // text without a following "<"
        { "<a", { "!5:" } }, // "<" without ">"
        { "<!DOCTYPE rss", { "!5:" } },
        { "<!-- c", { "!1:" } },
        { "<a><![CDATA[x", { "<a>", "!1:" } },
        // A comment that ends exactly at the end of the text.
        { "</rss>\n<!-- c -->", { "</rss>", "!1:" } },
        // Text gathered before the failure is handed back with it.
        { "<a>x<!-- c -->", { "<a>", "!1:x" } },
        // The search for a closer starts four characters on, so this closer is missed.
        { "<!--<!--x-->-->", { "!1:" } },
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(Tokenize(QString::fromUtf8(c.pszText)), c.aExpected) << c.pszText;
}

TEST(ReadStream, EndOfText_GivesEmptyTokensForEver)
{
    ReadStream stream(QStringLiteral("<a/>  "));
    QString token;
    ASSERT_TRUE(stream.getNextToken(token));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(stream.getNextToken(token));
        EXPECT_TRUE(token.isEmpty());
    }
}

TEST(ReadStream, HostileSections_EndWithinBoundedWork)
{
    // Long runs of openers would make the scans quadratic if every pass searched anew.
    const QString comments = QStringLiteral("<!--").repeated(50000) + QStringLiteral("-->");
    QStringList tokens = Tokenize(comments);
    EXPECT_FALSE(tokens.isEmpty());

    const QString cdata = QStringLiteral("<a>") + QStringLiteral("<![CDATA[").repeated(50000)
        + QStringLiteral("]]>");
    tokens = Tokenize(cdata);
    ASSERT_FALSE(tokens.isEmpty());
    EXPECT_EQ(tokens.first(), QStringLiteral("<a>"));
}

TEST(ReadStream, PlainContent_IsSkippedToWhereTokensWouldLeadOrNotAtAll)
{
    // After the start tag "<a>": whether the content is passed over in one step, and the
    // token that follows either way. Content with markup, or cut short, is left to the
    // tokens.
    const struct {
        const char* pszText;
        bool bSkipped;
        const char* pszNext;
    } cases[] = {
        { "<a>text &amp; more</a><b/>", true, "<b/>" },
        { "<a></a><b/>", true, "<b/>" },
        { "<a> \n </a >  x<c/>", true, "x" },
        { "<a>x</wrong><b/>", true, "<b/>" },
        { "<a>x<!-- c --></a><b/>", false, "x" },
        { "<a><![CDATA[x]]></a>", false, "<![CDATA[x" },
        { "<a>x<b>y</b></a>", false, "x" },
        { "<a>x<?pi?></a>", false, "x" },
        { "<a>x", false, "!5:" },
        { "<a>x<", false, "x" },
        { "<a>x</a", false, "x" },
        { "<a>   ", false, "" },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.pszText);
        ReadStream stream(text);
        QString token;
        ASSERT_TRUE(stream.getNextToken(token));
        EXPECT_EQ(stream.SkipPlainContent(), c.bSkipped) << c.pszText;
        const bool read = stream.getNextToken(token);
        EXPECT_EQ(read ? token : QStringLiteral("!%1:%2").arg(stream.m_nError).arg(token),
            QString::fromUtf8(c.pszNext))
            << c.pszText;
    }
}
