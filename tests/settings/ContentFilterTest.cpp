/*
 * Checks the text form in which a ContentFilter is written and read back, and the operations that
 * change or compare filters. The text tests take the result of GetFilter or a literal, hand it to
 * SetFilter and then look at keywords, values, dates and status. In that text the bracket groups
 * have a fixed order: status, dates, mask, keywords, kinds with their fields, and a last list of
 * numbers. The operation tests also rely on return values, where 1 reports a change or a match and
 * 0 neither.
 */
#include "framework/ContentFilter.h"
#include "database/Item.h"
#include "database/RelationIds.h"

#include <gtest/gtest.h>

namespace {
QStringList Keywords(const ContentFilter& filter)
{
    QStringList keywords;
    filter.GetFilterKeywords(&keywords);
    return keywords;
}

// A missing value array gives an empty list, just like an array without values. A test that must
// tell the two apart calls GetFilteredFieldItems itself.
QStringList ValueTexts(ContentFilter& filter, int relation, int field)
{
    QStringList texts;
    if (ContentFilter::ValueArray* values = filter.GetFilteredFieldItems(relation, field)) {
        for (Item* value : *values)
            texts.append(value->GetItemString());
    }
    return texts;
}
} // namespace

// Status 4 alone is not written out: a filter without conditions gives an empty text, not a row of
// empty groups.
TEST(ContentFilterText, NewFilter_IsActiveWithEmptyText)
{
    ContentFilter filter;
    EXPECT_EQ(filter.GetFilterStatus(), 4);
    EXPECT_EQ(filter.IsFilterActive(), 1);
    EXPECT_EQ(filter.GetFilter(), QString());
    EXPECT_EQ(filter.IsFilterChanged(), 0);
}

TEST(ContentFilterText, AddedCondition_WritesTheTextFormAndReadsItBack)
{
    ContentFilter filter;
    filter.AddFilteredStringItem("podcast", RELATION_RSSPOST, ContentFilter::AnyField, 0);
    const QString text = filter.GetFilter();
    // The kinds group holds no words, only the kind 4, the field -1 and a 4 for the values. On
    // reading, the value "podcast" is therefore filled in from the keywords group.
    EXPECT_EQ(text, "(4)(:)(65519)(podcast:)(4:-1:4:|)()");

    ContentFilter read;
    ASSERT_EQ(read.SetFilter(text), 1);
    EXPECT_EQ(Keywords(read), QStringList { "podcast" });
    EXPECT_EQ(ValueTexts(read, RELATION_RSSPOST, -1), QStringList { "podcast" });
    EXPECT_EQ(read.IsSame(&filter), 1);
}

TEST(ContentFilterText, TextForms_RoundTrip)
{
    const char* texts[] = {
        "(68)(:)(65519)(alpha:beta:)(4:-1:4:|)()",
        "(5)(:)(2)(a&9877;b:f&9878;x&9879;:)(-1:-1:4:|4:4:4:7:4:|)(12,30,)",
        "(16)(:)(0)()()()",
        "(4)(:)(65519)(7:)(50:9:0:|)()",
    };
    // Each text must come back character for character, so these literals have to be in exactly
    // the form that GetFilter writes.
    for (const char* text : texts) {
        ContentFilter filter;
        ASSERT_EQ(filter.SetFilter(text), 1) << text;
        EXPECT_EQ(filter.GetFilter(), QString::fromLatin1(text));
        ContentFilter copy(&filter);
        EXPECT_EQ(copy.IsSame(&filter), 1) << text;
    }
}

// A colon ends a keyword in the text, so one inside a keyword is written as &9877; and turned back
// on reading. The second keyword contains the brackets that delimit the groups and must not end
// its group early.
TEST(ContentFilterText, KeywordsWithSeparatorsAndBrackets_ReadBackWhole)
{
    ContentFilter filter;
    filter.AddFilteredStringItem("a:b", RELATION_RSSPOST, -1, 0);
    filter.AddFilteredStringItem("f(x) = (y)", RELATION_RSSPOST, -1, 0);
    const QString text = filter.GetFilter();
    EXPECT_TRUE(text.contains("a&9877;b:")) << qPrintable(text);

    ContentFilter read;
    ASSERT_EQ(read.SetFilter(text), 1);
    EXPECT_EQ(Keywords(read), (QStringList { "a:b", "f(x) = (y)" }));
    EXPECT_EQ(ValueTexts(read, RELATION_RSSPOST, -1), (QStringList { "a:b", "f(x) = (y)" }));
}

TEST(ContentFilterText, KindWithoutValues_IsWrittenAsAnyTextField)
{
    ContentFilter filter;
    filter.AddFilteredStringItem("x", RELATION_RSSPOST, POST_TITLE, 0);
    filter.RemoveFilteredStringItem("x", RELATION_RSSPOST, POST_TITLE);
    // Removing the only value also drops the keyword but keeps the kind. Its field is written as
    // -1 instead of the title field, and the colon that marks values after the second 4 is absent.
    EXPECT_EQ(filter.GetFilter(), "(4)(:)(65519)()(4:-1:4|)()");
}

TEST(ContentFilterText, Dates_FromOnlyAndBoth_ReadBack)
{
    ContentFilter filter;
    // The flag must be set before the interval, because widening happens in SetDateInterval;
    // otherwise 09:00 would be stored as 00:00. It adds 1024 to the initial status 4, hence the
    // 1028 below. An invalid date leaves that side of the interval open.
    filter.ReSetFilterStatus(ContentFilter::FILTER_EXACT_TIMES, 0);
    filter.SetDateInterval(OleDateTime(2006, 5, 1, 9, 0, 0), OleDateTime::Invalid());
    QString text = filter.GetFilter();
    EXPECT_TRUE(text.startsWith("(1028)(05/01/2006@09:00:)")) << qPrintable(text);
    ContentFilter fromOnly;
    ASSERT_EQ(fromOnly.SetFilter(text), 1);
    EXPECT_EQ(fromOnly.GetStartDate(), OleDateTime(2006, 5, 1, 9, 0, 0));
    EXPECT_EQ(fromOnly.GetEndDate().GetStatus(), OleDateTime::invalid);

    // The text holds hours and minutes but no seconds, so the dates used here have none to lose.
    filter.SetDateInterval(OleDateTime(2006, 5, 1, 9, 0, 0), OleDateTime(2006, 5, 3, 23, 59, 0));
    text = filter.GetFilter();
    ContentFilter both;
    ASSERT_EQ(both.SetFilter(text), 1);
    EXPECT_EQ(both.GetStartDate(), OleDateTime(2006, 5, 1, 9, 0, 0));
    EXPECT_EQ(both.GetEndDate(), OleDateTime(2006, 5, 3, 23, 59, 0));

    ContentFilter toOnly;
    // Reading does not widen the dates: status 4 lacks the exact-times flag, yet the end stays at
    // 23:59:00.
    ASSERT_EQ(toOnly.SetFilter("(4)(:05/03/2006@23:59)(65519)()()()"), 1);
    EXPECT_EQ(toOnly.GetStartDate().GetStatus(), OleDateTime::invalid);
    EXPECT_EQ(toOnly.GetEndDate(), OleDateTime(2006, 5, 3, 23, 59, 0));
}

TEST(ContentFilterText, OlderBracketForm_ReadsIntoPostKindsAndMarksChanged)
{
    ContentFilter filter;
    // The fourth group names no kind, so the values go to both RSS and Atom posts. In each value
    // only the first two colons separate, which keeps "be:ta" whole, and the piece "x", having
    // none, is dropped. Writing the filter again gives the newer form with the colon escaped.
    ASSERT_EQ(filter.SetFilter("[5][:][2][][-1:4:alpha|4:4:be:ta|x|][12,]"), 1);
    EXPECT_EQ(filter.IsFilterChanged(), 1);
    EXPECT_EQ(filter.GetFilterStatus(), 5);
    EXPECT_EQ(filter.GetFilterMask(), 2);
    EXPECT_EQ(Keywords(filter), (QStringList { "alpha", "be:ta" }));
    for (int relation : { RELATION_RSSPOST, RELATION_ATOMPOST }) {
        EXPECT_EQ(ValueTexts(filter, relation, -1), QStringList { "alpha" });
        EXPECT_EQ(ValueTexts(filter, relation, POST_TITLE), QStringList { "be:ta" });
    }
    EXPECT_EQ(filter.GetFilter(), "(5)(:)(2)(alpha:be&9877;ta:)(4:-1:4:4:4:|11:-1:4:4:4:|)(12,)");

    ContentFilter channel;
    // Here the fourth group names kind 3, so the value goes there alone and Atom posts get no
    // array at all, not an empty one.
    ASSERT_EQ(channel.SetFilterOld("[4][:][65519][3][7:4:news|][]"), 1);
    EXPECT_EQ(ValueTexts(channel, 3, 7), QStringList { "news" });
    EXPECT_EQ(channel.GetFilteredFieldItems(RELATION_ATOMPOST, 7), nullptr);
}

// SetFilter adds to what the filter already holds. The first read stores one value; the second
// makes the keyword list two long and adds both words to the array, so 1 + 2 = 3. Use a new filter
// where a clean read is wanted.
TEST(ContentFilterText, ReadTwice_DoublesKeywordsAndValues)
{
    const QString text = "(4)(:)(65519)(alpha:)(4:-1:4:|)()";
    ContentFilter filter;
    ASSERT_EQ(filter.SetFilter(text), 1);
    ASSERT_EQ(filter.SetFilter(text), 1);
    EXPECT_EQ(Keywords(filter), (QStringList { "alpha", "alpha" }));
    EXPECT_EQ(ValueTexts(filter, RELATION_RSSPOST, -1).size(), 3);
}

TEST(ContentFilterText, MalformedTexts_AreRejectedKeepingWhatWasRead)
{
    struct Case {
        const char* szText;
        int iStatus;
    };
    // Reading stops at the first group that does not fit, and groups read before it stay in force.
    // "(20)" returns 0 yet leaves status 20, so a result of 0 does not mean that the filter is
    // unchanged.
    const Case cases[] = {
        { "", 4 },
        { "plain words", 4 },
        { "(20)", 20 },
        { "(20)x", 20 },
        { "(20)(no colon)(1)()()()", 20 },
        { "(20)(:)x", 20 },
    };
    for (const Case& c : cases) {
        ContentFilter filter;
        EXPECT_EQ(filter.SetFilter(c.szText), 0) << c.szText;
        EXPECT_EQ(filter.GetFilterStatus(), c.iStatus) << c.szText;
    }
}

// The first filter's conditions are all contained in the second, so a comparison in one direction
// only would call them the same. Asking from both sides catches that.
TEST(ContentFilterOperations, IsSame_ComparesBothWays)
{
    ContentFilter a;
    ContentFilter b;
    EXPECT_EQ(a.IsSame(&a), 1);
    a.AddFilteredStringItem("alpha", RELATION_RSSPOST, -1, 0);
    b.AddFilteredStringItem("alpha", RELATION_RSSPOST, -1, 0);
    b.AddFilteredStringItem("beta", RELATION_ATOMPOST, -1, 0);
    EXPECT_EQ(a.IsSame(&b), 0);
    EXPECT_EQ(b.IsSame(&a), 0);

    ContentFilter c;
    ContentFilter d;
    d.AddResourceToFilter(12);
    EXPECT_EQ(c.IsSame(&d), 0);
    EXPECT_EQ(d.IsSame(&c), 0);

    // Only the keywords differ: the same selection.
    ContentFilter e;
    ContentFilter f;
    ASSERT_EQ(e.SetFilter("(4)(:)(65519)(alpha:)()()"), 1);
    ASSERT_EQ(f.SetFilter("(4)(:)(65519)(beta:)()()"), 1);
    EXPECT_EQ(e.IsSame(&f), 1);
}

TEST(ContentFilterOperations, MaskFlagsAndCascade_FollowTheirRules)
{
    ContentFilter filter;
    EXPECT_EQ(filter.ReSetContentFilterMask(2, 0), 1);
    EXPECT_EQ(filter.GetFilterMask(), 2);
    // The first argument replaces the mask instead of being added to it: after 2, setting 1 gives
    // 1, not 3. In the last call the 3 clears nothing, as 65519 without those bits would be 65516.
    EXPECT_EQ(filter.ReSetContentFilterMask(1, 0), 1);
    EXPECT_EQ(filter.GetFilterMask(), 1);
    EXPECT_EQ(filter.ReSetContentFilterMask(1, 0), 0);
    EXPECT_EQ(filter.ReSetContentFilterMask(65519, 3), 1);
    EXPECT_EQ(filter.GetFilterMask(), 65519);

    // Starting from 4, setting 0x11 and clearing 0x4 gives 0x11. Bit 0x10 makes the filter
    // inactive, and switching activity on removes just that bit, leaving 0x1.
    EXPECT_EQ(filter.ReSetFilterStatus(0x10 | 0x1, 0x4), 1);
    EXPECT_EQ(filter.IsFilterActive(), 0);
    EXPECT_EQ(filter.SetFilterActivity(1), 1);
    EXPECT_EQ(filter.GetFilterStatus(), 0x1);

    // A filter is refused as its own cascade.
    filter.SetCascadeFilter(&filter);
    EXPECT_EQ(filter.GetCascadeFilter(), nullptr);

    // A reset filter differs from a new one: it is inactive and its mask is 0, so it must be
    // switched on again before use.
    filter.ResetContentFilter();
    EXPECT_EQ(filter.IsFilterActive(), 0);
    EXPECT_EQ(filter.GetFilterMask(), 0);
    EXPECT_EQ(filter.IsFilterChanged(), 0);
}

TEST(ContentFilterOperations, SetDateInterval_WidensToWholeDaysUnlessExact)
{
    ContentFilter filter;
    EXPECT_EQ(
        filter.SetDateInterval(OleDateTime(2006, 5, 1, 9, 0, 0), OleDateTime(2006, 5, 3, 8, 0, 0)),
        1);
    EXPECT_EQ(filter.GetStartDate(), OleDateTime(2006, 5, 1, 0, 0, 0));
    EXPECT_EQ(filter.GetEndDate(), OleDateTime(2006, 5, 3, 23, 59, 59));
    EXPECT_EQ(filter.IsFilterDateValuesSet(), 1);
    // The times differ from the first call, but after widening the days are the same, so nothing
    // changes and the result is 0.
    EXPECT_EQ(
        filter.SetDateInterval(OleDateTime(2006, 5, 1, 10, 0, 0), OleDateTime(2006, 5, 3, 9, 0, 0)),
        0);
}
