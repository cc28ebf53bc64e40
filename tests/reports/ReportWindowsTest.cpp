// The report windows in the program: the menu opens them, the day report follows its date entry and the
// counted cash, saves a PDF of the receipt paper holding every figure and exports its figures; the sales report
// reads a period in steps, fills its pages and exports the page shown.

#include "../retail/ReceiptTestSupport.h"
#include "AppTestSupport.h"
#include "ReportFixtures.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Settings.h"
#include "gui/DocumentPrinter.h"
#include "gui/ExportDialog.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "reports/XSBBUnit.h"
#include "reports/YYRBUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>

#include <cmath>

using namespace AppTest;
using namespace ReportFixture;
using namespace ReceiptCheck;

namespace {

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString cell(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// The value shown beside a caption in the day report.
QString figure(const QString& caption) {
    QTableWidget* grid = YYRBForm->StringGrid1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (cell(grid, r, 0) == caption)
            return cell(grid, r, 1);
    return QStringLiteral("<none>");
}

void fillShop(Database& db) {
    // The pinned day is 2016-02-29; the day before has one bill more.
    addTwoBills(db, QStringLiteral("2016-02-29"), QStringLiteral("2016-02-29 23:59:59.999"));
    addBill(
        db,
        {"201602000003", "2016-02-28 15:00:00.000", "30", "30.0", "30", "0", {{"A3", "活着", "作家出版社", 1, "30"}}});
    addLoan(db, "2016-02-29 09:00:00.000", {}, "50");
}

} // namespace

class ReportWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void dayReportFollowsTheDateAndTheCountedCash() {
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
        fillShop(MainForm->FDConnection1);

        menuItem("N41")->trigger();
        QVERIFY(YYRBForm);
        QCOMPARE(MainForm->mdiArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("营业日报"));
        QCOMPARE(YYRBForm->DateEdit1->date(), QDate(2016, 2, 29));
        QCOMPARE(figure("零售单数"), QStringLiteral("2"));
        QCOMPARE(figure("订单总金额"), QStringLiteral("69.05"));
        QCOMPARE(figure("折扣"), QStringLiteral("5.05"));
        QCOMPARE(figure("应有现金"), QStringLiteral("64.00"));
        QCOMPARE(figure("借出"), QStringLiteral("1"));

        typeText(YYRBForm->Edit1, QStringLiteral("63.5"));
        QCOMPARE(YYRBForm->Label1->text(), QStringLiteral("差额：-0.50"));
        QVERIFY(YYRBForm->Label1->styleSheet().contains(QStringLiteral("#d00000")));
        TestFixture::saveScreenshot(YYRBForm->parentWidget(), "report-day");
        YYRBForm->Edit1->setText(QStringLiteral("64"));
        QCOMPARE(YYRBForm->Label1->text(), QStringLiteral("差额：0.00"));
        QVERIFY(YYRBForm->Label1->styleSheet().isEmpty());

        // The arrow key steps the date back a day, and the figures follow.
        YYRBForm->DateEdit1->setFocus();
        YYRBForm->DateEdit1->setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(YYRBForm->DateEdit1, Qt::Key_Down);
        QCOMPARE(YYRBForm->DateEdit1->date(), QDate(2016, 2, 28));
        QCOMPARE(figure("零售单数"), QStringLiteral("1"));
        QCOMPARE(figure("应有现金"), QStringLiteral("30.00"));
        QCOMPARE(YYRBForm->Label1->text(), QStringLiteral("差额：34.00"));

        // 保存PDF writes the day as a receipt-wide PDF in the shop's Export folder, holding every figure.
        YYRBForm->Edit1->setText(QStringLiteral("30"));
        whenShown<QFileDialog>([](QFileDialog* dialog) {
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        });
        YYRBForm->Button2Click();
        const QString pdf = fixture.path("Export/营业日报-2016-02-28.pdf");
        QVERIFY(QFile::exists(pdf));
        if (haveTool(QStringLiteral("pdftotext"))) {
            const QString flat = withoutSpaces(pdfText(pdf));
            for (const QString& figure :
                 {QStringLiteral("营业日报"), QStringLiteral("日期2016-02-28"), QStringLiteral("零售单数1"),
                  QStringLiteral("购书总数量1"), QStringLiteral("订单总金额30.00"), QStringLiteral("折扣0.00"),
                  QStringLiteral("实收30.00"), QStringLiteral("找零0.00"), QStringLiteral("应有现金30.00"),
                  QStringLiteral("借出0"), QStringLiteral("借出押金0.00"), QStringLiteral("实点现金30.00"),
                  QStringLiteral("差额0.00")})
                QVERIFY2(flat.contains(nfkc(figure)), qPrintable(figure + u'\n' + flat));
            const auto [width, right] = pageWidthAndRightmostWord(pdf);
            QVERIFY2(width < 58 / 25.4 * 72 + 1, qPrintable(QString::number(width))); // a 58 mm roll
            QVERIFY(right <= width);
        }

        // 打印 goes to the receipt printer through the spooler; a printer that is not there says so once.
        Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"),
                                     QStringLiteral("NoSuchQueue"));
        MessageBox::clearShown();
        YYRBForm->Button1Click();
        QVERIFY(PrintSpooler::instance().waitForIdle());
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().constFirst().text.startsWith(QStringLiteral("打印失败：")),
                 qPrintable(MessageBox::shown().constFirst().text));
        MessageBox::clearShown();

        // 导出Excel... and 导出CSV... write the figures, counts and amounts in their own columns.
        YYRBForm->Edit1->setText(QStringLiteral("64"));
        ExportDialog::setNextFileName(fixture.path("day.csv"));
        QVERIFY(YYRBForm->exportTable(TableExport::Format::Csv));
        const QString text = fileText(fixture.path("day.csv"));
        QVERIFY(text.contains(QStringLiteral("应有现金,,30\r\n")));
        QVERIFY(text.contains(QStringLiteral("差额,,34\r\n")));
        ExportDialog::setNextFileName(fixture.path("day.xlsx"));
        QVERIFY(YYRBForm->exportTable(TableExport::Format::Xlsx));
        QVERIFY(QFile::exists(fixture.path("day.xlsx")));
        QCOMPARE(YYRBForm->Button3->menu()->actions().size(), 2);
        QCOMPARE(YYRBForm->Button3->menu()->actions().at(0)->text(), QStringLiteral("导出Excel..."));
        QCOMPARE(YYRBForm->Button3->menu()->actions().at(1)->text(), QStringLiteral("导出CSV..."));
    }

    // The choice of till: the whole shop by default, or one of the tills the day's records name, whose figures
    // alone the report then shows, names and saves.
    void dayReportOfOneTill() {
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
        Database& db = MainForm->FDConnection1;
        fillShop(db);
        db.exec(QStringLiteral("INSERT INTO 付款明细(单据号,付款方式,金额,添加时间,收银台) VALUES('201602000001','现金',50,"
                               "'2016-02-29','一号台'),('201602000002','现金',20,'2016-02-29 23:59:59.999','二号台')"));

        menuItem("N41")->trigger();
        QVERIFY(YYRBForm);
        QComboBox* tills = YYRBForm->TillBox;
        const auto items = [tills] {
            QStringList texts;
            for (int i = 0; i < tills->count(); ++i)
                texts << tills->itemText(i);
            return texts;
        };
        QCOMPARE(items(), (QStringList{QStringLiteral("全部"), QStringLiteral("一号台"), QStringLiteral("二号台")}));
        QCOMPARE(tills->currentIndex(), 0);
        QCOMPARE(figure("零售单数"), QStringLiteral("2"));
        QCOMPARE(figure("收银台"), QStringLiteral("<none>"));

        tills->setCurrentIndex(1);
        QCOMPARE(figure("收银台"), QStringLiteral("一号台"));
        QCOMPARE(figure("零售单数"), QStringLiteral("1"));
        QCOMPARE(figure("应有现金"), QStringLiteral("45.00"));
        QCOMPARE(figure("借出"), QStringLiteral("0")); // the loan was stored before loans kept their tills
        TestFixture::saveScreenshot(YYRBForm->parentWidget(), "report-day-till");

        whenShown<QFileDialog>([](QFileDialog* dialog) {
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        });
        YYRBForm->Button2Click();
        const QString pdf = fixture.path("Export/营业日报-2016-02-29-一号台.pdf");
        QVERIFY(QFile::exists(pdf));
        if (haveTool(QStringLiteral("pdftotext"))) {
            const QString flat = withoutSpaces(pdfText(pdf));
            for (const QString& figure : {QStringLiteral("收银台一号台"), QStringLiteral("零售单数1")})
                QVERIFY2(flat.contains(nfkc(figure)), qPrintable(figure + u'\n' + flat));
        }

        // A day whose records name no till offers the whole shop alone; the day back names the tills again.
        YYRBForm->DateEdit1->setDate(QDate(2016, 2, 28));
        QCOMPARE(items(), QStringList{QStringLiteral("全部")});
        QCOMPARE(figure("零售单数"), QStringLiteral("1"));
        YYRBForm->DateEdit1->setDate(QDate(2016, 2, 29));
        QCOMPARE(items().size(), 3);
        QCOMPARE(tills->currentIndex(), 0);
        QCOMPARE(figure("零售单数"), QStringLiteral("2"));
    }

    void salesReportReadsAPeriodAndFillsItsPages() {
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
        fillShop(MainForm->FDConnection1);

        menuItem("N42")->trigger();
        QVERIFY(XSBBForm);
        QTRY_VERIFY(XSBBForm->finished());
        QCOMPARE(XSBBForm->ComboBox1->currentText(), QStringLiteral("本月"));
        QCOMPARE(XSBBForm->Grid1->rowCount(), 29 + 1); // February 2016 and the total
        QCOMPARE(cell(XSBBForm->Grid1, 29, 3), QStringLiteral("94.00"));
        QVERIFY(XSBBForm->ChartView1->chart()->series().size() == 2);
        QVERIFY(XSBBForm->StatusBar1->panelText(0).contains(QStringLiteral("单据数：3")));
        TestFixture::saveScreenshot(XSBBForm->parentWidget(), "report-sales");

        // A range of twelve whole months reads a month at a time and groups by month.
        XSBBForm->ComboBox1->setCurrentIndex(4);
        XSBBForm->DateEdit1->setDate(QDate(2015, 3, 1));
        XSBBForm->DateEdit2->setDate(QDate(2016, 2, 29));
        XSBBForm->Button1Click();
        QTRY_VERIFY(XSBBForm->finished());
        QCOMPARE(XSBBForm->report()->stepCount(), 1 + 12 + SalesReport::TitleSteps);
        QCOMPARE(XSBBForm->Grid1->rowCount(), 12 + 1);
        QCOMPARE(cell(XSBBForm->Grid1, 11, 0), QStringLiteral("2016-02"));

        XSBBForm->PageControl1->setCurrentIndex(2);
        QCOMPARE(cell(XSBBForm->Grid3, 0, 1), QStringLiteral("A3"));
        QCOMPARE(cell(XSBBForm->Grid3, 0, 3), QStringLiteral("2"));

        // A month without sales: the value axes step by whole numbers, each label once ("0, 1", not "0, 0, 1, 1").
        XSBBForm->DateEdit1->setDate(QDate(2015, 6, 1));
        XSBBForm->DateEdit2->setDate(QDate(2015, 6, 30));
        XSBBForm->Button1Click();
        QTRY_VERIFY(XSBBForm->finished());
        for (const char* name : {"ValueAxis", "LineValueAxis"}) {
            QValueAxis* axis = nullptr;
            for (QAbstractAxis* a : XSBBForm->ChartView1->chart()->axes())
                if (a->objectName() == QLatin1String(name))
                    axis = qobject_cast<QValueAxis*>(a);
            QVERIFY2(axis, name);
            QCOMPARE(axis->min(), 0.0);
            QVERIFY(axis->max() >= 1);
            const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
            QVERIFY2(step >= 1 && step == std::floor(step), qPrintable(QString::number(step)));
        }

        // At the keyboard: 本年 chosen with the arrow keys runs at once; a date changed makes the period 自定义,
        // and Tab on to 统计 and Enter read the dates shown.
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        XSBBForm->ComboBox1->setFocus();
        const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        key(Qt::Key_Up);
        QCOMPARE(XSBBForm->ComboBox1->currentText(), QStringLiteral("本年"));
        QTRY_VERIFY(XSBBForm->finished());
        QCOMPARE(XSBBForm->DateEdit1->date(), QDate(2016, 1, 1));
        QCOMPARE(XSBBForm->DateEdit2->date(), QDate(2016, 12, 31));
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), XSBBForm->DateEdit1);
        key(Qt::Key_Down); // the year, the first part of the date
        QCOMPARE(XSBBForm->DateEdit1->date(), QDate(2015, 1, 1));
        QCOMPARE(XSBBForm->ComboBox1->currentText(), QStringLiteral("自定义"));
        for (int i = 0; i < 6; ++i) // Tab goes through year, month and day of each date, then on
            key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), XSBBForm->Button1);
        key(Qt::Key_Return);
        QTRY_VERIFY(XSBBForm->finished());
        QCOMPARE(XSBBForm->report()->stepCount(), 1 + 24 + SalesReport::TitleSteps); // 2015-01 to 2016-12
        QCOMPARE(XSBBForm->Grid1->rowCount(), 24 + 1);
        QCOMPARE(XSBBForm->DateEdit1->date(), QDate(2015, 1, 1));

        // 导出 writes the table of the page shown.
        ExportDialog::setNextFileName(fixture.path("top.csv"));
        QVERIFY(XSBBForm->exportPage(TableExport::Format::Csv));
        QVERIFY(fileText(fixture.path("top.csv")).contains(QStringLiteral("1,A3,活着,2,49\r\n")));
        ExportDialog::setNextFileName(fixture.path("top.xlsx"));
        QVERIFY(XSBBForm->exportPage(TableExport::Format::Xlsx));
        QVERIFY(QFile::exists(fixture.path("top.xlsx")));
    }
};

QTEST_MAIN(ReportWindowsTest)
#include "ReportWindowsTest.moc"
