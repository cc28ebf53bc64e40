#pragma once

#include "gui/ChildForm.h"

#include <QPointer>

#include <functional>

class LabeledEdit;
class QPushButton;
class StatusBar;

// Checkout "零售单结账": shows the order total and the discounted total of the open bill, takes the amount
// received, shows the change and stores the bill.
class TLSDPaymentForm : public ChildForm {
    Q_OBJECT
public:
    explicit TLSDPaymentForm(QWidget* parent = nullptr);

    bool fixedSize() const override { return true; }

    // The entry window's figures: order total, discounted total; the change is recomputed.
    void setTotals(const QString& orderTotal, const QString& discounted);
    // As "结算" opens it: the figures, received empty, change "0".
    void start(const QString& orderTotal, const QString& discounted);
    void setStatus(const QString& text);

    void Edit3Change();
    void Edit4Change();
    void SpeedButton1Click(); // save
    void Button1Click();      // close

    LabeledEdit* Edit1; // order total
    LabeledEdit* Edit2; // discounted total
    LabeledEdit* Edit3; // received
    LabeledEdit* Edit4; // change
    QPushButton* SpeedButton1;
    QPushButton* Button1;
    StatusBar* StatusBar1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // Edit3KeyPress
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_saving = false;
};

extern QPointer<TLSDPaymentForm> LSDPaymentForm;

// Runs after every stored bill. The bill list puts itself here to re-run its query; nothing by default.
using BillStoredHook = std::function<void()>;
void setBillStoredHook(BillStoredHook hook);
