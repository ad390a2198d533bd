#pragma once

#include "LumvioBaseExport.h"
#include "platform/OleDateTime.h"

#include <QString>
#include <QTimeZone>

// Date and time toolbox: reads the date texts of feeds, HTTP answers, page links and the
// system's own records, and writes the system's own date, publication and age texts.
// Functions that compare with the current time take an optional "now" (null: the clock).
class LUMVIOBASE_EXPORT LumtekDateTime {
public:
    LumtekDateTime() = default;
    LumtekDateTime(const LumtekDateTime& other)
        : m_dtValue(other.m_dtValue)
    {
    }
    LumtekDateTime& operator=(const LumtekDateTime& other)
    {
        m_dtValue = other.m_dtValue;
        return *this;
    }
    virtual ~LumtekDateTime();

    // Invalid when nothing reads the text. With toLocal set, the zone of the text and the
    // machine's zone rules at that instant give local time; otherwise the time as written.
    static OleDateTime StringToDateTime(const QString& text, int toLocal);
    // The machine's zone as looked up at one moment. Looking it up reads TZ, which costs
    // more than reading a date: a reader of many dates (a feed's posts) takes one for all of
    // them, and a change of TZ is seen by the next such reader.
    struct ZoneReading {
        QTimeZone zone;
        quint64 lookup = 0; // differs for every new look-up of the zone; 0: none taken
    };
    static ZoneReading ReadLocalZone();
    // Both readings of one text at once: in local time (when asked for) and as written.
    // Without a zone reading the zone is looked up for this date.
    static void StringToDateTimes(const QString& text, OleDateTime* local, OleDateTime* written,
        const ZoneReading* zone = nullptr);
    // The date alone at 00:00, without zone or local conversion.
    static OleDateTime StringToDate(const QString& text);
    // The reader of plain date texts without a zone (numeric and English month-name forms).
    static OleDateTime ParseCommonDateText(const QString& text);
    static int GetMonth(const QString& text);
    static void GetTimeZoneInfo(const QString& zone, int* hours, int* minutes, int* west);
    static OleDateTime ConvertToGMT(const OleDateTime& date);

    // "%m/%d/%Y@%H:%M"; empty for a date that is not valid.
    static QString DateTimeToSimpleString(const OleDateTime& date, int unused = 0);
    // "%m:%d:%Y:%H:%M"; "::::" for a date that is not valid.
    static QString GetDateTimeInHTMLFormat(const OleDateTime& date);
    static OleDateTime GetHTMLFormatedDateTimeInOle(const QString& text);
    static QString DateTimeToFullString(const OleDateTime& date, int unused = 0);

    static QString DateTimeToPublicationString(const OleDateTime& date, int unused, int prefix,
        const OleDateTime& now = OleDateTime::Null());
    static QString DateToPublicationString(
        const OleDateTime& date, int prefix, const OleDateTime& now = OleDateTime::Null());
    static QString GetAgo_COleDateTime(const OleDateTime& date, int unused, int longWords,
        int oneUnit, int ago, const OleDateTime& now = OleDateTime::Null());
    static QString GetAgo_String(const QString& text, int toLocal, int longWords, int oneUnit,
        const OleDateTime& now = OleDateTime::Null());
    static int GetAgoMinute_COleDateTime(
        const OleDateTime& date, int unused = 0, const OleDateTime& now = OleDateTime::Null());
    static int GetAgoMinute(
        const QString& text, int unused = 0, const OleDateTime& now = OleDateTime::Null());
    static int IsToday(const OleDateTime& date, const OleDateTime& now = OleDateTime::Null());
    static int IsYesterday(const OleDateTime& date, const OleDateTime& now = OleDateTime::Null());

private:
    OleDateTime m_dtValue;
};
