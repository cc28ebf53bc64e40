// Refunds against stored bills: the amount rule, the caps, the number series and what bad input leaves behind.

#include "retail/RefundStore.h"
#include "core/Database.h"
#include "core/Operators.h"
#include "support/TestFixture.h"

#include <QTest>

#include <memory>
#include <thread>

namespace {

// A bill line as stored: price and quantity; 金额 is their product.
struct Sold {
    // Decimal text, parsed with Money::parseOrThrow, so prices such as 12.5 keep their cents.
    QString price;
    qint64 quantity;
};

} // namespace

// Metatypes for the list types that amounts_data uses as QTest columns.
Q_DECLARE_METATYPE(QList<Sold>)
Q_DECLARE_METATYPE(QList<QList<qint64>>)

class RefundStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    // Refund moments at 15:00 on a day of 2016, February by default; the month decides the number
    // series.
    static QDateTime at(int day, int month = 2) { return QDateTime(QDate(2016, month, day), QTime(15, 0, 0)); }

    // Stores a bill's rows as checkout does: the header on every row, 折扣总金额 as given.
    void storeBill(const QString& number, const QList<Sold>& lines, const QString& discounted,
                   const QString& added = QStringLiteral("2016-02-20 10:00:00.000")) {
        // The order total is the sum of price × quantity over all lines, written on every row as
        // the header's 订单总金额.
        Money order;
        for (const Sold& line : lines)
            order += Money::parseOrThrow(line.price) * line.quantity;
        // All rows go in one transaction, committed at the end, so a bill is stored whole.
        Transaction tx(db());
        int n = 0;
        for (const Sold& line : lines) {
            ++n;
            // 实收 is set to the discounted total and 找零 to 0; book codes and titles are numbered
            // from 1, and the publisher alternates between two values.
            db().exec(
                QStringLiteral("INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,"
                               "找零,内部编码,书籍名称,单价,数量,金额,出版发行社,添加时间) "
                               "VALUES(?,'书店',?,0,?,?,?,0,?,?,?,?,?,?,?)"),
                {number, qint64(lines.size()), order.toString(), discounted, discounted, QStringLiteral("B%1").arg(n),
                 QStringLiteral("书%1").arg(n), line.price, line.quantity,
                 (Money::parseOrThrow(line.price) * line.quantity).toString(), QStringLiteral("出版社%1").arg(n % 2),
                 added});
        }
        tx.commit();
    }

    // Pairs the quantities with the open bill's lines in order and stops at whichever list is
    // shorter; if the bill is not found, the request carries no lines.
    RefundRequest request(const QString& bill, const QList<qint64>& quantities, const QDateTime& when = at(29)) {
        const std::optional<RefundableBill> open = openBillForRefund(db(), bill);
        RefundRequest r;
        r.billNumber = bill;
        r.reason = QStringLiteral("质量问题");
        r.at = when;
        r.operatorAccount = QStringLiteral("admin");
        for (qsizetype i = 0; open && i < quantities.size() && i < open->lines.size(); ++i)
            r.lines << RefundLineRequest{open->lines[i].serial, quantities[i]};
        return r;
    }

    // Counts the rows of a whole table, used to check that refused refunds left nothing behind.
    qint64 count(const QString& table) {
        return db().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }

private slots:
    void initTestCase() {
        // One fixture and database for the whole class; init empties the refund and bill tables
        // before each test, so no test inherits rows.
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void init() { db().execBatch(QStringLiteral("DELETE FROM 退货明细; DELETE FROM 退货单; DELETE FROM 零售单;")); }
    void cleanupTestCase() { m_fx.reset(); }

    // Each refund's total in turn; the refunds of a whole bill add up to its 折扣总金额.
    void amounts_data() {
        QTest::addColumn<QList<Sold>>("lines");
        QTest::addColumn<QString>("discounted");
        QTest::addColumn<QList<QList<qint64>>>("refunds");
        QTest::addColumn<QStringList>("totals");

        // Without a discount the refund is the lines' value: 10×1 + 20×2 = 50.
        QTest::newRow("no discount, the whole bill at once")
            << QList<Sold>{{"10", 1}, {"20", 2}} << "50" << QList<QList<qint64>>{{1, 2}} << QStringList{"50"};
        // The order is 12.5×3 + 7 = 44.5, discounted to 40.1. One copy: 12.5 × 40.1 / 44.5 =
        // 11.264, giving 11.26. Three copies of that line together: 37.5 × 40.1 / 44.5 = 33.79,
        // less the 11.26 already paid, gives 22.53. The last line takes what is left: 40.1 − 33.79
        // = 6.31.
        QTest::newRow("discount 0.9, one of three, then two, then the other line")
            << QList<Sold>{{"12.5", 3}, {"7", 1}} << "40.1" << QList<QList<qint64>>{{1, 0}, {2, 0}, {0, 1}}
            << QStringList{"11.26", "22.53", "6.31"};
        // Each line alone is worth 1 × 2 / 3 = 0.667, giving 0.67; the refund that empties the
        // bill takes the remainder, 2 − 1.34 = 0.66.
        QTest::newRow("three shares of two thirds: the last refund takes the remainder")
            << QList<Sold>{{"1", 1}, {"1", 1}, {"1", 1}} << "2" << QList<QList<qint64>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}
            << QStringList{"0.67", "0.67", "0.66"};
        QTest::newRow("the same bill in one refund")
            << QList<Sold>{{"1", 1}, {"1", 1}, {"1", 1}} << "2" << QList<QList<qint64>>{{1, 1, 1}} << QStringList{"2"};
        // A line's refunded copies are counted together: one third gives 0.33, two thirds give
        // 0.67 less 0.33 = 0.34, and the last copy gets 1 − 0.67 = 0.33, so the three add up to
        // exactly 1.
        QTest::newRow("one line book by book: counted together, never a cent too many")
            << QList<Sold>{{"1", 3}} << "1" << QList<QList<qint64>>{{1}, {1}, {1}}
            << QStringList{"0.33", "0.34", "0.33"};
        // An order of 69.3 discounted to 58.9: three copies give 29.7 × 58.9 / 69.3 = 25.242, so
        // 25.24; the other four close the bill with 58.9 − 25.24 = 33.66.
        QTest::newRow("seven books at 0.85, three then four")
            << QList<Sold>{{"9.9", 7}} << "58.9" << QList<QList<qint64>>{{3}, {4}} << QStringList{"25.24", "33.66"};
        QTest::newRow("part of a discounted bill, rounded half away from zero")
            << QList<Sold>{{"0.05", 1}, {"9.95", 1}} << "9.0" << QList<QList<qint64>>{{1, 0}}
            << QStringList{"0.05"}; // 0.05 × 9 / 10 = 0.045
        // A bill worth nothing refunds 0.
        QTest::newRow("a free bill") << QList<Sold>{{"0", 2}} << "0" << QList<QList<qint64>>{{2}} << QStringList{"0"};
    }
    void amounts() {
        QFETCH(QList<Sold>, lines);
        QFETCH(QString, discounted);
        QFETCH(QList<QList<qint64>>, refunds);
        QFETCH(QStringList, totals);
        storeBill(QStringLiteral("201602000001"), lines, discounted);
        QStringList got;
        for (const QList<qint64>& quantities : refunds)
            got << storeRefund(db(), request(QStringLiteral("201602000001"), quantities)).total.toString();
        QCOMPARE(got, totals);
        // The lines hold the amounts, and the refunds what their lines add up to.
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT sum(CAST(round(金额*100) AS BIGINT)) FROM 退货明细")).toLongLong(),
            db().scalar(QStringLiteral("SELECT sum(CAST(round(退货金额*100) AS BIGINT)) FROM 退货单")).toLongLong());
        // Every refund pays out in cash exactly its amount.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 退货单 WHERE 付出现金 <> 退货金额")).toLongLong(), 0);
    }

    // Never more than sold minus refunded, per line; the bill's own rows stay as they were.
    void capsUnderRepeatedRefunds() {
        storeBill(QStringLiteral("201602000001"), {{"10", 3}, {"5", 1}}, "35");
        // A snapshot of every sold row's quantity and amount, compared at the end to show that
        // refunds never rewrite the bill.
        const QString before =
            db().scalar(
                    QStringLiteral("SELECT group_concat(CAST(数量 AS TEXT) || '/' || CAST(金额 AS TEXT)) FROM 零售单"))
                .toString();
        storeRefund(db(), request(QStringLiteral("201602000001"), {2, 0}));
        try {
            storeRefund(db(), request(QStringLiteral("201602000001"), {2, 1}));
            QFAIL("a refund above 可退 was stored");
        } catch (const RefundError& error) {
            QCOMPARE(error.text(), QStringLiteral("第1行：退货数量2超过可退数量1"));
        }
        // The refused request stored nothing: there is still only the first refund.
        QCOMPARE(count(QStringLiteral("退货单")), 1);
        const std::optional<RefundableBill> open = openBillForRefund(db(), QStringLiteral("201602000001"));
        QVERIFY(open);
        QCOMPARE(open->lines[0].refunded, 2);
        QCOMPARE(open->lines[0].refundable(), 1);
        // Two copies at 10 make 20 refunded so far.
        QCOMPARE(open->refundedTotal.toString(), QStringLiteral("20"));
        // The rest, one copy of each line, brings the total to 35 and empties the bill.
        storeRefund(db(), request(QStringLiteral("201602000001"), {1, 1}));
        try {
            // Any further quantity is refused with the whole-bill message instead of the per-line
            // one.
            storeRefund(db(), request(QStringLiteral("201602000001"), {1, 0}));
            QFAIL("a refund of a fully refunded bill was stored");
        } catch (const RefundError& error) {
            QCOMPARE(error.text(), QStringLiteral("该单据已全部退货"));
        }
        QCOMPARE(refundsOfBill(db(), QStringLiteral("201602000001")).total.toString(), QStringLiteral("35"));
        QCOMPARE(refundsOfBill(db(), QStringLiteral("201602000001")).count, 2);
        QCOMPARE(db().scalar(QStringLiteral(
                                 "SELECT group_concat(CAST(数量 AS TEXT) || '/' || CAST(金额 AS TEXT)) FROM 零售单"))
                     .toString(),
                 before);
    }

    // Two tills refund the same bill at the same moment: one waits for the other, and the second finds nothing
    // left to return.
    void concurrentRefunds() {
        // A single-file database is held by one connection at a time, so the race needs a server.
        if (!TestFixture::onServer())
            QSKIP("the file is held by one connection at a time");
        // Six rounds, each on a new bill numbered 201602000010 to 201602000015, give the race
        // several chances to show up.
        for (int round = 0; round < 6; ++round) {
            const QString number = QStringLiteral("2016020000%1").arg(round + 10);
            storeBill(number, {{"10", 2}, {"3", 1}}, "23");
            const RefundRequest all = request(number, {2, 1});
            std::atomic<int> stored{0}, refused{0};
            // Each till opens its own connection and sends the same full request; only a
            // RefundError counts as a refusal.
            auto till = [&] {
                Database other;
                other.openServer(m_fx->serverConnection());
                try {
                    storeRefund(other, all);
                    ++stored;
                } catch (const RefundError&) {
                    ++refused;
                }
            };
            std::thread a(till), b(till);
            a.join();
            b.join();
            // One till stores and the other finds nothing left and is refused, so the bill's
            // refunds reach its 23 only once.
            QCOMPARE(stored.load(), 1);
            QCOMPARE(refused.load(), 1);
            QCOMPARE(refundsOfBill(db(), number).total.toString(), QStringLiteral("23"));
        }
        // Each refund took its own number.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(DISTINCT 退货单号) FROM 退货单")).toLongLong(), 6);
    }

    void refundNumbers() {
        storeBill(QStringLiteral("201602000001"), {{"10", 5}}, "50");
        QStringList numbers;
        // Two refunds in February and then one in March: the series counts per month and starts
        // again at 1 in a new month.
        for (const QDateTime& when : {at(1), at(29), at(1, 3)})
            numbers << storeRefund(db(), request(QStringLiteral("201602000001"), {1}, when)).number;
        QCOMPARE(numbers, (QStringList{"T201602000001", "T201602000002", "T201603000001"}));
        // A refund deleted by hand: its number is not given again; the suffix length in force applies.
        db().exec(QStringLiteral("DELETE FROM 退货单 WHERE 退货单号 = 'T201602000001'"));
        // After 000001 is deleted, 000002 is still the highest February number, so 3 comes next,
        // written with the requested three-digit suffix as T201602003.
        RefundRequest r = request(QStringLiteral("201602000001"), {1}, at(29));
        r.suffixLength = 3;
        QCOMPARE(storeRefund(db(), r).number, QStringLiteral("T201602003"));
    }

    void badInput_data() {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QList<qint64>>("quantities");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown bill") << "201602999999" << QList<qint64>{1} << "买错"
                                      << "没有单据号为“201602999999”的零售单";
        QTest::newRow("nothing to return") << "201602000001" << QList<qint64>{0, 0} << "买错"
                                           << "请输入退货数量";
        QTest::newRow("above what was sold") << "201602000001" << QList<qint64>{0, 2} << "买错"
                                             << "第2行：退货数量2超过可退数量1";
        // A negative quantity is refused even when another line's quantity is valid.
        QTest::newRow("below zero") << "201602000001" << QList<qint64>{-1, 1} << "买错"
                                    << "第1行：退货数量不能为负数";
        // A reason made only of blanks counts as no reason.
        QTest::newRow("no reason") << "201602000001" << QList<qint64>{1, 0} << " "
                                   << "请选择退货原因";
    }
    void badInput() {
        QFETCH(QString, bill);
        QFETCH(QList<qint64>, quantities);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        // Two lines, 2 at 10 and 1 at 4, discounted to 24; the second line allows only 1, which
        // the above-what-was-sold row exceeds.
        storeBill(QStringLiteral("201602000001"), {{"10", 2}, {"4", 1}}, "24");
        RefundRequest r = request(QStringLiteral("201602000001"), quantities);
        // The lines come from bill 201602000001 and the data row's bill number is swapped in, so
        // for the unknown-bill row only the bill lookup can fail.
        r.billNumber = bill;
        r.reason = reason;
        try {
            storeRefund(db(), r);
            QFAIL("stored");
        } catch (const RefundError& error) {
            QCOMPARE(error.text(), message);
        }
        // Whatever the message, no refund header and no refund line are left behind.
        QCOMPARE(count(QStringLiteral("退货单")), 0);
        QCOMPARE(count(QStringLiteral("退货明细")), 0);
    }

    void lineOfAnotherBill() {
        storeBill(QStringLiteral("201602000001"), {{"10", 1}}, "10");
        storeBill(QStringLiteral("201602000002"), {{"10", 1}}, "10");
        RefundRequest r = request(QStringLiteral("201602000001"), {1});
        // Line serials of bill 2 under bill 1's number must be refused.
        r.lines = request(QStringLiteral("201602000002"), {1}).lines;
        QVERIFY_THROWS_EXCEPTION(RefundError, storeRefund(db(), r));
        QCOMPARE(count(QStringLiteral("退货单")), 0);
    }

    void typedQuantities_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("expected"); // -1: refused
        QTest::newRow("digits") << "3" << qint64(3);
        // Blanks around the digits are trimmed.
        QTest::newRow("blanks around") << " 2 " << qint64(2);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("text") << "abc" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        // A minus sign is refused as not an integer here, not as a negative quantity.
        QTest::newRow("minus") << "-1" << qint64(-1);
        QTest::newRow("fraction") << "1.5" << qint64(-1);
    }
    void typedQuantities() {
        QFETCH(QString, typed);
        QFETCH(qint64, expected);
        if (expected < 0) {
            try {
                parseRefundQuantity(typed);
                QFAIL("accepted");
            } catch (const RefundError& error) {
                // The message quotes the text exactly as it was typed.
                QCOMPARE(error.text(), QStringLiteral("退货数量“%1”不是有效的整数").arg(typed));
            }
        } else {
            QCOMPARE(parseRefundQuantity(typed), expected);
        }
    }
};

QTEST_GUILESS_MAIN(RefundStoreTest)
#include "RefundStoreTest.moc"
