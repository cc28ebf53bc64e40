// Stock tracking at the counter and the refund window: the shortage warned in the status bar or refused, the
// checkout refused when the copies went meanwhile, and the refund's question where the returned copies go.

#include "core/Database.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/Beep.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "retail/THDAddUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

// Drives the entry, payment and refund windows through their widgets with stock tracking on, and
// checks the status bar, the beeps, the message boxes and the stock on hand that result.
class StockCounterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    LabeledEdit* field(QWidget* form, const char* name) { return named<LabeledEdit>(form, name); }
    // The first panel of the entry window's status bar, where the shortage warning or refusal is
    // shown.
    QString entryStatus() { return named<StatusBar>(LSDAddForm, "StatusBar1")->panelText(0); }
    int lines() { return named<QTableWidget>(LSDAddForm, "XSListView")->rowCount(); }
    // The stock of B1, the only book that init() creates.
    qint64 onHand() { return stockOnHand(db(), QStringLiteral("B1")); }
    qint64 count(const char* sql) { return db().scalar(QString::fromUtf8(sql)).toLongLong(); }

    // Turns stock tracking on; allowNegative chooses whether a shortage is only warned (1) or
    // refused (0). cleanup() turns tracking off again.
    static void setStock(bool allowNegative) {
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), QStringLiteral("1"));
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("AllowNegative"),
                                     allowNegative ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // Enter in the code box, the quantity typed, Enter in the quantity box.
    void scan(const QString& quantity) {
        LabeledEdit* codeBox = field(LSDAddForm, "XSISBNEdit1");
        codeBox->setFocus();
        codeBox->selectAll();
        QTest::keyClicks(codeBox, QStringLiteral("B1"));
        QTest::keyClick(codeBox, Qt::Key_Return);
        LabeledEdit* quantityBox = field(LSDAddForm, "XSCountEdit2");
        // Selecting first makes the typed quantity replace what the box already holds.
        quantityBox->selectAll();
        QTest::keyClicks(quantityBox, quantity);
        QTest::keyClick(quantityBox, Qt::Key_Return);
    }
    void checkout() {
        QTest::mouseClick(named<QPushButton>(LSDAddForm, "XSPaymentSpeedButton"), Qt::LeftButton);
        QVERIFY(LSDPaymentForm);
        LabeledEdit* received = field(LSDPaymentForm, "Edit3");
        // 1000 is received, which covers any bill here (at most 4 × 12.5 = 50); the queued Yes
        // answers the confirmation.
        received->clear();
        QTest::keyClicks(received, QStringLiteral("1000"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(named<QPushButton>(LSDPaymentForm, "SpeedButton1"), Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        AppContext::mdiArea()->show();
    }
    void init() {
        db().execBatch(QStringLiteral("DELETE FROM 库存流水; DELETE FROM 退货明细; DELETE FROM 退货单; "
                                      "DELETE FROM 零售单; DELETE FROM 图书资料;"));
        // B1 starts with 3 copies at 12.5, and recordOpeningStock gives the stock ledger that
        // starting point.
        db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,状态,添加时间) "
                                 "VALUES('B1','围城','钱锺书','12.5',3,1,'2016-01-01 10:00:00.000')"));
        recordOpeningStock(db(), TestFixture::pinnedMoment());
        // Shown messages, queued answers and beeps are reset so that each row counts only its own.
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        Beep::resetCount();
    }
    void cleanup() {
        if (LSDPaymentForm)
            LSDPaymentForm->close();
        if (LSDAddForm)
            LSDAddForm->close();
        if (THDAddForm)
            THDAddForm->close();
        // Lets the event loop handle the closes before the next row opens its windows.
        QTest::qWait(1);
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), QStringLiteral("0"));
    }
    void cleanupTestCase() { m_fx.reset(); }

    // The bill's lines together against the copies on the shelf (3): a shortage shows once in the status bar and
    // the line is added ([Stock] AllowNegative=1), or the line is refused with a beep (0). The checkout then takes
    // the copies of the lines added.
    void shortageAtTheCounter_data() {
        QTest::addColumn<bool>("allowNegative");
        QTest::addColumn<QStringList>("quantities");
        QTest::addColumn<int>("linesAdded");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("onHandAfter");
        QTest::newRow("the last copies") << true << QStringList{"3"} << 1 << "" << qint64(0);
        // Allowed: the line goes in with a warning, and the checkout takes 4 of 3, leaving −1.
        QTest::newRow("one too many, warned")
            << true << QStringList{"4"} << 1 << "库存不足：《围城》现有3本" << qint64(-1);
        QTest::newRow("one too many, refused")
            << false << QStringList{"4"} << 0 << "库存不足，不能出库：《围城》现有3本" << qint64(3);
        // The first line of 2 leaves 1 copy, so the second line of 2 is refused with 1 shown; the
        // checkout of the first line leaves 1.
        QTest::newRow("the second line counts the first, refused")
            << false << QStringList{"2", "2"} << 1 << "库存不足，不能出库：《围城》现有1本" << qint64(1);
    }
    void shortageAtTheCounter() {
        QFETCH(bool, allowNegative);
        QFETCH(QStringList, quantities);
        QFETCH(int, linesAdded);
        QFETCH(QString, status);
        QFETCH(qint64, onHandAfter);
        setStock(allowNegative);
        openChild(LSDAddForm);
        for (const QString& quantity : quantities)
            scan(quantity);
        QCOMPARE(lines(), linesAdded);
        QCOMPARE(entryStatus(), status);
        // A beep marks only a refused line.
        QCOMPARE(Beep::count(), linesAdded < quantities.size() ? 1 : 0);
        if (linesAdded > 0)
            checkout();
        QCOMPARE(onHand(), onHandAfter);
        // After any checkout the stock ledger must still agree with the stored quantities.
        QCOMPARE(stockMismatches(db()), QStringList());
    }

    // The copies went at another till after the line was added: the checkout is refused with the shortage and
    // nothing is stored; both windows keep the bill.
    void checkoutRefusedWhenTheCopiesWent() {
        setStock(false);
        openChild(LSDAddForm);
        scan(QStringLiteral("2"));
        QCOMPARE(lines(), 1);
        // Another till's sale of 2 is written both to the quantity and to the ledger, so the two
        // stay in agreement while leaving only 1 copy for this bill of 2.
        db().exec(QStringLiteral("UPDATE 图书资料 SET 数量=1"));
        db().exec(QStringLiteral("INSERT INTO 库存流水(时间,内部编码,变动,原因,单据号,收银台,操作员) "
                                 "VALUES('2016-02-29 10:00:00','B1',-2,'销售','201602999999','另一台','admin')"));
        checkout();
        QVERIFY(LSDPaymentForm);
        QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0),
                 QStringLiteral("库存不足，不能出库：《围城》现有1本"));
        QCOMPARE(count("SELECT count(*) FROM 零售单"), qint64(0));
        QCOMPARE(onHand(), qint64(1));
        QCOMPARE(lines(), 1);
    }

    // A refund asks where the copies go: 退回书架 puts them back, 报损 writes them off, 取消 stores nothing.
    void refundAsksWhereTheCopiesGo_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<qint64>("refunds");
        QTest::addColumn<qint64>("onHandAfter");
        // A sale of 2 leaves 1; putting the copies back gives 1 + 2 = 3, writing them off keeps 1,
        // and cancelling stores no refund.
        QTest::newRow("退回书架") << QMessageBox::Yes << qint64(1) << qint64(3);
        QTest::newRow("报损") << QMessageBox::No << qint64(1) << qint64(1);
        QTest::newRow("取消") << QMessageBox::Cancel << qint64(0) << qint64(1);
    }
    void refundAsksWhereTheCopiesGo() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(qint64, refunds);
        QFETCH(qint64, onHandAfter);
        setStock(true);
        Settings::current().setValue(QStringLiteral("Refund"), QStringLiteral("Password"), QStringLiteral("0"));
        openChild(LSDAddForm);
        scan(QStringLiteral("2"));
        checkout();
        QCOMPARE(onHand(), qint64(1));
        const QString bill = db().scalar(QStringLiteral("SELECT 单据号 FROM 零售单")).toString();

        TTHDAddForm* refund = openChild(THDAddForm);
        refund->openBill(bill);
        QTest::mouseClick(refund->AllButton, Qt::LeftButton);
        MessageBox::clearShown();
        // The first queued answer confirms the refund amount, the second says where the copies go;
        // exactly these two questions must be asked.
        MessageBox::setNextAnswer(QMessageBox::Yes); // the amount
        MessageBox::setNextAnswer(answer);
        QTest::mouseClick(refund->OKButton, Qt::LeftButton);
        QCOMPARE(MessageBox::shown().size(), 2);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("退回的书如何处理？"));
        QCOMPARE(count("SELECT count(*) FROM 退货单"), refunds);
        QCOMPARE(onHand(), onHandAfter);
        QCOMPARE(stockMismatches(db()), QStringList());
    }
};

QTEST_MAIN(StockCounterTest)
#include "StockCounterTest.moc"
