#pragma once

#include "core/PrintDocument.h"
#include "exchange/TableExport.h"
#include "gui/ChildForm.h"
#include "reports/ReportStore.h"

#include <QPointer>

#include <optional>

class LabeledEdit;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class StatusBar;

// The day's takings "营业日报": the bills and loans of one day (today when it opens; the date entry changes
// it, also with the arrow keys), the cash that should be in the drawer, and the counted cash "实点现金" with
// its difference, in red when it is not zero. With shifts in use ([Shift] Use) the entry gives way to the day's
// shifts, each with its own count and difference, listed below the figures. The choice "收银台" shows the whole
// shop ("全部", the default) or one of the tills named by the day's records. Prints on the receipt printer (as a receipt
// is printed: the [Receipt] printer and paper), saves it as a PDF of that paper, exports the figures to Excel or CSV.
class TYYRBForm : public ChildForm {
    Q_OBJECT
public:
    explicit TYYRBForm(QWidget* parent = nullptr);

    void FormCreate() override;

    void DateEdit1Change(); // the day changed: read it again
    void TillBoxChange();   // another till (or the whole shop) chosen: read it again
    void Edit1Change();     // 实点现金 typed: the difference follows
    void Button1Click();    // 打印
    void Button2Click();    // 保存PDF
    // 导出 ("导出Excel...", "导出CSV..." in its menu): true when a file was written.
    bool exportTable(TableExport::Format format);

    const DayTakings& takings() const { return m_takings; }
    // The counted cash as typed; nothing while the entry is empty or not an amount.
    std::optional<Money> countedCash() const;
    // The report as a document, as printed and saved.
    PrintDocument document() const;

    QDateEdit* DateEdit1;
    QComboBox* TillBox; // "全部", then the day's tills
    QTableWidget* StringGrid1;
    LabeledEdit* Edit1;
    QLabel* Label1; // 差额
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    StatusBar* StatusBar1;

private:
    void load();
    void fillTills(); // the day's tills, keeping the one chosen while the day still names it
    QString chosenTill() const; // empty for the whole shop
    void showDifference();

    DayTakings m_takings;
    bool m_shiftsCount = false; // [Shift] Use: the counted cash comes from the shifts, the entry is hidden
};

extern QPointer<TYYRBForm> YYRBForm;
