/*
 * Keeps a connection of its own that LISTENs on Channel and turns the server's notices into shop
 * events. connectAndListen opens it and watches its socket; readNotices drains notices, skips
 * those from the main connection's backend, and keeps the last keys per kind in m_pending. A pass
 * is then scheduled no sooner than m_quietMs after the previous one. passOn empties m_pending and
 * emitNotice maps each kind to its signal.
 */
#include "core/ServerNotices.h"

#include "core/Database.h"
#include "core/DatabaseError.h"
#include "core/ServerConnection.h"
#include "core/ShopEvents.h"

#include <QSocketNotifier>

#include <libpq-fe.h>

#include <utility>

namespace {

// How long a lost listening connection waits before it is tried again.
constexpr int RetryMs = 3000;

// Every kind of notice the server's triggers send, in the order they are passed on after a reconnection.
const QStringList Kinds{QStringLiteral("book"),    QStringLiteral("person"), QStringLiteral("publishers"),
                        QStringLiteral("bill"),    QStringLiteral("refund"), QStringLiteral("loan"),
                        QStringLiteral("settings")};

} // namespace

ServerNotices::ServerNotices(Database& main, const QString& connection, QByteArrayView password, QObject* parent)
    : QObject(parent), m_main(main), m_connectionText(connection), m_password(password) {
    m_pass.setSingleShot(true);
    m_pass.setTimerType(Qt::PreciseTimer);
    connect(&m_pass, &QTimer::timeout, this, &ServerNotices::passOn);
    m_retry.setSingleShot(true);
    // A failed retry has already restarted m_retry inside connectAndListen. A successful one
    // queues every kind with no keys and passes them on at once.
    connect(&m_retry, &QTimer::timeout, this, [this] {
        connectAndListen();
        if (!listening())
            return;
        // What the other tills stored while this one did not hear them.
        for (const QString& kind : Kinds)
            m_pending.insert(kind, {});
        if (!m_pass.isActive())
            m_pass.start(0);
    });
    connectAndListen();
}

ServerNotices::~ServerNotices() = default;

void ServerNotices::connectAndListen() {
    try {
        // The connection is kept only once LISTEN has succeeded; any DatabaseError leaves none and
        // schedules a retry.
        auto connection = std::make_unique<ServerConnection>(m_connectionText, m_password.view());
        connection->execText(QStringLiteral("LISTEN ") + QString::fromLatin1(Channel));
        m_connection = std::move(connection);
    } catch (const DatabaseError&) {
        m_connection.reset();
        m_retry.start(RetryMs);
        return;
    }
    m_notifier = new QSocketNotifier(qintptr(PQsocket(m_connection->handle())), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServerNotices::readNotices);
}

void ServerNotices::readNotices() {
    pg_conn* conn = m_connection ? m_connection->handle() : nullptr;
    // A read error or a closed connection drops the listener and the notifier and starts the retry
    // timer.
    if (!conn || PQconsumeInput(conn) == 0 || PQstatus(conn) != CONNECTION_OK) {
        lost();
        return;
    }
    // This till's own writes: its windows heard them when they were stored.
    const int own = m_main.server() ? PQbackendPID(m_main.server()->handle()) : 0;
    while (PGnotify* notice = PQnotifies(conn)) {
        if (notice->be_pid != own)
            take(QString::fromUtf8(notice->extra));
        PQfreemem(notice);
    }
    if (m_pending.isEmpty() || m_pass.isActive())
        return;
    // With a 1000 ms quiet time and 300 ms since the last pass, the pass waits 700 ms. Before any
    // pass, `since` equals the quiet time, so it runs at once.
    const qint64 since = m_lastPass.isValid() ? m_lastPass.elapsed() : m_quietMs;
    m_pass.start(int(std::max<qint64>(0, m_quietMs - since)));
}

void ServerNotices::lost() {
    delete m_notifier;
    m_notifier = nullptr;
    m_connection.reset();
    m_retry.start(RetryMs);
}

void ServerNotices::take(const QString& payload) {
    QStringList parts = payload.split(u'\t');
    // A payload without a tab is a bare kind with no keys. Unknown kinds are dropped, and a later
    // notice of a kind replaces the earlier keys.
    const QString kind = parts.takeFirst();
    if (Kinds.contains(kind))
        m_pending.insert(kind, parts);
}

void ServerNotices::passOn() {
    m_lastPass.restart();
    // Swapping m_pending out leaves it empty for the next burst before any signal is emitted.
    const QMap<QString, QStringList> pending = std::exchange(m_pending, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        emitNotice(it.key(), it.value());
}

void ServerNotices::emitNotice(const QString& kind, const QStringList& keys) {
    ShopEvents& events = shopEvents();
    // keys.value gives an empty string for a missing key, so a notice without keys (as after a
    // reconnection) emits with empty arguments.
    if (kind == QLatin1String("bill"))
        emit events.billStored(keys.value(0));
    else if (kind == QLatin1String("refund"))
        emit events.refundStored(keys.value(0), keys.value(1));
    else if (kind == QLatin1String("loan"))
        emit events.loanChanged(keys.value(0), keys.value(1));
    else if (kind == QLatin1String("book"))
        emit events.bookChanged(keys.value(0));
    else if (kind == QLatin1String("person"))
        emit events.personChanged(keys.value(0));
    else if (kind == QLatin1String("publishers"))
        emit events.publishersChanged();
    else if (kind == QLatin1String("settings"))
        emit events.sharedSettingsStored();
}
