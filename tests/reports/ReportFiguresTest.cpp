// The figures of the reports: a day's bills at the edges of the day, discounts and the cash in the drawer, the
// day's loans, the sales of ranges across a month end and a year end, the hour of a bill, the best sellers, the
// export of a table (read back from the CSV and the Excel file written), and sums of many amounts exact to the
// last digit.

#include "ReportFixtures.h"
#include "core/Database.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "reports/ReportExport.h"
#include "reports/ReportStore.h"
#include "retail/BillListStore.h"
#include "support/TestFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

using namespace ReportFixture;

namespace {

// Turns an ASCII literal into Money for the expected figures.
Money money(const char* text) {
    return Money::parseOrThrow(QString::fromLatin1(text));
}

// The pair of a document with that label: its value and whether it is bold; nothing when there is none.
std::optional<std::pair<QString, bool>> pairOf(const PrintDocument& doc, const QString& label) {
    for (const PrintBlock& block : doc.blocks)
        if (block.kind == PrintBlock::Kind::Pair && block.text == label)
            return std::pair{block.value, block.bold};
    return std::nullopt;
}

// Every cell of the first sheet of a workbook as [type, value, number format] (openpyxl of the system's
// Python, from the Debian package python3-openpyxl); null for an empty cell.
QJsonArray workbookCells(const QString& path) {
    // Prefers the system interpreter at its fixed path, otherwise whatever python3 the search path
    // finds.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    // The script prints one JSON array of rows. Each cell is printed as [data_type, str(value),
    // number_format], so numbers are compared as text, e.g. "-3.5".
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[None if c.value is None else [c.data_type, str(c.value), c.number_format] for c in row]
                  for row in sheet.iter_rows()]))
)");
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script, path});
    // Waits at most 60 s. On a timeout or a non-zero exit, the script's stderr is logged and an
    // empty array is returned, so the size checks that follow fail.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

QStringList cellOf(const QJsonArray& cells, int row, int column) {
    // A row or column out of range yields an empty array and three empty strings, so the
    // comparison fails rather than the test crashing.
    const QJsonArray c = cells.at(row).toArray().at(column).toArray();
    return {c.at(0).toString(), c.at(1).toString(), c.at(2).toString()};
}

} // namespace

// Tests that need rows open their own TestFixture database, so each starts empty and no test
// depends on another.
class ReportFiguresTest : public QObject {
    Q_OBJECT

private slots:
    // The same moment is stored as a bare date, with seconds, or with milliseconds. Each row names
    // the one day the bill must count on.
    void billsAtTheEdgesOfADay_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("day");
        QTest::newRow("midnight, stored as the date alone") << "2016-02-29" << QDate(2016, 2, 29);
        QTest::newRow("first second") << "2016-02-29 00:00:01.000" << QDate(2016, 2, 29);
        QTest::newRow("23:59:59 as a return time") << "2016-02-29 23:59:59" << QDate(2016, 2, 29);
        QTest::newRow("23:59:59.999") << "2016-02-29 23:59:59.999" << QDate(2016, 2, 29);
        QTest::newRow("next day's midnight") << "2016-03-01" << QDate(2016, 3, 1);
        QTest::newRow("next day's 00:00:00.000") << "2016-03-01 00:00:00.000" << QDate(2016, 3, 1);
        QTest::newRow("day before, 23:59:59.000") << "2016-02-28 23:59:59.000" << QDate(2016, 2, 28);
    }
    void billsAtTheEdgesOfADay() {
        QFETCH(QString, stored);
        QFETCH(QDate, day);
        TestFixture fx;
        Database& db = fx.openDatabase();
        addBill(db, {QStringLiteral("201602000001"), stored});
        // Checks the day and both neighbours: only the named day counts the bill and its 100
        // received, and the other two see 0 and an empty Money.
        for (const QDate& d : {day.addDays(-1), day, day.addDays(1)}) {
            const DayTakings t = dayTakings(db, d);
            QCOMPARE(t.bills, d == day ? 1 : 0);
            QCOMPARE(t.received, d == day ? money("100") : Money());
        }
    }

    void discountAndCashInTheDrawer() {
        TestFixture fx;
        Database& db = fx.openDatabase();
        addTwoBills(db, QStringLiteral("2016-02-29 10:00:00.000"), QStringLiteral("2016-02-29 11:00:00.000"));
        const DayTakings t = dayTakings(db, QDate(2016, 2, 29));
        QCOMPARE(t.bills, 2);
        QCOMPARE(t.lines, 3);
        QCOMPARE(t.books, 4);
        // The discount is 69.05 − 64 = 5.05, and the cash expected is 70 received − 6 change = 64.
        QCOMPARE(t.orderTotal, money("69.05"));
        QCOMPARE(t.discounted, money("64"));
        QCOMPARE(t.discount(), money("5.05"));
        QCOMPARE(t.received, money("70"));
        QCOMPARE(t.change, money("6"));
        QCOMPARE(t.cashExpected(), money("64"));

        // The document shows every figure as a pair, the counted cash and its difference, set off (bold) only
        // when it is not zero.
        const PrintDocument short1 = dayReportDocument(t, QStringLiteral("书香书店"), money("63.5"));
        QCOMPARE(short1.blocks.constFirst().text, QStringLiteral("书香书店"));
        QCOMPARE(pairOf(short1, QStringLiteral("订单总金额"))->first, QStringLiteral("69.05"));
        QCOMPARE(pairOf(short1, QStringLiteral("应有现金"))->first, QStringLiteral("64.00"));
        QCOMPARE(pairOf(short1, QStringLiteral("实点现金"))->first, QStringLiteral("63.50"));
        // 63.5 counted against 64 expected gives −0.50, shown bold.
        QCOMPARE(*pairOf(short1, QStringLiteral("差额")), std::pair(QStringLiteral("-0.50"), true));
        const PrintDocument even = dayReportDocument(t, QStringLiteral("书香书店"), money("64"));
        QCOMPARE(*pairOf(even, QStringLiteral("差额")), std::pair(QStringLiteral("0.00"), false));
        // With neither shop name nor counted cash, the counted pair is left out and the document
        // opens on a centered block.
        const PrintDocument uncounted = dayReportDocument(t, {}, std::nullopt);
        QVERIFY(!pairOf(uncounted, QStringLiteral("实点现金")));
        QCOMPARE(uncounted.blocks.constFirst().kind, PrintBlock::Kind::Centered); // no shop name

        // The rental fees taken at the desk that day are in the drawer too: the next day's are not.
        for (const char* taken : {"2016-02-29 09:00:00.000", "2016-02-29 17:30:00.000", "2016-03-01"})
            db.exec("INSERT INTO 租金收入(租借单序号,人员编码,内部编码,租金,逾期费,收取时间) VALUES(1,'P1','B1',72.25,0,?)",
                    {QString::fromLatin1(taken)});
        // Three fee rows of 72.25 each: the two on the 29th give 144.5, and the bare next-day date
        // stays out. Cash expected becomes 64 + 144.5 = 208.5.
        const DayTakings withFees = dayTakings(db, QDate(2016, 2, 29));
        QCOMPARE(withFees.fees, money("144.5"));
        QCOMPARE(withFees.cashExpected(), money("208.5"));
        const PrintDocument counted = dayReportDocument(withFees, {}, money("208.5"));
        QCOMPARE(pairOf(counted, QStringLiteral("应有现金"))->first, QStringLiteral("208.50"));
        QCOMPARE(*pairOf(counted, QStringLiteral("差额")), std::pair(QStringLiteral("0.00"), false));
    }

    // 实收 by payment method: the split stored with each bill; a bill stored without one was paid in cash. Only the
    // cash reaches the drawer.
    void takingsByPaymentMethod() {
        // Payment rows go into their own table keyed by bill number, separate from the bill's
        // received amount.
        TestFixture fx;
        Database& db = fx.openDatabase();
        const auto paid = [&db](const char* number, const char* time, const char* method, const char* amount) {
            db.exec("INSERT INTO 付款明细(单据号,付款方式,金额,添加时间) VALUES(?,?,?,?)",
                    {QString::fromLatin1(number), QString::fromUtf8(method), QString::fromLatin1(amount),
                     QString::fromLatin1(time)});
        };
        // 45.0 due, 50 received in cash (stored before the methods were recorded), 5 back.
        addBill(db, discountedBill(QStringLiteral("201602000001"), QStringLiteral("2016-02-29 10:00:00.000")));
        // 19.0 due, 5 in cash and 15 by WeChat, 1 back from the cash.
        addBill(db, fullPriceBill(QStringLiteral("201602000002"), QStringLiteral("2016-02-29 23:59:59.999")));
        // The second bill's 20 received splits 5 in cash and 15 by WeChat, with 1 given back.
        paid("201602000002", "2016-02-29 23:59:59.999", "现金", "5");
        paid("201602000002", "2016-02-29 23:59:59.999", "微信", "15");
        // The next day, Alipay alone.
        addBill(db, {QStringLiteral("201603000001"), QStringLiteral("2016-03-01"), "10", "10.0", "10", "0"});
        // The next day's bill is paid by Alipay alone. Its fields after the number and time are
        // order total, discounted, received and change.
        paid("201603000001", "2016-03-01", "支付宝", "10");

        const DayTakings t = dayTakings(db, QDate(2016, 2, 29));
        QCOMPARE(t.received, money("70"));
        // The first bill has no split, so its 50 counts as cash: 50 + 5 = 55. The next day's
        // Alipay payment is outside this day.
        QCOMPARE(t.paidBy, (QList<MethodTakings>{{"现金", money("55")}, {"微信", money("15")}}));
        QCOMPARE(t.cashReceived(), money("55"));
        QCOMPARE(t.cashExpected(), money("49")); // 55 in cash, 6 given back
        const ReportTable table = dayTakingsTable(t);
        // The received row must exist past the header, and the split rows follow it directly,
        // before the change.
        const qsizetype received = table.indexOf(QStringList{"实收", "70.00"});
        QVERIFY(received > 0);
        QCOMPARE(table.mid(received + 1, 3), (ReportTable{{"实收（现金）", "55.00"}, {"实收（微信）", "15.00"},
                                                            {"找零", "6.00"}}));
        QCOMPARE(pairOf(dayReportDocument(t, {}, std::nullopt), QStringLiteral("实收（微信）"))->first,
                 QStringLiteral("15.00"));

        // A day of cash alone shows its report as ever, without the split.
        const ReportTable cashDay = dayTakingsTable(dayTakings(db, QDate(2016, 2, 28)));
        // The day before has no bills at all, so no split rows appear and the table keeps its
        // usual 26 rows.
        for (const QStringList& row : cashDay)
            QVERIFY2(!row.first().startsWith(QStringLiteral("实收（")), qPrintable(row.join(u' ')));
        QCOMPARE(cashDay.size(), 26);

        // The sales report: the whole of February (its summaries) and a day of March (its lines) alike.
        SalesReport report(salesPeriod(SalesPeriod::Range, {}, QDate(2016, 2, 1), QDate(2016, 3, 1)));
        // February plus 1 March: 55 + 15 + 10 = 80 in all.
        report.runAll(db);
        QCOMPARE(paymentMethodsTable(report),
                 (ReportTable{{"付款方式", "实收金额"}, {"现金", "55.00"}, {"微信", "15.00"}, {"支付宝", "10.00"},
                              {"合计", "80.00"}}));
    }

    // A bill the day before and a loan two days before that was never returned: no sales that day,
    // yet one loan is still out at its end.
    void dayWithoutSales() {
        TestFixture fx;
        Database& db = fx.openDatabase();
        addBill(db, {QStringLiteral("201602000001"), QStringLiteral("2016-02-28 12:00:00.000")});
        addLoan(db, "2016-02-27 09:00:00.000", {});
        const DayTakings t = dayTakings(db, QDate(2016, 2, 29));
        QCOMPARE(t.bills, 0);
        QCOMPARE(t.lines, 0);
        QCOMPARE(t.orderTotal, Money());
        QCOMPARE(t.cashExpected(), Money());
        QCOMPARE(t.loansLent, 0);
        QCOMPARE(t.loansOutAtEnd, 1);
        QCOMPARE(t.fees, Money());
        const ReportTable table = dayTakingsTable(t);
        QCOMPARE(table.size(), 26);
        // The rows sit at fixed places whether or not there are sales, so rows 10, 17 and 25 are
        // checked by index.
        QCOMPARE(table[10], (QStringList{"应有现金", "0.00"}));
        QCOMPARE(table[17], (QStringList{"租金收入", "0.00"}));
        QCOMPARE(table[25], (QStringList{"退款付现", "0.00"}));

        // The rental fees taken that day, to its last millisecond; the next day's midnight is not in it.
        for (const char* taken : {"2016-02-29", "2016-02-29 23:59:59.999", "2016-03-01"})
            db.exec("INSERT INTO 租金收入(租借单序号,人员编码,内部编码,租金,逾期费,收取时间) VALUES(1,'P1','B1',3.35,1,?)",
                    {QString::fromLatin1(taken)});
        // 6.7 is 2 × 3.35 from the rent column of the two rows on the 29th. The bare next-day date
        // is left out.
        QCOMPARE(dayTakings(db, QDate(2016, 2, 29)).fees, money("6.7"));
    }

    // The day report's bills are the bill list's lines of that day, one by one, and its sums theirs.
    void dayEqualsTheBillList() {
        // Bill n has order total 10n.15, discounted 9n.1, received 10n and change 0.85. Its number
        // is padded to two digits, e.g. n = 3 gives 201602000003.
        TestFixture fx;
        Database& db = fx.openDatabase();
        // Four of the times fall on the 29th. The fifth is the next midnight and the sixth the day
        // before.
        const QStringList times = {
            "2016-02-29", "2016-02-29 09:30:00.000", "2016-02-29 23:59:59.999", "2016-02-29 23:59:59",
            "2016-03-01", "2016-02-28 23:59:59.000"};
        int n = 0;
        for (const QString& time : times)
            addBill(db,
                    {QStringLiteral("2016020000%1").arg(++n, 2, 10, QChar(u'0')), time, QString::number(10 * n) + ".15",
                     QString::number(9 * n) + ".1", QString::number(10 * n), "0.85"});
        const QDate day(2016, 2, 29);
        // The bill list's Today query, with the 29th given as today. The rows it returns are
        // summed here with Money and compared with the day report.
        const BoundQuery list = billListQuery(BillListRequest::forPeriod(BillPeriod::Today), day);
        Statement rows = db.prepare(list.sql);
        rows.bindAll(list.values);
        qint64 bills = 0;
        Money orderTotal, discounted, received, change;
        while (rows.next()) {
            ++bills;
            orderTotal += Money::fromSql(rows.value(QStringLiteral("订单总金额")));
            discounted += Money::fromSql(rows.value(QStringLiteral("折扣总金额")));
            received += Money::fromSql(rows.value(QStringLiteral("实收")));
            change += Money::fromSql(rows.value(QStringLiteral("找零")));
        }
        const DayTakings t = dayTakings(db, day);
        QCOMPARE(bills, 4);
        QCOMPARE(t.bills, bills);
        QCOMPARE(t.orderTotal, orderTotal);
        QCOMPARE(t.discounted, discounted);
        QCOMPARE(t.received, received);
        QCOMPARE(t.change, change);
    }

    // Loans lent, returned and still out at the end of each day, counted the same whether the day is early or
    // late in the shop's loans.
    void loansOfADay_data() {
        // Five loans: two lent on the 1st and returned on the 28th (50.25 + 30.25 = 80.5 in
        // deposits), one lent on the 28th and never returned, one lent and returned on the 29th,
        // and one lent on 5 March at 23:59:59 and never returned.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("lent");
        QTest::addColumn<int>("returned");
        QTest::addColumn<QString>("depositLent");
        QTest::addColumn<QString>("depositReturned");
        QTest::addColumn<int>("outAtEnd");
        QTest::newRow("before any loan") << QDate(2016, 1, 31) << 0 << 0 << "0"
                                         << "0" << 0;
        QTest::newRow("first day") << QDate(2016, 2, 1) << 2 << 0 << "80.5"
                                   << "0" << 2;
        QTest::newRow("a quiet day") << QDate(2016, 2, 10) << 0 << 0 << "0"
                                     << "0" << 2;
        // On the 28th the 20 loan goes out, both early loans come back at midnight and 23:59:59,
        // and only the 20 loan is out at the end.
        QTest::newRow("returns at midnight and 23:59:59") << QDate(2016, 2, 28) << 1 << 2 << "20"
                                                          << "80.5" << 1;
        QTest::newRow("lent and returned the same day") << QDate(2016, 2, 29) << 1 << 1 << "30"
                                                        << "30" << 1;
        // The last loan, lent a second before midnight, still counts on its day, so two loans stay
        // out from then on.
        QTest::newRow("the last day") << QDate(2016, 3, 5) << 1 << 0 << "10"
                                      << "0" << 2;
        QTest::newRow("after every loan") << QDate(2016, 4, 1) << 0 << 0 << "0"
                                          << "0" << 2;
    }
    void loansOfADay() {
        QFETCH(QDate, day);
        QFETCH(int, lent);
        QFETCH(int, returned);
        QFETCH(QString, depositLent);
        QFETCH(QString, depositReturned);
        QFETCH(int, outAtEnd);
        TestFixture fx;
        Database& db = fx.openDatabase();
        // The third argument is the deposit, and an empty QVariant leaves the loan open.
        addLoan(db, "2016-02-01", "2016-02-28 00:00:00", "50.25");
        addLoan(db, "2016-02-01 18:00:00.000", "2016-02-28 23:59:59", "30.25", 1);
        addLoan(db, "2016-02-28 08:00:00.000", {}, "20");
        addLoan(db, "2016-02-29 09:00:00.000", "2016-02-29 17:00:00", "30");
        addLoan(db, "2016-03-05 23:59:59.000", {}, "10");
        const DayTakings t = dayTakings(db, day);
        QCOMPARE(t.loansLent, lent);
        QCOMPARE(t.loansReturned, returned);
        QCOMPARE(t.depositLent, Money::parseOrThrow(depositLent));
        QCOMPARE(t.depositReturned, Money::parseOrThrow(depositReturned));
        QCOMPARE(t.loansOutAtEnd, outAtEnd);
    }

    // Each row gives the expected bucket labels, amounts and loans counted on their lending day.
    // Empty days appear as "0".
    void salesOfARange_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QList<qint64>>("loans");
        // The 31st has two bills of 10.25 (20.5), and the loans of the 31st and the 1st land on
        // their own days.
        QTest::newRow("across a month end")
            << QDate(2016, 1, 30) << QDate(2016, 2, 1) << QStringList{"2016-01-30", "2016-01-31", "2016-02-01"}
            << QStringList{"0", "20.5", "10"} << QList<qint64>{0, 1, 1};
        QTest::newRow("across a year end")
            << QDate(2015, 12, 31) << QDate(2016, 1, 1) << QStringList{"2015-12-31", "2016-01-01"}
            << QStringList{"5", "7"} << QList<qint64>{1, 0};
        QTest::newRow("across the end of February in a common year")
            << QDate(2015, 2, 27) << QDate(2015, 3, 1) << QStringList{"2015-02-27", "2015-02-28", "2015-03-01"}
            << QStringList{"3", "0", "4"} << QList<qint64>{0, 0, 0};
        QTest::newRow("from and to swapped")
            << QDate(2016, 1, 1) << QDate(2015, 12, 31) << QStringList{"2015-12-31", "2016-01-01"}
            << QStringList{"5", "7"} << QList<qint64>{1, 0};
        // Month buckets: January's 27.5 is 7 + 10.25 + 10.25. March 2016 has no bill, and March
        // 2015 lies outside the range.
        QTest::newRow("longer than 92 days: by month")
            << QDate(2015, 12, 1) << QDate(2016, 3, 31) << QStringList{"2015-12", "2016-01", "2016-02", "2016-03"}
            << QStringList{"5", "27.5", "10", "0"} << QList<qint64>{1, 1, 1, 0};
    }
    void salesOfARange() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, amounts);
        QFETCH(QList<qint64>, loans);
        TestFixture fx;
        Database& db = fx.openDatabase();
        const auto bill = [&](const char* number, const char* time, const char* discounted) {
            addBill(db,
                    {QString::fromLatin1(number), QString::fromUtf8(time), discounted, discounted, discounted, "0"});
        };
        bill("201502000001", "2015-02-27 23:59:59.999", "3");
        bill("201503000001", "2015-03-01", "4");
        bill("201512000001", "2015-12-31 23:59:59.999", "5");
        bill("201601000001", "2016-01-01", "7");
        bill("201601000002", "2016-01-31 10:00:00.000", "10.25");
        bill("201601000003", "2016-01-31 23:59:59.000", "10.25");
        bill("201602000001", "2016-02-01", "10");
        addLoan(db, "2015-12-31 23:59:59.000", {});
        addLoan(db, "2016-01-31", {});
        addLoan(db, "2016-02-01 12:00:00.000", {});

        SalesReport report(salesPeriod(SalesPeriod::Range, {}, from, to));
        report.runAll(db);
        QStringList shownLabels, shownAmounts;
        QList<qint64> shownLoans;
        // Labels come from each bucket's start, in month or day form as the report chose, with
        // that bucket's amount and loan count.
        for (const QDate& start : report.bucketStarts()) {
            shownLabels << bucketLabel(start, report.byMonth());
            shownAmounts << report.bucket(start).amount.toString();
            shownLoans << report.loansOn(start);
        }
        QCOMPARE(shownLabels, labels);
        QCOMPARE(shownAmounts, amounts);
        QCOMPARE(shownLoans, loans);
        // The table ends with the total, the running total in the last column.
        const ReportTable table = salesByDayTable(report);
        // The header and total rows come on top of the buckets. The total's fourth cell equals the
        // last bucket's running total.
        QCOMPARE(table.size(), labels.size() + 2);
        QCOMPARE(table.last().at(3), table.at(table.size() - 2).at(4));
    }

    void periodsCountFromToday() {
        const QDate today(2016, 2, 29); // a Monday
        QCOMPARE(salesPeriod(SalesPeriod::Day, today).next, QDate(2016, 3, 1));
        // The test day is a Monday, so the week runs to the next Monday.
        QCOMPARE(salesPeriod(SalesPeriod::Week, today).next, QDate(2016, 3, 7));
        QCOMPARE(salesPeriod(SalesPeriod::Month, today).first, QDate(2016, 2, 1));
        QCOMPARE(salesPeriod(SalesPeriod::Year, today).next, QDate(2017, 1, 1));
        // One more day after this range turns month grouping on.
        QVERIFY(!groupsByMonth({QDate(2016, 1, 1), QDate(2016, 4, 2)})); // 92 days
        QVERIFY(groupsByMonth({QDate(2016, 1, 1), QDate(2016, 4, 3)}));
        // The hours first, then a step for every whole month, the days before and after in steps of about four
        // days, then the titles.
        constexpr int HoursAndTitles = 1 + SalesReport::TitleSteps;
        // A year is 12 whole-month steps. The range from 30 January to 31 March has 2 whole months
        // plus one step for 30–31 January, so 3.
        QCOMPARE(SalesReport(DateTimes::yearPeriod(QDate(2015, 6, 1))).stepCount(), 12 + HoursAndTitles);
        QCOMPARE(SalesReport(salesPeriod(SalesPeriod::Range, {}, QDate(2016, 1, 30), QDate(2016, 3, 31))).stepCount(),
                 3 + HoursAndTitles);
        // No whole month here. 30 days of January in steps of four give 8, and 27 days of February
        // give 7.
        QCOMPARE(SalesReport(salesPeriod(SalesPeriod::Range, {}, QDate(2016, 1, 2), QDate(2016, 2, 27))).stepCount(),
                 8 + 7 + HoursAndTitles);
    }

    // The sales summaries follow every write to the bill lines, made by whatever means: after each change they
    // equal summaries built afresh from the lines, and a month's report from them equals its days' reports from
    // the lines.
    void summariesFollowEveryWrite_data() {
        // Each row's statements run after the three bills are in. They change a title, a time, an
        // amount, delete lines, or add odd lines.
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("new lines only") << QStringList{};
        QTest::newRow("a title changed") << QStringList{"UPDATE 零售单 SET 书籍名称='新名' WHERE 内部编码='A2'"};
        QTest::newRow("one line of a bill moved to another hour")
            << QStringList{"UPDATE 零售单 SET 添加时间='2016-02-10 18:00:00.000' WHERE 序号=(SELECT min(序号) FROM "
                           "零售单 WHERE 单据号='201602000001')"};
        QTest::newRow("a whole bill moved to another month")
            << QStringList{"UPDATE 零售单 SET 添加时间='2016-03-01' WHERE 单据号='201602000002'"};
        QTest::newRow("a bill's discounted amount changed on every line")
            << QStringList{"UPDATE 零售单 SET 折扣总金额='33.3333' WHERE 单据号='201602000001'"};
        QTest::newRow("a line deleted, then the rest of its bill")
            << QStringList{"DELETE FROM 零售单 WHERE 序号=(SELECT min(序号) FROM 零售单 WHERE 单据号='201602000001')",
                           "DELETE FROM 零售单 WHERE 单据号='201602000001'"};
        QTest::newRow("every line deleted") << QStringList{"DELETE FROM 零售单"};
        // X has no time, code or publisher. Y stores its code as a number and Z as text, and Y's
        // code is then set to null.
        QTest::newRow("a line without time, code or publisher, and numbers for codes")
            << QStringList{"INSERT INTO 零售单(单据号,数量,金额) VALUES('X',1,'2.5')",
                           "INSERT INTO 零售单(单据号,内部编码,数量,金额,添加时间) VALUES('Y',123,1,'1','2016-02-11')",
                           "INSERT INTO 零售单(单据号,内部编码,数量,金额,添加时间) VALUES('Z','123',2,'1','2016-02-11')",
                           "UPDATE 零售单 SET 内部编码=NULL WHERE 单据号='Y'"};
    }
    void summariesFollowEveryWrite() {
        QFETCH(QStringList, statements);
        TestFixture fx;
        Database& db = fx.openDatabase();
        addBill(db, discountedBill(QStringLiteral("201602000001"), QStringLiteral("2016-02-10 09:15:00.000")));
        Bill second = fullPriceBill(QStringLiteral("201602000002"), QStringLiteral("2016-02-10 09:40:00.000"));
        // An extra 围城 line puts A2 in two bills.
        second.lines.append({"A2", "围城", "人民文学出版社", 1, "12.5"});
        addBill(db, second);
        addBill(db, {QStringLiteral("201602000003"), QStringLiteral("2016-02-29")});
        for (const QString& sql : statements)
            db.exec(sql);

        // Dumps every row of the three summary tables as "table|cells" lines.
        const auto summaries = [&db] {
            QStringList rows;
            for (const char* table : {"销售时段汇总", "销售图书月汇总", "销售出版社月汇总"}) {
                Statement all = db.prepare(QStringLiteral("SELECT * FROM ") + QString::fromUtf8(table));
                while (all.next()) {
                    QStringList cells{QString::fromUtf8(table)};
                    for (int c = 0; c < all.columnCount(); ++c)
                        cells << all.value(c).toString();
                    rows << cells.join(u'|');
                }
            }
            rows.sort(); // a table's rows come in no particular order
            return rows;
        };
        const QStringList kept = summaries();
        // The summaries kept through the writes must equal ones built afresh from the lines.
        buildSalesSummaries(db);
        QCOMPARE(kept, summaries());

        const DateTimes::Period february = DateTimes::monthPeriod(QDate(2016, 2, 1));
        SalesReport month(february);
        month.runAll(db);
        QMap<QString, QString> fromMonth, fromDays;
        // Keys are prefixed B or P, so a book code and a publisher name cannot collide in one map.
        const auto add = [](QMap<QString, QString>& into, const QString& key, const ItemSales& item) {
            into[key] = QStringLiteral("%1 %2").arg(item.quantity).arg(item.amount.toString());
        };
        for (const ItemSales& book : month.topBooksByQuantity(-1))
            add(fromMonth, u'B' + book.code, book);
        for (const ItemSales& house : month.publishers())
            add(fromMonth, u'P' + house.code, house);
        QMap<QString, ItemSales> books, houses;
        // Adds up one report per day of February from the lines. The month report read from the
        // summaries must equal the sum.
        for (QDate d = february.first; d < february.next; d = d.addDays(1)) {
            SalesReport day(DateTimes::dayPeriod(d));
            day.runAll(db);
            for (const ItemSales& book : day.topBooksByQuantity(-1)) {
                // QMap's operator[] inserts a default ItemSales the first time a code is seen, and
                // its figures are then added to.
                books[book.code].quantity += book.quantity;
                books[book.code].amount += book.amount;
            }
            for (const ItemSales& house : day.publishers()) {
                houses[house.code].quantity += house.quantity;
                houses[house.code].amount += house.amount;
            }
        }
        for (auto b = books.cbegin(); b != books.cend(); ++b)
            add(fromDays, u'B' + b.key(), b.value());
        for (auto h = houses.cbegin(); h != houses.cend(); ++h)
            add(fromDays, u'P' + h.key(), h.value());
        QCOMPARE(fromMonth, fromDays);

        // The bills as the bill list shows them.
        Money amount;
        qint64 bills = 0;
        // DISTINCT over the bill-level columns folds a bill's lines into one row whenever they
        // agree on all of them.
        Statement list = db.prepare(QStringLiteral("SELECT DISTINCT 单据号,书店名称,类别数量,购书总数量,订单总金额,"
                                                   "折扣总金额,实收,找零,添加时间 FROM 零售单 WHERE 添加时间 >= "
                                                   "'2016-02-01' AND 添加时间 < '2016-03-01'"));
        while (list.next()) {
            ++bills;
            // Column 5 is 折扣总金额. Lines written without it, such as X, Y and Z, add nothing.
            if (!list.value(5).isNull())
                amount += Money::fromSql(list.value(5));
        }
        QCOMPARE(month.total().bills, bills);
        QCOMPARE(month.total().amount, amount);
    }

    void hourOfABill_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("hour");
        // A bare date reads as hour 0, and the hour is taken from the text with or without
        // milliseconds.
        QTest::newRow("midnight as the date alone") << "2016-02-29" << 0;
        QTest::newRow("00:59:59.999") << "2016-02-29 00:59:59.999" << 0;
        QTest::newRow("09:00:00.000") << "2016-02-29 09:00:00.000" << 9;
        QTest::newRow("19 characters") << "2016-02-29 13:45:10" << 13;
        QTest::newRow("23:59:59.999") << "2016-02-29 23:59:59.999" << 23;
    }
    void hourOfABill() {
        QFETCH(QString, stored);
        QFETCH(int, hour);
        TestFixture fx;
        Database& db = fx.openDatabase();
        // Bill 1 has 2 + 1 = 3 books, one of them at a zero amount. Bill 2 always sits in hour 12.
        addBill(db, {QStringLiteral("1"),
                     stored,
                     "12.5",
                     "12.5",
                     "12.5",
                     "0",
                     {{"A1", "呐喊", "人民文学出版社", 2, "12.5"}, {"A2", "围城", "人民文学出版社", 1, "0"}}});
        addBill(db, {QStringLiteral("2"), QStringLiteral("2016-02-29 12:30:00.000"), "1", "1", "1", "0"});
        SalesReport report(DateTimes::dayPeriod(QDate(2016, 2, 29)));
        report.runAll(db);
        for (int h = 0; h < 24; ++h) {
            const SalesBucket& b = report.byHour()[size_t(h)];
            // Each hour holds bill 1 only in its own hour and bill 2 only at 12.
            const qint64 expected = (h == hour ? 1 : 0) + (h == 12 ? 1 : 0);
            QCOMPARE(b.bills, expected);
        }
        QCOMPARE(report.byHour()[size_t(hour)].books, hour == 12 ? 4 : 3);
        // The 24 hour rows plus one more row.
        QCOMPARE(salesByHourTable(report).size(), 25);
    }

    void bestSellersAndPublishers() {
        TestFixture fx;
        Database& db = fx.openDatabase();
        // 25 books: book i sold i times at 100 - i each, one line per bill.
        int number = 0;
        // Book i is sold i times at 100 − i, so there are 1 + … + 25 = 325 bills of one line each.
        // Codes are zero-padded, e.g. B06.
        for (int i = 1; i <= 25; ++i)
            for (int k = 0; k < i; ++k) {
                const QString price = QString::number(100 - i);
                addBill(db, {QString::number(++number),
                             QStringLiteral("2016-02-29 10:00:00.000"),
                             price,
                             price,
                             price,
                             "0",
                             {{QStringLiteral("B%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("书%1").arg(i),
                               i % 2 ? QStringLiteral("甲出版社") : QStringLiteral("乙出版社"), 1, price}}});
            }
        SalesReport report(DateTimes::monthPeriod(QDate(2016, 2, 1)));
        report.runAll(db);
        const QList<ItemSales> byQuantity = report.topBooksByQuantity();
        // With no count given, the list stops at 20, from B25 down to B06.
        QCOMPARE(byQuantity.size(), 20);
        QCOMPARE(byQuantity.first().code, QStringLiteral("B25"));
        QCOMPARE(byQuantity.first().title, QStringLiteral("书25"));
        QCOMPARE(byQuantity.first().quantity, 25);
        QCOMPARE(byQuantity.last().code, QStringLiteral("B06"));
        // By amount: i × (100 − i) is highest at i = 25 (1875), then 24 (1824).
        const QList<ItemSales> byAmount = report.topBooksByAmount();
        QCOMPARE(byAmount.at(0).amount, money("1875"));
        QCOMPARE(byAmount.at(1).code, QStringLiteral("B24"));
        const QList<ItemSales> houses = report.publishers();
        QCOMPARE(houses.size(), 2);
        qint64 quantity = 0;
        for (const ItemSales& h : houses)
            quantity += h.quantity;
        // Every copy counts once: 325 over both publishers.
        QCOMPARE(quantity, 325);
        // The odd books sell 1 + 3 + … + 25 = 169 copies, against 156 for the even ones.
        QCOMPARE(houses.first().code, QStringLiteral("甲出版社")); // 13 odd books sell more
        // Row 1, after the header: rank, code, title, quantity, then the amount with two decimals.
        QCOMPARE(topBooksTable(byQuantity).at(1), (QStringList{"1", "B25", "书25", "25", "1875.00"}));
    }

    // 500,000 amounts with up to four decimals: the sums equal the sum of the stored texts to the last digit.
    void sumsOfManyAmountsAreExact() {
        TestFixture fx;
        Database& db = fx.openDatabase();
        // A fixed seed gives the same amounts on every run.
        QRandomGenerator random(20160229);
        Money expected;
        // Half a million amounts on the file, whose sums add whole units of 0.0001; the server adds numerics, exact by
        // their type, and a hundred thousand show the same there.
        const int Count = TestFixture::onServer() ? 100000 : 500000;
        {
            Transaction write(db);
            // A hundred rows a statement: one round trip each to the server rather than a row's.
            constexpr int RowsEach = 100;
            // Six placeholders per row: bill number, the three bill amounts, the line amount and
            // the time. The other columns are literals.
            QStringList rows;
            for (int r = 0; r < RowsEach; ++r)
                rows << QStringLiteral("(?,1,1,?,?,?,'0',1,?,'A1',?)");
            Statement insert =
                db.prepare("INSERT INTO 零售单(单据号,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,数量,金额,"
                           "内部编码,添加时间) VALUES" + rows.join(u','));
            QVariantList values;
            for (int i = 0; i < Count; ++i) {
                // Between 0 and 4 decimals, with the fraction zero-padded to that width, so
                // decimals 3 and a draw of 7 give ".007".
                const int decimals = int(random.bounded(5));
                const qint64 whole = random.bounded(100000);
                QString text = QString::number(whole);
                if (decimals > 0)
                    text += u'.' + QStringLiteral("%1").arg(random.bounded(int(std::pow(10, decimals))), decimals, 10,
                                                            QChar(u'0'));
                // The expected total is summed with Money from the very texts stored.
                expected += Money::parseOrThrow(text);
                // Alternate rows get a bare date or 10:00, both on the day.
                values << QString::number(i) << text << text << text << text
                       << (i % 2 ? QStringLiteral("2016-02-29 10:00:00.000") : QStringLiteral("2016-02-29"));
                // Writes once 100 rows' worth (600 values) has gathered. Count must stay a
                // multiple of RowsEach, since the statement takes exactly 100 rows and leftover
                // values are never written.
                if (values.size() == RowsEach * 6) {
                    // Resetting before binding again lets the one prepared statement be reused for
                    // every batch.
                    insert.reset();
                    insert.bindAll(values);
                    insert.exec();
                    values.clear();
                }
            }
            write.commit();
        }
        const DayTakings t = dayTakings(db, QDate(2016, 2, 29));
        QCOMPARE(t.bills, Count);
        QCOMPARE(t.orderTotal, expected);
        QCOMPARE(t.received, expected);
        SalesReport report(DateTimes::dayPeriod(QDate(2016, 2, 29)));
        report.runAll(db);
        QCOMPARE(report.total().amount, expected);
        // Every row is book A1, so the top book by amount carries the whole sum.
        QCOMPARE(report.topBooksByAmount(1).first().amount, expected);
    }

    void exportOfATable() {
        // Texts stay texts (a formula guarded), counts are numbers, amounts money (in the workbook with two
        // decimals, in the CSV file as exact as stored); a dash in a number column is written as text.
        const ReportTable table = {{"名次", "内部编码", "书籍名称", "数量", "金额"},
                                   {"1", "007", "a,b \"c\"", "2", "-3.50"},
                                   {"2", "A2", "=HYPERLINK(\"x\")", "—", "12.345"},
                                   {"3", "A3", "@cmd", "5", "0.00"}};
        // Only files are needed here, in the fixture's folder, with no database.
        TestFixture fx;
        const QString csvPath = fx.path("top.csv");
        QCOMPARE(TableExport::writeTable(*reportRows(table, topBooksKinds()), TableExport::Format::Csv, csvPath),
                 TableExport::Result::Written);
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The CSV starts with the UTF-8 byte order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Lines end in CRLF. Fields with commas or quotes are quoted with the quotes doubled, and
        // text starting with = or @ gets a leading apostrophe. Amounts lose trailing zeros (-3.50
        // to -3.5, 0.00 to 0), and 007 keeps its zeros.
        QCOMPARE(QString::fromUtf8(bytes.mid(3)),
                 QStringLiteral("名次,内部编码,书籍名称,数量,金额\r\n1,007,\"a,b \"\"c\"\"\",2,-3.5\r\n"
                                "2,A2,\"'=HYPERLINK(\"\"x\"\")\",—,12.345\r\n3,A3,'@cmd,5,0\r\n"));

        const QString xlsxPath = fx.path("top.xlsx");
        QCOMPARE(TableExport::writeTable(*reportRows(table, topBooksKinds()), TableExport::Format::Xlsx, xlsxPath,
                                         QStringLiteral("畅销书")),
                 TableExport::Result::Written);
        // Read back as [type, value, format], where "s" is a string and "n" a number.
        const QJsonArray cells = workbookCells(xlsxPath);
        QCOMPARE(cells.size(), 4);
        QCOMPARE(cellOf(cells, 0, 4), QStringList({"s", "金额", "General"}));
        QCOMPARE(cellOf(cells, 1, 0), QStringList({"n", "1", "General"}));
        // The code 007 stays a string, so its leading zeros survive.
        QCOMPARE(cellOf(cells, 1, 1), QStringList({"s", "007", "General"}));
        QCOMPARE(cellOf(cells, 1, 3), QStringList({"n", "2", "General"}));
        // Amounts are numbers with the 0.00 format, keeping their stored value (12.345).
        QCOMPARE(cellOf(cells, 1, 4), QStringList({"n", "-3.5", "0.00"}));
        // The formula-like text is a plain string, without the apostrophe the CSV adds.
        QCOMPARE(cellOf(cells, 2, 2), QStringList({"s", "=HYPERLINK(\"x\")", "General"}));
        // A dash in the quantity column is written as text, not a number.
        QCOMPARE(cellOf(cells, 2, 3), QStringList({"s", "—", "General"}));
        QCOMPARE(cellOf(cells, 2, 4), QStringList({"n", "12.345", "0.00"}));

        // A file that cannot be written is a failure, not a file.
        QVERIFY_THROWS_EXCEPTION(TableExport::ExportError,
                                 TableExport::writeTable(*reportRows(table, topBooksKinds()), TableExport::Format::Csv,
                                                         "/proc/no/such/folder/a.csv"));
    }

    void exportOfTheDay() {
        TestFixture fx;
        Database& db = fx.openDatabase();
        // The figures after the number and time: 50.05 ordered, 45.0 discounted, 50 received, 5
        // change.
        addBill(db, {QStringLiteral("201602000001"),
                     QStringLiteral("2016-02-29 10:00:00.000"),
                     "50.05",
                     "45.0",
                     "50",
                     "5",
                     {{"A1", "呐喊", "人民文学出版社", 3, "50.05"}}});
        const DayTakings t = dayTakings(db, QDate(2016, 2, 29));
        const QString csvPath = fx.path("day.csv");
        QCOMPARE(TableExport::writeTable(*dayTakingsRows(t, money("44.5")), TableExport::Format::Csv, csvPath),
                 TableExport::Result::Written);
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        // The discount is 50.05 − 45 = 5.05, the cash expected 50 − 5 = 45, and 44.5 counted makes
        // −0.5. Renewals have no count, shown as a dash.
        for (const char* line : {"项目,数量,金额\r\n", "日期,2016-02-29,\r\n", "零售单数,1,\r\n", "购书总数量,3,\r\n",
                                 "订单总金额,,50.05\r\n", "折扣,,5.05\r\n", "应有现金,,45\r\n", "续借,—,\r\n",
                                 "实点现金,,44.5\r\n", "差额,,-0.5\r\n", "租金收入,,0\r\n"})
            QVERIFY2(text.contains(QString::fromUtf8(line)), line);

        const QString xlsxPath = fx.path("day.xlsx");
        QCOMPARE(TableExport::writeTable(*dayTakingsRows(t, std::nullopt), TableExport::Format::Xlsx, xlsxPath,
                                         QStringLiteral("营业日报")),
                 TableExport::Result::Written);
        const QJsonArray cells = workbookCells(xlsxPath);
        // 25 rows plus the header once the counted-cash rows are gone. Row 10 is the cash
        // expected, with the 0.00 format.
        QCOMPARE(cells.size(), 1 + 25); // no counted cash
        QCOMPARE(cellOf(cells, 1, 1), QStringList({"s", "2016-02-29", "General"}));
        QCOMPARE(cellOf(cells, 2, 0), QStringList({"s", "零售单数", "General"}));
        QCOMPARE(cellOf(cells, 2, 1), QStringList({"n", "1", "General"}));
        QCOMPARE(cellOf(cells, 10, 0), QStringList({"s", "应有现金", "General"}));
        QCOMPARE(cellOf(cells, 10, 2), QStringList({"n", "45", "0.00"}));
    }

    void moneyTexts() {
        // At least two decimals, and any further stored digits are kept, as in 12.345 and −0.0001.
        QCOMPARE(reportMoneyText(money("1234.5")), QStringLiteral("1234.50"));
        QCOMPARE(reportMoneyText(money("0")), QStringLiteral("0.00"));
        QCOMPARE(reportMoneyText(money("-0.0001")), QStringLiteral("-0.0001"));
        QCOMPARE(reportMoneyText(money("12.345")), QStringLiteral("12.345"));
    }

    // The books on hand valued at price and at the cost of their last receipt: books with no copies, deleted
    // books and a code's older rows stay out; a book never received counts apart.
    void stockValueAtPriceAndCost() {
        TestFixture fx;
        Database& db = fx.openDatabase();
        const auto book = [&db](const char* code, const char* price, int count, int status) {
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,单价,数量,状态) VALUES(?,'书',?,?,?)"),
                    {QString::fromLatin1(code), QString::fromLatin1(price), count, status});
        };
        // Rows of a code count by the later one, so A is 10.5 × 3 and the 99 row stays out.
        book("A", "99", 3, 1); // an older row of A
        book("A", "10.5", 3, 1);
        // B has no copies and D has status 0, so both stay out of the stock.
        book("B", "20", 0, 1);
        book("C", "5", 2, 1);
        book("D", "7", 4, 0);
        // A's later receipt (7.25) is its cost. B's cost does not matter, since B has no copies.
        for (const auto& [code, cost] : {std::pair{"A", "6"}, std::pair{"A", "7.25"}, std::pair{"B", "12"}})
            db.exec(QStringLiteral("INSERT INTO 进货明细(进货单号,内部编码,进价,数量) VALUES('J1',?,?,1)"),
                    {QString::fromLatin1(code), QString::fromLatin1(cost)});
        const StockValue value = stockValue(db);
        QCOMPARE(value.atPrice, money("41.5")); // 10.5 × 3 + 5 × 2
        QCOMPARE(value.atCost, money("21.75")); // 7.25 × 3
        // C was never received, so it has a price but no cost.
        QCOMPARE(value.withoutCost, qint64(1)); // C
    }
};

QTEST_GUILESS_MAIN(ReportFiguresTest)
#include "ReportFiguresTest.moc"
