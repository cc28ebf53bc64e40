#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class Database;

// One row of the administrators table 管理员.
struct AdminAccount {
    qint64 serial = 0;  // 序号
    QString account;    // 账号, as stored
    QString password;   // 密码: an Argon2id hash, or a clear-text password left by an old installation
    QVariant loginTime; // 登陆时间, as stored
};

// The account the program creates at its first start.
inline constexpr const char* BuiltInAccount = "admin";

// Rows of 管理员 whose account is exactly `account`, by serial number.
std::vector<AdminAccount> accountsNamed(Database& db, const QString& account);

// The first row of `account` whose stored password matches `password` (typed texts are used as typed).
std::optional<AdminAccount> verifyAccount(Database& db, const QString& account, const QString& password);

// Inserts the built-in account with a hash of initialPassword, permission 1 and createdAt as its login time,
// in one transaction, unless the account is there already (another till made it meanwhile). Throws (DatabaseError,
// or std::runtime_error from hashing) and leaves the table as it was.
void createBuiltInAccount(Database& db, const QString& initialPassword, const QDateTime& createdAt);

// Records a login of the verified row: its login time becomes loginTimeText and, when its password is still
// held in the clear, the password becomes a hash of typedPassword; both in one transaction. Throws and leaves
// the row as it was.
void recordLogin(Database& db, const AdminAccount& row, const QString& typedPassword, const QString& loginTimeText);

// Every row of `account` gets a fresh hash of newPassword, in one transaction. Throws and leaves the rows as
// they were.
void changePassword(Database& db, const QString& account, const QString& newPassword);

// Every row of `account` gets the stored password hash, inside the caller's transaction. Throws DatabaseError.
void storePasswordHash(Database& db, const QString& account, const QString& hash);

// The rule for a new password typed twice: both entries must be the same text (compared exactly; two empty
// entries are the same). The operator's message when they differ, nothing when the password may be stored.
std::optional<QString> newPasswordProblem(const QString& entry, const QString& confirmation);
