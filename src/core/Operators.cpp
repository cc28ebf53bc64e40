/*
 * Keeps the session's operator in one function-local static, maps each right to and from its
 * stored Chinese name, and turns a missing right into a PermissionError before a write.
 * loadOperator builds an operator from three tables: 管理员 gives serial, account and the
 * administrator flag, 操作员资料 the name and disabled flag, and 操作员权限 the rights by name.
 * refundPasswordAccepted first tries the operator's own stored passwords, after reloading the
 * account from the tables, then the password of every administrator who is not disabled.
 */
#include "core/Operators.h"

#include "core/Database.h"
#include "core/PasswordHash.h"

#include <QStringList>

namespace {

// Built on first use as a default Operator, so the session holds nobody until setCurrent; current,
// setCurrent and clearCurrent all share this one object.
Operator& session() {
    static Operator current;
    return current;
}

} // namespace

const QList<Right>& allRights() {
    static const QList<Right> rights{Right::Counter, Right::Refund,   Right::Rental,  Right::Records,
                                     Right::Reports, Right::Settings, Right::Database};
    return rights;
}

QString rightName(Right right) {
    switch (right) {
    case Right::Counter:
        return QStringLiteral("收银");
    case Right::Refund:
        return QStringLiteral("退货");
    case Right::Rental:
        return QStringLiteral("租借");
    case Right::Records:
        return QStringLiteral("资料");
    case Right::Reports:
        return QStringLiteral("报表");
    case Right::Settings:
        return QStringLiteral("设置");
    case Right::Database:
        return QStringLiteral("数据库");
    }
    // Reached only for a value outside the enumerators; every listed right has a name, so
    // rightNamed never matches this empty text.
    return {};
}

// Searches the seven rights in order; a name not among them gives nothing, and loadOperator then
// skips that row.
std::optional<Right> rightNamed(const QString& name) {
    for (Right right : allRights()) {
        if (rightName(right) == name)
            return right;
    }
    return std::nullopt;
}

PermissionError::PermissionError(const QString& what) : std::runtime_error(textFor(what).toStdString()) {}

QString PermissionError::textFor(const QString& rightOrRole) {
    return QStringLiteral("没有权限：") + rightOrRole;
}

const Operator& Operator::current() {
    return session();
}

void Operator::setCurrent(const Operator& who) {
    session() = who;
}

void Operator::clearCurrent() {
    session() = Operator();
}

void requireRight(Right right) {
    if (!Operator::current().holds(right))
        throw PermissionError(rightName(right));
}

void requireAdministrator() {
    if (!Operator::current().administrator)
        throw PermissionError(QStringLiteral("管理员"));
}

// Serial and account come from the lowest 序号 row, and any row with 权限 1 makes the account an
// administrator: rows (3, 权限 0) and (5, 权限 1) give serial 3 and an administrator.
std::optional<StoredOperator> loadOperator(Database& db, const QString& account) {
    StoredOperator stored;
    bool found = false;
    Statement rows = db.prepare(QStringLiteral("SELECT 序号, 账号, 权限 FROM 管理员 WHERE 账号=? ORDER BY 序号"));
    rows.bind(1, account);
    while (rows.next()) {
        if (!found) {
            stored.who.serial = rows.value(0).toLongLong();
            stored.who.account = rows.value(1).toString();
        }
        found = true;
        if (rows.value(2).toLongLong() == 1)
            stored.who.administrator = true;
    }
    if (!found)
        return std::nullopt;
    // Only the first 操作员资料 row by 序号 counts; with none, the name stays empty and the account is
    // not disabled.
    Statement details = db.prepare(QStringLiteral("SELECT 姓名, 停用 FROM 操作员资料 WHERE 账号=? ORDER BY 序号"));
    details.bind(1, account);
    if (details.next()) {
        stored.who.name = details.value(0).toString();
        stored.disabled = details.value(1).toLongLong() != 0;
    }
    Statement rights = db.prepare(QStringLiteral("SELECT 权限 FROM 操作员权限 WHERE 账号=?"));
    rights.bind(1, account);
    while (rights.next()) {
        if (const std::optional<Right> right = rightNamed(rights.value(0).toString()))
            stored.who.rights.insert(*right);
    }
    return stored;
}

// Example: locked by "a", candidate "b" without administrator gives Refused, "b" as administrator
// gives TakeOver, "a" again gives Resume.
LockedLogin lockedLogin(const Operator& locked, const Operator& candidate) {
    if (!locked.loggedIn() || candidate.account == locked.account)
        return LockedLogin::Resume;
    return candidate.administrator ? LockedLogin::TakeOver : LockedLogin::Refused;
}

bool refundPasswordAccepted(Database& db, const Operator& who, const QString& password) {
    // The operator's own password only counts while their account holds the right and is not disabled.
    if (who.holds(Right::Refund)) {
        // `who` is the session's copy from login; reloading reads the account's current rights and
        // disabled flag.
        const std::optional<StoredOperator> stored = loadOperator(db, who.account);
        if (stored && !stored->disabled && stored->who.holds(Right::Refund)) {
            Statement own = db.prepare(QStringLiteral("SELECT 密码 FROM 管理员 WHERE 账号=?"));
            own.bind(1, who.account);
            // Every 管理员 row of the account is tried, so a match with any of them is accepted.
            while (own.next()) {
                if (verifyPassword(own.value(0).toString(), password))
                    return true;
            }
        }
    }
    // Also reached when the own password failed; an administrator with no 操作员资料 row counts as
    // enabled, since NOT EXISTS then holds.
    Statement administrators = db.prepare(QStringLiteral(
        "SELECT a.密码 FROM 管理员 a WHERE a.权限=1 AND NOT EXISTS(SELECT 1 FROM 操作员资料 p WHERE p.账号=a.账号 "
        "AND p.停用<>0)"));
    while (administrators.next()) {
        if (verifyPassword(administrators.value(0).toString(), password))
            return true;
    }
    return false;
}
