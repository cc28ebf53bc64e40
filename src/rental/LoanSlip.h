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
};

// The loan stored under that serial number, or none.
std::optional<StoredLoan> findStoredLoan(Database& db, qint64 serial);

enum class LoanSlipKind { Lend, Return }; // "借书凭条", "还书凭条"

struct LoanSlipContext {
    QString shopName;
    QString operatorName;
    QString footer;
};

// The lend slip: person code and name, book code and title, 押金, 借出时间; the return slip adds 归还时间 and
// 续借.
PrintDocument loanSlipDocument(const StoredLoan& loan, LoanSlipKind kind, const LoanSlipContext& context);
