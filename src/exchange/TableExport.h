#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

class Database;
class QueryModel;
class Statement;

// Every row of a table written to an Excel workbook (.xlsx) or a CSV file, one row at a time, so that a
// table of any size costs the same memory. The file is written beside the chosen name and renamed into
// place once complete: a cancelled or failed export leaves no file under that name.
namespace TableExport {

enum class Format { Xlsx, Csv };

// How a column's values are written.
enum class ColumnKind {
    Text,     // a text cell whatever the value (codes, ID numbers, phone and bill numbers)
    Number,   // a number (counts); a value that is no number is written as text
    Money,    // a number with two decimals
    DateTime, // a date cell shown yyyy-mm-dd hh:mm:ss (CSV: that text)
    Auto,     // numbers as numbers, anything else as text
};

struct Column {
    QString caption;
    ColumnKind kind = ColumnKind::Auto;
};

// The rows to write, read one at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual QList<Column> columns() const = 0;
    // How many rows there will be, for the progress; -1 when unknown.
    virtual qint64 rowCount() const { return -1; }
    // The next row's values in column order; false after the last row. May throw DatabaseError.
    virtual bool next(QVariantList& row) = 0;
};

// The rows of a query, read from the database as they are written. The kind of each column comes from its
// declared type: texts of any width are Text, integers Number, Currency Money, date-times DateTime;
// expressions are Auto.
class QueryRowSource : public RowSource {
public:
    // Every column of the query, captions = column names.
    QueryRowSource(Database& db, const QString& sql, const QVariantList& values = {});
    // The chosen columns (by position in the query) in the given order.
    QueryRowSource(Database& db, const QString& sql, const QVariantList& values, const QList<int>& columnOrder,
                   qint64 knownRows = -1);
    // The query of a grid model, all its columns.
    QueryRowSource(Database& db, const QueryModel& model, const QList<int>& columnOrder = {});
    ~QueryRowSource() override;

    QList<Column> columns() const override { return m_columns; }
    qint64 rowCount() const override { return m_rows; }
    bool next(QVariantList& row) override;

private:
    void start(Database& db, const QString& sql, const QVariantList& values, const QList<int>& columnOrder,
               qint64 knownRows);

    std::unique_ptr<Statement> m_statement;
    QList<Column> m_columns;
    QList<int> m_order;
    qint64 m_rows = -1;
};

// Rows held in memory (a report's table).
class TableRowSource : public RowSource {
public:
    TableRowSource(QList<Column> columns, QList<QVariantList> rows);
    QList<Column> columns() const override { return m_columns; }
    qint64 rowCount() const override { return m_rows.size(); }
    bool next(QVariantList& row) override;

private:
    QList<Column> m_columns;
    QList<QVariantList> m_rows;
    qsizetype m_next = 0;
};

// A failure of the file: the reason, in words fit for "导出失败：".
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& reason);
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// Told the number of rows written so far, every few hundred rows; returns false to cancel.
using Progress = std::function<bool(qint64 rowsWritten)>;

enum class Result { Written, Cancelled };

// Writes the caption row and every row of the source to path. The workbook's sheet is named after
// sheetName; rows beyond what one sheet holds go on to further sheets, each with the caption row. Throws
// ExportError (file) or DatabaseError (reading the rows); no file is left under path unless Written.
Result writeTable(RowSource& rows, Format format, const QString& path, const QString& sheetName = {},
                  const Progress& progress = {});

// One CSV field: RFC 4180 quoting; a text that a spreadsheet would run as a formula (starting with "=",
// "+", "-", "@", a tab or a carriage return), or one starting with "'", gets a leading "'".
QByteArray csvField(const QString& text, bool guardFormula);
// The text of a CSV field written by csvField with the guard, as it was before ("'=1" gives "=1").
QString unguardedText(const QString& field);

// The data rows one worksheet holds (below its caption row).
inline constexpr qint64 RowsPerSheet = 1048575;

// Removes what exports killed before they finished left in folder: their hidden ".<name>.XXXXXX.part" files.
// Returns how many were removed.
int removeLeftovers(const QString& folder);

} // namespace TableExport
