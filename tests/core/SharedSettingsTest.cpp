// The settings that every till of a shop shares: on the server they start as the Config.ini of the till that
// made the database, are saved to the server and reach the other tills, while each till's own settings stay in
// its Config.ini. On the file every setting stays in Config.ini.
#include "core/SharedSettings.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/ServerNotices.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "support/TestFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Config.ini of the till that makes the database: three shared keys (one of them empty on purpose) and two of
// the till's own.
const QByteArray FirstTillIni = QStringLiteral("[ShopSeting]\r\nShopName=新华书店\r\nShopLSZK=0.9\r\n"
                                               "[Rental]\r\nLoanDays=14\r\n"
                                               "[Receipt]\r\nFooter=\r\nPrinter=lp-counter\r\n"
                                               "[Database]\r\nTill=收银台一\r\n")
                                    .toUtf8();

// The table as "section/key=value" lines in a fixed order.
QStringList tableRows(Database& db) {
    QStringList rows;
    Statement statement = db.prepare(QStringLiteral("SELECT 节, 键, 值 FROM 共享设置 ORDER BY 节, 键"));
    while (statement.next())
        rows << statement.value(0).toString() + u'/' + statement.value(1).toString() + u'=' +
                    statement.value(2).toString();
    return rows;
}

QStringList seededRows() {
    return {QStringLiteral("Receipt/Footer="), QStringLiteral("Rental/LoanDays=14"),
            QStringLiteral("ShopSeting/ShopLSZK=0.9"), QStringLiteral("ShopSeting/ShopName=新华书店")};
}

} // namespace

class SharedSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fx;

    QString writeIni(const QString& name, const QByteArray& bytes) {
        fx->writeFile(name, bytes);
        return fx->path(name);
    }

private slots:
    void init() {
        fx = std::make_unique<TestFixture>();
        // The till that makes the database: its Config.ini is in force when the schema is created.
        Settings::current().load(writeIni(QStringLiteral("Config.ini"), FirstTillIni));
        fx->openDatabase();
        if (TestFixture::onServer()) {
            // As the till that made it: its values are the shop's.
            Transaction seeding(fx->db());
            seedSharedSettings(fx->db(), Settings::current());
            seeding.commit();
        }
    }
    void cleanup() {
        Settings::current().useServer(nullptr);
        Settings::current().load(fx->path(QStringLiteral("none.ini")));
        fx.reset();
    }

    void seededFromTheFirstTill_data() {
        QTest::addColumn<bool>("earlierSchema");
        QTest::newRow("a new database") << false;
        QTest::newRow("a database the tills shared before the table") << true;
    }
    void seededFromTheFirstTill() {
        QFETCH(bool, earlierSchema);
        if (!TestFixture::onServer())
            QSKIP("the file keeps every setting in Config.ini");
        Database& db = fx->db();
        if (earlierSchema) {
            db.execBatch(QStringLiteral("DROP TABLE 共享设置; UPDATE 数据库版本 SET 架构 = 12"));
            // The till upgrading it has other values: those are the shop's from now on.
            Settings::current().load(writeIni(
                QStringLiteral("upgrading.ini"),
                QByteArrayLiteral("[ShopSeting]\nShopName=Upgraded\n[Rental]\nHoldDays=5\n[Receipt]\nCopies=2\n")));
            ensureSchema(db);
            QCOMPARE(tableRows(db), (QStringList{QStringLiteral("Rental/HoldDays=5"),
                                                 QStringLiteral("ShopSeting/ShopName=Upgraded")}));
            return;
        }
        // A database with nothing in it yet, made by this till.
        db.execBatch(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public"));
        ensureSchema(db);
        // Only the keys the file holds: a key missing there keeps meaning its default.
        QCOMPARE(tableRows(db), seededRows());
        // Seeded once: a till with other values that starts later changes nothing.
        Settings::current().load(
            writeIni(QStringLiteral("later.ini"), QByteArrayLiteral("[ShopSeting]\nShopName=X\n")));
        ensureSchema(db);
        QCOMPARE(tableRows(db), seededRows());
    }

    // Where a saved key goes, and what a second till with an empty Config.ini reads for it.
    void savedWhereItBelongs_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("shared");
        QTest::newRow("shop name") << QStringLiteral("ShopSeting") << QStringLiteral("ShopName") << true;
        QTest::newRow("renewal limit") << QStringLiteral("ShopSeting") << QStringLiteral("ShopXJTime") << true;
        QTest::newRow("rental fee, key in other case")
            << QStringLiteral("rental") << QStringLiteral("feeperday") << true;
        QTest::newRow("receipt footer") << QStringLiteral("Receipt") << QStringLiteral("Footer") << true;
        QTest::newRow("printer") << QStringLiteral("Receipt") << QStringLiteral("Printer") << false;
        QTest::newRow("receipt copies") << QStringLiteral("Receipt") << QStringLiteral("Copies") << false;
        QTest::newRow("till name") << QStringLiteral("Database") << QStringLiteral("Till") << false;
    }
    void savedWhereItBelongs() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, shared);
        const bool onServer = TestFixture::onServer();
        const QString iniA = writeIni(QStringLiteral("a.ini"), FirstTillIni);
        Settings a;
        a.load(iniA);
        if (onServer)
            QVERIFY(a.useServer(&fx->db()));
        a.setValue(section, key, QStringLiteral("7"));
        QVERIFY(a.save());
        QCOMPARE(a.value(section, key), QStringLiteral("7"));

        const bool inServer = onServer && shared;
        IniFile written;
        written.load(iniA);
        QCOMPARE(written.value(section, key) == QStringLiteral("7"), !inServer);
        if (!onServer)
            return;
        const QStringList rows = tableRows(fx->db());
        QCOMPARE(rows.filter(QStringLiteral("=7")).size(), shared ? 1 : 0);
        if (shared) {
            const QString row = rows.filter(QStringLiteral("=7")).constFirst();
            QCOMPARE(row.compare(section + u'/' + key + QStringLiteral("=7"), Qt::CaseInsensitive), 0);
        }

        // A till whose Config.ini holds nothing reads the shop's values from the server, and its own as default.
        Settings b;
        b.load(fx->path(QStringLiteral("empty.ini")));
        QVERIFY(b.useServer(&fx->db()));
        QCOMPARE(b.value(section, key, QStringLiteral("default")),
                 shared ? QStringLiteral("7") : QStringLiteral("default"));
        QCOMPARE(b.shopName(),
                 shared && key == QLatin1String("ShopName") ? QStringLiteral("7") : QStringLiteral("新华书店"));
        QVERIFY(!QFile::exists(fx->path(QStringLiteral("empty.ini"))));
    }

    // The server's values count over the till's Config.ini, for the whole run: also after Config.ini is read
    // again, and a key the server has no row for has its default even when Config.ini holds it.
    void serverValuesOverConfigIni() {
        if (!TestFixture::onServer())
            QSKIP("the file keeps every setting in Config.ini");
        fx->db().exec(QStringLiteral("UPDATE 共享设置 SET 值 = '0.8' WHERE 键 = 'ShopLSZK'"));
        fx->db().exec(QStringLiteral("DELETE FROM 共享设置 WHERE 键 = 'LoanDays'"));
        const QString ini = writeIni(QStringLiteral("b.ini"), FirstTillIni);
        Settings b;
        b.load(ini);
        QVERIFY(b.useServer(&fx->db()));
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(b.discountText(), QStringLiteral("0.8"));
            QCOMPARE(b.shop().discount, QStringLiteral("0.8"));
            QCOMPARE(b.value(QStringLiteral("Rental"), QStringLiteral("LoanDays"), QStringLiteral("none")),
                     QStringLiteral("none"));
            QCOMPARE(b.value(QStringLiteral("Receipt"), QStringLiteral("Printer")), QStringLiteral("lp-counter"));
            b.load(ini);
        }
    }

    // What one till saves reaches the other till's settings in force, which tell their listeners; the other
    // till's own settings and its Config.ini stay as they were.
    void changeReachesTheOtherTill() {
        if (!TestFixture::onServer())
            QSKIP("the file has one till");
        // Till B: the fixture's connection, listening.
        const QString iniB = writeIni(QStringLiteral("b.ini"), FirstTillIni);
        const QByteArray bytesB = FirstTillIni;
        Settings b;
        b.load(iniB);
        QVERIFY(b.useServer(&fx->db()));
        ServerNotices notices(fx->db(), fx->serverConnection(), QByteArrayView());
        QVERIFY(notices.listening());
        QSignalSpy bChanged(&b, &Settings::changed);
        QSignalSpy windows(&shopEvents(), &ShopEvents::settingsChanged);

        // Till A: a connection of its own.
        Database otherTill;
        otherTill.openServer(fx->serverConnection());
        Settings a;
        a.load(writeIni(QStringLiteral("a.ini"), QByteArrayLiteral("[Receipt]\nPrinter=lp-back\n")));
        QVERIFY(a.useServer(&otherTill));
        QCOMPARE(a.shopName(), QStringLiteral("新华书店"));
        bChanged.clear();
        windows.clear();
        ShopSettings shop = a.shop();
        shop.shopName = QStringLiteral("新华书店二店");
        shop.maxRenewalsIndex = 4;
        a.setShop(shop);
        a.change(QStringLiteral("Rental"), QStringLiteral("FeePerDay"), QStringLiteral("0.5"));
        a.setValue(QStringLiteral("Receipt"), QStringLiteral("Footer"), QStringLiteral("多谢"));
        a.setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"), QStringLiteral("lp-front"));
        QVERIFY(a.save());

        QTRY_COMPARE_WITH_TIMEOUT(b.shopName(), QStringLiteral("新华书店二店"), 10000);
        QCOMPARE(b.maxRenewals(), 4);
        QCOMPARE(b.value(QStringLiteral("Rental"), QStringLiteral("FeePerDay")), QStringLiteral("0.5"));
        QCOMPARE(b.value(QStringLiteral("Receipt"), QStringLiteral("Footer")), QStringLiteral("多谢"));
        QCOMPARE(b.value(QStringLiteral("Receipt"), QStringLiteral("Printer")), QStringLiteral("lp-counter"));
        QCOMPARE(bChanged.count(), 1); // one save, one change
        QVERIFY(windows.count() >= 1);
        QFile file(iniB);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytesB);

        // A save of B that changes only its own key leaves A's shared values as A saved them.
        b.setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"), QStringLiteral("lp-b"));
        b.setShop(b.shop()); // the dialog puts the four back unchanged
        QVERIFY(b.save());
        QVERIFY(tableRows(otherTill).contains(QStringLiteral("ShopSeting/ShopName=新华书店二店")));
        QVERIFY(!tableRows(otherTill).contains(QStringLiteral("Receipt/Printer=lp-b")));
    }

    // A till that could not read the server at its start works with its Config.ini meanwhile; its next save
    // stores only what was changed there, and puts the server's values in force for the rest.
    void aTillThatCouldNotReadAtItsStartStoresOnlyItsChange() {
        if (!TestFixture::onServer())
            QSKIP("the file has no server to lose");
        Database& db = fx->db();
        Database otherTill;
        otherTill.openServer(fx->serverConnection());
        otherTill.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"),
                         {db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong()});
        Settings b;
        b.load(writeIni(QStringLiteral("b.ini"),
                        QByteArrayLiteral("[ShopSeting]\nShopName=B\nShopLSZK=0.5\n[Rental]\nLoanDays=99\n")));
        QVERIFY(!b.useServer(&db));
        QVERIFY2(b.saveError().startsWith(QStringLiteral("无法从服务器读取全店共用设置：")), qPrintable(b.saveError()));
        QCOMPARE(b.discountText(), QStringLiteral("0.5"));
        b.setValue(QStringLiteral("Receipt"), QStringLiteral("Footer"), QStringLiteral("欢迎"));
        QVERIFY2(b.save(), qPrintable(b.saveError()));
        QStringList expected = seededRows();
        expected.replace(0, QStringLiteral("Receipt/Footer=欢迎"));
        QCOMPARE(tableRows(db), expected);
        QCOMPARE(b.discountText(), QStringLiteral("0.9"));
        QCOMPARE(b.shopName(), QStringLiteral("新华书店"));
        QCOMPARE(b.value(QStringLiteral("Rental"), QStringLiteral("LoanDays")), QStringLiteral("14"));
    }

    // A save that the server does not take: the till is told, its Config.ini still gets its own keys, and the
    // shared values in force stay the server's; the next save once the server takes it stores them.
    void serverRefusesTheSave_data() {
        QTest::addColumn<bool>("cut");
        QTest::newRow("connection lost") << true;
        QTest::newRow("write refused") << false;
    }
    void serverRefusesTheSave() {
        QFETCH(bool, cut);
        if (!TestFixture::onServer())
            QSKIP("the file has no server to lose");
        Database& db = fx->db();
        const QString ini = writeIni(QStringLiteral("a.ini"), FirstTillIni);
        Settings a;
        a.load(ini);
        QVERIFY(a.useServer(&db));
        Database otherTill;
        otherTill.openServer(fx->serverConnection());
        if (cut) {
            const qint64 pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            otherTill.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        } else {
            TestFixture::refuseWrites(otherTill, QStringLiteral("no_settings"), QStringLiteral("共享设置"),
                                      QStringLiteral("INSERT"), {}, QStringLiteral("refused"), false);
        }
        QSignalSpy changed(&a, &Settings::changed);
        ShopSettings renamed = a.shop();
        renamed.shopName = QStringLiteral("新名");
        a.setShop(renamed);
        a.setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"), QStringLiteral("lp-new"));
        QVERIFY(!a.save());
        QVERIFY2(a.saveError().startsWith(QStringLiteral("全店共用设置未能保存到服务器：")), qPrintable(a.saveError()));
        QCOMPARE(a.shopName(), QStringLiteral("新华书店"));
        QCOMPARE(a.value(QStringLiteral("ShopSeting"), QStringLiteral("ShopName")), QStringLiteral("新华书店"));
        QCOMPARE(tableRows(otherTill), seededRows());
        IniFile written;
        written.load(ini);
        QCOMPARE(written.value(QStringLiteral("Receipt"), QStringLiteral("Printer")), QStringLiteral("lp-new"));
        QCOMPARE(written.value(QStringLiteral("ShopSeting"), QStringLiteral("ShopName")), QStringLiteral("新华书店"));

        if (!cut)
            TestFixture::dropRefusal(otherTill, QStringLiteral("no_settings"), QStringLiteral("共享设置"));
        a.setShop(renamed);
        QVERIFY2(a.save(), qPrintable(a.saveError()));
        QVERIFY(a.saveError().isEmpty());
        QCOMPARE(a.shopName(), QStringLiteral("新名"));
        QVERIFY(tableRows(otherTill).contains(QStringLiteral("ShopSeting/ShopName=新名")));
    }
};

QTEST_MAIN(SharedSettingsTest)
#include "SharedSettingsTest.moc"
