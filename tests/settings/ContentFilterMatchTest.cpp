/*
 * Checks which records a ContentFilter lets through and how it words its own conditions as
 * sentences. The matching tests build a filter, often with WordsFilter, fill a Post through its
 * chained setters and compare CheckFocusable with 1 for a pass or 0 for a rejection. The second
 * argument of that call stays 0 except where the extra hold on a passing record is the subject.
 * Two tests go below that level, to SearchWord and LowersToAscii, and the sentence test needs no
 * record at all.
 */
#include "SettingsTestSupport.h"

#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/FocusableLink.h"

#include <algorithm>
#include <memory>

namespace {
constexpr int Holder = 7;

// A post kept alive by a header hold and one reservation, as a store keeps its records.
struct Post {
    explicit Post(int relation = RELATION_RSSPOST)
        : m_pRecord(new Focusable(relation, nullptr))
    {
        m_pRecord->ReserveHeader(Holder);
        m_pRecord->Reserve();
        m_pRecord->SetFullyLoaded(1);
    }
    // A check with the load flag may have added a reservation, so Release is repeated until it
    // returns non-zero, which means the values are freed. The header hold goes last, under the
    // same holder number it was taken with.
    ~Post()
    {
        while (!m_pRecord->Release(nullptr)) { }
        m_pRecord->ReleaseHeader(Holder);
    }
    // The setters return a reference so that a chain works on one object. A copy would share
    // m_pRecord, and its destructor would release the same record again.
    Post& Title(const QString& text)
    {
        m_pRecord->SetValueStr(POST_TITLE, text, 0);
        return *this;
    }
    Post& Body(const QString& text)
    {
        m_pRecord->SetValueStr(POST_DESC, text, 0);
        return *this;
    }
    Post& Status(int status)
    {
        m_pRecord->SetFocusableStatus(status);
        return *this;
    }
    Post& Published(const OleDateTime& date)
    {
        m_pRecord->SetPublicationDateTime(date);
        return *this;
    }
    Post& Received(const OleDateTime& date)
    {
        m_pRecord->SetReceiveDateTime(date);
        return *this;
    }
    Focusable* m_pRecord;
};

// Each word becomes a separate condition on the same kind and field, and field -1 leaves the field
// open. The caller owns the result and must keep it alive while it is used, also when it serves as
// the cascade of another filter.
std::unique_ptr<ContentFilter> WordsFilter(
    const QStringList& words, int flags, int relation = RELATION_RSSPOST, int field = -1)
{
    auto filter = std::make_unique<ContentFilter>();
    for (const QString& word : words)
        filter->AddFilteredStringItem(word, relation, field, 0);
    // The first argument holds the bits to set, the second the bits to clear. Flags of 0 clear
    // FILTER_WHOLE_WORDS, while AnyWord makes the second argument 0, so no bit is set and cleared
    // in the same call.
    filter->ReSetFilterStatus(flags, ContentFilter::FILTER_WHOLE_WORDS & ~flags);
    return filter;
}

constexpr int AnyWord = ContentFilter::FILTER_WHOLE_WORDS;
// With FILTER_ALL_WORDS each keyword must be found, though not in the same field; without it one
// is enough.
constexpr int AllWords = ContentFilter::FILTER_WHOLE_WORDS | ContentFilter::FILTER_ALL_WORDS;
} // namespace

class ContentFilterMatchTest : public SettingsTest { };

TEST_F(ContentFilterMatchTest, Words_TableOfModes)
{
    struct Case {
        const char* szName;
        QStringList aWords;
        int iFlags;
        const char* szTitle;
        const char* szBody;
        int iExpected;
    };
    // The Unicode rows follow from lower-casing. U+212A becomes a plain k and matches. U+0130
    // becomes i plus a combining dot, which breaks "istanbul" after its first letter. U+017F is
    // already lower case and stays different from s. In the whole-word rows an accented capital
    // before "cat" is a letter and blocks the match, while an emoji, two UTF-16 units long, counts
    // as a boundary.
    const Case cases[] = {
        { "any word, one present", { "alpha", "beta" }, AnyWord, "Beta test", "", 1 },
        { "any word, only inside a word", { "alpha", "beta" }, AnyWord, "", "alphabet", 0 },
        { "all words, both present", { "alpha", "beta" }, AllWords, "alpha", "and beta", 1 },
        { "all words, one missing", { "alpha", "beta" }, AllWords, "alpha", "", 0 },
        { "case kept", { "Alpha" }, AnyWord | ContentFilter::FILTER_CASE_SENSITIVE, "alpha", "",
            0 },
        { "case kept, same case", { "Alpha" }, AnyWord | ContentFilter::FILTER_CASE_SENSITIVE,
            "Alpha", "", 1 },
        { "exact, trimmed", { "news" }, ContentFilter::FILTER_EXACT_MATCH, "  News ", "", 1 },
        { "exact, longer text", { "news" }, ContentFilter::FILTER_EXACT_MATCH, "news today", "",
            0 },
        { "phrase as one keyword", { "big news" }, AnyWord, "the big news is", "", 1 },
        { "phrase, words apart", { "big news" }, AnyWord, "big and news", "", 0 },
        { "parts of words allowed", { "alpha" }, 0, "alphabet", "", 1 },
        { "keyword in capitals", { "ALPHA" }, 0, "the alphabet", "", 1 },
        { "Kelvin sign lower-cases to k", { "kelvin" }, 0, "\u212Aelvin", "", 1 },
        { "dotted capital I keeps its dot", { "istanbul" }, 0, "\u0130stanbul", "", 0 },
        { "long s is no s", { "s" }, 0, "\u017F", "", 0 },
        { "accented capital is a letter", { "cat" }, AnyWord, "\u00C9cat", "", 0 },
        { "emoji is no letter", { "cat" }, AnyWord, "\U0001F600cat", "", 1 },
        { "Kelvin sign in a whole word", { "ok" }, AnyWord, "o\u212A!", "", 1 },
    };
    // A new post and filter for each row keep texts and flags from leaking into the next one.
    for (const Case& c : cases) {
        Post post;
        post.Title(c.szTitle).Body(c.szBody);
        auto filter = WordsFilter(c.aWords, c.iFlags);
        EXPECT_EQ(filter->CheckFocusable(post.m_pRecord, 0), c.iExpected) << c.szName;
    }
}

// A hit counts only when its neighbours are neither letters nor digits: "cat2" fails, but "x_cat"
// passes because the underscore is a boundary. A rejected hit does not end the search. In "concat
// cat" the hit at index 3 is refused and the one at index 7 accepted.
TEST_F(ContentFilterMatchTest, SearchWord_WholeWordsByUnicodeClasses)
{
    ContentFilter filter;
    struct Case {
        const char* szText;
        const char* szWord;
        int iExpected;
    };
    const Case cases[] = {
        { "cat", "cat", 1 },
        { "a cat.", "cat", 1 },
        { "(cat)", "cat", 1 },
        { "cats", "cat", 0 },
        { "concat", "cat", 0 },
        { "concat cat", "cat", 1 },
        { "котлета", "кот", 0 },
        { "кот!", "кот", 1 },
        { "été", "t", 0 },
        { "cat2", "cat", 0 },
        { "x_cat", "cat", 1 },
        { "a\u00A0cat\u3002", "cat", 1 },
        { "", "cat", 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter.SearchWord(QString::fromUtf8(c.szText), QString::fromUtf8(c.szWord)),
            c.iExpected)
            << c.szText;
    }
}

// ASCII keywords are matched in the texts as they are, with only these characters sent to
// lower-casing: Qt's case tables must agree.
TEST_F(ContentFilterMatchTest, LowersToAscii_AgreesWithQtLowerCase)
{
    // ASSERT stops at the first disagreement, since one wrong rule could otherwise report failures
    // for a great many of the million code points.
    for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
        // Surrogates are halves of UTF-16 pairs, not characters, so they have no lower case of
        // their own.
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        // Lower-casing a string can yield several characters, so each is examined: U+0130 gives i
        // and U+0307, and the i makes it count as ASCII.
        const QString lower = QString::fromUcs4(&code, 1).toLower();
        const bool ascii
            = std::any_of(lower.cbegin(), lower.cend(), [](QChar c) { return c.unicode() < 0x80; });
        ASSERT_EQ(ContentFilter::LowersToAscii(code), ascii) << std::hex << unsigned(code);
        // Word boundaries are judged on the one-character lower case.
        const char32_t simple = QChar::toLower(code);
        // Characters that lower to ASCII are left out because the two mappings can differ there:
        // for U+0130 the string form has two characters, the one-character form a single i.
        if (!ascii) {
            ASSERT_EQ(lower, QString::fromUcs4(&simple, 1)) << std::hex << unsigned(code);
        }
    }
}

TEST_F(ContentFilterMatchTest, KindsStatusAndActivity)
{
    Post rss;
    rss.Title("alpha");
    Post atom(RELATION_ATOMPOST);
    atom.Title("alpha");

    auto postsOnly = WordsFilter({ "alpha" }, AnyWord, RELATION_RSSPOST);
    EXPECT_EQ(postsOnly->CheckFocusable(rss.m_pRecord, 0), 1);
    EXPECT_EQ(postsOnly->CheckFocusable(atom.m_pRecord, 0), 0);
    auto anyKind = WordsFilter({ "alpha" }, AnyWord, ContentFilter::AnyRelation);
    EXPECT_EQ(anyKind->CheckFocusable(atom.m_pRecord, 0), 1);

    // An inactive filter accepts instead of rejecting: the Atom post refused above now passes.
    postsOnly->SetFilterActivity(0);
    EXPECT_EQ(postsOnly->CheckFocusable(atom.m_pRecord, 0), 1);

    // With no keywords set, the mask alone decides. Status 0x3 passes and 0x1 fails, so bit 0x2
    // makes the difference; for the trashed mask, 0x11 against 0x1 leaves bit 0x10. Status() has
    // to replace the old value, or 0x10 would still be set in the last check.
    ContentFilter unread;
    unread.ReSetContentFilterMask(ContentFilter::MASK_UNREAD, 0);
    EXPECT_EQ(unread.CheckFocusable(rss.Status(0x3).m_pRecord, 0), 1);
    EXPECT_EQ(unread.CheckFocusable(rss.Status(0x1).m_pRecord, 0), 0);
    ContentFilter trashed;
    trashed.ReSetContentFilterMask(ContentFilter::MASK_TRASHED, 0);
    EXPECT_EQ(trashed.CheckFocusable(rss.Status(0x11).m_pRecord, 0), 1);
    EXPECT_EQ(trashed.CheckFocusable(rss.Status(0x1).m_pRecord, 0), 0);
}

TEST_F(ContentFilterMatchTest, Dates_WholeDaysOfTheInterval)
{
    ContentFilter filter;
    // The times widen to whole days, so the interval ends at 23:59:59 on May 3, not at 01:00. A
    // post published at 18:00 that day is inside, one from 00:10 on May 4 outside.
    filter.SetDateInterval(OleDateTime(2006, 5, 1, 12, 0, 0), OleDateTime(2006, 5, 3, 1, 0, 0));
    Post inside;
    inside.Published(OleDateTime(2006, 5, 3, 18, 0, 0)).Received(OleDateTime(2006, 6, 1, 0, 0, 0));
    Post after;
    after.Published(OleDateTime(2006, 5, 4, 0, 10, 0)).Received(OleDateTime(2006, 5, 2, 0, 0, 0));
    EXPECT_EQ(filter.CheckFocusable(inside.m_pRecord, 0), 1);
    EXPECT_EQ(filter.CheckFocusable(after.m_pRecord, 0), 0);
    // The receive dates were chosen to give the opposite answers, June 1 outside and May 2 inside,
    // so both results flip once the flag switches the date that is compared.
    filter.ReSetFilterStatus(ContentFilter::FILTER_RECEIVED_DATE, 0);
    EXPECT_EQ(filter.CheckFocusable(inside.m_pRecord, 0), 0);
    EXPECT_EQ(filter.CheckFocusable(after.m_pRecord, 0), 1);
}

TEST_F(ContentFilterMatchTest, Cascade_MustPassBoth)
{
    auto first = WordsFilter({ "alpha" }, AnyWord);
    auto second = WordsFilter({ "beta" }, AnyWord);
    // The filter gets a plain pointer. The second filter stays owned by its unique_ptr and must
    // outlive the checks made through the first.
    first->SetCascadeFilter(second.get());
    Post both;
    both.Title("alpha beta");
    // Each one-word post fails exactly one of the two filters, so asking either filter alone could
    // not give these results.
    Post onlyFirst;
    onlyFirst.Title("alpha");
    Post onlySecond;
    onlySecond.Title("beta");
    EXPECT_EQ(first->CheckFocusable(both.m_pRecord, 0), 1);
    EXPECT_EQ(first->CheckFocusable(onlyFirst.m_pRecord, 0), 0);
    EXPECT_EQ(first->CheckFocusable(onlySecond.m_pRecord, 0), 0);
}

// The use count is 1 after the Post constructor, 2 after the flagged check, 1 after the first
// Release and 0 after the second, which is the one that returns 1.
TEST_F(ContentFilterMatchTest, LoadFlag_HoldsAPassingRecordOnceMore)
{
    Post post;
    post.Title("alpha");
    auto filter = WordsFilter({ "alpha" }, AnyWord);
    // With the flag the record is held once more: one release keeps its values.
    ASSERT_EQ(filter->CheckFocusable(post.m_pRecord, 1), 1);
    EXPECT_EQ(post.m_pRecord->Release(nullptr), 0);
    EXPECT_EQ(post.m_pRecord->GetFieldString(POST_TITLE, 0), "alpha");
    // Without it the use count is as before: the next release frees the values.
    ASSERT_EQ(filter->CheckFocusable(post.m_pRecord, 0), 1);
    EXPECT_EQ(post.m_pRecord->Release(nullptr), 1);
}

TEST_F(ContentFilterMatchTest, Link_IsMatchedThroughItsTarget)
{
    Post post;
    post.Title("alpha");
    // Declared after the post, the link is destroyed first, while its target is still held.
    FocusableLink link(post.m_pRecord, 1);
    auto filter = WordsFilter({ "alpha" }, AnyWord);
    EXPECT_EQ(filter->CheckFocusable(&link, 0), 1);
    // A word missing from the target must reject the link, which rules out a filter that simply
    // passes links.
    auto other = WordsFilter({ "gamma" }, AnyWord);
    EXPECT_EQ(other->CheckFocusable(&link, 0), 0);
}

// Sentences are compared exactly, spacing included. FILTER_SEARCH selects the "Searching" form and
// FILTER_OUT the "Filter out" form; with neither, the sentence begins with "Accept".
TEST(ContentFilterDescription, Sentences)
{
    auto search = WordsFilter({ "alpha", "beta" }, AnyWord | ContentFilter::FILTER_SEARCH);
    EXPECT_EQ(search->CreateStringDefinition(), "Searching words \"alpha\", or \"beta\" in posts ");

    auto three = WordsFilter({ "a", "b", "c" }, AllWords | ContentFilter::FILTER_SEARCH);
    three->ReSetContentFilterMask(ContentFilter::MASK_UNREAD, 0);
    three->SetDateInterval(OleDateTime(2006, 5, 1, 0, 0, 0), OleDateTime(2006, 5, 3, 0, 0, 0));
    EXPECT_EQ(three->CreateStringDefinition(),
        "Searching words \"a\", \"b\" and \"c\" in unread posts published between dates May 01, "
        "2006 and May 03, 2006");

    auto author = WordsFilter(
        { "joe" }, AnyWord | ContentFilter::FILTER_SEARCH, RELATION_RSSPOST, POST_AUTHORS);
    // Start and end fall on one day, so the sentence names a single date, although the stored end
    // is widened to the last second of that day.
    author->SetDateInterval(OleDateTime(2006, 5, 1, 0, 0, 0), OleDateTime(2006, 5, 1, 0, 0, 0));
    EXPECT_EQ(author->CreateStringDefinition(),
        "Searching word \"joe\" in author field of posts published on May 01, 2006");

    auto out
        = WordsFilter({ "ad" }, AnyWord | ContentFilter::FILTER_OUT, RELATION_RSSPOST, POST_TITLE);
    EXPECT_EQ(out->CreateStringDefinition(),
        "Filter out retrieved post when word \"ad\" occurs in title field of the post.");

    auto accept = WordsFilter({ "a", "b", "c", "d" }, AllWords);
    EXPECT_EQ(accept->CreateStringDefinition(),
        "Accept retrieved post only when words \"a\", \"b\", \"c\", and \"d\" occur together in "
        "any part of it.");

    // The same word is added under two kinds with different fields. The sentence names the word
    // once and joins the fields of both kinds in one list.
    auto fields = WordsFilter({ "x" }, AnyWord, RELATION_ATOMPOST, POST_DESC);
    fields->AddFilteredStringItem("x", RELATION_RSSPOST, POST_CATEGORIES, 0);
    EXPECT_EQ(fields->CreateStringDefinition(),
        "Accept retrieved post only when word \"x\" occurs in body, and category fields of the "
        "post.");

    auto notify = WordsFilter({ "podcast" }, AnyWord);
    EXPECT_EQ(notify->GetFilterDefinition(), "Notify me when word \"podcast\" occurs.");
    auto related = WordsFilter({ "a", "b" }, AllWords);
    related->SetNotificationFilter(0);
    EXPECT_EQ(related->GetFilterDefinition(),
        "Message related when words \"a\", and \"b\" occur  together.");
    EXPECT_EQ(ContentFilter().GetFilterDefinition(), QString());
    EXPECT_EQ(ContentFilter().CreateStringDefinition(), QString());
}
