/*
 * Checks the operator-rights layer. Each store write refuses a current operator who lacks its
 * right by throwing PermissionError and writing nothing. The tests also cover the account rules
 * and the log they write, the locked-screen and refund-password decisions, and the program's menu,
 * keys, settings dialog, login and management window under a chosen account. The helpers build
 * Operator values and database accounts, and StoreWrite wraps one write per right so that a
 * data-driven test can run each write under different rights. GUI tests seed the fixture database,
 * close it, then start the program on the fixture folder and log in. Operator::setCurrent sets the
 * process-wide operator that the store checks read, so each test sets it before the writes it
 * checks.
 */
#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "app/Accounts.h"
#include "app/CZYGLUnit.h"
#include "app/OperatorStore.h"
#include "app/SqlAnalyser.h"
#include "catalogue/PublisherStore.h"
#include "catalogue/TSDAListUnit.h"
#include "core/AppInfo.h"
#include "core/Operators.h"
#include "core/PasswordHash.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "exchange/TableExport.h"
#include "gui/DataGrid.h"
#include "gui/MessageBox.h"
#include "rental/RentalStore.h"
#include "retail/BillStore.h"
#include "retail/LSDAddUnit.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QToolBar>

#include <functional>

using namespace AppTest;

namespace {

// Only the account and rights are set. Tests that need an administrator set the flag on the
// returned copy, as storesCheckTheRight does.
Operator holding(const QSet<Right>& rights, const QString& account = QStringLiteral("cashier")) {
    Operator who;
    who.account = account;
    who.rights = rights;
    return who;
}

// Copies every right from allRights() and drops one, so a test can show that all the other rights
// together still do not allow the write.
QSet<Right> allBut(Right missing) {
    QSet<Right> rights(allRights().cbegin(), allRights().cend());
    rights.remove(missing);
    return rights;
}

// Adds an account as the built-in administrator of the fixture.
void addAccount(Database& db, const QString& account, const QString& password, const QSet<Right>& rights,
                bool administrator = false) {
    OperatorEntry entry;
    entry.account = account;
    entry.password = entry.confirmation = password;
    entry.rights = rights;
    entry.administrator = administrator;
    // addOperator returns an error message or nullopt. If it is rejected, the QCOMPARE marks the
    // calling test failed and returns from this helper only, so the caller goes on running.
    QCOMPARE(addOperator(db, entry, TestFixture::pinnedMoment()), std::nullopt);
}

// One store write of each right that has one.
using StoreWrite = std::function<void(Database& db, const QString& folder)>;

// Builds a one-line bill for one copy of B1 priced 20 and stores it; this is the write guarded by
// the Counter right. storesCheckTheRight inserts a 图书资料 row with code B1 first.
void checkout(Database& db, const QString&) {
    const CounterBook book{QStringLiteral("B1"),   QStringLiteral("围城"), QStringLiteral("钱锺书"),
                           Money::fromInteger(20), QStringLiteral("社"),   QStringLiteral("I"),
                           QStringLiteral("图书")};
    const QList<BillLine> lines{makeBillLine(book, QStringLiteral("1"), 1)};
    const BillTotals totals = billTotals(lines, QStringLiteral("1"));
    storeBill(db, BillHeader{QString(), QStringLiteral("店"), TestFixture::pinnedMoment(), 6}, lines, totals,
              *totals.discounted, Money());
}

// Stands for the Rental right; storesCheckTheRight counts the 租借单 rows around this call.
void renew(Database& db, const QString&) {
    renewLoan(db, 1, 3);
}

void addHouse(Database& db, const QString&) {
    addPublisher(db, QStringLiteral("三联书店"));
}

// Writes a one-column, one-row CSV to folder/out.csv. No table changes, so the test checks that
// the file is absent instead of counting rows.
void exportTable(Database&, const QString& folder) {
    TableExport::TableRowSource rows({TableExport::Column{QStringLiteral("书名")}},
                                     QList<QVariantList>{QVariantList{QStringLiteral("围城")}});
    TableExport::writeTable(rows, TableExport::Format::Csv, folder + QStringLiteral("/out.csv"));
}

// Sends SQL through the analyser, the path that the menu test ties to the SQL window. A refused
// DELETE must leave the 图书资料 count unchanged.
void emptyBooks(Database& db, const QString&) {
    runAnalyserText(db, QStringLiteral("DELETE FROM 图书资料"));
}

// The items of the menu that need a right, and which.
const QList<QPair<const char*, Right>> ItemsWithRights{
    {"N13", Right::Database},
    {"N14", Right::Database},
    {"N24", Right::Database},
    {"N15", Right::Database},
    {"N27", Right::Database},
    {"N10", Right::Settings},
    {"N5", Right::Records},
    {"N4", Right::Records},
    {"N18", Right::Records},
    {"N17", Right::Records},
    {"N31", Right::Records},
    {"ImportBooks", Right::Records},
    {"ImportPersons", Right::Records},
    {"ReceiptItem", Right::Records},
    {"ReceiptListItem", Right::Records},
    {"CountItem", Right::Records},
    {"N8", Right::Counter},
    {"N9", Right::Counter},
    {"N7", Right::Counter},
    {"N20", Right::Rental},
    {"N22", Right::Rental},
    {"N41", Right::Reports},
    {"N42", Right::Reports},
};

// Reads the operator log in 序号 order and joins account, action and target account with spaces,
// giving lines such as "admin 添加账号 li", so a test can compare the whole log as one list.
QStringList operatorLog(Database& db) {
    QStringList lines;
    for (const QVariantList& row :
         rowsOf(db, QStringLiteral("SELECT 账号, 操作, 对象账号 FROM 操作员日志 ORDER BY 序号")))
        lines << row[0].toString() + u' ' + row[1].toString() + u' ' + row[2].toString();
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies rows, and its
// partner runs once per row, reading the row with QFETCH.
class OperatorsTest : public QObject {
    Q_OBJECT
private slots:
    void storesCheckTheRight_data();
    void storesCheckTheRight();
    void nobodyLoggedInMayNotWrite();
    void lockedScreenAdmits_data();
    void lockedScreenAdmits();
    void refundPassword_data();
    void refundPassword();
    void accountRules();
    void menuOffersOnlyTheRights_data();
    void menuOffersOnlyTheRights();
    void settingsDialogKeepsTheValuesWithoutTheRight();
    void disabledAccountCannotLogIn();
    void lockScreenAsOperator();
    void managementWindow();
};

// Each row pairs a right, passed as an int and cast back in the test, with a write that needs it
// and the table that write changes.
void OperatorsTest::storesCheckTheRight_data() {
    QTest::addColumn<int>("right");
    QTest::addColumn<StoreWrite>("write");
    QTest::addColumn<QString>("table"); // the table the write would change ("" for a file)
    QTest::newRow("收银: checkout") << int(Right::Counter) << StoreWrite(checkout) << "零售单";
    QTest::newRow("租借: renewal") << int(Right::Rental) << StoreWrite(renew) << "租借单";
    QTest::newRow("资料: publisher") << int(Right::Records) << StoreWrite(addHouse) << "出版发行社";
    QTest::newRow("报表: export") << int(Right::Reports) << StoreWrite(exportTable) << "";
    QTest::newRow("数据库: SQL window") << int(Right::Database) << StoreWrite(emptyBooks) << "图书资料";
}

void OperatorsTest::storesCheckTheRight() {
    QFETCH(int, right);
    QFETCH(StoreWrite, write);
    QFETCH(QString, table);
    TestFixture fixture;
    Database& db = fixture.openDatabase();
    // Gives the checkout and the DELETE a book row, so 图书资料 starts non-empty and a DELETE that got
    // through would change its count.
    db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码) VALUES('B1')"));
    const Right needed = Right(right);
    // For the export row the table is empty, so the count is 0 both before and after, and only the
    // file check below decides that row.
    const auto rows = [&] {
        return table.isEmpty() ? 0 : db.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    };
    const qint64 before = rows();

    // Every other right is not enough: nothing is written.
    Operator::setCurrent(holding(allBut(needed)));
    // The write must throw. Reaching QFAIL means it went through. The message is "没有权限：" followed
    // by the right's name, the same text the disabled menu items carry in their tooltips.
    try {
        write(db, fixture.appPath());
        QFAIL("written without the right");
    } catch (const PermissionError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("没有权限：") + rightName(needed));
    }
    // The unchanged count shows that nothing was written before the throw. The file check decides
    // the export row; no other write in this table creates out.csv.
    QCOMPARE(rows(), before);
    QVERIFY(!QFileInfo::exists(fixture.path(QStringLiteral("out.csv"))));

    // The right alone is enough, and so is an administrator.
    Operator::setCurrent(holding({needed}));
    // With the single right the write must not throw; what it writes is not recounted.
    write(db, fixture.appPath());
    // An administrator holding no rights at all must also pass, so the administrator flag alone is
    // enough for the rights check.
    Operator administrator = holding({}, QStringLiteral("admin"));
    administrator.administrator = true;
    Operator::setCurrent(administrator);
    write(db, fixture.appPath());
}

void OperatorsTest::nobodyLoggedInMayNotWrite() {
    TestFixture fixture;
    Database& db = fixture.openDatabase();
    // With no current operator, every right check throws, and so do a store write and addOperator.
    Operator::clearCurrent();
    for (Right right : allRights())
        QVERIFY_THROWS_EXCEPTION(PermissionError, requireRight(right));
    QVERIFY_THROWS_EXCEPTION(PermissionError, addHouse(db, {}));
    OperatorEntry entry;
    entry.account = QStringLiteral("x");
    // The entry carries only an account. The permission check must fire first, since no 'x' row
    // appears afterwards.
    QVERIFY_THROWS_EXCEPTION(PermissionError, addOperator(db, entry, TestFixture::pinnedMoment()));
    // A cashier holding every right is still no administrator: the accounts are not theirs.
    Operator::setCurrent(holding(QSet<Right>(allRights().cbegin(), allRights().cend())));
    QVERIFY_THROWS_EXCEPTION(PermissionError, addOperator(db, entry, TestFixture::pinnedMoment()));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 管理员 WHERE 账号='x'")).toInt(), 0);
}

// locked is the account that locked the screen, empty before the first login. A match, or an empty
// lock, resumes. Any administrator takes over another account's screen. Anyone else is refused.
// Accounts are compared case-sensitively, so "LI" does not match "li".
void OperatorsTest::lockedScreenAdmits_data() {
    QTest::addColumn<QString>("locked");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("candidateIsAdministrator");
    QTest::addColumn<int>("outcome");
    QTest::newRow("first login") << ""
                                 << "li" << false << int(LockedLogin::Resume);
    QTest::newRow("the same operator") << "li"
                                       << "li" << false << int(LockedLogin::Resume);
    QTest::newRow("another cashier") << "li"
                                     << "wang" << false << int(LockedLogin::Refused);
    QTest::newRow("an administrator") << "li"
                                      << "admin" << true << int(LockedLogin::TakeOver);
    QTest::newRow("an account differing in case") << "li"
                                                  << "LI" << false << int(LockedLogin::Refused);
}

void OperatorsTest::lockedScreenAdmits() {
    QFETCH(QString, locked);
    QFETCH(QString, candidate);
    QFETCH(bool, candidateIsAdministrator);
    QFETCH(int, outcome);
    Operator who = holding({Right::Counter}, candidate);
    who.administrator = candidateIsAdministrator;
    // Both operators hold only Counter, so the outcome depends on the account names and the
    // administrator flag alone.
    QCOMPARE(int(lockedLogin(holding({Right::Counter}, locked), who)), outcome);
}

// Each row gives the operator asking for a refund and the password typed. The holder of 退货 may use
// their own password. Anyone may use an enabled administrator's password. A disabled
// administrator's password and another cashier's password are refused.
void OperatorsTest::refundPassword_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("holder of 退货, own password") << "li"
                                                  << "li-pw" << true;
    QTest::newRow("holder of 退货, an administrator's") << "li"
                                                        << "boss" << true;
    QTest::newRow("holder of 退货, wrong password") << "li"
                                                    << "wang-pw" << false;
    QTest::newRow("without 退货, own password") << "wang"
                                                << "wang-pw" << false;
    QTest::newRow("without 退货, an administrator's") << "wang"
                                                      << "boss" << true;
    QTest::newRow("without 退货, a second administrator's") << "wang"
                                                            << "chief" << true;
    QTest::newRow("without 退货, a disabled administrator's") << "wang"
                                                              << "gone" << false;
    QTest::newRow("right taken away since the login") << "zhao"
                                                      << "zhao-pw" << false;
}

void OperatorsTest::refundPassword() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    TestFixture fixture;
    Database& db = fixture.openDatabase();
    // Creates the built-in administrator admin, whose password the "an administrator's" rows type.
    createBuiltInAccount(db, QStringLiteral("boss"), TestFixture::pinnedMoment());
    addAccount(db, QStringLiteral("li"), QStringLiteral("li-pw"), {Right::Counter, Right::Refund});
    addAccount(db, QStringLiteral("wang"), QStringLiteral("wang-pw"), {Right::Counter});
    addAccount(db, QStringLiteral("zhao"), QStringLiteral("zhao-pw"), {Right::Counter});
    addAccount(db, QStringLiteral("chief"), QStringLiteral("chief"), {}, true);
    addAccount(db, QStringLiteral("gone"), QStringLiteral("gone"), {}, true);
    // gone is disabled after it is created; its row shows that a disabled administrator's password
    // no longer counts.
    QCOMPARE(disableOperator(db, QStringLiteral("gone"), TestFixture::pinnedMoment()), std::nullopt);

    // zhao logged in while holding 退货; it was taken away afterwards.
    Operator who = loadOperator(db, account)->who;
    // Adds Refund to the in-memory operator only, as if zhao had logged in before losing it. The
    // expected refusal shows the decision does not trust the rights carried in who.
    if (account == QLatin1String("zhao"))
        who.rights.insert(Right::Refund);
    QCOMPARE(refundPasswordAccepted(db, who, password), accepted);
}

void OperatorsTest::accountRules() {
    TestFixture fixture;
    Database& db = fixture.openDatabase();
    const QDateTime now = TestFixture::pinnedMoment();
    createBuiltInAccount(db, QStringLiteral("qopsy"), now);
    addAccount(db, QStringLiteral("li"), QStringLiteral("pw"), {Right::Counter});

    OperatorEntry entry;
    entry.account = QStringLiteral("li");
    entry.password = entry.confirmation = QStringLiteral("x");
    // Three rejections in turn: a duplicate account, an empty account and a confirmation that
    // differs. Each returns its message and adds nothing.
    QCOMPARE(addOperator(db, entry, now), QStringLiteral("该账号已存在！"));
    entry.account.clear();
    QCOMPARE(addOperator(db, entry, now), QStringLiteral("请输入账号！"));
    entry.account = QStringLiteral("wang");
    entry.confirmation = QStringLiteral("y");
    QCOMPARE(addOperator(db, entry, now), QStringLiteral("两次输入的密码不相同 请检查并重新输入！"));
    // Two rows remain, the built-in admin and li.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 管理员")).toInt(), 2);

    // The built-in account and the operator's own stay enabled; the last administrator keeps the right.
    QCOMPARE(disableOperator(db, QStringLiteral("admin"), now), QStringLiteral("内置账号admin不能停用！"));
    // An entry naming admin without setting the administrator flag acts as a demotion, which is
    // refused while admin is the only administrator.
    OperatorEntry admin;
    admin.account = QStringLiteral("admin");
    QCOMPARE(changeOperator(db, admin, now), QStringLiteral("至少需要保留一个管理员！"));
    QVERIFY(loadOperator(db, QStringLiteral("admin"))->who.administrator);
    addAccount(db, QStringLiteral("chief"), QStringLiteral("pw"), {}, true);
    Operator chief = loadOperator(db, QStringLiteral("chief"))->who;
    // From here on chief is the current operator, and the log names chief as the actor.
    Operator::setCurrent(chief);
    // The logged-in account cannot disable itself.
    QCOMPARE(disableOperator(db, QStringLiteral("chief"), now), QStringLiteral("不能停用当前登陆的账号！"));
    // With chief also an administrator, demoting admin succeeds. That leaves chief as the last
    // administrator, so demoting chief is then refused.
    QCOMPARE(changeOperator(db, admin, now), std::nullopt); // chief is an administrator too
    QVERIFY(!loadOperator(db, QStringLiteral("admin"))->who.administrator);
    OperatorEntry demoteChief;
    demoteChief.account = QStringLiteral("chief");
    QCOMPARE(changeOperator(db, demoteChief, now), QStringLiteral("至少需要保留一个管理员！"));

    // Disabling keeps the account and what it stored; enabling brings it back.
    QCOMPARE(disableOperator(db, QStringLiteral("li"), now), std::nullopt);
    QVERIFY(loadOperator(db, QStringLiteral("li"))->disabled);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 管理员 WHERE 账号='li'")).toInt(), 1);
    QCOMPARE(enableOperator(db, QStringLiteral("li"), now), std::nullopt);
    QVERIFY(!loadOperator(db, QStringLiteral("li"))->disabled);
    // Takes the new password and its confirmation. Afterwards only the new password verifies, and
    // the rights stay as they were.
    QCOMPARE(resetOperatorPassword(db, QStringLiteral("li"), QStringLiteral("new"), QStringLiteral("new"), now),
             std::nullopt);
    QVERIFY(verifyAccount(db, QStringLiteral("li"), QStringLiteral("new")));
    QVERIFY(!verifyAccount(db, QStringLiteral("li"), QStringLiteral("pw")));
    QCOMPARE(loadOperator(db, QStringLiteral("li"))->who.rights, QSet<Right>{Right::Counter});
    // Refused calls write no log entry: only the six successful changes appear, in order.
    QCOMPARE(operatorLog(db), (QStringList{QStringLiteral("admin 添加账号 li"), QStringLiteral("admin 添加账号 chief"),
                                           QStringLiteral("chief 修改账号 admin"), QStringLiteral("chief 停用账号 li"),
                                           QStringLiteral("chief 启用账号 li"), QStringLiteral("chief 重置密码 li")}));
}

// The rows cover every right at least once, plus an administrator holding no rights. 退货 has no
// entry in ItemsWithRights, so it enables no listed item.
void OperatorsTest::menuOffersOnlyTheRights_data() {
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<bool>("administrator");
    QTest::newRow("收银") << QList<int>{int(Right::Counter)} << false;
    QTest::newRow("租借 and 资料") << QList<int>{int(Right::Rental), int(Right::Records)} << false;
    QTest::newRow("报表, 设置 and 退货") << QList<int>{int(Right::Reports), int(Right::Settings), int(Right::Refund)}
                                         << false;
    QTest::newRow("数据库") << QList<int>{int(Right::Database)} << false;
    QTest::newRow("administrator") << QList<int>{} << true;
}

void OperatorsTest::menuOffersOnlyTheRights() {
    QFETCH(QList<int>, rights);
    QFETCH(bool, administrator);
    QSet<Right> held;
    for (int right : rights)
        held.insert(Right(right));
    TestFixture fixture;
    {
        Database& db = fixture.openDatabase();
        // Seeds the built-in account with the password that logIn uses by default, then adds li
        // with the row's rights.
        createBuiltInAccount(db, initialAdminPassword(), TestFixture::pinnedMoment());
        addAccount(db, QStringLiteral("li"), QStringLiteral("pw"), held, administrator);
        fixture.closeDatabase();
    }
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    // logIn takes the password first and the account second; the title then ends with the account
    // in brackets.
    QVERIFY(logIn(QStringLiteral("pw"), QStringLiteral("li")));
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Pagoraq  v3.2.21 - [li]"));
    QCOMPARE(Operator::current().account, QStringLiteral("li"));

    // Each listed item is enabled exactly when it is allowed, and its tooltip names the missing
    // right only when it is disabled.
    for (const auto& [name, right] : ItemsWithRights) {
        QAction* item = menuItem(name);
        QVERIFY(item);
        const bool allowed = administrator || held.contains(right);
        QVERIFY2(item->isEnabled() == allowed, name);
        QVERIFY2(item->toolTip().contains(QStringLiteral("没有权限：") + rightName(right)) == !allowed, name);
    }
    // The operators item needs the administrator flag rather than any right; the five items after
    // it need nothing and stay enabled on every row.
    QCOMPARE(menuItem("OperatorsItem")->isEnabled(), administrator);
    for (const char* free : {"N2", "N32", "N23", "N28", "N33"})
        QVERIFY2(menuItem(free)->isEnabled(), free);

    // The function keys and the toolbar follow the items: F8 (book list) and F2 (new bill).
    QTest::keyClick(MainForm, Qt::Key_F8);
    // The guarded form pointers show whether each key opened its form: F8 only with Records, F2
    // only with Counter.
    QCOMPARE(!TSDAForm.isNull(), administrator || held.contains(Right::Records));
    QTest::keyClick(MainForm, Qt::Key_F2);
    QCOMPARE(!LSDAddForm.isNull(), administrator || held.contains(Right::Counter));
    // The toolbar button is checked only when it is found on the toolbar.
    if (QWidget* button = find<QWidget>(MainForm->ToolBar1(), "N8ToolButton"))
        QCOMPARE(button->isEnabled(), administrator || held.contains(Right::Counter));

    // A way around the menu meets the store's check: the SQL window's text runs only with 数据库.
    {
        // Without Database, both the menu handler and a direct run of SQL on the main connection
        // throw, and 管理员 keeps its two rows, admin and li. With the right the block is skipped, so
        // the DELETE never runs.
        const bool database = administrator || held.contains(Right::Database);
        if (!database) {
            QVERIFY_THROWS_EXCEPTION(PermissionError, MainForm->N27Click());
            QVERIFY_THROWS_EXCEPTION(PermissionError,
                                     runAnalyserText(MainForm->FDConnection1, QStringLiteral("DELETE FROM 管理员")));
            QVERIFY(MainForm->FDConnection1.scalar(QStringLiteral("SELECT count(*) FROM 管理员")).toInt() == 2);
        }
    }
}

void OperatorsTest::settingsDialogKeepsTheValuesWithoutTheRight() {
    TestFixture fixture;
    {
        Database& db = fixture.openDatabase();
        createBuiltInAccount(db, initialAdminPassword(), TestFixture::pinnedMoment());
        addAccount(db, QStringLiteral("li"), QStringLiteral("pw"), {Right::Counter});
        fixture.closeDatabase();
    }
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(logIn(QStringLiteral("pw"), QStringLiteral("li")));
    // li holds only Counter. Accepting an edited shop name leaves the setting unchanged and shows
    // exactly one message naming 设置. Clearing the messages first ensures only the dialog's
    // messages are counted.
    const QString before = Settings::current().shopName();
    ConfigForm->ShopNameLabeledEdit->setText(QStringLiteral("别的书店"));
    MessageBox::clearShown();
    ConfigForm->done(QDialog::Accepted);
    QCOMPARE(Settings::current().shopName(), before);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().text, QStringLiteral("没有权限：设置"));
}

void OperatorsTest::disabledAccountCannotLogIn() {
    TestFixture fixture;
    {
        Database& db = fixture.openDatabase();
        createBuiltInAccount(db, initialAdminPassword(), TestFixture::pinnedMoment());
        addAccount(db, QStringLiteral("li"), QStringLiteral("pw"), {Right::Counter});
        QCOMPARE(disableOperator(db, QStringLiteral("li"), TestFixture::pinnedMoment()), std::nullopt);
        fixture.closeDatabase();
    }
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    // The disabled account stays on the login form with its own status message: the menu is not
    // attached and nobody is logged in.
    typeLogin(QStringLiteral("li"), QStringLiteral("pw"));
    QVERIFY(LoginForm);
    QCOMPARE(loginStatus(), QStringLiteral("该账号已停用！"));
    QVERIFY(!MainForm->isMenuAttached());
    QVERIFY(!Operator::current().loggedIn());
    // Nor can it change its password.
    QTest::mouseClick(LoginForm->SpeedButton2, Qt::LeftButton);
    QCOMPARE(loginStatus(), QStringLiteral("请输入正确的账号密码！"));
    QVERIFY(LoginForm->Panel1->isVisible());
}

void OperatorsTest::lockScreenAsOperator() {
    TestFixture fixture;
    {
        Database& db = fixture.openDatabase();
        createBuiltInAccount(db, initialAdminPassword(), TestFixture::pinnedMoment());
        addAccount(db, QStringLiteral("li"), QStringLiteral("pw-li"), {Right::Counter});
        addAccount(db, QStringLiteral("wang"), QStringLiteral("pw-wang"), {Right::Counter, Right::Rental});
        fixture.closeDatabase();
    }
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(logIn(QStringLiteral("pw-li"), QStringLiteral("li")));

    // The same operator comes back.
    menuItem("N2")->trigger();
    QVERIFY(logIn(QStringLiteral("pw-li"), QStringLiteral("li")));
    QCOMPARE(Operator::current().account, QStringLiteral("li"));

    // Another cashier cannot take the locked screen.
    menuItem("N2")->trigger();
    // wang holds valid credentials but is refused: li stays current and the menu stays detached.
    typeLogin(QStringLiteral("wang"), QStringLiteral("pw-wang"));
    QVERIFY(LoginForm);
    QCOMPARE(loginStatus(), QStringLiteral("屏幕已锁定，只有li或管理员可以登陆！"));
    QVERIFY(!MainForm->isMenuAttached());
    QCOMPARE(Operator::current().account, QStringLiteral("li"));

    // An administrator can, and that is logged.
    QVERIFY(logIn(initialAdminPassword()));
    QCOMPARE(Operator::current().account, QStringLiteral("admin"));
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Pagoraq  v3.2.21 - [admin]"));
    QVERIFY(menuItem("N27")->isEnabled());
    QCOMPARE(operatorLog(MainForm->FDConnection1).constLast(), QStringLiteral("admin 接管锁屏 li"));
    // The logged time must equal a fixed value, so the result does not depend on when the test
    // runs.
    QCOMPARE(
        MainForm->FDConnection1.scalar(QStringLiteral("SELECT 时间 FROM 操作员日志 WHERE 操作='接管锁屏'")).toString(),
        QStringLiteral("2016-02-29 10:11:12"));
}

// A fresh fixture with no seeding: the grid shows only admin, with 管理员 as its rights text.
void OperatorsTest::managementWindow() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(logIn(initialAdminPassword()));
    menuItem("OperatorsItem")->trigger();
    QVERIFY(CZYGLForm);
    TCZYGLForm* form = CZYGLForm;
    QCOMPARE(form->windowTitle(), QStringLiteral("操作员管理"));
    QCOMPARE(shownColumn(form->query(), QStringLiteral("账号")), QStringList{QStringLiteral("admin")});
    QCOMPARE(shownColumn(form->query(), QStringLiteral("权限")), QStringList{QStringLiteral("管理员")});
    for (const auto& [edit, label] :
         {std::pair{form->LabeledEdit1, "账号："}, std::pair{form->LabeledEdit2, "姓名："},
          std::pair{form->LabeledEdit3, "密码："}, std::pair{form->LabeledEdit4, "确认密码："}})
        QCOMPARE(edit->label()->text(), QString::fromUtf8(label));
    // The account edit accepts at most 10 typed characters.
    QCOMPARE(form->LabeledEdit1->typedMaxLength(), 10);

    // A new cashier, typed in as the operator does.
    QTest::keyClicks(form->LabeledEdit1, QStringLiteral("li"));
    typeText(form->LabeledEdit2, QStringLiteral("李明"));
    QTest::keyClicks(form->LabeledEdit3, QStringLiteral("pw1"));
    QTest::keyClicks(form->LabeledEdit4, QStringLiteral("pw2"));
    // Boxes 0 and 2 give the rights that the grid later lists as "收银 租借".
    form->RightBoxes[0]->setChecked(true); // 收银
    form->RightBoxes[2]->setChecked(true); // 租借
    // Button1 adds the account. The first attempt fails because the confirmation differs; it is
    // then cleared and retyped.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->statusBar()->panelText(0), QStringLiteral("两次输入的密码不相同 请检查并重新输入！"));
    form->LabeledEdit4->clear();
    QTest::keyClicks(form->LabeledEdit4, QStringLiteral("pw1"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->statusBar()->panelText(0), QStringLiteral("账号添加成功！"));
    QCOMPARE(shownColumn(form->query(), QStringLiteral("账号")),
             (QStringList{QStringLiteral("admin"), QStringLiteral("li")}));
    QCOMPARE(form->query()->text(1, QStringLiteral("姓名")), QStringLiteral("李明"));
    QCOMPARE(form->query()->text(1, QStringLiteral("权限")), QStringLiteral("收银 租借"));
    QCOMPARE(form->query()->text(1, QStringLiteral("状态")), QStringLiteral("正常"));
    Database& db = MainForm->FDConnection1;
    // The stored password must be a hash that does not contain the plain text.
    const QString stored = db.scalar(QStringLiteral("SELECT 密码 FROM 管理员 WHERE 账号='li'")).toString();
    QVERIFY(isPasswordHash(stored));
    QVERIFY(!stored.contains(QStringLiteral("pw1")));
    // A second click with the same entries hits the duplicate-account check.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->statusBar()->panelText(0), QStringLiteral("该账号已存在！"));
    TestFixture::saveScreenshot(frameOf(form), QStringLiteral("operators"));

    // Choosing admin fills the entries; it cannot be disabled.
    form->grid()->goToRow(0);
    // Selecting a row fills the edits. For admin, CheckBox0 shows the administrator flag and the
    // right boxes are disabled.
    QCOMPARE(form->LabeledEdit1->text(), QStringLiteral("admin"));
    QVERIFY(form->CheckBox0->isChecked());
    QVERIFY(!form->RightBoxes[0]->isEnabled());
    // Button3 disables the account after a yes/no question, which is answered Yes here; the
    // built-in account is still refused.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(form->statusBar()->panelText(0), QStringLiteral("内置账号admin不能停用！"));
    // Unchecking the administrator box and saving with Button2 would demote the last
    // administrator, so it is refused.
    form->CheckBox0->setChecked(false);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QCOMPARE(form->statusBar()->panelText(0), QStringLiteral("至少需要保留一个管理员！"));

    // Disabling li, after the question.
    form->grid()->goToRow(1);
    // li's boxes show its stored rights: 0 and 2 checked, 1 clear.
    QCOMPARE(form->LabeledEdit1->text(), QStringLiteral("li"));
    QVERIFY(form->RightBoxes[0]->isChecked() && form->RightBoxes[2]->isChecked() && !form->RightBoxes[1]->isChecked());
    // The preset Yes answers the confirmation question, whose text the last shown message must
    // match. After it the grid row and the database both show li as disabled.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(form->statusBar()->panelText(0), QStringLiteral("账号已停用！"));
    QCOMPARE(form->query()->text(1, QStringLiteral("状态")), QStringLiteral("停用"));
    QCOMPARE(MessageBox::shown().constLast().text, QStringLiteral("是否停用账号 li？停用后该账号不能再登陆。"));
    QVERIFY(loadOperator(db, QStringLiteral("li"))->disabled);
}

// Provides main, which creates the application object and runs every test slot. The moc include
// supplies the Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(OperatorsTest)

#include "OperatorsTest.moc"
