/*
 * Pins down how LumtekDateTime reads feed and stored date texts, converts them between zones and
 * writes dates and ages back as text. The LocalZone fixture sets TZ for each of its tests and
 * restores it afterwards, so expected local times do not depend on the machine. Large tables drive
 * the parsing tests, and results are mostly compared as formatted text. The tests of ages and of
 * today or yesterday pass their own "now", which keeps them independent of the clock.
 */
#include "utilities/LumtekDateTime.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <ctime>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace
// beside QString and not in the unnamed one below. It makes a failed comparison show readable
// text.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace {

// New York's rules written out, so the test needs no zone database: UTC-5, and UTC-4 from
// the second Sunday of March to the first Sunday of November.
constexpr const char* NewYork = "EST5EDT,M3.2.0,M11.1.0";

// Runs each test with a fixed local zone.
class LocalZone : public ::testing::Test {
protected:
    void SetUp() override { UseZone(NewYork); }
    // A TZ that was not set must be unset again, because an empty TZ is a setting of its own and
    // need not mean the system's zone.
    void TearDown() override
    {
        if (m_bHadZone)
            qputenv("TZ", m_sSavedZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Changing the variable is not enough: tzset makes the C library read it again, and
    // localtime_r is not required to do that by itself.
    void UseZone(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    // Both initialisers run when the fixture is constructed, before SetUp replaces TZ, so they
    // hold the zone the process started with.
    bool m_bHadZone = qEnvironmentVariableIsSet("TZ");
    QByteArray m_sSavedZone = qgetenv("TZ");
};

// Comparing this text, to the whole second, avoids exact comparison of the fractional days in
// which an OleDateTime holds its value.
QString Text(const OleDateTime& date)
{
    return date.Format("%Y-%m-%d %H:%M:%S");
}

OleDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return OleDateTime(y, mo, d, h, mi, s);
}

// Two readings within one second must still differ when the zone changes between them, so no local
// time or offset kept from the first may serve the second. In a TZ string a positive number lies
// west of Greenwich, so WEST5 is UTC-5. GetValue counts days, hence the factor 24, and the
// tolerance of 0.01 hours is 36 seconds.
TEST_F(LocalZone, CurrentTime_FollowsAZoneChangedWithinTheSecond)
{
    UseZone("UTC0");
    const OleDateTime universal = OleDateTime::GetCurrentTime();
    UseZone("WEST5");
    const OleDateTime west = OleDateTime::GetCurrentTime();
    // Five hours apart, give or take the seconds a slow machine lets pass.
    EXPECT_NEAR((universal.GetValue() - west.GetValue()) * 24, 5.0, 0.01);
}

// One text with its two readings. The local one is moved from the text's zone to New York time,
// while the written one keeps the clock time of the text and ignores its zone.
struct DateCase {
    const char* text;
    const char* local; // with the local-time flag; empty: invalid
    const char* written; // without it
};

class FeedDates : public LocalZone, public ::testing::WithParamInterface<DateCase> { };

// An empty expected local text means that both readings must be invalid; the written text is then
// not looked at.
TEST_P(FeedDates, ReadInLocalTimeAndAsWritten)
{
    const DateCase& c = GetParam();
    const OleDateTime local = LumtekDateTime::StringToDateTime(QString::fromUtf8(c.text), 1);
    const OleDateTime written = LumtekDateTime::StringToDateTime(QString::fromUtf8(c.text), 0);
    if (*c.local == 0) {
        EXPECT_FALSE(local.IsValid()) << Text(local).toStdString();
        EXPECT_FALSE(written.IsValid()) << Text(written).toStdString();
        return;
    }
    EXPECT_EQ(Text(local), c.local);
    EXPECT_EQ(Text(written), c.written);
}

// To check a row, go through Greenwich: 14:30 +0100 is 13:30 there and 09:30 in New York in June,
// and 14:30 EST is 19:30 there and 15:30 in New York, because the text's EST stays five hours even
// in summer. In slash dates the month comes first unless it cannot be one, so 6/1 is 1 June but
// 13/06 is 13 June. A two-digit year depends on the form: "01 Jun 20" without a weekday gives
// 1920, while a later test reads the same date with a weekday as 2020.
INSTANTIATE_TEST_SUITE_P(LumtekDateTime, FeedDates,
    ::testing::Values(
        // RFC 822 with the zone names and offsets feeds use; June is daylight time (UTC-4).
        DateCase { "Wed, 01 Jun 2005 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 UT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 Z", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 UTC", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 EST", "2005-06-01 15:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 EDT", "2005-06-01 14:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 PST", "2005-06-01 18:30:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 +0100", "2005-06-01 09:30:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 -0530", "2005-06-01 16:00:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 +05:30", "2005-06-01 05:00:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 +00:30", "2005-06-01 10:00:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 +0030", "2005-06-01 10:00:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 -00:30", "2005-06-01 11:00:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 GMT+2", "2005-06-01 08:30:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 -0500 (EST)", "2005-06-01 15:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:45 GMT", "2005-06-01 10:30:45", "2005-06-01 14:30:45" },
        // Without seconds, without weekday, both, one-digit days, two-digit years.
        DateCase { "Wed, 01 Jun 2005 14:30 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "01 Jun 2005 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "01 Jun 2005 14:30 +0000", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 1 Jun 2005 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 05 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "01 Jun 05 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "01 Jun 20 14:30:00 GMT", "1920-06-01 10:30:00", "1920-06-01 14:30:00" },
        DateCase {
            "Wednesday, 01 June 2005 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        // Letter case, extra blanks, a tab and a long digit run read as the plain form does.
        DateCase { "wed, 01 JUN 2005 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed,  01 Jun 2005\t14:30:00 GMT ", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 02005 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 +0100 ", "2005-06-01 09:30:00",
            "2005-06-01 14:30:00" },
        // A wrong weekday does not stop the date; a date without a zone counts as Greenwich.
        DateCase { "Tue, 01 Jun 2005 14:30:00 GMT", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:45", "2005-06-01 10:30:45", "2005-06-01 14:30:45" },
        // Winter is standard time (UTC-5), and each instant takes the offset it falls in.
        DateCase { "Sat, 15 Jan 2005 08:00:00 GMT", "2005-01-15 03:00:00", "2005-01-15 08:00:00" },
        DateCase {
            "Sat, 15 Jan 2005 08:00:00 -0500", "2005-01-15 08:00:00", "2005-01-15 08:00:00" },
        DateCase {
            "Sun, 31 Dec 2006 23:30:00 -0800", "2007-01-01 02:30:00", "2006-12-31 23:30:00" },
        DateCase { "Sun, 12 Mar 2006 06:59:00 GMT", "2006-03-12 01:59:00", "2006-03-12 06:59:00" },
        DateCase { "Sun, 12 Mar 2006 07:00:00 GMT", "2006-03-12 03:00:00", "2006-03-12 07:00:00" },
        // W3C and ISO 8601, with and without fractions and zones.
        DateCase { "2005-06-01T14:30:00Z", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30:00+02:00", "2005-06-01 08:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30:00-05:00", "2005-06-01 15:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30:00.123Z", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30:00.5+02:00", "2005-06-01 08:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30Z", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30+01:00", "2005-06-01 09:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30:00", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        // Date-only forms are midnight Greenwich time.
        DateCase { "2005-06-01", "2005-05-31 20:00:00", "2005-06-01 00:00:00" },
        DateCase { "01 Jun 2005", "2005-05-31 20:00:00", "2005-06-01 00:00:00" },
        DateCase { "June 1, 2005", "2005-05-31 20:00:00", "2005-06-01 00:00:00" },
        // Numeric forms, the system's own stored and full forms.
        DateCase { "6/1/2005 2:30 PM", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "13/06/2005 10:00 PM", "2005-06-13 06:00:00", "2005-06-13 10:00:00" },
        DateCase { "06/01/05@14:30", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "06/01/2005@14:30", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "13/06/2005@10:00", "2005-06-13 06:00:00", "2005-06-13 10:00:00" },
        DateCase { "00/01/2005@14:30", "", "" },
        DateCase { "June 1, 2005 2:30 pm \t", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wednesday, June 01, 2005 @ 14:30", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        // A clock mark where the zone goes: the common form reads it when the hour fits;
        // two colons and a last digit leave a date to the common forms.
        DateCase { "Wed, 01 Jun 2005 02:30:00 PM", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "Wed, 01 Jun 2005 02:30:00 a", "2005-05-31 22:30:00", "2005-06-01 02:30:00" },
        DateCase { "Wed, 01 Jun 2005 14:30:00 pm", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01 14:30:05", "2005-06-01 10:30:05", "2005-06-01 14:30:05" },
        // Near the W3C form and the numeric zones, read by the patterns as written.
        DateCase {
            "2005-06-01T14:30:00 +02:00", "2005-06-01 08:30:00", "2005-06-01 14:30:00" },
        DateCase { "2005-06-01T14:30:001Z", "2005-06-01 10:30:01", "2005-06-01 14:30:01" },
        DateCase { "2005-06-01T14:30:00+0200", "2005-06-01 08:30:00", "2005-06-01 14:30:00" },
        DateCase { "6/1/2005 14:30:00 +0100", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        DateCase {
            "Wed, 01 Jun 2005 14:30:00 -05x0", "2005-06-01 10:30:00", "2005-06-01 14:30:00" },
        // Out of range or unreadable: invalid.
        DateCase { "Wed, 01 Jun 2005 25:14:55 GMT", "", "" },
        DateCase { "01 Jun 2005 25:14:55", "", "" }, DateCase { "2005-06-01T25:00:00Z", "", "" },
        DateCase { "Wed, 99 Jun 2005 14:30:00 GMT", "", "" },
        DateCase { "99 Jun 2005 14:30:00 GMT", "", "" },
        DateCase { "Wed, 31 Feb 2005 10:00:00 GMT", "", "" },
        DateCase { "2005-13-45T10:00:00Z", "", "" },
        DateCase { "Wed, 01 Foo 2005 14:30:00 GMT", "", "" },
        DateCase { "Wed, 01 Jun 1900 14:30:00 GMT", "", "" },
        DateCase { "Wed, 01 Jun 2005 14:61:00 GMT", "", "" }, DateCase { "", "", "" },
        DateCase { "not a date", "", "" }, DateCase { "14:30", "", "" }),
    [](const ::testing::TestParamInfo<DateCase>& info) {
        // Test names must be unique and may hold only letters, digits and underscores. The index
        // keeps them unique where the replacement makes texts equal: the rows ending in +00:30 and
        // -00:30 both turn into the same run of underscores and digits.
        std::string name = std::to_string(info.index) + '_';
        for (const char* c = info.param.text; *c; ++c) {
            const bool plain
                = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
            name += plain ? *c : '_';
        }
        return name;
    });

// With a weekday, a two-digit year after the current one belongs to the century before. In 2025,
// for example, next year is written 26 and must read as 1926. The expected year is worked out from
// the clock, so the test keeps its meaning as years pass.
TEST_F(LocalZone, StringToDateTime_TwoDigitYearsTakeTheRecentCentury)
{
    const int thisYear = OleDateTime::GetCurrentTime().GetYear();
    const int shortYear = (thisYear + 1) % 100;
    const QString nextYear = QString::asprintf("Wed, 01 Jun %02d 14:30:00 GMT", shortYear);
    EXPECT_EQ(LumtekDateTime::StringToDateTime(nextYear, 0).GetYear(), thisYear + 1 - 100);
    EXPECT_EQ(LumtekDateTime::StringToDateTime("Wed, 01 Jun 20 14:30:00 GMT", 0).GetYear(), 2020);
}

// The sign in a TZ string is reversed, so IST-5:30 lies east at UTC+5:30. A text at +0530
// therefore keeps its clock time, and 14:30 Greenwich becomes 20:00.
TEST_F(LocalZone, StringToDateTime_HalfHourLocalZone)
{
    UseZone("IST-5:30");
    EXPECT_EQ(Text(LumtekDateTime::StringToDateTime("Wed, 01 Jun 2005 14:30:00 +0530", 1)),
        "2005-06-01 14:30:00");
    EXPECT_EQ(Text(LumtekDateTime::StringToDateTime("Wed, 01 Jun 2005 14:30:00 GMT", 1)),
        "2005-06-01 20:00:00");
}

// One reading after another, as a feed's items are read: each instant takes the offset it
// falls in, whatever instants came before it and in which zone.
TEST_F(LocalZone, StringToDateTime_SuccessiveDatesAcrossTransitionsAndZones)
{
    // The zone is part of each step because the steps switch between New York and India within one
    // test.
    struct Step {
        const char* zone;
        const char* text;
        const char* local;
    };
    // New York in 2006: daylight time from 12 March 07:00 to 5 November 06:00 Greenwich.
    const Step steps[] = {
        { NewYork, "Sun, 12 Mar 2006 07:00:00 GMT", "2006-03-12 03:00:00" },
        { NewYork, "Sat, 01 Jul 2006 12:00:00 GMT", "2006-07-01 08:00:00" },
        { NewYork, "Sun, 12 Mar 2006 06:59:59 GMT", "2006-03-12 01:59:59" },
        { NewYork, "Sun, 05 Nov 2006 05:59:59 GMT", "2006-11-05 01:59:59" },
        { NewYork, "Sun, 05 Nov 2006 06:00:00 GMT", "2006-11-05 01:00:00" },
        { NewYork, "Sat, 01 Jul 2006 12:00:00 GMT", "2006-07-01 08:00:00" },
        { NewYork, "Sun, 01 Jan 2006 04:59:59 GMT", "2005-12-31 23:59:59" },
        { NewYork, "Sun, 01 Jan 2006 05:00:00 GMT", "2006-01-01 00:00:00" },
        { "IST-5:30", "Sat, 01 Jul 2006 12:00:00 GMT", "2006-07-01 17:30:00" },
        { NewYork, "Sat, 01 Jul 2006 12:00:00 GMT", "2006-07-01 08:00:00" },
        // Before 30 December 1899 the time of day still counts forward from the day.
        { "IST-5:30", "1850-06-01 12:00", "1850-06-01 17:30:00" },
        { "IST-5:30", "1850-06-01 20:00", "1850-06-02 01:30:00" },
        { "IST-5:30", "1899-12-29 23:00", "1899-12-30 04:30:00" },
    };
    // The order of the steps matters. They jump back and forth over the transitions, the year's
    // end and the zones, so an offset remembered from one step gives a wrong result in a later
    // one. At 05:59:59 Greenwich on 5 November New York shows 01:59:59, and one second later
    // 01:00:00. The instant of 1 July 12:00 comes up three times in New York as 08:00 and once in
    // India as 17:30.
    for (const Step& step : steps) {
        UseZone(step.zone);
        EXPECT_EQ(Text(LumtekDateTime::StringToDateTime(QString::fromLatin1(step.text), 1)),
            step.local)
            << step.zone << ' ' << step.text;
    }
}

// The stored form has no seconds and cuts them off without rounding: 14:30:59 is written as 14:30.
// That is why the reading is compared only to the minute.
TEST_F(LocalZone, StoredForm_WritesFourDigitYearsAndReadsBackToTheMinute)
{
    const int nextYear = OleDateTime::GetCurrentTime().GetYear() + 1;
    // Next year is in the list because a two-digit year would bring it back a century too early;
    // four digits must prevent that.
    for (const OleDateTime& date :
        { At(2005, 6, 1, 14, 30, 59), At(nextYear, 12, 31, 23, 59), At(1950, 1, 2, 0, 0) }) {
        const QString text = LumtekDateTime::DateTimeToSimpleString(date);
        EXPECT_EQ(text, date.Format("%m/%d/%Y@%H:%M"));
        const OleDateTime back = LumtekDateTime::StringToDateTime(text, 0);
        EXPECT_EQ(back.Format("%Y-%m-%d %H:%M"), date.Format("%Y-%m-%d %H:%M"))
            << text.toStdString();
    }
    EXPECT_EQ(LumtekDateTime::DateTimeToSimpleString(At(2005, 6, 1, 9, 5)), "06/01/2005@09:05");
    // The older two-digit texts still read, a year after this one a century earlier.
    EXPECT_EQ(Text(LumtekDateTime::StringToDateTime("06/01/05@14:30", 0)), "2005-06-01 14:30:00");
    const QString old = QString::asprintf("06/01/%02d@14:30", nextYear % 100);
    EXPECT_EQ(LumtekDateTime::StringToDateTime(old, 0).GetYear(), nextYear - 100);
    // Both an invalid and a null date are stored as empty text, so the two cannot be told apart
    // when read back.
    EXPECT_EQ(LumtekDateTime::DateTimeToSimpleString(OleDateTime::Invalid()), "");
    EXPECT_EQ(LumtekDateTime::DateTimeToSimpleString(OleDateTime::Null()), "");
}

// The link form puts month, day, year, hour and minute between colons and drops the seconds, so
// the 20 seconds of this date are gone after reading it back.
TEST_F(LocalZone, LinkAndFullForms)
{
    const OleDateTime date = At(2005, 6, 1, 14, 30, 20);
    EXPECT_EQ(LumtekDateTime::GetDateTimeInHTMLFormat(date), "06:01:2005:14:30");
    EXPECT_EQ(Text(LumtekDateTime::GetHTMLFormatedDateTimeInOle("06:01:2005:14:30")),
        "2005-06-01 14:30:00");
    EXPECT_EQ(LumtekDateTime::GetDateTimeInHTMLFormat(OleDateTime::Invalid()), "");
    // The right number of colons is not enough when the fields are empty. Unlike the slash form,
    // this one does not swap day and month: 13:01:2005 would be a valid 13 January if it did.
    EXPECT_FALSE(LumtekDateTime::GetHTMLFormatedDateTimeInOle("::::").IsValid());
    EXPECT_FALSE(LumtekDateTime::GetHTMLFormatedDateTimeInOle("13:01:2005:14:30").IsValid());
    EXPECT_EQ(LumtekDateTime::DateTimeToFullString(date), "Wednesday, June 01, 2005 @ 14:30");
    EXPECT_EQ(LumtekDateTime::DateTimeToFullString(OleDateTime::Invalid()), "");
}

// The time is cut off for the feed, W3C and stored forms, whether or not they carry seconds or a
// zone. The general form near the end is the exception, so a caller cannot count on midnight for
// every text.
TEST_F(LocalZone, StringToDate_GivesTheDayAtMidnight)
{
    EXPECT_EQ(
        Text(LumtekDateTime::StringToDate("Wed, 01 Jun 2005 14:30:00 GMT")), "2005-06-01 00:00:00");
    EXPECT_EQ(Text(LumtekDateTime::StringToDate("2005-06-01T14:30:00Z")), "2005-06-01 00:00:00");
    EXPECT_EQ(Text(LumtekDateTime::StringToDate("01 Jun 05 14:30:00 PST")), "2005-06-01 00:00:00");
    EXPECT_EQ(Text(LumtekDateTime::StringToDate("06/01/2005@14:30")), "2005-06-01 00:00:00");
    EXPECT_EQ(Text(LumtekDateTime::StringToDate("06/01/05@14:30")), "2005-06-01 00:00:00");
    EXPECT_EQ(Text(LumtekDateTime::StringToDate("2005-06-01T14:30+01:00")), "2005-06-01 00:00:00");
    // A plain date text keeps the time it was read with.
    EXPECT_EQ(Text(LumtekDateTime::StringToDate("June 1, 2005 2:30 PM")), "2005-06-01 14:30:00");
    EXPECT_FALSE(LumtekDateTime::StringToDate("").IsValid());
    EXPECT_FALSE(LumtekDateTime::StringToDate("tomorrow").IsValid());
}

// The first three letters decide, in any case, so "decimal" counts as December. "Ju" is too short
// to choose between June and July, and gives -1 like empty text.
TEST(LumtekDateTime, GetMonth_ReadsEnglishPrefixes)
{
    EXPECT_EQ(LumtekDateTime::GetMonth("Jan"), 1);
    EXPECT_EQ(LumtekDateTime::GetMonth("SEPTEMBER"), 9);
    EXPECT_EQ(LumtekDateTime::GetMonth("decimal"), 12);
    EXPECT_EQ(LumtekDateTime::GetMonth("Ju"), -1);
    EXPECT_EQ(LumtekDateTime::GetMonth(""), -1);
}

// The function may leave any of its outputs untouched, so a caller has to set all three
// beforehand. "UTC" and "Z" write nothing, empty text and "gmt" write hours and west but not
// minutes, and "+0000" writes west alone.
TEST(LumtekDateTime, GetTimeZoneInfo_WritesOnlyWhatTheZoneSays)
{
    // A west of 1 means behind Greenwich and 0 means ahead of it or level; hours and minutes carry
    // no sign. So "-05:30" is 5, 30 and 1.
    struct ZoneCase {
        const char* zone;
        int hours, minutes, west;
    };
    // Outputs start at 99 so that the fields a zone leaves alone show.
    const ZoneCase cases[] = { { "XYZ", 99, 99, 99 }, { "UTC", 99, 99, 99 }, { "Z", 99, 99, 99 },
        { "", 0, 99, 0 }, { "gmt", 0, 99, 0 }, { "AKDT", 8, 99, 1 }, { "IST", 5, 30, 0 },
        { "NST", 3, 30, 1 }, { "AT", 9, 99, 1 }, { "+0530", 5, 30, 0 }, { "+05:30", 5, 30, 0 },
        { "-05:30", 5, 30, 1 }, { "-0800", 8, 0, 1 }, { "+0030", 0, 30, 0 }, { "+0000", 99, 99, 0 },
        { "GMT+3", 3, 99, 0 }, { "GMT-7", 7, 99, 1 }, { "Pacific", 99, 99, 99 },
        { "+ab12", 99, 99, 99 },
        // Under full case folding a long s is an "s"; an accented letter matches nothing.
        { "E\u017FT", 5, 99, 1 }, { "\u00C9ST", 99, 99, 99 } };
    for (const ZoneCase& c : cases) {
        // The outputs are set again for each case, or a value left by the case before could pass
        // for one written now.
        int hours = 99;
        int minutes = 99;
        int west = 99;
        LumtekDateTime::GetTimeZoneInfo(c.zone, &hours, &minutes, &west);
        EXPECT_EQ(hours, c.hours) << c.zone;
        EXPECT_EQ(minutes, c.minutes) << c.zone;
        EXPECT_EQ(west, c.west) << c.zone;
    }
}

// June adds four hours and January five, by the date given and not by today's offset. 22:00 on 15
// January so becomes 03:00 on the 16th, and an invalid date stays invalid.
TEST_F(LocalZone, ConvertToGMT_UsesTheOffsetOfThatDate)
{
    EXPECT_EQ(Text(LumtekDateTime::ConvertToGMT(At(2005, 6, 1, 10, 30))), "2005-06-01 14:30:00");
    EXPECT_EQ(Text(LumtekDateTime::ConvertToGMT(At(2005, 1, 15, 22, 0))), "2005-01-16 03:00:00");
    EXPECT_FALSE(LumtekDateTime::ConvertToGMT(OleDateTime::Invalid()).IsValid());
}

// Today and yesterday are calendar days, not spans of 24 hours: 23:59 on 30 June is only about
// nine hours before this now, yet it is yesterday. The step back also has to cross a month's end
// and a year's end.
TEST(LumtekDateTime, TodayAndYesterday_WorkAcrossMonthEnds)
{
    const OleDateTime now = At(2005, 7, 1, 9, 0);
    EXPECT_EQ(LumtekDateTime::IsToday(At(2005, 7, 1, 0, 0), now), 1);
    EXPECT_EQ(LumtekDateTime::IsToday(At(2005, 6, 30, 23, 59), now), 0);
    EXPECT_EQ(LumtekDateTime::IsYesterday(At(2005, 6, 30, 22, 0), now), 1);
    EXPECT_EQ(LumtekDateTime::IsYesterday(At(2004, 12, 31, 22, 0), At(2005, 1, 1, 1, 0)), 1);
    EXPECT_EQ(LumtekDateTime::IsYesterday(At(2005, 6, 29, 22, 0), now), 0);
    EXPECT_EQ(LumtekDateTime::IsYesterday(OleDateTime::Invalid(), now), 0);
    EXPECT_EQ(LumtekDateTime::DateToPublicationString(At(2005, 6, 30, 22, 0), 1, now),
        "Yesterday, June 30, 2005");
    // This date is eleven hours old, but the change of day wins over the count of hours, so the
    // text says Yesterday.
    EXPECT_EQ(LumtekDateTime::DateTimeToPublicationString(At(2005, 6, 30, 22, 0), 0, 0, now),
        "10:00 pm ( Yesterday )");
}

// The wording grows coarser with age: hours and minutes on the same day, then Yesterday, days,
// months, and for this date of the previous year a full date without an age.
TEST(LumtekDateTime, PublicationTexts)
{
    const OleDateTime now = At(2005, 6, 15, 14, 0);
    const auto pub = [&](const OleDateTime& date, int prefix) {
        return LumtekDateTime::DateTimeToPublicationString(date, 0, prefix, now);
    };
    // From 11:55 to 14:00 is 2 hours 5 minutes. Units of one lose the plural s, as in "1 Hour",
    // and a part that is zero is left out, as in "10 Hours Ago".
    EXPECT_EQ(pub(At(2005, 6, 15, 11, 55), 0), "11:55 am ( 2 Hours 5 Minutes Ago )");
    EXPECT_EQ(pub(At(2005, 6, 15, 11, 55), 1), "Today @ 11:55 am ( 2 Hours 5 Minutes Ago )");
    EXPECT_EQ(pub(At(2005, 6, 15, 12, 55), 0), "12:55 pm ( 1 Hour 5 Minutes Ago )");
    EXPECT_EQ(pub(At(2005, 6, 15, 4, 0), 0), "4:00 am ( 10 Hours Ago )");
    EXPECT_EQ(pub(At(2005, 6, 15, 13, 20), 0), "1:20 pm ( 40 Minutes Ago )");
    EXPECT_EQ(pub(At(2005, 6, 15, 13, 59), 0), "1:59 pm ( 1 Minute Ago )");
    // An age of zero minutes drops the whole bracket.
    EXPECT_EQ(pub(At(2005, 6, 15, 14, 0), 0), "2:00 pm");
    EXPECT_EQ(pub(At(2005, 6, 14, 20, 0), 0), "8:00 pm ( Yesterday )");
    // With the prefix the word Yesterday moves to the front, and the bracket goes so that it is
    // not said twice.
    EXPECT_EQ(pub(At(2005, 6, 14, 20, 0), 1), "Yesterday @ 8:00 pm");
    // The span is 5 days and nearly 5 hours; the hours are dropped.
    EXPECT_EQ(pub(At(2005, 6, 10, 9, 5), 0), "June 10 @ 9:05 am ( 5 Days Ago )");
    EXPECT_EQ(pub(At(2005, 6, 10, 9, 5), 1), "on June 10 @ 9:05 am ( 5 Days Ago )");
    // This date is 36 days back and the next one 75 days, which read as one month and two months.
    EXPECT_EQ(pub(At(2005, 5, 10, 9, 5), 0), "May 10 @ 9:05 am ( Last Month )");
    EXPECT_EQ(pub(At(2005, 4, 1, 18, 0), 0), "April 01 @ 6:00 pm ( 2 Months Ago )");
    EXPECT_EQ(pub(At(2004, 12, 31, 18, 7), 0), "Fri, December 31, 2004 @ 6:07 pm");
    EXPECT_EQ(pub(At(2004, 12, 31, 18, 7), 1), "on Fri, December 31, 2004 @ 6:07 pm");
    // An invalid date gives empty text even with a prefix asked for.
    EXPECT_EQ(pub(OleDateTime::Invalid(), 1), "");

    // Here the flag puts Today, Yesterday or the weekday in front; without it the plain date
    // stands alone.
    EXPECT_EQ(LumtekDateTime::DateToPublicationString(At(2005, 6, 15, 1, 0), 1, now),
        "Today, June 15, 2005");
    EXPECT_EQ(
        LumtekDateTime::DateToPublicationString(At(2005, 6, 15, 1, 0), 0, now), "June 15, 2005");
    EXPECT_EQ(LumtekDateTime::DateToPublicationString(At(2005, 6, 1, 1, 0), 1, now),
        "Wednesday, June 01, 2005");
    EXPECT_EQ(LumtekDateTime::DateToPublicationString(OleDateTime::Invalid(), 1, now), "");
}

TEST(LumtekDateTime, AgeTexts)
{
    const OleDateTime now = At(2005, 6, 15, 14, 0, 0);
    // Builds the date by going back from now, so each line below states the age itself. Without
    // the word Ago the result ends in a blank, which the expected texts keep.
    const auto ago = [&](const OleDateTimeSpan& age, int longWords, int oneUnit, int withAgo) {
        return LumtekDateTime::GetAgo_COleDateTime(now - age, 0, longWords, oneUnit, withAgo, now);
    };
    EXPECT_EQ(ago(OleDateTimeSpan(2, 3, 0, 0), 1, 0, 1), "2 Days 3 Hours Ago");
    EXPECT_EQ(ago(OleDateTimeSpan(2, 3, 0, 0), 1, 1, 1), "2 Days Ago");
    EXPECT_EQ(ago(OleDateTimeSpan(0, 0, 40, 0), 0, 0, 0), "40Mins ");
    // An exact three hours gets a minute added here, whereas the publication text for an exact ten
    // hours shows none.
    EXPECT_EQ(ago(OleDateTimeSpan(0, 3, 0, 0), 0, 0, 0), "3Hs 1Min ");
    EXPECT_EQ(ago(OleDateTimeSpan(1, 0, 0, 0), 0, 0, 0), "1D ");
    // 400 days are a year of 365 days and 35 more, which gives one month; the days left over are
    // not shown.
    EXPECT_EQ(ago(OleDateTimeSpan(400, 0, 0, 0), 1, 0, 1), "1 Year 1 Month Ago");
    EXPECT_EQ(ago(OleDateTimeSpan(365, 0, 0, 0), 1, 0, 0), "1 Year ");
    // Years and months keep their full words even when short words are asked for.
    EXPECT_EQ(ago(OleDateTimeSpan(800, 0, 0, 0), 0, 0, 0), "2 Years 2 Months ");
    // 45 days before 15 June is 1 May: one month of 31 days to 1 June, then 14 days.
    EXPECT_EQ(ago(OleDateTimeSpan(45, 5, 0, 0), 1, 0, 0), "1 Month 14 Days ");
    // Less than a minute counts as one minute, and so does a date in the future, such as the one
    // two hours ahead below.
    EXPECT_EQ(ago(OleDateTimeSpan(0, 0, 0, 10), 1, 0, 0), "1 Minute ");
    EXPECT_EQ(ago(OleDateTimeSpan(0, 0, 0, 10), 1, 0, 1), "1 Minute Ago");
    EXPECT_EQ(ago(OleDateTimeSpan(0, -2, 0, 0), 1, 0, 1), "1 Minute Ago");
    EXPECT_EQ(LumtekDateTime::GetAgo_COleDateTime(OleDateTime::Invalid(), 0, 1, 0, 1, now), "");

    EXPECT_EQ(
        LumtekDateTime::GetAgo_String("06/15/2005@11:55", 0, 1, 0, now), "2 Hours 5 Minutes Ago");
    // At 1 day, 2 hours and 5 minutes the long form says Yesterday, without Ago. The short form
    // limited to one unit says 1D Ago.
    EXPECT_EQ(LumtekDateTime::GetAgo_String("06/14/2005@11:55", 0, 1, 0, now), "Yesterday");
    EXPECT_EQ(LumtekDateTime::GetAgo_String("06/14/2005@11:55", 0, 0, 1, now), "1D Ago");
    EXPECT_EQ(LumtekDateTime::GetAgo_String("06/12/2005@11:55", 0, 0, 0, now), "3Ds 2Hs 5Mins Ago");
    EXPECT_EQ(
        LumtekDateTime::GetAgo_String("05/11/2004@14:00", 0, 1, 0, now), "1 Year 1 Month Ago");
    EXPECT_EQ(LumtekDateTime::GetAgo_String("", 0, 1, 0, now), "");
    EXPECT_EQ(LumtekDateTime::GetAgo_String("someday", 0, 1, 0, now), "");

    // The result is in whole minutes: 2880 for two days plus 125 for 2 hours 5 minutes, 3005 in
    // all.
    EXPECT_EQ(LumtekDateTime::GetAgoMinute_COleDateTime(At(2005, 6, 13, 11, 55), 0, now),
        2 * 1440 + 2 * 60 + 5);
    // -1 marks a date that cannot be used, which keeps it apart from an age of 0 minutes.
    EXPECT_EQ(LumtekDateTime::GetAgoMinute_COleDateTime(OleDateTime::Invalid(), 0, now), -1);
    EXPECT_EQ(LumtekDateTime::GetAgoMinute("06/15/2005@11:55", 0, now), 125);
    EXPECT_EQ(LumtekDateTime::GetAgoMinute("", 0, now), -1);
    EXPECT_EQ(LumtekDateTime::GetAgoMinute("garbage", 0, now), -1);
}

} // namespace

// DateTimeToSimpleString must give the same text as Format with the same pattern, also at the
// edges of the range and where rounding to the second changes the day. No zone is involved, so the
// test needs no fixture.
TEST(LumtekDateTime, StoredForm_MatchesTheGeneralFormatterForEveryKindOfDate)
{
    // The whole part counts days from 30 December 1899 and the fraction is the time of day,
    // counted forward even for negative values: -1.25 is 29 December at 06:00. Rounding goes to
    // the nearest second, so 0.999999999 passes midnight, while 2958465.999994 is about 86399.5
    // seconds into its day, just under the half, and stays at 23:59:59.
    const double raw[] = {
        0.0, // the first day of the scale
        -1.25, // before it, the time of day still counted forward
        -0.5,
        0.999999999, // rounds up to the next day
        36585.999999, // 1 March 2000, rounded into the next day
        2958465.999994, // the last second of 9999
        -657434.0, // 1 January 100
        -292000.5, // a year of three digits
        38504.6041666667, // 1 June 2005 14:30
        36584.5, // 29 February 2000
        2958466.0, // past the end: not a date
        -657435.0,
    };
    for (const double value : raw) {
        const OleDateTime date(value);
        EXPECT_EQ(LumtekDateTime::DateTimeToSimpleString(date), date.Format("%m/%d/%Y@%H:%M"))
            << value;
    }
    // These stand on both sides of the change from three to four digits in the year, just after
    // February 1900, which had no leap day, and at the last second a signed 32-bit time can hold.
    // The last two are not dates.
    for (const OleDateTime& date : { OleDateTime(1000, 1, 1, 0, 0, 0), OleDateTime(999, 12, 31,
                                         23, 59, 59), OleDateTime(1900, 3, 1, 9, 5, 0),
             OleDateTime(2038, 1, 19, 3, 14, 7), OleDateTime::Invalid(), OleDateTime::Null() }) {
        EXPECT_EQ(LumtekDateTime::DateTimeToSimpleString(date), date.Format("%m/%d/%Y@%H:%M"))
            << date.GetValue();
    }
    // Fixed texts are needed as well, because the comparisons above would pass if both functions
    // made the same mistake. A year below 1000 is written without a leading zero.
    EXPECT_EQ(LumtekDateTime::DateTimeToSimpleString(OleDateTime(-657434.0)), "01/01/100@00:00");
    EXPECT_EQ(LumtekDateTime::DateTimeToSimpleString(OleDateTime(2958465.999994)),
        "12/31/9999@23:59");
}

// Both results come from one reading, yet one can fail without the other. 23:59:59 at -1000 is
// 09:59:59 Greenwich on the first day of year 10000, and still 04:59:59 of that day in New York,
// past the last date the type can hold. The written date needs no shift and stays valid.
TEST_F(LocalZone, StringToDateTimes_ZonePastTheLastDay_LeavesTheLocalDateInvalid)
{
    UseZone(NewYork);
    OleDateTime local;
    OleDateTime written;
    LumtekDateTime::StringToDateTimes(
        QStringLiteral("Fri, 31 Dec 9999 23:59:59 -1000"), &local, &written);
    EXPECT_FALSE(local.IsValid());
    EXPECT_EQ(Text(written), "9999-12-31 23:59:59");
    // The same variables are used again, so a good reading must replace the invalid state left in
    // local by the first call.
    LumtekDateTime::StringToDateTimes(
        QStringLiteral("Fri, 31 Dec 9999 23:59:59 GMT"), &local, &written);
    EXPECT_EQ(Text(local), "9999-12-31 18:59:59");
}
