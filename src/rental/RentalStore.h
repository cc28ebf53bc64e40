#pragma once

#include "core/DateTimes.h"
#include "core/Money.h"
#include "rental/Holds.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

class Database;
class QueryModel;

// A person as the rental desk found it: each column as text for the display, and the deposit also as the
// value the database holds, which a loan copies (a display text could carry a regional decimal comma).
struct DeskPerson {
    QString code;
    QString name;
    QString sex;
    QString depositText;
    QVariant deposit;
    QString idNumber;
    QString phone;
    QString status;
    QString memo;
};

// A book as the rental desk found it; the unit price as text and as stored, like the deposit above.
struct DeskBook {
    QString code;
    QString name;
    QString author;
    QString priceText;
    QVariant price;
    QString publisher;
    QString classification;
    QString medium;
    QString memo;
};

// The person holding exactly this code (not trimmed), or none. With several rows of one code, the first.
std::optional<DeskPerson> findDeskPerson(Database& db, const QString& code);
// The book holding exactly this code, whatever its catalogue status (a withdrawn book is found too).
std::optional<DeskBook> findDeskBook(Database& db, const QString& code);

// Every loan of the person, open and returned, newest first, with the columns of the desk's grid.
void openPersonLoans(QueryModel& model, const QString& personCode);

// The checks every desk operation makes first, on the codes the desk displays.
enum class DeskCheck {
    Ok,
    NoPerson, // "无效的人员编码，请检查是否有误"
    NoBook,   // "无效的图书内部编码，请检查是否有误"
};
DeskCheck checkDeskCodes(const QString& personCode, const QString& bookCode);

// Whether the person may borrow: the displayed status and the status stored for the code at this moment,
// both trimmed, are exactly "正常". A person with no stored row (any more) may not borrow.
enum class BorrowCheck { Allowed, NotNormal, PersonGone };
BorrowCheck checkBorrower(Database& db, const QString& personCode, const QString& displayedStatus);
inline bool mayBorrow(Database& db, const QString& personCode, const QString& displayedStatus) {
    return checkBorrower(db, personCode, displayedStatus) == BorrowCheck::Allowed;
}
// The person's loans not yet returned.
qint64 openLoanCount(Database& db, const QString& personCode);
// The question asked before lending.
QString lendQuestion(const QString& personCode, qint64 openLoans, const QString& title);
// Inserts one loan of the book to the person, lent at `lent` (whole seconds) with no renewal, in one
// transaction, and returns its serial number. Throws DatabaseError (nothing is written then).
qint64 lendBook(Database& db, const DeskPerson& person, const DeskBook& book, const QDateTime& lent);

// An open loan of one book to one person.
struct OpenLoan {
    qint64 serial = 0;
    QString lentText; // 借出时间 as stored
    int renewals = 0; // 续借; a missing count is 0
};
// The oldest open loan (lowest serial number) of the book to the person, or none.
std::optional<OpenLoan> findOpenLoan(Database& db, const QString& personCode, const QString& bookCode);

// The question asked before a return or a renewal; lastLine is "确定要归还该书吗?" or "确定要续借该书吗?".
QString loanQuestion(const QString& bookCode, const QString& title, const OpenLoan& loan, const QString& lastLine);

// Stamps the return time on the loan if it is still open, in one transaction. True when exactly that one
// loan changed; false (nothing written) otherwise. Throws DatabaseError.
bool returnLoan(Database& db, qint64 serial, const QDateTime& returned);

// True while a loan renewed `renewals` times may be renewed once more under the setting (a setting outside
// the list, -1, refuses every renewal).
bool renewalAllowed(int renewals, int maxRenewals);
// Raises the loan's renewal count by one if it is still open and below maxRenewals, in one transaction.
// True when exactly that one loan changed; false (nothing written) otherwise. Throws DatabaseError.
bool renewLoan(Database& db, qint64 serial, int maxRenewals);

// The three views of the rental list and its search, newest first.
enum class LoanView { All, Open, Returned };
void openLoanList(QueryModel& model, LoanView view);
// Every loan whose book code or person code contains the text ("%" and "_" stay wildcards).
void openLoanSearch(QueryModel& model, const QString& text);

// The maximum renewals in Config.ini ("ShopXJTime"): 1 when missing, -1 when outside the list "0" to "9".

// ---------------------------------------------------------------------------------------------------------------
// The rental rules at the desk and in the list (see RentalRules). "today" is the operator's date.

struct LoanFee;
struct RentalRules;
class Money;
namespace DateTimes {
struct Period;
}

// The person's loans as openPersonLoans shows them; with a loan period in force, two more columns at the
// right: 应还日期 ("yyyy-MM-dd") and 逾期天数 (days past it, when positive), both only for open loans.
void openPersonLoans(QueryModel& model, const QString& personCode, const RentalRules& rules, const QDate& today);

// True when the person has an open loan past its due date (never with no loan period).
bool hasOverdueLoan(Database& db, const QString& personCode, const RentalRules& rules, const QDate& today);

// What returning the loan at `returned` would charge under the rules (nothing read beyond the loan itself).
LoanFee returnFee(const OpenLoan& loan, const QDateTime& returned, const RentalRules& rules);

// Stamps the return time on the loan if it is still open and, when the rules charge something, stores the fee
// in 租金收入 in the same transaction (a fee of 0 stores no row). True when the loan was returned; *charged
// then holds the fee stored. False (nothing written) when the loan is not open. Throws DatabaseError.
// A fee forgiven in part or whole at a return (减免): the amount taken instead of the fee due, and why.
struct FeeWaiver {
    Money taken;
    QString reason;
};
// Why a waiver cannot be stored for that fee: "实收租金错误,请检查！" (not an amount from 0 to below the fee due),
// "请填写减免原因！" (no reason); empty when it can.
QString checkWaiver(const LoanFee& due, const std::optional<Money>& taken, const QString& reason);

// With a waiver (checked as checkWaiver does; DatabaseError otherwise, nothing written) 租金收入 gets the amount
// taken instead (no row for nothing taken) and 租金减免 the fee due, the amount taken and the reason. With holds
// on the book code, the first waiting one gets the returned copy; *hold (when given) then holds it.
bool returnLoan(Database& db, qint64 serial, const QDateTime& returned, const RentalRules& rules,
                LoanFee* charged = nullptr, const FeeWaiver* waiver = nullptr, std::optional<Hold>* hold = nullptr);

// For the day report: the waivers stored in the period, their fees due and the amounts taken.
struct WaiverTotals {
    qint64 count = 0;
    Money due;
    Money taken;
    Money waived() const { return due - taken; }
};
// With a till, only the waivers stored at it.
WaiverTotals waiversIn(Database& db, const DateTimes::Period& period, const QString& till = {});

// The deposit cover rule: the person's open loans at their 单价 and the book about to be lent, against the
// person's stored deposit. missing is what the deposit lacks (0 when it covers the loan).
struct DepositCover {
    Money deposit;
    Money needed;
    Money missing;
    bool covered() const { return missing.units() <= 0; }
};
DepositCover depositCover(Database& db, const QString& personCode, const QVariant& bookPrice);
// "押金不足，还差 X 元，无法借出！"
QString depositCoverRefusal(const DepositCover& cover);

// The loans not yet returned whose due date is before today, most overdue first (the oldest loan first among
// equals), with 序号, 人员编码, 姓名, 电话号码, 证件号码, 内部编码, 书籍名称, 借出时间, 续借, 应还日期, 逾期天数,
// 押金. A non-empty search keeps those whose book code or person code contains the text. Empty with no loan
// period.
void openOverdueLoans(QueryModel& model, const RentalRules& rules, const QDate& today, const QString& search = {});

// For the day report: the fees taken in the period (收取时间), summed exactly; with a till, only those taken at it.
Money feesTaken(Database& db, const DateTimes::Period& period, const QString& till = {});
// For the return slip: the fee stored at the loan's return; none when it was returned free or is open.
std::optional<LoanFee> feeOfLoan(Database& db, qint64 loanSerial);
