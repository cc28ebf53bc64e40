// Tables out to .xlsx and .csv and back in: the bytes of a CSV, the cells of a workbook as another program
// reads them, the round trip of books and persons, refused rows, existing codes, cancel and damaged files.

#include "catalogue/BookImport.h"
#include "catalogue/BookStore.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "exchange/TableExport.h"
#include "exchange/TableFile.h"
#include "exchange/TableImport.h"
#include "people/PersonImport.h"
#include "people/PersonStore.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace TableExport;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every row of a table with the given columns, in the order of the first.
QList<QVariantList> tableRows(Database& db, const QString& table, const QString& columns, const QString& order) {
    return rowsOf(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, order));
}

const QString BookValues = QStringLiteral("内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,备注");
const QString PersonValues = QStringLiteral("人员编码,姓名,性别,押金,证件号码,电话号码,状态,备注");

void addBookRow(Database& db, const QStringList& v, const QString& added = QStringLiteral("2016-01-02 03:04:05.000")) {
    db.exec(QStringLiteral("INSERT INTO 图书资料(%1,状态,添加时间) VALUES(?,?,?,?,?,?,?,?,?,1,?)").arg(BookValues),
            {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], added});
}

void addPersonRow(Database& db, const QStringList& v,
                  const QString& added = QStringLiteral("2016-01-02 03:04:05.000")) {
    db.exec(QStringLiteral("INSERT INTO 人员资料(%1,添加时间) VALUES(?,?,?,?,?,?,?,?,?)").arg(PersonValues),
            {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], added});
}

// Books and persons whose texts a spreadsheet or a careless CSV would change.
void addAwkwardShop(Database& db) {
    addBookRow(db, {"0012345", "他说\"你好\"", "甲,乙", "12.5", "3", "人民文学", "I247", "图书", "第一行\n第二行"});
    addBookRow(db, {"9787020002207", "=1+2", "@SUM(A1)", "0.05", "0", "+86", "-I2", "期刊", "=HYPERLINK(\"x\")"});
    addBookRow(db, {"'=QUOTED", "\tTAB", "\rCR", "1000", "12", "", "", "CD", "'already quoted"});
    addPersonRow(db, {"007", "王,五", "男", "100", "11010519491231002X", "013800138000", "正常", "行一\r\n行二"});
    addPersonRow(db, {"00123", "\"李\"", "女", "0.5", "110105194912310021", "-1", "已挂失", "=cmd|' /C calc'!A0"});
}

std::unique_ptr<ImportTarget> targetNamed(const QString& table) {
    if (table == QStringLiteral("图书资料"))
        return std::make_unique<BookImport>();
    return std::make_unique<PersonImport>();
}

TableImport::Outcome importFile(Database& db, ImportTarget& target, const QString& path,
                                TableImport::ExistingCode existing = TableImport::ExistingCode::Skip) {
    const TableData table = TableFile::read(path);
    const TableImport::Plan plan =
        TableImport::plan(target, table, TableImport::matchColumns(target.fields(), table.header));
    return TableImport::run(db, target, plan, existing, QDateTime(QDate(2016, 3, 1), QTime(9, 0)));
}

// The system's Python, which has the Debian package python3-openpyxl (a Python of the user's own may not).
QString python3() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

} // namespace

class ExchangeFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    static QList<Column> sampleColumns() {
        return {{QStringLiteral("编码"), ColumnKind::Text},
                {QStringLiteral("名称"), ColumnKind::Text},
                {QStringLiteral("数量"), ColumnKind::Number},
                {QStringLiteral("金额"), ColumnKind::Money},
                {QStringLiteral("时间"), ColumnKind::DateTime}};
    }
    static QList<QVariantList> sampleRows() {
        return {{QStringLiteral("007"), QStringLiteral("He said \"hi\""), qint64(3), 12.5,
                 QStringLiteral("2016-02-29 10:11:12.000")},
                {QStringLiteral("=1+1"), QStringLiteral("a,b\r\nc"), qint64(-2), QStringLiteral("0.05"),
                 QStringLiteral("2016-02-29")},
                {qint64(11010519491231002), QStringLiteral("'quoted"), QVariant(), QVariant(), QVariant()},
                {QStringLiteral("-5"), QStringLiteral("@x"), qint64(0), 1234567.891,
                 QStringLiteral("2016-03-01 23:59:59")}};
    }

private slots:
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() { m_fx.reset(); }

    void csvIsUtf8WithMarkCrLfQuotedAndGuarded() {
        TableRowSource rows(sampleColumns(), sampleRows());
        const QString path = m_fx->path(QStringLiteral("Export/sample.csv"));
        QCOMPARE(writeTable(rows, Format::Csv, path), Result::Written);
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
                                    QStringLiteral("编码,名称,数量,金额,时间\r\n").toUtf8() +
                                    "007,\"He said \"\"hi\"\"\",3,12.5,2016-02-29 10:11:12\r\n"
                                    "'=1+1,\"a,b\r\nc\",-2,0.05,2016-02-29 00:00:00\r\n"
                                    "11010519491231002,''quoted,,,\r\n"
                                    "'-5,'@x,0,1234567.891,2016-03-01 23:59:59\r\n";
        QCOMPARE(fileBytes(path), expected);

        // Read back, every text is what was written.
        const TableData table = TableFile::read(path);
        QCOMPARE(table.header, QStringList({"编码", "名称", "数量", "金额", "时间"}));
        QCOMPARE(table.rows.size(), std::size_t(4));
        QCOMPARE(table.rows[0], QStringList({"007", "He said \"hi\"", "3", "12.5", "2016-02-29 10:11:12"}));
        QCOMPARE(table.rows[1], QStringList({"=1+1", "a,b\r\nc", "-2", "0.05", "2016-02-29 00:00:00"}));
        QCOMPARE(table.rows[2], QStringList({"11010519491231002", "'quoted", "", "", ""}));
        QCOMPARE(table.rowNumbers, std::vector<int>({2, 3, 4, 5}));
        // Nothing but the file itself is left in the folder.
        QCOMPARE(QDir(m_fx->path(QStringLiteral("Export"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"sample.csv"}));
    }

    void workbookCellsAsAnotherProgramReadsThem() {
        TableRowSource rows(sampleColumns(), sampleRows());
        const QString path = m_fx->path(QStringLiteral("Export/sample.xlsx"));
        QCOMPARE(writeTable(rows, Format::Xlsx, path, QStringLiteral("零售单")), Result::Written);

        const QString script = QStringLiteral(R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
cells = [[None if c.value is None else [c.data_type, str(c.value), c.number_format] for c in row] for row in sheet.iter_rows()]
print(json.dumps({"sheets": book.sheetnames, "freeze": sheet.freeze_panes,
                  "bold": [c.font.b for c in sheet[1]],
                  "widths": [sheet.column_dimensions[k].width for k in "ABCDE"], "cells": cells}))
)");
        QProcess python;
        python.start(python3(), {QStringLiteral("-c"), script, path});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(read.value("sheets").toArray().at(0).toString(), QStringLiteral("零售单"));
        QCOMPARE(read.value("freeze").toString(), QStringLiteral("A2"));
        for (const auto bold : read.value("bold").toArray())
            QVERIFY(bold.toBool());
        for (const auto width : read.value("widths").toArray())
            QVERIFY(width.toDouble() >= 6);
        QVERIFY(read.value("widths").toArray().at(4).toDouble() >= 19); // a date-time fits

        const auto cell = [&](int row, int column) {
            const QJsonArray c = read.value("cells").toArray().at(row).toArray().at(column).toArray();
            return QStringList{c.at(0).toString(), c.at(1).toString(), c.at(2).toString()};
        };
        const auto empty = [&](int row, int column) {
            return read.value("cells").toArray().at(row).toArray().at(column).isNull();
        };
        // Codes and texts are text cells, counts numbers, money numbers with two decimals, times dates.
        QCOMPARE(cell(0, 0), QStringList({"s", "编码", "General"}));
        QCOMPARE(cell(1, 0), QStringList({"s", "007", "General"}));
        QCOMPARE(cell(1, 1), QStringList({"s", "He said \"hi\"", "General"}));
        QCOMPARE(cell(1, 2), QStringList({"n", "3", "General"}));
        QCOMPARE(cell(1, 3), QStringList({"n", "12.5", "0.00"}));
        QCOMPARE(cell(1, 4), QStringList({"d", "2016-02-29 10:11:12", "yyyy-mm-dd hh:mm:ss"}));
        QCOMPARE(cell(2, 0), QStringList({"s", "=1+1", "General"})); // a text, never a formula
        // A carriage return is kept as _x000D_, which spreadsheets show as the character (this reader does not).
        QCOMPARE(cell(2, 1), QStringList({"s", "a,b_x000D_\nc", "General"}));
        QCOMPARE(cell(2, 3), QStringList({"n", "0.05", "0.00"}));
        QCOMPARE(cell(2, 4), QStringList({"d", "2016-02-29 00:00:00", "yyyy-mm-dd hh:mm:ss"}));
        QCOMPARE(cell(3, 0), QStringList({"s", "11010519491231002", "General"})); // an ID number stays whole
        QVERIFY(empty(3, 2) && empty(3, 3) && empty(3, 4));
        QCOMPARE(cell(4, 3), QStringList({"n", "1234567.891", "0.00"}));

        // Our own reader gives the same texts.
        const TableData table = TableFile::read(path);
        QCOMPARE(table.rows[0], QStringList({"007", "He said \"hi\"", "3", "12.5", "2016-02-29 10:11:12"}));
        QCOMPARE(table.rows[1], QStringList({"=1+1", "a,b\r\nc", "-2", "0.05", "2016-02-29 00:00:00"}));
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("file");
        for (const char* table : {"图书资料", "人员资料"})
            for (const char* file : {"out.xlsx", "out.csv"})
                QTest::newRow(QByteArray(table).append(' ').append(file).constData())
                    << QString::fromUtf8(table) << QString::fromLatin1(file);
    }
    void roundTrip() {
        QFETCH(QString, table);
        QFETCH(QString, file);
        addAwkwardShop(db());
        const bool books = table == QStringLiteral("图书资料");
        const QString values = books ? BookValues : PersonValues;
        const QString key = books ? QStringLiteral("内部编码") : QStringLiteral("人员编码");
        const QList<QVariantList> before = tableRows(db(), table, values, key);

        // Out from the list as the window shows it.
        QueryModel model(db());
        if (books)
            openBookList(model, {});
        else
            openPersonList(model);
        QueryRowSource rows(db(), model);
        const QString path = m_fx->path(QStringLiteral("Export/") + file);
        QCOMPARE(writeTable(rows, file.endsWith(QLatin1String(".csv")) ? Format::Csv : Format::Xlsx, path),
                 Result::Written);

        // In again into an empty table.
        db().exec(QStringLiteral("DELETE FROM ") + table);
        auto target = targetNamed(table);
        const TableData read = TableFile::read(path);
        const TableImport::Plan plan =
            TableImport::plan(*target, read, TableImport::matchColumns(target->fields(), read.header));
        QVERIFY2(plan.refused.empty(), qPrintable(plan.refused.empty() ? QString() : plan.refused.front().reason));
        const TableImport::Outcome outcome = TableImport::run(db(), *target, plan, TableImport::ExistingCode::Skip,
                                                              QDateTime(QDate(2016, 3, 1), QTime(9, 0)));
        QCOMPARE(outcome.inserted, int(before.size()));
        QCOMPARE(tableRows(db(), table, values, key), before);
    }

    void refusedRowsWithReasons_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("reason");
        const QString b = QStringLiteral("图书资料");
        const QString p = QStringLiteral("人员资料");
        QTest::newRow("book: blank code") << b << QByteArray("  ,书,作者,9.5,1,社,I,图书,") << "内部编码错误,请检查！";
        QTest::newRow("book: count not a number")
            << b << QByteArray("B2,书,作者,9.5,x,社,I,图书,") << "数量错误,请检查！";
        QTest::newRow("book: count too large")
            << b << QByteArray("B2,书,作者,9.5,99999999999,社,I,图书,") << "数量错误,请检查！";
        QTest::newRow("book: price with five decimals")
            << b << QByteArray("B2,书,作者,1.23456,1,社,I,图书,") << "单价错误,请检查！";
        QTest::newRow("book: no price") << b << QByteArray("B2,书,作者,,1,社,I,图书,") << "单价错误,请检查！";
        QTest::newRow("book: code of 21 characters")
            << b << QByteArray("123456789012345678901,书,作者,9.5,1,社,I,图书,") << "内部编码超过20个字符";
        QTest::newRow("book: unknown medium") << b << QByteArray("B2,书,作者,9.5,1,社,I,DVD,") << "介质错误,请检查！";
        QTest::newRow("book: code twice in the file")
            << b << QByteArray("b1,书,作者,9.5,1,社,I,图书,") << "内部编码与第2行重复";
        QTest::newRow("person: blank code") << p << QByteArray(",张三,男,100,1,2,正常,") << "人员编码错误,请检查！";
        QTest::newRow("person: deposit not money")
            << p << QByteArray("P2,张三,男,abc,1,2,正常,") << "押金错误,请检查！";
        QTest::newRow("person: unknown sex") << p << QByteArray("P2,张三,M,1,1,2,正常,") << "性别错误,请检查！";
        QTest::newRow("person: unknown status") << p << QByteArray("P2,张三,男,1,1,2,停用,") << "状态错误,请检查！";
        QTest::newRow("person: ID number of 31 characters")
            << p << QByteArray("P2,张三,男,1,1234567890123456789012345678901,2,正常,") << "证件号码超过30个字符";
        QTest::newRow("person: name of 11 characters")
            << p << QByteArray("P2,一二三四五六七八九十一,男,1,1,2,正常,") << "姓名超过10个字符";
    }
    void refusedRowsWithReasons() {
        QFETCH(QString, table);
        QFETCH(QByteArray, row);
        QFETCH(QString, reason);
        const bool books = table == QStringLiteral("图书资料");
        QByteArray csv = (books ? BookValues : PersonValues).toUtf8() + "\r\n";
        csv += books ? "B1,好书,作者,9.5,1,社,I,图书,\r\n" : "P1,张三,男,100,1,2,正常,\r\n";
        csv += row + "\r\n";
        const TableData read = TableFile::parseCsv(csv);
        auto target = targetNamed(table);
        const TableImport::Plan plan =
            TableImport::plan(*target, read, TableImport::matchColumns(target->fields(), read.header));
        QCOMPARE(plan.records.size(), std::size_t(1));
        QCOMPARE(plan.refused.size(), std::size_t(1));
        QCOMPARE(plan.refused.front().rowNumber, 3);
        QCOMPARE(plan.refused.front().reason, reason);
    }

    void blankFieldsAsTheEditorFillsThem() {
        // No count or medium column: the editor's 1 and 图书. A blank sex follows the ID number, a blank
        // status is 正常; codes and titles in capitals as the editor types them.
        TableData books = TableFile::parseCsv("内部编码,书籍名称,单价\r\nab-1,abc,9\r\n");
        BookImport book;
        TableImport::Plan plan = TableImport::plan(book, books, TableImport::matchColumns(book.fields(), books.header));
        QCOMPARE(plan.records.at(0), QStringList({"AB-1", "ABC", "", "9", "1", "", "", "图书", ""}));
        TableData persons = TableFile::parseCsv("人员编码,押金,证件号码,性别,状态\r\n p1 ,5,11010519491231001X,,\r\n");
        PersonImport person;
        plan = TableImport::plan(person, persons, TableImport::matchColumns(person.fields(), persons.header));
        QCOMPARE(plan.records.at(0), QStringList({"P1", "", "男", "5", "11010519491231001X", "", "正常", ""}));
    }

    void existingCodesSkippedOrUpdated_data() {
        QTest::addColumn<bool>("update");
        QTest::newRow("skip") << false;
        QTest::newRow("update") << true;
    }
    void existingCodesSkippedOrUpdated() {
        QFETCH(bool, update);
        addBookRow(db(), {"B1", "旧书", "旧", "1", "1", "", "", "图书", ""}, QStringLiteral("2015-05-05 05:05:05.000"));
        addBookRow(db(), {"B1", "旧书", "旧", "1", "1", "", "", "图书", ""}, QStringLiteral("2015-06-06"));
        db().exec(QStringLiteral("UPDATE 图书资料 SET 状态=0 WHERE 序号=2"));
        m_fx->writeFile(QStringLiteral("books.csv"),
                        (BookValues + "\r\nB1,新书,新,2,5,社,I,CD,改\r\nB2,另一本,某,3,1,社,I,图书,\r\n").toUtf8());
        BookImport target;
        const auto mode = update ? TableImport::ExistingCode::Update : TableImport::ExistingCode::Skip;
        const TableImport::Outcome first = importFile(db(), target, m_fx->path(QStringLiteral("books.csv")), mode);
        QCOMPARE(first.inserted, 1);
        QCOMPARE(first.updated, update ? 1 : 0);
        QCOMPARE(first.skipped, update ? 0 : 1);
        const QList<QVariantList> b1 =
            rowsOf(db(), QStringLiteral("SELECT 序号,书籍名称,作者,单价,数量,介质,状态,添加时间,备注 FROM 图书资料 "
                                        "WHERE 内部编码='B1' ORDER BY 序号"));
        if (update) {
            // Every row of the code rewritten and active, serial numbers and added times kept.
            QCOMPARE(b1, QList<QVariantList>({{1, "新书", "新", 2, 5, "CD", 1, "2015-05-05 05:05:05.000", "改"},
                                              {2, "新书", "新", 2, 5, "CD", 1, "2015-06-06", "改"}}));
        } else {
            QCOMPARE(b1, QList<QVariantList>({{1, "旧书", "旧", 1, 1, "图书", 1, "2015-05-05 05:05:05.000", ""},
                                              {2, "旧书", "旧", 1, 1, "图书", 0, "2015-06-06", ""}}));
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT 添加时间 FROM 图书资料 WHERE 内部编码='B2'")).toString(),
                 QStringLiteral("2016-03-01 09:00:00.000"));

        // The same file again with "skip" adds nothing.
        const TableImport::Outcome second = importFile(db(), target, m_fx->path(QStringLiteral("books.csv")));
        QCOMPARE(second.inserted, 0);
        QCOMPARE(second.skipped, 2);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toInt(), 3);
    }

    void importIsAllOrNothing() {
        addBookRow(db(), {"B0", "旧书", "旧", "1", "1", "", "", "图书", ""});
        // The fourth write fails: the three before it go too.
        TestFixture::refuseWrites(db(), "refuse", "图书资料", "INSERT", "NEW.内部编码='B4'", "disk I/O error");
        m_fx->writeFile(QStringLiteral("books.csv"), (BookValues + "\r\nB0,新,新,2,1,,,图书,\r\nB2,书,a,1,1,,,图书,\r\n"
                                                                   "B3,书,a,1,1,,,图书,\r\nB4,书,a,1,1,,,图书,\r\n")
                                                         .toUtf8());
        const QList<QVariantList> before =
            tableRows(db(), QStringLiteral("图书资料"), BookValues, QStringLiteral("序号"));
        BookImport target;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, importFile(db(), target, m_fx->path(QStringLiteral("books.csv")),
                                                           TableImport::ExistingCode::Update));
        QVERIFY(!db().inTransaction());
        QCOMPARE(tableRows(db(), QStringLiteral("图书资料"), BookValues, QStringLiteral("序号")), before);
    }

    void cancelledExportLeavesNoFile_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("xlsx at the start") << int(Format::Xlsx) << 0;
        QTest::newRow("xlsx midway") << int(Format::Xlsx) << 1024;
        QTest::newRow("csv midway") << int(Format::Csv) << 1024;
    }
    void cancelledExportLeavesNoFile() {
        QFETCH(int, format);
        QFETCH(int, cancelAt);
        QList<QVariantList> many;
        for (int i = 0; i < 5000; ++i)
            many << QVariantList{QString::number(i), QStringLiteral("书名"), qint64(i), 1.5,
                                 QStringLiteral("2016-01-01")};
        TableRowSource rows(sampleColumns(), many);
        const QString path = m_fx->path(QStringLiteral("Export/cancelled.out"));
        QList<qint64> told;
        const Result result = writeTable(rows, Format(format), path, {}, [&](qint64 written) {
            told << written;
            return written < cancelAt;
        });
        QCOMPARE(result, Result::Cancelled);
        QCOMPARE(told.last(), qint64(cancelAt));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(m_fx->path(QStringLiteral("Export"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void failedExportSaysWhyAndLeavesNoFile() {
        TableRowSource rows(sampleColumns(), sampleRows());
        // The target is a folder: the finished file cannot take its name.
        QDir().mkpath(m_fx->path(QStringLiteral("Export/taken.csv")));
        try {
            writeTable(rows, Format::Csv, m_fx->path(QStringLiteral("Export/taken.csv")));
            QFAIL("no error");
        } catch (const ExportError& error) {
            QVERIFY(!error.reason().isEmpty());
        }
        QCOMPARE(QDir(m_fx->path(QStringLiteral("Export"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void workbookGoesOnToAnotherSheetPastItsLastRow() {
        // A source that claims many rows cheaply: one sheet's rows and two more.
        struct Counting : RowSource {
            qint64 n = 0;
            QList<Column> columns() const override { return {{QStringLiteral("号"), ColumnKind::Number}}; }
            bool next(QVariantList& row) override {
                if (n >= RowsPerSheet + 2)
                    return false;
                row = {++n};
                return true;
            }
        } rows;
        const QString path = m_fx->path(QStringLiteral("Export/long.xlsx"));
        QCOMPARE(writeTable(rows, Format::Xlsx, path, QStringLiteral("长表")), Result::Written);
        QProcess python;
        python.start(python3(),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, openpyxl\nb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                     "s = b.worksheets[1]\nprint(b.sheetnames[1], [[c.value for c in r] for r in "
                                     "s.iter_rows()])"),
                      path});
        QVERIFY(python.waitForFinished(600000));
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 QStringLiteral("长表 (2) [['号'], [1048576], [1048577]]"));
    }

    void damagedFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QRandomGenerator random(23);
        QByteArray noise(10 * 1024 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("10 MB of random bytes") << noise;
        QTest::newRow("10 MB behind a ZIP signature") << QByteArray("PK\x03\x04") + noise;
        QTest::newRow("an open quote") << QByteArray("a,b\r\n\"x,1\r\n");
        QTest::newRow("a NUL") << QByteArray("a,b\r\nx\0y,1\r\n", 12);
    }
    void damagedFilesAreRefused() {
        QFETCH(QByteArray, bytes);
        m_fx->writeFile(QStringLiteral("damaged.csv"), bytes);
        QVERIFY_THROWS_EXCEPTION(TableFileError, TableFile::read(m_fx->path(QStringLiteral("damaged.csv"))));
    }

    void damagedWorkbooksAreRefused_data() {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("flip");
        QTest::newRow("cut in half") << 2 << -1;
        QTest::newRow("last bytes cut") << 0 << -1;
        QTest::newRow("a byte changed in the middle") << 1 << 2;
    }
    void damagedWorkbooksAreRefused() {
        QFETCH(int, cut);
        QFETCH(int, flip);
        addAwkwardShop(db());
        QList<QVariantList> many;
        for (int i = 0; i < 3000; ++i)
            many << QVariantList{QString::number(i), QStringLiteral("书名%1").arg(i), qint64(i), 1.5, QVariant()};
        TableRowSource rows(sampleColumns(), many);
        const QString path = m_fx->path(QStringLiteral("whole.xlsx"));
        QCOMPARE(writeTable(rows, Format::Xlsx, path), Result::Written);
        QByteArray bytes = fileBytes(path);
        if (cut == 2)
            bytes.truncate(bytes.size() / 2);
        else if (cut == 0)
            bytes.chop(30);
        if (flip > 0)
            bytes[bytes.size() / flip] = char(bytes[bytes.size() / flip] ^ 0x5A);
        m_fx->writeFile(QStringLiteral("damaged.xlsx"), bytes);
        QVERIFY_THROWS_EXCEPTION(TableFileError, TableFile::read(m_fx->path(QStringLiteral("damaged.xlsx"))));
    }

    // A workbook whose archive says its sheet unpacks to more than it does (a damaged or hand-made archive): the
    // read ends with the data, as whole rows or as a refusal, and never waits for the missing rest.
    void sheetShorterThanItsArchiveSaysEnds() {
        QList<QVariantList> few;
        for (int i = 0; i < 20; ++i)
            few << QVariantList{QString::number(i), QStringLiteral("书名%1").arg(i), qint64(i), 1.5, QVariant()};
        TableRowSource rows(sampleColumns(), few);
        const QString path = m_fx->path(QStringLiteral("whole.xlsx"));
        QCOMPARE(writeTable(rows, Format::Xlsx, path), Result::Written);
        QByteArray bytes = fileBytes(path);
        // The sheet's uncompressed size in the archive's central directory and its local header, a megabyte more.
        int patched = 0;
        const QByteArray sheet("xl/worksheets/sheet1.xml");
        for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
            const auto u16 = [&](qsizetype o) { return int(quint8(bytes[o])) | int(quint8(bytes[o + 1])) << 8; };
            if (bytes.mid(at + 46, u16(at + 28)) != sheet)
                continue;
            for (const qsizetype field : {at + 24, qsizetype(quint32(u16(at + 42)) | quint32(u16(at + 44)) << 16) + 22}) {
                const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + field) + 1000000;
                qToLittleEndian(size, bytes.data() + field);
            }
            ++patched;
        }
        QCOMPARE(patched, 1);
        m_fx->writeFile(QStringLiteral("short.xlsx"), bytes);
        try {
            const TableData table = TableFile::read(m_fx->path(QStringLiteral("short.xlsx")));
            QCOMPARE(table.rows.size(), 20);
            QCOMPARE(table.rows.at(19).at(1), QStringLiteral("书名19"));
        } catch (const TableFileError& error) {
            QVERIFY(!error.reason().isEmpty());
        }
    }

    void csvInGb18030ReadsAsText() {
        const QByteArray gb = QByteArray("\xC4\xDA\xB2\xBF\xB1\xE0\xC2\xEB,\xCA\xE9\xBC\xAE\xC3\xFB\xB3\xC6\r\n"
                                         "B1,\xBA\xEC\xC2\xA5\xC3\xCE\r\n"); // 内部编码,书籍名称 / B1,红楼梦
        const TableData table = TableFile::parseCsv(gb);
        QCOMPARE(table.header, QStringList({"内部编码", "书籍名称"}));
        QCOMPARE(table.rows.at(0), QStringList({"B1", "红楼梦"}));
        const TableData marked = TableFile::parseCsv("\xEF\xBB\xBF" + QStringLiteral("内部编码\nB1\n").toUtf8());
        QCOMPARE(marked.header, QStringList({"内部编码"}));
    }
};

QTEST_MAIN(ExchangeFilesTest)
#include "ExchangeFilesTest.moc"
