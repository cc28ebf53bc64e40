/*
 * Gives a QTableView the read-only, one-row-at-a-time behaviour used for result lists, and works
 * out column widths that fit the program's fixed-form values. A DataGrid follows one QueryModel at
 * a time through a weak pointer. Whenever a model is set or reset, the stored pixel widths are
 * applied again and the first row becomes current. The current-row helpers read cells through the
 * model's text and rawValue lookups by column name, so callers never handle model indexes.
 */
#include "gui/DataGrid.h"

#include "core/DateTimes.h"
#include "core/QueryModel.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>

QList<int> fittedColumnWidths(const QWidget* grid, const QStringList& columns, const QList<int>& widths) {
    constexpr int Padding = 16; // the cell's margins and grid line
    const QFontMetrics metrics = grid->fontMetrics();
    const QDateTime widestMoment(QDate(2016, 12, 28), QTime(23, 58, 58));
    // Sample values as wide as each known column's longest form. A column not listed here is
    // fitted to its title alone.
    const QHash<QString, QString> widest = {
        {QStringLiteral("内部编码"), QStringLiteral("9787888888888")}, // an ISBN-13
        {QStringLiteral("人员编码"), QStringLiteral("P0000008888")},
        {QStringLiteral("借出时间"), DateTimes::regionalText(widestMoment)},
        {QStringLiteral("归还时间"), DateTimes::regionalText(widestMoment)},
        {QStringLiteral("添加时间"), DateTimes::regionalText(widestMoment)},
        {QStringLiteral("应还日期"), DateTimes::regionalText(QDateTime(widestMoment.date(), QTime(0, 0)))},
        {QStringLiteral("逾期天数"), QStringLiteral("8888")},
        {QStringLiteral("证件号码"), QStringLiteral("110101199003078888")},
        {QStringLiteral("电话号码"), QStringLiteral("13988888888")},
    };
    QList<int> result = widths;
    // Only positions present in both lists are fitted; any extra widths pass through unchanged. A
    // width <= 0 stays as given, so the grid keeps its default there.
    for (int i = 0; i < result.size() && i < columns.size(); ++i) {
        if (result.at(i) <= 0)
            continue;
        const QString& column = columns.at(i);
        // Example: a width of 80 with a title 60 px wide and a sample 110 px wide gives max(110,
        // 60) + 16 = 126, so 126 replaces 80. A given width already above the need is kept.
        const int needed =
            qMax(metrics.horizontalAdvance(widest.value(column)), metrics.horizontalAdvance(column)) + Padding;
        result[i] = qMax(result.at(i), needed);
    }
    return result;
}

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
    // m_model is a QPointer, so an old model that was already destroyed reads as null here and
    // there is nothing to disconnect.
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
    // Widths beyond the model's column count stay stored in m_widths. They take effect once a
    // model with that many columns arrives.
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
    // The row is clamped to the result: with 10 rows, 25 goes to row 9 and -3 goes to row 0.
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
    // An invalid QVariant when there is no row, in the same way currentText gives an empty string.
    return row < 0 ? QVariant() : m_model->rawValue(row, column);
}
