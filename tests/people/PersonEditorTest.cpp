// The person record editor driven as the operator does.

#include "core/Database.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "people/RYZLAddUnit.h"
#include "people/RYZLListUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QLocale>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The editor's status bar shows this hint when it opens, and again after a declined update or when
// another record is loaded.
const QString InitialHint = QStringLiteral("人员编码不存在则新建，编码存在则修改");

} // namespace

// init gives each test a fresh fixture with an open database and saves the default locale; cleanup
// drops the fixture and puts the saved locale back.
class PersonEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    // The default locale saved in init, so a test that switches to German leaves no trace in later
    // tests.
    QLocale m_locale;

    // The editor's controls by name.
    LabeledEdit* field(const char* name) { return named<LabeledEdit>(RYZLAddForm, name); }
    QComboBox* choice(const char* name) { return named<QComboBox>(RYZLAddForm, name); }
    Database& db() { return m_fx->db(); }
    // RYZLAddForm is also read directly as a pointer; the tests check it for null to see whether
    // the editor has closed.
    TRYZLAddForm* editor() { return openChild(RYZLAddForm); }
    // The first panel of the editor's status bar, which holds both the hint and every success,
    // failure and validation message.
    QString status() { return named<StatusBar>(RYZLAddForm, "StatusBar1")->panelText(0); }
    void save() { QTest::mouseClick(named<QPushButton>(RYZLAddForm, "SpeedButton1"), Qt::LeftButton); }
    // Focus and keyboard shortcut checks need an active window, so this waits until the MDI area
    // really is active.
    void showFrame() {
        QMdiArea* area = AppContext::mdiArea();
        area->show();
        QVERIFY(QTest::qWaitForWindowActive(area));
    }
    // Writes a row straight into the table with fixed sex, deposit, status and memo, bypassing the
    // editor; the values are bound, and the same code may be inserted more than once.
    void addPerson(const QString& code, const QString& name, const QString& added) {
        db().exec("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                  "VALUES(?,?,'女',10,'ID','PHONE','正常',?,'MEMO')",
                  {code, name, added});
    }
    // Ordered by 序号 so that whole-table comparisons do not depend on the order the database
    // returns rows in.
    QList<QVariantList> persons() {
        return rowsOf(
            db(),
            "SELECT 序号,人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注 FROM 人员资料 ORDER BY 序号");
    }

private slots:
    void init() {
        m_locale = QLocale();
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() {
        m_fx.reset();
        QLocale::setDefault(m_locale);
    }

    // A fresh editor shows an empty deposit and 女 and 正常 as its choices; after a save the form
    // resets differently, as insertStoresThePersonAndResetsTheForm checks.
    void opensEmpty() {
        TRYZLAddForm* e = editor();
        QCOMPARE(e->windowTitle(), QStringLiteral("添加/修改人员"));
        QCOMPARE(field("LabeledEdit3")->text(), QString());
        QCOMPARE(choice("ComboBox1")->currentText(), QStringLiteral("女"));
        QCOMPARE(choice("ComboBox2")->currentText(), QStringLiteral("正常"));
        QVERIFY(!field("LabeledEdit7")->isEnabled());
        QCOMPARE(status(), InitialHint);
    }

    // 性别 and 状态 stay out of the Tab chain; Alt+X and Alt+Z reach them from any field, and the arrows change them.
    void listsByTheirShortcuts_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("性别") << "ComboBox1" << int(Qt::Key_X) << int(Qt::Key_Down) << "男";
        QTest::newRow("状态") << "ComboBox2" << int(Qt::Key_Z) << int(Qt::Key_Up) << "已挂失";
    }
    void listsByTheirShortcuts() {
        QFETCH(QString, list);
        QFETCH(int, key);
        QFETCH(int, arrow);
        QFETCH(QString, chosen);
        editor();
        showFrame();
        QComboBox* box = choice(list.toLatin1().constData());
        field("LabeledEdit5")->setFocus();
        // The shortcut is sent to the phone field, and the final check shows that its letter was
        // not typed into that field.
        QTest::keyClick(field("LabeledEdit5"), Qt::Key(key), Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key(arrow));
        QCOMPARE(box->currentText(), chosen);
        QVERIFY(box->toolTip().contains(QKeySequence(Qt::AltModifier | Qt::Key(key)).toString()));
        QCOMPARE(field("LabeledEdit5")->text(), QString());
    }

    // Each row types text key by key and gives what the field must show. The code is upper-cased
    // and cut at 20: "ab-123456789012345678x" becomes "AB-12345678901234567". The deposit keeps
    // only digits and full stops: "-1 a2.5,0" becomes "12.50". The ID number, phone and name stop
    // at 30, 15 and 10 characters; the remark has no limit.
    void typingIntoFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("code upper case, 20") << "LabeledEdit1"
                                             << "ab-123456789012345678x"
                                             << "AB-12345678901234567";
        QTest::newRow("name 10, case kept") << "LabeledEdit2"
                                            << "Li Lei Han Meimei"
                                            << "Li Lei Han";
        QTest::newRow("deposit: digits, full stop") << "LabeledEdit3"
                                                    << "-1 a2.5,0"
                                                    << "12.50";
        QTest::newRow("ID number 30") << "LabeledEdit4" << QString(31, u'9') << QString(30, u'9');
        QTest::newRow("phone 15") << "LabeledEdit5"
                                  << "1391234567890123"
                                  << "139123456789012";
        QTest::newRow("remark unlimited") << "LabeledEdit8" << QString(150, u'x') << QString(150, u'x');
    }
    void typingIntoFields() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto* edit = editor()->findChild<LabeledEdit*>(field);
        QVERIFY(edit);
        typeText(edit, typed);
        QCOMPARE(edit->text(), shown);
    }

    // Each row gives the code and deposit to save, the status message expected, and the field that
    // must receive focus. A code of spaces counts as blank, and a deposit with five decimals is
    // refused outright rather than rounded.
    void validation_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("deposit");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("blank code") << "  "
                                    << ""
                                    << "人员编码错误,请检查！"
                                    << "LabeledEdit1";
        QTest::newRow("empty deposit") << "P1"
                                       << ""
                                       << "押金错误,请检查！"
                                       << "LabeledEdit3";
        QTest::newRow("deposit with five decimals is refused, not rounded") << "P1"
                                                                            << "100.00005"
                                                                            << "押金错误,请检查！"
                                                                            << "LabeledEdit3";
        QTest::newRow("deposit with two full stops") << "P1"
                                                     << "1.2.3"
                                                     << "押金错误,请检查！"
                                                     << "LabeledEdit3";
    }
    void validation() {
        QFETCH(QString, code);
        QFETCH(QString, deposit);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        TRYZLAddForm* e = editor();
        showFrame();
        // setText places text that key input might not accept, so that the check made at save time
        // is the one tested.
        field("LabeledEdit1")->setText(code);
        field("LabeledEdit3")->setText(deposit);
        // Focus starts on an unrelated field, so landing on the faulty one proves that the save
        // moved it there.
        field("LabeledEdit8")->setFocus();
        save();
        QCOMPARE(status(), message);
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        auto* edit = e->findChild<LabeledEdit*>(focused);
        // The faulty field's whole text is selected, so the operator can retype it at once.
        QCOMPARE(edit->selectedText(), edit->text());
        QVERIFY(persons().isEmpty());
        // A validation error goes only to the status bar: nothing is stored and no message box
        // appears.
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // Index 0 picks 女 for 性别 and 已挂失 for 状态. The code "  p-01 " is stored trimmed and upper-cased
    // as "P-01", while the quote in the name and the SQL-like remark are stored exactly as typed.
    void insertStoresThePersonAndResetsTheForm() {
        TRYZLForm* list = openChild(RYZLForm);
        editor();
        showFrame();
        typeText(field("LabeledEdit1"), QStringLiteral("  p-01 "));
        typeText(field("LabeledEdit2"), QStringLiteral("O'Neil"));
        typeText(field("LabeledEdit3"), QStringLiteral("50.5"));
        typeText(field("LabeledEdit4"), QStringLiteral("11010519491231002X"));
        typeText(field("LabeledEdit5"), QStringLiteral("13912345678"));
        typeText(field("LabeledEdit8"), QStringLiteral("备注'; --"));
        choice("ComboBox1")->setCurrentIndex(0);
        choice("ComboBox2")->setCurrentIndex(0);
        save();

        QCOMPARE(status(), QStringLiteral("人员编码： P-01  添加成功！"));
        QCOMPARE(persons(), QList<QVariantList>({{1, "P-01", "O'Neil", "女", 50.5, "11010519491231002X", "13912345678",
                                                  "已挂失", "2016-02-29 10:11:12.000", "备注'; --"}}));
        // After an insert the text fields clear, but the deposit reads "0" and 性别 reads 男, unlike
        // a freshly opened editor; focus returns to the code field for the next entry.
        for (LabeledEdit* edit : {field("LabeledEdit1"), field("LabeledEdit2"), field("LabeledEdit4"),
                                  field("LabeledEdit5"), field("LabeledEdit7"), field("LabeledEdit8")})
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("0"));
        QCOMPARE(choice("ComboBox1")->currentText(), QStringLiteral("男"));
        QCOMPARE(choice("ComboBox2")->currentText(), QStringLiteral("正常"));
        QVERIFY(field("LabeledEdit1")->hasFocus());
        // The open list window reloads after the insert: its query shows the new code and its
        // count panel reads 1.
        QCOMPARE(shownColumn(named<QueryModel>(list, "FDQuery1"), "人员编码"), QStringList({"P-01"}));
        QCOMPARE(named<StatusBar>(list, "StatusBar1")->panelText(0), QStringLiteral("当前记录数：1"));

        // The next person needs only a code: the deposit now reads 0.
        typeText(field("LabeledEdit1"), QStringLiteral("p-02"));
        save();
        QCOMPARE(status(), QStringLiteral("人员编码： P-02  添加成功！"));
        QCOMPARE(db().scalar("SELECT 押金 FROM 人员资料 WHERE 人员编码='P-02'"), QVariant(0));
        QCOMPARE(db().scalar("SELECT 性别 FROM 人员资料 WHERE 人员编码='P-02'"), QVariant("男"));
        QCOMPARE(named<StatusBar>(list, "StatusBar1")->panelText(0), QStringLiteral("当前记录数：2"));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // A German locale writes decimals with a comma; the deposit must still read "12.5" with a full
    // stop as twelve and a half.
    void depositTakesTheFullStopInEveryLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        editor();
        field("LabeledEdit1")->setText(QStringLiteral("P"));
        typeText(field("LabeledEdit3"), QStringLiteral("12.5"));
        save();
        QCOMPARE(status(), QStringLiteral("人员编码： P  添加成功！"));
        QCOMPARE(db().scalar("SELECT 押金 FROM 人员资料"), QVariant(12.5));
    }

    void update_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes updates every row with the code") << true;
        QTest::newRow("No leaves everything") << false;
    }
    // Two rows share code P-01 and one does not. The typed " p-01" is trimmed and upper-cased, so
    // it matches an existing code and the save asks before writing.
    void update() {
        QFETCH(bool, yes);
        addPerson("P-01", "甲", "2015-01-02 03:04:05.000");
        addPerson("P-02", "乙", "2015-02-03");
        addPerson("P-01", "丙", "2015-03-04 05:06:07.000");
        const auto before = persons();
        TRYZLForm* list = openChild(RYZLForm);
        editor();
        typeText(field("LabeledEdit1"), QStringLiteral(" p-01"));
        field("LabeledEdit2")->setText(QStringLiteral("新名"));
        field("LabeledEdit3")->setText(QStringLiteral("100"));
        field("LabeledEdit4")->setText(QStringLiteral("X1"));
        field("LabeledEdit5")->setText(QStringLiteral("555"));
        field("LabeledEdit8")->setText(QStringLiteral("新注"));
        choice("ComboBox1")->setCurrentIndex(1);
        choice("ComboBox2")->setCurrentIndex(0);
        // The next message box answers itself with this button; MessageBox::shown records each box
        // that was asked.
        MessageBox::setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
        save();

        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record asked = MessageBox::shown().first();
        QCOMPARE(asked.text, QStringLiteral("人员编码：P-01 已经存在,是否更新数据?\r\n"
                                            "注：该操作仅更新人员资料信息，不会对已经生成的单据信息造成影响！"));
        QCOMPARE(asked.caption, QStringLiteral("提示"));
        QCOMPARE(asked.icon, QMessageBox::Question);
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        // On No the table is untouched, the editor stays open with its typed values, and the
        // status returns to the hint.
        if (!yes) {
            QCOMPARE(persons(), before);
            QVERIFY(RYZLAddForm);
            QCOMPARE(status(), InitialHint);
            QCOMPARE(field("LabeledEdit2")->text(), QStringLiteral("新名"));
            return;
        }
        // On Yes every row with the code changes, while each keeps its own 序号 and 添加时间; row 2
        // stays as it was.
        QCOMPARE(persons(),
                 QList<QVariantList>({
                     {1, "P-01", "新名", "男", 100, "X1", "555", "已挂失", "2015-01-02 03:04:05.000", "新注"},
                     before[1],
                     {3, "P-01", "新名", "男", 100, "X1", "555", "已挂失", "2015-03-04 05:06:07.000", "新注"},
                 }));
        QCOMPARE(status(), QStringLiteral("人员编码： P-01  更新成功！"));
        // QTRY_VERIFY waits, so the editor may close after save returns rather than during it.
        QTRY_VERIFY(!RYZLAddForm);
        QCOMPARE(shownColumn(named<QueryModel>(list, "FDQuery1"), "姓名"), QStringList({"新名", "乙", "新名"}));
    }

    void failedWrite_data() {
        QTest::addColumn<bool>("update");
        QTest::newRow("update: rolled back, the editor stays open") << true;
        QTest::newRow("insert: rolled back, the fields stay") << false;
    }
    void failedWrite() {
        QFETCH(bool, update);
        if (update)
            addPerson("P", "甲", "2015-01-02");
        editor();
        // A success just before: its message must not stay on screen after the failure.
        field("LabeledEdit1")->setText(QStringLiteral("OK"));
        field("LabeledEdit3")->setText(QStringLiteral("0"));
        save();
        QCOMPARE(status(), QStringLiteral("人员编码： OK  添加成功！"));

        // From here, writes of the chosen kind to 人员资料 are expected to fail; before is read
        // afterwards, so it already holds the row saved above.
        TestFixture::refuseWrites(db(), "refuse", "人员资料", update ? "UPDATE" : "INSERT");
        const auto before = persons();
        field("LabeledEdit1")->setText(QStringLiteral("P"));
        field("LabeledEdit2")->setText(QStringLiteral("新"));
        field("LabeledEdit3")->setText(QStringLiteral("1"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        save();

        QCOMPARE(persons(), before);
        QCOMPARE(MessageBox::shown().size(), update ? 1 : 0); // the question only, never an error box
        QVERIFY(RYZLAddForm);
        QCOMPARE(status(), QStringLiteral("人员编码： P  操作失败！"));
        QCOMPARE(field("LabeledEdit1")->text(), QStringLiteral("P"));
        QCOMPARE(field("LabeledEdit2")->text(), QStringLiteral("新"));
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("1"));
        // The failed write leaves no transaction open.
        QVERIFY(!db().inTransaction());
    }

    // A validation error is on the status bar when the list's N1 action loads P-1 into the editor;
    // the hint must replace it.
    void statusShowsItsHintAgainForAnotherRecord() {
        addPerson("P-1", "甲", "2015-01-02");
        editor();
        field("LabeledEdit1")->setText(QStringLiteral("X"));
        field("LabeledEdit3")->setText(QStringLiteral("1.2.3"));
        save();
        QCOMPARE(status(), QStringLiteral("押金错误,请检查！"));
        TRYZLForm* list = openChild(RYZLForm);
        named<QAction>(list, "N1")->trigger();
        QCOMPARE(field("LabeledEdit1")->text(), QStringLiteral("P-1"));
        QCOMPARE(status(), InitialHint);
    }

    // The national identity number: its 17th digit is odd for men and even for women.
    void sexFollowsTheIdNumber_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("idNumber");
        QTest::addColumn<QString>("sex");
        // The rows build 18-character numbers from this base, so the 17th character is the digit
        // added next; "11010519491231003X" has 3 there and gives 男.
        const QString base = QStringLiteral("1101051949123100"); // 16 characters
        for (int digit = 0; digit <= 9; ++digit) {
            const QString expected = digit % 2 ? "男" : "女";
            // From the other choice, so that every row shows a change.
            QTest::addRow("17th is %d", digit) << (digit % 2 ? 0 : 1) << base + QString::number(digit) + "X" << expected;
        }
        // Only an 18-character number with a digit in 17th place changes the choice; a letter, a
        // blank, or a length of 17 or 19 keeps whatever was chosen before.
        QTest::newRow("17th is a letter keeps 男") << 1 << base + "A0"
                                                  << "男";
        QTest::newRow("17th is a letter keeps 女") << 0 << base + "a1"
                                                  << "女";
        QTest::newRow("17 characters") << 1 << base + "0"
                                       << "男";
        QTest::newRow("19 characters") << 0 << base + "1X1"
                                       << "女";
        QTest::newRow("18 characters, 17th blank") << 0 << base + " 1"
                                                   << "女";
    }
    void sexFollowsTheIdNumber() {
        QFETCH(int, before);
        QFETCH(QString, idNumber);
        QFETCH(QString, sex);
        editor();
        // The starting choice is set before the number, so a change made by the ID field shows.
        choice("ComboBox1")->setCurrentIndex(before);
        field("LabeledEdit4")->setText(idNumber);
        QCOMPARE(choice("ComboBox1")->currentText(), sex);
    }

    // The editor's frame has no maximize button, and its minimum and maximum sizes match, so it
    // cannot be resized.
    void keepsItsSize() {
        TRYZLAddForm* e = editor();
        auto* frame = qobject_cast<QMdiSubWindow*>(e->parentWidget());
        QVERIFY(frame);
        QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(frame->minimumSize(), frame->maximumSize());
    }

    // Fills the editor with sample values and saves an image of its frame through the fixture;
    // nothing is compared.
    void screenshot() {
        TRYZLAddForm* e = editor();
        AppContext::mdiArea()->show();
        field("LabeledEdit1")->setText(QStringLiteral("P-0001"));
        field("LabeledEdit2")->setText(QStringLiteral("王小明"));
        field("LabeledEdit3")->setText(QStringLiteral("100"));
        field("LabeledEdit4")->setText(QStringLiteral("110105194912310021"));
        field("LabeledEdit5")->setText(QStringLiteral("13912345678"));
        field("LabeledEdit7")->setText(QStringLiteral("2016/2/29 10:11:12"));
        field("LabeledEdit8")->setText(QStringLiteral("常客"));
        TestFixture::saveScreenshot(e->parentWidget(), QStringLiteral("RYZLAddForm"));
    }
};

QTEST_MAIN(PersonEditorTest)
#include "PersonEditorTest.moc"
