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

    // Opens (creating) Database/Main with the default password and runs the schema; registers it (and a
    // fresh work area) in AppContext for window tests.
    Database& openDatabase();
    Database& db() { return *m_db; }
    void closeDatabase();

    // Saves a picture of the widget as <name>.png into the folder named by PAGORAQ_SCREENSHOT_DIR, when
    // that variable is set (scripts/screenshots sets it); otherwise does nothing.
    static void saveScreenshot(class QWidget* widget, const QString& name);

    // Writes a file below the application folder (folders are created).
    void writeFile(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    class QMdiArea* m_area = nullptr;
};
