// Several tills on the server (only with --server): two tills each storing 1,000 bills of 20 lines as fast as they
// can, against one till alone (bills per second, the operator's wait per checkout at the median and the 99th
// percentile), and the time from a checkout at one till to the bill shown in the other till's open bill list.
// Each till is a process of its own: this program started again with --till.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/Operators.h"
#include "core/ServerNotices.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "retail/BillStore.h"
#include "retail/LSDListUnit.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Bills = 1000;
constexpr int Lines = 20;

// A till: stores `bills` bills of `lines` lines, one after another (with `pauseMs` between them), and prints the
// wait of each checkout ("wait <ms>") and, after each, the bill's number and the moment its commit returned
// ("stored <number> <ms since the epoch>").
int till(const QString& connection, int bills, int lines, int pauseMs) {
    Database db;
    db.openServer(connection);
    Operator administrator;
    administrator.account = QStringLiteral("admin");
    administrator.administrator = true;
    Operator::setCurrent(administrator);
    QList<BillLine> bill;
    {
        Statement q = db.prepare(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 ORDER BY 序号 LIMIT ?"));
        q.bind(1, qint64(lines));
        int n = 0;
        while (q.next()) {
            const std::optional<CounterBook> book = findActiveBook(db, q.value(0).toString());
            if (book)
                bill.prepend(makeBillLine(*book, QStringLiteral("1"), ++n));
        }
    }
    const BillTotals totals = billTotals(bill, QStringLiteral("1"));
    const Money received = *totals.discounted;
    for (int i = 0; i < bills; ++i) {
        BillHeader header;
        header.created = Clock::nowWholeSeconds();
        header.shopName = QStringLiteral("书香书店");
        header.suffixLength = 6;
        header.number = nextBillNumber(db, header.created.date(), header.suffixLength); // as the entry window shows
        QElapsedTimer timer;
        timer.start();
        const QString number = storeBill(db, header, bill, totals, received, Money());
        std::printf("wait %.3f\n", double(timer.nsecsElapsed()) / 1e6);
        std::printf("stored %s %lld\n", qPrintable(number), static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
    }
    return 0;
}

QProcess* startTill(const QString& connection, int bills, int lines, int pauseMs) {
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--till"), connection, QString::number(bills), QString::number(lines),
                    QString::number(pauseMs)});
    return process;
}

std::vector<double> waitsOf(const QByteArray& output) {
    std::vector<double> waits;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("wait "))
            waits.push_back(line.mid(5).toDouble());
    return waits;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[at];
}

struct Run {
    std::vector<double> waits;
    double seconds = 0;
    int bills = 0;
};

// `tills` tills at once, each storing Bills bills.
Run storeAtOnce(const QString& connection, int tills) {
    QElapsedTimer timer;
    timer.start();
    QList<QProcess*> processes;
    for (int i = 0; i < tills; ++i)
        processes << startTill(connection, Bills, Lines, 0);
    Run run;
    for (QProcess* process : processes) {
        process->waitForFinished(-1);
        const std::vector<double> waits = waitsOf(process->readAllStandardOutput());
        run.waits.insert(run.waits.end(), waits.begin(), waits.end());
        delete process;
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.bills = int(run.waits.size());
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--till") == 0) {
        QCoreApplication app(argc, argv);
        return till(QString::fromUtf8(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    QApplication app(argc, argv);
    if (!Bench::onServer())
        return 0; // the file has one till
    Bench::WindowFrame frame;
    int failures = 0;
    const Bench::ShopCopy& copy = Bench::shop();
    const QString connection = copy.databaseFile();

    const Run one = storeAtOnce(connection, 1);
    const Run two = storeAtOnce(connection, 2);
    failures += one.bills == Bills && two.bills == 2 * Bills ? 0 : 1;
    Database db;
    Bench::openShop(db, connection);
    {
        // No number twice, and every bill whole.
        const qint64 numbers = db.scalar(QStringLiteral("SELECT count(DISTINCT 单据号) FROM 零售单 WHERE 添加时间 >= ?"),
                                         {QDate::currentDate().addDays(-1).toString(Qt::ISODate)})
                                   .toLongLong();
        const qint64 rows = db.scalar(QStringLiteral("SELECT count(*) FROM 零售单 WHERE 添加时间 >= ?"),
                                      {QDate::currentDate().addDays(-1).toString(Qt::ISODate)})
                                .toLongLong();
        std::printf("stored: %lld bills, %lld lines\n", static_cast<long long>(numbers), static_cast<long long>(rows));
        failures += numbers == 3 * Bills && rows == 3 * Bills * Lines ? 0 : 1;
    }
    const auto row = [](const QString& who, const Run& run) {
        return QStringLiteral("%1: %2 bills of %3 lines, %4 bills/s, wait p99 %5 ms")
            .arg(who)
            .arg(Bench::number(run.bills))
            .arg(Lines)
            .arg(double(run.bills) / run.seconds, 0, 'f', 0)
            .arg(percentile(run.waits, 0.99), 0, 'f', 1);
    };
    Bench::report(row(QStringLiteral("one till alone"), one), Bench::fromSamples(one.waits, 0),
                  QStringLiteral("(the single till is the yardstick)"), {});
    Bench::report(row(QStringLiteral("two tills at once"), two) +
                      QStringLiteral(" (p99 %1x the single till's)")
                          .arg(percentile(two.waits, 0.99) / std::max(0.001, percentile(one.waits, 0.99)), 0, 'f', 2),
                  Bench::fromSamples(two.waits, 0), QStringLiteral("one till alone, median wait"),
                  Bench::fromSamples(one.waits, 0));

    // From a checkout at the other till to the bill in this till's open list (today's bills), one bill every
    // 1.5 s: the server's notice, the list's re-run and its paint.
    AppContext::setDatabase(&db);
    ServerNotices notices(db, connection, QByteArrayView());
    TLSDForm* list = openChild(LSDForm);
    DataGrid* grid = list->findChild<DataGrid*>(QStringLiteral("DBGrid1"));
    QElapsedTimer settle;
    settle.start();
    while (!notices.listening() && settle.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    constexpr int Shown = 20;
    QProcess* other = startTill(connection, Shown, 5, 1500);
    QByteArray pending;
    std::vector<double> delays;
    QElapsedTimer limit;
    limit.start();
    while (int(delays.size()) < Shown && limit.elapsed() < 120000) {
        other->waitForReadyRead(5);
        pending += other->readAllStandardOutput();
        const qsizetype end = pending.indexOf('\n', pending.indexOf("stored "));
        if (pending.indexOf("stored ") < 0 || end < 0) {
            QCoreApplication::processEvents();
            continue;
        }
        const QList<QByteArray> parts = pending.mid(pending.indexOf("stored "), end - pending.indexOf("stored "))
                                            .split(' ');
        pending = pending.mid(end + 1);
        const QString number = QString::fromUtf8(parts.value(1));
        const qint64 committed = parts.value(2).toLongLong();
        // Shown when the first line of the list (newest first) is that bill.
        while (limit.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (grid->queryModel()->rowCount() > 0 &&
                grid->queryModel()->index(0, 0).data().toString() == number) {
                (void)grid->grab();
                delays.push_back(double(QDateTime::currentMSecsSinceEpoch() - committed));
                break;
            }
            QThread::usleep(500);
        }
    }
    other->waitForFinished(-1);
    delete other;
    failures += int(delays.size()) == Shown ? 0 : 1;
    Bench::report(QStringLiteral("a checkout at another till shown in this till's bill list (%1 bills, one every "
                                 "1.5 s; max %2 ms)")
                      .arg(delays.size())
                      .arg(percentile(delays, 1.0), 0, 'f', 0),
                  Bench::fromSamples(delays, 0), QStringLiteral("(no bare counterpart)"), {});
    delete list->parentWidget();
    AppContext::setDatabase(nullptr);
    return Bench::finish(failures == 0 ? 0 : 1);
}
