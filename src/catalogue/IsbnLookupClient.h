#pragma once

#include "catalogue/IsbnLookup.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// How the lookup talks to the book service. The program keeps the defaults: the system's trusted roots,
// 8 seconds without data, 20 seconds in all. Tests point it at their own certificate authority and shorten
// the time-outs.
struct IsbnLookupOptions {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    int readTimeoutMs = 8000;   // no byte received for this long ends the request
    int totalTimeoutMs = 20000; // the whole request, connecting and redirects included
};

// One ISBN request at a time over HTTPS, asynchronous on the thread that owns the client (the window's):
// GET with the browser-like header fields, HTTP/1.1 only, redirects followed but never from HTTPS to HTTP,
// certificate chain and host name verified, a body of at most MaxIsbnAnswerBytes. Destroying or cancelling
// the client drops a running request without a signal.
class IsbnLookupClient : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Failed,   // no connection, TLS failure, time-out, error status, oversized or unreadable body
        NotFound, // the service does not know the ISBN
        Found,    // the answer holds the book's fields
    };

    explicit IsbnLookupClient(QObject* parent = nullptr);
    ~IsbnLookupClient() override;

    static IsbnLookupOptions options();
    static void setOptions(const IsbnLookupOptions& options);
    static void resetOptions();

    bool isRunning() const { return m_reply != nullptr; }
    // Starts the request; false (and nothing happens) while another one runs.
    bool start(const QUrl& url);
    // Drops a running request: no finished() for it.
    void cancel();

signals:
    void finished(IsbnLookupClient::Outcome outcome, const IsbnAnswer& answer);

private:
    void readBody();
    void replyFinished();
    void finish(Outcome outcome, const IsbnAnswer& answer = {});
    void dropReply();

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr; // the running request; a child of m_manager
    QTimer* m_deadline = nullptr;
    QByteArray m_body;
    bool m_tooLarge = false;
};
