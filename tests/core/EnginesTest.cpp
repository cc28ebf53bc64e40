// What the two engines must answer alike: the same statements give the same rows in the same order, on the file
// and on the server. Runs on both (CTest registers it twice).
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"
#include "core/QueryModel.h"
#include "core/SqlDialect.h"
#include "support/TestFixture.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>

class EnginesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fx;
    Database& db() { return fx->db(); }

    void addTitles(const QStringList& titles) {
        Transaction t(db());
        for (const QString& title : titles)
            db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称) VALUES(?,?)"), {title, title});
        t.commit();
    }

private slots:
    void initTestCase() {
        fx = std::make_unique<TestFixture>();
        fx->openDatabase();
    }
    void init() {
        db().exec(QStringLiteral("DELETE FROM 图书资料"));
        db().exec(QStringLiteral("DELETE FROM 零售单"));
    }
    void cleanupTestCase() { fx.reset(); }

    void like_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("contains, other case") << "Abc" << "%b%" << true;
        QTest::newRow("percent in the text") << "50%off" << "%0%o%" << true;
        QTest::newRow("underscore is one character") << "a_c" << "a_c" << true;
        QTest::newRow("underscore matches any") << "abc" << "a_c" << true;
        QTest::newRow("underscore needs one") << "ac" << "a_c" << false;
        QTest::newRow("backslash is no escape") << "a\\bc" << "a\\_c" << true;
        QTest::newRow("backslash stays itself") << "a_c" << "a\\_c" << false;
        QTest::newRow("Chinese") << "三国演义" << "%国演%" << true;
        QTest::newRow("no folding beyond ASCII") << "Äpfel" << "ä%" << false;
        QTest::newRow("one character") << "x" << "_" << true;
        QTest::newRow("empty pattern") << "x" << "" << false;
        QTest::newRow("empty text, percent") << "" << "%" << true;
    }
    void like() {
        QFETCH(QString, stored);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        addTitles({stored});
        const qint64 found =
            db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 书籍名称 LIKE ?"), {pattern}).toLongLong();
        QCOMPARE(found, matches ? 1 : 0);
        // Written in the statement itself, and on both sides of OR, the same.
        const qint64 twice = db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 内部编码 LIKE '' || ? "
                                                        "|| '' OR 书籍名称 LIKE ?"),
                                         {pattern, pattern})
                                 .toLongLong();
        QCOMPARE(twice, matches ? 1 : 0);
        // Written without spaces round the parameter, as the file's engine reads it.
        const qint64 tight =
            db().scalar(QStringLiteral("SELECT count(*)FROM 图书资料 WHERE 书籍名称 LIKE?AND 序号>0"), {pattern})
                .toLongLong();
        QCOMPARE(tight, matches ? 1 : 0);
    }

    // NULLs sort first when ascending and last when descending, and the grid's seeks from noted keys pass over
    // none of them and show none twice.
    void nullOrderInSeeks_data() {
        QTest::addColumn<bool>("descending");
        QTest::newRow("ascending") << false;
        QTest::newRow("descending") << true;
    }
    void nullOrderInSeeks() {
        QFETCH(bool, descending);
        Transaction t(db());
        Statement insert = db().prepare(QStringLiteral("INSERT INTO 图书资料(序号,内部编码,添加时间) VALUES(?,?,?)"));
        struct Row {
            qint64 serial;
            QString time;
        };
        std::vector<Row> rows;
        for (int i = 1; i <= 1300; ++i) {
            const QString time = i % 3 == 0 ? QString() : QStringLiteral("2016-02-%1 10:00:00").arg(1 + i % 7, 2, 10, QChar(u'0'));
            insert.reset();
            insert.bindAll({i, QStringLiteral("B%1").arg(i), time.isEmpty() ? QVariant() : QVariant(time)});
            insert.exec();
            rows.push_back({i, time});
        }
        t.commit();
        std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            if (a.time != b.time) {
                const bool less = a.time.isEmpty() ? true : b.time.isEmpty() ? false : a.time < b.time;
                return descending ? !less : less;
            }
            return descending ? a.serial > b.serial : a.serial < b.serial;
        });
        const QString direction = descending ? QStringLiteral(" DESC") : QString();
        QueryModel model(db());
        const QStringList keys{QStringLiteral("添加时间"), QStringLiteral("序号")};
        model.open(QStringLiteral("SELECT 序号,添加时间 FROM 图书资料 ORDER BY 添加时间%1,序号%1").arg(direction), {},
                   descending ? SeekOrder::descending(keys) : SeekOrder::ascending(keys));
        QTRY_VERIFY_WITH_TIMEOUT(model.walkDone(), 20000);
        QCOMPARE(model.totalRows(), qint64(rows.size()));
        // From the end, so that every chunk is read from a noted key.
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            QCOMPARE(model.rawValue(i, QStringLiteral("序号")).toLongLong(), rows[std::size_t(i)].serial);
            const QDateTime shown = DateTimes::parseStored(model.rawValue(i, QStringLiteral("添加时间")).toString());
            QCOMPARE(shown, DateTimes::parseStored(rows[std::size_t(i)].time));
        }
    }

    // Money beyond what 32 bits hold in ten-thousandths, stored, summed in whole units and read back exactly.
    void largeMoney() {
        db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码,单价) VALUES('a',?),('b',?),('c',?)"),
                  {QStringLiteral("300000.1234"), QStringLiteral("214748.3648"), QStringLiteral("99999999.99")});
        QCOMPARE(db().scalar(QStringLiteral("SELECT sum(CAST(round(单价*10000) AS BIGINT)) FROM 图书资料")).toLongLong(),
                 Q_INT64_C(1005147484782));
        Statement read = db().prepare(QStringLiteral("SELECT 单价 FROM 图书资料 ORDER BY 内部编码"));
        QStringList shown;
        while (read.next())
            shown << Money::fromSql(read.value(0)).toString();
        QCOMPARE(shown, (QStringList{"300000.1234", "214748.3648", "99999999.99"}));
    }

    // A text where a number is compared matches nothing, and is no error.
    void textComparedWithInteger_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("found");
        QTest::newRow("a number") << "1" << qint64(1);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("a code") << "9787268007316" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void textComparedWithInteger() {
        QFETCH(QString, typed);
        QFETCH(qint64, found);
        db().exec(QStringLiteral("INSERT INTO 图书资料(序号,内部编码,数量) VALUES(1,'a',1)"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 序号 = ?"), {typed}).toLongLong(), found);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 数量 = ? OR 序号 = ?"), {typed, typed})
                     .toLongLong(),
                 found);
    }

    // A failed statement inside a write: the error reaches the caller, a write left without commit leaves nothing,
    // and the connection goes on working. The server never reports the commit of such a write as done.
    void failedStatementInTransaction() {
        {
            Transaction t(db());
            db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码) VALUES('kept?')"));
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db().exec(QStringLiteral("INSERT INTO 没有的表(x) VALUES(1)")));
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toLongLong(), qint64(0));
        {
            Transaction t(db());
            db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码) VALUES('kept?')"));
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db().exec(QStringLiteral("INSERT INTO 没有的表(x) VALUES(1)")));
            if (TestFixture::onServer())
                QVERIFY_THROWS_EXCEPTION(DatabaseError, t.commit());
            else
                t.commit(); // the file's engine keeps the statements that succeeded
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toLongLong(),
                 TestFixture::onServer() ? 0 : 1);
        QVERIFY(!db().inTransaction());
        QCOMPARE(db().scalar(QStringLiteral("SELECT 1")).toLongLong(), qint64(1));
    }

    // A NUL inside a text: the file keeps it, the server refuses the write; neither cuts the text short.
    void textWithNul() {
        const QString title = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
        if (TestFixture::onServer()) {
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     db().exec(QStringLiteral("INSERT INTO 图书资料(书籍名称) VALUES(?)"), {title}));
            QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toLongLong(), qint64(0));
        } else {
            db().exec(QStringLiteral("INSERT INTO 图书资料(书籍名称) VALUES(?)"), {title});
            QCOMPARE(db().scalar(QStringLiteral("SELECT 书籍名称 FROM 图书资料")).toString(), title);
        }
    }

    // Moments bound with and without milliseconds, and a midnight, read back as they were and found by the day's
    // period.
    void dateTimeTexts() {
        const QList<QDateTime> moments{QDateTime(QDate(2016, 2, 29), QTime(10, 11, 12)),
                                       QDateTime(QDate(2016, 2, 29), QTime(10, 11, 12, 345)),
                                       QDateTime(QDate(2016, 2, 29), QTime(0, 0)),
                                       QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59, 999))};
        for (const QDateTime& moment : moments)
            db().exec(QStringLiteral("INSERT INTO 零售单(单据号,添加时间) VALUES('1',?)"), {moment});
        db().exec(QStringLiteral("INSERT INTO 零售单(单据号,添加时间) VALUES('1',?)"), {QStringLiteral("2016-02-29 10:11:12")});
        db().exec(QStringLiteral("INSERT INTO 零售单(单据号,添加时间) VALUES('1',?)"), {QStringLiteral("2016-03-01")});
        Statement read = db().prepare(QStringLiteral("SELECT 添加时间 FROM 零售单 ORDER BY 序号"));
        QList<QDateTime> back;
        while (read.next())
            back << DateTimes::parseStored(read.value(0).toString());
        QCOMPARE(back.mid(0, 4), moments);
        QCOMPARE(back.at(4), moments.at(0));
        const QString day = DateTimes::periodCondition(QStringLiteral("添加时间"), DateTimes::dayPeriod(QDate(2016, 2, 29)));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 零售单 WHERE ") + day).toLongLong(), qint64(5));
    }

    // The pieces of the dialect: day numbers and their texts, and the leading number of a text.
    void dialectPieces() {
        const SqlDialect& d = db().dialect();
        QCOMPARE(db().scalar(QStringLiteral("SELECT ") + d.dayText(d.dayNumber(QStringLiteral("?")) + QStringLiteral("+1")),
                             {QStringLiteral("2016-02-28")})
                     .toString(),
                 QStringLiteral("2016-02-29"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT CAST(") + d.dayNumber(QStringLiteral("?")) + u'-' +
                                 d.dayNumber(QStringLiteral("?")) + QStringLiteral(" AS INTEGER)"),
                             {QStringLiteral("2016-03-01"), QStringLiteral("2016-02-28 23:59:59.999")})
                     .toLongLong(),
                 qint64(2));
        for (const auto& [text, number] : std::initializer_list<std::pair<QString, qint64>>{
                 {QStringLiteral("0042"), 42}, {QStringLiteral("12ab"), 12}, {QStringLiteral("ab"), 0}, {QString(), 0}})
            QCOMPARE(db().scalar(QStringLiteral("SELECT ") + d.leadingInteger(QStringLiteral("?")), {text}).toLongLong(),
                     number);
    }
};

QTEST_GUILESS_MAIN(EnginesTest)
#include "EnginesTest.moc"
