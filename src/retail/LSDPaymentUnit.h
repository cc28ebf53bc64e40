#pragma once

#include "gui/ChildForm.h"
#include "retail/Payments.h"

#include <QPointer>

#include <optional>

class BillDraft;
class LabeledEdit;
class QPushButton;
class StatusBar;

// Checkout "零售单结账": shows the order total and the discounted total of the bill in progress, takes the
// amount received, shows the change and stores the bill. It follows the draft it was given: a deleted line
// or a changed discount factor shows at once.
class TLSDPaymentForm : public ChildForm {
    Q_OBJECT
public:
    explicit TLSDPaymentForm(QWidget* parent = nullptr);

    bool fixedSize() const override { return true; }

    // As "结算" opens it: the draft's figures, received empty, change "0".
    void start(BillDraft* draft);
    void setStatus(const QString& text);

    void Edit3Change();
    void Edit4Change();
    void SpeedButton1Click(); // save
    void Button1Click();      // close

    LabeledEdit* Edit1; // order total
    LabeledEdit* Edit2; // discounted total
    LabeledEdit* Edit3; // received; with several payment methods, the cash received
    LabeledEdit* Edit4; // change
    // With several payment methods ([Payment] Methods): one box per method after cash ("PayEdit1", …, labelled
    // with the method), and the total received ("ReceivedEdit", read-only). Empty with cash alone.
    QList<LabeledEdit*> PayEdits;
    LabeledEdit* ReceivedEdit = nullptr;
    QPushButton* SpeedButton1;
    QPushButton* Button1;
    StatusBar* StatusBar1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // Edit3KeyPress
    void closeEvent(QCloseEvent* event) override;

private:
    // The draft's figures; the change is recomputed.
    void showTotals();
    // With several methods: the amounts typed, blank boxes as nothing. On a box that does not convert: nothing,
    // with *bad set to it.
    std::optional<QList<Payment>> typedPayments(LabeledEdit** bad) const;
    void splitChange();
    bool splitPayment() const { return !PayEdits.isEmpty(); }

    QPointer<BillDraft> m_draft;
    bool m_saving = false;
};

extern QPointer<TLSDPaymentForm> LSDPaymentForm;
