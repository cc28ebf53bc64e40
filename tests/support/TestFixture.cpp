#include "support/TestFixture.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Operators.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/ShopSettings.h"
#include "gui/AppContext.h"
#include "gui/Beep.h"
#include "gui/Conventions.h"
#include "gui/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

QDateTime TestFixture::pinnedMoment() {
    return QDateTime(QDate(2016, 2, 29), QTime(10, 11, 12));
}

TestFixture::TestFixture() {
    QVERIFY2(m_dir.isValid(), "no temporary folder");
    fillMainStrRecord(m_dir.path());
    Clock::pin(pinnedMoment());
    MessageBox::setUnattended(true);
    MessageBox::clearShown();
    MessageBox::clearAnswers();
    Beep::resetCount();
    // On the server engine the folder's Config.ini names this fixture's own database, so that the program started
    // on the folder works on it too.
    if (onServer()) {
        m_connection = newServerDatabase();
        writeFile(QStringLiteral("Config.ini"),
                  QStringLiteral("[Database]\r\nEngine=PostgreSQL\r\nConnection=%1\r\n").arg(m_connection).toUtf8());
    }
    // The stores' writes are those of the built-in administrator unless a test logs in as another operator.
    Operator administrator;
    administrator.account = QStringLiteral("admin");
    administrator.administrator = true;
    Operator::setCurrent(administrator);
    // The settings in force are those of this folder (none yet: every default).
    Settings::current().load(configFilePath());
    // As the program's own application object does: Chinese toolkit texts, Enter presses buttons.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        installApplicationConventions();
}

namespace {
QString serverHost() {
    const QString host = qEnvironmentVariable("PAGORAQ_TEST_PGHOST");
    if (host.isEmpty())
        qFatal("PAGORAQ_TEST_PGHOST names no server: the tests on the server run under CTest");
    return host;
}

// A connection as the server's superuser, to its maintenance database.
void runAsSuperuser(const QString& sql) {
    Database admin;
    admin.openServer(QStringLiteral("host=%1 dbname=postgres user=postgres").arg(serverHost()));
    admin.execBatch(sql);
}
} // namespace

TestFixture::~TestFixture() {
    closeDatabase();
    Clock::unpin();
    Operator::clearCurrent();
    // The server keeps one database per fixture only while the fixture lives: hundreds of them would make the
    // server's folder slow to remove at the end of the run.
    const QString name = QRegularExpression(QStringLiteral("dbname=(t_[0-9_]+)")).match(m_connection).captured(1);
    if (!name.isEmpty()) {
        try {
            runAsSuperuser(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (const std::exception& error) {
            qWarning("the test database %s stays: %s", qPrintable(name), error.what());
        }
    }
}

QString TestFixture::appPath() const {
    return MainStr.AppPath;
}

DatabaseEngine TestFixture::engine() {
    return qEnvironmentVariable("PAGORAQ_TEST_ENGINE").compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0
               ? DatabaseEngine::PostgreSQL
               : DatabaseEngine::SQLCipher;
}


QString TestFixture::newServerDatabase() {
    // Every database is a copy of a template that holds the schema already: a copy takes a fraction of the time
    // the schema's statements take. The first test process makes the template, under a lock, and renames it into
    // place only when it is whole, so that no other process copies it half made.
    static int made = 0;
    const QString host = serverHost();
    {
        Database admin;
        admin.openServer(QStringLiteral("host=%1 dbname=postgres user=postgres").arg(host));
        admin.execBatch(QStringLiteral("SELECT pg_advisory_lock(4711)"));
        const bool ready =
            admin.scalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'pagoraq_template'"))
                .toLongLong() > 0;
        if (!ready) {
            admin.execBatch(QStringLiteral("DROP DATABASE IF EXISTS pagoraq_template_new"));
            admin.execBatch(QStringLiteral("CREATE DATABASE pagoraq_template_new OWNER till TEMPLATE template0 "
                                           "ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"));
            {
                Database filling;
                filling.openServer(QStringLiteral("host=%1 dbname=pagoraq_template_new user=till").arg(host));
                ensureSchema(filling);
                // The shared settings start as the Config.ini of the till that makes a database: the process
                // that happened to make the template has no say in the others' databases.
                filling.execBatch(QStringLiteral("DELETE FROM 共享设置"));
            }
            admin.execBatch(QStringLiteral("ALTER DATABASE pagoraq_template_new RENAME TO pagoraq_template"));
        }
        admin.execBatch(QStringLiteral("SELECT pg_advisory_unlock(4711)"));
    }
    const QString name = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    runAsSuperuser(QStringLiteral("CREATE DATABASE %1 OWNER till TEMPLATE pagoraq_template").arg(name));
    return QStringLiteral("host=%1 dbname=%2 user=till").arg(host, name);
}

Database& TestFixture::openDatabase() {
    closeDatabase();
    QDir().mkpath(databaseFolder());
    m_db = std::make_unique<Database>();
    if (onServer()) {
        if (m_connection.isEmpty())
            m_connection = newServerDatabase();
        m_db->openServer(m_connection);
    } else {
        m_db->open(MainStr.DBFile, databasePassword());
    }
    ensureSchema(*m_db);
    AppContext::setDatabase(m_db.get());
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_area = new QMdiArea();
        m_area->resize(1280, 800);
        AppContext::setMdiArea(m_area);
    }
    return *m_db;
}

void TestFixture::closeDatabase() {
    if (m_area) {
        AppContext::setMdiArea(nullptr);
        delete m_area;
        m_area = nullptr;
    }
    if (m_db) {
        AppContext::setDatabase(nullptr);
        m_db.reset();
    }
}

void TestFixture::refuseWrites(Database& db, const QString& name, const QString& table, const QString& event,
                               const QString& when, const QString& message, bool temporary) {
    if (db.engine() == DatabaseEngine::PostgreSQL) {
        db.execBatch(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
                                    "IF %2 THEN RAISE EXCEPTION '%3'; END IF; RETURN COALESCE(NEW, OLD); END $body$")
                         .arg(name, when.isEmpty() ? QStringLiteral("true") : u'(' + when + u')', message));
        db.execBatch(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                         .arg(name, event, table));
        return;
    }
    db.execBatch(QStringLiteral("CREATE %6TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT,'%5'); END")
                     .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, message,
                          temporary ? QStringLiteral("TEMP ") : QString()));
}

void TestFixture::dropRefusal(Database& db, const QString& name, const QString& table) {
    if (db.engine() == DatabaseEngine::PostgreSQL)
        db.execBatch(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
    else
        db.execBatch(QStringLiteral("DROP TRIGGER temp.%1").arg(name));
}

void TestFixture::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.write(bytes) == bytes.size());
}

void TestFixture::saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("PAGORAQ_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    QVERIFY(widget->grab().save(dir + "/" + name + ".png"));
}
