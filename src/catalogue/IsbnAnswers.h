#pragma once

#include "catalogue/IsbnLookup.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Database;

// The answers of the internet ISBN lookup kept in the database (图书查询结果): a repeated lookup of the same code,
// or one while the network is down, fills the book editor at once from them.

// Keeps the answer for the code (trimmed), replacing an earlier one, in one transaction.
void keepIsbnAnswer(Database& db, const QString& code, const IsbnAnswer& answer, const QDateTime& at);

// The answer kept for the code (trimmed); nothing when none is kept.
std::optional<IsbnAnswer> keptIsbnAnswer(Database& db, const QString& code);
