// The counter's function keys and toolbar in the whole program, and the settings page "收银".

#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "core/Secrets.h"
#include "core/Settings.h"
#include "gui/ChildWindows.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"
#include "retail/CounterSettingsPage.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "retail/PaymentSettingsPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

using namespace AppTest;

namespace {

// Every key from F2 to F12 in order, including F11 (drawer) and F12 (lock), so the locked and
// pre-login checks press them all in one loop.
const QList<Qt::Key> FunctionKeys = {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4,  Qt::Key_F5,  Qt::Key_F6, Qt::Key_F7,
                                     Qt::Key_F8, Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F12};

// Reads the title of the widget inside the active MDI subwindow; with no active subwindow it
// returns an empty string, so a comparison against a title fails instead of dereferencing null.
QString activeTitle() {
    QMdiSubWindow* active = MainForm->mdiArea()->activeSubWindow();
    return active ? active->widget()->windowTitle() : QString();
}

// Presses the key as the operator does: into whichever control has the focus.
void press(Qt::Key key) {
    // The key goes to the focused control rather than to the main window, so it passes through the
    // same event and shortcut handling an operator's keystroke would.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key);
}

// Key clicks and QApplication::focusWidget only work once the main window is the active window, so
// this waits for that after starting; it returns false if the start itself fails.
bool startActive(TestFixture& fixture) {
    if (!startPagoraq(fixture.appPath()))
        return false;
    MainForm->activateWindow();
    return QTest::qWaitForWindowActive(MainForm);
}

// A file that cannot be opened, such as a Config.ini that was never written, reads as an empty
// array, so later contains() checks simply report the section as absent.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Chooses "全局设置" and runs `edit` while the modal dialog is open; `edit` must close it.
template <class Edit> bool editSettings(Edit edit) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = ConfigForm->isVisible();
        edit(ConfigForm.data());
    });
    menuItem("N10")->trigger();
    return ran && !ConfigForm->isVisible();
}

// Separators are recorded as "|" so the expected list in the toolbar test shows where the groups
// split.
QStringList toolBarCaptions() {
    QStringList captions;
    for (QAction* action : MainForm->ToolBar1()->actions())
        captions << (action->isSeparator() ? QStringLiteral("|") : action->iconText());
    return captions;
}

} // namespace

// Each test starts its own TestFixture and StartedProgram, so settings, database rows and open
// windows from one test do not carry into the next.
class CounterKeysTest : public QObject {
    Q_OBJECT
private slots:
    void functionKeyOpensItsWindowFromAnother_data();
    void functionKeyOpensItsWindowFromAnother();
    void keysDoNothingBeforeLoginOrWhileLocked();
    void toolBarFollowsItsSetting_data();
    void toolBarFollowsItsSetting();
    void counterPageWritesWhatChanged();
    void drawerKeyOpensTheDrawer();
    void paymentPageWritesWhatChanged();
};

// Row names use the toolbar captions, while `title` is the window title the key must bring up; the
// two can differ, e.g. F4's caption 查询零售单 opens a window titled 零售单查询.
void CounterKeysTest::functionKeyOpensItsWindowFromAnother_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("from"); // the menu item of the window that has the focus
    QTest::newRow("F2 新建零售单") << int(Qt::Key_F2) << "新建零售单"
                                   << "N4";
    QTest::newRow("F3 新建租借单") << int(Qt::Key_F3) << "新建租借单"
                                   << "N8";
    QTest::newRow("F4 查询零售单") << int(Qt::Key_F4) << "零售单查询"
                                   << "N8";
    QTest::newRow("F5 零售单列表") << int(Qt::Key_F5) << "零售单列表"
                                   << "N8";
    QTest::newRow("F6 借书单列表") << int(Qt::Key_F6) << "租借单列表"
                                   << "N8";
    QTest::newRow("F7 新建图书资料") << int(Qt::Key_F7) << "添加/修改图书资料"
                                     << "N8";
    QTest::newRow("F8 图书资料列表") << int(Qt::Key_F8) << "图书资料"
                                     << "N17";
    QTest::newRow("F9 人员资料列表") << int(Qt::Key_F9) << "人员资料"
                                     << "N4";
    QTest::newRow("F10 新建退货单") << int(Qt::Key_F10) << "退货"
                                    << "N8";
}

void CounterKeysTest::functionKeyOpensItsWindowFromAnother() {
    QFETCH(int, key);
    QFETCH(QString, title);
    QFETCH(QString, from);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startActive(fixture));
    QVERIFY(logIn(initialAdminPassword()));

    // Menu item names are plain ASCII such as "N4", so the Latin-1 conversion keeps them intact
    // for menuItem's const char* parameter.
    QAction* fromItem = menuItem(from.toLatin1().constData());
    fromItem->trigger();
    QMdiSubWindow* fromWindow = MainForm->mdiArea()->activeSubWindow();
    QVERIFY(fromWindow);
    // The focus must sit inside the other window, so the test proves the key works from another
    // window's control and not only from the main window.
    QVERIFY(fromWindow->isAncestorOf(QApplication::focusWidget()));

    press(Qt::Key(key));
    QCOMPARE(activeTitle(), title);
    QMdiSubWindow* opened = MainForm->mdiArea()->activeSubWindow();
    // Two subwindows: the one opened from the menu and the one the key opened.
    QCOMPARE(MainForm->mdiArea()->subWindowList().size(), 2);

    // Again from the other window: the open one comes to the front, no second one.
    fromItem->trigger();
    // Triggering the same menu item again activates the existing window rather than adding one;
    // the count checked afterwards stays at 2.
    QCOMPARE(MainForm->mdiArea()->activeSubWindow(), fromWindow);
    press(Qt::Key(key));
    QCOMPARE(MainForm->mdiArea()->activeSubWindow(), opened);
    QCOMPARE(MainForm->mdiArea()->subWindowList().size(), 2);
}

void CounterKeysTest::keysDoNothingBeforeLoginOrWhileLocked() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startActive(fixture));

    // Before the login: the keys reach only the login window.
    QVERIFY(LoginForm->isAncestorOf(QApplication::focusWidget()));
    for (Qt::Key key : FunctionKeys)
        press(key);
    // Only the login frame exists after all eleven keys, so not even F12 had any effect before
    // login.
    QCOMPARE(MainForm->mdiArea()->subWindowList(), QList<QMdiSubWindow*>{frameOf(LoginForm)});
    QVERIFY(!MainForm->ToolBar1()->isVisible());

    // F12 from the bill entry's code box locks the screen.
    QVERIFY(logIn(initialAdminPassword()));
    QVERIFY(MainForm->ToolBar1()->isVisible());
    menuItem("N8")->trigger();
    // Opening the bill entry puts the focus in its code box, which is where F12 is pressed from.
    QVERIFY(LSDAddForm->XSISBNEdit1->hasFocus());
    press(Qt::Key_F12);
    QVERIFY(LoginForm);
    QVERIFY(!MainForm->isMenuAttached());
    QVERIFY(!MainForm->ToolBar1()->isVisible());
    // The bill entry is hidden rather than closed: it still counts among the subwindows, and after
    // unlocking it is the only visible child again.
    QCOMPARE(visibleChildren(), QList<QMdiSubWindow*>{frameOf(LoginForm)});

    // While locked: nothing opens, nothing comes back.
    const int windows = int(MainForm->mdiArea()->subWindowList().size());
    for (Qt::Key key : FunctionKeys)
        press(key);
    QCOMPARE(MainForm->mdiArea()->subWindowList().size(), windows);
    QCOMPARE(visibleChildren(), QList<QMdiSubWindow*>{frameOf(LoginForm)});

    QVERIFY(logIn(initialAdminPassword()));
    QVERIFY(MainForm->ToolBar1()->isVisible());
    // Unlocking restores the window that was open before the lock instead of opening a new one.
    QCOMPARE(visibleChildren(), QList<QMdiSubWindow*>{frameOf(LSDAddForm)});
    press(Qt::Key_F5);
    QCOMPARE(activeTitle(), QStringLiteral("零售单列表"));
}

// The rows cover a missing file, 0, 1, and a value that is neither, which must fall back to the
// shown default.
void CounterKeysTest::toolBarFollowsItsSetting_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no setting") << QByteArray() << true;
    QTest::newRow("Toolbar=0") << QByteArray("[Counter]\nToolbar=0\n") << false;
    QTest::newRow("Toolbar=1") << QByteArray("[Counter]\nToolbar=1\n") << true;
    QTest::newRow("neither 0 nor 1: the default") << QByteArray("[Counter]\nToolbar=no\n") << true;
}

void CounterKeysTest::toolBarFollowsItsSetting() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, shown);
    TestFixture fixture;
    // An empty row writes no Config.ini at all, which is the "no setting" case.
    if (!ini.isEmpty())
        fixture.writeFile("Config.ini", ini);
    StartedProgram program;
    QVERIFY(startActive(fixture));
    // Whatever the setting, the toolbar stays hidden until someone logs in.
    QVERIFY(!MainForm->ToolBar1()->isVisible());
    QVERIFY(logIn(initialAdminPassword()));
    QCOMPARE(MainForm->ToolBar1()->isVisible(), shown);
    if (!shown)
        return;
    // Nine window buttons in the same order as F2 to F10, a separator, then the lock button.
    QCOMPARE(toolBarCaptions(),
             QStringList({"新建零售单", "新建租借单", "查询零售单", "零售单列表", "借书单列表", "新建图书资料",
                          "图书资料列表", "人员资料列表", "新建退货单", "|", "锁屏界面"}));
    // The toolbar sits under the menu, and its buttons open the windows.
    QVERIFY(MainForm->ToolBar1()->geometry().top() >= MainForm->MainMenu1()->geometry().bottom());
    // The button named N7ToolButton must open 零售单列表, the same window F5 opens.
    QTest::mouseClick(find<QWidget>(MainForm->ToolBar1(), "N7ToolButton"), Qt::LeftButton);
    QCOMPARE(activeTitle(), QStringLiteral("零售单列表"));
    TestFixture::saveScreenshot(MainForm, "main-window-toolbar");
}

void CounterKeysTest::counterPageWritesWhatChanged() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startActive(fixture));
    QVERIFY(logIn(initialAdminPassword()));
    // The page is found by its type inside whichever dialog instance is passed in, so each
    // editSettings call looks it up afresh.
    const auto page = [](TConfigForm* dialog) { return dialog->findChild<CounterSettingsPage*>(); };

    // Untouched, the page writes nothing of its own.
    QVERIFY(editSettings([&](TConfigForm* dialog) {
        QVERIFY(page(dialog));
        QCOMPARE(dialog->PageControl1->tabText(dialog->PageControl1->indexOf(page(dialog))), QStringLiteral("收银"));
        QVERIFY(!page(dialog)->ScanAddsLineCheckBox->isChecked());
        QVERIFY(page(dialog)->ToolbarCheckBox->isChecked());
        dialog->done(QDialog::Accepted);
    }));
    // Accepting with the defaults (scan-adds-line off, toolbar on) leaves no [Counter] section in
    // the file.
    QVERIFY(!readAll(fixture.path("Config.ini")).contains("[Counter]"));

    // One scan, one line on, the toolbar off: in force at once and written.
    QVERIFY(editSettings([&](TConfigForm* dialog) {
        dialog->PageControl1->setCurrentWidget(page(dialog));
        page(dialog)->ScanAddsLineCheckBox->setChecked(true);
        page(dialog)->ToolbarCheckBox->setChecked(false);
        TestFixture::saveScreenshot(dialog, "settings-counter-page");
        dialog->done(QDialog::Accepted);
    }));
    // The toolbar disappears as soon as the dialog is accepted, without a restart or a new login.
    QVERIFY(!MainForm->ToolBar1()->isVisible());
    // endsWith checks that the section comes last in the file, with ScanAddsLine written before
    // Toolbar.
    QVERIFY(readAll(fixture.path("Config.ini")).endsWith("[Counter]\nScanAddsLine=1\nToolbar=0\n"));
    menuItem("N8")->trigger();
    // Adds a book with the code A1 directly to the database so scanning that code has something to
    // find.
    MainForm->FDConnection1.exec(
        "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
        "VALUES('A1','呐喊','鲁迅','12.5',5,'人民文学出版社','I210','图书',1,'2016-01-01 10:00:00.000','')");
    QTest::keyClicks(LSDAddForm->XSISBNEdit1, "A1");
    QTest::keyClick(LSDAddForm->XSISBNEdit1, Qt::Key_Return);
    // A scan followed by a single Return already yields a line here; the payment test below, with
    // this setting left at its default, also needs a Return in the count box.
    QCOMPARE(LSDAddForm->lines().size(), 1);

    // The dialog shows them next time; turning the toolbar back on shows it at once.
    QVERIFY(editSettings([&](TConfigForm* dialog) {
        QVERIFY(page(dialog)->ScanAddsLineCheckBox->isChecked());
        QVERIFY(!page(dialog)->ToolbarCheckBox->isChecked());
        page(dialog)->ToolbarCheckBox->setChecked(true);
        dialog->done(QDialog::Accepted);
    }));
    QVERIFY(MainForm->ToolBar1()->isVisible());
    // Only Toolbar changes to 1; ScanAddsLine keeps the 1 written earlier.
    QVERIFY(readAll(fixture.path("Config.ini")).endsWith("[Counter]\nScanAddsLine=1\nToolbar=1\n"));
}

// F11 "开钱箱" from the bill entry: off, it says so; on, the opening is recorded with its operator and the pulse goes
// (here to a print service that is not there: the failure is said over the main window).
void CounterKeysTest::drawerKeyOpensTheDrawer() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startActive(fixture));
    QVERIFY(logIn(initialAdminPassword()));
    menuItem("N8")->trigger();
    // Clearing first means only the message produced by this press is counted.
    MessageBox::clearShown();
    press(Qt::Key_F11);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().last().text, QStringLiteral("未启用钱箱"));
    // With the drawer disabled, no row is written to the drawer record table.
    QCOMPARE(MainForm->FDConnection1.scalar("SELECT count(*) FROM 钱箱记录").toInt(), 0);

    // Points the print system at a path in the fixture so sending the drawer pulse fails.
    qputenv("CUPS_SERVER", QFile::encodeName(fixture.path("no-print-service")));
    // Enables the drawer through Settings directly rather than through the settings dialog.
    Settings::current().setValue(QStringLiteral("Drawer"), QStringLiteral("Open"), QStringLiteral("1"));
    MessageBox::clearShown();
    press(Qt::Key_F11);
    // The failure message and record are checked only after the spooler goes idle, and only then
    // is the environment variable removed, so the print job still sees the redirected server.
    QVERIFY(PrintSpooler::instance().waitForIdle());
    qunsetenv("CUPS_SERVER");
    // The opening is recorded under the logged-in operator even though sending the pulse fails.
    QCOMPARE(MainForm->FDConnection1.scalar("SELECT 操作员 FROM 钱箱记录").toString(), QStringLiteral("admin"));
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::shown().last().text.startsWith(QStringLiteral("开钱箱失败：")),
             qPrintable(MessageBox::shown().last().text));
    QCOMPARE(activeTitle(), QStringLiteral("新建零售单")); // no window of its own
}

void CounterKeysTest::paymentPageWritesWhatChanged() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startActive(fixture));
    QVERIFY(logIn(initialAdminPassword()));
    const auto page = [](TConfigForm* dialog) { return dialog->findChild<PaymentSettingsPage*>(); };

    QVERIFY(editSettings([&](TConfigForm* dialog) {
        QVERIFY(page(dialog));
        // Defaults: 现金 as the only method, drawer off, on and off times of 50 and 500.
        QCOMPARE(page(dialog)->MethodsEdit->text(), QStringLiteral("现金"));
        QVERIFY(!page(dialog)->DrawerOpenBox->isChecked());
        QCOMPARE(page(dialog)->DrawerOnBox->value(), 50);
        QCOMPARE(page(dialog)->DrawerOffBox->value(), 500);
        dialog->done(QDialog::Accepted);
    }));
    const QByteArray untouched = readAll(fixture.path("Config.ini"));
    QVERIFY(!untouched.contains("[Payment]") && !untouched.contains("[Drawer]"));

    QVERIFY(editSettings([&](TConfigForm* dialog) {
        dialog->PageControl1->setCurrentWidget(page(dialog));
        // The input mixes a full-width comma, a space and a repeated 微信; it is stored as
        // 现金,微信,支付宝, so 现金 is put first, both comma kinds split, spaces are trimmed and the
        // duplicate is dropped.
        page(dialog)->MethodsEdit->setText(QStringLiteral("微信， 支付宝,微信"));
        page(dialog)->DrawerOpenBox->setChecked(true);
        // Index 1 of the pin box is written as Pin=1.
        page(dialog)->DrawerPinBox->setCurrentIndex(1);
        TestFixture::saveScreenshot(dialog, "settings-payment-page");
        dialog->done(QDialog::Accepted);
    }));
    const QByteArray written = readAll(fixture.path("Config.ini"));
    QVERIFY2(written.contains("[Payment]\nMethods=现金,微信,支付宝\n"), written.constData());
    QVERIFY2(written.contains("[Drawer]\nOpen=1\nPin=1\n"), written.constData());
    // The parsed settings already hold the new list once the dialog is accepted, with no restart.
    QCOMPARE(PaymentSettings::from(Settings::current()).methods, QStringList({"现金", "微信", "支付宝"}));
    // The next checkout has a box per method.
    menuItem("N8")->trigger();
    MainForm->FDConnection1.exec(
        "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
        "VALUES('A1','呐喊','鲁迅','12.5',5,'人民文学出版社','I210','图书',1,'2016-01-01 10:00:00.000','')");
    QTest::keyClicks(LSDAddForm->XSISBNEdit1, "A1");
    QTest::keyClick(LSDAddForm->XSISBNEdit1, Qt::Key_Return);
    // With ScanAddsLine at its default, the line is committed by a Return in the count box after
    // the code.
    QTest::keyClick(LSDAddForm->XSCountEdit2, Qt::Key_Return);
    QTest::mouseClick(LSDAddForm->XSPaymentSpeedButton, Qt::LeftButton);
    QVERIFY(LSDPaymentForm);
    QCOMPARE(LSDPaymentForm->PayEdits.size(), 2);
}

QTEST_MAIN(CounterKeysTest)
#include "CounterKeysTest.moc"
