// The shop data generator: its codes, and the invariants of a small generated shop read back from the
// encrypted file (bill headers and numbering, totals, loans, stored forms, schema, encryption, determinism).
#include "shopgen/ShopGenerator.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "core/SqlText.h"
#include "shopgen/ShopCodes.h"
#include "shopgen/ShopTexts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Forty days up to just after a leap February, quiet enough to stay small but with a three-digit suffix
// that February's bills run past, and a discount that makes the rounding of the discounted total matter.
ShopPlan smallPlan(quint64 seed = 7) {
    // The plan's days are taken below as forty opening days of eleven hours each, and three
    // calendar months (2024-01 to 2024-03) must be reached.
    ShopPlan plan = ShopPlan::forDays(QDate(2024, 3, 3), 40);
    plan.seed = seed;
    plan.suffixLength = 3;
    // The same factor is parsed again in totalsAddUpExactly; the two must stay equal.
    plan.discount = QStringLiteral("0.85");
    plan.billsPerHour = 4;
    plan.loansPerDay = 25;
    // countsMatchTheRowsAndTheShopHasItsShape expects exactly these 1000 books and 400 persons. It
    // expects the bill and loan rates above within 20 percent.
    plan.books = 1000;
    plan.persons = 400;
    return plan;
}

// Returns the first column of every row as text, in the query's order, so two results can be
// compared as lists.
QStringList column(Database& db, const QString& sql) {
    QStringList values;
    Statement q = db.prepare(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// A NULL result, such as max() over an empty table, comes out as 0.
qint64 count(Database& db, const QString& sql) {
    return db.scalar(sql).toLongLong();
}

// Every row of every table, in serial order, as text: equal digests mean equal shops. The database's identity is
// random by design, and left out.
QByteArray contentDigest(const QString& file) {
    // Opens with the program's own password, so a file that does not take it fails here.
    Database db;
    db.open(file, databasePassword());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& table :
         column(db, QStringLiteral(
                        "SELECT name FROM sqlite_master WHERE type='table' AND name<>'数据库标识' ORDER BY name"))) {
        // By the first two columns (a table of one column by that one).
        qint64 columns = 0;
        // Counts the table's columns by stepping through the table_info rows. The table name goes
        // in as a quoted literal.
        for (Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quotedLiteral(table)));
             info.next();)
            ++columns;
        // Ordering by the first one or two columns makes the rows come out in a fixed order,
        // whatever order they are stored in. The table name itself is inserted unquoted.
        Statement q = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, columns > 1 ? "1, 2" : "1"));
        while (q.next()) {
            // Each value is hashed with its type name, so a number and the same digits stored as
            // text give different digests.
            for (int c = 0; c < q.columnCount(); ++c)
                hash.addData(
                    (q.value(c).toString() + u'|' + QString::fromLatin1(q.value(c).typeName()) + u'\n').toUtf8());
        }
    }
    return hash.result();
}

} // namespace

// initTestCase generates one small shop once and keeps it open in m_db for every later slot. Qt
// Test runs the slots in declaration order, and refusesAnExistingFileAndABadPlan, which closes and
// reopens m_db, comes last of the slots that read it.
class ShopGeneratorTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;
    ShopCounts m_counts;
    Database m_db;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_file = path(QStringLiteral("Main"));
        QStringList parts;
        // The progress callback must report a fraction between 0 and 1 each time, and the last
        // part it names must be "done".
        m_counts = generateShop(m_file, smallPlan(), [&](const QString& part, double done) {
            QVERIFY(done >= 0 && done <= 1);
            parts << part;
        });
        QCOMPARE(parts.last(), QStringLiteral("done"));
        m_db.open(m_file, databasePassword());
    }

    void isbnCheckDigits_data() {
        QTest::addColumn<QString>("firstTwelve");
        QTest::addColumn<QString>("check");
        // Weights 1 and 3 alternate over the twelve digits: 9+21+8+0+3+0+6+12+0+18+1+15 = 93, and
        // (10 - 93 % 10) % 10 gives 7.
        QTest::newRow("textbook example") << "978030640615"
                                          << "7";
        QTest::newRow("Chinese publisher") << "978702000220"
                                           << "7";
        QTest::newRow("sum already a multiple of ten") << "978711121382"
                                                       << "6";
        // Input of the wrong length or with a non-digit gives a null character, which the test
        // compares as the empty string.
        QTest::newRow("eleven digits") << "97870200022"
                                       << "";
        QTest::newRow("a letter") << "97870200022X"
                                  << "";
    }
    void isbnCheckDigits() {
        QFETCH(QString, firstTwelve);
        QFETCH(QString, check);
        const QChar digit = ShopCodes::isbn13CheckDigit(firstTwelve);
        QCOMPARE(digit.isNull() ? QString() : QString(digit), check);
        if (!check.isEmpty()) {
            QVERIFY(ShopCodes::isValidIsbn13(firstTwelve + check));
            // Adds one to the check digit modulo 10 (7 becomes 8, 9 becomes 0), so the result
            // always differs from the correct digit and must be rejected.
            const QChar wrong(u'0' + (check.at(0).unicode() - u'0' + 1) % 10);
            QVERIFY(!ShopCodes::isValidIsbn13(firstTwelve + wrong));
        }
        QVERIFY(ShopCodes::isValidIsbn13(ShopCodes::chineseIsbn13(107, 42)));
        // In this example, the prefix 9787 is followed by the publisher 107 and the title 42,
        // written as 00042.
        QVERIFY(ShopCodes::chineseIsbn13(107, 42).startsWith(QStringLiteral("978710700042")));
    }

    void identityCheckCharacters_data() {
        QTest::addColumn<QString>("firstSeventeen");
        QTest::addColumn<QString>("check");
        // The check character may be the letter X as well as a digit. Sixteen characters give a
        // null character.
        QTest::newRow("X") << "11010519491231002"
                           << "X";
        QTest::newRow("digit") << "44052418800101001"
                               << "4";
        QTest::newRow("too short") << "4405241880010100"
                                   << "";
    }
    void identityCheckCharacters() {
        QFETCH(QString, firstSeventeen);
        QFETCH(QString, check);
        const QChar c = ShopCodes::identityCheckCharacter(firstSeventeen);
        QCOMPARE(c.isNull() ? QString() : QString(c), check);
    }

    void billNumbers_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("suffixLength");
        QTest::addColumn<QString>("number");
        // The day of the month plays no part (the 30th and the 1st both give 201611). The count is
        // zero-padded to the suffix length: 42 with length 6 gives "201611" + "000042".
        QTest::newRow("first of a month") << QDate(2016, 11, 30) << qint64(1) << 6 << "201611000001";
        QTest::newRow("forty-second") << QDate(2016, 11, 1) << qint64(42) << 6 << "201611000042";
        // A count wider than the suffix, here 1000 with length 3, is written in full rather than
        // cut or wrapped.
        QTest::newRow("past the padding") << QDate(2016, 11, 1) << qint64(1000) << 3 << "2016111000";
        QTest::newRow("January") << QDate(2020, 1, 15) << qint64(7) << 9 << "202001000000007";
    }
    void billNumbers() {
        QFETCH(QDate, month);
        QFETCH(qint64, n);
        QFETCH(int, suffixLength);
        QFETCH(QString, number);
        QCOMPARE(ShopCodes::billNumber(month, n, suffixLength), number);
        qint64 read = 0;
        // Parsing with the same month and suffix length must give the count back.
        QVERIFY(ShopCodes::parseBillNumber(number, month, suffixLength, &read));
        QCOMPARE(read, n);
    }

    void notBillNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("suffixLength");
        // Each row breaks one rule: five suffix digits where six are required, December against
        // November, a count of zero, a letter, and "0001000", which is zero-padded wider than its
        // length (only the unpadded 1000 is accepted).
        QTest::newRow("suffix too short") << "20161100042" << 6;
        QTest::newRow("other month") << "201612000042" << 6;
        QTest::newRow("zero") << "201611000000" << 6;
        QTest::newRow("a letter") << "20161100004a" << 6;
        QTest::newRow("padded past its length") << "2016110001000" << 3;
    }
    void notBillNumbers() {
        QFETCH(QString, text);
        QFETCH(int, suffixLength);
        QVERIFY(!ShopCodes::parseBillNumber(text, QDate(2016, 11, 1), suffixLength));
    }

    void fileIsAnEncryptedDatabaseOfTheProgram() {
        QFile raw(m_file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // An unencrypted SQLite file starts with the text "SQLite format 3". An encrypted one must
        // not.
        QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
        // No rollback journal may be left beside the file once generation has finished.
        QVERIFY(!QFile::exists(m_file + QStringLiteral("-journal")));
        Database wrong;
        // A wrong password must fail on open with DatabaseError, not later.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, wrong.open(m_file, databasePassword() + QStringLiteral("x")));

        // The same tables and indexes as a database the program made, and full auto-vacuum like it.
        Database fresh;
        fresh.open(path(QStringLiteral("fresh")), databasePassword());
        ensureSchema(fresh);
        const QString objects =
            QStringLiteral("SELECT type || ' ' || name || ' ' || sql FROM sqlite_master ORDER BY 1");
        // Compares every schema object's type, name and SQL text, sorted, against a database made
        // by ensureSchema.
        QCOMPARE(column(m_db, objects), column(fresh, objects));
        // The value 1 is full auto-vacuum.
        QCOMPARE(m_db.scalar(QStringLiteral("PRAGMA auto_vacuum")).toInt(), 1);
        QCOMPARE(m_db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    void sqlcipherClientOpensItWithThePassword() {
        const QString client = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        // Needs the external sqlcipher shell on the PATH. The key goes in through standard input.
        QVERIFY2(!client.isEmpty(), "the sqlcipher client is not installed (scripts/setup-packages installs it)");
        QProcess process;
        process.start(client, {m_file});
        QVERIFY(process.waitForStarted());
        QString key = databasePassword();
        // Doubling each single quote keeps the password a valid SQL string literal.
        key.replace(u'\'', QStringLiteral("''"));
        process.write((QStringLiteral("PRAGMA key='%1';\nSELECT count(*) FROM 零售单;\n").arg(key)).toUtf8());
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // Each 零售单 row is one bill line, so the client's count must equal billLines.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QString::number(m_counts.billLines));
    }

    void countsMatchTheRowsAndTheShopHasItsShape() {
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 图书资料")), m_counts.books);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 状态=0")), m_counts.withdrawnBooks);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 人员资料")), m_counts.persons);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 人员资料 WHERE 状态='已挂失'")), m_counts.lostCards);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(DISTINCT 单据号) FROM 零售单")), m_counts.bills);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 零售单")), m_counts.billLines);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 租借单")), m_counts.loans);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 租借单 WHERE 归还时间 IS NULL")), m_counts.openLoans);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 出版发行社")), m_counts.publishers);
        // The generator writes no operators.
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 管理员")), 0); // the program adds admin itself

        QCOMPARE(m_counts.books, qint64(1000));
        QCOMPARE(m_counts.persons, qint64(400));
        QVERIFY(m_counts.withdrawnBooks > 0 && m_counts.lostCards > 0);
        QVERIFY(m_counts.openLoans > 0 && m_counts.openLoans < m_counts.loans);
        QVERIFY(m_counts.renewedLoans > 0);
        // Forty days times eleven opening hours (09:00 to 19:59, as
        // recordsHoldValidCodesAndStoredForms checks) gives the rate to compare with billsPerHour.
        const double perHour = double(m_counts.bills) / (40 * 11);
        QVERIFY2(perHour > 4 * 0.8 && perHour < 4 * 1.2, qPrintable(QString::number(perHour)));
        const double loansPerDay = double(m_counts.loans) / 40;
        QVERIFY2(loansPerDay > 25 * 0.8 && loansPerDay < 25 * 1.2, qPrintable(QString::number(loansPerDay)));
        const double linesPerBill = double(m_counts.billLines) / double(m_counts.bills);
        // A bill has between 2.5 and 3.5 lines on average.
        QVERIFY2(linesPerBill > 2.5 && linesPerBill < 3.5, qPrintable(QString::number(linesPerBill)));
    }

    // Every line repeats its bill's header, so all header columns must agree within one 单据号. 类别数量
    // must equal the number of lines, and 购书总数量 the sum of 数量.
    void everyLineOfABillCarriesItsHeaderAndKindCount() {
        QCOMPARE(column(m_db, QStringLiteral("SELECT 单据号 FROM 零售单 GROUP BY 单据号 HAVING "
                                             "count(DISTINCT 书店名称)>1 OR count(DISTINCT 类别数量)>1 OR "
                                             "count(DISTINCT 购书总数量)>1 OR count(DISTINCT 订单总金额)>1 OR "
                                             "count(DISTINCT 折扣总金额)>1 OR count(DISTINCT 实收)>1 OR "
                                             "count(DISTINCT 找零)>1 OR count(DISTINCT 添加时间)>1 OR "
                                             "count(*)<>max(类别数量) OR sum(数量)<>max(购书总数量)")),
                 QStringList());
        // A bill's lines are written together.
        QCOMPARE(column(m_db, QStringLiteral("SELECT 单据号 FROM 零售单 GROUP BY 单据号 "
                                             "HAVING max(序号)-min(序号)+1<>count(*)")),
                 QStringList());
        // Every bill carries the same single shop name.
        QCOMPARE(column(m_db, QStringLiteral("SELECT DISTINCT 书店名称 FROM 零售单")), QStringList{"墨香书屋"});
    }

    void totalsAddUpExactly() {
        // Must be the same factor as the plan's discount.
        const Money factor = Money::parseOrThrow(QStringLiteral("0.85"), QLocale::c());
        QMap<QString, Money> orderOf;
        QMap<QString, int> failures;
        Statement q = m_db.prepare(QStringLiteral("SELECT 单据号,单价,数量,金额,订单总金额,折扣总金额,实收,找零,"
                                                  "typeof(折扣总金额) FROM 零售单 ORDER BY 序号"));
        QMap<QString, Money> lineSums;
        while (q.next()) {
            const QString number = q.text(QStringLiteral("单据号"));
            const Money price = Money::fromSql(q.value(QStringLiteral("单价")));
            const Money amount = Money::fromSql(q.value(QStringLiteral("金额")));
            // Money arithmetic is compared exactly: price times quantity must equal the line
            // amount.
            if (price * q.value(QStringLiteral("数量")).toLongLong() != amount)
                ++failures[QStringLiteral("line amount")];
            lineSums[number] += amount;
            const Money order = Money::fromSql(q.value(QStringLiteral("订单总金额")));
            orderOf[number] = order;
            const Money discounted = Money::fromSql(q.value(QStringLiteral("折扣总金额")));
            // The discounted total must be the order total times the factor, after the rounding
            // that toRounded1 gives and parsing that text back.
            if (Money::parseOrThrow((order * factor).toRounded1(), QLocale::c()) != discounted)
                ++failures[QStringLiteral("discounted total")];
            const Money received = Money::fromSql(q.value(QStringLiteral("实收")));
            const Money change = Money::fromSql(q.value(QStringLiteral("找零")));
            // The amount received covers the discounted total, and the change is exactly the
            // difference.
            if (received < discounted || received - discounted != change)
                ++failures[QStringLiteral("received and change")];
        }
        // orderOf keeps the last line's order total for each bill. The header check above makes
        // every line's value the same, so this compares each bill's order total with the sum of
        // its lines.
        for (auto it = lineSums.cbegin(); it != lineSums.cend(); ++it) {
            if (orderOf.value(it.key()) != it.value())
                ++failures[QStringLiteral("order total")];
        }
        // Counting failures by kind shows which rule broke and how often, instead of stopping at
        // the first bad line.
        QCOMPARE(failures, (QMap<QString, int>()));
        // There is one entry per bill number.
        QCOMPARE(qint64(lineSums.size()), m_counts.bills);
    }

    void billsAreNumberedMonthByMonthAsTheCounterDoes() {
        // Walking the bills in the order they were written, each number is its month's prefix and the count of
        // the month's earlier bills plus one; the three-digit suffix grows past 999 instead of wrapping.
        Statement q = m_db.prepare(QStringLiteral("SELECT 单据号, min(添加时间) AS t FROM 零售单 GROUP BY 单据号 "
                                                  "ORDER BY min(序号)"));
        // Keyed by yyyyMM. The QMap keeps the keys sorted, which the comparison of the month list
        // below relies on.
        QMap<QString, qint64> inMonth;
        QStringList wrong;
        qint64 longest = 0;
        while (q.next()) {
            const QString number = q.text(QStringLiteral("单据号"));
            const QDate day = DateTimes::parseStored(q.text(QStringLiteral("t"))).date();
            // n is the running count of bills in that month so far, including this one.
            const qint64 n = ++inMonth[day.toString(QStringLiteral("yyyyMM"))];
            // The 3 must match the plan's suffixLength.
            if (number != ShopCodes::billNumber(day, n, 3))
                wrong << number;
            longest = qMax(longest, qint64(number.size()));
        }
        QCOMPARE(wrong, QStringList());
        QCOMPARE(inMonth.keys(),
                 (QList<QString>{QStringLiteral("202401"), QStringLiteral("202402"), QStringLiteral("202403")}));
        // February must pass 999 bills, so its suffix reaches four digits.
        QVERIFY(inMonth.value(QStringLiteral("202402")) > 999);
        // Six digits of year and month plus the four-digit suffix give 10 characters.
        QCOMPARE(longest, qint64(10));
    }

    void loansAreConsistent() {
        // Renewals are stored as integers from 0 to 9.
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 租借单 WHERE 续借 NOT BETWEEN 0 AND 9 "
                                            "OR typeof(续借)<>'integer'")),
                 0);
        QStringList wrong;
        Statement q = m_db.prepare(QStringLiteral("SELECT 序号,借出时间,归还时间 FROM 租借单"));
        while (q.next()) {
            const QString lent = q.text(QStringLiteral("借出时间"));
            const QString back = q.text(QStringLiteral("归还时间"));
            // A loan's lending time must be a valid stored time of 23 characters.
            if (lent.size() != 23 || !DateTimes::parseStored(lent).isValid())
                wrong << q.text(QStringLiteral("序号")) + QStringLiteral(" lent ") + lent;
            // A NULL return time is a loan still open, so it has no return time to check.
            if (q.value(QStringLiteral("归还时间")).isNull())
                continue;
            // A return time is 19 characters long and strictly later than the lending time.
            if (back.size() != 19 || !(DateTimes::parseStored(back) > DateTimes::parseStored(lent)))
                wrong << q.text(QStringLiteral("序号")) + QStringLiteral(" returned ") + back;
        }
        QCOMPARE(wrong, QStringList());
        // The person and book columns are copies of records that exist.
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 租借单 r WHERE NOT EXISTS (SELECT 1 FROM 人员资料 p "
                                            "WHERE p.人员编码=r.人员编码 AND p.姓名=r.姓名 AND p.证件号码=r.证件号码 "
                                            "AND p.押金=r.押金) OR NOT EXISTS (SELECT 1 FROM 图书资料 b WHERE "
                                            "b.内部编码=r.内部编码 AND b.书籍名称=r.书籍名称 AND b.单价=r.单价)")),
                 0);
    }

    // Every person's 押金 is the sum of their deposit movements, as the program keeps it (the desk would otherwise
    // write a correcting movement at the first deposit it takes).
    void depositsAreTheirMovementsSums() {
        // Without any movements, the sum check below would only test that every deposit is zero.
        QVERIFY(count(m_db, QStringLiteral("SELECT count(*) FROM 押金流水")) > 0);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 人员资料 p WHERE coalesce(p.押金,0)<>(SELECT "
                                            "coalesce(sum(m.金额),0) FROM 押金流水 m WHERE m.人员编码=p.人员编码)")),
                 0);
    }

    // Every book code must be a valid ISBN-13.
    void recordsHoldValidCodesAndStoredForms() {
        QStringList codes = column(m_db, QStringLiteral("SELECT 内部编码 FROM 图书资料"));
        QStringList invalid;
        for (const QString& code : codes) {
            if (!ShopCodes::isValidIsbn13(code))
                invalid << code;
        }
        QCOMPARE(invalid, QStringList());
        // Only distinct codes count, so the size matching the book count shows that no code
        // repeats.
        codes.removeDuplicates();
        QCOMPARE(qint64(codes.size()), m_counts.books);
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(DISTINCT 人员编码) FROM 人员资料")), m_counts.persons);

        Statement persons = m_db.prepare(QStringLiteral("SELECT 证件号码, 性别 FROM 人员资料"));
        while (persons.next()) {
            const QString id = persons.text(QStringLiteral("证件号码"));
            // The first seventeen characters of an identity number determine its eighteenth.
            QCOMPARE(id.size(), 18);
            QCOMPARE(ShopCodes::identityCheckCharacter(id.left(17)), id.at(17));
            // The seventeenth character (index 16) gives the sex: an odd digit is 男 and an even
            // one 女.
            QCOMPARE(persons.text(QStringLiteral("性别")),
                     (id.at(16).digitValue() % 2) ? QStringLiteral("男") : QStringLiteral("女"));
        }

        // Money is stored as numbers, times in the bound form within opening hours, every table in time order.
        QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM 零售单 WHERE typeof(单价)='text' OR "
                                            "typeof(金额)='text' OR typeof(订单总金额)='text' OR typeof(实收)='text'")),
                 0);
        for (const QString& table :
             {QStringLiteral("图书资料"), QStringLiteral("人员资料"), QStringLiteral("零售单")}) {
            // substr(…,12,8) takes the hh:mm:ss part after the date and its separator, which must
            // fall within opening hours.
            QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM %1 WHERE length(添加时间)<>23 OR "
                                                "substr(添加时间,12,8) NOT BETWEEN '09:00:00' AND '19:59:59'")
                                     .arg(table)),
                     0);
            // Rows with consecutive 序号 never go back in time.
            QCOMPARE(count(m_db, QStringLiteral("SELECT count(*) FROM %1 a JOIN %1 b ON b.序号=a.序号+1 "
                                                "WHERE b.添加时间<a.添加时间")
                                     .arg(table)),
                     0);
        }
    }

    void textsFitTheirColumns_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("width");
        QTest::newRow("title") << "图书资料"
                               << "书籍名称" << 50;
        QTest::newRow("author") << "图书资料"
                                << "作者" << 20;
        QTest::newRow("book publisher") << "图书资料"
                                        << "出版发行社" << 30;
        QTest::newRow("classification") << "图书资料"
                                        << "中图分类号" << 15;
        QTest::newRow("publisher list") << "出版发行社"
                                        << "出版发行社" << 20;
        QTest::newRow("person name") << "人员资料"
                                     << "姓名" << 10;
        QTest::newRow("phone") << "人员资料"
                               << "电话号码" << 15;
        QTest::newRow("bill number") << "零售单"
                                     << "单据号" << 20;
    }
    void textsFitTheirColumns() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, width);
        // Table and column names come from the data rows and are inserted unquoted.
        QVERIFY(count(m_db, QStringLiteral("SELECT max(length(%1)) FROM %2").arg(column, table)) <= width);
        // Every value in the column must be present and stored as text.
        QVERIFY(count(m_db, QStringLiteral("SELECT count(*) FROM %2 WHERE %1 IS NULL OR typeof(%1)<>'text'")
                                .arg(column, table)) == 0);
    }

    void sameSeedSameShopOtherSeedOtherShop() {
        ShopPlan plan = smallPlan();
        // Three days keep the three generations quick, while the seed still decides the whole
        // content.
        plan.days = 3;
        generateShop(path(QStringLiteral("a")), plan);
        generateShop(path(QStringLiteral("b")), plan);
        plan.seed = 8;
        generateShop(path(QStringLiteral("c")), plan);
        const QByteArray a = contentDigest(path(QStringLiteral("a")));
        QCOMPARE(contentDigest(path(QStringLiteral("b"))), a);
        // Seed 8 must give a different shop.
        QVERIFY(contentDigest(path(QStringLiteral("c"))) != a);
    }

    void refusesAnExistingFileAndABadPlan() {
        // Hashes the file's bytes so that any change made by the refused run shows.
        const QByteArray before = QCryptographicHash::hash(
            [&] {
                QFile f(m_file);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }(),
            QCryptographicHash::Sha256);
        // The file is closed so that the generator's refusal comes from the file existing, not
        // from it being in use.
        m_db.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, generateShop(m_file, smallPlan()));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before);
        // Reopened with the program's password, so m_db again holds the file open.
        m_db.open(m_file, databasePassword());

        ShopPlan plan = smallPlan();
        // A discount that does not parse must throw before any file is written.
        plan.discount = QStringLiteral("abc");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, generateShop(path(QStringLiteral("bad")), plan));
        QVERIFY(!QFile::exists(path(QStringLiteral("bad"))));
    }
};

// Runs the tests with a QCoreApplication and no widgets.
QTEST_GUILESS_MAIN(ShopGeneratorTest)
#include "ShopGeneratorTest.moc"
