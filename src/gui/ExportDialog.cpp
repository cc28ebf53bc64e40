/*
 * Takes an export from the operator's choice of file to the written file. exportGrid collects the
 * grid's visible columns in display order and its query, and exportRows asks for the path and type
 * through askFile. exportToFile then builds the row source and hands it to TableExport::writeTable
 * under a progress box. setNextFileName stores a path in g_nextFileName, and the next askFile
 * answers with it once without showing a dialog. An ExportError or DatabaseError shows "导出失败："
 * with the reason and gives false.
 */
#include "gui/ExportDialog.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "gui/AppContext.h"
#include "gui/DataGrid.h"
#include "gui/MessageBox.h"
#include "gui/WorkProgress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>

#include <limits>
#include <optional>

namespace ExportDialog {

namespace {

// Used up by the next askFile; an empty string there means a cancelled dialog.
std::optional<QString> g_nextFileName;

const QString ExcelFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString CsvFilter = QStringLiteral("CSV 文件 (*.csv)");

QString suffixOf(TableExport::Format format) {
    return format == TableExport::Format::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
}

// A list name as part of a file name: no folder separators or characters other systems refuse.
QString fileNamePart(const QString& name) {
    QString part;
    for (const QChar c : name)
        part.append(QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20 ? QChar(u'_') : c);
    part = part.trimmed();
    // Only a name that is empty or all spaces falls back to "导出".
    return part.isEmpty() ? QStringLiteral("导出") : part;
}

// The file and type the operator chose; nullopt when cancelled.
std::optional<std::pair<QString, TableExport::Format>> askFile(QWidget* parent, const QString& listName,
                                                               TableExport::Format format) {
    if (g_nextFileName) {
        const QString path = *g_nextFileName;
        // The answer is cleared before use, so it serves one dialog only.
        g_nextFileName.reset();
        if (path.isEmpty())
            return std::nullopt;
        // The type comes from the suffix alone; any name not ending in .csv is written as xlsx.
        const auto chosen = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? TableExport::Format::Csv
                                                                                       : TableExport::Format::Xlsx;
        return std::make_pair(path, chosen);
    }
    const QString suggested = suggestedFile(listName, format);
    // The Export folder is made first so the dialog can open inside it.
    QDir().mkpath(QFileInfo(suggested).absolutePath());
    QFileDialog dialog(parent, QStringLiteral("导出"));
    dialog.setObjectName(QStringLiteral("ExportFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog); // the same dialog and keys on every desktop
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({ExcelFilter, CsvFilter});
    dialog.selectNameFilter(format == TableExport::Format::Csv ? CsvFilter : ExcelFilter);
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    dialog.setDefaultSuffix(suffixOf(format));
    // Another file type changes the suffix of the name being typed.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString suffix = filter == CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx");
        dialog.setDefaultSuffix(suffix);
        // The name is rewritten only when the dialog has a line edit with that objectName.
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QFileInfo typed(edit->text());
            const QString lower = typed.suffix().toLower();
            // Only a name already ending in .csv or .xlsx is changed: "list.csv" becomes
            // "list.xlsx", while "list.txt" stays as typed.
            if (lower == QLatin1String("csv") || lower == QLatin1String("xlsx"))
                edit->setText(typed.completeBaseName() + u'.' + suffix);
        }
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString path = dialog.selectedFiles().constFirst();
    // An explicit .csv wins. Otherwise the CSV filter decides unless the name ends in .xlsx, so
    // "data" with the CSV filter is CSV and "data.xlsx" with it is xlsx.
    const bool csv =
        path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
        (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) && dialog.selectedNameFilter() == CsvFilter);
    const TableExport::Format chosen = csv ? TableExport::Format::Csv : TableExport::Format::Xlsx;
    // A missing or different suffix is appended rather than replaced: "report.txt" chosen as xlsx
    // becomes "report.txt.xlsx".
    if (QFileInfo(path).suffix().compare(suffixOf(chosen), Qt::CaseInsensitive) != 0)
        path += u'.' + suffixOf(chosen);
    return std::make_pair(path, chosen);
}

} // namespace

QString suggestedFile(const QString& listName, TableExport::Format format) {
    return MainStr.AppPath + QStringLiteral("Export/") + fileNamePart(listName) + u'-' +
           Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss")) + u'.' + suffixOf(format);
}

void setNextFileName(const QString& path) {
    g_nextFileName = path;
}

bool exportToFile(QWidget* parent, const QString& path, TableExport::Format format, const QString& sheetName,
                  const SourceFactory& source) {
    // The box exists before the source is made, so building the source and counting its rows also
    // happen while it is up.
    WorkProgress progress(parent, QStringLiteral("ExportProgress"), QStringLiteral("导出"),
                          QStringLiteral("正在导出，请稍候…"));
    try {
        std::unique_ptr<TableExport::RowSource> rows = source();
        const qint64 total = rows->rowCount();
        // Once the export takes a while, the progress box shows (modal: nothing else can start meanwhile).
        const auto tell = [&](qint64 written) { return progress.tell(written, total); };
        const TableExport::Result result = TableExport::writeTable(*rows, format, path, sheetName, tell);
        // Any result other than Written returns false without a message.
        return result == TableExport::Result::Written;
    } catch (const TableExport::ExportError& error) {
        // The box is closed before the warning so the message does not show under it.
        progress.close();
        MessageBox::warning(parent, QStringLiteral("导出失败：") + error.reason());
    } catch (const DatabaseError& error) {
        progress.close();
        MessageBox::warning(parent, QStringLiteral("导出失败：") + error.engineText());
    }
    return false;
}

bool exportRows(QWidget* parent, const QString& listName, const SourceFactory& source, TableExport::Format format) {
    const auto chosen = askFile(parent, listName, format);
    if (!chosen)
        return false;
    return exportToFile(parent, chosen->first, chosen->second, listName, source);
}

bool exportGrid(QWidget* parent, const QString& listName, const DataGrid& grid, TableExport::Format format) {
    const QueryModel* model = grid.queryModel();
    // A grid without a query model has nothing to export: false, and no file is asked for.
    if (!model)
        return false;
    return exportGrid(parent, listName, grid, format, model->sql(), model->values(), model->totalRows());
}

bool exportGrid(QWidget* parent, const QString& listName, const DataGrid& grid, TableExport::Format format,
                const QString& sql, const QVariantList& values, qint64 rows) {
    // The columns in the order the grid shows them, hidden ones left out.
    QList<int> order;
    const QHeaderView* header = grid.horizontalHeader();
    // Walking visual positions and mapping them to logical columns exports a column dragged to the
    // front first.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            order << logical;
    }
    return exportRows(
        parent, listName,
        [sql, values, rows, order]() -> std::unique_ptr<TableExport::RowSource> {
            // An empty query gives a table with no columns and no rows, which is still written.
            if (sql.isEmpty()) // nothing shown yet
                return std::make_unique<TableExport::TableRowSource>(QList<TableExport::Column>{},
                                                                     QList<QVariantList>{});
            return std::make_unique<TableExport::QueryRowSource>(AppContext::database(), sql, values, order, rows);
        },
        format);
}

} // namespace ExportDialog
