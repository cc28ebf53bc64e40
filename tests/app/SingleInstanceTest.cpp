// One running copy per data folder, tried with the real program: a second start brings the running copy to
// the front and ends without a word, and a copy that was killed keeps nobody out. The running program keeps
// its secrets out of its environment and writes no core file.
#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "app/SingleInstance.h"
#include "core/AppInfo.h"
#include "core/Secrets.h"
#include "gui/MessageBox.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>

using namespace AppTest;

namespace {

// A copy of the program in the application folder, so that the folder is its own.
QString copyProgramInto(const QString& folder) {
    const QString target = folder + QStringLiteral("pagoraq");
    if (!QFile::copy(QStringLiteral(PAGORAQ_EXECUTABLE), target))
        return {};
    QFile::setPermissions(target, QFile::permissions(QStringLiteral(PAGORAQ_EXECUTABLE)));
    return target;
}

// Every file below the folder with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// Asks the copy serving the database file to come to the front; true once it has answered.
bool askToComeToFront(const QString& databaseFile) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::serverName(databaseFile));
    if (!socket.waitForConnected(200))
        return false;
    socket.write("raise\n");
    while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
    }
    return socket.readLine() == "raised\n";
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartBringsTheRunningCopyToTheFrontAndWritesNothing();
    void killedCopyKeepsNobodyOutAndKeptItsSecrets();
};

void SingleInstanceTest::secondStartBringsTheRunningCopyToTheFrontAndWritesNothing() {
    TestFixture fixture;
    const QString program = copyProgramInto(fixture.appPath());
    QVERIFY(!program.isEmpty());
    StartedProgram running;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(QFileInfo::exists(fixture.path("Database/Main.lock")));
    MainForm->showMinimized();
    QTRY_VERIFY(MainForm->isMinimized());
    const QMap<QString, QByteArray> before = filesBelow(fixture.appPath());

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {});
    QVERIFY(second.waitForStarted());
    // The running copy answers from its event loop while the second one waits for it. A message box in the
    // second copy would wait for an answer nobody gives, and the wait below would run out.
    QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 120000));

    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!MainForm->isMinimized());
    QVERIFY(MainForm->isVisible());
    QCOMPARE(filesBelow(fixture.appPath()), before);
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(LoginForm);
}

void SingleInstanceTest::killedCopyKeepsNobodyOutAndKeptItsSecrets() {
    TestFixture fixture;
    const QString program = copyProgramInto(fixture.appPath());
    QVERIFY(!program.isEmpty());
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PAGORAQ_DB_PASSWORD"), QStringLiteral("shop key 42"));
    environment.insert(QStringLiteral("PAGORAQ_INITIAL_ADMIN_PASSWORD"), QStringLiteral("first-pw"));
    first.setProcessEnvironment(environment);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    // Once it answers, its start-up is over: database created, login window shown.
    QVERIFY(QTest::qWaitFor([&] { return askToComeToFront(MainStr.DBFile); }, 120000));

    const QString proc = QStringLiteral("/proc/%1/").arg(first.processId());
    QFile environ(proc + QStringLiteral("environ"));
    if (environ.open(QIODevice::ReadOnly)) { // only the administrator can open it at all
        const QByteArray text = environ.readAll();
        QVERIFY(!text.contains("shop key 42"));
        QVERIFY(!text.contains("first-pw"));
    }
    QFile limits(proc + QStringLiteral("limits"));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QByteArray limitText = limits.readAll();
    const qsizetype core = limitText.indexOf("Max core file size");
    QVERIFY(core >= 0);
    QCOMPARE(limitText.mid(core).split('\n').first().simplified(), QByteArray("Max core file size 0 0 bytes"));

    first.kill();
    QVERIFY(first.waitForFinished());
    QVERIFY(QFileInfo::exists(fixture.path("Database/Main.lock"))); // left behind

    // The next start is not kept out, and the database opens with the password it was created with.
    qputenv("PAGORAQ_DB_PASSWORD", "shop key 42");
    Secrets::takeFromEnvironment();
    {
        StartedProgram next;
        QVERIFY(startPagoraq(fixture.appPath()));
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(logIn(QStringLiteral("first-pw")));
    }
    Secrets::takeFromEnvironment(); // the defaults again
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
