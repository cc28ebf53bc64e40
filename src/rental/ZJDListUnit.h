#pragma once

#include "gui/QueryListForm.h"

#include <QPointer>

class QAction;
class QMenu;
class SearchBox;

// The rental list: every loan newest first, with the views all, open and returned, a search by book or person
// code, and copy commands. Read-only; the rental desk re-runs its query after each operation.
class TZJDListForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TZJDListForm(QWidget* parent = nullptr);

    void FormCreate() override;

    void SearchBox1InvokeSearch();
    void N2Click(const QAction* item); // copy a column of the current row
    void N11Click();                   // 全部(默认)
    void N9Click();                    // 未归还书籍
    void N10Click();                   // 已归还书籍

    SearchBox* SearchBox1;
    QMenu* PopupMenu1;
};

extern QPointer<TZJDListForm> ZJDListForm;
