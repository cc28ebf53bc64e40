#pragma once

#include "gui/ChildForm.h"

#include <QPointer>
#include <QString>

#include <functional>

class LabeledEdit;
class QComboBox;
class QLabel;
class QPushButton;
class StatusBar;

// The person record editor: saving inserts a new person code, or updates the persons holding an existing
// one after the operator agrees.
class TRYZLAddForm : public ChildForm {
    Q_OBJECT
public:
    explicit TRYZLAddForm(QWidget* parent = nullptr);

    void SpeedButton1Click();
    void LabeledEdit4Change();
    // The status panel's first hint, shown again when the editor is filled for another record.
    void showInitialHint();
    bool fixedSize() const override { return true; }

    // The controls; the person list fills them directly.
    LabeledEdit* LabeledEdit1; // person code
    LabeledEdit* LabeledEdit2; // name
    QLabel* Label1;
    QComboBox* ComboBox1;      // sex
    LabeledEdit* LabeledEdit3; // deposit
    LabeledEdit* LabeledEdit4; // identity document number
    LabeledEdit* LabeledEdit5; // phone
    QLabel* Label2;
    QComboBox* ComboBox2;      // status
    LabeledEdit* LabeledEdit7; // added time
    LabeledEdit* LabeledEdit8; // remark
    QPushButton* SpeedButton1;
    StatusBar* StatusBar1;

private:
    void setStatus(const QString& text);
    void resetAfterInsert();
};

extern QPointer<TRYZLAddForm> RYZLAddForm;
