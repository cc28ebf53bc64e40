#pragma once

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// One running copy of the program per data folder: a lock file beside the database ("Main.lock") and a
// local server named after it. A later start finds the lock held, asks the running copy through the server
// to come to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& databaseFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and returns true. When a running copy holds it, asks that copy to come to the front, waits
    // for its answer and returns false (also when it could not be reached or did not answer within a minute). When the
    // lock cannot be taken for any other reason (a read-only folder, say) it returns true without the lock: opening the
    // database then decides.
    bool claim();

    // Answers the requests of later starts by calling bringToFront. Call after claim() returned true, once the
    // start is over: an answer tells a later start that this copy is up.
    void listen(std::function<void()> bringToFront);

    bool holdsLock() const { return m_lock.isLocked(); }

    // The lock file and the server name that belong to a database file.
    static QString lockFilePath(const QString& databaseFile);
    static QString serverName(const QString& databaseFile);

private:
    // True once the running copy has answered that it came to the front.
    bool askRunningCopyToComeToFront(const QDeadlineTimer& deadline) const;
    bool holderIsGone() const;
    void answer();

    QString m_lockPath;
    QString m_serverName;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_bringToFront;
};
