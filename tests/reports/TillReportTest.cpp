// The day report and the shift list for one till or the whole shop: a day of two tills' bills, refunds, fees,
// fees forgiven, deposits, loans and shifts, stored as the counters store them, beside records of the same day
// stored before the tills were kept.

#include "reports/ReportExport.h"
#include "reports/ReportStore.h"

#include "ReportFixtures.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Deposits.h"
#include "core/Operators.h"
#include "core/Settings.h"
#include "rental/RentalRules.h"
#include "rental/RentalStore.h"
#include "retail/BillStore.h"
#include "retail/RefundStore.h"
#include "retail/ShiftStore.h"
#include "support/TestFixture.h"

#include <QTest>

#include <memory>

namespace {

const QString One = QStringLiteral("一号台");
const QString Two = QStringLiteral("二号台");
const QDate Day(2016, 2, 29);

Money money(const char* text) {
    return Money::parseOrThrow(QString::fromLatin1(text));
}

QString methodsText(const QList<MethodTakings>& paid) {
    QStringList parts;
    for (const MethodTakings& p : paid)
        parts << p.method + u'=' + p.amount.toString();
    return parts.join(u';');
}

} // namespace

class TillReportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    QDateTime m_now;
    QString m_lastBill;
    int m_books = 0;

    Database& db() { return m_fx->db(); }

    void tick() {
        m_now = m_now.addSecs(60);
        Clock::pin(m_now);
    }
    static void setTill(const QString& till) {
        Settings::current().setValue(QStringLiteral("Database"), QStringLiteral("Till"), till);
    }

    // A bill of one line at that total, paid in cash and by WeChat, stored as the checkout stores it.
    void sell(const char* total, const char* cash, const char* mobile = "0") {
        tick();
        const CounterBook book{QStringLiteral("B1"), QStringLiteral("书"), QStringLiteral("作者"), money(total),
                               QStringLiteral("社"), QStringLiteral("I1"), QStringLiteral("图书")};
        const QList<BillLine> lines{makeBillLine(book, QStringLiteral("1"), 1)};
        const BillTotals totals = billTotals(lines, QStringLiteral("1"));
        QList<Payment> paid{{CashMethod, money(cash)}};
        if (money(mobile) != Money())
            paid.append({QStringLiteral("微信"), money(mobile)});
        const Settlement settled = settlePayment(*totals.discounted, paid);
        QVERIFY2(settled.ok(), qPrintable(settled.error));
        m_lastBill = storeBill(db(), BillHeader{QString(), QStringLiteral("书店"), m_now, 6}, lines, totals,
                               settled.received, settled.change, settled.payments);
    }
    void refundLastBill() {
        tick();
        const std::optional<RefundableBill> bill = openBillForRefund(db(), m_lastBill);
        QVERIFY(bill);
        RefundRequest request;
        request.billNumber = m_lastBill;
        request.reason = QStringLiteral("质量问题");
        request.at = m_now;
        request.operatorAccount = QStringLiteral("admin");
        for (const RefundableLine& line : bill->lines)
            request.lines << RefundLineRequest{line.serial, line.refundable()};
        storeRefund(db(), request);
    }
    qint64 lend() {
        tick();
        DeskPerson person;
        person.code = QStringLiteral("P1");
        person.name = QStringLiteral("张三");
        person.status = QStringLiteral("正常");
        person.deposit = 100;
        DeskBook book;
        book.code = QStringLiteral("K%1").arg(++m_books);
        book.name = QStringLiteral("书");
        return lendBook(db(), person, book, m_now);
    }
    // Returns the loan under a fee of 3 a loan; with `taken`, 3 is forgiven down to that.
    void giveBack(qint64 loan, const char* taken = nullptr) {
        tick();
        RentalRules rules;
        rules.feePerLoan = money("3");
        FeeWaiver waiver{taken ? money(taken) : Money(), QStringLiteral("老顾客")};
        QVERIFY(returnLoan(db(), loan, m_now, rules, nullptr, taken ? &waiver : nullptr));
    }
    void deposit(const char* amount) {
        tick();
        moveDeposit(db(), QStringLiteral("P1"), money(amount), m_now);
    }

    // The day: at 一号台 a shift, a cash bill of 50, a bill of 30 (20 cash, 10 WeChat) refunded in cash, two loans
    // (one still out at the day's end), a deposit of 40 taken; at 二号台 a shift, a bill of 20 paid with 25, a free
    // bill, the first loan of 一号台 returned (fee 3), a loan of its own returned with its fee forgiven down to 1, a
    // deposit of 10 paid back. Stored before the tills were kept: a bill of 19 paid with 20, a fee of 2, a loan
    // still out.
    void storeDay() {
        setTill(One);
        tick();
        startShift(db(), money("100"));
        sell("50", "50");
        sell("30", "20", "10");
        refundLastBill();
        const qint64 first = lend();
        lend();
        deposit("40");
        tick();
        closeShift(db(), money("140"));

        setTill(Two);
        tick();
        startShift(db(), money("50"));
        sell("20", "25");
        sell("0", "0");
        giveBack(first);
        const qint64 own = lend();
        giveBack(own, "1");
        deposit("-10");
        setTill(One);

        ReportFixture::addBill(
            db(), ReportFixture::fullPriceBill(QStringLiteral("201602009999"), QStringLiteral("2016-02-29 09:00:00")));
        db().exec(QStringLiteral("INSERT INTO 租金收入(租借单序号,人员编码,内部编码,租金,逾期费,收取时间) "
                                 "VALUES(0,'P9','K9',2,0,'2016-02-29 09:30:00')"));
        ReportFixture::addLoan(db(), QStringLiteral("2016-02-29 09:40:00"), QString());
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        db().execBatch(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,押金,状态) VALUES('P1','张三',100,'正常');"));
        db().exec(QStringLiteral("INSERT INTO 押金流水(时间,人员编码,金额,类别,收银台,操作员) "
                                 "VALUES('2016-01-01',?,100,'期初','一号台','')"),
                  {QStringLiteral("P1")});
        m_now = TestFixture::pinnedMoment();
        storeDay();
    }
    void cleanupTestCase() {
        setTill(One);
        Clock::pin(TestFixture::pinnedMoment());
        m_fx.reset();
    }

    void tillsOfTheDay() {
        QCOMPARE(dayTills(db(), Day), QStringList({One, Two}));
        QCOMPARE(dayTills(db(), Day.addDays(1)), QStringList());
        QCOMPARE(shiftTills(db()), QStringList({One, Two}));
    }

    // Each till's figures, and the whole shop's with the records that name no till.
    void figures_data() {
        QTest::addColumn<QString>("till");
        QTest::addColumn<QList<qint64>>("counts"); // bills, refunds, lent, returned, out at end, waivers, shifts
        QTest::addColumn<QStringList>("amounts");  // received, change, refunded, paid out, fees, taken, paid back,
                                                   // waived, cash expected
        QTest::addColumn<QString>("paidBy");
        QTest::newRow("全部") << QString() << QList<qint64>{5, 1, 4, 2, 2, 1, 2}
                              << QStringList{"125", "6", "30", "30", "6", "40", "10", "2", "85"} << "现金=115;微信=10";
        QTest::newRow("一号台") << One << QList<qint64>{2, 1, 2, 0, 1, 0, 1}
                                << QStringList{"80", "0", "30", "30", "0", "40", "0", "0", "40"} << "现金=70;微信=10";
        QTest::newRow("二号台") << Two << QList<qint64>{2, 0, 1, 2, 0, 1, 1}
                                << QStringList{"25", "5", "0", "0", "4", "0", "10", "2", "24"} << "现金=25";
    }
    void figures() {
        QFETCH(QString, till);
        QFETCH(QList<qint64>, counts);
        QFETCH(QStringList, amounts);
        QFETCH(QString, paidBy);
        const DayTakings t = dayTakings(db(), Day, till);
        QCOMPARE(t.till, till);
        QCOMPARE((QList<qint64>{t.bills, t.refunds, t.loansLent, t.loansReturned, t.loansOutAtEnd, t.waivers,
                                qint64(t.shifts.size())}),
                 counts);
        QCOMPARE((QStringList{t.received.toString(), t.change.toString(), t.refunded.toString(),
                              t.cashPaidOut.toString(), t.fees.toString(), t.depositTaken.toString(),
                              t.depositPaidBack.toString(), t.waived.toString(), t.cashExpected().toString()}),
                 amounts);
        QCOMPARE(methodsText(t.paidBy), paidBy);
        for (const Shift& shift : t.shifts)
            QVERIFY(till.isEmpty() || shift.till == till);
    }

    // The tills' figures and those of the records that name no till add up to the whole shop's.
    void tillsAddUpToTheShop() {
        DayTakings sum;
        for (const QString& till : dayTills(db(), Day)) {
            const DayTakings t = dayTakings(db(), Day, till);
            sum.bills += t.bills;
            sum.books += t.books;
            sum.orderTotal += t.orderTotal;
            sum.discounted += t.discounted;
            sum.received += t.received;
            sum.change += t.change;
            sum.refunds += t.refunds;
            sum.refunded += t.refunded;
            sum.loansLent += t.loansLent;
            sum.depositLent += t.depositLent;
            sum.loansReturned += t.loansReturned;
            sum.fees += t.fees;
            sum.depositTaken += t.depositTaken;
            sum.depositPaidBack += t.depositPaidBack;
            sum.waivers += t.waivers;
            sum.shifts += t.shifts;
        }
        // Without a till: the bill of 19 (paid with 20), the fee of 2, the loan with its deposit of 50.
        const DayTakings whole = dayTakings(db(), Day);
        QCOMPARE(sum.bills + 1, whole.bills);
        QCOMPARE(sum.books + 1, whole.books);
        QCOMPARE(sum.orderTotal + money("19"), whole.orderTotal);
        QCOMPARE(sum.discounted + money("19"), whole.discounted);
        QCOMPARE(sum.received + money("20"), whole.received);
        QCOMPARE(sum.change + money("1"), whole.change);
        QCOMPARE(sum.refunds, whole.refunds);
        QCOMPARE(sum.refunded, whole.refunded);
        QCOMPARE(sum.loansLent + 1, whole.loansLent);
        QCOMPARE(sum.depositLent + money("50"), whole.depositLent);
        QCOMPARE(sum.loansReturned, whole.loansReturned);
        QCOMPARE(sum.fees + money("2"), whole.fees);
        QCOMPARE(sum.depositTaken, whole.depositTaken);
        QCOMPARE(sum.depositPaidBack, whole.depositPaidBack);
        QCOMPARE(sum.waivers, whole.waivers);
        QCOMPARE(sum.shifts.size(), whole.shifts.size());
    }

    // Every loan names the till it was lent at, who lent it and the till it came back at.
    void loansKeepTheirTills() {
        QList<QStringList> rows;
        Statement q = db().prepare(QStringLiteral("SELECT l.内部编码,c.收银台,c.操作员,c.归还收银台 FROM 租借单 l LEFT "
                                                  "JOIN 租借收银台 c ON c.租借单序号=l.序号 "
                                                  "ORDER BY l.序号"));
        while (q.next())
            rows << QStringList{q.text(QStringLiteral("内部编码")), q.text(QStringLiteral("收银台")),
                                q.text(QStringLiteral("操作员")), q.text(QStringLiteral("归还收银台"))};
        const QString who = Operator::current().account;
        QCOMPARE(rows, (QList<QStringList>{
                           {"K1", One, who, Two}, {"K2", One, who, ""}, {"K3", Two, who, Two}, {"A1", "", "", ""}}));
    }

    // A loan lent before the tills of loans were kept gets the till it comes back at.
    void oldLoanReturnedGetsItsReturnTill() {
        setTill(Two);
        ReportFixture::addLoan(db(), QStringLiteral("2016-01-05 09:00:00"), QString());
        const qint64 loan = db().scalar(QStringLiteral("SELECT max(序号) FROM 租借单")).toLongLong();
        QVERIFY(returnLoan(db(), loan, QDateTime(QDate(2016, 1, 6), QTime(9, 0))));
        setTill(One);
        QCOMPARE(db().scalar(QStringLiteral("SELECT 归还收银台 FROM 租借收银台 WHERE 租借单序号=?"), {loan}).toString(),
                 Two);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 租借收银台 WHERE 租借单序号=?"), {loan}).toLongLong(),
                 1);
        QCOMPARE(dayTakings(db(), QDate(2016, 1, 6), Two).loansReturned, 1);
        QCOMPARE(dayTakings(db(), QDate(2016, 1, 6), One).loansReturned, 0);
    }

    // The report names the till when it is one till's, below the day: on screen, printed and exported; the whole
    // shop's keeps its layout.
    void reportNamesItsTill() {
        const ReportTable whole = dayTakingsTable(dayTakings(db(), Day));
        QCOMPARE(whole[2][0], QStringLiteral("零售单数"));
        for (const QStringList& row : whole)
            QVERIFY(row[0] != QStringLiteral("收银台"));
        const DayTakings one = dayTakings(db(), Day, Two);
        const ReportTable table = dayTakingsTable(one);
        QCOMPARE(table[1], (QStringList{QStringLiteral("日期"), QStringLiteral("2016-02-29")}));
        QCOMPARE(table[2], (QStringList{QStringLiteral("收银台"), Two}));
        QCOMPARE(table[3], (QStringList{QStringLiteral("零售单数"), QStringLiteral("2")}));
        const PrintDocument doc = dayReportDocument(one, QStringLiteral("书香书店"), std::nullopt);
        QVERIFY(doc.title.contains(Two));
        bool named = false;
        for (const PrintBlock& block : doc.blocks)
            named = named || (block.kind == PrintBlock::Kind::Pair && block.text == QStringLiteral("收银台") &&
                              block.value == Two);
        QVERIFY(named);
        const auto rows = dayTakingsRows(one, std::nullopt);
        QVariantList first;
        QVariantList second;
        QVERIFY(rows->next(first) && rows->next(second));
        QCOMPARE(first.value(0).toString(), QStringLiteral("日期"));
        QCOMPARE(second.value(0).toString(), QStringLiteral("收银台"));
        QCOMPARE(second.value(1).toString(), Two);
    }

    // The shift list of one till holds that till's shifts only; "全部" every one.
    void shiftListOfOneTill_data() {
        QTest::addColumn<QString>("till");
        QTest::addColumn<QStringList>("tills");
        QTest::newRow("全部") << QString() << QStringList{Two, One};
        QTest::newRow("一号台") << One << QStringList{One};
        QTest::newRow("二号台") << Two << QStringList{Two};
        QTest::newRow("其他") << QStringLiteral("三号台") << QStringList{};
    }
    void shiftListOfOneTill() {
        QFETCH(QString, till);
        QFETCH(QStringList, tills);
        Statement q = db().prepare(shiftListSql(!till.isEmpty()));
        if (!till.isEmpty())
            q.bind(1, till);
        QStringList shown;
        while (q.next())
            shown << q.text(QStringLiteral("收银台"));
        QCOMPARE(shown, tills);
    }
};

QTEST_MAIN(TillReportTest)
#include "TillReportTest.moc"
