// The backups of a database on the server: pg_dump's archives in the dated backup history, pg_restore of a chosen
// one, and the refusal while another till is at work in the database. Runs on the server only.
#include "app/Backups.h"
#include "core/Database.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

// Each test function gets a fresh fixture with an opened database from init and drops it in
// cleanup; when the fixture is not on the server, init skips the test before any fixture is made.
class ServerBackupsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fx;
    Database& db() { return fx->db(); }

    // Both folders come from the fixture: the database's Database/Main path and
    // Database/Main.Backup beside it. Called again with the same settings it names the same
    // places, which historyKeepsTheNewestAndTheCopiesBeforeRestores relies on when it reads
    // localFolder.
    BackupPlaces places(const BackupSettings& settings) const {
        return BackupPlaces::of(fx->path(QStringLiteral("Database/Main")), fx->path(QStringLiteral("Database/Main.Backup")),
                                settings, QStringLiteral("shop-1"), QStringLiteral("书店"));
    }
    // Sorted by name, so a check against a QStringList does not depend on the order in which the
    // rows were added.
    QStringList publishers() {
        QStringList names;
        Statement rows = db().prepare(QStringLiteral("SELECT 出版发行社 FROM 出版发行社 ORDER BY 出版发行社"));
        while (rows.next())
            names << rows.value(0).toString();
        return names;
    }
    void addPublisher(const QString& name) {
        db().exec(QStringLiteral("INSERT INTO 出版发行社(出版发行社) VALUES(?)"), {name});
    }

private slots:
    void init() {
        if (!TestFixture::onServer())
            QSKIP("the file's backups are tested with the file");
        fx = std::make_unique<TestFixture>();
        fx->openDatabase();
    }
    void cleanup() { fx.reset(); }

    void backupThenRestoreBringsTheDataBack() {
        addPublisher(QStringLiteral("人民文学出版社"));
        BackupSettings settings;
        settings.secondFolder = fx->path(QStringLiteral("stick"));
        QDir().mkpath(settings.secondFolder);
        // The fixed moment 2026-12-01 09:30:00 gives the name checked next: the database's base
        // name Main, then 20261201, then 093000, then .dump.
        const BackupResult result = takeServerBackup(fx->serverConnection(), {}, places(settings), settings, true,
                                                     QDateTime(QDate(2026, 12, 1), QTime(9, 30, 0)));
        QCOMPARE(QFileInfo(result.file).fileName(), QStringLiteral("Main-20261201-093000.dump"));
        QVERIFY(QFileInfo(result.file).size() > 0);
        QVERIFY(QFileInfo(result.secondFile).isFile());
        // An empty string means the archive passed; unreadableArchiveChangesNothing shows 未通过 for
        // one that does not.
        QCOMPARE(checkBackup(result.file, {}), QString());
        // Listed among the server's backups, never among the file's.
        const QList<BackupEntry> dumps = listBackups(places(settings), BackupFormat::Dump);
        QVERIFY(!dumps.isEmpty());
        QCOMPARE(dumps.first().file, result.file);
        QVERIFY(listBackups(places(settings), BackupFormat::File).isEmpty());

        // Both changes come after the backup, so seeing only 人民文学出版社 afterwards shows that the
        // restore replaced the rows instead of adding to them.
        db().exec(QStringLiteral("DELETE FROM 出版发行社"));
        addPublisher(QStringLiteral("后来的出版社"));
        restoreServerBackup(db(), fx->serverConnection(), {}, result.file);
        QVERIFY(db().isOpen());
        QCOMPARE(publishers(), QStringList{QStringLiteral("人民文学出版社")});
        // The restored database takes new rows as before (its sequences and triggers came back with it).
        addPublisher(QStringLiteral("新出版社"));
        QCOMPARE(publishers().size(), 2);
    }

    void restoreRefusedWhileAnotherTillIsConnected() {
        addPublisher(QStringLiteral("甲"));
        BackupSettings settings;
        const BackupResult result =
            takeServerBackup(fx->serverConnection(), {}, places(settings), settings, true, QDateTime::currentDateTime());
        addPublisher(QStringLiteral("乙"));
        Database otherTill;
        otherTill.openServer(fx->serverConnection());
        // otherSessionsOf counts the sessions besides this till's own, which here is only the one
        // opened just above.
        QCOMPARE(otherSessionsOf(db()), 1);
        try {
            restoreServerBackup(db(), fx->serverConnection(), {}, result.file);
            QFAIL("restored under another till");
        } catch (const DatabaseError& error) {
            QCOMPARE(error.engineText(), QStringLiteral("其他收银台正在使用数据库，无法恢复"));
        }
        // Still 甲 and 乙: the refused restore left the rows as they were.
        QCOMPARE(publishers().size(), 2);
        otherTill.close();
        // Polled rather than read once, since the server may still count the closed session for a
        // moment.
        QTRY_COMPARE(otherSessionsOf(db()), 0);
        restoreServerBackup(db(), fx->serverConnection(), {}, result.file);
        QCOMPARE(publishers(), QStringList{QStringLiteral("甲")});
    }

    void unreadableArchiveChangesNothing() {
        addPublisher(QStringLiteral("甲"));
        // Named like a real dated dump, so only its contents make it fail; the folder is made
        // first because the file is written to it directly.
        const QString bad = fx->path(QStringLiteral("Database/Backup/Main-20261201-093000.dump"));
        QDir().mkpath(QFileInfo(bad).absolutePath());
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PGDMP but not really an archive");
        file.close();
        QCOMPARE(checkBackup(bad, {}), QStringLiteral("未通过"));
        // The restore throws, and the database stays open with its one publisher, so a bad archive
        // leaves the data as it was.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, restoreServerBackup(db(), fx->serverConnection(), {}, bad));
        QVERIFY(db().isOpen());
        QCOMPARE(publishers(), QStringList{QStringLiteral("甲")});
    }

    void historyKeepsTheNewestAndTheCopiesBeforeRestores() {
        BackupSettings settings;
        settings.keep = 2;
        const QDateTime first(QDate(2026, 12, 1), QTime(9, 0, 0));
        for (int i = 0; i < 3; ++i)
            takeServerBackup(fx->serverConnection(), {}, places(settings), settings, true, first.addSecs(60 * i));
        // 300 seconds after the first moment gives 090500, and this backup's name ends in
        // -before-restore.
        const BackupResult before = takeServerBackup(fx->serverConnection(), {}, places(settings), settings, false,
                                                     first.addSecs(300), true);
        QCOMPARE(QFileInfo(before.file).fileName(), QStringLiteral("Main-20261201-090500-before-restore.dump"));
        const QString folder = places(settings).localFolder;
        // Only the two newest dated dumps are listed, newest first, and the 09:00 one is not among
        // them, while the -before-restore copy is still a file beside them.
        QCOMPARE(datedBackupsIn(folder, BackupFormat::Dump),
                 (QStringList{folder + QStringLiteral("/Main-20261201-090200.dump"),
                              folder + QStringLiteral("/Main-20261201-090100.dump")}));
        QVERIFY(QFileInfo(before.file).isFile());
        // Nothing half-written is left behind.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(ServerBackupsTest)
#include "ServerBackupsTest.moc"
