/*
 * Keeps the operator accounts in 管理员, 操作员资料 and 操作员权限. An account may have more than one row in
 * 管理员, so the list keeps only its first row and the counts use DISTINCT or count(*) > 0. Each
 * write first calls requireAdministrator, then makes its refusal checks, then opens one
 * Transaction. Inside it the write and its 操作员日志 line both come before commit(). admitLogin only
 * reads, and recordTakeOver writes its own log line.
 */
#include "app/OperatorStore.h"

#include "app/Accounts.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/PasswordHash.h"
#include "core/QueryModel.h"

#include <QStringList>

namespace {

const QString BuiltIn = QString::fromLatin1(BuiltInAccount);

// Each right becomes a CASE that yields ' name' when held or '' when not, and these are joined
// with ||. For held rights A and B out of A, B and C this gives ' A' || ' B' || '', which trim
// turns into "A B".
QString accountListSql() {
    // The rights of an account that is no administrator, in their fixed order, as one text.
    QStringList held;
    for (Right right : allRights()) {
        held << QStringLiteral("CASE WHEN EXISTS(SELECT 1 FROM 操作员权限 r WHERE r.账号=a.账号 AND r.权限='%1') "
                               "THEN ' %1' ELSE '' END")
                    .arg(rightName(right));
    }
    // The outer WHERE keeps only the row with the smallest 序号 of each account, so an account is
    // listed once, in the order it was added. It counts as administrator when any of its rows has
    // 权限=1, and min() picks one 姓名 when there are several detail rows.
    return QStringLiteral(
               "SELECT a.账号 AS 账号, coalesce((SELECT min(p.姓名) FROM 操作员资料 p WHERE p.账号=a.账号),'') "
               "AS 姓名, CASE WHEN EXISTS(SELECT 1 FROM 管理员 b WHERE b.账号=a.账号 AND b.权限=1) "
               "THEN '管理员' ELSE trim(") +
           held.join(QStringLiteral(" || ")) +
           QStringLiteral(") END AS 权限, CASE WHEN EXISTS(SELECT 1 FROM 操作员资料 p WHERE p.账号=a.账号 AND "
                          "p.停用<>0) THEN '停用' ELSE '正常' END AS 状态, a.登陆时间 AS 上次登陆 FROM 管理员 a "
                          "WHERE a.序号=(SELECT min(c.序号) FROM 管理员 c WHERE c.账号=a.账号) ORDER BY a.序号");
}

bool accountExists(Database& db, const QString& account) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM 管理员 WHERE 账号=?"), {account}).toLongLong() > 0;
}

// Administrators whose accounts are not disabled, the account `except` left out.
qint64 activeAdministratorsBesides(Database& db, const QString& except) {
    // DISTINCT counts an account once even when it has several rows with 权限=1. Any detail row with
    // 停用<>0 makes the account disabled and leaves it out.
    return db
        .scalar(QStringLiteral("SELECT count(DISTINCT a.账号) FROM 管理员 a WHERE a.权限=1 AND a.账号<>? AND NOT "
                               "EXISTS(SELECT 1 FROM 操作员资料 p WHERE p.账号=a.账号 AND p.停用<>0)"),
                {except})
        .toLongLong();
}

bool isAdministrator(Database& db, const QString& account) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM 管理员 WHERE 账号=? AND 权限=1"), {account}).toLongLong() > 0;
}

// Rights follow the order of allRights(), matching the 权限 column of the list, so the log line
// reads like the list.
QString rightsText(const OperatorEntry& entry) {
    if (entry.administrator)
        return QStringLiteral("管理员");
    QStringList names;
    for (Right right : allRights()) {
        if (entry.rights.contains(right))
            names << rightName(right);
    }
    return names.join(u' ');
}

// The acting account comes from Operator::current(), while `subject` is the account acted on.
void logEvent(Database& db, const QDateTime& now, const QString& what, const QString& subject,
              const QString& detail = {}) {
    db.exec(QStringLiteral("INSERT INTO 操作员日志(时间,账号,操作,对象账号,内容) VALUES(?,?,?,?,?)"),
            {DateTimes::secondsText(now), Operator::current().account, what, subject, detail});
}

// The name and the disabled flag of an account: its one row of 操作员资料, made when there is none.
void writeDetails(Database& db, const QString& account, const QString& name, bool disabled) {
    // Deleting first collapses any number of earlier rows, including duplicates, into the single
    // row inserted next.
    db.exec(QStringLiteral("DELETE FROM 操作员资料 WHERE 账号=?"), {account});
    db.exec(QStringLiteral("INSERT INTO 操作员资料(账号,姓名,停用) VALUES(?,?,?)"), {account, name, disabled ? 1 : 0});
}

void writeRights(Database& db, const OperatorEntry& entry) {
    // Old rights are removed first, so a right that is no longer in the entry disappears. An
    // administrator ends with no rows here.
    db.exec(QStringLiteral("DELETE FROM 操作员权限 WHERE 账号=?"), {entry.account});
    if (entry.administrator)
        return;
    for (Right right : allRights()) {
        if (entry.rights.contains(right))
            db.exec(QStringLiteral("INSERT INTO 操作员权限(账号,权限) VALUES(?,?)"), {entry.account, rightName(right)});
    }
}

// This is the first check of every write on an existing account. An empty account text is refused
// before the database is asked.
std::optional<QString> missingAccount(Database& db, const QString& account) {
    if (account.isEmpty())
        return QStringLiteral("请输入账号！");
    if (!accountExists(db, account))
        return QStringLiteral("未找到该账号！");
    return std::nullopt;
}

const QString KeepOneAdministrator = QStringLiteral("至少需要保留一个管理员！");

} // namespace

void openOperatorList(QueryModel& model) {
    model.open(accountListSql());
}

// The checks run from cheapest to dearest: empty account, taken account, password rule, then
// hashing.
std::optional<QString> addOperator(Database& db, const OperatorEntry& entry, const QDateTime& now) {
    requireAdministrator();
    if (entry.account.isEmpty())
        return QStringLiteral("请输入账号！");
    if (accountExists(db, entry.account))
        return QStringLiteral("该账号已存在！");
    if (const std::optional<QString> problem = newPasswordProblem(entry.password, entry.confirmation))
        return problem;
    // The hash is computed before the transaction opens, so a throw from hashing leaves no
    // transaction behind.
    const QString hash = hashPassword(entry.password);
    Transaction transaction(db);
    // The same account added at two tills at once: the second finds the first one's and adds nothing.
    db.lockSeries(QStringLiteral("管理员"));
    // Returning here skips commit(), so nothing of this call is written.
    if (accountExists(db, entry.account))
        return QStringLiteral("该账号已存在！");
    // Never logged in: 登陆时间 stays empty until the first login.
    db.exec(QStringLiteral("INSERT INTO 管理员(账号,密码,权限) VALUES(?,?,?)"),
            {entry.account, hash, entry.administrator ? 1 : 0});
    // A new account always starts enabled.
    writeDetails(db, entry.account, entry.name, false);
    writeRights(db, entry);
    logEvent(db, now, QStringLiteral("添加账号"), entry.account, rightsText(entry));
    transaction.commit();
    return std::nullopt;
}

std::optional<QString> changeOperator(Database& db, const OperatorEntry& entry, const QDateTime& now) {
    requireAdministrator();
    if (const std::optional<QString> problem = missingAccount(db, entry.account))
        return problem;
    // The refusal applies only when the administrator flag is taken from an enabled administrator
    // that has no other enabled administrator beside it. Example: A is the only administrator and
    // is enabled; an entry for A with administrator false is refused. If A were disabled, the
    // change would go through.
    if (!entry.administrator && isAdministrator(db, entry.account) && !operatorDisabled(db, entry.account) &&
        activeAdministratorsBesides(db, entry.account) == 0)
        return KeepOneAdministrator;
    Transaction transaction(db);
    // This sets the flag on every 管理员 row of the account.
    db.exec(QStringLiteral("UPDATE 管理员 SET 权限=? WHERE 账号=?"), {entry.administrator ? 1 : 0, entry.account});
    // operatorDisabled is evaluated as an argument, before writeDetails deletes the detail row, so
    // the disabled flag is kept as it was.
    writeDetails(db, entry.account, entry.name, operatorDisabled(db, entry.account));
    writeRights(db, entry);
    logEvent(db, now, QStringLiteral("修改账号"), entry.account, rightsText(entry));
    transaction.commit();
    return std::nullopt;
}

std::optional<QString> disableOperator(Database& db, const QString& account, const QDateTime& now) {
    requireAdministrator();
    if (const std::optional<QString> problem = missingAccount(db, account))
        return problem;
    if (account == BuiltIn)
        return QStringLiteral("内置账号admin不能停用！");
    if (account == Operator::current().account)
        return QStringLiteral("不能停用当前登陆的账号！");
    // activeAdministratorsBesides leaves the account itself out, so this refuses when no other
    // enabled administrator would remain.
    if (isAdministrator(db, account) && activeAdministratorsBesides(db, account) == 0)
        return KeepOneAdministrator;
    // The stored name is read so the rewritten detail row keeps it. An account without one gets an
    // empty name.
    const std::optional<StoredOperator> stored = loadOperator(db, account);
    Transaction transaction(db);
    writeDetails(db, account, stored ? stored->who.name : QString(), true);
    logEvent(db, now, QStringLiteral("停用账号"), account);
    transaction.commit();
    return std::nullopt;
}

std::optional<QString> enableOperator(Database& db, const QString& account, const QDateTime& now) {
    requireAdministrator();
    if (const std::optional<QString> problem = missingAccount(db, account))
        return problem;
    // Enabling has no administrator check: it can only add an active account.
    const std::optional<StoredOperator> stored = loadOperator(db, account);
    Transaction transaction(db);
    writeDetails(db, account, stored ? stored->who.name : QString(), false);
    logEvent(db, now, QStringLiteral("启用账号"), account);
    transaction.commit();
    return std::nullopt;
}

std::optional<QString> resetOperatorPassword(Database& db, const QString& account, const QString& password,
                                             const QString& confirmation, const QDateTime& now) {
    requireAdministrator();
    if (const std::optional<QString> problem = missingAccount(db, account))
        return problem;
    if (const std::optional<QString> problem = newPasswordProblem(password, confirmation))
        return problem;
    const QString hash = hashPassword(password);
    Transaction transaction(db);
    storePasswordHash(db, account, hash);
    logEvent(db, now, QStringLiteral("重置密码"), account);
    transaction.commit();
    return std::nullopt;
}

bool operatorDisabled(Database& db, const QString& account) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM 操作员资料 WHERE 账号=? AND 停用<>0"), {account})
               .toLongLong() > 0;
}

// Checks run in this order: unknown account, disabled account, locked screen. An unknown account
// gets the same message as a wrong password. Nothing is written here; a take-over is recorded
// separately through recordTakeOver.
LoginAdmission admitLogin(Database& db, const QString& account, const Operator& locked) {
    LoginAdmission admission;
    const std::optional<StoredOperator> stored = loadOperator(db, account);
    if (!stored) {
        admission.refusal = QStringLiteral("账号或密码不正确 请检查并重新输入！");
        return admission;
    }
    if (stored->disabled) {
        admission.refusal = QStringLiteral("该账号已停用！");
        return admission;
    }
    switch (lockedLogin(locked, stored->who)) {
    case LockedLogin::Refused:
        admission.refusal = QStringLiteral("屏幕已锁定，只有%1或管理员可以登陆！").arg(locked.account);
        return admission;
    case LockedLogin::TakeOver:
        admission.takesOver = true;
        break;
    case LockedLogin::Resume:
        break;
    }
    admission.who = stored->who;
    return admission;
}

// The acting administrator is passed in, where logEvent would take Operator::current(). There is
// no requireAdministrator check here.
void recordTakeOver(Database& db, const QString& administrator, const QString& previous, const QDateTime& now) {
    Transaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO 操作员日志(时间,账号,操作,对象账号,内容) VALUES(?,?,?,?,?)"),
            {DateTimes::secondsText(now), administrator, QStringLiteral("接管锁屏"), previous, QString()});
    transaction.commit();
}
