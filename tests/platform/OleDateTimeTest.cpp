/*
 * Checks OleDateTime and OleDateTimeSpan, which hold a date as a count of days with the time of
 * day as its fraction, day 0 being 1899-12-30. The tests convert between values and components,
 * push both past their limits, and then do arithmetic, comparison and formatting. Much of the care
 * goes into dates before day 0, where the stored number does not run along the timeline: the whole
 * part counts backwards but the fraction still counts forwards.
 */
#include "platform/OleDateTime.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

struct KnownDate {
    double value;
    int year, month, day, hour, minute, second;
    int dayOfWeek; // 1 = Sunday
};

const KnownDate kKnownDates[] = {
    { 0.0, 1899, 12, 30, 0, 0, 0, 7 },
    { 1.0, 1899, 12, 31, 0, 0, 0, 1 },
    { 2.0, 1900, 1, 1, 0, 0, 0, 2 },
    { 60.0, 1900, 2, 28, 0, 0, 0, 4 }, // 1900 is no leap year
    { 61.0, 1900, 3, 1, 0, 0, 0, 5 },
    { 36526.0, 2000, 1, 1, 0, 0, 0, 7 },
    { 36585.0, 2000, 2, 29, 0, 0, 0, 3 },
    { 38504.6041666666667, 2005, 6, 1, 14, 30, 0, 4 },
    { 0.5, 1899, 12, 30, 12, 0, 0, 7 },
    { -1.25, 1899, 12, 29, 6, 0, 0, 6 },
    { -1.75, 1899, 12, 29, 18, 0, 0, 6 },
    { -2.0, 1899, 12, 28, 0, 0, 0, 5 },
    { -657434.0, 100, 1, 1, 0, 0, 0, 6 },
    { 2958465.0 + 86399.0 / 86400.0, 9999, 12, 31, 23, 59, 59, 6 },
};

} // namespace

TEST(OleDateTime, KnownDates_ConvertBothWaysBetweenValueAndComponents)
{
    for (const KnownDate& k : kKnownDates) {
        SCOPED_TRACE(k.value);
        const OleDateTime fromValue(k.value);
        ASSERT_EQ(fromValue.GetStatus(), OleDateTime::valid);
        EXPECT_EQ(fromValue.GetYear(), k.year);
        EXPECT_EQ(fromValue.GetMonth(), k.month);
        EXPECT_EQ(fromValue.GetDay(), k.day);
        EXPECT_EQ(fromValue.GetHour(), k.hour);
        EXPECT_EQ(fromValue.GetMinute(), k.minute);
        EXPECT_EQ(fromValue.GetSecond(), k.second);
        EXPECT_EQ(fromValue.GetDayOfWeek(), k.dayOfWeek);

        const OleDateTime fromParts(k.year, k.month, k.day, k.hour, k.minute, k.second);
        ASSERT_EQ(fromParts.GetStatus(), OleDateTime::valid);
        // The tolerance is in days, so 1e-9 is less than a tenth of a millisecond.
        EXPECT_NEAR(fromParts.GetValue(), k.value, 1e-9);
        EXPECT_EQ(fromParts, fromValue);
    }
}

TEST(OleDateTime, PartsAskedInTurn_AreEachDatesOwn)
{
    // Several parts of one date are answered from one split: a date asked in between, or
    // the same value no longer valid, must not get the other's.
    const OleDateTime june(38504.6041666666667);
    const OleDateTime leapDay(36585.0);
    EXPECT_EQ(june.GetYear(), 2005);
    EXPECT_EQ(leapDay.GetYear(), 2000);
    EXPECT_EQ(june.GetMonth(), 6);
    EXPECT_EQ(leapDay.GetDay(), 29);
    EXPECT_EQ(june.GetMinute(), 30);
    OleDateTime lost = june;
    // Changes the status and leaves the number as it was, so a split looked up by number alone
    // would still answer 2005 here in place of -1.
    lost.SetStatus(OleDateTime::invalid);
    EXPECT_EQ(lost.GetYear(), -1);
    EXPECT_EQ(lost.GetHour(), -1);
    EXPECT_EQ(june.GetHour(), 14);
}

TEST(OleDateTime, OutOfRangeComponents_GiveInvalidDate)
{
    // Each row breaks one limit: years run from 100 to 9999, and the day must exist in its month.
    // 1900 has no February 29 because it divides by 100 but not by 400.
    const int cases[][6] = {
        { 99, 12, 31, 0, 0, 0 },
        { 10000, 1, 1, 0, 0, 0 },
        { 2005, 0, 1, 0, 0, 0 },
        { 2005, 13, 1, 0, 0, 0 },
        { 2005, 4, 31, 0, 0, 0 },
        { 2023, 2, 29, 0, 0, 0 },
        { 1900, 2, 29, 0, 0, 0 },
        { 2005, 6, 0, 0, 0, 0 },
        { 2005, 6, 1, 24, 0, 0 },
        { 2005, 6, 1, 0, 60, 0 },
        { 2005, 6, 1, 0, 0, 60 },
        { 2005, 6, 1, -1, 0, 0 },
    };
    for (const auto& c : cases) {
        // Starts from a valid date, so the invalid status afterwards must come from the failed
        // SetDateTime, which also returns nonzero.
        OleDateTime date(2001, 1, 1, 0, 0, 0);
        EXPECT_NE(date.SetDateTime(c[0], c[1], c[2], c[3], c[4], c[5]), 0);
        EXPECT_EQ(date.GetStatus(), OleDateTime::invalid) << c[0] << "-" << c[1] << "-" << c[2];
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.Format("%Y"), QString());
    }
    // The leap days that do exist: 2024 divides by 4, and 2000 by 400.
    EXPECT_EQ(OleDateTime(2024, 2, 29, 23, 59, 59).GetStatus(), OleDateTime::valid);
    EXPECT_EQ(OleDateTime(2000, 2, 29, 0, 0, 0).GetStatus(), OleDateTime::valid);
}

TEST(OleDateTime, ValueOutsideRepresentableYears_IsInvalid)
{
    // One day beyond either end of the range: -657434 is 0100-01-01 and 2958465 is 9999-12-31.
    EXPECT_EQ(OleDateTime(-657435.0).GetStatus(), OleDateTime::invalid);
    EXPECT_EQ(OleDateTime(2958466.0).GetStatus(), OleDateTime::invalid);
    // NaN compares false with both limits, so a plain test for too small or too large would let it
    // through.
    EXPECT_EQ(
        OleDateTime(std::numeric_limits<double>::quiet_NaN()).GetStatus(), OleDateTime::invalid);
}

TEST(OleDateTime, Components_RoundToNearestSecond)
{
    const double halfSecond = 0.5 / 86400.0;
    // The quarter second rounds up to midnight, and the carry has to reach day and month: May 31
    // becomes June 1.
    const OleDateTime justBefore(38504.0 - halfSecond / 2); // 2005-05-31 23:59:59.75
    EXPECT_EQ(justBefore.GetDay(), 1);
    EXPECT_EQ(justBefore.GetMonth(), 6);
    EXPECT_EQ(justBefore.GetHour(), 0);
    const OleDateTime plusFraction(38504.0 + 10.4 / 86400.0);
    EXPECT_EQ(plusFraction.GetSecond(), 10);
    // Before day 0 the fraction still counts forward, so it rounds the same way.
    const OleDateTime negative(-1.0 - 10.6 / 86400.0);
    EXPECT_EQ(negative.GetDay(), 29);
    EXPECT_EQ(negative.GetSecond(), 11);
}

TEST(OleDateTime, SpanArithmetic_WorksOnTheTimelineAcrossDayZero)
{
    const OleDateTime evening(-1.75); // 1899-12-29 18:00
    // -1.75 lies at -1 + 0.75 = -0.25 on the timeline, and half a day more gives 0.25. Adding 0.5
    // to the stored number would give -1.25, which is earlier that same day.
    const OleDateTime later = evening + OleDateTimeSpan(0, 12, 0, 0);
    EXPECT_NEAR(later.GetValue(), 0.25, 1e-9); // 1899-12-30 06:00

    // The way back: 0.25 - 0.5 = -0.25, which is day -1 with a fraction of 0.75 and so is stored
    // as -1.75.
    const OleDateTime back = OleDateTime(0.25) - OleDateTimeSpan(0, 12, 0, 0);
    EXPECT_NEAR(back.GetValue(), -1.75, 1e-9);

    OleDateTime morning(-1.25); // 1899-12-29 06:00
    // -1.25 stands for -0.75; a quarter day later is -0.5, day -1 at noon, stored as -1.5. Taking
    // off a whole day then gives -2.5, noon on the 28th.
    morning += OleDateTimeSpan(0, 6, 0, 0);
    EXPECT_NEAR(morning.GetValue(), -1.5, 1e-9);
    EXPECT_EQ(morning.GetHour(), 12);
    morning -= OleDateTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(morning.Format("%Y-%m-%d %H:%M"), "1899-12-28 12:00");

    const OleDateTimeSpan diff = OleDateTime(0.25) - OleDateTime(-1.75);
    EXPECT_NEAR(diff.GetTotalHours(), 12.0, 1e-6);
    EXPECT_NEAR((OleDateTime(-1.25) - OleDateTime(-1.75)).GetTotalHours(), -12.0, 1e-6);

    // As stored numbers -1.25 is greater than -1.75, so the comparison has to go by timeline
    // position, -0.75 against -0.25.
    EXPECT_TRUE(OleDateTime(-1.25) < OleDateTime(-1.75)); // 06:00 before 18:00 of the same day
    EXPECT_TRUE(OleDateTime(-1.25) < OleDateTime(-0.5));
    EXPECT_TRUE(OleDateTime(-0.5) == OleDateTime(0.5)); // both 1899-12-30 12:00
}

TEST(OleDateTime, Arithmetic_WithDatesThatAreNotValid)
{
    // An operand that is not valid passes its own status on, so null stays null. In the third line
    // both operands are valid and the sum passes the end of 9999.
    EXPECT_EQ((OleDateTime::Invalid() + OleDateTimeSpan(1.0)).GetStatus(), OleDateTime::invalid);
    EXPECT_EQ((OleDateTime::Null() + OleDateTimeSpan(1.0)).GetStatus(), OleDateTime::null);
    EXPECT_EQ((OleDateTime(2958465.5) + OleDateTimeSpan(1.0)).GetStatus(), OleDateTime::invalid);
    EXPECT_EQ((OleDateTime(1.0) - OleDateTime::Invalid()).GetStatus(), OleDateTimeSpan::invalid);
    // A valid date sorts before an invalid one, and the two kinds of missing date are not equal to
    // each other.
    EXPECT_TRUE(OleDateTime(1.0) < OleDateTime::Invalid());
    EXPECT_FALSE(OleDateTime::Invalid() == OleDateTime::Null());
}

TEST(OleDateTimeSpan, Parts_AreWholeDaysThenTheRestWithTheSpanSign)
{
    const OleDateTimeSpan span(2, 3, 4, 5);
    EXPECT_EQ(span.GetDays(), 2);
    EXPECT_EQ(span.GetHours(), 3);
    EXPECT_EQ(span.GetMinutes(), 4);
    EXPECT_EQ(span.GetSeconds(), 5);
    EXPECT_NEAR(span.GetTotalMinutes(), 2 * 1440 + 3 * 60 + 4 + 5 / 60.0, 1e-6);

    // Minus one and a half days splits into -1 day and -12 hours, both with the span's sign, not
    // into -2 days and +12 hours.
    const OleDateTimeSpan negative = -OleDateTimeSpan(1, 12, 0, 0);
    EXPECT_EQ(negative.GetDays(), -1);
    EXPECT_EQ(negative.GetHours(), -12);

    // 10 seconds short of a day, as a sum of inexact fractions.
    const OleDateTimeSpan almost = OleDateTimeSpan(0, 23, 59, 50) + OleDateTimeSpan(0, 0, 0, 10);
    // If the sum lands a hair below 1.0, plain truncation would report 0 days and 23 hours.
    EXPECT_EQ(almost.GetDays(), 1);
    EXPECT_EQ(almost.GetHours(), 0);
    EXPECT_TRUE(OleDateTimeSpan(1.0) > OleDateTimeSpan(0, 23, 0, 0));
}

TEST(OleDateTime, Format_WritesEachCode)
{
    const OleDateTime date(2005, 3, 6, 9, 5, 7); // a Sunday
    // The # flag drops leading zeros, and with %x and %c it selects the long form. %j is 31 + 28 +
    // 6 = 65. %U counts weeks from the first Sunday, January 2, and gives 10; %W counts from the
    // first Monday, January 3, and gives 09. Unknown codes and a lone % at the end stay as they
    // are.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        { "%m/%d/%y@%H:%M", "03/06/05@09:05" },
        { "%m:%d:%Y:%H:%M", "03:06:2005:09:05" },
        { "%A, %B %d, %Y @ %H:%M", "Sunday, March 06, 2005 @ 09:05" },
        { "%a %b", "Sun Mar" },
        { "%I:%M %p", "09:05 AM" },
        { "%#I:%M %p", "9:05 AM" },
        { "%#d %#m %#H %#M %#S %#y", "6 3 9 5 7 5" },
        { "%j %#j", "065 65" },
        { "%S", "07" },
        { "%w %U %W", "0 10 09" },
        { "%c", "03/06/05 09:05:07" },
        { "%x %X", "03/06/05 09:05:07" },
        { "%#x", "Sunday, March 6, 2005" },
        { "%#c", "Sunday, March 6, 2005, 09:05:07" },
        { "100%% %q %", "100% %q %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(date.Format(c.format), QString(c.expected)) << c.format;

    const OleDateTime afternoon(2005, 12, 31, 23, 0, 0);
    EXPECT_EQ(afternoon.Format("%I %p %j"), "11 PM 365");
    // January 1, 2005 is a Saturday, before the first Sunday and the first Monday, so both week
    // numbers are 00. Noon is 12 PM, and half past midnight shows hour 12, not 00.
    EXPECT_EQ(OleDateTime(2005, 1, 1, 12, 0, 0).Format("%I %p %U %W"), "12 PM 00 00");
    EXPECT_EQ(OleDateTime(2005, 1, 1, 0, 30, 0).Format("%I:%M %p"), "12:30 AM");
    EXPECT_EQ(OleDateTime::Null().Format("%Y"), QString());
}

TEST(OleDateTime, CurrentTime_IsTheLocalWallClock)
{
    const QDateTime before = QDateTime::currentDateTime();
    const OleDateTime now = OleDateTime::GetCurrentTime();
    ASSERT_TRUE(now.IsValid());
    const QDateTime asQt(QDate(now.GetYear(), now.GetMonth(), now.GetDay()),
        QTime(now.GetHour(), now.GetMinute(), now.GetSecond()));
    // Two seconds allow for rounding and for the clock moving on between the two readings.
    EXPECT_LE(std::abs(before.secsTo(asQt)), 2);
}
