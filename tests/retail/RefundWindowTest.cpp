// The refund window driven with the keyboard alone: the bill by its number, the quantities line by line, the
// reason, the password and the one question; every refusal in the status bar with nothing stored.

#include "core/Database.h"
#include "core/Operators.h"
#include "core/PasswordHash.h"
#include "core/QueryModel.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/THDAddUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

// Each case drives the refund window, or the bill lookup and bill list beside it, by keyboard or
// by its slots. It runs against the database the fixture opens once. Before every case, init
// empties the refund and retail tables and adds the same two-line bill, so every expected number
// below starts from that bill.
class RefundWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    // Every query goes through the fixture's one connection. That connection is only valid between
    // initTestCase and cleanupTestCase.
    Database& db() { return m_fx->db(); }

    // openChild either opens the refund window or returns the one already open. cleanup closes it,
    // so each case gets a fresh window.
    TTHDAddForm* form() { return openChild(THDAddForm); }
    // Refusals and the success line both land in panel 0 of the window's status bar, not in a
    // message box.
    QString status() { return named<StatusBar>(THDAddForm, "StatusBar1")->panelText(0); }
    // Counts refund headers only. Each refusal case checks it stays at 0, which means nothing was
    // stored.
    qint64 refunds() { return db().scalar(QStringLiteral("SELECT count(*) FROM 退货单")).toLongLong(); }
    QWidget* focused() { return QApplication::focusWidget(); }

    // Two lines: 3 × 12.5 and 1 × 7, 折扣总金额 40.1.
    void addBill(const QString& number, const QString& added = QStringLiteral("2016-02-28 10:00:00.000")) {
        // Each line repeats the bill's header columns. 购书总数量 4 is 3 + 1, and 订单总金额 44.5 is 37.5 +
        // 7. The discounted 40.1 is what the expected refund amounts are measured against.
        const QList<QVariantList> lines{{"B1", "围城", "12.5", 3, "37.5"}, {"B2", "边城", "7", 1, "7"}};
        for (const QVariantList& line : lines)
            db().exec(
                QStringLiteral("INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,"
                               "找零,内部编码,书籍名称,单价,数量,金额,添加时间) "
                               "VALUES(?,'书香书店',2,4,'44.5','40.1','50','9.9',?,?,?,?,?,?)"),
                {number, line[0], line[1], line[2], line[3], line[4], added});
    }
    // Types into the focused widget and presses Enter there.
    void typeAndEnter(const QString& text) {
        // Key clicks go to whatever widget holds focus, so each step also checks where the
        // previous Enter left the focus.
        QWidget* at = focused();
        QVERIFY(at);
        // Selecting first makes the typed text replace what the box held, such as a default
        // quantity or an earlier number.
        if (auto* edit = qobject_cast<QLineEdit*>(at))
            edit->selectAll();
        // With empty text only Enter is pressed: it confirms a combo box's current item or leaves
        // a box as it is.
        if (!text.isEmpty())
            QTest::keyClicks(at, text);
        QTest::keyClick(at, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        // Set before any window is built, so any QLocale later made without arguments formats as
        // Chinese.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        // The MDI area must be shown for a child window to become active and take key focus.
        AppContext::mdiArea()->show();
        // The only operator account. Its password hash is made from "secret", which the password
        // rows type to pass; "guess" is the refused one.
        db().exec(QStringLiteral("INSERT INTO 管理员(账号,密码,权限) VALUES('admin',?,1)"),
                  {hashPassword(QStringLiteral("secret"))});
    }
    void init() {
        // Emptied before every case, so the first refund stored is always the bill's number with a
        // T in front, and the refund counts start at 0.
        db().execBatch(QStringLiteral("DELETE FROM 退货明细; DELETE FROM 退货单; DELETE FROM 零售单;"));
        addBill(QStringLiteral("201602000001"));
        // Shown messages and queued answers are both cleared, so an answer left over from an
        // earlier case cannot answer a question here.
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        // Password 1 makes the window ask for the operator's password.
        Settings::current().setValue(QStringLiteral("Refund"), QStringLiteral("Password"), QStringLiteral("1"));
        // MaxDays 0 means no age question for the seeded bill, one day older than the refund. That
        // is why keyboardRound sees exactly one question.
        Settings::current().setValue(QStringLiteral("Refund"), QStringLiteral("MaxDays"), QStringLiteral("0"));
    }
    void cleanup() {
        // Closes whichever of the three windows a case left open. Each global pointer is checked
        // first because a case may never have opened that window.
        if (THDAddForm)
            THDAddForm->close();
        if (LSDCXForm)
            LSDCXForm->close();
        if (LSDForm)
            LSDForm->close();
        // The short wait runs the event loop, so closed windows are deleted before the next case
        // opens them again.
        QTest::qWait(1);
    }
    void cleanupTestCase() { m_fx.reset(); }

    // Number, Enter, the quantities line by line, the reason, the password, one question: stored.
    void keyboardRound() {
        TTHDAddForm* f = form();
        // Key clicks only reach the focused widget once the MDI area is the active window.
        QVERIFY(QTest::qWaitForWindowActive(AppContext::mdiArea()));
        QCOMPARE(f->windowTitle(), QStringLiteral("退货"));
        // The window opens with focus in the bill number box.
        QCOMPARE(focused(), named<LabeledEdit>(f, "Edit1"));
        typeAndEnter(QStringLiteral("201602000001"));
        QTableWidget* list = named<QTableWidget>(f, "ListView1");
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->item(0, 7)->text(), QStringLiteral("3")); // 可退
        QCOMPARE(focused(), f->quantityEdit(0));
        // Enter in a line's quantity box moves to the next line's box. After the last line it
        // moves on to the reason.
        typeAndEnter(QStringLiteral("1"));
        QCOMPARE(focused(), f->quantityEdit(1));
        typeAndEnter(QStringLiteral("0"));
        QCOMPARE(focused(), named<QComboBox>(f, "ComboBox1"));
        QCOMPARE(named<QComboBox>(f, "ComboBox1")->currentText(), QStringLiteral("质量问题"));
        // 11.26 equals one copy at 12.5 scaled by the bill's 40.1 / 44.5, which is 11.264...,
        // shown to two decimals. It is consistent with refunds being priced at the bill's
        // discounted ratio.
        QCOMPARE(named<LabeledEdit>(f, "LabeledEdit4")->text(), QStringLiteral("11.26"));
        // Down moves the reason from the first item 质量问题 to 买错. The Enter that follows keeps it.
        QTest::keyClick(focused(), Qt::Key_Down); // 买错
        typeAndEnter({});
        QCOMPARE(focused(), named<LabeledEdit>(f, "PasswordEdit"));
        // Answers are queued before the Enter that raises the question; the stub consumes them in
        // order.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        typeAndEnter(QStringLiteral("secret"));
        // Only the confirmation is asked, because MaxDays 0 skips the age question.
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("是否确认退货？退款金额：11.26"));
        // The refund number is the bill number with a T in front.
        QCOMPARE(status(), QStringLiteral("退货成功：退货单号 T201602000001，退款 11.26"));
        const QList<QVariantList> stored =
            rowsOf(db(), QStringLiteral("SELECT 退货单号,原单据号,操作员,原因,退货金额 FROM 退货单"));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][0].toString(), QStringLiteral("T201602000001"));
        QCOMPARE(stored[0][2].toString(), QStringLiteral("admin"));
        QCOMPARE(stored[0][3].toString(), QStringLiteral("买错"));
        // The bill shown again with this refund counted, the number box ready for the next.
        QCOMPARE(list->item(0, 6)->text(), QStringLiteral("1"));
        QCOMPARE(list->item(0, 7)->text(), QStringLiteral("2"));
        QCOMPARE(named<LabeledEdit>(f, "LabeledEdit3")->text(), QStringLiteral("11.26"));
        QCOMPARE(focused(), named<LabeledEdit>(f, "Edit1"));
        TestFixture::saveScreenshot(f, QStringLiteral("refund-window"));
    }

    // "全部退货" fills every line's 可退; with Password=0 Enter on the reason asks and stores.
    void everythingWithoutPassword() {
        // Set before the window opens, so the password box is hidden from the start and Enter on
        // the reason goes straight to the question.
        Settings::current().setValue(QStringLiteral("Refund"), QStringLiteral("Password"), QStringLiteral("0"));
        TTHDAddForm* f = form();
        QVERIFY(!named<LabeledEdit>(f, "PasswordEdit")->isVisible());
        f->openBill(QStringLiteral("201602000001"));
        // AllButton copies each line's 可退 into its quantity box and moves focus to the reason.
        QTest::mouseClick(named<QPushButton>(f, "AllButton"), Qt::LeftButton);
        QCOMPARE(f->quantityEdit(0)->text(), QStringLiteral("3"));
        QCOMPARE(f->quantityEdit(1)->text(), QStringLiteral("1"));
        QCOMPARE(focused(), named<QComboBox>(f, "ComboBox1"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        typeAndEnter({});
        // Refunding everything returns the whole discounted total 40.1, not the 44.5 before
        // discount. The stored amount is read as text and compared as a double.
        QCOMPARE(db().scalar(QStringLiteral("SELECT 退货金额 FROM 退货单")).toString().toDouble(), 40.1);
        // Again: nothing left.
        f->openBill(QStringLiteral("201602000001"));
        // A fully refunded bill still opens. The status says so and its quantity boxes are
        // disabled.
        QCOMPARE(status(), QStringLiteral("该单据已全部退货"));
        QVERIFY(!f->quantityEdit(0)->isEnabled());
    }

    // Each row is one refusal. An empty "first" means only the bill number is typed; the other
    // rows go on through both quantities, the reason and the password.
    void refusals_data() {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown bill") << "201602009999"
                                      << ""
                                      << ""
                                      << ""
                                      << "没有单据号为“201602009999”的零售单";
        QTest::newRow("above 可退") << "201602000001"
                                    << "4"
                                    << "0"
                                    << "secret"
                                    << "第1行：退货数量4超过可退数量3";
        // With every quantity at 0 there is nothing to refund.
        QTest::newRow("zero everywhere") << "201602000001"
                                         << "0"
                                         << "0"
                                         << "secret"
                                         << "请输入退货数量";
        // Letters reach the quantity box, so the window parses the text and names it in the
        // refusal.
        QTest::newRow("text") << "201602000001"
                              << "two"
                              << "0"
                              << "secret"
                              << "第1行：退货数量“two”不是有效的整数";
        // Quantities and reason are valid here, so the only fault is the password.
        QTest::newRow("wrong password") << "201602000001"
                                        << "1"
                                        << "0"
                                        << "guess"
                                        << "密码错误，请重新输入";
    }
    void refusals() {
        QFETCH(QString, bill);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, password);
        QFETCH(QString, message);
        TTHDAddForm* f = form();
        QVERIFY(QTest::qWaitForWindowActive(AppContext::mdiArea()));
        typeAndEnter(bill);
        if (!first.isEmpty()) {
            typeAndEnter(first);
            typeAndEnter(second);
            typeAndEnter({});
            // Yes is queued in case the question is reached. Every row must refuse before that,
            // which is why no refund is stored.
            MessageBox::setNextAnswer(QMessageBox::Yes);
            typeAndEnter(password);
        }
        QCOMPARE(status(), message);
        QCOMPARE(refunds(), 0);
        // The refused rows leave the queued Yes unused, so it is dropped here.
        MessageBox::clearAnswers();
        Q_UNUSED(f);
    }

    // A bill older than MaxDays asks once more; No stores nothing.
    void oldBillAsksOnceMore() {
        // The second bill, added with an earlier timestamp, counts as older than seven days. The
        // seeded bill does not.
        Settings::current().setValue(QStringLiteral("Refund"), QStringLiteral("MaxDays"), QStringLiteral("7"));
        addBill(QStringLiteral("201601000001"), QStringLiteral("2016-01-10 09:00:00.000"));
        TTHDAddForm* f = form();
        f->openBill(QStringLiteral("201601000001"));
        f->quantityEdit(1)->setText(QStringLiteral("1"));
        named<LabeledEdit>(f, "PasswordEdit")->setText(QStringLiteral("secret"));
        // No to the age question stops before the confirmation and stores nothing.
        MessageBox::setNextAnswer(QMessageBox::No);
        f->OKButtonClick();
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("该单据已超过7天，是否仍要退货?"));
        QCOMPARE(refunds(), 0);
        // Two answers for the second try: the age question first, then the confirmation.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        f->OKButtonClick();
        QCOMPARE(refunds(), 1);
    }

    // The lookup shows "已退货" with the amount; the bill list's view "退货单" lists the refund and finds it by the
    // refund's or the bill's number.
    void lookupAndListShowRefunds() {
        const std::optional<RefundableBill> open = openBillForRefund(db(), QStringLiteral("201602000001"));
        QVERIFY(open);
        RefundRequest r;
        r.billNumber = open->number;
        r.reason = QStringLiteral("其他");
        r.at = TestFixture::pinnedMoment();
        r.operatorAccount = QStringLiteral("admin");
        r.lines = {RefundLineRequest{open->lines[0].serial, 1}};
        const StoredRefund stored = storeRefund(db(), r);
        // A second bill with no refund, the contrast for the label and the searches.
        addBill(QStringLiteral("201602000002"));

        TLSDCXForm* lookup = openChild(LSDCXForm);
        lookup->Edit1->setText(QStringLiteral("201602000001"));
        lookup->SpeedButton1Click();
        // The label shows the refunded total of the bill shown.
        QCOMPARE(named<QLabel>(lookup, "RefundLabel")->text(), QStringLiteral("已退货：11.26"));
        TestFixture::saveScreenshot(lookup, QStringLiteral("lookup-refunded"));
        lookup->Edit1->setText(QStringLiteral("201602000002"));
        lookup->SpeedButton1Click();
        // A bill with no refund leaves the label empty.
        QCOMPARE(named<QLabel>(lookup, "RefundLabel")->text(), QString());
        lookup->close();

        TLSDForm* list = openChild(LSDForm);
        // Switches the bill list to the refund view, which holds the single stored refund.
        list->showRefunds(true);
        QCOMPARE(list->query()->totalRows(), 1);
        QCOMPARE(list->query()->rawValue(0, QStringLiteral("退货单号")).toString(), stored.number);
        QCOMPARE(list->statusBar()->panelText(0), QStringLiteral("当前记录数：1"));
        TestFixture::saveScreenshot(list, QStringLiteral("bill-list-refunds"));
        // "T2016" matches only a refund number. "000001" matches both the refund number and its
        // bill's number. Each finds the one refund.
        for (const QString& text : {QStringLiteral("T2016"), QStringLiteral("000001")}) {
            list->SearchBox1->setText(text);
            list->SearchBox1InvokeSearch();
            QCOMPARE(list->query()->totalRows(), 1);
        }
        // "000002" belongs only to a bill without a refund, so the refund view finds nothing.
        list->SearchBox1->setText(QStringLiteral("000002"));
        list->SearchBox1InvokeSearch();
        QCOMPARE(list->query()->totalRows(), 0);
        // Turning the view off restores the bill list's title.
        list->showRefunds(false);
        QCOMPARE(list->windowTitle(), QStringLiteral("零售单列表"));
        // N5 selects all bills. There are 2 even though each bill has two rows in 零售单, so the list
        // counts bills, not lines.
        list->N1Click(named<QAction>(list, "N5")); // all bills
        QCOMPARE(list->query()->totalRows(), 2);
        list->close();
    }

    // "退货..." in the lookup opens the window on the bill shown.
    void fromTheLookup() {
        TLSDCXForm* lookup = openChild(LSDCXForm);
        lookup->Edit1->setText(QStringLiteral("201602000001"));
        lookup->SpeedButton1Click();
        // The lookup's RefundButton opens the refund window with the shown bill's number filled in
        // and its two lines already loaded.
        QTest::mouseClick(named<QPushButton>(lookup, "RefundButton"), Qt::LeftButton);
        QVERIFY(THDAddForm);
        QCOMPARE(named<LabeledEdit>(THDAddForm, "Edit1")->text(), QStringLiteral("201602000001"));
        QCOMPARE(named<QTableWidget>(THDAddForm, "ListView1")->rowCount(), 2);
    }
};

QTEST_MAIN(RefundWindowTest)
#include "RefundWindowTest.moc"
