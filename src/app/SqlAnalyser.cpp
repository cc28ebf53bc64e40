#include "app/SqlAnalyser.h"

#include "core/Busy.h"
#include "core/Database.h"

#include <sqlite3.h>

#include <QByteArray>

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

} // namespace

AnalyserOutcome runAnalyserText(Database& db, const QString& sql) {
    if (!db.isOpen())
        return failed(QStringLiteral("数据库未打开"));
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
