#pragma once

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
