#pragma once

#include "core/QueryModel.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class Database;

// What one run of the query analyser's text gave.
struct AnalyserOutcome {
    enum class Kind {
        Failed,       // error holds the engine's words, in one line
        Query,        // a read-only query: statement is its text, for the grid model to read lazily
        RowsInMemory, // another statement that returned rows (PRAGMA, EXPLAIN): run once, its rows here
        Done,         // a statement without rows: changes holds the rows it changed
    };
    Kind kind = Kind::Failed;
    QString error;
    QString statement;
    // For a query: the order the grid seeks its rows by, when the statement reads one table whose serial
    // number (its INTEGER PRIMARY KEY) it shows, and orders by plain columns of its result or not at all.
    // The statement then ends with that serial number as the last sort key (ascending), or, without an order
    // of its own, is ordered by it alone. Empty for every other query (rows read by position).
    SeekOrder seekOrder;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    bool rowsCut = false; // more rows came than are kept
    qint64 changes = 0;
    // The text left a transaction open; it was rolled back, so that the program's own writes go on working.
    bool rolledBack = false;
};

// At most this many rows of a statement that is not a read-only query are kept for the grid; the statement
// still runs to its end.
inline constexpr int AnalyserRowLimit = 100000;

// Runs one SQL statement typed into the query analyser on the shared connection, exactly once. A read-only
// SELECT, WITH or VALUES is only prepared here (Kind::Query); the grid model then reads it in chunks. Every
// other statement is stepped to its end here. While it is prepared and runs, the engine refuses the pragmas
// key, rekey, hexkey and hexrekey (under any schema and in any case): they would encrypt the shop's file with
// a password the program does not know. A text of more than one statement runs nothing.
AnalyserOutcome runAnalyserText(Database& db, const QString& sql);
