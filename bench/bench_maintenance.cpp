// Database maintenance on a copy of the five-year shop: the backup next to copying the file with cp (and
// syncing it, as the backup does), the restore next to the engine's quick check of the backup followed by cp
// and sync, the query analyser's SELECT over every bill line next to the bare count and first screens, and the
// compress next to the bare engine's VACUUM.

#include "BenchSupport.h"

#include "app/Backups.h"
#include "app/Maintenance.h"
#include "app/SqlAnalyser.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "core/Secrets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Each run rewrites the whole file: three runs are enough for a median.
    const int times = std::min(Bench::runs(), 3);
    const Bench::ShopCopy& copy = Bench::shop();
    Database db;
    Bench::openShop(db, copy.databaseFile());
    // As the program's start-up leaves it: every index of the schema there, so that the backups hold them all.
    db.execBatch(extraIndexesText());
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

    // The backup as the menu and the close take it: a new dated file in the history (kept to three here), the
    // newest copy beside the database, the oldest pruned; with CheckEach=0 and with its check.
    BackupSettings history;
    history.keep = 3;
    const BackupPlaces places = BackupPlaces::of(copy.databaseFile(), backup, history);
    QDateTime moment = QDateTime::currentDateTime();
    const auto takeOne = [&](BackupCheck check) {
        moment = moment.addSecs(1);
        takeBackup(db, places, history, Secrets::databaseKey().view(), check, true, moment);
    };
    const Bench::Figure unchecked = Bench::measure([&] { takeOne(BackupCheck::None); }, {}, times);
    Bench::report(QStringLiteral("backup, dated, CheckEach=0: %1 MB").arg(megabytes, 0, 'f', 0), unchecked,
                  QStringLiteral("cp + sync of the file"), cp);
    const Bench::Figure checked = Bench::measure([&] { takeOne(BackupCheck::Full); }, {}, times);
    const auto quickCheckOf = [&](const QString& file) {
        sqlite3* check = nullptr;
        const QByteArray key = Secrets::databaseKey().view().toByteArray();
        sqlite3_open_v2(QFile::encodeName(file).constData(), &check, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_key(check, key.constData(), int(key.size()));
        copiedOk &= sqlite3_exec(check, "PRAGMA quick_check", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(check);
    };
    const Bench::Figure cpAndCheck = Bench::measure(
        [&] {
            copiedOk &=
                QProcess::execute(QStringLiteral("sh"),
                                  {QStringLiteral("-c"), QStringLiteral("cp -- \"$1\" \"$2\" && sync -- \"$2\""),
                                   QStringLiteral("sh"), copy.databaseFile(), copied}) == 0;
            quickCheckOf(copied);
        },
        [&] { QFile::remove(copied); }, times);
    Bench::report(QStringLiteral("backup, dated, CheckEach=1: %1 MB").arg(megabytes, 0, 'f', 0), checked,
                  QStringLiteral("cp + sync + quick_check of the copy"), cpAndCheck);
    // The close: the checked backup, then the connection closes (reopened untimed before each run).
    const Bench::Figure close = Bench::measure(
        [&] {
            takeOne(BackupCheck::Full);
            db.close();
        },
        [&] {
            if (!db.isOpen())
                Bench::openShop(db, copy.databaseFile());
        },
        times);
    if (!db.isOpen())
        Bench::openShop(db, copy.databaseFile());
    Bench::report(QStringLiteral("close with a backup: %1 MB").arg(megabytes, 0, 'f', 0), close,
                  QStringLiteral("cp + sync + quick_check of the copy"), cpAndCheck);
    QDir(places.localFolder).removeRecursively();

    // The restore checks the backup (with the password, every page), copies it beside the database, syncs it,
    // renames it into place and opens the database again.
    bool restoredOk = true;
    const Bench::Figure restore = Bench::measure(
        [&] {
            restoredOk &= restoreDatabase(db, copy.databaseFile(), backup, Secrets::databaseKey().view()) ==
                          RestoreResult::Restored;
        },
        {}, times);
    const Bench::Figure checkAndCopy = Bench::measure(
        [&] {
            sqlite3* check = nullptr;
            const QByteArray key = Secrets::databaseKey().view().toByteArray();
            sqlite3_open_v2(QFile::encodeName(backup).constData(), &check, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_key(check, key.constData(), int(key.size()));
            restoredOk &= sqlite3_exec(check, "PRAGMA quick_check", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(check);
            copiedOk &=
                QProcess::execute(QStringLiteral("sh"),
                                  {QStringLiteral("-c"), QStringLiteral("cp -- \"$1\" \"$2\" && sync -- \"$2\""),
                                   QStringLiteral("sh"), backup, copied}) == 0;
        },
        [&] { QFile::remove(copied); }, times);
    Bench::report(QStringLiteral("restore: %1 MB database").arg(megabytes, 0, 'f', 0), restore,
                  QStringLiteral("quick_check of the backup + cp + sync"), checkAndCopy);

    // The query analyser opens a result of millions of rows: the count and the first chunks only.
    const QString allLines = QStringLiteral("SELECT * FROM 零售单");
    qint64 analyserRows = 0;
    const Bench::Figure analyser = Bench::measure([&] {
        const AnalyserOutcome outcome = runAnalyserText(db, allLines);
        QueryModel grid(db);
        grid.open(outcome.statement);
        analyserRows = grid.totalRows();
    });
    const Bench::Figure firstScreens = Bench::measure([&] {
        Bench::bareCount(db, allLines);
        Bench::bareRows(db, allLines, {}, QueryModel::ChunkRows * 8);
    });
    Bench::report(QStringLiteral("query analyser: SELECT * FROM 零售单 (%1 rows)").arg(analyserRows), analyser,
                  QStringLiteral("count(*) + first 4096 rows"), firstScreens);

    const Bench::Figure compress = Bench::measure([&] { db.vacuum(); }, {}, times);
    const Bench::Figure vacuum = Bench::measure([&] { Bench::bareExec(db, "VACUUM"); }, {}, times);
    Bench::report(QStringLiteral("compress: %1 MB database").arg(megabytes, 0, 'f', 0), compress,
                  QStringLiteral("VACUUM"), vacuum);
    return Bench::finish(copiedOk && restoredOk && QFileInfo(backup).size() > 0 ? 0 : 1);
}
