/*
 * Runs one HTTPS GET for the ISBN lookup and turns its reply into a single finished() signal
 * carrying Failed, NotFound or Found. start() builds the request from the process-wide options and
 * arms a single-shot deadline. readBody() gathers the body as readyRead fires and stops it at
 * MaxIsbnAnswerBytes, and replyFinished() sorts the finished reply into an outcome. Every ending
 * goes through finish(), which drops the reply before emitting. cancel() and the destructor drop
 * it without a signal.
 */
#include "catalogue/IsbnLookupClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <optional>

namespace {

// Shared by every client in the process and empty until setOptions(), so options() falls back to
// the built-in defaults.
std::optional<IsbnLookupOptions>& storedOptions() {
    static std::optional<IsbnLookupOptions> options;
    return options;
}

// True when an HTTP answer came back in full, with a success or an error status; false for failures below
// HTTP (connection, TLS, time-out, cancel, redirect refused).
bool answeredOverHttp(const QNetworkReply* reply) {
    // No status attribute means no HTTP answer arrived at all.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply->error();
    // QNetworkReply numbers its errors in bands: 201 to 299 are content errors raised by 4xx
    // statuses and 401 to 499 are server errors raised by 5xx statuses. A 404 answer
    // (ContentNotFoundError, 203) therefore counts as answered, while a network, proxy or protocol
    // error does not.
    return error == QNetworkReply::NoError || (error >= QNetworkReply::ContentAccessDenied && error < 300) ||
           (error >= QNetworkReply::InternalServerError && error < 500);
}

} // namespace

IsbnLookupClient::IsbnLookupClient(QObject* parent) : QObject(parent) {
    m_manager = new QNetworkAccessManager(this);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    // The deadline covers the whole request, so a server that keeps trickling bytes still ends as
    // Failed.
    connect(m_deadline, &QTimer::timeout, this, [this] { finish(Outcome::Failed); });
}

IsbnLookupClient::~IsbnLookupClient() {
    dropReply();
}

IsbnLookupOptions IsbnLookupClient::options() {
    return storedOptions() ? *storedOptions() : IsbnLookupOptions{};
}

void IsbnLookupClient::setOptions(const IsbnLookupOptions& options) {
    storedOptions() = options;
}

void IsbnLookupClient::resetOptions() {
    storedOptions().reset();
}

bool IsbnLookupClient::start(const QUrl& url) {
    if (isRunning())
        return false;
    // Copied once, so a setOptions() during the request does not change it.
    const IsbnLookupOptions opts = options();

    QNetworkRequest request(url);
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("User-Agent", randomUserAgent().toLatin1());
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "zh-CN,zh;q=0.8");
    request.setRawHeader("Cache-control", "no-cache");
    // Keeps the request on HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(opts.readTimeoutMs);
    QSslConfiguration tls = opts.tls;
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer); // the chain and the host name, never switched off
    request.setSslConfiguration(tls);

    // Clears what a previous request left behind before the new reply can deliver data.
    m_body.clear();
    m_tooLarge = false;
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &IsbnLookupClient::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &IsbnLookupClient::replyFinished);
    m_deadline->start(opts.totalTimeoutMs);
    return true;
}

void IsbnLookupClient::cancel() {
    dropReply();
}

void IsbnLookupClient::readBody() {
    if (!m_reply || !m_reply->isOpen()) // closed by a failure
        return;
    m_body += m_reply->readAll();
    // With the 1 MiB cap, a body that reaches 1048577 bytes ends the request as Failed at once;
    // the rest is never read.
    if (m_body.size() > MaxIsbnAnswerBytes) {
        m_tooLarge = true;
        finish(Outcome::Failed);
    }
}

void IsbnLookupClient::replyFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Picks up bytes that came with finished() but without a readyRead. That read may itself end
    // the request as too large, which leaves m_reply null.
    readBody();
    if (m_tooLarge || !m_reply)
        return;
    if (!answeredOverHttp(reply)) {
        finish(Outcome::Failed);
        return;
    }
    // The service answers an unknown ISBN with an error status and its not-found message.
    if (isbnAnswerIsNotFound(m_body)) {
        finish(Outcome::NotFound);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any status outside 2xx that lacked the not-found message, for example a 503, ends as Failed.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        finish(Outcome::Failed);
        return;
    }
    const IsbnAnswer answer = readIsbnAnswer(m_body);
    // Only a Book answer becomes Found. A readable body of any other kind after a success status
    // ends as Failed, because not-found is recognised only by the message check above.
    finish(answer.kind == IsbnAnswer::Kind::Book ? Outcome::Found : Outcome::Failed, answer);
}

void IsbnLookupClient::finish(Outcome outcome, const IsbnAnswer& answer) {
    // The reply is dropped first, so a slot that calls start() again from finished() finds the
    // client idle.
    dropReply();
    emit finished(outcome, answer);
}

void IsbnLookupClient::dropReply() {
    m_deadline->stop();
    m_body.clear();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    // Disconnecting before abort() keeps the abort's own finished() from reaching replyFinished().
    // This is why cancelling emits nothing.
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    // deleteLater, because this can run inside one of the reply's own signals.
    reply->deleteLater();
}
