/*
 * Converts between QDateTime and the text stored in the database, formats values for display in a
 * locale, and builds half-open day, week, month and year periods with their SQL conditions.
 * storedText writes "yyyy-MM-dd" for midnight and "yyyy-MM-dd hh:mm:ss.zzz" otherwise, and
 * secondsText writes the 19-character form. parseStored accepts exactly these three lengths back,
 * relying on leadingDay and digitsAt to reject non-digits. periodCondition compares a column's
 * text with quoted day texts, which works because these fixed-width forms sort as strings in time
 * order.
 */
#include "core/DateTimes.h"

#include "core/SqlText.h"

namespace DateTimes {

namespace {
// The digits at text[from, from + count) as a number, or -1.
int digitsAt(const QString& text, qsizetype from, int count) {
    // There is no bounds check: callers test the text's length before reading.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(from + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

bool isFormatLetter(QChar c) {
    // Quoted literal text in a format starts with an apostrophe, so it is treated like a letter
    // and never taken for a separator.
    return c.isLetter() || c == u'\'';
}

// The first separator after the given pattern letters in a QLocale format, or fallback.
QChar separatorIn(const QString& format, QChar fallback) {
    for (const QChar c : format) {
        if (!isFormatLetter(c) && !c.isSpace())
            return c;
    }
    return fallback;
}
} // namespace

QString storedText(const QDateTime& value) {
    if (!value.isValid())
        return {};
    const QDate date = value.date();
    const QTime time = value.time();
    // Exact midnight (msec 0 too) stores as the bare day, so a date-only value comes back through
    // parseStored as length 10.
    if (time == QTime(0, 0))
        return dayText(date);
    return dayText(date) +
           QString::asprintf(" %.2d:%.2d:%.2d.%.3d", time.hour(), time.minute(), time.second(), time.msec());
}

QString secondsText(const QDateTime& value) {
    if (!value.isValid())
        return {};
    const QTime time = value.time();
    return dayText(value.date()) + QString::asprintf(" %.2d:%.2d:%.2d", time.hour(), time.minute(), time.second());
}

QString dayText(const QDate& day) {
    return QString::asprintf("%.4d-%.2d-%.2d", day.year(), day.month(), day.day());
}

QDate leadingDay(const QString& text) {
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return {};
    const int year = digitsAt(text, 0, 4);
    if (year < 0) // a non-digit; QDate would take -1 for a year before the common era
        return {};
    // A non-digit month or day gives -1, which makes the QDate invalid for callers to test.
    return QDate(year, digitsAt(text, 5, 2), digitsAt(text, 8, 2));
}

QDateTime parseStored(const QString& text) {
    const qsizetype n = text.size();
    // 10 is a day only, 19 is secondsText's form, and 23 is storedText's form with milliseconds.
    if (n != 10 && n != 19 && n != 23)
        return {};
    const QDate date = leadingDay(text);
    if (!date.isValid())
        return {};
    if (n == 10)
        return QDateTime(date, QTime(0, 0));
    if (text.at(10) != u' ' || text.at(13) != u':' || text.at(16) != u':')
        return {};
    int msec = 0;
    if (n == 23) {
        if (text.at(19) != u'.')
            return {};
        // A non-digit gives -1, and the QTime below is then invalid.
        msec = digitsAt(text, 20, 3);
    }
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2), msec);
    if (!time.isValid())
        return {};
    return QDateTime(date, time);
}

QLocale shownLocale() {
    // Display uses this fixed locale, whatever the system's own locale is.
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QString regionalText(const QDateTime& value, const QLocale& locale) {
    if (!value.isValid())
        return {};
    const QString date = locale.toString(value.date(), QLocale::ShortFormat);
    const QTime time = value.time();
    if (time == QTime(0, 0))
        return date;
    const QChar sep = timeSeparator(locale);
    // Hours are always zero-padded and seconds always shown, whatever the locale's own time format
    // says.
    return date + u' ' + QString::asprintf("%.2d", time.hour()) + sep + QString::asprintf("%.2d", time.minute()) + sep +
           QString::asprintf("%.2d", time.second());
}

QChar dateSeparator(const QLocale& locale) {
    return separatorIn(locale.dateFormat(QLocale::ShortFormat), u'/');
}

QChar timeSeparator(const QLocale& locale) {
    return separatorIn(locale.timeFormat(QLocale::ShortFormat), u':');
}

Period dayPeriod(const QDate& day) {
    return {day, day.addDays(1)};
}

Period weekPeriod(const QDate& day) {
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday (3) goes back 2 days.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return {monday, monday.addDays(7)};
}

Period monthPeriod(const QDate& day) {
    const QDate first(day.year(), day.month(), 1);
    // next is the first day after the period, so a month runs from its first day up to, but not
    // including, the first of the next month.
    return {first, first.addMonths(1)};
}

Period yearPeriod(const QDate& day) {
    const QDate first(day.year(), 1, 1);
    return {first, first.addYears(1)};
}

QString periodCondition(const QString& column, const Period& period) {
    // Half-open: a stored "yyyy-MM-dd hh:…" on the last day sorts below next's day text, while any
    // value on next itself does not.
    return u'(' + column + QStringLiteral(" >= ") + quotedLiteral(dayText(period.first)) + QStringLiteral(" AND ") +
           column + QStringLiteral(" < ") + quotedLiteral(dayText(period.next)) + u')';
}

} // namespace DateTimes
