#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class Database;

// The index of substrings behind the lists' searches ("LIKE '%text%'"). On the file it is a dictionary of pieces:
// every distinct value of a searched column is cut into short pieces (two characters from a CJK character on, three
// from any other, letters in lower case), and 搜索片段 holds one row per list, piece and value. A search cuts its text the
// same way and takes the values holding its rarest pieces as candidates; the list's own LIKE then checks every row
// of them, so the index only ever narrows and the rows and their order are the LIKE's. The dictionary may hold values
// no row has any more (a deleted book, an edited bill number): they are candidates that find no row, and the next
// rebuild drops them.
//
// Books and persons are written rarely: triggers add the pieces of their new values. Bill lines and loans are
// written at the counter and the desk, so no trigger runs for their new rows: the dictionary holds the values of
// their rows up to a mark (序号, kept in 搜索进度), a search reads the few rows above it without the index, and the
// mark is moved on in a short transaction of its own once they grow many. Rows stored below the mark (an import or
// the SQL window naming 序号) and edited values do fire a trigger.
//
// The server has pg_trgm indexes on the same columns instead, which its planner reads for LIKE itself.
namespace TextSearch {

// The lists the index serves and the columns their search reads.
enum class List { Books, Persons, Bills, Loans };

// A condition to put beside (never in place of) a search's own LIKE condition, with its values in placeholder
// order: true at least for every row whose searched columns contain the text. Empty when the index cannot narrow
// the search: on the server, for a text without a piece (a single character, wildcards only, a short mixed text),
// or when the text's pieces are too common for the index to pay (the table is read then, as without the index).
struct Narrowing {
    QString sql;
    QVariantList values;
    bool isEmpty() const { return sql.isEmpty(); }
};
Narrowing narrowing(Database& db, List list, const QString& text);

// The pieces that every value containing the search text (as LIKE '%text%' reads it) holds, once each.
QStringList piecesOf(const QString& text);

// Rows of a bill or loan table above its mark before a search moves the mark on.
constexpr qint64 TailRows = 2000;
// A value longer than this many characters is not cut: it is a candidate for every search.
constexpr int LongestCut = 200;

// The file's tables, triggers and marks of the index: true when any is missing.
bool indexMissing(Database& db);
// Drops whatever is there of the index and builds it again from the tables, in one transaction (at the upgrade
// and when the database is compressed).
void buildIndex(Database& db);
// Moves the bill lines' and loans' marks to their tables' last rows when more than `tail` rows lie above them,
// in a transaction of its own. Does nothing on the server, or inside a transaction.
void catchUp(Database& db, qint64 tail = TailRows);

// The file's tables of the index (not the shop's data: a copy to a server leaves them, the server indexes itself).
QStringList fileTables();

// The server's pg_trgm extension and indexes (statements that create only what is missing).
QString serverIndexText();

} // namespace TextSearch
