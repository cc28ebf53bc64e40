#include "core/QueryModel.h"
#include "core/Database.h"
#include "gui/DataGrid.h"
#include "support/TestFixture.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <numeric>

class QueryModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fixture;
    Database* db = nullptr;

    // Inserts the rows in one transaction, fifty to a statement (on the server each statement runs the tables'
    // triggers once; a row per statement makes thousands of rows take minutes).
    void insertRows(const QString& table, const QString& columns, const QList<QVariantList>& rows) {
        Transaction t(*db);
        for (qsizetype done = 0; done < rows.size();) {
            const qsizetype count = std::min<qsizetype>(50, rows.size() - done);
            const QString row = u'(' + QStringList(rows.first().size(), QStringLiteral("?")).join(u',') + u')';
            QVariantList values;
            for (qsizetype i = 0; i < count; ++i)
                values += rows.at(done + i);
            db->exec(QStringLiteral("INSERT INTO %1(%2) VALUES ").arg(table, columns) +
                         QStringList(count, row).join(u','),
                     values);
            done += count;
        }
        t.commit();
    }

    // Books 1..count: code "B00001" ..., state 1 for odd serial numbers, 0 for even ones.
    void addBooks(int count) {
        QList<QVariantList> rows;
        for (int i = 1; i <= count; ++i)
            rows.append({i, QString("B%1").arg(i, 5, 10, QChar('0')), QString("书%1").arg(i), i % 2});
        insertRows(QStringLiteral("图书资料"), QStringLiteral("序号,内部编码,书籍名称,状态"), rows);
    }

    // One bill line holding the given value in one column; returns the text the grid shows for it.
    QString shown(const QString& column, const QVariant& stored) {
        db->exec(QString("INSERT INTO 零售单(%1) VALUES(?)").arg(column), {stored});
        QueryModel model(*db);
        model.open("SELECT * FROM 零售单");
        return model.text(0, column);
    }

    // Bill lines full of ties: few distinct values per column, NULLs, and values of every storage class the
    // columns' affinities keep (numbers and non-date texts in the date-time column, text in a money column).
    void addTiedLines(int count) {
        const QVariantList numbers{QVariant(), "A", "B", "0201", "10", "9", "", "b"};
        // The server's typed columns take the moments and amounts alone.
        const QVariantList times =
            TestFixture::onServer()
                ? QVariantList{QVariant(), "2016-02-29 10:00:00", "2016-02-29 10:00:01.000", "2016-03-01"}
                : QVariantList{QVariant(), "2016-02-29 10:00:00", "2016-02-29 10:00:00.000", "2016-03-01", 20160229,
                               "abc",      " 2016",               12.5};
        const QVariantList amounts = TestFixture::onServer() ? QVariantList{QVariant(), 12.5, 12, "12.50", 0, -3}
                                                             : QVariantList{QVariant(), 12.5, 12, "12.50", "abc", 0, -3};
        QVariantList kinds{QVariant()};
        for (int k = 1; k <= 20; ++k)
            kinds << k;
        quint32 seed = 7;
        const auto pick = [&seed](const QVariantList& from) {
            seed = seed * 1103515245u + 12345u;
            return from.at(int((seed >> 16) % quint32(from.size())));
        };
        QList<QVariantList> rows;
        for (int i = 1; i <= count; ++i) {
            // One pick after another, in this order, as the cases' expectations were made with.
            const QVariant number = pick(numbers);
            const QVariant time = pick(times);
            const QVariant amount = pick(amounts);
            const QVariant kind = pick(kinds);
            rows.append({i, number, time, amount, kind, i % 11 ? QVariant(i % 11) : QVariant()});
        }
        insertRows(QStringLiteral("零售单"), QStringLiteral("序号,单据号,添加时间,订单总金额,类别数量,购书总数量"), rows);
    }

    static void walkToTheEnd(QueryModel& model) { QTRY_VERIFY_WITH_TIMEOUT(model.walkDone(), 20000); }

    static QList<QVariantList> allRows(const QueryModel& model, const QList<int>& order) {
        QList<QVariantList> rows(model.rowCount());
        for (int r : order) {
            QVariantList row;
            for (const QString& column : model.columnNames())
                row << model.rawValue(r, column);
            rows[r] = row;
        }
        return rows;
    }

private slots:
    // One database for all cases (opening one takes a while); every case starts with empty tables.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        fixture = std::make_unique<TestFixture>();
        db = &fixture->openDatabase();
        // The server keeps the sales summaries by triggers on the bill lines. These cases fill the table with
        // thousands of lines of a few numbers at a few moments, which no shop has and which the triggers take
        // minutes over; the grid reads the lines alone, so this private database goes without them.
        if (TestFixture::onServer())
            db->exec("ALTER TABLE 零售单 DISABLE TRIGGER USER");
    }
    void init() {
        db->exec("DELETE FROM 图书资料");
        db->exec("DELETE FROM 零售单");
    }
    void cleanupTestCase() { fixture.reset(); }

    void countsEveryRowAndReadsAcrossChunks() {
        addBooks(20000);
        QueryModel model(*db);
        model.open("SELECT 序号, 内部编码 FROM 图书资料 WHERE 状态 = ? ORDER BY 序号 DESC", {1});
        QCOMPARE(model.totalRows(), 10000);
        QCOMPARE(model.rowCount(), 10000);
        QCOMPARE(model.columnNames(), QStringList({"序号", "内部编码"}));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "内部编码");

        // Row r holds serial 19999 - 2r. Read down, jump to the end, read up, and come back to rows the model
        // has had to let go.
        const QList<int> rows{0,    511,  512,  1023, 1024, 2600, 4100, 5500, 9999, 9488,
                              9487, 7000, 6000, 5000, 3000, 0,    4100, 511,  9999, 2600};
        for (int r : rows) {
            const int serial = 19999 - 2 * r;
            QCOMPARE(model.rawValue(r, "序号").toInt(), serial);
            QCOMPARE(model.text(r, "内部编码"), QString("B%1").arg(serial, 5, 10, QChar('0')));
            QCOMPARE(model.data(model.index(r, 0)).toString(), QString::number(serial));
        }
        QCOMPARE(model.text(-1, "序号"), "");
        QCOMPARE(model.text(10000, "序号"), "");
        QVERIFY(!model.data(model.index(10000, 0)).isValid());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, model.text(0, "没有这一列"));
    }

    void aReadFailingAfterTheOpenLeavesEmptyCells() {
        addBooks(6000);
        QueryModel model(*db);
        model.open("SELECT 内部编码 FROM 图书资料 ORDER BY 序号");
        db->exec("ALTER TABLE 图书资料 RENAME TO 旧图书资料");
        // The grid paints from data(): rows not read yet come back empty instead of raising an error.
        QVERIFY(!model.data(model.index(5999, 0)).isValid());
        QCOMPARE(model.text(0, "内部编码"), "B00001");
        db->exec("ALTER TABLE 旧图书资料 RENAME TO 图书资料");
    }

    void showsMoneyDateTimesAndPlainValues_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");

        QTest::newRow("money REAL") << "订单总金额" << QVariant(37.5) << "37.5";
        QTest::newRow("money integer") << "订单总金额" << QVariant(120) << "120";
        QTest::newRow("money REAL noise") << "实收" << QVariant(0.1 + 0.2) << "0.3";
        QTest::newRow("money numeric text") << "找零" << QVariant("12.50") << "12.5";
        QTest::newRow("money not a number") << "找零" << QVariant("abc") << "abc";
        QTest::newRow("money NULL") << "金额" << QVariant() << "";
        QTest::newRow("time 23 characters")
            << "添加时间" << QVariant("2016-02-29 10:11:12.000") << "2016/2/29 10:11:12";
        QTest::newRow("time 19 characters") << "添加时间" << QVariant("2016-02-29 23:59:59") << "2016/2/29 23:59:59";
        QTest::newRow("midnight as date") << "添加时间" << QVariant("2016-03-01") << "2016/3/1";
        QTest::newRow("impossible date") << "添加时间" << QVariant("2016-02-30 10:00:00") << "2016-02-30 10:00:00";
        QTest::newRow("not a time") << "添加时间" << QVariant("昨天") << "昨天";
        QTest::newRow("time NULL") << "添加时间" << QVariant() << "";
        QTest::newRow("text with leading zero") << "单据号" << QVariant("0201633612") << "0201633612";
        QTest::newRow("integer") << "数量" << QVariant(3) << "3";
    }
    void showsMoneyDateTimesAndPlainValues() {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        if (TestFixture::onServer() && QString(QTest::currentDataTag()).contains(QRegularExpression("not a|impossible")))
            QSKIP("the server's typed columns hold no such value");
        QCOMPARE(shown(column, stored), expected);
    }

    void reRunsTheSameTextAndValues() {
        addBooks(3);
        QueryModel model(*db);
        model.open("SELECT 内部编码 FROM 图书资料 WHERE 内部编码 LIKE ? ORDER BY 序号;", {"%B0000%"});
        QCOMPARE(model.rowCount(), 3);

        db->exec("INSERT INTO 图书资料(内部编码) VALUES('B00009')");
        db->exec("INSERT INTO 图书资料(内部编码) VALUES('X')");
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.refresh();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.text(3, "内部编码"), "B00009");
    }

    void acceptsATrailingSemicolonOrComment_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("semicolons and blanks") << "SELECT 内部编码 FROM 图书资料 ;; \n";
        QTest::newRow("line comment") << "SELECT 内部编码 FROM 图书资料 -- 全部";
    }
    void acceptsATrailingSemicolonOrComment() {
        QFETCH(QString, sql);
        addBooks(2);
        QueryModel model(*db);
        model.open(sql);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.text(1, "内部编码"), "B00002");
    }

    // The count leaves out a final ORDER BY (the engine counts far faster without it); whatever the text, the
    // count must stay the number of rows and the rows must keep their order.
    void countsEveryKindOfOrderedText_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstCode");

        const QString books = "SELECT 内部编码 FROM 图书资料";
        QTest::newRow("order") << books + " ORDER BY 序号 DESC" << QVariantList() << 5 << "B00005";
        QTest::newRow("order then limit") << books + " ORDER BY 序号 DESC LIMIT 2" << QVariantList() << 2 << "B00005";
        QTest::newRow("limit and offset")
            << books + " ORDER BY 序号 LIMIT 3 OFFSET 1" << QVariantList() << 3 << "B00002";
        QTest::newRow("inner order with limit")
            << "SELECT * FROM (" + books + " ORDER BY 序号 LIMIT 2) AS b ORDER BY 1 DESC" << QVariantList() << 2 << "B00002";
        QTest::newRow("a value in the order")
            << books + " WHERE 状态 = ? ORDER BY CASE WHEN 内部编码 = ? THEN 0 ELSE 1 END, 序号"
            << QVariantList({1, "B00003"}) << 3 << "B00003";
        QTest::newRow("compound") << books + " UNION ALL " + books + " ORDER BY 1 DESC" << QVariantList() << 10
                                  << "B00005";
        QTest::newRow("words in quotes and comments")
            << "SELECT 内部编码 AS \"order\" FROM 图书资料 WHERE 书籍名称 <> 'x) ORDER BY (' /* LIMIT 1 */ "
               "ORDER BY \"order\" DESC -- LIMIT 1"
            << QVariantList() << 5 << "B00005";
    }
    void countsEveryKindOfOrderedText() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(int, count);
        QFETCH(QString, firstCode);
        addBooks(5);
        QueryModel model(*db);
        model.open(sql, values);
        QCOMPARE(model.rowCount(), count);
        QCOMPARE(model.data(model.index(0, 0)).toString(), firstCode);
    }

    void emptyResultKeepsItsColumns() {
        QueryModel model(*db);
        model.open("SELECT 内部编码, 书籍名称 FROM 图书资料");
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.text(0, "内部编码"), "");
    }

    void aFailingOpenThrowsAndLeavesTheModelEmpty_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::newRow("syntax error") << "SELEC 内部编码 FROM 图书资料" << QVariantList();
        QTest::newRow("missing table") << "SELECT * FROM 不存在" << QVariantList();
        QTest::newRow("too few values") << "SELECT * FROM 图书资料 WHERE 内部编码 = ?" << QVariantList();
        QTest::newRow("too many values") << "SELECT * FROM 图书资料" << QVariantList({1});
        QTest::newRow("no result set") << "DELETE FROM 图书资料" << QVariantList();
    }
    void aFailingOpenThrowsAndLeavesTheModelEmpty() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        addBooks(2);
        QueryModel model(*db);
        model.open("SELECT * FROM 图书资料");
        QCOMPARE(model.rowCount(), 2);

        QVERIFY_THROWS_EXCEPTION(DatabaseError, model.open(sql, values));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        QCOMPARE(db->scalar("SELECT count(*) FROM 图书资料").toInt(), 2);
    }

    // Far rows read by key from the walk's notes are exactly the rows reading by position gives, in the same
    // order, whatever the ties, NULLs, directions and storage classes of the key.
    void seekReadsTheRowsOffsetReads_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<bool>>("descending");

        const QString lines = "SELECT 序号,单据号,添加时间,订单总金额,类别数量 FROM 零售单";
        QTest::newRow("time desc, serial desc") << lines + " ORDER BY 添加时间 DESC,序号 DESC" << QVariantList()
                                                << QStringList{"添加时间", "序号"} << QList<bool>{true, true};
        QTest::newRow("number asc, serial asc") << lines + " ORDER BY 单据号,序号" << QVariantList()
                                                << QStringList{"单据号", "序号"} << QList<bool>{false, false};
        QTest::newRow("time desc, number asc, serial desc")
            << lines + " ORDER BY 添加时间 DESC,单据号 ASC,序号 DESC" << QVariantList()
            << QStringList{"添加时间", "单据号", "序号"} << QList<bool>{true, false, true};
        QTest::newRow("money asc, time desc, serial asc")
            << lines + " ORDER BY 订单总金额,添加时间 DESC,序号" << QVariantList()
            << QStringList{"订单总金额", "添加时间", "序号"} << QList<bool>{false, true, false};
        QTest::newRow("kinds desc, money desc, serial asc, with a condition")
            << lines + " WHERE 单据号 <> ? OR 单据号 IS NULL ORDER BY 类别数量 DESC,订单总金额 DESC,序号"
            << QVariantList{"A"} << QStringList{"类别数量", "订单总金额", "序号"} << QList<bool>{true, true, false};
        QTest::newRow("serial alone, desc")
            << lines + " ORDER BY 序号 DESC" << QVariantList() << QStringList{"序号"} << QList<bool>{true};
        QTest::newRow("distinct, every column a key")
            << "SELECT DISTINCT 单据号,添加时间,类别数量,购书总数量 FROM 零售单 "
               "ORDER BY 添加时间 DESC,单据号 DESC,类别数量 DESC,购书总数量 DESC"
            << QVariantList() << QStringList{"添加时间", "单据号", "类别数量", "购书总数量"}
            << QList<bool>{true, true, true, true};
        QTest::newRow("distinct, mixed directions")
            << "SELECT DISTINCT 单据号,添加时间,类别数量,购书总数量 FROM 零售单 "
               "ORDER BY 添加时间,单据号 DESC,类别数量,购书总数量 DESC"
            << QVariantList() << QStringList{"添加时间", "单据号", "类别数量", "购书总数量"}
            << QList<bool>{false, true, false, true};
    }
    void seekReadsTheRowsOffsetReads() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, keys);
        QFETCH(QList<bool>, descending);
        addTiedLines(6000);
        SeekOrder order;
        for (int i = 0; i < keys.size(); ++i)
            order.keys.append({keys.at(i), descending.at(i)});

        QueryModel byPosition(*db);
        byPosition.open(sql, values);
        QList<int> down(byPosition.rowCount());
        std::iota(down.begin(), down.end(), 0);
        const QList<QVariantList> expected = allRows(byPosition, down);
        QVERIFY(expected.size() > 8 * QueryModel::ChunkRows);

        // Up from the end, then jumps across the whole result, each a read from the notes.
        QueryModel byKey(*db);
        byKey.open(sql, values, order);
        QVERIFY(!byKey.seekOrder().isEmpty());
        walkToTheEnd(byKey);
        QList<int> up(down.rbegin(), down.rend());
        QCOMPARE(allRows(byKey, up), expected);
        QueryModel jumping(*db);
        jumping.open(sql, values, order);
        walkToTheEnd(jumping);
        QList<int> jumps;
        for (int chunk = int(expected.size() / QueryModel::ChunkRows); chunk >= 0; chunk -= 3)
            for (int r = chunk * QueryModel::ChunkRows;
                 r < std::min<int>(expected.size(), (chunk + 1) * QueryModel::ChunkRows); ++r)
                jumps << r;
        for (int chunk = 1; chunk * QueryModel::ChunkRows < expected.size(); chunk += 3)
            for (int r = chunk * QueryModel::ChunkRows;
                 r < std::min<int>(expected.size(), (chunk + 1) * QueryModel::ChunkRows); ++r)
                jumps << r;
        const QList<QVariantList> jumped = allRows(jumping, jumps);
        for (int r : jumps)
            QCOMPARE(jumped.at(r), expected.at(r));

        // The count of a walk that counts later: the first rows at once, then all of them.
        QueryModel later(*db);
        QSignalSpy counted(&later, &QueryModel::counted);
        later.openCountingLater(sql, values, order, 700);
        QCOMPARE(later.rowCount(), 700);
        QVERIFY(!later.countFinal());
        QCOMPARE(allRows(later, QList<int>(down.begin(), down.begin() + 700)), expected.mid(0, 700));
        QTRY_VERIFY_WITH_TIMEOUT(later.countFinal(), 20000);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(counted.at(0).at(0).toLongLong(), qint64(expected.size()));
        QCOMPARE(later.rowCount(), expected.size());
        QCOMPARE(allRows(later, up), expected);
    }

    // Before the walk has noted the keys: a jump to the end reads the last rows in the reverse order, right away
    // and right whatever the ties, NULLs and directions (and so does the screen above them); a jump to the middle
    // leaves its rows empty and the grid is told once the walk got there; the rows asked for by name are read at
    // once.
    void jumpsBeforeTheKeysAreNoted_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<bool>>("descending");
        const QString lines = "SELECT 序号,单据号,添加时间,订单总金额,类别数量 FROM 零售单";
        QTest::newRow("time desc, number asc, serial desc")
            << lines + " ORDER BY 添加时间 DESC,单据号 ASC,序号 DESC" << QVariantList()
            << QStringList{"添加时间", "单据号", "序号"} << QList<bool>{true, false, true};
        QTest::newRow("kinds desc, money desc, serial asc, with a condition")
            << lines + " WHERE 单据号 <> ? OR 单据号 IS NULL ORDER BY 类别数量 DESC,订单总金额 DESC,序号"
            << QVariantList{"A"} << QStringList{"类别数量", "订单总金额", "序号"} << QList<bool>{true, true, false};
        QTest::newRow("distinct, mixed directions")
            << "SELECT DISTINCT 单据号,添加时间,类别数量,购书总数量 FROM 零售单 "
               "ORDER BY 添加时间,单据号 DESC,类别数量,购书总数量 DESC"
            << QVariantList() << QStringList{"添加时间", "单据号", "类别数量", "购书总数量"}
            << QList<bool>{false, true, false, true};
    }
    void jumpsBeforeTheKeysAreNoted() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, keys);
        QFETCH(QList<bool>, descending);
        addTiedLines(40 * QueryModel::ChunkRows);
        SeekOrder order;
        for (int i = 0; i < keys.size(); ++i)
            order.keys.append({keys.at(i), descending.at(i)});
        QueryModel byPosition(*db);
        byPosition.open(sql, values);
        const int rows = byPosition.rowCount();
        QVERIFY(rows > 8 * QueryModel::ChunkRows);

        QueryModel model(*db);
        QSignalSpy changed(&model, &QueryModel::dataChanged);
        model.open(sql, values, order);
        QVERIFY(!model.walkDone()); // no event has run: nothing is noted yet
        const int columns = model.columnCount();
        for (int r = rows - 1; r >= rows - 10 * QueryModel::ChunkRows - 7; --r)
            for (int c = 0; c < columns; ++c)
                QCOMPARE(model.data(model.index(r, c)), byPosition.data(byPosition.index(r, c)));

        // Halfway, far from the top and from the end (the distinct results are too short for it).
        const int far = rows / 2;
        if (far < 17 * QueryModel::ChunkRows)
            return;
        QCOMPARE(model.data(model.index(far, 0)), QVariant());
        QCOMPARE(model.rawValue(far - 1, model.columnNames().at(0)),
                 byPosition.rawValue(far - 1, model.columnNames().at(0)));
        walkToTheEnd(model);
        const auto told = std::any_of(changed.begin(), changed.end(), [far](const QList<QVariant>& signal) {
            const auto top = signal.at(0).value<QModelIndex>(), bottom = signal.at(1).value<QModelIndex>();
            return top.row() <= far && far <= bottom.row();
        });
        QVERIFY(told);
        for (int c = 0; c < columns; ++c)
            QCOMPARE(model.data(model.index(far, c)), byPosition.data(byPosition.index(far, c)));
    }

    void aShortCountingLaterResultIsFinalAtOnceAndABadOrderReadsByPosition() {
        addBooks(1500);
        QueryModel model(*db);
        QSignalSpy counted(&model, &QueryModel::counted);
        model.openCountingLater("SELECT 序号 FROM 图书资料 WHERE 状态 = 1 ORDER BY 序号 DESC", {},
                                SeekOrder::descending({"序号"}), 2000);
        QVERIFY(model.countFinal());
        QCOMPARE(model.rowCount(), 750);
        QCOMPARE(model.rawValue(749, "序号").toInt(), 1);

        // An order that names no column of the result: rows by position, the count at once.
        model.openCountingLater("SELECT 序号 AS n FROM 图书资料 ORDER BY 序号 DESC", {},
                                SeekOrder::descending({"序号"}), 10);
        QVERIFY(model.seekOrder().isEmpty());
        QVERIFY(model.countFinal());
        QVERIFY(model.walkDone());
        QCOMPARE(model.rowCount(), 1500);
        QCOMPARE(model.rawValue(1499, "n").toInt(), 1);
        QCOMPARE(counted.size(), 0);
    }

    void gridFollowsTheCurrentRow() {
        addBooks(5);
        QueryModel model(*db);
        DataGrid grid;
        grid.setQueryModel(&model);
        grid.setColumnWidths({80, 0, 150});
        QCOMPARE(grid.currentRowIndex(), -1);
        QCOMPARE(grid.currentText("内部编码"), "");

        model.open("SELECT 序号, 内部编码, 书籍名称 FROM 图书资料 ORDER BY 序号");
        grid.show();
        QCOMPARE(grid.currentRowIndex(), 0);
        QCOMPARE(grid.currentText("内部编码"), "B00001");
        QCOMPARE(grid.columnWidth(0), 80);
        QCOMPARE(grid.columnWidth(2), 150);
        QVERIFY(grid.selectionModel()->isRowSelected(0, {}));

        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(model.index(3, 1)).center());
        QCOMPARE(grid.currentText("书籍名称"), "书4");
        TestFixture::saveScreenshot(&grid, "DataGrid");
        QCOMPARE(grid.currentRawValue("序号").toInt(), 4);
        QCOMPARE(grid.selectionModel()->selectedRows().size(), 1);

        // Re-running the query starts again on the first row, with the column widths as set.
        model.refresh();
        QCOMPARE(grid.currentRowIndex(), 0);
        QCOMPARE(grid.currentText("内部编码"), "B00001");
        QCOMPARE(grid.columnWidth(0), 80);

        model.open("SELECT 内部编码 FROM 图书资料 WHERE 状态 = 7");
        QCOMPARE(grid.currentRowIndex(), -1);
        QCOMPARE(grid.currentText("内部编码"), "");
    }
};

QTEST_MAIN(QueryModelTest)
#include "QueryModelTest.moc"
