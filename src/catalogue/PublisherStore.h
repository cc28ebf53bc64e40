#pragma once

#include <QString>
#include <QStringList>

class Database;
class QueryModel;

// Opens the publisher list: every name in the table's own order, or, when the typed text is not blank,
// the names that contain it.
void openPublisherList(QueryModel& model, const QString& typed);

// Every publisher name, sorted, each once (the goods receipt's suppliers).
QStringList publisherNames(Database& db);

// Adds one name as typed, in one transaction. Throws DatabaseError.
void addPublisher(Database& db, const QString& name);

// Replaces the whole list with the names, in file order, in one transaction: on any failure the old list
// stays whole. Throws DatabaseError.
void replacePublishers(Database& db, const QStringList& names);

// AppPath + "List/出版发行社.txt".
QString publisherFilePath();

// The names of a publisher file, one per line, up to the first NUL: a byte-order mark selects UTF-8 or
// UTF-16; without one the bytes are UTF-8 when they are valid UTF-8, otherwise GB18030 (files from Windows
// installations). Throws std::runtime_error when the file cannot be read.
QStringList readPublisherFile(const QString& path);
