#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QByteArray Request = "raise\n";
const QByteArray Reply = "raised\n";
// How long a later start keeps trying to reach the running copy and waits for its answer. A busy copy (a backup
// running, a loaded computer) answers late; the later start ends as soon as it has.
constexpr int ClaimSeconds = 60;
} // namespace

SingleInstance::SingleInstance(const QString& databaseFile, QObject* parent)
    : QObject(parent), m_lockPath(lockFilePath(databaseFile)), m_serverName(serverName(databaseFile)),
      m_lock(m_lockPath) {
    // A lock is never taken for stale because of its age: only a holder that is gone makes it stale.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    m_lock.unlock();
}

QString SingleInstance::lockFilePath(const QString& databaseFile) {
    return databaseFile + QStringLiteral(".lock");
}

QString SingleInstance::serverName(const QString& databaseFile) {
    const QFileInfo info(lockFilePath(databaseFile));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString path = (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("pagoraq-") + QString::fromLatin1(hash.left(32));
}

bool SingleInstance::claim() {
    const QDeadlineTimer deadline(ClaimSeconds * 1000);
    for (;;) {
        if (m_lock.tryLock(0))
            return true;
        if (m_lock.error() != QLockFile::LockFailedError)
            return true; // no lock to be had here; the database open tells what is wrong
        if (holderIsGone()) {
            // Left by a copy that ended without removing it, with its process number now someone else's.
            m_lock.removeStaleLockFile();
            continue;
        }
        if (askRunningCopyToComeToFront(deadline) || deadline.hasExpired())
            return false;
        QThread::msleep(100); // the running copy is still starting: its server is not there yet
    }
}

bool SingleInstance::holderIsGone() const {
    // A running holder keeps its lock file open and locked; the lock goes with its process.
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    // A lock file written a moment ago may belong to a copy that is taking it right now.
    return free && QFileInfo(m_lockPath).lastModified().secsTo(QDateTime::currentDateTime()) > 2;
}

bool SingleInstance::askRunningCopyToComeToFront(const QDeadlineTimer& deadline) const {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(Request);
    if (!socket.waitForBytesWritten(1000))
        return false;
    // The running copy answers when its event loop gets to the request (a busy copy gets to it later), and only
    // once it is in front: until the answer is read nothing is done, whoever waits for this start to end.
    while (!socket.canReadLine() && !deadline.hasExpired() &&
           socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
    }
    return socket.canReadLine() && socket.readLine(64) == Reply;
}

void SingleInstance::listen(std::function<void()> bringToFront) {
    m_bringToFront = std::move(bringToFront);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverName); // a socket left by a copy that crashed; the lock is ours now
    if (!m_server->listen(m_serverName))
        return; // later starts then end after their few seconds of trying
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine(64) != Request)
                    continue;
                if (m_bringToFront)
                    m_bringToFront();
                socket->write(Reply);
                socket->flush();
            }
            if (socket->bytesAvailable() > 64)
                socket->abort(); // not one of ours
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}
