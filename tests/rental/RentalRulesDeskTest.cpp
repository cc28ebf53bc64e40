// The rental rules as the operator meets them: the desk's due dates and red overdue rows, the block on
// lending, the fee in the return question, the list's overdue view and the settings page.

#include "RentalTestSupport.h"
#include "app/ConfigUnit.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "rental/RentalRules.h"
#include "rental/RentalSettingsPage.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// Checks the rental rules read from the Rental section of the settings, as seen at the desk, in
// the list and on the settings page. init starts from no Config.ini, a clock pinned at 2016-02-29
// 10:11:12 and three loans for P1: B1 overdue, B2 open and not due, B3 returned. Each test then
// writes the rules it needs with setRules and works the desk through its entry fields and buttons,
// answering each question through MessageBox's queued answers and reading what it showed from its
// record. The last test builds the settings page alone in a dialog and applies it to a fresh
// Settings object. Section names that group in the settings.
const QString Section = QStringLiteral("Rental");

// Writes all five rules as text, the form they take in the settings file; "0" turns a rule off.
void setRules(const QString& loanDays, const QString& perLoan, const QString& perDay, const QString& late,
              const QString& block) {
    Settings& s = Settings::current();
    s.setValue(Section, "LoanDays", loanDays);
    s.setValue(Section, "FeePerLoan", perLoan);
    s.setValue(Section, "FeePerDay", perDay);
    s.setValue(Section, "LateFeePerDay", late);
    s.setValue(Section, "BlockOverdue", block);
}

// Pixels drawn in the overdue red.
int redPixels(QWidget* widget) {
    // Counts pixels with strong red and little green and blue, loose enough to catch the overdue
    // colour where text is smoothed.
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                ++n;
        }
    return n;
}

} // namespace

class RentalRulesDeskTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }
    TZJDForm* desk() { return openChild(ZJDForm); }
    QString message() { return named<StatusBar>(ZJDForm, "StatusBar1")->panelText(0); }
    void enter(const char* entry, const QString& code) {
        LabeledEdit* edit = named<LabeledEdit>(ZJDForm, entry);
        edit->clear();
        typeText(edit, code);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The answer is cleared after the click, so one the press didn't use can't answer a later
    // question.
    void press(const char* button, QMessageBox::StandardButton answer = QMessageBox::Yes) {
        MessageBox::setNextAnswer(answer);
        QTest::mouseClick(named<QPushButton>(ZJDForm, button), Qt::LeftButton);
        MessageBox::clearAnswers();
    }
    qint64 openLoans() {
        return db().scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 归还时间 IS NULL")).toLongLong();
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        AppContext::mdiArea()->show();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init() {
        clearShop(db());
        db().exec(QStringLiteral("DELETE FROM 租金收入"));
        // Removing the file and loading it back leaves every rule at its default: loan days 0, no
        // fees, no block.
        QFile::remove(m_fx->path("Config.ini"));
        Settings::current().load(m_fx->path("Config.ini"));
        Clock::pin(TestFixture::pinnedMoment()); // 2016-02-29 10:11:12
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        addPerson(db(), "P1");
        addBook(db(), "B1", "红楼梦");
        addBook(db(), "B2", "西游记", 12);
        addBook(db(), "B3", "水浒传", 15);
        // The 1 is this loan's renewal count; with 7 days its due date 02-24 is five days before
        // the pinned 02-29, the 5 later expected in 逾期天数.
        addLoan(db(), "P1", "B1", "2016-02-10 09:00:00.000", {}, 1, "红楼梦"); // due 02-24 with 7 days
        addLoan(db(), "P1", "B2", "2016-02-25 09:00:00.000", {}, 0, "西游记"); // due 03-03
        addLoan(db(), "P1", "B3", "2016-01-02", "2016-01-05 10:00:00", 0, "水浒传");
    }
    void cleanup() {
        for (QWidget* form : std::initializer_list<QWidget*>{ZJDForm, ZJDListForm})
            if (form)
                delete form->parentWidget();
    }

    // With a loan period the grid shows the due date and the days overdue, the overdue row in red; with none
    // it shows neither.
    void deskShowsDueDatesAndOverdueRows_data() {
        // With a loan period the grid gains two columns, 应还日期 and 逾期天数: 11 becomes 13.
        QTest::addColumn<QString>("loanDays");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("message");
        QTest::newRow("no loan period") << "0" << 11 << QString();
        QTest::newRow("7 days") << "7" << 13 << QStringLiteral("该人员有逾期未还书籍！");
    }
    void deskShowsDueDatesAndOverdueRows() {
        QFETCH(QString, loanDays);
        QFETCH(int, columns);
        QFETCH(QString, message);
        setRules(loanDays, "0", "0", "0", "0");
        TZJDForm* d = desk();
        // Maximized so the grid has room for every column before its pixels are grabbed.
        d->parentWidget()->showMaximized();
        enter("LabeledEdit1", "P1");
        QueryModel* loans = d->loans;
        QCOMPARE(loans->columnCount(), columns);
        QCOMPARE(this->message(), message);
        // Lets the grid paint before it is grabbed.
        QTest::qWait(50);
        if (columns == 13) {
            QCOMPARE(shownColumn(loans, "逾期天数"), QStringList({"", "", "5"}));
            QCOMPARE(shownColumn(loans, "应还日期"), QStringList({"", "2016-03-03", "2016-02-24"}));
            d->loansGrid->goToRow(1); // the overdue row not selected, so that its red shows
            QVERIFY(redPixels(d->loansGrid->viewport()) > 0);
            TestFixture::saveScreenshot(d->parentWidget(), QStringLiteral("rental-desk-overdue"));
        } else {
            QCOMPARE(redPixels(d->loansGrid->viewport()), 0);
        }
    }

    // BlockOverdue 1 refuses the loan with its message; 0 lends and warns in the status panel.
    void blockOverdue_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<qint64>("openAfter");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blocked") << "1" << qint64(2) << QStringLiteral("该人员有逾期未还书籍，不能借书！");
        QTest::newRow("warned") << "0" << qint64(3) << QString();
    }
    void blockOverdue() {
        QFETCH(QString, block);
        QFETCH(qint64, openAfter);
        QFETCH(QString, shown);
        setRules("7", "0", "0", "0", block);
        desk();
        enter("LabeledEdit1", "P1");
        enter("LabeledEdit2", "B3");
        // Drops the messages from entering codes, so only what the press shows is counted.
        MessageBox::clearShown();
        press("SpeedButton3");
        QCOMPARE(openLoans(), openAfter);
        // Either way a message box appeared: the refusal when blocked, the lending question when
        // only warned.
        QVERIFY(!MessageBox::shown().isEmpty());
        if (!shown.isEmpty()) {
            QCOMPARE(MessageBox::shown().size(), 1);
            QCOMPARE(MessageBox::shown().first().text, shown);
        } else {
            QCOMPARE(message(), QStringLiteral("内部编码： B3  借出成功！  该人员有逾期未还书籍！"));
        }
        // Nobody overdue: lending is as before, whatever the setting.
        db().exec(QStringLiteral("UPDATE 租借单 SET 借出时间='2016-02-28 10:00:00' WHERE 内部编码='B1'"));
        enter("LabeledEdit1", "P1");
        enter("LabeledEdit2", "B3");
        press("SpeedButton3");
        // One more open loan, and the success message has no warning.
        QCOMPARE(openLoans(), openAfter + 1);
        QCOMPARE(message(), QStringLiteral("内部编码： B3  借出成功！"));
    }

    // The return question shows the fee; the fee is stored with the return; a free return asks as before.
    void returnShowsAndStoresTheFee_data() {
        QTest::addColumn<QString>("perLoan");
        QTest::addColumn<QString>("late");
        QTest::addColumn<QString>("line");
        // One rent of 1 plus 0.5 for each of B1's 5 days overdue: 1 + 2.50 = 3.50.
        QTest::newRow("rent and late fee") << "1"
                                           << "0.5" << QStringLiteral("应收租金：3.50 元（其中逾期费 2.50 元）");
        QTest::newRow("rent only") << "1"
                                   << "0" << QStringLiteral("应收租金：1.00 元");
        QTest::newRow("free") << "0"
                              << "0" << QString();
    }
    void returnShowsAndStoresTheFee() {
        QFETCH(QString, perLoan);
        QFETCH(QString, late);
        QFETCH(QString, line);
        setRules("7", perLoan, "0", late, "0");
        desk();
        enter("LabeledEdit1", "P1");
        enter("LabeledEdit2", "B1");
        MessageBox::clearShown();
        // B1 is the overdue loan, so the late fee applies to it.
        press("SpeedButton4");
        QCOMPARE(MessageBox::shown().size(), 1);
        const QString question = MessageBox::shown().first().text;
        QVERIFY(question.endsWith(QStringLiteral("确定要归还该书吗?")));
        QCOMPARE(question.contains(QStringLiteral("应收租金")), !line.isEmpty());
        if (!line.isEmpty())
            QVERIFY2(question.contains(line + QStringLiteral("\r\n\r\n确定要归还该书吗?")), qPrintable(question));
        // A fee row in 租金收入 only when a fee is due; init empties the table before each test.
        const auto fees = rowsOf(db(), "SELECT 人员编码,内部编码,租金,逾期费 FROM 租金收入");
        QCOMPARE(fees.size(), line.isEmpty() ? 0 : 1);
        // B1 came back, leaving only B2 open.
        QCOMPARE(openLoans(), 1);
    }

    // The list's view 逾期未还: the overdue open loans with the columns for phoning, and its search.
    void listOverdueView() {
        // With no loan period the view menu is as it was; the view comes with the setting.
        openChild(ZJDListForm);
        QMenu* views = named<QMenu>(ZJDListForm, "N8Menu");
        // Without a loan period there is no overdue view.
        QCOMPARE(views->actions().size(), 4); // 全部, 未归还, 已归还, 预约
        setRules("7", "0", "0", "0", "0");
        // The open list rebuilds its menu on the change notice, with 逾期未还 fourth.
        Settings::current().notifyChanged();
        QCOMPARE(views->actions().size(), 5);
        QCOMPARE(views->actions().at(3)->text(), QStringLiteral("逾期未还"));
        // With 7 days, a loan borrowed at 23:59:59 on 02-21 is due 02-28 and one day overdue; one
        // borrowed at 00:00:00 on 02-22 is due on the pinned day and stays out of the view.
        addLoan(db(), "P2", "B9", "2016-02-21 23:59:59", {}, 0, "三国演义"); // due yesterday
        addLoan(db(), "P3", "B8", "2016-02-22 00:00:00", {}, 0, "聊斋志异"); // due today
        TZJDListForm* list = openChild(ZJDListForm);
        list->parentWidget()->showMaximized();
        named<QAction>(ZJDListForm, "N12")->trigger();
        QueryModel* rows = list->query();
        for (const char* column : {"姓名", "电话号码", "书籍名称", "应还日期", "逾期天数", "押金"})
            QVERIFY2(rows->columnIndex(column) >= 0, qPrintable(column));
        // B1 with 5 days and the loan due 02-28 with 1; B2, due 03-03, is not overdue.
        QCOMPARE(shownColumn(rows, "书籍名称"), QStringList({"红楼梦", "三国演义"}));
        QCOMPARE(shownColumn(rows, "逾期天数"), QStringList({"5", "1"}));
        QTest::qWait(50);
        TestFixture::saveScreenshot(list->parentWidget(), QStringLiteral("rental-list-overdue"));
        SearchBox* box = named<SearchBox>(ZJDListForm, "SearchBox1");
        // The search narrows the overdue view to person P2.
        typeText(box, "P2");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(shownColumn(rows, "书籍名称"), QStringList({"三国演义"}));
        // Back to every loan, with the list's own columns.
        named<QAction>(ZJDListForm, "N11")->trigger();
        // Back to the list's 17 columns; 5 loans in all, 3 from init and 2 added here.
        QCOMPARE(rows->columnCount(), 17);
        QCOMPARE(rows->totalRows(), 5);
    }

    // The settings page refuses what does not convert, with its message, and applies nothing then.
    void pageRefusesWhatDoesNotConvert_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString amount = QStringLiteral("必须是不小于 0 的金额，最多 4 位小数（例如 0.5）！");
        QTest::newRow("days as text") << "LoanDaysEdit"
                                      << "七" << QStringLiteral("借期必须是 0 到 3650 之间的整数天数！");
        QTest::newRow("negative days") << "LoanDaysEdit"
                                       << "-1" << QStringLiteral("借期必须是 0 到 3650 之间的整数天数！");
        QTest::newRow("fee as text") << "FeePerLoanEdit"
                                     << "abc" << QStringLiteral("每次租金") + amount;
        QTest::newRow("negative fee") << "FeePerDayEdit"
                                      << "-0.5" << QStringLiteral("每天租金") + amount;
        QTest::newRow("five decimals") << "LateFeePerDayEdit"
                                       << "0.12345" << QStringLiteral("逾期每天加收") + amount;
        QTest::newRow("hold days 0") << "HoldDaysEdit"
                                     << "0" << QStringLiteral("预约保留天数必须是 1 到 3650 之间的整数！");
        QTest::newRow("hold days as text") << "HoldDaysEdit"
                                           << "三" << QStringLiteral("预约保留天数必须是 1 到 3650 之间的整数！");
        QTest::newRow("valid") << "FeePerDayEdit"
                               << "0.1234" << QString();
    }
    void pageRefusesWhatDoesNotConvert() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, error);
        // A dialog of its own, not the program's, so apply writes only to the local Settings
        // below.
        TConfigForm dialog;
        dialog.FormCreate();
        auto* page = new RentalSettingsPage;
        dialog.addPage(page);
        // Defaults shown on a page built from no settings: loan days 0, fees 0, both checks off,
        // hold days 3.
        QCOMPARE(page->findChild<QLineEdit*>("LoanDaysEdit")->text(), QStringLiteral("0"));
        QCOMPARE(page->findChild<QLineEdit*>("FeePerLoanEdit")->text(), QStringLiteral("0"));
        QVERIFY(!page->findChild<QCheckBox*>("BlockOverdueCheck")->isChecked());
        QVERIFY(!page->findChild<QCheckBox*>("DepositCoverCheck")->isChecked());
        QCOMPARE(page->findChild<QLineEdit*>("HoldDaysEdit")->text(), QStringLiteral("3"));
        // Valid values in every field but the one under test, so a refusal can only come from that
        // field.
        page->findChild<QCheckBox*>("DepositCoverCheck")->setChecked(true);
        page->findChild<QLineEdit*>("LoanDaysEdit")->setText("14");
        page->findChild<QCheckBox*>("BlockOverdueCheck")->setChecked(true);
        page->findChild<QLineEdit*>(edit)->setText(text);
        Settings settings;
        QString message;
        // apply returns true only when the message stays empty.
        QCOMPARE(page->apply(settings, &message), error.isEmpty());
        QCOMPARE(message, error);
        const RentalRules rules = RentalRules::from(settings);
        // After a refusal nothing is written: LoanDays stays absent and the rules read 0 from the
        // default.
        QCOMPARE(rules.loanDays, error.isEmpty() ? 14 : 0);
        QCOMPARE(settings.value(Section, "LoanDays"), error.isEmpty() ? QStringLiteral("14") : QString());
        if (error.isEmpty()) {
            // Four decimals are accepted, where five are refused in the row before.
            QCOMPARE(rules.feePerDay.toString(), QStringLiteral("0.1234"));
            QVERIFY(rules.blockOverdue);
            QVERIFY(rules.depositCover);
            QCOMPARE(settings.value(Section, "HoldDays"), QString()); // the default stays out of the file
            // Shows the rental page for the screenshot.
            auto* tabs = dialog.findChild<QTabWidget*>();
            QVERIFY(tabs);
            tabs->setCurrentWidget(page);
            dialog.show();
            QTest::qWait(50);
            TestFixture::saveScreenshot(&dialog, QStringLiteral("settings-rental-rules"));
        }
    }
};

QTEST_MAIN(RentalRulesDeskTest)
#include "RentalRulesDeskTest.moc"
