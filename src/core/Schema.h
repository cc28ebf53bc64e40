#pragma once

#include <QString>

class Database;

// The creation batch: six tables and their indexes, each statement creating only what is missing.
QString schemaBatchText();
// The indexes the batch cannot create because their names collide with others.
QString extraIndexesText();
// Runs the batch, then the extra indexes. Throws DatabaseError on the first failing statement.
void ensureSchema(Database& db);
