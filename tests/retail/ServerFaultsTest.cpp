// The counter when the shop's server goes down in the middle of a checkout: the server of this test's own is
// stopped at once (as a power cut would) while the bill's rows are being written. The bill is whole or absent,
// the entry window still holds it, and once the server is back the same checkout stores it exactly once. Two tills
// at work while the server restarts store each of their bills exactly once.
#include "core/Database.h"
#include "support/PgServerScript.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/LSDAddUnit.h"
#include "retail/BillStore.h"
#include "retail/LSDPaymentUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <atomic>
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
        // A server that keeps what it confirmed, as a shop's: the test server's quick settings lose the last
        // commits when it is stopped at once.
        qputenv("PAGORAQ_PG_SYNCHRONOUS", "1");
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

    // Two tills checking out as fast as they can while the server goes down and comes back: each till keeps the
    // bill that failed and stores it again, as the entry window does. Every bill ends stored exactly once, whole,
    // under a number of its own.
    void serverRestartedWhileTwoTillsCheckOut() {
        constexpr int Bills = 200;
        const QDateTime start(QDate(2016, 2, 29), QTime(9, 0, 0));
        db().exec("DELETE FROM 零售单");
        std::atomic<int> failedTries{0};
        std::atomic<int> stored{0};
        const auto till = [&](int i) {
            Database own;
            own.openServer(m_fx->serverConnection());
            for (int b = 0; b < Bills; ++b) {
                // A bill of i + 2 lines; its amount received tells the till and the bill apart.
                QList<BillLine> lines;
                for (int n = 1; n <= i + 2; ++n) {
                    CounterBook book{QStringLiteral("T%1-%2").arg(i).arg(n), QStringLiteral("书"), QString(),
                                     Money::fromInteger(n), QString(), QString(), QString()};
                    lines.prepend(makeBillLine(book, QStringLiteral("1"), n));
                }
                const BillTotals totals = billTotals(lines, QStringLiteral("1"));
                const Money received = Money::fromInteger(1000 * (i + 1) + b);
                BillHeader header;
                header.shopName = QStringLiteral("书店");
                header.created = start.addSecs(b);
                for (int attempt = 0;; ++attempt) {
                    try {
                        if (header.number.isEmpty())
                            header.number = nextBillNumber(own, header.created.date(), 6); // as the window shows it
                        storeBill(own, header, lines, totals, received, changeFor(received, *totals.discounted));
                        ++stored;
                        break;
                    } catch (const DatabaseError& error) {
                        // The window keeps the bill and remembers that its connection went.
                        if (error.connectionLost())
                            header.triedBefore = true;
                        ++failedTries;
                        QVERIFY2(attempt < 200, "the till never stored its bill");
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                }
            }
        };
        std::thread first(till, 0), second(till, 1);
        // The server goes down once both tills are at work, whatever the machine's speed.
        for (int waited = 0; stored < 6 && waited < 30000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(runPgServerScript({QStringLiteral("crash"), m_dir}));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        QVERIFY(runPgServerScript({QStringLiteral("restart"), m_dir}));
        first.join();
        second.join();
        QVERIFY(failedTries > 0); // the server did go down under them
        // This connection was cut too: its first statement says so, the next connects again.
        try {
            db().scalar("SELECT 1");
        } catch (const DatabaseError& lost) {
            QVERIFY(lost.connectionLost());
        }

        // Each bill once: as many numbers as bills, each with one bill's lines, no amount received twice.
        QCOMPARE(db().scalar("SELECT count(DISTINCT 单据号) FROM 零售单").toInt(), 2 * Bills);
        QCOMPARE(db().scalar("SELECT count(DISTINCT 实收) FROM 零售单").toInt(), 2 * Bills);
        QCOMPARE(db().scalar("SELECT count(*) FROM (SELECT 单据号 FROM 零售单 GROUP BY 单据号 HAVING "
                             "count(DISTINCT 实收) <> 1 OR count(*) <> max(类别数量)) AS q")
                     .toInt(),
                 0);
        QCOMPARE(db().scalar("SELECT count(*) FROM 零售单").toInt(), Bills * 2 + Bills * 3);
    }
};

QTEST_MAIN(ServerFaultsTest)
#include "ServerFaultsTest.moc"
