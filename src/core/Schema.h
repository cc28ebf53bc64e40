#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Database;

// The creation batch: six tables and their indexes, each statement creating only what is missing.
QString schemaBatchText();
// The indexes the batch cannot create because their names collide with others, and the tables added since
// (with their indexes; each table comes before its indexes).
QString extraIndexesText();
// The table of the deposits' movements (created with their opening movements, see ensureSchema).
QString depositTableText();
// The statement that turns the deposits stored before movements were kept into opening movements: one per person
// code with a deposit other than 0, stamped with the bound moment (first placeholder) and till (second). Run once,
// in the transaction that creates 押金流水.
QString openingDepositsText();
// The statements that create the indexes of both texts that the database lacks, in order.
QStringList pendingIndexes(Database& db);
// The sales summaries (the bills of every hour, the lines of every month by book and by publisher) and the
// triggers that keep them in step with 零售单: true when any of them is missing.
bool salesSummariesMissing(Database& db);
// Builds the summaries from the bills, in one transaction, replacing what is left of them.
void buildSalesSummaries(Database& db);
// The database's identity (32 hex digits), created on the first call for a database that has none. Throws
// DatabaseError.
QString databaseIdentity(Database& db);
// Creates what is missing: the tables, then every missing index, each statement on its own, then the sales
// summaries when they are not whole. progress (when given) hears (0, n) before the first of n steps, (i, n)
// after each, and nothing when none is missing. Throws DatabaseError on the first failing statement.
void ensureSchema(Database& db, const std::function<void(int done, int total)>& progress = {});

// The same tables, indexes and summaries on a PostgreSQL server, in its types (one text of statements).
QString serverSchemaText();
// Makes the server's sales summaries again from the bills (after a bulk copy that bypassed their triggers).
QString serverSummaryRebuildText();
// The refunds' summaries beside the sales summaries (the refunds of every hour, their lines of every month by book
// and by publisher) and the triggers on 退货单 and 退货明细 that keep them: the names, the file's build text (drops,
// creates, fills, connects), the server's tables and triggers, and the server's rebuild.
const QStringList& refundSummaryTables();
const QStringList& refundSummaryTriggers();
QString refundSummaryBuildText();
QString serverRefundSummaryText();
QString serverRefundSummaryRebuildText();
// Creates what is missing on a server database, in one transaction.
void ensureServerSchema(Database& db, const std::function<void(int done, int total)>& progress = {});

// A number the database keeps for the program (the file's user_version; a row of its own on the server): 0 in a
// new database.
int databaseMark(Database& db);
void setDatabaseMark(Database& db, int value);
