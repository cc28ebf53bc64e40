// The book record editor driven as the operator does: typing, saving, answering its question.

#include "catalogue/BookStore.h"
#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"
#include "support/TwoTills.h"

#include <QAction>
#include <QComboBox>
#include <QLocale>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The editor's status text when it opens. Tests compare against it to see that the status was
// reset.
const QString InitialHint = QStringLiteral("若内部编码不存在则新建，若存在则更新");

// The exact update question, with the code between the prefix and a \r\n line break.
QString updateQuestion(const QString& code) {
    return QStringLiteral("内部编码：") + code +
           QStringLiteral(
               " 已经存在,是否更新数据?\r\n注：该操作仅更新图书资料信息，不会对已经生成的单据信息造成影响！");
}

} // namespace

// init() gives each test, and each data row, a fresh fixture and database, and cleanup() releases
// it. The default locale is saved and restored because one test changes it.
class BookEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    // The default locale captured in init() before any test changes it.
    QLocale m_locale;

    // The editor's controls by name.
    LabeledEdit* field(const char* name) { return named<LabeledEdit>(TSDAAddForm, name); }
    QComboBox* choice(const char* name) { return named<QComboBox>(TSDAAddForm, name); }
    Database& db() { return m_fx->db(); }
    // field(), choice(), status() and save() look controls up under TSDAAddForm, so tests call
    // this first.
    TTSDAAddForm* editor() { return openChild(TSDAAddForm); }
    // The outcome and hint texts that the tests read are in panel 0 of the editor's status bar.
    QString status() { return named<StatusBar>(TSDAAddForm, "StatusBar1")->panelText(0); }
    // Saving is done with a mouse click on the button, as the operator does.
    void save() { QTest::mouseClick(named<QPushButton>(TSDAAddForm, "OKSpeedButton"), Qt::LeftButton); }
    // Focus and keyboard tests need the frame shown and active, because focus moves only inside an
    // active window.
    void showFrame() {
        QMdiArea* area = AppContext::mdiArea();
        area->show();
        QVERIFY(QTest::qWaitForWindowActive(area));
    }
    // Fills every field of the editor by typing.
    void type(const QString& code, const QString& price, const QString& count) {
        editor();
        typeText(field("A1"), code);
        typeText(field("A2"), QStringLiteral("title"));
        typeText(field("A10"), QStringLiteral("author"));
        typeText(field("A3"), price);
        // The quantity field opens holding "1", so typing "3" without clearing would give "13".
        field("A4")->clear();
        typeText(field("A4"), count);
        typeText(field("A6"), QStringLiteral("i247.5"));
        typeText(field("A5"), QStringLiteral("pub"));
        typeText(field("A9"), QStringLiteral("memo"));
    }
    // Counts every row, including those with 状态 0.
    int bookRows() { return db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(); }

private slots:
    void sameNewCodeAtTwoTillsEndsAsOneBook() {
        if (!TestFixture::onServer())
            QSKIP("the file has one writer at a time");
        // Both tills found the codes free and save them at the same moment: one insert per code wins, the other
        // is told the code is taken (and its editor asks to update the record instead).
        constexpr int Codes = 20;
        // Counters are indexed by till number 0 or 1; each till writes only its own slot.
        int inserted[2] = {0, 0};
        int taken[2] = {0, 0};
        const auto failures = atTwoTills(m_fx->serverConnection(), [&](int i, Database& own) {
            for (int c = 0; c < Codes; ++c) {
                BookWrite write;
                // Both tills use the same 20 codes, zero-padded to four digits: c = 7 gives
                // "9787000000007".
                write.book.ISBN = QStringLiteral("978700000%1").arg(c, 4, 10, QChar(u'0'));
                write.book.Name = QStringLiteral("书%1").arg(i);
                try {
                    insertBook(own, write, QDateTime(QDate(2016, 2, 29), QTime(10, 0, 0)));
                    ++inserted[i];
                } catch (const DatabaseError& error) {
                    // Only a taken code is counted; any other database error is rethrown rather
                    // than counted.
                    if (error.code() != DatabaseError::CodeTaken)
                        throw;
                    ++taken[i];
                }
            }
        });
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        // Forty attempts in all: each of the 20 codes is inserted once across both tills and
        // refused once, which leaves 20 rows with 20 distinct codes.
        QCOMPARE(inserted[0] + inserted[1], Codes);
        QCOMPARE(taken[0] + taken[1], Codes);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(DISTINCT 内部编码) FROM 图书资料")).toInt(), Codes);
        QCOMPARE(bookRows(), Codes);
    }

    // Runs before every test function and every data row, so no state from a previous save is
    // carried over.
    void init() {
        m_locale = QLocale();
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() {
        // The fixture is released before the locale is restored.
        m_fx.reset();
        QLocale::setDefault(m_locale);
    }

    void typingIntoFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Typing filters and limits, for example: the code is upper-cased and cut to 20
        // characters.
        QTest::newRow("code upper case") << "A1"
                                         << "isbn 978-7a"
                                         << "ISBN 978-7A";
        QTest::newRow("code 20 characters") << "A1"
                                            << "123456789012345678901234"
                                            << "12345678901234567890";
        QTest::newRow("title 50, upper case") << "A2" << QString(51, u'a') << QString(50, u'A');
        QTest::newRow("author 20, upper case") << "A10"
                                               << "lu xun lu xun lu xun lu"
                                               << "LU XUN LU XUN LU XUN";
        // Only digits and full stops pass, so "1a2.-5,x 0" becomes "12.50".
        QTest::newRow("price: digits and full stop") << "A3"
                                                     << "1a2.-5,x 0"
                                                     << "12.50";
        QTest::newRow("quantity: digits") << "A4"
                                          << "3a.-4"
                                          << "34";
        QTest::newRow("classification 15, upper case") << "A6"
                                                       << "i247.57i247.57i2"
                                                       << "I247.57I247.57I";
        QTest::newRow("publisher 30, upper case") << "A5" << QString(31, u'p') << QString(30, u'P');
        // The remark keeps case and holds 100 characters: "Mixed " plus 100 x's is cut to "Mixed "
        // plus 94.
        QTest::newRow("remark keeps case, 100") << "A9"
                                                << "Mixed " + QString(100, u'x') << "Mixed " + QString(94, u'x');
    }
    void typingIntoFields() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // The field is found by the object name from the data row.
        auto* edit = editor()->findChild<LabeledEdit*>(field);
        QVERIFY(edit);
        // Cleared first because the quantity field opens holding "1".
        edit->clear();
        typeText(edit, typed);
        QCOMPARE(edit->text(), shown);
    }

    void opensReadyForANewBook() {
        TTSDAAddForm* e = editor();
        QCOMPARE(e->windowTitle(), QStringLiteral("添加/修改图书资料"));
        // A new editor opens with quantity 1 and the first of four media, with A8 disabled and the
        // initial hint shown.
        QCOMPARE(field("A4")->text(), QStringLiteral("1"));
        QCOMPARE(choice("ComboBoxJZ")->currentText(), QStringLiteral("图书"));
        QCOMPARE(choice("ComboBoxJZ")->count(), 4);
        QVERIFY(!field("A8")->isEnabled());
        QCOMPARE(status(), InitialHint);
        QCOMPARE(named<QToolButton>(e, "ISBNSpeedButton")->toolTip(), QStringLiteral("从互联网查询相关信息"));
    }

    void tabWalksTheFieldsInOrder() {
        editor();
        showFrame();
        named<LabeledEdit>(TSDAAddForm, "A1")->setFocus();
        QStringList walked;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        // Eight Tab presses visit these in order, ending on the save button; ComboBoxJZ is not in
        // the chain.
        QCOMPARE(walked, QStringList({"A2", "A10", "A3", "A4", "A6", "A5", "A9", "OKSpeedButton"}));
    }

    // 介质 stays out of the Tab chain; Alt+J reaches it from any field, and the arrows change it.
    void mediumByItsShortcut() {
        editor();
        showFrame();
        field("A5")->setFocus();
        QTest::keyClick(field("A5"), Qt::Key_J, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), choice("ComboBoxJZ"));
        QTest::keyClick(choice("ComboBoxJZ"), Qt::Key_Down);
        QTest::keyClick(choice("ComboBoxJZ"), Qt::Key_Down);
        // From 图书 at index 0, two Down presses reach index 2 ("CD") and one Up goes back to index
        // 1 ("期刊").
        QCOMPARE(choice("ComboBoxJZ")->currentText(), QStringLiteral("CD"));
        QTest::keyClick(choice("ComboBoxJZ"), Qt::Key_Up);
        QCOMPARE(choice("ComboBoxJZ")->currentText(), QStringLiteral("期刊"));
        QVERIFY(choice("ComboBoxJZ")->toolTip().contains(QStringLiteral("Alt+J")));
        QCOMPARE(field("A5")->text(), QString()); // the key typed nothing
    }

    void validation_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("selected");
        // Checks run in order: code, then quantity, then price. "selected" names the single field
        // expected to be selected or focused afterwards, and is empty for none.
        QTest::newRow("blank code") << "   "
                                    << "x"
                                    << "x"
                                    << "内部编码错误,请检查！"
                                    << "";
        // Both empty, yet the quantity message wins, because quantity is checked before price.
        QTest::newRow("quantity before price") << "BK"
                                               << ""
                                               << ""
                                               << "数量错误,请检查！"
                                               << "A4";
        // 2147483648 is one more than the largest 32-bit int, 2147483647.
        QTest::newRow("quantity beyond 32 bits") << "BK"
                                                 << "2147483648"
                                                 << "1"
                                                 << "数量错误,请检查！"
                                                 << "A4";
        QTest::newRow("price with two full stops") << "BK"
                                                   << "2"
                                                   << "1.2.3"
                                                   << "单价错误,请检查！"
                                                   << "A3";
        // Five decimals are refused outright rather than rounded.
        QTest::newRow("price with five decimals is refused, not rounded") << "BK"
                                                                          << "2"
                                                                          << "12.34567"
                                                                          << "单价错误,请检查！"
                                                                          << "A3";
        QTest::newRow("empty price") << "BK"
                                     << "2"
                                     << ""
                                     << "单价错误,请检查！"
                                     << "A3";
    }
    void validation() {
        QFETCH(QString, code);
        QFETCH(QString, count);
        QFETCH(QString, price);
        QFETCH(QString, message);
        QFETCH(QString, selected);
        editor();
        showFrame();
        // setText skips the typing filters, so the save-time checks see texts such as "x" that
        // typing could not produce.
        field("A1")->setText(code);
        field("A4")->setText(count);
        field("A3")->setText(price);
        field("A9")->setFocus();
        save();
        QCOMPARE(status(), message);
        // Exactly the named field must have its whole text selected, or be empty and focused. The
        // other two fields must have neither. For a blank code, no field qualifies.
        for (LabeledEdit* edit : {field("A1"), field("A3"), field("A4")}) {
            const bool wholeTextSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
            QCOMPARE(wholeTextSelected || (edit->text().isEmpty() && edit->hasFocus()), edit->objectName() == selected);
        }
        // A refusal writes nothing, shows no message box and leaves the editor open.
        QCOMPARE(bookRows(), 0);
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(TSDAAddForm);
    }

    void insertStoresTheBookAndEmptiesTheFields() {
        TTSDAForm* list = openChild(TSDAForm);
        editor();
        showFrame();
        type(QStringLiteral("bk-1"), QStringLiteral("12.5"), QStringLiteral("3"));
        choice("ComboBoxJZ")->setCurrentIndex(1);
        // A8 is given text here yet must be empty after the save.
        field("A8")->setText(QStringLiteral("stale"));
        save();

        QCOMPARE(status(), QStringLiteral("内部编码： BK-1  添加成功！"));
        const auto rows = rowsOf(db(), "SELECT 内部编码,书籍名称,作者,单价,typeof(单价),数量,typeof(数量),出版发行社,"
                                       "中图分类号,介质,状态,添加时间,备注 FROM 图书资料");
        QCOMPARE(rows.size(), 1);
        // Texts are upper-cased except the remark. The price is stored as real 12.5 and the
        // quantity as integer 3. 介质 is the text at index 1, and 状态 is 1.
        QCOMPARE(rows[0], QVariantList({"BK-1", "TITLE", "AUTHOR", 12.5, "real", 3, "integer", "PUB", "I247.5", "期刊",
                                        1, "2016-02-29 10:11:12.000", "memo"}));
        // After a save every text field is empty except the quantity, which goes back to "1"; the
        // medium keeps its choice, and focus returns to A1.
        for (LabeledEdit* edit :
             {field("A1"), field("A2"), field("A3"), field("A5"), field("A6"), field("A8"), field("A9"), field("A10")})
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        QCOMPARE(field("A4")->text(), QStringLiteral("1"));
        QCOMPARE(choice("ComboBoxJZ")->currentText(), QStringLiteral("期刊"));
        QVERIFY(field("A1")->hasFocus());
        // The open list is refreshed with the new row and its count.
        QCOMPARE(shownColumn(named<QueryModel>(list, "FDQuery1"), "内部编码"), QStringList({"BK-1"}));
        QCOMPARE(named<StatusBar>(list, "StatusBar1")->panelText(0), QStringLiteral("当前记录数：1"));

        // Ready for the next book at once; a whole price passes too.
        type(QStringLiteral("bk-2"), QStringLiteral("12"), QStringLiteral("1"));
        save();
        QCOMPARE(status(), QStringLiteral("内部编码： BK-2  添加成功！"));
        // A whole price is stored as the integer 12.
        QCOMPARE(db().scalar("SELECT 单价 FROM 图书资料 WHERE 内部编码='BK-2'"), QVariant(12));
        QCOMPARE(db().scalar("SELECT 介质 FROM 图书资料 WHERE 内部编码='BK-2'"), QVariant("期刊"));
        // The list shows the newer book first.
        QCOMPARE(shownColumn(named<QueryModel>(list, "FDQuery1"), "内部编码"), QStringList({"BK-2", "BK-1"}));
        QCOMPARE(named<StatusBar>(list, "StatusBar1")->panelText(0), QStringLiteral("当前记录数：2"));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void priceTakesTheFullStopInEveryLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de_DE";
        // These locales use a decimal comma, yet a price typed with a full stop is still read as
        // 12.5.
        QTest::newRow("French") << "fr_FR";
        QTest::newRow("Chinese") << "zh_CN";
    }
    void priceTakesTheFullStopInEveryLocale() {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        editor();
        field("A1")->setText(QStringLiteral("BK"));
        typeText(field("A3"), QStringLiteral("12.5"));
        save();
        QCOMPARE(status(), QStringLiteral("内部编码： BK  添加成功！"));
        QCOMPARE(db().scalar("SELECT 单价 FROM 图书资料"), QVariant(12.5));
    }

    void update_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes brings the deleted books back with the new values") << true;
        QTest::newRow("No leaves everything") << false;
    }
    void update() {
        QFETCH(bool, yes);
        // Two soft-deleted rows with the code (possible through older versions): both are rewritten.
        const qint64 first =
            addBook(db(), {.code = "BK-1", .name = "旧", .status = 0, .added = "2015-03-04 05:06:07.000"});
        // The added times differ in form, and the checks below expect each to survive the update
        // unchanged.
        const qint64 second = addBook(db(), {.code = "BK-1", .name = "旧", .status = 0, .added = "2015-05-06"});
        const auto before = rowsOf(db(), "SELECT * FROM 图书资料 ORDER BY 序号");
        TTSDAForm* list = openChild(TSDAForm);
        editor();
        // The code is typed in lower case and still matches the stored BK-1.
        field("A1")->setText(QStringLiteral("bk-1"));
        field("A2")->setText(QStringLiteral("新书名"));
        field("A10")->setText(QStringLiteral("新作者"));
        field("A3")->setText(QStringLiteral("20.25"));
        field("A4")->setText(QStringLiteral("5"));
        field("A5")->setText(QStringLiteral("新社"));
        field("A6")->setText(QStringLiteral("K1"));
        field("A9")->setText(QStringLiteral("备注"));
        // Index 2 stores "CD".
        choice("ComboBoxJZ")->setCurrentIndex(2);
        MessageBox::setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
        save();

        // Saving a code that already exists shows exactly one Yes/No question with the caption 提示.
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record asked = MessageBox::shown().first();
        QCOMPARE(asked.text, updateQuestion("BK-1"));
        QCOMPARE(asked.caption, QStringLiteral("提示"));
        QCOMPARE(asked.icon, QMessageBox::Question);
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);

        // When the answer is No, the table is unchanged, the editor stays open with its fields and
        // the status returns to the hint.
        if (!yes) {
            QCOMPARE(rowsOf(db(), "SELECT * FROM 图书资料 ORDER BY 序号"), before);
            QVERIFY(TSDAAddForm);
            QCOMPARE(field("A2")->text(), QStringLiteral("新书名"));
            QCOMPARE(status(), InitialHint);
            return;
        }
        const auto rows = rowsOf(db(), "SELECT 序号,内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,"
                                       "添加时间,备注 FROM 图书资料 ORDER BY 序号");
        // When the answer is Yes, both rows sharing the code are rewritten with 状态 1, while each
        // keeps its 序号 and its own added time.
        QCOMPARE(rows, QList<QVariantList>({
                           {first, "BK-1", "新书名", "新作者", 20.25, 5, "新社", "K1", "CD", 1,
                            "2015-03-04 05:06:07.000", "备注"},
                           {second, "BK-1", "新书名", "新作者", 20.25, 5, "新社", "K1", "CD", 1, "2015-05-06", "备注"},
                       }));
        QTRY_VERIFY(!TSDAAddForm);
        // The list counts both restored rows.
        QCOMPARE(named<StatusBar>(list, "StatusBar1")->panelText(0), QStringLiteral("当前记录数：2"));
    }

    void failedWrite_data() {
        QTest::addColumn<bool>("update");
        QTest::newRow("update: rolled back, the editor stays open") << true;
        QTest::newRow("insert: rolled back, the fields stay") << false;
    }
    void failedWrite() {
        QFETCH(bool, update);
        if (update)
            addBook(db(), {.code = "BK", .name = "旧"});
        editor();
        // A success just before: its message must not stay on screen after the failure.
        field("A1")->setText(QStringLiteral("OK-1"));
        field("A3")->setText(QStringLiteral("1"));
        save();
        QCOMPARE(status(), QStringLiteral("内部编码： OK-1  添加成功！"));

        // Writes of the chosen kind to 图书资料 are refused under the name "refuse" until dropRefusal
        // removes it.
        TestFixture::refuseWrites(db(), "refuse", "图书资料", update ? "UPDATE" : "INSERT");
        const auto before = rowsOf(db(), "SELECT * FROM 图书资料");
        field("A1")->setText(QStringLiteral("BK"));
        field("A2")->setText(QStringLiteral("新"));
        field("A3")->setText(QStringLiteral("1.5"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        save();

        // The failed save leaves the table unchanged, shows no error box, keeps the editor and its
        // fields, and leaves no transaction open.
        QCOMPARE(rowsOf(db(), "SELECT * FROM 图书资料"), before);
        QCOMPARE(MessageBox::shown().size(), update ? 1 : 0); // the question only, never an error box
        QVERIFY(TSDAAddForm);
        QCOMPARE(status(), QStringLiteral("内部编码： BK  操作失败！"));
        QCOMPARE(field("A1")->text(), QStringLiteral("BK"));
        QCOMPARE(field("A2")->text(), QStringLiteral("新"));
        QCOMPARE(field("A3")->text(), QStringLiteral("1.5"));
        QVERIFY(!db().inTransaction());

        // Once the disk is fine again, the same save goes through.
        TestFixture::dropRefusal(db(), "refuse", "图书资料");
        // The update asks again, so a Yes is queued once more.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        save();
        QCOMPARE(db().scalar("SELECT 书籍名称 FROM 图书资料 WHERE 内部编码='BK'"), QVariant("新"));
    }

    void statusShowsItsHintAgainForAnotherRecord() {
        addBook(db(), {.code = "BK-1", .name = "旧"});
        editor();
        // A refusal, then the book is opened from the list.
        field("A1")->setText(QStringLiteral("X"));
        // An empty quantity gives a refusal, whose message should not survive loading another
        // record.
        field("A4")->setText(QString());
        save();
        QCOMPARE(status(), QStringLiteral("数量错误,请检查！"));
        TTSDAForm* list = openChild(TSDAForm);
        // The list's N1 action loads BK-1 into the editor, and the status returns to the hint.
        named<QAction>(list, "N1")->trigger();
        QCOMPARE(field("A1")->text(), QStringLiteral("BK-1"));
        QCOMPARE(status(), InitialHint);

        // A success, then an update question answered No.
        field("A1")->setText(QStringLiteral("BK-2"));
        save();
        QCOMPARE(status(), QStringLiteral("内部编码： BK-2  添加成功！"));
        field("A1")->setText(QStringLiteral("BK-1"));
        field("A3")->setText(QStringLiteral("1"));
        MessageBox::setNextAnswer(QMessageBox::No);
        save();
        // Answering No also puts the hint back, replacing the earlier success text.
        QCOMPARE(status(), InitialHint);
    }

    void enterOnTheSaveButtonSaves() {
        editor();
        showFrame();
        field("A1")->setText(QStringLiteral("BK-9"));
        field("A3")->setText(QStringLiteral("9.9"));
        // Tab from the remark field reaches the button; Enter there saves, as Space does.
        field("A9")->setFocus();
        QTest::keyClick(field("A9"), Qt::Key_Tab);
        auto* button = named<QPushButton>(TSDAAddForm, "OKSpeedButton");
        QVERIFY(button->hasFocus());
        // Return on the focused button saves, just as a click does.
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("内部编码： BK-9  添加成功！"));
        QCOMPARE(bookRows(), 1);
    }

    void longTextsFromARowAreCutToTheirWidths() {
        editor();
        // setText skips the typing limits, so the cutting happens at save: 25 code characters
        // become 20, 60 title characters become 50, and 31 classification characters become 30.
        field("A1")->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));
        field("A2")->setText(QString(60, u'T'));
        field("A6")->setText(QStringLiteral("K123456789012345678901234567890"));
        field("A3")->setText(QStringLiteral("1"));
        save();
        QCOMPARE(status(), QStringLiteral("内部编码： ABCDEFGHIJKLMNOPQRST  添加成功！"));
        QCOMPARE(rowsOf(db(), "SELECT 内部编码,书籍名称,中图分类号 FROM 图书资料"),
                 QList<QVariantList>({{"ABCDEFGHIJKLMNOPQRST", QString(50, u'T'), "K12345678901234567890123456789"}}));
    }

    void textsWithSqlCharactersAreStoredAsTyped_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored");
        // Codes are stored upper-cased. With AB and A'B already present, "a_" would match AB as a
        // LIKE pattern, and "a''b" would match A'B if the quotes were collapsed, so an insert
        // without a question proves each match is exact.
        QTest::newRow("underscore is no wildcard") << "a_"
                                                   << "A_";
        QTest::newRow("per-cent is no wildcard") << "a%"
                                                 << "A%";
        QTest::newRow("two quotes") << "a''b"
                                    << "A''B";
        QTest::newRow("backslash") << "a\\b"
                                   << "A\\B";
    }
    void textsWithSqlCharactersAreStoredAsTyped() {
        QFETCH(QString, code);
        QFETCH(QString, stored);
        if (TestFixture::onServer())
            QSKIP("the title holds a NUL, which the server refuses (tested in the engines' test)");
        addBook(db(), {.code = "AB"});
        addBook(db(), {.code = "A'B"});
        editor();
        typeText(field("A1"), code);
        // The title holds a quote, SQL text, a NUL and a tail, and all of it must be stored,
        // upper-cased.
        const QString name = QStringLiteral("O'Neil'); DELETE FROM 图书资料;--") + QChar(u'\0') + "tail";
        field("A2")->setText(name);
        field("A3")->setText(QStringLiteral("1"));
        save();
        QVERIFY(MessageBox::shown().isEmpty()); // no existing code matched: inserted without a question
        // The new row is the third, after the two added above.
        QCOMPARE(rowsOf(db(), "SELECT 内部编码,书籍名称 FROM 图书资料 WHERE 序号=3"),
                 QList<QVariantList>({{stored, name.toUpper()}}));

        // The same code again is found exactly and asks.
        typeText(field("A1"), code);
        field("A3")->setText(QStringLiteral("1"));
        save();
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().text, updateQuestion(stored));
    }

    void publisherCompletion_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed"); // empty: nothing changes
        // Return in the publisher field completes it when exactly one publisher matches: the text
        // is replaced, selected and confirmed in the status.
        QTest::newRow("one match") << "文学"
                                   << "人民文学出版社";
        // Typing upper-cases "abc", which still matches "ABC Press", and the completed text is
        // shown upper-cased.
        QTest::newRow("ASCII letters in any case") << "abc"
                                                   << "ABC PRESS";
        // Here the underscore matches any one character, so "三_书" finds 三联书店.
        QTest::newRow("underscore is a wildcard") << "三_书"
                                                  << "三联书店";
        // Two matches, none, or an empty text that matches all four leave the field and the hint
        // unchanged.
        QTest::newRow("two matches") << "人民"
                                     << "";
        QTest::newRow("no match") << "无此社"
                                  << "";
        QTest::newRow("empty matches all") << ""
                                           << "";
    }
    void publisherCompletion() {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        for (const char* name : {"人民文学出版社", "人民邮电出版社", "三联书店", "ABC Press"})
            db().exec("INSERT INTO 出版发行社(出版发行社) VALUES(?)", {QString::fromUtf8(name)});
        editor();
        typeText(field("A5"), typed);
        const QString before = field("A5")->text();
        QTest::keyClick(field("A5"), Qt::Key_Return);
        if (completed.isEmpty()) {
            QCOMPARE(field("A5")->text(), before);
            QCOMPARE(status(), InitialHint);
        } else {
            QCOMPARE(field("A5")->text(), completed);
            QCOMPARE(field("A5")->selectedText(), completed);
            QCOMPARE(status(), QStringLiteral("已自动搜索完毕"));
        }
        // Completion never saves a book.
        QCOMPARE(bookRows(), 0);
    }

    void enterInTheCodeSavesNothing() {
        TTSDAAddForm* e = editor();
        typeText(field("A1"), QStringLiteral("BK"));
        field("A3")->setText(QStringLiteral("1"));
        // Return in the code field does not save, even with a valid price set.
        QTest::keyClick(field("A1"), Qt::Key_Return);
        QTest::mouseClick(named<QToolButton>(e, "ISBNSpeedButton"), Qt::LeftButton);
        QCOMPARE(bookRows(), 0);
        // Both start the internet lookup, which takes codes of 10 or 13 characters only.
        QCOMPARE(status(), QStringLiteral("ERROR:000-目前仅支持查询13位或10位图书ISBN信息！"));
    }

    void screenshot() {
        TTSDAAddForm* e = editor();
        showFrame();
        field("A1")->setText(QStringLiteral("9787020002207"));
        field("A2")->setText(QStringLiteral("朝花夕拾"));
        field("A10")->setText(QStringLiteral("鲁迅"));
        field("A3")->setText(QStringLiteral("18.5"));
        field("A6")->setText(QStringLiteral("I210.4"));
        field("A5")->setText(QStringLiteral("人民文学出版社"));
        field("A9")->setText(QStringLiteral("散文集"));
        field("A8")->setText(QStringLiteral("2016/2/29 10:11:12"));
        // The editor's parent widget is captured, so the image includes the window frame.
        TestFixture::saveScreenshot(e->parentWidget(), QStringLiteral("TSDAAddForm"));
    }
};

// Generates main(), which runs every private slot of the class in order.
QTEST_MAIN(BookEditorTest)
#include "BookEditorTest.moc"
