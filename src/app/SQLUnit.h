#pragma once

#include "gui/ChildForm.h"

#include <QPointer>

class DataGrid;
class LabeledEdit;
class QAbstractItemModel;
class QLabel;
class QPushButton;
class QueryModel;
class StatusBar;

// "查询分析器": runs one SQL text typed by the operator on the shared connection and shows its rows in the grid,
// or in the status line under the grid how many rows it changed or why it failed.
class TSQLForm : public ChildForm {
    Q_OBJECT
public:
    explicit TSQLForm(QWidget* parent = nullptr);

    void Button1Click();         // run
    void LabeledEdit1DblClick(); // select the whole text

    LabeledEdit* LabeledEdit1;
    QPushButton* Button1;
    QLabel* Label1;
    DataGrid* DBGrid1;
    QueryModel* FDQuery1; // read-only queries, read lazily
    StatusBar* StatusBar1;

private:
    void showRows(QAbstractItemModel* model, qint64 rows);

    QAbstractItemModel* m_memoryRows = nullptr; // rows of the last other statement that returned some
};

extern QPointer<TSQLForm> SQLForm;
