// The refund slip read back from its PDF: what it says (pdftotext) and its barcode (zbarimg), first print and
// reprint, on every paper.

#include "ReceiptTestSupport.h"

#include "core/Clock.h"
#include "core/ReceiptSettings.h"
#include "gui/DocumentPainter.h"
#include "retail/Receipt.h"
#include "retail/RefundStore.h"
#include "support/TestFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ReceiptCheck;
using Paper = ReceiptSettings::Paper;

// The paper enum, used as a QTest data column, needs its metatype declared in this test binary
// too.
Q_DECLARE_METATYPE(ReceiptSettings::Paper)

class RefundSlipTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    QTemporaryDir m_work;
    Database& db() { return m_fx->db(); }

    // Always writes slip.pdf in the work folder, overwritten by each row; it returns an empty path
    // when drawing or writing fails.
    QString writePdf(const PrintDocument& doc, Paper paper) {
        const QString path = m_work.filePath(QStringLiteral("slip.pdf"));
        QFile file(path);
        const QByteArray pdf = documentPdf(doc, paper);
        if (pdf.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return {};
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_work.isValid());
        if (!haveTool(QStringLiteral("pdftotext")) || !haveTool(QStringLiteral("zbarimg")))
            QSKIP("poppler-utils and zbar-tools are needed (scripts/setup-packages installs them)");
    }
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() { m_fx.reset(); }

    void slipShowsTheRefund_data() {
        QTest::addColumn<Paper>("paper");
        QTest::addColumn<bool>("reprint");
        QTest::newRow("58 mm") << Paper::Roll58 << false;
        QTest::newRow("80 mm, reprint") << Paper::Roll80 << true;
        QTest::newRow("A4") << Paper::A4 << false;
    }
    void slipShowsTheRefund() {
        QFETCH(Paper, paper);
        QFETCH(bool, reprint);
        const QString bill = storeTestBill(db(), QStringLiteral("201602000007"),
                                           {QStringLiteral("平凡的世界"), QStringLiteral("百年孤独")}, 2);
        const std::optional<RefundableBill> open = openBillForRefund(db(), bill);
        QVERIFY(open);
        RefundRequest request;
        request.billNumber = bill;
        request.reason = QStringLiteral("买错");
        request.at = TestFixture::pinnedMoment();
        request.operatorAccount = QStringLiteral("admin");
        // One copy of every line: the helper sold 1 of the first line and 2 of the second, so this
        // stays within what each line can return.
        for (const RefundableLine& line : open->lines)
            request.lines << RefundLineRequest{line.serial, 1};
        // storeRefund gives the number and total that the slip must show.
        const StoredRefund stored = storeRefund(db(), request);

        ReceiptContext context;
        context.operatorName = QStringLiteral("admin");
        context.footer = ReceiptSettings::defaultFooter();
        if (reprint)
            context.reprintedAt = Clock::nowWholeSeconds();
        const std::optional<PrintDocument> doc =
            storedRefundSlip(db(), stored.number, QStringLiteral("书香书店"), context);
        QVERIFY(doc);
        // An unknown refund number gives no slip; the shop name passed here is empty.
        QVERIFY(!storedRefundSlip(db(), QStringLiteral("T201602999999"), {}, context));
        const QString pdf = writePdf(*doc, paper);
        QVERIFY(!pdf.isEmpty());
        const QString flat = withoutSpaces(pdfText(pdf));
        // The first refund of February 2016 takes number T201602000001, and the cash paid out
        // equals the refund amount.
        QStringList expected{QStringLiteral("书香书店"),
                             QStringLiteral("退货凭条"),
                             QStringLiteral("退货单号：T201602000001"),
                             QStringLiteral("原单据号：") + bill,
                             QStringLiteral("退货时间：") + withoutSpaces(findRefund(db(), stored.number)->time),
                             QStringLiteral("操作员：admin"),
                             QStringLiteral("退货原因：买错"),
                             QStringLiteral("平凡的世界"),
                             QStringLiteral("百年孤独"),
                             QStringLiteral("退款金额：") + stored.total.toString(),
                             QStringLiteral("付出现金：") + stored.total.toString()};
        if (reprint)
            expected << QStringLiteral("重印2016-02-2910:11:12");
        for (const QString& text : expected)
            QVERIFY2(flat.contains(nfkc(text)), qPrintable(text + u'\n' + flat));
        // The barcode carries the refund number, not the original bill number.
        QCOMPARE(pdfBarcodes(pdf, m_work.path()), QStringList{stored.number});
    }
};

QTEST_MAIN(RefundSlipTest)
#include "RefundSlipTest.moc"
