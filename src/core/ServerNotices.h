#pragma once

#include "core/Secrets.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class Database;
class QSocketNotifier;
class ServerConnection;

// What the other tills stored, as the server tells it: a connection of its own listens on the channel that the
// server's triggers notify (one notice per statement: a kind and, when the statement wrote one record, its keys),
// and the shop events carry each notice to the open windows as if this till had stored it. Notices of this
// till's own connection are left out (its windows heard the write already). A burst is passed on at most once a
// second: of each kind the last notice, since a list re-reads whole. The connection lost is tried again every
// few seconds; once back, every kind is passed on once, for what was stored meanwhile.
class ServerNotices : public QObject {
    Q_OBJECT
public:
    // The server's channel, as the triggers name it.
    static constexpr const char* Channel = "pagoraq_changes";

    // Listens with a connection of its own to the server that `main` is connected to (a server that cannot be
    // reached now is tried again every few seconds).
    ServerNotices(Database& main, const QString& connection, QByteArrayView password, QObject* parent = nullptr);
    ~ServerNotices() override;

    bool listening() const { return m_connection != nullptr; }

    // The shortest time between two passes of notices to the windows (1 s; tests make it shorter).
    void setQuietTime(int milliseconds) { m_quietMs = milliseconds; }

private:
    void connectAndListen();
    void readNotices();
    void lost();
    void passOn();
    void take(const QString& payload);
    void emitNotice(const QString& kind, const QStringList& keys);

    Database& m_main;
    QString m_connectionText;
    SecretBytes m_password;
    std::unique_ptr<ServerConnection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_pass;
    QTimer m_retry;
    QElapsedTimer m_lastPass;
    int m_quietMs = 1000;
    QMap<QString, QStringList> m_pending; // kind -> keys of its last notice
};
