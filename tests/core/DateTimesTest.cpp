// Stored date-time forms, the period condition over real rows, regional texts and the shared time texts.
#include "core/DateTimes.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "core/TimeTexts.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace DateTimes;

namespace {
// Builds a local-time moment from its parts. The defaults give midnight, so at(2016, 2, 29) is the
// moment that the stored forms write as the date alone.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}
} // namespace

// The whole run shares one database file in a temporary directory. Each test that writes rows does
// so inside a Transaction it never commits. When that scope ends, the rows are gone, as
// EnginesTest's failedStatementInTransaction checks for the file engine. This is what lets an
// unfiltered scalar query see only the row the current data row just wrote.
class DateTimesTest : public QObject {
    Q_OBJECT

private:
    // Declared before m_db, so it is destroyed after it: the database closes before the directory
    // and its file are removed.
    QTemporaryDir m_dir;
    Database m_db;

private slots:
    // The schema must exist before any test writes to 图书资料 or 零售单. It is created once here, not
    // per test.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("Main")), QStringLiteral("RAZUP"));
        ensureSchema(m_db);
    }

    // Runs after every test function and every data row. It undoes a pinned clock or a default
    // locale set by one row, so the next row starts from the real time and the C locale.
    void cleanup() {
        Clock::unpin();
        QLocale::setDefault(QLocale::c());
    }

    // Midnight is stored as the ten-character date alone. Every other moment is stored with three
    // millisecond digits, 23 characters in all. An invalid moment is stored as empty text.
    void storedForms_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("afternoon") << at(2016, 2, 29, 14, 5, 9) << "2016-02-29 14:05:09.000";
        QTest::newRow("midnight is the date alone") << at(2016, 2, 29) << "2016-02-29";
        QTest::newRow("one second after midnight") << at(2016, 2, 29, 0, 0, 1) << "2016-02-29 00:00:01.000";
        QTest::newRow("last second of the day") << at(2016, 12, 31, 23, 59, 59) << "2016-12-31 23:59:59.000";
        QTest::newRow("milliseconds") << at(2016, 1, 2, 3, 4, 5, 67) << "2016-01-02 03:04:05.067";
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void storedForms() {
        QFETCH(QDateTime, value);
        QFETCH(QString, stored);
        // Checks both directions, so storedText and parseStored are inverses on every row,
        // including invalid ↔ empty.
        QCOMPARE(storedText(value), stored);
        QCOMPARE(DateTimes::parseStored(stored), value);

        // The same text reaches the database through a bound parameter.
        Transaction tx(m_db);
        // The QDateTime is bound as it is, not as text, so the database layer must write the same
        // form storedText gives.
        m_db.exec(QStringLiteral("INSERT INTO 图书资料(添加时间) VALUES(?)"), {value});
        // No WHERE is needed, because the uncommitted rows of earlier data rows are already gone.
        const QVariant back = m_db.scalar(QStringLiteral("SELECT 添加时间 FROM 图书资料"));
        // A NULL read back becomes a null QString. That compares equal to the empty stored text,
        // so the invalid row passes only if the bound invalid moment reads back as NULL or empty.
        QCOMPARE(back.isNull() ? QString() : back.toString(), stored);
    }

    void secondsFormReadsBackInEveryLocale() {
        // A locale whose time separator is "." must not leak into the stored 19-character form.
        QLocale::setDefault(QLocale(QStringLiteral("fi_FI")));
        // The 999 milliseconds are dropped, not rounded. Rounding would turn 23:59:59.999 into the
        // next day, 2016-03-01 00:00:00.
        const QDateTime moment = at(2016, 2, 29, 23, 59, 59, 999);
        QCOMPARE(DateTimes::secondsText(moment), QStringLiteral("2016-02-29 23:59:59"));
        QCOMPARE(DateTimes::parseStored(DateTimes::secondsText(moment)), at(2016, 2, 29, 23, 59, 59));
    }

    // Only three shapes parse: yyyy-MM-dd (10 characters), with " HH:mm:ss" (19), and with ".zzz"
    // (23). Anything else, including a real date in another layout, gives an invalid QDateTime.
    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("date alone") << "2016-02-29" << at(2016, 2, 29);
        QTest::newRow("19 characters") << "2016-02-29 23:59:59" << at(2016, 2, 29, 23, 59, 59);
        QTest::newRow("23 characters") << "2016-02-29 23:59:59.000" << at(2016, 2, 29, 23, 59, 59);
        QTest::newRow("not a leap year") << "2015-02-29" << QDateTime();
        QTest::newRow("short month") << "2016-2-29" << QDateTime();
        QTest::newRow("ISO T") << "2016-02-29T10:11:12" << QDateTime();
        // Hour 24 is out of range, even though "24:00:00" could be read as the next midnight.
        QTest::newRow("hour 24") << "2016-02-29 24:00:00" << QDateTime();
        QTest::newRow("minutes only") << "2016-02-29 10:11" << QDateTime();
        // 21 characters: a millisecond part must have exactly three digits.
        QTest::newRow("one millisecond digit") << "2016-02-29 10:11:12.5" << QDateTime();
        QTest::newRow("regional form") << "29.02.2016" << QDateTime();
        QTest::newRow("letter in the year") << "x016-02-29 10:11:12" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void parsing() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(DateTimes::parseStored(text), expected);
    }

    // The day at the start of a stored text, whatever follows it; and the day's own text.
    void leadingDays_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        // leadingDay looks only at the first ten characters. Whatever follows them is ignored,
        // whether an hour, a "T" or a full time.
        QTest::newRow("date alone") << "2016-02-29" << QDate(2016, 2, 29);
        QTest::newRow("23 characters") << "2016-02-29 23:59:59.000" << QDate(2016, 2, 29);
        QTest::newRow("an hour of the summaries") << "2016-02-29 09" << QDate(2016, 2, 29);
        QTest::newRow("ISO T") << "2016-02-29T10:11:12" << QDate(2016, 2, 29);
        QTest::newRow("not a leap year") << "2015-02-29" << QDate();
        // The first ten characters here are "2016-2-29 ". The month must have two digits, so a
        // trailing time does not rescue the text.
        QTest::newRow("short month") << "2016-2-29 10:00" << QDate();
        // A sign is rejected, even though "+9" would read as a number.
        QTest::newRow("sign in the day") << "2016-02-+9" << QDate();
        QTest::newRow("letter in the year") << "x016-02-28" << QDate();
        QTest::newRow("too short") << "2016-02-2" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void leadingDays() {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        QCOMPARE(DateTimes::leadingDay(text), expected);
        // For every valid row, dayText gives back exactly those ten characters, e.g. QDate(2016,
        // 2, 29) → "2016-02-29".
        if (expected.isValid())
            QCOMPARE(DateTimes::dayText(expected), text.left(10));
    }

    // Each period is half-open, from first up to but not including next. Weeks run Monday to
    // Sunday. For example, Friday 2016-01-01 falls in the week starting Monday 2015-12-28, and
    // Sunday 2016-03-06 still belongs to the week starting 2016-02-29.
    void periods_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("next");
        QTest::newRow("day") << "day" << QDate(2016, 2, 29) << QDate(2016, 2, 29) << QDate(2016, 3, 1);
        QTest::newRow("week from its Monday")
            << "week" << QDate(2016, 2, 29) << QDate(2016, 2, 29) << QDate(2016, 3, 7);
        QTest::newRow("week from its Sunday") << "week" << QDate(2016, 3, 6) << QDate(2016, 2, 29) << QDate(2016, 3, 7);
        QTest::newRow("week across the year")
            << "week" << QDate(2016, 1, 1) << QDate(2015, 12, 28) << QDate(2016, 1, 4);
        QTest::newRow("leap February") << "month" << QDate(2016, 2, 29) << QDate(2016, 2, 1) << QDate(2016, 3, 1);
        QTest::newRow("December") << "month" << QDate(2016, 12, 31) << QDate(2016, 12, 1) << QDate(2017, 1, 1);
        QTest::newRow("year") << "year" << QDate(2016, 2, 29) << QDate(2016, 1, 1) << QDate(2017, 1, 1);
    }
    void periods() {
        QFETCH(QString, kind);
        QFETCH(QDate, day);
        QFETCH(QDate, first);
        QFETCH(QDate, next);
        // Any kind other than day, week or month falls through to yearPeriod.
        const std::function<Period(const QDate&)> periodOf = kind == "day"     ? dayPeriod
                                                             : kind == "week"  ? weekPeriod
                                                             : kind == "month" ? monthPeriod
                                                                               : yearPeriod;
        const Period period = periodOf(day);
        QCOMPARE(period.first, first);
        QCOMPARE(period.next, next);

        // Rows at the edges of the period, written in every stored form: through a bound date-time (date alone
        // at midnight, 23 characters otherwise) and as the 19-character text.
        Transaction tx(m_db);
        const QDateTime start(first, QTime(0, 0));
        const QDateTime end(next, QTime(0, 0));
        // Three moments lie inside the period: its first second, the one after it, and the last
        // second before next. Three lie outside: next's midnight itself, the second before first,
        // and the second after next. Together they test both edges of the half-open range.
        const QList<QPair<QDateTime, bool>> moments = {
            {start, true}, {start.addSecs(1), true},   {end.addSecs(-1), true},
            {end, false},  {start.addSecs(-1), false}, {end.addSecs(1), false}};
        for (const auto& [moment, inside] : moments) {
            const QString expectedMark = inside ? QStringLiteral("in") : QStringLiteral("out");
            // Each moment is written twice. The bound QDateTime is stored as the date alone at
            // midnight and as 23 characters otherwise. The second copy is the 19-character text.
            // That makes 12 rows, 6 of them marked "in".
            m_db.exec(QStringLiteral("INSERT INTO 零售单(单据号, 添加时间) VALUES(?, ?)"), {expectedMark, moment});
            m_db.exec(QStringLiteral("INSERT INTO 零售单(单据号, 添加时间) VALUES(?, ?)"),
                      {expectedMark, moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        }
        // The condition must order all three forms correctly against each other. For example,
        // "2016-03-01" must be excluded while "2016-02-29 23:59:59.000" is included.
        const QString condition = periodCondition(QStringLiteral("添加时间"), period);
        // 6 = three inside moments × two stored forms.
        QCOMPARE(m_db.scalar(QStringLiteral("SELECT count(*) FROM 零售单 WHERE ") + condition).toInt(), 6);
        // No row marked "out" may satisfy the condition, in either form.
        QCOMPARE(
            m_db.scalar(QStringLiteral("SELECT count(*) FROM 零售单 WHERE 单据号 = 'out' AND ") + condition).toInt(),
            0);
    }

    // Both separators are taken from the given locale. fi_FI uses "." for both date and time,
    // while nl_NL uses "-" for the date.
    void separators_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QChar>("date");
        QTest::addColumn<QChar>("time");
        QTest::addColumn<QString>("regional"); // 2016-02-29 14:05:09
        QTest::newRow("en_US") << "en_US" << QChar(u'/') << QChar(u':') << "2/29/16 14:05:09";
        QTest::newRow("zh_CN") << "zh_CN" << QChar(u'/') << QChar(u':') << "2016/2/29 14:05:09";
        QTest::newRow("de_DE") << "de_DE" << QChar(u'.') << QChar(u':') << "29.02.16 14:05:09";
        QTest::newRow("nl_NL") << "nl_NL" << QChar(u'-') << QChar(u':') << "29-02-2016 14:05:09";
        QTest::newRow("fi_FI") << "fi_FI" << QChar(u'.') << QChar(u'.') << "29.2.2016 14.05.09";
    }
    void separators() {
        QFETCH(QString, locale);
        QFETCH(QChar, date);
        QFETCH(QChar, time);
        QFETCH(QString, regional);
        const QLocale l(locale);
        QCOMPARE(dateSeparator(l), date);
        QCOMPARE(timeSeparator(l), time);
        QCOMPARE(regionalText(at(2016, 2, 29, 14, 5, 9), l), regional);
        // At midnight the time is left out, so the expected text is the part before the space,
        // e.g. "29.2.2016" for fi_FI.
        QCOMPARE(regionalText(at(2016, 2, 29), l), regional.section(u' ', 0, 0)); // midnight: no time
    }

    // The program shows dates as zh_CN does, whatever the system's locale: a fresh install often has C or English.
    void shownInChineseWhateverTheSystemLocale_data() {
        // "C" and English are included because the default locale must not affect the result.
        QTest::addColumn<QString>("system");
        for (const char* name : {"C", "en_US", "en_GB", "de_DE", "fi_FI", "zh_CN"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void shownInChineseWhateverTheSystemLocale() {
        QFETCH(QString, system);
        QLocale::setDefault(QLocale(system));
        // No locale is passed, and the result is the zh_CN form for every system locale set above.
        QCOMPARE(regionalText(at(2016, 12, 17, 19, 52, 24)), QStringLiteral("2016/12/17 19:52:24"));
        // Midnight gives the date alone, and month and day are not padded: "2/29".
        QCOMPARE(regionalText(at(2016, 2, 29)), QStringLiteral("2016/2/29"));
        Clock::pin(at(2016, 2, 29, 14, 5, 9, 999));
        // NowSlashText differs from regionalText: it pads month and day ("02/29") and drops the
        // pinned 999 milliseconds.
        QCOMPARE(NowSlashText(), QStringLiteral("2016/02/29 14:05:09"));
    }

    void timeTexts_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("expected");
        // 500 milliseconds are added so that every expected text shows them dropped. Start texts
        // end in 00:00:00 and end texts in 23:59:59.
        const QDateTime monday = at(2016, 2, 29, 10, 11, 12, 500); // a leap-year Monday
        QTest::newRow("Monday NowText") << monday << "NowText"
                                        << "2016-02-29 10:11:12";
        QTest::newRow("Monday StartOfDay") << monday << "StartOfDay"
                                           << "2016-02-29 00:00:00";
        QTest::newRow("Monday EndOfDay") << monday << "EndOfDay"
                                         << "2016-02-29 23:59:59";
        QTest::newRow("Monday StartOfWeek") << monday << "StartOfWeek"
                                            << "2016-02-29 00:00:00";
        QTest::newRow("Monday EndOfWeek") << monday << "EndOfWeek"
                                          << "2016-03-06 23:59:59";
        QTest::newRow("Monday StartOfMonth") << monday << "StartOfMonth"
                                             << "2016-02-01 00:00:00";
        QTest::newRow("Monday EndOfMonth") << monday << "EndOfMonth"
                                           << "2016-02-29 23:59:59";
        QTest::newRow("Monday StartOfYear") << monday << "StartOfYear"
                                            << "2016-01-01 00:00:00";
        QTest::newRow("Monday EndOfYear") << monday << "EndOfYear"
                                          << "2016-12-31 23:59:59";

        // The last millisecond of a Sunday. It must not round into Monday, and its week is still
        // the one that began on 2016-02-29.
        const QDateTime sunday = at(2016, 3, 6, 23, 59, 59, 999);
        QTest::newRow("Sunday NowText keeps its second") << sunday << "NowText"
                                                         << "2016-03-06 23:59:59";
        QTest::newRow("Sunday StartOfWeek") << sunday << "StartOfWeek"
                                            << "2016-02-29 00:00:00";
        QTest::newRow("Sunday EndOfWeek") << sunday << "EndOfWeek"
                                          << "2016-03-06 23:59:59";
        QTest::newRow("Sunday EndOfMonth") << sunday << "EndOfMonth"
                                           << "2016-03-31 23:59:59";

        // February of a non-leap year ends on the 28th.
        QTest::newRow("Feb 2015 EndOfMonth") << at(2015, 2, 10, 8) << "EndOfMonth"
                                             << "2015-02-28 23:59:59";
        QTest::newRow("April EndOfMonth") << at(2016, 4, 30, 23, 59, 59) << "EndOfMonth"
                                          << "2016-04-30 23:59:59";
        // 2017-01-01 is a Sunday, so its week started in the year before.
        QTest::newRow("New Year's Day StartOfWeek") << at(2017, 1, 1) << "StartOfWeek"
                                                    << "2016-12-26 00:00:00";
        QTest::newRow("midnight NowText") << at(2016, 2, 29) << "NowText"
                                          << "2016-02-29 00:00:00";
    }
    void timeTexts() {
        QFETCH(QDateTime, now);
        QFETCH(QString, function);
        QFETCH(QString, expected);
        // Maps each row's name to the free function under test. All of them take no argument and
        // read the time from Clock.
        const QHash<QString, std::function<QString()>> functions = {
            {"NowText", NowText},           {"StartOfDay", StartOfDayText},
            {"EndOfDay", EndOfDayText},     {"StartOfWeek", StartOfWeekText},
            {"EndOfWeek", EndOfWeekText},   {"StartOfMonth", StartOfMonthText},
            {"EndOfMonth", EndOfMonthText}, {"StartOfYear", StartOfYearText},
            {"EndOfYear", EndOfYearText}};
        // The locale and the pinned clock must both be set before the call, because the function
        // takes "now" from Clock.
        QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
        Clock::pin(now);
        QCOMPARE(functions.value(function)(), expected);
    }

    void daysSince_data() {
        // Each row's moment is this many seconds before the pinned now.
        QTest::addColumn<qint64>("secondsAgo"); // negative: in the future
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // 36 hours is 1.5 days. The text always has two decimals, in the default locale's number
        // format.
        QTest::newRow("36 hours ago") << qint64(36 * 3600) << "zh_CN"
                                      << "1.50";
        QTest::newRow("1 minute ago") << qint64(60) << "zh_CN"
                                      << "0.00";
        // A moment three days in the future still gives a positive "3.00".
        QTest::newRow("3 days ahead") << qint64(-3 * 86400) << "zh_CN"
                                      << "3.00";
        QTest::newRow("now") << qint64(0) << "zh_CN"
                             << "0.00";
        // 27 hours is 1.125 days, shown as "1.13".
        QTest::newRow("rounds to two decimals") << qint64(86400 + 3 * 3600) << "zh_CN"
                                                << "1.13";
        // 1234 days appears without en_US's grouping comma.
        QTest::newRow("no thousands separator") << qint64(1234LL * 86400) << "en_US"
                                                << "1234.00";
        QTest::newRow("regional decimal comma") << qint64(36 * 3600) << "de_DE"
                                                << "1,50";
    }
    void daysSince() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QLocale::setDefault(QLocale(locale));
        const QDateTime now = at(2016, 2, 29, 10, 11, 12);
        Clock::pin(now);
        // A positive secondsAgo gives a moment in the past, since addSecs receives its negation.
        QCOMPARE(DaysSinceText(now.addSecs(-secondsAgo)), expected);
    }

    // now() keeps the pinned milliseconds, and nowWholeSeconds() drops them. After unpin, now()
    // follows the real clock again, allowing up to five seconds of slack.
    void clockCanBePinned() {
        Clock::pin(at(2016, 2, 29, 10, 11, 12, 345));
        QCOMPARE(Clock::now(), at(2016, 2, 29, 10, 11, 12, 345));
        QCOMPARE(Clock::nowWholeSeconds(), at(2016, 2, 29, 10, 11, 12));
        Clock::unpin();
        QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 5);
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(DateTimesTest)
#include "DateTimesTest.moc"
