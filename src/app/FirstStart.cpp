/*
 * Keeps the first-start mark in the database. beginIfFirstStart sets it for a newly created
 * database or one with no 管理员 rows. finish and skip set it back to 0, each inside its own
 * transaction.
 */
#include "app/FirstStart.h"

#include "app/Accounts.h"
#include "core/Database.h"
#include "core/PasswordHash.h"
#include "core/Schema.h"

#include <QString>

namespace FirstStart {

namespace {

void setMark(Database& db, int value) {
    setDatabaseMark(db, value);
}

} // namespace

bool isPending(Database& db) {
    return databaseMark(db) == SetupPendingMark;
}

bool beginIfFirstStart(Database& db) {
    if (isPending(db))
        return true;
    const bool firstStart =
        db.wasCreated() || db.scalar(QStringLiteral("SELECT count(*) FROM 管理员")).toLongLong() == 0;
    if (!firstStart)
        return false;
    Transaction transaction(db);
    setMark(db, SetupPendingMark);
    transaction.commit();
    return true;
}

void finish(Database& db, const QString& newPassword) {
    // The hash is computed before the transaction opens, so a hashing failure throws without
    // touching the database.
    const QString hash = hashPassword(newPassword);
    Transaction transaction(db);
    storePasswordHash(db, QString::fromLatin1(BuiltInAccount), hash);
    setMark(db, 0);
    transaction.commit();
}

void skip(Database& db) {
    Transaction transaction(db);
    setMark(db, 0);
    transaction.commit();
}

} // namespace FirstStart
