#pragma once

#include "gui/QueryListForm.h"

#include <QPointer>

class LabeledEdit;
class QFrame;
class QPushButton;

// The publisher list: narrows while the operator types, adds one name, replaces the list from the
// publisher file.
class TCBFXSForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TCBFXSForm(QWidget* parent = nullptr);

    void FormCreate() override;

    void LabeledEdit1Change();
    void Button1Click();
    void Button2Click();

    QFrame* Panel1;
    LabeledEdit* LabeledEdit1;
    QPushButton* Button1;
    QPushButton* Button2;
};

extern QPointer<TCBFXSForm> CBFXSForm;
