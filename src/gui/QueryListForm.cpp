/*
 * The constructor stacks the grid, which is bound to its own query model, above an optional status
 * bar, and builds the grid's popup menu ending in a separator and the two export items. The export
 * items call exportList(), which hands the SQL, the values and the row count from the overridable
 * exportQuery() to ExportDialog. addSubMenu(), addItem() and addSeparator() find the direct child
 * named "ExportSeparator" and insert before it, so the export block stays last. refresh() re-runs
 * the query, puts the grid back on the remembered row and rewrites the count.
 */
#include "gui/QueryListForm.h"

#include "core/QueryModel.h"
#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/Clipboard.h"
#include "gui/DataGrid.h"
#include "gui/ExportDialog.h"
#include "gui/StatusBar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QVBoxLayout>

QueryListForm::QueryListForm(const QString& gridName, const QList<int>& columnWidths, bool withStatusBar,
                             QWidget* parent)
    : ChildForm(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_query = new QueryModel(AppContext::database(), this);
    m_query->setObjectName(QStringLiteral("FDQuery1"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(gridName);
    m_grid->setQueryModel(m_query);
    m_grid->setColumnWidths(columnWidths);
    // Stretch 1 gives the grid all the height left over by the top strip and the status bar.
    m_layout->addWidget(m_grid, 1);

    if (withStatusBar) {
        m_statusBar = new StatusBar(1, this);
        m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
        m_layout->addWidget(m_statusBar);
    }

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("ExportPopupMenu"));
    // This separator is created first, and its object name is what exportBlockOf() looks up.
    // Insertions made through the helpers therefore land above it.
    m_exportSeparator = m_popup->addSeparator();
    m_exportSeparator->setObjectName(QStringLiteral("ExportSeparator"));
    m_exportExcel = m_popup->addAction(QStringLiteral("导出Excel..."));
    m_exportExcel->setObjectName(QStringLiteral("ExportExcelItem"));
    m_exportExcel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_exportExcel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to the form as well as the menu, so with WidgetWithChildrenShortcut Ctrl+E works while
    // focus is anywhere in this form, with the menu closed.
    addAction(m_exportExcel); // Ctrl+E anywhere in the window
    m_exportCsv = m_popup->addAction(QStringLiteral("导出CSV..."));
    m_exportCsv->setObjectName(QStringLiteral("ExportCsvItem"));
    connect(m_exportExcel, &QAction::triggered, this, [this] { exportList(false); });
    connect(m_exportCsv, &QAction::triggered, this, [this] { exportList(true); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A menu of export items only needs no separator above them.
        m_exportSeparator->setVisible(m_popup->actions().constFirst() != m_exportSeparator);
        m_popup->popup(m_grid->viewport()->mapToGlobal(pos));
    });
}

bool QueryListForm::exportList(bool csv) {
    const ExportQuery whole = exportQuery();
    return ExportDialog::exportGrid(this, windowTitle(), *m_grid,
                                    csv ? TableExport::Format::Csv : TableExport::Format::Xlsx, whole.sql, whole.values,
                                    whole.rows);
}

QueryListForm::ExportQuery QueryListForm::exportQuery() const {
    // rows is -1 while the model has not finalised its count.
    return {m_query->sql(), m_query->values(), m_query->countFinal() ? m_query->totalRows() : -1};
}

void QueryListForm::setTopWidget(QWidget* top) {
    // Index 0 puts the strip above the grid.
    m_layout->insertWidget(0, top);
}

void QueryListForm::refresh() {
    // The same query again: the operator stays on the row they were on (the row an editor just saved, or
    // the one after a row that left the result).
    const int row = m_grid->currentRowIndex();
    // The row index is read before the refresh because the refresh may move the current row.
    m_query->refresh();
    // A row of 0 or a negative index leaves the grid where the refresh put it.
    if (row > 0)
        m_grid->goToRow(row);
    showRecordCount();
}

void QueryListForm::showRecordCount() {
    if (m_statusBar)
        m_statusBar->setPanelText(0, recordCountText(m_query->totalRows()));
}

QMenu* QueryListForm::createPopupMenu(const QString& name) {
    // Only the existing menu is renamed. Every call returns the same object.
    m_popup->setObjectName(name);
    return m_popup;
}

namespace {

// The export items stay at the end of a list's popup menu: other items go before them.
QAction* exportBlockOf(QMenu* menu) {
    // Without such a child this returns null, and the insert calls below then append at the end.
    return menu->findChild<QAction*>(QStringLiteral("ExportSeparator"), Qt::FindDirectChildrenOnly);
}

} // namespace

QMenu* QueryListForm::addSubMenu(QMenu* menu, const QString& name, const QString& caption) {
    QMenu* sub = new QMenu(caption, menu);
    menu->insertMenu(exportBlockOf(menu), sub);
    sub->setObjectName(name + QStringLiteral("Menu"));
    // The menu gets name plus "Menu" and its action gets name itself: name "Till" gives menu
    // "TillMenu" and action "Till".
    sub->menuAction()->setObjectName(name);
    return sub;
}

QAction* QueryListForm::addItem(QMenu* menu, const QString& name, const QString& caption) {
    QAction* item = new QAction(caption, menu);
    menu->insertAction(exportBlockOf(menu), item);
    item->setObjectName(name);
    return item;
}

QAction* QueryListForm::addSeparator(QMenu* menu, const QString& name) {
    QAction* separator = menu->insertSeparator(exportBlockOf(menu));
    separator->setObjectName(name);
    return separator;
}

void QueryListForm::copyColumnNamedBy(const QAction* item) const {
    // The item's caption is used as the column name, so it must match a grid column.
    if (m_query->totalRows() > 0)
        CopyToClipboard(m_grid->currentText(item->text()));
}

QString QueryListForm::currentText(const QString& column) const {
    return m_grid->currentText(column);
}
