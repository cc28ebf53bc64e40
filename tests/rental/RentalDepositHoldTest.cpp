// The rental desk as a rental shop runs it: deposits kept as money with their movements, the cover rule, holds
// on books that are out, fees forgiven at a return and the day report's lines for both, and the overdue notices.

#include "RentalTestSupport.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Deposits.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DocumentPainter.h"
#include "gui/InputPrompt.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "people/PersonImport.h"
#include "people/PersonStore.h"
#include "rental/Holds.h"
#include "rental/LoanSlip.h"
#include "rental/OverdueNoticeDialog.h"
#include "rental/OverdueNotices.h"
#include "rental/RentalRules.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "reports/ReportStore.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString Section = QStringLiteral("Rental");

QString pdfText(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString file = dir.filePath("notices.pdf");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return {};
    out.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return {};
    // The font's glyphs read back as their compatibility forms (the radical ⽇ for 日): compare normalised text.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

QString normalised(const char* text) {
    return QString::fromUtf8(text).normalized(QString::NormalizationForm_KC);
}

} // namespace

class RentalDepositHoldTest : public QObject {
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
    void press(const char* button, QMessageBox::StandardButton answer = QMessageBox::Yes) {
        MessageBox::setNextAnswer(answer);
        QTest::mouseClick(named<QPushButton>(ZJDForm, button), Qt::LeftButton);
        MessageBox::clearAnswers();
    }
    // The desk's deposit buttons: the amount is typed into the prompt.
    void moveAtDesk(const char* button, const QString& amount) {
        InputPrompt::setNextAnswer(amount);
        QTest::mouseClick(named<QPushButton>(ZJDForm, button), Qt::LeftButton);
        InputPrompt::clearAnswers();
    }
    qint64 openLoansOf(const QString& book) {
        return db()
            .scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 内部编码=? AND 归还时间 IS NULL"), {book})
            .toLongLong();
    }
    QStringList holdStates(const QString& book) {
        QStringList states;
        for (const QVariantList& row :
             rowsOf(db(), "SELECT 人员编码,状态 FROM 预约 WHERE 内部编码=? ORDER BY 序号", {book}))
            states << row.at(0).toString() + u':' + row.at(1).toString();
        return states;
    }
    // Every person's stored deposit equals the sum of the person's movements.
    void checkLedger() {
        for (const QVariantList& row : rowsOf(db(), "SELECT DISTINCT 人员编码 FROM 人员资料")) {
            const QString code = row.at(0).toString();
            QCOMPARE(depositBalance(db(), code).toString(), storedDeposit(db(), code).toString());
        }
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
        db().execBatch(
            QStringLiteral("DELETE FROM 租金收入; DELETE FROM 押金流水; DELETE FROM 预约; DELETE FROM 租金减免;"));
        QFile::remove(m_fx->path("Config.ini"));
        Settings::current().load(m_fx->path("Config.ini"));
        Clock::pin(TestFixture::pinnedMoment()); // 2016-02-29 10:11:12
        MessageBox::clearShown();
        MessageBox::clearAnswers();
        InputPrompt::clearShown();
        InputPrompt::clearAnswers();
    }
    void cleanup() {
        for (QWidget* form : std::initializer_list<QWidget*>{ZJDForm, ZJDListForm})
            if (form)
                delete form->parentWidget();
    }

    // Every kind of write that changes a deposit leaves it equal to the sum of the movements, with one movement of
    // its kind for the difference; a refused one writes nothing.
    void depositEqualsMovements_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("deposit");  // stored afterwards
        QTest::addColumn<QString>("movement"); // the last movement: amount and kind; "" when none was written
        QTest::newRow("editor, new person") << "editor insert"
                                            << "50"
                                            << "50:资料修改";
        QTest::newRow("editor, deposit raised") << "editor update"
                                                << "80.5"
                                                << "30.5:资料修改";
        QTest::newRow("editor, deposit unchanged") << "editor same"
                                                   << "50"
                                                   << "50:资料修改";
        QTest::newRow("import, new person") << "import insert"
                                            << "20"
                                            << "20:资料修改";
        QTest::newRow("import, deposit lowered") << "import update"
                                                 << "10"
                                                 << "-40:资料修改";
        QTest::newRow("desk takes") << "desk take"
                                    << "75"
                                    << "25:收取";
        QTest::newRow("desk pays back") << "desk pay back"
                                        << "30"
                                        << "-20:退还";
        QTest::newRow("desk pays back more than held") << "desk too much"
                                                       << "50"
                                                       << "50:资料修改";
        QTest::newRow("desk, amount not a number") << "desk bad amount"
                                                   << "50"
                                                   << "50:资料修改";
        QTest::newRow("changed by hand, then the desk") << "hand then desk"
                                                        << "110"
                                                        << "10:收取";
    }
    void depositEqualsMovements() {
        QFETCH(QString, write);
        QFETCH(QString, deposit);
        QFETCH(QString, movement);
        PersonRecord p{"P9", "王五", "男", "50", "", "13800000000", "正常", ""};
        const QDateTime added = Clock::nowWholeSeconds();
        if (write == "import insert" || write == "import update") {
            PersonImport import;
            QStringList values{"P9", "王五",        "男",   write == "import insert" ? "20" : "50",
                               "",   "13800000000", "正常", ""};
            Transaction tx(db());
            if (write == "import insert") {
                import.insert(db(), values, added);
            } else {
                writeNewPerson(db(), p, added);
                values[3] = "10";
                import.update(db(), values, QList<bool>(8, true));
            }
            tx.commit();
        } else {
            insertPerson(db(), p, added);
        }
        if (write == "editor update" || write == "editor same") {
            p.deposit = write == "editor update" ? "80.5" : "50";
            updatePersons(db(), p);
        }
        if (write.startsWith("desk") || write == "hand then desk") {
            if (write == "hand then desk")
                db().exec(QStringLiteral("UPDATE 人员资料 SET 押金=100 WHERE 人员编码='P9'"));
            desk();
            enter("LabeledEdit1", "P9");
            if (write == "desk take" || write == "hand then desk")
                moveAtDesk("Button2", write == "desk take" ? "25" : "10");
            else if (write == "desk pay back")
                moveAtDesk("Button3", "20");
            else if (write == "desk too much")
                moveAtDesk("Button3", "50.01");
            else
                moveAtDesk("Button2", "abc");
            QCOMPARE(named<LabeledEdit>(ZJDForm, "LabeledEdit14")->text(), deposit); // the desk shows it at once
            if (write == "desk too much")
                QCOMPARE(message(), QStringLiteral("押金不足！当前押金为：50"));
            if (write == "desk bad amount")
                QCOMPARE(message(), QStringLiteral("押金金额错误,请检查！"));
            if (write == "desk take")
                QCOMPARE(message(), QStringLiteral("人员编码： P9 收取押金 25.00 元成功！当前押金：75"));
        }
        QCOMPARE(storedDeposit(db(), "P9").toString(), deposit);
        checkLedger();
        const auto last = rowsOf(db(), "SELECT 金额,类别,收银台,操作员 FROM 押金流水 ORDER BY 序号 DESC LIMIT 1");
        QCOMPARE(last.size(), 1);
        QCOMPARE(Money::fromSql(last[0][0]).toString() + u':' + last[0][1].toString(), movement);
        QCOMPARE(last[0][2].toString(), tillName());
        if (write == "hand then desk") // what changed by hand first became an opening movement
            QCOMPARE(rowsOf(db(), "SELECT 类别 FROM 押金流水 ORDER BY 序号").size(), 3);
    }

    // A database from before the movements: each stored deposit becomes one opening movement, once.
    void openingMovementsOnce() {
        addPerson(db(), "P1", "正常", 100);
        addPerson(db(), "P2", "正常", 0);
        addPerson(db(), "P3", "正常", 12.5);
        db().execBatch(QStringLiteral("DROP TABLE 押金流水;"));
        ensureSchema(db());
        ensureSchema(db());
        const auto rows = rowsOf(db(), "SELECT 人员编码,金额,类别 FROM 押金流水 ORDER BY 人员编码");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("P1"));
        QCOMPARE(Money::fromSql(rows[1][1]).toString(), QStringLiteral("12.5"));
        QCOMPARE(rows[1][2].toString(), DepositKind::Opening);
        checkLedger();
        // Opening movements are no money taken that day.
        const DayTakings day = dayTakings(db(), Clock::now().date());
        QCOMPARE(day.depositTaken, Money());
    }

    // DepositCover 1 refuses a lend the deposit does not cover, naming what is missing; 0 lends as before.
    void depositCover_data() {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QVariant>("deposit");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("off") << "0" << QVariant(10) << QString();
        QTest::newRow("on, covered exactly") << "1" << QVariant(21.5) << QString();
        QTest::newRow("on, short") << "1" << QVariant(20) << QStringLiteral("押金不足，还差 1.50 元，无法借出！");
        QTest::newRow("on, no deposit") << "1" << QVariant(0) << QStringLiteral("押金不足，还差 21.50 元，无法借出！");
    }
    void depositCover() {
        QFETCH(QString, cover);
        QFETCH(QVariant, deposit);
        QFETCH(QString, refusal);
        Settings::current().setValue(Section, "DepositCover", cover);
        addPerson(db(), "P1", "正常", deposit);
        addBook(db(), "B1", "红楼梦", 9.5);
        addBook(db(), "B2", "西游记", 12);
        addLoan(db(), "P1", "B1", "2016-02-28 09:00:00");               // 9.5 out already
        addLoan(db(), "P1", "B9", "2016-01-02", "2016-01-05 10:00:00"); // returned: not counted
        desk();
        enter("LabeledEdit1", "P1");
        enter("LabeledEdit2", "B2");
        MessageBox::clearShown();
        press("SpeedButton3");
        QCOMPARE(openLoansOf("B2"), refusal.isEmpty() ? 1 : 0);
        if (!refusal.isEmpty()) {
            QCOMPARE(MessageBox::shown().size(), 1);
            QCOMPARE(MessageBox::shown().first().text, refusal);
            QCOMPARE(MessageBox::shown().first().caption, QStringLiteral("警告"));
        }
    }

    // A hold from reserving to lapsing: the queue per code, the message and slip at the return, the question
    // before lending to someone else, the lapse after the hold days, and the collection.
    void holdLife() {
        Settings::current().setValue(Section, "HoldDays", "3");
        addPerson(db(), "P1");
        addPerson(db(), "P2", "正常", 100, "李四");
        addPerson(db(), "P3", "正常", 100, "赵六");
        addPerson(db(), "P4", "正常", 100, "钱七");
        addBook(db(), "B1", "红楼梦");
        addBook(db(), "B2", "西游记");
        addLoan(db(), "P1", "B1", "2016-02-20 09:00:00");
        desk()->parentWidget()->showMaximized();

        // A book on the shelf needs no hold; one that is out queues its holds in order.
        enter("LabeledEdit1", "P2");
        enter("LabeledEdit2", "B2");
        press("Button4");
        QCOMPARE(message(), QStringLiteral("该书未借出，无需预约！"));
        enter("LabeledEdit2", "B1");
        press("Button4");
        QCOMPARE(message(), QStringLiteral("内部编码： B1  预约成功！"));
        enter("LabeledEdit2", "B1");
        press("Button4");
        QCOMPARE(message(), QStringLiteral("该人员已预约此书！"));
        enter("LabeledEdit1", "P3");
        enter("LabeledEdit2", "B1");
        press("Button4");
        QCOMPARE(holdStates("B1"), QStringList({"P2:等待", "P3:等待"}));

        // The return of the held copy: the desk names the first in the queue.
        enter("LabeledEdit1", "P1");
        enter("LabeledEdit2", "B1");
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::Yes); // the return
        MessageBox::setNextAnswer(QMessageBox::Ok);  // the hold's notice
        QTest::mouseClick(named<QPushButton>(ZJDForm, "SpeedButton4"), Qt::LeftButton);
        QCOMPARE(MessageBox::shown().size(), 2);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("该书已被 李四（P2）预约"));
        QVERIFY(message().endsWith(QStringLiteral("该书已被 李四（P2）预约")));
        QCOMPARE(holdStates("B1"), QStringList({"P2:到书", "P3:等待"}));
        const std::optional<Hold> ready = readyHold(db(), "B1");
        QVERIFY(ready);
        const PrintDocument slip = holdSlipDocument(*ready, 3, "书店", "admin");
        QStringList slipTexts;
        for (const PrintBlock& block : slip.blocks)
            slipTexts << block.text;
        for (const char* line :
             {"预约到书凭条", "人员编码：P2", "姓名：李四", "书籍名称：红楼梦", "保留至：2016-03-03 10:11:12"})
            QVERIFY2(slipTexts.contains(QString::fromUtf8(line)), line);

        // Lending it to someone else asks first; No keeps it.
        enter("LabeledEdit1", "P3");
        enter("LabeledEdit2", "B1");
        MessageBox::clearShown();
        press("SpeedButton3", QMessageBox::No);
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().text,
                 QStringLiteral("该书已被 李四（P2）预约\r\n\r\n确定要借给其他人吗?"));
        QCOMPARE(openLoansOf("B1"), 0);

        // The rental list's view 预约 shows the queue.
        TZJDListForm* list = openChild(ZJDListForm);
        named<QAction>(ZJDListForm, "N13")->trigger();
        QCOMPARE(shownColumn(list->query(), "人员编码"), QStringList({"P2", "P3"}));
        QCOMPARE(shownColumn(list->query(), "状态"), QStringList({"到书", "等待"}));

        // Not collected within the hold days: the hold lapses and the copy waits for the next.
        Clock::pin(TestFixture::pinnedMoment().addDays(3).addSecs(1));
        named<QAction>(ZJDListForm, "N13")->trigger();
        QCOMPARE(holdStates("B1"), QStringList({"P2:失效", "P3:到书"}));
        QCOMPARE(shownColumn(list->query(), "人员编码"), QStringList({"P3"}));

        // Lent to another after the question: the hold waits again, still first.
        enter("LabeledEdit1", "P4");
        enter("LabeledEdit2", "B1");
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::Yes); // the hold's question
        MessageBox::setNextAnswer(QMessageBox::Yes); // the lend's question
        QTest::mouseClick(named<QPushButton>(ZJDForm, "SpeedButton3"), Qt::LeftButton);
        QCOMPARE(MessageBox::shown().size(), 2);
        QCOMPARE(MessageBox::shown().first().text,
                 QStringLiteral("该书已被 赵六（P3）预约\r\n\r\n确定要借给其他人吗?"));
        QCOMPARE(openLoansOf("B1"), 1);
        QCOMPARE(holdStates("B1"), QStringList({"P2:失效", "P3:等待"}));

        // Its return makes the copy wait for P3 again; P3 collects it without a question.
        enter("LabeledEdit2", "B1");
        MessageBox::setNextAnswer(QMessageBox::Yes);
        MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(named<QPushButton>(ZJDForm, "SpeedButton4"), Qt::LeftButton);
        QCOMPARE(holdStates("B1"), QStringList({"P2:失效", "P3:到书"}));
        enter("LabeledEdit1", "P3");
        enter("LabeledEdit2", "B1");
        MessageBox::clearShown();
        press("SpeedButton3");
        QCOMPARE(MessageBox::shown().size(), 1); // the lend's own question only
        QCOMPARE(openLoansOf("B1"), 1);
        QCOMPARE(holdStates("B1"), QStringList({"P2:失效", "P3:已借"}));
        named<QAction>(ZJDListForm, "N13")->trigger();
        QCOMPARE(list->query()->totalRows(), 0);
        MessageBox::clearAnswers();
    }

    // A fee forgiven at the return: due, taken and reason stored, the amount taken as the fee, and the day report's
    // lines; a waiver that is no reduction or has no reason is refused and nothing is returned.
    void waiverInDayReport_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("part forgiven") << "0.5"
                                       << "老顾客" << QString();
        QTest::newRow("all forgiven") << "0"
                                      << "书有破损" << QString();
        QTest::newRow("no reduction") << "3.5"
                                      << "老顾客" << QStringLiteral("实收租金错误,请检查！");
        QTest::newRow("no reason") << "1"
                                   << "  " << QStringLiteral("请填写减免原因！");
    }
    void waiverInDayReport() {
        QFETCH(QString, taken);
        QFETCH(QString, reason);
        QFETCH(QString, refusal);
        Settings& s = Settings::current();
        s.setValue(Section, "LoanDays", "7");
        s.setValue(Section, "FeePerLoan", "1");
        s.setValue(Section, "LateFeePerDay", "0.5");
        addPerson(db(), "P1");
        addBook(db(), "B1", "红楼梦");
        addLoan(db(), "P1", "B1", "2016-02-10 09:00:00", {}, 1); // due 02-24: 5 days late, 3.50 due
        desk();
        enter("LabeledEdit1", "P1");
        enter("LabeledEdit2", "B1");
        MessageBox::clearShown();
        InputPrompt::setNextAnswer(taken);
        InputPrompt::setNextAnswer(reason);
        press("SpeedButton4", QMessageBox::Apply);
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(InputPrompt::shown().size(), 2);
        QCOMPARE(InputPrompt::shown().at(1).label, QStringLiteral("减免原因："));
        const DayTakings day = dayTakings(db(), Clock::now().date());
        if (!refusal.isEmpty()) {
            QCOMPARE(message(), refusal);
            QCOMPARE(openLoansOf("B1"), 1);
            QCOMPARE(rowsOf(db(), "SELECT 序号 FROM 租金减免").size(), 0);
            QCOMPARE(day.waivers, 0);
            return;
        }
        QCOMPARE(openLoansOf("B1"), 0);
        const auto waivers = rowsOf(db(), "SELECT 人员编码,内部编码,应收,实收,原因 FROM 租金减免");
        QCOMPARE(waivers.size(), 1);
        QCOMPARE(Money::fromSql(waivers[0][2]).toString(), QStringLiteral("3.5"));
        QCOMPARE(Money::fromSql(waivers[0][3]).toString(), taken);
        QCOMPARE(waivers[0][4].toString(), reason);
        QCOMPARE(rowsOf(db(), "SELECT 租金 FROM 租金收入").size(), taken == "0" ? 0 : 1);
        QCOMPARE(day.fees.toString(), taken);
        QCOMPARE(day.waivers, 1);
        QCOMPARE(day.waived, Money::parseOrThrow("3.5") - Money::parseOrThrow(taken));
        const ReportTable table = dayTakingsTable(day);
        QVERIFY(table.contains(QStringList({"租金减免笔数", "1"})));
        QVERIFY(table.contains(QStringList({"租金减免金额", reportMoneyText(day.waived)})));
    }

    // Deposits taken and paid back show as their own lines of the day report, never in the cash expected.
    void depositsInDayReport() {
        addPerson(db(), "P1", "正常", 0);
        moveDeposit(db(), "P1", Money::parseOrThrow("100"), Clock::nowWholeSeconds());
        moveDeposit(db(), "P1", Money::parseOrThrow("-30"), Clock::nowWholeSeconds());
        moveDeposit(db(), "P1", Money::parseOrThrow("5"), Clock::nowWholeSeconds().addDays(1)); // the next day
        const DayTakings day = dayTakings(db(), Clock::now().date());
        QCOMPARE(day.depositTaken.toString(), QStringLiteral("100"));
        QCOMPARE(day.depositPaidBack.toString(), QStringLiteral("30"));
        QCOMPARE(day.cashExpected(), Money());
        const ReportTable table = dayTakingsTable(day);
        QVERIFY(table.contains(QStringList({"收取押金", reportMoneyText(day.depositTaken)})));
        QVERIFY(table.contains(QStringList({"退还押金", reportMoneyText(day.depositPaidBack)})));
        // The slip of a movement names the person, the amount and the deposit now.
        const qint64 last = db().scalar(QStringLiteral("SELECT max(序号) FROM 押金流水")).toLongLong();
        const PrintDocument slip = depositSlipDocument(depositMovement(db(), last), {"书店", "admin", ""});
        QStringList texts;
        for (const PrintBlock& block : slip.blocks)
            texts << block.text + block.value;
        for (const char* line : {"押金收据", "人员编码：P1", "收取押金：5.00", "当前押金：75.00"})
            QVERIFY2(texts.contains(QString::fromUtf8(line)), line);
    }

    // One notice per borrower with every late book, its due date and the fee so far: as PDF and as plain text.
    void noticesForSeveralLateBooks() {
        Settings& s = Settings::current();
        s.setValue(Section, "LoanDays", "7");
        s.setValue(Section, "FeePerLoan", "1");
        s.setValue(Section, "LateFeePerDay", "0.5");
        addPerson(db(), "P1", "正常", 100, "张三");
        addPerson(db(), "P2", "正常", 100, "李四");
        addLoan(db(), "P1", "B1", "2016-02-10 09:00:00", {}, 1, "红楼梦");       // due 02-24, 5 days late: 3.50
        addLoan(db(), "P1", "B2", "2016-02-20 09:00:00", {}, 0, "西游记");       // due 02-27, 2 days late: 2.00
        addLoan(db(), "P1", "B3", "2016-02-25 09:00:00", {}, 0, "水浒传");       // not due yet
        addLoan(db(), "P2", "B4", "2016-02-21 09:00:00", {}, 0, "三国演义");     // due 02-28, 1 day late: 1.50
        addLoan(db(), "P3", "B5", "2016-01-01 09:00:00", "2016-01-20 09:00:00"); // returned
        const RentalRules rules = RentalRules::from(s);
        const QList<OverdueNotice> notices = overdueNotices(db(), rules, Clock::now());
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0].books.size(), 2);
        QCOMPARE(notices[0].fee().toString(), QStringLiteral("5.5"));
        QCOMPARE(notices[1].personCode, QStringLiteral("P2"));

        const QString pdf =
            pdfText(documentPdf(noticesDocument(notices, "书店", Clock::now().date()), ReceiptSettings::Paper::A4));
        for (const char* text :
             {"张三（P1）", "13912345678", "红楼梦（B1）", "应还日期：2016-02-24", "逾期 5 天", "租金至今：3.50 元",
              "西游记（B2）", "应还日期：2016-02-27", "租金合计至今：5.50 元", "李四（P2）", "三国演义（B4）"})
            QVERIFY2(pdf.contains(normalised(text)), qPrintable(QString::fromUtf8(text) + u'\n' + pdf));
        QVERIFY(!pdf.contains(normalised("水浒传")));

        // The list's command shows them, and copies them as text for a message.
        TCHTZForm dialog(notices, "书店", Clock::now().date());
        QVERIFY(named<QPlainTextEdit>(&dialog, "Memo1")->toPlainText().contains(QStringLiteral("【催还通知】张三")));
        QTest::mouseClick(named<QPushButton>(&dialog, "Button3"), Qt::LeftButton);
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied.count(QStringLiteral("【催还通知】")), 2);
        QVERIFY(copied.contains(QStringLiteral("应还日期：2016-02-27")));
        dialog.show();
        QTest::qWait(50);
        TestFixture::saveScreenshot(&dialog, QStringLiteral("rental-overdue-notices"));
    }

    // The desk with its hold and deposit buttons, for the README's pictures.
    void deskScreenshot() {
        addPerson(db(), "P1", "正常", 100);
        addBook(db(), "B1", "红楼梦");
        addLoan(db(), "P1", "B1", "2016-02-20 09:00:00");
        TZJDForm* d = desk();
        d->parentWidget()->showMaximized();
        enter("LabeledEdit1", "P1");
        enter("LabeledEdit2", "B1");
        for (const char* button : {"Button2", "Button3", "Button4"})
            QVERIFY(named<QPushButton>(ZJDForm, button)->isVisible());
        QTest::qWait(50);
        TestFixture::saveScreenshot(d->parentWidget(), QStringLiteral("rental-desk-deposits-holds"));
    }
};

QTEST_MAIN(RentalDepositHoldTest)
#include "RentalDepositHoldTest.moc"
