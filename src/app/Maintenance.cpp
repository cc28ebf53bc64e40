#include "app/Maintenance.h"

#include "app/Backups.h"

#include "core/Database.h"
#include "core/DurableFiles.h"
#include "core/Operators.h"
#include "core/Schema.h"
#include "core/TextSearch.h"

#include <QFile>

#include <cstdio>

namespace {

void removeFile(const QString& path) {
    std::remove(QFile::encodeName(path).constData());
}

} // namespace

QString restoreCopyOf(const QString& databaseFile) {
    return databaseFile + QStringLiteral(".restore");
}

bool removeRestoreLeftover(const QString& databaseFile) {
    const QString copy = restoreCopyOf(databaseFile);
    if (!QFile::exists(copy))
        return false;
    removeFile(copy);
    DurableFiles::syncFolderOf(copy);
    return true;
}

RestoreResult restoreDatabase(Database& db, const QString& databaseFile, const QString& backupFile, QByteArrayView key,
                              const std::function<void()>& beforeClose, QString* reason) {
    requireRight(Right::Database);
    // The copy is made and checked beside the database while the old one is still open and whole: what is
    // checked is exactly what takes its place.
    const QString copy = restoreCopyOf(databaseFile);
    removeFile(copy);
    try {
        DurableFiles::copy(backupFile, copy);
    } catch (const DatabaseError& error) {
        removeFile(copy);
        if (reason)
            *reason = QStringLiteral("无法复制备份文件（%1）").arg(chineseReason(error.engineText()));
        return RestoreResult::CopyFailed;
    }
    try {
        checkShopDatabase(copy, key);
    } catch (const DatabaseError&) {
        removeFile(copy);
        if (reason)
            *reason = QStringLiteral("备份文件不完整或已损坏，校验未通过");
        return RestoreResult::CopyFailed;
    }

    if (beforeClose)
        beforeClose();
    db.close();
    // A journal or log left beside the old file must never be played back into the restored one. After a
    // clean close they hold nothing to play back, so removing them first changes nothing about the old file.
    removeFile(databaseFile + QStringLiteral("-journal"));
    removeFile(databaseFile + QStringLiteral("-wal"));
    RestoreResult result = RestoreResult::Restored;
    try {
        DurableFiles::replace(copy, databaseFile);
    } catch (const DatabaseError& error) {
        if (reason)
            *reason = QStringLiteral("无法替换数据库文件（%1）").arg(chineseReason(error.engineText()));
        removeFile(copy);
        result = RestoreResult::ReplaceFailed;
        DurableFiles::syncFolderOf(databaseFile);
    }

    db.open(databaseFile, key);
    if (result == RestoreResult::Restored) {
        try {
            db.execBatch(extraIndexesText());
        } catch (const DatabaseError&) {
            // Only the speed of some lists depends on them; the next start creates them again.
        }
    }
    return result;
}

void compressDatabase(Database& db) {
    requireRight(Right::Database);
    // The lists' substring index is made again from the tables: the values no row holds any more leave it, and
    // the bill lines and loans stored since the last search are in it.
    TextSearch::buildIndex(db);
    db.vacuum();
}
