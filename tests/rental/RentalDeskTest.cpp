// The rental desk driven as the operator does: lookups, lend, return and renew, and the editors' updates.

#include "RentalTestSupport.h"
#include "catalogue/TSDAAddUnit.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/QueryModel.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/Beep.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "people/RYZLAddUnit.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

const QString NoPerson = QStringLiteral("无效的人员编码，请检查是否有误");
const QString NoBook = QStringLiteral("无效的图书内部编码，请检查是否有误");
const QString LostCardText = QStringLiteral("已经挂失的人员编号！无法进行借出操作。\r\n请至人员资料核实并修改状态！");
// The expected stored return time at the pinned moment; a lend stores the same text with ".000"
// appended (see lend), so return and lend stamps are compared in different forms.
const QString Now = QStringLiteral("2016-02-29 10:11:12"); // the fixture's pinned moment

// Chooses which desk button run() presses; used as a data column in the data-driven tests.
enum Operation { Lend, Return, Renew };

} // namespace

// Lets Operation be a QTest::addColumn type and be read back by QFETCH.
Q_DECLARE_METATYPE(Operation)

class RentalDeskTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx; // one database for the whole class
    // The default locale when the class starts, restored in cleanup after tests that call
    // QLocale::setDefault.
    QLocale m_locale;

    Database& db() { return m_fx->db(); }
    // Every test calls this before its first lookup, because the other accessors reach the form
    // through ZJDForm and need it open.
    TZJDForm* desk() { return openChild(ZJDForm); }
    LabeledEdit* field(const char* name) { return named<LabeledEdit>(ZJDForm, name); }
    // Panel 0 holds the last operation's message and panel 1 the loan count, which opensEmpty
    // shows as a bare heading before any lookup.
    QString message() { return named<StatusBar>(ZJDForm, "StatusBar1")->panelText(0); }
    QString countPanel() { return named<StatusBar>(ZJDForm, "StatusBar1")->panelText(1); }
    DataGrid* grid() { return named<DataGrid>(ZJDForm, "DBGridList"); }
    // The model behind the loans grid; its columns only exist after a person lookup.
    QueryModel* loans() { return grid()->queryModel(); }

    // Types the code into an entry and presses Enter.
    void enter(const char* entry, const QString& code) {
        // The entry is cleared first so the typed code replaces the previous one; only the Enter
        // key triggers the lookup, as typingWithoutEnterChangesNothing shows.
        LabeledEdit* edit = field(entry);
        edit->clear();
        typeText(edit, code);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void findPerson(const QString& code) { enter("LabeledEdit1", code); }
    void findBook(const QString& code) { enter("LabeledEdit2", code); }
    void press(const char* button) { QTest::mouseClick(named<QPushButton>(ZJDForm, button), Qt::LeftButton); }
    // The answer is queued before the press because the question is modal and would otherwise wait
    // for the operator.
    void run(Operation operation, QMessageBox::StandardButton answer = QMessageBox::Yes) {
        MessageBox::setNextAnswer(answer);
        // The buttons' captions are checked in opensEmpty: Lend is SpeedButton3, Return is
        // SpeedButton4, Renew is Button1.
        press(operation == Lend ? "SpeedButton3" : operation == Return ? "SpeedButton4" : "Button1");
        MessageBox::clearAnswers(); // an operation that asked nothing leaves its answer unused
    }
    // Eight texts in a fixed order: code, name, author, price, publisher, classification, medium
    // and the last field. Comparing with QStringList(8, QString()) checks that all of them were
    // cleared.
    QStringList bookFields() {
        QStringList texts;
        for (const char* name : {"LabeledEdit8", "LabeledEdit9", "LabeledEdit18", "LabeledEdit10", "LabeledEdit11",
                                 "LabeledEdit12", "LabeledEdit13", "LabeledEdit17"})
            texts << field(name)->text();
        return texts;
    }
    // Same order as the expected list in personLookupShowsThePersonAndAllLoans: code, name, sex,
    // the number field, status, ID number, phone, note. Index 4 is the card status.
    QStringList personFields() {
        QStringList texts;
        for (const char* name : {"LabeledEdit3", "LabeledEdit4", "LabeledEdit5", "LabeledEdit14", "LabeledEdit15",
                                 "LabeledEdit6", "LabeledEdit7", "LabeledEdit16"})
            texts << field(name)->text();
        return texts;
    }
    QList<QVariantList> loanRows() {
        // Columns 0 to 5 are serial, person, book, lent time, return time and renewals, so at(4)
        // is the return time and at(5) the renewal count. Ordering by serial makes rows.last() the
        // latest insert.
        return rowsOf(db(), "SELECT 序号,人员编码,内部编码,借出时间,归还时间,续借 FROM 租借单 ORDER BY 序号");
    }
    // Reads the raw serial of the grid's current row, so it works whatever the display format is.
    qint64 selectedSerial() { return grid()->currentRawValue(QStringLiteral("序号")).toLongLong(); }

private slots:
    // One fixture and database for the whole class. The MDI area is shown so that child windows
    // get real geometry, focus and activation.
    void initTestCase() {
        m_locale = QLocale();
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        AppContext::mdiArea()->show();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init() {
        // Each test starts from an empty shop with a fresh config.
        clearShop(db());
        // failedWrite installs these triggers, and they must not outlive it. The server form of
        // DROP TRIGGER names the table, the local one does not.
        for (const char* name : {"refuse_insert", "refuse_update"})
            if (TestFixture::onServer())
                db().execBatch(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON 租借单").arg(QLatin1String(name)));
            else
                db().execBatch(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(name)));
        // The file is deleted before loading, so every test starts from defaults; the "no settings
        // file" row of renewalLimit depends on this.
        QFile::remove(m_fx->path("Config.ini"));
        Settings::current().load(m_fx->path("Config.ini"));
        // With the clock pinned, every stamp the desk writes equals Now unless a test re-pins it.
        Clock::pin(TestFixture::pinnedMoment());
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        Beep::resetCount();
        // Each test can rely on person P1 and books B1 and B2 existing before anything else is
        // added.
        addPerson(db(), "P1");
        addBook(db(), "B1", "红楼梦");
        addBook(db(), "B2", "西游记", 12);
    }
    void cleanup() {
        // Each form sits inside an MDI subwindow, so its parent is deleted to close both. The null
        // check skips forms that the test never opened.
        for (QWidget* form : std::initializer_list<QWidget*>{ZJDForm, ZJDListForm, TSDAAddForm, RYZLAddForm})
            if (form)
                delete form->parentWidget();
        QLocale::setDefault(m_locale);
    }

    // A fresh desk has no message, a count panel with no number, a grid with no columns, and both
    // group boxes disabled until a lookup.
    void opensEmpty() {
        TZJDForm* d = desk();
        QCOMPARE(d->windowTitle(), QStringLiteral("新建租借单"));
        QCOMPARE(message(), QString());
        QCOMPARE(countPanel(), QStringLiteral("列表记录"));
        QCOMPARE(loans()->columnCount(), 0);
        QVERIFY(!named<QGroupBox>(d, "GroupBox1")->isEnabled());
        QVERIFY(!named<QGroupBox>(d, "GroupBox2")->isEnabled());
        QCOMPARE(named<QGroupBox>(d, "GroupBox1")->title(), QStringLiteral("人员资料"));
        QCOMPARE(named<QGroupBox>(d, "GroupBox2")->title(), QStringLiteral("图书资料"));
        QVERIFY(field("LabeledEdit3")->font().bold());
        QVERIFY(field("LabeledEdit8")->font().bold());
        QCOMPARE(named<QPushButton>(d, "SpeedButton3")->text(), QStringLiteral("借出该书"));
        QCOMPARE(named<QPushButton>(d, "SpeedButton4")->text(), QStringLiteral("归还该书"));
        QCOMPARE(named<QPushButton>(d, "Button1")->text(), QStringLiteral("续借该书"));
        // The copy menu's item texts, in order, name the grid columns that can be copied.
        QStringList copyItems;
        for (QAction* item : named<QMenu>(d, "N1Menu")->actions())
            copyItems << item->text();
        QCOMPARE(copyItems,
                 (QStringList{"内部编码", "书籍名称", "作者", "出版发行社", "中图分类号", "借出时间", "归还时间"}));
    }

    // The person's loans, open and returned, newest first, in the grid's columns and widths.
    void personLookupShowsThePersonAndAllLoans() {
        // P1 has a returned loan of B1 and an open loan of B2, and P2 has a loan of B1 that must
        // not show. The B2 loan from February is newest, so it is on top and selected.
        addPerson(db(), "P2");
        addLoan(db(), "P1", "B1", "2016-01-01 10:00:00.000", "2016-01-10 10:00:00");
        addLoan(db(), "P2", "B1", "2016-01-11 10:00:00.000");
        const qint64 newest = addLoan(db(), "P1", "B2", "2016-02-01 10:00:00.000", {}, 1, "西游记");
        desk();
        findPerson("p1"); // typed in lower case, shown in capitals
        QCOMPARE(field("LabeledEdit1")->text(), QStringLiteral("P1"));
        QCOMPARE(personFields(),
                 (QStringList{"P1", "张三", "男", "100", "正常", "110101199003071234", "13912345678", "常客"}));
        // Eleven columns. Column 0 (the serial) is left out of the width check, hence i + 1 below.
        QCOMPARE(loans()->columnNames(), (QStringList{"序号", "内部编码", "书籍名称", "作者", "单价", "出版发行社",
                                                      "中图分类号", "介质", "借出时间", "归还时间", "续借"}));
        // At least the given widths; the times are never cut off.
        const QList<int> widths{110, 172, 60, 47, 110, 69, 40, 120, 120, 30};
        for (int i = 0; i < widths.size(); ++i)
            QVERIFY(grid()->columnWidth(i + 1) >= widths.at(i));
        // Columns 8 and 9 are the lent and return times. Row 1 is the returned B1 loan, the only
        // row with both times filled.
        QVERIFY(grid()->columnWidth(8) > grid()->fontMetrics().horizontalAdvance(loans()->text(1, "借出时间")));
        QVERIFY(grid()->columnWidth(9) > grid()->fontMetrics().horizontalAdvance(loans()->text(1, "归还时间")));
        // Newest first: B2 lent on 1 February comes before B1 lent on 1 January.
        QCOMPARE(shownColumn(loans(), "内部编码"), (QStringList{"B2", "B1"}));
        QCOMPARE(loans()->text(0, "归还时间"), QString()); // open
        QCOMPARE(selectedSerial(), newest);
        QCOMPARE(countPanel(), QStringLiteral("当前记录数：2"));
        QCOMPARE(message(), QString());
        QCOMPARE(Beep::count(), 0);
    }

    // The trailing-blank row shows the code is looked up exactly as typed, not trimmed; the empty
    // entry also counts as not found.
    void personNotFound_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("unknown code") << "P9";
        QTest::newRow("trailing blank is not trimmed") << "P1 ";
        QTest::newRow("empty entry") << "";
    }
    void personNotFound() {
        QFETCH(QString, typed);
        addLoan(db(), "P1", "B1", "2016-01-01 10:00:00.000");
        desk();
        // A good lookup first fills the grid, so the test can see that the failed one empties it.
        findPerson("P1");
        QCOMPARE(loans()->totalRows(), 1);
        findPerson(typed);
        // Exactly one beep, from the failed lookup.
        QCOMPARE(Beep::count(), 1);
        QCOMPARE(personFields(), QStringList(8, QString()));
        QCOMPARE(loans()->totalRows(), 0);
        QCOMPARE(countPanel(), QStringLiteral("当前记录数：0"));
        QCOMPARE(message(),
                 QStringLiteral("人员编码：") + typed + QStringLiteral(" 不存在，请检查是否有误或新建人员资料"));
        // A later successful lookup leaves the failure text where it is.
        findPerson("P1");
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("P1"));
        QCOMPARE(message(),
                 QStringLiteral("人员编码：") + typed + QStringLiteral(" 不存在，请检查是否有误或新建人员资料"));
        // With no person shown, the operations report the person code.
        findPerson(typed);
        findBook("B1");
        for (Operation op : {Lend, Return, Renew}) {
            run(op);
            QCOMPARE(message(), NoPerson);
        }
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void bookLookup() {
        // B0 is found and shown even with the final argument 0; the lookup does not filter on that
        // value.
        addBook(db(), "B0", "已下架的书", 5, 0);
        addLoan(db(), "P1", "B1", "2016-01-01 10:00:00.000");
        desk();
        findPerson("P1");
        // Typed in lower case, shown in capitals, as with person codes.
        findBook("b0");
        QCOMPARE(bookFields(),
                 (QStringList{"B0", "已下架的书", "曹雪芹", "5", "人民文学出版社", "I242.4", "图书", ""}));
        findBook("B9");
        // A failed book lookup beeps once and clears the book fields but keeps the person and the
        // loans grid.
        QCOMPARE(Beep::count(), 1);
        QCOMPARE(bookFields(), QStringList(8, QString()));
        QCOMPARE(message(), QStringLiteral("内部编码：B9 不存在，请检查是否有误或新建图书资料"));
        QCOMPARE(loans()->totalRows(), 1); // the grid stays
        QCOMPARE(countPanel(), QStringLiteral("当前记录数：1"));
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("P1"));
    }

    void typingWithoutEnterChangesNothing() {
        addPerson(db(), "P2");
        desk();
        findPerson("P1");
        findBook("B1");
        typeText(field("LabeledEdit1"), "P2");
        typeText(field("LabeledEdit2"), "B2");
        // Without Enter, the shown person and book stay P1 and B1 while the entries hold P2 and
        // B2.
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("P1"));
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("B1"));
        run(Lend); // acts on what the boxes show
        QCOMPARE(rowsOf(db(), "SELECT 人员编码,内部编码 FROM 租借单").value(0), (QVariantList{"P1", "B1"}));
    }

    // A round at the counter with the keyboard alone: code, Enter, Tab, code, Enter, Tab, Enter; after the lend
    // the cursor waits in the book entry, its text selected, for the next scan.
    void keyboardRound() {
        desk();
        // Focus and key events only reach an active window; without this wait, focusWidget can be
        // null and the Tab checks fail.
        QVERIFY(QTest::qWaitForWindowActive(AppContext::mdiArea()));
        // Keys go to whatever widget has focus, so the test follows the tab order as the operator
        // would.
        const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        field("LabeledEdit1")->setFocus();
        typeText(field("LabeledEdit1"), "p1");
        key(Qt::Key_Return);
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field("LabeledEdit2"));
        typeText(field("LabeledEdit2"), "b1");
        key(Qt::Key_Return);
        // One Tab from the book entry reaches the lend button; the two Tabs further down reach the
        // return button.
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("SpeedButton3"));
        // Queued before Enter because pressing Enter on the focused button raises the question at
        // once.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        key(Qt::Key_Return);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  借出成功！"));
        QCOMPARE(QApplication::focusWidget(), field("LabeledEdit2"));
        typeText(field("LabeledEdit2"), "b1"); // replaces the selected code
        key(Qt::Key_Return);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("SpeedButton4"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        key(Qt::Key_Return);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  归还成功！"));
        // Row 0 is the only loan; its return time is the pinned moment.
        QCOMPARE(loanRows().at(0).at(4).toString(), Now);
    }

    void lostCardShowsBold() {
        // The bold status font is set by looking up a lost card, and cleared both by a normal
        // person and by a failed lookup.
        addPerson(db(), "L1", "已挂失");
        desk();
        findPerson("L1");
        QCOMPARE(field("LabeledEdit15")->text(), QStringLiteral("已挂失"));
        QVERIFY(field("LabeledEdit15")->font().bold());
        findPerson("P1");
        QVERIFY(!field("LabeledEdit15")->font().bold());
        findPerson("L1");
        findPerson("NOBODY");
        QVERIFY(!field("LabeledEdit15")->font().bold());
    }

    void noBookShown() {
        // With a person shown but no book, every operation stops at the book check: no question
        // and no row written.
        desk();
        findPerson("P1");
        for (Operation op : {Lend, Return, Renew}) {
            run(op);
            QCOMPARE(message(), NoBook);
        }
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(loanRows().isEmpty());
    }

    // Lending asks with the open-loan count, writes the loan, shows it on top and empties the book box, so
    // that the next operation asks for a book.
    void lend() {
        // P1 has three open loans and one returned one; P2's open loan belongs to another person.
        // The question must therefore say 3.
        addLoan(db(), "P1", "B2", "2016-01-01 10:00:00.000");
        addLoan(db(), "P1", "B2", "2016-01-02 10:00:00.000");
        addLoan(db(), "P1", "B2", "2016-01-03 10:00:00.000");
        addLoan(db(), "P1", "B2", "2016-01-04 10:00:00.000", "2016-01-05 10:00:00");
        addLoan(db(), "P2", "B1", "2016-01-04 10:00:00.000"); // lent to someone else: no matter
        desk();
        findPerson("P1");
        findBook("B1");
        run(Lend);
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record asked = MessageBox::shown().at(0);
        QCOMPARE(asked.caption, QStringLiteral("借出操作"));
        QCOMPARE(asked.icon, QMessageBox::Question);
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(
            asked.text,
            QStringLiteral("人员编码：P1  未归还书籍数为：3 本\r\n\r\n书籍名称：红楼梦\r\n\r\n 确定要借出该书吗?"));
        QCOMPARE(message(), QStringLiteral("内部编码： B1  借出成功！"));
        const QList<QVariantList> rows = loanRows();
        QCOMPARE(rows.size(), 6);
        // The new row: lent at the pinned moment with ".000" milliseconds, no return time, zero
        // renewals.
        QCOMPARE(rows.last().mid(1), (QVariantList{"P1", "B1", Now + ".000", QVariant(), 0}));
        QCOMPARE(loans()->text(0, "内部编码"), QStringLiteral("B1"));
        QCOMPARE(selectedSerial(), rows.last().at(0).toLongLong());
        // Five rows: P1's four earlier loans plus the new one; P2's loan is not listed.
        QCOMPARE(countPanel(), QStringLiteral("当前记录数：5"));
        QCOMPARE(bookFields(), QStringList(8, QString()));
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("P1")); // the person stays
        // The lend emptied the book box, so a second press reports NoBook and writes nothing,
        // leaving six rows.
        run(Lend);
        QCOMPARE(message(), NoBook);
        QCOMPARE(loanRows().size(), 6);
    }

    void lendAnsweredNo() {
        desk();
        findPerson("P1");
        findBook("B1");
        // Answering No writes nothing, keeps the book shown and leaves the status message empty.
        run(Lend, QMessageBox::No);
        QVERIFY(loanRows().isEmpty());
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("B1"));
        QCOMPARE(message(), QString());
    }

    // With stock tracked, a lend takes a copy off the shelf; with none there it warns in the status bar and lends
    // ([Stock] AllowNegative=1) or refuses with a beep (0).
    void lendWithStockTracked_data() {
        QTest::addColumn<int>("onShelf");
        QTest::addColumn<bool>("allowNegative");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("onShelfAfter");
        // The expectations are derived from the columns. When onShelfAfter equals onShelf (0 and 0
        // in the refused row), the test expects no loan and one beep; otherwise one loan and no
        // beep, e.g. 0 falling to -1 when the shortage is allowed.
        QTest::newRow("the last copy") << 1 << false << "内部编码： B1  借出成功！" << qint64(0);
        QTest::newRow("none on the shelf, warned")
            << 0 << true << "内部编码： B1  借出成功！  库存不足：《红楼梦》现有0本" << qint64(-1);
        QTest::newRow("none on the shelf, refused")
            << 0 << false << "库存不足，不能出库：《红楼梦》现有0本" << qint64(0);
    }
    void lendWithStockTracked() {
        QFETCH(int, onShelf);
        QFETCH(bool, allowNegative);
        QFETCH(QString, shown);
        QFETCH(qint64, onShelfAfter);
        // The stock ledger is cleared and the B1 quantity set before opening stock is recorded, so
        // the ledger starts from exactly onShelf copies.
        db().execBatch(QStringLiteral("DELETE FROM 库存流水"));
        db().exec("UPDATE 图书资料 SET 数量=? WHERE 内部编码='B1'", {onShelf});
        // Written into the live settings rather than the config file, so the desk sees them
        // without a reload.
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), QStringLiteral("1"));
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("AllowNegative"),
                                     allowNegative ? QStringLiteral("1") : QStringLiteral("0"));
        recordOpeningStock(db(), TestFixture::pinnedMoment());
        desk();
        findPerson("P1");
        findBook("B1");
        run(Lend);
        QCOMPARE(message(), shown);
        QCOMPARE(loanRows().size(), onShelfAfter == onShelf ? 0 : 1);
        QCOMPARE(Beep::count(), onShelfAfter == onShelf ? 1 : 0);
        QCOMPARE(stockOnHand(db(), QStringLiteral("B1")), onShelfAfter);
        // After the lend, the ledger and the stored quantities still agree.
        QCOMPARE(stockMismatches(db()), QStringList());
    }

    // The card status shown and the one stored now must both be "正常".
    void lendRefused_data() {
        // The empty status is refused too, so anything other than the normal status blocks a lend.
        // The third row keeps "正常" on screen but changes the stored status, so the desk must
        // re-read it when lending.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("storedAfterLookup");
        QTest::newRow("lost card") << "已挂失"
                                   << "";
        QTest::newRow("empty status") << ""
                                      << "";
        QTest::newRow("reported lost after the lookup") << "正常"
                                                        << "已挂失";
    }
    void lendRefused() {
        QFETCH(QString, status);
        QFETCH(QString, storedAfterLookup);
        addPerson(db(), "L1", status);
        desk();
        findPerson("L1");
        findBook("B1");
        // Changed after the lookup, so the shown status stays normal while the stored one is lost.
        if (!storedAfterLookup.isEmpty())
            db().exec("UPDATE 人员资料 SET 状态=? WHERE 人员编码='L1'", {storedAfterLookup});
        run(Lend);
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record warned = MessageBox::shown().at(0);
        QCOMPARE(warned.caption, QStringLiteral("警告"));
        QCOMPARE(warned.icon, QMessageBox::Warning);
        // A plain warning with an OK button only; no loan is written and the book stays shown for
        // the operator.
        QCOMPARE(warned.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(warned.text, LostCardText);
        QVERIFY(loanRows().isEmpty());
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("B1"));
    }

    // A person whose card is reported lost still returns and renews.
    void lostCardReturnsAndRenews() {
        // Both loans are open. The renew of B1 must keep its lent time and raise its renewals to
        // 1; the return of B2 stamps Now.
        addPerson(db(), "L1", "已挂失");
        const qint64 first = addLoan(db(), "L1", "B1", "2016-02-01 10:00:00.000");
        const qint64 second = addLoan(db(), "L1", "B2", "2016-02-01 10:00:00.000");
        desk();
        findPerson("L1");
        findBook("B1");
        run(Renew);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  续借成功！"));
        // A successful renew also empties the book box, so the second renew reports NoBook.
        QCOMPARE(bookFields(), QStringList(8, QString()));
        run(Renew);
        QCOMPARE(message(), NoBook);
        findBook("B2");
        run(Return);
        QCOMPARE(message(), QStringLiteral("内部编码： B2  归还成功！"));
        const QList<QVariantList> rows = loanRows();
        QCOMPARE(rows.at(0), (QVariantList{first, "L1", "B1", "2016-02-01 10:00:00.000", QVariant(), 1}));
        QCOMPARE(rows.at(1), (QVariantList{second, "L1", "B2", "2016-02-01 10:00:00.000", Now, 0}));
    }

    // The question shows the lent time, the days since with two decimals and the renewals; the return stamps
    // the time with "-" and ":" whatever the regional separators, and empties the book box.
    void returnAsksAndStamps_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("days");
        // Days are shown with two decimals and the locale's decimal separator: 36 hours / 24 =
        // 1.50, written "1,50" in Finnish.
        QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China) << "1.50";
        QTest::newRow("Finnish: '.' between hours and minutes, ',' before decimals")
            << QLocale(QLocale::Finnish, QLocale::Finland) << "1,50";
    }
    void returnAsksAndStamps() {
        QFETCH(QLocale, locale);
        QFETCH(QString, days);
        QLocale::setDefault(locale);
        // From 27 February 22:11:12 to the pinned 29 February 10:11:12 is 24 + 12 = 36 hours.
        const qint64 serial = addLoan(db(), "P1", "B1", "2016-02-27 22:11:12.000", {}, 2); // 36 hours ago
        // This B2 loan is newer, so it sits in row 0, and goToRow(0) selects it. The return must
        // then move the selection to the B1 loan it found.
        addLoan(db(), "P1", "B2", "2016-02-28 10:00:00.000");
        desk();
        findPerson("P1");
        findBook("B1");
        grid()->goToRow(0);
        // Answered No: the return time stays null and the book box keeps B1.
        run(Return, QMessageBox::No);
        QCOMPARE(selectedSerial(), serial); // selected while the operator decides
        QVERIFY(loanRows().at(0).at(4).isNull());
        // The question shows the lent time in the regional format, not in the stored form.
        const QString lentShown = DateTimes::regionalText(QDateTime(QDate(2016, 2, 27), QTime(22, 11, 12)));
        const QString question = QStringLiteral("已经发现：B1 的借出记录：\r\n序号：") + QString::number(serial) +
                                 QStringLiteral("   书籍名称：红楼梦\r\n\r\n该书借出时间为：") + lentShown +
                                 QStringLiteral("\r\n距离目前间隔：") + days +
                                 QStringLiteral(" 天\r\n该书续借次数为：2 次\r\n\r\n确定要归还该书吗?");
        QCOMPARE(MessageBox::shown().last().caption, QStringLiteral("归还操作"));
        QCOMPARE(MessageBox::shown().last().text, question);
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("B1"));

        run(Return);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  归还成功！"));
        const QVariant returned = loanRows().at(0).at(4);
        // Stored with '-' and ':' even under Finnish, whose time separator is '.', and still
        // parseable as a stored time.
        QCOMPARE(returned.toString(), Now);
        QVERIFY(DateTimes::parseStored(returned.toString()).isValid());
        // The grid shows the return time in the regional format; the B1 loan is row 1 under the
        // newer B2 loan.
        QCOMPARE(loans()->text(1, "归还时间"), DateTimes::regionalText(TestFixture::pinnedMoment()));
        QCOMPARE(countPanel(), QStringLiteral("当前记录数：2"));
        QCOMPARE(bookFields(), QStringList(8, QString()));
        run(Return);
        QCOMPARE(message(), NoBook);
    }

    // The same book out twice to one person: one return closes the oldest, the other stays open.
    void sameBookTwice() {
        desk();
        findPerson("P1");
        for (int i = 0; i < 2; ++i) {
            // The two lends are one minute apart, at 10:11:12 and 10:12:12, so their serials and
            // lent times differ.
            Clock::pin(TestFixture::pinnedMoment().addSecs(i * 60));
            findBook("B1");
            run(Lend);
            QCOMPARE(message(), QStringLiteral("内部编码： B1  借出成功！"));
        }
        // One day after 29 February 2016 is 1 March, which gives the stamp checked below. The
        // return closes row 0, the older lend.
        Clock::pin(TestFixture::pinnedMoment().addDays(1));
        findBook("B1");
        run(Return);
        QList<QVariantList> rows = loanRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(4).toString(), QStringLiteral("2016-03-01 10:11:12"));
        QVERIFY(rows.at(1).at(4).isNull());
        // The renew finds the remaining open loan, row 1, and leaves its return time null.
        findBook("B1");
        run(Renew);
        rows = loanRows();
        QCOMPARE(rows.at(1).at(5).toInt(), 1);
        QCOMPARE(rows.at(1).at(3).toString(), QStringLiteral("2016-02-29 10:12:12.000")); // lent time kept
        QVERIFY(rows.at(1).at(4).isNull());
    }

    // Return and renew find only this person's open loan of this book.
    void noOpenLoan_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("return") << Return << "未发现内部编码： B1  的借出记录或已归还！";
        QTest::newRow("renew") << Renew << "未发现内部编码： B1  的记录！该图书可能已归还或未借出！";
    }
    void noOpenLoan() {
        QFETCH(Operation, operation);
        QFETCH(QString, text);
        addPerson(db(), "P2");
        // Neither loan qualifies: one is another person's, the other is already returned.
        addLoan(db(), "P2", "B1", "2016-02-01 10:00:00.000");                        // another person's
        addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000", "2016-02-02 10:00:00"); // returned already
        const QList<QVariantList> before = loanRows();
        desk();
        // N9Click shows open loans in the list; the B2 loan added afterwards makes 2 open loans.
        // The final count therefore proves the list was queried again after the failed operation.
        openChild(ZJDListForm)->N9Click(); // open loans
        addLoan(db(), "P2", "B2", "2016-02-03 10:00:00.000");
        // Brings the desk forward again after the list form was opened.
        desk();
        findPerson("P1");
        findBook("B1");
        run(operation);
        QCOMPARE(message(), text);
        QCOMPARE(Beep::count(), 1);
        QVERIFY(MessageBox::shown().isEmpty());
        // Only the first two rows are compared, because the third was added after the snapshot.
        QCOMPARE(loanRows().mid(0, 2), before);
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("B1"));
        QCOMPARE(ZJDListForm->query()->totalRows(), 2); // the list was re-run
    }

    // A book out to another person can be lent again.
    void lendBookOutToAnother() {
        addPerson(db(), "P2");
        addLoan(db(), "P2", "B1", "2016-02-01 10:00:00.000");
        desk();
        findPerson("P1");
        findBook("B1");
        run(Lend);
        // Both open loans of B1 remain, ordered by serial: P2's first, then P1's new one.
        QCOMPARE(rowsOf(db(), "SELECT 人员编码 FROM 租借单 WHERE 内部编码='B1' AND 归还时间 IS NULL ORDER BY 序号"),
                 (QList<QVariantList>{{"P2"}, {"P1"}}));
    }

    // The maximum renewals setting, read when renewing: a loan is renewed that many times, then refused.
    void renewalLimit_data() {
        QTest::addColumn<QByteArray>("ini"); // empty: no settings file
        QTest::addColumn<int>("renewals");
        // The ini bytes are written as they stand. The setting is an index, and 12 lies outside
        // its list, so no renewal is allowed.
        QTest::newRow("no settings file: 1") << QByteArray() << 1;
        QTest::newRow("0 refuses the first") << QByteArray("[ShopSeting]\nShopXJTime=0\n") << 0;
        QTest::newRow("2") << QByteArray("[ShopSeting]\nShopXJTime=2\n") << 2;
        QTest::newRow("index outside the list refuses") << QByteArray("[ShopSeting]\nShopXJTime=12\n") << 0;
    }
    void renewalLimit() {
        QFETCH(QByteArray, ini);
        QFETCH(int, renewals);
        if (!ini.isEmpty())
            m_fx->writeFile("Config.ini", ini);
        // Reloaded after writing. For the empty row, init already deleted the file, so the
        // defaults apply and one renewal is allowed.
        Settings::current().load(m_fx->path("Config.ini"));
        const qint64 serial = addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000");
        desk();
        findPerson("P1");
        // Each renewal's question shows the count before this renewal, i.e. 0 and then 1.
        for (int i = 0; i < renewals; ++i) {
            findBook("B1");
            run(Renew);
            QCOMPARE(message(), QStringLiteral("内部编码： B1  续借成功！"));
            QCOMPARE(MessageBox::shown().last().caption, QStringLiteral("续借操作"));
            QVERIFY(MessageBox::shown().last().text.endsWith(
                QStringLiteral("该书续借次数为：%1 次\r\n\r\n确定要续借该书吗?").arg(i)));
        }
        QCOMPARE(Beep::count(), 0);
        // The book must be looked up again because each successful renew empties the book box.
        findBook("B1");
        grid()->goToRow(1);
        const int asked = MessageBox::shown().size();
        run(Renew);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  的续借记录已超出系统设置次数！"));
        QCOMPARE(Beep::count(), 1);
        QCOMPARE(MessageBox::shown().size(), asked); // refused without asking
        // The refusal still leaves the found loan selected.
        QCOMPARE(selectedSerial(), serial);
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("B1"));
        // The stored renewal count equals the number the limit allowed.
        QCOMPARE(loanRows().at(0).at(5).toInt(), renewals);
    }

    void renewalLimitIsReadAtEachRenewal() {
        // Changes the limit in the live settings without reopening the desk, between two presses.
        const auto setLimit = [](int limit) {
            ShopSettings shop = Settings::current().shop();
            shop.maxRenewalsIndex = limit;
            Settings::current().setShop(shop);
        };
        setLimit(0);
        addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000");
        desk();
        findPerson("P1");
        findBook("B1");
        run(Renew);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  的续借记录已超出系统设置次数！"));
        setLimit(1);
        // The refusal kept B1 in the book box, so the second press needs no lookup. Its success
        // shows the limit is read again on each press.
        run(Renew);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  续借成功！"));
    }

    // A write the database refuses: rolled back, the failure shown, the grids and the book box as they were.
    void failedWrite_data() {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("lend") << Lend;
        QTest::newRow("return") << Return;
        QTest::newRow("renew") << Renew;
    }
    void failedWrite() {
        QFETCH(Operation, operation);
        addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000");
        desk();
        ZJDListForm.clear();
        findPerson("P1");
        findBook("B1");
        // Lend inserts and return and renew update, so refusing both kinds of write makes every
        // operation fail; init drops these triggers again.
        TestFixture::refuseWrites(db(), "refuse_insert", "租借单", "INSERT");
        TestFixture::refuseWrites(db(), "refuse_update", "租借单", "UPDATE");
        // The rows are taken before the operation, so after it the test can check the rollback and
        // that no transaction is still open.
        const QList<QVariantList> before = loanRows();
        run(operation);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  操作失败！"));
        QCOMPARE(loanRows(), before);
        QVERIFY(!db().inTransaction());
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("B1"));
        // The count and the book box are unchanged, so the grid was not refilled with half-written
        // data.
        QCOMPARE(countPanel(), QStringLiteral("当前记录数：1"));
    }

    // A loan returned behind the desk's back between finding it and writing (here: while the question is
    // open) is not returned or renewed again.
    void loanClosedWhileAsking_data() {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("return") << Return;
        QTest::newRow("renew") << Renew;
    }
    void loanClosedWhileAsking() {
        QFETCH(Operation, operation);
        const qint64 serial = addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000");
        desk();
        findPerson("P1");
        findBook("B1");
        // With unattended mode off, a real modal box opens. The zero-delay timer then runs inside
        // its event loop, closes the loan and presses Yes.
        MessageBox::setUnattended(false);
        // The question is a modal box: close the loan while it is up, then answer Yes.
        QTimer::singleShot(0, [this, serial] {
            // Closes the loan at 09:00, earlier than Now, so any later stamp by the desk would be
            // visible.
            db().exec("UPDATE 租借单 SET 归还时间='2016-02-29 09:00:00' WHERE 序号=?", {serial});
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            box->button(QMessageBox::Yes)->click();
        });
        press(operation == Return ? "SpeedButton4" : "Button1");
        MessageBox::setUnattended(true);
        QCOMPARE(message(), QStringLiteral("内部编码： B1  操作失败！"));
        // The return time set by the timer and the zero renewals survive, so the desk's write
        // found no open loan and reported a failure.
        QCOMPARE(loanRows().at(0).mid(4), (QVariantList{"2016-02-29 09:00:00", 0}));
    }

    void editorsRefreshTheDesk() {
        addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000");
        desk();
        findPerson("P1");
        findBook("B1");

        // An update of the book shown: the desk looks it up again.
        TTSDAAddForm* books = openChild(TSDAAddForm);
        // The book editor's entries for B1: a new name and "20", which the desk shows in the price
        // field, LabeledEdit10. Yes is queued for the editor's confirmation.
        books->A1->setText("B1");
        books->A2->setText("红楼梦（新版）");
        books->A3->setText("20");
        books->A4->setText("2");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        books->OKSpeedButtonClick();
        QCOMPARE(field("LabeledEdit9")->text(), QStringLiteral("红楼梦（新版）"));
        QCOMPARE(field("LabeledEdit10")->text(), QStringLiteral("20"));
        // The book entry keeps the code after the refresh.
        QCOMPARE(field("LabeledEdit2")->text(), QStringLiteral("B1"));

        // Another book: the desk is left alone.
        books = openChild(TSDAAddForm);
        books->A1->setText("B2");
        books->A2->setText("西游记（新版）");
        books->A3->setText("12");
        books->A4->setText("1");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        books->OKSpeedButtonClick();
        QCOMPARE(field("LabeledEdit9")->text(), QStringLiteral("红楼梦（新版）"));

        // An update of the person shown: the person box and the loans again.
        db().exec("UPDATE 租借单 SET 续借=1");
        TRYZLAddForm* persons = openChild(RYZLAddForm);
        persons->LabeledEdit1->setText("P1");
        persons->LabeledEdit2->setText("李四");
        persons->LabeledEdit3->setText("50");
        persons->ComboBox2->setCurrentIndex(0); // 已挂失
        MessageBox::setNextAnswer(QMessageBox::Yes);
        persons->SpeedButton1Click();
        QCOMPARE(field("LabeledEdit4")->text(), QStringLiteral("李四"));
        QCOMPARE(field("LabeledEdit14")->text(), QStringLiteral("50"));
        QCOMPARE(field("LabeledEdit15")->text(), QStringLiteral("已挂失"));
        QVERIFY(field("LabeledEdit15")->font().bold());
        QCOMPARE(loans()->text(0, "续借"), QStringLiteral("1"));

        // Another person: nothing changes.
        addPerson(db(), "P2");
        persons = openChild(RYZLAddForm);
        persons->LabeledEdit1->setText("P2");
        persons->LabeledEdit2->setText("王五");
        persons->LabeledEdit3->setText("0");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        persons->SpeedButton1Click();
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("P1"));
        QCOMPARE(field("LabeledEdit4")->text(), QStringLiteral("李四"));
    }

    void copyMenu() {
        addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000");
        // The returned B2 loan is newer, so it is row 0 and the open B1 loan is row 1.
        addLoan(db(), "P1", "B2", "2016-02-02 10:00:00.000", "2016-02-03 10:00:00", 0, "西游记");
        desk();
        findPerson("P1");
        grid()->goToRow(1);
        // N3 copies the selected row's book name, B1's here.
        named<QAction>(ZJDForm, "N3")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("红楼梦"));
        grid()->goToRow(0);
        // N8 copies row 0's return time in the regional format.
        named<QAction>(ZJDForm, "N8")->trigger();
        QCOMPARE(QApplication::clipboard()->text(),
                 DateTimes::regionalText(QDateTime(QDate(2016, 2, 3), QTime(10, 0))));
        // An empty grid copies nothing.
        findPerson("NOBODY");
        named<QAction>(ZJDForm, "N2")->trigger();
        // With the grid empty, N2 leaves the clipboard as it was.
        QCOMPARE(QApplication::clipboard()->text(),
                 DateTimes::regionalText(QDateTime(QDate(2016, 2, 3), QTime(10, 0))));
    }

    void screenshot() {
        // The Chinese locale is fixed so the image looks the same on every machine.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        for (int i = 0; i < 10; ++i)
            addLoan(db(), "P1", i % 2 ? "B2" : "B1", QStringLiteral("2016-02-%1 1%2:30:00.000").arg(10 + i).arg(i % 10),
                    i < 7 ? QVariant(QStringLiteral("2016-02-%1 09:00:00").arg(18 + i)) : QVariant(), i % 3,
                    i % 2 ? "西游记" : "红楼梦");
        addPerson(db(), "L1", "已挂失");
        desk();
        QMdiArea* area = AppContext::mdiArea();
        area->resize(1280, 800);
        // Looking up L1 first exercises the bold status before P1 replaces it.
        findPerson("L1");
        findPerson("P1");
        findBook("B2");
        QCOMPARE(countPanel(), QStringLiteral("当前记录数：10"));
        // Lets layout and painting finish before the window is grabbed.
        QCoreApplication::processEvents();
        TestFixture::saveScreenshot(ZJDForm->parentWidget(), "rental_desk");
    }
};

// Creates the QApplication the widgets need. The moc include is required because this Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(RentalDeskTest)
#include "RentalDeskTest.moc"
