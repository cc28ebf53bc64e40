/*
 * Exercises the login window of the running program: wrong logins, the password-change panel, the
 * lock screen, and how failed database writes are undone. Two checks only mean something against a
 * server database that two tills share. Each test starts the program on a fresh TestFixture folder
 * inside a StartedProgram, then works the window's entries and buttons through LoginForm. Results
 * are read back from the window texts, MainStr and the administrator table through db(). Some
 * tests use prepareDatabase to write rows or a refusing trigger into the database file before the
 * program opens it.
 */
#include "AppTestSupport.h"
#include "core/Settings.h"
#include "support/TestFixture.h"
#include "support/TwoTills.h"

#include "app/AboutMeUnit.h"
#include "app/Accounts.h"
#include "app/OperatorStore.h"
#include "core/AppInfo.h"
#include "core/Database.h"
#include "core/PasswordHash.h"
#include "core/Secrets.h"
#include "gui/ChildWindows.h"

#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QVBoxLayout>

using namespace AppTest;

namespace {

// Compared exactly: every failed login must show this one text, whether the account or the
// password was wrong.
const QString WrongLogin = QStringLiteral("账号或密码不正确 请检查并重新输入！");

// A task window with a draft in it, standing in for the windows an operator leaves open.
class DraftForm : public ChildForm {
public:
    DraftForm() {
        setWindowTitle(QStringLiteral("草稿"));
        // The draft text lives in this entry, so a test can leave text there and check that it
        // survives locking and unlocking.
        edit = new QLineEdit(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        resize(300, 120);
    }
    QLineEdit* edit;
};

// QPointer turns null when its window is deleted, so a test can tell whether a draft still exists.
QPointer<DraftForm> FirstDraft;
QPointer<DraftForm> SecondDraft;

// Prepares the database file before the program starts, then lets go of it.
template <class Prepare> void prepareDatabase(TestFixture& fixture, Prepare prepare) {
    prepare(fixture.openDatabase());
    // Closing here releases the file so the program can open it on start.
    fixture.closeDatabase();
}

// The running program's connection. It is valid only while MainForm exists, that is, inside a
// StartedProgram.
Database& db() {
    return MainForm->FDConnection1;
}

} // namespace

class LoginTest : public QObject {
    Q_OBJECT
private slots:
    void wrongLoginKeepsTextsAndMenuHidden_data();
    void wrongLoginKeepsTextsAndMenuHidden();
    void enterInAccountMovesToPassword();
    void passwordChange();
    void cancelledPasswordChangeKeepsPassword();
    void caretWaitsInThePasswordEntryAfterThePanel_data();
    void caretWaitsInThePasswordEntryAfterThePanel();
    void restoringTheMainWindowKeepsThePasswordPanel();
    void clearTextPasswordLogsInAndIsHashed();
    void failedWritesRollBack_data();
    void failedWritesRollBack();
    void lockScreenLeavesOnlyTheLoginReachable();
    void lockScreenCannotBeClosedWithoutLogin();
    void tillNamedInTheStatusBarOnTheServer();
    void accountMadeAtTwoTillsAtOnce_data();
    void accountMadeAtTwoTillsAtOnce();
};

// The rows cover a wrong password, a trailing blank, an unknown account, capitals in the account
// and a quote in the account name. Each must be refused with the same message.
void LoginTest::wrongLoginKeepsTextsAndMenuHidden_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "admin"
                                    << "qopsy1";
    QTest::newRow("password with a blank") << "admin"
                                           << "qopsy ";
    QTest::newRow("unknown account") << "root"
                                     << "qopsy";
    QTest::newRow("account in capitals") << "ADMIN"
                                         << "qopsy";
    QTest::newRow("quote in account") << "admin' --"
                                      << "x";
}

// After a refused login both entries keep what was typed, no menu is attached, the title stays the
// logged-out one and no user name is recorded.
void LoginTest::wrongLoginKeepsTextsAndMenuHidden() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));

    typeLogin(account, password);

    QCOMPARE(loginStatus(), WrongLogin);
    QCOMPARE(LoginForm->LabeledEdit1->text(), account);
    QCOMPARE(LoginForm->LabeledEdit2->text(), password);
    QVERIFY(!MainForm->isMenuAttached());
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Vellumry"));
    QVERIFY(MainStr.Username.isEmpty());
    QVERIFY(LoginForm->isVisible());
}

// Writes a till name into Config.ini before starting. Only a server database shows the till in the
// status bar; the file database has no such label at all.
void LoginTest::tillNamedInTheStatusBarOnTheServer() {
    TestFixture fixture;
    {
        Settings settings;
        settings.load(fixture.path(QStringLiteral("Config.ini")));
        settings.setValue(QStringLiteral("Database"), QStringLiteral("Till"), QStringLiteral("一号收银台"));
        // save() must succeed, or the program would start without the till name.
        QVERIFY(settings.save());
    }
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    // findChild returns null when no such label exists, which is what the file case expects.
    auto* till = MainForm->findChild<QLabel*>(QStringLiteral("TillLabel"));
    // The file has one till: nothing new shows.
    if (!TestFixture::onServer()) {
        QVERIFY(!till);
        return;
    }
    QVERIFY(till);
    QCOMPARE(till->text(), QStringLiteral("收银台：一号收银台"));
}

// Two tills make the same account at the same moment (both starting on a new database make the built-in one;
// two administrators add the same operator): one account is stored, the other till is told it exists.
void LoginTest::accountMadeAtTwoTillsAtOnce_data() {
    QTest::addColumn<bool>("builtIn");
    QTest::newRow("the built-in account at the first start") << true;
    QTest::newRow("an operator added") << false;
}

void LoginTest::accountMadeAtTwoTillsAtOnce() {
    QFETCH(bool, builtIn);
    // Skipped on a file database, where only one till can reach the data.
    if (!TestFixture::onServer())
        QSKIP("the file has one till");
    TestFixture fixture;
    Database& shop = fixture.openDatabase();
    const QString account = builtIn ? QString::fromLatin1(BuiltInAccount) : QStringLiteral("li");
    // Several rounds because the two tills race, and a single round could pass by luck if one till
    // finished before the other started.
    constexpr int Rounds = 6;
    for (int round = 0; round < Rounds; ++round) {
        // Each round starts with the account missing from both tables, so both tills try to create
        // it.
        shop.exec(QStringLiteral("DELETE FROM 管理员 WHERE 账号=?"), {account});
        shop.exec(QStringLiteral("DELETE FROM 操作员资料 WHERE 账号=?"), {account});
        QStringList refusals[2];
        // Both failure entries must come back empty: the losing till is refused, not broken.
        const auto failures = atTwoTills(fixture.serverConnection(), [&](int till, Database& own) {
            // Each till uses its own password, pw-0 or pw-1, so the stored row shows which till
            // won.
            const QString password = QStringLiteral("pw-%1").arg(till);
            if (builtIn) {
                // The built-in account gives no refusal text to check. Only the row count and the
                // logins below show the outcome.
                createBuiltInAccount(own, password, TestFixture::pinnedMoment());
                return;
            }
            OperatorEntry entry;
            entry.account = account;
            entry.password = entry.confirmation = password;
            entry.rights = {Right::Counter};
            // addOperator returns a message when it does not add the account, and the messages are
            // collected per till.
            if (const std::optional<QString> refused = addOperator(own, entry, TestFixture::pinnedMoment()))
                refusals[till] << *refused;
        });
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM 管理员 WHERE 账号=?"), {account}).toInt(), 1);
        // For operators there must be exactly one refusal across both tills, and it must be the
        // message for an existing account.
        if (!builtIn)
            QCOMPARE(refusals[0] + refusals[1], QStringList{QStringLiteral("该账号已存在！")});
        // The password that logs in is the one of the till whose account was stored, and only that one.
        const int logins = int(verifyAccount(shop, account, QStringLiteral("pw-0")).has_value()) +
                           int(verifyAccount(shop, account, QStringLiteral("pw-1")).has_value());
        QCOMPARE(logins, 1);
    }
}

// Enter in the account entry must only move focus on, with the caret after the three typed
// characters and nothing selected. It must not log in.
void LoginTest::enterInAccountMovesToPassword() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    // The main window is activated first so that focus and key events reach the login entries.
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    LoginForm->LabeledEdit2->setText(QStringLiteral("qop"));
    LoginForm->LabeledEdit1->setFocus();

    QTest::keyClick(LoginForm->LabeledEdit1, Qt::Key_Return);

    QVERIFY(LoginForm->LabeledEdit2->hasFocus());
    QCOMPARE(LoginForm->LabeledEdit2->cursorPosition(), 3);
    QVERIFY(!LoginForm->LabeledEdit2->hasSelectedText());
    QVERIFY(LoginForm); // Enter in the account entry does not log in
}

void LoginTest::passwordChange() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    TLoginForm* login = LoginForm;

    // The panel opens only for a verified account.
    login->LabeledEdit2->setText(QStringLiteral("nope"));
    // With a wrong password the click keeps the login panel and shows a message instead of opening
    // the change panel.
    QTest::mouseClick(login->SpeedButton2, Qt::LeftButton);
    QCOMPARE(loginStatus(), QStringLiteral("请输入正确的账号密码！"));
    QVERIFY(login->Panel1->isVisible());

    login->LabeledEdit2->setText(initialAdminPassword());
    QTest::mouseClick(login->SpeedButton2, Qt::LeftButton);
    QVERIFY(login->Panel2->isVisible());
    QVERIFY(!login->Panel1->isVisible());
    // The button's tag property marks the open panel: 1 while it is open, 0 once it is left.
    QCOMPARE(login->SpeedButton2->property("tag").toInt(), 1);
    // Verifying the account for the panel already records the user name. A completed change clears
    // it again.
    QCOMPARE(MainStr.Username, QStringLiteral("admin"));
    TestFixture::saveScreenshot(MainForm, "login-password-change");

    // Two different texts are refused and kept; the comparison is case-sensitive.
    QTest::keyClicks(login->LabeledEdit3, QStringLiteral("Shelf"));
    QTest::keyClicks(login->LabeledEdit4, QStringLiteral("shelf"));
    QTest::mouseClick(login->SpeedButton3, Qt::LeftButton);
    QCOMPARE(loginStatus(), QStringLiteral("两次输入的密码不相同 请检查并重新输入！"));
    QCOMPARE(login->LabeledEdit3->text(), QStringLiteral("Shelf"));
    QCOMPARE(login->LabeledEdit4->text(), QStringLiteral("shelf"));
    QVERIFY(login->Panel2->isVisible());

    // Two empty entries are equal: the password becomes the empty text.
    login->LabeledEdit3->clear();
    login->LabeledEdit4->clear();
    QTest::mouseClick(login->SpeedButton3, Qt::LeftButton);
    // A successful change returns to the login panel, empties the password entry and forgets the
    // user, so the new password must be typed to log in.
    QCOMPARE(loginStatus(), QStringLiteral("修改密码成功！请重新登陆"));
    QVERIFY(login->Panel1->isVisible());
    QVERIFY(!login->Panel2->isVisible());
    QCOMPARE(login->SpeedButton2->property("tag").toInt(), 0);
    QVERIFY(login->LabeledEdit2->text().isEmpty());
    QVERIFY(MainStr.Username.isEmpty());
    // Even the empty password is stored as a hash, not as an empty column.
    const QString stored = db().scalar("SELECT 密码 FROM 管理员").toString();
    QVERIFY(isPasswordHash(stored));

    // The old password is now refused, and logIn with an empty text succeeds.
    typeLogin(QStringLiteral("admin"), initialAdminPassword());
    QCOMPARE(loginStatus(), WrongLogin);
    QVERIFY(logIn(QString()));
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Pagoraq  v3.2.21 - [admin]"));
}

void LoginTest::cancelledPasswordChangeKeepsPassword() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    TLoginForm* login = LoginForm;
    login->LabeledEdit2->setText(initialAdminPassword());
    QTest::mouseClick(login->SpeedButton2, Qt::LeftButton);
    QTest::keyClicks(login->LabeledEdit3, QStringLiteral("new1"));
    QTest::keyClicks(login->LabeledEdit4, QStringLiteral("new1"));

    // Cancelling clears both new entries, resets the tag and leaves the initial password valid.
    QTest::mouseClick(login->SpeedButton4, Qt::LeftButton);

    QVERIFY(login->Panel1->isVisible());
    QVERIFY(login->LabeledEdit3->text().isEmpty());
    QVERIFY(login->LabeledEdit4->text().isEmpty());
    QCOMPARE(login->SpeedButton2->property("tag").toInt(), 0);
    QVERIFY(MainStr.Username.isEmpty());
    QVERIFY(logIn(initialAdminPassword()));
}

void LoginTest::caretWaitsInThePasswordEntryAfterThePanel_data() {
    QTest::addColumn<bool>("change");
    QTest::newRow("after a change") << true;
    QTest::newRow("after cancel") << false;
}

// Keyboard only. After the panel closes either way, focus must sit in the password entry with its
// text selected, so typing replaces it at once.
void LoginTest::caretWaitsInThePasswordEntryAfterThePanel() {
    QFETCH(bool, change);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    TLoginForm* login = LoginForm;

    QTest::keyClicks(login->LabeledEdit2, initialAdminPassword());
    // The entry masks input with one asterisk per character of the initial password.
    QCOMPARE(login->LabeledEdit2->displayText(), QString(initialAdminPassword().size(), u'*'));
    QTest::mouseClick(login->SpeedButton2, Qt::LeftButton);
    QVERIFY(login->LabeledEdit3->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new1"));
    // Tab order runs from the first new-password entry to the confirmation.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new1"));
    QCOMPARE(login->LabeledEdit4->text(), QStringLiteral("new1"));
    QCOMPARE(login->LabeledEdit3->displayText(), QStringLiteral("****"));
    // Tab on to the button and press it with Enter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // From the confirmation, one Tab reaches the change button and a second Tab the cancel button.
    if (!change)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), change ? login->SpeedButton3 : login->SpeedButton4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    QVERIFY(login->Panel1->isVisible());
    QCOMPARE(QApplication::focusWidget(), login->LabeledEdit2);
    // All of the old text is selected, so the keys typed next replace it instead of appending.
    QCOMPARE(login->LabeledEdit2->selectedText(), login->LabeledEdit2->text());
    // The operator types the password at once and logs in with Enter.
    QTest::keyClicks(QApplication::focusWidget(), change ? QStringLiteral("new1") : initialAdminPassword());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // QTRY_VERIFY keeps processing events until the login window is gone, in case it is freed on a
    // later pass of the event loop.
    QTRY_VERIFY(LoginForm.isNull());
}

// A spontaneous show, as when the minimised main window is restored, must leave the open panel and
// its half-typed text alone. A show the program sends itself resets the window to the login panel.
void LoginTest::restoringTheMainWindowKeepsThePasswordPanel() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    TLoginForm* login = LoginForm;
    login->LabeledEdit2->setText(initialAdminPassword());
    QTest::mouseClick(login->SpeedButton2, Qt::LeftButton);
    QTest::keyClicks(login->LabeledEdit3, QStringLiteral("half"));

    // The window system shows everything again when the minimised main window is restored.
    QShowEvent restored;
    // Marking the event spontaneous is what makes it look as if it came from the window system.
    // This helper comes from a Qt Test header.
    QSpontaneKeyEvent::setSpontaneous(&restored);
    QCoreApplication::instance()->notify(login, &restored); // delivered as the window system does
    QVERIFY(login->Panel2->isVisible());
    QCOMPARE(login->LabeledEdit3->text(), QStringLiteral("half"));
    QCOMPARE(login->SpeedButton2->property("tag").toInt(), 1);

    // The program's own showing (the lock screen) starts on the login panel.
    QShowEvent shown;
    // sendEvent leaves the event non-spontaneous, so the window treats it as its own showing.
    QApplication::sendEvent(login, &shown);
    QVERIFY(login->Panel1->isVisible());
    QVERIFY(!login->Panel2->isVisible());
}

// Older rows may hold a clear-text password. Logging in with it must work, replace it with a hash
// and record the login time, touching only that account's row.
void LoginTest::clearTextPasswordLogsInAndIsHashed() {
    TestFixture fixture;
    prepareDatabase(fixture, [](Database& db) {
        db.exec("INSERT INTO 管理员(账号, 密码, 权限, 登陆时间) VALUES('admin', 'old pw', 1, '2015-01-02 03:04:05')");
        db.exec("INSERT INTO 管理员(账号, 密码, 权限, 登陆时间) VALUES('clerk', 'shop', 1, '2015-01-02 03:04:05')");
    });
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QCOMPARE(db().scalar("SELECT count(*) FROM 管理员").toInt(), 2);

    // The trailing blank is not trimmed: the login is refused and the stored clear text stays as
    // it was.
    typeLogin(QStringLiteral("clerk"), QStringLiteral("shop "));
    QCOMPARE(loginStatus(), WrongLogin);
    QCOMPARE(db().scalar("SELECT 密码 FROM 管理员 WHERE 账号='clerk'").toString(), QStringLiteral("shop"));

    QVERIFY(logIn(QStringLiteral("shop"), QStringLiteral("clerk")));

    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Pagoraq  v3.2.21 - [clerk]"));
    const QString stored = db().scalar("SELECT 密码 FROM 管理员 WHERE 账号='clerk'").toString();
    QVERIFY(isPasswordHash(stored));
    QVERIFY(verifyPassword(stored, QStringLiteral("shop")));
    QCOMPARE(db().scalar("SELECT 登陆时间 FROM 管理员 WHERE 账号='clerk'").toString(),
             QStringLiteral("2016-02-29 10:11:12"));
    // The other account keeps its row untouched.
    QCOMPARE(db().scalar("SELECT 密码 FROM 管理员 WHERE 账号='admin'").toString(), QStringLiteral("old pw"));
}

void LoginTest::failedWritesRollBack_data() {
    // Each case makes one write of the login window fail through a trigger that refuses it.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");
    // With an empty table the program creates the built-in account at start. Refusing inserts
    // makes that fail before the user does anything.
    QTest::newRow("creating the built-in account")
        << "REFUSE INSERT"
        << "none"
        << "账号密码添加失败！";
    // The login time is written first, the hash of the clear-text password second: the second fails and
    // the first must not stay.
    QTest::newRow("hashing a clear-text password at login")
        << "INSERT INTO 管理员(账号, 密码, 权限, 登陆时间) VALUES('admin', 'old pw', 1, '2015-01-02 03:04:05');"
           "REFUSE UPDATE OF 密码"
        << "login"
        << "登陆时间 操作失败！";
    // Refusing the login-time write makes the first write of the login fail.
    QTest::newRow("recording the login time")
        << "INSERT INTO 管理员(账号, 密码, 权限, 登陆时间) VALUES('admin', 'old pw', 1, '2015-01-02 03:04:05');"
           "REFUSE UPDATE OF 登陆时间"
        << "login"
        << "登陆时间 操作失败！";
    // The same refusal as the hashing row, reached through the password-change panel instead. The
    // panel must stay open with the typed text.
    QTest::newRow("storing a new password")
        << "INSERT INTO 管理员(账号, 密码, 权限, 登陆时间) VALUES('admin', 'old pw', 1, '2015-01-02 03:04:05');"
           "REFUSE UPDATE OF 密码"
        << "change"
        << "修改密码失败！";
}

// Every case must end with the login window still up, no menu, the table unchanged row for row and
// no transaction left open.
void LoginTest::failedWritesRollBack() {
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(QString, status);
    TestFixture fixture;
    prepareDatabase(fixture, [&](Database& db) {
        // The rows first, then the refusal of the write named after "REFUSE ".
        const qsizetype refusal = setup.indexOf(QStringLiteral("REFUSE "));
        if (refusal > 0)
            db.execBatch(setup.left(refusal));
        // Not temporary: the program opens the database again.
        TestFixture::refuseWrites(db, QStringLiteral("refuse"), QStringLiteral("管理员"), setup.mid(refusal + 7), {},
                                  QStringLiteral("refused"), false);
    });
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    // A snapshot of all rows joined into one text, compared after the failed write. On an empty
    // table group_concat gives null, which becomes an empty string here.
    const QString rowsBefore =
        db().scalar("SELECT group_concat(账号 || '|' || 密码 || '|' || 登陆时间) FROM 管理员").toString();

    // With action "none" the failure already happened during start, so only the checks below run.
    if (action == "login") {
        typeLogin(QStringLiteral("admin"), QStringLiteral("old pw"));
    } else if (action == "change") {
        LoginForm->LabeledEdit2->setText(QStringLiteral("old pw"));
        QTest::mouseClick(LoginForm->SpeedButton2, Qt::LeftButton);
        LoginForm->LabeledEdit3->setText(QStringLiteral("new pw"));
        LoginForm->LabeledEdit4->setText(QStringLiteral("new pw"));
        QTest::mouseClick(LoginForm->SpeedButton3, Qt::LeftButton);
        // A failed store keeps the panel open with the typed new password.
        QVERIFY(LoginForm->Panel2->isVisible());
        QCOMPARE(LoginForm->LabeledEdit3->text(), QStringLiteral("new pw"));
    }

    QCOMPARE(loginStatus(), status);
    QVERIFY(LoginForm);
    QVERIFY(!MainForm->isMenuAttached());
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Vellumry"));
    QCOMPARE(db().scalar("SELECT group_concat(账号 || '|' || 密码 || '|' || 登陆时间) FROM 管理员").toString(),
             rowsBefore);
    // No transaction may stay open: the failed write must have been rolled back, not left pending.
    QVERIFY(!db().inTransaction());
}

// Locking with drafts open must hide the menu and every other window and block every route to
// them. Logging in again must bring them back as they were.
void LoginTest::lockScreenLeavesOnlyTheLoginReachable() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QVERIFY(logIn(initialAdminPassword()));
    openChild(FirstDraft)->edit->setText(QStringLiteral("三本《围城》"));
    openChild(SecondDraft);
    // Moved so the check after unlocking can tell that its position was kept.
    frameOf(SecondDraft)->move(40, 40);
    QMdiArea* area = MainForm->mdiArea();
    QCOMPARE(area->activeSubWindow(), frameOf(SecondDraft));

    menuItem("N2")->trigger();

    QVERIFY(LoginForm);
    QVERIFY(!MainForm->MainMenu1()->isVisible());
    // Only the login window's frame is visible while locked.
    QCOMPARE(visibleChildren(), QList<QMdiSubWindow*>{frameOf(LoginForm)});
    QCOMPARE(area->activeSubWindow(), frameOf(LoginForm));
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Pagoraq  v3.2.21 - [admin]"));
    QVERIFY(loginStatus().startsWith(QStringLiteral("欢迎您使用本系统！您上次登陆时间为：")));

    // Window cycling, clicks where the other windows stood and menu actions all stay on the lock screen.
    QTest::keyClick(area, Qt::Key_Tab, Qt::ControlModifier);
    // Ctrl+Tab is tried both on the area and on the focused entry, since either one may receive
    // it.
    QTest::keyClick(LoginForm->LabeledEdit2, Qt::Key_Tab, Qt::ControlModifier);
    area->activateNextSubWindow();
    area->activatePreviousSubWindow();
    QCOMPARE(area->activeSubWindow(), frameOf(LoginForm));
    // The point (60, 60) lies inside where the second draft stood after the move to (40, 40).
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(60, 60));
    QCOMPARE(area->activeSubWindow(), frameOf(LoginForm));
    for (const char* item : {"N23", "N32", "N2"})
        menuItem(item)->trigger();
    // Triggering those menu items directly still opens nothing; in particular no about window
    // appears.
    QVERIFY(!AboutMeForm);
    QVERIFY(MainForm->isVisible());
    // Three frames still exist, the two drafts and the login: the drafts are hidden, not closed.
    QCOMPARE(area->subWindowList().size(), 3);

    QVERIFY(logIn(initialAdminPassword()));

    QVERIFY(MainForm->MainMenu1()->isVisible());
    // The drafts come back in order, and the one active before locking is active again, with its
    // text, position and size state kept.
    QCOMPARE(visibleChildren(), (QList<QMdiSubWindow*>{frameOf(FirstDraft), frameOf(SecondDraft)}));
    QCOMPARE(area->activeSubWindow(), frameOf(SecondDraft));
    QCOMPARE(FirstDraft->edit->text(), QStringLiteral("三本《围城》"));
    QCOMPARE(frameOf(SecondDraft)->pos(), QPoint(40, 40));
    QVERIFY(!frameOf(SecondDraft)->isMaximized());
    // After login the same menu item does open its window.
    menuItem("N23")->trigger();
    QVERIFY(AboutMeForm);
}

// Neither the frame's close nor Ctrl+F4 nor Ctrl+W may remove the login window before anyone has
// logged in.
void LoginTest::lockScreenCannotBeClosedWithoutLogin() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));

    // close() returns false when the close is refused.
    QVERIFY(!frameOf(LoginForm)->close());
    QTest::keyClick(LoginForm->LabeledEdit2, Qt::Key_F4, Qt::ControlModifier);
    QTest::keyClick(LoginForm->LabeledEdit2, Qt::Key_W, Qt::ControlModifier);
    // qWait(0) lets any queued close request run before the checks.
    QTest::qWait(0);

    QVERIFY(LoginForm);
    QVERIFY(LoginForm->isVisible());
    QVERIFY(!MainForm->isMenuAttached());
}

// QTEST_MAIN supplies main: it creates the application object and runs every private slot of
// LoginTest.
QTEST_MAIN(LoginTest)
#include "LoginTest.moc"
