#pragma once

#include "gui/ChildForm.h"

#include <QList>
#include <QString>
#include <QVariantList>

class DataGrid;
class QAction;
class QMenu;
class QVBoxLayout;
class QueryModel;
class StatusBar;

// Base of the list windows: a read-only grid over one query (FDQuery1) filling the window below an
// optional top strip, an optional status bar whose first panel shows the record count, and the grid's
// popup menu. The current row of the query is the grid's selected row. Every list's popup menu ends with
// "导出Excel..." (also Ctrl+E) and "导出CSV...", which write every row of the query as the grid shows it.
class QueryListForm : public ChildForm {
    Q_OBJECT
public:
    QueryModel* query() const { return m_query; }
    DataGrid* grid() const { return m_grid; }
    StatusBar* statusBar() const { return m_statusBar; }

    // Re-runs the current query with its text and values, keeps the current row's place, and rewrites the
    // record count.
    void refresh();

    // The export of the list (the popup items): asks for the file and writes it; true when written.
    bool exportList(bool csv);
    QAction* exportExcelItem() const { return m_exportExcel; }
    QAction* exportCsvItem() const { return m_exportCsv; }

protected:
    QueryListForm(const QString& gridName, const QList<int>& columnWidths, bool withStatusBar,
                  QWidget* parent = nullptr);

    // Puts a strip (search box, panel) above the grid.
    void setTopWidget(QWidget* top);
    // Shows "当前记录数：" and the number of rows of the current result (when there is a status bar).
    void showRecordCount();

    // The grid's popup menu, shown on a right-click (every list has one; this names it). Items added with
    // the helpers below go before the export items at its end.
    QMenu* createPopupMenu(const QString& name);
    static QMenu* addSubMenu(QMenu* menu, const QString& name, const QString& caption);
    static QAction* addItem(QMenu* menu, const QString& name, const QString& caption);
    static QAction* addSeparator(QMenu* menu, const QString& name);

    // The query an export writes: the grid's own. A list whose grid holds only the first rows of its result
    // gives the whole one (rows: its count, -1 when not known yet).
    struct ExportQuery {
        QString sql;
        QVariantList values;
        qint64 rows = -1;
    };
    virtual ExportQuery exportQuery() const;

    // Copies the current row's value of the column named by the item's caption; nothing when the result
    // is empty.
    void copyColumnNamedBy(const QAction* item) const;
    // The current row's value of a column as shown; "" when the result is empty.
    QString currentText(const QString& column) const;

private:
    QVBoxLayout* m_layout;
    QueryModel* m_query;
    DataGrid* m_grid;
    StatusBar* m_statusBar = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_exportSeparator = nullptr;
    QAction* m_exportExcel = nullptr;
    QAction* m_exportCsv = nullptr;
};
