#pragma once

#include "core/QueryModel.h"

#include <QList>
#include <QPointer>
#include <QTableView>

// Column widths for a grid of these columns: the given width in pixels, widened where the grid's font would cut
// off the title or a value of the shop's fixed forms (a book's or a person's code, a date and time, a date, an
// identity number, a phone number, a count of days). A width <= 0 keeps the grid's default.
QList<int> fittedColumnWidths(const QWidget* grid, const QStringList& columns, const QList<int>& widths);

// A read-only grid over a QueryModel: whole-row selection kept visible, the current row is the
// selected one.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setQueryModel(QueryModel* model);
    QueryModel* queryModel() const { return m_model; }

    // Widths in pixels by column position; a value <= 0 keeps the default width.
    void setColumnWidths(const QList<int>& widths);

    int currentRowIndex() const; // -1 when the result is empty
    // Makes the row (clamped to the result) the current one and scrolls it into view.
    void goToRow(int row);
    // The current row's value in the named column as shown; "" when there is no row.
    QString currentText(const QString& column) const;
    QVariant currentRawValue(const QString& column) const;

private:
    void applyColumnWidths();
    void goToFirstRow();

    QPointer<QueryModel> m_model;
    QList<int> m_widths;
};
