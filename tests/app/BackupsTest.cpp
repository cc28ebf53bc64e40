// The backup history: dated backups kept to a number, a second place that may be missing or full, backups that
// fail their check, the restore of a chosen backup and its undo, backups while the program runs and at the end
// of the session (SIGTERM to the real program).

#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "app/BackupUnit.h"
#include "app/Backups.h"
#include "app/ConfigUnit.h"
#include "app/MainUnit.h"
#include "app/Startup.h"
#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/DurableFiles.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "gui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>

#include <sys/resource.h>

using namespace AppTest;

namespace {

const QDateTime T0(QDate(2026, 3, 1), QTime(21, 30, 5));

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void addPerson(Database& db, const QString& code) {
    db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码, 姓名, 押金, 状态) VALUES(?, '张三', 10, '正常')"), {code});
}

QStringList personCodes(Database& db) {
    QStringList codes;
    Statement query = db.prepare(QStringLiteral("SELECT 人员编码 FROM 人员资料 ORDER BY 人员编码"));
    while (query.next())
        codes << query.value(0).toString();
    return codes;
}

QStringList personsIn(const QString& file) {
    Database db;
    db.open(file, Secrets::databaseKey().view());
    return personCodes(db);
}

QStringList namesOf(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

bool checks(const QString& file) {
    return checkBackup(file, Secrets::databaseKey().view()).isEmpty();
}

// Breaks one page in the middle of the database file behind the open connection's back: the byte copy then
// copies a database that fails the quick check.
void damagePageOf(const QString& file) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    QVERIFY(pages > 4);
    f.seek((pages / 2) * 4096 + 100);
    f.write(QByteArray(512, '\x5a'));
}

// The restore list the menu's "恢复" opens: chooses the backup named (or its second name) with Enter.
void restoreThroughList(const QString& file, QStringList* listed = nullptr) {
    QTimer::singleShot(0, [file, listed] {
        auto* list = qobject_cast<TBackupListForm*>(QApplication::activeModalWidget());
        QVERIFY(list);
        if (listed) {
            for (int row = 0; row < list->BackupGrid->rowCount(); ++row)
                *listed << list->BackupGrid->item(row, 0)->toolTip();
        }
        const int row = list->rowOf(file);
        if (row < 0) {
            list->reject();
            QFAIL(qPrintable(QStringLiteral("not in the restore list: ") + file));
        }
        list->BackupGrid->selectRow(row);
        QTest::keyClick(list->BackupGrid, Qt::Key_Return);
    });
    MessageBox::setNextAnswer(QMessageBox::Yes);
    MainForm->N24Click();
}

void setBackupSettings(const BackupSettings& settings) {
    settings.to(Settings::current());
    Settings::current().notifyChanged();
}

} // namespace

class BackupsTest : public QObject {
    Q_OBJECT
private slots:
    void historyKeepsTheNewestUnderSortableNames_data();
    void historyKeepsTheNewestUnderSortableNames();
    void aSecondPlaceThatCannotTakeItNeverFailsTheBackup_data();
    void aSecondPlaceThatCannotTakeItNeverFailsTheBackup();
    void failedBackupsReplaceNothing_data();
    void failedBackupsReplaceNothing();
    void restoreAChosenBackupAndUndoIt();
    void restoreBringsAnEarlierVersionUpToDate();
    void aLostDatabaseCostsNoBackupOfTheHistory();
    void timedBackupWaitsForTheWorkAtHand();
    void twoShopsShareOneSecondPlace();
    void whatTheLastRunCouldNotDoIsSaidAtLogin();
    void settingsPage();
    void sigtermClosesWithTheBackup();
};

void BackupsTest::historyKeepsTheNewestUnderSortableNames_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<QList<int>>("seconds"); // after T0, one backup each, in order
    QTest::addColumn<QStringList>("kept");   // newest first
    const QString a = QStringLiteral("Main-20260301-213005");
    const QString b = QStringLiteral("Main-20260301-213006");
    const QString c = QStringLiteral("Main-20260301-213007");
    QTest::newRow("keep 3 of 5, two in one second")
        << 3 << QList<int>{0, 1, 1, 2, 2} << QStringList{c + "-2", c, b + "-2"};
    QTest::newRow("keep 3 of 5 over a day's change")
        << 3 << QList<int>{0, 1, 2, 8995, 8995}
        << QStringList{QStringLiteral("Main-20260302-000000-2"), QStringLiteral("Main-20260302-000000"), c};
    QTest::newRow("ten in one second, keep 10")
        << 10 << QList<int>(10, 0)
        << QStringList{a + "-10", a + "-9", a + "-8", a + "-7", a + "-6", a + "-5", a + "-4", a + "-3", a + "-2", a};
    QTest::newRow("keep 1") << 1 << QList<int>{0, 1, 2} << QStringList{c};
}

void BackupsTest::historyKeepsTheNewestUnderSortableNames() {
    QFETCH(int, keep);
    QFETCH(QList<int>, seconds);
    QFETCH(QStringList, kept);
    TestFixture fixture;
    Database& db = fixture.openDatabase();
    BackupSettings settings;
    settings.keep = keep;
    settings.secondFolder = fixture.path("Stick");
    QVERIFY(QDir().mkpath(settings.secondFolder));
    const BackupPlaces places =
        BackupPlaces::of(fixture.path("Database/Main"), fixture.path("Database/Main.Backup"), settings);

    QStringList made;
    for (int i = 0; i < seconds.size(); ++i) {
        addPerson(db, QStringLiteral("P%1").arg(i));
        const BackupResult result = takeBackup(db, places, settings, Secrets::databaseKey().view(), BackupCheck::Full,
                                               true, T0.addSecs(seconds.at(i)));
        QVERIFY(result.secondProblem.isEmpty());
        QCOMPARE(readAll(result.secondFile), readAll(result.file));
        QVERIFY(!made.contains(QFileInfo(result.file).fileName())); // one name per backup
        made << QFileInfo(result.file).fileName();
        // The newest copy is always the backup just taken.
        QCOMPARE(readAll(places.newestFile), readAll(result.file));
    }
    QCOMPARE(namesOf(datedBackupsIn(places.localFolder)), kept);
    QCOMPARE(namesOf(datedBackupsIn(places.secondFolder)), kept);
    // Sorting the names sorts the backups by time (within one second by their number).
    QStringList byName = made.mid(made.size() - kept.size());
    std::reverse(byName.begin(), byName.end());
    QCOMPARE(byName, kept);
    // Each kept backup is the database after its own write.
    const QString newest = datedBackupsIn(places.localFolder).first();
    QCOMPARE(personsIn(newest).size(), seconds.size());
    QVERIFY(checks(datedBackupsIn(places.localFolder).last()));
    QCOMPARE(QDir(places.localFolder).entryList(QDir::Files).size(), kept.size()); // no temporary file left
}

void BackupsTest::aSecondPlaceThatCannotTakeItNeverFailsTheBackup_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // the start of what the status bar says after "第二备份位置不可用："
    QTest::newRow("missing: a stick not plugged in") << "missing" << QStringLiteral("文件夹不存在");
    QTest::newRow("read-only: a file in the way") << "file in the way" << QString();
    QTest::newRow("full") << "full" << QStringLiteral("磁盘已满");
}

void BackupsTest::aSecondPlaceThatCannotTakeItNeverFailsTheBackup() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
    Database& db = MainForm->FDConnection1;
    addPerson(db, QStringLiteral("P1"));
    BackupSettings settings;
    settings.keep = 2;
    settings.secondFolder = fixture.path(how == "missing" ? "Stick/not there" : "Stick");
    setBackupSettings(settings);
    QVERIFY(QDir().mkpath(fixture.path("Stick")));
    // A good copy there from an earlier day stays.
    const QString earlier = fixture.path("Stick/Pagoraq-Backup/Main-20150101-120000");
    if (how != "file in the way") {
        QVERIFY(QDir().mkpath(fixture.path("Stick/Pagoraq-Backup")));
        fixture.writeFile("Stick/Pagoraq-Backup/Main-20150101-120000", "an earlier backup");
    } else {
        fixture.writeFile("Stick/Pagoraq-Backup", "a file where the folder belongs");
    }
    // The name the backup takes is known from the pinned clock: its temporary copy on the stick (in the
    // database's own folder there) is the full device.
    const QString name = datedBackupName(Clock::now());
    const QString own = MainForm->backupPlaces().secondFolder + u'/';
    QVERIFY(own.startsWith(settings.secondFolder + QStringLiteral("/Pagoraq-Backup/")));
    if (how == "full") {
        QVERIFY(QDir().mkpath(own));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), own + DurableFiles::temporaryFor(name)));
    }

    MessageBox::clearShown();
    MainForm->N14Click();

    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    const QString status = MainForm->statusBar()->currentMessage();
    QVERIFY2(status.startsWith(QStringLiteral("第二备份位置不可用：") + reason), qPrintable(status));
    const QStringList local = datedBackupsIn(fixture.path("Database/Backup"));
    QCOMPARE(namesOf(local), QStringList{name});
    QVERIFY(checks(local.first()));
    QCOMPARE(readAll(MainStr.DBBackupFile), readAll(local.first()));
    if (how != "file in the way") {
        QVERIFY(QFileInfo::exists(earlier));
        QVERIFY(!QFileInfo::exists(own + name));
    }

    // Once the stick takes it again, the next backup goes there too.
    if (how == "missing")
        return;
    QFile::remove(own + DurableFiles::temporaryFor(name));
    if (how == "file in the way")
        QVERIFY(QFile::remove(fixture.path("Stick/Pagoraq-Backup")));
    MainForm->statusBar()->clearMessage();
    MainForm->N14Click();
    QVERIFY(MainForm->statusBar()->currentMessage().isEmpty());
    const QStringList second = datedBackupsIn(own);
    QCOMPARE(namesOf(second).first(), name + QStringLiteral("-2"));
    QVERIFY(checks(second.first()));
}

void BackupsTest::failedBackupsReplaceNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("the copy fails its check") << "damaged" << QStringLiteral("数据库备份失败：备份校验未通过");
    QTest::newRow("the connection is closed") << "closed" << QStringLiteral("数据库备份失败：数据库未打开");
    QTest::newRow("the disk is full") << "full"
                                      << QStringLiteral(
                                             "数据库备份失败：无法写入备份文件（文件超出允许的大小（磁盘已满））");
}

void BackupsTest::failedBackupsReplaceNothing() {
    QFETCH(QString, how);
    QFETCH(QString, text);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
    Database& db = MainForm->FDConnection1;
    {
        Transaction tx(db);
        for (int i = 0; i < 400; ++i)
            addPerson(db, QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')));
        tx.commit();
    }
    MainForm->N14Click();
    MainForm->N14Click();
    const QStringList good = datedBackupsIn(fixture.path("Database/Backup"));
    QCOMPARE(good.size(), 2);
    const QByteArray newest = readAll(MainStr.DBBackupFile);

    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    if (how == "damaged")
        damagePageOf(MainStr.DBFile);
    else if (how == "closed")
        db.close();
    else if (how == "full") {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit low = before;
        low.rlim_cur = rlim_t(QFileInfo(MainStr.DBFile).size() / 2);
        setrlimit(RLIMIT_FSIZE, &low);
    }
    MessageBox::clearShown();
    MainForm->N14Click();
    setrlimit(RLIMIT_FSIZE, &before);

    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, text);
    QCOMPARE(datedBackupsIn(fixture.path("Database/Backup")), good);
    QCOMPARE(readAll(MainStr.DBBackupFile), newest);
    QVERIFY(checks(MainStr.DBBackupFile));
    QCOMPARE(QDir(fixture.path("Database/Backup")).entryList(QDir::Files).size(), 2); // nothing half written
}

void BackupsTest::restoreAChosenBackupAndUndoIt() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
    Database& db = MainForm->FDConnection1;
    BackupSettings settings;
    settings.secondFolder = fixture.path("Stick");
    QVERIFY(QDir().mkpath(settings.secondFolder));
    setBackupSettings(settings);

    addPerson(db, QStringLiteral("P1"));
    MainForm->N14Click();
    const QString first = datedBackupsIn(fixture.path("Database/Backup")).first();
    addPerson(db, QStringLiteral("P2"));
    MainForm->N14Click();
    addPerson(db, QStringLiteral("P3"));

    // The older backup, chosen from the list (from the second place: the stick of another machine).
    const QString onStick = MainForm->backupPlaces().secondFolder + u'/' + QFileInfo(first).fileName();
    QStringList listed;
    MessageBox::clearShown();
    restoreThroughList(onStick, &listed);
    // The question names the backup chosen and says that the database in use is kept.
    const QString stamp = QFileInfo(first).fileName().mid(5, 15); // yyyyMMdd-hhmmss
    const QString when =
        QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-hhmmss")).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(MessageBox::shown().first().text.contains(when) &&
                 MessageBox::shown().first().text.contains(QStringLiteral("当前数据库会先另存为一份“恢复前”的备份")),
             qPrintable(MessageBox::shown().first().text));
    QCOMPARE(MessageBox::shown().last().text, QStringLiteral("数据库恢复成功！"));
    QCOMPARE(personCodes(db), QStringList{QStringLiteral("P1")});
    // Newest first: the two local ones, then ... every backup of both places is there.
    QCOMPARE(listed.size(), 4);
    QCOMPARE(QFileInfo(listed.at(0)).fileName(), QFileInfo(listed.at(1)).fileName());

    // The database it replaced is kept, and restoring it undoes the choice.
    const QStringList folder = QDir(fixture.path("Database/Backup")).entryList({"*-before-restore"}, QDir::Files);
    QCOMPARE(folder.size(), 1);
    listed.clear();
    restoreThroughList(fixture.path("Database/Backup/") + folder.first(), &listed);
    QCOMPARE(listed.size(), 5);
    QVERIFY(listed.contains(fixture.path("Database/Backup/") + folder.first()));
    QCOMPARE(personCodes(db), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
    QCOMPARE(QDir(fixture.path("Database/Backup")).entryList({"*-before-restore"}, QDir::Files).size(), 2);

    // Checked on demand: a damaged backup shows as such, the good ones as good.
    fixture.writeFile("Stick/Pagoraq-Backup/Main-20100101-080000", "not a database");
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TBackupListForm*>(QApplication::activeModalWidget());
        QVERIFY(list);
        const auto closeAnyway = qScopeGuard([list] { list->reject(); }); // also when a check fails
        const int bad = list->rowOf(fixture.path("Stick/Pagoraq-Backup/Main-20100101-080000"));
        QCOMPARE(bad, list->BackupGrid->rowCount() - 1); // the oldest is last
        list->BackupGrid->selectAll();
        list->CheckButtonClick();
        QCOMPARE(list->BackupGrid->item(bad, 3)->text(), QStringLiteral("未通过"));
        QCOMPARE(list->BackupGrid->item(0, 3)->text(), QStringLiteral("通过"));
        list->resize(640, 300);
        TestFixture::saveScreenshot(list, QStringLiteral("backup-restore-list"));
        QTest::keyClick(list->BackupGrid, Qt::Key_Escape);
    });
    MessageBox::clearShown();
    MainForm->N24Click();
    QVERIFY(MessageBox::shown().isEmpty()); // nothing restored
    QCOMPARE(personCodes(db), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));

    // The damaged one chosen anyway: nothing changes, and the message says why.
    MessageBox::clearShown();
    restoreThroughList(fixture.path("Stick/Pagoraq-Backup/Main-20100101-080000"));
    QCOMPARE(MessageBox::shown().last().text,
             QStringLiteral("数据库恢复失败！-Copy\n备份文件不完整或已损坏，校验未通过"));
    QCOMPARE(personCodes(db), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
}

// Two shops (or a shop's two computers) with the same stick: each keeps its own copies there, prunes only its
// own, and lists the other's under that shop's name, never chosen for the operator.
void BackupsTest::twoShopsShareOneSecondPlace() {
    TestFixture first;
    Database& a = first.openDatabase();
    const QString appA = first.appPath();
    TestFixture second; // the program's paths (and fixture paths) are the second's from here on
    Database& b = second.openDatabase();
    const QString appB = second.appPath();
    QVERIFY(appA != appB && a.fileName() != b.fileName());
    QVERIFY(databaseIdentity(a) != databaseIdentity(b));
    BackupSettings settings;
    settings.keep = 2;
    settings.secondFolder = appA + QStringLiteral("Stick");
    QVERIFY(QDir().mkpath(settings.secondFolder));
    const BackupPlaces placesA =
        BackupPlaces::of(appA + QStringLiteral("Database/Main"), appA + QStringLiteral("Database/Main.Backup"),
                         settings, databaseIdentity(a), QStringLiteral("甲店"));
    const BackupPlaces placesB =
        BackupPlaces::of(appB + QStringLiteral("Database/Main"), appB + QStringLiteral("Database/Main.Backup"),
                         settings, databaseIdentity(b), QStringLiteral("乙店"));
    QVERIFY(placesA.secondFolder != placesB.secondFolder);
    addPerson(a, QStringLiteral("A1"));
    addPerson(b, QStringLiteral("B1"));
    QStringList ofA;
    for (int i = 0; i < 3; ++i) {
        ofA << takeBackup(a, placesA, settings, Secrets::databaseKey().view(), BackupCheck::Full, true, T0.addSecs(i))
                   .secondFile;
    }
    // The other shop's backups come later, within the same seconds and after them.
    for (int i = 0; i < 3; ++i)
        takeBackup(b, placesB, settings, Secrets::databaseKey().view(), BackupCheck::Full, true, T0.addSecs(1 + i));
    QCOMPARE(datedBackupsIn(placesA.secondFolder), (QStringList{ofA.at(2), ofA.at(1)}));
    QCOMPARE(datedBackupsIn(placesB.secondFolder).size(), 2);
    QCOMPARE(readAll(placesA.secondFolder + QStringLiteral("/店名.txt")), QStringLiteral("甲店").toUtf8());

    const QList<BackupEntry> listed = listBackups(placesA);
    QCOMPARE(listed.size(), 6); // two local, two of its own on the stick, two of the other shop
    for (int row = 0; row < listed.size(); ++row) {
        QCOMPARE(listed.at(row).otherShop, row >= 4);
        QCOMPARE(listed.at(row).shop, row >= 4 ? QStringLiteral("乙店") : QString());
        QCOMPARE(personsIn(listed.at(row).file), QStringList{row >= 4 ? QStringLiteral("B1") : QStringLiteral("A1")});
    }
    TBackupListForm list(listed);
    QCOMPARE(list.BackupGrid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list.BackupGrid->selectionModel()->selectedRows().first().row(), 0);
    QCOMPARE(list.BackupGrid->item(5, 2)->text(), QStringLiteral("其他店铺：乙店"));
    list.resize(640, 300);
    TestFixture::saveScreenshot(&list, QStringLiteral("backup-restore-list-two-shops"));

    // Copies kept before restores stay within Keep as well.
    for (int i = 0; i < 4; ++i)
        keepBeforeRestore(a, placesA, T0.addSecs(100 + i), settings.keep);
    QCOMPARE(QDir(placesA.localFolder).entryList({"*-before-restore"}, QDir::Files).size(), 2);
}

// A second place that was missing at the close is said at the next start's first login, with the settings of
// Config.ini that the start ignored.
void BackupsTest::whatTheLastRunCouldNotDoIsSaidAtLogin() {
    TestFixture fixture;
    const QString missing = fixture.path("Stick/not there");
    fixture.writeFile("Config.ini", QStringLiteral("[Backup]\nKeep=0\nSecondFolder=%1\n").arg(missing).toUtf8());
    {
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
        QCOMPARE(MainForm->statusBar()->currentMessage(),
                 QStringLiteral("Config.ini 中 [Backup] Keep=0 无效，已改用 10"));
        MainForm->close(); // the backup at the close finds no stick
    }
    QCOMPARE(datedBackupsIn(fixture.path("Database/Backup")).size(), 1);
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
    QCOMPARE(MainForm->statusBar()->currentMessage(),
             QStringLiteral(
                 "上次备份未能复制到第二备份位置：文件夹不存在：%1；Config.ini 中 [Backup] Keep=0 无效，已改用 10")
                 .arg(missing));
}

// A backup taken by an earlier version lacks what this one adds (the rental fees, the indexes, the sales
// summaries): once restored, the database has them, and a bill stored afterwards joins the summaries.
void BackupsTest::restoreBringsAnEarlierVersionUpToDate() {
    TestFixture fixture;
    const QString old = fixture.path("Database/Backup/Main-20160229-200000");
    {
        QVERIFY(QDir().mkpath(fixture.path("Database/Backup")));
        Database db;
        db.open(old, Secrets::databaseKey().view());
        db.execBatch(schemaBatchText());
        db.exec(QStringLiteral("INSERT INTO 零售单(单据号,类别数量,购书总数量,折扣总金额,内部编码,数量,金额,添加时间) "
                               "VALUES('201602000001',1,2,'25','A1',2,'25','2016-02-29 10:00:00.000')"));
    }
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
    Database& db = MainForm->FDConnection1;
    MessageBox::clearShown();
    restoreThroughList(old);
    QCOMPARE(MessageBox::shown().last().text, QStringLiteral("数据库恢复成功！"));
    QVERIFY(pendingIndexes(db).isEmpty());
    QVERIFY(!salesSummariesMissing(db));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 租金收入")).toInt(), 0);
    db.exec(QStringLiteral("INSERT INTO 零售单(单据号,类别数量,购书总数量,折扣总金额,内部编码,数量,金额,添加时间) "
                           "VALUES('201602000002',1,1,'5','A1',1,'5','2016-02-29 10:30:00.000')"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT 单据数||' '||购书总数量 FROM 销售时段汇总 WHERE 时段='2016-02-29 10'"))
                 .toString(),
             QStringLiteral("2 3"));
}

void BackupsTest::aLostDatabaseCostsNoBackupOfTheHistory() {
    TestFixture fixture;
    // Yesterday's history, a second place, and no database: the disk lost it.
    QStringList history;
    {
        Database db;
        QVERIFY(QDir().mkpath(fixture.path("Database/Backup")));
        db.open(fixture.path("Database/Backup/Main-20260228-200000"), Secrets::databaseKey().view());
        ensureSchema(db);
        addPerson(db, QStringLiteral("P1"));
    }
    for (const char* name : {"Main-20260227-200000", "Main-20260226-200000"})
        QVERIFY(QFile::copy(fixture.path("Database/Backup/Main-20260228-200000"),
                            fixture.path("Database/Backup/") + QLatin1String(name)));
    history = datedBackupsIn(fixture.path("Database/Backup"));
    fixture.writeFile("Config.ini", "[Backup]\nKeep=1\nEveryHours=1\n");

    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
    QVERIFY(!MainForm->automaticBackupAllowed());
    MainForm->timedBackup(); // skipped
    QCOMPARE(datedBackupsIn(fixture.path("Database/Backup")), history);
    // Asked for by the operator, a backup is written but prunes none of the history.
    MainForm->N14Click();
    const QStringList now = datedBackupsIn(fixture.path("Database/Backup"));
    QCOMPARE(now.size(), history.size() + 1);
    for (const QString& file : history)
        QVERIFY(now.contains(file));
    MainForm->close(); // the backup at close is skipped
    QCOMPARE(datedBackupsIn(fixture.path("Database/Backup")), now);
}

void BackupsTest::timedBackupWaitsForTheWorkAtHand() {
    TestFixture fixture;
    fixture.writeFile("Config.ini", "[Backup]\nEveryHours=2\nCheckEach=1\n");
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    Database& db = MainForm->FDConnection1;
    const auto count = [&] { return datedBackupsIn(fixture.path("Database/Backup")).size(); };
    {
        Transaction tx(db);
        addPerson(db, QStringLiteral("P1"));
        MainForm->timedBackup();
        QCOMPARE(count(), 0); // a write is under way
    }
    MainForm->timedBackup();
    QCOMPARE(count(), 1);
    // A dialog open (the checkout, a question): later.
    QTimer::singleShot(0, [&] {
        MainForm->timedBackup();
        QCOMPARE(count(), 1);
        QApplication::activeModalWidget()->close();
    });
    ConfigForm->exec();
    MainForm->timedBackup();
    QCOMPARE(count(), 2);
}

void BackupsTest::settingsPage() {
    struct Case {
        const char* ini;
        int keep;
        QString second;
        bool check;
        int hours;
    };
    const QList<Case> cases = {
        {"", 10, QString(), true, 0},
        {"[Backup]\nKeep=3\nSecondFolder=/media/stick\nCheckEach=0\nEveryHours=4\n", 3, "/media/stick", false, 4},
        // Values outside their range are ignored, never taken as the nearest: Keep=0 would prune to one.
        {"[Backup]\nKeep=0\nEveryHours=-2\n", 10, QString(), true, 0},
        {"[Backup]\nKeep=500\nCheckEach=x\n", 10, QString(), true, 0},
        {"[Backup]\nKeep=-1\nSecondFolder=stick\n", 10, QString(), true, 0},
    };
    for (const Case& c : cases) {
        TestFixture fixture;
        fixture.writeFile("Config.ini", c.ini);
        Settings settings;
        settings.load(fixture.path("Config.ini"));
        const BackupSettings s = BackupSettings::from(settings);
        QCOMPARE(s.keep, c.keep);
        QCOMPARE(s.secondFolder, c.second);
        QCOMPARE(s.everyHours, c.hours);
        QCOMPARE(s.checkEach, c.check || QByteArray(c.ini).contains("CheckEach=x"));
        // Each value ignored is noted with the one used instead.
        const QStringList notes = settings.ignoredNotes();
        for (const char* key : {"Keep=0", "Keep=500", "Keep=-1", "EveryHours=-2", "CheckEach=x", "SecondFolder=stick"})
            QCOMPARE(notes.filter(QLatin1String(key)).size(), QByteArray(c.ini).contains(key) ? 1 : 0);
    }

    // The page in the dialog: shown, edited, saved into Config.ini.
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
    auto* page = ConfigForm->findChild<TBackupSettingsPage*>(QStringLiteral("BackupSettingsPage"));
    QVERIFY(page);
    QTimer::singleShot(0, [&] {
        QCOMPARE(page->KeepSpinEdit->value(), 10);
        page->KeepSpinEdit->setValue(5);
        page->SecondFolderEdit->setText(QStringLiteral("relative/folder"));
        page->CheckEachCheckBox->setChecked(false);
        page->EveryHoursSpinEdit->setValue(3);
        ConfigForm->PageControl1->setCurrentWidget(page);
        TestFixture::saveScreenshot(ConfigForm, QStringLiteral("backup-settings-page"));
        MessageBox::clearShown();
        ConfigForm->accept(); // refused: not a whole path
        QVERIFY(ConfigForm->isVisible());
        page->SecondFolderEdit->setText(fixture.path("Stick"));
        ConfigForm->accept();
    });
    ConfigForm->exec();
    const QByteArray ini = readAll(fixture.path("Config.ini"));
    QVERIFY2(ini.contains("[Backup]") && ini.contains("Keep=5") && ini.contains("CheckEach=0") &&
                 ini.contains("EveryHours=3"),
             ini.constData());
    const BackupSettings s = BackupSettings::from(Settings::current());
    QCOMPARE(s.keep, 5);
    QCOMPARE(s.secondFolder, fixture.path("Stick"));
}

void BackupsTest::sigtermClosesWithTheBackup() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PAGORAQ_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PAGORAQ_EXECUTABLE), {});
    QVERIFY(program.waitForStarted(60000));
    // Started once its data folder holds the database and the settings dialog read the settings.
    const QString database = home.path() + QStringLiteral("/Database/Main");
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(database).size() > 0; }, 120000));
    QTest::qWait(8000);  // the window is up and listens for the signal
    program.terminate(); // SIGTERM, as a shutdown sends it
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const QStringList backups = datedBackupsIn(home.path() + QStringLiteral("/Database/Backup"));
    QCOMPARE(backups.size(), 1);
    QVERIFY(checks(backups.first()));
    QVERIFY(checks(database + QStringLiteral(".Backup")));
    QFile journal(database + QStringLiteral("-journal"));
    QVERIFY(!journal.exists() || journal.size() == 0 ||
            !(journal.open(QIODevice::ReadOnly) && journal.read(8) == QByteArray::fromHex("d9d505f920a163d7")));
}

QTEST_MAIN(BackupsTest)
#include "BackupsTest.moc"
