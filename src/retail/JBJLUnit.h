#pragma once

#include "gui/QueryListForm.h"

#include <QPointer>

class QComboBox;

// The shifts "交班记录" of every till, newest first: who opened and closed each, its float, the figures of its
// close, the cash expected and counted and their difference. The choice "收银台" above the list shows every till
// ("全部", the default) or the shifts of one. Exports like every list.
class TJBJLForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TJBJLForm(QWidget* parent = nullptr);

    void FormCreate() override;
    void TillBoxChange(); // another till (or every till) chosen: the list follows

    QComboBox* TillBox; // "全部", then the tills that have shifts

private:
    // The tills that have shifts, keeping the one chosen; false when it is gone (every till is shown then).
    bool fillTills();
    void openList();
};

extern QPointer<TJBJLForm> JBJLForm;
