#pragma once

#include "exchange/TableExport.h"

#include <QString>

#include <functional>
#include <memory>

class DataGrid;
class QWidget;

// The export of a list or a table to a file, from the operator's side: Qt's own save dialog suggesting
// Export/<list name>-<yyyyMMdd-hhmmss>.<ext> in the shop's folder, a progress box with a cancel button while
// the rows are written, "导出失败：<reason>" when the file cannot be written.
namespace ExportDialog {

using SourceFactory = std::function<std::unique_ptr<TableExport::RowSource>()>;

// Every row of the grid's query (not only those loaded), its columns in the grid's order, captions as the
// header row. format is the file type the dialog offers first. Returns true when a file was written.
bool exportGrid(QWidget* parent, const QString& listName, const DataGrid& grid, TableExport::Format format);
// The same with another query of the same columns (a grid that holds only the first rows of its result gives
// the whole one); rows: its count for the progress, -1 when not known.
bool exportGrid(QWidget* parent, const QString& listName, const DataGrid& grid, TableExport::Format format,
                const QString& sql, const QVariantList& values, qint64 rows);

// Any rows, e.g. a report's table (TableExport::TableRowSource) or a query (TableExport::QueryRowSource).
// The source is made once the operator has chosen the file.
bool exportRows(QWidget* parent, const QString& listName, const SourceFactory& source, TableExport::Format format);

// Writes to the file without asking (progress and failure as above).
bool exportToFile(QWidget* parent, const QString& path, TableExport::Format format, const QString& sheetName,
                  const SourceFactory& source);

// The suggested file: <AppPath>Export/<list name>-<yyyyMMdd-hhmmss>.xlsx or .csv (at the clock's time).
QString suggestedFile(const QString& listName, TableExport::Format format);

// --- for tests: the next save dialog answers with this file without showing ("" as if cancelled).
void setNextFileName(const QString& path);

} // namespace ExportDialog
