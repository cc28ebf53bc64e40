// Moving the five-year shop to the server, as 工具 → 移到服务器 does: every table copied in one transaction of the
// server, then compared table by table. Run only with --server; it also leaves the moved shop on the server as the
// template every other server benchmark copies its shop from.

#include "BenchSupport.h"

#include "core/Database.h"
#include "core/Secrets.h"
#include "core/ServerMigration.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!Bench::onServer())
        return 0; // a benchmark of the server alone

    // The program's own copy works on an open file; the kept shop is never opened, so a copy of it is.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Main"));
    if (!folder.isValid() || !QFile::copy(Bench::keptShopFile(), file)) {
        std::fprintf(stderr, "Cannot copy the shop into a temporary folder\n");
        return 2;
    }
    Bench::adminSql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Bench::templateName()));
    Bench::adminSql(QStringLiteral("CREATE DATABASE %1 OWNER till").arg(Bench::templateName()));

    int failures = 0;
    long startKb = 0;
    long highestKb = 0;
    long halfwayKb = 0;
    double copyMs = 0;
    qint64 rows = 0;
    {
        Database source;
        Bench::openShopFile(source, file);
        Database server;
        server.openServer(Bench::serverConnection(Bench::templateName()));
        startKb = Bench::residentKb();
        Bench::resetPeak();
        QElapsedTimer timer;
        timer.start();
        const MigrationReport report = copyToServer(source, server, [&](qint64 done, qint64 total) {
            highestKb = std::max(highestKb, Bench::residentKb());
            if (halfwayKb == 0 && done * 2 >= total)
                halfwayKb = Bench::residentKb();
            rows = total;
            return true;
        });
        copyMs = double(timer.nsecsElapsed()) / 1e6;
        failures += report.equal() ? 0 : 1;
        if (!report.equal())
            std::fprintf(stderr, "%s\n", qPrintable(report.text()));
        // The planner's figures, as the server's autovacuum would have them a minute later.
        server.exec(QStringLiteral("ANALYZE"));
    }
    Bench::report(QStringLiteral("move the five-year shop to the server (%1 rows; resident %2 MB at the start, "
                                 "%3 MB halfway, %4 MB at most)")
                      .arg(Bench::number(rows))
                      .arg(startKb / 1024)
                      .arg(halfwayKb / 1024)
                      .arg(highestKb / 1024),
                  Bench::fromSamples({copyMs}, Bench::peakKb()), QStringLiteral("(no bare counterpart)"), {});
    return Bench::finish(failures == 0 ? 0 : 1);
}
