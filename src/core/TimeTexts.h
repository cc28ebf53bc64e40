#pragma once

#include <QDateTime>
#include <QString>

// The shared date-time texts, read from Clock::now() and the default QLocale.
QString DaysSinceText(const QDateTime& value); // |now - value| in days, "0.00" with the regional decimal separator
QString NowText();                             // "yyyy-MM-dd hh:mm:ss" with the regional time separator
QString NowSlashText();                        // "yyyy/MM/dd hh:mm:ss" with the regional date and time separators
QString StartOfYearText();
QString EndOfYearText();
QString StartOfMonthText();
QString EndOfMonthText();
QString StartOfWeekText();
QString EndOfWeekText();
QString StartOfDayText();
QString EndOfDayText();
