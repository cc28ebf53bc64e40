#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Database;

// Moving a shop from its encrypted file to a PostgreSQL server: every table of the shop copied, in one transaction
// of the server, into a database that holds no row of the shop yet; then both compared table by table.
struct MigrationTable {
    QString name;
    qint64 fileRows = 0;
    qint64 serverRows = 0;
    bool sumsEqual = true; // every integer and money column adds up to the same on both
    bool equal() const { return fileRows == serverRows && sumsEqual; }
};

struct MigrationReport {
    QList<MigrationTable> tables;
    QStringList notCopied; // tables of the file that are no table of the shop (made in the query analyser)
    bool equal() const;
    // What was found, in the operator's words, a line per table.
    QString text() const;
};

// Copies the file's shop into the server database (the schema is created first when it is missing). progress hears
// (rows copied, rows in all) now and then and returns false to cancel: nothing of the copy stays then. The file is
// only read. Throws DatabaseError: "服务器数据库不是空的" when the server holds rows of the shop already, and the
// server's reason for any other failure (the copy is rolled back whole).
MigrationReport copyToServer(Database& file, Database& server,
                             const std::function<bool(qint64 done, qint64 total)>& progress = {});

// Compares the two databases table by table (row counts and sums), as after a copy.
MigrationReport compareWithServer(Database& file, Database& server);
