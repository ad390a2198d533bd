#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// A span between two automation dates, in days.
class LUMVIOBASE_EXPORT OleDateTimeSpan {
public:
    enum Status { valid = 0, invalid = 1, null = 2 };

    OleDateTimeSpan() = default;
    explicit OleDateTimeSpan(double days)
        : m_span(days)
    {
    }
    OleDateTimeSpan(long days, int hours, int minutes, int seconds);

    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const;
    double GetTotalMinutes() const;
    double GetTotalSeconds() const;
    long GetDays() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;
    Status GetStatus() const { return m_status; }
    void SetStatus(Status s) { m_status = s; }

    OleDateTimeSpan operator+(const OleDateTimeSpan& o) const;
    OleDateTimeSpan operator-(const OleDateTimeSpan& o) const;
    OleDateTimeSpan operator-() const;
    bool operator==(const OleDateTimeSpan& o) const { return m_span == o.m_span; }
    bool operator<(const OleDateTimeSpan& o) const { return m_span < o.m_span; }
    bool operator>(const OleDateTimeSpan& o) const { return m_span > o.m_span; }
    bool operator<=(const OleDateTimeSpan& o) const { return m_span <= o.m_span; }
    bool operator>=(const OleDateTimeSpan& o) const { return m_span >= o.m_span; }

private:
    double m_span = 0.0;
    Status m_status = valid;
};

// The automation date: days counted from 1899-12-30 00:00 as a double, local time
// without a zone. Before day 0 the fraction still counts forward from the day, so -1.25
// is 1899-12-29 06:00. Years 100 to 9999 are representable.
class LUMVIOBASE_EXPORT OleDateTime {
public:
    enum Status { valid = 0, invalid = 1, null = 2 };

    OleDateTime() = default; // valid, 0.0 (1899-12-30 00:00)
    explicit OleDateTime(double date);
    OleDateTime(int year, int month, int day, int hour, int minute, int second);

    static OleDateTime GetCurrentTime();
    static OleDateTime Invalid();
    static OleDateTime Null();

    // Sets the date from components; out-of-range components make it invalid. 0 on success
    // (as the platform's setter), nonzero when invalid.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

    Status GetStatus() const { return m_status; }
    void SetStatus(Status s) { m_status = s; }
    bool IsValid() const { return m_status == valid; }
    double GetValue() const { return m_dt; }

    // Components; -1 for a date that is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday .. 7 = Saturday
    int GetDayOfYear() const; // 1 = 1 January

    // strftime codes: %a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y %Y %% and
    // the "#" flag (%#d drops leading zeros). English names, no locale. Empty when invalid.
    QString Format(const QString& format) const;

    OleDateTime operator+(const OleDateTimeSpan& span) const;
    OleDateTime operator-(const OleDateTimeSpan& span) const;
    OleDateTime& operator+=(const OleDateTimeSpan& span);
    OleDateTime& operator-=(const OleDateTimeSpan& span);
    OleDateTimeSpan operator-(const OleDateTime& other) const;

    bool operator==(const OleDateTime& o) const;
    bool operator!=(const OleDateTime& o) const { return !(*this == o); }
    bool operator<(const OleDateTime& o) const;
    bool operator>(const OleDateTime& o) const { return o < *this; }
    bool operator<=(const OleDateTime& o) const { return !(o < *this); }
    bool operator>=(const OleDateTime& o) const { return !(*this < o); }

private:
    double m_dt = 0.0;
    Status m_status = valid;
};
