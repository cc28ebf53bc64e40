// The application object: the default error report with a Chinese sentence that says what failed, and the
// busy cursor while the data layer works.
#include "gui/Application.h"
#include "core/Database.h"
#include "gui/BusyCursor.h"
#include "gui/MessageBox.h"

#include <QCursor>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>

Q_DECLARE_METATYPE(Failed)

namespace {

// Throws the error from its event handler, as a window's handler would.
class Thrower : public QObject {
public:
    std::function<void()> fail;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            fail();
        return QObject::event(event);
    }
};

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Database m_db;

    // A real error of the engine, with its own words.
    DatabaseError engineError() {
        try {
            m_db.exec(QStringLiteral("SELECT * FROM nowhere"));
        } catch (const DatabaseError& error) {
            return error;
        }
        qFatal("the statement did not fail");
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("Main")), QStringLiteral("RAZUP"));
        MessageBox::setUnattended(true);
    }
    void init() { MessageBox::clearShown(); }

    void reportSaysWhatFailedThenTheEngine_data() {
        QTest::addColumn<Failed>("what");
        QTest::addColumn<QString>("lead");
        QTest::newRow("backup") << Failed::Backup << "数据库备份失败：";
        QTest::newRow("compress") << Failed::Compress << "数据库压缩失败：";
        QTest::newRow("save") << Failed::Save << "保存失败：";
        QTest::newRow("import") << Failed::Import << "导入失败：";
        QTest::newRow("anything else") << Failed::Database << "数据库错误：";
    }
    void reportSaysWhatFailedThenTheEngine() {
        QFETCH(Failed, what);
        QFETCH(QString, lead);
        const DatabaseError error = engineError();
        QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("no such table: nowhere")));

        reportError(what, error);

        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record box = MessageBox::shown().first();
        QCOMPARE(box.text, lead + QStringLiteral("no such table: nowhere")); // the engine's words, nothing between
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.caption, QStringLiteral("Pagoraq"));
        QCOMPARE(box.buttons, QMessageBox::Ok);
        QCOMPARE(errorReportText(what, std::runtime_error("磁盘已满")), lead + QStringLiteral("磁盘已满"));
    }

    void uncaughtErrorsReachTheDefaultReport_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("database") << "database"
                                  << "数据库错误：no such table: nowhere";
        QTest::newRow("our own text") << "other"
                                      << "无法读取文件 /x：权限不够";
    }
    void uncaughtErrorsReachTheDefaultReport() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        Thrower thrower;
        thrower.fail = [&] {
            if (kind == "database")
                m_db.exec(QStringLiteral("SELECT * FROM nowhere"));
            else
                throw std::runtime_error(text.toStdString());
        };
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event); // the program goes on
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().text, text);
        QCOMPARE(MessageBox::shown().first().icon, QMessageBox::Critical);
    }

    void busyCursorWhileStatementsRun() {
        static Qt::CursorShape inside = Qt::ArrowCursor;
        QCOMPARE(sqlite3_create_function(
                     m_db.handle(), "cursor_inside", 0, SQLITE_UTF8, nullptr,
                     [](sqlite3_context* context, int, sqlite3_value**) {
                         const QCursor* cursor = QGuiApplication::overrideCursor();
                         inside = cursor ? cursor->shape() : Qt::ArrowCursor;
                         sqlite3_result_int(context, 1);
                     },
                     nullptr, nullptr),
                 SQLITE_OK);
        BusyCursor::install();
        QVERIFY(!QGuiApplication::overrideCursor());

        m_db.scalar(QStringLiteral("SELECT cursor_inside()"));
        QCOMPARE(inside, Qt::WaitCursor);
        // The handler's next statement finds it still busy: one spell, no flicker between statements.
        inside = Qt::ArrowCursor;
        m_db.scalar(QStringLiteral("SELECT cursor_inside()"));
        QCOMPARE(inside, Qt::WaitCursor);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

        // Back in the event loop, the cursor is back.
        QTRY_VERIFY(!QGuiApplication::overrideCursor());

        BusyCursor::uninstall();
        inside = Qt::ArrowCursor;
        m_db.scalar(QStringLiteral("SELECT cursor_inside()"));
        QCOMPARE(inside, Qt::ArrowCursor);
    }
};

int main(int argc, char** argv) {
    PagoraqApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
