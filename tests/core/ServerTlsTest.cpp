// A shop's server reached over the network with sslmode=verify-full: a server of its own on 127.0.0.1 whose
// certificate a test CA made with openssl signs. The right CA and address connect over TLS; a certificate that does
// not match the host, one that another CA signed, and a connection without TLS are refused with their reasons.
#include "core/Database.h"
#include "support/PgServerScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <QTest>

class ServerTlsTest : public QObject {
    Q_OBJECT

    QString m_dir;
    int m_port = 0;

    QString connection(const QString& host, const QString& ca, const QString& mode = QStringLiteral("verify-full")) const {
        return QStringLiteral("host=%1 port=%2 dbname=postgres user=till sslmode=%3 sslrootcert=%4/tls/%5")
            .arg(host)
            .arg(m_port)
            .arg(mode, m_dir, ca);
    }

private slots:
    void initTestCase() {
        m_dir = QDir::tempPath() + QStringLiteral("/pagoraq-pgtls-") + QString::number(QCoreApplication::applicationPid());
        QTcpServer probe; // a free port for the server
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        QVERIFY(runPgServerScript({QStringLiteral("start"), m_dir, QString::number(m_port)}));
    }
    void cleanupTestCase() {
        if (!m_dir.isEmpty())
            runPgServerScript({QStringLiteral("stop"), m_dir});
    }

    void verifyFullConnects() {
        Database db;
        db.openServer(connection(QStringLiteral("127.0.0.1"), QStringLiteral("ca.crt")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")).toString(),
                 QStringLiteral("1"));
    }

    void refused_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("certificate for another name") << "localhost" << "ca.crt" << "verify-full"
                                                      << "does not match host name";
        QTest::newRow("signed by another CA") << "127.0.0.1" << "other-ca.crt" << "verify-full"
                                              << "certificate verify failed";
        QTest::newRow("without TLS") << "127.0.0.1" << "ca.crt" << "disable" << "no encryption";
    }
    void refused() {
        QFETCH(QString, host);
        QFETCH(QString, ca);
        QFETCH(QString, mode);
        QFETCH(QString, reason);
        Database db;
        try {
            db.openServer(connection(host, ca, mode));
            QFAIL("connected");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.engineText().contains(reason), qPrintable(error.engineText()));
            QVERIFY(QString::fromUtf8(error.what()).startsWith(QStringLiteral("无法连接数据库服务器：")));
        }
        QVERIFY(!db.isOpen());
    }
};

QTEST_GUILESS_MAIN(ServerTlsTest)
#include "ServerTlsTest.moc"
