// The retail bill list: one line per bill, the periods with their edges, the search, the commands of its popup
// menu, the refresh by checkout, and a result longer than what the grid reads at once.

#include "app/ConfigUnit.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "retail/BillListStore.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// One book on a bill line; price stays text so it goes into the table exactly as written.
struct Line {
    QString code;
    QString title;
    QString author;
    QString price;
    int quantity;
};

// Six books that addBill cycles through by line index, so a bill of more than six lines starts
// again from the first book.
const QList<Line> Shelf = {
    {"9787020002207", "呐喊", "鲁迅", "12.5", 1},         {"9787544253994", "百年孤独", "加西亚·马尔克斯", "39.5", 2},
    {"9787532725694", "挪威的森林", "村上春树", "28", 1}, {"9787020049295", "围城", "钱钟书", "19", 1},
    {"9787506365437", "活着", "余华", "20", 3},           {"9787530215593", "平凡的世界", "路遥", "108", 1},
};

// Stores a bill as checkout does: one row per line with the same header values.
void addBill(Database& db, const QString& number, const QString& time, int lines = 1,
             const QString& discounted = QStringLiteral("90.0"), const QString& shop = QStringLiteral("书香书店")) {
    // Each line is its own row repeating the header: 类别数量 is the line count and 购书总数量 is one more,
    // so a three-line bill stores 3 and 4. Order total 90, received 100, change 10 and amount 36
    // are fixed.
    for (int i = 0; i < lines; ++i) {
        const Line& line = Shelf[i % Shelf.size()];
        db.exec(
            "INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,内部编码,书籍名称,"
            "作者,单价,数量,金额,出版发行社,中图分类号,介质,添加时间) "
            "VALUES(?,?,?,?,'90',?,'100','10',?,?,?,?,?,'36','人民文学出版社','I210','图书',?)",
            {number, shop, lines, lines + 1, discounted, line.code, line.title, line.author, line.price, line.quantity,
             time});
    }
}

// Reads the system clipboard, where the copy command (N10) puts the current bill's number.
QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

// Drives the retail bill list window and its store functions against a test database. Each test
// starts from an empty bill table and a pinned clock, and cleanup requires every window to have
// closed.
class BillListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    // Opens the list window; the global LSDForm is what the other helpers and cleanup reach it
    // through.
    TLSDForm* list() { return openChild(LSDForm); }
    QueryModel* model() { return named<QueryModel>(LSDForm, "FDQuery1"); }
    DataGrid* grid() { return named<DataGrid>(LSDForm, "DBGrid1"); }
    // Bill numbers in model row order, which is the order on screen, so comparisons check the sort
    // as well as the content.
    QStringList shownNumbers() { return shownColumn(model(), QStringLiteral("单据号")); }
    // The first status panel, which reads "当前记录数：n" once the rows are counted.
    QString status() { return named<StatusBar>(LSDForm, "StatusBar1")->panelText(0); }
    // Menu commands are found by object name (N1…N10), and the test fails with that name if one is
    // missing.
    void trigger(const char* item) {
        auto* action = LSDForm->findChild<QAction*>(QString::fromLatin1(item));
        QVERIFY2(action, item);
        action->trigger();
    }
    // Return in the search box is what starts the search; setting the text alone does not.
    void search(const QString& text) {
        SearchBox* box = named<SearchBox>(LSDForm, "SearchBox1");
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The text the grid paints in a cell.
    QString painted(int row, const QString& column) {
        const QModelIndex index = model()->index(row, model()->columnIndex(column));
        // Goes through the grid's own delegate so the test sees the text as painted under the
        // current locale, not the raw model value.
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid()->itemDelegateForIndex(index));
        return delegate->displayText(index.data(), QLocale());
    }
    // A sale at the counter through the entry and checkout windows.
    void sell(const QString& code) {
        // A full sale: type the code, run the code and count key handlers, open payment, enter 100
        // received and confirm. The payment form must have closed for the sale to count as stored.
        TLSDAddForm* entry = openChild(LSDAddForm);
        entry->XSISBNEdit1->setText(code);
        entry->XSISBNEdit1KeyPress();
        entry->XSCountEdit2KeyPress();
        entry->XSPaymentSpeedButtonClick();
        QVERIFY(LSDPaymentForm);
        LSDPaymentForm->Edit3->setText(QStringLiteral("100"));
        // The Yes answer is queued before the click, because the confirmation box is asked during
        // SpeedButton1Click.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        LSDPaymentForm->SpeedButton1Click();
        QVERIFY(!LSDPaymentForm);
    }

private slots:
    void initTestCase() {
        // Set before any window is created, so dates and numbers format as the Chinese locale
        // gives them.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); // as at the shop
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        ConfigForm = new TConfigForm();
        // The settings (shop name, discount 1, bill number length) only take effect once the
        // dialog closes accepted, so done() must come after the edits.
        ConfigForm->FormCreate();
        ConfigForm->ShopNameLabeledEdit->setText(QStringLiteral("书香书店"));
        ConfigForm->ShopLSZKLabeledEdit->setText(QStringLiteral("1"));
        ConfigForm->LSHLength->setCurrentIndex(3); // six digits
        ConfigForm->done(QDialog::Accepted);       // in force once the dialog closes
        // The MDI area must be shown and active for key clicks and popup menus to reach the child
        // windows.
        AppContext::mdiArea()->show();
        QVERIFY(QTest::qWaitForWindowActive(AppContext::mdiArea()));
    }
    void init() {
        // Re-pinned for every test, because checkoutRefreshesTheList moves the clock to the next
        // day.
        Clock::pin(TestFixture::pinnedMoment()); // Monday 2016-02-29 10:11:12
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        // Bills and books are wiped for each test; bills are added per test through addBill.
        db().execBatch("DELETE FROM 零售单; DELETE FROM 图书资料;");
    }
    void cleanup() {
        // Closes in this order so the payment and entry windows opened by a sale go before the
        // list, and the lookup window before its list.
        for (QWidget* form : {static_cast<QWidget*>(LSDPaymentForm), static_cast<QWidget*>(LSDAddForm),
                              static_cast<QWidget*>(LSDCXForm), static_cast<QWidget*>(LSDForm)})
            if (form)
                form->close();
        // Lets the pending deletions run so the globals are null before the check and the next
        // test opens fresh windows.
        QTest::qWait(1); // the frames free themselves
        QVERIFY(!LSDForm && !LSDCXForm && !LSDAddForm);
    }
    void cleanupTestCase() {
        delete ConfigForm;
        m_fx.reset();
    }

    // Rows are grouped to one line per bill, newest time first, with the higher number first on a
    // tie. Yesterday's bill is outside the default today period, so six lines remain.
    void oneLinePerBillNewestFirst() {
        addBill(db(), "201602000001", "2016-02-29 09:00:00.000", 3);
        addBill(db(), "201602000002", "2016-02-29 09:30:00.000", 1, "37.5");
        // Two bills at the same second: the higher number first.
        addBill(db(), "201602000004", "2016-02-29 09:45:00.000", 2);
        addBill(db(), "201602000003", "2016-02-29 09:45:00.000", 1);
        // A number stored twice with a header that differs (an older file): two lines, as with DISTINCT.
        addBill(db(), "201602000005", "2016-02-29 10:00:00.000", 1, "90.0", "书香书店");
        // Same number and time but another shop name, so the grouping keeps it as a second line.
        addBill(db(), "201602000005", "2016-02-29 10:00:00.000", 1, "90.0", "墨香书屋");
        addBill(db(), "201602000000", "2016-02-28 18:00:00.000", 2); // yesterday

        TLSDForm* form = list();
        QCOMPARE(form->windowTitle(), QStringLiteral("零售单列表"));
        QCOMPARE(model()->columnNames(), QStringList({"单据号", "类别数量", "购书总数量", "订单总金额", "折扣总金额",
                                                      "实收", "找零", "书店名称", "添加时间"}));
        QCOMPARE(shownNumbers(), QStringList({"201602000005", "201602000005", "201602000004", "201602000003",
                                              "201602000002", "201602000001"}));
        QCOMPARE(status(), QStringLiteral("当前记录数：6"));
        QCOMPARE(grid()->currentRowIndex(), 0);

        // The three-line bill is one line with its header values, as the shop reads them.
        const int row = 5;
        // 3 and 4 come straight from addBill's line count and line count plus one, not from
        // summing the three rows.
        QCOMPARE(model()->text(row, "类别数量"), QStringLiteral("3"));
        QCOMPARE(model()->text(row, "购书总数量"), QStringLiteral("4"));
        // The stored text is shown as stored: '90' paints as 90 and '90.0' as 90.0, with no
        // reformatting to a fixed scale.
        QCOMPARE(painted(row, "订单总金额"), QStringLiteral("90"));
        QCOMPARE(painted(row, "折扣总金额"), QStringLiteral("90.0"));
        QCOMPARE(painted(4, "折扣总金额"), QStringLiteral("37.5"));
        QCOMPARE(painted(row, "实收"), QStringLiteral("100"));
        QCOMPARE(painted(row, "找零"), QStringLiteral("10"));
        QCOMPARE(model()->text(row, "书店名称"), QStringLiteral("书香书店"));
        // Times show as yyyy/M/d hh:mm:ss under the Chinese locale; the milliseconds are dropped.
        QCOMPARE(model()->text(row, "添加时间"), QStringLiteral("2016/2/29 09:00:00"));
    }

    // For each period, four bills at one second before the start, the first instant, the last
    // second and the first instant of the next period. Only the middle two belong in the list.
    void periodEdges_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("before"); // just outside, before the first second
        QTest::addColumn<QString>("first");  // the first second: stored as the date alone
        QTest::addColumn<QString>("last");   // the last second, in the 23-character form
        QTest::addColumn<QString>("after");  // the first second of the next period
        // The pinned day is Monday 2016-02-29, the last day of February of a leap year.
        QTest::newRow("本天单据") << "N1"
                                  << "2016-02-28 23:59:59.000"
                                  << "2016-02-29"
                                  << "2016-02-29 23:59:59.000"
                                  << "2016-03-01";
        // The week runs Monday to Sunday: the pinned Monday 2016-02-29 gives 02-29 up to 03-06
        // 23:59:59.
        QTest::newRow("本周单据") << "N2"
                                  << "2016-02-28 23:59:59.000"
                                  << "2016-02-29"
                                  << "2016-03-06 23:59:59.000"
                                  << "2016-03-07";
        QTest::newRow("本月单据") << "N3"
                                  << "2016-01-31 23:59:59.000"
                                  << "2016-02-01"
                                  << "2016-02-29 23:59:59.000"
                                  << "2016-03-01";
        QTest::newRow("本年单据") << "N4"
                                  << "2015-12-31 23:59:59.000"
                                  << "2016-01-01"
                                  << "2016-12-31 23:59:59.000"
                                  << "2017-01-01";
    }
    // The date-only text and the millisecond form must both fall inside the period. B-LAST is
    // newer, so it comes first.
    void periodEdges() {
        QFETCH(QString, item);
        QFETCH(QString, before);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, after);
        // The bills have 1, 2, 3 and 1 lines, yet each shows as a single line.
        addBill(db(), "B-BEFORE", before);
        addBill(db(), "B-FIRST", first, 2);
        addBill(db(), "B-LAST", last, 3);
        addBill(db(), "B-AFTER", after);
        list();
        trigger(item.toLatin1().constData());
        QCOMPARE(shownNumbers(), QStringList({"B-LAST", "B-FIRST"}));
        QCOMPARE(status(), QStringLiteral("当前记录数：2"));
        // "全部单据" lists them all, and the default period comes back with "本天单据（默认）".
        trigger("N5");
        // N5 (all bills) drops the time bounds, so all four appear, newest first.
        QCOMPARE(shownNumbers(), QStringList({"B-AFTER", "B-LAST", "B-FIRST", "B-BEFORE"}));
        QCOMPARE(status(), QStringLiteral("当前记录数：4"));
    }

    void emptyListAndItsCommands() {
        // Yesterday's bill keeps the table non-empty while the default today list stays empty.
        addBill(db(), "201602000001", "2016-02-28 12:00:00.000");
        list();
        QCOMPARE(model()->totalRows(), 0);
        QCOMPARE(status(), QStringLiteral("当前记录数：0"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        trigger("N10");
        // Copy on an empty list empties the clipboard instead of leaving the earlier text.
        QCOMPARE(clipboardText(), QString());
        trigger("N7");
        // N7 (view details) with no current bill opens no lookup window.
        QVERIFY(!LSDCXForm);
        // The menu in its order, captions as written.
        QStringList captions;
        // Separators are written as "-" so the menu's whole layout compares as one list.
        for (const QAction* action : named<QMenu>(LSDForm, "LSDLBPopupMenu")->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(captions, QStringList({"查看单据详情", "退货...", "复制", "重印小票", "打印预览", "保存PDF", "-",
                                        "本天单据（默认）", "本周单据", "本月单据", "本年单据", "全部单据", "-",
                                        "零售单", "退货单", "-", "导出Excel...", "导出CSV..."}));
    }

    void searchByNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        // The search matches any part of the number whatever the period, newest first, so the 2015
        // bill comes last.
        QTest::newRow("a part of the number, any date")
            << "0001" << QStringList({"201602000012", "201602000001", "201501000001"});
        QTest::newRow("_ is any one character") << "2016_2" << QStringList({"201602000012", "201602000001"});
        QTest::newRow("% is any run") << "01%12" << QStringList({"201602000012"});
        // A single quote in the text is matched literally and does not break the query.
        QTest::newRow("a quote is a quote") << "O'1" << QStringList({"O'1"});
        QTest::newRow("blank: every bill")
            << "" << QStringList({"201602000012", "201602000001", "O'1", "201501000001"});
        QTest::newRow("no match") << "2017" << QStringList();
    }
    void searchByNumber() {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        addBill(db(), "201501000001", "2015-01-05 10:00:00.000", 2);
        addBill(db(), "O'1", "2015-06-01 10:00:00.000");
        addBill(db(), "201602000001", "2016-02-29 09:00:00.000", 3);
        addBill(db(), "201602000012", "2016-02-29 10:00:00.000");
        list();
        search(text);
        QCOMPARE(shownNumbers(), numbers);
        QCOMPARE(status(), QStringLiteral("当前记录数：") + QString::number(numbers.size()));
    }

    // The keyboard opening of the popup is checked first, then the copy and details commands on a
    // chosen row.
    void viewDetailsAndCopy() {
        addBill(db(), "201602000001", "2016-02-29 09:00:00.000", 3);
        addBill(db(), "201602000002", "2016-02-29 09:30:00.000", 2);
        list();
        // The menu key and Shift+F10 open the popup menu as a right-click does.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            grid()->setFocus();
            QTest::keyClick(grid(), key, modifiers);
            // The menu opens through the event loop, so its visibility is polled.
            QTRY_VERIFY(named<QMenu>(LSDForm, "LSDLBPopupMenu")->isVisible());
            named<QMenu>(LSDForm, "LSDLBPopupMenu")->close();
        }
        // Row 1 is the older bill 201602000001, because the newest is first.
        grid()->goToRow(1);
        trigger("N10");
        QCOMPARE(clipboardText(), QStringLiteral("201602000001"));
        trigger("N7");
        QVERIFY(LSDCXForm);
        QCOMPARE(LSDCXForm->Edit1->text(), QStringLiteral("201602000001"));
        QCOMPARE(LSDCXForm->LabeledEdit5->text(), QStringLiteral("201602000001"));
        // The lookup lists the bill's three stored lines, even though the list shows it as one.
        QCOMPARE(named<QTableWidget>(LSDCXForm, "ListView1")->rowCount(), 3);
        // Another bill replaces the content of the open lookup.
        grid()->goToRow(0);
        // With the lookup already open, N7 refills it with the current bill: 2 lines instead of 3.
        trigger("N7");
        QCOMPARE(LSDCXForm->LabeledEdit5->text(), QStringLiteral("201602000002"));
        QCOMPARE(named<QTableWidget>(LSDCXForm, "ListView1")->rowCount(), 2);
    }

    void checkoutRefreshesTheList() {
        // Book A1 with a stock of 5 is what the sale in sell() looks up by code.
        db().exec(
            "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
            "VALUES('A1','呐喊','鲁迅','12.5',5,'人民文学出版社','I210','图书',1,'2016-01-01 10:00:00.000','')");
        // 2016-02-28 is a Sunday, so it falls in the week before the pinned Monday.
        addBill(db(), "201602000001", "2016-02-28 09:00:00.000"); // Sunday: last week
        addBill(db(), "201602000002", "2016-03-01 09:00:00.000", 2);
        list();
        trigger("N2");
        QCOMPARE(shownNumbers(), QStringList({"201602000002"}));
        sell("A1");
        // After checkout the open list re-reads its query. The new bill, stamped at the pinned
        // 2016-02-29 10:11:12, sorts after the 03-01 bill.
        QCOMPARE(shownNumbers(), QStringList({"201602000002", "201602000003"}));
        QCOMPARE(model()->text(1, "添加时间"), QStringLiteral("2016/2/29 10:11:12"));
        QCOMPARE(status(), QStringLiteral("当前记录数：2"));

        // Left open past midnight, the "today" list shows the new day's bills at the next checkout.
        trigger("N1");
        QCOMPARE(shownNumbers(), QStringList({"201602000003"}));
        // The clock moves past midnight while the list stays open on today.
        Clock::pin(QDateTime(QDate(2016, 3, 1), QTime(0, 0, 20)));
        sell("A1"); // the creation time follows the clock with the bill's first line
        // At refresh, "today" is taken from the clock again, so the 02-29 sale drops out and the
        // stored 03-01 bill appears.
        QCOMPARE(shownNumbers(), QStringList({"201602000002", "201603000002"}));
        QCOMPARE(status(), QStringLiteral("当前记录数：2"));
    }

    // Bills run one per half hour from 2016-01-01, with numbers built from i, so the last i is
    // newest. Bill 5 has three lines but still counts once.
    void aLongResultCountsAfterItsFirstScreen() {
        // More bills than the first open counts, one of them with three lines.
        const int bills = int(TLSDForm::FirstLines) + 300;
        {
            // Committed as one transaction before the list opens, so every row is there when the
            // list reads.
            Transaction write(db());
            for (int i = 0; i < bills; ++i)
                addBill(db(), QString::asprintf("2016%.2d%.6d", 1 + i / 1200, i),
                        QDateTime(QDate(2016, 1, 1), QTime(9, 0)).addSecs(i * 1800).toString("yyyy-MM-dd hh:mm:ss.zzz"),
                        i == 5 ? 3 : 1);
            write.commit();
        }
        const QString all = QStringLiteral("当前记录数：") + QString::number(bills);
        // Both routes reach every bill: N5 lists all, and "2016" is part of every number.
        for (const char* route : {"N5", "search"}) {
            list();
            if (QByteArray(route) == "search")
                search(QStringLiteral("2016"));
            else
                trigger(route);
            // The first screens are there at once, newest first; the count follows between events.
            QCOMPARE(model()->text(0, "单据号"), QString::asprintf("2016%.2d%.6d", 1 + (bills - 1) / 1200, bills - 1));
            // (Counted in small steps between events: a slow machine takes longer, never another figure.)
            QTRY_COMPARE_WITH_TIMEOUT(status(), all, 60000);
            // countShown reports that the status bar shows a completed count, checked right after
            // the full figure appears.
            QVERIFY(LSDForm->countShown());
            // Going to the end brings in every line.
            grid()->setFocus();
            // The first Ctrl+End makes the model read every row. The second, once all are loaded,
            // lands on the true last row: bill i=0, number 201601000000.
            QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
            QTRY_COMPARE_WITH_TIMEOUT(model()->totalRows(), qint64(bills), 60000);
            QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(model()->text(grid()->currentRowIndex(), "单据号"), QStringLiteral("201601000000"));
            QCOMPARE(status(), all);
            LSDForm->close();
            QTest::qWait(1);
        }
    }

    // Far lines read after a noted key, with the key's condition inside the list's own query, are the list's
    // lines, for a period (whose end the key's bound replaces) and for a search.
    void farLinesReadByKeyAreTheListsLines() {
        // Numbers use i % 997, so some numbers repeat at other times. Three bills share each hour,
        // and odd i get two lines, which gives ties and multi-line bills in one result.
        Transaction t(db());
        for (int i = 0; i < 1600; ++i) // many bills a day, ties in the time, some bills of two lines
            addBill(db(), QStringLiteral("20160%1").arg(i % 997, 4, 10, QChar(u'0')),
                    QDateTime(QDate(2016, 2, 1), QTime(8, 0)).addSecs((i / 3) * 3600).toString("yyyy-MM-dd hh:mm:ss"),
                    1 + i % 2);
        t.commit();
        const QDate today = TestFixture::pinnedMoment().date();
        for (const BillListRequest& request :
             {BillListRequest::forPeriod(BillPeriod::ThisMonth), BillListRequest::forPeriod(BillPeriod::All),
              BillListRequest::forSearch("2016001")}) {
            // Executing the list SQL directly gives the expected rows. The model, opened with the
            // same SQL and order key, must produce them row for row.
            const BoundQuery list = billListQuery(request, today);
            const auto expected = rowsOf(db(), list.sql, list.values);
            QueryModel model(db());
            model.open(list.sql, list.values, billListOrder(request, today));
            QTRY_VERIFY_WITH_TIMEOUT(model.walkDone(), 20000);
            QCOMPARE(model.totalRows(), qint64(expected.size()));
            // Going from the last row backwards makes the model read far rows first, through its
            // key, instead of in order.
            for (int r = int(expected.size()) - 1; r >= 0; --r) {
                QVariantList row;
                for (const QString& column : model.columnNames())
                    row << model.rawValue(r, column);
                QCOMPARE(row, expected.at(r));
            }
        }
    }

    // For every period and search, the count steps summed must equal the rows the list query
    // returns, including rows whose time is null, numeric or not a date.
    void countStepsAddUpToTheList() {
        // Bills over two years, and rows of older files: no time, a number, texts that are not dates.
        for (int i = 0; i < 30; ++i)
            addBill(db(), QStringLiteral("N%1").arg(i),
                    QDateTime(QDate(2015, 11, 20), QTime(8, 0)).addSecs(i * 86400 * 5).toString("yyyy-MM-dd hh:mm:ss"),
                    1 + i % 3);
        // On the server only the null time and the .999 time are added; the other odd forms go
        // only into the local database.
        if (TestFixture::onServer())
            db().exec("INSERT INTO 零售单(单据号,添加时间) VALUES('X1',NULL),('X5','2016-02-29 23:59:59.999')");
        else
            db().exec(
                "INSERT INTO 零售单(单据号,添加时间) VALUES('X1',NULL),('X2',20160229),('X3',' 2016'),('X4','abc'),"
                "('X4','abc'),('X5','2016-02-29 23:59:59.999')");
        const QList<BillListRequest> requests = {
            BillListRequest::forPeriod(BillPeriod::Today),
            BillListRequest::forPeriod(BillPeriod::ThisWeek),
            BillListRequest::forPeriod(BillPeriod::ThisMonth),
            BillListRequest::forPeriod(BillPeriod::ThisYear),
            BillListRequest::forPeriod(BillPeriod::All),
            BillListRequest::forSearch("1"),
            BillListRequest::forSearch("X"),
        };
        const QDate today = TestFixture::pinnedMoment().date();
        for (const BillListRequest& request : requests) {
            const BoundQuery list = billListQuery(request, today);
            qint64 counted = 0;
            for (const BoundQuery& step : billCountSteps(db(), request, today))
                counted += countBillStep(db(), step);
            QCOMPARE(counted, qint64(rowsOf(db(), list.sql, list.values).size()));
        }
        const BoundQuery all = billListQuery(BillListRequest::forPeriod(BillPeriod::All), today);
        // Locally six odd rows are added, but the two identical X4 rows group into one line: 30 +
        // 5. On the server: 30 + 2.
        QCOMPARE(rowsOf(db(), all.sql, all.values).size(), 30 + (TestFixture::onServer() ? 2 : 5));
    }

    // Bills of 3, 1, 5, 2 and 1 lines, one with a date-only time. There is a short wait for
    // painting before the image of the list's frame is saved.
    void screenshot() {
        addBill(db(), "201602000001", "2016-02-29 09:02:11.000", 3, "183.5");
        addBill(db(), "201602000002", "2016-02-29 09:15:40.000", 1, "12.5");
        addBill(db(), "201602000003", "2016-02-29 09:47:03.000", 5, "256.0");
        addBill(db(), "201602000004", "2016-02-29 10:05:59.000", 2, "52.0");
        addBill(db(), "201602000005", "2016-02-29", 1, "39.5");
        list();
        QTest::qWait(20);
        TestFixture::saveScreenshot(LSDForm->parentWidget(), QStringLiteral("LSDForm"));
    }
};

// Creates the application that the windows, clipboard and event loop above need, and runs the
// slots in order.
QTEST_MAIN(BillListTest)
#include "BillListTest.moc"
