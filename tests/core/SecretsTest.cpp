// The secret settings: taken out of the environment once, held in guarded memory, no core dumps; the
// database and its backup open with the key. CTest starts this test with both variables set.
#include "core/Secrets.h"
#include "core/Database.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// The process's own environment array, scanned directly below so the check sees every remaining
// entry and not just a lookup by one name.
extern char** environ;

namespace {
// These must equal the values CTest sets for this test; the first slot checks that before anything
// takes them.
const QByteArray DatabaseSecret = "shop key 42";
const QByteArray AdminSecret = "first admin";

// Returns true when any entry, a whole "NAME=value" string, contains text in its name or its
// value; the walk stops at the null pointer that ends the array.
bool environmentMentions(const char* text) {
    for (char** entry = environ; *entry; ++entry) {
        if (std::strstr(*entry, text))
            return true;
    }
    return false;
}

// True when each of the first size bytes is zero, and true for size 0; it is used on pointers that
// getenv returned before the take, so it inspects that same memory afterwards.
bool allZero(const char* bytes, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}
} // namespace

// Slots run in declaration order, so the first slot is the only one that sees the variables as
// CTest set them; the data-driven slot sets them again itself.
class SecretsTest : public QObject {
    Q_OBJECT

private slots:
    // First: nothing has read the variables yet.
    void takenOutOfTheEnvironmentAndOutOfCoreDumps() {
        // These pointers are kept across takeFromEnvironment so the bytes they pointed at can be
        // checked for wiping afterwards.
        char* database = std::getenv("PAGORAQ_DB_PASSWORD");
        char* admin = std::getenv("PAGORAQ_INITIAL_ADMIN_PASSWORD");
        QVERIFY2(database && QByteArray(database) == DatabaseSecret, "CTest sets the variables for this test");
        QVERIFY(admin && QByteArray(admin) == AdminSecret);

        Secrets::takeFromEnvironment();

        QCOMPARE(Secrets::databaseKey().view(), QByteArrayView(DatabaseSecret));
        QCOMPARE(initialAdminPassword(), QString::fromUtf8(AdminSecret));
        QVERIFY(!qEnvironmentVariableIsSet("PAGORAQ_DB_PASSWORD"));
        QVERIFY(!qEnvironmentVariableIsSet("PAGORAQ_INITIAL_ADMIN_PASSWORD"));
        // Checks that no entry still holds the prefix anywhere, which is stronger than the lookups
        // by name above.
        QVERIFY(!environmentMentions("PAGORAQ_"));
        // The text the process started with (what /proc/<pid>/environ shows) is wiped where it was.
        QVERIFY(allZero(database, DatabaseSecret.size()));
        QVERIFY(allZero(admin, AdminSecret.size()));

        // Both the soft and hard core limits must be 0, and PR_GET_DUMPABLE must report 0.
        rlimit core{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
        QCOMPARE(core.rlim_cur, rlim_t(0));
        QCOMPARE(core.rlim_max, rlim_t(0));
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }

    // The first block writes a row and a backup through the key held in guarded memory; the loop
    // then reopens each file with the plain secret text and with the default password.
    void databaseAndBackupOpenWithTheKey() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Main"));
        const QString backup = file + QStringLiteral(".Backup");
        {
            Database db;
            db.open(file, Secrets::databaseKey().view());
            db.exec(QStringLiteral("CREATE TABLE t(a)"));
            db.exec(QStringLiteral("INSERT INTO t VALUES('kept')"));
            db.backupTo(backup);
        }
        for (const QString& path : {file, backup}) {
            Database db;
            db.open(path, QString::fromUtf8(DatabaseSecret));
            QCOMPARE(db.scalar(QStringLiteral("SELECT a FROM t")).toString(), QStringLiteral("kept"));
            db.close();
            // RAZUP is the default database password from the data rows below, so a file keyed
            // with the secret must refuse it.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db.open(path, QStringLiteral("RAZUP")));
        }
    }

    // Each row gives the value put into both variables before the take, and the database and admin
    // passwords expected afterwards.
    void unsetOrEmptyVariablesGiveTheDefaults_data() {
        QTest::addColumn<QByteArray>("value"); // "<unset>" removes the variable
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("admin");
        QTest::newRow("unset") << QByteArray("<unset>") << "RAZUP"
                               << "qopsy";
        QTest::newRow("empty") << QByteArray("") << "RAZUP"
                               << "qopsy";
        // A non-ASCII value checks that the bytes come through as UTF-8 text.
        QTest::newRow("set") << QByteArray("s3cret 密") << "s3cret 密"
                             << "s3cret 密";
    }
    void unsetOrEmptyVariablesGiveTheDefaults() {
        QFETCH(QByteArray, value);
        QFETCH(QString, database);
        QFETCH(QString, admin);
        for (const char* name : {"PAGORAQ_DB_PASSWORD", "PAGORAQ_INITIAL_ADMIN_PASSWORD"}) {
            if (value == "<unset>")
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        // It is called again after the first slot has run, and the expected results follow this
        // row's values.
        Secrets::takeFromEnvironment();
        QCOMPARE(databasePassword(), database);
        // The same password must come out of databasePassword and, decoded as UTF-8, out of the
        // key bytes.
        QCOMPARE(QString::fromUtf8(Secrets::databaseKey().view().toByteArray()), database);
        QCOMPARE(initialAdminPassword(), admin);
        QVERIFY(!qEnvironmentVariableIsSet("PAGORAQ_DB_PASSWORD"));
        QVERIFY(!qEnvironmentVariableIsSet("PAGORAQ_INITIAL_ADMIN_PASSWORD"));
    }
};

QTEST_GUILESS_MAIN(SecretsTest)
#include "SecretsTest.moc"
