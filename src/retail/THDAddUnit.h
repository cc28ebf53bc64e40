#pragma once

#include "gui/ChildForm.h"
#include "retail/RefundStore.h"

#include <QPointer>

#include <optional>

class LabeledEdit;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class StatusBar;

// The refund window "退货": the operator types or scans a stored bill's number, enters what comes back on each
// line (Enter moves on), chooses the reason and stores the refund with "确认退货".
class TTHDAddForm : public ChildForm {
    Q_OBJECT
public:
    explicit TTHDAddForm(QWidget* parent = nullptr);

    // Puts the number into Edit1 and loads that bill.
    void openBill(const QString& number);
    void Edit1Enter();                       // loads the bill whose number Edit1 holds
    void AllButtonClick();                   // 全部退货: every line's 可退
    void OKButtonClick();                    // 确认退货
    QLineEdit* quantityEdit(int line) const; // the 退货数量 box of a line (from 0)

    LabeledEdit* Edit1;        // 原单据号
    LabeledEdit* LabeledEdit1; // 制单时间
    LabeledEdit* LabeledEdit2; // 折扣总金额
    LabeledEdit* LabeledEdit3; // 已退金额
    LabeledEdit* LabeledEdit4; // 本次退款
    QTableWidget* ListView1;
    QPushButton* AllButton;
    QComboBox* ComboBox1; // 退货原因
    LabeledEdit* PasswordEdit;
    QPushButton* OKButton;
    StatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStatus(const QString& text);
    void clearBill();
    void showBill();
    void showRefunded();
    void showAmount();
    void updatePasswordBox();
    bool passwordNeeded() const;
    QList<RefundLineRequest> typedLines() const; // throws RefundError
    void moveOn(int line);

    std::optional<RefundableBill> m_bill;
};

extern QPointer<TTHDAddForm> THDAddForm;
