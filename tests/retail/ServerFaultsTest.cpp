// The counter when the shop's server goes down in the middle of a checkout: the server of this test's own is
// stopped at once (as a power cut would) while the bill's rows are being written. The bill is whole or absent,
// the entry window still holds it, and once the server is back the same checkout stores it exactly once.
#include "core/Database.h"
#include "support/PgServerScript.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <thread>

class ServerFaultsTest : public QObject {
    Q_OBJECT

    QString m_dir;
    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }
    LabeledEdit* field(QWidget* form, const char* name) { return named<LabeledEdit>(form, name); }

    void scan(const QString& code) {
        LabeledEdit* codeBox = field(LSDAddForm, "XSISBNEdit1");
        codeBox->setFocus();
        codeBox->selectAll();
        QTest::keyClicks(codeBox, code);
        QTest::keyClick(codeBox, Qt::Key_Return);
        QTest::keyClick(field(LSDAddForm, "XSCountEdit2"), Qt::Key_Return);
    }
    void save() {
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(named<QPushButton>(LSDPaymentForm, "SpeedButton1"), Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        m_dir = QDir::tempPath() + QStringLiteral("/pagoraq-pgfault-") +
                QString::number(QCoreApplication::applicationPid());
        QVERIFY(runPgServerScript({QStringLiteral("start"), m_dir}));
        qputenv("PAGORAQ_TEST_ENGINE", "PostgreSQL");
        qputenv("PAGORAQ_TEST_PGHOST", m_dir.toUtf8());
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanupTestCase() {
        if (LSDPaymentForm)
            LSDPaymentForm->close();
        if (LSDAddForm)
            LSDAddForm->close();
        QTest::qWait(1);
        m_fx.reset();
        if (!m_dir.isEmpty())
            runPgServerScript({QStringLiteral("stop"), m_dir});
    }

    void serverStoppedDuringCheckout() {
        for (const QString& code : {QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3")})
            db().exec("INSERT INTO 图书资料(内部编码,书籍名称,单价,数量,状态,添加时间) "
                      "VALUES(?,?,10,5,1,'2016-01-01 10:00:00.000')",
                      {code, code});
        // The bill's rows take long enough to be written for the server to go down in the middle.
        db().execBatch("CREATE FUNCTION slow_bill() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$BEGIN PERFORM pg_sleep(3); RETURN NULL; END$$;"
                       "CREATE TRIGGER slow_bill AFTER INSERT ON 零售单 FOR EACH STATEMENT EXECUTE FUNCTION slow_bill();");
        openChild(LSDAddForm);
        scan("A1");
        scan("B2");
        scan("C3");
        QTest::mouseClick(named<QPushButton>(LSDAddForm, "XSPaymentSpeedButton"), Qt::LeftButton);
        QVERIFY(LSDPaymentForm);
        QTest::keyClicks(field(LSDPaymentForm, "Edit3"), "100");

        std::thread powerCut([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            runPgServerScript({QStringLiteral("crash"), m_dir});
        });
        save();
        powerCut.join();
        QVERIFY(LSDPaymentForm);
        QCOMPARE(named<StatusBar>(LSDPaymentForm, "StatusBar1")->panelText(0),
                 QStringLiteral("付款失败：与数据库服务器的连接已断开，请重试！"));
        QCOMPARE(named<QTableWidget>(LSDAddForm, "XSListView")->rowCount(), 3);
        QCOMPARE(field(LSDPaymentForm, "Edit3")->text(), QStringLiteral("100"));

        // The server comes back; the next action connects again. The bill was absent (never half there).
        QVERIFY(runPgServerScript({QStringLiteral("restart"), m_dir}));
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单").toInt(), 0);
        db().execBatch("DROP TRIGGER slow_bill ON 零售单; DROP FUNCTION slow_bill();");
        save();
        QVERIFY(!LSDPaymentForm);
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单").toInt(), 3);
        QCOMPARE(db().scalar("SELECT count(DISTINCT 单据号) FROM 零售单").toInt(), 1);
        // The entry window starts the next bill.
        QCOMPARE(named<QTableWidget>(LSDAddForm, "XSListView")->rowCount(), 0);
    }
};

QTEST_MAIN(ServerFaultsTest)
#include "ServerFaultsTest.moc"
