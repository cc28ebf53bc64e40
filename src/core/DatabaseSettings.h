#pragma once

#include "core/SqlDialect.h"

#include <QString>

class Database;
class Settings;

// Section [Database] of Config.ini: which engine holds the shop's database and, for the server, the libpq connection
// string (keywords or URI; libpq's own password file, service file and environment variables apply as usual). A
// password is never kept here: when the server asks for one and libpq has none, the program asks the operator.
struct DatabaseSettings {
    DatabaseEngine engine = DatabaseEngine::SQLCipher;
    QString connection;

    static DatabaseSettings from(const Settings& settings);
    void applyTo(Settings& settings) const;

    // "SQLCipher" or "PostgreSQL" as the key is written; anything else reads as the file.
    static QString engineName(DatabaseEngine engine);
    static DatabaseEngine engineNamed(const QString& name);
    // A connection string that carries a password (password=… or user:password@ in a URI): refused, since
    // Config.ini is no place for it.
    static bool holdsPassword(const QString& connection);
};

// Opens the server database of the connection string with the server password held in guarded memory (when there
// is one), and proves it with a read. Throws DatabaseError.
void openServerDatabase(Database& db, const QString& connection);
