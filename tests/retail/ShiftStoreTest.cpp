// The cashier's shift: its sums against figures worked out by hand, each till on its own, what a refused write
// leaves, a shift left open across a restart, and the Z report read back from its PDF.

#include "retail/ShiftStore.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/Deposits.h"
#include "core/Settings.h"
#include "core/Till.h"
#include "gui/DocumentPainter.h"
#include "rental/RentalRules.h"
#include "rental/RentalStore.h"
#include "retail/BillStore.h"
#include "retail/RefundStore.h"
#include "support/TestFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One step of a case, in order, a minute after the one before.
struct Step {
    // Steps that name no amount keep "0" in a, b and c, which money() reads as zero, so rows can
    // write {Step::Refund} or {Step::OtherTill} with nothing else.
    enum Kind {
        Open,          // a: the float
        Bill,          // a: the bill's total; b: paid in cash; c: paid by WeChat
        Refund,        // the last bill, every line: its total goes out in cash
        Fee,           // a: the fee taken at a return
        DepositIn,     // a: taken at the desk
        DepositOut,    // a: paid back at the desk
        CashInOut,     // a: put in (positive) or taken out (negative)
        DepositEdited, // a: added to the deposit in the person editor (no cash moves)
        OtherTill,     // the steps that follow are stored at another till, until the next OtherTill
    };
    Kind kind;
    // Amounts are kept as text so that data rows can be written as brace lists; run() parses them
    // only when the step is played.
    const char* a;
    const char* b;
    const char* c;
    // The defaults let a row give only the fields its kind uses: {Step::Open, "200"} leaves b and
    // c at "0".
    Step(Kind k = Open, const char* first = "0", const char* second = "0", const char* third = "0")
        : kind(k), a(first), b(second), c(third) {}
};

// Uses parseOrThrow, so a malformed amount in a data row throws instead of yielding a value.
Money money(const char* text) {
    return Money::parseOrThrow(QString::fromLatin1(text));
}

// Writes the PDF to a temporary file and runs pdftotext on it with -layout, reading the text from
// its standard output; a failed write or a run over 30 seconds gives an empty string, so every
// later contains() check fails.
QString pdfText(const QByteArray& pdf) {
    // The temporary directory and its file are removed when this function returns, after pdftotext
    // has finished with them.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shift.pdf"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return {};
    out.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return {};
    // The font's glyphs read back as their compatibility forms: compare normalised text.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

// QTest data columns and QFETCH need the column type registered as a metatype, so QList<Step> can
// be used as the steps column.
Q_DECLARE_METATYPE(QList<Step>)

class ShiftStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    // The test's own clock: each tick() moves it on one minute and pins Clock to it, so every
    // movement gets its own time after the shift's opening.
    QDateTime m_now;
    // The number storeBill returned for the last sell(); refundLastBill refunds that bill.
    QString m_lastBill;
    // Gives each lent book a fresh code (K1, K2, …), so takeFee can lend more than once in one
    // case.
    qint64 m_loans = 0;

    Database& db() { return m_fx->db(); }

    // Pinning Clock makes code that reads the clock see the same moment as m_now.
    void tick() {
        m_now = m_now.addSecs(60);
        Clock::pin(m_now);
    }
    // The shift calls take no till argument; tillsApart shows that they act on the till named by
    // this setting.
    static void setTill(const QString& till) {
        Settings::current().setValue(QStringLiteral("Database"), QStringLiteral("Till"), till);
    }

    // A bill of one line at that total, paid in cash and by WeChat, stored as the checkout stores it.
    void sell(Money total, Money cash, Money mobile) {
        // One copy priced at the total, so the bill's one line comes to exactly that amount.
        const CounterBook book{QStringLiteral("B1"), QStringLiteral("书"), QStringLiteral("作者"), total,
                               QStringLiteral("社"), QStringLiteral("I1"), QStringLiteral("图书")};
        const QList<BillLine> lines{makeBillLine(book, QStringLiteral("1"), 1)};
        const BillTotals totals = billTotals(lines, QStringLiteral("1"));
        // Cash is always the first payment; WeChat is added only when its amount is not zero.
        QList<Payment> paid{{CashMethod, cash}};
        if (mobile != Money())
            paid.append({QStringLiteral("微信"), mobile});
        // Change is worked out against the discounted total; a refused settlement fails the test
        // with its own error text.
        const Settlement settled = settlePayment(*totals.discounted, paid);
        QVERIFY2(settled.ok(), qPrintable(settled.error));
        m_lastBill = storeBill(db(), BillHeader{QString(), QStringLiteral("书店"), m_now, 6}, lines, totals,
                               settled.received, settled.change, settled.payments);
    }
    // Reopens the bill as the refund window would and asks for every line's refundable quantity,
    // so the whole bill goes back.
    void refundLastBill() {
        const std::optional<RefundableBill> bill = openBillForRefund(db(), m_lastBill);
        QVERIFY(bill);
        RefundRequest request;
        request.billNumber = m_lastBill;
        request.reason = QStringLiteral("质量问题");
        request.at = m_now;
        request.operatorAccount = QStringLiteral("admin");
        // Each line's request carries its serial and its full refundable quantity.
        for (const RefundableLine& line : bill->lines)
            request.lines << RefundLineRequest{line.serial, line.refundable()};
        storeRefund(db(), request);
    }
    // A loan returned with that fee.
    void takeFee(Money fee) {
        // P1 is the person that init() creates with a deposit of 100.
        DeskPerson person;
        person.code = QStringLiteral("P1");
        person.name = QStringLiteral("张三");
        person.status = QStringLiteral("正常");
        DeskBook book;
        book.code = QStringLiteral("K%1").arg(++m_loans);
        book.name = QStringLiteral("书");
        // The loan is dated a day before now and is returned now under rules whose only fee is the
        // one per loan; the true result of returnLoan is checked.
        const qint64 loan = lendBook(db(), person, book, m_now.addDays(-1));
        RentalRules rules;
        rules.feePerLoan = fee;
        QVERIFY(returnLoan(db(), loan, m_now, rules));
    }

    // Each step first moves the clock on one minute, so its movement falls after the one before it
    // and after the shift's opening.
    void run(const QList<Step>& steps) {
        // Flips on every OtherTill step: the first switches to 二号台, the next switches back to 一号台.
        bool otherTill = false;
        for (const Step& step : steps) {
            tick();
            switch (step.kind) {
            case Step::Open:
                startShift(db(), money(step.a));
                break;
            case Step::Bill:
                sell(money(step.a), money(step.b), money(step.c));
                break;
            case Step::Refund:
                refundLastBill();
                break;
            case Step::Fee:
                takeFee(money(step.a));
                break;
            case Step::DepositIn:
                // Deposits taken and paid back go through the same call; DepositOut only negates
                // the amount.
                moveDeposit(db(), QStringLiteral("P1"), money(step.a), m_now);
                break;
            case Step::DepositOut:
                moveDeposit(db(), QStringLiteral("P1"), -money(step.a), m_now);
                break;
            // Changes the deposit column directly and settles it as an edit inside one
            // transaction; the last sums row expects that this moves no cash.
            case Step::DepositEdited: {
                Transaction tx(db());
                db().exec(QStringLiteral("UPDATE 人员资料 SET 押金=押金+? WHERE 人员编码='P1'"), {step.a});
                settleDeposit(db(), QStringLiteral("P1"), DepositKind::Edited, m_now);
                tx.commit();
                break;
            }
            case Step::CashInOut:
                // A negative amount takes cash out and a positive one puts it in; the reason is
                // always 零钱.
                recordCashMovement(db(), money(step.a), QStringLiteral("零钱"));
                break;
            case Step::OtherTill:
                otherTill = !otherTill;
                setTill(otherTill ? QStringLiteral("二号台") : QStringLiteral("一号台"));
                break;
            }
        }
        // Afterwards the till is back at 一号台, whatever the number of OtherTill steps, and one more
        // tick puts the close after the last step.
        setTill(QStringLiteral("一号台"));
        tick();
    }

    // The text is appended after FROM without change, so callers can pass a WHERE clause too, as
    // refusals does.
    qint64 count(const char* table) {
        return db().scalar(QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(table)).toLongLong();
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    // Empties every shift, bill, refund, loan and deposit table so that each data row starts from
    // nothing. It then recreates P1 with a deposit of 100 and an opening ledger row dated before
    // any shift, which the float-alone row shows is not counted.
    void init() {
        db().execBatch(QStringLiteral(
            "DELETE FROM 交班记录; DELETE FROM 交班付款; DELETE FROM 存取款; DELETE FROM 零售单; DELETE FROM 付款明细; "
            "DELETE FROM 退货单; DELETE FROM 退货明细; DELETE FROM 租借单; DELETE FROM 租金收入; DELETE FROM 押金流水; "
            "DELETE FROM 人员资料; INSERT INTO 人员资料(人员编码,姓名,押金,状态) VALUES('P1','张三',100,'正常');"));
        db().exec(QStringLiteral("INSERT INTO 押金流水(时间,人员编码,金额,类别,收银台,操作员) "
                                 "VALUES('2016-01-01',?,100,'期初','一号台','')"),
                  {QStringLiteral("P1")});
        setTill(QStringLiteral("一号台"));
        // Each case starts from the fixture's pinned moment, so the step times are the same on
        // every run.
        m_now = TestFixture::pinnedMoment();
        Clock::pin(m_now);
    }
    void cleanupTestCase() {
        Clock::pin(TestFixture::pinnedMoment());
        m_fx.reset();
    }

    // The figures of a closed shift, worked out by hand: expected = float + cash − change + fees + deposits taken
    // − refunds − deposits paid back ± cash put in or taken out.
    void sums_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("counted");
        // 应有现金, 差额, then 现金收款 找零 租金收入 收取押金 退款付现 退还押金 存取款, then 收款 by method
        QTest::addColumn<QStringList>("figures");

        QTest::newRow("the float alone") << QList<Step>{{Step::Open, "200"}} << "200"
                                         << QStringList{"200", "0", "0", "0", "0", "0", "0", "0", "0", "现金 0"};
        // Float 100, a bill of 37.5 paid with 50 gives 12.5 change: 100 + 50 − 12.5 = 137.5
        // expected, and a count of 130 gives −7.5.
        QTest::newRow("a cash sale with change, counted short")
            << QList<Step>{{Step::Open, "100"}, {Step::Bill, "37.5", "50"}} << "130"
            << QStringList{"137.5", "-7.5", "50", "12.5", "0", "0", "0", "0", "0", "现金 50"};
        // 50 + 30 cash = 80 expected; the 50 by WeChat appears only among the methods, and a count
        // of 80.01 gives +0.01.
        QTest::newRow("cash and WeChat: the drawer gets only the cash")
            << QList<Step>{{Step::Open, "50"}, {Step::Bill, "80", "30", "50"}} << "80.01"
            << QStringList{"80", "0.01", "30", "0", "0", "0", "0", "0", "0", "现金 30", "微信 50"};
        // 100 + 50 − 5 + 3.5 + 50 − 20 − 20 (refund of the second bill, paid out in cash though it
        // was paid by WeChat) + 30 − 100 = 88.5.
        QTest::newRow("every kind of movement")
            << QList<Step>{{Step::Open, "100"}, {Step::Bill, "45", "50"}, {Step::Bill, "20", "0", "20"},
                           {Step::Fee, "3.5"},  {Step::DepositIn, "50"},  {Step::DepositOut, "20"},
                           {Step::Refund},      {Step::CashInOut, "30"},  {Step::CashInOut, "-100"}}
            << "88.5" << QStringList{"88.5", "0", "50", "5", "3.5", "50", "20", "20", "-70", "现金 50", "微信 20"};
        // Only the final 1.2 bill counts: 20 + 2 − 0.8 = 21.2; the steps before Open, the edited
        // deposit and everything between the two OtherTill steps are left out.
        QTest::newRow("before the shift, at another till or in the person editor: not counted")
            << QList<Step>{{Step::Bill, "10", "10"},    {Step::Fee, "2"},
                           {Step::DepositIn, "5"},      {Step::Open, "20"},
                           {Step::DepositEdited, "40"}, {Step::OtherTill},
                           {Step::Bill, "99", "100"},   {Step::Fee, "4"},
                           {Step::DepositIn, "7"},      {Step::Refund},
                           {Step::OtherTill},           {Step::Bill, "1.2", "2"}}
            << "20" << QStringList{"21.2", "-1.2", "2", "0.8", "0", "0", "0", "0", "0", "现金 2"};
    }
    void sums() {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, counted);
        QFETCH(QStringList, figures);
        run(steps);
        // Taken before the close so that the loop below can check what the open shift showed
        // against the same figures.
        const std::optional<Shift> open = openShift(db(), QStringLiteral("一号台"));
        QVERIFY(open);
        const Shift closed = closeShift(db(), Money::parseOrThrow(counted));
        QVERIFY(!openShift(db(), QStringLiteral("一号台")));
        // What the close stored, read back, and what the open shift showed before it.
        const std::optional<Shift> stored = storedShift(db(), closed.serial);
        QVERIFY(stored);
        for (const Shift& shift : {*stored, *open}) {
            QStringList got{shift.expected.toString()};
            // The open shift has no count yet, so its difference slot takes the expected value,
            // and one list serves both shifts.
            got << (shift.counted ? shift.difference.toString() : figures[1]);
            for (const Money m : {shift.cashReceived, shift.change, shift.fees, shift.depositsTaken,
                                  shift.refundsPaidOut, shift.depositsPaidBack, shift.cashInOut})
                got << m.toString();
            for (const Payment& paid : shift.paidBy)
                got << paid.method + u' ' + paid.amount.toString();
            QCOMPARE(got, figures);
        }
        QCOMPARE(stored->counted, std::optional<Money>(Money::parseOrThrow(counted)));
        QCOMPARE(stored->till, QStringLiteral("一号台"));
        QVERIFY(!stored->isOpen());
        // The next shift starts from nothing.
        tick();
        startShift(db(), Money());
        QCOMPARE(openShift(db(), QStringLiteral("一号台"))->expected, Money());
    }

    // Two tills on one database each have their own shift, and the day lists both.
    void tillsApart() {
        // 一号台 opens with 10; 二号台 then opens with 20 and sells 5 in cash, so its count of 25 leaves
        // no difference.
        startShift(db(), money("10"));
        tick();
        setTill(QStringLiteral("二号台"));
        startShift(db(), money("20"));
        sell(money("5"), money("5"), Money());
        tick();
        QCOMPARE(closeShift(db(), money("25")).difference, Money());
        setTill(QStringLiteral("一号台"));
        // 一号台 is still open with only its float; the sale at 二号台 does not reach it.
        const std::optional<Shift> first = openShift(db(), QStringLiteral("一号台"));
        QVERIFY(first);
        QCOMPARE(first->expected, money("10"));
        // Both shifts of the day are listed, 一号台 first, and the next day has none.
        const QList<Shift> day = shiftsOfDay(db(), m_now.date());
        QCOMPARE(day.size(), 2);
        QCOMPARE(day[0].till, QStringLiteral("一号台"));
        QVERIFY(day[0].isOpen());
        QCOMPARE(day[1].till, QStringLiteral("二号台"));
        QCOMPARE(day[1].counted, std::optional<Money>(money("25")));
        QVERIFY(shiftsOfDay(db(), m_now.date().addDays(1)).isEmpty());
    }

    // Every refusal says why and writes nothing.
    void refusals_data() {
        // When true, a shift with a float of 10 is opened before the action, so "open twice" and
        // the cash and close rows find a shift.
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("action"); // 0 open, 1 cash in/out, 2 close
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::newRow("open twice") << true << 0 << "0"
                                    << ""
                                    << "本收银台已开班，请先交班";
        QTest::newRow("a negative float") << false << 0 << "-1"
                                          << ""
                                          << "备用金不能为负数";
        QTest::newRow("cash in with no shift") << false << 1 << "5"
                                               << "零钱"
                                               << "尚未开班，请先开班";
        QTest::newRow("nothing put in") << true << 1 << "0"
                                        << "零钱"
                                        << "金额不能为0";
        // A reason of spaces only is refused like an empty one.
        QTest::newRow("no reason") << true << 1 << "-5"
                                   << "  "
                                   << "请输入存取款原因";
        // Fifty-one characters, one over the limit named in the message.
        QTest::newRow("a reason too long") << true << 1 << "5" << QString(51, u'因') << "原因不能超过50个字符";
        QTest::newRow("close with no shift") << false << 2 << "0"
                                             << ""
                                             << "尚未开班，请先开班";
        QTest::newRow("a negative count") << true << 2 << "-0.01"
                                          << ""
                                          << "实点现金不能为负数";
    }
    void refusals() {
        QFETCH(bool, opened);
        QFETCH(int, action);
        QFETCH(QString, amount);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        if (opened)
            startShift(db(), money("10"));
        // The amount is parsed before the try, so a parse error is not mistaken for a refusal.
        const Money value = Money::parseOrThrow(amount);
        try {
            if (action == 0)
                startShift(db(), value);
            else if (action == 1)
                recordCashMovement(db(), value, reason);
            else
                closeShift(db(), value);
            QFAIL("not refused");
        } catch (const ShiftError& error) {
            QCOMPARE(error.message(), message);
        }
        // A refused call must leave only the shift opened above: no cash movement, no rows per
        // method and no closed shift.
        QCOMPARE(count("交班记录"), qint64(opened ? 1 : 0));
        QCOMPARE(count("存取款"), qint64(0));
        QCOMPARE(count("交班付款"), qint64(0));
        QCOMPARE(count("交班记录 WHERE 交班时间 IS NOT NULL"), qint64(0));
    }

    // A failed close leaves the shift open as it was.
    void failedCloseKeepsTheShift() {
        startShift(db(), money("10"));
        tick();
        sell(money("3"), money("5"), Money());
        // The close must write rows to 交班付款; refusing those inserts makes it throw. The checks
        // that follow show that it then leaves no close time and the shift is unchanged.
        TestFixture::refuseWrites(db(), QStringLiteral("no_shift_methods"), QStringLiteral("交班付款"),
                                  QStringLiteral("INSERT"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, closeShift(db(), money("13")));
        TestFixture::dropRefusal(db(), QStringLiteral("no_shift_methods"), QStringLiteral("交班付款"));
        const std::optional<Shift> open = openShift(db(), QStringLiteral("一号台"));
        QVERIFY(open);
        // 10 float + 5 cash − 2 change = 13, as it was before the failed close.
        QCOMPARE(open->expected, money("13"));
        QCOMPARE(count("交班记录 WHERE 交班时间 IS NOT NULL"), qint64(0));
        QCOMPARE(closeShift(db(), money("13")).difference, Money());
    }

    // A shift left open when the program ends is still open, with its takings, after the next start.
    void openAcrossRestart() {
        startShift(db(), money("100"));
        tick();
        sell(money("8"), money("10"), Money());
        recordCashMovement(db(), money("-50"), QStringLiteral("存银行"));
        // The shift lives only in the database, so closing and reopening the database stands for a
        // restart of the program.
        m_fx->closeDatabase();
        m_fx->openDatabase();
        tick();
        const std::optional<Shift> open = openShift(db(), QStringLiteral("一号台"));
        QVERIFY(open);
        QCOMPARE(open->openingFloat, money("100"));
        QCOMPARE(open->openedBy, QStringLiteral("admin"));
        // 100 + 10 − 2 change − 50 taken to the bank = 58.
        QCOMPARE(open->expected, money("58"));
        // The shift is still open after the restart, so a new one is refused.
        QVERIFY_THROWS_EXCEPTION(ShiftError, startShift(db(), Money()));
        QCOMPARE(closeShift(db(), money("58")).expected, money("58"));
    }

    // The Z report says what the shift stored.
    void report() {
        startShift(db(), money("100"));
        tick();
        // 20 cash and 17.5 by WeChat make up 37.5 with no change, so expected = 100 + 20 = 120 and
        // a count of 119 gives −1.00.
        sell(money("37.5"), money("20"), money("17.5"));
        tick();
        const Shift shift = closeShift(db(), money("119"));
        const PrintDocument doc = shiftReportDocument(shift, QStringLiteral("新华书店"));
        const QByteArray pdf = documentPdf(doc, ReceiptSettings::Paper::Roll80);
        // When PAGORAQ_SCREENSHOT_DIR is set, a copy of the PDF is kept there for inspection; the
        // checks do not depend on it.
        if (const QString shots = qEnvironmentVariable("PAGORAQ_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QFile file(shots + QStringLiteral("/shift-report.pdf"));
            if (file.open(QIODevice::WriteOnly))
                file.write(pdf);
        }
        const QString text = pdfText(pdf);
        // The wanted text is normalised the same way as pdfText's output; on a miss the whole
        // extracted text is printed to show what the PDF held.
        const auto has = [&text](const char* expected) {
            const QString wanted = QString::fromUtf8(expected).normalized(QString::NormalizationForm_KC);
            if (!text.contains(wanted))
                qWarning().noquote() << text;
            return text.contains(wanted);
        };
        QVERIFY(has("新华书店"));
        QVERIFY(has("交班报表"));
        QVERIFY(has("一号台"));
        QVERIFY(has("2016-02-29 10:13:12"));
        QVERIFY(has("120.00")); // 应有现金
        QVERIFY(has("119.00")); // 实点现金
        QVERIFY(has("-1.00"));  // 差额
        QVERIFY(has("17.50"));  // 微信
        QVERIFY(has("收款(微信)"));
    }
};

QTEST_MAIN(ShiftStoreTest)
#include "ShiftStoreTest.moc"
