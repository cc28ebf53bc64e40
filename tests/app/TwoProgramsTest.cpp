// Two tills at work on one server database, each a whole program in a process of its own: its own folder and
// Config.ini (the server, the till's name), its own start-up, login and main window, its windows opened from its
// menu and driven by the names of their controls. The test starts this executable twice with "--till <folder>";
// each copy runs the program's start-up and then takes one command a line on its input (JSON) and answers one
// line on its output. Both tills are told to act at the same moment. Runs on the server only.
#include "AppTestSupport.h"
#include "app/Accounts.h"
#include "app/ConfigUnit.h"
#include "catalogue/TSDAAddUnit.h"
#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Money.h"
#include "core/QueryModel.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "gui/Application.h"
#include "gui/DataGrid.h"
#include "gui/MessageBox.h"
#include "gui/QueryListForm.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "support/TestFixture.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace AppTest;

namespace {

// Answers of a till start with this, so that nothing else the program writes is taken for one.
constexpr char AnswerMark[] = "@@";

const QString Password = QStringLiteral("两台-收银-2016");

// ---------------------------------------------------------------------------------------------------------------
// The till: the program as it starts, and the operator's hands.

class TillDriver : public QObject {
public:
    int run(const QString& folder) {
        // The boxes the program shows are real ones, each in its own event loop, as at the counter (what the other
        // till stores reaches the windows meanwhile): the operator answers each as the command expects, and one
        // nobody expects with its escape button. Every box is told back with the command's answer.
        QTimer operatorAtTheBox;
        operatorAtTheBox.setInterval(10);
        connect(&operatorAtTheBox, &QTimer::timeout, this, &TillDriver::answerBox);
        operatorAtTheBox.start();
        if (!startPagoraq(folder)) {
            answer({{"ok", false}, {"error", QStringLiteral("the program did not start")}});
            return 1;
        }
        int code = 0;
        if (offerFirstStartSetup()) {
            answer({{"ok", false}, {"error", QStringLiteral("the first-start setup was offered")}});
            code = 1;
        } else {
            const auto* till = MainForm->findChild<QLabel*>(QStringLiteral("TillLabel"));
            answer({{"ok", true}, {"till", till ? till->text() : QString()}, {"boxes", boxes()}});
            QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
            connect(&input, &QSocketNotifier::activated, this, [this, &input] {
                input.setEnabled(false); // a command that waits runs the event loop: no second one meanwhile
                readInput();
                input.setEnabled(!m_ended);
            });
            code = QApplication::exec();
        }
        endPagoraq();
        return code;
    }

private:
    QByteArray m_input;
    bool m_ended = false;
    QList<QMessageBox::StandardButton> m_answers; // for the boxes the command in hand shows, in order

    void answerBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QAbstractButton* button = m_answers.isEmpty() ? nullptr : box->button(m_answers.takeFirst());
        if (!button)
            button = box->escapeButton();
        if (button)
            button->click();
        else
            box->reject();
    }

    static void answer(const QJsonObject& reply) {
        const QByteArray line = AnswerMark + QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    // The texts of the message boxes shown since the last command.
    QJsonArray boxes() {
        QJsonArray texts;
        for (const MessageBox::Record& record : MessageBox::shown())
            texts.append(record.text);
        MessageBox::clearShown();
        m_answers.clear();
        return texts;
    }

    void readInput() {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) { // the test has gone: the till closes
            m_ended = true;
            QApplication::quit();
            return;
        }
        m_input.append(buffer, got);
        for (qsizetype end = m_input.indexOf('\n'); end >= 0 && !m_ended; end = m_input.indexOf('\n')) {
            const QJsonObject command = QJsonDocument::fromJson(m_input.left(end)).object();
            m_input.remove(0, end + 1);
            QJsonObject reply;
            try {
                reply = perform(command);
            } catch (const std::exception& error) {
                reply = {{"ok", false}, {"error", QString::fromUtf8(error.what())}};
            }
            if (!reply.contains("ok"))
                reply.insert("ok", true);
            reply.insert("boxes", boxes());
            answer(reply);
        }
    }

    static QJsonObject failed(const QString& error) { return {{"ok", false}, {"error", error}}; }

    static void enter(LabeledEdit* edit, const QString& text) {
        edit->setFocus();
        edit->clear();
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    static void click(QWidget* form, const char* button) {
        QTest::mouseClick(named<QPushButton>(form, button), Qt::LeftButton);
    }
    static QString status(QWidget* form) { return named<StatusBar>(form, "StatusBar1")->panelText(0); }

    QJsonObject perform(const QJsonObject& command) {
        const QString what = command.value("do").toString();
        if (what == QLatin1String("login")) {
            LoginForm->LabeledEdit1->clear();
            typeText(LoginForm->LabeledEdit1, command.value("account").toString());
            LoginForm->LabeledEdit2->clear();
            typeText(LoginForm->LabeledEdit2, command.value("password").toString());
            QTest::keyClick(LoginForm->LabeledEdit2, Qt::Key_Return);
            if (!QTest::qWaitFor([] { return LoginForm.isNull(); }, 60000))
                return failed(QStringLiteral("login refused: ") + loginStatus());
            return {{"title", MainForm->windowTitle()}};
        }
        if (what == QLatin1String("open")) {
            QAction* item = menuItem(command.value("item").toString().toLatin1().constData());
            if (!item)
                return failed(QStringLiteral("no menu item ") + command.value("item").toString());
            item->trigger();
            QMdiSubWindow* active = MainForm->mdiArea()->activeSubWindow();
            return {{"window", active ? active->widget()->windowTitle() : QString()}};
        }
        if (what == QLatin1String("close")) {
            for (QMdiSubWindow* window : MainForm->mdiArea()->subWindowList())
                delete window;
            return {};
        }
        if (what == QLatin1String("checkout"))
            return checkout(command);
        if (what == QLatin1String("desk"))
            return desk(command);
        if (what == QLatin1String("lend"))
            return lend(command);
        if (what == QLatin1String("deskLoans"))
            return deskLoans(command);
        if (what == QLatin1String("typeBook"))
            return typeBook(command);
        if (what == QLatin1String("saveBook"))
            return saveBook();
        if (what == QLatin1String("listed"))
            return listed(command);
        if (what == QLatin1String("setShopName"))
            return setShopName(command);
        if (what == QLatin1String("shopName"))
            return shopName(command);
        if (what == QLatin1String("quit")) {
            // 关闭系统, as the operator leaves: the main window closes and the program ends.
            m_ended = true;
            menuItem("N32")->trigger();
            return {{"closed", !MainForm || !MainForm->isVisible()}};
        }
        return failed(QStringLiteral("unknown command ") + what);
    }

    // Rings the lines up at the open entry window ([code, quantity] each), takes the amount received at checkout
    // and stores the bill.
    QJsonObject checkout(const QJsonObject& command) {
        if (!LSDAddForm)
            return failed(QStringLiteral("the bill entry is not open"));
        const QString shown = LSDAddForm->XSDJHLabeledEdit1->text();
        for (const QJsonValue line : command.value("lines").toArray()) {
            LabeledEdit* code = named<LabeledEdit>(LSDAddForm, "XSISBNEdit1");
            code->setFocus();
            code->selectAll();
            QTest::keyClicks(code, line[0].toString());
            QTest::keyClick(code, Qt::Key_Return);
            LabeledEdit* quantity = named<LabeledEdit>(LSDAddForm, "XSCountEdit2");
            QTest::keyClicks(quantity, QString::number(line[1].toInt())); // its text is selected: typing replaces it
            QTest::keyClick(quantity, Qt::Key_Return);
        }
        const int ringed = named<QTableWidget>(LSDAddForm, "XSListView")->rowCount();
        click(LSDAddForm, "XSPaymentSpeedButton");
        if (!LSDPaymentForm)
            return failed(QStringLiteral("checkout did not open; entry says ") + status(LSDAddForm));
        LabeledEdit* received = named<LabeledEdit>(LSDPaymentForm, "Edit3");
        received->clear();
        QTest::keyClicks(received, command.value("received").toString());
        QString stored;
        const QMetaObject::Connection heard =
            connect(&ShopEvents::instance(), &ShopEvents::billStored, this, [&](const QString& n) { stored = n; });
        m_answers.append(QMessageBox::Yes);
        click(LSDPaymentForm, "SpeedButton1");
        disconnect(heard);
        if (LSDPaymentForm)
            return failed(QStringLiteral("checkout stayed open: ") + status(LSDPaymentForm));
        return {{"number", stored},
                {"shown", shown},
                {"ringed", ringed},
                {"status", status(LSDAddForm)},
                {"left", named<QTableWidget>(LSDAddForm, "XSListView")->rowCount()}};
    }

    // Opens the rental desk from the menu and finds the person.
    QJsonObject desk(const QJsonObject& command) {
        menuItem("N20")->trigger();
        if (!ZJDForm)
            return failed(QStringLiteral("the rental desk did not open"));
        enter(named<LabeledEdit>(ZJDForm, "LabeledEdit1"), command.value("person").toString());
        return {{"person", named<LabeledEdit>(ZJDForm, "LabeledEdit3")->text()}};
    }
    QJsonObject lend(const QJsonObject& command) {
        if (!ZJDForm)
            return failed(QStringLiteral("the rental desk is not open"));
        enter(named<LabeledEdit>(ZJDForm, "LabeledEdit2"), command.value("book").toString());
        m_answers.append(QMessageBox::Yes);
        click(ZJDForm, "SpeedButton3");
        return {{"status", status(ZJDForm)}};
    }
    // The loans the desk shows, once they are as many as the test expects (or after the time it allows).
    QJsonObject deskLoans(const QJsonObject& command) {
        if (!ZJDForm)
            return failed(QStringLiteral("the rental desk is not open"));
        QueryModel* loans = named<DataGrid>(ZJDForm, "DBGridList")->queryModel();
        const qint64 expected = command.value("rows").toInteger();
        (void)QTest::qWaitFor([&] { return loans->totalRows() == expected; }, command.value("timeoutMs").toInt());
        return {{"rows", loans->totalRows()}};
    }

    // Opens the book editor from the menu and types a new book into it.
    QJsonObject typeBook(const QJsonObject& command) {
        menuItem("N5")->trigger();
        if (!TSDAAddForm)
            return failed(QStringLiteral("the book editor did not open"));
        const QJsonObject fields = command.value("fields").toObject();
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            LabeledEdit* edit = named<LabeledEdit>(TSDAAddForm, field.key().toLatin1().constData());
            edit->setFocus();
            edit->clear();
            typeText(edit, field.value().toString());
        }
        return {};
    }
    // Saves the editor; a question whether to update the book is answered No.
    QJsonObject saveBook() {
        if (!TSDAAddForm)
            return failed(QStringLiteral("the book editor is not open"));
        m_answers.append(QMessageBox::No);
        click(TSDAAddForm, "OKSpeedButton");
        QJsonObject fields;
        for (LabeledEdit* edit : TSDAAddForm->findChildren<LabeledEdit*>())
            fields.insert(edit->objectName(), edit->text());
        return {{"status", status(TSDAAddForm)}, {"fields", fields}};
    }

    // Waits, touching nothing, until the open list shows a row whose column holds the value; answers how long
    // that took.
    QJsonObject listed(const QJsonObject& command) {
        QueryListForm* list = nullptr;
        if (command.value("list").toString() == QLatin1String("bills"))
            list = LSDForm;
        else if (command.value("list").toString() == QLatin1String("loans"))
            list = ZJDListForm;
        if (!list)
            return failed(QStringLiteral("the list is not open"));
        const QString column = command.value("column").toString();
        const QString value = command.value("value").toString();
        QElapsedTimer waited;
        waited.start();
        const bool shown = QTest::qWaitFor(
            [&] {
                QueryModel* rows = list->query();
                for (int row = 0; row < rows->totalRows(); ++row)
                    if (rows->text(row, column) == value)
                        return true;
                return false;
            },
            command.value("timeoutMs").toInt());
        return {{"shown", shown}, {"ms", waited.elapsed()}, {"rows", list->query()->totalRows()}};
    }

    // Opens 全局设置 from the menu, types the shop's name on its page and closes the dialog, which saves it.
    QJsonObject setShopName(const QJsonObject& command) {
        const QString name = command.value("name").toString();
        bool typed = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<TConfigForm*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->ShopNameLabeledEdit->setFocus();
            dialog->ShopNameLabeledEdit->clear();
            typeText(dialog->ShopNameLabeledEdit, name);
            typed = true;
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        });
        menuItem("N10")->trigger();
        if (!typed)
            return failed(QStringLiteral("the settings dialog did not open"));
        return {{"name", Settings::current().shopName()}};
    }
    // Waits, touching nothing, until the shop's name in force is the one asked for; answers how long that took
    // and what this till's Config.ini holds of it.
    QJsonObject shopName(const QJsonObject& command) {
        const QString wanted = command.value("name").toString();
        QElapsedTimer waited;
        waited.start();
        const bool seen =
            QTest::qWaitFor([&] { return Settings::current().shopName() == wanted; }, command.value("timeoutMs").toInt());
        QFile config(Settings::current().filePath());
        const bool read = config.open(QIODevice::ReadOnly);
        return {{"seen", seen},
                {"ms", waited.elapsed()},
                {"name", Settings::current().shopName()},
                {"configHoldsIt", read && QString::fromUtf8(config.readAll()).contains(wanted)}};
    }
};

int runTill(int argc, char** argv, const QString& folder) {
    // As the program's own start: the secrets leave the environment before anything else runs.
    Secrets::takeFromEnvironment();
    int code = 0;
    {
        PagoraqApplication app(argc, argv);
        QCoreApplication::setApplicationName(QString::fromLatin1(ProductName));
        // Both tills' clocks stand at the same second: their sales happen at the same moment.
        Clock::pin(TestFixture::pinnedMoment());
        TillDriver driver;
        code = driver.run(folder);
    }
    Secrets::wipe();
    return code;
}

// ---------------------------------------------------------------------------------------------------------------
// The test: the server database, the two tills, and what they leave there.

// A till started as a process of this executable on a folder of its own.
class Till {
public:
    QTemporaryDir folder;
    QProcess process;

    void start(const QString& connection, const QString& name) {
        QFile config(folder.filePath(QStringLiteral("Config.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[Database]\r\nEngine=PostgreSQL\r\nConnection=%1\r\nTill=%2\r\n")
                         .arg(connection, name)
                         .toUtf8());
        config.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel); // the till's warnings in the test's log
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--till"), folder.path() + QLatin1Char('/')});
        QVERIFY2(process.waitForStarted(60000), qPrintable(process.errorString()));
    }
    void send(const QJsonObject& command) {
        process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    // The till's next answer; {"ok": false} with the reason when none comes within the time.
    QJsonObject answer(int timeoutMs = 180000) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith(AnswerMark))
                    return QJsonDocument::fromJson(line.mid(int(sizeof AnswerMark) - 1)).object();
                qInfo("till says: %s", line.constData());
            }
            const qint64 left = timeoutMs - waited.elapsed();
            if (process.state() != QProcess::Running && !process.bytesAvailable())
                return {{"ok", false}, {"error", QStringLiteral("the till ended with %1").arg(process.exitCode())}};
            if (left <= 0)
                return {{"ok", false}, {"error", QStringLiteral("no answer from the till")}};
            process.waitForReadyRead(int(qMin<qint64>(left, 1000)));
        }
    }
    QJsonObject ask(const QJsonObject& command) {
        send(command);
        return answer();
    }
};

QString describe(const QJsonObject& answer) {
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

QStringList texts(const QJsonValue& array) {
    QStringList list;
    for (const QJsonValue value : array.toArray())
        list << value.toString();
    return list;
}

// A bill as [[code, quantity], ...] and the lines it leaves in 零售单, as "code×quantity" sorted.
using Lines = QList<std::pair<QString, int>>;

QJsonArray jsonOf(const Lines& lines) {
    QJsonArray array;
    for (const auto& [code, quantity] : lines)
        array.append(QJsonArray{code, quantity});
    return array;
}

QStringList linesText(const Lines& lines) {
    QStringList list;
    for (const auto& [code, quantity] : lines)
        list << QStringLiteral("%1×%2").arg(code).arg(quantity);
    list.sort();
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Lines)

#define ANSWERED(answer)                                                                                           \
    do {                                                                                                           \
        const QJsonObject checked_ = (answer);                                                                     \
        QVERIFY2(checked_.value("ok").toBool(), qPrintable(describe(checked_)));                                   \
    } while (false)

class TwoProgramsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    std::array<std::unique_ptr<Till>, 2> m_tills;
    Database& db() { return m_fx->db(); }
    Till& till(int i) { return *m_tills[size_t(i)]; }

    // Both tills are told at the same moment; each answer is checked, and both are returned.
    std::array<QJsonObject, 2> atOnce(const QJsonObject& first, const QJsonObject& second) {
        till(0).send(first);
        till(1).send(second);
        return {till(0).answer(), till(1).answer()};
    }
    std::array<QJsonObject, 2> atOnce(const QJsonObject& both) { return atOnce(both, both); }

    void addBook(const QString& code, const QString& title, const QString& price) {
        db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,"
                                 "添加时间,备注) VALUES(?,?,'作者',?,5,'出版社','I247','图书',1,"
                                 "'2016-01-01 08:00:00.000','')"),
                  {code, title, price});
    }

private slots:
    void initTestCase() {
        if (!TestFixture::onServer())
            QSKIP("two tills share a server database");
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        createBuiltInAccount(db(), Password, TestFixture::pinnedMoment());
        addBook(QStringLiteral("B1"), QStringLiteral("红楼梦"), QStringLiteral("12.5"));
        addBook(QStringLiteral("B2"), QStringLiteral("西游记"), QStringLiteral("8"));
        addBook(QStringLiteral("B3"), QStringLiteral("水浒传"), QStringLiteral("30.1"));
        addBook(QStringLiteral("L1"), QStringLiteral("三国演义"), QStringLiteral("20"));
        addBook(QStringLiteral("L2"), QStringLiteral("聊斋志异"), QStringLiteral("15"));
        db().exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                                 "VALUES('P1','张三','男',100,'110101199003071234','13912345678','正常',"
                                 "'2016-01-01 08:00:00.000','')"));

        // Both programs start and log in at the same moment.
        const QStringList names{QStringLiteral("一号台"), QStringLiteral("二号台")};
        for (int i = 0; i < 2; ++i) {
            m_tills[size_t(i)] = std::make_unique<Till>();
            till(i).start(m_fx->serverConnection(), names.at(i));
        }
        for (int i = 0; i < 2; ++i) {
            const QJsonObject started = till(i).answer();
            ANSWERED(started);
            QCOMPARE(started.value("till").toString(), QStringLiteral("收银台：") + names.at(i));
            QCOMPARE(texts(started.value("boxes")), QStringList());
        }
        for (const QJsonObject& login : atOnce({{"do", "login"}, {"account", "admin"}, {"password", Password}})) {
            ANSWERED(login);
            QCOMPARE(login.value("title").toString(), QStringLiteral("Pagoraq  v3.2.21 - [admin]"));
            QCOMPARE(texts(login.value("boxes")), QStringList());
        }
    }
    void cleanup() {
        if (m_tills[0])
            for (const QJsonObject& closed : atOnce({{"do", "close"}}))
                ANSWERED(closed);
    }
    // Each program ends as the operator ends it (关闭系统), with nothing reported.
    void cleanupTestCase() {
        for (int i = 0; i < 2; ++i) {
            if (!m_tills[size_t(i)])
                continue;
            const QJsonObject quit = till(i).ask({{"do", "quit"}});
            till(i).process.closeWriteChannel();
            const bool ended = till(i).process.waitForFinished(120000);
            ANSWERED(quit);
            QVERIFY(quit.value("closed").toBool());
            QCOMPARE(texts(quit.value("boxes")), QStringList());
            QVERIFY(ended);
            QCOMPARE(till(i).process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(till(i).process.exitCode(), 0);
        }
        m_tills = {};
        m_fx.reset();
    }

    // Both tills ring up bills and check them out at the same moments. Every bill is stored once, under a number
    // of its own that holds its lines alone; an entry window whose shown number the other till took says the
    // number it stored under.
    void checkoutsAtOnce_data() {
        QTest::addColumn<Lines>("first");
        QTest::addColumn<Lines>("second");
        QTest::addColumn<QString>("received");
        QTest::newRow("different bills") << Lines{{"B1", 1}, {"B2", 2}} << Lines{{"B3", 1}, {"B2", 1}, {"B1", 3}}
                                         << "200";
        // Same books, same cash, same second: two sales all the same.
        QTest::newRow("the same sale at both tills") << Lines{{"B1", 2}, {"B3", 1}} << Lines{{"B1", 2}, {"B3", 1}}
                                                     << "55.1";
    }
    void checkoutsAtOnce() {
        QFETCH(Lines, first);
        QFETCH(Lines, second);
        QFETCH(QString, received);
        constexpr int Bills = 15;
        db().execBatch(QStringLiteral("DELETE FROM 零售单; DELETE FROM 付款明细;"));
        for (const QJsonObject& opened : atOnce({{"do", "open"}, {"item", "N8"}}))
            ANSWERED(opened);

        const std::array<Lines, 2> bills{first, second};
        QHash<QString, int> tillOf; // the number each bill was stored under, and the till that stored it
        for (int b = 0; b < Bills; ++b) {
            const std::array<QJsonObject, 2> done =
                atOnce({{"do", "checkout"}, {"lines", jsonOf(first)}, {"received", received}},
                       {{"do", "checkout"}, {"lines", jsonOf(second)}, {"received", received}});
            for (int i = 0; i < 2; ++i) {
                const QJsonObject& bill = done[size_t(i)];
                ANSWERED(bill);
                QCOMPARE(texts(bill.value("boxes")), QStringList{QStringLiteral("是否存盘并保存单据?")});
                QCOMPARE(bill.value("ringed").toInt(), bills[size_t(i)].size());
                QCOMPARE(bill.value("left").toInt(), 0); // the entry window starts the next bill
                const QString number = bill.value("number").toString();
                QVERIFY2(!tillOf.contains(number), qPrintable(QStringLiteral("%1 stored twice").arg(number)));
                tillOf.insert(number, i);
                QCOMPARE(bill.value("status").toString(), number == bill.value("shown").toString()
                                                              ? QString()
                                                              : QStringLiteral("单据已按 %1 保存").arg(number));
            }
        }

        // What the server holds: the bills told, each with its own lines and one header.
        QCOMPARE(db().scalar("SELECT count(DISTINCT 单据号) FROM 零售单").toInt(), 2 * Bills);
        Statement stored = db().prepare(QStringLiteral(
            "SELECT 单据号, 内部编码, 数量, 类别数量, 购书总数量, 折扣总金额, 实收 FROM 零售单 ORDER BY 单据号, 序号"));
        QHash<QString, QStringList> linesOf;
        QHash<QString, QSet<QString>> headersOf;
        while (stored.next()) {
            const QString number = stored.text(QStringLiteral("单据号"));
            linesOf[number] << QStringLiteral("%1×%2").arg(stored.text(QStringLiteral("内部编码"))).arg(stored.value(2).toInt());
            headersOf[number] << QStringLiteral("%1/%2/%3/%4")
                                     .arg(stored.value(3).toInt())
                                     .arg(stored.value(4).toInt())
                                     .arg(Money::fromSql(stored.value(5)).toString(),
                                          Money::fromSql(stored.value(6)).toString());
        }
        QCOMPARE(linesOf.size(), 2 * Bills);
        for (auto bill = tillOf.cbegin(); bill != tillOf.cend(); ++bill) {
            QStringList lines = linesOf.value(bill.key());
            lines.sort();
            QCOMPARE(lines, linesText(bills[size_t(bill.value())]));
            QCOMPARE(headersOf.value(bill.key()).size(), 1);
        }
        QCOMPARE(db().scalar("SELECT count(DISTINCT 单据号) FROM 付款明细").toInt(), 2 * Bills);
        QCOMPARE(db().scalar("SELECT count(*) FROM 付款明细").toInt(), 2 * Bills);
    }

    // Both tills lend the one copy of a book to the person at the same moments. Each lend is stored once, and
    // each desk ends showing every loan of the person, its own and the other till's.
    void lendsOfOneCopyAtOnce() {
        constexpr int Lends = 10;
        db().exec(QStringLiteral("DELETE FROM 租借单"));
        for (const QJsonObject& desk : atOnce({{"do", "desk"}, {"person", "P1"}})) {
            ANSWERED(desk);
            QCOMPARE(desk.value("person").toString(), QStringLiteral("P1"));
        }
        for (int l = 0; l < Lends; ++l) {
            for (const QJsonObject& lent : atOnce({{"do", "lend"}, {"book", "L1"}})) {
                ANSWERED(lent);
                QCOMPARE(lent.value("status").toString(), QStringLiteral("内部编码： L1  借出成功！"));
                const QStringList asked = texts(lent.value("boxes"));
                QCOMPARE(asked.size(), 1);
                QVERIFY2(asked.first().startsWith(QStringLiteral("人员编码：P1  未归还书籍数为：")),
                         qPrintable(asked.first()));
            }
        }
        QCOMPARE(db().scalar("SELECT count(*) FROM 租借单 WHERE 内部编码 = 'L1' AND 人员编码 = 'P1' "
                             "AND 归还时间 IS NULL")
                     .toInt(),
                 2 * Lends);
        QCOMPARE(db().scalar("SELECT count(*) FROM 租借单").toInt(), 2 * Lends);
        for (const QJsonObject& shown : atOnce({{"do", "deskLoans"}, {"rows", 2 * Lends}, {"timeoutMs", 20000}})) {
            ANSWERED(shown);
            QCOMPARE(shown.value("rows").toInt(), 2 * Lends);
        }
    }

    // Both tills type the same new book code into the book editor and save at the same moment: one book is
    // stored; the other editor asks whether to update it (answered No) and keeps everything typed.
    void savesOfOneNewCodeAtOnce() {
        constexpr int Rounds = 6;
        for (int r = 0; r < Rounds; ++r) {
            const QString code = QStringLiteral("97870200%1").arg(r, 5, 10, QChar(u'0'));
            const std::array<QJsonObject, 2> typed{
                QJsonObject{{"A1", code}, {"A2", QStringLiteral("一号台的书")}, {"A10", QStringLiteral("甲")},
                            {"A3", "12.5"}, {"A6", "I247"}, {"A5", QStringLiteral("甲社")}, {"A9", QStringLiteral("一")}},
                QJsonObject{{"A1", code}, {"A2", QStringLiteral("二号台的书")}, {"A10", QStringLiteral("乙")},
                            {"A3", "7"}, {"A6", "K825"}, {"A5", QStringLiteral("乙社")}, {"A9", QStringLiteral("二")}}};
            for (const QJsonObject& ready :
                 atOnce({{"do", "typeBook"}, {"fields", typed[0]}}, {{"do", "typeBook"}, {"fields", typed[1]}}))
                ANSWERED(ready);
            const std::array<QJsonObject, 2> saved = atOnce({{"do", "saveBook"}});
            int winner = -1;
            for (int i = 0; i < 2; ++i) {
                const QJsonObject& save = saved[size_t(i)];
                ANSWERED(save);
                if (save.value("status").toString() == QStringLiteral("内部编码： %1  添加成功！").arg(code)) {
                    QVERIFY2(winner < 0, "both tills inserted the code");
                    winner = i;
                    QCOMPARE(texts(save.value("boxes")), QStringList());
                    QCOMPARE(save.value("fields").toObject().value("A1").toString(), QString()); // ready for the next
                    continue;
                }
                QCOMPARE(texts(save.value("boxes")),
                         QStringList{QStringLiteral("内部编码：%1 已经存在,是否更新数据?\r\n"
                                                    "注：该操作仅更新图书资料信息，不会对已经生成的单据信息造成影响！")
                                         .arg(code)});
                const QJsonObject kept = save.value("fields").toObject();
                for (auto field = typed[size_t(i)].begin(); field != typed[size_t(i)].end(); ++field)
                    QCOMPARE(kept.value(field.key()).toString(), field.value().toString());
            }
            QVERIFY2(winner >= 0, "neither till inserted the code");
            QCOMPARE(rowsOf(db(), QStringLiteral("SELECT 书籍名称, 作者 FROM 图书资料 WHERE 内部编码 = ?"), {code}),
                     (QList<QVariantList>{{typed[size_t(winner)].value("A2").toString(),
                                           typed[size_t(winner)].value("A10").toString()}}));
        }
    }

    // One till has a list open and does nothing; the other stores what the list shows. The list shows it
    // without a key press (the server's notice refreshes it).
    void listFollowsTheOtherTill_data() {
        QTest::addColumn<QString>("listItem");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("column");
        QTest::newRow("bill list after a checkout") << "N7" << "bills" << QStringLiteral("单据号");
        QTest::newRow("rental list after a lend") << "N22" << "loans" << QStringLiteral("内部编码");
    }
    void listFollowsTheOtherTill() {
        QFETCH(QString, listItem);
        QFETCH(QString, list);
        QFETCH(QString, column);
        ANSWERED(till(0).ask({{"do", "open"}, {"item", listItem}}));
        QString value;
        if (list == QLatin1String("bills")) {
            ANSWERED(till(1).ask({{"do", "open"}, {"item", "N8"}}));
            const QJsonObject bill =
                till(1).ask({{"do", "checkout"}, {"lines", jsonOf({{"B2", 1}})}, {"received", "8"}});
            ANSWERED(bill);
            value = bill.value("number").toString();
        } else {
            ANSWERED(till(1).ask({{"do", "desk"}, {"person", "P1"}}));
            ANSWERED(till(1).ask({{"do", "lend"}, {"book", "L2"}}));
            value = QStringLiteral("L2");
        }
        const QJsonObject seen =
            till(0).ask({{"do", "listed"}, {"list", list}, {"column", column}, {"value", value}, {"timeoutMs", 15000}});
        ANSWERED(seen);
        QVERIFY2(seen.value("shown").toBool(), qPrintable(describe(seen)));
        QCOMPARE(texts(seen.value("boxes")), QStringList());
        qInfo("the other till's %s showed after %lld ms", qPrintable(list), seen.value("ms").toInteger());
    }

    // The shop's name changed in the settings dialog of one till reaches the other, which touches nothing: the
    // shop's settings are kept on the server, not in either till's Config.ini.
    void settingChangedAtOneTillReachesTheOther() {
        const QString name = QStringLiteral("两台书店");
        const QJsonObject set = till(0).ask({{"do", "setShopName"}, {"name", name}});
        ANSWERED(set);
        QCOMPARE(set.value("name").toString(), name);
        QCOMPARE(texts(set.value("boxes")), QStringList());
        const QJsonObject seen = till(1).ask({{"do", "shopName"}, {"name", name}, {"timeoutMs", 15000}});
        ANSWERED(seen);
        QVERIFY2(seen.value("seen").toBool(), qPrintable(describe(seen)));
        QVERIFY(!seen.value("configHoldsIt").toBool());
        QCOMPARE(db().scalar(QStringLiteral("SELECT 值 FROM 共享设置 WHERE 节='ShopSeting' AND 键='ShopName'")).toString(),
                 name);
        qInfo("the other till had the shop's new name after %lld ms", seen.value("ms").toInteger());
    }
};

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--till") == 0)
            return runTill(argc, argv, QString::fromLocal8Bit(argv[i + 1]));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TwoProgramsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TwoProgramsTest.moc"
