#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "app/AboutMeUnit.h"
#include "app/BackupUnit.h"
#include "app/Maintenance.h"
#include "core/AppInfo.h"
#include "core/Operators.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/MessageBox.h"
#include "people/RYZLListUnit.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>

using namespace AppTest;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList personCodes(Database& db) {
    QStringList codes;
    Statement query = db.prepare(QStringLiteral("SELECT 人员编码 FROM 人员资料 ORDER BY 人员编码"));
    while (query.next())
        codes << query.value(0).toString();
    return codes;
}

void addPerson(Database& db, const QString& code) {
    db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码, 姓名, 押金, 状态) VALUES(?, '张三', 10, '正常')"), {code});
}

// A shop database of its own at path, encrypted with password, holding the persons given.
void makeShop(const QString& path, const QStringList& persons, const QString& password = databasePassword()) {
    Database db;
    db.open(path, password);
    ensureSchema(db);
    Transaction tx(db);
    for (const QString& code : persons)
        addPerson(db, code);
    tx.commit();
}

// A child window that refuses to close; `onClose` runs when it is asked, between the check of the backup's copy
// and the replacement of the database file.
class StubbornForm : public ChildForm {
public:
    StubbornForm() { setObjectName(QStringLiteral("StubbornForm")); }
    bool FormCloseQuery() override {
        if (onClose)
            onClose();
        return false;
    }
    std::function<void()> onClose;
};
QPointer<StubbornForm> Stubborn;

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
};

const QString NoBackupText = QStringLiteral("未发现数据库备份文件或您还未执行数据库备份操作！");
// The starts of the question (the backup's date and time follow) and of the failure (its reason follows on the
// next line).
const QString QuestionText = QStringLiteral("系统将会恢复到 ");
const QString CopyFailedText = QStringLiteral("数据库恢复失败！-Copy\n");

bool shownAs(const QStringList& shown, const QStringList& expected) {
    if (shown.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (!shown.at(i).startsWith(expected.at(i)))
            return false;
    return true;
}
const QString RestoredText = QStringLiteral("数据库恢复成功！");

// "恢复" opens the list of backups; the backup named (or its second name) is chosen there with Enter.
void restoreFromList(const QString& file) {
    QTimer::singleShot(0, [file] {
        auto* list = qobject_cast<TBackupListForm*>(QApplication::activeModalWidget());
        QVERIFY(list);
        const int row = list->rowOf(file);
        if (row < 0)
            list->reject();
        QVERIFY2(row >= 0, qPrintable(file));
        list->BackupGrid->selectRow(row);
        QTest::keyClick(list->BackupGrid, Qt::Key_Return);
    });
    MainForm->N24Click();
}

bool startLoggedIn(TestFixture& fixture) {
    return startPagoraq(fixture.appPath()) && logIn(initialAdminPassword());
}

// The child process of the crash test: restores the two backups A and B into the database in turn, forever.
int restoreForever(const QString& folder) {
    Operator administrator; // a restore needs the right 数据库
    administrator.account = QStringLiteral("admin");
    administrator.administrator = true;
    Operator::setCurrent(administrator);
    Database db;
    const QString file = folder + QStringLiteral("/Main");
    db.open(file, Secrets::databaseKey().view());
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        const QString backup = folder + (round % 2 ? QStringLiteral("/B") : QStringLiteral("/A"));
        if (restoreDatabase(db, file, backup, Secrets::databaseKey().view()) != RestoreResult::Restored)
            return 2;
    }
}

} // namespace

class MaintenanceTest : public QObject {
    Q_OBJECT
private slots:
    void refusedRestoresChangeNothing();
    void restoreBringsBackTheBackupAndTheWindowsThatStayedShowIt();
    void failedReplaceOrReopenNeverCostsTheBackup();
    void backupCopiesTheFileAndKeepsTheLock();
    void compressAndBrowse();
    void restoreKilledAtAnyMomentLeavesADatabase();
};

void MaintenanceTest::refusedRestoresChangeNothing() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    Database& db = MainForm->FDConnection1;
    addPerson(db, QStringLiteral("P1"));
    const QString backup = MainStr.DBBackupFile;
    const QString folder = fixture.path("Database/");

    // A good backup, cut in half.
    MainForm->backupDatabase();
    QByteArray truncated = readAll(backup);
    truncated.truncate(truncated.size() / 2);
    QFile::remove(backup);
    QVERIFY(QDir(folder + QStringLiteral("Backup")).removeRecursively()); // the dated one too

    struct Case {
        const char* name;
        std::function<void()> makeBackup; // none: no backup file
        MessageBox::Button answer;        // NoButton: no question expected
        QStringList texts;                // the boxes shown, in order
    };
    const QList<Case> cases = {
        {"no backup file", {}, QMessageBox::NoButton, {NoBackupText}},
        {"answered No", [&] { makeShop(backup, {QStringLiteral("B1")}); }, QMessageBox::No, {QuestionText}},
        {"zero bytes", [&] { writeAll(backup, {}); }, QMessageBox::Yes, {QuestionText, CopyFailedText}},
        {"truncated", [&] { writeAll(backup, truncated); }, QMessageBox::Yes, {QuestionText, CopyFailedText}},
        {"foreign: plain SQLite",
         [&] {
             sqlite3* plain = nullptr;
             QCOMPARE(sqlite3_open(QFile::encodeName(backup).constData(), &plain), SQLITE_OK);
             QCOMPARE(sqlite3_exec(plain, schemaBatchText().toUtf8().constData(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
             sqlite3_close(plain);
         },
         QMessageBox::Yes,
         {QuestionText, CopyFailedText}},
        {"another password",
         [&] { makeShop(backup, {QStringLiteral("B1")}, QStringLiteral("not ours")); },
         QMessageBox::Yes,
         {QuestionText, CopyFailedText}},
        {"not the shop's tables",
         [&] {
             Database other;
             other.open(backup, databasePassword());
             other.exec(QStringLiteral("CREATE TABLE 人员资料(人员编码)"));
         },
         QMessageBox::Yes,
         {QuestionText, CopyFailedText}},
    };
    MainForm->N23Click();
    QPointer<TAboutMeForm> about = AboutMeForm;
    for (const Case& c : cases) {
        QFile::remove(backup);
        if (c.makeBackup)
            c.makeBackup();
        const QByteArray backupBytes = readAll(backup);
        const QByteArray databaseBytes = readAll(MainStr.DBFile);
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        if (c.answer != QMessageBox::NoButton)
            MessageBox::setNextAnswer(c.answer);

        if (c.makeBackup)
            restoreFromList(backup);
        else
            MainForm->N24Click();

        QStringList texts;
        for (const MessageBox::Record& box : MessageBox::shown())
            texts << box.text;
        QVERIFY2(shownAs(texts, c.texts), qPrintable(QStringLiteral("%1: %2").arg(c.name, texts.join(" / "))));
        const MessageBox::Record& first = MessageBox::shown().first();
        if (c.texts.first() == QuestionText) {
            QCOMPARE(first.icon, QMessageBox::Warning);
            QCOMPARE(first.caption, QStringLiteral("警告"));
            QCOMPARE(first.buttons, QMessageBox::Yes | QMessageBox::No);
        }
        const MessageBox::Record& last = MessageBox::shown().last();
        if (!last.text.startsWith(QuestionText)) {
            QCOMPARE(last.icon, QMessageBox::Information);
            QCOMPARE(last.caption, QStringLiteral("提示"));
            QCOMPARE(last.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        QVERIFY2(db.isOpen(), c.name);
        QVERIFY2(personCodes(db) == QStringList{QStringLiteral("P1")}, c.name);
        QVERIFY2(readAll(MainStr.DBFile) == databaseBytes, c.name);
        QVERIFY2(readAll(backup) == backupBytes, c.name);
        QVERIFY2(about && about->isVisible(), c.name); // nothing was closed
        QVERIFY2(!QFileInfo::exists(MainStr.DBFile + ".restore"), c.name);
    }
}

void MaintenanceTest::restoreBringsBackTheBackupAndTheWindowsThatStayedShowIt() {
    TestFixture fixture;
    // A lost database: Main is gone, the backup holds the shop.
    QDir().mkpath(fixture.path("Database"));
    makeShop(fixture.path("Database/Main.Backup"), {QStringLiteral("P1"), QStringLiteral("P2")});
    {
        // The backup lacks one of the indexes the program adds after the schema batch.
        Database backup;
        backup.open(fixture.path("Database/Main.Backup"), databasePassword());
        backup.exec(QStringLiteral("DROP INDEX idx_零售单_添加时间"));
    }
    const QByteArray backupBytes = readAll(fixture.path("Database/Main.Backup"));
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    Database& db = MainForm->FDConnection1;
    QVERIFY(personCodes(db).isEmpty());
    QVERIFY(!MainForm->automaticBackupAllowed()); // the backup may be the only copy

    MainForm->N17Click(); // the person list, showing nothing
    QPointer<TRYZLForm> list = RYZLForm;
    QVERIFY(list);
    MainForm->N23Click();
    QPointer<TAboutMeForm> about = AboutMeForm;

    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Yes);
    restoreFromList(MainStr.DBBackupFile);

    QCOMPARE(MessageBox::shown().size(), 2);
    QCOMPARE(MessageBox::shown().last().text, RestoredText);
    QCOMPARE(MessageBox::shown().last().icon, QMessageBox::Information);
    QVERIFY(db.isOpen());
    QCOMPARE(personCodes(db), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    QTRY_VERIFY(!list && !about); // every window closed
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'idx_零售单_添加时间'")).toInt(),
             1);
    QCOMPARE(readAll(fixture.path("Database/Main.Backup")), backupBytes); // left for another restore
    QVERIFY(MainForm->automaticBackupAllowed());

    // A bill under way: the entry shows the month's next number, a book is on it and its checkout is open.
    db.exec(
        QStringLiteral("INSERT INTO 图书资料(内部编码, 书籍名称, 单价, 数量, 状态) VALUES('B1', '呐喊', 12, 5, 1)"));
    openChild(LSDAddForm);
    const QString number = LSDAddForm->XSDJHLabeledEdit1->text();
    LSDAddForm->XSISBNEdit1->setText(QStringLiteral("B1"));
    QTest::keyClick(LSDAddForm->XSISBNEdit1, Qt::Key_Return);
    QTest::keyClick(LSDAddForm->XSCountEdit2, Qt::Key_Return);
    QCOMPARE(LSDAddForm->lines().size(), 1);
    QTest::mouseClick(LSDAddForm->XSPaymentSpeedButton, Qt::LeftButton);
    QVERIFY(LSDPaymentForm);
    // Meanwhile that number was stored, and the backup holds it; then the data changes.
    db.exec(QStringLiteral("INSERT INTO 零售单(单据号, 内部编码, 数量) VALUES(?, 'B1', 1)"), {number});
    MainForm->N14Click();
    addPerson(db, QStringLiteral("P3"));
    db.exec(QStringLiteral("DELETE FROM 人员资料 WHERE 人员编码 = 'P1'"));
    db.exec(QStringLiteral("DELETE FROM 零售单"));
    MainForm->N17Click();
    QCOMPARE(RYZLForm->query()->totalRows(), 2);

    // Restore: the entry is asked before its checkout and refuses, every other window closes; the entry then
    // shows the number after the restored bill.
    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Yes);
    restoreFromList(MainStr.DBBackupFile);
    QCOMPARE(MessageBox::shown().last().text, RestoredText);
    QTRY_VERIFY(!RYZLForm && !LSDPaymentForm);
    QVERIFY(LSDAddForm);
    QCOMPARE(LSDAddForm->lines().size(), 1);
    QVERIFY(LSDAddForm->XSDJHLabeledEdit1->text() != number);
    QCOMPARE(LSDAddForm->XSDJHLabeledEdit1->text().toLongLong(), number.toLongLong() + 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toInt(), 1);
    // The list, opened again, shows the backup's persons.
    MainForm->N17Click();
    QStringList listed = shownColumn(RYZLForm->query(), QStringLiteral("人员编码"));
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));

    // The restored file opens with the password and nothing else.
    endPagoraq();
    Database reopened;
    reopened.open(fixture.path("Database/Main"), databasePassword());
    QCOMPARE(personCodes(reopened), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    reopened.close();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, reopened.open(fixture.path("Database/Main"), QStringLiteral("guess")));
}

void MaintenanceTest::failedReplaceOrReopenNeverCostsTheBackup() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    Database& db = MainForm->FDConnection1;
    addPerson(db, QStringLiteral("P1"));
    MainForm->N14Click();
    const QByteArray backupBytes = readAll(MainStr.DBBackupFile);
    addPerson(db, QStringLiteral("P2"));
    const QString copy = MainStr.DBFile + QStringLiteral(".restore");

    // The checked copy vanishes before it can take the database's place: the database stays as it was, open.
    Stubborn = new StubbornForm();
    ChildWindows::attach(Stubborn);
    Stubborn->onClose = [&] { QVERIFY(QFile::remove(copy)); };
    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Yes);
    restoreFromList(MainStr.DBBackupFile);
    QVERIFY2(
        MessageBox::shown().last().text.startsWith(QStringLiteral("数据库恢复失败！ -Delete\n无法替换数据库文件（")),
        qPrintable(MessageBox::shown().last().text));
    QVERIFY(db.isOpen());
    QCOMPARE(personCodes(db), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));

    // The checked copy is damaged after its check (a failing disk): the connection cannot open it. The error is
    // reported, the connection stays closed, and neither the menu's backup nor the one at close replaces the
    // good backup with it.
    Stubborn->onClose = [&] { writeAll(copy, "not a database any more"); };
    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Yes);
    restoreFromList(MainStr.DBBackupFile);
    QCOMPARE(MessageBox::shown().size(), 2);
    QCOMPARE(MessageBox::shown().last().icon, QMessageBox::Critical);
    QVERIFY(MessageBox::shown().last().text.startsWith(QStringLiteral("数据库错误：")));
    QVERIFY(!db.isOpen());

    MessageBox::clearShown();
    MainForm->N14Click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown().first().text.startsWith(QStringLiteral("数据库备份失败：")));
    QCOMPARE(readAll(MainStr.DBBackupFile), backupBytes);

    // Restoring the good backup again mends it.
    Stubborn->onClose = {};
    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Yes);
    restoreFromList(MainStr.DBBackupFile);
    QCOMPARE(MessageBox::shown().last().text, RestoredText);
    QCOMPARE(personCodes(db), QStringList{QStringLiteral("P1")});

    // And a connection that is closed again makes no backup at close.
    db.close();
    MainForm->close();
    QCOMPARE(readAll(MainStr.DBBackupFile), backupBytes);
}

void MaintenanceTest::backupCopiesTheFileAndKeepsTheLock() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    Database& db = MainForm->FDConnection1;
    addPerson(db, QStringLiteral("P1"));
    fixture.writeFile("Database/Main.Backup", "an old backup");

    MessageBox::clearShown();
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
    MainForm->N14Click();
    QVERIFY(QGuiApplication::overrideCursor());                   // busy while it copied
    const QByteArray backupBytes = readAll(MainStr.DBBackupFile); // opening it below rewrites its header
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(!QFileInfo::exists(MainStr.DBBackupFile + ".tmp"));
    // Reading the file for the copy left the connection's exclusive lock in place: no other connection gets in.
    // (This test reads the file itself only afterwards: closing a descriptor of the file drops the lock.)
    {
        Database intruder;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, intruder.open(MainStr.DBFile, databasePassword()));
    }
    {
        Database backup;
        backup.open(MainStr.DBBackupFile, databasePassword());
        QCOMPARE(personCodes(backup), QStringList{QStringLiteral("P1")});
    }
    // Between transactions the backup is the file's own bytes.
    QCOMPARE(backupBytes, readAll(MainStr.DBFile));

    // A failed backup (a folder in the way of its temporary file) is reported and keeps the old one.
    const QByteArray kept = readAll(MainStr.DBBackupFile);
    QVERIFY(QDir().mkpath(MainStr.DBBackupFile + ".tmp/in the way"));
    MainForm->N14Click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().icon, QMessageBox::Critical);
    QVERIFY(MessageBox::shown().first().text.startsWith(QStringLiteral("数据库备份失败：")));
    QCOMPARE(readAll(MainStr.DBBackupFile), kept);
}

void MaintenanceTest::compressAndBrowse() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startLoggedIn(fixture));
    Database& db = MainForm->FDConnection1;
    {
        Transaction tx(db);
        for (int i = 0; i < 300; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码, 备注) VALUES(?, ?)"),
                    {QString::number(i), QString(90, QChar(u'a' + i % 26))});
        tx.commit();
    }
    db.exec(QStringLiteral("DELETE FROM 图书资料 WHERE 序号 % 2 = 0"));
    const qint64 before = db.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong() +
                          db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    MessageBox::clearShown();
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
    MainForm->N13Click();
    // The busy cursor showed while it ran, and goes when the program is idle again.
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() < before);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(), 150);

    // A failure reaches the default error report.
    db.close();
    MainForm->N13Click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown().first().text.startsWith(QStringLiteral("数据库压缩失败：")));

    // "浏览" opens the Database folder in the desktop's file browser.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    MainForm->N15Click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(QDir(catcher.urls.first().toLocalFile()).canonicalPath(), QDir(fixture.path("Database")).canonicalPath());
}

void MaintenanceTest::restoreKilledAtAnyMomentLeavesADatabase() {
    TestFixture fixture;
    const QString folder = fixture.path("Database");
    QDir().mkpath(folder);
    // Two backups with enough rows that copying them takes a while; the database starts as A.
    const auto make = [&](const QString& name, const QString& marker) {
        Database db;
        db.open(folder + "/" + name, databasePassword());
        ensureSchema(db);
        Transaction tx(db);
        addPerson(db, marker);
        for (int i = 0; i < 4000; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码, 备注) VALUES(?, ?)"),
                    {marker + QString::number(i), QString(200, marker.at(0))});
        tx.commit();
    };
    make(QStringLiteral("A"), QStringLiteral("A"));
    make(QStringLiteral("B"), QStringLiteral("B"));
    QVERIFY(QFile::copy(folder + "/A", folder + "/Main"));

    QSet<QString> seen;
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-forever"), folder});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        QTest::qWait(int(QRandomGenerator::global()->bounded(50, 2500)));
        QCOMPARE(child.state(), QProcess::Running); // still restoring, not failed
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());

        Database db;
        db.open(folder + "/Main", databasePassword());
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
        const QStringList persons = personCodes(db);
        QVERIFY2(persons == QStringList{QStringLiteral("A")} || persons == QStringList{QStringLiteral("B")},
                 qPrintable(persons.join(",")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE substr(内部编码, 1, 1) = ?"),
                           {persons.first()})
                     .toInt(),
                 4000);
        seen << persons.first();
    }
    qInfo("states found after the kills: %s", qPrintable(QStringList(seen.values()).join(",")));
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--restore-forever") == 0) {
        QCoreApplication app(argc, argv);
        return restoreForever(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    MaintenanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MaintenanceTest.moc"
