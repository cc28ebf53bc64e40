#pragma once

#include "gui/ChildForm.h"
#include "rental/RentalStore.h"

#include <QPointer>

#include <functional>
#include <optional>

class DataGrid;
class LabeledEdit;
class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QToolButton;
class QueryModel;
class StatusBar;

// The rental desk: finds a person and a book by their codes, shows both with the person's loans, and lends,
// returns and renews the book shown for the person shown.
class TZJDForm : public ChildForm {
    Q_OBJECT
public:
    explicit TZJDForm(QWidget* parent = nullptr);

    void SpeedButton1Click(); // person lookup
    void SpeedButton2Click(); // book lookup
    void SpeedButton3Click(); // lend
    void SpeedButton4Click(); // return
    void Button1Click();      // renew
    void LabeledEdit15Change();
    void N2Click(const QAction* item); // copy a column of the current loan
    // Moves the loans grid to the loan with that serial number (to the last row when none has it).
    void SelectLoanRow(qint64 serial);

    // After an update in the book or person editor: looks the book (person) up again when the desk shows
    // exactly that code.
    void bookUpdated(const QString& code);
    void personUpdated(const QString& code);

    LabeledEdit* LabeledEdit1; // person code to find
    QToolButton* SpeedButton1;
    LabeledEdit* LabeledEdit2; // book code to find
    QToolButton* SpeedButton2;

    QGroupBox* GroupBox1;       // 人员资料
    LabeledEdit* LabeledEdit3;  // 人员编码
    LabeledEdit* LabeledEdit4;  // 姓名
    LabeledEdit* LabeledEdit5;  // 性别
    LabeledEdit* LabeledEdit14; // 押金
    LabeledEdit* LabeledEdit15; // 状态
    LabeledEdit* LabeledEdit6;  // 证件号码
    LabeledEdit* LabeledEdit7;  // 电话号码
    LabeledEdit* LabeledEdit16; // 备注

    QGroupBox* GroupBox2;       // 图书资料
    LabeledEdit* LabeledEdit8;  // 内部编码
    LabeledEdit* LabeledEdit9;  // 书籍名称
    LabeledEdit* LabeledEdit18; // 作者
    LabeledEdit* LabeledEdit10; // 单价
    LabeledEdit* LabeledEdit11; // 出版发行社
    LabeledEdit* LabeledEdit12; // 中图分类号
    LabeledEdit* LabeledEdit13; // 介质
    LabeledEdit* LabeledEdit17; // 备注

    QPushButton* SpeedButton3; // 借出该书
    QPushButton* SpeedButton4; // 归还该书
    QPushButton* Button1;      // 续借该书

    QueryModel* FDQueryList;
    DataGrid* DBGridList;
    QMenu* PopupMenu1;
    StatusBar* StatusBar1;

private:
    void setMessage(const QString& text);
    void showRecordCount();
    void showPerson(const DeskPerson& person);
    void clearPerson();
    void showBook(const DeskBook& book);
    void clearBook();
    // The checks every operation makes first; false (with the message shown) when one fails.
    bool checkCodes();
    void refreshRentalList();
    void readyForNextBook();
    void operationFailed();
    // Finds the open loan for return and renew and selects it; none: the beep and the message.
    std::optional<OpenLoan> findLoanToChange(const QString& notFoundTail);

    std::optional<DeskPerson> m_person; // what the person box shows, with the stored deposit
    std::optional<DeskBook> m_book;     // what the book box shows, with the stored unit price
};

extern QPointer<TZJDForm> ZJDForm;

// Where renew reads the maximum number of renewals at the moment it needs it: 0 to 9, or -1 when the
// setting names no entry of its list (every renewal is then refused). The main window points it at the
// settings window; until then it reads Config.ini.
void setMaxRenewalsSource(std::function<int()> source);
int currentMaxRenewals();
