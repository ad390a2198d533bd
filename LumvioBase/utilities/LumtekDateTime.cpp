#include "utilities/LumtekDateTime.h"

#include "utilities/TextScan.h"
#include "utilities/UtilityConstants.h"

#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

LumtekDateTime::~LumtekDateTime() = default;

namespace {

using Fields = QList<TextScan::Field>;

const QLatin1String LinkFormat("%m:%d:%Y:%H:%M");
const QLatin1String FullFormat("%A, %B %d, %Y @ %H:%M");

enum class YearRule { RecentCentury, FixedSplit };

// Where the fields of one scan pattern go; -1 for a field the pattern does not have.
struct DatePattern {
    const char16_t* pattern;
    int needed;
    int day, month, monthName, year, hour, minute, second, zone;
    YearRule rule;
    bool iso = false; // may carry fractional seconds in front of the zone
};

// The most fields a pattern below reads.
constexpr qsizetype MostFields = 8;

// The feed date forms, in the order they are tried. Row 2 takes its seconds from row 1
// when row 1 read them before it stopped.
const DatePattern FeedPatterns[] = {
    { u"%s %d %s %d %d:%d:%d %s", 8, 1, -1, 2, 3, 4, 5, 6, 7, YearRule::RecentCentury, false },
    { u"%s %d %s %d %d:%d %s", 7, 1, -1, 2, 3, 4, 5, -1, 6, YearRule::RecentCentury, false },
    { u"%d-%d-%dT%d:%d:%d%s", 7, 2, 1, -1, 0, 3, 4, 5, 6, YearRule::FixedSplit, true },
    { u"%d %s %d %d:%d:%d %s", 7, 0, -1, 1, 2, 3, 4, 5, 6, YearRule::FixedSplit, false },
    { u"%d/%d/%d @%d:%d", 5, 1, 0, -1, 2, 3, 4, -1, -1, YearRule::RecentCentury, false },
    { u"%d/%d/%d %d:%d %s", 6, 1, 0, -1, 2, 3, 4, -1, 5, YearRule::FixedSplit, false },
    { u"%d-%d-%dT%d:%d%s", 6, 2, 1, -1, 0, 3, 4, -1, 5, YearRule::FixedSplit, true },
    { u"%s %s %d, %d @ %d:%d", 6, 2, -1, 1, 3, 4, 5, -1, -1, YearRule::FixedSplit, false },
    { u"%d %s %d %d:%d %s", 6, 0, -1, 1, 2, 3, 4, -1, 5, YearRule::RecentCentury, false },
};

// The day-only forms; the stored form keeps its two-digit years in the recent century.
const DatePattern DayPatterns[] = {
    { u"%s %d %s %d %d:%d:%d %s", 8, 1, -1, 2, 3, -1, -1, -1, -1, YearRule::FixedSplit, false },
    { u"%d-%d-%dT%d:%d:%dZ", 6, 2, 1, -1, 0, -1, -1, -1, -1, YearRule::FixedSplit, false },
    { u"%d %s %d %d:%d:%d %s", 7, 0, -1, 1, 2, -1, -1, -1, -1, YearRule::FixedSplit, false },
    { u"%d/%d/%d @%d:%d", 5, 1, 0, -1, 2, -1, -1, -1, -1, YearRule::RecentCentury, false },
    { u"%d/%d/%d %d:%d %s", 6, 1, 0, -1, 2, -1, -1, -1, -1, YearRule::FixedSplit, false },
    { u"%d-%d-%dT%d:%d%s", 6, 2, 1, -1, 0, -1, -1, -1, -1, YearRule::FixedSplit, false },
};

OleDateTime Now(const OleDateTime& now)
{
    return now.GetStatus() == OleDateTime::null ? OleDateTime::GetCurrentTime() : now;
}

int ApplyYearRule(int year, YearRule rule)
{
    if (rule == YearRule::RecentCentury) {
        if (year < 100) {
            year += 2000;
            // The clock (and with it the zone) is read only for a two-digit year.
            if (year > OleDateTime::GetCurrentTime().GetYear())
                year -= 100;
        }
        return year;
    }
    if (year >= 10 && year <= 99)
        return year + 1900;
    if (year < 10)
        return year + 2000;
    return year;
}

// The shared range test of the readers: month 1-12, day 1-31, a year after 1900 and a
// time of day on the clock; anything else leaves the date invalid.
OleDateTime MakeDate(int year, int month, int day, int hour, int minute, int second)
{
    OleDateTime date = OleDateTime::Invalid();
    if (month < 1 || month > 12 || day < 1 || day > 31 || year <= 1900)
        return date;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return date;
    date.SetDateTime(year, month, day, hour, minute, second);
    return date;
}

// Fractional seconds written before the zone ("14:30:00.250+02:00") are passed over, so the
// zone after them still counts.
QString ZoneAfterFraction(const QString& zone)
{
    if (!zone.startsWith(QLatin1Char('.')))
        return zone;
    qsizetype i = 1;
    while (i < zone.size() && zone[i].isDigit())
        ++i;
    return i > 1 ? zone.mid(i) : zone;
}

OleDateTime FromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return OleDateTime::Invalid();
    const QDate d = dt.date();
    const QTime t = dt.time();
    return OleDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QDateTime ToQDateTime(const OleDateTime& date, const QTimeZone& zone)
{
    return QDateTime(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
        QTime(date.GetHour(), date.GetMinute(), date.GetSecond()), zone);
}

// The machine's zone. Looking it up reads the zone files, which costs more than the
// whole conversion, so it is looked up again only when TZ changes.
// The number it gives changes with every new look-up.
QTimeZone LocalZone(quint64* lookup = nullptr)
{
    static QMutex lock;
    static QByteArray cachedTZ;
    static QTimeZone cachedZone;
    static quint64 lookups = 0;
    const QByteArray tz = qgetenv("TZ");
    QMutexLocker guard(&lock);
    if (lookups == 0 || tz != cachedTZ) {
        cachedZone = QTimeZone::systemTimeZone();
        cachedTZ = tz;
        ++lookups;
    }
    if (lookup)
        *lookup = lookups;
    return cachedZone;
}

// Seconds between 1 January 1970 and the date, both read as Greenwich time. Worked out
// from the automation date itself: the day count and the forward fraction, rounded to the
// second as the date's parts are, make one continuous count of seconds on either side of
// day 0, where taking the parts one by one would split the date six times.
constexpr qint64 AutomationEpochDay = 25569; // 1970-01-01
constexpr qint64 SecondsPerDay = 86400;

qint64 EpochSeconds(const OleDateTime& date)
{
    const double value = date.GetValue();
    const double wholeDay = std::trunc(value);
    return (qint64(wholeDay) - AutomationEpochDay) * SecondsPerDay
        + std::llround(std::fabs(value - wholeDay) * double(SecondsPerDay));
}

// The automation date of an instant, as the date of its parts would be made: the time of
// day a forward fraction of its day, invalid outside the years the dates cover.
OleDateTime FromEpochSeconds(qint64 seconds)
{
    const qint64 days = seconds >= 0 ? seconds / SecondsPerDay
                                     : -((-seconds + SecondsPerDay - 1) / SecondsPerDay);
    const qint64 inDay = seconds - days * SecondsPerDay;
    const double day = double(days + AutomationEpochDay);
    const double fraction = double(inDay) / double(SecondsPerDay);
    const OleDateTime date(day >= 0 ? day + fraction : day - fraction);
    return date.IsValid() ? date : OleDateTime::Invalid();
}

// The stretch of time after an instant up to the zone's next transition, where its offset
// is one: a feed's dates mostly fall in one or two, and asking the zone costs far more than
// the addition.
struct OffsetSpan {
    quint64 m_nZone = 0; // the look-up of LocalZone it belongs to
    qint64 m_nFrom = 0; // seconds since the epoch, the first of the span
    qint64 m_nTo = -1; // the first after it
    int m_nOffset = 0;
};

// Greenwich time to local time in the zone read, with the offset that holds at that instant.
OleDateTime GreenwichToLocal(const OleDateTime& date, const LumtekDateTime::ZoneReading& reading)
{
    // An offset can carry a date past either end of the range: it stays invalid.
    if (!date.IsValid())
        return date;
    const quint64 lookup = reading.lookup;
    const QTimeZone& zone = reading.zone;
    if (!zone.isValid())
        return FromQDateTime(ToQDateTime(date, QTimeZone::utc()).toLocalTime());
    thread_local OffsetSpan span;
    const qint64 seconds = EpochSeconds(date);
    if (seconds < span.m_nFrom || seconds >= span.m_nTo || span.m_nZone != lookup) {
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
        constexpr qint64 Never = std::numeric_limits<qint64>::max();
        span = { lookup, seconds, Never, zone.offsetFromUtc(utc) };
        if (zone.hasTransitions()) {
            // No transition lies after the instant and before the next one; the span
            // reaches back to the last one before it when that one brought this offset
            // (an instant that is itself a transition comes after one that did not).
            const QTimeZone::OffsetData after = zone.nextTransition(utc);
            if (after.atUtc.isValid())
                span.m_nTo = after.atUtc.toSecsSinceEpoch();
            const QTimeZone::OffsetData before = zone.previousTransition(utc);
            if (before.atUtc.isValid() && before.offsetFromUtc == span.m_nOffset)
                span.m_nFrom = std::min(seconds, before.atUtc.toSecsSinceEpoch());
        } else {
            span.m_nFrom = std::numeric_limits<qint64>::min();
        }
    }
    return FromEpochSeconds(seconds + span.m_nOffset);
}

// Whether a text is the ASCII name, letter case aside. A zone is read for every feed date:
// plain ASCII is compared here, and only a text with other characters goes to the full case
// folding, under which a few of them (a long s, the Kelvin sign) stand for ASCII letters.
bool IsNameNoCase(const QString& text, QLatin1StringView name)
{
    if (text.size() != name.size())
        return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return text.compare(name, Qt::CaseInsensitive) == 0;
        if (lower(c) != lower(name[i].unicode()))
            return false;
    }
    return true;
}

bool IsPrefixOfName(const QString& word, const char* const names[], int count)
{
    if (word.size() < 3)
        return false;
    for (int i = 0; i < count; ++i) {
        if (QLatin1String(names[i]).startsWith(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

const char* const EnglishDays[]
    = { "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday" };
const char* const EnglishMonths[] = { "january", "february", "march", "april", "may", "june",
    "july", "august", "september", "october", "november", "december" };

int ExpandShortYear(const QString& digits)
{
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// The hour of an optional "AM"/"PM" mark; -1 when the pair does not make a clock time.
int ClockHour(int hour, const QString& mark)
{
    if (mark.isEmpty())
        return hour;
    if (hour < 1 || hour > 12)
        return -1;
    const bool pm = mark.startsWith(QLatin1Char('p'), Qt::CaseInsensitive);
    return (hour % 12) + (pm ? 12 : 0);
}

QString TimeOfDayText(const OleDateTime& date)
{
    QString time = date.Format(QStringLiteral("%I:%M %p"));
    if (time.startsWith(QLatin1Char('0')))
        time.remove(0, 1);
    return time;
}

bool SameDay(const OleDateTime& a, const OleDateTime& b)
{
    return a.IsValid() && b.IsValid() && a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth()
        && a.GetDay() == b.GetDay();
}

struct AgeParts {
    long days = 0;
    int hours = 0;
    int minutes = 0;
};

AgeParts AgeOf(const OleDateTime& date, const OleDateTime& now)
{
    const OleDateTimeSpan span = now - date;
    return { span.GetDays(), span.GetHours(), span.GetMinutes() };
}

QString Unit(long count, bool longWords, const char* one, const char* many, const char* shortOne,
    const char* shortMany)
{
    if (count == 1)
        return QLatin1String("1") + QLatin1String(longWords ? one : shortOne);
    return QString::number(count) + QLatin1String(longWords ? many : shortMany);
}

// Years and months of an age of more than a month, always in long words; d loses them.
QString YearsAndMonths(long& days)
{
    using namespace UtilityConstants;
    const long years = days / DaysPerYear;
    const long months = (days % DaysPerYear) / DaysPerMonth;
    QString text;
    if (years > 0)
        text += Unit(years, true, " Year ", " Years ", "", "");
    if (months > 0)
        text += Unit(months, true, " Month ", " Months ", "", "");
    days -= years * DaysPerYear + months * DaysPerMonth;
    return text;
}

// Whether a text ends as every common form does: in a digit or in an "am"/"pm" mark,
// before any white space. A feed date ending in its zone ("GMT") cannot be one.
bool MayBeCommonForm(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    if (end == 0)
        return false;
    const char16_t last = text[end - 1].unicode();
    if (!((last >= u'0' && last <= u'9') || last == u'a' || last == u'A' || last == u'p'
            || last == u'P' || last == u'm' || last == u'M'))
        return false;
    // No common form has a "+", nor more than the two colons of a time: the offsets
    // feeds end their dates with ("+0000", "+01:00" after a time) rule them out.
    int colons = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'+' || (c == u':' && ++colons > 2))
            return false;
    }
    return true;
}

// Whether a zone word ends a date as a clock mark would ("am", "pm", "a", "p", any case):
// a date of the usual feed form can be read by a common form only then.
bool IsClockMark(QStringView word)
{
    if (word.isEmpty() || word.size() > 2)
        return false;
    const char16_t first = word[0].unicode() | 0x20;
    return (first == u'a' || first == u'p')
        && (word.size() == 1 || (word[1].unicode() | 0x20) == u'm');
}

// Reads the start of text laid out as shape: a "0" stands for a digit, anything else for
// itself and ends a field; the fields' values go to values in order.
bool ReadDigitShape(QStringView text, QStringView shape, int* values)
{
    if (text.size() < shape.size())
        return false;
    int field = 0;
    values[0] = 0;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (shape[i] != u'0') {
            if (c != shape[i])
                return false;
            values[++field] = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        values[field] = values[field] * 10 + (c - u'0');
    }
    return true;
}

// The stored form "%m/%d/%Y@%H:%M" with its zero-padded fields. It is read directly: no
// common form reads it, and among the feed forms only "%d/%d/%d @%d:%d" does, to the
// same date.
bool ReadStoredForm(const QString& text, OleDateTime* date)
{
    constexpr QStringView Shape = u"00/00/0000@00:00";
    int values[5] = {};
    if (text.size() != Shape.size() || !ReadDigitShape(text, Shape, values))
        return false;
    int month = values[0];
    int day = values[1];
    if (month >= 13 && month <= 31 && day >= 1 && day <= 12)
        std::swap(month, day);
    *date = MakeDate(values[2], month, day, values[3], values[4], 0);
    return true;
}

// What a feed date form gives, before the year rule and the range test.
struct FeedDateFields {
    int day = 0;
    int month = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    YearRule rule = YearRule::RecentCentury;
    QString zone; // null: the form has none
    bool iso = false;
};

int MonthOf(QStringView text)
{
    // The month of an English name or of any word that starts as one, case aside. Only
    // ASCII capitals lower to the letters of the names, so any other character in the
    // first three rules a month out without lowering the text.
    if (text.size() < 3)
        return -1;
    char lower[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F)
            return -1;
        lower[i] = char(c >= u'A' && c <= u'Z' ? c | 0x20 : c);
    }
    static constexpr char Months[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    for (int i = 0; i < 12; ++i) {
        if (std::memcmp(Months + 3 * i, lower, 3) == 0)
            return i + 1;
    }
    return -1;
}

// The form nearly every feed writes, "Wed, 01 Jun 2005 14:30:00 GMT": printable ASCII
// words and numbers of up to four digits, single blanks, a zone word at the end. The first
// feed pattern reads exactly these fields from such a text; reading them here makes no
// text of each field. Anything else is left to the patterns.
bool ReadUsualFeedForm(const QString& text, FeedDateFields* fields)
{
    const QStringView view(text);
    const qsizetype n = view.size();
    qsizetype t = 0;
    const auto word = [&](QStringView* out) {
        const qsizetype start = t;
        while (t < n && view[t].unicode() > u' ' && view[t].unicode() <= u'~')
            ++t;
        *out = view.sliced(start, t - start);
        return t > start;
    };
    const auto number = [&](int* out) {
        const qsizetype start = t;
        int value = 0;
        while (t < n && t - start < 4 && view[t] >= u'0' && view[t] <= u'9')
            value = value * 10 + (view[t++].unicode() - u'0');
        *out = value;
        // A fifth digit would be read by the pattern as part of the number.
        return t > start && (t >= n || view[t] < u'0' || view[t] > u'9');
    };
    const auto skip = [&](char16_t c) {
        if (t >= n || view[t] != c)
            return false;
        ++t;
        return true;
    };
    QStringView weekday;
    QStringView monthWord;
    QStringView zone;
    if (!word(&weekday) || !skip(u' ') || !number(&fields->day) || !skip(u' ')
        || !word(&monthWord) || !skip(u' ') || !number(&fields->year) || !skip(u' ')
        || !number(&fields->hour) || !skip(u':') || !number(&fields->minute) || !skip(u':')
        || !number(&fields->second) || !skip(u' ') || !word(&zone) || t != n
        || zone.size() > UtilityConstants::TextFieldLimit)
        return false;
    fields->month = MonthOf(monthWord);
    fields->rule = YearRule::RecentCentury;
    // Read before the text goes: a view of it, not a copy.
    fields->zone = QString::fromRawData(zone.data(), zone.size());
    fields->iso = false;
    return true;
}

// The W3C form Atom feeds write, "2005-06-01T14:30:00+02:00": the fields at their
// places, then a zone (with any fraction) that starts with no digit and holds no blank.
// Of the feed patterns, the first two stop at their second field on such a text, and
// the third reads exactly these fields; reading them here makes no text of each field.
bool ReadIsoFeedForm(const QString& text, FeedDateFields* fields)
{
    constexpr QStringView Shape = u"0000-00-00T00:00:00";
    int values[6] = {};
    if (text.size() <= Shape.size() || !ReadDigitShape(text, Shape, values))
        return false;
    const QStringView zone = QStringView(text).sliced(Shape.size());
    if (zone.front() >= u'0' && zone.front() <= u'9')
        return false;
    for (const QChar c : zone) {
        if (c.isSpace())
            return false;
    }
    fields->year = values[0];
    fields->month = values[1];
    fields->day = values[2];
    fields->hour = values[3];
    fields->minute = values[4];
    fields->second = values[5];
    fields->rule = YearRule::FixedSplit;
    // Cut as a scanned word is; a view of the text, not a copy.
    fields->zone = QString::fromRawData(
        zone.data(), qMin(zone.size(), qsizetype(UtilityConstants::TextFieldLimit)));
    fields->iso = true;
    return true;
}

// The feed forms by pattern, in their order; false when none reads the text.
bool ScanFeedPatterns(const QString& text, FeedDateFields* out)
{
    // Room for the most fields a pattern reads: a field holds a text, so each growth
    // of the list copies every field read so far.
    Fields fields;
    fields.reserve(MostFields);
    int rowOneSeconds = 0;
    const DatePattern* matched = nullptr;
    for (const DatePattern& row : FeedPatterns) {
        const int filled = TextScan::Scan(
            text, QStringView(row.pattern), &fields, UtilityConstants::TextFieldLimit);
        if (&row == &FeedPatterns[0] && filled >= 7)
            rowOneSeconds = fields[6].m_nValue;
        if (filled == row.needed) {
            matched = &row;
            break;
        }
    }
    if (!matched)
        return false;
    const DatePattern& row = *matched;
    out->month = row.monthName >= 0 ? LumtekDateTime::GetMonth(fields[row.monthName].m_sText)
                                    : fields[row.month].m_nValue;
    out->day = fields[row.day].m_nValue;
    out->year = fields[row.year].m_nValue;
    out->hour = fields[row.hour].m_nValue;
    out->minute = fields[row.minute].m_nValue;
    out->second = row.second >= 0 ? fields[row.second].m_nValue
        : &row == &FeedPatterns[1] ? rowOneSeconds
                                   : 0;
    out->rule = row.rule;
    out->zone = row.zone >= 0 ? fields[row.zone].m_sText : QString();
    out->iso = row.iso;
    return true;
}

} // namespace

OleDateTime LumtekDateTime::ParseCommonDateText(const QString& text)
{
    if (!MayBeCommonForm(text))
        return OleDateTime::Invalid();
    static const QString time
        = QStringLiteral("(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\s*(am|pm|a|p))?");
    static const QString weekday = QStringLiteral("(?:([a-z]+)\\.?,?\\s+)?");
    // 1 June 2005, Wed, 01-Jun-05 14:30
    static const QRegularExpression dayFirst(QStringLiteral("^\\s*") + weekday
            + QStringLiteral(
                "(\\d{1,2})(?:\\s+|-)([a-z]+)\\.?(?:\\s+|-|,\\s*)(\\d{4}|\\d{2})(?:\\s+")
            + time + QStringLiteral(")?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // June 1, 2005 2:30 PM
    static const QRegularExpression monthFirst(QStringLiteral("^\\s*") + weekday
            + QStringLiteral("([a-z]+)\\.?\\s+(\\d{1,2}),?\\s+(\\d{4}|\\d{2})(?:\\s+") + time
            + QStringLiteral(")?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // 6/1/2005 14:30:00, month first
    static const QRegularExpression numeric(
        QStringLiteral("^\\s*(\\d{1,2})([/-])(\\d{1,2})\\2(\\d{4}|\\d{2})(?:\\s+") + time
            + QStringLiteral(")?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // 2005-06-01, 2005-06-01 14:30, 2005-06-01T14:30:00
    static const QRegularExpression yearFirst(
        QStringLiteral("^\\s*(\\d{4})([/-])(\\d{1,2})\\2(\\d{1,2})(?:(?:\\s+|t)") + time
            + QStringLiteral(")?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);

    int year = 0;
    int month = 0;
    int day = 0;
    int timeGroup = 0;
    QRegularExpressionMatch m;
    QString weekdayWord;
    if ((m = dayFirst.match(text)).hasMatch()) {
        weekdayWord = m.captured(1);
        day = m.captured(2).toInt();
        if (!IsPrefixOfName(m.captured(3), EnglishMonths, 12))
            return OleDateTime::Invalid();
        month = LumtekDateTime::GetMonth(m.captured(3));
        year = ExpandShortYear(m.captured(4));
        timeGroup = 5;
    } else if ((m = monthFirst.match(text)).hasMatch()) {
        weekdayWord = m.captured(1);
        if (!IsPrefixOfName(m.captured(2), EnglishMonths, 12))
            return OleDateTime::Invalid();
        month = LumtekDateTime::GetMonth(m.captured(2));
        day = m.captured(3).toInt();
        year = ExpandShortYear(m.captured(4));
        timeGroup = 5;
    } else if ((m = numeric.match(text)).hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(3).toInt();
        year = ExpandShortYear(m.captured(4));
        timeGroup = 5;
    } else if ((m = yearFirst.match(text)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(3).toInt();
        day = m.captured(4).toInt();
        timeGroup = 5;
    } else {
        return OleDateTime::Invalid();
    }
    if (!weekdayWord.isEmpty() && !IsPrefixOfName(weekdayWord, EnglishDays, 7))
        return OleDateTime::Invalid();

    int hour = 0;
    int minute = 0;
    int second = 0;
    if (m.hasCaptured(timeGroup)) {
        hour = ClockHour(m.captured(timeGroup).toInt(), m.captured(timeGroup + 3));
        minute = m.captured(timeGroup + 1).toInt();
        second = m.captured(timeGroup + 2).toInt();
    }
    OleDateTime date;
    if (hour < 0 || date.SetDateTime(year, month, day, hour, minute, second) != 0)
        return OleDateTime::Invalid();
    return date;
}

OleDateTime LumtekDateTime::StringToDateTime(const QString& text, int toLocal)
{
    OleDateTime written;
    OleDateTime local;
    StringToDateTimes(text, toLocal ? &local : nullptr, &written);
    return toLocal ? local : written;
}

void LumtekDateTime::StringToDateTimes(
    const QString& text, OleDateTime* local, OleDateTime* written, const ZoneReading* zone)
{
    OleDateTime result = OleDateTime::Invalid();
    *written = result;
    if (local)
        *local = result;
    if (text.isEmpty())
        return;

    int zoneHours = 0;
    int zoneMinutes = 0;
    int zoneWest = 1;
    const bool stored = ReadStoredForm(text, &result);
    // The usual feed form, "Wed, 01 Jun 2005 14:30:00 -0500", is read by no common form
    // unless its last word is a clock mark: the common forms are not tried on it.
    FeedDateFields fields;
    const bool usual = !stored && ReadUsualFeedForm(text, &fields);
    if (!stored && (!usual || IsClockMark(fields.zone)))
        result = ParseCommonDateText(text);
    if (!stored && !result.IsValid()) {
        if (!usual && !ReadIsoFeedForm(text, &fields) && !ScanFeedPatterns(text, &fields))
            return;
        int month = fields.month;
        int day = fields.day;
        if (month >= 13 && month <= 31 && day >= 1 && day <= 12)
            std::swap(month, day);
        result = MakeDate(ApplyYearRule(fields.year, fields.rule), month, day, fields.hour,
            fields.minute, fields.second);
        if (!fields.zone.isNull())
            GetTimeZoneInfo(fields.iso ? ZoneAfterFraction(fields.zone) : fields.zone,
                &zoneHours, &zoneMinutes, &zoneWest);
    }

    *written = result;
    if (!local || !result.IsValid()) {
        if (local)
            *local = result;
        return;
    }
    if (zoneHours != 0 || zoneMinutes != 0) {
        const OleDateTimeSpan offset(0, zoneHours, zoneMinutes, 0);
        result = zoneWest ? result + offset : result - offset;
    }
    *local = zone ? GreenwichToLocal(result, *zone) : GreenwichToLocal(result, ReadLocalZone());
}

LumtekDateTime::ZoneReading LumtekDateTime::ReadLocalZone()
{
    ZoneReading reading;
    reading.zone = LocalZone(&reading.lookup);
    return reading;
}

OleDateTime LumtekDateTime::StringToDate(const QString& text)
{
    OleDateTime result = ParseCommonDateText(text);
    if (result.IsValid() || text.isEmpty())
        return result;
    Fields fields;
    for (const DatePattern& row : DayPatterns) {
        if (TextScan::Scan(
                text, QStringView(row.pattern), &fields, UtilityConstants::TextFieldLimit)
            != row.needed)
            continue;
        const int month = row.monthName >= 0 ? GetMonth(fields[row.monthName].m_sText)
                                             : fields[row.month].m_nValue;
        const int year = ApplyYearRule(fields[row.year].m_nValue, row.rule);
        return MakeDate(year, month, fields[row.day].m_nValue, 0, 0, 0);
    }
    return OleDateTime::Invalid();
}

int LumtekDateTime::GetMonth(const QString& text)
{
    return MonthOf(text);
}

void LumtekDateTime::GetTimeZoneInfo(const QString& zoneText, int* hours, int* minutes, int* west)
{
    struct ZoneName {
        const char* name;
        int hours;
        int minutes; // -1: not written
        int west;
    };
    static const ZoneName names[] = { { "GMT", 0, -1, 0 }, { "CET", 1, -1, 0 }, { "AST", 4, -1, 1 },
        { "EDT", 4, -1, 1 }, { "EST", 5, -1, 1 }, { "CDT", 5, -1, 1 }, { "CST", 6, -1, 1 },
        { "MDT", 6, -1, 1 }, { "MST", 7, -1, 1 }, { "PDT", 7, -1, 1 }, { "PST", 8, -1, 1 },
        { "AKDT", 8, -1, 1 }, { "EET", 2, -1, 0 }, { "MSK", 3, -1, 0 }, { "IST", 5, 30, 0 },
        { "AWST", 8, -1, 0 }, { "JST", 9, -1, 0 }, { "ACST", 9, 30, 0 }, { "AEST", 10, -1, 0 },
        { "AKST", 9, -1, 1 }, { "GST", 10, -1, 0 }, { "WAT", 1, -1, 1 }, { "YST", 8, -1, 1 },
        { "ADT", 3, -1, 1 }, { "NST", 3, 30, 1 }, { "HST", 10, -1, 1 }, { "CAT", 10, -1, 1 } };

    int h = hours ? *hours : 0;
    int m = minutes ? *minutes : 0;
    int w = west ? *west : 0;
    const auto write = [&]() {
        if (hours)
            *hours = h;
        if (minutes)
            *minutes = m;
        if (west)
            *west = w;
    };

    const QString zone = zoneText.isEmpty() ? QStringLiteral("GMT") : zoneText;
    // Every name has three or four letters: an offset, the commonest zone, skips them.
    const bool mayBeName = zone.size() == 3 || zone.size() == 4;
    for (const ZoneName& entry : mayBeName ? std::span(names) : std::span<const ZoneName>()) {
        if (IsNameNoCase(zone, QLatin1StringView(entry.name))) {
            h = entry.hours;
            if (entry.minutes >= 0)
                m = entry.minutes;
            w = entry.west;
            write();
            return;
        }
    }
    if (zone.size() == 3)
        return;
    if (IsNameNoCase(zone, QLatin1StringView("Z")))
        return;
    if (IsNameNoCase(zone, QLatin1StringView("AT"))) {
        h = 9;
        w = 1;
        write();
        return;
    }

    struct NumericForm {
        const char16_t* pattern;
        int fields;
        int west;
    };
    static const NumericForm forms[] = { { u"-%d:%d", 2, 1 }, { u"GMT+%d", 1, 0 },
        { u"GMT-%d", 1, 1 }, { u"+%d:%d", 2, 0 }, { u"%d:%d", 2, 0 } };
    // "+hhmm" or "-hhmm" has neither the colon nor the "GMT" each of these forms needs.
    const bool signedDigits = zone.size() == 5
        && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))
        && std::all_of(zone.begin() + 1, zone.end(),
            [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    Fields fields;
    const std::span<const NumericForm> tried
        = signedDigits ? std::span<const NumericForm>() : std::span(forms);
    for (const NumericForm& form : tried) {
        if (TextScan::Scan(zone, QStringView(form.pattern), &fields) != form.fields)
            continue;
        h = fields[0].m_nValue;
        if (form.fields == 2)
            m = fields[1].m_nValue;
        w = form.west;
        write();
        return;
    }

    if (zone.size() == 5 && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))) {
        int d[4];
        for (int i = 0; i < 4; ++i) {
            if (!zone[i + 1].isDigit() || zone[i + 1].unicode() > '9')
                return;
            d[i] = zone[i + 1].unicode() - '0';
        }
        w = zone[0] == QLatin1Char('-') ? 1 : 0;
        if (west)
            *west = w;
        if (d[0] + d[1] > 0 || d[2] + d[3] > 0) {
            h = 10 * d[0] + d[1];
            m = 10 * d[2] + d[3];
            write();
        }
    }
}

OleDateTime LumtekDateTime::ConvertToGMT(const OleDateTime& date)
{
    if (!date.IsValid())
        return date;
    const QTimeZone zone = LocalZone();
    const QDateTime local = zone.isValid()
        ? ToQDateTime(date, zone)
        : QDateTime(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
            QTime(date.GetHour(), date.GetMinute(), date.GetSecond()));
    return FromQDateTime(local.toUTC());
}

// The stored form "%m/%d/%Y@%H:%M", written directly: every post stores two of them.
QString LumtekDateTime::DateTimeToSimpleString(const OleDateTime& date, int)
{
    const int year = date.GetYear();
    if (year < 0)
        return QString();
    char16_t text[16];
    char16_t* out = text;
    const auto twoDigits = [&out](int value) {
        *out++ = char16_t(u'0' + value / 10);
        *out++ = char16_t(u'0' + value % 10);
    };
    twoDigits(date.GetMonth());
    *out++ = u'/';
    twoDigits(date.GetDay());
    *out++ = u'/';
    // The year without leading zeros, as the general formatter writes it.
    for (int unit = year >= 1000 ? 1000 : year >= 100 ? 100 : year >= 10 ? 10 : 1; unit > 0;
         unit /= 10)
        *out++ = char16_t(u'0' + year / unit % 10);
    *out++ = u'@';
    twoDigits(date.GetHour());
    *out++ = u':';
    twoDigits(date.GetMinute());
    return QString(reinterpret_cast<const QChar*>(text), out - text);
}

QString LumtekDateTime::GetDateTimeInHTMLFormat(const OleDateTime& date)
{
    return date.IsValid() ? date.Format(LinkFormat) : QString();
}

OleDateTime LumtekDateTime::GetHTMLFormatedDateTimeInOle(const QString& text)
{
    Fields fields;
    OleDateTime date = OleDateTime::Invalid();
    if (TextScan::Scan(text, u"%d:%d:%d:%d:%d", &fields) == 5)
        date.SetDateTime(fields[2].m_nValue, fields[0].m_nValue, fields[1].m_nValue,
            fields[3].m_nValue, fields[4].m_nValue, 0);
    return date;
}

QString LumtekDateTime::DateTimeToFullString(const OleDateTime& date, int)
{
    return date.IsValid() ? date.Format(FullFormat) : QString();
}

QString LumtekDateTime::DateTimeToPublicationString(
    const OleDateTime& date, int, int prefix, const OleDateTime& nowArg)
{
    using namespace UtilityConstants;
    if (!date.IsValid())
        return QString();
    const OleDateTime now = Now(nowArg);
    AgeParts age = AgeOf(date, now);
    if (date.GetHour() + age.hours > HoursPerDay)
        ++age.days;
    const QString time = TimeOfDayText(date);

    if (SameDay(date, now)) {
        QString text = time.toLower();
        if (prefix)
            text.prepend(QLatin1String("Today @ "));
        if (age.hours > 0)
            text += age.hours == 1 ? QStringLiteral(" ( 1 Hour")
                                   : QStringLiteral(" ( %1 Hours").arg(age.hours);
        if (age.minutes > 0 && age.hours < 9) {
            if (age.hours == 0)
                text += QLatin1String(" (");
            text += age.minutes == 1 ? QStringLiteral(" 1 Minute")
                                     : QStringLiteral(" %1 Minutes").arg(age.minutes);
        }
        if (age.hours > 0 || age.minutes > 0)
            text += QLatin1String(" Ago )");
        return text;
    }
    if (SameDay(date, now - OleDateTimeSpan(1.0))) {
        return prefix ? QLatin1String("Yesterday @ ") + time.toLower()
                      : time.toLower() + QLatin1String(" ( Yesterday )");
    }
    QString text;
    if (date.GetYear() != now.GetYear()) {
        text = date.Format(QStringLiteral("%a, %B %d, %Y @ %I:%M %p"));
        text.replace(QLatin1String("@ 0"), QLatin1String("@ "));
        text.replace(QLatin1String("PM"), QLatin1String("pm"));
        text.replace(QLatin1String("AM"), QLatin1String("am"));
        return prefix ? QLatin1String("on ") + text : text;
    }
    QString clock = time;
    clock.replace(QLatin1String("PM"), QLatin1String("pm"));
    clock.replace(QLatin1String("AM"), QLatin1String("am"));
    text = date.Format(QStringLiteral("%B %d")) + QLatin1String(" @ ") + clock;
    if (prefix)
        text.prepend(QLatin1String("on "));
    if (age.days < 2)
        return text + QLatin1String(" ( Yesterday )");
    if (age.days < DaysPerMonth)
        return text + QStringLiteral(" ( %1 Days Ago )").arg(age.days);
    const long months = age.days / DaysPerMonthOfNotes;
    if (months < 2)
        return text + QLatin1String(" ( Last Month )");
    return text + QStringLiteral(" ( %1 Months Ago )").arg(months);
}

QString LumtekDateTime::DateToPublicationString(
    const OleDateTime& date, int prefix, const OleDateTime& nowArg)
{
    if (!date.IsValid())
        return QString();
    const OleDateTime now = Now(nowArg);
    const QString day = date.Format(QStringLiteral("%B %d, %Y"));
    if (SameDay(date, now))
        return prefix ? QLatin1String("Today, ") + day : day;
    if (SameDay(date, now - OleDateTimeSpan(1.0)))
        return prefix ? QLatin1String("Yesterday, ") + day : day;
    return date.Format(QStringLiteral("%A, %B %d, %Y"));
}

QString LumtekDateTime::GetAgo_COleDateTime(
    const OleDateTime& date, int, int longWords, int oneUnit, int ago, const OleDateTime& nowArg)
{
    if (!date.IsValid())
        return QString(); // a missing date shows as nothing, like every other date text
    AgeParts age = AgeOf(date, Now(nowArg));
    QString text;
    bool bigUnit = false;
    bool dayMark = false;
    long years = 0;
    long months = 0;
    if (age.days > 0) {
        years = age.days / UtilityConstants::DaysPerYear;
        months = (age.days % UtilityConstants::DaysPerYear) / UtilityConstants::DaysPerMonth;
        if (years > 0 || months > 0) {
            bigUnit = dayMark = true;
            text = YearsAndMonths(age.days);
        }
    }
    if (age.days > 0 && years == 0 && (!oneUnit || text.isEmpty() || months < 2)) {
        dayMark = true;
        text += Unit(age.days, longWords, " Day ", " Days ", "D ", "Ds ");
    }
    if ((!oneUnit || text.isEmpty()) && age.hours > 0 && !bigUnit)
        text += Unit(age.hours, longWords, " Hour ", " Hours ", "H ", "Hs ");
    if ((!oneUnit || text.isEmpty()) && age.minutes >= 0 && !bigUnit && !dayMark)
        text += Unit(qMax(age.minutes, 1), longWords, " Minute ", " Minutes ", "Min ", "Mins ");
    if (ago && !text.isEmpty())
        text += QLatin1String("Ago");
    return text;
}

QString LumtekDateTime::GetAgo_String(
    const QString& dateText, int toLocal, int longWords, int oneUnit, const OleDateTime& nowArg)
{
    if (dateText.isEmpty())
        return QString(); // a missing date shows as nothing, like every other date text
    const OleDateTime date = StringToDateTime(dateText, toLocal);
    if (!date.IsValid())
        return QString(); // a missing date shows as nothing, like every other date text
    AgeParts age = AgeOf(date, Now(nowArg));
    QString text;
    if (age.days >= UtilityConstants::DaysPerMonth) {
        text = YearsAndMonths(age.days);
        oneUnit = 1;
    } else {
        if (age.days == 1 && longWords)
            return QStringLiteral("Yesterday");
        if (age.days > 0)
            text += Unit(age.days, longWords, " Day ", " Days ", "D ", "Ds ");
        if ((!oneUnit || text.isEmpty()) && age.hours > 0)
            text += Unit(age.hours, longWords, " Hour ", " Hours ", "H ", "Hs ");
    }
    if ((!oneUnit || text.isEmpty()) && age.minutes >= 0)
        text += Unit(qMax(age.minutes, 1), longWords, " Minute ", " Minutes ", "Min ", "Mins ");
    if (!text.isEmpty())
        text += QLatin1String("Ago");
    return text;
}

int LumtekDateTime::GetAgoMinute_COleDateTime(const OleDateTime& date, int, const OleDateTime& now)
{
    if (!date.IsValid())
        return -1;
    const AgeParts age = AgeOf(date, Now(now));
    return static_cast<int>(age.days * UtilityConstants::MinutesPerDay
        + age.hours * UtilityConstants::MinutesPerHour + age.minutes);
}

int LumtekDateTime::GetAgoMinute(const QString& text, int, const OleDateTime& now)
{
    if (text.isEmpty())
        return -1;
    return GetAgoMinute_COleDateTime(StringToDateTime(text, 0), 0, now);
}

int LumtekDateTime::IsToday(const OleDateTime& date, const OleDateTime& now)
{
    return SameDay(date, Now(now)) ? 1 : 0;
}

int LumtekDateTime::IsYesterday(const OleDateTime& date, const OleDateTime& now)
{
    return SameDay(date, Now(now) - OleDateTimeSpan(1.0)) ? 1 : 0;
}
