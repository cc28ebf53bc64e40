// The person list: search by code, "修改" into the editor, copies.

#include "core/Database.h"
#include "core/DateTimes.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "people/RYZLAddUnit.h"
#include "people/RYZLListUnit.h"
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

// Defaults for one 人员资料 row, so a test names only the fields it checks through designated
// initializers. Code and memo start empty, and the added time is kept as the text that is
// inserted.
struct PersonRow {
    QString code = {};
    QString name = QStringLiteral("姓名");
    QString sex = QStringLiteral("男");
    QString deposit = QStringLiteral("50");
    QString idNumber = QStringLiteral("ID");
    QString phone = QStringLiteral("PHONE");
    QString status = QStringLiteral("正常");
    QString added = QStringLiteral("2016-01-01 08:00:00.000");
    QString memo = {};
};

// Each test function gets its own fixture and database from init() and cleanup(). The helpers
// reach the list form RYZLForm and the editor RYZLAddForm through their object names.
class PersonListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;

    // The editor's controls by name.
    LabeledEdit* field(const char* name) { return named<LabeledEdit>(RYZLAddForm, name); }
    // The editor's sex and state drop-downs. The tests expect unknown or empty stored texts to
    // show as 男 and 正常.
    QComboBox* choice(const char* name) { return named<QComboBox>(RYZLAddForm, name); }
    Database& db() { return m_fx->db(); }
    // The helpers below read the global RYZLForm, so a test calls list() before using them.
    TRYZLForm* list() { return openChild(RYZLForm); }
    // The codes in the order the list's query model holds them, which the tests expect to be
    // newest first.
    QStringList shownCodes() {
        return shownColumn(named<QueryModel>(RYZLForm, "FDQuery1"), QStringLiteral("人员编码"));
    }
    // The first status panel, where the list writes its count as 当前记录数：N. It is compared after
    // every search.
    QString status() { return named<StatusBar>(RYZLForm, "StatusBar1")->panelText(0); }
    // Values bind positionally in the order of the column list. 序号 is not given, and the tests
    // rely on the list showing rows in reverse insertion order.
    void add(const PersonRow& p) {
        db().exec("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                  "VALUES(?,?,?,?,?,?,?,?,?)",
                  {p.code, p.name, p.sex, p.deposit, p.idNumber, p.phone, p.status, p.added, p.memo});
    }
    // Menu commands are found by their object names, such as N1 for 修改 and N3 to N6 for the
    // copies. A missing action fails with its name in the message.
    void trigger(const QString& item) {
        auto* action = RYZLForm->findChild<QAction*>(item);
        QVERIFY2(action, qPrintable(item));
        action->trigger();
    }
    // Setting the text alone is not relied on to filter; the Return key press is what runs the
    // search.
    void search(const QString& text) {
        named<SearchBox>(RYZLForm, "SearchBox1")->setText(text);
        QTest::keyClick(named<SearchBox>(RYZLForm, "SearchBox1"), Qt::Key_Return);
    }
    // Column 0 is 序号, so the index is set on column 1. Because the list is newest first, row 1 is
    // the second-newest person.
    void selectRow(int row) {
        DataGrid* grid = named<DataGrid>(RYZLForm, "DBGrid1");
        grid->setCurrentIndex(grid->model()->index(row, 1));
    }

private slots:
    // Qt Test runs this before each test function, so no rows carry over between tests.
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() { m_fx.reset(); }

    // The quote in Q'1 checks that such a code is stored and shown as it is. Three inserts come
    // back reversed, with the count 3 in the status bar.
    void opensOnEveryoneNewestFirst() {
        for (const char* code : {"P-01", "P-02", "Q'1"})
            add({.code = code});
        TRYZLForm* form = list();
        QCOMPARE(form->windowTitle(), QStringLiteral("人员资料"));
        QCOMPARE(named<QueryModel>(form, "FDQuery1")->columnNames(),
                 QStringList(
                     {"序号", "人员编码", "姓名", "性别", "押金", "证件号码", "电话号码", "状态", "添加时间", "备注"}));
        QCOMPARE(shownCodes(), QStringList({"Q'1", "P-02", "P-01"}));
        QCOMPARE(status(), QStringLiteral("当前记录数：3"));
    }

    // With the five codes below, "p-0" matching P-01 and P-02 shows the search ignores case. "P_1"
    // matching both P_1 and PX1 shows _ matches any one character. A leading blank is kept, so "
    // P" finds nothing.
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("empty lists everyone") << "" << QStringList({"P_1", "Q'1", "PX1", "P-02", "P-01"});
        QTest::newRow("lower-case part of a code") << "p-0" << QStringList({"P-02", "P-01"});
        QTest::newRow("underscore is a wildcard") << "P_1" << QStringList({"P_1", "PX1"});
        QTest::newRow("single quote is literal") << "'" << QStringList({"Q'1"});
        QTest::newRow("names are not searched") << "张" << QStringList();
        QTest::newRow("blank is part of the text") << " P" << QStringList();
    }
    // A search that matches nothing comes first, bringing the count to 0. The final rows and count
    // must therefore come from the searched text, not from the opening list.
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        add({.code = "P-01", .name = "张三"});
        add({.code = "P-02"});
        add({.code = "PX1"});
        add({.code = "Q'1"});
        add({.code = "P_1"});
        list();
        search(QStringLiteral("nothing like this"));
        QCOMPARE(status(), QStringLiteral("当前记录数：0"));
        search(text);
        QCOMPARE(shownCodes(), codes);
        QCOMPARE(status(), QStringLiteral("当前记录数：%1").arg(codes.size()));
    }

    // The stored sex is shown even when the ID number suggests the other one. Texts outside the
    // choices, such as M and 挂失, or empty ones, fall back to 男 and 正常.
    void editFillsTheEditor_data() {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("idNumber");
        QTest::addColumn<QString>("shownSex");
        QTest::addColumn<QString>("shownState");
        QTest::newRow("女, 已挂失") << "女"
                                    << "已挂失"
                                    << "ID"
                                    << "女"
                                    << "已挂失";
        QTest::newRow("stored 男 wins over an ID implying 女") << "男"
                                                               << "正常"
                                                               << "110105194912310021"
                                                               << "男"
                                                               << "正常";
        QTest::newRow("stored 女 wins over an ID implying 男") << "女"
                                                               << "正常"
                                                               << "110105194912310011"
                                                               << "女"
                                                               << "正常";
        QTest::newRow("unexpected texts") << "M"
                                          << "挂失"
                                          << "ID"
                                          << "男"
                                          << "正常";
        QTest::newRow("no texts") << ""
                                  << ""
                                  << "ID"
                                  << "男"
                                  << "正常";
    }
    // Rows OTHER, p-7 and NEWEST put p-7 at row 1 once the list is sorted newest first. The editor
    // is opened and filled with STALE first, so every checked field must be overwritten by 修改. The
    // code is stored as p-7 and expected as P-7.
    void editFillsTheEditor() {
        QFETCH(QString, sex);
        QFETCH(QString, state);
        QFETCH(QString, idNumber);
        QFETCH(QString, shownSex);
        QFETCH(QString, shownState);
        add({.code = "OTHER"});
        add({.code = "p-7",
             .name = "李四",
             .sex = sex,
             .deposit = "37.5",
             .idNumber = idNumber,
             .phone = "555",
             .status = state,
             .added = "2016-02-03 04:05:06.000",
             .memo = "注"});
        add({.code = "NEWEST"});
        // An editor already open with other texts is overwritten.
        TRYZLAddForm* editor = openChild(RYZLAddForm);
        for (LabeledEdit* edit : editor->findChildren<LabeledEdit*>())
            edit->setText(QStringLiteral("STALE"));
        list();
        selectRow(1);
        trigger(QStringLiteral("N1"));

        QCOMPARE(field("LabeledEdit1")->text(), QStringLiteral("P-7"));
        QCOMPARE(field("LabeledEdit2")->text(), QStringLiteral("李四"));
        QCOMPARE(field("LabeledEdit3")->text(), QStringLiteral("37.5"));
        QCOMPARE(field("LabeledEdit4")->text(), idNumber);
        QCOMPARE(field("LabeledEdit5")->text(), QStringLiteral("555"));
        // The added time is not shown as stored but as the regional text of the same moment.
        QCOMPARE(field("LabeledEdit7")->text(), DateTimes::regionalText(QDateTime(QDate(2016, 2, 3), QTime(4, 5, 6))));
        QCOMPARE(field("LabeledEdit8")->text(), QStringLiteral("注"));
        QCOMPARE(choice("ComboBox1")->currentText(), shownSex);
        QCOMPARE(choice("ComboBox2")->currentText(), shownState);
    }

    // An empty code keeps P-7 in the editor; P-8 replaces it before saving.
    void savingAnOpenedPerson_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("same code: updated after Yes") << "" << QStringList({"P-7"});
        QTest::newRow("changed code: a new person") << "P-8" << QStringList({"P-7", "P-8"});
    }
    // The person is stored with unexpected texts M and 挂失, and the editor is opened through N1 on
    // the first row. The saved values then show what the editor turned those texts into.
    void savingAnOpenedPerson() {
        QFETCH(QString, code);
        QFETCH(QStringList, codes);
        add({.code = "P-7", .name = "旧", .sex = "M", .status = "挂失"});
        list();
        trigger(QStringLiteral("N1"));
        TRYZLAddForm* editor = RYZLAddForm;
        field("LabeledEdit2")->setText(QStringLiteral("新"));
        if (!code.isEmpty())
            field("LabeledEdit1")->setText(code);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(named<QPushButton>(editor, "SpeedButton1"), Qt::LeftButton);

        // A confirmation appears only when the code is unchanged, answered Yes by the queued
        // answer. A changed code saves a new person without asking.
        QCOMPARE(MessageBox::shown().size(), code.isEmpty() ? 1 : 0);
        // After saving, the list shows the stored codes newest first, so the expected order is the
        // reverse of the data row.
        QCOMPARE(shownCodes(), QStringList(codes.crbegin(), codes.crend()));
        const auto rows = rowsOf(db(), "SELECT 人员编码,姓名,性别,状态 FROM 人员资料 ORDER BY 序号");
        if (code.isEmpty()) {
            // The unexpected texts were shown as 男 and 正常 and are saved so.
            QCOMPARE(rows, QList<QVariantList>({{"P-7", "新", "男", "正常"}}));
        } else {
            QCOMPARE(rows, QList<QVariantList>({{"P-7", "旧", "M", "挂失"}, {"P-8", "新", "男", "正常"}}));
        }
    }

    // Each row pairs a copy command's object name with the column value it should put on the
    // clipboard.
    void copyOneColumn_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("copied");
        QTest::newRow("人员编码") << "N3"
                                  << "P-7";
        QTest::newRow("姓名") << "N4"
                              << "李四";
        QTest::newRow("证件号码") << "N5"
                                  << "110105194912310021";
        QTest::newRow("电话号码") << "N6"
                                  << "13912345678";
    }
    // NEWEST is added last, so the selected row 1 is P-7.
    void copyOneColumn() {
        QFETCH(QString, item);
        QFETCH(QString, copied);
        add({.code = "P-7", .name = "李四", .idNumber = "110105194912310021", .phone = "13912345678"});
        add({.code = "NEWEST"});
        list();
        selectRow(1);
        trigger(item);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // With no rows, copying leaves the clipboard as it was. 修改 empties every editor field, and
    // both drop-downs, first moved to index 0, are expected to read 男 and 正常 afterwards.
    void commandsOnAnEmptyList() {
        list();
        QCOMPARE(status(), QStringLiteral("当前记录数：0"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        trigger(QStringLiteral("N3"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        TRYZLAddForm* editor = openChild(RYZLAddForm);
        for (LabeledEdit* edit : editor->findChildren<LabeledEdit*>())
            edit->setText(QStringLiteral("STALE"));
        choice("ComboBox1")->setCurrentIndex(0);
        choice("ComboBox2")->setCurrentIndex(0);
        trigger(QStringLiteral("N1"));
        for (LabeledEdit* edit : editor->findChildren<LabeledEdit*>())
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        QCOMPARE(choice("ComboBox1")->currentText(), QStringLiteral("男"));
        QCOMPARE(choice("ComboBox2")->currentText(), QStringLiteral("正常"));
    }

    // The default locale is swapped for Chinese so regional dates use the Chinese form, and it is
    // restored at the end. The picture is taken of the window's parent widget.
    void screenshot() {
        // As a shop in China sees it: regional dates in the Chinese form.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        add({.code = "P-0001",
             .name = "王小明",
             .sex = "男",
             .deposit = "100",
             .idNumber = "110105194912310011",
             .phone = "13912345678",
             .added = "2016-02-28 09:15:00.000",
             .memo = "常客"});
        add({.code = "P-0002",
             .name = "李丽",
             .sex = "女",
             .deposit = "50.5",
             .idNumber = "110105195001010020",
             .phone = "13800000000",
             .status = "已挂失",
             .added = "2016-02-29 10:11:12.000"});
        // A fixed size for the MDI area gives the saved picture the same size on every run.
        AppContext::mdiArea()->resize(1100, 600);
        AppContext::mdiArea()->show();
        TRYZLForm* form = list();
        TestFixture::saveScreenshot(form->parentWidget(), QStringLiteral("RYZLForm"));
        QLocale::setDefault(before);
    }
};

// QTEST_MAIN provides main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(PersonListTest)
#include "PersonListTest.moc"
