#pragma once

#include "gui/ChildForm.h"
#include "rental/RentalStore.h"

#include <QPointer>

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
    void Button2Click();      // 收取押金: take a deposit from the person shown
    void Button3Click();      // 退还押金: pay deposit back to the person shown
    void Button4Click();      // 预约该书: reserve the book code shown (out on loan) for the person shown
    void LabeledEdit15Change();
    void N2Click(const QAction* item); // copy a column of the current loan
    // Moves the loans grid to the loan with that serial number (to the last row when none has it).
    void SelectLoanRow(qint64 serial);

    // After an update in the book or person editor: looks the book (person) up again when the desk shows
    // exactly that code.
    void bookUpdated(const QString& code);
    void personUpdated(const QString& code);
    void loansUpdated(const QString& personCode);

    LabeledEdit* personCodeEntry; // person code to find
    QToolButton* findPersonButton;
    LabeledEdit* bookCodeEntry; // book code to find
    QToolButton* findBookButton;

    QGroupBox* personBox;         // 人员资料
    LabeledEdit* shownPersonCode; // 人员编码
    LabeledEdit* personName;      // 姓名
    LabeledEdit* personSex;       // 性别
    LabeledEdit* personDeposit;   // 押金
    LabeledEdit* personStatus;    // 状态
    LabeledEdit* personIdNumber;  // 证件号码
    LabeledEdit* personPhone;     // 电话号码
    LabeledEdit* personMemo;      // 备注

    QGroupBox* bookBox;              // 图书资料
    LabeledEdit* shownBookCode;      // 内部编码
    LabeledEdit* bookTitle;          // 书籍名称
    LabeledEdit* bookAuthor;         // 作者
    LabeledEdit* bookPrice;          // 单价
    LabeledEdit* bookPublisher;      // 出版发行社
    LabeledEdit* bookClassification; // 中图分类号
    LabeledEdit* bookMedium;         // 介质
    LabeledEdit* bookMemo;           // 备注

    QPushButton* lendButton;          // 借出该书
    QPushButton* returnButton;        // 归还该书
    QPushButton* renewButton;         // 续借该书
    QPushButton* takeDepositButton;   // 收取押金
    QPushButton* returnDepositButton; // 退还押金
    QPushButton* reserveButton;       // 预约该书

    QueryModel* loans;
    DataGrid* loansGrid;
    QMenu* loansMenu;
    StatusBar* statusPanels;

private:
    // The constructor's steps.
    void buildEntries();
    void buildPersonBox();
    void buildBookBox();
    void buildLoansGrid();
    void buildStatusBar();
    void layOut();
    void connectHandlers();

    void setMessage(const QString& text);
    void showRecordCount();
    void showPerson(const DeskPerson& person);
    void clearPerson();
    void showBook(const DeskBook& book);
    void clearBook();
    // The checks every operation makes first; false (with the message shown) when one fails.
    bool checkCodes();
    // Tells every open list that a loan of the person shown and this book changed.
    void loanChanged(const QString& bookCode);
    void readyForNextBook();
    void operationFailed();
    // Finds the open loan for return and renew and selects it; none: the beep and the message.
    std::optional<OpenLoan> findLoanToChange(const QString& notFoundTail);
    // Takes (sign 1) or pays back (sign -1) a deposit after asking the amount.
    void moveDepositAtDesk(int sign);
    // Asks what is taken instead of the fee and why; none when cancelled or refused (the message shown).
    std::optional<FeeWaiver> askWaiver(const LoanFee& due);

    std::optional<DeskPerson> m_person; // what the person box shows, with the stored deposit
    bool m_announcing = false;          // telling the other windows of this desk's own change
    std::optional<DeskBook> m_book;     // what the book box shows, with the stored unit price
};

extern QPointer<TZJDForm> ZJDForm;
