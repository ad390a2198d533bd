#pragma once

#include <QtGlobal>

// Fixed numbers of the text, date and file utilities.
namespace UtilityConstants {

constexpr qint64 BytesPerKB = 1024;
constexpr qint64 BytesPerMB = 1048576;
constexpr int SecondsPerMinute = 60;
constexpr int MinutesPerHour = 60;
constexpr int HoursPerDay = 24;
constexpr int MinutesPerDay = 1440;
constexpr int DaysPerYear = 365;
constexpr int DaysPerMonth = 31; // month length of the age texts
constexpr int DaysPerMonthOfNotes = 30; // month length of the publication notes
constexpr int TextFieldLimit = 2047; // longest word a date pattern keeps
constexpr int SanitiserMaxDepth = 256; // of deeper markup only the text is kept

} // namespace UtilityConstants
