#pragma once

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>

class Database;

// What an operator may do. An administrator (管理员.权限 = 1) holds every right; the other accounts hold the
// rights listed for them in 操作员权限.
enum class Right {
    Counter,  // 收银: bill entry, checkout, the bill list and lookup
    Refund,   // 退货
    Rental,   // 租借: the rental desk and list
    Records,  // 资料: books, persons, publishers, imports
    Reports,  // 报表: reports and exports
    Settings, // 设置: the settings dialog
    Database, // 数据库: backup, restore, compress, the SQL window, 操作员管理
};

inline size_t qHash(Right right, size_t seed = 0) noexcept {
    return ::qHash(int(right), seed);
}

// Every right, in the order the operator sees them.
const QList<Right>& allRights();
// The right's Chinese name ("收银"), as stored in 操作员权限 and shown to the operator.
QString rightName(Right right);
std::optional<Right> rightNamed(const QString& name);

// A write refused because the operator does not hold its right. The text is "没有权限：" and the right's name.
class PermissionError : public std::runtime_error {
public:
    explicit PermissionError(const QString& what);
    static QString textFor(const QString& rightOrRole);
};

// The account logged in at this program: who does what is recorded under `account`.
struct Operator {
    qint64 serial = 0; // 管理员.序号 of the row that logged in
    QString account;   // 账号, as stored
    QString name;      // 姓名, "" when none was given
    bool administrator = false;
    QSet<Right> rights; // for an administrator: unused, every right is held

    bool holds(Right right) const { return administrator || rights.contains(right); }
    bool loggedIn() const { return !account.isEmpty(); }

    // The operator of this program's session: nobody (no right at all) until a login sets one.
    static const Operator& current();
    static void setCurrent(const Operator& who);
    static void clearCurrent();
};

// The one check every store makes before it writes: throws PermissionError unless the current operator holds
// the right.
void requireRight(Right right);
// Throws PermissionError ("没有权限：管理员") unless the current operator is an administrator.
void requireAdministrator();

// The operator of an account, as the tables hold it: its rights (every row of the account counts: an
// administrator row makes it an administrator), its name and whether it is disabled. Nothing when no row of
// 管理员 has that account.
struct StoredOperator {
    Operator who;
    bool disabled = false;
};
std::optional<StoredOperator> loadOperator(Database& db, const QString& account);

// Who may end a locked screen: the operator who locked it, or an administrator (who then takes the session
// over). A session that nobody holds yet (the first login) takes anybody.
enum class LockedLogin { Resume, TakeOver, Refused };
LockedLogin lockedLogin(const Operator& locked, const Operator& candidate);

// The password a refund asks for: the operator's own when they hold 退货, otherwise the password of any
// administrator account that is not disabled. Typed texts are used as typed.
bool refundPasswordAccepted(Database& db, const Operator& who, const QString& password);
