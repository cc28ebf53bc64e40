// Receipts of stored bills and rental slips: every field read back from the PDF, long titles wrapped and whole
// within the paper, the reprint mark, the barcode decoded from the rendered page; the [Receipt] settings and
// their page; reprint, preview and PDF from the bill lookup.

#include "ReceiptTestSupport.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "gui/ChildWindows.h"
#include "gui/DocumentPainter.h"
#include "gui/DocumentPrinter.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "rental/LoanSlip.h"
#include "retail/BillListStore.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/Receipt.h"
#include "retail/ReceiptPrinting.h"
#include "retail/ReceiptSettingsPage.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ReceiptCheck;
using Paper = ReceiptSettings::Paper;

// Registers the paper enum and the slip kind as metatypes so QTest data columns can carry them;
// QFETCH needs one for each column type.
Q_DECLARE_METATYPE(ReceiptSettings::Paper)
Q_DECLARE_METATYPE(LoanSlipKind)

namespace {

// Forty characters, as receiptShowsEveryField asserts, so that on 58 mm paper the title has to
// wrap; that test then checks that no single text line holds it whole.
const QString LongTitle =
    QStringLiteral("中华人民共和国国家标准汉字信息交换用编码字符集基本集及其补充说明与应用指南修订版");
// The titles storeTestBill cycles through, so a 20-line bill repeats them; the last one is Latin
// text beside the two Chinese ones.
const QStringList ShortTitles = {QStringLiteral("平凡的世界"), QStringLiteral("百年孤独"),
                                 QStringLiteral("The Art of Computer Programming")};

// Builds what a receipt needs beyond the stored bill: the operator, the default footer, and a
// reprint time only when reprint is true. Left unset, the receipt carries no reprint mark, which
// receiptShowsEveryField counts.
ReceiptContext context(bool reprint) {
    ReceiptContext c;
    c.operatorName = QStringLiteral("admin");
    c.footer = ReceiptSettings::defaultFooter();
    if (reprint)
        c.reprintedAt = Clock::nowWholeSeconds();
    return c;
}

} // namespace

// Each test gets a fresh fixture and database from init, dropped again in cleanup. The temporary
// work folder lives for the whole run and collects the PDFs and rendered pages.
class ReceiptTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    QTemporaryDir m_work;
    Database& db() { return m_fx->db(); }

    // Draws the document on the given paper and writes it as name.pdf in the work folder. It
    // returns an empty path if drawing gave no bytes, the file could not be opened or fewer bytes
    // were written, so callers test isEmpty before reading the file back.
    QString writePdf(const PrintDocument& doc, Paper paper, const QString& name) {
        const QString path = m_work.filePath(name + QStringLiteral(".pdf"));
        QFile file(path);
        const QByteArray pdf = documentPdf(doc, paper);
        if (pdf.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return {};
        // Closed before the copy so the kept file holds every byte written.
        file.close();
        // PAGORAQ_KEEP_RECEIPTS=<folder> keeps a copy of every receipt drawn, to look at.
        if (const QString keep = qEnvironmentVariable("PAGORAQ_KEEP_RECEIPTS"); !keep.isEmpty())
            QFile::copy(path, keep + u'/' + QFileInfo(path).fileName());
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_work.isValid());
        // Every read-back goes through pdftotext and zbarimg, so without both the whole class is
        // skipped instead of failing on each row.
        if (!haveTool(QStringLiteral("pdftotext")) || !haveTool(QStringLiteral("zbarimg")))
            QSKIP("poppler-utils and zbar-tools are needed (scripts/setup-packages installs them)");
    }
    void init() {
        // A new fixture per test, so bills stored by one test never show up in another test's
        // lookup or list.
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        MainStr.Username = QStringLiteral("admin");
    }
    void cleanup() { m_fx.reset(); }

    // Rows pair each paper with line counts, the 40-character title and the reprint mark; 58 mm,
    // the narrowest paper, gets the most rows.
    void receiptShowsEveryField_data() {
        QTest::addColumn<Paper>("paper");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("longTitle");
        QTest::addColumn<bool>("reprint");
        QTest::newRow("58 mm, three lines") << Paper::Roll58 << 3 << false << false;
        QTest::newRow("58 mm, a 40-character title") << Paper::Roll58 << 2 << true << false;
        QTest::newRow("58 mm, 20 lines, reprint") << Paper::Roll58 << 20 << true << true;
        QTest::newRow("80 mm, 20 lines") << Paper::Roll80 << 20 << false << false;
        QTest::newRow("A4, 20 lines, reprint") << Paper::A4 << 20 << true << true;
    }
    void receiptShowsEveryField() {
        QFETCH(Paper, paper);
        QFETCH(int, lines);
        QFETCH(bool, longTitle);
        QFETCH(bool, reprint);
        // Guards the row names: if the title were edited to another length, the wrap check below
        // would test something else.
        QCOMPARE(LongTitle.size(), 40);
        const QStringList titles = longTitle ? QStringList{LongTitle} + ShortTitles : ShortTitles;
        // Stored through the checkout write with 1000 received, so the paid field is known in
        // advance; totals, change and creation time are read back through findBill below.
        const QString number = storeTestBill(db(), QStringLiteral("201602000007"), titles, lines);
        const std::optional<PrintDocument> doc = storedBillReceipt(db(), number, context(reprint));
        QVERIFY(doc);
        // The data tag, with spaces turned into underscores, names the PDF so that each row's kept
        // copy has its own name.
        const QString pdf = writePdf(*doc, paper, QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_'));
        QVERIFY(!pdf.isEmpty());
        const QString text = pdfText(pdf);
        // Whitespace is removed because pdftotext breaks and spaces lines where the layout does,
        // so a field wrapped on narrow paper is still found as one string.
        const QString flat = withoutSpaces(text);
        const std::optional<ShownBill> bill = findBill(db(), number);
        QVERIFY(bill);

        // Each label is paired with its value from the stored bill; the kind count is expected to
        // equal the number of lines stored.
        const QStringList expected = {QStringLiteral("书香书店"),
                                      QStringLiteral("零售小票"),
                                      QStringLiteral("单据号：") + number,
                                      QStringLiteral("制单时间：") + bill->created,
                                      QStringLiteral("操作员：admin"),
                                      QStringLiteral("种类：") + QString::number(lines),
                                      QStringLiteral("购书总数量：") + bill->quantity,
                                      QStringLiteral("订单总金额：") + bill->orderTotal,
                                      QStringLiteral("折扣总金额：") + bill->discounted,
                                      QStringLiteral("实收：1000"),
                                      QStringLiteral("找零：") + bill->change,
                                      ReceiptSettings::defaultFooter()};
        for (const QString& field : expected)
            QVERIFY2(flat.contains(withoutSpaces(nfkc(field))), qPrintable(field + QStringLiteral("\n") + text));
        // The discount shown is the order total less the discounted total, computed in Money from
        // the stored strings so no floating-point rounding enters.
        const QString discount =
            (Money::parseOrThrow(bill->orderTotal, QLocale::c()) - Money::parseOrThrow(bill->discounted, QLocale::c()))
                .toString();
        QVERIFY2(flat.contains(nfkc(QStringLiteral("折扣：") + discount)), qPrintable(text));
        // One block per line, each whole: title, then quantity × price = amount.
        for (const ShownBillLine& line : bill->lines) {
            // Titles are stripped of whitespace too, since a wrapped title is split over several
            // text lines.
            QVERIFY2(flat.contains(withoutSpaces(nfkc(line.title))), qPrintable(line.title + u'\n' + text));
            // After whitespace removal the quantity, price and amount must still run together in
            // reading order, so none of them is placed apart from the others.
            const QString sum = line.quantity + QStringLiteral("×") + line.price + QStringLiteral("=") + line.amount;
            QVERIFY2(flat.contains(nfkc(sum)), qPrintable(sum + u'\n' + text));
        }
        // Exactly once when reprinted and never otherwise; the spaced form below also pins the
        // time, which relies on Clock::nowWholeSeconds giving that moment under the fixture.
        QCOMPARE(flat.count(nfkc(QStringLiteral("重印"))), reprint ? 1 : 0);
        if (reprint)
            QVERIFY2(text.contains(QStringLiteral("重印 2016-02-29 10:11:12")), qPrintable(text));
        // Only 58 mm is required to wrap; on 80 mm and A4 the title may fit on one line.
        if (longTitle && paper == Paper::Roll58) {
            // Wrapped: no line of the receipt holds the whole title.
            for (const QString& line : text.split(u'\n'))
                QVERIFY(!withoutSpaces(line).contains(nfkc(LongTitle)));
        }
        // Nothing runs off the paper: every word ends inside the page, clear of the edge.
        const auto [width, right] = pageWidthAndRightmostWord(pdf);
        // The width comes back as 0 when pdftotext reports no page, so this catches a PDF it could
        // not read.
        QVERIFY(width > 0);
        // An 8-point margin: with a page width of 164 points, say, the rightmost word must end by
        // 156.
        QVERIFY2(right <= width - 8, qPrintable(QStringLiteral("%1 of %2").arg(right).arg(width)));
    }

    // The long row puts 20 digits on the narrowest paper, so the barcode must still decode there.
    void barcodeGivesTheBillNumber_data() {
        QTest::addColumn<Paper>("paper");
        QTest::addColumn<QString>("number");
        QTest::newRow("58 mm") << Paper::Roll58 << QStringLiteral("201602000001");
        QTest::newRow("58 mm, long number") << Paper::Roll58 << QStringLiteral("20160200000000012345");
        QTest::newRow("80 mm") << Paper::Roll80 << QStringLiteral("201602000002");
        QTest::newRow("A4") << Paper::A4 << QStringLiteral("201602000003");
    }
    void barcodeGivesTheBillNumber() {
        QFETCH(Paper, paper);
        QFETCH(QString, number);
        storeTestBill(db(), number, ShortTitles, 20);
        const std::optional<PrintDocument> doc = storedBillReceipt(db(), number, context(false));
        QVERIFY(doc);
        const QString pdf = writePdf(*doc, paper, QStringLiteral("barcode"));
        // Exactly one code, equal to the bill number: a second barcode, or none, fails the
        // comparison.
        QCOMPARE(pdfBarcodes(pdf, m_work.path()), QStringList{number});
    }

    void unknownBillHasNoReceipt() {
        // A number that was never stored gives no document instead of an empty receipt.
        QVERIFY(!storedBillReceipt(db(), QStringLiteral("201602999999"), context(false)));
    }

    void rentalSlips_data() {
        QTest::addColumn<LoanSlipKind>("kind");
        QTest::newRow("lend") << LoanSlipKind::Lend;
        QTest::newRow("return") << LoanSlipKind::Return;
    }
    void rentalSlips() {
        QFETCH(LoanSlipKind, kind);
        // Parameters fill in the title and the return time; a lend row gets a null return time.
        db().exec(QStringLiteral("INSERT INTO 租借单(人员编码,姓名,押金,内部编码,书籍名称,借出时间,归还时间,续借) "
                                 "VALUES('P007','张三',50.5,'B042',?,'2016-02-20 09:08:07.000',?,2)"),
                  {LongTitle,
                   kind == LoanSlipKind::Return ? QVariant(QStringLiteral("2016-02-29 10:11:12.000")) : QVariant()});
        // Read back by the new row id, so the slip is built from what the database holds, not from
        // the values above.
        const std::optional<StoredLoan> loan = findStoredLoan(db(), db().lastInsertRowId());
        QVERIFY(loan);
        QCOMPARE(loan->personCode, QStringLiteral("P007"));
        const PrintDocument doc = loanSlipDocument(
            *loan, kind, {QStringLiteral("书香书店"), QStringLiteral("admin"), QStringLiteral("欢迎")});
        // Slips are checked only on 58 mm, the narrowest paper.
        const QString flat = withoutSpaces(pdfText(writePdf(doc, Paper::Roll58, QStringLiteral("slip"))));
        // Times appear without the stored milliseconds, and after whitespace removal the date and
        // time run together.
        QStringList expected = {QStringLiteral("书香书店"),
                                QStringLiteral("人员编码：P007"),
                                QStringLiteral("姓名：张三"),
                                QStringLiteral("内部编码：B042"),
                                QStringLiteral("书籍名称：") + LongTitle,
                                QStringLiteral("押金：50.5"),
                                QStringLiteral("借出时间：2016-02-2009:08:07")};
        if (kind == LoanSlipKind::Lend) {
            expected << QStringLiteral("借书凭条");
            // A lend slip must not even carry the return-time label.
            QVERIFY(!flat.contains(nfkc(QStringLiteral("归还时间"))));
        } else {
            // Only the return slip shows the return time and the renewal count.
            expected << QStringLiteral("还书凭条") << QStringLiteral("归还时间：2016-02-2910:11:12")
                     << QStringLiteral("续借：2");
        }
        for (const QString& field : expected)
            QVERIFY2(flat.contains(withoutSpaces(nfkc(field))), qPrintable(field + u'\n' + flat));
    }

    void settingsSection_data() {
        QTest::addColumn<QStringList>("stored"); // Print, Printer, Paper, Footer, Copies, RentalSlips; "-" missing
        QTest::addColumn<QStringList>("read");
        const QString footer = ReceiptSettings::defaultFooter();
        // Every missing key falls back: print setting 0, an empty printer name, 58 mm, the default
        // footer, one copy and no rental slips.
        QTest::newRow("nothing set") << QStringList{"-", "-", "-", "-", "-", "-"}
                                     << QStringList{"0", "", "58", footer, "1", "0"};
        QTest::newRow("every value") << QStringList{"1", "Thermal58", "80", "再见", "3", "1"}
                                     << QStringList{"1", "Thermal58", "80", "再见", "3", "1"};
        // Paper is read without regard to case and given back in capitals; a Footer key that is
        // present but empty stays empty instead of taking the default, and 9 copies are kept.
        QTest::newRow("ask, A4, empty footer")
            << QStringList{"2", "", "a4", "", "9", "0"} << QStringList{"2", "", "A4", "", "9", "0"};
        // Out of range: Print 3 falls back to 0, paper 57 to 58, 10 copies to 1 and RentalSlips 2
        // to 0, while the printer name is trimmed of blanks.
        QTest::newRow("outside the ranges")
            << QStringList{"3", " Q ", "57", "-", "10", "2"} << QStringList{"0", "Q", "58", footer, "1", "0"};
        // Values that are not numbers, and 0 copies, fall back just as missing ones do.
        QTest::newRow("not numbers") << QStringList{"x", "-", "-", "-", "0", "yes"}
                                     << QStringList{"0", "", "58", footer, "1", "0"};
    }
    void settingsSection() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, read);
        const QString ini = m_fx->path(QStringLiteral("Config.ini"));
        // Only keys not marked "-" are written, so each row decides which keys are absent.
        QByteArray text = "[Receipt]\n";
        const QStringList keys = {"Print", "Printer", "Paper", "Footer", "Copies", "RentalSlips"};
        for (int i = 0; i < keys.size(); ++i)
            if (stored.at(i) != QStringLiteral("-"))
                text += (keys.at(i) + u'=' + stored.at(i) + u'\n').toUtf8();
        m_fx->writeFile(QStringLiteral("Config.ini"), text);
        // The fixture's file is loaded into Settings::current(), and ReceiptSettings::from applies
        // the fallbacks shown in the data.
        Settings::current().load(ini);
        const ReceiptSettings s = ReceiptSettings::from(Settings::current());
        const QStringList got = {QString::number(int(s.print)),       s.printer,
                                 ReceiptSettings::paperText(s.paper), s.footer,
                                 QString::number(s.copies),           s.rentalSlips ? "1" : "0"};
        QCOMPARE(got, read);
        // Written back and read again, the values stay.
        s.to(Settings::current());
        QVERIFY(Settings::current().save());
        Settings::current().load(ini);
        const ReceiptSettings again = ReceiptSettings::from(Settings::current());
        // The round trip must keep an empty footer empty and keep a paper or copy count at its
        // corrected value.
        QCOMPARE(again.footer, s.footer);
        QCOMPARE(int(again.paper), int(s.paper));
        QCOMPARE(again.copies, s.copies);
    }

    void settingsPage() {
        const QString ini = m_fx->path(QStringLiteral("Config.ini"));
        // Print=2 is the ask-after-checkout choice, shown below by its label; the page must still
        // show the stored printer name as its current entry.
        m_fx->writeFile(QStringLiteral("Config.ini"),
                        "[Receipt]\nPrint=2\nPrinter=GoneAway\nPaper=80\nFooter=明天见\nCopies=2\nRentalSlips=1\n");
        Settings::current().load(ini);
        ReceiptSettingsPage page;
        page.load(Settings::current());
        page.resize(520, 300);
        page.show();
        // Shown and exposed before the screenshot so the page is painted at its real size.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.PrintBox->currentText(), QStringLiteral("结算后询问"));
        QCOMPARE(page.PrinterBox->currentData().toString(), QStringLiteral("GoneAway"));
        QCOMPARE(page.PrinterBox->itemData(0).toString(), QString()); // the system's default first
        QCOMPARE(page.FooterEdit->text(), QStringLiteral("明天见"));
        QCOMPARE(page.CopiesBox->value(), 2);
        QVERIFY(page.RentalSlipsBox->isChecked());
        TestFixture::saveScreenshot(&page, QStringLiteral("ReceiptSettingsPage"));

        // Changes every control; apply then writes them to the settings, which are read back
        // through ReceiptSettings::from.
        page.PrintBox->setCurrentIndex(1);
        page.PrinterBox->setCurrentIndex(0);
        // Paper items carry their key as item data, so the A4 entry is found by that key instead
        // of by its position.
        page.PaperBox->setCurrentIndex(page.PaperBox->findData(QStringLiteral("A4")));
        page.CopiesBox->setValue(9);
        page.RentalSlipsBox->setChecked(false);
        QString error;
        // apply reports failure by returning false with a message in error; here it must succeed.
        QVERIFY(page.apply(Settings::current(), &error));
        const ReceiptSettings s = ReceiptSettings::from(Settings::current());
        QCOMPARE(int(s.print), 1);
        QCOMPARE(s.printer, QString());
        QCOMPARE(int(s.paper), int(Paper::A4));
        QCOMPARE(s.copies, 9);
        QVERIFY(!s.rentalSlips);
    }

    // Save is tried first with no bill shown and then after a lookup. The dialog must propose the
    // Export folder, and the saved PDF must carry the reprint mark and the bill-number barcode.
    void lookupSavesPdfWithTheSuggestedName() {
        const QString number = storeTestBill(db(), QStringLiteral("201602000011"), ShortTitles, 3);
        TLSDCXForm* lookup = openChild(LSDCXForm);
        QVERIFY(lookup);
        // No bill shown: the buttons do nothing.
        named<QPushButton>(lookup, "SavePdfButton")->click();
        // The Export folder is not even created when there is nothing to save.
        QVERIFY(!QFile::exists(m_fx->path(QStringLiteral("Export"))));

        lookup->Edit1->setText(number);
        // Runs the lookup as the search button would.
        lookup->SpeedButton1Click();
        QString suggested;
        // The handler is set up before the click because the dialog opens modally inside it; it
        // records the proposed folder and accepts with Enter.
        whenShown<QFileDialog>([&suggested](QFileDialog* dialog) {
            suggested = dialog->directory().absolutePath();
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                            Qt::Key_Return); // Enter accepts the suggestion
        });
        named<QPushButton>(lookup, "SavePdfButton")->click();
        const QString pdf = m_fx->path(QStringLiteral("Export/") + number + QStringLiteral(".pdf"));
        // Compared as canonical paths so that a trailing slash or a symlink in the fixture path
        // makes no difference.
        QCOMPARE(QDir(suggested).canonicalPath(), QDir(m_fx->path(QStringLiteral("Export"))).canonicalPath());
        QVERIFY(QFile::exists(pdf));
        const QString flat = withoutSpaces(pdfText(pdf));
        QVERIFY(flat.contains(nfkc(QStringLiteral("单据号：") + number)));
        // A PDF saved from the lookup is a reprint of a stored bill, so it carries the reprint
        // mark.
        QVERIFY(flat.contains(nfkc(QStringLiteral("重印2016-02-2910:11:12"))));
        QCOMPARE(pdfBarcodes(pdf, m_work.path()), QStringList{number});
        LSDCXForm->close();
    }

    // Two bills from the same day; the action must save the current one, the later number, and not
    // the first one stored.
    void billListSavesPdfOfTheSelectedBill() {
        storeTestBill(db(), QStringLiteral("201602000014"), ShortTitles, 2);
        const QString number = storeTestBill(db(), QStringLiteral("201602000015"), ShortTitles, 4);
        TLSDForm* list = openChild(LSDForm);
        QVERIFY(list);
        // The list shows today's bills, the newest (highest number) first and current.
        whenShown<QFileDialog>([](QFileDialog* dialog) {
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        });
        // The save action is found by its object name.
        auto* item = list->findChild<QAction*>(QStringLiteral("NSavePdf"));
        QVERIFY(item);
        item->trigger();
        const QString pdf = m_fx->path(QStringLiteral("Export/") + number + QStringLiteral(".pdf"));
        QVERIFY(QFile::exists(pdf));
        QVERIFY(withoutSpaces(pdfText(pdf)).contains(nfkc(QStringLiteral("单据号：") + number)));
        LSDForm->close();
    }

    // Bill numbers become file names: slashes turn into underscores, a leading dot turns into an
    // underscore and an empty number becomes a lone underscore, so "../../etc/passwd" gives
    // "_._.._etc_passwd".
    void pdfFileNameOfAnOddNumber_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "201602000001"
                               << "201602000001.pdf";
        QTest::newRow("up and out") << "../../etc/passwd"
                                    << "_._.._etc_passwd.pdf";
        QTest::newRow("hidden") << ".bashrc"
                                << "_bashrc.pdf";
        QTest::newRow("empty") << ""
                               << "_.pdf";
    }
    void pdfFileNameOfAnOddNumber() {
        QFETCH(QString, number);
        QFETCH(QString, file);
        // In each row the suggestion stays directly under appPath()/Export, whatever the number
        // holds.
        QCOMPARE(receiptPdfSuggestion(number), m_fx->appPath() + QStringLiteral("Export/") + file);
    }

    void preview() {
        const QString number =
            storeTestBill(db(), QStringLiteral("201602000012"), QStringList{LongTitle} + ShortTitles, 6);
        TLSDCXForm* lookup = openChild(LSDCXForm);
        lookup->Edit1->setText(number);
        lookup->SpeedButton1Click();
        bool shown = false;
        whenShown<QPrintPreviewDialog>([&shown](QPrintPreviewDialog* dialog) {
            shown = true;
            // A short wait lets the preview draw its pages before the screenshot.
            QTest::qWait(300);
            TestFixture::saveScreenshot(dialog, QStringLiteral("ReceiptPrintPreview"));
            // Rejected so that nothing is printed and the click returns.
            dialog->reject();
        });
        named<QPushButton>(lookup, "PreviewButton")->click();
        // The flag proves the preview dialog opened; if it never opened, the handler never ran.
        QVERIFY(shown);
        LSDCXForm->close();
    }

    void askAfterCheckout() {
        const QString number = storeTestBill(db(), QStringLiteral("201602000013"), ShortTitles, 2);
        // Print=2 asks after checkout; the scripted No answers that one question.
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Print"), QStringLiteral("2"));
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::No);
        printReceiptAfterCheckout(nullptr, number);
        // Exactly one question, with this text.
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().constFirst().text, QStringLiteral("是否打印小票?"));
        // With Print=0 the receipt step asks nothing.
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Print"), QStringLiteral("0"));
        MessageBox::clearShown();
        printReceiptAfterCheckout(nullptr, number);
        QVERIFY(MessageBox::shown().isEmpty());
        // Waits until the print spooler is idle before the test ends and the fixture is dropped.
        QVERIFY(PrintSpooler::instance().waitForIdle());
    }
};

QTEST_MAIN(ReceiptTest)
#include "ReceiptTest.moc"
