// What one till stores reaches the other tills' windows: the server's notices after each write, passed on as the
// shop events, without this till's own writes, a burst at most once a second, and again after the listening
// connection was cut. Runs on the server only.
#include "core/ServerNotices.h"
#include "core/Database.h"
#include "core/ShopEvents.h"
#include "support/TestFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Each test gets a new fixture database for this till, a second server connection standing for
// another till, and a ServerNotices on the fixture's database; every shop event is recorded as
// text, together with the time since init.
class ServerNoticesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fx;
    // Writes made through this connection count as another till's writes; writes through fx->db()
    // are this till's own.
    std::unique_ptr<Database> other; // the other till
    std::unique_ptr<ServerNotices> notices;

    // Every shop event heard, as "kind key key".
    QStringList heard;
    // Milliseconds since init for each entry of heard, at the same index; the burst test reads the
    // gaps between them.
    QList<qint64> heardAt;
    QElapsedTimer clock;
    // Kept so cleanup can disconnect these handlers before the fixture goes; init makes new ones
    // for every test.
    QList<QMetaObject::Connection> listening;

    // Appends the text and its time together, so heard and heardAt always have the same length.
    void hear(const QString& what) {
        heard << what;
        heardAt << clock.elapsed();
    }

private slots:
    void init() {
        if (!TestFixture::onServer())
            QSKIP("the file has one till");
        fx = std::make_unique<TestFixture>();
        fx->openDatabase();
        other = std::make_unique<Database>();
        other->openServer(fx->serverConnection());
        notices = std::make_unique<ServerNotices>(fx->db(), fx->serverConnection(), QByteArrayView());
        // It must be listening before any write, or the waits below could only time out.
        QVERIFY(notices->listening());
        // A quiet time of 0 passes each notice on at once; only the burst test sets a longer one.
        notices->setQuietTime(0);
        heard.clear();
        heardAt.clear();
        clock.start();
        ShopEvents& e = shopEvents();
        // Keys are joined with single spaces, so an empty key still leaves its space, for example
        // "refund  " when both keys are empty.
        listening = {
            connect(&e, &ShopEvents::billStored, this, [this](const QString& n) { hear(QStringLiteral("bill ") + n); }),
            connect(&e, &ShopEvents::refundStored, this,
                    [this](const QString& r, const QString& b) { hear(QStringLiteral("refund ") + r + u' ' + b); }),
            connect(&e, &ShopEvents::loanChanged, this,
                    [this](const QString& p, const QString& b) { hear(QStringLiteral("loan ") + p + u' ' + b); }),
            connect(&e, &ShopEvents::bookChanged, this,
                    [this](const QString& c) { hear(QStringLiteral("book ") + c); }),
            connect(&e, &ShopEvents::personChanged, this,
                    [this](const QString& c) { hear(QStringLiteral("person ") + c); }),
            connect(&e, &ShopEvents::publishersChanged, this, [this] { hear(QStringLiteral("publishers")); }),
            connect(&e, &ShopEvents::sharedSettingsStored, this, [this] { hear(QStringLiteral("settings")); }),
        };
    }
    // Handlers are cut first, and notices is reset before the connections and fixture it was built
    // from.
    void cleanup() {
        for (const auto& c : listening)
            disconnect(c);
        notices.reset();
        other.reset();
        fx.reset();
    }

    // Each row is one statement run by the other till, and the single event expected from it.
    void writesOfAnotherTillArrive_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a bill of two lines")
            << QStringLiteral(
                   "INSERT INTO 零售单(单据号,内部编码,数量) VALUES('201602290001','B1',1),('201602290001','B2',2)")
            << QStringLiteral("bill 201602290001");
        // Two bill numbers in one statement give a single "bill " event with an empty number
        // rather than one event for each bill.
        QTest::newRow("two bills in one statement")
            << QStringLiteral("INSERT INTO 零售单(单据号,内部编码) VALUES('201602290001','B1'),('201602290002','B1')")
            << QStringLiteral("bill ");
        QTest::newRow("a refund") << QStringLiteral(
                                         "INSERT INTO 退货单(退货单号,原单据号) VALUES('T201602290001','201602280007')")
                                  << QStringLiteral("refund T201602290001 201602280007");
        QTest::newRow("a loan")
            << QStringLiteral("INSERT INTO 租借单(人员编码,内部编码,借出时间) VALUES('P7','B9','2016-02-29 10:00:00')")
            << QStringLiteral("loan P7 B9");
        // The doubled quote in SQL is stored as one quote, and the event carries the key as
        // stored.
        QTest::newRow("a book with a quote in its code")
            << QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称) VALUES('9787''x','书')")
            << QStringLiteral("book 9787'x");
        QTest::newRow("a person") << QStringLiteral("INSERT INTO 人员资料(人员编码,姓名) VALUES('P1','张三')")
                                  << QStringLiteral("person P1");
        QTest::newRow("a publisher") << QStringLiteral("INSERT INTO 出版发行社(出版发行社) VALUES('中华书局')")
                                     << QStringLiteral("publishers");
        // Two rows written in one statement are heard as one "settings" event.
        QTest::newRow("the shop's shared settings")
            << QStringLiteral(
                   "INSERT INTO 共享设置(节,键,值) VALUES('ShopSeting','ShopName','x'),('Rental','LoanDays','7')")
            << QStringLiteral("settings");
    }
    void writesOfAnotherTillArrive() {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        other->exec(sql);
        // The whole list is compared for up to 5 s, so an extra or repeated event fails the row.
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{expected}, 5000);
    }

    void changesAndRemovalsArriveAndNothingElse() {
        // A rolled back write says nothing, a statement that changed no row says nothing, this till's own write
        // is not heard again; the other till's next writes are heard, each once.
        {
            // The Transaction ends at the close of the block without a commit, so this insert is
            // rolled back and must stay silent.
            Transaction t(*other);
            other->exec(QStringLiteral("INSERT INTO 人员资料(人员编码) VALUES('gone')"));
        }
        // This statement matches no row, so it changes nothing and must stay silent.
        other->exec(QStringLiteral("UPDATE 图书资料 SET 书籍名称='x' WHERE 内部编码='none'"));
        fx->db().exec(QStringLiteral("INSERT INTO 图书资料(内部编码) VALUES('mine')"));
        fx->db().exec(QStringLiteral("INSERT INTO 租借单(人员编码,内部编码) VALUES('P1','B1')"));
        // It updates the row this till inserted; the event carries both keys from that row, P1 and
        // B1.
        other->exec(QStringLiteral("UPDATE 租借单 SET 续借=1 WHERE 人员编码='P1'"));
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{QStringLiteral("loan P1 B1")}, 5000);
        // A deletion is heard too, with the key of the removed row.
        other->exec(QStringLiteral("DELETE FROM 图书资料 WHERE 内部编码='mine'"));
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 5000);
        QCOMPARE(heard.last(), QStringLiteral("book mine"));
        // The wait of 300 ms shows that no event arrived late or twice.
        QTest::qWait(300);
        QCOMPARE(heard.size(), 2);
    }

    void aBurstIsPassedOnAtMostOnceASecond() {
        notices->setQuietTime(1000);
        // Ten checkouts elsewhere in quick succession.
        for (int i = 1; i <= 10; ++i)
            other->exec(QStringLiteral("INSERT INTO 零售单(单据号) VALUES(?)"),
                        {QStringLiteral("2016022900%1").arg(i, 2, 10, QChar(u'0'))});
        // It waits up to 8 s until the last event names the last bill inserted, 201602290010.
        QTRY_COMPARE_WITH_TIMEOUT(heard.isEmpty() ? QString() : heard.last(), QStringLiteral("bill 201602290010"),
                                  8000);
        // The wait is longer than the quiet time of 1000 ms, so any pass still pending would have
        // shown up.
        QTest::qWait(1200);
        QCOMPARE(heard.last(), QStringLiteral("bill 201602290010"));
        // Fewer than ten events means the checkouts were merged into fewer passes.
        QVERIFY2(heard.size() < 10, qPrintable(heard.join(u',')));
        // Consecutive passes must be at least 990 ms apart, leaving 10 ms of slack under the quiet
        // time.
        for (qsizetype i = 1; i < heardAt.size(); ++i)
            QVERIFY2(heardAt[i] - heardAt[i - 1] >= 990,
                     qPrintable(QStringLiteral("passes %1 ms apart").arg(heardAt[i] - heardAt[i - 1])));
    }

    void aCutConnectionListensAgainAndCatchesUp() {
        // The server process of the listening connection is found by its LISTEN query, then ended
        // from the other till's connection.
        const qint64 listener =
            other
                ->scalar(QStringLiteral(
                    "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND query LIKE 'LISTEN%'"))
                .toLongLong();
        QVERIFY(listener > 0);
        other->scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {listener});
        // While it was away, another till stored a bill: every list hears that things changed.
        other->exec(QStringLiteral("INSERT INTO 零售单(单据号) VALUES('201602290099')"));
        // The timeout of 15 s leaves time to reconnect; the bill stored meanwhile is heard with an
        // empty number.
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("bill ")), 15000);
        // After a reconnect every kind of event is sent once with empty keys; refund and loan
        // carry two keys, hence their two spaces.
        for (const QString& kind : {QStringLiteral("book "), QStringLiteral("person "), QStringLiteral("publishers"),
                                    QStringLiteral("refund  "), QStringLiteral("loan  "), QStringLiteral("settings")})
            QVERIFY2(heard.contains(kind), qPrintable(heard.join(u',')));
        QVERIFY(notices->listening());
        // And it hears what comes after.
        heard.clear();
        // Only the new person is expected, which shows it hears single writes normally again after
        // catching up.
        other->exec(QStringLiteral("INSERT INTO 人员资料(人员编码) VALUES('P2')"));
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{QStringLiteral("person P2")}, 5000);
    }
};

QTEST_MAIN(ServerNoticesTest)
#include "ServerNoticesTest.moc"
