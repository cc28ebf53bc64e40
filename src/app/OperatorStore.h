#pragma once

#include "core/Operators.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

class Database;
class QueryModel;

// The accounts as the operator management lists them: 账号, 姓名, 权限 ("管理员" or the rights held, separated
// by blanks), 状态 ("正常" or "停用") and 上次登陆, in the order the accounts were added.
void openOperatorList(QueryModel& model);

// What the operator management's entries hold.
struct OperatorEntry {
    QString account;
    QString name;
    QString password;
    QString confirmation;
    bool administrator = false;
    QSet<Right> rights; // ignored for an administrator
};

// Each write below is for an administrator (PermissionError otherwise), runs in one transaction together with its
// line in 操作员日志 (the current operator's account, `now`), and leaves the tables as they were when it throws
// (DatabaseError, or std::runtime_error from hashing). A refusal is the operator's message, with nothing written.

// A new account: its account text must be given and not taken, its password typed twice alike (the rule of the
// password change).
std::optional<QString> addOperator(Database& db, const OperatorEntry& entry, const QDateTime& now);
// The name, the administrator flag and the rights of an existing account. The last administrator that is not
// disabled keeps that right.
std::optional<QString> changeOperator(Database& db, const OperatorEntry& entry, const QDateTime& now);
// Disables an account (it can no longer log in; nothing of it is deleted). The built-in account, the operator's
// own and the last administrator that is not disabled cannot be.
std::optional<QString> disableOperator(Database& db, const QString& account, const QDateTime& now);
std::optional<QString> enableOperator(Database& db, const QString& account, const QDateTime& now);
// A new password for every row of the account, typed twice alike.
std::optional<QString> resetOperatorPassword(Database& db, const QString& account, const QString& password,
                                             const QString& confirmation, const QDateTime& now);

// The login of a verified account, on a screen that `locked` holds (nobody at the first login): the operator
// it makes current, or the operator's message when it is refused (a disabled account; another operator on a
// locked screen). takesOver: an administrator ends another operator's locked screen.
struct LoginAdmission {
    std::optional<QString> refusal;
    Operator who;
    bool takesOver = false;
};
LoginAdmission admitLogin(Database& db, const QString& account, const Operator& locked);
// Whether the account is disabled (the password change refuses it as the login does).
bool operatorDisabled(Database& db, const QString& account);

// Writes the line of an administrator taking over the locked screen of `previous`, in its own transaction.
void recordTakeOver(Database& db, const QString& administrator, const QString& previous, const QDateTime& now);
