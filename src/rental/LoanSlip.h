#pragma once

#include "core/PrintDocument.h"

#include <QString>

#include <optional>

class Database;

// One stored loan as a slip shows it: every value as text.
struct StoredLoan {
    qint64 serial = 0;
    QString personCode, personName, bookCode, title, deposit, lent, returned;
    int renewals = 0;
    QString due;     // 应还日期 ("yyyy-MM-dd") under a loan period; empty without one
    QString rent;    // the fee taken at the return ("3.50"); empty when none was taken
    QString lateFee; // the late part of it; empty when there was none
};

// The loan stored under that serial number, or none; its due date under the rental rules in force and the
// fee stored at its return.
std::optional<StoredLoan> findStoredLoan(Database& db, qint64 serial);

enum class LoanSlipKind { Lend, Return }; // "借书凭条", "还书凭条"

struct LoanSlipContext {
    QString shopName;
    QString operatorName;
    QString footer;
};

// The lend slip: person code and name, book code and title, 押金, 借出时间 (and 应还日期 under a loan period);
// the return slip adds 归还时间, 续借 and the fee taken (租金, 其中逾期费).
PrintDocument loanSlipDocument(const StoredLoan& loan, LoanSlipKind kind, const LoanSlipContext& context);

struct DepositMovement;
// The slip of a deposit taken ("押金收据") or paid back ("押金退还凭条"): person, amount, deposit now, time, till.
PrintDocument depositSlipDocument(const DepositMovement& movement, const LoanSlipContext& context);
