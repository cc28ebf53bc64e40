// The publisher list: filter, add, and the import of the publisher file.

#include "catalogue/CBFXSUnit.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Two names stored before each import test, so the test can tell whether the table was replaced or
// left as it was.
const QStringList OldList = {"旧社一", "旧社二"};

// Encodes text as bare UTF-16 code units with no BOM, high byte first when bigEndian is true; for
// 'A' (U+0041) that gives 0x00 0x41 big-endian and 0x41 0x00 little-endian. Characters outside the
// BMP are already two QChar surrogates and so come out as two units.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xff);
        // append returns the array, so the second call chains; swapping the two ternaries' picks
        // is all that sets the byte order.
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

} // namespace

// init gives every test a fresh fixture and database, and cleanup drops it, so rows stored by one
// test never reach the next.
class PublisherListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;

    Database& db() { return m_fx->db(); }
    TCBFXSForm* window() { return openChild(CBFXSForm); }
    // Reads the table back ordered by 序号, so comparing against a list checks the order of the rows
    // as well as the names.
    QStringList stored() {
        QStringList names;
        for (const QVariantList& row : rowsOf(db(), "SELECT 出版发行社 FROM 出版发行社 ORDER BY 序号"))
            names << row[0].toString();
        return names;
    }
    // The names the form's query model shows at the moment, so any filter typed into the edit is
    // already applied.
    QStringList shown() { return shownColumn(named<QueryModel>(CBFXSForm, "FDQuery1"), QStringLiteral("出版发行社")); }
    // Binds each name as a parameter, so quotes, wildcards and backslashes in a name reach the
    // table as plain text.
    void store(const QStringList& names) {
        for (const QString& name : names)
            db().exec("INSERT INTO 出版发行社(出版发行社) VALUES(?)", {name});
    }
    // The file the import button reads; tests write it, or create a folder in its place, before
    // they click.
    QString filePath() { return m_fx->path(QStringLiteral("List/出版发行社.txt")); }

private slots:
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() { m_fx.reset(); }

    // Unfiltered, the window shows every stored row in 序号 order, with exactly the two columns
    // named here.
    void opensOnTheWholeList() {
        store({"人民文学出版社", "ABC Press", "三联书店"});
        TCBFXSForm* form = window();
        QCOMPARE(form->windowTitle(), QStringLiteral("出版发行社资料维护"));
        QCOMPARE(named<QueryModel>(form, "FDQuery1")->columnNames(), QStringList({"序号", "出版发行社"}));
        QCOMPARE(shown(), QStringList({"人民文学出版社", "ABC Press", "三联书店"}));
    }

    // typed goes into the filter edit, filtered is what the grid must show then, and outcome is
    // what Button1 must do.
    void filterAndAdd_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("filtered");
        QTest::addColumn<QString>("outcome"); // "refused", "added" or "nothing"
        const QStringList all = {"人民文学出版社", "ABC Press", "三联书店"};
        // Add is refused whenever the filter shows any row, even when no stored name equals the
        // text: "人民文学" only matches part of a longer name.
        QTest::newRow("part of a longer name is refused") << "人民文学" << QStringList({"人民文学出版社"}) << "refused";
        // ASCII letters match regardless of case, so "abc" finds "ABC Press" and blocks the add.
        QTest::newRow("ASCII letters in any case") << "abc" << QStringList({"ABC Press"}) << "refused";
        // The filter treats % as a wildcard, so "%" matches all three names and the add is
        // refused.
        QTest::newRow("per-cent is a wildcard") << "%" << all << "refused";
        // The underscore matches exactly one character: "三_书" matches "三联书店" because 联 fills the
        // gap.
        QTest::newRow("underscore is a wildcard") << "三_书" << QStringList({"三联书店"}) << "refused";
        // Text of only blanks filters nothing, so the whole list shows, yet the add stores nothing
        // and shows no message.
        QTest::newRow("blanks: whole list, no add") << "   " << all << "nothing";
        QTest::newRow("new name") << "新华书店" << QStringList() << "added";
        // In the add path a quote, surrounding spaces and a backslash are stored exactly as typed.
        QTest::newRow("quote is literal") << "O'Brien" << QStringList() << "added";
        QTest::newRow("stored untrimmed") << " 新华 " << QStringList() << "added";
        QTest::newRow("backslash is literal") << "A\\B" << QStringList() << "added";
    }
    // Each row stores the three names, types into the edit, checks the grid, clicks Button1 and
    // then checks the outcome.
    void filterAndAdd() {
        QFETCH(QString, typed);
        QFETCH(QStringList, filtered);
        QFETCH(QString, outcome);
        const QStringList all = {"人民文学出版社", "ABC Press", "三联书店"};
        store(all);
        TCBFXSForm* form = window();
        typeText(named<LabeledEdit>(form, "LabeledEdit1"), typed);
        QCOMPARE(shown(), filtered);

        QTest::mouseClick(named<QPushButton>(form, "Button1"), Qt::LeftButton);
        // In every outcome the edit still holds the typed text after the click.
        QCOMPARE(named<LabeledEdit>(form, "LabeledEdit1")->text(), typed);
        if (outcome == "refused") {
            // A refusal shows exactly one information box with the fixed text, the caption, the
            // icon and a lone OK button, and the table is unchanged.
            QCOMPARE(MessageBox::shown().size(), 1);
            const MessageBox::Record box = MessageBox::shown().first();
            QCOMPARE(box.text, QStringLiteral("已经存在该出版发行社记录，无须重新添加！"));
            QCOMPARE(box.caption, QStringLiteral("提示"));
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.buttons, QMessageBox::Ok);
            QCOMPARE(stored(), all);
        } else if (outcome == "added") {
            QVERIFY(MessageBox::shown().isEmpty());
            // The new name is appended after the three. The grid then shows only that name,
            // because the filter still holds the typed text, which now matches it.
            QCOMPARE(stored(), all + QStringList({typed}));
            QCOMPARE(shown(), QStringList({typed}));
        } else {
            // The blank-only case: no message and no new row.
            QVERIFY(MessageBox::shown().isEmpty());
            QCOMPARE(stored(), all);
        }
    }

    // Typing is capped at 20 characters: 25 key presses leave 20. The import test below shows that
    // names loaded from the file are not cut to this length.
    void nameLengthIsLimitedWhenTyped() {
        TCBFXSForm* form = window();
        typeText(named<LabeledEdit>(form, "LabeledEdit1"), QString(25, u'社'));
        QCOMPARE(named<LabeledEdit>(form, "LabeledEdit1")->text(), QString(20, u'社'));
    }

    // bytes is the whole file, and names is the table expected afterwards, in file order.
    void import_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("names");
        const QStringList two = {"人民出版社", "新华书店"};
        // UTF-8, UTF-16 in either byte order and GB18030 all decode to the same two names. A line
        // end after the last name adds no empty name.
        QTest::newRow("UTF-8 with BOM, CR LF")
            << "\xEF\xBB\xBF" + QStringLiteral("人民出版社\r\n新华书店\r\n").toUtf8() << two;
        QTest::newRow("UTF-16 LE with BOM, LF")
            << "\xFF\xFE" + utf16(QStringLiteral("人民出版社\n新华书店"), false) << two;
        QTest::newRow("UTF-16 BE with BOM, CR")
            << "\xFE\xFF" + utf16(QStringLiteral("人民出版社\r新华书店\r"), true) << two;
        QTest::newRow("UTF-8 without BOM, LF") << QStringLiteral("人民出版社\n新华书店\n").toUtf8() << two;
        QTest::newRow("GB18030 without BOM")
            << QByteArray("\xC8\xCB\xC3\xF1\xB3\xF6\xB0\xE6\xC9\xE7\r\n\xD0\xC2\xBB\xAA\xCA\xE9\xB5\xEA") << two;
        // A blank line between two names becomes an empty name, while the final CR LF still adds
        // nothing.
        QTest::newRow("blank line gives an empty name") << QByteArray("A\r\n\r\nB\r\n") << QStringList({"A", "", "B"});
        // CR, LF and CR LF each end a line, even when mixed in one file.
        QTest::newRow("mixed line ends") << QByteArray("A\rB\nC\r\nD") << QStringList({"A", "B", "C", "D"});
        // The length 7 keeps the NUL inside the array, yet reading stops there, so C and D never
        // become names.
        QTest::newRow("a NUL ends the text") << QByteArray("A\nB\0C\nD", 7) << QStringList({"A", "B"});
        // Spaces at both ends, a repeated name and more than 20 characters all survive the import
        // unchanged.
        QTest::newRow("names kept whole, blanks and repeats too")
            << (" 长名字" + QString(25, u'社') + " \n 长名字" + QString(25, u'社') + " \n")
                   .toUtf8()
                   .prepend("\xEF\xBB\xBF")
            << QStringList({" 长名字" + QString(25, u'社') + " ", " 长名字" + QString(25, u'社') + " "});
        QTest::newRow("quote and wildcards are plain text")
            << QByteArray("O'Brien\n50%_\\") << QStringList({"O'Brien", "50%_\\"});
        // An empty file still replaces the list, leaving the table empty with no message.
        QTest::newRow("empty file empties the list") << QByteArray() << QStringList();
    }
    // Import replaces the stored list: OldList is gone, the file's names are there in order, and
    // on success no box is shown.
    void import() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, names);
        store(OldList);
        m_fx->writeFile(QStringLiteral("List/出版发行社.txt"), bytes);
        TCBFXSForm* form = window();
        QTest::mouseClick(named<QPushButton>(form, "Button2"), Qt::LeftButton);
        QCOMPARE(stored(), names);
        QCOMPARE(shown(), names);
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // Import runs with a filter in force: the table gets all three names, but the grid keeps
    // applying the typed text, so it shows only the two names that contain it.
    void importKeepsTheFilter() {
        store(OldList);
        m_fx->writeFile(QStringLiteral("List/出版发行社.txt"),
                        QStringLiteral("\uFEFF人民出版社\n新华书店\n新华文轩").toUtf8());
        TCBFXSForm* form = window();
        typeText(named<LabeledEdit>(form, "LabeledEdit1"), QStringLiteral("新华"));
        QTest::mouseClick(named<QPushButton>(form, "Button2"), Qt::LeftButton);
        QCOMPARE(shown(), QStringList({"新华书店", "新华文轩"}));
        QCOMPARE(stored(), QStringList({"人民出版社", "新华书店", "新华文轩"}));
    }

    // A missing file and a folder at the same path are both treated as no file.
    void missingFileWarns_data() {
        QTest::addColumn<bool>("folderInstead");
        QTest::newRow("no file") << false;
        QTest::newRow("a folder of that name") << true;
    }
    // Either way the warning names the full path it looked for, and the old list stays as it was.
    void missingFileWarns() {
        QFETCH(bool, folderInstead);
        store(OldList);
        if (folderInstead)
            QVERIFY(QDir().mkpath(filePath()));
        // Reaches Button2 as a member here; the other tests look it up by object name.
        QTest::mouseClick(window()->Button2, Qt::LeftButton);
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record box = MessageBox::shown().first();
        QCOMPARE(box.text, QStringLiteral("未发现出版社资料！") + filePath());
        QCOMPARE(box.caption, QStringLiteral("警告"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::Ok);
        QCOMPARE(stored(), OldList);
    }

    // The refusal fires only on the third line's insert, so the lines before it have already been
    // written when it fails.
    void failureMidwayKeepsTheOldListAndSaysSo() {
        store(OldList);
        TestFixture::refuseWrites(db(), "refuse", "出版发行社", "INSERT", "NEW.出版发行社='坏名字'");
        m_fx->writeFile(QStringLiteral("List/出版发行社.txt"), QStringLiteral("\uFEFF甲\n乙\n坏名字\n丙").toUtf8());
        TCBFXSForm* form = window();
        QTest::mouseClick(named<QPushButton>(form, "Button2"), Qt::LeftButton);
        // The earlier lines are gone as well, and the old list is back, so the import works as one
        // unit that is rolled back on failure.
        QCOMPARE(stored(), OldList);
        QCOMPARE(shown(), OldList);
        // No transaction is left open, so later writes on this connection are not caught in a
        // half-finished one.
        QVERIFY(!db().inTransaction());
        // The operator must not believe the list was replaced.
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record box = MessageBox::shown().first();
        // The expected box text is the failure prefix followed by "refused".
        QCOMPARE(box.text, QStringLiteral("导入失败：refused"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::Ok);
    }

    // The MDI area is shown before the form opens, so the screenshot captures a rendered, filtered
    // window.
    void screenshot() {
        store({"人民文学出版社", "人民邮电出版社", "生活·读书·新知三联书店", "中华书局", "商务印书馆"});
        AppContext::mdiArea()->show();
        TCBFXSForm* form = window();
        typeText(named<LabeledEdit>(form, "LabeledEdit1"), QStringLiteral("出版"));
        TestFixture::saveScreenshot(form->parentWidget(), QStringLiteral("CBFXSForm"));
    }
};

QTEST_MAIN(PublisherListTest)
#include "PublisherListTest.moc"
