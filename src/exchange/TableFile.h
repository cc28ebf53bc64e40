#pragma once

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

// A table read from a .csv or .xlsx file: the first row names the columns, every further row is one record
// (rows with no text at all are left out). Every value is a text: numbers as written in the file or, from a
// workbook, in their shortest form; dates from a workbook as "yyyy-MM-dd hh:mm:ss".
struct TableData {
    QStringList header;
    std::vector<QStringList> rows;
    std::vector<int> rowNumbers; // the file's row number of each row (the header is row 1)
    // The workbook's number cells that hold a whole number of more than 15 digits (what a spreadsheet makes of
    // an ID number typed without a quote: its last digits are gone), by row index and column.
    QSet<QPair<qsizetype, int>> inexactNumbers;

    bool isInexactNumber(std::size_t row, int column) const {
        return !inexactNumbers.isEmpty() && inexactNumbers.contains({qsizetype(row), column});
    }
};

// A file that cannot be read as a table: the reason, in words fit for "导入失败：".
class TableFileError : public std::runtime_error {
public:
    explicit TableFileError(const QString& reason, bool cancelled = false);
    QString reason() const { return m_reason; }
    bool cancelled() const { return m_cancelled; } // the operator stopped the reading

private:
    QString m_reason;
    bool m_cancelled = false;
};

namespace TableFile {

// Files larger than this are refused before they are read.
inline constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;
// A part of a workbook larger than this once unpacked is refused (a ZIP bomb).
inline constexpr qint64 MaxPartBytes = 512LL * 1024 * 1024;
// What a table read from a file may hold: columns in a row, cells (empty ones before a filled one included)
// and characters in all. A file beyond one of them is refused with the limit named; what is held stays
// within a few hundred megabytes.
inline constexpr int MaxColumns = 256;
inline constexpr qint64 MaxCells = 10'000'000;
inline constexpr qint64 MaxCharacters = 64'000'000;

// Hears how far the reading is (done of total, in bytes of the file or of the unpacked sheet) now and then;
// false stops it (TableFileError with cancelled()).
using Progress = std::function<bool(qint64 done, qint64 total)>;

// By the file's content: a ZIP archive is read as a workbook, text with UTF-16 byte order (Excel's "Unicode
// text") as tab-separated text, anything else as CSV. Throws TableFileError.
TableData read(const QString& path, const Progress& progress = {});

// CSV (RFC 4180, "," between fields; CR LF, LF or CR between records) in UTF-8 with or without a
// byte-order mark, or GB18030. A field that a CSV export guarded against formulas ("'=1") reads back as it
// was ("=1"). Bytes that are neither encoding, a NUL or an open quote at the end are refused. UTF-16 text
// (with a byte-order mark, or recognised by its NUL bytes) is read with a tab between fields, as a
// spreadsheet writes it.
TableData parseCsv(const QByteArray& bytes, const Progress& progress = {});

// The first worksheet of an .xlsx workbook, read as a stream: only the table's texts are held.
TableData readXlsx(const QString& path, const Progress& progress = {});

} // namespace TableFile
