/*
 * Drives the running program through its main menu to check the settings dialog and its Config.ini
 * file, the single-instance behaviour of child windows in the MDI area, a maximised window's
 * geometry across a resize before logging in again, and the calculator launcher. Each test builds
 * a TestFixture for its files, holds a StartedProgram, and calls startLoggedIn before acting. Menu
 * entries are looked up by object name with menuItem and then triggered. Modal dialogs go through
 * editSettings, which queues the edit on a zero-delay timer so that it runs inside the dialog's
 * own event loop. FakeCalculators swaps PATH for one test, so the launcher's choice can be read
 * back from a file that its scripts write.
 */
#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "app/AboutMeUnit.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "gui/DataGrid.h"
#include "core/Secrets.h"
#include "core/ShopSettings.h"
#include "gui/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

using namespace AppTest;

namespace {

// A file that cannot be opened reads as an empty array, so a missing or unreadable file compares
// as empty instead of failing the call.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts the program and logs in with the initial password.
bool startLoggedIn(TestFixture& fixture) {
    // Short-circuits, so a log-in is only attempted once the program has started.
    return startPagoraq(fixture.appPath()) && logIn(initialAdminPassword());
}

// Chooses "全局设置"; `edit` runs while the modal dialog is open and must close it.
template <class Edit> bool editSettings(Edit edit) {
    // Set by the queued lambda only if the settings dialog was already shown modally when the
    // timer fired.
    bool ran = false;
    // A zero-delay timer is queued before the trigger. The modal dialog's event loop dispatches
    // it, so `edit` runs with the dialog open. The lambda captures by reference, so it has to run
    // before this function returns.
    QTimer::singleShot(0, [&] {
        ran = ConfigForm->isVisible() && ConfigForm->isModal();
        edit(ConfigForm.data());
    });
    menuItem("N10")->trigger();
    // Passes only if the edit ran inside the modal dialog and the dialog was closed by the time
    // trigger() returned.
    return ran && !ConfigForm->isVisible();
}

// Replaces PATH for one test with a folder holding fake calculators that note their own name when run.
class FakeCalculators {
public:
    // The old PATH is saved first so that the destructor can put it back.
    explicit FakeCalculators(const QStringList& programs) : m_oldPath(qgetenv("PATH")) {
        for (const QString& program : programs) {
            QFile script(m_dir.filePath(program));
            script.open(QIODevice::WriteOnly);
            // Each script overwrites started.txt with its own name, so the file names the program
            // that ran last.
            script.write(QStringLiteral("#!/bin/sh\necho %1 > \"%2\"\n").arg(program, startedFile()).toUtf8());
            script.close();
            // Only the owner's execute bit is set; without it the shell could not run the script.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH then holds only the temporary folder, so only the fake programs can be found by
        // name.
        qputenv("PATH", m_dir.path().toLocal8Bit());
    }
    // PATH is restored before the members are destroyed, so the temporary folder is removed
    // afterwards.
    ~FakeCalculators() { qputenv("PATH", m_oldPath); }
    QString startedFile() const { return m_dir.filePath("started.txt"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class WindowsTest : public QObject {
    Q_OBJECT
private slots:
    void settingsStartWithDefaultsAndEveryCloseWrites();
    void settingsLoadFromFileAndKeepAnIndexOutsideTheList();
    void settingsWriteFailureIsIgnored();
    void aboutWindowOpensOnce();
    void recordWindowsOpenOnceFromTheMenu_data();
    void recordWindowsOpenOnceFromTheMenu();
    void closingAnEditorBringsBackTheListOnTheEditedRow();
    void maximisedWindowFollowsTheFrameResizedWhileLocked();
    void calculatorStartsFirstInstalled_data();
    void calculatorStartsFirstInstalled();
};

void WindowsTest::settingsStartWithDefaultsAndEveryCloseWrites() {
    if (TestFixture::onServer())
        QSKIP("about Config.ini itself, which names the server here");
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    // Defaults with no Config.ini: an empty shop name, a discount of "1", a suffix shown as "6"
    // and renewals index 1.
    QCOMPARE(ConfigForm->shopNameText(), QString());
    QCOMPARE(ConfigForm->discountText(), QStringLiteral("1"));
    QCOMPARE(ConfigForm->suffixLengthText(), QStringLiteral("6"));
    QCOMPARE(ConfigForm->maxRenewalsIndex(), 1);

    QVERIFY(editSettings([](TConfigForm* dialog) {
        TestFixture::saveScreenshot(dialog, "settings-dialog");
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    }));
    QCOMPARE(readAll(fixture.path("Config.ini")),
             QByteArray("[ShopSeting]\nShopName=\nShopLSZK=1\nShopLSHLength=3\nShopXJTime=1\n"));

    // The second change of the run, closed with Escape, is written as well and in force at once.
    QVERIFY(editSettings([](TConfigForm* dialog) {
        typeText(dialog->ShopNameLabeledEdit, QStringLiteral("新华书店（东门店）"));
        dialog->ShopLSZKLabeledEdit->clear();
        // Only digits and the full stop get through, so "0a,-.8 5" becomes "0.85". Clearing first
        // drops the default "1".
        QTest::keyClicks(dialog->ShopLSZKLabeledEdit, QStringLiteral("0a,-.8 5"));
        dialog->LSHLength->setCurrentIndex(0);
        dialog->XJComboBox->setCurrentIndex(9);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }));
    QCOMPARE(ConfigForm->shopNameText(), QStringLiteral("新华书店（东门店）"));
    QCOMPARE(ConfigForm->discountText(), QStringLiteral("0.85"));
    QCOMPARE(ConfigForm->suffixLengthText(), QStringLiteral("3"));
    QCOMPARE(ConfigForm->maxRenewalsIndex(), 9);
    QCOMPARE(readAll(fixture.path("Config.ini")),
             QStringLiteral("[ShopSeting]\nShopName=新华书店（东门店）\nShopLSZK=0.85\nShopLSHLength=0\nShopXJTime=9\n")
                 .toUtf8());
}

void WindowsTest::settingsLoadFromFileAndKeepAnIndexOutsideTheList() {
    TestFixture fixture;
    // A foreign section comes before [ShopSeting], and ShopLSHLength=12 lies outside the combo's
    // list.
    fixture.writeFile("Config.ini", QStringLiteral("[IsbnLookup]\nHost=localhost\n[ShopSeting]\nShopName=文林书屋\n"
                                                   "ShopLSZK=0.9\nShopLSHLength=12\nShopXJTime=0\n")
                                        .toUtf8());
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    QCOMPARE(ConfigForm->shopNameText(), QStringLiteral("文林书屋"));
    QCOMPARE(ConfigForm->discountText(), QStringLiteral("0.9"));
    // An index outside the list leaves the combo blank with index -1 rather than clamping it.
    QCOMPARE(ConfigForm->suffixLengthText(), QString());
    QCOMPARE(ConfigForm->LSHLength->currentIndex(), -1);
    QCOMPARE(ConfigForm->maxRenewalsIndex(), 0);

    // Closing the dialog without a button still saves, and the -1 index is written back unchanged.
    QVERIFY(editSettings([](TConfigForm* dialog) { dialog->close(); }));

    const ShopSettings saved = ShopSettings::load(fixture.path("Config.ini"));
    QCOMPARE(saved.shopName, QStringLiteral("文林书屋"));
    QCOMPARE(saved.suffixLengthIndex, -1);
    QCOMPARE(saved.maxRenewalsIndex, 0);
    // Writing the settings keeps the other section intact.
    QVERIFY(readAll(fixture.path("Config.ini")).contains("[IsbnLookup]\nHost=localhost\n"));
}

void WindowsTest::settingsWriteFailureIsIgnored() {
    if (TestFixture::onServer())
        QSKIP("about Config.ini itself, which names the server here");
    TestFixture fixture;
    // A folder named Config.ini, with a child so that it is not empty, makes the file write fail.
    QVERIFY(QDir().mkpath(fixture.path("Config.ini/in the way")));
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));

    QVERIFY(editSettings([](TConfigForm* dialog) {
        QTest::keyClicks(dialog->ShopNameLabeledEdit, QStringLiteral("Books"));
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    }));

    // The failed write raises no message box, the new name still takes effect in memory, and the
    // folder is left as it was.
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(ConfigForm->shopNameText(), QStringLiteral("Books"));
    QVERIFY(QFileInfo(fixture.path("Config.ini")).isDir());
}

void WindowsTest::aboutWindowOpensOnce() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));

    menuItem("N23")->trigger();
    // QPointer becomes null once the form is deleted, which the later checks rely on.
    QPointer<TAboutMeForm> first = AboutMeForm;
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QStringLiteral("关于我们"));
    QCOMPARE(first->ProductLabel->text(), QStringLiteral("Vellumry"));
    TestFixture::saveScreenshot(MainForm, "about-window-in-frame");
    TestFixture::saveScreenshot(frameOf(first), "about-window");

    // Triggering the entry again on a minimised window must restore and activate that same window,
    // not add a second one.
    frameOf(first)->showMinimized();
    menuItem("N23")->trigger();
    QCOMPARE(AboutMeForm.data(), first.data());
    QCOMPARE(MainForm->mdiArea()->subWindowList().size(), 1);
    QVERIFY(!frameOf(first)->isMinimized());
    QCOMPARE(MainForm->mdiArea()->activeSubWindow(), frameOf(first));

    QVERIFY(frameOf(first)->close());
    // Closing deletes the form later, so the test waits until the shared pointer clears.
    QTRY_VERIFY(!AboutMeForm);
    menuItem("N23")->trigger();
    QVERIFY(AboutMeForm);
    // A new form could reuse the freed address, so a different address or a nulled old pointer
    // both prove that a new instance was built.
    QVERIFY(AboutMeForm.data() != first.data() || first.isNull());
    QCOMPARE(MainForm->mdiArea()->subWindowList().size(), 1);
}

void WindowsTest::recordWindowsOpenOnceFromTheMenu_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    // Each row pairs a menu item's object name with the title of the window it opens.
    QTest::newRow("new book") << "N5"
                              << "添加/修改图书资料";
    QTest::newRow("book list") << "N4"
                               << "图书资料";
    QTest::newRow("new person") << "N18"
                                << "添加/修改人员";
    QTest::newRow("person list") << "N17"
                                 << "人员资料";
    QTest::newRow("publishers") << "N31"
                                << "出版发行社资料维护";
    QTest::newRow("new retail bill") << "N8"
                                     << "新建零售单";
}

void WindowsTest::recordWindowsOpenOnceFromTheMenu() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));

    // menuItem takes a C string, so the name from the data row is converted to Latin-1.
    QAction* action = menuItem(item.toLatin1().constData());
    action->trigger();
    QMdiSubWindow* first = MainForm->mdiArea()->activeSubWindow();
    QVERIFY(first);
    QCOMPARE(first->widget()->windowTitle(), caption);
    // Something typed stays when the entry is chosen again: the open window comes to the front as it is.
    auto* edit = first->widget()->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(QStringLiteral("KEEP"));
    action->trigger();
    QCOMPARE(MainForm->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(MainForm->mdiArea()->activeSubWindow(), first);
    QCOMPARE(edit->text(), QStringLiteral("KEEP"));

    QPointer<QWidget> form = first->widget();
    QVERIFY(first->close());
    // The form is deleted after close() returns, so the test polls before triggering again.
    QTRY_VERIFY(form.isNull());
    action->trigger();
    QMdiSubWindow* fresh = MainForm->mdiArea()->activeSubWindow();
    QVERIFY(fresh);
    // A rebuilt form starts without the marker text.
    QVERIFY(fresh->widget()->findChild<QLineEdit*>()->text() != QStringLiteral("KEEP"));
}

void WindowsTest::closingAnEditorBringsBackTheListOnTheEditedRow() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    // Rows are inserted with codes BK-1 to BK-6 and dates 2016-01-01 to 2016-01-06. The
    // single-digit day padding works only up to i = 9.
    Database& db = MainForm->FDConnection1;
    for (int i = 1; i <= 6; ++i)
        db.exec("INSERT INTO 图书资料(内部编码,书籍名称,单价,数量,状态,添加时间) VALUES(?,?,1,1,1,?)",
                {QStringLiteral("BK-%1").arg(i), QStringLiteral("书%1").arg(i),
                 QStringLiteral("2016-01-0%1").arg(i)});
    // Other windows opened before and after the list (the menu's handlers: the lists' own popup items
    // share some of the menu's item names).
    MainForm->N17Click();
    MainForm->N4Click();
    MainForm->N31Click();
    MainForm->N4Click();
    TTSDAForm* list = TSDAForm;
    QCOMPARE(MainForm->mdiArea()->activeSubWindow(), frameOf(list));
    // Row index 3 is chosen and its code remembered, so that the return to this row can be checked
    // after editing.
    list->grid()->goToRow(3);
    const QString code = list->grid()->currentText(QStringLiteral("内部编码"));

    find<QAction>(list, "N1")->trigger();
    QVERIFY(TSDAAddForm);
    QCOMPARE(MainForm->mdiArea()->activeSubWindow(), frameOf(TSDAAddForm));
    TSDAAddForm->A2->setText(QStringLiteral("新书名"));
    // The answer is queued in advance because the row's code already exists and saving asks
    // whether to update it.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    TSDAAddForm->OKSpeedButton->setFocus();
    QTest::keyClick(TSDAAddForm->OKSpeedButton, Qt::Key_Return);

    // Once the editor has gone, focus must return to the list and not to the other open windows,
    // on the same row and with the new name.
    QTRY_VERIFY(TSDAAddForm.isNull());
    QCOMPARE(MainForm->mdiArea()->activeSubWindow(), frameOf(list));
    QCOMPARE(list->grid()->currentRowIndex(), 3);
    QCOMPARE(list->grid()->currentText(QStringLiteral("内部编码")), code);
    QCOMPARE(list->grid()->currentText(QStringLiteral("书籍名称")), QStringLiteral("新书名"));
}

void WindowsTest::maximisedWindowFollowsTheFrameResizedWhileLocked() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    MainForm->resize(1200, 760);
    MainForm->N4Click();
    QMdiSubWindow* list = frameOf(TSDAForm);
    list->showMaximized();
    // A maximised child fills the MDI area's viewport exactly.
    QCOMPARE(list->geometry(), MainForm->mdiArea()->viewport()->rect());

    MainForm->N2Click();
    // The frame is resized before logging in again; processEvents lets the resize take effect
    // first.
    MainForm->resize(900, 600);
    QApplication::processEvents();
    QVERIFY(logIn(initialAdminPassword()));

    QVERIFY(list->isVisible());
    QVERIFY(list->isMaximized());
    // The child must still be maximised and must match the new, smaller viewport.
    QCOMPARE(list->geometry(), MainForm->mdiArea()->viewport()->rect());
}

void WindowsTest::calculatorStartsFirstInstalled_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("started");
    // Order in the list is not the preference order. Here the second entry starts although the
    // first is also installed.
    QTest::newRow("GNOME first") << QStringList{"xcalc", "gnome-calculator", "kcalc"} << "gnome-calculator";
    QTest::newRow("KDE before the others") << QStringList{"mate-calc", "kcalc", "galculator"} << "kcalc";
    QTest::newRow("only xcalc") << QStringList{"xcalc"} << "xcalc";
    // Names the launcher does not look for start nothing, shown by an empty expectation.
    QTest::newRow("none installed") << QStringList{"calc.exe", "bc"} << "";
}

void WindowsTest::calculatorStartsFirstInstalled() {
    QFETCH(QStringList, installed);
    QFETCH(QString, started);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    // PATH is swapped only after start-up and log-in, so only the launch sees the fake programs.
    FakeCalculators calculators(installed);

    menuItem("N28")->trigger();

    if (started.isEmpty()) {
        // Absence of the file can only be judged after a wait, here 200 ms.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(calculators.startedFile()));
    } else {
        // The script runs asynchronously, so the test polls. trimmed() drops the newline that echo
        // adds.
        QTRY_VERIFY(QFileInfo::exists(calculators.startedFile()) &&
                    readAll(calculators.startedFile()).trimmed() == started.toUtf8());
    }
    // Whether or not a program started, no message box appears and no child window opens.
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(MainForm->mdiArea()->subWindowList().isEmpty());
}

QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
