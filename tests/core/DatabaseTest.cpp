// The encrypted connection: opening and its failures, statements and bindings, transactions, backup, vacuum.
#include "core/Database.h"
#include "core/Busy.h"
#include "core/DurableFiles.h"
#include "core/QueryModel.h"
#include "core/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {
const QString Password = QStringLiteral("RAZUP");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The QVERIFY and QCOMPARE macros return from this helper only, not from the calling test, so a
// failed write is recorded but the caller goes on with whatever the file then holds.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs the sqlcipher command-line client on file with the key and one statement; returns what it printed.
QString cliQuery(const QString& file, const QString& key, const QString& sql) {
    QProcess cli;
    cli.start(QStringLiteral("sqlcipher"), {file});
    if (!cli.waitForStarted())
        return QStringLiteral("<sqlcipher did not start>");
    cli.write(QStringLiteral("PRAGMA key = '%1';\n%2\n").arg(key, sql).toUtf8());
    cli.closeWriteChannel();
    cli.waitForFinished();
    // Output and error text are joined so callers can search for "not a database" or "locked"
    // whichever stream the client used.
    return QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError()).trimmed();
}

qint64 count(Database& db, const QString& table) {
    // The table name is spliced into the text rather than bound, since SQLite binds values only,
    // not identifiers; callers pass fixed names.
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}
} // namespace

// Each slot, and each data row, works on its own file name inside one temporary directory kept for
// the whole run, so earlier files never leak into later checks; the "misuse" rows share one file
// on purpose.
class DatabaseTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A fresh database file with the schema and one book.
    QString makeDatabase(const QString& name) {
        // The connection closes when db leaves scope at the return, so callers get a file that no
        // connection holds; opening it again would otherwise fail as locked.
        Database db;
        db.open(path(name), Password);
        ensureSchema(db);
        db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码, 书籍名称) VALUES(?, ?)"),
                {QStringLiteral("0201633612"), QStringLiteral("设计模式")});
        return path(name);
    }

private slots:
    // Every path the tests use is built from m_dir, so nothing can run without it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void newFileIsEncryptedAndOpensOnlyWithItsPassword() {
        {
            Database db;
            db.open(path(QStringLiteral("empty")), Password); // a missing file is created at once, encrypted
        }
        // The inner block has already closed the connection, so the bytes read here are what was
        // written to disk.
        const QByteArray empty = readAll(path(QStringLiteral("empty")));
        QVERIFY(!empty.isEmpty() && !empty.startsWith("SQLite format 3"));
        // Even the file created empty refuses a different key, so it is encrypted from its first
        // write.
        QVERIFY(cliQuery(path(QStringLiteral("empty")), QStringLiteral("other"), QStringLiteral("PRAGMA user_version;"))
                    .contains(QStringLiteral("not a database")));

        const QString file = makeDatabase(QStringLiteral("new"));
        const QByteArray bytes = readAll(file);
        QVERIFY(bytes.size() > 0);
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        // The book code inserted by makeDatabase must not appear anywhere in the raw bytes.
        QVERIFY(!bytes.contains("0201633612"));

        QCOMPARE(cliQuery(file, Password, QStringLiteral("SELECT 内部编码 FROM 图书资料;")),
                 QStringLiteral("0201633612"));
        // This key differs from Password only in letter case and is still refused.
        const QString wrong = cliQuery(file, QStringLiteral("razup"), QStringLiteral("SELECT 内部编码 FROM 图书资料;"));
        QVERIFY2(wrong.contains(QStringLiteral("not a database")), qPrintable(wrong));

        Database db;
        db.open(file, Password);
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA auto_vacuum")).toInt(), 1); // FULL
        QCOMPARE(db.scalar(QStringLiteral("SELECT 书籍名称 FROM 图书资料")).toString(), QStringLiteral("设计模式"));
    }

    // Opening an existing database (and checking it) changes none of its bytes, so a backup can be checked
    // where it lies and a restore's copy is exactly what was checked.
    void openingAnExistingFileWritesNothing() {
        const QString file = makeDatabase(QStringLiteral("untouched"));
        const QByteArray before = readAll(file);
        {
            Database db;
            db.open(file, Password);
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(), 1);
        }
        QCOMPARE(readAll(file), before);
        // The check must leave the bytes exactly as they were, like the plain open above.
        checkShopDatabase(file, QByteArray(Password.toUtf8()));
        QCOMPARE(readAll(file), before);
        // With only read permission for the owner the check must still succeed; write permission
        // is given back afterwards.
        QVERIFY(QFile(file).setPermissions(QFile::ReadOwner));
        checkShopDatabase(file, QByteArray(Password.toUtf8()));
        QVERIFY(QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    void openFailsAndStaysClosed_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong password") << "wrong password";
        QTest::newRow("plain text file") << "text";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("plain SQLite file") << "plain";
        QTest::newRow("missing folder") << "missing folder";
        QTest::newRow("a folder, not a file") << "folder";
    }
    void openFailsAndStaysClosed() {
        QFETCH(QString, kind);
        // Spaces in the kind become hyphens, e.g. "wrong password" gives the file
        // "fail-wrong-password", so each row has its own file.
        QString file = path(QStringLiteral("fail-") + QString(kind).replace(u' ', u'-'));
        if (kind == "wrong password") {
            // makeDatabase builds its path from a bare name inside m_dir, so only the file name is
            // passed and the same file results.
            makeDatabase(QFileInfo(file).fileName());
        } else if (kind == "text") {
            writeBytes(file, "ShopName=新华书店\r\nThis is not a database at all.\r\n");
        } else if (kind == "random") {
            QByteArray bytes;
            // A fixed formula instead of a random source makes the 8192 bytes the same on every
            // run.
            for (int i = 0; i < 8192; ++i)
                bytes.append(char((i * 7919 + 13) % 251));
            writeBytes(file, bytes);
        } else if (kind == "plain") {
            QProcess cli;
            // With no key given, the client writes an ordinary unencrypted database; the header
            // check below confirms that before the open is tried.
            cli.start(QStringLiteral("sqlcipher"),
                      {file, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES(1);")});
            QVERIFY(cli.waitForFinished());
            QVERIFY(readAll(file).startsWith("SQLite format 3"));
        } else if (kind == "missing folder") {
            // The folder is never created; a check below makes sure the failed open did not create
            // it either.
            file = path(QStringLiteral("no-such-folder/Main"));
        } else if (kind == "folder") {
            // A directory takes the place where the database file would be.
            QVERIFY(QDir().mkpath(file));
        }
        // For the missing-folder and folder rows readAll yields an empty array both before and
        // after, so the comparison still holds.
        const QByteArray before = readAll(file);

        Database db;
        // Only the wrong-password row uses a different key; every other row fails on the file
        // itself.
        const QString password = kind == "wrong password" ? QStringLiteral("RAZUp") : Password;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.open(file, password));
        QVERIFY(!db.isOpen());
        // Once an open has failed, any statement throws rather than running.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(QStringLiteral("SELECT 1")));
        QCOMPARE(readAll(file), before); // a failed open never writes
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("no-such-folder"))));

        // The same object opens a good file afterwards.
        db.open(makeDatabase(QStringLiteral("after-") + QFileInfo(file).fileName()), Password);
        QCOMPARE(count(db, QStringLiteral("图书资料")), 1);
    }

    void createdOnlyWhereNoDatabaseWas_data() {
        QTest::addColumn<QByteArray>("content"); // "<none>": no file
        QTest::addColumn<bool>("created");
        QTest::newRow("no file") << QByteArray("<none>") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        // A file of zero or one byte counts as no database, so open creates one there and reports
        // it as created.
        QTest::newRow("a single byte") << QByteArray("x") << true;
        QTest::newRow("a database") << QByteArray("<database>") << false;
    }
    void createdOnlyWhereNoDatabaseWas() {
        QFETCH(QByteArray, content);
        QFETCH(bool, created);
        // The data tag names the file, e.g. "created-empty file", so the rows never share a file.
        const QString file = path(QStringLiteral("created-") + QTest::currentDataTag());
        if (content == "<database>")
            makeDatabase(QFileInfo(file).fileName());
        else if (content != "<none>")
            writeBytes(file, content);
        Database db;
        db.open(file, Password);
        QCOMPARE(db.wasCreated(), created);
        db.close();
        // Closing resets the flag, so it describes only the current connection.
        QVERIFY(!db.wasCreated());
    }

    void fileHeldByAnotherConnectionCannotBeOpened() {
        const QString file = makeDatabase(QStringLiteral("held"));
        Database first;
        first.open(file, Password);

        Database second;
        try {
            // While first holds the file a second open must throw with "locked" in its message and
            // leave second closed.
            second.open(file, Password);
            QFAIL("a second connection opened a held file");
        } catch (const DatabaseError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("locked")), e.what());
        }
        QVERIFY(!second.isOpen());
        // Another process (a second copy of the program, or the client) is kept out as well.
        const QString other = cliQuery(file, Password, QStringLiteral("SELECT count(*) FROM 图书资料;"));
        QVERIFY2(other.contains(QStringLiteral("locked")), qPrintable(other));

        first.close();
        // Once first closes, the same second object opens the file.
        second.open(file, Password);
        QCOMPARE(count(second, QStringLiteral("图书资料")), 1);
    }

    void valuesBindAndReadBack() {
        Database db;
        db.open(path(QStringLiteral("values")), Password);
        db.exec(
            QStringLiteral("CREATE TABLE t(s varchar(20), i integer, c Currency, d datetime, b blob, n varchar(5))"));
        // A quote, percent sign, underscores, a backslash and a Chinese character must all bind
        // and read back unchanged.
        const QString text = QStringLiteral("it's 50% _off_ \\ 书");
        db.exec(QStringLiteral("INSERT INTO t VALUES(?, ?, ?, ?, ?, ?)"),
                {text, qint64(9007199254740993), 12.5, QDateTime(QDate(2016, 2, 29), QTime(14, 5, 9)),
                 QByteArray("\x00\x01\xff", 3), QVariant()});
        // Named parameters bind like positional ones; the first value holds an embedded NUL
        // character.
        db.exec(
            QStringLiteral("INSERT INTO t(s, i, c, d) VALUES(:s, :i, :c, :d)"),
            {QString::fromUtf16(u"a\0b", 3), 3, QStringLiteral("37.50"), QDateTime(QDate(2016, 3, 1), QTime(0, 0))});

        // typeof() shows the storage class SQLite chose for i and c in each row.
        Statement q = db.prepare(QStringLiteral("SELECT s, i, c, d, b, n, typeof(i) AS ti, typeof(c) AS tc FROM t "
                                                "ORDER BY rowid"));
        QVERIFY(q.next());
        QCOMPARE(q.value(QStringLiteral("s")).toString(), text);
        QCOMPARE(q.value(QStringLiteral("i")).toLongLong(), qint64(9007199254740993));
        QCOMPARE(q.text(QStringLiteral("c")), QStringLiteral("12.5"));
        // A date-time with a time of day is stored as text with milliseconds.
        QCOMPARE(q.text(QStringLiteral("d")), QStringLiteral("2016-02-29 14:05:09.000"));
        QCOMPARE(q.value(QStringLiteral("b")).toByteArray(), QByteArray("\x00\x01\xff", 3));
        QVERIFY(q.value(QStringLiteral("n")).isNull());
        // NULL reads as a null QVariant but as an empty string through text().
        QCOMPARE(q.text(QStringLiteral("n")), QString());
        // The declared type comes from the CREATE TABLE text, so callers can tell a Currency
        // column apart.
        QCOMPARE(q.columnDeclaredType(q.columnIndex(QStringLiteral("c"))), QStringLiteral("Currency"));
        // An unknown column name throws instead of yielding a null value.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, q.value(QStringLiteral("no such column")));

        QVERIFY(q.next());
        QCOMPARE(q.value(QStringLiteral("s")).toString(), QString::fromUtf16(u"a\0b", 3)); // exact length, NUL included
        QCOMPARE(q.text(QStringLiteral("i")), QStringLiteral("3"));
        QCOMPARE(q.text(QStringLiteral("ti")), QStringLiteral("integer"));
        // The declared type Currency gives the column numeric affinity, so the text "37.50" is
        // stored as the real number 37.5.
        QCOMPARE(q.text(QStringLiteral("c")), QStringLiteral("37.5")); // money text stored as a number
        QCOMPARE(q.text(QStringLiteral("tc")), QStringLiteral("real"));
        QCOMPARE(q.text(QStringLiteral("d")), QStringLiteral("2016-03-01")); // midnight: the date alone
        QVERIFY(!q.next());
    }

    void misuseIsAnError_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        // Each row is a misuse that must throw; after it, table t must still exist, which also
        // shows the DROP in the two-statement row never ran.
        QTest::newRow("too few values") << "SELECT ?, ?" << QVariantList{1};
        QTest::newRow("too many values") << "SELECT ?" << QVariantList{1, 2};
        QTest::newRow("two statements") << "SELECT 1; DROP TABLE t" << QVariantList{};
        QTest::newRow("syntax error") << "SELEC 1" << QVariantList{};
        QTest::newRow("empty text") << "  -- nothing" << QVariantList{};
        QTest::newRow("unknown table") << "SELECT * FROM nowhere" << QVariantList{};
    }
    void misuseIsAnError() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        Database db;
        db.open(path(QStringLiteral("misuse")), Password);
        // IF NOT EXISTS is needed because every data row opens the same "misuse" file, which
        // already holds t after the first row.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t(a)"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(sql, values));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 't'")).toInt(), 1);
    }

    void transactionCommitsAllOrNothing() {
        Database db;
        db.open(path(QStringLiteral("tx")), Password);
        db.exec(QStringLiteral("CREATE TABLE t(id integer PRIMARY KEY, a)"));
        {
            // Only commit() keeps the writes; a Transaction destroyed without it rolls back, as
            // the last block shows.
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO t VALUES(1, 'x')"));
            db.exec(QStringLiteral("INSERT INTO t VALUES(2, 'y')"));
            tx.commit();
        }
        QCOMPARE(count(db, QStringLiteral("t")), 2);
        try {
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO t VALUES(3, 'z')"));
            // The duplicate key throws, leaving the try before commit(), so tx is destroyed
            // uncommitted and takes row 3 with it.
            db.exec(QStringLiteral("INSERT INTO t VALUES(1, 'duplicate')")); // fails half way
            tx.commit();
            QFAIL("the duplicate key was accepted");
        } catch (const DatabaseError&) {
        }
        // No transaction stays open after the exception, so the next statement runs on its own.
        QVERIFY(!db.inTransaction());
        QCOMPARE(count(db, QStringLiteral("t")), 2); // row 3 rolled back with the failed write
        {
            Transaction tx(db);
            db.exec(QStringLiteral("DELETE FROM t"));
        } // no commit
        QCOMPARE(count(db, QStringLiteral("t")), 2);
    }

    void backupOpensWithThePasswordAndHoldsTheData() {
        const QString file = makeDatabase(QStringLiteral("source"));
        const QString backup = file + QStringLiteral(".Backup");
        // A non-database file already sits at the backup path and must be replaced.
        writeBytes(backup, "an old backup");
        int indexes = 0;
        {
            Database db;
            db.open(file, Password);
            db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码, 姓名) VALUES('00123', '张三')"));
            // The index count is taken from the source so the copy can be checked to hold every
            // index too.
            indexes = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).toInt();
            QVERIFY(indexes >= 11);
            db.backupTo(backup);
            // The source connection stays open and usable after the backup.
            QCOMPARE(count(db, QStringLiteral("人员资料")), 1); // still open and usable
        }
        // No temporary file named after the backup with ".tmp" is left behind.
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral(".tmp")));
        // The backup refuses a wrong key, so it is encrypted like the source.
        QCOMPARE(cliQuery(backup, QStringLiteral("wrong"), QStringLiteral("SELECT count(*) FROM 图书资料;"))
                     .contains(QStringLiteral("not a database")),
                 true);
        Database copy;
        copy.open(backup, Password);
        QCOMPARE(copy.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料")).toString(), QStringLiteral("0201633612"));
        QCOMPARE(copy.scalar(QStringLiteral("SELECT 人员编码 FROM 人员资料")).toString(), QStringLiteral("00123"));
        QCOMPARE(copy.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).toInt(),
                 indexes);
    }

    void failedBackupKeepsTheOldOneWhole() {
        const QString file = makeDatabase(QStringLiteral("growing"));
        const QString backup = file + QStringLiteral(".Backup");
        Database db;
        db.open(file, Password);
        db.backupTo(backup);
        const QByteArray oldBackup = readAll(backup);
        QVERIFY(!oldBackup.isEmpty());

        // The database grows past what the file system will take; the next backup fails half way.
        {
            Transaction tx(db);
            // 400 rows of 1000 characters add about 400 KB.
            for (int i = 0; i < 400; ++i)
                db.exec(QStringLiteral("INSERT INTO 图书资料(备注) VALUES(?)"), {QString(1000, QChar(u'a' + i % 26))});
            tx.commit();
        }
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of
        // killing the test process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // E.g. for an old backup of 100 KB, writes stop at 164 KB, well short of the 400 KB more
        // the new data needs.
        small.rlim_cur = rlim_t(oldBackup.size()) + 64 * 1024; // room for the old size, not for the 400 KB added
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool threw = false;
        try {
            db.backupTo(backup);
        } catch (const DatabaseError&) {
            threw = true;
        }
        // The limit is restored before any check, so a failing check, which returns at once,
        // cannot leave the process limited.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(threw);
        // The failed backup leaves the old backup's bytes exactly as they were.
        QCOMPARE(readAll(backup), oldBackup);
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral(".tmp")));

        // A missing target folder is an error too, and the connection goes on.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.backupTo(path(QStringLiteral("no-such-folder/Main.Backup"))));
        // 401 rows: the book from makeDatabase plus the 400 inserted.
        QCOMPARE(count(db, QStringLiteral("图书资料")), 401);
        db.backupTo(backup);
        db.close();
        db.open(backup, Password);
        QCOMPARE(count(db, QStringLiteral("图书资料")), 401);
    }

    void busyWhileTheDataLayerWorks() {
        Database db;
        db.open(path(QStringLiteral("busy")), Password);
        db.exec(QStringLiteral("CREATE TABLE t(a)"));
        // A function the statements call, to see whether the data layer counts as busy while they run.
        static int depthInside = -1;
        QCOMPARE(sqlite3_create_function(
                     db.handle(), "depth_inside", 0, SQLITE_UTF8, nullptr,
                     [](sqlite3_context* context, int, sqlite3_value**) {
                         depthInside = Busy::depth();
                         sqlite3_result_int(context, 1);
                     },
                     nullptr, nullptr),
                 SQLITE_OK);
        static int begins = 0;
        static int ends = 0;
        // The counters are static for the same reason; begin and end run once per spell of work,
        // and a spell nested inside another does not run them again.
        Busy::setHooks([] { ++begins; }, [] { ++ends; });

        struct Case {
            const char* what;
            std::function<void()> run;
            // A transaction counts 3 spells: begin, the insert and commit each run apart; an outer
            // Busy::Scope joins both statements into one spell.
            int spells; // times the hooks run
        };
        const QList<Case> cases = {
            {"statement", [&] { db.exec(QStringLiteral("INSERT INTO t VALUES(depth_inside())")); }, 1},
            {"scalar", [&] { db.scalar(QStringLiteral("SELECT depth_inside()")); }, 1},
            {"batch", [&] { db.execBatch(QStringLiteral("INSERT INTO t VALUES(1); SELECT depth_inside();")); }, 1},
            {"transaction: begin, insert, commit",
             [&] {
                 Transaction tx(db);
                 db.exec(QStringLiteral("INSERT INTO t VALUES(depth_inside())"));
                 tx.commit();
             },
             3},
            {"nested in a scope of the caller",
             [&] {
                 Busy::Scope outer;
                 db.exec(QStringLiteral("INSERT INTO t VALUES(depth_inside())"));
                 db.exec(QStringLiteral("INSERT INTO t VALUES(2)"));
             },
             1},
            {"statement failing as it runs",
             [&] { QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec("SELECT abs(-9223372036854775807 - 1)")); }, 1},
            {"backup", [&] { db.backupTo(path(QStringLiteral("busy.Backup"))); }, 1},
            {"vacuum", [&] { db.vacuum(); }, 1},
        };
        for (const Case& c : cases) {
            begins = ends = 0;
            depthInside = -1;
            // depthInside stays -1 in cases that never call depth_inside(), such as backup and
            // vacuum, so depth is checked only where the function ran.
            c.run();
            QVERIFY2(begins == c.spells && ends == c.spells, c.what);
            // Depth must be back to 0 after each case, the failing one included.
            QCOMPARE(Busy::depth(), 0);
            if (depthInside != -1)
                QVERIFY2(depthInside > 0, c.what);
        }

        // A grid reading thousands of rows: the hooks run once per chunk read, not once per row.
        {
            Transaction tx(db);
            Statement insert = db.prepare(QStringLiteral("INSERT INTO t VALUES(?)"));
            for (int i = 0; i < 3000; ++i) {
                insert.bind(1, i);
                insert.exec();
                // reset() lets the one prepared statement run again with the next bound value.
                insert.reset();
            }
            tx.commit();
        }
        QueryModel model(db);
        begins = ends = 0;
        model.open(QStringLiteral("SELECT a FROM t"));
        // Reading every row through rawValue makes the model fetch all of them.
        for (int row = 0; row < model.totalRows(); ++row)
            model.rawValue(row, QStringLiteral("a"));
        // More than 3000 rows, since the cases above inserted rows into t as well.
        QVERIFY(model.totalRows() > 3000);
        // At most 10 begin hooks for over 3000 rows shows the model reads in chunks, each chunk
        // one spell, with every begin matched by an end.
        QVERIFY2(begins == ends && begins > 0 && begins <= 10, qPrintable(QString::number(begins)));
        // Clearing the hooks keeps the static counters out of later tests.
        Busy::setHooks(nullptr, nullptr);
    }

    void vacuumGivesSpaceBack() {
        const QString file = makeDatabase(QStringLiteral("vacuum"));
        Database db;
        db.open(file, Password);
        {
            Transaction tx(db);
            // 200 rows of 1000 characters give many pages for the delete to free.
            for (int i = 0; i < 200; ++i)
                db.exec(QStringLiteral("INSERT INTO 图书资料(备注) VALUES(?)"), {QString(1000, u'x')});
            tx.commit();
        }
        const qint64 pagesFull = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        db.exec(QStringLiteral("DELETE FROM 图书资料 WHERE 备注 IS NOT NULL"));
        db.vacuum();
        // The pages of the deleted rows are given back (full auto-vacuum may already have done so at the
        // delete; the rebuild may then take a page more than before, never the space of the rows).
        QVERIFY(db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() < pagesFull / 2);
        // No free pages may remain in the file after the vacuum.
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong(), 0);
        // Only the book from makeDatabase, which has no 备注, survives the delete.
        QCOMPARE(count(db, QStringLiteral("图书资料")), 1);
        db.close();
        db.open(file, Password); // still encrypted with the same password
        QCOMPARE(count(db, QStringLiteral("图书资料")), 1);
    }
};

QTEST_GUILESS_MAIN(DatabaseTest)
#include "DatabaseTest.moc"
