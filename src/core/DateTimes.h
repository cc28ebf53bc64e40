#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The stored forms of date-times and the period conditions over them.
namespace DateTimes {

// The text written for a bound date-time: "yyyy-MM-dd hh:mm:ss.zzz" (23 characters), or the date alone
// ("yyyy-MM-dd") when the time of day is exactly midnight.
QString storedText(const QDateTime& value);

// The 19-character stored form "yyyy-MM-dd hh:mm:ss", written as quoted text (login and return times).
// Always with "-" and ":", whatever the regional separators, so that it reads back.
QString secondsText(const QDateTime& value);

// Reads the three stored forms (date alone, 19 and 23 characters); an invalid QDateTime for anything else.
QDateTime parseStored(const QString& text);

// A day as it is stored alone and as period bounds are written: "yyyy-MM-dd".
QString dayText(const QDate& day);
// The day a stored text starts with ("yyyy-MM-dd", whatever follows); an invalid QDate for anything else.
QDate leadingDay(const QString& text);

// The locale dates and times are shown in: the program speaks Chinese whatever the system's locale is (a fresh
// install often sets none, or English), so dates read "2016/2/29" beside the Chinese texts, never "29 Feb 2016".
QLocale shownLocale();

// A stored value as the operator sees it: the short date and, unless it is midnight, the time with seconds.
QString regionalText(const QDateTime& value, const QLocale& locale = shownLocale());

// The date and time separators of a locale ("/" and ":" in the shown one).
QChar dateSeparator(const QLocale& locale = shownLocale());
QChar timeSeparator(const QLocale& locale = shownLocale());

// A period of whole days: [first, next).
struct Period {
    QDate first;
    QDate next;
};
Period dayPeriod(const QDate& day);
Period weekPeriod(const QDate& day); // Monday to Sunday
Period monthPeriod(const QDate& day);
Period yearPeriod(const QDate& day);

// "(column >= 'first' AND column < 'next')" with both bounds as dates alone: it holds every second of the
// period in all three stored forms, midnight and 23:59:59 included. The column name is written as given.
QString periodCondition(const QString& column, const Period& period);

} // namespace DateTimes
