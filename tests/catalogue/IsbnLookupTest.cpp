// The internet ISBN lookup of the book editor, against a real HTTPS server on 127.0.0.1 whose certificates
// come from a test certificate authority made with the openssl command at the start of the run.

#include "catalogue/IsbnLookup.h"
#include "catalogue/IsbnLookupClient.h"
#include "catalogue/TSDAAddUnit.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/StatusBar.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QComboBox>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Status texts the editor is expected to show: Error000 for a code of the wrong length, Error001
// for a failed request or an answer it cannot use, Error002 for a code the service did not find.
const QString Error000 = QStringLiteral("ERROR:000-目前仅支持查询13位或10位图书ISBN信息！");
const QString Error001 = QStringLiteral("ERROR:001-服务器未查到该编码信息！");
const QString Error002 = QStringLiteral("ERROR:002-服务器未查到该编码信息！");
const QString Done = QStringLiteral("互联网ISBN查询完毕");
// Status of a newly opened editor, checked again after a dropped lookup.
const QString InitialHint = QStringLiteral("若内部编码不存在则新建，若存在则更新");

// Answers of the service's v2 book API as it sends them: its field order, "\/" in addresses, a title
// that "origin_title", the tags and the series all end in.
const QByteArray TwoAuthorsAnswer = QByteArrayLiteral(
    R"J({"rating":{"max":10,"numRaters":1043,"average":"9.3","min":0},"subtitle":"","author":["Gary R. Wright","W. Richard Stevens"],)J"
    R"J("pubdate":"2004-9","tags":[{"count":705,"name":"TCP\/IP","title":"TCP\/IP"},{"count":386,"name":"网络","title":"网络"}],)J"
    R"J("origin_title":"TCP\/IP Illustrated, Volume 2: The Implementation","image":"https:\/\/img1.doubanio.com\/view\/subject\/m\/public\/s1113106.jpg",)J"
    R"J("binding":"平装","translator":["陆雪莹","蒋慧"],"catalog":"第1章 概述\n第2章 mbuf：存储器缓存","pages":"1031",)J"
    R"J("alt":"https:\/\/book.douban.com\/subject\/1088054\/","id":"1088054","publisher":"机械工业出版社",)J"
    R"J("isbn10":"7111112113","isbn13":"9787111112112","title":"TCP\/IP详解 卷2：实现",)J"
    R"J("url":"https:\/\/api.douban.com\/v2\/book\/1088054","alt_title":"TCP\/IP Illustrated, Volume 2: The Implementation",)J"
    R"J("author_intro":"Gary R. Wright和W. Richard Stevens都是\"网络\"名家。","summary":"本书完整而详细地介绍了TCP\/IP协议是如何实现的。",)J"
    R"J("series":{"id":"1163","title":"计算机科学丛书"},"price":"80.00元"})J");

// An empty author list, a publisher that is just a newline and a price with a volume count; the
// editor is expected to leave the author empty, keep the old publisher and take 108.00.
const QByteArray NoAuthorAnswer = QByteArrayLiteral(
    R"J({"rating":{"max":10,"numRaters":12,"average":"0.0","min":0},"subtitle":"","author":[],"pubdate":"2011-3",)J"
    R"J("tags":[{"count":3,"name":"历史","title":"历史"}],"origin_title":"","image":"https:\/\/img9.doubanio.com\/f\/shire\/book-default-medium.gif",)J"
    R"J("binding":"精装","translator":[],"catalog":"\n      ","pages":"","alt":"https:\/\/book.douban.com\/subject\/6026543\/","id":"6026543",)J"
    R"J("publisher":"\n","isbn10":"7101077850","isbn13":"9787101077858","title":"资治通鉴",)J"
    R"J("url":"https:\/\/api.douban.com\/v2\/book\/6026543","alt_title":"","author_intro":"","summary":"",)J"
    R"J("price":"CNY 108.00 (全3册)"})J");

const QByteArray EscapesAnswer = QByteArrayLiteral(
    R"J({"rating":{"max":10,"numRaters":2310,"average":"8.0","min":0},"subtitle":"","author":["[日] 村上春树"],"pubdate":"2001-2",)J"
    R"J("tags":[{"count":600,"name":"村上春树","title":"村上春树"}],"origin_title":"ノルウェイの森",)J"
    R"J("image":"https:\/\/img3.doubanio.com\/view\/subject\/m\/public\/s1228930.jpg","binding":"平装","translator":["林少华"],)J"
    R"J("catalog":"","pages":"386","alt":"https:\/\/book.douban.com\/subject\/1046265\/","id":"1046265",)J"
    R"J("publisher":"\u4e0a\u6d77\u8bd1\u6587\u51fa\u7248\u793e","isbn10":"7532725694","isbn13":"9787532725694",)J"
    R"J("title":"\"挪威的森林\"\/Norwegian Wood","url":"https:\/\/api.douban.com\/v2\/book\/1046265","alt_title":"ノルウェイの森",)J"
    R"J("author_intro":"村上春树，日本作家。","summary":"这是一部动人心弦的、平缓舒雅的、略带感伤的恋爱小说。",)J"
    R"J("series":{"id":"4812","title":"村上春树文集"},"price":"18.80元"})J");

// With status 200 or 404 this body is expected to end in Error002.
const QByteArray NotFoundAnswer =
    QByteArrayLiteral(R"J({"msg":"book_not_found","code":6000,"request":"GET \/v2\/book\/isbn\/9787000000000"})J");

// A realistic answer whose summary makes the body exactly `size` bytes long.
QByteArray answerOfSize(qint64 size) {
    // The x bytes go just after the summary's opening quote, so the body stays valid JSON while it
    // grows to exactly size; a size below EscapesAnswer's own length inserts nothing, since
    // QByteArray of a count of zero or less is empty.
    QByteArray body = EscapesAnswer;
    const QByteArray marker = QByteArrayLiteral(R"J("summary":")J");
    const qsizetype at = body.indexOf(marker) + marker.size();
    body.insert(at, QByteArray(size - body.size(), 'x'));
    return body;
}

// ---- certificates ----

struct Certificates {
    QSslCertificate ca;        // the authority the lookup trusts in these tests
    QSslCertificate server;    // 127.0.0.1, signed by ca
    QSslCertificate wrongName; // books.example only, signed by ca
    QSslCertificate untrusted; // 127.0.0.1, signed by another authority
    // Keys for server, wrongName and untrusted; the authorities' keys stay in the directory, only
    // for openssl to sign with.
    QSslKey serverKey, wrongNameKey, untrustedKey;
};

// Makes the test authorities and server certificates with the openssl command in one directory,
// each file named after its certificate with .cnf, .key, .crt, .csr or .ext. A server has to be
// made after its authority, whose .crt and .key files it reads. error() keeps the message of the
// last command that failed.
class CertificateMaker {
public:
    explicit CertificateMaker(const QString& dir) : m_dir(dir) {}

    // Writes a config with CA:TRUE and certificate-signing key usage, then has openssl req -x509
    // make a new P-256 key and a self-signed certificate valid for 30 days; true only when openssl
    // exited normally with code 0.
    bool authority(const QString& name, const QString& cn) {
        write(name + ".cnf", "[req]\ndistinguished_name=dn\nprompt=no\nx509_extensions=ext\n[dn]\nCN=" + cn.toUtf8() +
                                 "\n[ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                                 "subjectKeyIdentifier=hash\n");
        return run({"req", "-x509", "-new", "-config", file(name + ".cnf"), "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file(name + ".key"), "-out",
                    file(name + ".crt"), "-days", "30"});
    }

    bool server(const QString& name, const QString& authority, const QByteArray& altName) {
        write(name + ".cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=Pagoraq test server\n");
        write(name + ".ext", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                             "extendedKeyUsage=serverAuth\nsubjectAltName=" +
                                 altName + "\nauthorityKeyIdentifier=keyid\n");
        return run({"req", "-new", "-config", file(name + ".cnf"), "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file(name + ".key"), "-out",
                    file(name + ".csr")}) &&
               run({"x509", "-req", "-in", file(name + ".csr"), "-CA", file(authority + ".crt"), "-CAkey",
                    file(authority + ".key"), "-set_serial", QString::number(++m_serial), "-days", "30", "-out",
                    file(name + ".crt"), "-extfile", file(name + ".ext")});
    }

    // A missing file reads as empty data and so gives a null certificate or key, which
    // initTestCase checks.
    QSslCertificate certificate(const QString& name) const { return QSslCertificate(read(name + ".crt"), QSsl::Pem); }
    QSslKey key(const QString& name) const { return QSslKey(read(name + ".key"), QSsl::Ec, QSsl::Pem); }
    QString error() const { return m_error; }

private:
    QString file(const QString& name) const { return m_dir + "/" + name; }
    // A file that cannot be opened is skipped without an error here.
    void write(const QString& name, const QByteArray& text) const {
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    QByteArray read(const QString& name) const {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Waits up to 60 s; a time-out, an abnormal exit or a non-zero exit code stores the command
    // line and openssl's stderr in m_error and returns false.
    bool run(const QStringList& args) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), args);
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            m_error = "openssl " + args.join(' ') + ": " + openssl.errorString() + " " +
                      QString::fromLocal8Bit(openssl.readAllStandardError());
            return false;
        }
        return true;
    }

    QString m_dir;
    QString m_error;
    int m_serial = 1000;
};

// ---- the test server ----

struct SeenRequest {
    // One request as the test server parsed it: the request line, the header pairs in arrival
    // order with duplicates kept, and the ALPN protocol agreed for its connection.
    QByteArray requestLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray protocol; // the protocol agreed in the TLS handshake (ALPN)

    // All values of a header, names matched without regard to case, so a test can check that a
    // field came exactly once.
    QList<QByteArray> values(const QByteArray& name) const {
        QList<QByteArray> found;
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                found << value;
        }
        return found;
    }
    // Second space-separated word of the request line, e.g. /v2/book/isbn/9787532725694 from "GET
    // /v2/book/isbn/9787532725694 HTTP/1.1"; value(1) gives an empty array when there is no second
    // word.
    QByteArray path() const { return requestLine.split(' ').value(1); }
};

// What the server does with one request; the defaults give status 200 with an empty body.
struct Response {
    enum class Kind {
        Answer,  // status, header lines and body at once
        Hold,    // nothing until release()
        Trickle, // a long body, one byte every 100 ms
    };
    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray body;
    QByteArray extraHeaders; // complete lines, each ending in "\r\n"
};

// HTTPS/1.1 on 127.0.0.1 with one certificate; answers every request as `respond` says.
class BookServer : public QObject {
public:
    BookServer(const QSslCertificate& certificate, const QSslKey& key) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificate asked for
        tls.setAllowedNextProtocols({QByteArrayLiteral("h2"), QByteArrayLiteral("http/1.1")});
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
        m_listening = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray hostSetting() const { return "127.0.0.1:" + QByteArray::number(port()); }
    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path); }

    // Tests replace this before the lookup starts; it is called once for each parsed request.
    std::function<Response(const SeenRequest&)> respond = [](const SeenRequest&) { return Response{}; };
    // Every parsed request in arrival order, for tests to count and inspect.
    QList<SeenRequest> requests;

    // Answers the held requests with `response`.
    void release(const Response& response) {
        // m_held is swapped out before sending, so a Hold response holds its socket again in a new
        // list instead of the one being walked, and sockets already freed read as null and are
        // skipped.
        for (const QPointer<QSslSocket>& socket : std::exchange(m_held, {})) {
            if (socket)
                send(socket, response);
        }
    }
    // True when every held connection has been closed by the client.
    bool heldClosedByClient() const {
        // A freed socket or one no longer connected counts as closed, so with nothing held the
        // answer is true.
        for (const QPointer<QSslSocket>& socket : m_held) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                return false;
        }
        return true;
    }

private:
    void accept() {
        while (QTcpSocket* next = m_server.nextPendingConnection()) {
            auto* socket = qobject_cast<QSslSocket*>(next);
            // Each socket is owned by the server and goes when the server is freed.
            socket->setParent(this);
            // Each connection has its own buffer, shared into the handler, so a header block split
            // over several reads is joined before it is parsed.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                // Nothing is answered until the blank line that ends the header block has arrived.
                if (end < 0)
                    return;
                SeenRequest request;
                // Lines are split on \n and trimmed, which also drops the \r of each CRLF; the
                // bytes up to the blank line are then removed from the buffer.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                buffer->remove(0, end + 4);
                request.requestLine = lines.value(0).trimmed();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
                }
                request.protocol = socket->sslConfiguration().nextNegotiatedProtocol();
                requests << request;
                send(socket, respond(request));
            });
        }
    }

    // Hold writes nothing and keeps the socket for release; Trickle and Answer send the same
    // status line and Content-Type.
    void send(QSslSocket* socket, const Response& response) {
        if (response.kind == Response::Kind::Hold) {
            m_held << socket;
            return;
        }
        // The reason phrase is always Answer whatever the status.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n" +
                          "Content-Type: application/json; charset=utf-8\r\n" + response.extraHeaders;
        // Promises 1,000,000 body bytes but writes one blank every 100 ms: 10 bytes a second, so
        // the body would take about 100,000 s and only the client's total time-out can end it; the
        // timer belongs to the socket and stops with it.
        if (response.kind == Response::Kind::Trickle) {
            socket->write(head + "Content-Length: 1000000\r\n\r\n");
            auto* drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(100);
            return;
        }
        // After the body the socket is closed; disconnectFromHost first writes what is still
        // pending.
        socket->write(head + "Content-Length: " + QByteArray::number(response.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + response.body);
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    bool m_listening = false;
    QList<QPointer<QSslSocket>> m_held;
};

} // namespace

// Lets Response be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Response)

class IsbnLookupTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_certDir;
    // Built once in initTestCase and shared by every test.
    Certificates m_certs;
    std::unique_ptr<TestFixture> m_fx;
    std::unique_ptr<BookServer> m_server;
    // Reset in init, so editor() opens the database at most once per test.
    bool m_databaseOpen = false;

    // The editor on a fresh database, opened at the first use: the widget-free tests need none.
    TTSDAAddForm* editor() {
        if (!m_databaseOpen) {
            m_fx->openDatabase();
            m_databaseOpen = true;
        }
        return openChild(TSDAAddForm);
    }
    LabeledEdit* field(const char* name) { return named<LabeledEdit>(TSDAAddForm, name); }
    QToolButton* button() { return named<QToolButton>(TSDAAddForm, "ISBNSpeedButton"); }
    QString status() { return named<StatusBar>(TSDAAddForm, "StatusBar1")->panelText(0); }

    // Config.ini names the service host, as the shop's file would.
    void pointConfigAt(const QByteArray& host) {
        m_fx->writeFile(QStringLiteral("Config.ini"),
                        "[ShopSeting]\r\nShopName=书店\r\n[IsbnLookup]\r\nHost=" + host + "\r\n");
    }
    // Starts the test server with that certificate and points Config.ini at it.
    BookServer& serve(const QSslCertificate& certificate, const QSslKey& key) {
        // Any earlier server is replaced; qFatal stops the whole run when the new one cannot
        // listen.
        m_server = std::make_unique<BookServer>(certificate, key);
        if (!m_server->listening())
            qFatal("the test server does not listen");
        pointConfigAt(m_server->hostSetting());
        return *m_server;
    }
    BookServer& serve() { return serve(m_certs.server, m_certs.serverKey); }
    // Trusts the test authority only, with time-outs short enough for a test.
    static void trustTestAuthority(const QSslCertificate& ca, int readTimeoutMs = 5000, int totalTimeoutMs = 15000) {
        IsbnLookupOptions options;
        options.tls.setCaCertificates({ca});
        options.readTimeoutMs = readTimeoutMs;
        options.totalTimeoutMs = totalTimeoutMs;
        // The options are set through static IsbnLookupClient calls; cleanup puts them back with
        // resetOptions.
        IsbnLookupClient::setOptions(options);
    }
    // Types the code into A1 and presses Enter there.
    void lookUp(const QString& code) {
        editor();
        // Cleared first, so a second lookUp does not append to the earlier code.
        field("A1")->clear();
        typeText(field("A1"), code);
        QTest::keyClick(field("A1"), Qt::Key_Return);
    }
    // Fields the lookup may fill, and fields it must leave alone, given known texts.
    void fillOtherFields() {
        editor();
        field("A2")->setText(QStringLiteral("OLD TITLE"));
        field("A10")->setText(QStringLiteral("OLD AUTHOR"));
        field("A3")->setText(QStringLiteral("1.5"));
        field("A4")->setText(QStringLiteral("7"));
        field("A6")->setText(QStringLiteral("I247"));
        field("A5")->setText(QStringLiteral("OLD PUB"));
        field("A9")->setText(QStringLiteral("MEMO"));
        named<QComboBox>(TSDAAddForm, "ComboBoxJZ")->setCurrentIndex(2);
    }
    // A2, A10, A3 and A5 in this order, the shape of each row's expected list in answers.
    QStringList filledFields() {
        return {field("A2")->text(), field("A10")->text(), field("A3")->text(), field("A5")->text()};
    }
    // Fields the lookup must never touch: A4, A6 and A9 keep their texts, A8 stays empty and
    // ComboBoxJZ stays at index 2.
    void checkUntouchedFields() {
        QCOMPARE(field("A4")->text(), QStringLiteral("7"));
        QCOMPARE(field("A6")->text(), QStringLiteral("I247"));
        QCOMPARE(field("A9")->text(), QStringLiteral("MEMO"));
        QCOMPARE(field("A8")->text(), QString());
        QCOMPARE(named<QComboBox>(TSDAAddForm, "ComboBoxJZ")->currentIndex(), 2);
    }
    // What filledFields returns when fillOtherFields ran and the lookup filled nothing.
    static QStringList oldFields() {
        return {QStringLiteral("OLD TITLE"), QStringLiteral("OLD AUTHOR"), QStringLiteral("1.5"),
                QStringLiteral("OLD PUB")};
    }
    // Waits until the lookup has ended: the button is enabled again.
    void waitForEnd(int timeoutMs = 10000) { QTRY_VERIFY_WITH_TIMEOUT(button()->isEnabled(), timeoutMs); }

private slots:
    // Runs once for the whole run: two authorities, then three server certificates, two signed by
    // ca and one by other; a failed openssl step fails with its command and stderr.
    void initTestCase() {
        QVERIFY(QSslSocket::supportsSsl());
        QVERIFY(m_certDir.isValid());
        CertificateMaker make(m_certDir.path());
        QVERIFY2(make.authority("ca", "Pagoraq Test CA"), qPrintable(make.error()));
        QVERIFY2(make.authority("other", "Someone Else CA"), qPrintable(make.error()));
        QVERIFY2(make.server("server", "ca", "IP:127.0.0.1"), qPrintable(make.error()));
        QVERIFY2(make.server("wrongname", "ca", "DNS:books.example"), qPrintable(make.error()));
        QVERIFY2(make.server("untrusted", "other", "IP:127.0.0.1"), qPrintable(make.error()));
        m_certs.ca = make.certificate("ca");
        m_certs.server = make.certificate("server");
        m_certs.wrongName = make.certificate("wrongname");
        m_certs.untrusted = make.certificate("untrusted");
        m_certs.serverKey = make.key("server");
        m_certs.wrongNameKey = make.key("wrongname");
        m_certs.untrustedKey = make.key("untrusted");
        for (const QSslCertificate& c : {m_certs.ca, m_certs.server, m_certs.wrongName, m_certs.untrusted})
            QVERIFY(!c.isNull());
        for (const QSslKey& k : {m_certs.serverKey, m_certs.wrongNameKey, m_certs.untrustedKey})
            QVERIFY(!k.isNull());
    }

    // Each test starts with a new fixture, no database until editor() is called, and a client that
    // trusts only ca with a 5 s read and a 15 s total time-out.
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_databaseOpen = false;
        trustTestAuthority(m_certs.ca);
    }
    void cleanup() {
        m_fx.reset(); // closes the editor first, then the server goes
        m_server.reset();
        IsbnLookupClient::resetOptions();
    }

    // ---- widget-free pieces ----

    void hostSetting_data() {
        QTest::addColumn<QByteArray>("file"); // Config.ini; empty: no file
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // A text that is not a bare host name or address with an optional port gives the fallback
        // host and port -1.
        const QString fallback = QStringLiteral("api.douban.com");
        // Wraps a Host value in a file with a [ShopSeting] section before [IsbnLookup].
        auto row = [](const char* name, const QByteArray& value) -> QTestData& {
            return QTest::newRow(name) << "[ShopSeting]\r\nShopName=x\r\n[IsbnLookup]\r\nHost=" + value + "\r\n";
        };
        QTest::newRow("no file") << QByteArray() << fallback << -1;
        QTest::newRow("no key") << QByteArray("[ShopSeting]\r\nShopName=x\r\n") << fallback << -1;
        row("empty", "") << fallback << -1;
        row("name", "books.example.org") << "books.example.org" << -1;
        // Blanks around are dropped and the name is lower-cased: "  Books.Example.ORG:8443 " gives
        // books.example.org and 8443.
        row("name with port, blanks", "  Books.Example.ORG:8443 ") << "books.example.org" << 8443;
        row("IPv4 with port", "127.0.0.1:4433") << "127.0.0.1" << 4433;
        // An IPv6 address needs brackets when a port follows; the host comes back without them.
        row("IPv6 with port", "[::1]:4433") << "::1" << 4433;
        row("scheme", "https://books.example.org") << fallback << -1;
        row("plain http scheme", "http://127.0.0.1:80") << fallback << -1;
        row("path", "books.example.org/v2") << fallback << -1;
        row("user", "user@books.example.org") << fallback << -1;
        row("query", "books.example.org?x=1") << fallback << -1;
        row("fragment", "books.example.org#x") << fallback << -1;
        row("percent", "books%2Eexample.org") << fallback << -1;
        row("blank inside", "books example.org") << fallback << -1;
        // Only ports 1 to 65535 are taken; 0 and 65536 both fall back.
        row("port 0", "books.example.org:0") << fallback << -1;
        row("port too large", "books.example.org:65536") << fallback << -1;
        row("port not a number", "books.example.org:44a") << fallback << -1;
        row("empty port", "books.example.org:") << fallback << -1;
        row("two ports", "books.example.org:1:2") << fallback << -1;
        row("label with a leading hyphen", "-books.example.org") << fallback << -1;
        row("empty label", "books..example.org") << fallback << -1;
        row("IPv6 without brackets", "::1") << fallback << -1;
    }
    void hostSetting() {
        QFETCH(QByteArray, file);
        QFETCH(QString, host);
        QFETCH(int, port);
        if (!file.isEmpty())
            m_fx->writeFile(QStringLiteral("Config.ini"), file);
        // The path is read whether or not the file was written, which covers the no-file row.
        const IsbnServiceHost setting = isbnServiceHostSetting(m_fx->path(QStringLiteral("Config.ini")));
        QCOMPARE(setting.host, host);
        QCOMPARE(setting.port, port);
    }

    void prices_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        // priceAmount is expected to take the first number, drop thousands commas and ignore what
        // follows: "1,280.00元" gives 1280.00 and "CNY 108.00 (全3册)" leaves out the 3.
        QTest::newRow("yuan after") << "18.80元"
                                    << "18.80";
        QTest::newRow("currency before, volume count after") << "CNY 108.00 (全3册)"
                                                             << "108.00";
        QTest::newRow("thousands") << "1,280.00元"
                                   << "1280.00";
        QTest::newRow("whole number") << "USD 12"
                                      << "12";
        QTest::newRow("label first") << "定价：45.5 元/套"
                                     << "45.5";
        QTest::newRow("no digit") << "暂无"
                                  << "";
    }
    void prices() {
        QFETCH(QString, text);
        QFETCH(QString, amount);
        QCOMPARE(priceAmount(text), amount);
        // The plain digit filter keeps every digit and full stop in order, the volume count included.
        QCOMPARE(priceDigits(QStringLiteral("CNY 108.00 (全3册)")), QStringLiteral("108.003"));
    }

    // Every number of the identity comes from its whole range and from nothing outside it.
    void userAgentDrawsEveryValueOfEachRange() {
        static const QRegularExpression shape(
            QStringLiteral("^Mozilla/5\\.0 \\(Windows NT (\\d+)\\) AppleWebKit/(\\d+)\\.(\\d+) \\(KHTML, like Gecko\\) "
                           "Chrome/(\\d+)\\.0\\.0\\.0 Safari/(\\d+)\\.0$"));
        // Inclusive bounds of the five numbers, in the order of the pattern's groups: Windows NT,
        // the two AppleWebKit parts, Chrome, Safari.
        const int low[5] = {4, 500, 0, 0, 500};
        const int high[5] = {8, 549, 29, 49, 549};
        QSet<int> seen[5];
        // A fixed seed makes every run draw the same 20,000 identities.
        QRandomGenerator random(20160229);
        for (int i = 0; i < 20000; ++i) {
            // The first draw uses the overload without a generator, so it too is checked against
            // the shape.
            const QString agent = i == 0 ? randomUserAgent() : randomUserAgent(random);
            const QRegularExpressionMatch match = shape.match(agent);
            QVERIFY2(match.hasMatch(), qPrintable(agent));
            for (int piece = 0; piece < 5; ++piece) {
                const QString digits = match.captured(piece + 1);
                QVERIFY2(digits == QString::number(digits.toInt()), qPrintable(agent)); // no leading zeros
                seen[piece].insert(digits.toInt());
            }
        }
        for (int piece = 0; piece < 5; ++piece) {
            QSet<int> all;
            for (int v = low[piece]; v <= high[piece]; ++v)
                all.insert(v);
            // Equality means each value of the range was drawn and none outside it, e.g. every one
            // of 4 to 8 for Windows NT.
            QCOMPARE(seen[piece], all);
        }
    }

    // ---- the editor against the test server ----

    // What is sent for the code in A1; a wrong length sends nothing.
    void codes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("path"); // empty: no request
        QTest::newRow("13 digits") << "9787532725694" << QByteArray("/v2/book/isbn/9787532725694");
        QTest::newRow("10 digits, blanks around") << "  7532725694 " << QByteArray("/v2/book/isbn/7532725694");
        // A lower-case x is sent upper-cased.
        QTest::newRow("ISBN-10 with X") << "753272569x" << QByteArray("/v2/book/isbn/753272569X");
        // Only the length decides: any 13 characters are sent, upper-cased.
        QTest::newRow("13 letters, sent unchanged") << "abcdefghijklm" << QByteArray("/v2/book/isbn/ABCDEFGHIJKLM");
        // /, ?, # and % are percent-encoded, so the code stays one path segment: 978/7532?72#% is
        // sent as 978%2F7532%3F72%23%25.
        QTest::newRow("path characters stay in the segment")
            << "978/7532?72#%" << QByteArray("/v2/book/isbn/978%2F7532%3F72%23%25");
        QTest::newRow("dot dot and blank") << "../753272 569" << QByteArray("/v2/book/isbn/..%2F753272%20569");
        // 12, 14 and 9 characters and blank-only text send nothing.
        QTest::newRow("12 characters") << "978753272569" << QByteArray();
        QTest::newRow("14 characters") << "97875327256941" << QByteArray();
        QTest::newRow("9 characters") << "753272569" << QByteArray();
        QTest::newRow("blank") << "   " << QByteArray();
    }
    void codes() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, path);
        BookServer& server = serve();
        server.respond = [](const SeenRequest&) { return Response{Response::Kind::Answer, 200, EscapesAnswer, {}}; };
        editor();
        typeText(field("A1"), typed);
        // The button starts the lookup here; lookUp uses Enter in A1.
        QTest::mouseClick(button(), Qt::LeftButton);
        if (path.isEmpty()) {
            QCOMPARE(status(), Error000);
            QVERIFY(button()->isEnabled());
            // The 200 ms wait gives any request time to reach the server before the count is
            // checked.
            QTest::qWait(200);
            QVERIFY(server.requests.isEmpty());
            QCOMPARE(field("A2")->text(), QString());
            return;
        }
        // A valid code disables the button until the lookup ends.
        QVERIFY(!button()->isEnabled());
        waitForEnd();
        QCOMPARE(status(), Done);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].requestLine, "GET " + path + " HTTP/1.1");
        QCOMPARE(field("A1")->text(), typed.toUpper()); // the code stays as typed
    }

    // The request as the service expects it: GET over HTTP/1.1 with the browser-like fields.
    void requestFields() {
        BookServer& server = serve();
        server.respond = [](const SeenRequest&) { return Response{Response::Kind::Answer, 200, TwoAuthorsAnswer, {}}; };
        lookUp(QStringLiteral("9787111112112"));
        waitForEnd();
        QCOMPARE(status(), Done);
        QCOMPARE(server.requests.size(), 1);
        const SeenRequest& r = server.requests[0];
        QCOMPARE(r.requestLine, QByteArray("GET /v2/book/isbn/9787111112112 HTTP/1.1"));
        // The server offers h2, yet the client is expected to use HTTP/1.1.
        QVERIFY2(r.protocol != "h2", r.protocol.constData());
        const QList<QPair<QByteArray, QByteArray>> expected = {
            {"Connection", "Keep-Alive"},          {"Accept", "*/*"},
            {"Accept-Language", "zh-CN,zh;q=0.8"}, {"Cache-control", "no-cache"},
            {"Host", server.hostSetting()},
        };
        // Each field must come exactly once with exactly this value; Host includes the port.
        for (const auto& [name, value] : expected)
            QCOMPARE(r.values(name), QList<QByteArray>{value});
        QCOMPARE(r.values("User-Agent").size(), 1);
        // The pattern limits Windows NT to 4–8 and the AppleWebKit and Safari majors to 500–549.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Mozilla/5\\.0 \\(Windows NT [4-8]\\) AppleWebKit/5[0-4]\\d\\.\\d+ "
                                              "\\(KHTML, like Gecko\\) Chrome/\\d+\\.0\\.0\\.0 Safari/5[0-4]\\d\\.0$"))
                .match(QString::fromLatin1(r.values("User-Agent").value(0)))
                .hasMatch(),
            r.values("User-Agent").value(0).constData());
    }

    // What each answer of the service does to the editor's fields and status.
    void answers_data() {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QStringList>("fields"); // A2, A10, A3, A5 afterwards
        QTest::addColumn<QString>("message");
        // Each row copies ok and sets only status and body through with.
        const Response ok{Response::Kind::Answer, 200, {}, {}};
        auto with = [](Response r, int status, const QByteArray& body) {
            r.status = status;
            r.body = body;
            return r;
        };
        // Authors joined by 、, author and title upper-cased, \/ read as /, and the price reduced
        // to 80.00.
        QTest::newRow("two authors, escaped slashes, several titles")
            << with(ok, 200, TwoAuthorsAnswer)
            << QStringList{"TCP/IP详解 卷2：实现", "GARY R. WRIGHT、W. RICHARD STEVENS", "80.00", "机械工业出版社"}
            << Done;
        QTest::newRow("no author, placeholder publisher, volume count in the price")
            << with(ok, 200, NoAuthorAnswer) << QStringList{"资治通鉴", "", "108.00", "OLD PUB"} << Done;
        QTest::newRow("escaped quotes, slash and unicode")
            << with(ok, 200, EscapesAnswer)
            << QStringList{"\"挪威的森林\"/NORWEGIAN WOOD", "[日] 村上春树", "18.80", "上海译文出版社"} << Done;
        QTest::newRow("empty publisher empties the field")
            << with(
                   ok, 200,
                   QByteArray(EscapesAnswer)
                       .replace(R"J("publisher":"\u4e0a\u6d77\u8bd1\u6587\u51fa\u7248\u793e")J", R"J("publisher":"")J"))
            << QStringList{"\"挪威的森林\"/NORWEGIAN WOOD", "[日] 村上春树", "18.80", ""} << Done;
        // A not-found body gives Error002 with status 404 as well as 200, and no field changes.
        QTest::newRow("not found, 404") << with(ok, 404, NotFoundAnswer) << oldFields() << Error002;
        QTest::newRow("not found, 200") << with(ok, 200, NotFoundAnswer) << oldFields() << Error002;
        QTest::newRow("server error") << with(ok, 500, "<html><body>500 Internal Server Error</body></html>")
                                      << oldFields() << Error001;
        // An error status wins over a book body: Error001, nothing filled.
        QTest::newRow("book answer with an error status") << with(ok, 403, EscapesAnswer) << oldFields() << Error001;
        QTest::newRow("not a JSON object") << with(ok, 200, "<html>维护中</html>") << oldFields() << Error001;
        QTest::newRow("JSON array") << with(ok, 200, "[]") << oldFields() << Error001;
        // The first 300 bytes end inside the JSON, so it does not parse.
        QTest::newRow("cut short") << with(ok, 200, EscapesAnswer.left(300)) << oldFields() << Error001;
        // MaxIsbnAnswerBytes is the largest body taken: at that size the book fills the fields,
        // one byte more gives Error001.
        QTest::newRow("body of 1 MiB") << with(ok, 200, answerOfSize(MaxIsbnAnswerBytes))
                                       << QStringList{"\"挪威的森林\"/NORWEGIAN WOOD", "[日] 村上春树", "18.80",
                                                      "上海译文出版社"}
                                       << Done;
        QTest::newRow("body over 1 MiB") << with(ok, 200, answerOfSize(MaxIsbnAnswerBytes + 1)) << oldFields()
                                         << Error001;
        // The 302 points at /v2/book/moved, which answers below serves with TwoAuthorsAnswer, so
        // the fields show that book.
        Response moved = with(ok, 302, "");
        moved.extraHeaders = "Location: /v2/book/moved\r\n";
        QTest::newRow("redirect on HTTPS is followed")
            << moved
            << QStringList{"TCP/IP详解 卷2：实现", "GARY R. WRIGHT、W. RICHARD STEVENS", "80.00", "机械工业出版社"}
            << Done;
    }
    void answers() {
        QFETCH(Response, response);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        BookServer& server = serve();
        // The row's response is captured by value; only the redirect target gets another answer.
        server.respond = [response](const SeenRequest& request) {
            if (request.path() == "/v2/book/moved")
                return Response{Response::Kind::Answer, 200, TwoAuthorsAnswer, {}};
            return response;
        };
        fillOtherFields();
        lookUp(QStringLiteral("9787532725694"));
        QVERIFY(!button()->isEnabled());
        waitForEnd();
        QCOMPARE(status(), message);
        QCOMPARE(filledFields(), fields);
        QCOMPARE(field("A1")->text(), QStringLiteral("9787532725694"));
        checkUntouchedFields();
        // Nothing is stored until the operator saves.
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(), 0);
    }

    // A book answer is kept in the database: the same code looked up again, with the service gone, fills the
    // fields at once. A not-found answer keeps nothing.
    void answerKeptForLaterLookups() {
        BookServer& server = serve();
        server.respond = [](const SeenRequest& request) {
            // Only 9787111075585 is found; every other code gets 404 with the not-found body.
            if (request.path().endsWith("9787111075585"))
                return Response{Response::Kind::Answer, 200, TwoAuthorsAnswer, {}};
            return Response{Response::Kind::Answer, 404, NotFoundAnswer, {}};
        };
        lookUp(QStringLiteral("9787111075585"));
        waitForEnd();
        QCOMPARE(status(), Done);
        lookUp(QStringLiteral("9787532725694"));
        waitForEnd();
        QCOMPARE(status(), Error002);
        // Of the two answers only the found one is stored in 图书查询结果.
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT count(*) FROM 图书查询结果")).toInt(), 1);

        m_server.reset(); // the network is down
        fillOtherFields();
        lookUp(QStringLiteral("9787111075585"));
        QVERIFY(button()->isEnabled()); // no request went out
        QCOMPARE(status(), QStringLiteral("已从本地记录填入ISBN信息"));
        QCOMPARE(filledFields(), (QStringList{"TCP/IP详解 卷2：实现", "GARY R. WRIGHT、W. RICHARD STEVENS", "80.00",
                                              "机械工业出版社"}));
        checkUntouchedFields();
        // The not-found code was not stored, so it goes to the network, which is gone: Error001.
        lookUp(QStringLiteral("9787532725694"));
        waitForEnd();
        QCOMPARE(status(), Error001);
    }

    // A redirect from HTTPS to plain HTTP is refused before anything goes out in clear.
    void redirectToPlainHttpIsRefused() {
        // A plain TCP listener that counts connections; the client must never reach it.
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        int plainConnections = 0;
        connect(&plain, &QTcpServer::newConnection, this, [&] { ++plainConnections; });
        BookServer& server = serve();
        server.respond = [&plain](const SeenRequest&) {
            Response r{Response::Kind::Answer, 301, {}, {}};
            // An absolute http URL on the plain listener's port, for the same book path.
            r.extraHeaders = "Location: http://127.0.0.1:" + QByteArray::number(plain.serverPort()) +
                             "/v2/book/isbn/9787532725694\r\n";
            return r;
        };
        fillOtherFields();
        lookUp(QStringLiteral("9787532725694"));
        waitForEnd();
        QCOMPARE(status(), Error001);
        QCOMPARE(filledFields(), oldFields());
        QCOMPARE(plainConnections, 0);
    }

    // A certificate that does not verify ends the lookup before a request is sent.
    void certificatesThatDoNotVerify_data() {
        QTest::addColumn<QString>("server");   // which certificate the server shows
        QTest::addColumn<bool>("systemRoots"); // the program's own trust instead of the test authority
        QTest::newRow("signed by an untrusted authority") << "untrusted" << false;
        QTest::newRow("issued for another host name") << "wrongname" << false;
        QTest::newRow("test authority under the system roots") << "server" << true;
    }
    void certificatesThatDoNotVerify() {
        QFETCH(QString, server);
        QFETCH(bool, systemRoots);
        if (systemRoots)
            IsbnLookupClient::resetOptions();
        BookServer& s = server == "untrusted"   ? serve(m_certs.untrusted, m_certs.untrustedKey)
                        : server == "wrongname" ? serve(m_certs.wrongName, m_certs.wrongNameKey)
                                                : serve();
        s.respond = [](const SeenRequest&) { return Response{Response::Kind::Answer, 200, EscapesAnswer, {}}; };
        fillOtherFields();
        lookUp(QStringLiteral("9787532725694"));
        // Waits up to 25 s instead of the default 10 s before the button must be enabled again.
        waitForEnd(25000);
        QCOMPARE(status(), Error001);
        QCOMPARE(filledFields(), oldFields());
        // No request reached the server, so the lookup ended before any HTTP was sent.
        QVERIFY(s.requests.isEmpty());
    }

    // A service that stops answering ends the lookup with ERROR:001: no TLS greeting, no HTTP answer, or a
    // body that trickles in for longer than the whole lookup may take.
    void timeOuts_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("readTimeoutMs");
        QTest::addColumn<int>("totalTimeoutMs");
        // Each row leaves only one of the two time-outs short enough to end the lookup within the test's wait.
        QTest::newRow("connection taken, never a word") << "silent" << 60000 << 1500;
        QTest::newRow("request taken, never an answer") << "hold" << 1500 << 60000;
        QTest::newRow("answer trickles in") << "trickle" << 1500 << 4000;
    }
    void timeOuts() {
        QFETCH(QString, server);
        QFETCH(int, readTimeoutMs);
        QFETCH(int, totalTimeoutMs);
        trustTestAuthority(m_certs.ca, readTimeoutMs, totalTimeoutMs);
        // Plain TCP: it takes the connection but never answers the TLS greeting.
        QTcpServer silent;
        int silentConnections = 0;
        if (server == "silent") {
            QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
            connect(&silent, &QTcpServer::newConnection, this, [&] { ++silentConnections; });
            pointConfigAt("127.0.0.1:" + QByteArray::number(silent.serverPort()));
        } else {
            const Response::Kind kind = server == "hold" ? Response::Kind::Hold : Response::Kind::Trickle;
            serve().respond = [kind](const SeenRequest&) { return Response{kind, 200, {}, {}}; };
        }
        fillOtherFields();
        lookUp(QStringLiteral("9787532725694"));
        QVERIFY(!button()->isEnabled());
        waitForEnd();
        QCOMPARE(status(), Error001);
        QCOMPARE(filledFields(), oldFields());
        if (server == "silent")
            QCOMPARE(silentConnections, 1);
        else
            QCOMPARE(m_server->requests.size(), 1);
    }

    // An answer that comes after the operator moved on fills nothing.
    void lateAnswerAfterTheEditorClosed() {
        BookServer& server = serve();
        server.respond = [](const SeenRequest&) { return Response{Response::Kind::Hold, 200, {}, {}}; };
        lookUp(QStringLiteral("9787532725694"));
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(!button()->isEnabled());
        // QPointer shows when the window is freed.
        QPointer<TTSDAAddForm> form = TSDAAddForm;
        QToolButton* formButton = button();
        form->close();
        // Dropped at the close, not only when the window is freed later (a restore closes every window and
        // then shows its message box before anything is freed).
        QVERIFY(form);
        // The button is enabled right after close, while the window still exists.
        QVERIFY(formButton->isEnabled());
        QTRY_VERIFY(!form);
        QTRY_VERIFY(server.heldClosedByClient()); // the request was dropped with the window
        // The held sockets are closed by now, so release skips them and no answer reaches the
        // client.
        server.release(Response{Response::Kind::Answer, 200, TwoAuthorsAnswer, {}});
        QTest::qWait(200);
        // Opened again, the editor is empty and idle.
        editor();
        QVERIFY(button()->isEnabled());
        QCOMPARE(field("A2")->text(), QString());
        QCOMPARE(status(), InitialHint);
    }

    // Saving while a lookup is held ends it: the button comes back and the late answer neither
    // fills the cleared fields nor changes the save message.
    void lateAnswerAfterASave() {
        BookServer& server = serve();
        server.respond = [](const SeenRequest&) { return Response{Response::Kind::Hold, 200, {}, {}}; };
        lookUp(QStringLiteral("9787532725694"));
        QTRY_COMPARE(server.requests.size(), 1);
        typeText(field("A2"), QStringLiteral("typed title"));
        typeText(field("A3"), QStringLiteral("20"));
        QTest::mouseClick(named<QPushButton>(TSDAAddForm, "OKSpeedButton"), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("内部编码： 9787532725694  添加成功！"));
        QVERIFY(button()->isEnabled());
        server.release(Response{Response::Kind::Answer, 200, TwoAuthorsAnswer, {}});
        QTest::qWait(300);
        QCOMPARE(field("A1")->text(), QString());
        QCOMPARE(filledFields(), (QStringList{"", "", "", ""}));
        QCOMPARE(status(), QStringLiteral("内部编码： 9787532725694  添加成功！"));
        // The stored title is the typed one, upper-cased, not the title in the late answer.
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT 书籍名称 FROM 图书资料")).toString(),
                 QStringLiteral("TYPED TITLE"));
    }

    void lateAnswerAfterTheCodeChanged() {
        BookServer& server = serve();
        server.respond = [](const SeenRequest&) { return Response{Response::Kind::Hold, 200, {}, {}}; };
        fillOtherFields();
        lookUp(QStringLiteral("9787532725694"));
        QTRY_COMPARE(server.requests.size(), 1);
        // Backspace leaves 978753272569, twelve characters, and ends the running lookup.
        QTest::keyClick(field("A1"), Qt::Key_Backspace);
        QVERIFY(button()->isEnabled());
        server.release(Response{Response::Kind::Answer, 200, TwoAuthorsAnswer, {}});
        QTest::qWait(300);
        QCOMPARE(filledFields(), oldFields());
        // The corrected code is looked up afresh.
        server.respond = [](const SeenRequest&) { return Response{Response::Kind::Answer, 200, EscapesAnswer, {}}; };
        // The 5 makes 9787532725695, thirteen characters again, sent as a new request.
        typeText(field("A1"), QStringLiteral("5"));
        QTest::keyClick(field("A1"), Qt::Key_Return);
        waitForEnd();
        QCOMPARE(status(), Done);
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[1].path(), QByteArray("/v2/book/isbn/9787532725695"));
        QCOMPARE(field("A2")->text(), QStringLiteral("\"挪威的森林\"/NORWEGIAN WOOD"));
    }

    // Enter in A1 still arrives while the button is disabled; the running lookup goes on alone.
    void secondStartWhileRunningIsIgnored() {
        BookServer& server = serve();
        server.respond = [](const SeenRequest&) { return Response{Response::Kind::Hold, 200, {}, {}}; };
        lookUp(QStringLiteral("9787532725694"));
        QTRY_COMPARE(server.requests.size(), 1);
        QTest::keyClick(field("A1"), Qt::Key_Return);
        // Both Return and the keypad Enter are tried, and neither sends a second request.
        QTest::keyClick(field("A1"), Qt::Key_Enter);
        QTest::qWait(300);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(!button()->isEnabled());
        server.release(Response{Response::Kind::Answer, 200, EscapesAnswer, {}});
        waitForEnd();
        QCOMPARE(status(), Done);
        QCOMPARE(field("A2")->text(), QStringLiteral("\"挪威的森林\"/NORWEGIAN WOOD"));
        QCOMPARE(server.requests.size(), 1);
    }
};

QTEST_MAIN(IsbnLookupTest)
#include "IsbnLookupTest.moc"
