// From starting the program to its login window on the screen, over the five-year shop, next to a bare Qt
// program showing an empty main window; and opening the database (the engine's key derivation and first
// read) next to the bare engine doing the same. Each start is a new process, timed from the parent.

#include "BenchSupport.h"

#include "app/LoginUnit.h"
#include "app/MainUnit.h"
#include "app/Startup.h"
#include "core/Database.h"
#include "core/Secrets.h"
#include "gui/Application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QWindow>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {

// Runs the event loop until the window is on the screen, paints it, and tells the parent.
void reportShown(QWidget* window, const std::function<bool()>& ready) {
    while (!(ready() && window->windowHandle() && window->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    (void)window->grab();
    std::printf("shown %ld\n", Bench::peakKb());
    std::fflush(stdout);
}

int runProgram(int argc, char** argv, const QString& appPath) {
    PagoraqApplication app(argc, argv);
    if (!startPagoraq(appPath))
        return 1;
    reportShown(MainForm, [] { return LoginForm && LoginForm->isVisible(); });
    endPagoraq();
    return 0;
}

int runBareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 800);
    window.show();
    reportShown(&window, [&] { return window.isVisible(); });
    return 0;
}

// Starts this program again with the arguments and times it until it says its window is shown.
bool timeStart(const QStringList& arguments, std::vector<double>& ms, long& peakKb) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(60000))
        line += child.readAllStandardOutput();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(60000);
    if (!line.startsWith("shown "))
        return false;
    ms.push_back(elapsed);
    peakKb = std::max(peakKb, line.mid(6).trimmed().toLong());
    return true;
}

Bench::Figure timeStarts(const QStringList& arguments, bool& ok) {
    std::vector<double> ms;
    long peak = 0;
    for (int i = 0; i < Bench::runs(); ++i)
        ok &= timeStart(arguments, ms, peak);
    return Bench::fromSamples(ms, peak);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv);

    QCoreApplication app(argc, argv);
    bool ok = true;
    {
        // The program starts on a copy: its first start adds the administrator account (not timed).
        const Bench::ShopCopy& copy = Bench::shop();
        std::vector<double> warmUp;
        long peak = 0;
        ok &= timeStart({QStringLiteral("--program"), copy.appPath()}, warmUp, peak);
        const Bench::Figure program = timeStarts({QStringLiteral("--program"), copy.appPath()}, ok);
        const Bench::Figure bare = timeStarts({QStringLiteral("--bare-window")}, ok);
        Bench::report(QStringLiteral("start to the login window shown"), program,
                      QStringLiteral("a Qt program showing an empty main window"), bare);
    }

    const QString shop = Bench::shop().databaseFile();
    const Bench::Figure open = Bench::measure([&] {
        Database db;
        Bench::openShop(db, shop);
    });
    const Bench::Figure bareOpen = Bench::measure([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(shop).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray key = databasePassword().toUtf8();
        sqlite3_key(db, key.constData(), int(key.size()));
        ok &= sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
    });
    Bench::report(QStringLiteral("open the database: key derivation + first read"), open,
                  QStringLiteral("open + key + first read"), bareOpen);
    return Bench::finish(ok ? 0 : 1);
}
