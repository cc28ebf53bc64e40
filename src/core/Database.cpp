/*
 * Puts two engines behind one interface: an encrypted SQLite (SQLCipher) file through sqlite3, or
 * a PostgreSQL server through ServerConnection. Statement holds either a sqlite3_stmt or a
 * ServerPart, and each of its methods checks for the server part first, so a statement always
 * follows the engine of the Database that prepared it. Values from either side pass through one
 * conversion into five kinds, so both engines store the same thing. Database owns the connection
 * and the key, locks the file exclusively on open, and backs it up by copying bytes or through the
 * online backup API. Transaction starts on construction and rolls back unless committed, and
 * checkShopDatabase verifies a file without opening it for writing.
 */
#include "core/Database.h"

#include "core/Busy.h"
#include "core/DateTimes.h"
#include "core/DurableFiles.h"
#include "core/Money.h"
#include "core/ServerConnection.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <libpq-fe.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errorText(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database connection");
}

// The thrown error carries the caller's text joined to the engine's message, and also the code and
// the engine text on their own for callers that inspect them.
[[noreturn]] void fail(sqlite3* db, int code, const QString& what) {
    const QString engine = errorText(db);
    throw DatabaseError(what + QStringLiteral(": ") + engine, code, engine);
}

// Returns its argument so it can sit inside a member initializer, as in the Statement constructor.
sqlite3* requireOpen(sqlite3* db) {
    if (!db)
        throw DatabaseError(QStringLiteral("The database is not open"));
    return db;
}

// Runs a text of statements to the end on a raw connection (used while opening, before the object owns it).
void execRaw(sqlite3* db, const char* sql, const char* what) {
    // sqlite3_exec may leave no message; the text of the result code stands in then, and the
    // allocated message is freed before throwing.
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        throw DatabaseError(QString::fromLatin1(what) + QStringLiteral(": ") + text, rc, text);
    }
}

// Opens path with the key; the caller closes the handle on every path.
sqlite3* openKeyed(const QString& path, QByteArrayView key, bool readOnly = false) {
    sqlite3* db = nullptr;
    // Read-only opens never create a file, so a missing file fails; read-write opens create it.
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = db ? errorText(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DatabaseError(QStringLiteral("Cannot open %1: %2").arg(path, text), rc, text);
    }
    // A zero busy timeout makes a locked file fail at once instead of waiting, which is how a
    // second copy of the program is turned away.
    sqlite3_busy_timeout(db, 0);
    // The key is set before anything reads the file; a failure here closes the handle, so the
    // caller gets either an open keyed handle or an exception.
    if (sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
        const QString text = errorText(db);
        sqlite3_close(db);
        throw DatabaseError(QStringLiteral("Cannot set the key of %1: %2").arg(path, text), 0, text);
    }
    return db;
}

// The online backup API: every page read through the connection and written, encrypted again, into a new file.
void onlineBackup(sqlite3* db, const QString& destination, QByteArrayView key) {
    sqlite3* dest = nullptr;
    try {
        dest = openKeyed(destination, key);
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", db, "main");
        if (!backup)
            fail(dest, sqlite3_errcode(dest), QStringLiteral("Cannot start the backup"));
        // A step of -1 copies all remaining pages in one call.
        const int stepRc = sqlite3_backup_step(backup, -1);
        // The backup object is finished before the step result is judged, so it is freed on the
        // failing path as well.
        sqlite3_backup_finish(backup);
        if (stepRc != SQLITE_DONE) {
            const QString engine = QString::fromUtf8(sqlite3_errstr(stepRc));
            throw DatabaseError(QStringLiteral("The backup failed: %1").arg(engine), stepRc, engine);
        }
        // After finishing, the destination's error code shows any error the finish recorded that
        // the step result did not.
        const int finishRc = sqlite3_errcode(dest);
        if (finishRc != SQLITE_OK && finishRc != SQLITE_DONE)
            fail(dest, finishRc, QStringLiteral("The backup failed"));
        // dest is cleared before the close result is checked, so the catch below never closes it a
        // second time.
        const int closeRc = sqlite3_close(dest);
        dest = nullptr;
        if (closeRc != SQLITE_OK)
            throw DatabaseError(QStringLiteral("Cannot close the backup file"), closeRc,
                                QString::fromUtf8(sqlite3_errstr(closeRc)));
    } catch (...) {
        if (dest)
            sqlite3_close_v2(dest);
        throw;
    }
}

// True when every committed change is in the database file itself: no transaction is open and no write-ahead
// log holds pages of its own.
bool fileIsComplete(sqlite3* db) {
    // An open transaction means committed pages may still be missing from the file, so the answer
    // is false.
    if (sqlite3_get_autocommit(db) == 0)
        return false;
    sqlite3_stmt* mode = nullptr;
    bool rollbackJournal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
        rollbackJournal = text && qstricmp(text, "wal") != 0;
    }
    sqlite3_finalize(mode);
    return rollbackJournal;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Statement

// A statement on the server: its prepared form, the values bound so far (as text) and, once run, the whole result.
struct Statement::ServerPart {
    // values and nulls are indexed by position minus one; every parameter starts as NULL, so one
    // left unbound is sent as NULL. row stays at -1 until the first next().
    ServerConnection* connection = nullptr;
    std::shared_ptr<const ServerConnection::Prepared> prepared;
    std::vector<QByteArray> values;
    std::vector<bool> nulls;
    PGresult* result = nullptr;
    int row = -1;

    ~ServerPart() { clearResult(); }
    void clearResult() {
        PQclear(result);
        result = nullptr;
        row = -1;
    }
    void run() {
        clearResult();
        result = connection->execute(*prepared, values, nulls);
    }
    // False with no result, before the first row and past the last.
    bool onRow() const { return result && row >= 0 && row < PQntuples(result); }
};

// Empty text is refused before the server sees it; the value slots are sized from the prepared
// parameter count.
Statement::Statement(ServerConnection* server, const QString& sql) : m_server(std::make_unique<ServerPart>()) {
    if (!server)
        throw DatabaseError(QStringLiteral("The database is not open"));
    if (sql.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("The statement text is empty"));
    m_server->connection = server;
    m_server->prepared = server->prepare(sql);
    m_server->values.resize(std::size_t(m_server->prepared->parameterCount));
    m_server->nulls.assign(std::size_t(m_server->prepared->parameterCount), true);
}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(requireOpen(db)) {
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    // tail is set just past the first statement, and is checked below for anything more.
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        fail(m_db, rc, QStringLiteral("Cannot prepare statement"));
    }
    // Success with no statement means the text held only blanks or comments.
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("The statement text is empty"));
    // One statement only: whatever follows may be blanks, semicolons and comments, nothing that runs.
    const char* end = text.constData() + text.size();
    // Each following piece is prepared and dropped. One that yields a statement or an error
    // refuses the whole text: "SELECT 1; DELETE FROM t" fails, "SELECT 1; -- note" passes. A piece
    // that does not advance tail ends the loop, so it cannot spin.
    while (tail && tail < end) {
        sqlite3_stmt* rest = nullptr;
        const char* next = nullptr;
        const int restRc = sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &rest, &next);
        sqlite3_finalize(rest);
        if (restRc != SQLITE_OK || rest) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw DatabaseError(QStringLiteral("Only one statement may be prepared at a time"));
        }
        if (next == tail)
            break;
        tail = next;
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

// The source is left with null handles, so its destructor finalizes nothing; sqlite3_finalize
// accepts a null statement.
Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_server(std::move(other.m_server)) {
    other.m_db = nullptr;
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalized before the other's is taken, so it does not leak.
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_server = std::move(other.m_server);
        other.m_db = nullptr;
        other.m_stmt = nullptr;
    }
    return *this;
}

// For the file, this is the largest parameter index in the text, which may exceed the number of
// distinct names.
int Statement::parameterCount() const {
    if (m_server)
        return m_server->prepared->parameterCount;
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

namespace {
// A bound value in one of the kinds both engines take: NULL, a whole number, a double, a text or bytes. A moment is
// the text the program stores; anything else that converts to text, that text.
using BoundValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// The position is used only in error messages. A null or invalid value becomes NULL. An unsigned
// value above the qint64 maximum, such as 2^63, is refused rather than wrapped. A QDate is stored
// as the text of its midnight, and an invalid date or moment as NULL.
BoundValue boundValue(const QVariant& value, int position) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw DatabaseError(QStringLiteral("Integer parameter %1 is out of range").arg(position));
        return static_cast<qint64>(v);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? BoundValue(DateTimes::storedText(dt)) : BoundValue();
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? BoundValue(DateTimes::storedText(QDateTime(d, QTime(0, 0)))) : BoundValue();
    }
    default:
        if (!value.canConvert<QString>())
            throw DatabaseError(QStringLiteral("Parameter %1 has a type that cannot be bound: %2")
                                    .arg(position)
                                    .arg(value.typeName()));
        return value.toString();
    }
}
} // namespace

void Statement::bind(int position, const QVariant& value) {
    const BoundValue bound = boundValue(value, position);
    if (m_server) {
        // Only the server side checks the range here; SQLite reports a bad position through its
        // own result code, which fail turns into an error.
        if (position < 1 || position > m_server->prepared->parameterCount)
            throw DatabaseError(QStringLiteral("Cannot bind parameter %1: no such parameter").arg(position));
        // The server reads every parameter as untyped text, as the type its place asks for.
        std::optional<QByteArray> text;
        // Texts go through parameterText with the prepared statement and position. Bytes become a
        // hex escape, so bytes 01 FF are sent as "\x01ff". Doubles use the shortest text that
        // reads back exactly, so 0.1 goes as "0.1". A NULL leaves text empty, which marks the slot
        // null.
        if (const auto* t = std::get_if<QString>(&bound))
            text = ServerConnection::parameterText(*m_server->prepared, position, *t);
        else if (const auto* i = std::get_if<qint64>(&bound))
            text = QByteArray::number(*i);
        else if (const auto* d = std::get_if<double>(&bound))
            text = QByteArray::number(*d, 'g', QLocale::FloatingPointShortest);
        else if (const auto* b = std::get_if<QByteArray>(&bound))
            text = QByteArray("\\x") + b->toHex();
        // The server's text holds no NUL: refused, never cut short there.
        if (text && text->contains('\0'))
            throw DatabaseError(QStringLiteral("文字中含有空字符，数据库服务器不能保存"));
        // A NULL keeps an empty value with its null flag set; the flag, not the value, decides
        // what the server receives.
        m_server->nulls[std::size_t(position - 1)] = !text.has_value();
        m_server->values[std::size_t(position - 1)] = text.value_or(QByteArray());
        return;
    }
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("The statement is not prepared"));
    int rc = SQLITE_OK;
    if (const auto* t = std::get_if<QString>(&bound)) {
        const QByteArray bytes = t->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the UTF-8 array is destroyed at
        // the end of this block.
        rc = sqlite3_bind_text64(m_stmt, position, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* i = std::get_if<qint64>(&bound)) {
        rc = sqlite3_bind_int64(m_stmt, position, *i);
    } else if (const auto* d = std::get_if<double>(&bound)) {
        rc = sqlite3_bind_double(m_stmt, position, *d);
    } else if (const auto* b = std::get_if<QByteArray>(&bound)) {
        rc = sqlite3_bind_blob64(m_stmt, position, b->constData(), static_cast<sqlite3_uint64>(b->size()),
                                 SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(m_stmt, position);
    }
    if (rc != SQLITE_OK)
        fail(m_db, rc, QStringLiteral("Cannot bind parameter %1").arg(position));
}

void Statement::bind(const QString& name, const QVariant& value) {
    int position = 0;
    // A missing name gives indexOf -1, which becomes 0 here. The SQLite lookup also returns 0 for
    // an unknown name, and there the name includes its prefix, as in ":code".
    if (m_server)
        position = int(m_server->prepared->parameterNames.indexOf(name)) + 1;
    else if (m_stmt)
        position = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    if (position == 0)
        throw DatabaseError(QStringLiteral("The statement has no parameter %1").arg(name));
    bind(position, value);
}

void Statement::bindAll(const QVariantList& values) {
    // The count must match exactly: three parameters with two values are refused before anything
    // is bound.
    if (values.size() != parameterCount())
        throw DatabaseError(QStringLiteral("The statement has %1 parameters but %2 values were given")
                                .arg(parameterCount())
                                .arg(values.size()));
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool Statement::next() {
    // The first call runs the statement and fetches its whole result; later calls only move the
    // row. The row never goes past the row count, so with two rows the calls give true, true,
    // false, and then false again.
    if (m_server) {
        if (!m_server->result) {
            m_server->run();
            m_server->row = -1;
        }
        if (m_server->row < PQntuples(m_server->result))
            ++m_server->row;
        return m_server->onRow();
    }
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("The statement is not prepared"));
    // Each step is its own busy scope; while exec's outer scope is open it only changes the depth.
    Busy::Scope busy;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString text = errorText(m_db);
    // The message is read before the reset, and the reset lets the statement be stepped again
    // after the throw.
    sqlite3_reset(m_stmt);
    throw DatabaseError(text, rc, text);
}

// Runs to the end and discards any rows. On the server the result is dropped at once, so a later
// next() runs the statement again.
void Statement::exec() {
    if (m_server) {
        m_server->run();
        m_server->clearResult();
        return;
    }
    Busy::Scope busy;
    while (next()) {
    }
}

// Bindings are kept on both sides, so the next run uses the same values.
void Statement::reset() {
    if (m_server)
        m_server->clearResult();
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

int Statement::columnCount() const {
    if (m_server)
        return int(m_server->prepared->columns.size());
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int column) const {
    if (m_server)
        return m_server->prepared->columns.value(column);
    const char* name = m_stmt ? sqlite3_column_name(m_stmt, column) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

QString Statement::columnDeclaredType(int column) const {
    if (m_server) {
        const auto& p = *m_server->prepared;
        if (column < 0 || column >= int(p.columns.size()))
            return {};
        const auto c = std::size_t(column);
        return ServerConnection::declaredTypeOf(p.types[c], p.modifiers[c], p.tableColumn[c]);
    }
    const char* type = m_stmt ? sqlite3_column_decltype(m_stmt, column) : nullptr;
    return type ? QString::fromUtf8(type) : QString();
}

// Exact matches come first, so if "Name" and "name" both exist, asking for "name" finds the
// second; only after that does a case-insensitive match count.
int Statement::columnIndex(const QString& name) const {
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (columnName(i) == name)
            return i;
    }
    for (int i = 0; i < count; ++i) {
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList Statement::columnNames() const {
    QStringList names;
    for (int i = 0; i < columnCount(); ++i)
        names << columnName(i);
    return names;
}

// On the file side the type is read per row, so one column can give different types from row to
// row. Integers come back as qint64, and NULL as an invalid QVariant.
QVariant Statement::value(int column) const {
    if (!prepared() || column < 0 || column >= columnCount())
        throw DatabaseError(QStringLiteral("No column %1 in the result").arg(column));
    if (m_server) {
        if (!m_server->onRow())
            throw DatabaseError(QStringLiteral("The statement is not on a row"));
        return ServerConnection::valueOf(m_server->result, m_server->row, column,
                                         m_server->prepared->types[std::size_t(column)],
                                         m_server->prepared->modifiers[std::size_t(column)]);
    }
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(blob, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return {};
    }
}

QVariant Statement::value(const QString& name) const {
    const int column = columnIndex(name);
    if (column < 0)
        throw DatabaseError(QStringLiteral("No column %1 in the result").arg(name));
    return value(column);
}

// Doubles are shown as Money text. A value Money refuses falls back to 17 significant digits, and
// NULL or any other type gives an empty string.
QString Statement::text(const QString& name) const {
    const QVariant v = value(name);
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        try {
            return Money::fromDouble(v.toDouble()).toString();
        } catch (const MoneyError&) {
            return QString::number(v.toDouble(), 'g', 17);
        }
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Database

Database::Database() = default;

Database::~Database() {
    close();
}

// The UTF-8 copy of the password is wiped on both the failing and the succeeding path.
void Database::open(const QString& file, const QString& password) {
    QByteArray key = password.toUtf8();
    const auto wipe = [&key] { sodium_memzero(key.data(), static_cast<size_t>(key.size())); };
    try {
        open(file, QByteArrayView(key));
    } catch (...) {
        wipe();
        throw;
    }
    wipe();
}

void Database::open(const QString& file, QByteArrayView keyBytes) {
    close();
    Busy::Scope busy;
    // The key is copied into SecretBytes and moved into the object only once every step below has
    // succeeded.
    SecretBytes key(keyBytes);
    sqlite3* db = nullptr;
    bool empty = false;
    try {
        db = openKeyed(file, key.view());
        // The read proves the key: a wrong password, a foreign or damaged file, or a file another connection
        // holds exclusively all fail here.
        execRaw(db, "SELECT count(*) FROM sqlite_master;", "Cannot read the database");
        // No page yet: the file was missing, empty or a single byte, and this open creates the database.
        sqlite3_stmt* pages = nullptr;
        // If the page count cannot be read, empty stays false and the file is treated as existing.
        if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &pages, nullptr) == SQLITE_OK &&
            sqlite3_step(pages) == SQLITE_ROW)
            empty = sqlite3_column_int64(pages, 0) == 0;
        sqlite3_finalize(pages);
        // A 64 MiB page cache keeps the pages of repeated list searches decrypted in memory. None of these
        // writes to the file: opening an existing database changes none of its bytes.
        execRaw(db, "PRAGMA synchronous=FULL; PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-65536;",
                "Cannot configure the database");
        // The vacuum mode takes effect only before the first table; setting it on an existing file would
        // rewrite its first page for nothing.
        if (empty)
            execRaw(db, "PRAGMA auto_vacuum=FULL;", "Cannot configure the database");
        // Take the exclusive lock now, so that a second copy of the program fails at its own first read. A new,
        // empty file gets its (encrypted) first page at once, so it opens with this password only from now on.
        execRaw(db, "BEGIN EXCLUSIVE; COMMIT;", "Cannot lock the database");
        // Writing user_version on a new file starts the schema version at 0.
        if (empty)
            execRaw(db, "PRAGMA user_version = 0;", "Cannot create the database");
    } catch (...) {
        if (db)
            sqlite3_close_v2(db);
        throw;
    }
    // Members are set only on success; a failed open leaves the object closed, since close() ran
    // first.
    m_db = db;
    m_file = file;
    m_key = std::move(key);
    m_created = empty;
}

// The open counts as a creation when the administrator table is missing from the current schema.
void Database::openServer(const QString& connection, QByteArrayView password) {
    close();
    m_server = std::make_unique<ServerConnection>(connection, password);
    m_dialect = SqlDialect(DatabaseEngine::PostgreSQL);
    m_file = m_server->databaseName();
    // An empty database (no table of the shop yet) is created by the schema that follows.
    m_created = scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                      "current_schema() AND table_name = '管理员'"))
                    .toLongLong() == 0;
}

QString Database::serverVersion() const {
    return m_server ? m_server->serverVersion() : QString();
}

// Closing also returns the dialect to SQLCipher, the default for the next open. The copy
// descriptor is closed after the connection, for the lock reason given below.
void Database::close() {
    m_server.reset();
    m_dialect = SqlDialect(DatabaseEngine::SQLCipher);
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    if (m_copySource >= 0) {
        ::close(m_copySource); // only now: the connection's locks are gone already
        m_copySource = -1;
    }
    m_file.clear();
    m_key.clear();
    m_created = false;
}

Statement Database::prepare(const QString& sql) {
    if (m_server)
        return Statement(m_server.get(), sql);
    return Statement(requireOpen(m_db), sql);
}

void Database::exec(const QString& sql, const QVariantList& values) {
    Statement statement = prepare(sql);
    statement.bindAll(values);
    statement.exec();
}

// Each statement is stepped to its end and its rows discarded. Statements before a failing one
// have already run, so only an enclosing transaction undoes them. A tail that does not advance
// ends the loop.
void Database::execBatch(const QString& sql) {
    if (m_server) {
        m_server->execText(sql);
        return;
    }
    requireOpen(m_db);
    Busy::Scope busy;
    const QByteArray text = sql.toUtf8();
    const char* pos = text.constData();
    const char* end = pos + text.size();
    while (pos < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, pos, static_cast<int>(end - pos), &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail(m_db, rc, QStringLiteral("Cannot prepare statement"));
        }
        if (stmt) {
            int stepRc;
            while ((stepRc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (stepRc != SQLITE_DONE) {
                const QString message = errorText(m_db);
                sqlite3_finalize(stmt);
                throw DatabaseError(message, stepRc, message);
            }
            sqlite3_finalize(stmt);
        }
        if (!tail || tail == pos)
            break;
        pos = tail;
    }
}

// The first column of the first row; no row gives a null QVariant.
QVariant Database::scalar(const QString& sql, const QVariantList& values) {
    Statement statement = prepare(sql);
    statement.bindAll(values);
    return statement.next() ? statement.value(0) : QVariant();
}

bool Database::inTransaction() const {
    if (m_server)
        return m_server->inTransaction();
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

// On the server this is a second statement run on the same connection, so it reports the serial
// drawn by that connection's last insert.
qint64 Database::lastInsertRowId() const {
    if (m_server) {
        // The serial that the last insert of this connection drew.
        Statement last(m_server.get(), QStringLiteral("SELECT lastval()"));
        return last.next() ? last.value(0).toLongLong() : 0;
    }
    return sqlite3_last_insert_rowid(requireOpen(m_db));
}

// Holds a server advisory lock, keyed by the hash of the series name, until the enclosing
// transaction ends. For the file nothing is done, since the exclusive locking mode already keeps
// every other connection out.
void Database::lockSeries(const QString& series) {
    if (!m_server)
        return;
    Statement lock(m_server.get(), QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"));
    lock.bind(1, series);
    lock.exec();
}

int Database::changes() const {
    if (m_server)
        return int(m_server->changes());
    return sqlite3_changes(requireOpen(m_db));
}

// The copy is written to a temporary file and then moved over path, so a failed backup leaves an
// existing backup as it was. The temporary file and its journal are removed before starting and
// again on failure.
void Database::backupTo(const QString& path) {
    if (m_server)
        throw DatabaseError(QStringLiteral("A server database is backed up with pg_dump"));
    requireOpen(m_db);
    Busy::Scope busy;
    const QString temporary = DurableFiles::temporaryFor(path);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const auto removeTemporary = [&] {
        std::remove(temporaryName.constData());
        std::remove((temporaryName + "-journal").constData());
    };
    removeTemporary();
    try {
        // Between transactions every commit is on disk and the exclusive lock keeps every other writer out, so
        // the encrypted bytes of the file are a whole database with the same password: copying them is many
        // times faster than decrypting and encrypting every page again.
        if (fileIsComplete(m_db)) {
            // A descriptor of our own, kept open until the connection has closed: closing any descriptor of the
            // file would release every POSIX lock this process holds on it, the connection's exclusive lock too.
            if (m_copySource < 0)
                m_copySource = ::open(QFile::encodeName(m_file).constData(), O_RDONLY | O_CLOEXEC);
            if (m_copySource < 0) {
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                throw DatabaseError(QStringLiteral("Cannot read the database file: ") + reason, 0, reason);
            }
            // The descriptor is reused by later backups and is closed only in close().
            DurableFiles::copyFrom(m_copySource, temporary);
        } else {
            onlineBackup(m_db, temporary, m_key.view());
        }
        DurableFiles::replace(temporary, path);
    } catch (...) {
        removeTemporary();
        throw;
    }
}

// With a handler, it is called every given number of virtual machine instructions and never stops
// the statement; an empty handler removes it. this is registered as the callback's data.
void Database::setProgressHandler(std::function<void()> handler, int instructions) {
    if (m_server) {
        m_progress = std::move(handler); // the server runs a statement on its own: nothing to call meanwhile
        return;
    }
    requireOpen(m_db);
    m_progress = std::move(handler);
    if (!m_progress) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        m_db, instructions,
        [](void* self) {
            static_cast<Database*>(self)->m_progress();
            return 0; // never interrupts
        },
        this);
}

// For the file, VACUUM rebuilds the database; it fails inside an open transaction.
void Database::vacuum() {
    if (m_server) {
        m_server->execText(QStringLiteral("VACUUM (ANALYZE)"));
        return;
    }
    exec(QStringLiteral("VACUUM"));
}

// ---------------------------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& db) : m_db(db) {
    // BEGIN runs in the constructor, so a Transaction that exists is always one that started.
    m_db.exec(QStringLiteral("BEGIN"));
}

Transaction::~Transaction() {
    // Rolls back only if neither commit nor a failed commit ended the transaction and one is still
    // open. Errors are swallowed because a destructor must not throw.
    if (!m_done && m_db.inTransaction()) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
        }
    }
}

// A second commit throws. After any failed commit, m_done is set so the destructor does not try
// another rollback.
void Transaction::commit() {
    if (m_done)
        throw DatabaseError(QStringLiteral("The transaction has already ended"));
    // The server ends a transaction in which a statement failed with a rollback, whatever COMMIT says: that is a
    // failure of the commit, never a success.
    if (ServerConnection* server = m_db.server(); server && PQtransactionStatus(server->handle()) == PQTRANS_INERROR) {
        m_done = true;
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
        }
        throw DatabaseError(QStringLiteral("The transaction was rolled back: a statement in it failed"));
    }
    try {
        m_db.exec(QStringLiteral("COMMIT"));
    } catch (const DatabaseError&) {
        // The original COMMIT error is rethrown once a rollback, if one is still needed, has been
        // tried.
        m_done = true;
        if (m_db.inTransaction()) {
            try {
                m_db.exec(QStringLiteral("ROLLBACK"));
            } catch (const DatabaseError&) {
            }
        }
        throw;
    }
    m_done = true;
}

// ---------------------------------------------------------------------------------------------------------------
// Checking a file

namespace {
// The tables every database of the shop holds.
constexpr const char* ShopTables = "'管理员','出版发行社','图书资料','零售单','人员资料','租借单'";
} // namespace

// Opens read-only without creating, so a missing file fails instead of being made. The handle is
// closed on every path, and it is null when the open itself failed.
void checkShopDatabase(const QString& file, QByteArrayView key) {
    sqlite3* db = nullptr;
    const auto failure = [&](const QString& what) {
        const QString engine = errorText(db);
        return DatabaseError(QStringLiteral("%1: %2").arg(what, engine), db ? sqlite3_errcode(db) : 0, engine);
    };
    try {
        db = openKeyed(file, key, true);
        sqlite3_stmt* statement = nullptr;
        const QByteArray tables =
            QByteArray("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (") + ShopTables + ")";
        if (sqlite3_prepare_v2(db, tables.constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw failure(QStringLiteral("Cannot read %1").arg(file));
        const int rc = sqlite3_step(statement);
        // An unreadable count gives -1. A file with five of the tables is refused as holding 5 of
        // the six.
        const int found = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW)
            throw failure(QStringLiteral("Cannot read %1").arg(file));
        if (found != 6)
            throw DatabaseError(QStringLiteral("%1 holds %2 of the six tables of the shop").arg(file).arg(found));

        // The quick check reads every page (and the cipher checks each page's authentication code): a
        // truncated or damaged file fails here.
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK)
            throw failure(QStringLiteral("Cannot check %1").arg(file));
        QString verdict;
        int stepRc;
        // Only the first line of the check is kept; a sound file gives the single line "ok", and
        // anything else is reported as the damage.
        while ((stepRc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (verdict.isEmpty())
                verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        if (stepRc != SQLITE_DONE)
            throw failure(QStringLiteral("Cannot check %1").arg(file));
        if (verdict != QLatin1String("ok"))
            throw DatabaseError(QStringLiteral("%1 is damaged: %2").arg(file, verdict), SQLITE_CORRUPT, verdict);
    } catch (...) {
        // sqlite3_close_v2 accepts a null handle, so a failed open reaches this line safely.
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}
