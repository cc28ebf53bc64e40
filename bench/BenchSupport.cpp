#include "BenchSupport.h"

#include "core/Database.h"
#include "core/Operators.h"
#include "core/Secrets.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {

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
    static FileStamp stamp;
    return stamp;
}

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

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString milliseconds(double ms) {
    return ms >= 100 ? QString::number(ms, 'f', 0)
           : ms >= 1 ? QString::number(ms, 'f', 1)
                     : QString::number(ms, 'f', 3);
}

} // namespace

QString keptShopFile() {
    const QString file = qEnvironmentVariable("PAGORAQ_BENCH_SHOP");
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        std::fprintf(stderr, "The five-year shop is missing: run the benchmarks with scripts/bench, which makes it "
                             "and sets PAGORAQ_BENCH_SHOP.\n");
        std::exit(2);
    }
    if (keptStamp().size < 0)
        keptStamp() = stampOf(file);
    return file;
}

ShopCopy::ShopCopy() {
    const QString source = keptShopFile();
    if (!m_dir.isValid() || !QDir().mkpath(m_dir.filePath(QStringLiteral("Database"))) ||
        !QFile::copy(source, databaseFile())) {
        std::fprintf(stderr, "Cannot copy the shop into a temporary folder\n");
        std::exit(2);
    }
}

const ShopCopy& shop() {
    static const ShopCopy copy;
    return copy;
}

void openShop(Database& db, const QString& file) {
    db.open(file, databasePassword());
    // The benchmarks write as the shop's built-in administrator.
    Operator administrator;
    administrator.account = QStringLiteral("admin");
    administrator.administrator = true;
    Operator::setCurrent(administrator);
}

QString ShopCopy::appPath() const {
    return m_dir.path() + u'/';
}

QString ShopCopy::databaseFile() const {
    return appPath() + QStringLiteral("Database/Main");
}

int runs() {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("PAGORAQ_BENCH_RUNS", &ok);
    return ok && value > 0 ? value : 5;
}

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
    static bool headed = false;
    if (!headed) {
        std::printf(
            "| action | ours (ms) | bare SQLCipher query or file operation | bare (ms) | ratio | peak RSS (MB) |\n"
            "|---|---:|---|---:|---:|---:|\n");
        headed = true;
    }
    const QString ratio =
        bareFigure.medianMs > 0 ? QString::number(ours.medianMs / bareFigure.medianMs, 'f', 1) : QStringLiteral("-");
    std::printf("| %s | %s | %s | %s | %s | %.0f |\n", qPrintable(action), qPrintable(milliseconds(ours.medianMs)),
                qPrintable(bare), qPrintable(milliseconds(bareFigure.medianMs)), qPrintable(ratio),
                double(ours.peakKb) / 1024);
    std::fflush(stdout);
}

QString number(qint64 value) {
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
    sqlite3_stmt* stmt = prepareBare(db, sql, values);
    qint64 rows = 0;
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
    const bool outer = order > 0 && sql.left(order).count(u'(') == sql.left(order).count(u')');
    const QString unordered = outer ? sql.left(order) : sql;
    sqlite3_stmt* stmt = prepareBare(db, QStringLiteral("SELECT count(*) FROM (%1)").arg(unordered), values);
    const qint64 rows = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return rows;
}

void bareExec(Database& db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db.handle(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "bare statement failed: %s\n", message ? message : "");
        sqlite3_free(message);
        std::exit(1);
    }
}

int finish(int code) {
    if (keptStamp().size >= 0 && !(stampOf(qEnvironmentVariable("PAGORAQ_BENCH_SHOP")) == keptStamp())) {
        std::fprintf(stderr, "The kept shop was changed by this benchmark: benchmarks that write must use a "
                             "Bench::ShopCopy.\n");
        return 1;
    }
    return code;
}

Figure bareList(Database& db, const QString& sql, const QVariantList& values) {
    return measure([&] {
        bareCount(db, sql, values);
        bareRows(db, sql, values, ScreenRows);
    });
}

} // namespace Bench
