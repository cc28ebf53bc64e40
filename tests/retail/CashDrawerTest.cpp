// The cash drawer: the ESC/POS pulse its settings make, and the pulse as a raw job on a real CUPS queue (a private
// scheduler of the test's own, whose spool keeps what each queue received): after a sale and on "开钱箱", which is
// recorded with its moment, operator and till, and never when the drawer is off.

#include "retail/CashDrawer.h"
#include "core/Database.h"
#include "core/Settings.h"
#include "core/Till.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"
#include "retail/DrawerOpening.h"
#include "support/PrivateCups.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Reads the list as key, value pairs under the "Drawer" group. The i + 1 bound drops a trailing
// key that has no value, and an empty list writes nothing.
void setDrawer(Settings& settings, const QStringList& keysAndValues) {
    for (qsizetype i = 0; i + 1 < keysAndValues.size(); i += 2)
        settings.setValue(QStringLiteral("Drawer"), keysAndValues[i], keysAndValues[i + 1]);
}

} // namespace

class CashDrawerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    // Started once in initTestCase and stopped in cleanupTestCase; jobBytes reads each job's bytes
    // from its spool.
    PrivateCups m_cups;
    // Is false when the scheduler could not start; the tests that need a queue then skip instead
    // of failing, while pulse and drawerOff still run.
    bool m_cupsRunning = false;
    Database& db() { return m_fx->db(); }

    // What the spooler did with everything submitted by `action`.
    template <class Action> QList<PrintOutcome> spooled(Action action) {
        // The spy is attached before the action, so it catches finished signals emitted during the
        // action as well as later ones.
        QSignalSpy spy(&PrintSpooler::instance(), &PrintSpooler::finished);
        action();
        // QVERIFY returns from the function it is written in, which must return void. The
        // immediately called lambda gives it one, so a timeout is recorded as a failure and
        // spooled still returns the outcomes that arrived.
        [&] { QVERIFY(PrintSpooler::instance().waitForIdle()); }();
        QList<PrintOutcome> outcomes;
        // Each finished emission carries one PrintOutcome as its first argument, so the list holds
        // one entry per finished job, in emission order.
        for (const QList<QVariant>& signal : spy)
            outcomes << signal.at(0).value<PrintOutcome>();
        return outcomes;
    }
    QByteArray jobBytes(int job) {
        QFile file(m_cups.jobDocument(job));
        // A missing or unreadable spool file gives an empty array, and the hex comparison then
        // fails with the expected pulse in view.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        // Registration lets QSignalSpy store PrintOutcome arguments and lets value<PrintOutcome>()
        // read them back.
        qRegisterMetaType<PrintOutcome>();
        // start returns an empty string on success and the reason otherwise.
        const QString why = m_cups.start();
        m_cupsRunning = why.isEmpty();
        if (!m_cupsRunning)
            qWarning("no private CUPS scheduler: %s", qPrintable(why));
        QString out;
        if (m_cupsRunning) {
            // "Drawer" serves a drawer with its own queue, and "Receipts" serves the fallback to
            // the receipt printer.
            for (const QString& queue : {QStringLiteral("Drawer"), QStringLiteral("Receipts")})
                QVERIFY2(m_cups.addRawQueue(queue, &out), qPrintable(out));
        }
    }
    void cleanupTestCase() {
        PrintSpooler::instance().waitForIdle();
        m_cups.stop();
    }
    void init() {
        // Each test gets a fresh fixture and database, so the 钱箱记录 counts start at zero.
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        // After this, MessageBox::shown() counts only the boxes raised by the current test.
        MessageBox::clearShown();
    }
    void cleanup() {
        // The spooler is drained before the fixture goes, so no job of this test finishes against
        // the next test's fixture.
        PrintSpooler::instance().waitForIdle();
        m_fx.reset();
    }

    void pulse_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArray>("pulse");
        QTest::addColumn<bool>("open");
        // Times go out in 2 ms units: 50 ms on gives 0x19 = 25, and 500 ms off gives 0xfa = 250.
        QTest::newRow("defaults: pin 2, 50 ms on, 500 ms off")
            << QStringList() << QByteArray("\x1b\x70\x00\x19\xfa", 5) << false;
        // Pin "1" gives 0x01, On 100 gives 0x32 = 50 and Off 200 gives 0x64 = 100.
        QTest::newRow("pin 5, 100 on, 200 off") << QStringList{"Open", "1", "Pin", "1", "On", "100", "Off", "200"}
                                                << QByteArray("\x1b\x70\x01\x32\x64", 5) << true;
        // Off 509 halves to 254.5 and is cut to 0xfe = 254, which is 508 ms; On 0 stays 0x00.
        QTest::newRow("the limits; odd times round down")
            << QStringList{"Pin", "0", "On", "0", "Off", "509"} << QByteArray("\x1b\x70\x00\x00\xfe", 5) << false;
        // Each value is refused on its own and falls back to its own default.
        QTest::newRow("out of range: the defaults") << QStringList{"Open", "2", "Pin", "2", "On", "512", "Off", "-2"}
                                                    << QByteArray("\x1b\x70\x00\x19\xfa", 5) << false;
        // Only Off " 300 " is accepted, with its spaces trimmed, giving 0x96 = 150; "yes", "a" and
        // "1e2" fall back to the defaults.
        QTest::newRow("not numbers: the defaults")
            << QStringList{"Open", "yes", "Pin", "a", "On", "1e2", "Off", " 300 "}
            << QByteArray("\x1b\x70\x00\x19\x96", 5) << false;
    }
    void pulse() {
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, pulse);
        QFETCH(bool, open);
        // A local Settings, so these rows never touch Settings::current().
        Settings ini;
        setDrawer(ini, settings);
        const DrawerSettings drawer = DrawerSettings::from(ini);
        QCOMPARE(drawer.open, open);
        QCOMPARE(drawerPulse(drawer).toHex(' '), pulse.toHex(' '));
    }

    // The pulse reaches the queue byte for byte: the drawer's own queue, or the receipt printer's.
    void pulseReachesTheQueue_data() {
        QTest::addColumn<QString>("drawerPrinter");
        QTest::addColumn<QString>("queue");
        QTest::newRow("its own queue") << "Drawer"
                                       << "Drawer";
        // An empty drawer printer sends the pulse to the queue set under Receipt/Printer.
        QTest::newRow("the receipt printer's") << ""
                                               << "Receipts";
    }
    void pulseReachesTheQueue() {
        QFETCH(QString, drawerPrinter);
        QFETCH(QString, queue);
        if (!m_cupsRunning)
            QSKIP("no private CUPS scheduler");
        Settings& settings = Settings::current();
        settings.setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"), QStringLiteral("Receipts"));
        // Pin 1, 120 ms on and 240 ms off make the pulse below: 0x01, then 0x3c = 60, then 0x78 =
        // 120.
        setDrawer(settings, {"Open", "1", "Printer", drawerPrinter, "Pin", "1", "On", "120", "Off", "240"});
        const QByteArray pulse("\x1b\x70\x01\x3c\x78", 5);

        // After a sale: the pulse, nothing recorded (the bill is the record).
        QStringList failures;
        const QList<PrintOutcome> sale =
            spooled([&] { openDrawerAfterSale([&](const QString& message) { failures << message; }); });
        QCOMPARE(sale.size(), 1);
        // The scheduler log is appended so that a refused job shows the reason CUPS gave.
        QVERIFY2(sale[0].ok(), qPrintable(sale[0].error + m_cups.log()));
        QCOMPARE(sale[0].printer, queue);
        QCOMPARE(jobBytes(sale[0].jobId).toHex(' '), pulse.toHex(' '));
        QVERIFY(failures.isEmpty());
        QCOMPARE(db().scalar("SELECT count(*) FROM 钱箱记录").toInt(), 0);

        // "开钱箱": recorded, then the pulse.
        const QList<PrintOutcome> asked = spooled([] { openDrawerOnRequest(nullptr); });
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].ok(), qPrintable(asked[0].error));
        QCOMPARE(jobBytes(asked[0].jobId).toHex(' '), pulse.toHex(' '));
        QVERIFY(MessageBox::shown().isEmpty());
        const auto rows = rowsOf(db(), "SELECT 时间,操作员,收银台 FROM 钱箱记录");
        // The moment is compared exactly, so the fixture's clock must give this fixed time.
        QCOMPARE(rows, QList<QVariantList>({{"2016-02-29 10:11:12.000", "admin", tillName()}}));
    }

    // Off, the drawer never opens: no job, no record, and "开钱箱" says why.
    void drawerOff() {
        // A real queue is named, so only Open "0" keeps the drawer shut; the test runs without a
        // scheduler because nothing should reach one.
        setDrawer(Settings::current(), {"Open", "0", "Printer", "Drawer"});
        QVERIFY(spooled([] {
                    // The sale path gets an empty callback, so the single box counted below comes
                    // from the request.
                    openDrawerAfterSale({});
                    openDrawerOnRequest(nullptr);
                }).isEmpty());
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("未启用钱箱"));
        QCOMPARE(db().scalar("SELECT count(*) FROM 钱箱记录").toInt(), 0);
    }

    // A drawer that cannot be reached says so once; a record that cannot be written opens nothing.
    void failures() {
        if (!m_cupsRunning)
            QSKIP("no private CUPS scheduler");
        setDrawer(Settings::current(), {"Open", "1", "Printer", "NoSuchQueue"});
        QStringList failures;
        spooled([&] { openDrawerAfterSale([&](const QString& message) { failures << message; }); });
        // The sale path reports its failure through its callback once, not through a message box.
        QCOMPARE(failures, QStringList{QStringLiteral("开钱箱失败：找不到打印机 NoSuchQueue")});
        spooled([] { openDrawerOnRequest(nullptr); });
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("开钱箱失败：找不到打印机 NoSuchQueue"));
        QCOMPARE(db().scalar("SELECT count(*) FROM 钱箱记录").toInt(), 1); // asked for: recorded before the pulse went

        // Open stays "1" from the call above; only the printer moves to a working queue.
        setDrawer(Settings::current(), {"Printer", "Drawer"});
        // Every INSERT into 钱箱记录 now fails with the text "forced", so the request fails at its
        // record step and sends no pulse.
        TestFixture::refuseWrites(db(), "no_record", "钱箱记录", "INSERT", {}, "forced");
        MessageBox::clearShown();
        const QList<PrintOutcome> outcomes = spooled([] { openDrawerOnRequest(nullptr); });
        // The refusal is dropped before the checks, so a failing check does not leave the table
        // refusing writes.
        TestFixture::dropRefusal(db(), "no_record", "钱箱记录");
        QVERIFY(outcomes.isEmpty());
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().last().text.startsWith(QStringLiteral("开钱箱失败：")) &&
                     MessageBox::shown().last().text.contains(QStringLiteral("forced")),
                 qPrintable(MessageBox::shown().last().text));
        // The count is still the one row from the first half, because the refused insert added
        // nothing.
        QCOMPARE(db().scalar("SELECT count(*) FROM 钱箱记录").toInt(), 1);
    }
};

QTEST_MAIN(CashDrawerTest)
#include "CashDrawerTest.moc"
