#pragma once

#include "gui/QueryListForm.h"

#include <QPointer>

class QAction;
class SearchBox;

// The goods receipts ("进货单列表"), newest first, found by number, supplier, or a line's code or title. The popup
// reprints the selected receipt or prints the shelf labels of its copies; the list exports as every list does.
class TJHDListForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TJHDListForm(QWidget* parent = nullptr);

    void FormCreate() override;
    void SearchBox1InvokeSearch();
    void N1Click(); // 重打
    void N2Click(); // 打印标签

    SearchBox* SearchBox1;
    QAction* N1;
    QAction* N2;
};

extern QPointer<TJHDListForm> JHDListForm;
