/*
 * Drives the program's first-start setup window with keys and clicks, the way an operator would,
 * and checks what reaches the settings file and the administrator table. Each test creates a fresh
 * TestFixture folder, starts the program on it inside a StartedProgram scope, and gets the setup
 * window from offerFirstStartSetup, which the tests expect to hand it out only once per start. A
 * finished setup must store the shop name, the optional receipt, counter and backup choices, and a
 * hashed password. A skipped or abandoned setup must store nothing and leave the initial password
 * in force. One case runs this same binary as a child process and kills it mid-setup, so main has
 * a second mode for that.
 */
#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "app/FirstStart.h"
#include "app/FirstStartUnit.h"
#include "core/AppInfo.h"
#include "core/Database.h"
#include "core/PasswordHash.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/ShopSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>

#include <csignal>
#include <cstdio>

using namespace AppTest;

namespace {

// Compared exactly against the login status when the replaced initial password is tried.
const QString WrongLogin = QStringLiteral("账号或密码不正确 请检查并重新输入！");
// Only a prefix, because the rest of the status holds the last login time, so the tests compare it
// with startsWith.
const QString Welcome = QStringLiteral("欢迎您使用本系统！您上次登陆时间为：");

// Pages are told apart by object name, so renaming a page widget breaks every comparison made
// through this. The stacked widget must have a current page.
QString currentPage(TFirstStartForm* setup) {
    return setup->Pages->currentWidget()->objectName();
}

// Waits until the setup window has closed and freed itself.
bool setupGone() {
    // FirstStartForm is a guarded pointer that turns null once the window is deleted. qWaitFor
    // keeps the event loop running so a deferred delete can happen, and returns false after its
    // default timeout.
    return QTest::qWaitFor([] { return FirstStartForm.isNull(); });
}

// Reads the shop name from the fixture's Config.ini, not from the running program, so it shows
// what actually reached the file.
QString storedShopName(const TestFixture& fixture) {
    return ShopSettings::load(fixture.path("Config.ini")).shopName;
}

// The child process of the kill test: starts the program on the folder, fills in the shop page, moves on,
// types the password once, says "ready" and waits to be killed.
int setupUntilKilled(const QString& folder) {
    // Returns 2 when the program or its setup window did not come up. The parent then never reads
    // the ready line, and its check fails.
    if (!startPagoraq(folder) || !offerFirstStartSetup())
        return 2;
    FirstStartForm->ShopNameEdit->insert(QStringLiteral("未完成的书店")); // Chinese text: as an input method enters it
    QTest::keyClick(FirstStartForm->ShopNameEdit, Qt::Key_Return);
    // Only the first password entry is filled and the confirmation is left untouched, so the setup
    // is still short of its last page when the process is killed.
    QTest::keyClicks(FirstStartForm->PasswordEdit, QStringLiteral("halfway"));
    QTest::keyClick(FirstStartForm->PasswordEdit, Qt::Key_Return);
    // Flushed at once because stdout to a pipe is buffered. Without fflush the parent would wait
    // for a line still sitting in the buffer.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Runs the event loop with no way out, so the process ends only through the parent's SIGKILL.
    return QApplication::exec();
}

} // namespace

class FirstStartTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void filledInSetupReplacesTheInitialPassword();
    void differentPasswordsStoreNothing();
    void skippedSetupNamesTheInitialPasswordOnce_data();
    void skippedSetupNamesTheInitialPasswordOnce();
    void killedSetupStartsAgainWithNothingStored();
    void existingShopStartsWithoutSetup();
};

void FirstStartTest::cleanup() {
    // A test that set a deployed initial password leaves the built-in one for the next.
    qunsetenv("PAGORAQ_INITIAL_ADMIN_PASSWORD");
    // Called after unsetting so that Secrets reads the environment again without the variable, and
    // a deployed password from one data row does not stay in effect.
    Secrets::takeFromEnvironment();
}

// Walks the whole setup with the keyboard: the shop name, the password typed twice, then the
// receipt, counter and backup pages, each left with Enter. The inner scope ends the first run
// before a second start on the same folder checks what was kept.
void FirstStartTest::filledInSetupReplacesTheInitialPassword() {
    TestFixture fixture;
    {
        // One run of the program lasts as long as this object. The closing brace ends the run
        // before the second start below.
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()));
        TFirstStartForm* setup = offerFirstStartSetup();
        QVERIFY(setup);
        QVERIFY(!offerFirstStartSetup()); // offered once per start
        QVERIFY(setup->isVisible());
        QCOMPARE(setup->windowTitle(), QStringLiteral("首次使用设置"));
        QCOMPARE(currentPage(setup), QStringLiteral("ShopPage"));
        QVERIFY(LoginForm); // behind the setup, as at every start

        setup->ShopNameEdit->insert(QStringLiteral("书香小店"));
        TestFixture::saveScreenshot(setup, "first-start-setup");
        QTest::keyClick(setup->ShopNameEdit, Qt::Key_Return);
        QCOMPARE(currentPage(setup), QStringLiteral("PasswordPage"));
        QCOMPARE(setup->NextButton->text(), QStringLiteral("下一步"));
        // Nothing is stored before the last page is done.
        QVERIFY(!QFileInfo::exists(fixture.path("Config.ini")));
        // The pending mark lives in the database, so it must still be set while only pages have
        // been filled in.
        QVERIFY(FirstStart::isPending(MainForm->FDConnection1));

        QTest::keyClicks(setup->PasswordEdit, QStringLiteral("s3cret"));
        QTest::keyClick(setup->PasswordEdit, Qt::Key_Return);
        QTest::keyClicks(setup->ConfirmEdit, QStringLiteral("s3cret"));
        TestFixture::saveScreenshot(setup, "first-start-setup-password");
        QTest::keyClick(setup->ConfirmEdit, Qt::Key_Return);

        // The receipt and the backup, optional: the paper chosen, a second backup folder typed, Enter on each.
        QCOMPARE(currentPage(setup), QStringLiteral("ReceiptSettingsPage"));
        auto* paper = setup->findChild<QComboBox*>(QStringLiteral("PaperBox"));
        QVERIFY(paper);
        // findData matches item data, not the shown text. If no item carries that data it returns
        // -1, the box is cleared, and the stored-value check below fails.
        paper->setCurrentIndex(paper->findData(QStringLiteral("80")));
        TestFixture::saveScreenshot(setup, "first-start-setup-receipt");
        QTest::keyClick(paper, Qt::Key_Return);
        // The counter: a scanner that adds each book at once, chosen with the keyboard.
        QCOMPARE(currentPage(setup), QStringLiteral("CounterSettingsPage"));
        auto* scanAdds = setup->findChild<QCheckBox*>(QStringLiteral("ScanAddsLineCheckBox"));
        QVERIFY(scanAdds);
        // Focus must already be on the check box when the page opens, or the Space below would
        // toggle something else.
        QCOMPARE(setup->focusWidget(), scanAdds);
        // Space ticks the box. The stored value 1 checked below comes from this one key.
        QTest::keyClick(scanAdds, Qt::Key_Space);
        TestFixture::saveScreenshot(setup, "first-start-setup-counter");
        QTest::keyClick(scanAdds, Qt::Key_Return);
        QCOMPARE(currentPage(setup), QStringLiteral("BackupSettingsPage"));
        // The button text changes on the last page, where Enter finishes the setup instead of
        // moving on.
        QCOMPARE(setup->NextButton->text(), QStringLiteral("完成"));
        QVERIFY(!QFileInfo::exists(fixture.path("Config.ini"))); // still nothing stored
        auto* folder = setup->findChild<QLineEdit*>(QStringLiteral("SecondFolderEdit"));
        QVERIFY(folder);
        folder->setText(fixture.path("Stick"));
        TestFixture::saveScreenshot(setup, "first-start-setup-backup");
        QTest::keyClick(folder, Qt::Key_Return);
        QVERIFY(setupGone());

        // Checked both in the file and through Settings::current, so the running program must have
        // taken the new values without a restart.
        QCOMPARE(storedShopName(fixture), QStringLiteral("书香小店"));
        QCOMPARE(Settings::current().value(QStringLiteral("Backup"), QStringLiteral("SecondFolder")),
                 fixture.path("Stick"));
        QCOMPARE(Settings::current().value(QStringLiteral("Receipt"), QStringLiteral("Paper")), QStringLiteral("80"));
        QCOMPARE(Settings::current().value(QStringLiteral("Counter"), QStringLiteral("ScanAddsLine")),
                 QStringLiteral("1"));
        QCOMPARE(Settings::current().shopName(), QStringLiteral("书香小店"));
        QVERIFY(!FirstStart::isPending(MainForm->FDConnection1));
        // scalar reads only the first row, so this relies on the table holding the single
        // administrator row.
        const QString stored = MainForm->FDConnection1.scalar("SELECT 密码 FROM 管理员").toString();
        QVERIFY(isPasswordHash(stored));
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
        // The welcome text stays: nothing to hint at, and no last login before the first.
        QCOMPARE(loginStatus(), QStringLiteral("欢迎您使用本系统！"));

        // The initial password must no longer work; only the password typed in setup logs in.
        typeLogin(QStringLiteral("admin"), initialAdminPassword());
        QCOMPARE(loginStatus(), WrongLogin);
        QVERIFY(logIn(QStringLiteral("s3cret")));
    }
    // The next start goes straight to the login, which takes the new password.
    StartedProgram second;
    QVERIFY(startPagoraq(fixture.appPath()));
    // Setup is offered only while the database carries the pending mark, and finishing cleared it.
    QVERIFY(!offerFirstStartSetup());
    QCOMPARE(Settings::current().shopName(), QStringLiteral("书香小店"));
    QVERIFY(logIn(QStringLiteral("s3cret")));
}

// A confirmation that differs only in letter case must keep the window on the password page with a
// message. It must also leave the settings file absent and the initial password valid.
void FirstStartTest::differentPasswordsStoreNothing() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    TFirstStartForm* setup = offerFirstStartSetup();
    QVERIFY(setup);
    setup->ShopNameEdit->insert(QStringLiteral("书店"));
    // Clicking Next moves on here, as Enter in the shop name does in the first test.
    QTest::mouseClick(setup->NextButton, Qt::LeftButton);
    QTest::keyClicks(setup->PasswordEdit, QStringLiteral("abc"));
    QTest::keyClicks(setup->ConfirmEdit, QStringLiteral("abC"));
    QTest::keyClick(setup->ConfirmEdit, Qt::Key_Return);

    // The guarded pointer is still set, so the refused Enter did not close the window.
    QVERIFY(FirstStartForm);
    QCOMPARE(currentPage(setup), QStringLiteral("PasswordPage"));
    QCOMPARE(setup->StatusLabel->text(), QStringLiteral("两次输入的密码不相同 请检查并重新输入！"));
    QVERIFY(!QFileInfo::exists(fixture.path("Config.ini")));
    QVERIFY(FirstStart::isPending(MainForm->FDConnection1));
    QVERIFY(
        verifyPassword(MainForm->FDConnection1.scalar("SELECT 密码 FROM 管理员").toString(), initialAdminPassword()));

    // Back to the shop page and on again keeps what was typed.
    QTest::mouseClick(setup->BackButton, Qt::LeftButton);
    QCOMPARE(currentPage(setup), QStringLiteral("ShopPage"));
    QCOMPARE(setup->ShopNameEdit->text(), QStringLiteral("书店"));
}

// Each row names how the setup is left (the Escape key, the skip button or closing the window) and
// the hint the login then shows. The last row sets a deployed initial password, and its hint must
// not contain that password.
void FirstStartTest::skippedSetupNamesTheInitialPasswordOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("deployedPassword");
    QTest::addColumn<QString>("hint");
    const QString builtIn = QStringLiteral("初始密码：qopsy，请登录后立即修改");
    const QString deployed = QStringLiteral("初始密码为部署时设置的密码，请登录后立即修改");
    QTest::newRow("Escape") << "escape" << QString() << builtIn;
    QTest::newRow("跳过") << "button" << QString() << builtIn;
    QTest::newRow("window closed") << "close" << QString() << builtIn;
    QTest::newRow("deployed password, never shown") << "button"
                                                    << "Dep-9xq" << deployed;
}

void FirstStartTest::skippedSetupNamesTheInitialPasswordOnce() {
    QFETCH(QString, how);
    QFETCH(QString, deployedPassword);
    QFETCH(QString, hint);
    // An empty deployedPassword keeps the built-in initial password. Otherwise the variable is set
    // and Secrets reads it before the program starts.
    if (!deployedPassword.isEmpty()) {
        qputenv("PAGORAQ_INITIAL_ADMIN_PASSWORD", deployedPassword.toUtf8());
        Secrets::takeFromEnvironment();
    }
    const QString initial = deployedPassword.isEmpty() ? QStringLiteral("qopsy") : deployedPassword;
    // Guards the row's assumption: if an earlier test left a deployed value behind, this check
    // fails first.
    QCOMPARE(initialAdminPassword(), initial);

    TestFixture fixture;
    {
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()));
        TFirstStartForm* setup = offerFirstStartSetup();
        QVERIFY(setup);
        setup->ShopNameEdit->insert(QStringLiteral("不要保存"));
        // Escape goes to the edit, so the window must react to it wherever focus sits. close()
        // takes the path a window-manager close would.
        if (how == QLatin1String("escape"))
            QTest::keyClick(setup->ShopNameEdit, Qt::Key_Escape);
        else if (how == QLatin1String("button"))
            QTest::mouseClick(setup->SkipButton, Qt::LeftButton);
        else
            setup->close();
        QVERIFY(setupGone());

        // Skipping also clears the pending mark (checked below), so this hint appears on the first
        // login only.
        QCOMPARE(loginStatus(), hint);
        if (!deployedPassword.isEmpty())
            QVERIFY(!loginStatus().contains(deployedPassword));
        TestFixture::saveScreenshot(MainForm, "login-window-initial-password-hint");
        // The shop name typed before skipping is dropped: no file is written and the settings give
        // an empty name.
        QVERIFY(!QFileInfo::exists(fixture.path("Config.ini")));
        QCOMPARE(Settings::current().shopName(), QString());
        QVERIFY(!FirstStart::isPending(MainForm->FDConnection1));

        QVERIFY(logIn(initial));
        // The lock screen afterwards welcomes as always: the hint was for the first login only.
        menuItem("N2")->trigger();
        QVERIFY(LoginForm);
        QVERIFY(loginStatus().startsWith(Welcome));
    }
    StartedProgram second;
    QVERIFY(startPagoraq(fixture.appPath()));
    // A second start neither offers setup nor repeats the hint; the usual welcome is back.
    QVERIFY(!offerFirstStartSetup());
    QVERIFY(loginStatus().startsWith(Welcome));
}

// Runs the setup in a child copy of this test binary and kills it before the last page. Then it
// starts on the same folder to show that nothing half-done was stored.
void FirstStartTest::killedSetupStartsAgainWithNothingStored() {
    TestFixture fixture;
    QProcess child;
    // Only the child's standard error is forwarded. Standard output stays on the pipe so the ready
    // line can be read here.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--setup-until-killed"), fixture.appPath()});
    QVERIFY(child.waitForStarted());
    // Allows up to 120000 ms, two minutes, for the child to start the program and reach the
    // password page.
    QVERIFY(child.waitForReadyRead(120000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());

    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    TFirstStartForm* setup = offerFirstStartSetup();
    QVERIFY(setup); // the setup again
    QCOMPARE(currentPage(setup), QStringLiteral("ShopPage"));
    QCOMPARE(setup->ShopNameEdit->text(), QString());
    QVERIFY(!QFileInfo::exists(fixture.path("Config.ini")));
    // Exactly one administrator row: the killed run neither added a row nor replaced the initial
    // password.
    QCOMPARE(MainForm->FDConnection1.scalar("SELECT count(*) FROM 管理员").toInt(), 1);
    QVERIFY(
        verifyPassword(MainForm->FDConnection1.scalar("SELECT 密码 FROM 管理员").toString(), initialAdminPassword()));

    // Finished this time, it ends like a setup never interrupted.
    setup->ShopNameEdit->insert(QStringLiteral("第二次"));
    QTest::keyClick(setup->ShopNameEdit, Qt::Key_Return);
    QTest::keyClicks(setup->PasswordEdit, QStringLiteral("newpw"));
    QTest::keyClicks(setup->ConfirmEdit, QStringLiteral("newpw"));
    QTest::keyClick(setup->ConfirmEdit, Qt::Key_Return);
    // Next on the optional pages keeps their defaults. The third click lands on the backup page,
    // where Next finishes.
    QTest::mouseClick(setup->NextButton, Qt::LeftButton); // the receipt page as it is
    QTest::mouseClick(setup->NextButton, Qt::LeftButton); // the counter page as it is
    QTest::mouseClick(setup->NextButton, Qt::LeftButton); // the backup page as it is: done
    QVERIFY(setupGone());
    QCOMPARE(storedShopName(fixture), QStringLiteral("第二次"));
    QVERIFY(logIn(QStringLiteral("newpw")));
}

void FirstStartTest::existingShopStartsWithoutSetup() {
    // A shop's database from before this program version (its account there, no setup mark) goes straight to
    // the login, as it always has.
    TestFixture fixture;
    {
        Database& db = fixture.openDatabase();
        // An account row with no setup mark, the way an older database looks. The password is
        // stored already hashed.
        db.exec("INSERT INTO 管理员(账号, 密码, 权限, 登陆时间) VALUES('admin', ?, 1, '2015-01-02 03:04:05')",
                {hashPassword(QStringLiteral("old"))});
        // Closed before the program starts so that the program opens the file itself.
        fixture.closeDatabase();
    }
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(!offerFirstStartSetup());
    QVERIFY(logIn(QStringLiteral("old")));
}

// With exactly the flag and a folder, main becomes the kill test's child and never runs the test
// cases. Otherwise it runs them as QTEST_MAIN would.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--setup-until-killed") == 0) {
        QApplication app(argc, argv);
        // Uses fromLocal8Bit because the path arrives in the command line's local encoding.
        return setupUntilKilled(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    FirstStartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FirstStartTest.moc"
