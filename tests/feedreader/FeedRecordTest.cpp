/*
 * Checks how RSS items and Atom entries turn feed elements into fields. Most tests hold a table of
 * XML fragments, wrap each in a minimal feed with RssFeed or AtomFeed, run it through
 * FeedReading::Read and compare a field or identity, streaming the fragment into the failure
 * message. The specific-item test drives the parser directly, because it chooses the identity to
 * look for. The time zone test changes TZ for the whole process while it runs.
 */
#include "FeedReading.h"

#include "database/RelationIds.h"
#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"
#include "feeds/Tag.h"
#include "utilities/LumtekDateTime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Ends inside the open channel; RssFeed adds the items and the closing tags. A prefix used by a
// test should be bound here, except media, which the unknown-element test uses unbound.
const QString RssOpen = QStringLiteral(
    "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:trackback=\"http://madskills.com/public/xml/rss/module/trackback/\" "
    "xmlns:l=\"http://purl.org/rss/1.0/modules/link/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><title>c</title><link>l</link>"
    "<description>d</description>");

QString RssFeed(const QString& items)
{
    return RssOpen + items + QStringLiteral("</channel></rss>");
}

// Wraps a single entry. The itunes prefix is not bound here, so the Atom half of the duration test
// also expects the reader to accept it undeclared.
QString AtomFeed(const QString& entry)
{
    return QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title><entry>")
        + entry + QStringLiteral("</entry></feed>");
}

// The only item of a feed after both passes.
QString ItemField(const QString& feed, int field)
{
    const auto reading = FeedReading::Read(feed);
    // Any count but one, including the empty list of a failed parse, comes back as text such as
    // "<0 items>". The comparison then fails with the count shown, and first() is not called on an
    // empty list.
    if (reading->aItems.size() != 1)
        return QStringLiteral("<%1 items>").arg(reading->aItems.size());
    return reading->aItems.first()->GetFieldString(field, 0);
}

struct TextCase {
    const char* pszInput;
    const char* pszExpected;
};

} // namespace

// Clock forms add up by place: 1:02:03 is 3600 + 120 + 3 = 3723, and 62:03 is 62 * 60 + 3 = 3723,
// so minutes may pass 59. Surrounding blanks and a fraction are dropped. Text with words gives an
// empty field, as does a total too large: 999999:59:59 is 3599999999, above the 32-bit signed
// limit of 2147483647.
TEST(RssItem, Duration_ReadsClockFormsAndPlainSeconds)
{
    const TextCase cases[] = {
        { "1:02:03", "3723" }, { "62:03", "3723" }, { "3723", "3723" }, { " 3723 ", "3723" },
        { "3723.6", "3723" }, { "00:00:45", "45" }, { "", "" }, { "about an hour", "" },
        { "12 min", "" }, { "99999999999", "" }, { "999999:59:59", "" }, // does not fit
    };
    for (const TextCase& c : cases) {
        const QString item
            = QStringLiteral("<item><guid>g</guid><itunes:duration>%1</itunes:duration></item>")
                  .arg(QString::fromLatin1(c.pszInput));
        EXPECT_EQ(ItemField(RssFeed(item), RSSPOST_TAGS), QString::fromLatin1(c.pszExpected))
            << c.pszInput;
        // The same input must give the same seconds in an Atom entry, where the field index is
        // ATOMPOST_TAGS.
        EXPECT_EQ(
            ItemField(AtomFeed(QStringLiteral("<id>i</id><itunes:duration>%1</itunes:duration>")
                                   .arg(QString::fromLatin1(c.pszInput))),
                ATOMPOST_TAGS),
            QString::fromLatin1(c.pszExpected))
            << c.pszInput;
    }
}

// Noon GMT is 7:00 in January (UTC-5) and 8:00 in June (UTC-4) under the first zone, and stays
// 12:00 under UTC0. Reading the same feed again after the switch would expose an offset kept from
// the earlier reading.
TEST(RssItem, PublicationDate_InTheZoneFoundForEachFeed)
{
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray savedZone = qgetenv("TZ");
    // tzset makes the C library take up the new TZ value. The zones are spelled out as POSIX
    // rules, so no zone database is needed.
    const auto useZone = [](const char* zone) {
        qputenv("TZ", zone);
        tzset();
    };
    // Both sides of a change to summer time, so one look-up serves offsets that differ.
    const QString feed = RssFeed(QStringLiteral(
        "<item><guid>w</guid><pubDate>Sat, 15 Jan 2005 12:00:00 GMT</pubDate></item>"
        "<item><guid>s</guid><pubDate>Wed, 01 Jun 2005 12:00:00 GMT</pubDate></item>"));
    struct Case {
        const char* zone;
        OleDateTime winter, summer;
    } const cases[] = {
        { "EST5EDT,M3.2.0,M11.1.0", OleDateTime(2005, 1, 15, 7, 0, 0),
            OleDateTime(2005, 6, 1, 8, 0, 0) },
        { "UTC0", OleDateTime(2005, 1, 15, 12, 0, 0), OleDateTime(2005, 6, 1, 12, 0, 0) },
    };
    for (const Case& c : cases) {
        useZone(c.zone);
        const auto reading = FeedReading::Read(feed);
        ASSERT_EQ(reading->aItems.size(), 2);
        EXPECT_EQ(reading->aItems[0]->GetFieldDate(FIELD_PUBLICATIONDATE), c.winter) << c.zone;
        EXPECT_EQ(reading->aItems[1]->GetFieldDate(FIELD_PUBLICATIONDATE), c.summer) << c.zone;
    }
    // A TZ that was not set is removed rather than left empty, since the two can mean different
    // things to the C library.
    if (hadZone)
        qputenv("TZ", savedZone);
    else
        qunsetenv("TZ");
    tzset();
}

// The prefix depends on order: itemid before guid gives "[b5]:g", after it "[bls5]:g". An itemid
// alone makes no identity, and an empty one changes nothing. With guid g, itemid 5, guid h, the
// later guid replaces g and finds the itemid already read, hence "[b5]:h".
TEST(RssItem, ItemId_FoldsIntoIdentityAlikeInBothPasses)
{
    const TextCase cases[] = {
        { "<itemid>5</itemid><guid> g </guid>", "[b5]:g" },
        { "<guid>g</guid><itemid>5</itemid>", "[bls5]:g" },
        { "<itemid>5</itemid>", "" },
        { "<guid>g</guid><itemid></itemid>", "g" },
        { "<guid>g</guid><itemid>5</itemid><guid>h</guid>", "[b5]:h" },
    };
    for (const TextCase& c : cases) {
        const auto reading = FeedReading::Read(
            RssFeed(QStringLiteral("<item>%1</item>").arg(QString::fromLatin1(c.pszInput))));
        ASSERT_EQ(reading->aItems.size(), 1);
        // The identity pass, the look-up without a record and the full pass must agree, or one
        // item would be known under different identities.
        EXPECT_EQ(reading->aIdentityPass.first(), QString::fromLatin1(c.pszExpected)) << c.pszInput;
        EXPECT_EQ(reading->aIdentities.first(), QString::fromLatin1(c.pszExpected)) << c.pszInput;
        EXPECT_EQ(reading->aItems.first()->GetGUID(), QString::fromLatin1(c.pszExpected))
            << c.pszInput;
    }
}

// The rdf:resource attribute wins over the element's text, so "x" is ignored; the text counts when
// the attribute is missing.
TEST(RssItem, TrackbackAndUnknownElements)
{
    EXPECT_EQ(
        ItemField(
            RssFeed(QStringLiteral(
                "<item><trackback:ping rdf:resource=\"http://t/1\">x</trackback:ping></item>")),
            POST_TRACKBACK),
        QStringLiteral("http://t/1"));
    EXPECT_EQ(ItemField(RssFeed(QStringLiteral(
                            "<item><trackback:ping>http://t/2</trackback:ping></item>")),
                  POST_TRACKBACK),
        QStringLiteral("http://t/2"));

    // An element without a row leaves the record as it was.
    const auto reading = FeedReading::Read(
        RssFeed(QStringLiteral("<item><foo>bar</foo><media:thumbnail url=\"u\"/></item>")));
    ASSERT_EQ(reading->aItems.size(), 1);
    // A fresh record supplies the expected count, so the test needs no fixed number and notices a
    // field added for an unknown element.
    RssItem fresh;
    EXPECT_EQ(reading->aItems.first()->GetFieldCount(0), fresh.GetFieldCount(0));
}

// One source decides, with no fallback after a mismatch: an item with about "a" is not found as
// "b" although its guid is "b", and an empty guid still hides the link. Blanks around a guid are
// trimmed, case matters, and an item with no identity does not match an empty one.
TEST(RssItem, CheckItemGUID_ComparesAboutGuidPermalinkOrLink)
{
    struct Case {
        const char* pszItem;
        const char* pszIdentity;
        bool bFound;
    } const cases[] = {
        { "<item rdf:about=\"a\"><guid>b</guid></item>", "a", true },
        { "<item rdf:about=\"a\"><guid>b</guid></item>", "b", false },
        { "<item about=\"a\"></item>", "a", true },
        { "<item><guid>\n  b  </guid><link>c</link></item>", "b", true },
        { "<item><guid></guid><link>c</link></item>", "c", false },
        { "<item><l:permalink rdf:resource=\"p\"/><link>c</link></item>", "p", true },
        { "<item><link>c</link></item>", "c", true },
        { "<item><link>c</link></item>", "C", false },
        { "<item><title>t</title></item>", "", false },
    };
    for (const Case& c : cases) {
        RSSContentParser reader(RssFeed(QString::fromLatin1(c.pszItem)));
        ASSERT_EQ(reader.parseDocument(0, 0), 1);
        ChannelDescription description;
        // Keeps the call order of FeedReading::Read: parse, channel, then the search. The
        // description itself is not checked.
        reader.getContentInfo(&description);
        RssItem post;
        post.SetGUID(QString::fromLatin1(c.pszIdentity));
        EXPECT_EQ(reader.getSpecificItem(&post), c.bFound) << c.pszItem;
    }
}

// A link without rel counts as alternate, and the first alternate wins, so "a" stays when "b"
// follows. The self and related links fill none of the three fields. A link with no href gives its
// text.
TEST(AtomEntry, Links_FirstAlternateIsLinkEnclosureAndCommentsHaveTheirFields)
{
    struct Case {
        const char* pszLinks;
        const char* pszLink;
        const char* pszComments;
        const char* pszEnclosure;
    } const cases[] = {
        { "<link rel=\"alternate\" href=\"a\"/><link rel=\"enclosure\" href=\"b.mp3\" length=\"9\" "
          "type=\"audio/mpeg\"/>",
            "a", "", "b.mp3|9|audio/mpeg" },
        { "<link href=\"a\"/><link rel=\"alternate\" href=\"b\"/>", "a", "", "" },
        { "<link rel=\"self\" href=\"s\"/><link rel=\"related\" href=\"r\"/>", "", "", "" },
        { "<link rel=\"comments\" href=\"c\"/>", "", "c", "" },
        { "<link>text-link</link>", "text-link", "", "" },
        { "<link rel=\"enclosure\" href=\"i.jpg\" type=\"image/jpeg\"/>"
          "<link rel=\"enclosure\" href=\"v.mp4\" type=\"video/mp4\"/>"
          "<link rel=\"enclosure\" href=\"p.pdf\" type=\"application/pdf\"/>",
            "", "", "v.mp4||video/mp4" },
        { "<link rel=\"enclosure\" href=\"x?a=1&amp;b=%2F+\" type=\"audio/mpeg\"/>", "", "",
            "x?a=1&b=%2F+||audio/mpeg" },
    };
    for (const Case& c : cases) {
        const auto reading = FeedReading::Read(
            AtomFeed(QStringLiteral("<id>i</id>") + QString::fromLatin1(c.pszLinks)));
        ASSERT_EQ(reading->aItems.size(), 1);
        Focusable* entry = reading->aItems.first();
        EXPECT_EQ(entry->GetFieldString(POST_LINK, 0), QString::fromLatin1(c.pszLink))
            << c.pszLinks;
        EXPECT_EQ(entry->GetFieldString(POST_COMMENTLINK, 0), QString::fromLatin1(c.pszComments))
            << c.pszLinks;
        // Enclosures are stored as address|length|type, with a missing length left as an empty
        // slot. Of the image, video and PDF the video is kept, though it is neither first nor
        // last. XML escapes are decoded, but "%2F" and "+" in an address stay untouched.
        EXPECT_EQ(entry->GetFieldString(POST_ENCLOSURE, 0), QString::fromLatin1(c.pszEnclosure))
            << c.pszLinks;
    }
}

// The order of the elements doesn't matter: published wins whether it comes before or after
// updated, and issued wins over modified. A published value that can't be read as a date gives way
// to updated.
TEST(AtomEntry, PublicationDate_FromPublishedElseIssuedElseUpdated)
{
    struct Case {
        const char* pszDates;
        const char* pszExpected;
    } const cases[] = {
        { "<updated>2024-05-02T00:00:00Z</updated><published>2024-05-01T00:00:00Z</published>",
            "2024-05-01T00:00:00Z" },
        { "<published>2024-05-01T00:00:00Z</published><updated>2024-05-02T00:00:00Z</updated>",
            "2024-05-01T00:00:00Z" },
        { "<modified>2004-05-03T00:00:00Z</modified><issued>2004-05-02T00:00:00Z</issued>",
            "2004-05-02T00:00:00Z" },
        { "<updated>2024-05-02T00:00:00Z</updated>", "2024-05-02T00:00:00Z" },
        { "<published>not a date</published><updated>2024-05-02T00:00:00Z</updated>",
            "2024-05-02T00:00:00Z" },
    };
    for (const Case& c : cases) {
        const auto reading = FeedReading::Read(
            AtomFeed(QStringLiteral("<id>i</id>") + QString::fromLatin1(c.pszDates)));
        ASSERT_EQ(reading->aItems.size(), 1);
        EXPECT_EQ(reading->aItems.first()->GetFieldDate(FIELD_PUBLICATIONDATE),
            LumtekDateTime::StringToDateTime(QString::fromLatin1(c.pszExpected), 1))
            << c.pszDates;
    }
}

// The second, empty summary must not wipe out "kept". The content check accepts a null or an empty
// string, as QString treats the two as equal.
TEST(AtomEntry, EmptySummaryAndContentLeaveFieldsAlone)
{
    const auto reading = FeedReading::Read(AtomFeed(QStringLiteral(
        "<id>i</id><summary>kept</summary><summary></summary><content type=\"html\"></content>")));
    ASSERT_EQ(reading->aItems.size(), 1);
    EXPECT_EQ(reading->aItems.first()->GetFieldString(POST_DESC, 0), QStringLiteral("kept"));
    EXPECT_EQ(reading->aItems.first()->GetFieldString(POST_ENCODEDCONTENT, 0), QString());
}
