// The retail bill lookup: a stored bill by its number, an unknown and a blank number, the stored forms of its
// time and amounts, and the keyboard round of the number box.

#include "core/Database.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "retail/BillListStore.h"
#include "retail/LSDDetailsUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QMdiArea>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// One bill line as text, in the order the INSERT in addBill binds them after the header values;
// price, quantity and amount reach the table exactly as written here.
struct Line {
    QString code, title, author, price, quantity, amount, publisher, classification, medium;
};

// The rows of one bill as checkout writes them, header values from the arguments.
void addBill(Database& db, const QString& number, const QVariant& time, const QList<Line>& lines,
             const QVariant& discounted = QStringLiteral("90.0")) {
    // One INSERT per line, each row repeating the bill's header. 类别数量 is the count of lines
    // passed, but 购书总数量, 订单总金额, 实收, 找零 and the shop are fixed. So a 40-line bill still shows 5 in
    // 购书总数量. time and discounted are QVariants so a caller can store a date alone or an integer
    // such as 183.
    for (const Line& line : lines)
        db.exec(
            "INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,内部编码,书籍名称,"
            "作者,单价,数量,金额,出版发行社,中图分类号,介质,添加时间) "
            "VALUES(?,'书香书店',?,5,'90',?,'100','10',?,?,?,?,?,?,?,?,?,?)",
            {number, lines.size(), discounted, line.code, line.title, line.author, line.price, line.quantity,
             line.amount, line.publisher, line.classification, line.medium, time});
}

// Stored in this order: the last item added at the counter is the first row.
const QList<Line> ThreeLines = {
    {"9787530215593", "平凡的世界", "路遥", "36", "1", "36", "北京十月文艺出版社", "I247.5", "图书"},
    {"9787544253994", "百年孤独", "加西亚·马尔克斯", "12.25", "2", "24.5", "南海出版公司", "I775.45", "图书"},
    {"CD-0042", "古典音乐精选", "", "29.5", "1", "29.5", "中国唱片总公司", "J652", "CD"},
};

} // namespace

// The database and the four bills of initTestCase are shared by every test, and the 40-line bill
// that everyRowOfALongBill adds stays for the tests after it. Each test opens the lookup first,
// types into it and reads its widgets back by object name; cleanup closes it again.
class BillLookupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    // Valid only between initTestCase and cleanupTestCase, the span in which m_fx holds a fixture.
    Database& db() { return m_fx->db(); }

    // box, lines and header find widgets by name inside LSDCXForm, so each test calls this before
    // using them.
    TLSDCXForm* lookup() { return openChild(LSDCXForm); }
    LabeledEdit* box(const char* name) { return named<LabeledEdit>(LSDCXForm, name); }
    QTableWidget* lines() { return named<QTableWidget>(LSDCXForm, "ListView1"); }
    // The header boxes in the order 单据号, 书店名称, 制单时间, 类别数量, 购书总数量, 订单总金额, 折扣总金额, 实收,
    // 找零.
    QStringList header() {
        QStringList texts;
        // The object names do not follow the column order (LabeledEdit5 holds the number,
        // LabeledEdit6 the time), so every expected header list depends on this order.
        for (const char* name : {"LabeledEdit5", "LabeledEdit1", "LabeledEdit6", "LabeledEdit2", "LabeledEdit3",
                                 "LabeledEdit4", "LabeledEdit9", "LabeledEdit10", "LabeledEdit11"})
            texts << box(name)->text();
        return texts;
    }
    QStringList line(int row) {
        QStringList texts;
        // Reads every column of the row; each cell is expected to hold an item.
        for (int c = 0; c < lines()->columnCount(); ++c)
            texts << lines()->item(row, c)->text();
        return texts;
    }
    // Types a number as a cashier would: focus, select all so the keys replace the old text, then
    // Return to run the lookup.
    void typeNumber(const QString& number) {
        LabeledEdit* edit = box("Edit1");
        edit->setFocus();
        edit->selectAll();
        // keyClicks with an empty string sends no key, so the old selected number would stay
        // without the clear.
        if (number.isEmpty())
            edit->clear();
        else
            QTest::keyClicks(edit, number);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // After a lookup the number box must keep the focus with its whole text selected, so the next
    // number typed replaces it.
    void expectNumberBoxReady(const QString& number) {
        QVERIFY(box("Edit1")->hasFocus());
        QCOMPARE(box("Edit1")->text(), number);
        QCOMPARE(box("Edit1")->selectedText(), number);
    }

private slots:
    void initTestCase() {
        // Set before the fixture and any widget exist, so everything made later takes the Chinese
        // locale as its default.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        // The MDI area must be shown for qWaitForWindowActive in opensEmptyAndReady to succeed.
        AppContext::mdiArea()->show();
        addBill(db(), "201602000001", "2016-02-29 10:11:12.000", ThreeLines);
        addBill(db(), "201602000002", "2016-02-29", {ThreeLines[1]}, "37.5");       // at midnight: the date alone
        addBill(db(), "201602000003", "2016-02-29 21:05:09", {ThreeLines[2]}, 183); // 19 characters, a whole number
        addBill(db(), "O'2", "2016-02-29 12:00:00.000", {ThreeLines[0]});
    }
    void cleanup() {
        // qWait(1) lets the event loop finish the close, after which LSDCXForm must be null again,
        // so the next test gets a new form.
        if (LSDCXForm)
            LSDCXForm->close();
        QTest::qWait(1);
        QVERIFY(!LSDCXForm);
    }
    void cleanupTestCase() { m_fx.reset(); }

    void opensEmptyAndReady() {
        TLSDCXForm* form = lookup();
        QVERIFY(QTest::qWaitForWindowActive(AppContext::mdiArea()));
        QCOMPARE(form->windowTitle(), QStringLiteral("零售单查询"));
        // Before any lookup the three text boxes are empty and the six count and amount boxes show
        // 0.
        QCOMPARE(header(), QStringList({"", "", "", "0", "0", "0", "0", "0", "0"}));
        QCOMPARE(lines()->rowCount(), 0);
        QStringList captions;
        for (int c = 0; c < lines()->columnCount(); ++c)
            captions << lines()->horizontalHeaderItem(c)->text();
        QCOMPARE(captions, QStringList({"序号", "内部编码", "书籍名称", "作者", "单价", "数量", "金额", "出版发行社",
                                        "中图分类号", "介质"}));
        QVERIFY(box("Edit1")->hasFocus());
        // The header boxes only show values: none of them takes the focus.
        QVERIFY(!box("LabeledEdit5")->isEnabled());
        QCOMPARE(box("LabeledEdit9")->focusPolicy(), Qt::NoFocus);
    }

    void showsABillLineByLine() {
        lookup();
        typeNumber("201602000001");
        // The stored "2016-02-29 10:11:12.000" shows as "2016/02/29 10:11:12", without the
        // milliseconds. The amounts show as stored: '90' as "90" and "90.0" as "90.0". 类别数量 is 3
        // from the line count and 购书总数量 the fixed 5.
        QCOMPARE(header(),
                 QStringList({"201602000001", "书香书店", "2016/02/29 10:11:12", "3", "5", "90", "90.0", "100", "10"}));
        QCOMPARE(lines()->rowCount(), 3);
        // Rows appear in stored order, with 序号 numbered 1, 2, 3 in the first column.
        QCOMPARE(line(0), QStringList({"1", "9787530215593", "平凡的世界", "路遥", "36", "1", "36",
                                       "北京十月文艺出版社", "I247.5", "图书"}));
        QCOMPARE(line(1), QStringList({"2", "9787544253994", "百年孤独", "加西亚·马尔克斯", "12.25", "2", "24.5",
                                       "南海出版公司", "I775.45", "图书"}));
        QCOMPARE(line(2), QStringList({"3", "CD-0042", "古典音乐精选", "", "29.5", "1", "29.5", "中国唱片总公司",
                                       "J652", "CD"}));
        expectNumberBoxReady("201602000001");
    }

    // Each row is one bill from initTestCase and the form it must take on screen. A date alone
    // gains 00:00:00, and the integer 183 gains one decimal as "183.0".
    void storedFormsShowInFull_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("discounted");
        QTest::newRow("at midnight, the date alone") << "201602000002"
                                                     << "2016/02/29 00:00:00"
                                                     << "37.5";
        QTest::newRow("19 characters, a whole amount") << "201602000003"
                                                       << "2016/02/29 21:05:09"
                                                       << "183.0";
        QTest::newRow("a quote in the number") << "O'2"
                                               << "2016/02/29 12:00:00"
                                               << "90.0";
    }
    void storedFormsShowInFull() {
        QFETCH(QString, number);
        QFETCH(QString, created);
        QFETCH(QString, discounted);
        lookup();
        typeNumber(number);
        QCOMPARE(box("LabeledEdit5")->text(), number);
        QCOMPARE(box("LabeledEdit6")->text(), created);
        QCOMPARE(box("LabeledEdit9")->text(), discounted);
        QCOMPARE(lines()->rowCount(), 1);
    }

    void unknownAndBlankNumbers() {
        lookup();
        typeNumber("201602000001");
        QCOMPARE(lines()->rowCount(), 3);
        // Blank (spaces only): nothing at all happens, the bill stays and the focus stays in the list.
        lines()->setFocus();
        box("Edit1")->setText(QStringLiteral("   "));
        // No Return is sent here; the click on the search button is the only trigger.
        named<QToolButton>(LSDCXForm, "SpeedButton1")->click();
        QCOMPARE(box("LabeledEdit5")->text(), QStringLiteral("201602000001"));
        QCOMPARE(lines()->rowCount(), 3);
        QVERIFY(lines()->hasFocus());
        // Unknown (a number with a blank after it is another number): the reset values, the number ready again.
        typeNumber("201602000001 ");
        QCOMPARE(header(), QStringList({"", "", "", "0", "0", "0", "0", "0", "0"}));
        QCOMPARE(lines()->rowCount(), 0);
        // The unknown number stays in the box as typed, trailing blank included, and selected.
        expectNumberBoxReady("201602000001 ");
        // The search button loads as Enter does.
        box("Edit1")->setText(QStringLiteral("201602000003"));
        // A real mouse click this time, where the blank case above used click(), to show the
        // button path loads a bill just as Return does.
        QTest::mouseClick(named<QToolButton>(LSDCXForm, "SpeedButton1"), Qt::LeftButton);
        QCOMPARE(box("LabeledEdit5")->text(), QStringLiteral("201602000003"));
        expectNumberBoxReady("201602000003");
    }

    // The bill is added to the shared database, so it stays there for the tests that run after
    // this one.
    void everyRowOfALongBill() {
        QList<Line> many;
        for (int i = 1; i <= 40; ++i)
            many << Line{QStringLiteral("L%1").arg(i), "书", "", "1", "1", "1", "", "", "图书"};
        addBill(db(), "201602000040", "2016-02-29 11:00:00.000", many);
        lookup();
        typeNumber("201602000040");
        QCOMPARE(lines()->rowCount(), 40);
        // Only 序号 and the code are compared: the last of 40 rows is numbered 40 and holds L40.
        // 类别数量 follows the 40 lines.
        QCOMPARE(line(39).mid(0, 2), QStringList({"40", "L40"}));
        QCOMPARE(box("LabeledEdit2")->text(), QStringLiteral("40"));
    }

    void screenshot() {
        lookup();
        typeNumber("201602000001");
        // The image is taken of the form's parent widget, not the form alone.
        TestFixture::saveScreenshot(LSDCXForm->parentWidget(), QStringLiteral("LSDCXForm"));
    }
};

// QTEST_MAIN makes a full QApplication, which the widgets need.
QTEST_MAIN(BillLookupTest)
#include "BillLookupTest.moc"
