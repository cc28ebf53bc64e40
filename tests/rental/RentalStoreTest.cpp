// The rental logic on a real encrypted database: what a loan copies, which loan return and renew take, and the
// guarded writes.

#include "rental/RentalStore.h"
#include "RentalTestSupport.h"
#include "core/Database.h"
#include "core/Settings.h"
#include "rental/RentalRules.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"
#include "support/TwoTills.h"

#include <QLocale>
#include <QTest>

#include <memory>

// Each test starts with an empty shop and no Config.ini in the fixture's directory, so no settings
// file from an earlier test is read. cleanup puts the C locale back after lendCopiesTheFoundValues
// switches to German.
class RentalStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx; // one database for the whole class
    Database& db() { return m_fx->db(); }

    // Returns the lend time, return time and renewal count of one loan, or an empty list when
    // there is no such loan.
    QVariantList loan(qint64 serial) {
        const auto rows = rowsOf(db(), "SELECT 借出时间,归还时间,续借 FROM 租借单 WHERE 序号=?", {serial});
        return rows.value(0);
    }

private slots:
    void initTestCase() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init() {
        clearShop(db());
        QFile::remove(m_fx->path("Config.ini"));
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // A loan copies the person and the book as found; the amounts keep the stored values, whatever the
    // regional decimal separator.
    void lendCopiesTheFoundValues_data() {
        QTest::addColumn<QVariant>("deposit");
        QTest::addColumn<QString>("depositType");
        // A whole deposit is stored as an SQL integer and a fractional one as a real. The copy
        // must keep that type.
        QTest::newRow("whole deposit") << QVariant(100) << "integer";
        QTest::newRow("deposit with decimals") << QVariant(12.5) << "real";
    }
    void lendCopiesTheFoundValues() {
        QFETCH(QVariant, deposit);
        QFETCH(QString, depositType);
        // Under the German locale a locale-formatted 9.5 would read "9,5". The checks below show
        // that the found texts and the copied amounts keep the stored form.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // decimal comma
        addPerson(db(), "P1", "正常", deposit);
        addBook(db(), "B1", "红楼梦", 9.5);
        const auto person = findDeskPerson(db(), "P1");
        const auto book = findDeskBook(db(), "B1");
        QVERIFY(person && book);
        QCOMPARE(person->depositText, deposit.toString());
        QCOMPARE(book->priceText, QStringLiteral("9.5"));

        const QDateTime lent(QDate(2016, 2, 29), QTime(10, 11, 12));
        // The lend time is stored with milliseconds, while return times are stored as seconds
        // text.
        const qint64 serial = lendBook(db(), *person, *book, lent);
        const auto rows =
            rowsOf(db(),
                   "SELECT 人员编码,姓名,性别,押金,typeof(押金),证件号码,电话号码,内部编码,书籍名称,作者,"
                   "单价,typeof(单价),出版发行社,中图分类号,介质,借出时间,归还时间,续借 FROM 租借单 WHERE 序号=?",
                   {serial});
        QCOMPARE(rows.size(), 1);
        const QVariantList expected{"P1",
                                    "张三",
                                    "男",
                                    deposit,
                                    depositType,
                                    "110101199003071234",
                                    "13912345678",
                                    "B1",
                                    "红楼梦",
                                    "曹雪芹",
                                    9.5,
                                    "real",
                                    "人民文学出版社",
                                    "I242.4",
                                    "图书",
                                    "2016-02-29 10:11:12.000",
                                    QVariant(),
                                    0};
        QCOMPARE(rows.at(0).size(), expected.size());
        // The loop compares as strings, so a null cell and an empty string would both pass. The
        // next line tells the null return time apart.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(rows.at(0).at(i).toString(), expected.at(i).toString());
        QVERIFY(rows.at(0).at(16).isNull());
    }

    void lookupsTakeTheCodeAsTyped() {
        addPerson(db(), "P1");
        // The last argument marks the book as withdrawn from the catalogue, as the comment below
        // on the lookup says.
        addBook(db(), "B0", "下架的书", 5, 0);
        QVERIFY(findDeskPerson(db(), "P1"));
        // The code must match exactly: no trimming, no case folding, and an empty code finds
        // nothing.
        QVERIFY(!findDeskPerson(db(), "P1 "));
        QVERIFY(!findDeskPerson(db(), "p1"));
        QVERIFY(!findDeskPerson(db(), ""));
        QVERIFY(findDeskBook(db(), "B0")); // withdrawn from the catalogue, still found
        QVERIFY(!findDeskBook(db(), " B0"));
    }

    void mayBorrow_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored"); // "-" for no stored person
        QTest::addColumn<bool>("allowed");
        QTest::newRow("normal") << "正常"
                                << "正常" << true;
        // Blanks around the shown status are ignored.
        QTest::newRow("shown with blanks around") << " 正常 "
                                                  << "正常" << true;
        QTest::newRow("lost card") << "已挂失"
                                   << "已挂失" << false;
        QTest::newRow("empty status") << ""
                                      << "" << false;
        // The stored status decides. A card reported lost after the lookup refuses the loan even
        // though the desk still shows 正常.
        QTest::newRow("reported lost after the lookup") << "正常"
                                                        << "已挂失" << false;
        QTest::newRow("person gone since the lookup") << "正常"
                                                      << "-" << false;
    }
    void mayBorrow() {
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(bool, allowed);
        // With "-" no person is added, as if they had been deleted since the lookup.
        if (stored != "-")
            addPerson(db(), "P1", stored);
        // The global function is named explicitly because this slot has the same name.
        QCOMPARE(::mayBorrow(db(), "P1", shown), allowed);
    }

    void openLoansAreCountedPerPerson() {
        addLoan(db(), "P1", "B1", "2016-02-01 10:00:00.000");
        addLoan(db(), "P1", "B2", "2016-02-02 10:00:00.000");
        addLoan(db(), "P1", "B3", "2016-02-03 10:00:00.000", "2016-02-04 10:00:00");
        addLoan(db(), "P2", "B1", "2016-02-03 10:00:00.000");
        // P1's returned loan and P2's loan of the same book are not counted. A person with no
        // loans counts 0.
        QCOMPARE(openLoanCount(db(), "P1"), 2);
        QCOMPARE(openLoanCount(db(), "P3"), 0);
        QCOMPARE(
            lendQuestion("P1", 2, "红楼梦"),
            QStringLiteral("人员编码：P1  未归还书籍数为：2 本\r\n\r\n书籍名称：红楼梦\r\n\r\n 确定要借出该书吗?"));
    }

    // With the same book out twice to one person, return and renew take the oldest loan; a returned loan and
    // another person's loan are never taken; a missing renewal count reads as 0.
    void findOpenLoanTakesTheOldest() {
        addLoan(db(), "P1", "B1", "2016-01-01 10:00:00.000", "2016-01-05 10:00:00");
        addLoan(db(), "P2", "B1", "2016-01-02 10:00:00.000");
        // The null renewal count is the case the test reads back as 0.
        const qint64 older = addLoan(db(), "P1", "B1", "2016-01-03 10:00:00.000", {}, QVariant());
        addLoan(db(), "P1", "B1", "2016-01-04 10:00:00.000", {}, 1);
        const auto found = findOpenLoan(db(), "P1", "B1");
        QVERIFY(found);
        // Of P1's two open B1 loans, the one lent 01-03 is older than the one lent 01-04, so it is
        // taken.
        QCOMPARE(found->serial, older);
        QCOMPARE(found->renewals, 0);
        // The lend text comes back as stored, milliseconds included.
        QCOMPARE(found->lentText, QStringLiteral("2016-01-03 10:00:00.000"));
        QVERIFY(!findOpenLoan(db(), "P1", "B2"));
        QVERIFY(!findOpenLoan(db(), "P3", "B1"));
    }

    void returnClosesOnlyAnOpenLoan() {
        const qint64 open = addLoan(db(), "P1", "B1", "2016-01-03 10:00:00.000");
        const qint64 returned = addLoan(db(), "P1", "B1", "2016-01-01 10:00:00.000", "2016-01-02 09:00:00");
        const QDateTime now(QDate(2016, 2, 29), QTime(10, 11, 12, 999));

        QVERIFY(returnLoan(db(), open, now));
        // The return time is stored to the second: 10:11:12.999 becomes "10:11:12", cut and not
        // rounded.
        QCOMPARE(loan(open).at(1).toString(), QStringLiteral("2016-02-29 10:11:12"));
        // Returned already, or no such loan: nothing is written and the caller hears of it.
        QVERIFY(!returnLoan(db(), returned, now));
        QCOMPARE(loan(returned).at(1).toString(), QStringLiteral("2016-01-02 09:00:00"));
        // A second return a day later is refused, and the first return time stays.
        QVERIFY(!returnLoan(db(), open, now.addDays(1)));
        QCOMPARE(loan(open).at(1).toString(), QStringLiteral("2016-02-29 10:11:12"));
        // A serial with no loan behind it is refused the same way.
        QVERIFY(!returnLoan(db(), 99999, now));
    }

    void renewIsGuarded_data() {
        QTest::addColumn<QVariant>("renewals");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<int>("maxRenewals");
        QTest::addColumn<bool>("renewed");
        // A renewal is allowed only while the count is below the limit: 0 < 1 renews, while 1 = 1
        // refuses.
        QTest::newRow("below the limit") << QVariant(0) << false << 1 << true;
        QTest::newRow("at the limit") << QVariant(1) << false << 1 << false;
        QTest::newRow("missing count reads as 0") << QVariant() << false << 1 << true;
        QTest::newRow("limit 0 refuses") << QVariant(0) << false << 0 << false;
        QTest::newRow("setting outside the list refuses") << QVariant(0) << false << -1 << false;
        // A returned loan is refused even with a limit of 9.
        QTest::newRow("returned loan") << QVariant(0) << true << 9 << false;
    }
    void renewIsGuarded() {
        QFETCH(QVariant, renewals);
        QFETCH(bool, returned);
        QFETCH(int, maxRenewals);
        QFETCH(bool, renewed);
        const qint64 serial = addLoan(db(), "P1", "B1", "2016-01-03 10:00:00.000",
                                      returned ? QVariant("2016-01-04 10:00:00") : QVariant(), renewals);
        // A null count reads as 0 here, the same as in renewLoan.
        const int before = renewals.toInt();
        QCOMPARE(renewLoan(db(), serial, maxRenewals), renewed);
        const QVariantList after = loan(serial);
        QCOMPARE(after.at(0).toString(), QStringLiteral("2016-01-03 10:00:00.000")); // lent time untouched
        if (renewed)
            QCOMPARE(after.at(2).toInt(), before + 1);
        else
            QCOMPARE(after.at(2), renewals.isNull() ? QVariant() : QVariant(qint64(before)));
    }

    void twoTillsAtOnce() {
        // On the database file only one writer works at a time, so the race needs the server.
        if (!TestFixture::onServer())
            QSKIP("the file has one writer at a time");
        // The same loans returned at two tills, and renewed at two tills, at the same moment: each loan is
        // returned once with one fee row at most, and renewed up to the limit, never beyond.
        constexpr int Loans = 15;
        constexpr int MaxRenewals = 3;
        QList<qint64> toReturn, toRenew;
        for (int i = 0; i < Loans; ++i) {
            toReturn << addLoan(db(), "P1", "B1", "2016-01-03 10:00:00.000");
            // The loans to renew start at 1, so each can be renewed twice before reaching the
            // limit of 3.
            toRenew << addLoan(db(), "P1", "B1", "2016-01-03 10:00:00.000", QVariant(), 1);
        }
        const RentalRules rules = RentalRules::from(Settings::current());
        int returned[2] = {0, 0};
        int renewed[2] = {0, 0};
        // Each till adds only to its own slot i of the counters, so the two threads never write
        // the same integer.
        const auto failures = atTwoTills(m_fx->serverConnection(), [&](int i, Database& own) {
            const QDateTime now(QDate(2016, 2, 29), QTime(10, 11, 12));
            for (int l = 0; l < Loans; ++l) {
                // Both tills try every return. Exactly one of them may succeed per loan.
                returned[i] += returnLoan(own, toReturn.at(l), now, rules, nullptr) ? 1 : 0;
                for (int r = 0; r < MaxRenewals; ++r)
                    renewed[i] += renewLoan(own, toRenew.at(l), MaxRenewals) ? 1 : 0;
            }
        });
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        QCOMPARE(returned[0] + returned[1], Loans);
        // 15 loans × 2 renewals = 30 successful renewals across both tills.
        QCOMPARE(renewed[0] + renewed[1], Loans * (MaxRenewals - 1));
        QCOMPARE(db().scalar("SELECT count(*) FROM 租借单 WHERE 续借 = ?", {MaxRenewals}).toInt(), Loans);
        // As many fee rows as distinct loans means no loan was charged twice.
        QCOMPARE(db().scalar("SELECT count(*) FROM 租金收入").toInt(),
                 db().scalar("SELECT count(DISTINCT 租借单序号) FROM 租金收入").toInt());
        // At most one row per loan. There can be fewer, because a zero fee writes no row.
        QVERIFY(db().scalar("SELECT count(*) FROM 租金收入").toInt() <= Loans);
    }
};

QTEST_GUILESS_MAIN(RentalStoreTest)
#include "RentalStoreTest.moc"
