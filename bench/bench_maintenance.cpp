// Database maintenance on a copy of the five-year shop: the backup next to copying the file with cp (and
// syncing it, as the backup does), and the compress next to the bare engine's VACUUM.

#include "BenchSupport.h"

#include "core/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Each run rewrites the whole file: three runs are enough for a median.
    const int times = std::min(Bench::runs(), 3);
    const Bench::ShopCopy& copy = Bench::shop();
    Database db;
    Bench::openShop(db, copy.databaseFile());
    const QString backup = copy.databaseFile() + QStringLiteral(".Backup");
    const QString copied = copy.databaseFile() + QStringLiteral(".cp");
    const double megabytes = double(QFileInfo(copy.databaseFile()).size()) / 1e6;

    const Bench::Figure ours = Bench::measure([&] { db.backupTo(backup); }, [&] { QFile::remove(backup); }, times);
    bool copiedOk = true;
    const Bench::Figure cp = Bench::measure(
        [&] {
            // The paths go to the shell as arguments, never into the command text.
            copiedOk &=
                QProcess::execute(QStringLiteral("sh"),
                                  {QStringLiteral("-c"), QStringLiteral("cp -- \"$1\" \"$2\" && sync -- \"$2\""),
                                   QStringLiteral("sh"), copy.databaseFile(), copied}) == 0;
        },
        [&] { QFile::remove(copied); }, times);
    Bench::report(QStringLiteral("backup: %1 MB database").arg(megabytes, 0, 'f', 0), ours,
                  QStringLiteral("cp + sync of the file"), cp);

    const Bench::Figure compress = Bench::measure([&] { db.vacuum(); }, {}, times);
    const Bench::Figure vacuum = Bench::measure([&] { Bench::bareExec(db, "VACUUM"); }, {}, times);
    Bench::report(QStringLiteral("compress: %1 MB database").arg(megabytes, 0, 'f', 0), compress,
                  QStringLiteral("VACUUM"), vacuum);
    return Bench::finish(copiedOk && QFileInfo(backup).size() > 0 ? 0 : 1);
}
