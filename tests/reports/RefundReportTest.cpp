// Refunds in the day report and the sales report, against figures worked out by hand, on both engines: from the
// refund lines for a few days, from the summaries for a whole month, and after the summaries are built again.

#include "ReportFixtures.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "reports/ReportStore.h"
#include "retail/RefundStore.h"
#include "support/TestFixture.h"

#include <QTest>

#include <memory>

using namespace ReportFixture;

// Every test starts from the two bills and two refunds that init writes into a fresh database.
// cleanup drops that database, so no test sees another's changes.
class RefundReportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    // Pairs the i-th quantity with the serial of the i-th line that openBillForRefund offers. A
    // quantity of zero refunds nothing of that line. A failing QVERIFY here returns only from this
    // helper, but it still marks the test failed.
    void refund(const QString& bill, const QList<qint64>& quantities, const QDateTime& at) {
        const std::optional<RefundableBill> open = openBillForRefund(db(), bill);
        QVERIFY(open);
        RefundRequest r;
        r.billNumber = bill;
        r.reason = QStringLiteral("质量问题");
        r.at = at;
        r.operatorAccount = QStringLiteral("admin");
        for (qsizetype i = 0; i < quantities.size(); ++i)
            r.lines << RefundLineRequest{open->lines[i].serial, quantities[i]};
        storeRefund(db(), r);
    }
    // Gives "quantity/amount" for the item with that code, or "none" when the code is absent, so a
    // missing line is told apart from one at 0/0.
    static QString item(const QList<ItemSales>& items, const QString& code) {
        for (const ItemSales& i : items)
            if (i.code == code)
                return QStringLiteral("%1/%2").arg(i.quantity).arg(i.amount.toString());
        return QStringLiteral("none");
    }

private slots:
    // Two bills on 29 February (45.0 with a discount at 10:05, 19.0 at 11:20; 70 received, 6 given back), then at
    // 15:30 one of the two copies of 围城 (12.5 × 45 / 50.05 / 2 = 5.6194: 5.62, worth 6.25 at the bill's prices)
    // and at 15:45 the whole second bill (19).
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        addTwoBills(db(), QStringLiteral("2016-02-29 10:05:00.000"), QStringLiteral("2016-02-29 11:20:00.000"));
        // Takes nothing of the first line and one of the two copies on the second.
        refund(QStringLiteral("201602000001"), {0, 1}, QDateTime(QDate(2016, 2, 29), QTime(15, 30)));
        refund(QStringLiteral("201602000002"), {1}, QDateTime(QDate(2016, 2, 29), QTime(15, 45)));
    }
    void cleanup() { m_fx.reset(); }

    void dayReport() {
        const DayTakings t = dayTakings(db(), QDate(2016, 2, 29));
        QCOMPARE(t.bills, 2);
        // The bills keep their 64 and refunds are counted apart: 5.62 + 19 = 24.62 refunded, and
        // 64 − 24.62 = 39.38 net.
        QCOMPARE(t.discounted.toString(), QStringLiteral("64"));
        QCOMPARE(t.refunds, 2);
        QCOMPARE(t.refunded.toString(), QStringLiteral("24.62"));
        QCOMPARE(t.netTakings().toString(), QStringLiteral("39.38"));
        QCOMPARE(t.cashPaidOut.toString(), QStringLiteral("24.62"));
        QCOMPARE(t.cashExpected().toString(), QStringLiteral("39.38")); // 70 - 6 - 24.62
        const ReportTable table = dayTakingsTable(t);
        QVERIFY(table.contains(QStringList{"净销售额", "39.38"}));
        QVERIFY(table.contains(QStringList{"应有现金", "39.38"}));
        // The day before: nothing of it.
        QCOMPARE(dayTakings(db(), QDate(2016, 2, 28)).refunds, 0);
    }

    void salesReport_data() {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("next");
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("the day, from the refund lines") << QDate(2016, 2, 29) << QDate(2016, 3, 1) << false;
        QTest::newRow("the month, from the summaries") << QDate(2016, 2, 1) << QDate(2016, 3, 1) << false;
        QTest::newRow("the month, summaries built again") << QDate(2016, 2, 1) << QDate(2016, 3, 1) << true;
    }
    void salesReport() {
        QFETCH(QDate, first);
        QFETCH(QDate, next);
        QFETCH(bool, rebuild);
        // The third row rebuilds the summaries first, and every figure below must stay the same.
        if (rebuild)
            buildSalesSummaries(db());
        // next is the first day after the range, so 29 February runs to 1 March.
        SalesReport report({first, next});
        report.runAll(db());
        const SalesBucket day = report.bucket(QDate(2016, 2, 29));
        QCOMPARE(day.amount.toString(), QStringLiteral("64"));
        QCOMPARE(day.refunds, 2);
        // One copy from the first refund plus the single book of the second bill.
        QCOMPARE(day.returnedBooks, 2);
        QCOMPARE(day.refunded.toString(), QStringLiteral("24.62"));
        QCOMPARE(day.net().toString(), QStringLiteral("39.38"));
        // Both refunds fall in hour 15 (15:30 and 15:45) with no sale in it, so that hour's net is
        // −24.62. Hour 10 keeps the discounted bill's 45 untouched.
        QCOMPARE(report.byHour()[15].refunded.toString(), QStringLiteral("24.62"));
        QCOMPARE(report.byHour()[15].net().toString(), QStringLiteral("-24.62"));
        QCOMPARE(report.byHour()[10].net().toString(), QStringLiteral("45"));
        const QList<ItemSales> books = report.topBooksByQuantity(-1);
        QCOMPARE(item(books, QStringLiteral("A1")), QStringLiteral("1/37.55"));
        // 围城's two copies came to 12.5 at the bill's prices. Refunding one at 6.25 leaves 1/6.25,
        // and the fully refunded second bill leaves A3 at 0/0.
        QCOMPARE(item(books, QStringLiteral("A2")), QStringLiteral("1/6.25"));
        QCOMPARE(item(books, QStringLiteral("A3")), QStringLiteral("0/0"));
        // 37.55 + 6.25 = 43.8, the two books left with this publisher.
        QCOMPARE(item(report.publishers(), QStringLiteral("人民文学出版社")), QStringLiteral("2/43.8"));
        QCOMPARE(item(report.publishers(), QStringLiteral("作家出版社")), QStringLiteral("0/0"));
        const ReportTable table = salesByDayTable(report);
        // The total row from its sixth cell onward: refunds, amount refunded, then 39.38 in both
        // of the last two cells.
        QCOMPARE(table.last().mid(5), (QStringList{"2", "24.62", "39.38", "39.38"}));
    }

    // A refund taken away by hand leaves the summaries in step.
    void summariesFollowADeletedRefund() {
        // Removes both the lines and the header of the second bill's refund. The summaries are not
        // rebuilt, so the report shows whether they followed the delete.
        db().execBatch(QStringLiteral("DELETE FROM 退货明细 WHERE 原单据号='201602000002';"
                                      "DELETE FROM 退货单 WHERE 原单据号='201602000002';"));
        SalesReport report({QDate(2016, 2, 1), QDate(2016, 3, 1)});
        report.runAll(db());
        // Only the 围城 refund of 5.62 remains, A3 is back at its sale of 1/19, and the
        // refunded-books summary keeps a single row.
        QCOMPARE(report.total().refunded.toString(), QStringLiteral("5.62"));
        QCOMPARE(report.total().refunds, 1);
        QCOMPARE(item(report.topBooksByQuantity(-1), QStringLiteral("A3")), QStringLiteral("1/19"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 退货图书月汇总")).toLongLong(), 1);
    }
};

QTEST_GUILESS_MAIN(RefundReportTest)
#include "RefundReportTest.moc"
