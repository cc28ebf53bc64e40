// Bill numbering, totals, the change and the checkout write, on a real encrypted database.

#include "retail/BillStore.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"
#include "support/TwoTills.h"

#include <QTest>


#include <memory>

namespace {

// One raw row for storeRows: only 单据号 and 添加时间 are written, every other column is left empty.
struct StoredBill {
    QVariant number; // text, or an integer as the earlier program stored it
    QString added;   // 添加时间 as stored
};

// Builds a counter book from a code and a price, titled "书" plus the code. The price goes through
// Money::parseOrThrow, so every price in the data rows must parse, even those whose line is then
// refused.
CounterBook book(const QString& code, const QString& price) {
    return CounterBook{code,
                       QStringLiteral("书") + code,
                       QStringLiteral("作者"),
                       Money::parseOrThrow(price),
                       QStringLiteral("出版社"),
                       QStringLiteral("I247"),
                       QStringLiteral("图书")};
}

QList<BillLine> linesOf(const QList<std::pair<QString, QString>>& pricesAndQuantities) {
    QList<BillLine> lines;
    int n = 0;
    for (const auto& [price, quantity] : pricesAndQuantities) {
        ++n;
        lines.prepend(makeBillLine(book(QStringLiteral("B%1").arg(n), price), quantity, n));
    }
    return lines;
}

// "现金=50;微信=40" as payments, and back.
QList<Payment> paymentsOf(const QString& text) {
    // Empty parts are skipped. The method is the text before the first '=' and the amount
    // everything after it, parsed with parseOrThrow. So "-10" and the huge amounts of the refused
    // rows must still parse to reach settlePayment.
    QList<Payment> payments;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts))
        payments.append({part.section(u'=', 0, 0), Money::parseOrThrow(part.section(u'=', 1))});
    return payments;
}
// Writes each amount with Money::toString, so the kept column is compared in Money's text form,
// e.g. 29.5 rather than 29.50.
QString textOf(const QList<Payment>& payments) {
    QStringList parts;
    for (const Payment& payment : payments)
        parts << payment.method + u'=' + payment.amount.toString();
    return parts.join(u';');
}

} // namespace

// Lets QList<StoredBill> serve as a QTest data column in billNumbers_data.
Q_DECLARE_METATYPE(QList<StoredBill>)

class BillStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    // The bill table as the earlier program declared it: 单据号 of numeric affinity keeps integers.
    void makeLegacyBillTable() {
        // Drops the current table and recreates it with the old declaration. ensureSchema then
        // runs over it, as it would when opening a database that holds such a table.
        db().execBatch(QStringLiteral(
            "DROP TABLE 零售单;"
            "CREATE TABLE 零售单(序号 integer PRIMARY KEY, 单据号 string(20), 书店名称 string(20), 类别数量 integer,"
            " 购书总数量 integer, 订单总金额 Currency, 折扣总金额 Currency, 实收 Currency, 找零 Currency,"
            " 内部编码 string(20), 书籍名称 string(50), 作者 string(20), 单价 Currency, 数量 integer, 金额 Currency,"
            " 出版发行社 string(30), 中图分类号 string(15), 介质 string(2), 添加时间 datetime);"));
        ensureSchema(db());
    }
    // All rows go in one committed transaction. The number is bound as the QVariant it holds, so
    // integer numbers stay integers in the legacy table.
    void storeRows(const QList<StoredBill>& bills) {
        Transaction transaction(db());
        for (const StoredBill& bill : bills)
            db().exec(QStringLiteral("INSERT INTO 零售单(单据号, 添加时间) VALUES(?, ?)"), {bill.number, bill.added});
        transaction.commit();
    }
    // Every bill in these tests is made on 2016-02-29 at 10:11:12, with a six-digit suffix after
    // the year and month, as in 201602000001.
    BillHeader header(const QString& number) {
        BillHeader h;
        h.number = number;
        h.shopName = QStringLiteral("书香书店");
        h.created = QDateTime(QDate(2016, 2, 29), QTime(10, 11, 12));
        h.suffixLength = 6;
        return h;
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void init() {
        // Dropping and recreating 零售单 before each test means a legacy table or rows left by the
        // test before never reach the next one.
        db().execBatch(QStringLiteral("DROP TABLE IF EXISTS 零售单;"));
        ensureSchema(db());
        db().exec(QStringLiteral("DELETE FROM 付款明细"));
    }
    void cleanupTestCase() { m_fx.reset(); }

    void billNumbers_data() {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<StoredBill>>("stored");
        QTest::addColumn<QString>("expected");

        QTest::newRow("first of the month") << false << 6 << QList<StoredBill>{} << "201602000001";
        QList<StoredBill> many;
        for (int i = 1; i <= 999; ++i)
            many << StoredBill{QStringLiteral("201602%1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("2016-02-01 09:00:00.000")};
        // With L = 3, the 999 bills 201602001 to 201602999 are all taken. The next suffix, 1000,
        // has four digits and is written whole, giving 2016021000.
        QTest::newRow("L = 3, 999 bills: all digits of 1000") << false << 3 << many << "2016021000";
        // Both February date forms count, and the repeated 201602000002 counts once. The January
        // row at 23:59:59.999 and the March row do not. The highest February suffix is 2, so the
        // next is 000003.
        QTest::newRow("bills at midnight and 23:59:59.000 count; other months do not")
            << false << 6
            << QList<StoredBill>{{"201602000001", "2016-02-01"},
                                 {"201602000002", "2016-02-29 23:59:59.000"},
                                 {"201602000002", "2016-02-29 23:59:59.000"}, // a second line of the same bill
                                 {"201601000009", "2016-01-31 23:59:59.999"},
                                 {"201603000001", "2016-03-01"}}
            << "201602000003";
        // Numbers 1 and 3 are stored, so the next is 4: the gap at 2 is not filled.
        QTest::newRow("a deleted bill's number is not given again")
            << false << 6
            << QList<StoredBill>{{"201602000001", "2016-02-01 10:00:00.000"},
                                 {"201602000003", "2016-02-02 10:00:00.000"}}
            << "201602000004";
        // The suffix 41 counts even though the row's time is in January, so the next is 42.
        QTest::newRow("numbers above the count from a restore, stored with another month's time")
            << false << 6 << QList<StoredBill>{{"201602000041", "2016-01-31 10:00:00.000"}} << "201602000042";
        // As text, "201602999" sorts above "2016021000". As suffixes, 999 is below 1000, so the
        // next is 1001.
        QTest::newRow("integers of the earlier program: the numeric suffix decides, not the text")
            << true << 3
            << QList<StoredBill>{{qint64(201602999), "2016-02-01 10:00:00.000"},
                                 {qint64(2016021000), "2016-02-02 10:00:00.000"}}
            << "2016021001";
        // Suffixes 999 (length 3) and 10 (length 6) are compared as numbers. The next is 1000,
        // padded to the asked length of 6.
        QTest::newRow("texts of different lengths")
            << false << 6
            << QList<StoredBill>{{"201602999", "2016-02-01 10:00:00.000"}, {"201602000010", "2016-02-01 11:00:00.000"}}
            << "201602001000";
    }
    void billNumbers() {
        QFETCH(bool, legacy);
        QFETCH(int, length);
        QFETCH(QList<StoredBill>, stored);
        QFETCH(QString, expected);
        if (legacy && TestFixture::onServer())
            QSKIP("a table of the earlier program exists on the file only");
        if (legacy)
            makeLegacyBillTable();
        storeRows(stored);
        QCOMPARE(nextBillNumber(db(), QDate(2016, 2, 29), length), expected);
        // The first stored number is read back as text; for the legacy rows that is the integer's
        // digits, and billNumberTaken must still find it.
        if (!stored.isEmpty())
            QVERIFY(billNumberTaken(db(), stored.first().number.toString()));
        QVERIFY(!billNumberTaken(db(), expected));
    }

    void totals_data() {
        QTest::addColumn<QList<BillLine>>("lines");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("discounted");
        QTest::addColumn<qint64>("quantity");
        // 12.5×2 + 12.55 = 37.55, which shows in full, while the discounted total takes one
        // decimal: 37.6.
        QTest::newRow("37.55 at full price") << linesOf({{"12.5", "2"}, {"12.55", "1"}}) << "1"
                                             << "37.55"
                                             << "37.6" << qint64(3);
        // 12.77 × 0.8888 = 11.349976, which rounds straight to 11.3. Rounding to 11.35 first and
        // then to one decimal would give 11.4.
        QTest::newRow("12.77 × 0.8888 rounded once") << linesOf({{"12.77", "1"}}) << "0.8888"
                                                     << "12.77"
                                                     << "11.3" << qint64(1);
        // 98.62 × 0.6667 = 65.749954, which gives 65.7 only when rounded once.
        QTest::newRow("98.62 × 0.6667") << linesOf({{"98.62", "1"}}) << "0.6667"
                                        << "98.62"
                                        << "65.7" << qint64(1);
        QTest::newRow("whole amount shows one decimal") << linesOf({{"30", "3"}}) << "1"
                                                        << "90"
                                                        << "90.0" << qint64(3);
        // An empty list shows "0" for both totals, where the zero-price lines below show a
        // discounted "0.0".
        QTest::newRow("empty list") << QList<BillLine>{} << "1"
                                    << "0"
                                    << "0" << qint64(0);
        // Two lines of 2147483647 sum to 4294967294 in the 64-bit quantity; price 0 keeps the
        // amounts at zero.
        QTest::newRow("quantities beyond 32 bits") << linesOf({{"0", "2147483647"}, {"0", "2147483647"}}) << "1"
                                                   << "0"
                                                   << "0.0" << qint64(4294967294);
    }
    void totals() {
        QFETCH(QList<BillLine>, lines);
        QFETCH(QString, factor);
        QFETCH(QString, order);
        QFETCH(QString, discounted);
        QFETCH(qint64, quantity);
        const BillTotals t = billTotals(lines, factor);
        // complete() must hold for every convertible factor, and kinds equals the number of lines.
        QVERIFY(t.complete());
        QCOMPARE(t.kinds, lines.size());
        QCOMPARE(t.quantity, quantity);
        QCOMPARE(t.orderTotalText(), order);
        QCOMPARE(t.discountedText(), discounted);
    }

    void discountThatDoesNotConvert() {
        // A factor that does not convert still leaves the order total, but no discounted total.
        // storeBill then refuses the bill with ConversionError.
        const BillTotals t = billTotals(linesOf({{"10", "1"}}), QStringLiteral("0..9"));
        QVERIFY(!t.complete());
        QCOMPARE(t.orderTotalText(), QStringLiteral("10"));
        QCOMPARE(t.discountedText(), QString());
        QVERIFY_THROWS_EXCEPTION(ConversionError, storeBill(db(), header("201602000001"), linesOf({{"10", "1"}}), t,
                                                            Money::fromInteger(10), Money()));
    }

    void quantitiesAndAmounts_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount"); // empty: refused
        // The quantity "03" is taken as 3 (12.5 × 3 = 37.5), while quantityText keeps the text as
        // typed.
        QTest::newRow("as typed with a zero in front") << "12.5"
                                                       << "03"
                                                       << "37.5";
        QTest::newRow("zero") << "12.5"
                              << "0"
                              << "0";
        QTest::newRow("blank") << "12.5"
                               << ""
                               << "";
        QTest::newRow("negative, pasted") << "12.5"
                                          << "-2"
                                          << "";
        // One above the 32-bit maximum is refused, although totals sums quantities in 64 bits.
        QTest::newRow("beyond 32 bits") << "1"
                                        << "2147483648"
                                        << "";
        // The quantity fits, but price times quantity leaves Money's range, so the line is
        // refused.
        QTest::newRow("amount beyond the money range") << "922337203685477"
                                                       << "2147483647"
                                                       << "";
    }
    void quantitiesAndAmounts() {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        if (amount.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ConversionError, makeBillLine(book("B1", price), quantity, 1));
            return;
        }
        const BillLine line = makeBillLine(book("B1", price), quantity, 1);
        QCOMPARE(line.amount.toString(), amount);
        QCOMPARE(line.quantityText, quantity);
    }

    void change_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("change");
        QTest::newRow("100") << "100"
                             << "10";
        QTest::newRow("100.5") << "100.5"
                               << "10.5";
        QTest::newRow("80: never negative") << "80"
                                            << "0";
    }
    void change() {
        QFETCH(QString, received);
        QFETCH(QString, change);
        // The amount due is 90.0 in every row. With 80 received, 80 - 90 would be -10, and the
        // expected change is 0 instead.
        QCOMPARE(changeFor(Money::parseOrThrow(received), Money::parseOrThrow("90.0")).toString(), change);
    }

    void storedRows() {
        // typeof reports SQLite storage classes, which the server does not have.
        if (TestFixture::onServer())
            QSKIP("the storage classes are the file's");
        const QList<BillLine> lines = linesOf({{"12.5", "02"}, {"8", "1"}}); // B2 on top
        const BillTotals t = billTotals(lines, QStringLiteral("0.9"));
        // B2 is 8 and B1 is 12.5 × 2 = 25, so the order total is 33. At 0.9 the discounted total
        // is 29.7, and the change on 40 is 10.3.
        QCOMPARE(storeBill(db(), header("201602000001"), lines, t, Money::parseOrThrow("40"),
                           changeFor(Money::parseOrThrow("40"), *t.discounted)),
                 QStringLiteral("201602000001"));
        const auto rows = rowsOf(db(), "SELECT 单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,"
                                       "内部编码,书籍名称,作者,单价,数量,金额,出版发行社,中图分类号,介质,添加时间,"
                                       "typeof(订单总金额),typeof(折扣总金额),typeof(金额) FROM 零售单 ORDER BY 序号");
        QCOMPARE(rows.size(), 2);
        // The first row is B2. 类别数量 is 2 and 购书总数量 3, and the time is written with milliseconds.
        // Whole money values are stored as integers and 29.7 as a real.
        const QVariantList first = {
            "201602000001", "书香书店", 2,        3, 33, 29.7,     40,     10.3,   "B2",
            "书B2",         "作者",     8,        1, 8,  "出版社", "I247", "图书", "2016-02-29 10:11:12.000",
            "integer",      "real",     "integer"};
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(rows[0][i].toString(), first[i].toString());
        QCOMPARE(rows[1][8].toString(), QStringLiteral("B1"));
        QCOMPARE(rows[1][11].toString(), QStringLiteral("12.5"));
        // The typed "02" is stored as 2.
        QCOMPARE(rows[1][12].toString(), QStringLiteral("2"));
        QCOMPARE(rows[1][13].toString(), QStringLiteral("25"));
        // The header columns and the time are the same in both rows of the bill.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 17})
            QCOMPARE(rows[1][i], rows[0][i]);
    }

    // A long bill goes in several statements of many lines: each line is stored once, in list order, with its
    // own values and the bill's.
    void longBillKeepsItsLinesInOrder() {
        QList<std::pair<QString, QString>> pricesAndQuantities;
        for (int i = 1; i <= 73; ++i)
            pricesAndQuantities.append({QString::number(i % 9 + 0.5), QString::number(i % 4 + 1)});
        const QList<BillLine> lines = linesOf(pricesAndQuantities);
        const BillTotals t = billTotals(lines, QStringLiteral("1"));
        // Received equals the discounted total and the change is an empty Money, so no change is
        // owed.
        const Money received = *t.discounted;
        QCOMPARE(storeBill(db(), header("201602000001"), lines, t, received, Money()), QStringLiteral("201602000001"));
        Statement rows = db().prepare(QStringLiteral("SELECT 内部编码,数量,金额,单据号,类别数量 FROM 零售单 ORDER BY 序号"));
        qsizetype i = 0;
        while (rows.next()) {
            QVERIFY(i < lines.size());
            // Rows come back in list order, which puts B73 first because linesOf prepends.
            QCOMPARE(rows.text(QStringLiteral("内部编码")), lines.at(i).book.code);
            QCOMPARE(rows.value(1).toLongLong(), qint64(lines.at(i).quantity));
            QCOMPARE(Money::fromSql(rows.value(2)), lines.at(i).amount);
            QCOMPARE(rows.text(QStringLiteral("单据号")), QStringLiteral("201602000001"));
            // Every row carries the bill's 73 in 类别数量, whichever statement stored it.
            QCOMPARE(rows.value(4).toLongLong(), qint64(73));
            ++i;
        }
        QCOMPARE(i, lines.size());
        QVERIFY(billStoredAs(db(), QStringLiteral("201602000001"), header("201602000001").created, lines, received));
    }

    void takenNumberGivesTheNextFree() {
        storeRows({{"201602000001", "2016-02-29 09:00:00.000"}});
        const QList<BillLine> lines = linesOf({{"5", "1"}});
        const BillTotals t = billTotals(lines, QStringLiteral("1"));
        // storeBill returns the number it actually used. Here 000001 is taken, so it gives 000002,
        // and the single line is stored once under it.
        QCOMPARE(storeBill(db(), header("201602000001"), lines, t, Money::fromInteger(5), Money()),
                 QStringLiteral("201602000002"));
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单 WHERE 单据号 = '201602000002'").toInt(), 1);
    }

    void tillsStoringAtOnceNeverShareANumber() {
        if (!TestFixture::onServer())
            QSKIP("the file has one writer at a time");
        // Two tills that both show the same next number store their bills as fast as they can.
        constexpr int Bills = 25;
        const QList<BillLine> lines = linesOf({{"12.5", "2"}, {"8", "1"}});
        const BillTotals t = billTotals(lines, QStringLiteral("1"));
        QStringList stored[2];
        // Each till runs on its own connection and writes only its own stored[i]. Received is 40
        // at one till and 41 at the other, so a number holding lines of both would show two 实收
        // values.
        const auto failures = atTwoTills(m_fx->serverConnection(), [&](int i, Database& own) {
            const Money received = Money::fromInteger(40 + i);
            for (int b = 0; b < Bills; ++b) {
                // A bill a second (the same bill at the same second is a checkout tried again).
                BillHeader h = header("201602000001");
                h.created = h.created.addSecs(b);
                stored[i] << storeBill(own, h, lines, t, received, changeFor(received, *t.discounted));
            }
        });
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        QStringList all = stored[0] + stored[1];
        all.sort();
        all.removeDuplicates();
        QCOMPARE(all.size(), 2 * Bills);
        QCOMPARE(all.first(), QStringLiteral("201602000001"));
        // 50 bills without a shared number fill 000001 to 000050 exactly.
        QCOMPARE(all.last(), QStringLiteral("201602%1").arg(2 * Bills, 6, 10, QChar(u'0')));
        // Each number holds one bill's two lines, never lines of two bills.
        QCOMPARE(db().scalar("SELECT count(*) FROM (SELECT 单据号 FROM 零售单 GROUP BY 单据号 "
                             "HAVING count(*) <> 2 OR count(DISTINCT 实收) <> 1) AS q")
                     .toInt(),
                 0);
    }

    void failureOnTheSecondLineStoresNothing() {
        // The refusal fires on the INSERT made once one row exists, so the first line is written
        // and the second fails.
        TestFixture::refuseWrites(db(), "fail_second", "零售单", "INSERT", "(SELECT count(*) FROM 零售单) = 1", "forced");
        const QList<BillLine> lines = linesOf({{"1", "1"}, {"2", "1"}, {"3", "1"}});
        const BillTotals t = billTotals(lines, QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 storeBill(db(), header("201602000001"), lines, t, Money::fromInteger(6), Money()));
        // The refusal is dropped before checking that the first line's row was taken back and no
        // transaction is left open.
        TestFixture::dropRefusal(db(), "fail_second", "零售单");
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单").toInt(), 0);
        QVERIFY(!db().inTransaction());
    }

    void paymentMethods_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("methods");
        // Only this row leaves the setting unwritten; the other rows write their text, even if it
        // holds only blanks.
        QTest::newRow("none: cash alone") << QString() << QStringList{"现金"};
        // Blank parts between ASCII and full-width commas leave cash alone.
        QTest::newRow("blank parts") << " , ，" << QStringList{"现金"};
        QTest::newRow("the usual four") << "现金,微信,支付宝,银行卡" << QStringList{"现金", "微信", "支付宝", "银行卡"};
        QTest::newRow("cash missing: it comes first") << "微信，支付宝" << QStringList{"现金", "微信", "支付宝"};
        // Spaces around names are dropped and 、 separates too. 现金 is moved to the front and the
        // second 微信 is dropped.
        QTest::newRow("cash not first, a name twice") << " 微信 、现金、微信" << QStringList{"现金", "微信"};
    }
    void paymentMethods() {
        QFETCH(QString, setting);
        QFETCH(QStringList, methods);
        Settings settings;
        if (!setting.isNull())
            settings.setValue(QStringLiteral("Payment"), QStringLiteral("Methods"), setting);
        const PaymentSettings payment = PaymentSettings::from(settings);
        QCOMPARE(payment.methods, methods);
        // split() is true only when more than one method remains.
        QCOMPARE(payment.split(), methods.size() > 1);
    }

    // A bill due 90 paid by one or several methods: the change comes from the cash alone.
    void paymentSplit_data() {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("received"); // empty: refused
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("kept"); // the payments stored, or the refusal
        QTest::newRow("cash with change") << "现金=100"
                                          << "100"
                                          << "10"
                                          << "现金=100";
        QTest::newRow("cash and WeChat exactly") << "现金=40;微信=50"
                                                 << "90"
                                                 << "0"
                                                 << "现金=40;微信=50";
        // 60 + 50 = 110 against 90 gives 20 change, no more than the 50 in cash.
        QTest::newRow("card and cash, change from the cash") << "银行卡=60;现金=50"
                                                             << "110"
                                                             << "20"
                                                             << "银行卡=60;现金=50";
        // 10 + 29.5 + 50.6 = 90.1, so 0.1 comes back.
        QTest::newRow("three methods") << "现金=10;微信=29.5;支付宝=50.6"
                                       << "90.1"
                                       << "0.1"
                                       << "现金=10;微信=29.5;支付宝=50.6";
        QTest::newRow("mobile pays all, cash the rest back") << "支付宝=90;现金=20"
                                                             << "110"
                                                             << "20"
                                                             << "支付宝=90;现金=20";
        // 80 against 90 is taken as received, with change 0 and not -10.
        QTest::newRow("short: taken, no change") << "现金=30;微信=50"
                                                 << "80"
                                                 << "0"
                                                 << "现金=30;微信=50";
        // The zero payment is dropped from the payments kept.
        QTest::newRow("a method at 0 is no payment") << "现金=90;微信=0"
                                                     << "90"
                                                     << "0"
                                                     << "现金=90";
        QTest::newRow("mobile above the total") << "微信=90.01"
                                                << ""
                                                << ""
                                                << "非现金支付超过应收";
        // 50 + 40.5 = 90.5 in non-cash is over 90, refused even though cash is also given.
        QTest::newRow("two non-cash above the total, cash beside") << "现金=100;微信=50;银行卡=40.5"
                                                                   << ""
                                                                   << ""
                                                                   << "非现金支付超过应收";
        QTest::newRow("a negative amount") << "现金=100;微信=-10"
                                           << ""
                                           << ""
                                           << "实收错误,请检查！";
        // Cash given twice at 900000000000000 sums beyond the money range and gets the same
        // refusal as a negative amount.
        QTest::newRow("beyond the money range") << "现金=900000000000000;微信=1;现金=900000000000000"
                                                << ""
                                                << ""
                                                << "实收错误,请检查！";
    }
    void paymentSplit() {
        QFETCH(QString, paid);
        QFETCH(QString, received);
        QFETCH(QString, change);
        QFETCH(QString, kept);
        const Settlement settlement = settlePayment(Money::fromInteger(90), paymentsOf(paid));
        // An empty received column marks a refusal, and the kept column then holds the expected
        // error text.
        if (received.isEmpty()) {
            QVERIFY(!settlement.ok());
            QCOMPARE(settlement.error, kept);
            return;
        }
        QVERIFY2(settlement.ok(), qPrintable(settlement.error));
        QCOMPARE(settlement.received.toString(), received);
        QCOMPARE(settlement.change.toString(), change);
        QCOMPARE(textOf(settlement.payments), kept);
    }

    // The split goes into 付款明细 with the bill, one row per method; without one, the amount received is cash; a
    // bill that took nothing gets one cash row of 0.
    void paymentsAreStoredWithTheBill() {
        const QList<BillLine> lines = linesOf({{"12.5", "2"}, {"40", "1"}}); // 65
        const BillTotals t = billTotals(lines, QStringLiteral("1"));
        // 20 + 30 + 15.5 = 65.5 against the 65 due leaves 0.5 change.
        const Settlement split = settlePayment(*t.discounted, paymentsOf("现金=20;微信=30;银行卡=15.5"));
        QVERIFY(split.ok());
        QCOMPARE(storeBill(db(), header("201602000001"), lines, t, split.received, split.change, split.payments),
                 QStringLiteral("201602000001"));
        // Without payments, the 70 received is stored as one cash row.
        QCOMPARE(storeBill(db(), header("201602000002"), lines, t, Money::fromInteger(70), Money::fromInteger(5)),
                 QStringLiteral("201602000002"));
        // An empty received amount still gives one cash row, of 0.
        QCOMPARE(storeBill(db(), header("201602000003"), lines, t, Money(), Money()), QStringLiteral("201602000003"));
        const auto rows = rowsOf(db(), "SELECT 单据号,付款方式,金额,添加时间 FROM 付款明细 ORDER BY 序号");
        const QList<QVariantList> expected = {
            {"201602000001", "现金", 20, "2016-02-29 10:11:12.000"},
            {"201602000001", "微信", 30, "2016-02-29 10:11:12.000"},
            {"201602000001", "银行卡", 15.5, "2016-02-29 10:11:12.000"},
            {"201602000002", "现金", 70, "2016-02-29 10:11:12.000"},
            {"201602000003", "现金", 0, "2016-02-29 10:11:12.000"}, // a bill paid 0 still names its till
        };
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype r = 0; r < rows.size(); ++r)
            for (qsizetype c = 0; c < expected[r].size(); ++c)
                QCOMPARE(rows[r][c].toString(), expected[r][c].toString());
        // The split adds up to 实收 and 找零 is the change, as the bill list shows them.
        const auto bill = rowsOf(db(), "SELECT DISTINCT 实收,找零 FROM 零售单 WHERE 单据号='201602000001'");
        QCOMPARE(bill.size(), 1);
        QCOMPARE(Money::fromSql(bill[0][0]).toString(), QStringLiteral("65.5"));
        QCOMPARE(Money::fromSql(bill[0][1]).toString(), QStringLiteral("0.5"));
    }

    // A failure on a payment row takes the whole bill back: lines and payments go together.
    void failureOnAPaymentStoresNothing() {
        // The second payment row fails, after the bill's lines and the first payment are written.
        TestFixture::refuseWrites(db(), "fail_payment", "付款明细", "INSERT", "(SELECT count(*) FROM 付款明细) = 1",
                                  "forced");
        const QList<BillLine> lines = linesOf({{"50", "1"}, {"40", "1"}});
        const BillTotals t = billTotals(lines, QStringLiteral("1"));
        const Settlement split = settlePayment(*t.discounted, paymentsOf("现金=40;支付宝=50"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, storeBill(db(), header("201602000001"), lines, t, split.received,
                                                          split.change, split.payments));
        TestFixture::dropRefusal(db(), "fail_payment", "付款明细");
        // Neither table keeps a row, so the lines went back with the payments.
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单").toInt(), 0);
        QCOMPARE(db().scalar("SELECT count(*) FROM 付款明细").toInt(), 0);
        QVERIFY(!db().inTransaction());
    }

    // With no lines, storeBill still returns the header's number but writes no bill row, even with
    // 5 received.
    void billWithoutLinesStoresNothing() {
        const BillTotals t = billTotals({}, QStringLiteral("1"));
        QCOMPARE(storeBill(db(), header("201602000001"), {}, t, Money::fromInteger(5), Money::fromInteger(5)),
                 QStringLiteral("201602000001"));
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单").toInt(), 0);
    }
};

// QTEST_GUILESS_MAIN makes only a core application; these tests use no widgets.
QTEST_GUILESS_MAIN(BillStoreTest)
#include "BillStoreTest.moc"
