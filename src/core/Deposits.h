#pragma once

#include "core/Money.h"
#include "core/Till.h"

#include "core/DateTimes.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>

class Database;

// The deposits (押金) the shop holds for its borrowers. Every change of a person's deposit is one row of 押金流水
// (time, person code, amount: taken positive, paid back negative, kind, till, operator), written in the same
// transaction as the change; a person's stored 押金 always equals the sum of the person's movements. Deposits are
// money held for the borrower, never takings.

namespace DepositKind {
inline const QString Opening = QStringLiteral("期初");    // the deposit a person held before movements were kept
inline const QString Edited = QStringLiteral("资料修改"); // a changed deposit saved in the person editor or an import
inline const QString Taken = QStringLiteral("收取");      // taken at the rental desk
inline const QString PaidBack = QStringLiteral("退还");   // paid back at the rental desk
} // namespace DepositKind

// The deposit stored for the code (its first row); 0 when none is stored or the person is not there.
Money storedDeposit(Database& db, const QString& personCode);
// The sum of the person's movements.
Money depositBalance(Database& db, const QString& personCode);

// Inside a transaction the caller holds, after a write of the person's rows: records the difference between the
// stored deposit and the sum of the movements as one movement of that kind (nothing when they agree). Returns the
// difference.
Money settleDeposit(Database& db, const QString& personCode, const QString& kind, const QDateTime& at);

// A deposit the desk cannot take or pay back.
class DepositError : public std::runtime_error {
public:
    explicit DepositError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Takes (a positive amount) or pays back (a negative one) a deposit at the rental desk: changes 押金 of every row
// of the code and records the movement, in one transaction. Returns the movement's serial number. Throws
// DepositError for a zero amount, an unknown person, or paying back more than is held ("押金不足"); DatabaseError
// when the write fails (nothing is written then).
qint64 moveDeposit(Database& db, const QString& personCode, Money amount, const QDateTime& at);

// One movement as a slip shows it.
struct DepositMovement {
    qint64 serial = 0;
    QString time;
    QString personCode;
    QString personName;
    Money amount;
    Money balance; // the deposit after the movement
    QString kind;
    QString till;
    QString operatorName;
};
// The movement with that serial number and the person's deposit now; serial 0 when there is none.
DepositMovement depositMovement(Database& db, qint64 serial);

// The deposits taken and paid back in the period at the desk and in the person editor (opening
// movements left out): taken as a positive sum, paid back as a positive sum. With a till, only its movements.
struct DepositTotals {
    Money taken;
    Money paidBack;
    qint64 movements = 0;
};
DepositTotals depositTotals(Database& db, const DateTimes::Period& period, const QString& till = {});
