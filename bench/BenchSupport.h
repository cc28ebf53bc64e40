#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <climits>
#include <functional>
#include <vector>

class Database;

// What every benchmark shares: the kept five-year shop that scripts/bench makes, timing by the median of
// several runs, peak resident memory, and the one table every figure is printed in:
//
//   | action | ours (ms) | bare SQLCipher query or file operation | bare (ms) | ratio | peak RSS (MB) |
//
// A new benchmark is one bench_<name>.cpp that opens the shop, measures each operator action next to the
// bare engine work it rests on, and calls report() once per action.
namespace Bench {

// The engine the benchmark runs on: the file (default), or the PostgreSQL server when PAGORAQ_BENCH_SERVER holds a
// libpq connection string without a database name (scripts/bench --server sets it, once for the unix socket and
// once for TCP with TLS). On the server each shop copy is a database made from the template
// PAGORAQ_BENCH_TEMPLATE (the five-year shop moved to the server by bench_migration), by the superuser connection
// PAGORAQ_BENCH_ADMIN.
bool onServer();
// The libpq connection string of one database of the benchmark server.
QString serverConnection(const QString& database);
// The superuser's connection string (to the maintenance database "postgres").
QString adminConnection();
QString templateName();
// Runs one statement as the server's superuser; ends the benchmark when it fails.
void adminSql(const QString& sql);
// What "bare" means on the engine in use: "SQLCipher" or "libpq".
QString bareEngineName();

// The kept shop's database file: PAGORAQ_BENCH_SHOP, set by scripts/bench. Ends the program with a message
// when it is not set or not there. Benchmarks never open it: even the program's open rewrites its header.
QString keptShopFile();

// A private copy of the kept shop as an application folder (<folder>/Database/Main), removed at the end.
class ShopCopy {
public:
    ShopCopy();
    QString appPath() const; // ends with "/"
    // The database file, or on the server the connection string of the copy's database.
    QString databaseFile() const;
    ~ShopCopy();
    ShopCopy(const ShopCopy&) = delete;
    ShopCopy& operator=(const ShopCopy&) = delete;

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase; // the copy's database on the server, dropped at the end
};

// This benchmark's copy of the shop, made on first use. Benchmarks that read and write use it in that
// order; one that needs an untouched shop after writing makes a ShopCopy of its own.
const ShopCopy& shop();

// Opens a shop database with the database password setting, as the program does (on the server: connects).
void openShop(Database& db, const QString& file = shop().databaseFile());
// Opens a shop's database file whatever the engine of the run (the file a shop is moved to the server from).
void openShopFile(Database& db, const QString& file);

// How many times each figure is measured: PAGORAQ_BENCH_RUNS, default 5.
int runs();

struct Figure {
    double medianMs = 0;
    long peakKb = 0; // highest peak resident memory of the runs
};

// Runs step `times` times with prepare (untimed) before each run, restarting the peak memory counter before
// each, and returns the median time and the highest peak.
Figure measure(const std::function<void()>& step, const std::function<void()>& prepare = {}, int times = runs());
// The median of times measured elsewhere (another process).
Figure fromSamples(std::vector<double> ms, long peakKb);

// Prints one row of the common table (and the table head before the first row).
void report(const QString& action, const Figure& ours, const QString& bare, const Figure& bareFigure);

// A count as shown in an action's name: "200,110".
QString number(qint64 value);

// Resident memory of this process in kilobytes: now, and the peak since the last resetPeak().
long residentKb();
long peakKb();
void resetPeak();

// The bare engine on the connection's handle: prepares sql, binds the values as text, steps through at most
// maxRows rows reading every column, finalizes. Returns the rows read. On the server: libpq itself, with the
// statement rewritten as the program rewrites it (placeholders, LIKE, NULL order), the values as untyped text and
// at most maxRows asked for.
qint64 bareRows(Database& db, const QString& sql, const QVariantList& values = {}, qint64 maxRows = LLONG_MAX);
// count(*) over the statement without its final ORDER BY, by the bare engine.
qint64 bareCount(Database& db, const QString& sql, const QVariantList& values = {});
// The rows of one screen of a list window.
inline constexpr int ScreenRows = 40;

// The bare engine's share of showing a list: the count of its rows and the first screen of them, measured.
Figure bareList(Database& db, const QString& sql, const QVariantList& values = {});

// Runs one text of statements by the bare engine (sqlite3_exec).
void bareExec(Database& db, const char* sql);

// A check of what a benchmark's runs did: names the failed check on stderr (and in the results) and returns 1 when
// `ok` is false, else 0, to be added to the benchmark's failures.
int check(bool ok, const QString& what);

// Call at the end: 1 when the kept shop's file was changed by the run (its size or modification time),
// otherwise `code`. Only copies are ever opened, so this catches a benchmark that opens the kept file.
int finish(int code);

} // namespace Bench
