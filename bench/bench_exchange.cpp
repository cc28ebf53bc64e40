// Export of every retail bill line to a workbook and to CSV, next to the bare query written with the same
// library in a plain loop; import of 10,000 books from a CSV file; workbooks read within their memory bound
// (a cell in the last column of every row, a small file holding a huge sheet, 200,000 books), next to the bare
// unpacking of the sheet.

#include "BenchSupport.h"

#include "catalogue/BookImport.h"
#include "core/Database.h"
#include "exchange/TableExport.h"
#include "exchange/TableFile.h"
#include "exchange/TableImport.h"
#include "support/Workbooks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <minizip/unzip.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Every line, or the first PAGORAQ_BENCH_EXPORT_LINES of them (a quick run on a busy machine).
const QString AllLines = [] {
    bool ok = false;
    const qint64 limit = qEnvironmentVariable("PAGORAQ_BENCH_EXPORT_LINES").toLongLong(&ok);
    return ok && limit > 0 ? QStringLiteral("SELECT * FROM 零售单 LIMIT %1").arg(limit)
                           : QStringLiteral("SELECT * FROM 零售单");
}();

// The bare work: every row by the engine, every value into a workbook in constant-memory mode as it comes
// (numbers as numbers, texts as texts), no captions, formats or checks.
void bareWorkbook(Database& db, const QString& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = const_cast<char*>(folder.constData());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle(), AllLines.toUtf8().constData(), -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    lxw_row_t row = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (row == 1048575) { // what one sheet holds
            sheet = workbook_add_worksheet(book, nullptr);
            row = 0;
        }
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(stmt, c), nullptr);
                break;
            case SQLITE_TEXT:
                worksheet_write_string(sheet, row, lxw_col_t(c),
                                       reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)), nullptr);
                break;
            default:
                break;
            }
        }
        ++row;
    }
    sqlite3_finalize(stmt);
    workbook_close(book);
}

// The bare work for CSV: every value's text as the engine gives it, "," between, CR LF after.
void bareCsv(Database& db, const QString& path) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle(), AllLines.toUtf8().constData(), -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                std::fputc(',', out);
            const unsigned char* text = sqlite3_column_text(stmt, c);
            if (text)
                std::fputs(reinterpret_cast<const char*>(text), out);
        }
        std::fputs("\r\n", out);
    }
    sqlite3_finalize(stmt);
    std::fclose(out);
}

} // namespace

// The bare work of a workbook read: the sheet unpacked in pieces and thrown away.
void bareUnpack(const QString& path) {
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    unzLocateFile(zip, "xl/worksheets/sheet1.xml", 2);
    unzOpenCurrentFile(zip);
    static char buffer[65536];
    while (unzReadCurrentFile(zip, buffer, sizeof buffer) > 0) {
    }
    unzCloseCurrentFile(zip);
    unzClose(zip);
}

// A workbook of rows rows, row r's cells made by cells(r); written in pieces (the sheet's text is never whole).
void writeWorkbook(const QString& path, int rows, const std::function<QString(int)>& row) {
    QString sheet = Workbooks::row(1, {QStringLiteral("内部编码"), QStringLiteral("书籍名称"), QStringLiteral("单价")});
    sheet.reserve(qsizetype(rows) * 64);
    for (int r = 2; r <= rows + 1; ++r)
        sheet += row(r);
    Workbooks::write(path, sheet);
}

// Workbooks read within the bounds: the time and peak memory of the read, and whether it was refused.
int readWorkbooks() {
    int failures = 0;
    QTemporaryDir dir;
    struct Case {
        QString action;
        int rows;
        std::function<QString(int)> row;
        bool refused;
    };
    const QString longText(240, QChar(u'x'));
    const QList<Case> cases = {
        {QStringLiteral("read a 20,000-row workbook with a cell in the last column (refused)"), 20000,
         [](int r) { return QStringLiteral("<row r=\"%1\"><c r=\"XFD%1\"><v>1</v></c></row>").arg(r); }, true},
        {QStringLiteral("read a small workbook whose sheet unpacks to 120 MB (refused)"), 400000,
         [&](int r) {
             return QStringLiteral("<row r=\"%1\"><c r=\"B%1\" t=\"inlineStr\"><is><t>%2</t></is></c></row>")
                 .arg(r)
                 .arg(longText);
         },
         true},
        {QStringLiteral("read 200,000 books from a workbook"), 200000,
         [](int r) {
             return Workbooks::row(r, {QStringLiteral("IMP%1").arg(r), QStringLiteral("导入的书%1").arg(r),
                                       QStringLiteral("<c r=\"@\"><v>12.5</v></c>")});
         },
         false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("read.xlsx"));
        QFile::remove(path);
        writeWorkbook(path, c.rows, c.row);
        bool refused = false;
        QString reason;
        const Bench::Figure ours = Bench::measure([&] {
            try {
                const TableData table = TableFile::read(path);
                refused = table.rows.size() != std::size_t(c.rows);
            } catch (const TableFileError& error) {
                refused = true;
                reason = error.reason();
            }
        });
        const Bench::Figure bare = Bench::measure([&] { bareUnpack(path); });
        Bench::report(
            c.action + (reason.isEmpty() ? QString() : QStringLiteral("：") + reason), ours,
            QStringLiteral("the sheet unpacked in 64 KB pieces (%1 KB file)").arg(QFileInfo(path).size() / 1024), bare);
        // The bound: a refused read holds little more than the limits allow, a whole one its texts.
        failures += refused == c.refused && ours.peakKb < 600 * 1024 ? 0 : 1;
    }
    return failures;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = readWorkbooks(); // needs no shop
    QTemporaryDir out(Bench::shop().appPath() + QStringLiteral("Export-XXXXXX"));
    const QString file = out.path() + QStringLiteral("/lines");
    // The big exports take minutes each: three runs are enough for a median.
    const int times = std::min(Bench::runs(), 3);

    {
        Database db;
        Bench::openShop(db);
        const qint64 lines = db.scalar(QStringLiteral("SELECT count(*) FROM (%1)").arg(AllLines)).toLongLong();
        for (const auto format : {TableExport::Format::Xlsx, TableExport::Format::Csv}) {
            const bool xlsx = format == TableExport::Format::Xlsx;
            const QString path = file + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
            qint64 written = 0;
            const Bench::Figure ours = Bench::measure(
                [&] {
                    TableExport::QueryRowSource rows(db, AllLines);
                    TableExport::writeTable(rows, format, path, QStringLiteral("零售单"), [&](qint64 n) {
                        written = n;
                        return true;
                    });
                },
                [&] { QFile::remove(path); }, times);
            const Bench::Figure bare = Bench::measure(
                [&] {
                    if (xlsx)
                        bareWorkbook(db, path);
                    else
                        bareCsv(db, path);
                },
                [&] { QFile::remove(path); }, times);
            Bench::report(QStringLiteral("export every bill line to %1 (%2 lines)")
                              .arg(xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"), Bench::number(lines)),
                          ours,
                          QStringLiteral("bare query, every value written with %1 in a loop")
                              .arg(xlsx ? QStringLiteral("libxlsxwriter") : QStringLiteral("fputs")),
                          bare);
            failures += written >= lines - TableExport::RowsPerSheet ? 0 : 1;
            QFile::remove(path);
        }
    }

    {
        // 10,000 new books from a CSV file: read, checked, written in one transaction.
        const Bench::ShopCopy copy;
        Database db;
        Bench::openShop(db, copy.databaseFile());
        QByteArray csv = "\xEF\xBB\xBF";
        csv += QStringLiteral("内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,备注\r\n").toUtf8();
        for (int i = 0; i < 10000; ++i)
            csv += QStringLiteral("IMP%1,导入的书%1,某作者,%2.50,%3,某出版社,I247,图书,\"备注,第%1本\"\r\n")
                       .arg(i, 6, 10, QChar(u'0'))
                       .arg(10 + i % 90)
                       .arg(1 + i % 5)
                       .toUtf8();
        const QString path = out.path() + QStringLiteral("/books.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(csv);
        f.close();
        BookImport target;
        TableImport::Outcome outcome;
        const Bench::Figure ours = Bench::measure(
            [&] {
                const TableData table = TableFile::read(path);
                const TableImport::Plan plan =
                    TableImport::plan(target, table, TableImport::matchColumns(target.fields(), table.header));
                outcome =
                    TableImport::run(db, target, plan, TableImport::ExistingCode::Skip, QDateTime::currentDateTime());
            },
            [&] { db.exec(QStringLiteral("DELETE FROM 图书资料 WHERE 内部编码 LIKE 'IMP%'")); });
        const Bench::Figure bare = Bench::measure(
            [&] {
                Transaction transaction(db);
                sqlite3_stmt* insert = nullptr;
                sqlite3_prepare_v2(db.handle(),
                                   "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,"
                                   "状态,添加时间,备注) VALUES(?,?,'某作者',12.5,1,'某出版社','I247','图书',1,"
                                   "'2024-06-30 10:00:00.000','')",
                                   -1, &insert, nullptr);
                for (int i = 0; i < 10000; ++i) {
                    const QByteArray code = QStringLiteral("IMP%1").arg(i, 6, 10, QChar(u'0')).toUtf8();
                    sqlite3_bind_text(insert, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
                    sqlite3_step(insert);
                    sqlite3_reset(insert);
                }
                sqlite3_finalize(insert);
                transaction.commit();
            },
            [&] { db.exec(QStringLiteral("DELETE FROM 图书资料 WHERE 内部编码 LIKE 'IMP%'")); });
        Bench::report(QStringLiteral("import 10,000 books from CSV (goal ≤ 1 s)"), ours,
                      QStringLiteral("bare INSERT of 10,000 rows in one transaction"), bare);
        failures += outcome.inserted == 10000 ? 0 : 1;
    }
    if (failures)
        std::fprintf(stderr, "%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
