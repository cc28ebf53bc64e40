/*
 * Keeps the deposit ledger in 押金流水 beside the stored 押金 of 人员资料. moveDeposit checks the right, the
 * amount and the person inside one Transaction. It then settles any gap between the stored deposit
 * and the movement sum as an opening movement, writes the new 押金 and appends the desk movement.
 * Sums run in the database as whole ten-thousandths (UnitsOfAmount). depositMovement rebuilds a
 * slip from one row, and depositTotals adds up a period's movements by sign, optionally for one
 * till.
 */
#include "core/Deposits.h"

#include "core/Database.h"
#include "core/Operators.h"

namespace {

// A stored amount as whole ten-thousandths, summed without floating point.
const QString UnitsOfAmount = QStringLiteral("CAST(round(金额*10000) AS BIGINT)");

QString operatorName() {
    return Operator::current().account;
}

// Stamps the movement with the current till and operator account and writes the amount as text,
// e.g. "-12.5". It does not open a transaction of its own.
void recordMovement(Database& db, const QString& code, Money amount, const QString& kind, const QDateTime& at) {
    db.exec(QStringLiteral("INSERT INTO 押金流水(时间,人员编码,金额,类别,收银台,操作员) VALUES(?,?,?,?,?,?)"),
            {at, code, amount.toString(), kind, tillName(), operatorName()});
}

} // namespace

DepositError::DepositError(const QString& message) : std::runtime_error(message.toStdString()) {}

Money storedDeposit(Database& db, const QString& personCode) {
    return Money::fromSql(
        db.scalar(QStringLiteral("SELECT 押金 FROM 人员资料 WHERE 人员编码=? ORDER BY 序号 LIMIT 1"), {personCode}));
}

// coalesce gives 0 for a person without movements. Stored 12.5 is summed as 125000 and read back
// through fromUnits.
Money depositBalance(Database& db, const QString& personCode) {
    return Money::fromUnits(db.scalar(QStringLiteral("SELECT coalesce(sum(") + UnitsOfAmount +
                                          QStringLiteral("),0) FROM 押金流水 WHERE 人员编码=?"),
                                      {personCode})
                                .toLongLong());
}

Money settleDeposit(Database& db, const QString& personCode, const QString& kind, const QDateTime& at) {
    // Stored 100 against movements summing 60 records 40; a negative gap is recorded the same way.
    const Money difference = storedDeposit(db, personCode) - depositBalance(db, personCode);
    if (difference.units() != 0)
        recordMovement(db, personCode, difference, kind, at);
    return difference;
}

qint64 moveDeposit(Database& db, const QString& personCode, Money amount, const QDateTime& at) {
    requireRight(Right::Rental);
    if (amount.units() == 0)
        throw DepositError(QStringLiteral("押金金额错误,请检查！"));
    // The checks and both writes run under this Transaction; commit is reached only when nothing
    // has thrown.
    Transaction transaction(db);
    if (db.scalar(QStringLiteral("SELECT 人员编码 FROM 人员资料 WHERE 人员编码=? LIMIT 1"), {personCode}).isNull())
        throw DepositError(QStringLiteral("人员编码不存在！"));
    const Money held = storedDeposit(db, personCode);
    const Money after = held + amount;
    // Held 50 with amount -80 gives -30, so it throws and shows 50.
    if (after < Money())
        throw DepositError(QStringLiteral("押金不足！当前押金为：") + held.toString());
    // An opening movement first when the stored deposit was changed by other means (the query analyser).
    settleDeposit(db, personCode, DepositKind::Opening, at);
    // Updates every row of the code, while storedDeposit reads only the first row by 序号.
    db.exec(QStringLiteral("UPDATE 人员资料 SET 押金=? WHERE 人员编码=?"), {after.toString(), personCode});
    recordMovement(db, personCode, amount, amount < Money() ? DepositKind::PaidBack : DepositKind::Taken, at);
    // Read straight after the insert and before commit, so it is the new movement's 序号.
    const qint64 serial = db.lastInsertRowId();
    transaction.commit();
    return serial;
}

DepositMovement depositMovement(Database& db, qint64 serial) {
    DepositMovement m;
    Statement row =
        db.prepare(QStringLiteral("SELECT 序号,时间,人员编码,金额,类别,收银台,操作员 FROM 押金流水 WHERE 序号=?"));
    row.bind(1, serial);
    if (!row.next())
        return m;
    m.serial = row.value(0).toLongLong();
    const QDateTime time = DateTimes::parseStored(row.text(QStringLiteral("时间")));
    // Normalised to the seconds form when it parses; otherwise the stored text is shown as it is.
    m.time = time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : row.text(QStringLiteral("时间"));
    m.personCode = row.text(QStringLiteral("人员编码"));
    m.amount = Money::fromSql(row.value(QStringLiteral("金额")));
    m.kind = row.text(QStringLiteral("类别"));
    m.till = row.text(QStringLiteral("收银台"));
    m.operatorName = row.text(QStringLiteral("操作员"));
    m.personName =
        db.scalar(QStringLiteral("SELECT 姓名 FROM 人员资料 WHERE 人员编码=? ORDER BY 序号 LIMIT 1"), {m.personCode})
            .toString();
    m.balance = storedDeposit(db, m.personCode);
    return m;
}

DepositTotals depositTotals(Database& db, const DateTimes::Period& period, const QString& till) {
    DepositTotals totals;
    // Positive and negative amounts are summed apart, with paid back negated. For example, +100,
    // -30 and +20 give taken 120, paid back 30 and three movements. The till clause is added only
    // when a till is given, so bind index 2 exists only then.
    Statement rows = db.prepare(QStringLiteral("SELECT coalesce(sum(CASE WHEN 金额>0 THEN ") + UnitsOfAmount +
                                QStringLiteral(" END),0),coalesce(sum(CASE WHEN 金额<0 THEN -") + UnitsOfAmount +
                                QStringLiteral(" END),0),count(*) FROM 押金流水 WHERE 类别<>? AND ") +
                                DateTimes::periodCondition(QStringLiteral("时间"), period) +
                                (till.isEmpty() ? QString() : QStringLiteral(" AND 收银台=?")));
    rows.bind(1, DepositKind::Opening);
    if (!till.isEmpty())
        rows.bind(2, till);
    if (rows.next()) {
        totals.taken = Money::fromUnits(rows.value(0).toLongLong());
        totals.paidBack = Money::fromUnits(rows.value(1).toLongLong());
        totals.movements = rows.value(2).toLongLong();
    }
    return totals;
}
