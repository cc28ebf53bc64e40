#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// A table read from a .csv or .xlsx file: the first row names the columns, every further row is one record
// (rows with no text at all are left out). Every value is a text: numbers as written in the file or, from a
// workbook, in their shortest form; dates from a workbook as "yyyy-MM-dd hh:mm:ss".
struct TableData {
    QStringList header;
    std::vector<QStringList> rows;
    std::vector<int> rowNumbers; // the file's row number of each row (the header is row 1)
};

// A file that cannot be read as a table: the reason, in words fit for "导入失败：".
class TableFileError : public std::runtime_error {
public:
    explicit TableFileError(const QString& reason);
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

namespace TableFile {

// Files larger than this are refused before they are read.
inline constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;

// By the file's content: a ZIP archive is read as a workbook, anything else as CSV. Throws TableFileError.
TableData read(const QString& path);

// CSV (RFC 4180, "," between fields; CR LF, LF or CR between records) in UTF-8 with or without a
// byte-order mark, or GB18030. A field that a CSV export guarded against formulas ("'=1") reads back as it
// was ("=1"). Bytes that are neither encoding, a NUL or an open quote at the end are refused.
TableData parseCsv(const QByteArray& bytes);

// The first worksheet of an .xlsx workbook.
TableData readXlsx(const QString& path);

} // namespace TableFile
