/*
 * Builds the shared date and time texts from Clock::now(). A date and time are printed with
 * zero-padded fields and the regional separators, and the week bounds come from
 * DateTimes::weekPeriod. The start and end texts cover a whole year, month, week or day: each
 * start is midnight and each end is 23:59:59 of the last day. DaysSinceText compares wall-clock
 * readings so that time zone shifts do not count.
 */
#include "core/TimeTexts.h"

#include "core/Clock.h"
#include "core/DateTimes.h"

#include <QLocale>
#include <QTimeZone>

#include <cstdlib>

namespace {
QString two(int value) {
    // The precision pads with zeros to at least two digits, so 5 gives "05" and 12 stays "12".
    return QString::asprintf("%.2d", value);
}

// "yyyy<d>MM<d>dd hh<t>mm<t>ss"; milliseconds are never printed.
QString dateTimeText(const QDate& date, const QTime& time, QChar dateSep) {
    const QChar timeSep = DateTimes::timeSeparator();
    return QString::asprintf("%.4d", date.year()) + dateSep + two(date.month()) + dateSep + two(date.day()) + u' ' +
           two(time.hour()) + timeSep + two(time.minute()) + timeSep + two(time.second());
}

QString dashText(const QDate& date, const QTime& time) {
    return dateTimeText(date, time, u'-');
}

// Only 23:59:59 is printed because dateTimeText drops the milliseconds.
const QTime EndOfDay(23, 59, 59, 999);

QDate today() {
    return Clock::now().date();
}

// Milliseconds between two wall-clock readings, as the dates and times read, whatever the time zone does.
qint64 wallClockMsecs(const QDateTime& from, const QDateTime& to) {
    // Stamping both readings as UTC compares the dates and times as written. For example, 01:00
    // and 03:00 on the same day differ by 7,200,000 ms even on a night when an hour was skipped.
    const QDateTime a(from.date(), from.time(), QTimeZone::utc());
    const QDateTime b(to.date(), to.time(), QTimeZone::utc());
    return a.msecsTo(b);
}
} // namespace

QString DaysSinceText(const QDateTime& value) {
    // The absolute value keeps a value in the future positive. For example, 36 hours apart gives
    // 1.5 days, printed as "1.50".
    const double days = std::llabs(wallClockMsecs(value, Clock::now())) / 86400000.0;
    QString text = QString::number(days, 'f', 2);
    // QString::number always writes '.', so it is swapped for the locale's decimal point, giving
    // "1,50" where the comma is used.
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

QString NowText() {
    const QDateTime now = Clock::now();
    return dashText(now.date(), now.time());
}

QString NowSlashText() {
    const QDateTime now = Clock::now();
    return dateTimeText(now.date(), now.time(), DateTimes::dateSeparator());
}

QString StartOfYearText() {
    return dashText(QDate(today().year(), 1, 1), QTime(0, 0));
}

QString EndOfYearText() {
    return dashText(QDate(today().year(), 12, 31), EndOfDay);
}

QString StartOfMonthText() {
    const QDate day = today();
    return dashText(QDate(day.year(), day.month(), 1), QTime(0, 0));
}

QString EndOfMonthText() {
    const QDate day = today();
    return dashText(QDate(day.year(), day.month(), day.daysInMonth()), EndOfDay);
}

QString StartOfWeekText() {
    return dashText(DateTimes::weekPeriod(today()).first, QTime(0, 0));
}

QString EndOfWeekText() {
    // The week ends on the day before weekPeriod's next, and closes at 23:59:59.
    return dashText(DateTimes::weekPeriod(today()).next.addDays(-1), EndOfDay);
}

QString StartOfDayText() {
    return dashText(today(), QTime(0, 0));
}

QString EndOfDayText() {
    return dashText(today(), EndOfDay);
}
