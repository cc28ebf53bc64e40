#pragma once

#include "gui/ChildForm.h"
#include "retail/BillStore.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

class LabeledEdit;
class QAction;
class QMenu;
class QPushButton;
class QTableWidget;

// The retail bill entry "新建零售单": codes typed or scanned become lines at the top of the bill, the header
// shows the bill number, shop name, creation time and the running totals; "结算" opens checkout.
class TLSDAddForm : public ChildForm {
    Q_OBJECT
public:
    explicit TLSDAddForm(QWidget* parent = nullptr);

    void FormCreate() override;
    bool FormCloseQuery() override;

    // The next bill number for this month as the settings give its suffix length. Throws on failure.
    QString GetXSLSH();
    // Kind count, total quantity, order total and discounted total from the lines and the discount factor.
    // A factor that does not convert empties the discounted total and throws ConversionError (the other
    // three are written first).
    void GetXSHeader();
    // Shop name, totals, then bill number and creation time from one reading of the clock. Throws on failure.
    void refreshHeader();

    // Handlers.
    void XSAddSpeedButtonClick();
    void XSPaymentSpeedButtonClick();
    void XSISBNEdit1KeyPress();  // Enter in the code box
    void XSCountEdit2KeyPress(); // Enter in the quantity box
    void XSListViewKeyPress();   // Enter in the list
    void N1Click();              // delete the selected line
    void N2Click();              // clear the bill
    void SpeedButton3Click();    // "重做"

    // What checkout stores.
    const QList<BillLine>& lines() const { return m_lines; }
    BillHeader header() const;
    BillTotals totals() const; // recomputed from the lines with the discount factor in force
    // After a stored bill: no lines, totals "0", the next number, the code box empty and focused.
    void resetAfterSave();

    LabeledEdit* XSISBNEdit1;
    LabeledEdit* XSCountEdit2;
    QPushButton* XSAddSpeedButton;
    QPushButton* XSPaymentSpeedButton;
    QPushButton* SpeedButton3;
    LabeledEdit* XSDJHLabeledEdit1;  // bill number
    LabeledEdit* XSSNLabeledEdit2;   // shop name
    LabeledEdit* LabeledEdit7;       // creation time
    LabeledEdit* XSLBLabeledEdit3;   // kind count
    LabeledEdit* XSGSSLLabeledEdit4; // total quantity
    LabeledEdit* XSJELabeledEdit5;   // order total
    LabeledEdit* LabeledEdit8;       // discounted total
    QTableWidget* XSListView;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True (after the refusal) while checkout is open.
    bool refusedWhileCheckingOut();
    void focusCodeBox();
    void insertLineRow(const BillLine& line);
    // Puts the figures into an open checkout and recomputes its change.
    void updateCheckout();

    QList<BillLine> m_lines; // top line first, as the list shows them
    QDateTime m_created;     // the creation time shown, as a value
};

extern QPointer<TLSDAddForm> LSDAddForm;
