// Receipts through a real CUPS queue: a private scheduler of the test's own (its own configuration, spool and
// log folders, a local socket found through CUPS_SERVER) with a cups-pdf queue. The receipt printed after
// checkout reaches the queue (the job document CUPS keeps) and comes out of cups-pdf with a readable barcode; a
// stopped or missing queue keeps the stored bill, says "打印失败：<reason>" once, and a reprint works afterwards.

#include "ReceiptTestSupport.h"

#include "core/AppInfo.h"
#include "core/Settings.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"
#include "rental/SlipPrinting.h"
#include "retail/BillListStore.h"
#include "retail/ReceiptPrinting.h"
#include "support/PrivateCups.h"
#include "support/TestFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <cups/cups.h>

using namespace ReceiptCheck;

class ReceiptPrintingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    // Holds the PdfQueue and Stopped queues for the whole test case.
    PrivateCups m_cups;
    QTemporaryDir m_work;
    Database& db() { return m_fx->db(); }

    // Returns a default-constructed outcome when the spooler does not go idle or emits anything
    // other than exactly one finished signal.
    PrintOutcome printedAfterCheckout(const QString& number) {
        QSignalSpy spy(&PrintSpooler::instance(), &PrintSpooler::finished);
        printReceiptAfterCheckout(nullptr, number);
        if (!PrintSpooler::instance().waitForIdle() || spy.size() != 1)
            return {};
        return spy.at(0).at(0).value<PrintOutcome>();
    }

    void setReceipt(const QString& printer) {
        // Turns receipt printing on with paper "58" and two copies; an empty printer name is
        // stored as it is.
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Print"), QStringLiteral("1"));
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"), printer);
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Paper"), QStringLiteral("58"));
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Copies"), QStringLiteral("2"));
    }

private slots:
    void initTestCase() {
        qRegisterMetaType<PrintOutcome>();
        QVERIFY(m_work.isValid());
        // A QSKIP in initTestCase skips every test in the case.
        if (!haveTool(QStringLiteral("pdftotext")) || !haveTool(QStringLiteral("zbarimg")))
            QSKIP("poppler-utils and zbar-tools are needed (scripts/setup-packages installs them)");
        const QString why = m_cups.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private CUPS scheduler: ") + why));
        QString out;
        // PdfQueue prints through cups-pdf; failedPrintKeepsTheBill disables Stopped and then
        // enables it again.
        for (const QString& queue : {QStringLiteral("PdfQueue"), QStringLiteral("Stopped")})
            QVERIFY2(m_cups.addPdfQueue(queue, &out), qPrintable(out));
        // lpadmin -d makes PdfQueue the default destination, which the "the default printer" row
        // relies on.
        QVERIFY2(PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("PdfQueue")}, &out),
                 qPrintable(out));
    }

    void cleanupTestCase() {
        PrintSpooler::instance().waitForIdle();
        m_cups.stop();
    }

    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        // This user name is the source of the "操作员：admin" field checked on the receipt.
        MainStr.Username = QStringLiteral("admin");
        MessageBox::clearShown();
    }
    void cleanup() {
        PrintSpooler::instance().waitForIdle();
        m_fx.reset();
    }

    void receiptReachesTheQueue_data() {
        QTest::addColumn<QString>("printer");
        QTest::newRow("the set queue") << QStringLiteral("PdfQueue");
        // An empty printer must resolve to the default destination, so outcome.printer is still
        // expected to be "PdfQueue".
        QTest::newRow("the default printer") << QString();
    }
    void receiptReachesTheQueue() {
        QFETCH(QString, printer);
        setReceipt(printer);
        const QString number = storeTestBill(db(), QStringLiteral("201602000021"), {QStringLiteral("平凡的世界")}, 20);
        const PrintOutcome outcome = printedAfterCheckout(number);
        QVERIFY2(outcome.ok(), qPrintable(outcome.error + m_cups.log()));
        QVERIFY(outcome.jobId > 0);
        QCOMPARE(outcome.printer, QStringLiteral("PdfQueue"));
        QVERIFY(MessageBox::shown().isEmpty());

        // What the queue received: the receipt as drawn, kept in the spool.
        const QString document = m_cups.jobDocument(outcome.jobId);
        // jobDocument names the file the scheduler keeps in its spool for that job.
        QVERIFY2(QFile::exists(document), qPrintable(document));
        // Spaces are removed before matching, so each field is found whatever spacing the text
        // extraction puts in.
        const QString flat = withoutSpaces(pdfText(document));
        // Each expected field goes through nfkc, so for example the full-width colon is compared
        // in its normalized form.
        for (const QString& field : {QStringLiteral("零售小票"), QStringLiteral("单据号：") + number,
                                     QStringLiteral("操作员：admin"), QStringLiteral("种类：20")})
            QVERIFY2(flat.contains(nfkc(field)), qPrintable(field + u'\n' + flat));
        // The spooled document must hold exactly one barcode, and it must carry the bill number.
        QCOMPARE(pdfBarcodes(document, m_work.path()), QStringList{number});

        // What came out of cups-pdf, through PostScript: its barcode.
        const QString printed = m_cups.waitForCupsPdf(outcome.jobId);
        QVERIFY2(!printed.isEmpty(),
                 qPrintable(QStringLiteral("no PDF in ") + PrivateCups::cupsPdfOutDir() + u'\n' + m_cups.log()));
        QCOMPARE(pdfBarcodes(printed, m_work.path()), QStringList{number});
        // The file is removed so that later waits on the same output folder start clean.
        QFile::remove(printed);
    }

    void rentalSlipAfterReturn() {
        setReceipt(QStringLiteral("PdfQueue"));
        // Rental slips print only while Receipt/RentalSlips is "1"; setting it back to "0" below
        // must stop them.
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("RentalSlips"), QStringLiteral("1"));
        db().exec(QStringLiteral("INSERT INTO 租借单(人员编码,姓名,押金,内部编码,书籍名称,借出时间,归还时间,续借) "
                                 "VALUES('P007','张三',50,'B042','平凡的世界','2016-02-20 09:08:07.000',"
                                 "'2016-02-29 10:11:12.000',1)"));
        QSignalSpy spy(&PrintSpooler::instance(), &PrintSpooler::finished);
        printRentalSlip(nullptr, db().lastInsertRowId(), LoanSlipKind::Return);
        QVERIFY(PrintSpooler::instance().waitForIdle());
        QCOMPARE(spy.size(), 1);
        const PrintOutcome outcome = spy.at(0).at(0).value<PrintOutcome>();
        QVERIFY2(outcome.ok(), qPrintable(outcome.error));
        const QString flat = withoutSpaces(pdfText(m_cups.jobDocument(outcome.jobId)));
        // Milliseconds are not printed, and withoutSpaces joins the date and the time.
        for (const QString& field : {QStringLiteral("还书凭条"), QStringLiteral("人员编码：P007"),
                                     QStringLiteral("归还时间：2016-02-2910:11:12"), QStringLiteral("续借：1")})
            QVERIFY2(flat.contains(nfkc(field)), qPrintable(field + u'\n' + flat));
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("RentalSlips"), QStringLiteral("0"));
        // The spy is cleared so the count below covers only the second call.
        spy.clear();
        printRentalSlip(nullptr, db().lastInsertRowId(), LoanSlipKind::Return);
        QVERIFY(PrintSpooler::instance().waitForIdle());
        QCOMPARE(spy.size(), 0); // slips off: nothing printed
        // The first slip's PDF is collected only to be removed, so that it does not linger in the
        // output folder.
        const QString printed = m_cups.waitForCupsPdf(outcome.jobId);
        if (!printed.isEmpty())
            QFile::remove(printed);
    }

    void failedPrintKeepsTheBill_data() {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("stopped queue") << QStringLiteral("Stopped") << QStringLiteral("打印机 Stopped 已停止");
        QTest::newRow("missing queue") << QStringLiteral("NoSuchQueue") << QStringLiteral("找不到打印机 NoSuchQueue");
    }
    void failedPrintKeepsTheBill() {
        QFETCH(QString, printer);
        QFETCH(QString, reason);
        QString out;
        // Stopped is disabled for both rows, so each row starts from a stopped queue whatever the
        // previous row left behind.
        QVERIFY2(PrivateCups::run(QStringLiteral("cupsdisable"), {QStringLiteral("Stopped")}, &out), qPrintable(out));
        setReceipt(printer);
        const QString number = storeTestBill(db(), QStringLiteral("201602000022"), {QStringLiteral("百年孤独")}, 3);
        const PrintOutcome outcome = printedAfterCheckout(number);
        QVERIFY(!outcome.ok());
        // A job that was refused gets no id, so jobId stays 0.
        QCOMPARE(outcome.jobId, 0);
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().constFirst().text.startsWith(QStringLiteral("打印失败：") + reason),
                 qPrintable(MessageBox::shown().constFirst().text));
        QVERIFY(findBill(db(), number)); // stored as it was
        // lpstat -o lists the jobs still pending on Stopped, and its output must be empty.
        QVERIFY(PrivateCups::run(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("Stopped")}, &out));
        QVERIFY2(out.trimmed().isEmpty(), qPrintable(out)); // nothing left waiting in the stopped queue

        // Once the printer is back, the bill prints again.
        QVERIFY(PrivateCups::run(QStringLiteral("cupsenable"), {QStringLiteral("Stopped")}));
        if (printer == QStringLiteral("NoSuchQueue"))
            setReceipt(QStringLiteral("PdfQueue"));
        MessageBox::clearShown();
        QSignalSpy spy(&PrintSpooler::instance(), &PrintSpooler::finished);
        reprintReceipt(nullptr, number);
        QVERIFY(PrintSpooler::instance().waitForIdle());
        QCOMPARE(spy.size(), 1);
        const PrintOutcome again = spy.at(0).at(0).value<PrintOutcome>();
        QVERIFY2(again.ok(), qPrintable(again.error));
        QVERIFY(MessageBox::shown().isEmpty());
        const QString document = m_cups.jobDocument(again.jobId);
        // The reprinted document must be marked with "重印".
        QVERIFY(withoutSpaces(pdfText(document)).contains(nfkc(QStringLiteral("重印"))));
        const QString printed = m_cups.waitForCupsPdf(again.jobId);
        QVERIFY(!printed.isEmpty());
        QFile::remove(printed);
    }

    void aPrintServiceThatIsDownIsSaidAsSuch() {
        // The scheduler's socket is gone: every queue would look missing.
        const QByteArray server = cupsServer();
        QTemporaryDir gone;
        // The socket path lies in an empty temporary folder, so nothing is listening there.
        cupsSetServer(QFile::encodeName(gone.filePath(QStringLiteral("cups.sock"))).constData());
        const QString problem = printQueueProblem(QStringLiteral("PdfQueue"));
        // The server is restored before the checks, so a failing check cannot leave later calls
        // pointed at the missing socket.
        cupsSetServer(server.constData());
        // The message must name the print service rather than say that the queue is missing.
        QVERIFY2(!problem.startsWith(QStringLiteral("找不到打印机")) && problem.contains(QStringLiteral("打印服务")),
                 qPrintable(problem));
        QVERIFY(printQueueProblem(QStringLiteral("PdfQueue")).isEmpty()); // back at the running one
    }
};

QTEST_MAIN(ReceiptPrintingTest)
#include "ReceiptPrintingTest.moc"
