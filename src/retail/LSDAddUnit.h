#pragma once

#include "gui/ChildForm.h"
#include "retail/BillDraft.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

class LabeledEdit;
class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
class StatusBar;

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
    void XSISBNEdit1KeyPress();  // Enter in the code box (see scanLine)
    void XSCountEdit2KeyPress(); // Enter in the quantity box
    void XSListViewKeyPress();   // Enter in the list
    void N1Click();              // delete the selected line
    void N2Click();              // clear the bill
    void SpeedButton3Click();    // "重做"

    // The bill in progress, which checkout stores.
    BillDraft* draft() { return &m_draft; }
    const QList<BillLine>& lines() const { return m_draft.lines(); }
    BillHeader header() const { return m_draft.header(); }
    BillTotals totals() const { return m_draft.totals(); }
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
    StatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True (after the refusal) while checkout is open.
    bool refusedWhileCheckingOut();
    void focusCodeBox();
    // With [Counter] ScanAddsLine=1, Enter in the code box: one scan, one line with the quantity box's value.
    // A refusal beeps and shows in the status bar instead of a message box, so the next scan is not lost to
    // a dialog.
    void scanLine();
    void refuseScan(const QString& message);
    // With stock tracked: the refusal when the bill would take more copies of the book than are on the shelf and
    // [Stock] AllowNegative=0; with AllowNegative=1 the shortage shows in the status bar and nothing is refused.
    QString checkStock(const CounterBook& book, const QString& quantityText);
    void insertLineRow(const BillLine& line);
    // The settings in force changed or another database took the place of the open one: the header (and an
    // open checkout, through the draft) follows; a failure is reported.
    void headerOutOfDate();
    // Checkout stored the bill under this number: the next bill starts.
    void billStored(const QString& number);

    BillDraft m_draft; // top line first, as the list shows them
    // The next bill number as last read, for its month and suffix length.
    struct KnownNumber {
        QDate month;
        int suffixLength = 0;
        QString number;
    } m_knownNumber;
    QString billNumberFor(const QDate& day, int suffixLength);
};

extern QPointer<TLSDAddForm> LSDAddForm;
