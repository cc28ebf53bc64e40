// The book list: search and ordering, its popup commands, and the refresh by the editor.

#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "core/DateTimes.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Reads the system clipboard as plain text, so each copy command can be judged by what it leaves
// there.
QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

// Qt Test runs init before each test function and each data row and cleanup after it, so every
// case starts with a new TestFixture and database and no books carried over.
class BookListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;

    // The editor's controls by name.
    LabeledEdit* field(const char* name) { return named<LabeledEdit>(TSDAAddForm, name); }
    QComboBox* choice(const char* name) { return named<QComboBox>(TSDAAddForm, name); }
    Database& db() { return m_fx->db(); }
    // The helpers below look their widgets up under TSDAForm, so each test calls list() before
    // using them.
    TTSDAForm* list() { return openChild(TSDAForm); }
    // The 内部编码 column of the query behind the grid, in the order shown, so one comparison checks
    // both which books match and their order.
    QStringList shownCodes() {
        return shownColumn(named<QueryModel>(TSDAForm, "FDQuery1"), QStringLiteral("内部编码"));
    }
    // First panel of the list's status bar, which the tests expect to read 当前记录数：n with n the
    // number of shown rows.
    QString status() { return named<StatusBar>(TSDAForm, "StatusBar1")->panelText(0); }
    // Finds an action under the list by object name and fires it; QVERIFY2 fails the test with
    // that name when no such action exists.
    void trigger(const char* item) {
        auto* action = TSDAForm->findChild<QAction*>(QString::fromLatin1(item));
        QVERIFY2(action, item);
        action->trigger();
    }
    // Return in the box is what starts the search here; searchButtonRunsTheSearch covers the box's
    // button.
    void search(const QString& text) {
        named<SearchBox>(TSDAForm, "JCDRSearchBox")->setText(text);
        QTest::keyClick(named<SearchBox>(TSDAForm, "JCDRSearchBox"), Qt::Key_Return);
    }
    // Commands act on the grid's current row, and row 0 is the top of the shown order, so with
    // newest serial first row 1 is the second newest serial.
    void selectRow(int row) {
        DataGrid* grid = named<DataGrid>(TSDAForm, "cc");
        grid->setCurrentIndex(grid->model()->index(row, 1));
    }

    // Serial numbers 1 to 7 in this order; the added times do not follow the serial numbers.
    void addShelf() {
        // Several books carry a text that a search must treat specially: a quote (CD-100), an
        // underscore (A_C) and a backslash (X\Y).
        addBook(db(), {.code = "BK-001",
                       .name = "朝花夕拾",
                       .author = "鲁迅",
                       .publisher = "人民文学出版社",
                       .classification = "I210",
                       .added = "2016-01-05 09:00:00.000"});
        // BK-002 has status 0, the state the list never shows; every other book keeps the default
        // status of 1.
        addBook(db(),
                {.code = "BK-002", .name = "呐喊", .author = "鲁迅", .status = 0, .added = "2016-01-09 09:00:00.000"});
        addBook(db(), {.code = "CD-100",
                       .name = "O'Reilly 精选",
                       .publisher = "O'Reilly",
                       .medium = "CD",
                       .added = "2015-12-01 09:30:00.000"});
        addBook(db(), {.code = "A_C", .name = "下划线", .medium = "期刊", .added = "2016-02-01 10:00:00.000"});
        // ABC's added time has no clock part, yet it still sorts between 2016-02-01 and
        // 2016-01-05.
        addBook(db(), {.code = "ABC", .name = "普通", .medium = "其它", .added = "2016-01-20"});
        addBook(db(), {.code = "BK-003", .name = "精选集", .added = "2015-11-11 11:11:11.000"});
        addBook(db(), {.code = "X\\Y", .name = "反斜杠", .added = "2015-10-10 10:10:10.000"});
    }

private slots:
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() { m_fx.reset(); }

    // Without a search, six of the seven books show, BK-002 being the status-0 one, from X\Y
    // (serial 7) down to BK-001 (serial 1).
    void opensOnEveryActiveBookNewestSerialFirst() {
        addShelf();
        TTSDAForm* form = list();
        QCOMPARE(form->windowTitle(), QStringLiteral("图书资料"));
        QCOMPARE(named<QueryModel>(form, "FDQuery1")->columnNames(),
                 QStringList({"序号", "内部编码", "书籍名称", "作者", "单价", "数量", "出版发行社", "中图分类号",
                              "介质", "添加时间", "备注"}));
        QCOMPARE(shownCodes(), QStringList({"X\\Y", "BK-003", "ABC", "A_C", "CD-100", "BK-001"}));
        QCOMPARE(status(), QStringLiteral("当前记录数：6"));
        // At least the given widths; an ISBN-13 and a time with seconds are never cut off.
        auto* grid = named<DataGrid>(form, "cc");
        // Minimum widths for grid columns 1 to 10, checked as columnWidth(i + 1), so column 0 is
        // left out.
        const QList<int> widths{103, 172, 60, 47, 47, 135, 69, 65, 129, 146};
        for (int i = 0; i < widths.size(); ++i)
            QVERIFY(grid->columnWidth(i + 1) >= widths.at(i));
        // Column 1 is 内部编码 and column 9 is 添加时间 in the query's column order; each must be wider
        // than a sample text plus 8 pixels in the grid's own font.
        QVERIFY(grid->columnWidth(1) > grid->fontMetrics().horizontalAdvance(QStringLiteral("9787268007316")) + 8);
        QVERIFY(grid->columnWidth(9) >
                grid->fontMetrics().horizontalAdvance(QStringLiteral("2016/12/28 23:58:58")) + 8);
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        // bySerial is the order with no search; byAdded is the order any search gives, newest 添加时间
        // first, e.g. A_C (2016-02-01) before ABC (2016-01-20).
        const QStringList bySerial = {"X\\Y", "BK-003", "ABC", "A_C", "CD-100", "BK-001"};
        const QStringList byAdded = {"A_C", "ABC", "BK-001", "CD-100", "BK-003", "X\\Y"};
        // Empty or blank-only text counts as no search and keeps the opening, newest-serial order.
        QTest::newRow("empty: newest serial first") << "" << bySerial;
        QTest::newRow("blanks: newest serial first") << "   " << bySerial;
        // A lone % matches every shown book, so this row shows that a search switches the order to
        // 添加时间.
        QTest::newRow("per-cent: everything, newest added first") << "%" << byAdded;
        // Matching ignores case, and BK-001 (2016-01-05) comes before BK-003 (2015-11-11) by added
        // time; BK-002 stays hidden.
        QTest::newRow("code in lower case, newest added first") << "bk" << QStringList({"BK-001", "BK-003"});
        // _ matches any single character, so A_C finds ABC as well.
        QTest::newRow("underscore is a wildcard") << "A_C" << QStringList({"A_C", "ABC"});
        QTest::newRow("single quote is literal") << "'" << QStringList({"CD-100"});
        QTest::newRow("backslash is literal") << "\\" << QStringList({"X\\Y"});
        QTest::newRow("title") << "精选" << QStringList({"CD-100", "BK-003"});
        // Only blank-only text is dropped; a leading blank stays part of the pattern, so it
        // matches 'O'Reilly 精选' but not BK-003's '精选集'.
        QTest::newRow("leading blank is part of the text") << " 精选" << QStringList({"CD-100"});
        QTest::newRow("publisher") << "o'reilly" << QStringList({"CD-100"});
        QTest::newRow("classification") << "i210" << QStringList({"BK-001"});
        QTest::newRow("medium") << "期刊" << QStringList({"A_C"});
        // 鲁迅 is BK-001's author, yet nothing comes back, so the author column is not among the
        // searched ones.
        QTest::newRow("author is not searched") << "鲁迅" << QStringList();
        QTest::newRow("deleted books never show") << "BK-002" << QStringList();
        // Everything from the NUL on is ignored, so this row gives the same result as A_C.
        QTest::newRow("text ends at a NUL")
            << QStringLiteral("A_C") + QChar(u'\0') + "zz" << QStringList({"A_C", "ABC"});
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        addShelf();
        list();
        // A search that matches nothing runs first, so the later checks prove the second search
        // replaced the grid rather than left the opening rows.
        search(QStringLiteral("nothing like this"));
        QCOMPARE(status(), QStringLiteral("当前记录数：0"));
        search(text);
        QCOMPARE(shownCodes(), codes);
        QCOMPARE(status(), QStringLiteral("当前记录数：%1").arg(codes.size()));
    }

    void searchButtonRunsTheSearch() {
        addShelf();
        list();
        named<SearchBox>(TSDAForm, "JCDRSearchBox")->setText(QStringLiteral("cd"));
        named<SearchBox>(TSDAForm, "JCDRSearchBox")->searchButton()->trigger();
        QCOMPARE(shownCodes(), QStringList({"CD-100"}));
    }

    // While the list shows the search bk, two books are saved from the editor; only BK-9 matches,
    // and it comes first, so each save re-runs the current search.
    void editorSavesRefreshTheCurrentSearch() {
        addShelf();
        list();
        search(QStringLiteral("bk"));
        TTSDAAddForm* editor = openChild(TSDAAddForm);
        for (const char* code : {"BK-9", "ZZ-1"}) {
            field("A1")->setText(QString::fromLatin1(code));
            field("A3")->setText(QStringLiteral("1"));
            QTest::mouseClick(named<QPushButton>(editor, "OKSpeedButton"), Qt::LeftButton);
        }
        QCOMPARE(shownCodes(), QStringList({"BK-9", "BK-001", "BK-003"}));
        QCOMPARE(status(), QStringLiteral("当前记录数：3"));
    }

    void editOpensTheRowInTheEditor_data() {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<int>("index");
        QTest::newRow("图书") << "图书" << 0;
        QTest::newRow("期刊") << "期刊" << 1;
        QTest::newRow("CD") << "CD" << 2;
        QTest::newRow("其它") << "其它" << 3;
        // A 介质 outside the four known texts falls back to index 0, the same as 图书.
        QTest::newRow("unknown medium") << "磁带" << 0;
    }
    void editOpensTheRowInTheEditor() {
        QFETCH(QString, medium);
        QFETCH(int, index);
        // OTHER (serial 1) and NEWEST (serial 3) bracket BK-7 (serial 2), so in the newest-first
        // list BK-7 is row 1.
        addBook(db(), {.code = "OTHER"});
        addBook(db(), {.code = "BK-7",
                       .name = "书",
                       .author = "人",
                       .price = "37.5",
                       .count = 4,
                       .publisher = "社",
                       .classification = "K20",
                       .medium = medium,
                       .added = "2016-02-03 04:05:06.000",
                       .memo = "注"});
        addBook(db(), {.code = "NEWEST"});
        // An editor already open with other texts is overwritten without a question.
        TTSDAAddForm* editor = openChild(TSDAAddForm);
        for (LabeledEdit* edit : editor->findChildren<LabeledEdit*>())
            edit->setText(QStringLiteral("STALE"));
        // The combo box starts at index 2 so each row, unknown medium included, must show its
        // index being set.
        choice("ComboBoxJZ")->setCurrentIndex(2);
        list();
        selectRow(1);
        trigger("N1");

        QCOMPARE(field("A1")->text(), QStringLiteral("BK-7"));
        QCOMPARE(field("A2")->text(), QStringLiteral("书"));
        QCOMPARE(field("A10")->text(), QStringLiteral("人"));
        QCOMPARE(field("A3")->text(), QStringLiteral("37.5"));
        QCOMPARE(field("A4")->text(), QStringLiteral("4"));
        QCOMPARE(field("A5")->text(), QStringLiteral("社"));
        QCOMPARE(field("A6")->text(), QStringLiteral("K20"));
        // The added time comes back through DateTimes::regionalText, not as the stored text.
        QCOMPARE(field("A8")->text(), DateTimes::regionalText(QDateTime(QDate(2016, 2, 3), QTime(4, 5, 6))));
        QCOMPARE(field("A9")->text(), QStringLiteral("注"));
        QCOMPARE(choice("ComboBoxJZ")->currentIndex(), index);
        // After loading, the whole of A4's text is expected to be selected.
        QCOMPARE(field("A4")->selectedText(), QStringLiteral("4"));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void copyOneColumn_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("copied");
        // Each row names an action and the value of one column of BK-7 that it is expected to
        // copy.
        QTest::newRow("内部编码") << "N17"
                                  << "BK-7";
        QTest::newRow("书籍名称") << "N19"
                                  << "书";
        QTest::newRow("作者") << "N2"
                              << "人";
        QTest::newRow("出版发行社") << "N20"
                                    << "社";
        QTest::newRow("中图分类号") << "N18"
                                    << "K20";
    }
    void copyOneColumn() {
        QFETCH(QString, item);
        QFETCH(QString, copied);
        addBook(db(), {.code = "BK-7", .name = "书", .author = "人", .publisher = "社", .classification = "K20"});
        // NEWEST takes serial 2, which puts BK-7 at row 1 for selectRow.
        addBook(db(), {.code = "NEWEST"});
        list();
        selectRow(1);
        trigger(qPrintable(item));
        QCOMPARE(clipboardText(), copied);
    }

    // With the single row and no selectRow call, N22 copies eleven lines, one per query column in
    // order, each a label, ：, and the value, joined by CRLF with none after the last.
    void bookInformationCopiesElevenLines() {
        addBook(db(), {.code = "CD-100",
                       .name = "O'Reilly 精选",
                       .author = "佚名",
                       .price = "12.5",
                       .count = 2,
                       .publisher = "O'Reilly",
                       .classification = "TP3",
                       .medium = "CD",
                       .added = "2015-12-01 09:30:00.000",
                       .memo = "附光盘"});
        list();
        trigger("N22");
        // The expected added time is built with the same regional formatting the list uses, so the
        // check does not depend on the machine's locale.
        const QString added = DateTimes::regionalText(QDateTime(QDate(2015, 12, 1), QTime(9, 30)));
        QCOMPARE(clipboardText(),
                 QStringLiteral("序    号：1\r\n内部编码：CD-100\r\n书籍名称：O'Reilly 精选\r\n作    者：佚名\r\n"
                                "单    价：12.5\r\n数    量：2\r\n出版发行社：O'Reilly\r\n"
                                "中图分类号：TP3\r\n介    质：CD\r\n添加时间：") +
                     added + QStringLiteral("\r\n备    注：附光盘"));
    }

    void softDelete_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QStringList>("codes");
        // Yes hides B; No or a refused write leave all three shown.
        QTest::newRow("Yes hides the book") << QMessageBox::Yes << false << QStringList({"C", "A"});
        QTest::newRow("No keeps it") << QMessageBox::No << false << QStringList({"C", "B", "A"});
        QTest::newRow("a failed write keeps it") << QMessageBox::Yes << true << QStringList({"C", "B", "A"});
    }
    void softDelete() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, failing);
        QFETCH(QStringList, codes);
        for (const char* code : {"A", "B", "C"})
            addBook(db(), {.code = code});
        // refuseWrites makes UPDATE on 图书资料 fail, so a Yes answer meets a write that does not go
        // through.
        if (failing)
            TestFixture::refuseWrites(db(), "refuse", "图书资料", "UPDATE");
        list();
        // A blank-only search keeps the newest-serial order, so row 1 is B with serial 2.
        search(QStringLiteral(" "));
        selectRow(1);
        // The answer is set before the command, since the question is asked inside the trigger
        // call.
        MessageBox::setNextAnswer(answer);
        trigger("N11");

        QCOMPARE(MessageBox::shown().size(), 1);
        // The question names the serial number of the current row, here 2 for B.
        QCOMPARE(MessageBox::shown().first().text, QStringLiteral("确定删除序号： 2 吗?"));
        QCOMPARE(MessageBox::shown().first().caption, QStringLiteral("提示"));
        QCOMPARE(MessageBox::shown().first().icon, QMessageBox::Question);
        QCOMPARE(shownCodes(), codes);
        QCOMPARE(status(), QStringLiteral("当前记录数：%1").arg(codes.size()));
        // The record stays in the table either way.
        QCOMPARE(db().scalar("SELECT 状态 FROM 图书资料 WHERE 序号=2"), QVariant(codes.size() == 2 ? 0 : 1));
        // Whatever the answer, all three rows are still in the table.
        QCOMPARE(db().scalar("SELECT count(*) FROM 图书资料"), QVariant(3));
    }

    void commandsOnAnEmptyList() {
        // The only book has status 0, so the list opens with no rows at all.
        addBook(db(), {.code = "GONE", .status = 0});
        list();
        QCOMPARE(status(), QStringLiteral("当前记录数：0"));

        // With no row, N11 asks no question.
        trigger("N11");
        QVERIFY(MessageBox::shown().isEmpty());

        // The clipboard is filled first so an untouched clipboard can be told apart from one set
        // to an empty text.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        trigger("N17");
        QCOMPARE(clipboardText(), QStringLiteral("before"));

        // N22 still copies the eleven labels, each with an empty value.
        trigger("N22");
        QCOMPARE(clipboardText(),
                 QStringLiteral("序    号：\r\n内部编码：\r\n书籍名称：\r\n作    者：\r\n单    价：\r\n"
                                "数    量：\r\n出版发行社：\r\n中图分类号：\r\n介    质：\r\n"
                                "添加时间：\r\n备    注："));

        TTSDAAddForm* editor = openChild(TSDAAddForm);
        field("A1")->setText(QStringLiteral("STALE"));
        choice("ComboBoxJZ")->setCurrentIndex(3);
        // N1 on an empty list clears every LabeledEdit of the editor and puts ComboBoxJZ back on
        // 图书.
        trigger("N1");
        for (LabeledEdit* edit : editor->findChildren<LabeledEdit*>())
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        QCOMPARE(choice("ComboBoxJZ")->currentText(), QStringLiteral("图书"));
    }

    // Saves images of the list inside its MDI parent and of its popup menu, with the default
    // locale switched to Chinese (China) only for the duration.
    void screenshot() {
        addShelf();
        // As a shop in China sees it: regional dates in the Chinese form.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        AppContext::mdiArea()->resize(1200, 600);
        AppContext::mdiArea()->show();
        TTSDAForm* form = list();
        TestFixture::saveScreenshot(form->parentWidget(), QStringLiteral("TSDAForm"));
        // The popup is opened at a point inside the list so the saved image shows it over the
        // grid.
        named<QMenu>(TSDAForm, "JCDAPopupMenu")->popup(form->mapToGlobal(QPoint(200, 100)));
        TestFixture::saveScreenshot(named<QMenu>(TSDAForm, "JCDAPopupMenu"), QStringLiteral("TSDAForm-popup"));
        named<QMenu>(TSDAForm, "JCDAPopupMenu")->hide();
        // The earlier default locale is restored so tests that run later see the usual date
        // format.
        QLocale::setDefault(before);
    }
};

QTEST_MAIN(BookListTest)
#include "BookListTest.moc"
