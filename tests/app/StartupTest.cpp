/*
 * Starts the program in-process on a fresh fixture folder and checks everything from the first
 * start to the close. That covers the created database and built-in account, the login screen and
 * menu, the welcome line with the last login, and the single warning when the file cannot be
 * opened. It also covers the report of a schema failure, the progress window for index building,
 * and the backup written at close. Each slot builds its own fixture. Clock::pin fixes the moments
 * that get stored and shown. Slots that start twice let the first StartedProgram go out of scope
 * before the second start.
 */
#include "AppTestSupport.h"
#include "app/StartupProgress.h"
#include "support/TestFixture.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/PasswordHash.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "gui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <functional>

using namespace AppTest;

namespace {

// Drops every index that start-up creates beyond the tables, as a file from before an upgrade lacks them.
QStringList pendingIndexesAfterDrop(Database& db) {
    // The names are collected first and dropped afterwards, so the drops never change
    // sqlite_master while it is still being read. Indexes SQLite makes for keys have no sql and
    // are left alone.
    QStringList names;
    Statement query = db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    while (query.next())
        names << query.value(0).toString();
    for (const QString& name : names)
        db.exec(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    // The caller expects more than five pending indexes, which keeps the progress window busy long
    // enough to paint.
    return pendingIndexes(db);
}

const QString Welcome = QStringLiteral("欢迎您使用本系统！您上次登陆时间为：");

// A missing or unreadable file reads as empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesDatabaseAccountAndLoginScreen();
    void loginWithInitialPasswordAttachesMenu();
    void menuHoldsEveryEntryInDisplayOrder();
    void secondStartKeepsOneAccountAndWelcomesWithLastLogin();
    void unopenableDatabaseEndsAfterOneWarning_data();
    void unopenableDatabaseEndsAfterOneWarning();
    void schemaFailureIsReportedAndStartGoesOn();
    void longStartUpWorkShowsItsProgress();
    void closingRunsBackupAndEndsWithZero();
    void failedBackupAtCloseIsReportedAndStillCloses();
    void lostDatabaseDoesNotTakeTheBackupWithIt_data();
    void lostDatabaseDoesNotTakeTheBackupWithIt();
};

void StartupTest::firstStartCreatesDatabaseAccountAndLoginScreen() {
    TestFixture fixture;
    StartedProgram program;
    // The Database folder must not exist before the start, which shows the start itself creates
    // the folder and the file.
    QVERIFY(!QFileInfo::exists(fixture.path("Database")));

    QVERIFY(startPagoraq(fixture.appPath()));

    QVERIFY(QFileInfo::exists(fixture.path("Database/Main")));
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Vellumry"));
    QVERIFY(!MainForm->isMenuAttached());
    QVERIFY(!MainForm->MainMenu1()->isVisible());
    QVERIFY(LoginForm);
    QVERIFY(frameOf(LoginForm)->isMaximized());
    QCOMPARE(visibleChildren(), QList<QMdiSubWindow*>{frameOf(LoginForm)});
    QVERIFY(ConfigForm && !ConfigForm->isVisible());
    // No Config.ini is written merely by starting.
    QVERIFY(!QFileInfo::exists(fixture.path("Config.ini")));

    // The built-in account, created at this moment with permission 1 and a hash of the initial password.
    Database& db = MainForm->FDConnection1;
    QCOMPARE(db.scalar("SELECT count(*) FROM 管理员").toInt(), 1);
    Statement row = db.prepare("SELECT 账号, 密码, 权限, 登陆时间 FROM 管理员");
    QVERIFY(row.next());
    QCOMPARE(row.text("账号"), QStringLiteral("admin"));
    QCOMPARE(row.value("权限").toInt(), 1);
    // The login time is the fixture's pinned moment, because the account is created at start.
    QCOMPARE(DateTimes::parseStored(row.text("登陆时间")), TestFixture::pinnedMoment());
    QVERIFY(isPasswordHash(row.text("密码")));
    QVERIFY(verifyPassword(row.text("密码"), initialAdminPassword()));

    // Nobody has logged in yet: no last login to name.
    QCOMPARE(loginStatus(), QStringLiteral("欢迎您使用本系统！"));
    QCOMPARE(LoginForm->LabeledEdit1->text(), QStringLiteral("admin"));
    QVERIFY(LoginForm->Panel1->isVisible());
    QVERIFY(!LoginForm->Panel2->isVisible());

    TestFixture::saveScreenshot(MainForm, "login-window");
}

void StartupTest::loginWithInitialPasswordAttachesMenu() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    // The clock is pinned after the start, so the stored login time can only come from logging in;
    // it is stored as "2016-03-01 08:09:10".
    const QDateTime later(QDate(2016, 3, 1), QTime(8, 9, 10));
    Clock::pin(later);

    QVERIFY(logIn(initialAdminPassword()));

    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Pagoraq  v3.2.21 - [admin]"));
    QCOMPARE(MainStr.Username, QStringLiteral("admin"));
    QVERIFY(MainForm->isMenuAttached());
    QVERIFY(MainForm->MainMenu1()->isVisible());
    QVERIFY(menuItem("N23")->isEnabled());
    QCOMPARE(MainForm->FDConnection1.scalar("SELECT 登陆时间 FROM 管理员").toString(),
             QStringLiteral("2016-03-01 08:09:10"));
    QVERIFY(visibleChildren().isEmpty());

    TestFixture::saveScreenshot(MainForm, "main-window-after-login");
}

void StartupTest::menuHoldsEveryEntryInDisplayOrder() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(logIn(initialAdminPassword()));

    // One line per entry: depth, name and caption; "-" for a separator.
    QStringList lines;
    // This is a std::function so the lambda can call itself for submenus. Each line is depth
    // spaces, the object name, a space and the text, so an unnamed separator at depth 2 comes out
    // as "   -".
    std::function<void(QMenu*, int)> walk = [&](QMenu* menu, int depth) {
        for (QAction* action : menu->actions()) {
            const QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
            lines << QString(depth, u' ') + action->objectName() + u' ' + text;
            if (action->menu())
                walk(action->menu(), depth + 1);
        }
    };
    for (QAction* top : MainForm->MainMenu1()->actions()) {
        lines << top->text();
        walk(top->menu(), 1);
        // Separators must not collapse, so the listed separators are really shown.
        QVERIFY(!top->menu()->separatorsCollapsible());
    }

    const QStringList expected{"系统设置",
                               " N2 锁屏界面",
                               " N11 -",
                               " N12 数据库",
                               "  N13 压缩",
                               "  N14 备份",
                               "  N24 恢复",
                               "   -",
                               "  N15 浏览",
                               "   -",
                               "  N27 查询分析器",
                               " N10 全局设置",
                               " MigrateToServer 迁移到服务器数据库...",
                               " OperatorsItem 操作员管理",
                               " N29 -",
                               " N32 关闭系统",
                               "基础档案",
                               " N5 新建图书资料",
                               " N4 图书资料列表",
                               " N16 -",
                               " N18 新建人员资料",
                               " N17 人员资料列表",
                               " N30 -",
                               " N31 出版发行社",
                               " ImportBooks 导入图书资料...",
                               " ImportPersons 导入人员资料...",
                               " StockSeparator -",
                               " ReceiptItem 新建进货单",
                               " ReceiptListItem 进货单列表",
                               " CountItem 盘点",
                               "单据操作",
                               " N8 新建零售单",
                               " N9 查询零售单",
                               " N7 零售单列表",
                               " RefundItem 新建退货单",
                               " OpenDrawerItem 开钱箱",
                               " CashInOutItem 存取款",
                               " ShiftItem 交班",
                               " N19 -",
                               " N20 新建租借单",
                               " N22 借书单列表",
                               "统计报表",
                               " N41 营业日报",
                               " N42 销售报表",
                               " ShiftListItem 交班记录",
                               "帮助",
                               " N33 使用说明",
                               " N23 关于我们",
                               " N28 计算器"};
    QCOMPARE(lines, expected);

    // The first top-level menu is popped up under the menu bar only for the screenshot, then
    // hidden.
    QMenu* system = MainForm->MainMenu1()->actions().first()->menu();
    system->popup(MainForm->mapToGlobal(QPoint(0, MainForm->MainMenu1()->height())));
    QVERIFY(QTest::qWaitForWindowExposed(system));
    TestFixture::saveScreenshot(system, "main-menu-system");
    system->hide();
}

void StartupTest::secondStartKeepsOneAccountAndWelcomesWithLastLogin() {
    TestFixture fixture;
    {
        StartedProgram first;
        QVERIFY(startPagoraq(fixture.appPath()));
        Clock::pin(QDateTime(QDate(2016, 3, 1), QTime(8, 9, 10)));
        QVERIFY(logIn(initialAdminPassword()));
    }
    Clock::pin(QDateTime(QDate(2016, 3, 2), QTime(9, 0, 0)));

    StartedProgram second;
    QVERIFY(startPagoraq(fixture.appPath()));

    QCOMPARE(MainForm->FDConnection1.scalar("SELECT count(*) FROM 管理员").toInt(), 1);
    QCOMPARE(loginStatus(), Welcome + DateTimes::regionalText(QDateTime(QDate(2016, 3, 1), QTime(8, 9, 10))));
    QVERIFY(logIn(initialAdminPassword()));
}

void StartupTest::unopenableDatabaseEndsAfterOneWarning_data() {
    // The four ways the file cannot be opened: a foreign password, a text file in its place, a
    // file where the folder should be, and a lock held by the fixture's connection.
    QTest::addColumn<QString>("damage");
    QTest::newRow("encrypted with another password") << "password";
    QTest::newRow("plain text file named Main") << "text";
    QTest::newRow("Database folder cannot be created") << "folder";
    QTest::newRow("held by another program") << "held";
}

void StartupTest::unopenableDatabaseEndsAfterOneWarning() {
    QFETCH(QString, damage);
    TestFixture fixture;
    if (damage == "password") {
        Database other;
        QDir().mkpath(fixture.path("Database"));
        other.open(fixture.path("Database/Main"), QStringLiteral("not the shop's password"));
        other.exec("CREATE TABLE t(x)");
    } else if (damage == "held") {
        fixture.openDatabase(); // its connection holds the file locked, as another running program would
    } else if (damage == "text") {
        fixture.writeFile("Database/Main", "name,price\nbook,12\n");
    } else {
        fixture.writeFile("Database", "a file where the folder should be");
    }
    const QByteArray oldBackup = "the backup of last week";
    // In the "folder" case Database is a file, so no backup can sit below it.
    if (damage != "folder")
        fixture.writeFile("Database/Main.Backup", oldBackup);

    // The run ends normally with code 0 even though nothing could be opened.
    QCOMPARE(runPagoraq(fixture.appPath()), 0);

    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Record& box = MessageBox::shown().first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.caption, QStringLiteral("警告"));
    QCOMPARE(box.text, QStringLiteral("灾难性数据故障！请联系开发人员提供技术支持！"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!MainForm);
    QVERIFY(!LoginForm);
    QVERIFY(!ConfigForm);
    QVERIFY(!QFileInfo::exists(fixture.path("Config.ini")));
    // The old backup must survive byte for byte, not be replaced by a copy of the damaged file.
    if (damage != "folder")
        QCOMPARE(readAll(fixture.path("Database/Main.Backup")), oldBackup);
}

void StartupTest::schemaFailureIsReportedAndStartGoesOn() {
    TestFixture fixture;
    {
        // A view where a table is expected: the batch skips the table and then fails on its index.
        QDir().mkpath(fixture.path("Database"));
        Database db;
        db.open(fixture.path("Database/Main"), databasePassword());
        db.exec("CREATE VIEW 出版发行社 AS SELECT 1 AS 序号, 'x' AS 出版发行社");
    }
    StartedProgram program;

    QVERIFY(startPagoraq(fixture.appPath()));

    // Exactly one Critical box is shown. The start still reaches the login, with no last-login
    // time.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().icon, QMessageBox::Critical);
    QVERIFY2(MessageBox::shown().first().text.startsWith(QStringLiteral("数据库错误：")),
             qPrintable(MessageBox::shown().first().text));
    QVERIFY(LoginForm);
    QVERIFY(ConfigForm);
    QCOMPARE(loginStatus(), QStringLiteral("欢迎您使用本系统！"));
    QVERIFY(logIn(initialAdminPassword()));
}

void StartupTest::closingRunsBackupAndEndsWithZero() {
    TestFixture fixture;
    QVERIFY(!QFileInfo::exists(fixture.path("Database/Main.Backup")));
    bool closed = false;
    // Once the start is done and the login window is there (a slow start shows its progress and paints meanwhile).
    std::function<void()> work = [&] {
        if (!LoginForm) {
            QTimer::singleShot(10, work);
            return;
        }
        if (!logIn(initialAdminPassword()))
            return;
        MainForm->FDConnection1.exec("INSERT INTO 出版发行社(出版发行社) VALUES(?)", {QStringLiteral("商务印书馆")});
        menuItem("N32")->trigger();
        // The flag is taken while MainForm still exists, since after runPagoraq returns it is
        // gone.
        closed = !MainForm->isVisible();
    };
    QTimer::singleShot(0, work);

    QCOMPARE(runPagoraq(fixture.appPath()), 0);

    QVERIFY(closed);
    QVERIFY(!MainForm);
    // The backup holds the data as it was at close and opens with the database password only.
    Database backup;
    // The backup holds the publisher inserted just before the close, and a wrong password makes
    // open throw DatabaseError.
    backup.open(fixture.path("Database/Main.Backup"), databasePassword());
    QCOMPARE(backup.scalar("SELECT 出版发行社 FROM 出版发行社").toString(), QStringLiteral("商务印书馆"));
    QCOMPARE(backup.scalar("SELECT 账号 FROM 管理员").toString(), QStringLiteral("admin"));
    backup.close();
    Database wrong;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, wrong.open(fixture.path("Database/Main.Backup"), QStringLiteral("guess")));
}

void StartupTest::failedBackupAtCloseIsReportedAndStillCloses() {
    TestFixture fixture;
    // A folder with content sits on the backup path, so writing the backup fails. The window must
    // close anyway, with one Critical box naming the cause.
    QVERIFY(QDir().mkpath(fixture.path("Database/Main.Backup/in the way")));
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(logIn(initialAdminPassword()));

    QVERIFY(MainForm->close());

    QVERIFY(!MainForm->isVisible());
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().icon, QMessageBox::Critical);
    QCOMPARE(MessageBox::shown().first().text, QStringLiteral("数据库备份失败：无法写入备份文件（路径被一个文件夹占用）"));
}

void StartupTest::lostDatabaseDoesNotTakeTheBackupWithIt_data() {
    // Each row sets what is left of Database/Main before the start and whether the earlier backup
    // must survive the close.
    QTest::addColumn<QString>("database"); // what is left of Database/Main
    QTest::addColumn<bool>("backupKept");
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("a single byte") << "byte" << true;
    QTest::newRow("whole: the close replaces the backup") << "whole" << false;
}

void StartupTest::lostDatabaseDoesNotTakeTheBackupWithIt() {
    QFETCH(QString, database);
    QFETCH(bool, backupKept);
    TestFixture fixture;
    // Last week's backup holds the shop's books.
    {
        QDir().mkpath(fixture.path("Database"));
        Database backup;
        backup.open(fixture.path("Database/Main.Backup"), databasePassword());
        ensureSchema(backup);
        backup.exec("INSERT INTO 图书资料(内部编码, 书籍名称) VALUES('0201633612', '设计模式')");
    }
    // The bytes are kept so they can be compared after the close.
    const QByteArray goodBackup = readAll(fixture.path("Database/Main.Backup"));
    if (database == "empty")
        fixture.writeFile("Database/Main", "");
    else if (database == "byte")
        fixture.writeFile("Database/Main", "x");
    else if (database == "whole")
        QVERIFY(QFile::copy(fixture.path("Database/Main.Backup"), fixture.path("Database/Main")));

    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    // Automatic backup stays off after a start that had to create a fresh database. In that case
    // 图书资料 is empty. Only the "whole" copy brings the book back and allows the close to replace
    // the backup.
    QCOMPARE(MainForm->automaticBackupAllowed(), !backupKept);
    QCOMPARE(MainForm->FDConnection1.scalar("SELECT count(*) FROM 图书资料").toInt(), backupKept ? 0 : 1);
    QVERIFY(logIn(initialAdminPassword()));
    MainForm->FDConnection1.exec("INSERT INTO 出版发行社(出版发行社) VALUES('商务印书馆')");
    QVERIFY(MainForm->close());

    QVERIFY(MessageBox::shown().isEmpty());
    // A fresh database holding only the publisher must not overwrite the backup that still holds
    // the shop's book.
    QCOMPARE(readAll(fixture.path("Database/Main.Backup")) == goodBackup, backupKept);
    if (!backupKept)
        return;
    // The backup from the menu is the operator's choice: it is made.
    MainForm->backupDatabase();
    Database backup;
    backup.open(fixture.path("Database/Main.Backup"), databasePassword());
    QCOMPARE(backup.scalar("SELECT count(*) FROM 图书资料").toInt(), 0);
    QCOMPARE(backup.scalar("SELECT 出版发行社 FROM 出版发行社").toString(), QStringLiteral("商务印书馆"));
}

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"

// An upgrade that adds indexes: the work shows a window with its steps once it lasts (here at once), and the
// start goes on to the login with every index there. A start with nothing to build shows nothing.
void StartupTest::longStartUpWorkShowsItsProgress() {
    // The indexes are dropped and the file closed before the start, so the start has to build them
    // again.
    TestFixture fixture;
    {
        Database& db = fixture.openDatabase();
        QVERIFY(pendingIndexesAfterDrop(db).size() > 5);
        fixture.closeDatabase();
    }
    QStringList steps;
    // Records the text of Label2 at each paint. Returning false lets every event through. The
    // filter sits on qApp so it sees the progress window's label.
    struct Watcher : QObject {
        QStringList* steps;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("Label2"))
                steps->append(static_cast<QLabel*>(watched)->text());
            return false;
        }
    } watcher;
    watcher.steps = &steps;
    qApp->installEventFilter(&watcher);
    // A delay of 0 shows the window as soon as the work begins. It is set back to 500 afterwards
    // so other runs see the normal delay.
    StartupProgressForm::setShowAfterMs(0);
    {
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()));
        QVERIFY(LoginForm);
        QVERIFY(pendingIndexes(MainForm->FDConnection1).isEmpty());
    }
    // For example, a last step of "建立索引 12/12" takes 12 from the text after the slash and then
    // requires that "建立索引 0/12" was painted as well.
    QVERIFY2(!steps.isEmpty() && steps.last() == QStringLiteral("建立索引 %1/%1").arg(steps.last().section(u'/', 1)),
             qPrintable(steps.join(u',')));
    QVERIFY(steps.contains(QStringLiteral("建立索引 0/%1").arg(steps.last().section(u'/', 1))));

    steps.clear();
    {
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()));
    }
    StartupProgressForm::setShowAfterMs(500);
    qApp->removeEventFilter(&watcher);
    QVERIFY2(steps.isEmpty(), qPrintable(steps.join(u',')));
}
