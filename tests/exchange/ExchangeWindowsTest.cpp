// Export from every list window and the import dialog, driven as the operator drives them.

#include "catalogue/BookImport.h"
#include "catalogue/CBFXSUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "core/Database.h"
#include "exchange/TableFile.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/ExportDialog.h"
#include "gui/ImportDialog.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "people/RYZLListUnit.h"
#include "rental/ZJDListUnit.h"
#include "retail/LSDListUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

void addBooks(Database& db, int count) {
    Transaction transaction(db);
    for (int i = 0; i < count; ++i)
        db.exec(
            QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,"
                           "添加时间,备注) VALUES(?,?,'作者',12.5,1,'社','I','图书',1,'2016-01-01 08:00:00.000','')"),
            {QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')), QStringLiteral("书%1").arg(i)});
    transaction.commit();
}

// Runs check on the next modal dialog once it shows.
void onModal(std::function<void(QWidget*)> check) {
    QTimer::singleShot(0, qApp, [check = std::move(check)] {
        QWidget* modal = nullptr;
        for (int i = 0; i < 200 && !(modal = QApplication::activeModalWidget()); ++i)
            QTest::qWait(10);
        QVERIFY(modal);
        check(modal);
        // A check that failed half-way must not leave the test waiting on the dialog.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

class ExchangeWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

private slots:
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        MessageBox::clearShown();
    }
    void cleanup() {
        for (QWidget* form : std::initializer_list<QWidget*>{TSDAForm, RYZLForm, CBFXSForm, LSDForm, ZJDListForm})
            if (form)
                delete form->parentWidget();
        m_fx.reset();
    }

    void everyListEndsItsPopupWithTheExportItems_data() {
        QTest::addColumn<int>("list");
        QTest::newRow("books") << 0;
        QTest::newRow("persons") << 1;
        QTest::newRow("publishers") << 2;
        QTest::newRow("bills") << 3;
        QTest::newRow("loans") << 4;
    }
    void everyListEndsItsPopupWithTheExportItems() {
        QFETCH(int, list);
        QueryListForm* form = nullptr;
        switch (list) {
        case 0:
            form = openChild(TSDAForm);
            break;
        case 1:
            form = openChild(RYZLForm);
            break;
        case 2:
            form = openChild(CBFXSForm);
            break;
        case 3:
            form = openChild(LSDForm);
            break;
        default:
            form = openChild(ZJDListForm);
            break;
        }
        QVERIFY(form);
        QAction* excel = named<QAction>(form, "ExportExcelItem");
        QAction* csv = named<QAction>(form, "ExportCsvItem");
        QCOMPARE(excel->text(), QStringLiteral("导出Excel..."));
        QCOMPARE(csv->text(), QStringLiteral("导出CSV..."));
        QCOMPARE(excel->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QVERIFY(form->actions().contains(excel)); // Ctrl+E works without the menu
        QMenu* popup = nullptr;
        for (QMenu* menu : form->findChildren<QMenu*>())
            if (menu->actions().contains(excel))
                popup = menu;
        QVERIFY(popup);
        QVERIFY(popup->actions().size() >= 3);
        QCOMPARE(popup->actions().last(), csv);
        QCOMPARE(popup->actions().at(popup->actions().size() - 2), excel);
        QVERIFY(popup->actions().at(popup->actions().size() - 3)->isSeparator());
    }

    void ctrlEWritesEveryRowOfTheSearchThroughQtsOwnDialog() {
        addBooks(db(), 1300);
        TTSDAForm* form = openChild(TSDAForm);
        named<SearchBox>(form, "JCDRSearchBox")->setText(QStringLiteral("书1"));
        QTest::keyClick(named<SearchBox>(form, "JCDRSearchBox"), Qt::Key_Return);
        const QueryModel* model = form->query();
        QCOMPARE(model->totalRows(), 411); // 书1, 书10..19, 书100..199, 书1000..1299
        AppContext::mdiArea()->show();
        QVERIFY(QTest::qWaitForWindowActive(AppContext::mdiArea()));
        DataGrid* grid = named<DataGrid>(form, "cc");
        grid->setFocus();
        QString suggested;
        onModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            suggested = dialog->selectedFiles().value(0);
            TestFixture::saveScreenshot(dialog, QStringLiteral("ExportFileDialog"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return); // Enter accepts the suggestion
        });
        QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(suggested, m_fx->path(QStringLiteral("Export/图书资料-20160229-101112.xlsx")));
        QVERIFY(QFile::exists(suggested));
        const TableData table = TableFile::read(suggested);
        QCOMPARE(table.header, model->columnNames());
        QCOMPARE(int(table.rows.size()), 411);
        for (int row : {0, 200, 410})
            QCOMPARE(table.rows[std::size_t(row)].at(1), model->text(row, QStringLiteral("内部编码")));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void csvItemFollowsTheGridsColumnOrder() {
        addBooks(db(), 3);
        TTSDAForm* form = openChild(TSDAForm);
        DataGrid* grid = named<DataGrid>(form, "cc");
        grid->horizontalHeader()->moveSection(2, 0); // 书籍名称 first
        grid->horizontalHeader()->hideSection(10);   // no 备注
        const QString path = m_fx->path(QStringLiteral("list.csv"));
        ExportDialog::setNextFileName(path);
        named<QAction>(form, "ExportCsvItem")->trigger();
        const TableData table = TableFile::read(path);
        QCOMPARE(table.header, QStringList({"书籍名称", "序号", "内部编码", "作者", "单价", "数量", "出版发行社",
                                            "中图分类号", "介质", "添加时间"}));
        QCOMPARE(table.rows.at(0).mid(0, 3), QStringList({"书2", "3", "000002"}));
    }

    void billListExportsEveryBillBeforeTheGridHoldsThemAll() {
        const int bills = int(TLSDForm::FirstLines) + 52;
        {
            Transaction transaction(db());
            for (int i = 0; i < bills; ++i)
                db().exec(
                    QStringLiteral("INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,"
                                   "找零,内部编码,书籍名称,作者,单价,数量,金额,出版发行社,中图分类号,介质,添加时间) "
                                   "VALUES(?,'店',1,1,9,9,10,1,'0012','书','作者',9,1,9,'社','I','图书',?)"),
                    {QStringLiteral("2016020%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("2016-02-29 09:%1:%2.000")
                                                                                 .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                                                                                 .arg(i % 60, 2, 10, QChar(u'0'))});
            transaction.commit();
        }
        TLSDForm* form = openChild(LSDForm);
        QCOMPARE(form->query()->totalRows(), TLSDForm::FirstLines); // the first lines only, so far
        const QString path = m_fx->path(QStringLiteral("bills.csv"));
        ExportDialog::setNextFileName(path);
        QVERIFY(form->exportList(true));
        const TableData table = TableFile::read(path);
        QCOMPARE(int(table.rows.size()), bills);
        QCOMPARE(table.header, form->query()->columnNames());
    }

    void failedExportSaysWhy() {
        TTSDAForm* form = openChild(TSDAForm);
        QDir().mkpath(m_fx->path(QStringLiteral("folder.xlsx")));
        ExportDialog::setNextFileName(m_fx->path(QStringLiteral("folder.xlsx")));
        QVERIFY(!form->exportList(false));
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::shown().first().text.startsWith(QStringLiteral("导出失败：")));
    }

    void importDialogMapsPreviewsRefusesAndImports() {
        // Columns in another order, the price under another name, one row refused.
        m_fx->writeFile(
            QStringLiteral("books.csv"),
            QStringLiteral("书籍名称,内部编码,价格,备注\r\n红楼梦,0001,35.5,\"第一,二册\"\r\n西游记,,20,\r\n"
                           "水浒传,0003,28,\r\n")
                .toUtf8());
        ImportDialog::setNextFileName(m_fx->path(QStringLiteral("books.csv")));
        QStringList refused;
        onModal([&](QWidget* modal) {
            auto* form = qobject_cast<TImportForm*>(modal);
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("导入图书资料"));
            QCOMPARE(form->MapBoxes.at(0)->currentText(), QStringLiteral("内部编码"));
            QCOMPARE(form->MapBoxes.at(1)->currentText(), QStringLiteral("书籍名称"));
            QCOMPARE(form->MapBoxes.at(3)->currentText(), QStringLiteral("（不导入）"));
            QCOMPARE(form->PreviewGrid->rowCount(), 0); // no price: every row refused
            form->MapBoxes.at(3)->setCurrentIndex(form->MapBoxes.at(3)->findText(QStringLiteral("价格")));
            QCOMPARE(form->PreviewGrid->rowCount(), 2);
            QCOMPARE(form->PreviewGrid->item(0, 1)->text(), QStringLiteral("0001"));
            QCOMPARE(form->PreviewGrid->item(0, 9)->text(), QStringLiteral("第一,二册"));
            for (int r = 0; r < form->RefusedGrid->rowCount(); ++r)
                refused << form->RefusedGrid->item(r, 0)->text() + u' ' + form->RefusedGrid->item(r, 1)->text();
            TestFixture::saveScreenshot(form, QStringLiteral("ImportForm"));
            QTest::mouseClick(form->ImportButton, Qt::LeftButton);
        });
        BookImport books;
        QVERIFY(ImportDialog::importFile(nullptr, books));
        QCOMPARE(refused, QStringList({"3 内部编码错误,请检查！"}));
        QCOMPARE(
            rowsOf(db(), QStringLiteral("SELECT 内部编码,书籍名称,单价,数量,介质,备注 FROM 图书资料 ORDER BY 序号")),
            QList<QVariantList>(
                {{"0001", "红楼梦", 35.5, 1, "图书", "第一,二册"}, {"0003", "水浒传", 28, 1, "图书", ""}}));
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("导入完成：新增2条，更新0条，跳过0条"));
    }

    void updateKeepsWhatTheFileDoesNotFill() {
        addBooks(db(), 1); // 000000: 作者, 社, I as stored
        m_fx->writeFile(QStringLiteral("books.csv"),
                        QByteArray("内部编码,书籍名称,单价,数量\r\n000000,新书名,30,4\r\n"));
        ImportDialog::setNextFileName(m_fx->path(QStringLiteral("books.csv")));
        onModal([&](QWidget* modal) {
            auto* form = qobject_cast<TImportForm*>(modal);
            QVERIFY(form);
            QTest::mouseClick(form->UpdateRadio, Qt::LeftButton);
            // The preview: the file's values where it has them, the stored ones in the columns it has not.
            QCOMPARE(form->PreviewGrid->item(0, 2)->text(), QStringLiteral("新书名"));
            QCOMPARE(form->PreviewGrid->item(0, 3)->text(), QStringLiteral("作者"));
            QCOMPARE(form->PreviewGrid->item(0, 6)->text(), QStringLiteral("社"));
            TestFixture::saveScreenshot(form, QStringLiteral("ImportFormUpdate"));
            QTest::mouseClick(form->ImportButton, Qt::LeftButton);
        });
        BookImport books;
        QVERIFY(ImportDialog::importFile(nullptr, books));
        QCOMPARE(rowsOf(db(), QStringLiteral("SELECT 书籍名称,作者,单价,数量,出版发行社,中图分类号 FROM 图书资料")),
                 QList<QVariantList>({{"新书名", "作者", 30, 4, "社", "I"}}));
    }

    void longImportShowsItsProgressAndCancelsWhole() {
        QByteArray csv = "内部编码,书籍名称,单价\r\n";
        for (int i = 0; i < 60000; ++i)
            csv += QStringLiteral("N%1,书%1,9.5\r\n").arg(i).toUtf8();
        BookImport books;
        TImportForm form(books, TableFile::parseCsv(csv));
        form.show();
        bool progressShown = false;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, [&] {
            auto* progress = form.findChild<QProgressDialog*>(QStringLiteral("ImportProgress"));
            if (progress && progress->isVisible()) {
                progressShown = true;
                TestFixture::saveScreenshot(progress, QStringLiteral("ImportProgress"));
                progress->cancel();
            }
        });
        cancel.start(50);
        form.ImportButtonClick();
        QVERIFY(progressShown);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("导入已取消，没有写入任何资料"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(), 0);
    }

    void damagedImportFileIsRefusedWithItsReason() {
        m_fx->writeFile(QStringLiteral("broken.xlsx"), QByteArray("PK\x03\x04") + QByteArray(4096, '\xFF'));
        ImportDialog::setNextFileName(m_fx->path(QStringLiteral("broken.xlsx")));
        BookImport books;
        QVERIFY(!ImportDialog::importFile(nullptr, books));
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().text, QStringLiteral("导入失败：文件已损坏，不是有效的Excel文件(.xlsx)"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(), 0);
    }
};

QTEST_MAIN(ExchangeWindowsTest)
#include "ExchangeWindowsTest.moc"
