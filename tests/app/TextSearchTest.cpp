// The lists' searches with the substring index: for two hundred generated texts, every list gives the rows of its
// plain LIKE query in the same order, before and after writes through every writer and after a rebuild; and the
// index is what the searches read.

#include "app/Maintenance.h"
#include "catalogue/BookStore.h"
#include "core/Database.h"
#include "core/Money.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "core/TextSearch.h"
#include "people/PersonStore.h"
#include "rental/RentalStore.h"
#include "retail/BillListStore.h"
#include "retail/BillStore.h"
#include "support/TestFixture.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

const QStringList Titles{QStringLiteral("红楼梦"),         QStringLiteral("三国演义（上）"), QStringLiteral("Qt Programming"),
                         QStringLiteral("C++ Primer 第5版"), QStringLiteral("100%Pure_Data"),   QStringLiteral("O'Reilly 红宝书"),
                         QStringLiteral("西游记abc"),       QStringLiteral("ABC 水浒传")};
const QStringList Publishers{QStringLiteral("人民文学出版社"), QStringLiteral("中华书局"), QStringLiteral("O'Reilly"),
                             QStringLiteral("Addison_Wesley"), QStringLiteral("三联书店")};
const QStringList Media{QStringLiteral("平装"), QStringLiteral("精装"), QStringLiteral("CD"), QStringLiteral("书")};

QString bookCode(int i) {
    switch (i % 5) {
    case 0:
        return QStringLiteral("97870%1").arg(20002207 + i * 7919, 8, 10, QChar(u'0'));
    case 1:
        return QStringLiteral("BK%1").arg(i);
    case 2:
        return QStringLiteral("bk_%1'").arg(i);
    case 3:
        return QStringLiteral("红%1A").arg(i);
    default:
        return QStringLiteral("%1%").arg(i * 37);
    }
}

QString personCode(int i) {
    switch (i % 4) {
    case 0:
        return QStringLiteral("R2016%1").arg(i, 5, 10, QChar(u'0'));
    case 1:
        return QStringLiteral("p%%%1").arg(i);
    case 2:
        return QStringLiteral("李Ab_%1").arg(i);
    default:
        return QStringLiteral("%1").arg(i * 101);
    }
}

QString billNumber(int i) {
    switch (i % 4) {
    case 0:
    case 1:
        return QStringLiteral("201602%1").arg(i, 6, 10, QChar(u'0'));
    case 2:
        return QStringLiteral("X'%1b").arg(i);
    default:
        return QStringLiteral("2016_%1%").arg(i);
    }
}

// Two hundred search texts of one to four characters: pieces of stored values, with letters in the other case,
// wildcards and quotes put in, and texts no value holds.
QStringList searchTexts() {
    QStringList pool = Titles + Publishers + Media;
    for (int i = 0; i < 40; ++i)
        pool << bookCode(i) << personCode(i) << billNumber(i);
    const QString alphabet = QStringLiteral("红楼梦人民出版社书aAbBzZ0129%_'");
    QRandomGenerator random(37);
    QStringList texts{QStringLiteral("'"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("%%"),
                      QStringLiteral("ZZZ"), QStringLiteral("无此书"), QStringLiteral("O'R"), QStringLiteral("红楼梦")};
    while (texts.size() < 200) {
        QString text;
        const int length = 1 + int(random.bounded(4));
        if (random.bounded(5) == 0) {
            for (int i = 0; i < length; ++i)
                text += alphabet.at(int(random.bounded(alphabet.size())));
        } else {
            const QString value = pool.at(int(random.bounded(pool.size())));
            const int from = int(random.bounded(qMax(1, int(value.size()) - length + 1)));
            text = value.mid(from, length);
            for (QChar& c : text) {
                const int change = int(random.bounded(10));
                if (c.isLetter() && c.unicode() < 128 && change < 3)
                    c = c.isUpper() ? c.toLower() : c.toUpper();
                else if (change == 3)
                    c = u'_';
                else if (change == 4)
                    c = u'%';
            }
        }
        if (!text.trimmed().isEmpty() && !texts.contains(text))
            texts << text;
    }
    return texts;
}

const QString BillColumns = QStringLiteral("单据号,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,书店名称,添加时间");

QStringList rowsOf(Database& db, const QString& sql, const QVariantList& values) {
    Statement query = db.prepare(sql);
    query.bindAll(values);
    QStringList rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.columnCount(); ++i)
            row << query.value(i).toString();
        rows << row.join(u'|');
    }
    return rows;
}

QStringList modelRows(const QueryModel& model) {
    QStringList rows;
    for (int i = 0; i < model.totalRows(); ++i)
        rows << model.rawValue(i, QStringLiteral("序号")).toString();
    return rows;
}

} // namespace

class TextSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }
    const QDate today{2016, 2, 29};

    void addBook(int i) {
        db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,"
                                 "添加时间) VALUES(?,?,'作者',10,1,?,?,?,?,?)"),
                  {bookCode(i), Titles.at(i % Titles.size()) + (i % 3 ? QString() : QString::number(i)),
                   Publishers.at(i % Publishers.size()), QStringLiteral("I24%1.5").arg(i % 7),
                   Media.at(i % Media.size()), i % 9 == 4 ? 0 : 1,
                   // Several books share a moment: the serial number orders them.
                   QStringLiteral("2016-02-%1 10:00:00.000").arg(1 + i / 3, 2, 10, QChar(u'0'))});
    }
    void addPerson(int i) {
        db().exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,押金,状态,添加时间) VALUES(?,'姓名',50,'正常',?)"),
                  {personCode(i), QStringLiteral("2016-01-01 08:00:00.000")});
    }
    // A bill of one to three lines; bills 7 and 8 share a number with different headers, two lines per list row.
    void addBill(int i) {
        const QString number = billNumber(i == 8 ? 7 : i);
        for (int line = 0; line <= i % 3; ++line)
            db().exec(QStringLiteral("INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,"
                                     "内部编码,书籍名称,数量,金额,添加时间) VALUES(?,'书香书店',?,?,10,10,10,0,?,'书',1,10,?)"),
                      {number, 1 + i % 3, 1 + i % 3, bookCode(i + line),
                       QStringLiteral("2016-02-%1 09:%2:00.000").arg(1 + i / 4, 2, 10, QChar(u'0')).arg(i % 2 * 30)});
    }
    void addLoan(int i) {
        db().exec(QStringLiteral("INSERT INTO 租借单(人员编码,姓名,内部编码,书籍名称,借出时间) VALUES(?,'姓名',?,'书',?)"),
                  {personCode(i % 13), bookCode(i % 17 + (i % 5 == 0 ? 100 : 0)),
                   QStringLiteral("2016-02-01 10:00:00.000")});
    }

    // The shop: the first half of the rows stored before the bills' and loans' marks are moved on, the second
    // above them.
    void fillShop() {
        for (int i = 0; i < 40; ++i) {
            if (i == 20)
                TextSearch::catchUp(db(), 0);
            addBook(i);
            addPerson(i);
            addBill(i);
            addLoan(i);
        }
    }

    QStringList searched(const QString& list, const QString& text) {
        if (list == QLatin1String("books")) {
            const BookListQuery query = bookListQuery(db(), text);
            const QStringList rows = rowsOf(db(), query.sql, query.values);
            QStringList serials;
            for (const QString& row : rows)
                serials << row.section(u'|', 0, 0);
            return serials;
        }
        if (list == QLatin1String("bills")) {
            const BillListRequest request = narrowedSearch(db(), text);
            const BoundQuery query = billListQuery(request, today);
            const QStringList rows = rowsOf(db(), query.sql, query.values);
            qint64 counted = 0;
            for (const BoundQuery& step : billCountSteps(db(), request, today))
                counted += countBillStep(db(), step);
            if (counted != rows.size())
                return {QStringLiteral("counted %1 of %2 rows").arg(counted).arg(rows.size())};
            return rows;
        }
        QueryModel model(db());
        if (list == QLatin1String("persons"))
            openPersonSearch(model, text);
        else
            openLoanSearch(model, text);
        return modelRows(model);
    }

    // The rows of the plain LIKE query of the list.
    QStringList plain(const QString& list, const QString& text) {
        const QString p = u'%' + text + u'%';
        if (list == QLatin1String("books"))
            return rowsOf(db(),
                          QStringLiteral("SELECT 序号 FROM 图书资料 WHERE 状态=? AND (内部编码 LIKE ? OR 书籍名称 LIKE ? OR "
                                         "出版发行社 LIKE ? OR 中图分类号 LIKE ? OR 介质 LIKE ?) ORDER BY 添加时间 DESC,序号 DESC"),
                          {QStringLiteral("1"), p, p, p, p, p});
        if (list == QLatin1String("persons"))
            return rowsOf(db(), QStringLiteral("SELECT 序号 FROM 人员资料 WHERE 人员编码 LIKE ? ORDER BY 序号 DESC"), {p});
        if (list == QLatin1String("bills"))
            return rowsOf(db(),
                          QStringLiteral("SELECT DISTINCT ") + BillColumns +
                              QStringLiteral(" FROM 零售单 WHERE 单据号 LIKE ? ORDER BY 添加时间 DESC,单据号 DESC,书店名称 "
                                             "DESC,类别数量 DESC,购书总数量 DESC,订单总金额 DESC,折扣总金额 DESC,实收 DESC,找零 DESC"),
                          {p});
        return rowsOf(db(), QStringLiteral("SELECT 序号 FROM 租借单 WHERE 内部编码 LIKE ? OR 人员编码 LIKE ? ORDER BY 序号 DESC"),
                      {p, p});
    }

    // Every text gives the plain query's rows; returns how many texts found something.
    int compareAll(const QString& list, const char* when) {
        int found = 0;
        for (const QString& text : searchTexts()) {
            const QStringList expected = plain(list, text);
            const QStringList got = searched(list, text);
            if (got != expected)
                qWarning("%s, %s: %s gives %s instead of %s", qPrintable(list), when, qPrintable(text),
                         qPrintable(got.join(u',')), qPrintable(expected.join(u',')));
            [&] { QCOMPARE(got, expected); }();
            if (QTest::currentTestFailed())
                return found;
            found += expected.isEmpty() ? 0 : 1;
        }
        return found;
    }

    // Writes through the stores (the editors, the checkout, the desk) and through the SQL window: inserts, edits,
    // deletions, and rows stored below the marks with serials of their own.
    void writeEverywhere() {
        BookWrite book;
        book.book.ISBN = QStringLiteral("NEW'红楼1");
        book.book.Name = QStringLiteral("新红楼梦 Qt");
        book.book.Publisher = QStringLiteral("新华出版社");
        book.book.Classification = QStringLiteral("K_1%");
        book.medium = QStringLiteral("精装");
        insertBook(db(), book, QDateTime(today, QTime(9, 0)));
        book.book.ISBN = bookCode(3);
        book.book.Name = QStringLiteral("改名的书ZZ");
        updateBook(db(), book);
        softDeleteBook(db(), db().scalar(QStringLiteral("SELECT min(序号) FROM 图书资料 WHERE 状态=1")).toString());
        db().exec(QStringLiteral("UPDATE 图书资料 SET 书籍名称='SQL窗口改的' WHERE 序号=5"));
        db().exec(QStringLiteral("DELETE FROM 图书资料 WHERE 序号=6"));

        PersonRecord person{QStringLiteral("NEW%李_9"), QStringLiteral("新人"), QStringLiteral("男"),
                            QStringLiteral("10"),       QString(),            QString(),
                            QStringLiteral("正常"),     QString()};
        insertPerson(db(), person, QDateTime(today, QTime(9, 0)));
        person.code = personCode(2);
        person.name = QStringLiteral("改名");
        updatePersons(db(), person);
        db().exec(QStringLiteral("UPDATE 人员资料 SET 人员编码='SQL改码9' WHERE 序号=3"));
        db().exec(QStringLiteral("DELETE FROM 人员资料 WHERE 序号=4"));

        // The checkout writes nothing into the index: its lines are read above the mark.
        const QVariant piecesBefore =
            TestFixture::onServer() ? QVariant() : db().scalar(QStringLiteral("SELECT count(*) FROM 搜索片段"));
        const CounterBook sold{bookCode(0), QStringLiteral("红楼梦"), {}, Money::parseOrThrow("12.5"), {}, {}, {}};
        const QList<BillLine> lines{makeBillLine(sold, QStringLiteral("2"), 1)};
        const BillTotals totals = billTotals(lines, QStringLiteral("1"));
        BillHeader header{QStringLiteral("201602990001"), QStringLiteral("书香书店"), QDateTime(today, QTime(11, 0)), 4};
        storeBill(db(), header, lines, totals, Money::parseOrThrow("25"), Money());
        if (!TestFixture::onServer())
            QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 搜索片段")), piecesBefore);
        db().exec(QStringLiteral("UPDATE 零售单 SET 单据号='SQL改号_1' WHERE 序号=2"));
        db().exec(QStringLiteral("DELETE FROM 零售单 WHERE 序号=3"));
        // A line stored below the mark with a serial of its own.
        db().exec(QStringLiteral("INSERT INTO 零售单(序号,单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,"
                                 "添加时间) VALUES(3,'低位ZQ9','书香书店',1,1,5,5,5,0,'2016-02-03 08:00:00.000')"));

        const std::optional<DeskPerson> borrower = findDeskPerson(db(), personCode(5));
        const std::optional<DeskBook> lent = findDeskBook(db(), bookCode(7));
        QVERIFY(borrower && lent);
        const qint64 loan = lendBook(db(), *borrower, *lent, QDateTime(today, QTime(9, 30)));
        QVERIFY(renewLoan(db(), loan, 3));
        QVERIFY(returnLoan(db(), loan, QDateTime(today, QTime(10, 30))));
        db().exec(QStringLiteral("UPDATE 租借单 SET 内部编码='SQL改书Q7',人员编码='SQL改人' WHERE 序号=2"));
        db().exec(QStringLiteral("DELETE FROM 租借单 WHERE 序号=5"));
        db().exec(QStringLiteral("INSERT INTO 租借单(序号,人员编码,内部编码,借出时间) VALUES(5,'低位人9','低位书9',"
                                 "'2016-02-02 10:00:00.000')"));
    }

private slots:
    // One shop for the class: the checks that leave it as it was first, the writes last.
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        fillShop();
    }
    void cleanupTestCase() { m_fx.reset(); }

    // The searches read the index: a value taken out of it is no longer found (on the file; the server's planner
    // decides for itself), and a text too short for it still finds every row.
    void searchesReadTheIndex_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("books") << "books" << "水浒传" << "ABC 水浒传";
        QTest::newRow("persons") << "persons" << "R201600004" << personCode(4);
        QTest::newRow("bills, below the mark") << "bills" << "000004" << billNumber(4);
        QTest::newRow("loans, below the mark") << "loans" << "R201600004" << personCode(4);
    }
    void searchesReadTheIndex() {
        if (TestFixture::onServer())
            QSKIP("the server's pg_trgm indexes are read by its planner");
        QFETCH(QString, list);
        QFETCH(QString, text);
        QFETCH(QString, value);
        const QStringList all = plain(list, text);
        QVERIFY(!all.isEmpty());
        QCOMPARE(searched(list, text), all);
        QCOMPARE(searched(list, text.left(1)), plain(list, text.left(1)));
        db().exec(QStringLiteral("DELETE FROM 搜索片段 WHERE 值=?"), {value});
        const QStringList missing = searched(list, text);
        const QStringList oneCharacter = searched(list, text.left(1));
        TextSearch::buildIndex(db());
        QVERIFY(missing != all);
        QCOMPARE(oneCharacter, plain(list, text.left(1)));
        QCOMPARE(searched(list, text), all);
    }

    // The upgrade of a database without the index builds it once; a start after that changes nothing. The server
    // has its trigram indexes.
    void upgradeBuildsTheIndexOnce() {
        if (TestFixture::onServer()) {
            QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexdef LIKE '%gin_trgm_ops%'"))
                         .toInt(),
                     9);
            // The planner can read them for the searches' LIKE as the server runs it (ILIKE, no escape character).
            db().execBatch(QStringLiteral("SET enable_seqscan = off"));
            const QStringList plan =
                rowsOf(db(), QStringLiteral("EXPLAIN SELECT 序号 FROM 租借单 WHERE 内部编码 LIKE ? OR 人员编码 LIKE ?"),
                       {QStringLiteral("%R2016%"), QStringLiteral("%R2016%")});
            db().execBatch(QStringLiteral("RESET enable_seqscan"));
            QVERIFY2(plan.join(u'\n').contains(QStringLiteral("租借单_搜索_人员编码")), qPrintable(plan.join(u'\n')));
            return;
        }
        db().execBatch(QStringLiteral("DROP TABLE 搜索片段; DROP TRIGGER 图书资料_搜索_新增;"));
        QVERIFY(TextSearch::indexMissing(db()));
        int steps = 0;
        ensureSchema(db(), [&](int, int) { ++steps; });
        QVERIFY(steps > 0);
        QVERIFY(!TextSearch::indexMissing(db()));
        QVERIFY(compareAll(QStringLiteral("bills"), "after the upgrade") > 0);
        steps = 0;
        ensureSchema(db(), [&](int, int) { ++steps; });
        QCOMPARE(steps, 0);
    }

    // Every list, for every text: as stored, after writes through every writer, after the rebuild of the compress.
    void listsGiveTheLikeRows() {
        const QStringList lists{QStringLiteral("books"), QStringLiteral("persons"), QStringLiteral("bills"),
                                QStringLiteral("loans")};
        for (const QString& list : lists) {
            QVERIFY2(compareAll(list, "as stored") > 20, qPrintable(list));
            if (QTest::currentTestFailed())
                return;
        }
        writeEverywhere();
        if (QTest::currentTestFailed())
            return;
        for (const QString& list : lists) {
            compareAll(list, "after the writes");
            if (QTest::currentTestFailed())
                return;
        }
        // The compress rebuilds the index (the server has no file to compress).
        if (TestFixture::onServer())
            return;
        compressDatabase(db());
        for (const QString& list : lists) {
            compareAll(list, "after the rebuild");
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(TextSearchTest)
#include "TextSearchTest.moc"
