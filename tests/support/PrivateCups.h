#pragma once

// A CUPS scheduler of a test's or benchmark's own: its configuration, spool and log folders in a temporary
// folder, listening on a local socket that CUPS_SERVER names, with cups-pdf queues. Jobs are kept in the spool
// (PreserveJobFiles), so what a queue received can be read back. Header-only, for tests and benchmarks.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

class PrivateCups {
public:
    static QString ppd() { return QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"); }

    PrivateCups() = default;
    ~PrivateCups() { stop(); }

    // Starts the scheduler and points CUPS_SERVER at it. Empty when it runs; otherwise why it cannot.
    QString start() {
        for (const QString& file :
             {QStringLiteral("/usr/sbin/cupsd"), QStringLiteral("/usr/lib/cups/backend/cups-pdf"), ppd()})
            if (!QFile::exists(file))
                return file + QStringLiteral(" is missing: scripts/setup-packages installs cups and "
                                             "printer-driver-cups-pdf");
        if (getuid() != 0)
            return QStringLiteral("cups-pdf runs as a backend only under a scheduler running as root, and this runs "
                                  "as an ordinary user");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        for (const char* dir : {"etc", "spool/tmp", "cache", "state", "log"})
            QDir().mkpath(path(QString::fromLatin1(dir)));
        // Filters run as the scheduler's unprivileged user: they must reach the spool.
        const auto open = QFileDevice::Permissions(0x7755);
        for (const char* dir : {"", "etc", "cache", "state", "log", "spool"})
            QFile::setPermissions(path(QString::fromLatin1(dir)), open);
        QFile::setPermissions(path(QStringLiteral("spool/tmp")), QFileDevice::Permissions(0x7777));
        const QString socket = path(QStringLiteral("cups.sock"));
        if (!write(QStringLiteral("etc/cupsd.conf"),
                   QStringLiteral("Listen %1\nLogLevel debug\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                                  "PreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                                  "</Policy>\n")
                       .arg(socket)) ||
            !write(QStringLiteral("etc/cups-files.conf"),
                   QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                                  "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                  "PageLog %1/log/page_log\nSandboxing Relaxed\n")
                       .arg(m_dir.path())))
            return QStringLiteral("cannot write the scheduler's configuration");
        m_scheduler.setProcessChannelMode(QProcess::MergedChannels);
        m_scheduler.start(QStringLiteral("/usr/sbin/cupsd"),
                          {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("etc/cupsd.conf")),
                           QStringLiteral("-s"), path(QStringLiteral("etc/cups-files.conf"))});
        if (!m_scheduler.waitForStarted(10000))
            return QStringLiteral("cupsd could not be started: ") + m_scheduler.errorString();
        qputenv("CUPS_SERVER", socket.toUtf8());
        QElapsedTimer timer;
        timer.start();
        while (!run(QStringLiteral("lpstat"), {QStringLiteral("-r")})) {
            m_scheduler.waitForReadyRead(100);
            if (m_scheduler.state() != QProcess::Running || timer.elapsed() > 15000)
                return QStringLiteral("cupsd did not start: ") + QString::fromUtf8(m_scheduler.readAll()) + log();
        }
        m_started = QDateTime::currentDateTime();
        return {};
    }

    void stop() {
        if (m_scheduler.state() == QProcess::Running) {
            m_scheduler.terminate();
            if (!m_scheduler.waitForFinished(10000))
                m_scheduler.kill();
            m_scheduler.waitForFinished(5000);
        }
    }

    // A cups-pdf queue, enabled and accepting jobs. A scheduler that has just answered lpstat can still refuse
    // the next connection for a moment ("Unable to connect to server: Bad file descriptor"): tried a few times.
    bool addPdfQueue(const QString& name, QString* output = nullptr) {
        for (int attempt = 0;; ++attempt) {
            if (run(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), ppd()},
                    output))
                return true;
            if (attempt == 4)
                return false;
            QThread::msleep(200);
        }
    }

    // A raw queue, enabled and accepting jobs: no driver, the job goes to the backend as it came (printer commands,
    // such as a cash drawer's pulse). Its jobs are kept in the spool like any other; what the backend makes of
    // them does not matter, and a job it cannot take is dropped rather than stopping the queue.
    bool addRawQueue(const QString& name, QString* output = nullptr) {
        for (int attempt = 0;; ++attempt) {
            if (run(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("cups-pdf:/"), QStringLiteral("-o"),
                     QStringLiteral("printer-error-policy=abort-job")},
                    output))
                return true;
            if (attempt == 4)
                return false;
            QThread::msleep(200);
        }
    }

    // Runs a CUPS command (lpadmin, lpstat, cupsdisable, …) against this scheduler.
    static bool run(const QString& program, const QStringList& args, QString* output = nullptr) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        const bool ok =
            process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return ok;
    }

    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // The document of a job as the queue received it.
    QString jobDocument(int job) const { return path(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QChar(u'0'))); }

    QString log() const {
        QFile file(path(QStringLiteral("log/error_log")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll().right(2000));
    }

    // cups-pdf's output folder for jobs of this user, from its configuration.
    static QString cupsPdfOutDir() {
        const passwd* user = getpwuid(getuid());
        QString out = QStringLiteral("/var/spool/cups-pdf/${USER}");
        QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
        if (conf.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : conf.readAll().split('\n')) {
                const QByteArray t = line.trimmed();
                if (t.startsWith("Out ") || t.startsWith("Out\t"))
                    out = QString::fromUtf8(t.mid(4).trimmed());
            }
        }
        out.replace(QStringLiteral("${HOME}"), QString::fromLocal8Bit(user ? user->pw_dir : "/root"));
        out.replace(QStringLiteral("${USER}"), QString::fromLocal8Bit(user ? user->pw_name : "root"));
        return out;
    }

    // The PDF cups-pdf wrote for the job, once it is there (it names its files after the job); empty after
    // the timeout.
    QString waitForCupsPdf(int job, int msecs = 60000) const {
        QElapsedTimer timer;
        timer.start();
        const QString tag = QStringLiteral("job_%1.").arg(job);
        while (timer.elapsed() < msecs) {
            QDirIterator it(cupsPdfOutDir(), {QStringLiteral("*.pdf")}, QDir::Files);
            while (it.hasNext()) {
                const QFileInfo file(it.next());
                if (file.fileName().contains(tag) && file.lastModified() >= m_started.addSecs(-1) && file.size() > 0) {
                    QThread::msleep(300); // written whole
                    return file.filePath();
                }
            }
            QThread::msleep(200);
        }
        return {};
    }

private:
    bool write(const QString& relative, const QString& text) const {
        QFile file(path(relative));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
    }

    QTemporaryDir m_dir{QStringLiteral("/tmp/pagoraq-cups-XXXXXX")}; // short: it holds the socket
    QProcess m_scheduler;
    QDateTime m_started;
};
