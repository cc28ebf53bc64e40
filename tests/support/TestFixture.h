#pragma once

#include "core/Database.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A fresh application folder for one test: AppPath points into a temporary folder, the clock is pinned,
// message boxes answer unattended (queue answers with MessageBox::setNextAnswer), the beep count is 0.
class TestFixture {
public:
    // The moment the clock is pinned to: 2016-02-29 10:11:12 (a Monday in a leap year).
    static QDateTime pinnedMoment();

    TestFixture();
    ~TestFixture();

    QString appPath() const; // ends with "/"
    QString path(const QString& relative) const { return appPath() + relative; }

    // The engine the tests of this process run on: the file, or (PAGORAQ_TEST_ENGINE=PostgreSQL) the private
    // server that CTest starts, reached through the socket folder in PAGORAQ_TEST_PGHOST.
    static DatabaseEngine engine();
    static bool onServer() { return engine() == DatabaseEngine::PostgreSQL; }
    // A connection string to a new, empty database of its own on the private server, owned by a role that is no
    // superuser.
    static QString newServerDatabase();

    // Opens (creating) the shop's database and runs the schema: Database/Main with the default password, or on
    // the server a database of this fixture's own (the same one at every open of the fixture). Registers it (and
    // a fresh work area) in AppContext for window tests.
    Database& openDatabase();
    // The connection string of this fixture's server database ("" on the file, or before the first open).
    QString serverConnection() const { return m_connection; }
    Database& db() { return *m_db; }
    void closeDatabase();

    // Saves a picture of the widget as <name>.png into the folder named by PAGORAQ_SCREENSHOT_DIR, when
    // that variable is set (scripts/screenshots sets it); otherwise does nothing.
    static void saveScreenshot(class QWidget* widget, const QString& name);

    // Makes the database refuse a kind of write with `message`, on either engine: event is "INSERT", "UPDATE",
    // "UPDATE OF <column>" or "DELETE"; when (SQL over NEW or OLD and the tables; empty: always) narrows it.
    // dropRefusal() takes it away.
    // On the file the refusal lasts as long as the connection (temporary) or as the file (not temporary).
    static void refuseWrites(Database& db, const QString& name, const QString& table, const QString& event,
                             const QString& when = {}, const QString& message = QStringLiteral("refused"),
                             bool temporary = true);
    static void dropRefusal(Database& db, const QString& name, const QString& table);

    // Writes a file below the application folder (folders are created).
    void writeFile(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    QString m_connection;
    class QMdiArea* m_area = nullptr;
};
