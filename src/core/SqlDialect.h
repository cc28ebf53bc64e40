#pragma once

#include <QString>
#include <QStringList>

// The two engines the shop's database can live on: the encrypted file (the default) and a PostgreSQL server.
enum class DatabaseEngine { SQLCipher, PostgreSQL };

// The pieces of SQL that the two engines write differently. A store writes one statement for both and asks the
// dialect of its connection (Database::dialect()) for these pieces; nothing outside the data layer asks which
// engine runs.
class SqlDialect {
public:
    explicit SqlDialect(DatabaseEngine engine = DatabaseEngine::SQLCipher) : m_engine(engine) {}

    // The day number of a date-time or date expression (stored text or bound "yyyy-MM-dd"): the day it falls on,
    // counted so that the difference of two is a number of days.
    QString dayNumber(const QString& expression) const;
    // The "yyyy-MM-dd" text of a day number made by dayNumber (plus or minus whole days).
    QString dayText(const QString& dayNumberExpression) const;
    // The whole number that a text starts with (its leading digits; 0 when it starts with none), as the file's
    // engine casts text to an integer.
    QString leadingInteger(const QString& textExpression) const;
    // Put after a subquery's ORDER BY to keep the planner from merging the subquery into the outer query.
    QString keepSubqueryApart() const;
    // A join that keeps the order of its first table's rows: the file's engine reads them first, in their order
    // ("CROSS JOIN ... ON"); the server sorts again by `order` after the join.
    QString joinInOrder() const;
    QString orderAfterJoin(const QString& order) const;
    // The expression as the engine compares date-time texts, without an index over it: a hint that keeps the
    // planner on another index of the query.
    QString withoutIndex(const QString& column) const;
    // A literal below every stored date-time, and one above: bounds that skip the NULLs and nothing else.
    QString lowestDateTime() const;
    // The same lower bound as a day that cannot read as a number ("0000-01-01" on the file).
    QString lowestDay() const;
    QString highestDateTime() const;
    // The "yyyy-MM-dd hh" hour key and "yyyy-MM" month key of a stored date-time.
    QString hourKey(const QString& column) const;
    QString monthKey(const QString& column) const;
    // The first `length` characters of a date-time column as text ("yyyy-MM-dd" for 10).
    QString dateTimePrefix(const QString& column, int length) const;


    DatabaseEngine engine() const { return m_engine; }

private:
    DatabaseEngine m_engine;
};

// A statement written for the file's engine, made ready for the server: placeholders ("?", "?N", ":name") as $N,
// LIKE as the file's engine reads it (ASCII letters in either case, no escape character), and an ORDER BY that
// puts NULLs where the file's engine puts them (first when ascending, last when descending), so that the rows come
// in the same order on both. Quoted text, quoted names and comments are left as they are.
struct ServerStatementText {
    QString text;
    int parameterCount = 0;
    QStringList parameterNames; // per $N (from 1 at index 0): the name with its ":" (or "?N"), or "" for "?"
};
ServerStatementText serverStatementText(const QString& sql);
