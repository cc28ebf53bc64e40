// The creation batch: tables, the exact index set, idempotence, text columns that keep what was typed,
// and databases created with the older column types.
#include "core/Schema.h"
#include "core/Database.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every database file the tests create is opened with this password through Database::open.
const QString Password = QStringLiteral("RAZUP");

// Runs the query and collects the first column of each row as text, in the order the query returns
// them.
QStringList strings(Database& db, const QString& sql) {
    QStringList result;
    Statement q = db.prepare(sql);
    while (q.next())
        result << q.value(0).toString();
    return result;
}

// Everything the batch could change: every object's SQL and every table's row count and content digest.
QStringList snapshot(Database& db) {
    // Lists every schema object with its type, name, table and SQL, ordered by type and name so
    // two snapshots compare line by line. ifnull stops an object without SQL from making the whole
    // concatenation NULL.
    QStringList result = strings(db, QStringLiteral("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || "
                                                    "ifnull(sql, '') FROM sqlite_master ORDER BY type, name"));
    // Each table's rows follow, sorted by the first column so the order is stable between
    // snapshots.
    for (const QString& table : strings(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        // The first column keys every row (序号; the database identity's one row).
        Statement q = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.columnCount(); ++i)
                row << q.value(i).toString() + u':' + q.value(i).typeName();
            result << table + u'|' + row.join(u'|');
        }
    }
    return result;
}

QStringList columnsOf(Database& db, const QString& table, const QString& field = QStringLiteral("name")) {
    QStringList result;
    Statement q = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next())
        result << q.text(field);
    return result;
}

// Each entry is an index name followed by its table, exactly as indexes() builds them from
// sqlite_master. The comparison therefore checks both the set of names and the table each index
// sits on.
const QSet<QString> ExpectedIndexes = {
    QStringLiteral("idx_出版发行社 出版发行社"),
    QStringLiteral("idx_内部编码 图书资料"),
    QStringLiteral("idx_书籍名称 图书资料"),
    QStringLiteral("idx_作者 图书资料"),
    QStringLiteral("idx_介质 图书资料"),
    QStringLiteral("idx_中图分类号 图书资料"),
    QStringLiteral("idx_添加时间 图书资料"),
    QStringLiteral("idx_单据号 零售单"),
    QStringLiteral("idx_人员编码 人员资料"),
    QStringLiteral("idx_零售单_添加时间 零售单"),
    QStringLiteral("idx_租借单_人员编码 租借单"),
    QStringLiteral("idx_零售单_单据号月份 零售单"),
    QStringLiteral("idx_零售单_添加时间_单据号 零售单"),
    QStringLiteral("idx_零售单_单据列表 零售单"),
    QStringLiteral("idx_零售单_内部编码 零售单"),
    QStringLiteral("idx_租借单_未归还 租借单"),
    QStringLiteral("idx_租借单_已归还 租借单"),
    QStringLiteral("idx_租借单_未归还人员 租借单"),
    QStringLiteral("idx_租借单_借出时间 租借单"),
    QStringLiteral("idx_租借单_未归还到期 租借单"),
    QStringLiteral("idx_租借单_归还借出 租借单"),
    QStringLiteral("idx_租金收入_租借单序号 租金收入"), QStringLiteral("idx_租金收入_收取时间 租金收入"),
    QStringLiteral("idx_操作员资料_账号 操作员资料"), QStringLiteral("idx_操作员权限_账号 操作员权限"),
    QStringLiteral("idx_操作员日志_时间 操作员日志"),
    QStringLiteral("idx_押金流水_人员编码 押金流水"), QStringLiteral("idx_押金流水_时间 押金流水"),
    QStringLiteral("idx_预约_内部编码 预约"), QStringLiteral("idx_租金减免_时间 租金减免"),
    QStringLiteral("idx_租借收银台_租借单序号 租借收银台"), QStringLiteral("idx_租借收银台_收银台 租借收银台"),
    QStringLiteral("idx_退货单_退货单号 退货单"),
    QStringLiteral("idx_退货单_原单据号 退货单"),
    QStringLiteral("idx_退货单_退货时间 退货单"),
    QStringLiteral("idx_退货明细_退货单号 退货明细"),
    QStringLiteral("idx_退货明细_原单据号 退货明细"),
    QStringLiteral("idx_库存流水_内部编码 库存流水"),
    QStringLiteral("idx_付款明细_单据号 付款明细"),
    QStringLiteral("idx_付款明细_添加时间 付款明细"),
    QStringLiteral("idx_钱箱记录_时间 钱箱记录"),
    QStringLiteral("idx_交班记录_收银台 交班记录"),
    QStringLiteral("idx_交班记录_开班时间 交班记录"),
    QStringLiteral("idx_交班付款_交班序号 交班付款"),
    QStringLiteral("idx_存取款_交班序号 存取款"),
    QStringLiteral("idx_进货单_进货单号 进货单"),
    QStringLiteral("idx_进货单_进货时间 进货单"),
    QStringLiteral("idx_进货明细_进货单号 进货明细"),
    QStringLiteral("idx_进货明细_内部编码 进货明细"),
    QStringLiteral("idx_盘点单_盘点单号 盘点单"),
    QStringLiteral("idx_盘点明细_盘点单号 盘点明细"),
    QStringLiteral("idx_图书查询结果_编码 图书查询结果"),
    QStringLiteral("idx_图书资料_出版发行社 图书资料"),
    QStringLiteral("idx_租借单_内部编码 租借单"),
};

// Collected into a set, so the order of sqlite_master rows does not matter and only membership is
// compared.
QSet<QString> indexes(Database& db) {
    const QStringList list =
        strings(db, QStringLiteral("SELECT name || ' ' || tbl_name FROM sqlite_master WHERE type = 'index'"));
    return QSet<QString>(list.begin(), list.end());
}

// The batch as an earlier installation ran it: text columns declared string(n).
QString originalBatch() {
    // Swapping each " varchar(" for " string(" gives the batch with the older declared types. The
    // leading blank limits the swap to a type written after a column name.
    return schemaBatchText().replace(QStringLiteral(" varchar("), QStringLiteral(" string("));
}
} // namespace

class SchemaTest : public QObject {
    Q_OBJECT

private:
    // Holds every database file the tests open, and QTemporaryDir removes it with its files when
    // the test object goes away.
    QTemporaryDir m_dir;
    int m_files = 0;
    Database m_db; // a fresh database with the schema, shared by the tests that leave it as they found it

    // Each call opens the next numbered file, so a test with its own Database never sees another
    // test's tables or rows.
    void openNew(Database& db) { db.open(m_dir.filePath(QStringLiteral("db%1").arg(++m_files)), Password); }

    // Returns the detail lines of EXPLAIN QUERY PLAN for the query on m_db, joined by newlines, so
    // a test can look for an index name in the plan.
    QString plan(const QString& sql) {
        QStringList details;
        Statement q = m_db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        while (q.next())
            details << q.text(QStringLiteral("detail"));
        return details.join(u'\n');
    }

private slots:
    // Opens the shared database and applies the schema once, before any test slot uses m_db.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        openNew(m_db);
        ensureSchema(m_db);
    }

    // Only lines starting with CREATE count. The text before the first "(" is kept from its third
    // word on, so "CREATE TABLE IF NOT EXISTS 管理员(" becomes "IF NOT EXISTS 管理员".
    void batchHasTheTwentyOneItemsInOrder() {
        const QString batch = schemaBatchText();
        const QStringList lines = batch.split(u'\n');
        QStringList items;
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("CREATE ")))
                items << line.section(u'(', 0, 0).section(u' ', 2);
        }
        // Some index names repeat on later tables, such as idx_内部编码 on 图书资料, 零售单 and 租借单. SQLite
        // has one namespace for index names, so with IF NOT EXISTS only the first of each is made,
        // which is why ExpectedIndexes lists each of them on one table.
        const QStringList expected = {"IF NOT EXISTS 管理员",
                                      "IF NOT EXISTS 出版发行社",
                                      "IF NOT EXISTS idx_出版发行社 ON 出版发行社",
                                      "IF NOT EXISTS 图书资料",
                                      "IF NOT EXISTS idx_内部编码 ON 图书资料",
                                      "IF NOT EXISTS idx_书籍名称 ON 图书资料",
                                      "IF NOT EXISTS idx_作者 ON 图书资料",
                                      "IF NOT EXISTS idx_出版发行社 ON 图书资料",
                                      "IF NOT EXISTS idx_介质 ON 图书资料",
                                      "IF NOT EXISTS idx_中图分类号 ON 图书资料",
                                      "IF NOT EXISTS idx_添加时间 ON 图书资料",
                                      "IF NOT EXISTS 零售单",
                                      "IF NOT EXISTS idx_单据号 ON 零售单",
                                      "IF NOT EXISTS idx_内部编码 ON 零售单",
                                      "IF NOT EXISTS idx_添加时间 ON 零售单",
                                      "IF NOT EXISTS 人员资料",
                                      "IF NOT EXISTS idx_人员编码 ON 人员资料",
                                      "IF NOT EXISTS idx_添加时间 ON 人员资料",
                                      "IF NOT EXISTS 租借单",
                                      "IF NOT EXISTS idx_人员编码 ON 租借单",
                                      "IF NOT EXISTS idx_内部编码 ON 租借单"};
        QCOMPARE(items, expected);
        // The first seven lines pin the opening table's text exactly, varchar types included, and
        // no line of the batch may still use string(.
        QCOMPARE(lines.mid(0, 7),
                 QStringList({QStringLiteral("CREATE TABLE IF NOT EXISTS 管理员("),
                              QStringLiteral("序号 integer PRIMARY KEY,"), QStringLiteral("账号 varchar(10),"),
                              QStringLiteral("密码 varchar(10),"), QStringLiteral("权限 integer,"),
                              QStringLiteral("登陆时间 datetime"), QStringLiteral(");")}));
        QVERIFY(!batch.contains(QStringLiteral("string(")));
    }

    // Each row names a table and its columns in declared order, separated by single blanks, as
    // columnsOf joins them.
    void tables_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        QTest::newRow("管理员") << "管理员"
                                << "序号 账号 密码 权限 登陆时间";
        QTest::newRow("出版发行社") << "出版发行社"
                                    << "序号 出版发行社";
        QTest::newRow("图书资料")
            << "图书资料"
            << "序号 内部编码 书籍名称 作者 单价 数量 出版发行社 中图分类号 介质 状态 添加时间 备注";
        QTest::newRow("零售单") << "零售单"
                                << "序号 单据号 书店名称 类别数量 购书总数量 订单总金额 折扣总金额 实收 找零 内部编码 "
                                   "书籍名称 作者 单价 数量 金额 出版发行社 中图分类号 介质 添加时间";
        QTest::newRow("人员资料") << "人员资料"
                                  << "序号 人员编码 姓名 性别 押金 证件号码 电话号码 状态 添加时间 备注";
        QTest::newRow("租借单") << "租借单"
                                << "序号 人员编码 姓名 性别 押金 证件号码 电话号码 内部编码 书籍名称 作者 单价 "
                                   "出版发行社 中图分类号 介质 借出时间 归还时间 续借";
        QTest::newRow("租金收入") << "租金收入"
                                  << "序号 租借单序号 人员编码 内部编码 租金 逾期费 收取时间 收银台";
        QTest::newRow("操作员资料") << "操作员资料"
                                    << "序号 账号 姓名 停用";
        QTest::newRow("操作员权限") << "操作员权限"
                                    << "序号 账号 权限";
        QTest::newRow("操作员日志") << "操作员日志"
                                    << "序号 时间 账号 操作 对象账号 内容";
        QTest::newRow("押金流水") << "押金流水"
                                  << "序号 时间 人员编码 金额 类别 收银台 操作员";
        QTest::newRow("预约") << "预约"
                              << "序号 内部编码 书籍名称 人员编码 姓名 电话号码 预约时间 到书时间 状态 完成时间 操作员";
        QTest::newRow("租金减免") << "租金减免"
                                  << "序号 租借单序号 人员编码 内部编码 应收 实收 原因 时间 操作员 收银台";
        QTest::newRow("租借收银台") << "租借收银台"
                                    << "序号 租借单序号 收银台 操作员 归还收银台";
        QTest::newRow("库存流水") << "库存流水"
                                  << "序号 时间 内部编码 变动 原因 单据号 收银台 操作员";
        QTest::newRow("付款明细") << "付款明细"
                                  << "序号 单据号 付款方式 金额 添加时间 收银台";
        QTest::newRow("钱箱记录") << "钱箱记录"
                                  << "序号 时间 操作员 收银台";
        QTest::newRow("退货单") << "退货单"
                                << "序号 退货单号 原单据号 退货时间 操作员 原因 退货金额 付出现金 收银台";
        QTest::newRow("交班记录") << "交班记录"
                                  << "序号 收银台 操作员 开班时间 备用金 交班时间 交班操作员 现金收款 找零 租金收入 "
                                     "收取押金 退款付现 退还押金 存取款 应有现金 实点现金 差额";
        QTest::newRow("交班付款") << "交班付款"
                                  << "序号 交班序号 付款方式 金额";
        QTest::newRow("存取款") << "存取款"
                                << "序号 时间 收银台 操作员 金额 原因 交班序号";
        QTest::newRow("进货单") << "进货单"
                                << "序号 进货单号 供应商 进货时间 品种数 总数量 进价总金额 收银台 操作员";
        QTest::newRow("进货明细") << "进货明细"
                                  << "序号 进货单号 内部编码 书籍名称 单价 进价 数量 金额";
        QTest::newRow("盘点单") << "盘点单"
                                << "序号 盘点单号 范围 范围值 开始时间 状态 完成时间 收银台 操作员";
        QTest::newRow("盘点明细") << "盘点明细"
                                  << "序号 盘点单号 内部编码 数量 扫描时间 收银台";
        QTest::newRow("图书查询结果") << "图书查询结果"
                                      << "序号 编码 书籍名称 作者 出版发行社 出版社已知 单价 查询时间";
    }
    void tables() {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        Database& db = m_db;
        Transaction tx(db); // never committed: the rows go again
        // The count is taken on the shared m_db, so it pins the total number of tables that
        // ensureSchema leaves.
        QCOMPARE(strings(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")),
                 QStringList{QStringLiteral("37")}); // the six, 租金收入, 数据库标识, the three sales summaries, the
                                                     // operators' three, the deposits' movements, holds, waivers and the
                                                     // loans' tills, the
                                                     // refunds, their lines, the three refund summaries, the stock
                                                     // movements, the payment split, the drawer's openings, the shifts,
                                                     // their takings by method and the cash put in or taken out, goods
                                                     // received and their lines, counts and their scans, the kept
                                                     // ISBN answers and the three of the substring index
        QCOMPARE(columnsOf(db, table).join(u' '), columns);
        // 序号 is the rowid: the database numbers the rows.
        db.exec(QStringLiteral("INSERT INTO %1(序号) VALUES(NULL)").arg(table));
        db.exec(QStringLiteral("INSERT INTO %1(序号) VALUES(NULL)").arg(table));
        // Two NULL inserts get 1 and 2 only while the table starts empty, which holds because
        // every earlier row's inserts were rolled back.
        QCOMPARE(strings(db, QStringLiteral("SELECT 序号 FROM %1 ORDER BY 1").arg(table)),
                 QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    }

    // The index set must match exactly: a missing index and an extra one both fail the comparison.
    void freshDatabaseHasExactlyTheElevenIndexes() {
        QCOMPARE(indexes(m_db), ExpectedIndexes);
        // The month count that numbers bills and the desk's loan lookup no longer scan their tables.
        QVERIFY(plan(QStringLiteral(
                         "SELECT count(*) FROM 零售单 WHERE (添加时间 >= '2016-02-01' AND 添加时间 < '2016-03-01')"))
                    .contains(QStringLiteral("idx_零售单_添加时间")));
        QVERIFY(plan(QStringLiteral("SELECT * FROM 租借单 WHERE 人员编码 = 'P1' ORDER BY 借出时间"))
                    .contains(QStringLiteral("idx_租借单_人员编码")));
        // The highest suffix of a month's bill numbers is a seek, not a scan of every bill line.
        QVERIFY(plan(QStringLiteral("SELECT CAST(substr(CAST(单据号 AS TEXT),7) AS INTEGER) FROM 零售单 "
                                    "WHERE substr(CAST(单据号 AS TEXT),1,6) = '201602' "
                                    "ORDER BY CAST(substr(CAST(单据号 AS TEXT),7) AS INTEGER) DESC LIMIT 1"))
                    .contains(QStringLiteral("idx_零售单_单据号月份")));
        // COVERING INDEX in the plan means the distinct bill numbers in the date range are read
        // from the index alone, without reading the table rows.
        QVERIFY(plan(QStringLiteral("SELECT count(DISTINCT 单据号) FROM 零售单 "
                                    "WHERE (添加时间 >= '2016-02-01' AND 添加时间 < '2016-03-01')"))
                    .contains(QStringLiteral("COVERING INDEX idx_零售单_添加时间_单据号")));
    }

    // Uses its own fresh file rather than m_db, because the rows added here are not rolled back
    // and would break the tests that expect empty tables.
    void secondRunChangesNothing() {
        Database db;
        openNew(db);
        ensureSchema(db);
        db.exec(QStringLiteral(
            "INSERT INTO 图书资料(内部编码, 书籍名称, 单价, 数量, 状态) VALUES('A1', '书', 12.5, 3, 1)"));
        db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码, 姓名) VALUES('P1', '张三')"));
        db.exec(QStringLiteral("INSERT INTO 租借单(人员编码, 续借) VALUES('P1', 0)"));
        // Rows are added before the snapshot, so a rerun that dropped, rebuilt or rewrote a table
        // would change row lines, not only the SQL lines.
        const QStringList before = snapshot(db);
        // ensureSchema is run twice more, and both runs together must leave every object and every
        // row identical.
        ensureSchema(db);
        ensureSchema(db);
        QCOMPARE(snapshot(db), before);
    }

    // These codes would change if stored as numbers. The leading zeros would drop, 20 digits
    // exceed the integer range, and 1e5 looks like a number. The two 20-digit rows differ only in
    // the last digit.
    void textColumnsKeepDigitsAsTyped_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("ISBN-10 with a leading zero") << "0201633612";
        QTest::newRow("20 digits") << "12345678901234567890";
        QTest::newRow("20 digits, one apart") << "12345678901234567891";
        QTest::newRow("leading zeros only") << "000";
        QTest::newRow("number-like text") << "1e5";
    }
    void textColumnsKeepDigitsAsTyped() {
        QFETCH(QString, code);
        Database& db = m_db;
        Transaction tx(db); // never committed: the rows go again
        db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码) VALUES(?)"), {code});
        db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码, 电话号码) VALUES(?, ?)"), {code, code});
        // A neighbour that the same REAL would stand for if the code were stored as a number.
        db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码) VALUES('12345678901234567899')"));
        // The code reads back as the same text, and typeof reports text, so the column kept what
        // was typed.
        QCOMPARE(db.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料")), QVariant(code));
        QCOMPARE(db.scalar(QStringLiteral("SELECT typeof(内部编码) FROM 图书资料")).toString(), QStringLiteral("text"));
        // A lookup by the quoted code finds exactly that row.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 人员资料 WHERE 人员编码 = '%1'").arg(code)).toInt(), 1);
        // Both the inlined quoted literal and the bound parameter must find exactly the row that
        // was typed, not its numeric neighbour.
        QCOMPARE(db.scalar(QStringLiteral("SELECT 电话号码 FROM 人员资料 WHERE 人员编码 = ?"), {code}), QVariant(code));
    }

    void numericColumnsKeepTheirAffinity() {
        Database& db = m_db;
        Transaction tx(db); // never committed: the rows go again
        // The values go in as text, yet come back as integer and real storage, so these columns
        // keep numeric affinity; '37.50' is stored as the real 37.5.
        db.exec(QStringLiteral(
                    "INSERT INTO 图书资料(内部编码, 数量, 单价, 状态, 添加时间) VALUES('B', '3', '37.50', '1', ?)"),
                {QDateTime(QDate(2016, 2, 29), QTime(14, 5, 9))});
        Statement q =
            db.prepare(QStringLiteral("SELECT typeof(数量), typeof(单价), typeof(状态), 添加时间 FROM 图书资料 "
                                      "WHERE 序号 = '1' AND 状态 = '1' AND 数量 > 2"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("integer"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("real"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("integer"));
        // The bound QDateTime reads back as this text, milliseconds included, which pins the
        // stored form of 添加时间.
        QCOMPARE(q.value(3).toString(), QStringLiteral("2016-02-29 14:05:09.000"));
    }

    // Builds a database with the older string(n) batch, then checks that ensureSchema adds the
    // indexes the older batch lacks without rebuilding its tables.
    void databaseFromEarlierInstallationKeepsWorking() {
        Database db;
        openNew(db);
        db.execBatch(originalBatch());
        db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码, 书籍名称, 状态) VALUES('0201633612', '设计模式', 1)"));
        // Starting from the full set and removing each index the older batch does not make leaves
        // what that batch alone creates. The loop below removes the rest.
        QSet<QString> nine = ExpectedIndexes;
        nine.remove(QStringLiteral("idx_零售单_添加时间 零售单"));
        nine.remove(QStringLiteral("idx_租借单_人员编码 租借单"));
        nine.remove(QStringLiteral("idx_零售单_单据号月份 零售单"));
        nine.remove(QStringLiteral("idx_零售单_添加时间_单据号 零售单"));
        nine.remove(QStringLiteral("idx_零售单_单据列表 零售单"));
        nine.remove(QStringLiteral("idx_零售单_内部编码 零售单"));
        nine.remove(QStringLiteral("idx_租借单_未归还 租借单"));
        nine.remove(QStringLiteral("idx_租借单_已归还 租借单"));
        nine.remove(QStringLiteral("idx_租借单_未归还人员 租借单"));
        nine.remove(QStringLiteral("idx_租借单_借出时间 租借单"));
        nine.remove(QStringLiteral("idx_租借单_未归还到期 租借单"));
        nine.remove(QStringLiteral("idx_租借单_归还借出 租借单"));
        nine.remove(QStringLiteral("idx_租金收入_租借单序号 租金收入"));
        nine.remove(QStringLiteral("idx_租金收入_收取时间 租金收入"));
        nine.remove(QStringLiteral("idx_操作员资料_账号 操作员资料"));
        nine.remove(QStringLiteral("idx_操作员权限_账号 操作员权限"));
        nine.remove(QStringLiteral("idx_操作员日志_时间 操作员日志"));
        nine.remove(QStringLiteral("idx_押金流水_人员编码 押金流水"));
        nine.remove(QStringLiteral("idx_押金流水_时间 押金流水"));
        nine.remove(QStringLiteral("idx_预约_内部编码 预约"));
        nine.remove(QStringLiteral("idx_租金减免_时间 租金减免"));
        nine.remove(QStringLiteral("idx_租借收银台_租借单序号 租借收银台"));
        nine.remove(QStringLiteral("idx_租借收银台_收银台 租借收银台"));
        for (const char* refundIndex : {"idx_退货单_退货单号 退货单", "idx_退货单_原单据号 退货单", "idx_退货单_退货时间 退货单",
                                        "idx_退货明细_退货单号 退货明细", "idx_退货明细_原单据号 退货明细",
                                        "idx_库存流水_内部编码 库存流水",
                                        "idx_付款明细_单据号 付款明细", "idx_付款明细_添加时间 付款明细",
                                        "idx_钱箱记录_时间 钱箱记录", "idx_交班记录_收银台 交班记录",
                                        "idx_交班记录_开班时间 交班记录", "idx_交班付款_交班序号 交班付款",
                                        "idx_存取款_交班序号 存取款", "idx_进货单_进货单号 进货单",
                                        "idx_进货单_进货时间 进货单", "idx_进货明细_进货单号 进货明细",
                                        "idx_进货明细_内部编码 进货明细", "idx_盘点单_盘点单号 盘点单",
                                        "idx_盘点明细_盘点单号 盘点明细", "idx_图书查询结果_编码 图书查询结果",
                                        "idx_图书资料_出版发行社 图书资料", "idx_租借单_内部编码 租借单"})
            nine.remove(QString::fromUtf8(refundIndex));
        QCOMPARE(indexes(db), nine);
        // An index of the open loans that a later one replaces goes with the upgrade.
        db.exec(
            QStringLiteral("CREATE INDEX idx_租借单_未归还借出 ON 租借单(借出时间,归还时间) WHERE 归还时间 IS NULL"));

        // Afterwards the index set must equal ExpectedIndexes exactly, so ensureSchema must both
        // add every missing index and remove idx_租借单_未归还借出.
        ensureSchema(db);
        QCOMPARE(indexes(db), ExpectedIndexes);
        // Column 1 of 图书资料 is 内部编码. Its declared type stays string(20), a type name with none of
        // the words SQLite looks for, so the column has NUMERIC affinity.
        QCOMPARE(columnsOf(db, QStringLiteral("图书资料"), QStringLiteral("type")).at(1),
                 QStringLiteral("string(20)")); // its tables stay as they were
        // Under the old types the code is stored as a number, and the quoted lookup still finds it.
        QCOMPARE(db.scalar(QStringLiteral("SELECT 书籍名称 FROM 图书资料 WHERE 内部编码 = '0201633612' AND 状态 = '1'"))
                     .toString(),
                 QStringLiteral("设计模式"));
        // Under NUMERIC affinity '00042' is stored as 42, and the quoted literal in the WHERE is
        // converted the same way, so the count finds exactly this row.
        db.exec(QStringLiteral("INSERT INTO 租借单(人员编码, 内部编码, 续借) VALUES('00042', '0201633612', '0')"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 人员编码 = '00042'")).toInt(), 1);
    }
};

// Runs the test slots without a GUI application, with initTestCase first so m_db exists before any
// slot uses it.
QTEST_GUILESS_MAIN(SchemaTest)
#include "SchemaTest.moc"
