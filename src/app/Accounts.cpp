/*
 * Reads and writes the administrators table 管理员: lookup by exact account, checks against the
 * stored passwords, creation of the built-in account, recording a login and changing a password.
 * Every writing function except storePasswordHash opens its own Transaction and commits it as its
 * last step, while storePasswordHash writes inside the caller's. Hashing is done before any
 * transaction is opened, so a hashing failure throws before anything is written.
 */
#include "app/Accounts.h"

#include "core/Database.h"
#include "core/PasswordHash.h"

std::vector<AdminAccount> accountsNamed(Database& db, const QString& account) {
    std::vector<AdminAccount> rows;
    Statement query =
        db.prepare(QStringLiteral("SELECT 序号, 账号, 密码, 登陆时间 FROM 管理员 WHERE 账号=? ORDER BY 序号"));
    query.bind(1, account);
    while (query.next()) {
        AdminAccount row;
        row.serial = query.value(0).toLongLong();
        row.account = query.text(QStringLiteral("账号"));
        row.password = query.text(QStringLiteral("密码"));
        row.loginTime = query.value(3);
        rows.push_back(row);
    }
    return rows;
}

std::optional<AdminAccount> verifyAccount(Database& db, const QString& account, const QString& password) {
    // Several rows may carry the same account, and they are tried in 序号 order; the first whose
    // stored password verifies is returned, even when a later row would also match.
    for (const AdminAccount& row : accountsNamed(db, account)) {
        if (verifyPassword(row.password, password))
            return row;
    }
    return std::nullopt;
}

void createBuiltInAccount(Database& db, const QString& initialPassword, const QDateTime& createdAt) {
    const QString hash = hashPassword(initialPassword);
    Transaction transaction(db);
    // Two tills starting on a new database at once: the second finds the account the first made.
    db.lockSeries(QStringLiteral("管理员"));
    // The check runs under the series lock inside the transaction; when the account is found, the
    // function returns before commit and nothing is inserted.
    if (!accountsNamed(db, QString::fromLatin1(BuiltInAccount)).empty())
        return;
    // The account gets permission 1, and createdAt serves as its first login time.
    db.exec(QStringLiteral("INSERT INTO 管理员(账号, 密码, 权限,登陆时间) VALUES(:账号,:密码,:权限,:登陆时间)"),
            {QString::fromLatin1(BuiltInAccount), hash, 1, createdAt});
    transaction.commit();
}

void recordLogin(Database& db, const AdminAccount& row, const QString& typedPassword, const QString& loginTimeText) {
    // A password still held in the clear is replaced by its hash together with the login time, so a login
    // either leaves both changes or neither.
    const bool rehash = !isPasswordHash(row.password);
    // The hash is computed only for a clear-text password, and before the transaction, as in the
    // other writers.
    const QString hash = rehash ? hashPassword(typedPassword) : QString();
    Transaction transaction(db);
    db.exec(QStringLiteral("UPDATE 管理员 SET 登陆时间=? WHERE 序号=?"), {loginTimeText, row.serial});
    if (rehash)
        db.exec(QStringLiteral("UPDATE 管理员 SET 密码=? WHERE 序号=?"), {hash, row.serial});
    transaction.commit();
}

void changePassword(Database& db, const QString& account, const QString& newPassword) {
    const QString hash = hashPassword(newPassword);
    Transaction transaction(db);
    storePasswordHash(db, account, hash);
    transaction.commit();
}

void storePasswordHash(Database& db, const QString& account, const QString& hash) {
    // The update matches by account rather than by 序号, so every row sharing the name gets the same
    // hash.
    db.exec(QStringLiteral("UPDATE 管理员 SET 密码=? WHERE 账号=?"), {hash, account});
}

std::optional<QString> newPasswordProblem(const QString& entry, const QString& confirmation) {
    if (entry != confirmation)
        return QStringLiteral("两次输入的密码不相同 请检查并重新输入！");
    return std::nullopt;
}
