// Moving a shop to the server: a small generated shop copied from its file into an empty server database answers
// the bill list, the day report and the sales report exactly as the file does; a second copy is refused, and a
// cancelled one leaves nothing behind; the shop's shared settings are those of the Config.ini of the till that
// copies it. Runs on the server only.
#include "core/Database.h"
#include "core/Secrets.h"
#include "core/ServerMigration.h"
#include "core/Settings.h"
#include "reports/ReportStore.h"
#include "retail/BillListStore.h"
#include "shopgen/ShopGenerator.h"
#include "support/TestFixture.h"

#include <QTest>

#include <memory>

namespace {

// Each row becomes its cells' toString values joined by '|', so a row of 3 and 红楼梦 reads "3|红楼梦",
// and two databases' answers to the same query compare as one list, in row order.
QStringList rowsOf(Database& db, const BoundQuery& query) {
    QStringList rows;
    Statement statement = db.prepare(query.sql);
    statement.bindAll(query.values);
    while (statement.next()) {
        QStringList cells;
        for (int c = 0; c < statement.columnCount(); ++c)
            cells << statement.value(c).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The thirteen figures of a day's takings, in a fixed order and joined by '|', so a difference in
// any one of them shows in the compared text.
QString dayText(const DayTakings& t) {
    return QStringList{QString::number(t.bills),          QString::number(t.lines),
                       QString::number(t.books),          t.orderTotal.toString(),
                       t.discounted.toString(),           t.received.toString(),
                       t.change.toString(),               QString::number(t.loansLent),
                       QString::number(t.loansReturned),  t.depositLent.toString(),
                       t.depositReturned.toString(),      QString::number(t.loansOutAtEnd),
                       t.fees.toString()}
        .join(u'|');
}

// Runs every query of one sales report, then joins its tables with + in a fixed order; both
// top-book tables come from that same run.
ReportTable salesTables(Database& db, const DateTimes::Period& period) {
    SalesReport report(period);
    report.runAll(db);
    ReportTable all = salesByDayTable(report) + salesByHourTable(report) + publishersTable(report) +
                      loansByDayTable(report) + topBooksTable(report.topBooksByQuantity()) +
                      topBooksTable(report.topBooksByAmount());
    return all;
}

} // namespace

// The shop is generated and opened from its file once for the whole class; each test opens its own
// new server database, so one test's copy never meets another's.
class ServerMigrationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fx;
    Database file;
    ShopPlan plan;

private slots:
    void initTestCase() {
        if (!TestFixture::onServer())
            QSKIP("copies a shop to the server");
        fx = std::make_unique<TestFixture>();
        // The plan's date and its 40 days set the shop's span; copiedShopAnswersAlike later takes
        // its lastDay as today and firstDay() as the start of the sales range.
        plan = ShopPlan::forDays(QDate(2024, 3, 3), 40);
        plan.seed = 11;
        plan.suffixLength = 3;
        plan.discount = QStringLiteral("0.85");
        plan.billsPerHour = 4;
        plan.loansPerDay = 25;
        plan.books = 1000;
        plan.persons = 400;
        const QString shop = fx->path(QStringLiteral("shop"));
        generateShop(shop, plan);
        file.open(shop, databasePassword());
    }
    void cleanupTestCase() {
        file.close();
        fx.reset();
    }

    void copiedShopAnswersAlike() {
        Database server;
        server.openServer(TestFixture::newServerDatabase());
        // The copy builds the tables' indexes again after their rows: the same indexes, all of them valid.
        const auto indexes = [&server] {
            QStringList found;
            Statement all = server.prepare(
                QStringLiteral("SELECT pg_get_indexdef(i.indexrelid) || CASE WHEN i.indisvalid THEN '' ELSE ' (invalid)' "
                               "END FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid WHERE t.relnamespace = "
                               "current_schema()::regnamespace ORDER BY 1"));
            while (all.next())
                found << all.value(0).toString();
            return found;
        };
        const QStringList indexesBefore = indexes();
        // More than 20 indexes before the copy shows that the new server database already holds
        // its tables and their indexes.
        QVERIFY(indexesBefore.size() > 20);
        qint64 lastDone = -1;
        // The callback's result lets the copy go on: here it stays true for every call up to done
        // == total, and lastDone keeps the last count so the test can see that progress was
        // reported.
        const MigrationReport report = copyToServer(file, server, [&](qint64 done, qint64 total) {
            lastDone = done;
            return done <= total;
        });
        QVERIFY2(report.equal(), qPrintable(report.text()));
        QVERIFY(lastDone > 0);
        QVERIFY(report.notCopied.isEmpty());
        QCOMPARE(indexes(), indexesBefore);

        const QDate today = plan.lastDay;
        for (const BillListRequest& request :
             {BillListRequest::forPeriod(BillPeriod::All), BillListRequest::forPeriod(BillPeriod::ThisMonth),
              BillListRequest::forSearch(QStringLiteral("02%1"))}) {
            const BoundQuery query = billListQuery(request, today, 300);
            const QStringList onFile = rowsOf(file, query);
            // A non-empty answer on the file keeps the comparison from passing on two empty lists.
            QVERIFY(!onFile.isEmpty());
            QCOMPARE(rowsOf(server, query), onFile);
            // The count steps are built for each database by itself, so only the summed counts are
            // compared.
            qint64 fileCount = 0, serverCount = 0;
            for (const BoundQuery& step : billCountSteps(file, request, today))
                fileCount += countBillStep(file, step);
            for (const BoundQuery& step : billCountSteps(server, request, today))
                serverCount += countBillStep(server, step);
            QCOMPARE(serverCount, fileCount);
        }
        // back takes 0, 7, 14, 21, 28 and 35, so six days are compared, from today back to 35 days
        // before.
        for (int back = 0; back < 40; back += 7) {
            const QDate day = today.addDays(-back);
            QCOMPARE(dayText(dayTakings(server, day)), dayText(dayTakings(file, day)));
        }
        const DateTimes::Period whole = salesPeriod(SalesPeriod::Range, today, plan.firstDay(), today);
        QCOMPARE(salesTables(server, whole), salesTables(file, whole));

        // A second copy into the server database that now holds the shop throws.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, copyToServer(file, server));
    }

    // The callback first returns false when done equals total, on the last call; the copy then
    // throws 迁移已取消 and both tables stay empty, and a full copy into the same database afterwards
    // still succeeds.
    void cancelledCopyLeavesNothing() {
        Database server;
        server.openServer(TestFixture::newServerDatabase());
        try {
            // Cancelled at the last moment: every row is on the server, the commit not yet.
            copyToServer(file, server, [](qint64 done, qint64 total) { return done < total; });
            QFAIL("not cancelled");
        } catch (const DatabaseError& error) {
            QCOMPARE(error.engineText(), QStringLiteral("迁移已取消"));
        }
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toInt(), 0);
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(), 0);
        // Nothing stayed behind: the next copy is taken.
        QVERIFY(copyToServer(file, server).equal());
    }

    void sharedSettingsAreThoseOfTheCopyingTill() {
        Database server;
        server.openServer(TestFixture::newServerDatabase());
        // Another till connected to the new database first: its settings were the shop's until the copy.
        server.exec(QStringLiteral("INSERT INTO 共享设置(节,键,值) VALUES('ShopSeting','ShopName','别的书店'),"
                                   "('Receipt','Footer','再见')"));
        // Of the ini's five keys, only FeePerLoan, ShopLSHLength and ShopName are expected on the
        // server afterwards; Receipt/Printer and Database/Till are not.
        fx->writeFile(QStringLiteral("Config.ini"),
                      QByteArrayLiteral("[ShopSeting]\nShopName=\xE6\x96\xB0\xE5\x8D\x8E\nShopLSHLength=2\n"
                                        "[Rental]\nFeePerLoan=1.5\n[Receipt]\nPrinter=lp\n[Database]\nTill=1\n"));
        Settings::current().load(fx->path(QStringLiteral("Config.ini")));
        const MigrationReport report = copyToServer(file, server);
        // Loading none.ini right after the copy replaces these values, so only the copy itself ran
        // with them.
        Settings::current().load(fx->path(QStringLiteral("none.ini")));
        QVERIFY2(report.equal(), qPrintable(report.text()));
        QStringList rows;
        Statement stored = server.prepare(QStringLiteral("SELECT 节 || '/' || 键 || '=' || 值 FROM 共享设置 ORDER BY 节, 键"));
        while (stored.next())
            rows << stored.value(0).toString();
        // The other till's rows are gone, its Receipt/Footer among them: after the copy, 共享设置
        // holds only keys from the copying till's ini.
        QCOMPARE(rows, (QStringList{QStringLiteral("Rental/FeePerLoan=1.5"), QStringLiteral("ShopSeting/ShopLSHLength=2"),
                                    QStringLiteral("ShopSeting/ShopName=新华")}));
    }
};

QTEST_MAIN(ServerMigrationTest)
#include "ServerMigrationTest.moc"
