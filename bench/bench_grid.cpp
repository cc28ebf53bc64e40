// The grid over a list of a million bill lines: how long opening, showing and jumping take, and how much
// memory it needs, next to the bare SQLCipher query over the same encrypted file.

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "gui/DataGrid.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int Rows = 1000000;
constexpr int ScreenRows = 40;
const QString ListSql = QStringLiteral("SELECT * FROM 零售单 ORDER BY 序号");
const QString BillListSql =
    QStringLiteral("SELECT DISTINCT 单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,添加时间 "
                   "FROM 零售单 ORDER BY 添加时间 DESC");

// Resident memory in kilobytes: "VmRSS" now, "VmHWM" the peak so far.
long memoryKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

struct Line {
    QString what;
    double ms;
    long rssKb;
    long peakKb;
};
QList<Line> g_lines;

double timed(const QString& what, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    g_lines.append({what, ms, memoryKb("VmRSS:"), memoryKb("VmHWM:")});
    std::printf("  %-56s %9.1f ms %8.1f MB %8.1f MB\n", qPrintable(what), ms, double(g_lines.last().rssKb) / 1024,
                double(g_lines.last().peakKb) / 1024);
    std::fflush(stdout);
    return ms;
}

void fill(Database& db) {
    const QStringList names{"三体", "平凡的世界", "活着", "围城", "红楼梦", "百年孤独", "小王子", "白夜行"};
    const QStringList publishers{"人民文学出版社", "作家出版社", "重庆出版社", "上海译文出版社"};
    Transaction transaction(db);
    Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO 零售单(单据号, 书店名称, 类别数量, 购书总数量, 订单总金额, 折扣总金额, 实收, 找零, 内部编码, "
        "书籍名称, 作者, 单价, 数量, 金额, 出版发行社, 中图分类号, 介质, 添加时间) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime start(QDate(2011, 1, 1), QTime(9, 0));
    // Three lines per bill, one bill every 150 seconds from 2011 on; the header values belong to the bill.
    for (int i = 0; i < Rows; ++i) {
        const int bill = i / 3;
        const QDateTime when = start.addSecs(qint64(bill) * 150);
        const double price = 10 + (bill % 90) * 0.5;
        insert.reset();
        insert.bindAll({when.toString("yyyyMM") + QString::number(bill).rightJustified(6, u'0'),
                        QStringLiteral("书香小店"), 3, 3, price * 3, price * 2.7, 100.0, 100.0 - price * 2.7,
                        QString::number(9787020000000LL + i % 50000), names.at(i % names.size()),
                        QStringLiteral("作者%1").arg(i % 300), price, 1, price, publishers.at(i % publishers.size()),
                        QStringLiteral("I247.5"), QStringLiteral("纸"), DateTimes::storedText(when)});
        insert.exec();
    }
    transaction.commit();
}

// Reads every column of a row the way a grid cell would get it from the engine.
void readRow(sqlite3_stmt* stmt) {
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
            (void)sqlite3_column_bytes(stmt, c);
        else
            (void)sqlite3_column_int64(stmt, c);
    }
}

// The bare engine: prepare the list's query and step through its first screen of rows.
void bareFirstScreen(Database& db) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = ListSql.toUtf8();
    sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr);
    for (int i = 0; i < ScreenRows && sqlite3_step(stmt) == SQLITE_ROW; ++i)
        readRow(stmt);
    sqlite3_finalize(stmt);
}

qint64 bareScalar(Database& db, const QString& text) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = text.toUtf8();
    sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr);
    qint64 value = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// The bare engine reaching a screen of rows at an offset (what any LIMIT/OFFSET reader pays).
void bareScreenAt(Database& db, int offset) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = (ListSql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(ScreenRows).arg(offset)).toUtf8();
    sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        readRow(stmt);
    sqlite3_finalize(stmt);
}

// What the grid paints for a screen starting at row: every shown cell's text.
void readScreen(QueryModel& model, int row) {
    for (int r = row; r < row + ScreenRows && r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
}

void showAt(DataGrid& grid, int row) {
    grid.scrollTo(grid.model()->index(row, 0), QAbstractItemView::PositionAtTop);
    (void)grid.grab(); // paints the visible cells
}

// Starts the peak (VmHWM) again from the current resident size.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Main");
    const QString password = QStringLiteral("bench-password");

    std::printf("bench_grid: %d bill lines in an encrypted database\n", Rows);
    {
        Database db;
        db.open(file, password);
        ensureSchema(db);
        timed(QStringLiteral("fill (one transaction, one prepared insert)"), [&] { fill(db); });
    }
    std::printf("  database file: %.1f MB\n\n", double(QFile(file).size()) / 1e6);

    Database db;
    db.open(file, password);
    resetPeak();
    const long baseRss = memoryKb("VmRSS:");
    std::printf("  %-56s %12s %11s %11s\n", "step", "time", "resident", "peak");

    std::printf("bare SQLCipher query\n");
    timed(QStringLiteral("bare: prepare + first screen (40 rows)"), [&] { bareFirstScreen(db); });
    qint64 counted = 0;
    timed(QStringLiteral("bare: count(*) of the table"),
          [&] { counted = bareScalar(db, QStringLiteral("SELECT count(*) FROM 零售单")); });
    timed(QStringLiteral("bare: count(*) over the ordered list"),
          [&] { bareScalar(db, QStringLiteral("SELECT count(*) FROM (%1)").arg(ListSql)); });
    timed(QStringLiteral("bare: screen at row 500,000 (OFFSET)"), [&] { bareScreenAt(db, Rows / 2); });
    timed(QStringLiteral("bare: screen at the last row (OFFSET)"), [&] { bareScreenAt(db, Rows - ScreenRows); });

    std::printf("\ngrid model and grid\n");
    QueryModel model(db);
    timed(QStringLiteral("model: open (count + first chunk)"), [&] { model.open(ListSql); });
    DataGrid grid;
    grid.resize(1200, 800);
    timed(QStringLiteral("grid: attach the model"), [&] { grid.setQueryModel(&model); });
    timed(QStringLiteral("grid: show and paint the first screen"), [&] {
        grid.show();
        QCoreApplication::processEvents();
        (void)grid.grab();
    });
    timed(QStringLiteral("model: first screen again (cached)"), [&] { readScreen(model, 0); });
    timed(QStringLiteral("model: jump to row 500,000"), [&] { readScreen(model, Rows / 2); });
    timed(QStringLiteral("model: jump to the last screen"), [&] { readScreen(model, Rows - ScreenRows); });
    timed(QStringLiteral("grid: scroll to row 600,000 and paint"), [&] { showAt(grid, 600000); });
    timed(QStringLiteral("grid: 100 pages down from there, painting each"), [&] {
        for (int page = 1; page <= 100; ++page)
            showAt(grid, 600000 + page * ScreenRows);
    });
    timed(QStringLiteral("grid: 100 pages up from there, painting each"), [&] {
        for (int page = 99; page >= 0; --page)
            showAt(grid, 600000 + page * ScreenRows);
    });
    timed(QStringLiteral("grid: scroll to the end and paint"), [&] { showAt(grid, Rows - 1); });
    timed(QStringLiteral("model: refresh (re-run the same text)"), [&] { model.refresh(); });
    const qint64 listRows = model.totalRows();

    // The bill list's query: one line per bill out of the million lines (DISTINCT, newest first), which the
    // engine can only answer after reading and sorting every line.
    std::printf("\nbill list (DISTINCT over every line, newest first)\n");
    timed(QStringLiteral("bare: prepare + first screen"), [&] {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = BillListSql.toUtf8();
        sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr);
        for (int i = 0; i < ScreenRows && sqlite3_step(stmt) == SQLITE_ROW; ++i)
            readRow(stmt);
        sqlite3_finalize(stmt);
    });
    timed(QStringLiteral("bare: count of the bills, unordered"), [&] {
        bareScalar(db, QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT 单据号,书店名称,类别数量,购书总数量,"
                                      "订单总金额,折扣总金额,实收,找零,添加时间 FROM 零售单)"));
    });
    timed(QStringLiteral("bare: count of the bills, ordered"),
          [&] { bareScalar(db, QStringLiteral("SELECT count(*) FROM (%1)").arg(BillListSql)); });
    timed(QStringLiteral("model: open (count + first chunk) and show"), [&] {
        model.open(BillListSql);
        (void)grid.grab();
    });
    timed(QStringLiteral("grid: 100 pages down, painting each"), [&] {
        for (int page = 1; page <= 100; ++page)
            showAt(grid, page * ScreenRows);
    });
    std::printf("  bills counted by the model: %lld\n", model.totalRows());

    const long peak = memoryKb("VmHWM:");
    std::printf("\n  list rows counted by the model: %lld (bare count: %lld)\n", listRows, counted);
    std::printf("  resident memory after opening the database: %.1f MB\n", double(baseRss) / 1024);
    std::printf("  resident memory now:                        %.1f MB\n", double(memoryKb("VmRSS:")) / 1024);
    std::printf("  peak resident memory after the fill:        %.1f MB\n", double(peak) / 1024);
    return listRows == Rows ? 0 : 1;
}
