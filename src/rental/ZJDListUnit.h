#pragma once

#include "gui/QueryListForm.h"
#include "rental/RentalStore.h"

#include <QPointer>

class QAction;
class QMenu;
class SearchBox;

// The rental list: every loan newest first, with the views all, open, returned and overdue, a search by book or person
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
    void N12Click();                   // 逾期未还: open loans past their due date, most overdue first
    void N13Click();                   // 预约: the holds still open, per book code in queue order
    void N14Click();                   // 催还通知: one notice per borrower of the overdue view

    SearchBox* SearchBox1;
    QMenu* PopupMenu1;

private:
    void showLoans(LoanView view);
    void openOverdue(const QString& search = {});
    void showOverdueItem();
    void leaveHolds();

    QAction* m_noticeItem = nullptr;
    bool m_holds = false; // the holds view (its own columns) is shown
    QList<int> m_holdWidths;

    QMenu* m_viewMenu = nullptr;
    QAction* m_overdueItem = nullptr;
    bool m_overdue = false; // the overdue view (its own columns) is shown
    QList<int> m_loanWidths;
    QList<int> m_overdueWidths;
};

extern QPointer<TZJDListForm> ZJDListForm;
