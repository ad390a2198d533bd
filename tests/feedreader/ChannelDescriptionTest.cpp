/*
 * Checks how a channel's metadata gets from feed text into a ChannelDescription and from there
 * into a stored one. Describe wraps a fragment in a small RSS document and parses it; the tests
 * read fields back, merge the result with SetChannelItem and use NeedToSave to see whether the
 * merge counted as a change. The last test follows the list of item identities, which is kept as
 * one ";"-separated field, used in memory and written back by PreSaving.
 */
#include "FeedReading.h"

#include "database/RelationIds.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "utilities/LumtekDateTime.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The dc prefix is declared so that fragments can use names such as dc:creator. If the document
// cannot be parsed, the caller still gets a description, just one that nothing was read into, so
// the pointer needs no check.
std::unique_ptr<ChannelDescription> Describe(const QString& channelContent)
{
    RSSContentParser reader(
        QStringLiteral("<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                       "<channel><title>t</title>")
        + channelContent
        + QStringLiteral("<link>l</link><description>d</description></channel></rss>"));
    auto description = std::make_unique<ChannelDescription>();
    if (reader.parseDocument(0, 0))
        reader.getContentInfo(description.get());
    return description;
}

} // namespace

TEST(ChannelDescription, SkipTimesAndTimeToLive)
{
    // The order in the feed does not matter: the third row has its days first, yet the hours lead
    // in the field. It also shows that "MONDAY" counts despite its capitals, that "-1" and an
    // empty hour are dropped, and that an unknown name like "Someday" is kept as written.
    struct Case {
        const char* pszContent;
        // Hours, then "|", then days, with ":" after each value. Days count from Sunday as 0 to
        // Saturday as 6, so hours 1 and 24 with Sunday and Saturday give "1:24:|0:6:". With
        // neither hours nor days the field is empty, without the "|".
        const char* pszSkip;
        // Text that is no number gives "0", while an empty or missing element leaves the field
        // empty.
        const char* pszTTL;
    } const cases[] = {
        { "<skipHours><hour>1</hour><hour>24</hour></skipHours>", "1:24:|", "" },
        { "<skipHours><hour>1</hour><hour>24</hour></skipHours>"
          "<skipDays><day>Sunday</day><day>Saturday</day></skipDays>",
            "1:24:|0:6:", "" },
        { "<skipDays><day>MONDAY</day><day>-1</day><day>Someday</day></skipDays>"
          "<skipHours><hour></hour><hour>3</hour></skipHours>",
            "3:|1:Someday:", "" },
        { "<skipHours></skipHours>", "", "" },
        { "<ttl>60</ttl>", "", "60" },
        { "<ttl>x</ttl>", "", "0" },
        { "<ttl></ttl>", "", "" },
    };
    for (const Case& c : cases) {
        const auto description = Describe(QString::fromLatin1(c.pszContent));
        EXPECT_EQ(description->GetFieldString(CHANNEL_SKIPHOURSANDDAYS, 0),
            QString::fromLatin1(c.pszSkip))
            << c.pszContent;
        EXPECT_EQ(description->GetFieldString(CHANNEL_TTL, 0), QString::fromLatin1(c.pszTTL))
            << c.pszContent;
    }
}

TEST(ChannelDescription, MetadataBesideAnAlmostEmptyChannelIsRead)
{
    // The channel element holds nothing but a title; the description and the item stand next to it
    // under the root and still have to be counted as the channel's.
    RSSContentParser reader(
        QStringLiteral("<rss><channel><title>In</title></channel>"
                       "<description>Beside</description><item><guid>g</guid></item></rss>"));
    ASSERT_EQ(reader.parseDocument(0, 0), 1);
    ChannelDescription description;
    reader.getContentInfo(&description);
    EXPECT_EQ(description.GetChannelTitle(), QStringLiteral("In"));
    EXPECT_EQ(description.GetChannelDescription(), QStringLiteral("Beside"));
}

TEST(ChannelDescription, Merge_KeepsStoredTextsUnlessParsedOnesExist)
{
    ChannelDescription stored;
    stored.SetChannelTitle(QStringLiteral("Stored"));
    stored.SetChannelLink(QStringLiteral("http://stored/"));
    stored.SetChannelPubDate(QStringLiteral("Mon, 06 May 2024 10:00:00 GMT"));

    // The feed text has "&amp;amp;", which one decoding turns into "&amp;"; a second one would
    // leave a bare "&".
    const auto parsed = Describe(QStringLiteral(
        "<dc:creator>A &amp;amp; B</dc:creator><pubDate>Tue, 07 May 2024 11:12:13 GMT</pubDate>"
        "<ttl>30</ttl>"));
    // Describe supplies the title "t". Emptying it makes the merge meet a missing title, which
    // must not wipe out the stored one, while the link "l" does replace the stored link.
    parsed->SetChannelTitle(QString());
    stored.SetChannelItem(parsed.get());

    EXPECT_EQ(stored.GetChannelTitle(), QStringLiteral("Stored"));
    EXPECT_EQ(stored.GetChannelLink(), QStringLiteral("l"));
    // Decoded once when read; the merge does not decode it again.
    EXPECT_EQ(stored.GetChannelCreator(), QStringLiteral("A &amp; B"));
    // Dates are copied through their stored form, which keeps minutes.
    EXPECT_EQ(stored.GetChannelPubDate(),
        LumtekDateTime::StringToDateTime(QStringLiteral("Tue, 07 May 2024 11:12:00 GMT"), 0));
    EXPECT_EQ(stored.GetFieldInt(CHANNEL_TTL), 30);

    parsed->SetChannelTitle(QStringLiteral("New"));
    // An invalid date counts as missing, so this second merge takes the new title and keeps the
    // date from the first.
    parsed->SetValueDate(CHANNEL_PUBDATE, OleDateTime::Invalid(), 1);
    stored.SetChannelItem(parsed.get());
    EXPECT_EQ(stored.GetChannelTitle(), QStringLiteral("New"));
    EXPECT_TRUE(stored.GetChannelPubDate().IsValid());
}

TEST(ChannelDescription, Merge_OfTheSameDescriptionLeavesNothingToSave)
{
    // With and without dates: a missing date is stored empty and merged empty again.
    for (const QString& content : { QString(),
             QStringLiteral("<pubDate>Tue, 07 May 2024 11:12:13 GMT</pubDate>"
                            "<lastBuildDate>Wed, 08 May 2024 09:00:00 GMT</lastBuildDate>"
                            "<ttl>30</ttl><dc:creator>c</dc:creator>") }) {
        ChannelDescription stored;
        const auto parsed = Describe(content);
        stored.SetChannelItem(parsed.get());
        EXPECT_TRUE(stored.NeedToSave()) << qPrintable(content);
        // Clears the need to save, so that what the next check finds comes from the second merge
        // alone.
        stored.FocusableSaved();
        stored.SetChannelItem(parsed.get());
        // A refresh that brings nothing new must not ask for a write. The feed's 11:12:13 is
        // stored as 11:12, so comparing the full time with the stored one would find a change at
        // each refresh.
        EXPECT_FALSE(stored.NeedToSave()) << qPrintable(content);

        // One changed field must still be noticed; otherwise the check above would also pass if
        // later merges were ignored.
        parsed->SetChannelTitle(QStringLiteral("New"));
        stored.SetChannelItem(parsed.get());
        EXPECT_TRUE(stored.NeedToSave()) << qPrintable(content);
        EXPECT_EQ(stored.GetChannelTitle(), QStringLiteral("New"));
    }
}

TEST(ChannelDescription, IdentityCache_LoadsFromFieldAndWritesOnSave)
{
    // PreSaving brings the list in memory back into the field. Splitting "v;" gives "v" and an
    // empty last part, which is taken off; the rest is sorted because the order of the identities
    // is not being tested.
    const auto written = [](ChannelDescription& stored) {
        stored.PreSaving();
        QStringList identities = stored.GetFieldString(CHANNEL_IDENTITYCACHE, 0).split(u';');
        EXPECT_EQ(identities.takeLast(), QString()); // every identity is followed by ";"
        identities.sort();
        return identities;
    };
    // An addition before any read keeps the stored list, and asks for a save even where
    // no other field changed.
    for (const bool readFirst : { true, false }) {
        SCOPED_TRACE(readFirst ? "read first" : "added first");
        ChannelDescription stored;
        // The z has no ";" after it and so does not count as an identity: it is not found below
        // and is missing from the written list. Setting the field this way does not mark the
        // record as changed, which the first NeedToSave check relies on.
        stored.SetValueStr(CHANNEL_IDENTITYCACHE, QStringLiteral("x;y;z"), 0);
        if (readFirst) {
            EXPECT_TRUE(stored.IsItemGUIDExists(QStringLiteral("x")));
            EXPECT_TRUE(stored.IsItemGUIDExists(QStringLiteral("y")));
            EXPECT_FALSE(stored.IsItemGUIDExists(QStringLiteral("z")));
        }
        EXPECT_FALSE(stored.NeedToSave());
        stored.AddItemGUID(QStringLiteral("x"));
        EXPECT_FALSE(stored.NeedToSave()) << "an identity already listed";
        stored.AddItemGUID(QStringLiteral("w"));
        EXPECT_TRUE(stored.NeedToSave());
        EXPECT_EQ(written(stored), QStringList({ "w", "x", "y" }));
    }

    // A cleared list stays empty until it is filled again; the save writes it so.
    ChannelDescription stored;
    stored.SetValueStr(CHANNEL_IDENTITYCACHE, QStringLiteral("x;y;"), 0);
    // The list is cleared before anything has read it. Neither the reading nor the addition that
    // follows may load x and y from the field again.
    stored.ClearGUIDs();
    QStringList active;
    stored.GetActiveGUIDs(&active);
    EXPECT_TRUE(active.isEmpty());
    stored.AddItemGUID(QStringLiteral("v"));
    EXPECT_EQ(written(stored), QStringList({ "v" }));
}
