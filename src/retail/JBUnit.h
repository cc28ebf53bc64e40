#pragma once

#include "core/PrintDocument.h"
#include "gui/ChildForm.h"
#include "retail/ShiftStore.h"

#include <QPointer>

#include <optional>

class LabeledEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class StatusBar;

// The cashier's shift at this till "交班": the open shift's figures as they stand, cash put in or taken out
// ("存入", "取出", with a reason), and the close: the counted cash "实点现金", its difference to the cash the drawer
// should hold, then "交班" stores the shift and offers its Z report "交班报表" on the receipt printer. With no
// shift open, "开班" asks for the float. "打印" and "保存PDF" give the Z report of the shift last closed here.
class TJBForm : public ChildForm {
    Q_OBJECT
public:
    explicit TJBForm(QWidget* parent = nullptr);

    void FormCreate() override;

    void Button1Click(); // 交班
    void Button2Click(); // 开班
    void Button3Click(); // 存入
    void Button4Click(); // 取出
    void Button5Click(); // 打印
    void Button6Click(); // 保存PDF
    void Edit1Change();  // 实点现金 typed: the difference follows

    // Puts the cursor into the amount of 存取款 (the menu's "存取款").
    void focusCashInOut();
    // The open shift as shown; nothing when the till has none.
    const std::optional<Shift>& shown() const { return m_shift; }
    // The Z report of the shift last closed here; nothing before one was.
    std::optional<PrintDocument> lastReport() const;

    QLabel* Label1; // the till and the open shift: who opened it and when
    QTableWidget* StringGrid1;
    LabeledEdit* LabeledEdit2; // 金额
    LabeledEdit* LabeledEdit3; // 原因
    QPushButton* Button3;
    QPushButton* Button4;
    LabeledEdit* Edit1; // 实点现金
    QLabel* Label2;     // 差额
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button5;
    QPushButton* Button6;
    StatusBar* StatusBar1;

private:
    void load();
    void showDifference();
    void moveCash(bool in);

    std::optional<Shift> m_shift;
    std::optional<Shift> m_closed;
};

extern QPointer<TJBForm> JBForm;

// Asks for the opening float ("开班", "备用金：") and opens the shift at this till. True when one was opened; a
// refusal or a failed write is shown over parent.
bool askOpeningFloat(QWidget* parent);

// At a login: a shift left open at this till says so once a run ("本收银台有未交班的班次…"); with [Shift] Use 1,
// the first login of a day with no shift opened today at this till asks for the float. Never throws.
void shiftAtLogin(QWidget* parent, bool firstOfRun);
