// The bill entry and checkout windows driven as the operator does, with the settings dialog beside them.

#include "app/ConfigUnit.h"
#include "core/Database.h"
#include "core/Money.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "gui/AppContext.h"
#include "gui/Beep.h"
#include "gui/ChildWindows.h"
#include "gui/DocumentPrinter.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/CounterSettings.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// The refusal every entry action gets while checkout is open. The refused-scan row expects it in
// the status bar instead of a box.
const QString CheckoutOpen = QStringLiteral("无效的操作 请先关闭结算窗口再执行本操作");
// Shown for an unknown code, a code with only withdrawn records, and a code with a trailing blank
// alike.
const QString NotFound = QStringLiteral("系统查询不到相应的内部编码信息,确认是否正确！");

// Empty when no message was shown, so comparisons against an expected text fail instead of reading
// past the list.
QString lastMessage() {
    return MessageBox::shown().isEmpty() ? QString() : MessageBox::shown().last().text;
}

} // namespace

// Each case drives the entry window, then checkout and the settings dialog, by keys and clicks as
// the operator does. All of them use the fixture's one database and settings, which init resets
// before every case.
class RetailCounterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    // openChild returns the open entry window or opens one. Cases that type keys also call
    // showFrame so focus works.
    TLSDAddForm* entry() { return openChild(LSDAddForm); }
    LabeledEdit* field(QWidget* form, const char* name) { return named<LabeledEdit>(form, name); }
    // text reads a field of the entry window and pay reads a field of checkout. Both go through
    // the global form pointers, so the window must be open.
    QString text(const char* name) { return field(LSDAddForm, name)->text(); }
    QString pay(const char* name) { return field(LSDPaymentForm, name)->text(); }
    QTableWidget* list() { return named<QTableWidget>(LSDAddForm, "XSListView"); }
    // Rows are top first. The newest line is row 0, so cell(0, ...) is the last line added.
    QString cell(int row, int column) { return list()->item(row, column)->text(); }
    void click(QWidget* form, const char* button) {
        QTest::mouseClick(named<QPushButton>(form, button), Qt::LeftButton);
    }
    // An MDI child's parent widget is its QMdiSubWindow. inFront compares that frame with the
    // area's active one.
    QMdiSubWindow* frameOf(QWidget* form) { return qobject_cast<QMdiSubWindow*>(form->parentWidget()); }
    bool inFront(QWidget* form) { return AppContext::mdiArea()->activeSubWindow() == frameOf(form); }

    // Key clicks and focus checks need an active window. Cases that only set text and click
    // buttons skip this.
    void showFrame() {
        QMdiArea* area = AppContext::mdiArea();
        area->show();
        QVERIFY(QTest::qWaitForWindowActive(area));
    }
    // Status 1 is sellable and 0 is not. The same code may be added more than once, and the sale
    // should pick among its active records.
    void addBook(const QString& code, const QString& title, const QString& price, int status = 1) {
        db().exec(
            "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
            "VALUES(?,?,'鲁迅',?,5,'人民文学出版社','I210','图书',?,'2016-01-01 10:00:00.000','')",
            {code, title, price, status});
    }
    // Scans the code (the scanner types it and Enter), then Enter in the quantity box after typing it.
    void scan(const QString& code, const QString& quantity = {}) {
        // Focus and selection are set on each call, so the code replaces whatever the box held
        // from the last scan.
        LabeledEdit* codeBox = field(LSDAddForm, "XSISBNEdit1");
        codeBox->setFocus();
        codeBox->selectAll();
        QTest::keyClicks(codeBox, code);
        // In the two-Enter flow, this Enter looks the code up and moves focus to the quantity box
        // with its text selected.
        QTest::keyClick(codeBox, Qt::Key_Return);
        LabeledEdit* quantityBox = field(LSDAddForm, "XSCountEdit2");
        if (!quantity.isEmpty())
            QTest::keyClicks(quantityBox, quantity); // the box's text is selected: typing replaces it
        // The second Enter adds the line. With no quantity given, the box's default of 1 stays.
        QTest::keyClick(quantityBox, Qt::Key_Return);
    }
    // Clicking XSPaymentSpeedButton opens checkout. The QVERIFY makes the case stop at once if it
    // did not open.
    void openCheckout() {
        click(LSDAddForm, "XSPaymentSpeedButton");
        QVERIFY(LSDPaymentForm);
    }
    void typeReceived(const QString& amount) {
        // Cleared first and then typed key by key, so the box's key filter sees every character,
        // as at the counter.
        LabeledEdit* received = field(LSDPaymentForm, "Edit3");
        received->clear();
        QTest::keyClicks(received, amount);
    }
    // Types the settings into the dialog; they are in force once it closes.
    void setSettings(const QString& shopName, const QString& discount, int lengthIndex) {
        // Only fills the dialog's boxes. Nothing is in force until closeSettings accepts the
        // dialog.
        ConfigForm->ShopNameLabeledEdit->setText(shopName);
        ConfigForm->ShopLSZKLabeledEdit->setText(discount);
        ConfigForm->LSHLength->setCurrentIndex(lengthIndex);
    }
    // Accepting the dialog is where the discount is checked, and where the entry window and
    // checkout are refreshed.
    void closeSettings() { ConfigForm->done(QDialog::Accepted); }
    // Counts rows of 零售单, one per bill line, so a three-line bill stores 3.
    int storedRows() { return db().scalar("SELECT count(*) FROM 零售单").toInt(); }
    // Read-modify-write through CounterSettings, so the other counter settings stay as they are.
    void setScanAddsLine(bool on) {
        CounterSettings counter = CounterSettings::from(Settings::current());
        counter.scanAddsLine = on;
        counter.to(Settings::current());
    }
    // A column's texts top to bottom. Row 0 is the newest line.
    QStringList column(int c) {
        QStringList texts;
        for (int r = 0; r < list()->rowCount(); ++r)
            texts << cell(r, c);
        return texts;
    }
    // Types the codes as a barcode scanner does: a code and Enter every 30 ms, without a pause. Each scan is
    // posted to the event queue for the control that has the focus when the scan arrives, so a scan meets
    // whatever the previous one left (focus elsewhere, text not selected, a box open).
    void scanAtScannerSpeed(const QStringList& codes) {
        // A precise timer keeps the 30 ms spacing close, so the scans arrive before the previous
        // scan's work has settled.
        QTimer scanner;
        scanner.setTimerType(Qt::PreciseTimer);
        scanner.setInterval(30);
        int next = 0;
        // Captures by reference: next and the timer live until the wait below ends.
        connect(&scanner, &QTimer::timeout, [&] {
            // The target is chosen when the scan fires, not when it began, so a scan lands
            // wherever the previous one left the focus.
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            const auto post = [target](int key, const QString& text) {
                // Press and release are posted, not sent. They queue behind whatever the previous
                // Enter queued.
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
            };
            for (const QChar c : codes[next])
                post(c.toUpper().unicode(), QString(c));
            post(Qt::Key_Return, QStringLiteral("\r"));
            // Stops after the last code. The wait below ends as soon as the timer is inactive.
            if (++next == codes.size())
                scanner.stop();
        });
        scanner.start();
        // Spins the event loop until every scan has been posted, or 10 s pass.
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.isActive(), 10000);
        // The final 100 ms lets the last posted keys and anything they trigger be handled before
        // the lines are read.
        QTest::qWait(100); // everything posted is handled
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        // One settings dialog serves all cases. FormCreate fills it once, and init and the
        // discount cases then type into it.
        ConfigForm = new TConfigForm();
        ConfigForm->FormCreate();
    }
    void init() {
        // The same fixture for every case: a fresh shop, default settings, no windows, no answers queued.
        setScanAddsLine(false);
        // No receipt printing, cash only, no drawer, unless a case sets them.
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Print"), QStringLiteral("0"));
        Settings::current().setValue(QStringLiteral("Payment"), QStringLiteral("Methods"), QString());
        Settings::current().setValue(QStringLiteral("Drawer"), QStringLiteral("Open"), QStringLiteral("0"));
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        // Emptied so the bill number starts at serial 1 and storedRows starts at 0.
        db().execBatch("DELETE FROM 零售单; DELETE FROM 图书资料; DELETE FROM 付款明细;");
        // Shop name, discount 1 and suffix length index 3, accepted through the dialog as an
        // operator would. With index 3 the serial has six digits.
        setSettings(QStringLiteral("书香书店"), QStringLiteral("1"), 3);
        closeSettings();
        // Prices 12.5, 8 and 30. Every total below is built from these.
        addBook("A1", "呐喊", "12.5");
        addBook("B2", "彷徨", "8");
        addBook("C3", "朝花夕拾", "30");
    }
    void cleanup() {
        if (LSDPaymentForm)
            LSDPaymentForm->close();
        if (LSDAddForm)
            LSDAddForm->close();
        // The wait lets the closed frames delete themselves. The global pointers must then be
        // null, or the next case would reuse a dead window.
        QTest::qWait(1); // the frames free themselves
        QVERIFY(!LSDAddForm && !LSDPaymentForm);
    }
    void cleanupTestCase() {
        delete ConfigForm;
        // The fixture is released last, after the dialog that reads settings from it.
        m_fx.reset();
    }

    void opensWithHeader() {
        TLSDAddForm* form = entry();
        QCOMPARE(form->windowTitle(), QStringLiteral("新建零售单"));
        // The bill number is the year and month of the fixture's clock followed by the six-digit
        // serial 1, the same moment the created time below shows.
        QCOMPARE(text("XSDJHLabeledEdit1"), QStringLiteral("201602000001"));
        QCOMPARE(text("XSSNLabeledEdit2"), QStringLiteral("书香书店"));
        QCOMPARE(text("LabeledEdit7"), QStringLiteral("2016/02/29 10:11:12"));
        for (const char* total : {"XSLBLabeledEdit3", "XSGSSLLabeledEdit4", "XSJELabeledEdit5", "LabeledEdit8"})
            QCOMPARE(text(total), QStringLiteral("0"));
        QCOMPARE(text("XSCountEdit2"), QStringLiteral("1"));
        // The header boxes are disabled: they show values and are never typed in.
        QVERIFY(!field(form, "XSDJHLabeledEdit1")->isEnabled()); // the header only shows values
        QStringList captions;
        for (int c = 0; c < list()->columnCount(); ++c)
            captions << list()->horizontalHeaderItem(c)->text();
        QCOMPARE(captions, QStringList({"序号", "内部编码", "书籍名称", "作者", "单价", "数量", "金额", "出版发行社",
                                        "中图分类号", "介质"}));
        // Typed codes turn to capitals; the quantity takes digits only.
        typeText(field(form, "XSISBNEdit1"), "a1x");
        QCOMPARE(text("XSISBNEdit1"), QStringLiteral("A1X"));
        field(form, "XSCountEdit2")->clear();
        // The quantity box's key filter drops the sign and the letter, so only the digits remain.
        typeText(field(form, "XSCountEdit2"), "-2a3");
        QCOMPARE(text("XSCountEdit2"), QStringLiteral("23"));
    }

    void scanningAddsLinesOnTop() {
        entry();
        showFrame();
        // The highest 序号 of the active records with the code wins; a deleted record is never sold.
        addBook("A1", "呐喊（新版）", "15");
        addBook("A1", "呐喊（停售）", "99", 0);
        // Quantity "02" is kept as typed. The amount is 2 × 15 = 30.
        scan("a1", "02");
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(cell(0, 2), QStringLiteral("呐喊（新版）"));
        QCOMPARE(cell(0, 5), QStringLiteral("02"));
        QCOMPARE(cell(0, 6), QStringLiteral("30"));
        // After the line is added the quantity box returns to 1, and the code box has focus with
        // its code selected for the next scan.
        QCOMPARE(text("XSCountEdit2"), QStringLiteral("1"));
        QVERIFY(field(LSDAddForm, "XSISBNEdit1")->hasFocus());
        QCOMPARE(field(LSDAddForm, "XSISBNEdit1")->selectedText(), QStringLiteral("A1"));

        // Scanning the same code twice gives two lines, not one line of quantity 2.
        scan("B2");
        scan("B2");
        QCOMPARE(list()->rowCount(), 3);
        QStringList numbers, codes;
        for (int r = 0; r < 3; ++r) {
            numbers << cell(r, 0);
            codes << cell(r, 1);
        }
        // 序号 counts up in the order added and is shown newest on top.
        QCOMPARE(numbers, QStringList({"3", "2", "1"}));
        QCOMPARE(codes, QStringList({"B2", "B2", "A1"}));
        // The newest line is current and selected.
        QCOMPARE(list()->currentRow(), 0);
        QVERIFY(list()->item(0, 0)->isSelected());
        // 3 lines and 2 + 1 + 1 = 4 copies. 30 + 8 + 8 = 46, and at discount 1 the payable total
        // shows as 46.0.
        QCOMPARE(text("XSLBLabeledEdit3"), QStringLiteral("3"));
        QCOMPARE(text("XSGSSLLabeledEdit4"), QStringLiteral("4"));
        QCOMPARE(text("XSJELabeledEdit5"), QStringLiteral("46"));
        QCOMPARE(text("LabeledEdit8"), QStringLiteral("46.0"));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void refusedLines_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown code") << "ZZ"
                                      << "1" << NotFound;
        QTest::newRow("code of a deleted book") << "D4"
                                                << "1" << NotFound;
        // The code is not trimmed, so "A1 " with its trailing blank is not found.
        QTest::newRow("code with a blank is not trimmed") << "A1 "
                                                          << "1" << NotFound;
        QTest::newRow("empty quantity") << "A1"
                                        << "" << QStringLiteral("“”不是有效的整数");
        // "-3" is set directly, getting past the key filter the way a paste would, so the parse
        // itself must refuse it.
        QTest::newRow("negative quantity, pasted") << "A1"
                                                   << "-3" << QStringLiteral("“-3”不是有效的整数");
        // 2147483648 is one more than the largest 32-bit int, 2147483647.
        QTest::newRow("quantity beyond 32 bits") << "A1"
                                                 << "2147483648" << QStringLiteral("“2147483648”不是有效的整数");
    }
    void refusedLines() {
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        addBook("D4", "野草", "9", 0);
        entry();
        // Set directly and added by clicking, so no key filter or Enter takes part.
        field(LSDAddForm, "XSISBNEdit1")->setText(code);
        field(LSDAddForm, "XSCountEdit2")->setText(quantity);
        click(LSDAddForm, "XSAddSpeedButton");
        QCOMPARE(lastMessage(), message);
        QCOMPARE(list()->rowCount(), 0);
        // A refused line leaves the quantity as it was, so the operator can correct it.
        QCOMPARE(text("XSCountEdit2"), quantity); // left alone
        QCOMPARE(text("XSLBLabeledEdit3"), QStringLiteral("0"));
    }

    void oneScanOneLine() {
        // One scan, one line: Enter in the code box adds the line at once with the quantity box's
        // value.
        setScanAddsLine(true);
        entry();
        showFrame();
        LabeledEdit* codeBox = field(LSDAddForm, "XSISBNEdit1");
        LabeledEdit* quantityBox = field(LSDAddForm, "XSCountEdit2");
        codeBox->setFocus();
        QTest::keyClicks(codeBox, "a1");
        QTest::keyClick(codeBox, Qt::Key_Return);
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(cell(0, 1), QStringLiteral("A1"));
        // The quantity box's default of 1 is used.
        QCOMPARE(cell(0, 5), QStringLiteral("1"));
        QVERIFY(codeBox->hasFocus());
        QCOMPARE(codeBox->selectedText(), QStringLiteral("A1"));

        // A quantity typed before the scan goes with that scan only.
        QTest::keyClick(codeBox, Qt::Key_Tab);
        QVERIFY(quantityBox->hasFocus());
        QTest::keyClicks(quantityBox, "3");
        QTest::keyClick(quantityBox, Qt::Key_Backtab);
        QTest::keyClicks(codeBox, "B2");
        // The keypad's Enter, Qt::Key_Enter, must add a line just as Return does.
        QTest::keyClick(codeBox, Qt::Key_Enter); // the keypad's Enter, as some scanners send it
        QCOMPARE(cell(0, 1) + " x" + cell(0, 5), QStringLiteral("B2 x3"));
        // After the line is added the quantity goes back to 1, so the 3 applied to B2 alone.
        QCOMPARE(quantityBox->text(), QStringLiteral("1"));
        QVERIFY(codeBox->hasFocus());
        QCOMPARE(codeBox->selectedText(), QStringLiteral("B2"));

        // The same code twice in a row: two lines.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(codeBox, "C3");
            QTest::keyClick(codeBox, Qt::Key_Return);
        }
        // C3 twice makes two lines, numbered 4 and 3.
        QCOMPARE(column(1), QStringList({"C3", "C3", "B2", "A1"}));
        QCOMPARE(column(0), QStringList({"4", "3", "2", "1"}));
        QCOMPARE(column(5), QStringList({"1", "1", "3", "1"}));
        QCOMPARE(text("XSLBLabeledEdit3"), QStringLiteral("4"));
        // 1 + 3 + 1 + 1 = 6 copies. 12.5 + 3 × 8 + 30 + 30 = 96.5.
        QCOMPARE(text("XSGSSLLabeledEdit4"), QStringLiteral("6"));
        QCOMPARE(text("XSJELabeledEdit5"), QStringLiteral("96.5"));
        // The window's own line list must agree with the table in count.
        QCOMPARE(LSDAddForm->lines().size(), 4);
        QVERIFY(MessageBox::shown().isEmpty());
        // Good scans make no beep.
        QCOMPARE(Beep::count(), 0);
    }

    // oneScan picks the one-scan mode or the two-Enter flow. checkingOut opens checkout first.
    // message is what the status bar, or in the two-Enter flow the box, must show.
    void refusedScans_data() {
        QTest::addColumn<bool>("oneScan");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("checkingOut");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown code") << true << "ZZ"
                                      << "1" << false << NotFound;
        QTest::newRow("withdrawn code") << true << "D4"
                                        << "1" << false << NotFound;
        QTest::newRow("empty quantity box") << true << "A1"
                                            << "" << false << QStringLiteral("“”不是有效的整数");
        // Checkout stays where it is: the next scan must not land in its amount box.
        QTest::newRow("checkout open") << true << "A1"
                                       << "1" << true << CheckoutOpen;
        QTest::newRow("unknown code, two Enters: the box") << false << "ZZ"
                                                           << "1" << false << NotFound;
    }
    void refusedScans() {
        QFETCH(bool, oneScan);
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(bool, checkingOut);
        QFETCH(QString, message);
        // A withdrawn record for D4, so the "withdrawn code" row finds only that.
        addBook("D4", "野草", "9", 0);
        entry();
        showFrame();
        if (checkingOut) {
            scan("B2");
            openCheckout();
        }
        // Set after checkout is opened, because the "checkout open" row needs a line already added
        // in the default flow.
        setScanAddsLine(oneScan);
        // Cleared so only what this scan shows is counted.
        MessageBox::clearShown();
        Beep::resetCount();
        const int linesBefore = list()->rowCount();
        LabeledEdit* codeBox = field(LSDAddForm, "XSISBNEdit1");
        field(LSDAddForm, "XSCountEdit2")->setText(quantity);
        codeBox->setFocus();
        codeBox->selectAll();
        QTest::keyClicks(codeBox, code);
        QTest::keyClick(codeBox, Qt::Key_Return);
        if (!oneScan) // today's way: Enter in the quantity box adds, a refusal is a box
            QTest::keyClick(field(LSDAddForm, "XSCountEdit2"), Qt::Key_Return);

        QCOMPARE(list()->rowCount(), linesBefore);
        QCOMPARE(LSDAddForm->lines().size(), linesBefore);
        // The two-Enter flow refuses with a box and no beep.
        if (!oneScan) {
            QCOMPARE(lastMessage(), message);
            QCOMPARE(Beep::count(), 0);
            return;
        }
        // In one-scan mode a refusal is a beep and a status-bar text, never a box. A box would
        // take the next scan's keys.
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(Beep::count(), 1);
        QCOMPARE(LSDAddForm->StatusBar1->panelText(0), message);
        // The refused code stays selected, so the next scan replaces it.
        QVERIFY(codeBox->hasFocus());
        QCOMPARE(codeBox->selectedText(), code);
        QCOMPARE(text("XSCountEdit2"), quantity);
        // With checkout open the entry window stays active, so the next scan lands in the code box
        // and not in checkout's amount box.
        if (checkingOut) {
            QVERIFY(inFront(LSDAddForm));
            return;
        }
        // The next good scan goes on; the message stays to be read until checkout starts.
        field(LSDAddForm, "XSCountEdit2")->setText(QStringLiteral("1"));
        QTest::keyClicks(codeBox, "C3");
        QTest::keyClick(codeBox, Qt::Key_Return);
        QCOMPARE(column(1), QStringList{"C3"});
        // A good scan leaves the refusal text in place. Opening checkout clears it.
        QCOMPARE(LSDAddForm->StatusBar1->panelText(0), message);
        click(LSDAddForm, "XSPaymentSpeedButton");
        QCOMPARE(LSDAddForm->StatusBar1->panelText(0), QString());
    }

    void scansAtScannerSpeed_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("expected"); // the lines, top first
        QTest::addColumn<int>("beeps");
        // Ten codes with repeats. Since the newest line is on top, the expected column is the list
        // reversed.
        const QStringList ten = {"A1", "B2", "B2", "C3", "A1", "C3", "C3", "B2", "A1", "A1"};
        QStringList expected = ten;
        std::reverse(expected.begin(), expected.end());
        QTest::newRow("ten scans") << ten << expected << 0;
        QStringList withUnknown = ten;
        // Index 3 of the scans becomes unknown. Reversed, that is position 6 (10 − 1 − 3), which
        // is dropped from the expected lines, and one beep is expected.
        withUnknown[3] = QStringLiteral("ZZ9");
        QStringList expectedKnown = expected;
        expectedKnown.removeAt(6);
        QTest::newRow("an unknown code among them") << withUnknown << expectedKnown << 1;
    }
    void scansAtScannerSpeed() {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, expected);
        QFETCH(int, beeps);
        setScanAddsLine(true);
        entry();
        showFrame();
        Beep::resetCount();
        field(LSDAddForm, "XSISBNEdit1")->setFocus();
        // The first posted keys go to the focus widget, so the code box must have it before the
        // timer starts.
        QVERIFY(field(LSDAddForm, "XSISBNEdit1")->hasFocus());

        scanAtScannerSpeed(codes);

        QCOMPARE(column(1), expected);
        QStringList numbers;
        for (int n = int(expected.size()); n >= 1; --n)
            numbers << QString::number(n);
        QCOMPARE(column(0), numbers);
        // Nothing sets a quantity, so every line has 1.
        QCOMPARE(column(5), QStringList(expected.size(), QStringLiteral("1")));
        QCOMPARE(LSDAddForm->lines().size(), expected.size());
        QCOMPARE(Beep::count(), beeps);
        QVERIFY(MessageBox::shown().isEmpty());
        // The status bar keeps the not-found text only when a scan was refused.
        QCOMPARE(LSDAddForm->StatusBar1->panelText(0), beeps ? NotFound : QString());
    }

    // The two-Enter flow at a scanner's pace: each scan after the first lands in the quantity box before the
    // quantity was confirmed. Every book is added once, and the last waits for its quantity.
    void scansInTheTwoEnterFlow() {
        // Thirteen-digit codes, so the scans can be told apart from quantities typed by hand.
        addBook("9787268007316", "边城", "20");
        addBook("9787394477830", "骆驼祥子", "25");
        entry();
        showFrame();
        Beep::resetCount();
        field(LSDAddForm, "XSISBNEdit1")->setFocus();

        // The first scan's Enter moves focus to the quantity box, so the second code lands there
        // before a quantity was confirmed. It must be taken as a new scan, not a quantity.
        scanAtScannerSpeed({"9787268007316", "9787394477830", "9787268007316"});

        // The two lines added are the first and second codes, quantity 1 each. The third code
        // waits in the code box, with the quantity box focused and its 1 selected.
        QCOMPARE(column(1), QStringList({"9787394477830", "9787268007316"}));
        QCOMPARE(column(5), QStringList({"1", "1"}));
        QCOMPARE(text("XSISBNEdit1"), QStringLiteral("9787268007316"));
        LabeledEdit* quantity = field(LSDAddForm, "XSCountEdit2");
        QVERIFY(quantity->hasFocus());
        QCOMPARE(quantity->selectedText(), QStringLiteral("1"));
        // Typing 3 replaces the selected 1, and Enter adds the waiting third scan with quantity 3.
        QTest::keyClicks(quantity, QStringLiteral("3"));
        QTest::keyClick(quantity, Qt::Key_Return);
        QCOMPARE(column(1), QStringList({"9787268007316", "9787394477830", "9787268007316"}));
        QCOMPARE(column(5), QStringList({"3", "1", "1"}));
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(Beep::count(), 0);
        // A real quantity of four digits is still a quantity.
        scan("A1", "9999");
        QCOMPARE(cell(0, 1), QStringLiteral("A1"));
        QCOMPARE(cell(0, 5), QStringLiteral("9999"));
    }

    void deletingTheMiddleLine() {
        entry();
        showFrame();
        scan("A1");
        scan("B2");
        scan("C3");
        // Row 1 is the middle line, B2.
        list()->setCurrentCell(1, 0);
        list()->setFocus();
        const QString number = text("XSDJHLabeledEdit1");
        // No keeps the line. Yes deletes it. Both go through the same question on Enter.
        MessageBox::setNextAnswer(QMessageBox::No);
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(list()->rowCount(), 3);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("确定删除该项?"));
        QCOMPARE(list()->rowCount(), 2);
        // The remaining 序号 are 3 and 1. They are not renumbered.
        QCOMPARE(cell(0, 0) + cell(1, 0), QStringLiteral("31"));
        // 12.5 + 30 = 42.5. The bill number is unchanged by a delete.
        QCOMPARE(text("XSJELabeledEdit5"), QStringLiteral("42.5"));
        QCOMPARE(text("XSLBLabeledEdit3"), QStringLiteral("2"));
        QCOMPARE(text("XSDJHLabeledEdit1"), number);
        scan("B2");
        // The line added next is numbered 3, the same as the line still shown on top.
        QCOMPARE(cell(0, 0), QStringLiteral("3"));
    }

    void clearing() {
        entry();
        MessageBox::clearShown();
        // On an empty bill SpeedButton3 asks nothing and does nothing.
        click(LSDAddForm, "SpeedButton3"); // an empty bill: nothing at all
        QVERIFY(MessageBox::shown().isEmpty());
        scan("A1");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        // N2 clears the whole list after a question and puts the totals back to 0.
        named<QAction>(LSDAddForm, "N2")->trigger();
        QCOMPARE(lastMessage(), QStringLiteral("确定清除该列表所有内容?"));
        QCOMPARE(list()->rowCount(), 0);
        QCOMPARE(text("XSJELabeledEdit5"), QStringLiteral("0"));
        QCOMPARE(text("LabeledEdit8"), QStringLiteral("0"));
    }

    void refusalsWhileCheckingOut() {
        entry();
        showFrame();
        scan("A1");
        openCheckout();
        QVERIFY(inFront(LSDPaymentForm));
        // Each entry action is tried with the entry window brought to the front, and each must be
        // refused the same way.
        const QList<std::pair<const char*, std::function<void()>>> refused = {
            {"add", [this] { click(LSDAddForm, "XSAddSpeedButton"); }},
            {"Enter in the quantity box",
             [this] { QTest::keyClick(field(LSDAddForm, "XSCountEdit2"), Qt::Key_Return); }},
            {"clear", [this] { named<QAction>(LSDAddForm, "N2")->trigger(); }},
            {"redo", [this] { click(LSDAddForm, "SpeedButton3"); }},
        };
        for (const auto& [what, action] : refused) {
            ChildWindows::bringToFront(LSDAddForm);
            MessageBox::clearShown();
            action();
            // Exactly one message. QVERIFY2 names the action that failed.
            QVERIFY2(MessageBox::shown().size() == 1, what);
            const MessageBox::Record shown = MessageBox::shown().first();
            QCOMPARE(shown.text, CheckoutOpen);
            QCOMPARE(shown.caption, QStringLiteral("提示"));
            QCOMPARE(shown.icon, QMessageBox::Question);
            QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // After the refusal checkout is brought back in front, and no line was added or
            // removed.
            QVERIFY2(inFront(LSDPaymentForm), what);
            QCOMPARE(list()->rowCount(), 1);
        }
        // Closing the entry window is refused too, with the reason in checkout's status panel.
        ChildWindows::bringToFront(LSDAddForm);
        // Closing the entry window's frame is refused as well. The reason goes to checkout's
        // status bar, not a box.
        frameOf(LSDAddForm)->close();
        QVERIFY(LSDAddForm && LSDAddForm->isVisible());
        QVERIFY(inFront(LSDPaymentForm));
        QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0),
                 QStringLiteral("请先关闭结算窗口或完成结算"));
        // Escape in the received box closes checkout without saving; then the entry window may close.
        QTest::keyClick(field(LSDPaymentForm, "Edit3"), Qt::Key_Escape);
        QVERIFY(!LSDPaymentForm);
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(storedRows(), 0);
        // With checkout gone the entry window closes, and the wait lets it delete itself.
        frameOf(LSDAddForm)->close();
        QTest::qWait(1);
        QVERIFY(!LSDAddForm);
    }

    void deletingDuringCheckoutUpdatesIt() {
        entry();
        showFrame();
        scan("A1");
        scan("C3");
        openCheckout();
        typeReceived("50");
        // 12.5 + 30 = 42.5 payable. 50 received leaves 7.5 change.
        QCOMPARE(pay("Edit2"), QStringLiteral("42.5"));
        QCOMPARE(pay("Edit4"), QStringLiteral("7.5"));
        // Row 0 is the newest line, C3.
        list()->setCurrentCell(0, 0); // C3
        MessageBox::setNextAnswer(QMessageBox::Yes);
        // Deleting from the entry window while checkout is open updates checkout: total and
        // payable 12.5, and change 50 − 12.5 = 37.5.
        named<QAction>(LSDAddForm, "N1")->trigger();
        QCOMPARE(pay("Edit1"), QStringLiteral("12.5"));
        QCOMPARE(pay("Edit2"), QStringLiteral("12.5"));
        QCOMPARE(pay("Edit4"), QStringLiteral("37.5"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        click(LSDPaymentForm, "SpeedButton1");
        // The stored bill reflects the deletion: one line, totals 12.5, received 50, change 37.5.
        QCOMPARE(rowsOf(db(), "SELECT 类别数量,订单总金额,折扣总金额,实收,找零 FROM 零售单").value(0),
                 QVariantList({1, 12.5, 12.5, 50, 37.5}));
    }

    void change_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("change");
        // The bill is 90. Change is received minus 90, so 100.5 gives 10.5.
        QTest::newRow("100") << "100"
                             << "10";
        QTest::newRow("100.5") << "100.5"
                               << "10.5";
        // 80 is less than 90. Change shows 0, never a negative amount.
        QTest::newRow("80: not negative") << "80"
                                          << "0";
        // The key filter drops letters, the sign, the blank and the comma. The keys leave "100",
        // and the change is 10.
        QTest::newRow("letters and signs are not taken") << "a-1 0,0"
                                                         << "10";
    }
    void change() {
        QFETCH(QString, received);
        QFETCH(QString, change);
        entry();
        // 3 × 30 = 90. Edit1 shows the list total 90, and Edit2 the payable total after the
        // discount as 90.0.
        scan("C3", "3"); // 90, shown as 90.0
        openCheckout();
        QCOMPARE(pay("Edit1"), QStringLiteral("90"));
        QCOMPARE(pay("Edit2"), QStringLiteral("90.0"));
        QCOMPARE(pay("Edit3"), QString());
        QCOMPARE(pay("Edit4"), QStringLiteral("0"));
        typeReceived(received);
        QCOMPARE(pay("Edit4"), change);
    }

    void enterOnBlankReceived() {
        entry();
        showFrame();
        scan("A1");
        openCheckout();
        // Enter with nothing received is refused in the status bar. Focus stays in the box and no
        // question is asked.
        QTest::keyClick(field(LSDPaymentForm, "Edit3"), Qt::Key_Return);
        QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0), QStringLiteral("实收错误,请检查！"));
        QVERIFY(field(LSDPaymentForm, "Edit3")->hasFocus());
        QVERIFY(MessageBox::shown().isEmpty()); // not even the question
        QCOMPARE(storedRows(), 0);
    }

    // What Enter in 实收 does with the amount typed, for a bill due 90.0.
    void receivedAtSave_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("question"); // empty: refused before any question
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<QString>("storedChange");
        const QString plain = QStringLiteral("是否存盘并保存单据?");
        // A thirteen-digit code scanned into 实收 is refused, not taken as money.
        QTest::newRow("a code scanned into 实收") << "9787268007316" << QString() << 0 << QString();
        // Eight digits are refused. Seven, 1000000, are taken, with change 1000000 − 90 = 999910.
        QTest::newRow("eight digits") << "10000000" << QString() << 0 << QString();
        QTest::newRow("seven digits") << "1000000" << plain << int(QMessageBox::NoButton) << "999910";
        // Ten characters, but only "90" counts toward the digit limit. With the payable 90 the
        // change is 0.
        QTest::newRow("leading zeros do not count") << "0000000090" << plain << int(QMessageBox::NoButton) << "0";
        // 90 − 86.5 = 3.5 short. The question says so and its default button becomes No. The bill
        // is still stored, with change 0.
        QTest::newRow("short by 3.5") << "86.5" << QStringLiteral("实收少于应收 3.5 元\n") + plain
                                      << int(QMessageBox::No) << "0";
        QTest::newRow("exact") << "90" << plain << int(QMessageBox::NoButton) << "0";
        QTest::newRow("with change") << "100" << plain << int(QMessageBox::NoButton) << "10";
    }
    void receivedAtSave() {
        QFETCH(QString, received);
        QFETCH(QString, question);
        QFETCH(int, defaultButton);
        QFETCH(QString, storedChange);
        entry();
        showFrame();
        scan("C3", "3"); // 90.0
        openCheckout();
        typeReceived(received);
        // Yes is queued for the question. Refused rows leave it unused and clear it.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(field(LSDPaymentForm, "Edit3"), Qt::Key_Return);
        if (question.isEmpty()) {
            QVERIFY(MessageBox::shown().isEmpty());
            QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0), QStringLiteral("实收错误,请检查！"));
            QVERIFY(field(LSDPaymentForm, "Edit3")->hasFocus());
            // The refused amount stays selected, so the next typing replaces it.
            QCOMPARE(field(LSDPaymentForm, "Edit3")->selectedText(), received);
            QCOMPARE(storedRows(), 0);
            MessageBox::clearAnswers();
            return;
        }
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().last().text, question);
        QCOMPARE(int(MessageBox::shown().last().defaultButton), defaultButton);
        const auto rows = rowsOf(db(), "SELECT 实收,找零 FROM 零售单");
        QCOMPARE(rows.size(), 1);
        // Stored 实收 is the amount typed. 找零 is the change, which is never negative.
        QCOMPARE(rows[0][0].toDouble(), received.toDouble());
        QCOMPARE(rows[0][1].toDouble(), storedChange.toDouble());
    }

    void savingStoresTheBillAndResets() {
        entry();
        showFrame();
        // 2 × 12.5 + 8 + 30 = 63 over 3 lines and 4 copies. Received 80 leaves change 17.
        scan("A1", "2");
        scan("B2");
        scan("C3");
        const QString created = text("LabeledEdit7");
        openCheckout();
        typeReceived("80");
        // No to the save question keeps checkout open and stores nothing.
        MessageBox::setNextAnswer(QMessageBox::No);
        QTest::keyClick(field(LSDPaymentForm, "Edit3"), Qt::Key_Return);
        QCOMPARE(lastMessage(), QStringLiteral("是否存盘并保存单据?"));
        QCOMPARE(storedRows(), 0);
        QVERIFY(LSDPaymentForm);

        int stored = 0;
        // Counts billStored signals while saving. The connection is removed right after, so later
        // cases are not counted.
        const QMetaObject::Connection counting =
            connect(&ShopEvents::instance(), &ShopEvents::billStored, [&stored] { ++stored; });
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(field(LSDPaymentForm, "Edit3"), Qt::Key_Return);
        disconnect(counting);
        QCOMPARE(stored, 1);
        QVERIFY(!LSDPaymentForm);
        const auto rows = rowsOf(db(), "SELECT 单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,"
                                       "添加时间,内部编码,数量,金额 FROM 零售单 ORDER BY 序号");
        QCOMPARE(rows.size(), 3);
        // Every stored line carries the same header: number, shop, 3 lines, 4 copies, 63 before
        // and after discount 1, 80 received, 17 change, and the created time.
        const QVariantList header = {"201602000001", "书香书店", 3, 4, 63, 63, 80, 17, "2016-02-29 10:11:12.000"};
        QStringList codes;
        for (const QVariantList& row : rows) {
            QCOMPARE(row.mid(0, 9), header);
            codes << row[9].toString();
        }
        // Rows are stored in 序号 order following the list from the top, so A1, the first scanned,
        // comes last with quantity 2 and amount 25.
        QCOMPARE(codes, QStringList({"C3", "B2", "A1"}));
        QCOMPARE(rows[2].mid(10), QVariantList({2, 25}));

        // The entry window starts the next bill.
        QCOMPARE(list()->rowCount(), 0);
        for (const char* total : {"XSLBLabeledEdit3", "XSGSSLLabeledEdit4", "XSJELabeledEdit5", "LabeledEdit8"})
            QCOMPARE(text(total), QStringLiteral("0"));
        // After saving, the window starts the next bill: empty list, zero totals, the next serial,
        // an empty code box with focus.
        QCOMPARE(text("XSDJHLabeledEdit1"), QStringLiteral("201602000002"));
        QCOMPARE(text("XSISBNEdit1"), QString());
        QVERIFY(field(LSDAddForm, "XSISBNEdit1")->hasFocus());
        QCOMPARE(text("LabeledEdit7"), created);
    }

    // A receipt that cannot print is said at the counter like a refused scan; the next scan is not lost to a box.
    void printFailureAtTheCounter() {
        // Points the print client at a path in the fixture where no print service runs, so the
        // receipt job fails. It is unset once the spooler is idle.
        qputenv("CUPS_SERVER", QFile::encodeName(m_fx->path("no-print-service")));
        Settings& settings = Settings::current();
        settings.setValue(QStringLiteral("Receipt"), QStringLiteral("Print"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"), QStringLiteral("NoSuchQueue"));
        // One scan per line, so the scans after the failure are added at once.
        setScanAddsLine(true);
        entry();
        showFrame();
        scan("A1");
        openCheckout();
        typeReceived("20");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(field(LSDPaymentForm, "Edit3"), Qt::Key_Return);
        QVERIFY(!LSDPaymentForm);
        // Counting starts after the save, so the beep counted below comes from the print failure.
        Beep::resetCount();
        MessageBox::clearShown();
        // Printing is spooled. Waiting until it is idle makes its failure visible before the
        // checks.
        QVERIFY(PrintSpooler::instance().waitForIdle());
        qunsetenv("CUPS_SERVER");

        // The failure is a beep and status text, not a box, so scans at scanner speed still reach
        // the code box.
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(Beep::count(), 1);
        QVERIFY2(LSDAddForm->StatusBar1->panelText(0).startsWith(QStringLiteral("打印失败：")),
                 qPrintable(LSDAddForm->StatusBar1->panelText(0)));
        QVERIFY(field(LSDAddForm, "XSISBNEdit1")->hasFocus());
        scanAtScannerSpeed({"B2", "C3"});
        QCOMPARE(column(1), QStringList({"C3", "B2"}));
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(Beep::count(), 1);
    }

    void aFailingListRefreshStillClosesAndResets() {
        entry();
        scan("A1");
        openCheckout();
        typeReceived("20");
        // A billStored slot that throws stands in for a list refresh that fails. It is
        // disconnected right after saving so no later case throws.
        const QMetaObject::Connection failing = connect(&ShopEvents::instance(), &ShopEvents::billStored,
                                                        [] { throw std::runtime_error("list refresh failed"); });
        MessageBox::setNextAnswer(QMessageBox::Yes);
        click(LSDPaymentForm, "SpeedButton1");
        disconnect(failing);
        // The bill is stored anyway, checkout closes and the entry window resets. The exception's
        // text is then shown as a message.
        QCOMPARE(storedRows(), 1);
        QVERIFY(!LSDPaymentForm);
        QCOMPARE(list()->rowCount(), 0);
        QCOMPARE(text("XSDJHLabeledEdit1"), QStringLiteral("201602000002"));
        QCOMPARE(lastMessage(), QStringLiteral("list refresh failed"));
    }

    void aNumberTakenMeanwhileIsNotStoredTwice() {
        entry();
        scan("A1");
        QCOMPARE(text("XSDJHLabeledEdit1"), QStringLiteral("201602000001"));
        // Another bill takes the number while this one is open (a restore, a second desk of the past).
        db().exec("INSERT INTO 零售单(单据号,添加时间) VALUES('201602000001','2016-02-29 10:00:00.000')");
        openCheckout();
        typeReceived("20");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        click(LSDPaymentForm, "SpeedButton1");
        // Saving stores under the next free number, and the window moves on to the serial after
        // that.
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单 WHERE 单据号 = '201602000002'").toInt(), 1);
        QCOMPARE(text("XSDJHLabeledEdit1"), QStringLiteral("201602000003"));
        // Only the save question is shown. The changed number is not reported.
        QCOMPARE(MessageBox::shown().size(), 1); // the question only
    }

    void failedSaveStoresNothing() {
        entry();
        showFrame();
        scan("A1");
        scan("B2");
        scan("C3");
        openCheckout();
        typeReceived("100");
        // Refuses an INSERT into 零售单 once one row is in, so the second of the three line rows
        // fails.
        TestFixture::refuseWrites(db(), "fail_second", "零售单", "INSERT", "(SELECT count(*) FROM 零售单) = 1", "forced");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        click(LSDPaymentForm, "SpeedButton1");
        // Dropped before any check, so the retry below can store.
        TestFixture::dropRefusal(db(), "fail_second", "零售单");
        // No row stays from the failed save: the first line's insert is gone too, so a bill is
        // stored whole or not at all.
        QCOMPARE(storedRows(), 0);
        // Checkout stays open with its amounts, and the failure is said in its status bar only.
        QVERIFY(LSDPaymentForm);
        QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0), QStringLiteral("付款失败，请重试！"));
        QCOMPARE(MessageBox::shown().size(), 1); // the question, no message about the failure
        QCOMPARE(list()->rowCount(), 3);
        QCOMPARE(pay("Edit3"), QStringLiteral("100"));
        // The operator saves again, and it works.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        click(LSDPaymentForm, "SpeedButton1");
        QCOMPARE(storedRows(), 3);
        QVERIFY(!LSDPaymentForm);
    }

    void allLinesDeletedDuringCheckout() {
        entry();
        scan("A1");
        openCheckout();
        typeReceived("20");
        // Deleting the only line leaves checkout with payable 0.
        list()->setCurrentCell(0, 0);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        named<QAction>(LSDAddForm, "N1")->trigger();
        QCOMPARE(pay("Edit2"), QStringLiteral("0"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        click(LSDPaymentForm, "SpeedButton1");
        // Saving an empty bill stores nothing and closes checkout. The number stays unused for the
        // next bill.
        QCOMPARE(storedRows(), 0);
        QVERIFY(!LSDPaymentForm);
        QCOMPARE(text("XSDJHLabeledEdit1"), QStringLiteral("201602000001"));
    }

    void settingsCloseRefreshesBothWindows() {
        entry();
        scan("C3", "3");
        openCheckout();
        typeReceived("100");
        // Discount 0.85 and suffix length index 0, accepted while checkout is open.
        setSettings(QStringLiteral("文林书屋"), QStringLiteral("0.85"), 0);
        closeSettings();
        QCOMPARE(text("XSSNLabeledEdit2"), QStringLiteral("文林书屋"));
        // With length index 0 the serial has three digits instead of six.
        QCOMPARE(text("XSDJHLabeledEdit1"), QStringLiteral("201602001"));
        // 90 × 0.85 = 76.5 payable in both windows. Received 100 leaves 23.5. The list total in
        // Edit1 stays 90.
        QCOMPARE(text("LabeledEdit8"), QStringLiteral("76.5"));
        QCOMPARE(pay("Edit1"), QStringLiteral("90"));
        QCOMPARE(pay("Edit2"), QStringLiteral("76.5"));
        QCOMPARE(pay("Edit4"), QStringLiteral("23.5"));
    }

    void discountOutOfRange_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        // 10.9 is above 1, the case where typing goes after the 1 that was already there.
        QTest::newRow("0.9 typed after the 1 without selecting") << "10.9" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("above one") << "1.0001" << true;
        QTest::newRow("0.9") << "0.9" << false;
        QTest::newRow("one") << "1" << false;
        // 0.0001 is above 0, so it is taken.
        QTest::newRow("a tenth of a cent") << "0.0001" << false;
    }
    void discountOutOfRange() {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        entry();
        scan("A1"); // 12.5
        MessageBox::clearShown();
        ConfigForm->ShopLSZKLabeledEdit->setText(QStringLiteral("1"));
        ConfigForm->ShopLSZKLabeledEdit->setFocus();
        // Ctrl+A selects the 1, so the typed keys replace it.
        QTest::keyClick(ConfigForm->ShopLSZKLabeledEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ConfigForm->ShopLSZKLabeledEdit, typed);
        // The box takes every character typed, so the range check at close is what refuses.
        QCOMPARE(ConfigForm->ShopLSZKLabeledEdit->text(), typed);
        closeSettings();
        if (refused) {
            QCOMPARE(lastMessage(), QStringLiteral("零售折扣应大于0且不大于1"));
            // A refused discount leaves the setting at 1, and the payable total stays 12.5.
            QCOMPARE(Settings::current().discountText(), QStringLiteral("1"));
            QCOMPARE(text("LabeledEdit8"), QStringLiteral("12.5"));
            // Puts the dialog back to an accepted value, so the next row starts from discount 1.
            ConfigForm->ShopLSZKLabeledEdit->setText(QStringLiteral("1"));
            closeSettings();
        } else {
            QVERIFY(MessageBox::shown().isEmpty());
            QCOMPARE(Settings::current().discountText(), typed);
        }
    }

    void discountThatDoesNotConvert() {
        entry();
        scan("A1");
        MessageBox::clearShown();
        // "0..9" does not convert to a number, which is a different refusal from out of range.
        setSettings(QStringLiteral("书香书店"), QStringLiteral("0..9"), 3);
        closeSettings();
        QCOMPARE(lastMessage(), QStringLiteral("“0..9”不是有效的折扣"));
        QCOMPARE(text("XSJELabeledEdit5"), QStringLiteral("12.5"));
        // The payable total is left empty rather than keeping a value computed from an earlier
        // list.
        QCOMPARE(text("LabeledEdit8"), QString()); // never the total of an earlier list
        MessageBox::clearShown();
        // While the discount stands unconverted, checkout will not open and says why.
        openCheckout_refused();
        QVERIFY(!LSDPaymentForm);
        QCOMPARE(lastMessage(), QStringLiteral("“0..9”不是有效的折扣"));
    }

    void numberingFailureKeepsTheTotalsOfTheList() {
        entry();
        scan("C3");
        // Index −1 leaves no suffix length, so no bill number can be made.
        ConfigForm->LSHLength->setCurrentIndex(-1); // no suffix length chosen: the number cannot be made
        closeSettings();
        MessageBox::clearShown();
        scan("A1");
        // The numbering failure shows as an empty-integer message, yet the scanned line is still
        // added.
        QCOMPARE(lastMessage(), QStringLiteral("“”不是有效的整数"));
        QCOMPARE(list()->rowCount(), 2);
        QCOMPARE(text("XSLBLabeledEdit3"), QStringLiteral("2"));
        // The totals still follow the list: 30 + 12.5 = 42.5, and the payable total is the same at
        // discount 1.
        QCOMPARE(text("XSJELabeledEdit5"), QStringLiteral("42.5"));
        QCOMPARE(text("LabeledEdit8"), QStringLiteral("42.5"));
    }

    // With several payment methods: cash in 现金 (Edit3), a box per method, the total received, the change.
    void splitCheckoutBoxes() {
        // Cash alone (the default): the Part's window, nothing more.
        entry();
        scan("C3", "3"); // 90.0
        openCheckout();
        // With cash only, Edit3 is labeled 实收, and neither method boxes nor a total-received box
        // exist.
        QCOMPARE(field(LSDPaymentForm, "Edit3")->label()->text(), QStringLiteral("实收："));
        QVERIFY(!LSDPaymentForm->findChild<LabeledEdit*>(QStringLiteral("PayEdit1")));
        QVERIFY(!LSDPaymentForm->findChild<LabeledEdit*>(QStringLiteral("ReceivedEdit")));
        LSDPaymentForm->close();

        // Three methods. 现金 goes to Edit3, and the other two get PayEdit1 and PayEdit2 in the
        // order listed.
        Settings::current().setValue(QStringLiteral("Payment"), QStringLiteral("Methods"),
                                     QStringLiteral("微信,支付宝,现金"));
        showFrame();
        openCheckout();
        QCOMPARE(field(LSDPaymentForm, "Edit3")->label()->text(), QStringLiteral("现金："));
        QCOMPARE(field(LSDPaymentForm, "PayEdit1")->label()->text(), QStringLiteral("微信："));
        QCOMPARE(field(LSDPaymentForm, "PayEdit2")->label()->text(), QStringLiteral("支付宝："));
        QCOMPARE(field(LSDPaymentForm, "ReceivedEdit")->label()->text(), QStringLiteral("实收："));
        // ReceivedEdit is read-only: it is the sum of the boxes.
        QVERIFY(field(LSDPaymentForm, "ReceivedEdit")->isReadOnly());
        QVERIFY(field(LSDPaymentForm, "Edit3")->hasFocus());
        // Cash first, Tab to each method, the change follows every key.
        QTest::keyClicks(field(LSDPaymentForm, "Edit3"), "50");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(field(LSDPaymentForm, "PayEdit1")->hasFocus());
        // The method boxes use the same key filter as 实收, so the x is dropped.
        QTest::keyClicks(field(LSDPaymentForm, "PayEdit1"), "30x");
        QCOMPARE(pay("PayEdit1"), QStringLiteral("30")); // the key filter of 实收
        // 50 + 30 = 80 received. That is below 90, so change is 0.
        QCOMPARE(pay("ReceivedEdit"), QStringLiteral("80"));
        QCOMPARE(pay("Edit4"), QStringLiteral("0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(field(LSDPaymentForm, "PayEdit2")->hasFocus());
        QTest::keyClicks(field(LSDPaymentForm, "PayEdit2"), "20");
        QCOMPARE(pay("ReceivedEdit"), QStringLiteral("100"));
        // 80 + 20 = 100. Change is 10.
        QCOMPARE(pay("Edit4"), QStringLiteral("10"));
        TestFixture::saveScreenshot(LSDPaymentForm, "retail_checkout_split");
        // Mobile payments above the total: said at once, no change shown.
        QTest::keyClicks(field(LSDPaymentForm, "PayEdit2"), "0");
        QCOMPARE(pay("Edit4"), QStringLiteral("0"));
        QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0), QStringLiteral("非现金支付超过应收"));
        // Backspace brings 支付宝 back to 20 and clears the status text.
        QTest::keyClick(field(LSDPaymentForm, "PayEdit2"), Qt::Key_Backspace);
        QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0), QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab from the last method box goes to the save button.
        QVERIFY(named<QPushButton>(LSDPaymentForm, "SpeedButton1")->hasFocus());
        // Escape in a method's box closes without saving.
        QTest::keyClick(field(LSDPaymentForm, "PayEdit1"), Qt::Key_Escape);
        QVERIFY(!LSDPaymentForm);
        QCOMPARE(storedRows(), 0);
        // The bill stays in the entry window, unsaved.
        QCOMPARE(list()->rowCount(), 1);
    }

    // Enter in any amount box stores a bill due 90.0 paid in cash, WeChat and Alipay, or refuses it.
    void splitCheckoutSaves_data() {
        QTest::addColumn<QStringList>("typed"); // 现金, 微信, 支付宝
        QTest::addColumn<QString>("refusal");   // empty: stored
        QTest::addColumn<QString>("focus");     // the box refused
        QTest::addColumn<QString>("stored");    // 实收 找零 | the payments
        QTest::newRow("cash and WeChat, change from the cash")
            << QStringList{"20", "80", ""} << QString() << QString() << "100 10 | 现金 20; 微信 80";
        // An empty box stores no payment row.
        QTest::newRow("WeChat alone") << QStringList{"", "90", ""} << QString() << QString() << "90 0 | 微信 90";
        // 10 + 30 + 50.5 = 90.5. Change 0.5.
        QTest::newRow("three methods") << QStringList{"10", "30", "50.5"} << QString() << QString()
                                       << "90.5 0.5 | 现金 10; 微信 30; 支付宝 50.5";
        // 60 + 40 = 100 in non-cash, above the 90 due. Focus returns to the first method box.
        QTest::newRow("mobile above the total") << QStringList{"", "60", "40"} << "非现金支付超过应收"
                                                << "PayEdit1" << QString();
        QTest::newRow("nothing typed") << QStringList{"", "", ""} << "实收错误,请检查！"
                                       << "Edit3" << QString();
        // A thirteen-digit code in 支付宝 is refused, and focus goes to that box.
        QTest::newRow("a code scanned into a method") << QStringList{"10", "", "9787268007316"} << "实收错误,请检查！"
                                                      << "PayEdit2" << QString();
    }
    void splitCheckoutSaves() {
        QFETCH(QStringList, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, focus);
        QFETCH(QString, stored);
        Settings::current().setValue(QStringLiteral("Payment"), QStringLiteral("Methods"),
                                     QStringLiteral("现金,微信,支付宝"));
        entry();
        showFrame();
        scan("C3", "3"); // 90.0
        openCheckout();
        const QList<const char*> boxes{"Edit3", "PayEdit1", "PayEdit2"};
        for (int i = 0; i < boxes.size(); ++i)
            QTest::keyClicks(field(LSDPaymentForm, boxes[i]), typed[i]);
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::Yes);
        // Enter from the last method box. Any amount box saves the same way.
        QTest::keyClick(field(LSDPaymentForm, "PayEdit2"), Qt::Key_Return);
        if (!refusal.isEmpty()) {
            MessageBox::clearAnswers();
            QVERIFY(MessageBox::shown().isEmpty()); // not even the question
            QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0), refusal);
            // focus holds a widget name as text, converted for field's const char* parameter.
            QVERIFY(field(LSDPaymentForm, focus.toLatin1().constData())->hasFocus());
            QCOMPARE(storedRows(), 0);
            // A refusal stores no payment rows either.
            QCOMPARE(db().scalar("SELECT count(*) FROM 付款明细").toInt(), 0);
            return;
        }
        QVERIFY(!LSDPaymentForm);
        // DISTINCT, because every line row repeats 实收 and 找零.
        const auto bill = rowsOf(db(), "SELECT DISTINCT 实收,找零 FROM 零售单");
        QCOMPARE(bill.size(), 1);
        QStringList payments;
        for (const QVariantList& row :
             rowsOf(db(), "SELECT 付款方式,金额 FROM 付款明细 WHERE 单据号='201602000001' ORDER BY 序号"))
            payments << row[0].toString() + u' ' + Money::fromSql(row[1]).toString();
        QCOMPARE(Money::fromSql(bill[0][0]).toString() + u' ' + Money::fromSql(bill[0][1]).toString() +
                     QStringLiteral(" | ") + payments.join(QStringLiteral("; ")),
                 stored);
    }

    // The drawer opens after a bill with cash in it, never after one paid by card or phone alone. (No print service
    // here: the pulse that was sent fails, and says so at the counter.)
    void drawerOpensAfterCashSales() {
        // No print service here, so the drawer pulse sent through the drawer printer fails and is
        // reported at the counter.
        qputenv("CUPS_SERVER", QFile::encodeName(m_fx->path("no-print-service")));
        Settings& settings = Settings::current();
        settings.setValue(QStringLiteral("Payment"), QStringLiteral("Methods"), QStringLiteral("现金,银行卡"));
        settings.setValue(QStringLiteral("Drawer"), QStringLiteral("Open"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Drawer"), QStringLiteral("Printer"), QStringLiteral("Drawer"));
        // Sells one A1 at 12.5, split between cash and the card box, and saves with Enter in the
        // cash box.
        const auto sell = [this](const char* cash, const char* card) {
            scan("A1");
            openCheckout();
            QTest::keyClicks(field(LSDPaymentForm, "Edit3"), cash);
            QTest::keyClicks(field(LSDPaymentForm, "PayEdit1"), card);
            MessageBox::setNextAnswer(QMessageBox::Yes);
            QTest::keyClick(field(LSDPaymentForm, "Edit3"), Qt::Key_Return);
            QVERIFY(!LSDPaymentForm);
        };
        entry();
        showFrame();
        QSignalSpy spooled(&PrintSpooler::instance(), &PrintSpooler::finished);
        // Card alone: nothing is spooled, so the drawer stays shut.
        sell("", "12.5");
        QVERIFY(PrintSpooler::instance().waitForIdle());
        QCOMPARE(spooled.size(), 0);
        Beep::resetCount();
        // 10 cash + 2.5 card is a sale with cash in it. One drawer job is spooled, fails, beeps
        // once and says so in the status bar.
        sell("10", "2.5");
        QVERIFY(PrintSpooler::instance().waitForIdle());
        qunsetenv("CUPS_SERVER");
        QCOMPARE(spooled.size(), 1);
        QCOMPARE(Beep::count(), 1);
        QVERIFY2(LSDAddForm->StatusBar1->panelText(0).startsWith(QStringLiteral("开钱箱失败：")),
                 qPrintable(LSDAddForm->StatusBar1->panelText(0)));
        QCOMPARE(storedRows(), 2);
        // Openings that come with a sale are not written to 钱箱记录; the bills themselves are the
        // record.
        QCOMPARE(db().scalar("SELECT count(*) FROM 钱箱记录").toInt(), 0); // openings with a sale are the bills
    }

    void screenshots() {
        entry();
        showFrame();
        const QStringList codes = {"A1", "B2", "C3"};
        // Ten lines cycling A1, B2 and C3, with quantities cycling 1 to 4.
        for (int i = 0; i < 10; ++i)
            scan(codes[i % 3], QString::number(i % 4 + 1));
        TestFixture::saveScreenshot(AppContext::mdiArea(), "retail_entry");
        openCheckout();
        typeReceived("300");
        TestFixture::saveScreenshot(AppContext::mdiArea(), "retail_checkout");
    }

private:
    // Clicks the checkout button without requiring checkout to open, for cases where it must be
    // refused.
    void openCheckout_refused() { click(LSDAddForm, "XSPaymentSpeedButton"); }
};

QTEST_MAIN(RetailCounterTest)
#include "RetailCounterTest.moc"
