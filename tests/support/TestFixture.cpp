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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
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

TestFixture::~TestFixture() {
    closeDatabase();
    Clock::unpin();
    Operator::clearCurrent();
}

QString TestFixture::appPath() const {
    return MainStr.AppPath;
}

Database& TestFixture::openDatabase() {
    closeDatabase();
    QDir().mkpath(databaseFolder());
    m_db = std::make_unique<Database>();
    m_db->open(MainStr.DBFile, databasePassword());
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
