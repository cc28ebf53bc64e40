/*
 * Shared helpers for the benchmarks, which run either on a database file or, when
 * PAGORAQ_BENCH_SERVER is set, on a PostgreSQL server. ShopCopy gives each benchmark a private
 * shop: a file copied into a temporary folder, or a server database created from a template and
 * dropped in the destructor. measure() times a step several times, with an untimed prepare before
 * each run and the kernel's peak-memory counter restarted each time, and report() prints the
 * result as a table row. The bare* functions run statements directly through sqlite3 or libpq on
 * the Database's own handle. keptShopFile() records the kept shop's size and modification time on
 * its first call, and finish() compares them at the end.
 */
#include "BenchSupport.h"

#include "core/Database.h"
#include "core/Operators.h"
#include "core/Secrets.h"
#include "core/ServerConnection.h"
#include "core/SqlDialect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {

// Size -1 stands for a missing file. The defaulted == compares both size and modification time, so
// finish() notices a change in either.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& file) {
    const QFileInfo info(file);
    return {info.exists() ? info.size() : -1, info.lastModified()};
}

// The kept shop as found when the benchmark first asked for it.
FileStamp& keptStamp() {
    // Starts with size -1, which keptShopFile() and finish() read as "not taken yet".
    static FileStamp stamp;
    return stamp;
}

// Returns the first word after the field as a number, so "VmRSS:   123456 kB" gives 123456.
// Returns -1 when the file cannot be opened or has no such line.
long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Each value is bound as text at its 1-based position, and SQLITE_TRANSIENT makes sqlite copy the
// bytes before the local QByteArray goes away. A prepare error ends the process with code 1. The
// caller finalizes the statement.
sqlite3_stmt* prepareBare(Database& db, const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bare prepare failed: %s\n", sqlite3_errmsg(db.handle()));
        std::exit(1);
    }
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toString().toUtf8();
        sqlite3_bind_text(stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    return stmt;
}

// Takes the vector by value, so sorting leaves the caller's samples alone. {3,1,2} gives 2,
// {4,1,3,2} gives (2+3)/2 = 2.5, and an empty vector gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Uses fewer decimals as the value grows: 250.4 gives "250", 12.34 gives "12.3", and 0.4567 gives
// "0.457".
QString milliseconds(double ms) {
    return ms >= 100 ? QString::number(ms, 'f', 0)
           : ms >= 1 ? QString::number(ms, 'f', 1)
                     : QString::number(ms, 'f', 3);
}

// One statement of the superuser on the server's maintenance database; ends the benchmark when it fails.
void adminExec(const QString& sql) {
    const QByteArray connection = adminConnection().toUtf8();
    PGconn* conn = PQconnectdb(connection.constData());
    // When the connection fails, the statement is never sent, result stays null, and the printed
    // reason is the connection's error.
    PGresult* result = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.toUtf8().constData()) : nullptr;
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "server statement failed: %s: %s\n", qPrintable(sql), PQerrorMessage(conn));
    // Both libpq objects are released before a possible exit.
    PQclear(result);
    PQfinish(conn);
    if (!ok)
        std::exit(2);
}

// The bare libpq run of a statement written for the file's engine: rewritten as the program rewrites it, the
// values as untyped text. Returns the result (null when the server refused it, with the reason on stderr).
PGresult* serverBare(Database& db, const QString& sql, const QVariantList& values) {
    // A parameter named "?N" takes values[N-1] (so "?3" takes values[2]); any other name takes the
    // value at its own position. Out-of-range or null values are sent as SQL NULL through a null
    // pointer. The texts vector keeps the bytes alive until PQexecParams returns.
    const ServerStatementText rewritten = serverStatementText(sql);
    std::vector<QByteArray> texts(size_t(rewritten.parameterCount));
    std::vector<const char*> pointers(size_t(rewritten.parameterCount), nullptr);
    for (int i = 0; i < rewritten.parameterCount; ++i) {
        const QString name = rewritten.parameterNames.value(i);
        const int index = name.startsWith(u'?') && name.size() > 1 ? name.mid(1).toInt() - 1 : i;
        if (index >= 0 && index < values.size() && !values.at(index).isNull()) {
            texts[size_t(i)] = values.at(index).toString().toUtf8();
            pointers[size_t(i)] = texts[size_t(i)].constData();
        }
    }
    const QByteArray text = rewritten.text.toUtf8();
    // Null type OIDs leave the server to infer every parameter type, and the last 0 asks for text
    // results.
    PGresult* result = PQexecParams(db.server()->handle(), text.constData(), rewritten.parameterCount, nullptr,
                                    pointers.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    // Both row-returning and command results count as success; anything else is cleared and
    // reported as null.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "bare statement failed on the server: %s\n%s\n",
                     PQresultErrorMessage(result), qPrintable(rewritten.text));
        PQclear(result);
        return nullptr;
    }
    return result;
}

} // namespace

// Any non-empty value selects the server.
bool onServer() {
    return !qEnvironmentVariableIsEmpty("PAGORAQ_BENCH_SERVER");
}

// For example, "host=/tmp" with database "bench_4321_1" gives "host=/tmp dbname=bench_4321_1".
QString serverConnection(const QString& database) {
    return qEnvironmentVariable("PAGORAQ_BENCH_SERVER") + QStringLiteral(" dbname=") + database;
}

QString adminConnection() {
    return qEnvironmentVariable("PAGORAQ_BENCH_ADMIN") + QStringLiteral(" dbname=postgres");
}

QString templateName() {
    const QString name = qEnvironmentVariable("PAGORAQ_BENCH_TEMPLATE");
    return name.isEmpty() ? QStringLiteral("shop5y") : name;
}

void adminSql(const QString& sql) {
    adminExec(sql);
}

QString bareEngineName() {
    return onServer() ? QStringLiteral("libpq") : QStringLiteral("SQLCipher");
}

QString keptShopFile() {
    const QString file = qEnvironmentVariable("PAGORAQ_BENCH_SHOP");
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        std::fprintf(stderr, "The five-year shop is missing: run the benchmarks with scripts/bench, which makes it "
                             "and sets PAGORAQ_BENCH_SHOP.\n");
        std::exit(2);
    }
    // Only the first call records the stamp, so later calls cannot move the baseline that finish()
    // compares against.
    if (keptStamp().size < 0)
        keptStamp() = stampOf(file);
    return file;
}

ShopCopy::ShopCopy() {
    if (onServer()) {
        // A database made from the template is a copy of its files: the five-year shop in a second or two.
        static int copies = 0;
        // The process id plus a per-process counter keeps names distinct between copies in one run
        // and between concurrent runs; the second copy in process 4321 is bench_4321_2.
        m_serverDatabase = QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++copies);
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "Cannot make a temporary folder\n");
            std::exit(2);
        }
        adminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 OWNER till").arg(m_serverDatabase, templateName()));
        return;
    }
    // keptShopFile() ends the program when the shop is missing, and records the stamp that
    // finish() later checks.
    const QString source = keptShopFile();
    // The Database subfolder is created first, because QFile::copy does not create folders.
    if (!m_dir.isValid() || !QDir().mkpath(m_dir.filePath(QStringLiteral("Database"))) ||
        !QFile::copy(source, databaseFile())) {
        std::fprintf(stderr, "Cannot copy the shop into a temporary folder\n");
        std::exit(2);
    }
}

// A function-local static, made on the first call and destroyed at exit, which drops the server
// copy.
const ShopCopy& shop() {
    static const ShopCopy copy;
    return copy;
}

ShopCopy::~ShopCopy() {
    // Only server copies have a database name; a file copy is removed along with its
    // QTemporaryDir.
    if (!m_serverDatabase.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
}

// The benchmarks write as the shop's built-in administrator.
static void writeAsAdministrator() {
    // Every open sets this operator, so writes made through the program's own code run as an
    // administrator.
    Operator administrator;
    administrator.account = QStringLiteral("admin");
    administrator.administrator = true;
    Operator::setCurrent(administrator);
}

void openShopFile(Database& db, const QString& file) {
    db.open(file, databasePassword());
    writeAsAdministrator();
}

void openShop(Database& db, const QString& file) {
    if (!onServer()) {
        openShopFile(db, file);
        return;
    }
    // On the server, `file` is a connection string such as ShopCopy::databaseFile() returns.
    db.openServer(file);
    writeAsAdministrator();
}

QString ShopCopy::appPath() const {
    return m_dir.path() + u'/';
}

QString ShopCopy::databaseFile() const {
    if (!m_serverDatabase.isEmpty())
        return serverConnection(m_serverDatabase);
    return appPath() + QStringLiteral("Database/Main");
}

int runs() {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("PAGORAQ_BENCH_RUNS", &ok);
    // A missing, non-numeric or non-positive value falls back to 5.
    return ok && value > 0 ? value : 5;
}

// prepare runs outside the timer. The peak is reset just before the step, so each run's peak
// reflects only that run. The time is the median of the runs; the peak is the highest of them.
Figure measure(const std::function<void()>& step, const std::function<void()>& prepare, int times) {
    std::vector<double> ms;
    long peak = 0;
    for (int i = 0; i < times; ++i) {
        if (prepare)
            prepare();
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        peak = std::max(peak, peakKb());
    }
    return {median(ms), peak};
}

Figure fromSamples(std::vector<double> ms, long peakKb) {
    return {median(std::move(ms)), peakKb};
}

void report(const QString& action, const Figure& ours, const QString& bare, const Figure& bareFigure) {
    // The head is printed once per process, naming the bare engine in use.
    static bool headed = false;
    if (!headed) {
        std::printf(
            "| action | ours (ms) | bare %s query or file operation | bare (ms) | ratio | peak RSS (MB) |\n"
            "|---|---:|---|---:|---:|---:|\n",
            qPrintable(bareEngineName()));
        headed = true;
    }
    // "-" avoids dividing by zero. For example, ours 30 ms and bare 12 ms gives "2.5".
    const QString ratio =
        bareFigure.medianMs > 0 ? QString::number(ours.medianMs / bareFigure.medianMs, 'f', 1) : QStringLiteral("-");
    // The peak is printed in MB: 204800 kB prints as 200.
    std::printf("| %s | %s | %s | %s | %s | %.0f |\n", qPrintable(action), qPrintable(milliseconds(ours.medianMs)),
                qPrintable(bare), qPrintable(milliseconds(bareFigure.medianMs)), qPrintable(ratio),
                double(ours.peakKb) / 1024);
    // Flushing makes each row appear at once, even if the program exits later.
    std::fflush(stdout);
}

QString number(qint64 value) {
    // US English grouping: 200110 gives "200,110".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

long residentKb() {
    return statusKb("VmRSS:");
}

long peakKb() {
    return statusKb("VmHWM:");
}

void resetPeak() {
    // Writing 5 starts the peak (VmHWM) again from the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 bareRows(Database& db, const QString& sql, const QVariantList& values, qint64 maxRows) {
    if (db.server()) {
        // LLONG_MAX means no limit. Otherwise the limit is pushed into the query, so 40 gives
        // "SELECT * FROM (sql) AS bare LIMIT 40".
        const QString limited =
            maxRows == LLONG_MAX ? sql : QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") AS bare LIMIT ") + QString::number(maxRows);
        PGresult* result = serverBare(db, limited, values);
        if (!result)
            return -1;
        const int rows = PQntuples(result);
        const int columns = PQnfields(result);
        // libpq has already received the whole result, so reading each field's length stands for
        // touching every column.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                (void)PQgetlength(result, r, c);
        PQclear(result);
        return rows;
    }
    sqlite3_stmt* stmt = prepareBare(db, sql, values);
    qint64 rows = 0;
    // Stops at maxRows or at the first step that yields no row. Each column is read as bytes for
    // text or as an integer otherwise.
    while (rows < maxRows && sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                (void)sqlite3_column_bytes(stmt, c);
            else
                (void)sqlite3_column_int64(stmt, c);
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

qint64 bareCount(Database& db, const QString& sql, const QVariantList& values) {
    // The order does not change the count, and the engine counts far faster without it: the final ORDER BY
    // goes when it orders the whole statement, not a subquery in it.
    const qsizetype order = sql.lastIndexOf(QStringLiteral(" ORDER BY "), -1, Qt::CaseInsensitive);
    // The ORDER BY is dropped only when the parentheses before it balance. In "SELECT * FROM
    // (SELECT … ORDER BY x) t", the last ORDER BY has an unclosed "(" before it, so it is kept.
    const bool outer = order > 0 && sql.left(order).count(u'(') == sql.left(order).count(u')');
    const QString unordered = outer ? sql.left(order) : sql;
    if (db.server()) {
        // PostgreSQL needs an alias on the subquery; sqlite does not.
        PGresult* result = serverBare(db, QStringLiteral("SELECT count(*) FROM (") + unordered + QStringLiteral(") AS bare"), values);
        // Gives -1 when the server refused the statement or returned an unexpected shape.
        const qint64 rows = result && PQntuples(result) == 1 ? QByteArray(PQgetvalue(result, 0, 0)).toLongLong() : -1;
        PQclear(result);
        return rows;
    }
    sqlite3_stmt* stmt = prepareBare(db, QStringLiteral("SELECT count(*) FROM (%1)").arg(unordered), values);
    const qint64 rows = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return rows;
}

void bareExec(Database& db, const char* sql) {
    if (db.server()) {
        PGresult* result = PQexec(db.server()->handle(), sql);
        // Statements that return rows are accepted as well. Any failure ends the process with code
        // 1.
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "bare statement failed on the server: %s\n", PQresultErrorMessage(result));
        PQclear(result);
        if (!ok)
            std::exit(1);
        return;
    }
    char* message = nullptr;
    if (sqlite3_exec(db.handle(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "bare statement failed: %s\n", message ? message : "");
        sqlite3_free(message);
        std::exit(1);
    }
}

int check(bool ok, const QString& what) {
    if (ok)
        return 0;
    // Written to stdout too, so the failure appears among the results table rows.
    std::printf("check failed: %s\n", qUtf8Printable(what));
    std::fprintf(stderr, "check failed: %s\n", qUtf8Printable(what));
    std::fflush(stdout);
    return 1;
}

int finish(int code) {
    // Applies only once keptShopFile() has taken a stamp. A changed size or modification time
    // returns 1, whatever `code` is.
    if (keptStamp().size >= 0 && !(stampOf(qEnvironmentVariable("PAGORAQ_BENCH_SHOP")) == keptStamp())) {
        std::fprintf(stderr, "The kept shop was changed by this benchmark: benchmarks that write must use a "
                             "Bench::ShopCopy.\n");
        return 1;
    }
    return code;
}

Figure bareList(Database& db, const QString& sql, const QVariantList& values) {
    // Each timed run counts the rows and then reads the first ScreenRows of them: the same two
    // pieces of work a list does.
    return measure([&] {
        bareCount(db, sql, values);
        bareRows(db, sql, values, ScreenRows);
    });
}

} // namespace Bench
