// Stock tracking: every write that moves copies records its movement in its own transaction, a book's 数量 always
// equals the sum of its movements, and with tracking off nothing touches 数量.

#include "catalogue/BookImport.h"
#include "catalogue/BookStore.h"
#include "core/Database.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "core/Till.h"
#include "rental/RentalRules.h"
#include "rental/RentalStore.h"
#include "retail/BillStore.h"
#include "retail/RefundStore.h"
#include "support/TestFixture.h"
#include "support/TwoTills.h"

#include <QTest>

#include <memory>

namespace {

// The writes that may move copies of B1 (a sale of two lines, a refund, a loan and its return, the editor).
enum class Write {
    Sale,
    SaleOfOneBookOnTwoLines,
    RefundBackToShelf,
    RefundWrittenOff,
    Loan,
    LoanReturned,
    LoanReturnedUnderRules,
    BookRewritten,
    BookImported,
    NewBook,
};

// A fixed moment, so every sale, refund and loan in these tests carries the same time, and a
// return three days later has a known length.
const QDateTime Now(QDate(2016, 2, 29), QTime(10, 11, 12));

} // namespace

// Registers Write with Qt's meta-type system, which QTest::addColumn and QFETCH need in order to
// carry it as a data column.
Q_DECLARE_METATYPE(Write)

class StockStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    // Both settings are written as the strings "1" or "0"; AllowNegative defaults to on, so only
    // shortage and the two-till test refuse negative stock.
    static void setStock(bool track, bool allowNegative = true) {
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), track ? "1" : "0");
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("AllowNegative"),
                                     allowNegative ? "1" : "0");
    }

    // Every book gets the same author, a price of 10, an added time before Now, and status 1
    // unless a withdrawn row is wanted.
    void addBook(const QString& code, const QVariant& count, int status = 1) {
        db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,状态,添加时间) "
                                 "VALUES(?,?,'作者','10',?,?,'2016-01-01 09:00:00.000')"),
                  {code, QStringLiteral("书") + code, count, status});
    }

    qint64 count(const QString& code) {
        // The row with the highest 序号 is the code's newest, so the withdrawn B1 row with 7 copies
        // is never read; a NULL 数量 reads as 0 here.
        return db()
            .scalar(QStringLiteral("SELECT 数量 FROM 图书资料 WHERE 内部编码=? ORDER BY 序号 DESC LIMIT 1"), {code})
            .toLongLong();
    }

    QStringList reasons(const QString& code) {
        // Each movement becomes its reason followed by its change, for example 销售 and -2 giving
        // "销售-2", in the order the movements were written.
        Statement rows = db().prepare(QStringLiteral("SELECT 原因,变动 FROM 库存流水 WHERE 内部编码=? ORDER BY 序号"));
        rows.bindAll({code});
        QStringList found;
        while (rows.next())
            found << rows.text(QStringLiteral("原因")) + rows.text(QStringLiteral("变动"));
        return found;
    }

    QString sell(const QList<std::pair<QString, QString>>& codesAndQuantities) {
        QList<BillLine> lines;
        for (const auto& [code, quantity] : codesAndQuantities)
            lines << makeBillLine(*findActiveBook(db(), code), quantity, int(lines.size()) + 1);
        const BillTotals totals = billTotals(lines, QStringLiteral("1"));
        BillHeader header;
        header.shopName = QStringLiteral("书店");
        header.created = Now;
        return storeBill(db(), header, lines, totals, *totals.discounted, Money());
    }

    void refund(const QString& bill, qint64 quantity, ReturnedCopies copies) {
        const std::optional<RefundableBill> open = openBillForRefund(db(), bill);
        RefundRequest request;
        request.billNumber = bill;
        request.copies = copies;
        request.reason = QStringLiteral("质量问题");
        request.at = Now;
        request.operatorAccount = QStringLiteral("admin");
        // Only the bill's first line is refunded, with the quantity asked for.
        request.lines << RefundLineRequest{open->lines.first().serial, quantity};
        storeRefund(db(), request);
    }

    qint64 lend(const QString& code) {
        // P1 is the person init() inserts, with a deposit of 100.
        return lendBook(db(), *findDeskPerson(db(), QStringLiteral("P1")), *findDeskBook(db(), code), Now);
    }

    static BookWrite bookWrite(const QString& code, qint32 count) {
        BookWrite write;
        write.book.ISBN = code;
        write.book.Name = QStringLiteral("新书名");
        write.book.Price = Money::parseOrThrow(QStringLiteral("12"));
        write.book.Count = count;
        write.medium = QStringLiteral("图书");
        return write;
    }

    // The sale a refund takes back is made before the write under test.
    void prepare(Write write) {
        // A refund needs a bill of three copies of B1 made first, and a return needs an open loan,
        // so both exist before the write under test.
        if (write == Write::RefundBackToShelf || write == Write::RefundWrittenOff)
            m_bill = sell({{"B1", "3"}});
        if (write == Write::LoanReturned || write == Write::LoanReturnedUnderRules)
            m_loan = lend(QStringLiteral("B1"));
    }

    void perform(Write write) {
        switch (write) {
        case Write::Sale:
            sell({{"B1", "2"}, {"B2", "1"}});
            return;
        case Write::SaleOfOneBookOnTwoLines:
            // Two lines of the same book, and "03" must read as 3: the tracked count becomes 5 - 1
            // - 3 = 1 with one movement per line.
            sell({{"B1", "1"}, {"B1", "03"}});
            return;
        case Write::RefundBackToShelf:
            refund(m_bill, 2, ReturnedCopies::BackToShelf);
            return;
        case Write::RefundWrittenOff:
            refund(m_bill, 2, ReturnedCopies::WrittenOff);
            return;
        case Write::Loan:
            lend(QStringLiteral("B1"));
            return;
        case Write::LoanReturned:
            QVERIFY(returnLoan(db(), m_loan, Now.addDays(3)));
            return;
        case Write::LoanReturnedUnderRules: {
            RentalRules rules;
            rules.feePerLoan = Money::parseOrThrow(QStringLiteral("1"));
            QVERIFY(returnLoan(db(), m_loan, Now.addDays(3), rules));
            return;
        }
        case Write::BookRewritten: {
            Transaction tx(db());
            rewriteBook(db(), bookWrite(QStringLiteral("B1"), 99));
            tx.commit();
            return;
        }
        case Write::BookImported: {
            BookImport import;
            Transaction tx(db());
            import.update(db(), {"B1", "书B1", "作者", "10", "99", "", "", "图书", ""}, QList<bool>(9, true));
            tx.commit();
            return;
        }
        case Write::NewBook: {
            Transaction tx(db());
            // B9 is not in the catalogue, so with tracking on its 4 copies are recorded as its
            // opening stock.
            writeNewBook(db(), bookWrite(QStringLiteral("B9"), 4), Now);
            tx.commit();
            return;
        }
        }
    }

    QString m_bill;
    qint64 m_loan = 0;
    // Set while the refusal on 库存流水 is installed, so cleanup() can drop it when a failed check
    // leaves the test early.
    bool m_refusing = false;

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void init() {
        // Empties every table these tests write, so each test and each half of movements() starts
        // from the same catalogue and people.
        db().execBatch(
            QStringLiteral("DELETE FROM 库存流水; DELETE FROM 退货明细; DELETE FROM 退货单; DELETE FROM 零售单; "
                           "DELETE FROM 租金收入; DELETE FROM 租借单; DELETE FROM 图书资料; "
                           "DELETE FROM 人员资料;"));
        db().exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,押金,状态) VALUES('P1','张三','100','正常')"));
        // Same code with an older 序号 and status 0: checks that counts and opening stock go by the
        // newest row.
        addBook(QStringLiteral("B1"), 7, 0); // an older, withdrawn row of the same code
        addBook(QStringLiteral("B1"), 5);
        addBook(QStringLiteral("B2"), 3);
        // B3 has a NULL count, which recordOpeningStock must fill without writing a movement for
        // it.
        addBook(QStringLiteral("B3"), QVariant()); // no count stored
        setStock(false);
    }
    void cleanup() {
        if (m_refusing) // a failed check left it
            TestFixture::dropRefusal(db(), QStringLiteral("refuse_movement"), QStringLiteral("库存流水"));
        m_refusing = false;
        // Tracking is switched back off after every test, so the next one starts with the default.
        setStock(false);
    }
    void cleanupTestCase() { m_fx.reset(); }

    // After every kind of write: with stock tracked, 数量 moves by the write's copies and equals the sum of its
    // movements, each stamped with the write's document, till and operator; with tracking off (the default) the
    // writes leave 数量 as the catalogue holds it and record nothing.
    void movements_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("trackedCount");
        QTest::addColumn<QStringList>("movements"); // of the code, opening first
        QTest::addColumn<qint64>("untrackedCount");

        // Tracked: B1 opens at 5 and the two-copy sale leaves 5 - 2 = 3; untracked it stays at 5.
        QTest::newRow("sale") << Write::Sale << "B1" << qint64(3) << QStringList{"期初5", "销售-2"} << qint64(5);
        QTest::newRow("sale: the other line")
            << Write::Sale << "B2" << qint64(2) << QStringList{"期初3", "销售-1"} << qint64(3);
        QTest::newRow("sale of one book on two lines") << Write::SaleOfOneBookOnTwoLines << "B1" << qint64(1)
                                                       << QStringList{"期初5", "销售-1", "销售-3"} << qint64(5);
        QTest::newRow("refund back to the shelf")
            << Write::RefundBackToShelf << "B1" << qint64(4) << QStringList{"期初5", "销售-3", "退货2"} << qint64(5);
        // Written off: the sale takes 3 (5 to 2), the refund puts 2 back (4), and the write-off
        // takes them out again, leaving 2.
        QTest::newRow("refund written off") << Write::RefundWrittenOff << "B1" << qint64(2)
                                            << QStringList{"期初5", "销售-3", "退货2", "报损-2"} << qint64(5);
        QTest::newRow("loan") << Write::Loan << "B1" << qint64(4) << QStringList{"期初5", "借出-1"} << qint64(5);
        QTest::newRow("loan returned") << Write::LoanReturned << "B1" << qint64(5)
                                       << QStringList{"期初5", "借出-1", "归还1"} << qint64(5);
        QTest::newRow("loan returned with a fee") << Write::LoanReturnedUnderRules << "B1" << qint64(5)
                                                  << QStringList{"期初5", "借出-1", "归还1"} << qint64(5);
        // The editor writes the count only while stock is not tracked.
        QTest::newRow("book rewritten") << Write::BookRewritten << "B1" << qint64(5) << QStringList{"期初5"}
                                        << qint64(99);
        QTest::newRow("book updated by an import") << Write::BookImported << "B1" << qint64(5) << QStringList{"期初5"}
                                                   << qint64(99);
        QTest::newRow("new book: its count is its opening stock")
            << Write::NewBook << "B9" << qint64(4) << QStringList{"期初4"} << qint64(4);
    }
    void movements() {
        QFETCH(Write, write);
        QFETCH(QString, code);
        QFETCH(qint64, trackedCount);
        QFETCH(QStringList, movements);
        QFETCH(qint64, untrackedCount);

        // Tracking off: selling, refunds and loans leave the count as the catalogue holds it.
        prepare(write);
        perform(write);
        QCOMPARE(count(code), untrackedCount);
        // count() turns NULL into 0, so the next line checks that B3 really is still NULL.
        QCOMPARE(count(QStringLiteral("B3")), qint64(0));
        QVERIFY(db().scalar(QStringLiteral("SELECT 数量 FROM 图书资料 WHERE 内部编码='B3'")).isNull());
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 库存流水")).toLongLong(), qint64(0));

        // Resets the tables and turns tracking off, so the tracked run repeats the same write from
        // the same catalogue.
        init();
        setStock(true);
        // The return value counts the codes given opening movements; afterwards no book may be
        // left with a NULL count.
        QCOMPARE(recordOpeningStock(db(), Now), qint64(2)); // B1 and B2; B3 has none
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 数量 IS NULL")).toLongLong(),
                 qint64(0));
        prepare(write);
        perform(write);
        QCOMPARE(count(code), trackedCount);
        QCOMPARE(reasons(code), movements);
        // An empty list means every code's count equals the sum of its movements.
        QCOMPARE(stockMismatches(db()), QStringList());
        // Every movement but an opening one names its document, and all the till and the operator.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 库存流水 WHERE 原因<>'期初' AND "
                                            "(单据号 IS NULL OR 单据号='')"))
                     .toLongLong(),
                 qint64(0));
        // Every movement, the opening ones included, must carry this test's till and the admin
        // account.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 库存流水 WHERE 收银台<>? OR 操作员<>'admin'"),
                             {tillName()})
                     .toLongLong(),
                 qint64(0));
    }

    // A movement that cannot be written takes its write with it: the sale, refund, loan or return is not stored
    // and the counts stay.
    void failedMovementStoresNothing_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("rowsWritten"); // SQL: the rows the write would add
        QTest::newRow("sale") << Write::Sale << "零售单"
                              << "SELECT count(*) FROM 零售单";
        QTest::newRow("refund") << Write::RefundBackToShelf << "退货单"
                                << "SELECT count(*) FROM 退货单";
        QTest::newRow("refund written off") << Write::RefundWrittenOff << "退货单"
                                            << "SELECT count(*) FROM 退货单";
        QTest::newRow("loan") << Write::Loan << "租借单"
                              << "SELECT count(*) FROM 租借单";
        QTest::newRow("return") << Write::LoanReturnedUnderRules << "租借单"
                                << "SELECT count(*) FROM 租借单 WHERE 归还时间 IS NOT NULL";
    }
    void failedMovementStoresNothing() {
        QFETCH(Write, write);
        QFETCH(QString, rowsWritten);
        setStock(true);
        // Opening stock is recorded before the refusal is installed, so only the write under test
        // meets it.
        recordOpeningStock(db(), Now);
        prepare(write);
        // Measured after prepare(), so a bill or loan made in preparation is part of the baseline.
        const qint64 before = db().scalar(rowsWritten).toLongLong();
        const QStringList movementsBefore = reasons(QStringLiteral("B1"));
        // Every INSERT into 库存流水 now fails with the message "forced", so the movement the write
        // needs cannot be stored.
        TestFixture::refuseWrites(db(), QStringLiteral("refuse_movement"), QStringLiteral("库存流水"),
                                  QStringLiteral("INSERT"), {}, QStringLiteral("forced"));
        m_refusing = true;
        bool failed = false;
        try {
            perform(write);
        } catch (const DatabaseError&) {
            failed = true;
        }
        // The refused movement has to surface as a DatabaseError from the write itself.
        QVERIFY(failed);
        TestFixture::dropRefusal(db(), QStringLiteral("refuse_movement"), QStringLiteral("库存流水"));
        m_refusing = false;
        // The write's own rows were rolled back along with its movement.
        QCOMPARE(db().scalar(rowsWritten).toLongLong(), before);
        QCOMPARE(reasons(QStringLiteral("B1")), movementsBefore);
        QCOMPARE(stockMismatches(db()), QStringList());
    }

    // Taking more copies than the shelf holds: refused with nothing stored under AllowNegative=0, stored (the count
    // below zero) under AllowNegative=1.
    void shortage_data() {
        QTest::addColumn<bool>("allowNegative");
        QTest::addColumn<bool>("loan");
        QTest::addColumn<QString>("quantity");
        // -1 is also the real count when a shortage is allowed: 5 copies less 6 sold gives -1, and
        // a loan after selling all 5 gives -1.
        QTest::addColumn<qint64>("countAfter"); // -1: refused
        QTest::newRow("the last copies sold") << false << false << "5" << qint64(0);
        QTest::newRow("one more than the shelf holds, refused") << false << false << "6" << qint64(-1);
        // Not refused, because allowNegative is on, so this row takes the else branch and compares
        // the count with -1.
        QTest::newRow("one more than the shelf holds, allowed") << true << false << "6" << qint64(-1);
        QTest::newRow("lent with none on the shelf, refused") << false << true << "5" << qint64(-1);
        QTest::newRow("lent with none on the shelf, allowed") << true << true << "5" << qint64(-1);
    }
    void shortage() {
        QFETCH(bool, allowNegative);
        QFETCH(bool, loan);
        QFETCH(QString, quantity);
        QFETCH(qint64, countAfter);
        setStock(true, allowNegative);
        recordOpeningStock(db(), Now);
        if (loan) // the shelf emptied first
            sell({{"B1", quantity}});
        const qint64 bills = db().scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong();
        // Rows marked -1 are refused only while negative stock is not allowed.
        const bool refused = countAfter == -1 && !allowNegative;
        if (refused) {
            if (loan)
                QVERIFY_THROWS_EXCEPTION(StockError, lend(QStringLiteral("B1")));
            else
                QVERIFY_THROWS_EXCEPTION(StockError, sell({{"B2", "1"}, {"B1", quantity}}));
            // A refused loan leaves the 0 the earlier sale left; a refused sale leaves the opening
            // 5.
            QCOMPARE(count(QStringLiteral("B1")), loan ? qint64(0) : qint64(5));
            QCOMPARE(count(QStringLiteral("B2")), qint64(3)); // the bill's other line went with it
            QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong(), bills);
            QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 租借单")).toLongLong(), qint64(0));
        } else {
            if (loan)
                lend(QStringLiteral("B1"));
            else
                sell({{"B1", quantity}});
            QCOMPARE(count(QStringLiteral("B1")), countAfter);
        }
        QCOMPARE(stockMismatches(db()), QStringList());
    }

    // The last copy on the shelf, sold at two tills at the same moment with negative stock refused: one sale
    // stores it, the other is refused with nothing stored, round after round.
    void lastCopySoldOnceAtTwoTills() {
        // The two-till race needs the server; a database file serves one till only.
        if (!TestFixture::onServer())
            QSKIP("the file has one till");
        // Eight rounds, each on its own book with one copy, so every round starts with exactly one
        // copy on the shelf.
        constexpr int Rounds = 8;
        for (int round = 0; round < Rounds; ++round)
            addBook(QStringLiteral("L%1").arg(round), 1);
        setStock(true, false);
        recordOpeningStock(db(), Now);
        for (int round = 0; round < Rounds; ++round) {
            const QString code = QStringLiteral("L%1").arg(round);
            // The callback runs once per till, each with its own connection, and both try to sell
            // the round's single copy.
            const std::array<QString, 2> failures = atTwoTills(m_fx->serverConnection(), [&](int, Database& till) {
                QList<BillLine> lines{makeBillLine(*findActiveBook(till, code), QStringLiteral("1"), 1)};
                const BillTotals totals = billTotals(lines, QStringLiteral("1"));
                BillHeader header;
                header.shopName = QStringLiteral("书店");
                header.created = Now;
                storeBill(till, header, lines, totals, *totals.discounted, Money());
            });
            // The checks expect exactly one of the two failure texts to be empty, meaning one sale
            // stored and one refused.
            QCOMPARE(int(failures[0].isEmpty()) + int(failures[1].isEmpty()), 1);
            QVERIFY(failures[0].startsWith(QStringLiteral("库存不足，不能出库")) ||
                    failures[1].startsWith(QStringLiteral("库存不足，不能出库")));
            QCOMPARE(count(code), qint64(0));
            // Only one bill row names the round's code, so the refused till left nothing behind.
            QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 零售单 WHERE 内部编码=?"), {code}).toLongLong(),
                     qint64(1));
        }
        QCOMPARE(stockMismatches(db()), QStringList());
    }

    // Turning tracking on again records only what changed while it was off; the rows of a code take its newest
    // row's count.
    void openingStock() {
        setStock(true);
        // B1 and B2; B1's two rows both take 5, the count of its newest row.
        QCOMPARE(recordOpeningStock(db(), Now), qint64(2));
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 内部编码='B1' AND 数量=5")).toLongLong(),
            qint64(2));
        // A second call finds nothing changed and records nothing.
        QCOMPARE(recordOpeningStock(db(), Now), qint64(0));
        setStock(false);
        Transaction tx(db());
        // With tracking off the editor writes B2's count as 8, and the untracked sale leaves it at
        // 8.
        rewriteBook(db(), bookWrite(QStringLiteral("B2"), 8));
        tx.commit();
        sell({{"B2", "1"}});
        setStock(true);
        // Only B2 changed; its opening movements are 3 and then 8 - 3 = 5, so their sum again
        // equals its count.
        QCOMPARE(recordOpeningStock(db(), Now), qint64(1));
        QCOMPARE(reasons(QStringLiteral("B2")), (QStringList{"期初3", "期初5"}));
        QCOMPARE(stockMismatches(db()), QStringList());
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(StockStoreTest)
#include "StockStoreTest.moc"
