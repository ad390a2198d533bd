/*
 * Checks the OPML document class in both directions: a stored export is parsed into a tree of
 * outlines, and a tree built by hand is printed to a file that must match stored bytes. ReadOPML
 * drives the parser and hands its tags to the document, NewOutline builds the trees to print, and
 * ExpectSameOutlines compares two trees level by level. The round trip joins them: build, print,
 * compare bytes, parse those bytes, compare trees. The last test calls the two string builders
 * directly, without a file.
 */
#include "FeedReading.h"

#include "feeds/OPML.h"
#include "feeds/OPMLOutline.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString OPMLFolder = QStringLiteral(LUMVIO_TEST_DATA "/feeds/opml");

// Reads an OPML text the way the import wizard does.
std::unique_ptr<OPML> ReadOPML(const QString& text)
{
    auto document = std::make_unique<OPML>();
    RSSContentParser reader(text);
    // Text that does not parse, or leaves no root tag, gives the document as constructed and not
    // null, so callers may dereference the result without a check.
    if (!reader.parseDocument(0, 0) || !reader.GetRootTag())
        return document;
    Tag* root = reader.GetRootTag();
    // Either section may be missing; its step is then skipped and the document keeps what its
    // constructor gave it. The reader is a local, so both sections are handed over before it goes
    // out of scope.
    if (Tag* body = root->getChildTag(QStringLiteral("body")))
        document->SetBody(body, &reader);
    if (Tag* head = root->getChildTag(QStringLiteral("head")))
        document->SetHead(head, &reader);
    return document;
}

OPMLOutline* NewOutline(OPMLOutline* parent, const QString& text, const QString& xmlUrl = {})
{
    auto* outline = new OPMLOutline;
    outline->m_sText = text;
    outline->m_sXmlUrl = xmlUrl;
    // A parent is linked both ways. With a null parent nothing holds the outline yet, and the
    // caller has to append it to the document's own list.
    if (parent) {
        outline->m_pParent = parent;
        parent->m_aChildren.append(outline);
    }
    return outline;
}

void ExpectSameOutlines(const QList<OPMLOutline*>& written, const QList<OPMLOutline*>& read)
{
    // ASSERT_EQ leaves this call only: it keeps the loop from indexing past the shorter list,
    // while the caller goes on with its next outline.
    ASSERT_EQ(written.size(), read.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        const OPMLOutline* a = written.at(i);
        const OPMLOutline* b = read.at(i);
        EXPECT_EQ(a->m_sText, b->m_sText);
        EXPECT_EQ(a->m_sXmlUrl, b->m_sXmlUrl);
        EXPECT_EQ(a->m_sHtmlUrl, b->m_sHtmlUrl);
        EXPECT_EQ(a->m_sDescription, b->m_sDescription);
        EXPECT_EQ(a->m_sLanguage, b->m_sLanguage);
        EXPECT_EQ(a->m_sVersion, b->m_sVersion);
        EXPECT_EQ(a->m_sType, b->m_sType);
        ExpectSameOutlines(a->m_aChildren, b->m_aChildren);
    }
}

} // namespace

TEST(OPML, ReadsRealWorldExportIntoOutlines)
{
    const auto document = ReadOPML(ReadFixture(OPMLFolder + QStringLiteral("/export-nested.opml")));
    EXPECT_EQ(document->m_pHead->m_sTitle, QString()); // the file has no head
    ASSERT_EQ(document->m_aOutlines.size(), 4); // the separator is skipped

    const OPMLOutline* news = document->m_aOutlines.at(0);
    EXPECT_EQ(news->m_sText, QStringLiteral("News"));
    EXPECT_EQ(news->m_pParent, nullptr);
    ASSERT_EQ(news->m_aChildren.size(), 2);
    const OPMLOutline* brief = news->m_aChildren.at(0);
    EXPECT_EQ(brief->m_pParent, news);
    EXPECT_EQ(brief->m_sXmlUrl, QStringLiteral("https://news.example.com/brief.xml?a=1&b=2"));
    EXPECT_EQ(brief->m_sHtmlUrl, QStringLiteral("https://news.example.com/"));
    EXPECT_EQ(brief->m_sTitle, brief->m_sXmlUrl);
    EXPECT_EQ(brief->m_sType, QStringLiteral("rss"));
    ASSERT_EQ(news->m_aChildren.at(1)->m_aChildren.size(), 1);
    const OPMLOutline* lab = news->m_aChildren.at(1)->m_aChildren.at(0);
    EXPECT_EQ(lab->m_sText, QStringLiteral("Lab Hour")); // from the title
    // The expected types in this test are rss, RSS and Rss, so the reader must keep the letter
    // case it finds.
    EXPECT_EQ(lab->m_sType, QStringLiteral("RSS"));

    // An outline with only "url", written with a capital O.
    const OPMLOutline* old = document->m_aOutlines.at(1);
    EXPECT_EQ(old->m_sXmlUrl, QStringLiteral("http://old.example.org/podcast.xml"));
    EXPECT_EQ(old->m_sTitle, old->m_sXmlUrl);
    EXPECT_EQ(old->m_sText, old->m_sXmlUrl);
    EXPECT_EQ(old->m_sType, QStringLiteral("Rss"));

    const OPMLOutline* escaped = document->m_aOutlines.at(2);
    EXPECT_EQ(escaped->m_sText, QStringLiteral("Tom & Jerry's <Show>"));
    EXPECT_EQ(escaped->m_sDescription, QStringLiteral("Cats \"and\" mice"));
    EXPECT_EQ(escaped->m_sLanguage, QStringLiteral("en"));
    EXPECT_EQ(escaped->m_sVersion, QStringLiteral("RSS2"));

    // "url" counts only when neither address is given.
    const OPMLOutline* page = document->m_aOutlines.at(3);
    EXPECT_EQ(page->m_sXmlUrl, QString());
    EXPECT_EQ(page->m_sTitle, QStringLiteral("http://page.example.com/"));
    EXPECT_EQ(page->m_sText, QStringLiteral("Page only"));
}

TEST(OPML, Print_WritesExactBytesAndReadsBackEqual)
{
    OPML document;
    document.m_pHead->m_sTitle = QStringLiteral("My Feeds");
    document.m_pHead->m_sOwnerName = QStringLiteral("Ann & Co");
    document.m_pHead->m_sDateCreated = QStringLiteral("Mon, 06 May 2024 10:00:00 GMT");
    OPMLOutline* news = NewOutline(nullptr, QStringLiteral("News"));
    OPMLOutline* brief = NewOutline(
        news, QStringLiteral("Brief <1>"), QStringLiteral("https://n.example.com/b.xml?a=1&b=2"));
    brief->m_sHtmlUrl = QStringLiteral("https://n.example.com/");
    brief->m_sType = QStringLiteral("rss");
    OPMLOutline* deep = NewOutline(news, QStringLiteral("Deep"));
    // The address holds the four characters &lt; literally. Its ampersand has to be escaped again
    // on writing, as &amp;lt;, or a reader that decodes once would give back < instead.
    OPMLOutline* quoted = NewOutline(
        deep, QStringLiteral("It's \"quoted\""), QStringLiteral("http://d.example.com/&lt;"));
    quoted->m_sDescription = QStringLiteral("d");
    quoted->m_sLanguage = QStringLiteral("en");
    quoted->m_sVersion = QStringLiteral("RSS2");
    quoted->m_sType = QStringLiteral("rss");
    // ExpectSameOutlines does not look at m_sTitle, so the byte comparison is what would catch
    // this text in the output.
    quoted->m_sTitle = QStringLiteral("not written");
    document.m_aOutlines.append(news);
    document.m_aOutlines.append(NewOutline(
        nullptr, QStringLiteral("Solo"), QStringLiteral("http://solo.example.com/feed")));
    // An outline with nothing set still counts: the size check needs three top-level outlines read
    // back, so it may not be dropped on either way.
    document.m_aOutlines.append(NewOutline(nullptr, QString()));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("export.opml"));
    document.Print(path);

    QFile written(path);
    QFile expected(OPMLFolder + QStringLiteral("/print.expected"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes, expected.readAll());

    const auto readBack = ReadOPML(QString::fromUtf8(bytes));
    EXPECT_EQ(readBack->m_pHead->m_sTitle, document.m_pHead->m_sTitle);
    EXPECT_EQ(readBack->m_pHead->m_sOwnerName, document.m_pHead->m_sOwnerName);
    EXPECT_EQ(readBack->m_pHead->m_sDateCreated, document.m_pHead->m_sDateCreated);
    // QString() compares equal to an empty string, so this holds whether the reader leaves the
    // field null or empty.
    EXPECT_EQ(readBack->m_pHead->m_sOwnerEmail, QString());
    // Outlines read back take their text as title when they have one; compare the rest.
    ExpectSameOutlines(document.m_aOutlines, readBack->m_aOutlines);
}

TEST(OPML, Print_EmptyHeadTitleStillWritesItsLine)
{
    OPML document;
    // A head with nothing set gives the title line alone; a line for an empty owner or date would
    // fail this.
    EXPECT_EQ(document.PrintOPMLHead(), QStringLiteral("\t<title></title>\n"));
    OPMLOutline outline;
    EXPECT_EQ(document.PrintOPMLOutline(&outline, 2), QStringLiteral("\t\t<outline />\n"));
}
