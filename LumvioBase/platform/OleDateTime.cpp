#include "platform/OleDateTime.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
// Day numbers of 0100-01-01 and 9999-12-31 on the automation timeline.
constexpr std::int64_t kMinDay = -657434;
constexpr std::int64_t kMaxDay = 2958465;
// Days from 1899-12-30 to 1970-01-01; the civil-date arithmetic below counts from 1970.
constexpr std::int64_t kUnixEpochDay = 25569;

const char* const kDayNames[]
    = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
const char* const kMonthNames[] = { "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December" };

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Proleptic Gregorian calendar <-> day count from 1970-01-01 (era-based, exact for all years).
std::int64_t DaysFromCivil(int year, int month, int day)
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The automation date keeps the time of day as a forward fraction even before day 0
// (-1.25 is day -1 at 06:00), so the raw double is not monotonic there. These two map it
// to and from a continuous count of days.
double ToTimeline(double dt)
{
    const double day = std::trunc(dt);
    return day + std::fabs(dt - day);
}

double FromTimeline(double t)
{
    const double day = std::floor(t);
    if (day >= 0)
        return t;
    return day - (t - day);
}

bool InRange(double dt)
{
    return std::isfinite(dt) && dt >= double(kMinDay) && dt < double(kMaxDay + 1);
}

struct Parts {
    int year, month, day, hour, minute, second;
    int dayOfWeek; // 0 = Sunday
    int dayOfYear; // 1 = 1 January
};

// Splits a date into its parts, rounded to the nearest second; false when out of range.
bool Split(double dt, Parts& p)
{
    if (!InRange(dt))
        return false;
    const double wholeDay = std::trunc(dt);
    const std::int64_t seconds = std::int64_t(wholeDay) * kSecondsPerDay
        + std::llround(std::fabs(dt - wholeDay) * kSecondsPerDay);
    std::int64_t day = seconds / kSecondsPerDay;
    std::int64_t secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --day;
    }
    if (day < kMinDay || day > kMaxDay)
        return false;
    CivilFromDays(day - kUnixEpochDay, p.year, p.month, p.day);
    p.hour = int(secondOfDay / 3600);
    p.minute = int(secondOfDay / 60 % 60);
    p.second = int(secondOfDay % 60);
    // Day 0 (1899-12-30) was a Saturday.
    p.dayOfWeek = int(((day + 6) % 7 + 7) % 7);
    p.dayOfYear = int(day - (DaysFromCivil(p.year, 1, 1) + kUnixEpochDay)) + 1;
    return true;
}

// Parts of a valid date; false for a date that is not valid or out of range.
bool PartsOf(OleDateTime::Status status, double dt, Parts& p)
{
    return status == OleDateTime::valid && Split(dt, p);
}

// One part of a valid date, -1 otherwise. Callers mostly ask one date for several parts
// in a row (a stored date text takes five): the last date split on the thread answers
// them without splitting it again.
int PartOf(OleDateTime::Status status, double dt, int Parts::*part)
{
    thread_local struct {
        double m_dDate = std::numeric_limits<double>::quiet_NaN();
        Parts m_Parts {};
    } last;
    if (status != OleDateTime::valid)
        return -1;
    // NaN never matches, so an empty cache and an unsplittable date are never answered here.
    if (dt == last.m_dDate)
        return last.m_Parts.*part;
    Parts p;
    if (!Split(dt, p))
        return -1;
    last.m_dDate = dt;
    last.m_Parts = p;
    return p.*part;
}

// A span's parts are taken from the span rounded to the nearest second; they carry its
// sign, so -1.5 days is -1 day and -12 hours.
std::int64_t RoundedSeconds(double span)
{
    return std::llround(span * kSecondsPerDay);
}

QString Number(int value, int width, bool dropZeros)
{
    return dropZeros ? QString::number(value) : QString::number(value).rightJustified(width, '0');
}

// The C-locale forms of the platform's %c, %x and %X, and their long "#" forms.
QString LongDate(const Parts& p, bool dropZeros)
{
    return QStringLiteral("%1, %2 %3, %4")
        .arg(QLatin1String(kDayNames[p.dayOfWeek]), QLatin1String(kMonthNames[p.month - 1]),
            Number(p.day, 2, dropZeros), QString::number(p.year));
}

QString ShortDate(const Parts& p, bool dropZeros)
{
    return Number(p.month, 2, dropZeros) + '/' + Number(p.day, 2, dropZeros) + '/'
        + Number(p.year % 100, 2, dropZeros);
}

QString Time(const Parts& p)
{
    return Number(p.hour, 2, false) + ':' + Number(p.minute, 2, false) + ':'
        + Number(p.second, 2, false);
}

// Writes one conversion; false when the code is not one of ours.
bool FormatCode(QChar code, bool dropZeros, const Parts& p, QString& out)
{
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    const int mondayBased = (p.dayOfWeek + 6) % 7;
    switch (code.unicode()) {
    case 'a':
        out += QLatin1String(kDayNames[p.dayOfWeek], 3);
        return true;
    case 'A':
        out += QLatin1String(kDayNames[p.dayOfWeek]);
        return true;
    case 'b':
        out += QLatin1String(kMonthNames[p.month - 1], 3);
        return true;
    case 'B':
        out += QLatin1String(kMonthNames[p.month - 1]);
        return true;
    case 'c':
        out += (dropZeros ? LongDate(p, true) + ", " : ShortDate(p, false) + ' ') + Time(p);
        return true;
    case 'd':
        out += Number(p.day, 2, dropZeros);
        return true;
    case 'H':
        out += Number(p.hour, 2, dropZeros);
        return true;
    case 'I':
        out += Number(hour12, 2, dropZeros);
        return true;
    case 'j':
        out += Number(p.dayOfYear, 3, dropZeros);
        return true;
    case 'm':
        out += Number(p.month, 2, dropZeros);
        return true;
    case 'M':
        out += Number(p.minute, 2, dropZeros);
        return true;
    case 'p':
        out += p.hour < 12 ? QLatin1String("AM") : QLatin1String("PM");
        return true;
    case 'S':
        out += Number(p.second, 2, dropZeros);
        return true;
    case 'U':
        out += Number((p.dayOfYear - 1 + 7 - p.dayOfWeek) / 7, 2, dropZeros);
        return true;
    case 'w':
        out += QString::number(p.dayOfWeek);
        return true;
    case 'W':
        out += Number((p.dayOfYear - 1 + 7 - mondayBased) / 7, 2, dropZeros);
        return true;
    case 'x':
        out += dropZeros ? LongDate(p, true) : ShortDate(p, false);
        return true;
    case 'X':
        out += Time(p);
        return true;
    case 'y':
        out += Number(p.year % 100, 2, dropZeros);
        return true;
    case 'Y':
        out += QString::number(p.year);
        return true;
    case '%':
        out += '%';
        return true;
    default:
        return false;
    }
}

} // namespace

// --- OleDateTimeSpan ---

OleDateTimeSpan::OleDateTimeSpan(long days, int hours, int minutes, int seconds)
    : m_span(double(days) + hours / 24.0 + minutes / 1440.0 + seconds / double(kSecondsPerDay))
{
}

double OleDateTimeSpan::GetTotalHours() const
{
    return m_span * 24;
}
double OleDateTimeSpan::GetTotalMinutes() const
{
    return m_span * 1440;
}
double OleDateTimeSpan::GetTotalSeconds() const
{
    return m_span * kSecondsPerDay;
}

long OleDateTimeSpan::GetDays() const
{
    return long(RoundedSeconds(m_span) / kSecondsPerDay);
}
int OleDateTimeSpan::GetHours() const
{
    return int(RoundedSeconds(m_span) % kSecondsPerDay / 3600);
}
int OleDateTimeSpan::GetMinutes() const
{
    return int(RoundedSeconds(m_span) % 3600 / 60);
}
int OleDateTimeSpan::GetSeconds() const
{
    return int(RoundedSeconds(m_span) % 60);
}

OleDateTimeSpan OleDateTimeSpan::operator+(const OleDateTimeSpan& o) const
{
    OleDateTimeSpan result(m_span + o.m_span);
    if (m_status != valid || o.m_status != valid)
        result.m_status = m_status != valid ? m_status : o.m_status;
    return result;
}

OleDateTimeSpan OleDateTimeSpan::operator-(const OleDateTimeSpan& o) const
{
    return *this + -o;
}

OleDateTimeSpan OleDateTimeSpan::operator-() const
{
    OleDateTimeSpan result(-m_span);
    result.m_status = m_status;
    return result;
}

// --- OleDateTime ---

OleDateTime::OleDateTime(double date)
    : m_dt(date)
    , m_status(InRange(date) ? valid : invalid)
{
}

OleDateTime::OleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

OleDateTime OleDateTime::GetCurrentTime()
{
    // Pages show the age of thousands of dates at once, and the local time of the clock
    // costs a look at the zone file each time: it is worked out once a second per thread,
    // and again when the zone set for the program changes.
    struct LastSecond {
        qint64 m_nSeconds = -1;
        QByteArray m_sZone;
        OleDateTime m_Time;
    };
    thread_local LastSecond last;
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    const QByteArray zone = qgetenv("TZ");
    if (seconds != last.m_nSeconds || zone != last.m_sZone) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(seconds);
        const QDate d = now.date();
        const QTime t = now.time();
        last.m_Time = OleDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
        last.m_nSeconds = seconds;
        last.m_sZone = zone;
    }
    return last.m_Time;
}

OleDateTime OleDateTime::Invalid()
{
    OleDateTime result;
    result.m_status = invalid;
    return result;
}

OleDateTime OleDateTime::Null()
{
    OleDateTime result;
    result.m_status = null;
    return result;
}

int OleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const bool ok = year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1
        && day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59
        && second >= 0 && second <= 59;
    if (!ok) {
        m_dt = 0.0;
        m_status = invalid;
        return 1;
    }
    const double dayNumber = double(DaysFromCivil(year, month, day) + kUnixEpochDay);
    const double fraction = (hour * 3600 + minute * 60 + second) / double(kSecondsPerDay);
    m_dt = dayNumber >= 0 ? dayNumber + fraction : dayNumber - fraction;
    m_status = valid;
    return 0;
}

int OleDateTime::GetYear() const
{
    return PartOf(m_status, m_dt, &Parts::year);
}
int OleDateTime::GetMonth() const
{
    return PartOf(m_status, m_dt, &Parts::month);
}
int OleDateTime::GetDay() const
{
    return PartOf(m_status, m_dt, &Parts::day);
}
int OleDateTime::GetHour() const
{
    return PartOf(m_status, m_dt, &Parts::hour);
}
int OleDateTime::GetMinute() const
{
    return PartOf(m_status, m_dt, &Parts::minute);
}
int OleDateTime::GetSecond() const
{
    return PartOf(m_status, m_dt, &Parts::second);
}
int OleDateTime::GetDayOfYear() const
{
    return PartOf(m_status, m_dt, &Parts::dayOfYear);
}

int OleDateTime::GetDayOfWeek() const
{
    const int day = PartOf(m_status, m_dt, &Parts::dayOfWeek);
    return day < 0 ? -1 : day + 1;
}

QString OleDateTime::Format(const QString& format) const
{
    Parts p;
    if (!PartsOf(m_status, m_dt, p))
        return QString();
    QString out;
    out.reserve(format.size() * 2);
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        qsizetype codeAt = i + 1;
        const bool dropZeros = format[codeAt] == '#';
        if (dropZeros && codeAt + 1 < format.size())
            ++codeAt;
        if (FormatCode(format[codeAt], dropZeros, p, out)) {
            i = codeAt;
            continue;
        }
        // An unknown code is written as it stands.
        out += format.mid(i, codeAt - i + 1);
        i = codeAt;
    }
    return out;
}

OleDateTime OleDateTime::operator+(const OleDateTimeSpan& span) const
{
    if (m_status != valid)
        return *this;
    if (span.GetStatus() != OleDateTimeSpan::valid)
        return Invalid();
    return OleDateTime(FromTimeline(ToTimeline(m_dt) + span.GetTotalDays()));
}

OleDateTime OleDateTime::operator-(const OleDateTimeSpan& span) const
{
    return *this + -span;
}

OleDateTime& OleDateTime::operator+=(const OleDateTimeSpan& span)
{
    *this = *this + span;
    return *this;
}

OleDateTime& OleDateTime::operator-=(const OleDateTimeSpan& span)
{
    *this = *this - span;
    return *this;
}

OleDateTimeSpan OleDateTime::operator-(const OleDateTime& other) const
{
    OleDateTimeSpan result(ToTimeline(m_dt) - ToTimeline(other.m_dt));
    if (m_status != valid || other.m_status != valid)
        result.SetStatus(m_status == null || other.m_status == null ? OleDateTimeSpan::null
                                                                    : OleDateTimeSpan::invalid);
    return result;
}

bool OleDateTime::operator==(const OleDateTime& o) const
{
    if (m_status != o.m_status)
        return false;
    if (m_status != valid)
        return true;
    return ToTimeline(m_dt) == ToTimeline(o.m_dt);
}

bool OleDateTime::operator<(const OleDateTime& o) const
{
    // Dates that are not valid sort after the valid ones, by status.
    if (m_status != o.m_status)
        return m_status < o.m_status;
    if (m_status != valid)
        return false;
    return ToTimeline(m_dt) < ToTimeline(o.m_dt);
}
