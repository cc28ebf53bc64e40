// The rental list: its views, its search, its copy commands, and the desk re-running it.

#include "RentalTestSupport.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

// Tests the rental list window against one fixture database shared by the whole class; init seeds
// five loans each time and keeps their serial numbers in m_serials, so expectations are written as
// indexes into it. Each test opens the list, drives it through menu actions looked up by object
// name and through the search box, and compares the 序号 column in display order, newest loan first.
// The desk test opens the rental desk beside the list and checks that lending, returning and
// renewing re-run the list with the view or search it shows. cleanup deletes the sub-windows of
// both forms and restores the default locale that screenshot changes.
class RentalListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx; // one database for the whole class
    QLocale m_locale;
    // Serials returned by addLoan in init, in insertion order; serial(i) turns one into the text
    // the grid shows, so serials() can be compared with lists built from indexes.
    qint64 m_serials[5] = {};

    Database& db() { return m_fx->db(); }
    TZJDListForm* list() { return openChild(ZJDListForm); }
    QueryModel* rows() { return ZJDListForm->query(); }
    QStringList serials() { return shownColumn(rows(), "序号"); }
    QString serial(int i) { return QString::number(m_serials[i]); }
    // Triggers the action as a menu click would, found by object name on the list form, so tests
    // never depend on menu positions.
    void choose(const char* item) { named<QAction>(ZJDListForm, item)->trigger(); }
    // The box is cleared first, so each search replaces the text before rather than appending to
    // it; Return runs the search.
    void search(const QString& typed) {
        SearchBox* box = named<SearchBox>(ZJDListForm, "SearchBox1");
        box->clear();
        typeText(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        // Kept so cleanup can restore it after screenshot sets a Chinese default.
        m_locale = QLocale();
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        AppContext::mdiArea()->show();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init() {
        // Every test starts from the same state: the shared database goes through clearShop, and
        // recorded message boxes and queued answers are reset.
        clearShop(db());
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        // Loans 0 and 3 carry a return time and 1, 2, 4 don't, as the views test confirms (已归还
        // shows 3 and 0); borrow times rise from 0 to 4, so newest-first order lists 4 first.
        m_serials[0] = addLoan(db(), "P1", "B1", "2016-01-01 10:00:00.000", "2016-01-05 10:00:00");
        m_serials[1] = addLoan(db(), "P2", "B1", "2016-01-06 10:00:00.000");
        m_serials[2] = addLoan(db(), "P3", "XP1", "2016-01-07 10:00:00.000");
        m_serials[3] = addLoan(db(), "P2", "B2", "2016-01-08 10:00:00.000", "2016-01-09 10:00:00", 1);
        m_serials[4] = addLoan(db(), "P10", "B3", "2016-01-10 10:00:00.000");
    }
    void cleanup() {
        // Deleting the parent removes the sub-window together with the form; a form that was never
        // opened is skipped.
        for (QWidget* form : std::initializer_list<QWidget*>{ZJDForm, ZJDListForm})
            if (form)
                delete form->parentWidget();
        QLocale::setDefault(m_locale);
    }

    void opensWithEveryLoan() {
        TZJDListForm* l = list();
        QCOMPARE(l->windowTitle(), QStringLiteral("租借单列表"));
        QCOMPARE(rows()->columnNames(), (QStringList{"序号", "人员编码", "姓名", "性别", "押金", "证件号码", "电话号码",
                                                     "内部编码", "书籍名称", "作者", "单价", "出版发行社", "中图分类号",
                                                     "介质", "借出时间", "归还时间", "续借"}));
        // Minimum widths for columns 1 to 16; column 0, 序号, is not checked.
        const QList<int> widths{60, 40, 30, 60, 140, 90, 90, 130, 60, 60, 60, 60, 40, 120, 120, 30};
        DataGrid* grid = named<DataGrid>(l, "DBGrid1");
        for (int i = 0; i < widths.size(); ++i) // at least the given widths, never cutting a title off
            QVERIFY(grid->columnWidth(i + 1) >=
                    qMax(widths.at(i), grid->fontMetrics().horizontalAdvance(rows()->columnNames().at(i + 1))));
        // Column 5 is 证件号码, wide enough for a full 18-character id number.
        QVERIFY(grid->columnWidth(5) > grid->fontMetrics().horizontalAdvance("110101199003071234"));
        QVERIFY(grid->columnWidth(1) > grid->fontMetrics().horizontalAdvance("P0000001234") + 8); // a card number
        // Newest first: loan 4, borrowed 2016-01-10, down to loan 0, borrowed 2016-01-01.
        QCOMPARE(serials(), (QStringList{serial(4), serial(3), serial(2), serial(1), serial(0)}));
        QVERIFY(!l->findChild<StatusBar*>());
        QStringList items;
        // N1Menu items, with a separator written as "-", followed by N8Menu's: six copy items then
        // four views.
        for (QAction* item : named<QMenu>(l, "N1Menu")->actions())
            items << (item->isSeparator() ? "-" : item->text());
        for (QAction* item : named<QMenu>(l, "N8Menu")->actions())
            items << item->text();
        QCOMPARE(items, (QStringList{"人员编码", "电话号码", "证件号码", "-", "内部编码", "书籍名称", "全部(默认)",
                                     "未归还书籍", "已归还书籍", "预约"}));
    }

    // Each view is chosen after a search for B1 and must empty the box and drop that filter; 已归还
    // shows loan 3 although its book is B2.
    void views_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("未归还书籍") << QByteArray("N9") << QList<int>{4, 2, 1};
        QTest::newRow("已归还书籍") << QByteArray("N10") << QList<int>{3, 0};
        QTest::newRow("全部(默认)") << QByteArray("N11") << QList<int>{4, 3, 2, 1, 0};
    }
    void views() {
        QFETCH(QByteArray, item);
        QFETCH(QList<int>, shown);
        list();
        search("B1");
        choose(item.constData());
        QCOMPARE(named<SearchBox>(ZJDListForm, "SearchBox1")->text(), QString());
        QStringList expected;
        for (int i : shown)
            expected << serial(i);
        QCOMPARE(serials(), expected);
    }

    // The search covers every loan, open and returned, by book or person code; letters turn into capitals and
    // "%" and "_" are wildcards.
    void search_data() {
        // "p1" becomes "P1" and matches inside a code, not only at its start: person codes P1
        // (loan 0) and P10 (loan 4), and book code XP1 (loan 2).
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("in a person code and in a book code") << "p1" << QList<int>{4, 2, 0};
        QTest::newRow("returned loans too") << "B2" << QList<int>{3};
        QTest::newRow("underscore: one character") << "P_0" << QList<int>{4};
        QTest::newRow("per cent: any characters") << "X%1" << QList<int>{2};
        QTest::newRow("nothing") << "ZZ" << QList<int>{};
        QTest::newRow("empty: every loan with a code") << "" << QList<int>{4, 3, 2, 1, 0};
    }
    void search() {
        QFETCH(QString, typed);
        QFETCH(QList<int>, shown);
        // A loan with no person or book code, borrowed after all others; it would top every list,
        // so its absence even from the empty search shows such loans are left out.
        db().exec("INSERT INTO 租借单(人员编码,内部编码,借出时间) VALUES(NULL,NULL,'2016-01-11 10:00:00.000')");
        list();
        choose("N9"); // the search ignores the view
        search(typed);
        // The box shows the typed text in capitals.
        QCOMPARE(named<SearchBox>(ZJDListForm, "SearchBox1")->text(), typed.toUpper());
        QStringList expected;
        for (int i : shown)
            expected << serial(i);
        QCOMPARE(serials(), expected);
    }

    // The desk re-runs the list with the view or search it shows.
    void deskOperationsRefreshTheList() {
        // Records the desk looks up: P2 for lending, B9 to lend, B1 to return (loan 1 holds it).
        addPerson(db(), "P2");
        addBook(db(), "B1");
        addBook(db(), "B9", "水浒传");
        list();
        choose("N9");
        TZJDForm* desk = openChild(ZJDForm);
        desk->personCodeEntry->setText("P2");
        // Lends B9 to P2 with the question answered Yes; the list, on 未归还 (N9), re-runs and shows
        // the new loan on top.
        desk->SpeedButton1Click();
        desk->bookCodeEntry->setText("B9");
        desk->SpeedButton2Click();
        MessageBox::setNextAnswer(QMessageBox::Yes);
        desk->SpeedButton3Click();
        // The new loan holds the highest serial.
        const QString lent = QString::number(db().scalar("SELECT max(序号) FROM 租借单").toLongLong());
        QCOMPARE(serials(), (QStringList{lent, serial(4), serial(2), serial(1)}));

        // On 已归还 the returned loan 1 sits between 3 and 0, by borrow order, not by when it came
        // back.
        ZJDListForm->N10Click();
        desk->bookCodeEntry->setText("B1");
        desk->SpeedButton2Click();
        MessageBox::setNextAnswer(QMessageBox::Yes);
        desk->SpeedButton4Click();
        QCOMPARE(serials(), (QStringList{serial(3), serial(1), serial(0)}));
        ZJDListForm->N9Click();
        QCOMPARE(serials(), (QStringList{lent, serial(4), serial(2)}));

        // With a search active, the renewal keeps it: the box still says B9 and its one row shows
        // 续借 1.
        search("B9");
        desk->bookCodeEntry->setText("B9");
        desk->SpeedButton2Click();
        MessageBox::setNextAnswer(QMessageBox::Yes);
        desk->Button1Click();
        QCOMPARE(rows()->text(0, "续借"), QStringLiteral("1"));
        QCOMPARE(named<SearchBox>(ZJDListForm, "SearchBox1")->text(), QStringLiteral("B9"));
    }

    void copy() {
        list();
        // Row 1 in newest-first order is loan 3, P2 with B2; N6 copies its 内部编码.
        named<DataGrid>(ZJDListForm, "DBGrid1")->goToRow(1);
        choose("N4");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("110101199003071234"));
        choose("N6");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("B2"));
        // With no row, an empty text.
        search("ZZ");
        choose("N2");
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    void screenshot() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        list();
        // A fixed size keeps the screenshot the same between runs; processEvents lets layout and
        // painting finish before the grab.
        AppContext::mdiArea()->resize(1280, 800);
        QCoreApplication::processEvents();
        TestFixture::saveScreenshot(ZJDListForm->parentWidget(), "rental_list");
    }
};

QTEST_MAIN(RentalListTest)
#include "RentalListTest.moc"
