// The rental rules on a real encrypted database: due dates, fees by calendar days begun, late fees, the fee row
// written with the return, the overdue view, and the defaults that leave everything as it was.

#include "rental/RentalRules.h"
#include "RentalTestSupport.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "rental/RentalStore.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Parses in the C locale, so the amounts in the tables below are written with a decimal point
// whatever the default locale is.
Money money(const char* text) {
    return Money::parseOrThrow(QString::fromLatin1(text), QLocale::c());
}

// Fees default to "0", so rules(7) gives a loan period and charges nothing. A loanDays of 0 means
// there is no due date at all, as the "no period" rows below show. blockOverdue keeps RentalRules'
// own default.
RentalRules rules(int loanDays, const char* perLoan = "0", const char* perDay = "0", const char* late = "0") {
    RentalRules r;
    r.loanDays = loanDays;
    r.feePerLoan = money(perLoan);
    r.feePerDay = money(perDay);
    r.lateFeePerDay = money(late);
    return r;
}

// Return moments go through the same parser as the stored lend texts, so both ends of a fee are
// read alike.
QDateTime at(const char* text) {
    return DateTimes::parseStored(QString::fromLatin1(text));
}

} // namespace

// QTest needs the metatype before RentalRules can be a data column that QFETCH reads back.
Q_DECLARE_METATYPE(RentalRules)

class RentalRulesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }
    // Rows come in insertion order (by 序号). The tests use them both to count fee rows and to check
    // what a return wrote.
    QList<QVariantList> feeRows() {
        return rowsOf(db(), "SELECT 租借单序号,人员编码,内部编码,租金,逾期费,收取时间 FROM 租金收入 ORDER BY 序号");
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanupTestCase() { m_fx.reset(); }
    // This runs before every test function and every data row. Each row therefore starts with no
    // loans and an empty fee table, and a count of 1 below refers to that row alone.
    void init() {
        clearShop(db());
        db().exec(QStringLiteral("DELETE FROM 租金收入"));
    }

    // due = lend date + LoanDays × (1 + renewals), from every stored form of the lend time.
    void dueDateByRenewals_data() {
        QTest::addColumn<QString>("lent");
        QTest::addColumn<int>("loanDays");
        QTest::addColumn<int>("renewals");
        QTest::addColumn<QDate>("due");
        // With loanDays 0 the due date is invalid however many renewals there are.
        QTest::newRow("no period") << "2016-02-20 10:00:00" << 0 << 2 << QDate();
        QTest::newRow("0 renewals") << "2016-02-20 10:00:00" << 7 << 0 << QDate(2016, 2, 27);
        // 2016-02-20 + 7 × (1 + 1) = 14 days. February 2016 has 29 days, so that lands on 03-05.
        QTest::newRow("1 renewal, over the leap day") << "2016-02-20" << 7 << 1 << QDate(2016, 3, 5);
        // The time of day never moves the date: 23:59:59.999 still counts from 02-20, giving 02-20
        // + 21 = 03-12.
        QTest::newRow("2 renewals") << "2016-02-20 23:59:59.999" << 7 << 2 << QDate(2016, 3, 12);
        // 2016-12-01 + 10 × 4 = 40 days, which is 2017-01-10.
        QTest::newRow("3 renewals, over the year end") << "2016-12-01 00:00:01" << 10 << 3 << QDate(2017, 1, 10);
    }
    void dueDateByRenewals() {
        QFETCH(QString, lent);
        QFETCH(int, loanDays);
        QFETCH(int, renewals);
        QFETCH(QDate, due);
        // dueDate works from the parsed lend time. The SQL view below must reach the same date
        // from the raw stored text.
        QCOMPARE(dueDate(DateTimes::parseStored(lent), renewals, rules(loanDays)), due);
        // The overdue view works the same date out in SQL.
        if (due.isValid()) {
            addLoan(db(), "P1", "B1", lent, {}, renewals);
            QueryModel model(db());
            // 2030-01-01 lies past every due date in the table, so the loan is always listed.
            openOverdueLoans(model, rules(loanDays), QDate(2030, 1, 1));
            QCOMPARE(model.totalRows(), 1);
            QCOMPARE(model.rawValue(0, "应还日期").toString(), due.toString(Qt::ISODate));
            // The overdue days are the whole days from the due date to the given day.
            QCOMPARE(model.rawValue(0, "逾期天数").toLongLong(), due.daysTo(QDate(2030, 1, 1)));
        }
    }

    // The fee counts calendar days begun (both ends counted) and days after the due date, and is rounded once.
    void feeByDaysBegun_data() {
        QTest::addColumn<QString>("lent");
        QTest::addColumn<QDateTime>("returned");
        QTest::addColumn<RentalRules>("rules");
        QTest::addColumn<int>("renewals");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("lateDays");
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("late");
        // One calendar day begun: 1 per loan + 0.5 × 1 day = 1.5.
        QTest::newRow("same day") << "2016-02-29 10:00:00" << at("2016-02-29 18:00:00") << rules(0, "1", "0.5") << 0
                                  << qint64(1) << qint64(0) << "1.5"
                                  << "0";
        // Two seconds touch two dates, so 2 days × 0.5 = 1.
        QTest::newRow("across midnight by two seconds") << "2016-02-28 23:59:59" << at("2016-02-29 00:00:01")
                                                        << rules(0, "0", "0.5") << 0 << qint64(2) << qint64(0) << "1"
                                                        << "0";
        QTest::newRow("milliseconds before midnight") << "2016-02-28 23:59:59.999" << at("2016-02-29 00:00:00.000")
                                                      << rules(0, "0", "1") << 0 << qint64(2) << qint64(0) << "2"
                                                      << "0";
        // A date with no time still counts its own day: 27, 28 and 29 make 3.
        QTest::newRow("date alone") << "2016-02-27" << at("2016-02-29 09:00:00") << rules(0, "0", "1") << 0 << qint64(3)
                                    << qint64(0) << "3"
                                    << "0";
        // 01-31 and 02-01 are two days, so 2 × 0.3 = 0.6.
        QTest::newRow("month end") << "2016-01-31 20:00:00" << at("2016-02-01 08:00:00") << rules(0, "0", "0.3") << 0
                                   << qint64(2) << qint64(0) << "0.6"
                                   << "0";
        QTest::newRow("over the leap day") << "2016-02-28 12:00:00" << at("2016-03-01 12:00:00") << rules(0, "0", "1")
                                           << 0 << qint64(3) << qint64(0) << "3"
                                           << "0";
        QTest::newRow("no leap day in 2015") << "2015-02-28 12:00:00" << at("2015-03-01 12:00:00") << rules(0, "0", "1")
                                             << 0 << qint64(2) << qint64(0) << "2"
                                             << "0";
        // The loan fee and the per-day fees are summed first and rounded to the cent only at the
        // end.
        QTest::newRow("rounded once to the cent")
            << "2016-02-27 10:00:00" << at("2016-02-29 10:00:00") << rules(0, "0.0001", "0.0125") << 0 << qint64(3)
            << qint64(0) << "0.04"
            << "0"; // 0.0001 + 0.0375 = 0.0376, not 0.00 + 0.04 + ...
        // Lent 02-22 with 7 days, so due 02-29. A return that same evening is 8 days begun and 0
        // late. With no per-day fee the rent is 0.
        QTest::newRow("returned on the due date") << "2016-02-22 10:00:00" << at("2016-02-29 20:00:00")
                                                  << rules(7, "0", "0", "0.5") << 0 << qint64(8) << qint64(0) << "0"
                                                  << "0";
        // Due 02-28 and returned just after midnight on 02-29: 1 late day. The rent of 1.5 is the
        // 1 per loan plus the 0.5 late fee, so the rent total includes the late fee.
        QTest::newRow("a day late") << "2016-02-21 10:00:00" << at("2016-02-29 00:00:01") << rules(7, "1", "0", "0.5")
                                    << 0 << qint64(9) << qint64(1) << "1.5"
                                    << "0.5";
        // One renewal doubles the period: 02-01 + 14 = 02-15. Days 02-01..02-29 are 29, and 02-15
        // to 02-29 is 14 late days.
        QTest::newRow("late, a renewal counted")
            << "2016-02-01 10:00:00" << at("2016-02-29 10:00:00") << rules(7, "0", "0.1", "0.25") << 1 << qint64(29)
            << qint64(14) << "6.4"
            << "3.5"; // due 2016-02-15; 2.9 + 3.5
        // Without a loan period there are no late days, so the late fee is never charged. 31 + 29
        // = 60 days are still counted.
        QTest::newRow("late fee with no period") << "2016-01-01" << at("2016-02-29 10:00:00") << rules(0, "0", "0", "1")
                                                 << 0 << qint64(60) << qint64(0) << "0"
                                                 << "0";
    }
    void feeByDaysBegun() {
        QFETCH(QString, lent);
        QFETCH(QDateTime, returned);
        QFETCH(RentalRules, rules);
        QFETCH(int, renewals);
        QFETCH(qint64, days);
        QFETCH(qint64, lateDays);
        QFETCH(QString, rent);
        QFETCH(QString, late);
        // loanFee takes the lend time as the stored text, not as a parsed QDateTime.
        const LoanFee fee = loanFee(lent, renewals, returned, rules);
        QCOMPARE(fee.days, days);
        QCOMPARE(fee.lateDays, lateDays);
        QCOMPARE(fee.rent.toString(), rent);
        QCOMPARE(fee.late.toString(), late);

        // The return stores exactly that fee, with the return, or no row when it is 0.
        const qint64 serial = addLoan(db(), "P1", "B1", lent, {}, renewals);
        LoanFee charged;
        // The fee charged on return is passed back through the pointer. It must equal the one
        // computed alone.
        QVERIFY(returnLoan(db(), serial, returned, rules, &charged));
        QCOMPARE(charged.rent, fee.rent);
        const auto rows = feeRows();
        // A zero fee writes no row, and then feeOfLoan finds nothing for the loan.
        if (fee.isZero()) {
            QCOMPARE(rows.size(), 0);
            QVERIFY(!feeOfLoan(db(), serial));
        } else {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0],
                     (QVariantList{serial, "P1", "B1", rows[0][3], rows[0][4], DateTimes::secondsText(returned)}));
            QCOMPARE(Money::fromSql(rows[0][3]).toString(), rent);
            QCOMPARE(Money::fromSql(rows[0][4]).toString(), late);
            const std::optional<LoanFee> stored = feeOfLoan(db(), serial);
            QVERIFY(stored);
            QCOMPARE(stored->rent, fee.rent);
            QCOMPARE(stored->late, fee.late);
        }
        // The loan row gets the same seconds text as its return time, so the fee row and the loan
        // agree.
        QCOMPARE(rowsOf(db(), "SELECT 归还时间 FROM 租借单 WHERE 序号=?", {serial}).value(0).value(0).toString(),
                 DateTimes::secondsText(returned));
    }

    void feeLineShowsTheLateFeeWhenThereIsOne() {
        LoanFee fee;
        fee.rent = money("6.4");
        fee.late = money("3.5");
        // Amounts show two decimals. The late part is added only when there is a late fee.
        QCOMPARE(feeLine(fee), QStringLiteral("应收租金：6.40 元（其中逾期费 3.50 元）"));
        // A default Money counts as no late fee, so the bracket is dropped.
        fee.late = Money();
        QCOMPARE(feeLine(fee), QStringLiteral("应收租金：6.40 元"));
    }

    // A second return of the same loan writes nothing, fee included.
    void returnedLoanIsNotChargedTwice() {
        const qint64 serial = addLoan(db(), "P1", "B1", "2016-02-20 10:00:00");
        // rules(0, "2") charges 2 per loan, so the first return writes one row.
        QVERIFY(returnLoan(db(), serial, at("2016-02-29 10:00:00"), rules(0, "2")));
        // The loan is already returned, so this call reports false and leaves the fee table alone.
        QVERIFY(!returnLoan(db(), serial, at("2016-02-29 11:00:00"), rules(0, "2")));
        QCOMPARE(feeRows().size(), 1);
    }

    // The day report's total: every fee whose time falls in the period, exactly.
    void feesTakenInAPeriod() {
        // The four moments straddle both ends of 2016-02-29: the last second before it, its first
        // and last seconds, and the first second after it.
        for (const char* moment :
             {"2016-02-28 23:59:59", "2016-02-29 00:00:00", "2016-02-29 23:59:59", "2016-03-01 00:00:00"}) {
            const qint64 serial = addLoan(db(), "P1", "B1", "2016-02-20 10:00:00");
            QVERIFY(returnLoan(db(), serial, at(moment), rules(0, "0.1", "0.01")));
        }
        // Each loan: 0.1 + 0.01 × days (9, 10, 10, 11).
        QCOMPARE(feesTaken(db(), DateTimes::dayPeriod(QDate(2016, 2, 29))).toString(), QStringLiteral("0.4"));
        // The February sum is 0.19 + 0.2 + 0.2 = 0.59. The 03-01 return (0.21) falls outside.
        QCOMPARE(feesTaken(db(), DateTimes::monthPeriod(QDate(2016, 2, 1))).toString(), QStringLiteral("0.59"));
        // A period with no fees sums to "0", not to an error.
        QCOMPARE(feesTaken(db(), DateTimes::dayPeriod(QDate(2016, 3, 2))).toString(), QStringLiteral("0"));
    }

    // The overdue view: due yesterday is overdue, due today is not; most overdue first; only open loans.
    void overdueViewAtTheEdge() {
        const QDate today(2016, 2, 29);
        // Due 02-29, which is today, is not yet overdue.
        addLoan(db(), "P1", "B1", "2016-02-22 08:00:00");                          // due today
        const qint64 yesterday = addLoan(db(), "P1", "B2", "2016-02-21 23:59:59"); // due yesterday
        const qint64 renewed = addLoan(db(), "P2", "B3", "2016-02-03", {}, 2);     // due 02-24
        const qint64 older = addLoan(db(), "P3", "B4", "2016-02-10 09:00:00.000"); // due 02-17
        addLoan(db(), "P3", "B5", "2016-01-01 09:00:00", "2016-02-01 09:00:00");   // returned
        // This loan has the same due date as the one before it. It was lent earlier in the day,
        // yet it is listed after it, because ties follow the loan serial, not the lend time.
        const qint64 sameDay = addLoan(db(), "P4", "B6", "2016-02-10");            // due 02-17, lent earlier
        QueryModel model(db());
        openOverdueLoans(model, rules(7), today);
        QCOMPARE(model.columnNames(), QString("序号 人员编码 姓名 电话号码 证件号码 内部编码 书籍名称 借出时间 续借 "
                                              "应还日期 逾期天数 押金")
                                          .split(u' '));
        // Four loans are listed. The one due today and the returned one are left out.
        QCOMPARE(model.totalRows(), 4);
        QCOMPARE(model.rawValue(0, "序号").toLongLong(), older); // the same due day: in the order of the loans
        QCOMPARE(model.rawValue(0, "逾期天数").toLongLong(), 12);
        QCOMPARE(model.rawValue(0, "人员编码").toString(), QStringLiteral("P3"));
        QCOMPARE(model.rawValue(0, "内部编码").toString(), QStringLiteral("B4"));
        QCOMPARE(model.rawValue(1, "序号").toLongLong(), sameDay);
        QCOMPARE(model.rawValue(1, "逾期天数").toLongLong(), 12);
        QCOMPARE(model.rawValue(2, "序号").toLongLong(), renewed);
        // Lent 02-03 with two renewals gives 02-03 + 21 = 02-24, which is 5 days before 02-29.
        QCOMPARE(model.rawValue(2, "逾期天数").toLongLong(), 5);
        QCOMPARE(model.rawValue(3, "序号").toLongLong(), yesterday);
        QCOMPARE(model.rawValue(3, "逾期天数").toLongLong(), 1);
        QCOMPARE(model.rawValue(3, "应还日期").toString(), QStringLiteral("2016-02-28"));

        // The extra "B3" argument narrows the list to the renewed loan of book B3.
        openOverdueLoans(model, rules(7), today, "B3");
        QCOMPARE(model.totalRows(), 1);
        QCOMPARE(model.rawValue(0, "序号").toLongLong(), renewed);
        // With no loan period nothing is ever overdue.
        openOverdueLoans(model, rules(0), today);
        QCOMPARE(model.totalRows(), 0);

        QVERIFY(hasOverdueLoan(db(), "P1", rules(7), today));
        // On 02-28 the B2 loan is due that very day, so P1 has nothing overdue yet.
        QVERIFY(!hasOverdueLoan(db(), "P1", rules(7), QDate(2016, 2, 28))); // B2 due that day
        QVERIFY(!hasOverdueLoan(db(), "P1", rules(0), today));
        // A person with no loans is never reported overdue.
        QVERIFY(!hasOverdueLoan(db(), "P9", rules(7), today));
    }

    // A long overdue list stays in order over every read of it: lend times in every stored form, renewals 0-3,
    // many loans due the same day; each row matches the desk's own due date.
    void overdueViewInOrderOverManyReads() {
        const QDate today(2016, 6, 30);
        // The lend times are written in each of the three stored forms in turn. The view must read
        // them all.
        const QStringList forms{QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
                                QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")};
        struct Expected {
            QDate due;
            qint64 serial;
            QString book;
        };
        std::vector<Expected> expected;
        {
            // One transaction around the many inserts keeps the setup fast. The loans are visible
            // only after commit.
            Transaction transaction(db());
            for (int i = 0; i < 3 * QueryModel::ChunkRows; ++i) {
                // Lend dates spread over 150 days from 2016-01-01, and times spread over the day.
                // The date-only form drops the time, which does not move the due date. The latest
                // possible due date is 2016-01-01 + 149 + 5 × 4 days = 2016-06-18, so every loan
                // is overdue by 06-30.
                const QDateTime lent(QDate(2016, 1, 1).addDays((i * 37) % 150),
                                     QTime(0, 0).addSecs((i * 7919) % 86400));
                const int renewals = i % 4;
                const QString book = QStringLiteral("B%1").arg(i);
                const qint64 serial =
                    addLoan(db(), QStringLiteral("P%1").arg(i % 9), book, lent.toString(forms.at(i % 3)), {}, renewals);
                // The expected due date comes from the C++ dueDate. The SQL view must agree with
                // it row by row.
                const QDate due = dueDate(lent, renewals, rules(5));
                if (due < today)
                    expected.push_back({due, serial, book});
            }
            transaction.commit();
        }
        // This sorts the way the view lists: earliest due date first, and by serial on equal
        // dates.
        std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
            return a.due != b.due ? a.due < b.due : a.serial < b.serial;
        });
        // More than two chunks of rows, so the reads below cross chunk boundaries.
        QVERIFY(expected.size() > 2 * std::size_t(QueryModel::ChunkRows));
        QueryModel model(db());
        openOverdueLoans(model, rules(5), today);
        QCOMPARE(model.totalRows(), qint64(expected.size()));
        for (std::size_t r = expected.size(); r-- > 0;) { // from the end, so that every read starts far down
            QCOMPARE(model.rawValue(int(r), "序号").toLongLong(), expected[r].serial);
            QCOMPARE(model.rawValue(int(r), "应还日期").toString(), expected[r].due.toString(Qt::ISODate));
            QCOMPARE(model.rawValue(int(r), "逾期天数").toLongLong(), expected[r].due.daysTo(today));
            QCOMPARE(model.rawValue(int(r), "内部编码").toString(), expected[r].book); // the loan's own row
        }
    }

    // The desk's grid gains 应还日期 and 逾期天数, for open loans only, with a loan period.
    void personLoansWithDueDates() {
        addLoan(db(), "P1", "B1", "2016-02-21 10:00:00");                        // overdue 1 day
        addLoan(db(), "P1", "B2", "2016-02-25 10:00:00");                        // not yet due
        addLoan(db(), "P1", "B3", "2016-01-01 10:00:00", "2016-02-01 10:00:00"); // returned
        QueryModel model(db());
        // rules(7) on 02-29: B1 is due 02-28 (1 day over), B2 is due 03-03, and B3 is returned.
        openPersonLoans(model, "P1", rules(7), QDate(2016, 2, 29));
        // The three new columns follow the first ten existing ones.
        QCOMPARE(model.columnNames().mid(10), QStringList({"续借", "应还日期", "逾期天数"}));
        // These are in the grid's own row order. The returned loan shows neither date nor days.
        QCOMPARE(shownColumn(&model, "应还日期"), QStringList({"", "2016-03-03", "2016-02-28"}));
        // A loan not yet due shows its date but no overdue days.
        QCOMPARE(shownColumn(&model, "逾期天数"), QStringList({"", "", "1"}));
    }

    // With every setting at its default the store does exactly what it did: the same grid, no fee rows.
    void defaultsChangeNothing() {
        Settings empty;
        // Empty settings yield the defaults: no period, no fees and no blocking.
        const RentalRules defaults = RentalRules::from(empty);
        QCOMPARE(defaults.loanDays, 0);
        QVERIFY(!defaults.chargesFees());
        QVERIFY(!defaults.blockOverdue);

        // A loan over a year old that would be long overdue under any period.
        const qint64 serial = addLoan(db(), "P1", "B1", "2015-01-01 10:00:00");
        QueryModel before(db());
        QueryModel after(db());
        openPersonLoans(before, "P1");
        openPersonLoans(after, "P1", defaults, QDate(2016, 2, 29));
        // With the defaults the grid gets no extra columns: the same SQL and the same cells as the
        // call without rules.
        QCOMPARE(after.sql(), before.sql());
        QCOMPARE(after.values(), before.values());
        QVERIFY(!hasOverdueLoan(db(), "P1", defaults, QDate(2016, 2, 29)));
        LoanFee charged;
        // The return still succeeds; only the fee is zero, so no row is written.
        QVERIFY(returnLoan(db(), serial, at("2016-02-29 10:00:00"), defaults, &charged));
        QVERIFY(charged.isZero());
        QCOMPARE(feeRows().size(), 0);
    }

    // Values that do not convert never reach a fee: the file's are read as defaults.
    void settingsThatDoNotConvert_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("amount");
        QTest::addColumn<bool>("days");
        QTest::newRow("zero") << "0" << true << true;
        QTest::newRow("whole") << "7" << true << true;
        // Four decimals are a valid amount, but days must be whole.
        QTest::newRow("four decimals") << "0.1234" << true << false;
        QTest::newRow("five decimals") << "0.12345" << false << false;
        // The fifth decimal is 0, so the amount still fits in four decimals.
        QTest::newRow("five decimals, last zero") << "0.12340" << true << false;
        QTest::newRow("negative") << "-1" << false << false;
        QTest::newRow("text") << "abc" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("number then text") << "3元" << false << false;
        QTest::newRow("comma") << "1,5" << false << false;
        // 3651 is accepted as an amount but rejected as a number of days.
        QTest::newRow("too many days") << "3651" << true << false;
    }
    void settingsThatDoNotConvert() {
        QFETCH(QString, text);
        QFETCH(bool, amount);
        QFETCH(bool, days);
        QCOMPARE(RentalRules::parseAmount(text).has_value(), amount);
        QCOMPARE(RentalRules::parseLoanDays(text).has_value(), days);
        Settings settings;
        // The same text goes into every key, BlockOverdue included, so the check covers a file
        // whose every value is bad.
        for (const char* key : {"LoanDays", "FeePerLoan", "FeePerDay", "LateFeePerDay", "BlockOverdue"})
            settings.setValue("Rental", key, text);
        const RentalRules read = RentalRules::from(settings);
        // Text that does not convert falls back to a zero Money and to 0 days, never to part of
        // the number.
        QCOMPARE(read.feePerLoan, amount ? *RentalRules::parseAmount(text) : Money());
        QCOMPARE(read.loanDays, days ? *RentalRules::parseLoanDays(text) : 0);
    }

    // Written and read back, the rules are the same; the defaults add nothing to a file without them, but
    // overwrite a value that is there.
    void rulesRoundTrip() {
        Settings untouched;
        // Default rules add no keys to a file that has none.
        RentalRules().to(untouched);
        QCOMPARE(untouched.value("Rental", "LoanDays", "missing"), QStringLiteral("missing"));
        QCOMPARE(untouched.value("Rental", "BlockOverdue", "missing"), QStringLiteral("missing"));
        untouched.setValue("Rental", "LoanDays", "7");
        // Once the key exists, the default 0 is written over the stored 7.
        RentalRules().to(untouched);
        QCOMPARE(untouched.value("Rental", "LoanDays"), QStringLiteral("0"));

        RentalRules r = rules(14, "1.5", "0.0125", "2");
        r.blockOverdue = true;
        Settings settings;
        r.to(settings);
        // The amount is written with its four decimals, not rounded to the cent.
        QCOMPARE(settings.value("Rental", "FeePerDay"), QStringLiteral("0.0125"));
        const RentalRules back = RentalRules::from(settings);
        QCOMPARE(back.loanDays, 14);
        QCOMPARE(back.feePerLoan, r.feePerLoan);
        QCOMPARE(back.feePerDay, r.feePerDay);
        QCOMPARE(back.lateFeePerDay, r.lateFeePerDay);
        QVERIFY(back.blockOverdue);
    }

    // A file from before the fees gains the table (and its indexes) at start-up; its loans stay.
    void oldFileGainsTheFeeTable() {
        // The check reads sqlite_master, so it runs only on the database file.
        if (TestFixture::onServer())
            QSKIP("a database file of an earlier version");
        const qint64 serial = addLoan(db(), "P1", "B1", "2016-02-20 10:00:00");
        // Dropping the table takes its indexes with it, so the count below finds no name
        // containing 租金收入.
        db().execBatch(QStringLiteral("DROP TABLE 租金收入;"));
        QCOMPARE(db().scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE '%租金收入%'").toInt(), 0);
        ensureSchema(db());
        // The table and its indexes come back: three sqlite_master entries give 租金收入 as their
        // table.
        QCOMPARE(rowsOf(db(), "SELECT name FROM sqlite_master WHERE tbl_name='租金收入' ORDER BY name").size(), 3);
        QueryModel table(db());
        table.open(QStringLiteral("SELECT * FROM 租金收入"));
        // The table also has 收银台, which feeRows does not read.
        QCOMPARE(table.columnNames(), QString("序号 租借单序号 人员编码 内部编码 租金 逾期费 收取时间 收银台").split(u' '));
        // The loan added before the drop is still there, and its return now writes a fee row.
        QVERIFY(returnLoan(db(), serial, at("2016-02-29 10:00:00"), rules(0, "1")));
        QCOMPARE(feeRows().size(), 1);
    }
};

QTEST_MAIN(RentalRulesTest)
#include "RentalRulesTest.moc"
