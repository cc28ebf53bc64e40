#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include "app/SQLUnit.h"
#include "app/SqlAnalyser.h"
#include "core/Secrets.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The table name is joined into the SQL text unquoted, so callers must pass a plain table name
// such as 零售单.
int count(Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

// Clears the SQL entry, types the text as the operator would and clicks "执行".
void run(const QString& sql) {
    // Clearing first keeps the new statement from being appended to whatever the previous case
    // left in the entry.
    SQLForm->LabeledEdit1->clear();
    typeText(SQLForm->LabeledEdit1, sql);
    QTest::mouseClick(SQLForm->Button1, Qt::LeftButton);
}

// Panel 0 carries the single outcome line: a row count for rows, an affected-row count for
// statements, or 执行失败： followed by the engine's message.
QString line() {
    return SQLForm->StatusBar1->panelText(0);
}

// When no model is set, this returns 0 instead of failing, so "nothing shown" reads as 0 rows by 0
// columns in the case checks.
int gridRows() {
    return SQLForm->DBGrid1->model() ? SQLForm->DBGrid1->model()->rowCount() : 0;
}

int gridColumns() {
    return SQLForm->DBGrid1->model() ? SQLForm->DBGrid1->model()->columnCount() : 0;
}

// This reads through the model without a null check, so it may only be called right after a run
// that filled the grid.
QString gridText(int row, int column) {
    const QAbstractItemModel* model = SQLForm->DBGrid1->model();
    return model->data(model->index(row, column)).toString();
}

} // namespace

class SqlFormTest : public QObject {
    Q_OBJECT
private slots:
    // Seeds three persons (P1 and P3 male, P2 female) and one book with quantity 5. The later
    // cases count on these numbers: deleting P3 leaves "P1,P2", and the quantity goes 5, then 6,
    // then 7.
    void initTestCase();
    void init();
    void cleanupTestCase();
    void windowAndEntry();
    void statementsRunOnceAndSayWhatHappened();
    void transactionsLeftOpenAreRolledBack();
    void keyPragmasAreRefusedAndTheFileStillOpens();
    void queriesOfOneTableSeekByItsSerialNumber_data();
    void queriesOfOneTableSeekByItsSerialNumber();

private:
    std::unique_ptr<TestFixture> m_fixture; // one database for the whole class: each open costs a key derivation
};

void SqlFormTest::initTestCase() {
    m_fixture = std::make_unique<TestFixture>();
    Database& db = m_fixture->openDatabase();
    db.execBatch(QStringLiteral(
        "INSERT INTO 人员资料(人员编码, 姓名, 性别, 押金, 状态) VALUES('P1', '张三', '男', 10, '正常');"
        "INSERT INTO 人员资料(人员编码, 姓名, 性别, 押金, 状态) VALUES('P2', '李四', '女', 20.5, '正常');"
        "INSERT INTO 人员资料(人员编码, 姓名, 性别, 押金, 状态) VALUES('P3', '王五', '男', 0, '已挂失');"
        "INSERT INTO 图书资料(内部编码, 书籍名称, 数量, 状态) VALUES('9787111', '算法', 5, 1);"));
    openChild(SQLForm);
    QVERIFY(SQLForm);
}

// Each slot starts with an empty box record, so the "never a box" checks see only their own runs.
void SqlFormTest::init() {
    MessageBox::clearShown();
}

void SqlFormTest::cleanupTestCase() {
    delete SQLForm;
    m_fixture.reset();
}

void SqlFormTest::windowAndEntry() {
    QCOMPARE(SQLForm->windowTitle(), QStringLiteral("查询分析器"));
    QCOMPARE(SQLForm->LabeledEdit1->label()->text(), QStringLiteral("SQL："));
    QCOMPARE(SQLForm->Button1->text(), QStringLiteral("执行"));
    QCOMPARE(SQLForm->Label1->text(),
             QStringLiteral("警告：该操作对数据库是不可逆的，请谨慎操作！如果您对SQL不熟悉，请不要执行任何操作！"));
    // The grid starts with no columns, so a result can only come from a run.
    QCOMPARE(gridColumns(), 0); // closed when the window opens

    // Every letter turns into upper case, inside quotes as well; Chinese stays.
    SQLForm->LabeledEdit1->clear();
    // The lowercase 'p1' becomes 'P1' as it is typed, so it matches the seeded code and exactly
    // one row comes back.
    typeText(SQLForm->LabeledEdit1, QStringLiteral("select 姓名 from 人员资料 where 人员编码 = 'p1'"));
    QCOMPARE(SQLForm->LabeledEdit1->text(), QStringLiteral("SELECT 姓名 FROM 人员资料 WHERE 人员编码 = 'P1'"));
    // A double-click must select the whole statement, not just one word, which the comparison with
    // the full text checks.
    QTest::mouseDClick(SQLForm->LabeledEdit1, Qt::LeftButton);
    QCOMPARE(SQLForm->LabeledEdit1->selectedText(), SQLForm->LabeledEdit1->text());
    QTest::mouseClick(SQLForm->Button1, Qt::LeftButton);
    QCOMPARE(gridRows(), 1);
    QCOMPARE(gridText(0, 0), QStringLiteral("张三"));

    // A pasted statement keeps its line breaks, so the comment ends with its line and FROM still counts.
    SQLForm->LabeledEdit1->clear();
    // The comment ends at the \r\n. If the line breaks were flattened, "FROM 人员资料" would fall
    // inside the comment and the statement would have no FROM.
    QApplication::clipboard()->setText(
        QStringLiteral("select 人员编码 -- the code\r\nfrom 人员资料\nwhere 性别 = '男'"));
    QTest::keyClick(SQLForm->LabeledEdit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(SQLForm->LabeledEdit1->text(),
             QStringLiteral("SELECT 人员编码 -- THE CODE\r\nFROM 人员资料\nWHERE 性别 = '男'"));
    QTest::mouseClick(SQLForm->Button1, Qt::LeftButton);
    // Two people are 男, P1 and P3, because P3 is only deleted later in the case table.
    QCOMPARE(line(), QStringLiteral("当前记录数：2"));
    QCOMPARE(gridRows(), 2);
}

void SqlFormTest::statementsRunOnceAndSayWhatHappened() {
    Database& db = m_fixture->db();
    // One row per statement. rows and columns both 0 means the grid ends up empty, and an empty
    // check skips the database query.
    struct Case {
        const char* name;
        QString sql;
        QString line;  // the status line; a trailing "*" compares its beginning only
        int rows;      // grid rows
        int columns;   // grid columns
        QString check; // a query whose value must then be `expected`
        QString expected;
    };
    // The engine in use picks the whole list. The two lists share case names, so the screenshot
    // branches below fire on either engine.
    const bool server = TestFixture::onServer();
    // The engines word their refusals each in their own way; the window shows the engine's words.
    const QList<Case> serverCases = {
        {"every column of a select", "SELECT * FROM 人员资料 ORDER BY 人员编码", "当前记录数：3", 3, 10,
         "SELECT count(*) FROM 人员资料", "3"},
        {"syntax error", "SELEC * FROM 人员资料", "执行失败：syntax error at or near \"SELEC\"", 0, 0, {}, {}},
        {"unknown table", "SELECT * FROM 无此表", "执行失败：relation \"无此表\" does not exist", 0, 0, {}, {}},
        {"error while reading", "SELECT abs(-9223372036854775807 - 1)", "执行失败：bigint out of range", 0, 0, {}, {}},
        {"delete of one row", "DELETE FROM 人员资料 WHERE 人员编码 = 'P3'", "执行成功，影响行数：1", 0, 0,
         "SELECT string_agg(人员编码, ',' ORDER BY 人员编码) FROM 人员资料", "P1,P2"},
        {"update runs once", "UPDATE 图书资料 SET 数量 = 数量 + 1", "执行成功，影响行数：1", 0, 0,
         "SELECT 数量 FROM 图书资料", "6"},
        {"a statement with rows runs once", "UPDATE 图书资料 SET 数量 = 数量 + 1 RETURNING 数量", "当前记录数：1", 1, 1,
         "SELECT 数量 FROM 图书资料", "7"},
        {"table creation", "CREATE TABLE 临时(A TEXT)", "执行成功，影响行数：0", 0, 0,
         "SELECT count(*) FROM information_schema.tables WHERE table_name = '临时'", "1"},
        {"two statements run nothing", "DELETE FROM 人员资料; DELETE FROM 图书资料", "执行失败：*", 0, 0,
         "SELECT count(*) FROM 人员资料", "2"},
        {"a trailing comment is no second statement", "SELECT 1; -- DONE", "当前记录数：1", 1, 1, {}, {}},
    };
    const QList<Case> fileCases = {
        {"every column of a select", "SELECT * FROM 人员资料 ORDER BY 人员编码", "当前记录数：3", 3, 10,
         "SELECT count(*) FROM 人员资料", "3"},
        {"syntax error", "SELEC * FROM 人员资料", "执行失败：near \"SELEC\": syntax error", 0, 0, {}, {}},
        {"unknown table", "SELECT * FROM 无此表", "执行失败：no such table: 无此表", 0, 0, {}, {}},
        {"error while reading", "SELECT abs(-9223372036854775807 - 1)", "执行失败：integer overflow", 0, 0, {}, {}},
        {"delete of one row", "DELETE FROM 人员资料 WHERE 人员编码 = 'P3'", "执行成功，影响行数：1", 0, 0,
         "SELECT group_concat(人员编码) FROM 人员资料", "P1,P2"},
        {"update runs once", "UPDATE 图书资料 SET 数量 = 数量 + 1", "执行成功，影响行数：1", 0, 0,
         "SELECT 数量 FROM 图书资料", "6"},
        {"pragma rows from memory", "PRAGMA TABLE_INFO(人员资料)", "当前记录数：10", 10, 6, {}, {}},
        {"explain rows from memory",
         "EXPLAIN QUERY PLAN SELECT * FROM 人员资料 WHERE 人员编码 = 'P1'",
         "当前记录数：1",
         1,
         4,
         {},
         {}},
        {"table creation", "CREATE TABLE 临时(A)", "执行成功，影响行数：0", 0, 0,
         "SELECT count(*) FROM sqlite_master WHERE name = '临时'", "1"},
        {"two statements run nothing", "DELETE FROM 人员资料; DELETE FROM 图书资料",
         "执行失败：一次只能执行一条SQL语句", 0, 0, "SELECT count(*) FROM 人员资料", "2"},
        {"a trailing comment is no second statement", "SELECT 1; -- DONE", "当前记录数：1", 1, 1, {}, {}},
    };
    // The cases run in list order and each builds on the last: the delete must come before the
    // multi-statement count of 2, and the RETURNING update expects 7 only because the plain update
    // already made it 6.
    for (const Case& c : server ? serverCases : fileCases) {
        run(c.sql);
        // The trailing * example: "执行失败：*" accepts any line beginning with 执行失败：, which covers the
        // server's wording for the refused pair of statements.
        const bool prefix = c.line.endsWith(u'*');
        QVERIFY2(prefix ? line().startsWith(c.line.chopped(1)) : line() == c.line,
                 qPrintable(QStringLiteral("%1: %2").arg(c.name, line())));
        // The failure text puts the actual row and column counts next to the case name.
        QVERIFY2(gridRows() == c.rows && gridColumns() == c.columns,
                 qPrintable(QStringLiteral("%1: %2 x %3").arg(c.name).arg(gridRows()).arg(gridColumns())));
        if (!c.check.isEmpty())
            QVERIFY2(db.scalar(c.check).toString() == c.expected, c.name);
        QVERIFY2(MessageBox::shown().isEmpty(), c.name); // never a box
        // However a statement ended, no transaction may be left open for the program's own writes.
        QVERIFY2(!db.inTransaction(), c.name);
        // With ORDER BY 人员编码, grid row 1 is P2, so column 2 holds 李四. Header 1 is 人员编码, which is
        // also position 2 in the ORDER BY 2 seek case.
        if (QByteArray(c.name) == "every column of a select") {
            QCOMPARE(SQLForm->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("人员编码"));
            QCOMPARE(gridText(1, 2), QStringLiteral("李四"));
            TestFixture::saveScreenshot(SQLForm, "sql-form-result");
        } else if (QByteArray(c.name) == "syntax error") {
            TestFixture::saveScreenshot(SQLForm, "sql-form-error");
        }
    }
}

void SqlFormTest::transactionsLeftOpenAreRolledBack() {
    Database& db = m_fixture->db();
    // On the server the line only has to start with 执行, since the opener may be accepted or
    // refused; either way nothing stays open afterwards.
    if (TestFixture::onServer()) {
        // Each statement runs in a transaction of its own: what it opens ends with it, committed or refused.
        for (const QString& opener : {QStringLiteral("BEGIN"), QStringLiteral("SAVEPOINT A")}) {
            run(opener);
            QVERIFY2(line().startsWith(QStringLiteral("执行")), qPrintable(line()));
            QVERIFY(!db.inTransaction());
        }
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO 零售单(单据号, 内部编码, 数量) VALUES('201602000001', '9787111', 1)"));
        tx.commit();
        QCOMPARE(count(db, QStringLiteral("零售单")), 1);
        return;
    }
    // The file engine runs each opener and reports it as a success. It then adds the note that the
    // transaction the statement left open was rolled back, so afterwards inTransaction is false.
    for (const QString& opener :
         {QStringLiteral("BEGIN"), QStringLiteral("SAVEPOINT A"), QStringLiteral("BEGIN EXCLUSIVE")}) {
        run(opener);
        QCOMPARE(line(), QStringLiteral("执行成功，影响行数：0；语句留下的事务已回滚"));
        QVERIFY(!db.inTransaction());
    }
    // A write of the program (as a checkout stores a bill) still commits.
    {
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO 零售单(单据号, 内部编码, 数量) VALUES('201602000001', '9787111', 1)"));
        tx.commit();
    }
    QVERIFY(!db.inTransaction());
    QCOMPARE(count(db, QStringLiteral("零售单")), 1);
}

void SqlFormTest::keyPragmasAreRefusedAndTheFileStillOpens() {
    if (TestFixture::onServer())
        QSKIP("the server has no key in the program's hands");
    Database& db = m_fixture->db();
    // These four spellings go through the window: key and rekey, with and without a schema,
    // quoted, and in hex and function form. Each must end in the engine's "not authorized".
    for (const QString& sql :
         {QStringLiteral("PRAGMA KEY = 'X'"), QStringLiteral("PRAGMA MAIN.REKEY = 'NEW'"),
          QStringLiteral("PRAGMA \"HEXREKEY\" = '41424344'"), QStringLiteral("PRAGMA HEXKEY('41')")}) {
        run(sql);
        QVERIFY2(line() == QStringLiteral("执行失败：not authorized"), qPrintable(sql + ": " + line()));
    }
    // The engine's check does not depend on how the text is written.
    // So does every pragma that changes how the file is encrypted, with or without a schema.
    for (const QString& sql :
         {QStringLiteral("pragma main.ReKey='new'"), QStringLiteral("/* x */ PRAGMA rekey = 'n'"),
          QStringLiteral("PRAGMA cipher = 'aes-128-cbc'"), QStringLiteral("PRAGMA main.Cipher_Page_Size = 4096"),
          QStringLiteral("pragma cipher_use_hmac = off"), QStringLiteral("PRAGMA KDF_ITER = 1"),
          QStringLiteral("PRAGMA main.fast_kdf_iter = 1"), QStringLiteral("PRAGMA hmac_pgno = 2"),
          QStringLiteral("PRAGMA cipher_migrate"), QStringLiteral("PRAGMA main.hexrekey = '41'")}) {
        // These further spellings skip the window and check the analyser's outcome directly, with
        // Failed and the exact engine text.
        const AnalyserOutcome outcome = runAnalyserText(db, sql);
        QVERIFY2(outcome.kind == AnalyserOutcome::Kind::Failed && outcome.error == QStringLiteral("not authorized"),
                 qPrintable(sql));
    }
    // Other pragmas run.
    run(QStringLiteral("PRAGMA USER_VERSION = 7"));
    QCOMPARE(line(), QStringLiteral("执行成功，影响行数：0"));

    // The file still opens with the password (and holds the bill committed after the BEGIN above).
    delete SQLForm;
    m_fixture->closeDatabase();
    Database& reopened = m_fixture->openDatabase();
    QCOMPARE(reopened.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 7);
    QCOMPARE(count(reopened, QStringLiteral("零售单")), 1);
    openChild(SQLForm);
}

// A query of one table that shows the table's serial number is ordered by its own plain columns and then the
// serial number (or by the serial number alone), so the grid can seek its rows; anything else reads by position.
void SqlFormTest::queriesOfOneTableSeekByItsSerialNumber_data() {
    // keys is written as "column [DESC]" joined by commas, and an empty value means the grid reads
    // by position. sameRows is a plain query whose rows must match the analyser's statement in
    // order.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("keys");     // "column [DESC],...", empty: no seek
    QTest::addColumn<QString>("sameRows"); // a text giving the rows in the order the grid must show

    const QString all = QStringLiteral("SELECT * FROM 人员资料");
    // A plain SELECT * seeks by 序号 ascending, so its rows must equal the same query with ORDER BY
    // 序号.
    QTest::newRow("no order") << all << "序号" << all + " ORDER BY 序号";
    QTest::newRow("no order, comment and semicolon") << all + " -- 全部\n;"
                                                     << "序号" << all + " ORDER BY 序号";
    // The lowercase input is accepted. ORDER BY 性别 desc gets 序号 appended as a tie-breaker, which
    // gives the keys "性别 DESC,序号".
    QTest::newRow("ties broken by the serial number")
        << "select 人员编码, 性别, 序号 from 人员资料 where 押金 >= 0 order by 性别 desc;"
        << "性别 DESC,序号"
        << "SELECT 人员编码, 性别, 序号 FROM 人员资料 WHERE 押金 >= 0 ORDER BY 性别 DESC, 序号";
    // Ordering by 性别 while showing only 人员编码 and 序号 means the grid could not seek by the shown
    // columns, so it falls back to reading by position.
    QTest::newRow("order by a column not shown") << "SELECT 人员编码, 序号 FROM 人员资料 ORDER BY 性别"
                                                 << ""
                                                 << "";
    // Position 2 of SELECT * is 人员编码, and the quoted "序号" is read as the plain name.
    QTest::newRow("positions and quoted names")
        << all + " ORDER BY 2 DESC, \"序号\" DESC"
        << "人员编码 DESC,序号 DESC" << all + " ORDER BY 人员编码 DESC, 序号 DESC";
    // The keys stop at 序号. Because 序号 already fixes the order, the 姓名 that follows it cannot
    // change it and is dropped from both keys and sameRows.
    QTest::newRow("serial number in the middle") << all + " ORDER BY 状态, 序号 DESC, 姓名"
                                                 << "状态,序号 DESC" << all + " ORDER BY 状态, 序号 DESC";
    QTest::newRow("no serial number shown") << "SELECT 人员编码 FROM 人员资料 ORDER BY 人员编码"
                                            << ""
                                            << "";
    QTest::newRow("an expression") << all + " ORDER BY 押金 + 1"
                                   << ""
                                   << "";
    QTest::newRow("a collation") << all + " ORDER BY 姓名 COLLATE NOCASE"
                                 << ""
                                 << "";
    QTest::newRow("two tables") << "SELECT * FROM 人员资料, 图书资料"
                                << ""
                                << "";
    QTest::newRow("a join") << "SELECT 人员资料.* FROM 人员资料 JOIN 图书资料 ON 1"
                            << ""
                            << "";
    QTest::newRow("groups") << "SELECT 性别, count(*), max(序号) FROM 人员资料 GROUP BY 性别"
                            << ""
                            << "";
    // Any LIMIT turns seeking off, even when the order is already 序号.
    QTest::newRow("a limit") << all + " ORDER BY 序号 LIMIT 2"
                             << ""
                             << "";
    QTest::newRow("a subquery") << "SELECT * FROM (SELECT * FROM 人员资料)"
                                << ""
                                << "";
    QTest::newRow("a view") << "SELECT * FROM 全部人员"
                            << ""
                            << "";
    // A schema prefix and an alias still name the one table, so the query seeks like the plain
    // SELECT *.
    QTest::newRow("schema and alias") << "SELECT * FROM main.人员资料 AS p"
                                      << "序号" << all + " ORDER BY 序号";
    QTest::newRow("a common table") << "WITH x AS (SELECT * FROM 人员资料) SELECT * FROM x"
                                    << ""
                                    << "";
    QTest::newRow("the serial number computed") << "SELECT 序号 + 0 AS 序号 FROM 人员资料"
                                                << ""
                                                << "";
}

void SqlFormTest::queriesOfOneTableSeekByItsSerialNumber() {
    QFETCH(QString, sql);
    QFETCH(QString, keys);
    QFETCH(QString, sameRows);
    Database& db = m_fixture->db();
    // On the server, rows built from file-only syntax or the file's temporary view are skipped.
    // The rest must come back as a whole query, or as rows in memory when they start with WITH,
    // and never with seek keys.
    if (TestFixture::onServer()) {
        // The server's grid reads every query in steps of its own: the query is checked and left to it whole.
        for (const char* filePiece : {"COLLATE NOCASE", "main.", "全部人员", " ON 1", "(SELECT * FROM 人员资料)"})
            if (sql.contains(QString::fromUtf8(filePiece)))
                QSKIP("a piece of the file's SQL");
        const AnalyserOutcome outcome = runAnalyserText(db, sql);
        // A common table may also write: it runs as a statement, its rows kept in memory.
        QCOMPARE(outcome.kind, sql.startsWith(QStringLiteral("WITH")) ? AnalyserOutcome::Kind::RowsInMemory
                                                                      : AnalyserOutcome::Kind::Query);
        if (outcome.kind == AnalyserOutcome::Kind::Query)
            QVERIFY(sql.startsWith(outcome.statement.trimmed()));
        QVERIFY(outcome.seekOrder.keys.isEmpty());
        return;
    }
    // IF NOT EXISTS is needed because this runs once per data row on the same open database. The
    // view joins two tables, so it must not seek.
    db.exec(QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS 全部人员 AS SELECT 人员资料.* FROM 人员资料, 图书资料"));
    const AnalyserOutcome outcome = runAnalyserText(db, sql);
    QCOMPARE(outcome.kind, AnalyserOutcome::Kind::Query);
    QStringList shown;
    for (const SeekOrder::Key& key : outcome.seekOrder.keys)
        shown << key.column + (key.descending ? QStringLiteral(" DESC") : QString());
    QCOMPARE(shown.join(u','), keys);
    if (sameRows.isEmpty())
        return;
    // The analyser's rewritten statement must return the same rows in the same order as the
    // hand-written equivalent.
    QCOMPARE(rowsOf(db, outcome.statement), rowsOf(db, sameRows));
}

QTEST_MAIN(SqlFormTest)
#include "SqlFormTest.moc"
