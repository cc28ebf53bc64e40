#include "app/Maintenance.h"

#include "core/Database.h"
#include "core/DurableFiles.h"
#include "core/Operators.h"
#include "core/Schema.h"

#include <QFile>

#include <cstdio>

namespace {

void removeFile(const QString& path) {
    std::remove(QFile::encodeName(path).constData());
}

} // namespace

RestoreResult restoreDatabase(Database& db, const QString& databaseFile, const QString& backupFile, QByteArrayView key,
                              const std::function<void()>& beforeClose) {
    requireRight(Right::Database);
    // The copy is made and checked beside the database while the old one is still open and whole: what is
    // checked is exactly what takes its place.
    const QString copy = databaseFile + QStringLiteral(".restore");
    removeFile(copy);
    try {
        DurableFiles::copy(backupFile, copy);
        checkShopDatabase(copy, key);
    } catch (const DatabaseError&) {
        removeFile(copy);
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
    } catch (const DatabaseError&) {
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
    db.vacuum();
}
