#include "gui/DataGrid.h"

#include "core/QueryModel.h"

#include <QHeaderView>

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setSortingEnabled(false);
    setTabKeyNavigation(false);

    // Fixed row heights: the view never measures rows, so a result of a million rows opens at once.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setMinimumSectionSize(1);
    rows->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);

    // The selected row stays as visible when the grid loses the focus.
    QPalette p = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
}

void DataGrid::setQueryModel(QueryModel* model) {
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            applyColumnWidths();
            goToFirstRow();
        });
    applyColumnWidths();
    goToFirstRow();
}

void DataGrid::setColumnWidths(const QList<int>& widths) {
    m_widths = widths;
    applyColumnWidths();
}

void DataGrid::applyColumnWidths() {
    if (!m_model)
        return;
    const int columns = m_model->columnCount();
    for (int i = 0; i < m_widths.size() && i < columns; ++i)
        if (m_widths.at(i) > 0)
            setColumnWidth(i, m_widths.at(i));
}

void DataGrid::goToFirstRow() {
    if (!m_model || m_model->rowCount() == 0)
        return;
    setCurrentIndex(m_model->index(0, 0));
    scrollToTop();
}

void DataGrid::goToRow(int row) {
    if (!m_model || m_model->rowCount() == 0)
        return;
    const QModelIndex index = m_model->index(qBound(0, row, m_model->rowCount() - 1), 0);
    setCurrentIndex(index);
    scrollTo(index);
}

int DataGrid::currentRowIndex() const {
    if (!m_model || m_model->rowCount() == 0)
        return -1;
    // A non-empty result always has a current row.
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : 0;
}

QString DataGrid::currentText(const QString& column) const {
    const int row = currentRowIndex();
    return row < 0 ? QString() : m_model->text(row, column);
}

QVariant DataGrid::currentRawValue(const QString& column) const {
    const int row = currentRowIndex();
    return row < 0 ? QVariant() : m_model->rawValue(row, column);
}
