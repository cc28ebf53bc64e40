#pragma once

#include "gui/ChildForm.h"

#include <QPointer>

class LabeledEdit;
class QTableWidget;
class QLabel;
class QPushButton;
class QToolButton;

// The retail bill lookup "零售单查询": one stored bill by its number, its header and its lines. Read-only.
class TLSDCXForm : public ChildForm {
    Q_OBJECT
public:
    explicit TLSDCXForm(QWidget* parent = nullptr);

    // Loads the bill whose number Edit1 holds; a blank box does nothing at all.
    void SpeedButton1Click();

    LabeledEdit* Edit1; // 查询单据号
    QToolButton* SpeedButton1;
    LabeledEdit* LabeledEdit5;  // 单据号
    LabeledEdit* LabeledEdit1;  // 书店名称
    LabeledEdit* LabeledEdit6;  // 制单时间
    LabeledEdit* LabeledEdit2;  // 类别数量
    LabeledEdit* LabeledEdit3;  // 购书总数量
    LabeledEdit* LabeledEdit4;  // 订单总金额
    LabeledEdit* LabeledEdit9;  // 折扣总金额
    LabeledEdit* LabeledEdit10; // 实收
    LabeledEdit* LabeledEdit11; // 找零
    QTableWidget* ListView1;
    QPushButton* ReprintButton; // 重印小票
    QPushButton* PreviewButton; // 打印预览
    QPushButton* SavePdfButton; // 保存PDF
    QPushButton* RefundButton;  // 退货...: a refund against the bill shown
    QLabel* RefundLabel;        // "已退货" and the amount refunded, for a bill with refunds

protected:
    void showEvent(QShowEvent* event) override; // FormShow

private:
    void reset();
    void showRefunds();
    void focusNumberBox();
};

extern QPointer<TLSDCXForm> LSDCXForm;
