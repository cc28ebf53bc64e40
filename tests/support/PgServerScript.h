#pragma once

// The test suite's server script (tests/support/pgserver) for tests that start a PostgreSQL server of their own:
// one reached over TCP with TLS, one stopped and started again in the middle of their work. The including test
// target defines PAGORAQ_PGSERVER_SCRIPT as the script's path.
#include <QDebug>
#include <QProcess>
#include <QStringList>

// Runs the script with the arguments ("start DIR [PORT]", "crash DIR", "restart DIR", "stop DIR") to its end; true
// when it succeeded (its error output is logged otherwise).
inline bool runPgServerScript(const QStringList& arguments) {
    QProcess script;
    script.start(QStringLiteral(PAGORAQ_PGSERVER_SCRIPT), arguments);
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        qWarning().noquote() << script.readAllStandardError();
        return false;
    }
    return true;
}
