#pragma once

#include "gui/QueryListForm.h"

#include <QPointer>

// The shifts "交班记录" of every till, newest first: who opened and closed each, its float, the figures of its
// close, the cash expected and counted and their difference. Exports like every list.
class TJBJLForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TJBJLForm(QWidget* parent = nullptr);

    void FormCreate() override;
};

extern QPointer<TJBJLForm> JBJLForm;
