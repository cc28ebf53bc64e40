#pragma once

#include <QDialog>

class DataGrid;
class QLabel;
class QueryModel;

// "库存流水" of the book list: the stock movements of one book code, newest first, and what they add up to.
class StockMovementsDialog : public QDialog {
    Q_OBJECT
public:
    StockMovementsDialog(const QString& code, const QString& title, QWidget* parent = nullptr);

    QueryModel* Movements;
    DataGrid* MovementsGrid;
    QLabel* TotalLabel;
};
