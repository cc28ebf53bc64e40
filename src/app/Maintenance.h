#pragma once

#include "core/DurableFiles.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class Database;

// How a restore ended when the database opened again afterwards.
enum class RestoreResult {
    Restored,      // the database file is now the backup's copy
    CopyFailed,    // the backup could not be copied, or its copy is not a good database: nothing changed
    ReplaceFailed, // the copy could not take the place of the database file: the file is unchanged
};

// Restores the backup into the database file databaseFile, which db has open (or had open):
// 1. copies backupFile to a temporary file beside the database, syncs it and checks the copy
//    (checkShopDatabase); any failure gives CopyFailed with db open and untouched;
// 2. runs beforeClose (the windows close), closes db, renames the copy over the database file and syncs the
//    folder; a failure gives ReplaceFailed;
// 3. opens db again on the file with key and creates the extra indexes the restored file lacks.
// At every moment the file on disk is either the old database or the restored one. Throws DatabaseError when
// db cannot be opened again; it then stays closed. When it fails, reason (when given) says why, in Chinese.
RestoreResult restoreDatabase(Database& db, const QString& databaseFile, const QString& backupFile, QByteArrayView key,
                              const std::function<void()>& beforeClose = {}, QString* reason = nullptr);

// The copy a killed restore left beside the database file (<databaseFile>.restore): removed at the next start,
// before the database opens. True when there was one.
bool removeRestoreLeftover(const QString& databaseFile);

// The menu's compress (VACUUM), for an operator holding 数据库. Throws PermissionError or DatabaseError.
void compressDatabase(Database& db);
