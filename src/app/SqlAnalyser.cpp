#include "app/SqlAnalyser.h"

#include <QRegularExpression>

#include "core/Busy.h"
#include "core/Database.h"
#include "core/Operators.h"

#include <sqlite3.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

// True for a pragma that sets or changes how the open file is encrypted: its key, its cipher and the cipher's
// settings (key derivation, page authentication), in any case.
bool changesEncryption(const char* name) {
    const QByteArray pragma = QByteArray(name).toLower();
    return pragma == "key" || pragma == "hexkey" || pragma.contains("rekey") || pragma.startsWith("cipher") ||
           pragma == "kdf_iter" || pragma == "fast_kdf_iter" || pragma.startsWith("hmac_");
}

// The engine asks this before it lets a statement use anything: the pragmas that change the encryption of the
// open file are refused, whatever the schema and the case of their name.
int refuseKeyPragmas(void*, int action, const char* name, const char*, const char*, const char*) {
    if (action == SQLITE_PRAGMA && name && changesEncryption(name))
        return SQLITE_DENY;
    return SQLITE_OK;
}

// The authorizer is in force while the analyser's statement is prepared and while it runs (a statement is
// prepared again when the schema changed under it).
class KeyPragmaGuard {
public:
    explicit KeyPragmaGuard(sqlite3* db) : m_db(db) { sqlite3_set_authorizer(m_db, refuseKeyPragmas, nullptr); }
    ~KeyPragmaGuard() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }
    KeyPragmaGuard(const KeyPragmaGuard&) = delete;
    KeyPragmaGuard& operator=(const KeyPragmaGuard&) = delete;

private:
    sqlite3* m_db;
};

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString engineError(sqlite3* db) {
    return oneLine(QString::fromUtf8(sqlite3_errmsg(db)));
}

// The first word of the statement, blanks and comments before it skipped, in upper case.
QString firstKeyword(const char* sql) {
    const char* p = sql;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    const char* start = p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
        ++p;
    return QString::fromLatin1(start, int(p - start)).toUpper();
}

QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                          sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return {};
    }
}

// One word, name, number or sign of a statement's text at the outer level (inside no brackets).
struct Token {
    QString text;      // words in upper case, names without their quotes
    bool name = false; // a plain or quoted name (or a keyword: both read as names)
    bool quoted = false;
};

// The outer-level tokens of the text; nothing inside brackets, quotes or comments is kept except a bracket's
// presence ("(" ... ")" as one token "()"). Empty when the text cannot be read that way.
QList<Token> outerTokens(const QString& text) {
    QList<Token> tokens;
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString content;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (text.at(j) == close) {
                    if (close != u']' && j + 1 < n && text.at(j + 1) == close) {
                        content += close;
                        ++j;
                        continue;
                    }
                    break;
                }
                content += text.at(j);
            }
            if (j >= n)
                return {};
            if (depth == 0)
                tokens.append({content, c != u'\'', true});
            i = j + 1;
        } else if (c == u'(') {
            if (depth++ == 0)
                tokens.append({QStringLiteral("()"), false, false});
            ++i;
        } else if (c == u')') {
            if (--depth < 0)
                return {};
            ++i;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80) {
            qsizetype j = i;
            while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == u'_' || text.at(j) == u'$' ||
                             text.at(j).unicode() >= 0x80))
                ++j;
            if (depth == 0)
                tokens.append({text.mid(i, j - i).toUpper(), !c.isDigit(), false});
            i = j;
        } else {
            if (depth == 0)
                tokens.append({QString(c), false, false});
            ++i;
        }
    }
    return depth == 0 ? tokens : QList<Token>();
}

bool isWord(const Token& token, const char* word) {
    return !token.quoted && token.text == QLatin1String(word);
}

// The seek order of a read-only query on the one table it reads, and the text to run for it (see
// AnalyserOutcome::seekOrder). Nothing when the query is not of that simple kind.
SeekOrder seekOrderOf(sqlite3* db, sqlite3_stmt* statement, QString& text) {
    const QList<Token> tokens = outerTokens(text);
    if (tokens.isEmpty() || !isWord(tokens.first(), "SELECT"))
        return {};
    // One table after FROM (a name, perhaps with its schema and an alias), no grouping, no second SELECT, no
    // LIMIT and no window.
    qsizetype from = -1, order = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        for (const char* word :
             {"GROUP", "HAVING", "UNION", "EXCEPT", "INTERSECT", "LIMIT", "WINDOW", "OVER", "JOIN", "VALUES"})
            if (isWord(t, word))
                return {};
        if (isWord(t, "FROM") && from < 0)
            from = i;
        if (isWord(t, "ORDER") && i + 1 < tokens.size() && isWord(tokens.at(i + 1), "BY"))
            order = i;
    }
    if (from < 0)
        return {};
    for (qsizetype i = from + 1; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        if (isWord(t, "WHERE") || isWord(t, "ORDER") || t.text == QLatin1String(";"))
            break;
        if (t.text == QLatin1String(",") || t.text == QLatin1String("()") || isWord(t, "INDEXED"))
            return {};
    }

    // The one origin table of the result, and its serial number among the result's columns.
    const int columns = sqlite3_column_count(statement);
    QStringList names;
    QString table, schema;
    int serialColumn = -1;
    for (int c = 0; c < columns; ++c) {
        names << QString::fromUtf8(sqlite3_column_name(statement, c));
        const char* originTable = sqlite3_column_table_name(statement, c);
        if (!originTable)
            continue;
        const QString thisTable = QString::fromUtf8(originTable);
        if (!table.isEmpty() && thisTable != table)
            return {};
        table = thisTable;
        schema = QString::fromUtf8(sqlite3_column_database_name(statement, c));
        const char* type = nullptr;
        int primaryKey = 0;
        if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(statement, c), originTable,
                                          sqlite3_column_origin_name(statement, c), &type, nullptr, nullptr,
                                          &primaryKey, nullptr) == SQLITE_OK &&
            primaryKey && type && qstricmp(type, "INTEGER") == 0)
            serialColumn = c;
    }
    if (serialColumn < 0 || names.count(names.at(serialColumn)) != 1)
        return {};
    // The name after FROM is that table itself, not a view that may repeat its rows.
    const qsizetype named =
        from + 2 < tokens.size() && tokens.at(from + 2).text == QLatin1String(".") ? from + 3 : from + 1;
    if (named >= tokens.size() || !tokens.at(named).name ||
        tokens.at(named).text.compare(table, Qt::CaseInsensitive) != 0)
        return {};
    {
        // The serial number is the table's whole primary key: it is then the row's own number.
        int keys = 0;
        sqlite3_stmt* info = nullptr;
        const QByteArray pragma = QStringLiteral("PRAGMA \"%1\".table_info(\"%2\")")
                                      .arg(QString(schema).replace(u'"', QStringLiteral("\"\"")),
                                           QString(table).replace(u'"', QStringLiteral("\"\"")))
                                      .toUtf8();
        if (sqlite3_prepare_v2(db, pragma.constData(), -1, &info, nullptr) != SQLITE_OK) {
            sqlite3_finalize(info);
            return {};
        }
        while (sqlite3_step(info) == SQLITE_ROW)
            keys += sqlite3_column_int(info, 5) > 0 ? 1 : 0;
        sqlite3_finalize(info);
        if (keys != 1)
            return {};
    }

    const QString serial = names.at(serialColumn);
    const QString quotedSerial = u'"' + QString(serial).replace(u'"', QStringLiteral("\"\"")) + u'"';
    // The order goes at the end of the statement, after any final ";".
    text = text.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    SeekOrder seek;
    if (order < 0) {
        seek.keys.append({serial, false});
        text += QStringLiteral("\nORDER BY ") + quotedSerial;
        return seek;
    }
    // Plain columns of the result, each perhaps ASC or DESC, separated by commas.
    qsizetype i = order + 2;
    bool serialSeen = false;
    while (i < tokens.size()) {
        const Token& t = tokens.at(i);
        QString column;
        if (t.name) {
            column = t.text;
            if (!t.quoted) {
                // An unquoted name is matched without regard to case, as the engine does.
                const auto found = std::find_if(names.begin(), names.end(), [&](const QString& name) {
                    return name.compare(column, Qt::CaseInsensitive) == 0;
                });
                if (found == names.end())
                    return {};
                column = *found;
            }
        } else if (!t.quoted && !t.text.isEmpty() && t.text.at(0).isDigit()) {
            bool ok = false;
            const int position = t.text.toInt(&ok);
            if (!ok || position < 1 || position > columns)
                return {};
            column = names.at(position - 1);
        } else {
            return {};
        }
        if (names.count(column) != 1 || !sqlite3_column_table_name(statement, int(names.indexOf(column))))
            return {};
        bool descending = false;
        ++i;
        if (i < tokens.size() && (isWord(tokens.at(i), "ASC") || isWord(tokens.at(i), "DESC"))) {
            descending = isWord(tokens.at(i), "DESC");
            ++i;
        }
        seek.keys.append({column, descending});
        const bool more = i < tokens.size() && tokens.at(i).text == QLatin1String(",");
        if (!more && i < tokens.size() && tokens.at(i).text != QLatin1String(";"))
            return {}; // something else after the term (COLLATE, NULLS, an expression)
        if (column == serial) {
            serialSeen = true;
            break; // every row has a key of its own already; the terms after it change nothing
        }
        if (!more)
            break;
        ++i;
    }
    if (!serialSeen) {
        seek.keys.append({serial, false});
        text += QStringLiteral("\n, ") + quotedSerial;
    }
    return seek;
}

AnalyserOutcome failed(const QString& error) {
    AnalyserOutcome outcome;
    outcome.kind = AnalyserOutcome::Kind::Failed;
    outcome.error = error;
    return outcome;
}

AnalyserOutcome run(sqlite3* db, const QByteArray& text) {
    const char* begin = text.constData();
    const char* end = begin + text.size();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, begin, int(text.size()), &statement, &tail) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return failed(engineError(db));
    }
    if (!statement)
        return failed(QStringLiteral("没有可执行的SQL语句"));
    // Whatever follows may be blanks, semicolons and comments, but no second statement.
    while (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* after = nullptr;
        const int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &next, &after);
        const bool another = next != nullptr;
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || another) {
            sqlite3_finalize(statement);
            return failed(QStringLiteral("一次只能执行一条SQL语句"));
        }
        if (after == tail)
            break;
        tail = after;
    }

    AnalyserOutcome outcome;
    const int columns = sqlite3_column_count(statement);
    const QString keyword = firstKeyword(sqlite3_sql(statement));
    if (columns > 0 && sqlite3_stmt_readonly(statement) &&
        (keyword == QLatin1String("SELECT") || keyword == QLatin1String("WITH") ||
         keyword == QLatin1String("VALUES"))) {
        // Reading it more than once changes nothing: the grid model counts it and reads it in chunks.
        outcome.kind = AnalyserOutcome::Kind::Query;
        outcome.statement = QString::fromUtf8(sqlite3_sql(statement));
        outcome.seekOrder = seekOrderOf(db, statement, outcome.statement);
        sqlite3_finalize(statement);
        return outcome;
    }

    for (int c = 0; c < columns; ++c)
        outcome.columns << QString::fromUtf8(sqlite3_column_name(statement, c));
    const int changesBefore = sqlite3_total_changes(db);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (outcome.rows.size() >= std::size_t(AnalyserRowLimit)) {
            outcome.rowsCut = true;
            continue;
        }
        std::vector<QVariant> row;
        row.reserve(std::size_t(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(columnValue(statement, c));
        outcome.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        const QString error = engineError(db);
        sqlite3_finalize(statement);
        return failed(error);
    }
    sqlite3_finalize(statement);
    outcome.kind = columns > 0 ? AnalyserOutcome::Kind::RowsInMemory : AnalyserOutcome::Kind::Done;
    outcome.changes = sqlite3_total_changes(db) - changesBefore;
    return outcome;
}

// The text without what follows its last ";" when that is only blanks and comments ("SELECT 1; -- DONE"): the
// file's engine takes such a tail as nothing, the server's prepare as a second statement. Quotes and comments are
// skipped while looking.
QString withoutEmptyTail(const QString& sql) {
    qsizetype lastSemicolon = -1;
    bool contentAfter = false;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            i = close < 0 ? n : close;
            contentAfter = true;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == u';') {
            lastSemicolon = i;
            contentAfter = false;
        } else if (!c.isSpace()) {
            contentAfter = true;
        }
    }
    return lastSemicolon >= 0 && !contentAfter ? sql.left(lastSemicolon) : sql;
}

// On the server: a query is left to the grid, which reads it in steps; any other statement runs once, in a
// transaction of its own. The server prepares one statement at a time, so a text of several runs nothing.
AnalyserOutcome runOnServer(Database& db, const QString& text) {
    AnalyserOutcome outcome;
    const QString sql = withoutEmptyTail(text);
    try {
        const QString verb = sql.trimmed().section(QRegularExpression(QStringLiteral("[^A-Za-z]")), 0, 0).toUpper();
        if (verb == QLatin1String("SELECT") || verb == QLatin1String("VALUES")) {
            Statement probe = db.prepare(sql); // refuses what does not prepare, before the grid reads it
            outcome.kind = AnalyserOutcome::Kind::Query;
            outcome.statement = sql;
            outcome.columns = probe.columnNames();
            return outcome;
        }
        Transaction transaction(db);
        Statement statement = db.prepare(sql);
        const int columns = statement.columnCount();
        outcome.columns = statement.columnNames();
        while (statement.next()) {
            if (outcome.rows.size() >= std::size_t(AnalyserRowLimit)) {
                outcome.rowsCut = true;
                continue;
            }
            std::vector<QVariant> row;
            for (int c = 0; c < columns; ++c)
                row.push_back(statement.value(c));
            outcome.rows.push_back(std::move(row));
        }
        outcome.changes = db.changes();
        transaction.commit();
        outcome.kind = columns > 0 ? AnalyserOutcome::Kind::RowsInMemory : AnalyserOutcome::Kind::Done;
        return outcome;
    } catch (const DatabaseError& error) {
        return failed(error.engineText().section(u'\n', 0, 0));
    }
}

} // namespace

AnalyserOutcome runAnalyserText(Database& db, const QString& sql) {
    requireRight(Right::Database);
    if (!db.isOpen())
        return failed(QStringLiteral("数据库未打开"));
    if (!db.handle()) {
        Busy::Scope busy;
        return runOnServer(db, sql);
    }
    sqlite3* handle = db.handle();
    Busy::Scope busy;
    AnalyserOutcome outcome;
    {
        KeyPragmaGuard guard(handle);
        outcome = run(handle, sql.toUtf8());
    }
    // BEGIN or SAVEPOINT would keep a transaction open on the one connection, and every later save, checkout
    // and loan of the program would then fail: the analyser never leaves one behind.
    if (sqlite3_get_autocommit(handle) == 0) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        outcome.rolledBack = true;
    }
    return outcome;
}
