/*
 * Connects the data layer to a PostgreSQL server through libpq and makes the server's answers look
 * like the file engine's. The constructor connects and runs configure; prepare rewrites a text
 * with serverStatementText, prepares and describes it, and caches the result by its text in
 * m_prepared, with m_recent keeping the use order for eviction. execute runs a statement with text
 * parameters and returns the raw result; valueOf and declaredTypeOf turn its cells and column
 * types into the file's forms. fail sorts errors: a lost connection clears the cache and sets
 * m_broken, so the next prepare or execText resets the session through ensureConnected. execute
 * itself does not check the connection, so it relies on prepare having just done so.
 */
#include "core/ServerConnection.h"

#include "core/Busy.h"
#include "core/DatabaseError.h"
#include "core/DateTimes.h"

#include <QRegularExpression>

#include <libpq-fe.h>

#include <sodium.h>

#include <cstring>

namespace {

// The types whose values the file's engine gives as its own kinds.
constexpr unsigned BoolType = 16;
constexpr unsigned ByteaType = 17;
constexpr unsigned Int8Type = 20;
constexpr unsigned Int2Type = 21;
constexpr unsigned Int4Type = 23;
constexpr unsigned TextType = 25;
constexpr unsigned OidType = 26;
constexpr unsigned Float4Type = 700;
constexpr unsigned Float8Type = 701;
constexpr unsigned BpcharType = 1042;
constexpr unsigned VarcharType = 1043;
constexpr unsigned DateType = 1082;
constexpr unsigned TimestampType = 1114;
constexpr unsigned TimestampTzType = 1184;
constexpr unsigned NumericType = 1700;

// How long one statement of the window thread may run before the server stops it.
constexpr const char* StatementTimeout = "60s";

// Prepared statements a connection keeps (the query analyser prepares whatever is typed).
constexpr int MaxPrepared = 400;

// Owns one libpq result and clears it when the scope ends, including when fail throws; release
// hands the result to the caller, who must then clear it.
class Result {
public:
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return m_result; }
    PGresult* release() {
        PGresult* r = m_result;
        m_result = nullptr;
        return r;
    }

private:
    PGresult* m_result;
};

// An empty query counts as success, so a text with no statement raises no error.
bool succeeded(PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

// A money text of the server ("12.5000") in the file's form: a whole number as an integer, anything else as the
// nearest double.
QVariant numericValue(const char* text, int length) {
    // "12.0000" has only zeros after the point, so "12" becomes the integer 12; "12.5000" fails
    // that test and becomes the double 12.5; "-3" has no point and is read whole. A whole number
    // beyond qint64 fails toLongLong and falls through to the double, and a text neither parse
    // accepts comes back as text.
    const QByteArray bytes(text, length);
    const qsizetype point = bytes.indexOf('.');
    bool whole = point < 0;
    if (!whole) {
        whole = true;
        for (qsizetype i = point + 1; i < bytes.size(); ++i)
            if (bytes.at(i) != '0')
                whole = false;
    }
    if (whole) {
        bool ok = false;
        const qint64 value = (point < 0 ? bytes : bytes.left(point)).toLongLong(&ok);
        if (ok)
            return QVariant::fromValue<qint64>(value);
    }
    bool ok = false;
    const double value = bytes.toDouble(&ok);
    return ok ? QVariant(value) : QVariant(QString::fromLatin1(bytes));
}

// A timestamp text of the server ("2016-02-29 10:11:12.5") as the program stores a moment on the file. The column's
// precision keeps the form the program writes into it: whole seconds ("yyyy-MM-dd hh:mm:ss", timestamp(6): the
// returns', fees' and logins' times), or with three digits of milliseconds and the date alone at midnight
// (timestamp(3): the bills', books', persons' and loans' times).
QString timestampText(const char* text, int length, int precision) {
    // The modifier is the column's declared precision. With 6, "2016-02-29 10:11:12" is returned
    // as it is. Any other precision takes the milliseconds path: "…10:11:12.5" becomes
    // "…10:11:12.500", and "2016-02-29 00:00:00" with no fraction becomes "2016-02-29". A longer
    // fraction is cut, not rounded: ".123456" becomes ".123".
    QString value = QString::fromLatin1(text, length);
    if (precision == 6 && value.size() == 19)
        return value;
    const qsizetype point = value.indexOf(u'.');
    QString fraction = point >= 0 ? value.mid(point + 1).left(3) : QString();
    while (fraction.size() < 3)
        fraction += u'0';
    if (point >= 0)
        value.truncate(point);
    if (value.size() == 19 && value.endsWith(QLatin1String(" 00:00:00")) && fraction == QLatin1String("000"))
        return value.left(10);
    return value + u'.' + fraction;
}

} // namespace

ServerConnection::ServerConnection(const QString& connection, QByteArrayView password) {
    Busy::Scope busy;
    const QByteArray dsn = connection.toUtf8();
    QByteArray secret(password.data(), password.size());
    // The arrays end at the first nullptr, so clearing keywords[3] leaves the password out, and
    // libpq falls back to its own sources. The last argument, 1, lets the dbname value be a whole
    // connection string or URI.
    const char* keywords[] = {"dbname", "fallback_application_name", "client_encoding", "password", nullptr};
    const char* values[] = {dsn.constData(), "Pagoraq", "UTF8", secret.isEmpty() ? nullptr : secret.constData(),
                            nullptr};
    if (secret.isEmpty())
        keywords[3] = nullptr;
    m_conn = PQconnectdbParams(keywords, values, 1);
    // The password copy is wiped as soon as libpq has taken it, whether or not the connection
    // worked.
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (!m_conn)
        throw DatabaseError(QStringLiteral("无法连接数据库服务器：内存不足"));
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const bool needsPassword = PQconnectionNeedsPassword(m_conn) != 0;
        // The message is read before PQfinish, which frees the connection that holds it.
        const QString reason = messageOf(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DatabaseError(QStringLiteral("无法连接数据库服务器：") + reason, needsPassword ? PasswordNeeded : 0, reason);
    }
    try {
        configure();
    } catch (...) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
}

ServerConnection::~ServerConnection() {
    if (m_conn)
        PQfinish(m_conn);
}

void ServerConnection::configure() {
    // Dates and times in ISO form, every statement of the window thread bounded in time, and a quiet connection:
    // notices of the server (an index that exists already) are no concern of the operator.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    // These are session settings, so a reset loses them; ensureConnected therefore runs configure
    // again. Both timeouts use the same value.
    const QString settings = QStringLiteral("SET datestyle = 'ISO, YMD'; SET statement_timeout = '%1'; "
                                            "SET lock_timeout = '%1'; SET extra_float_digits = 1; "
                                            "SET standard_conforming_strings = on")
                                 .arg(QString::fromLatin1(StatementTimeout));
    Result result(PQexec(m_conn, settings.toUtf8().constData()));
    if (!succeeded(result.get()))
        fail(result.get(), QStringLiteral("Cannot configure the connection"));
}

QString ServerConnection::messageOf(pg_conn* conn, pg_result* result) {
    const char* text = result ? PQresultErrorMessage(result) : nullptr;
    // The result's own message is preferred; when there is none, the connection's message is used.
    // trimmed drops libpq's trailing line break.
    if (!text || !*text)
        text = conn ? PQerrorMessage(conn) : "no connection";
    return QString::fromUtf8(text).trimmed();
}

void ServerConnection::fail(pg_result* result, const QString& what) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString engine = primary && *primary ? QString::fromUtf8(primary) : messageOf(m_conn, result);
    // Lost: libpq says so, or the server ended the session (a connection error or an administrator's or a
    // crash's shutdown), or libpq failed before any answer of the server (no SQLSTATE: a write into a connection
    // the server had closed comes back so, with libpq's status not yet bad).
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray sqlState = state ? QByteArray(state) : QByteArray();
    // For example, SQLSTATE "08006" or "57P01" counts as lost and throws ConnectionLost, while
    // "23505" throws an ordinary error with code 0 and the given prefix.
    const bool lost = PQstatus(m_conn) == CONNECTION_BAD || sqlState.isEmpty() || sqlState.startsWith("08") ||
                      sqlState.startsWith("57P");
    if (lost) {
        // Statements prepared on the server die with its session, so the cache is emptied to keep
        // it from naming them.
        m_prepared.clear();
        m_recent.clear();
        m_broken = true; // the next statement connects again
        throw DatabaseError(QStringLiteral("与数据库服务器的连接已断开：") + engine, ConnectionLost, engine);
    }
    throw DatabaseError(what + QStringLiteral(": ") + engine, 0, engine);
}

void ServerConnection::ensureConnected() {
    if (PQstatus(m_conn) == CONNECTION_OK && !m_broken)
        return;
    // PQreset reopens with the parameters of the first connect. If it fails, the status stays bad,
    // so the next call tries again.
    m_broken = false;
    // The connection was lost: its prepared statements and any open transaction went with it. One new try.
    m_prepared.clear();
    m_recent.clear();
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString reason = messageOf(m_conn);
        throw DatabaseError(QStringLiteral("无法连接数据库服务器：") + reason, ConnectionLost, reason);
    }
    configure();
}

std::shared_ptr<const ServerConnection::Prepared> ServerConnection::prepare(const QString& sql) {
    ensureConnected();
    // A cache hit moves the text to the end of m_recent, so eviction takes the least recently
    // used. The connection check comes first, so a reset empties the cache before the lookup.
    if (auto found = m_prepared.find(sql); found != m_prepared.end()) {
        m_recent.removeOne(sql);
        m_recent << sql;
        return found.value();
    }
    Busy::Scope busy;
    const ServerStatementText text = serverStatementText(sql);
    auto prepared = std::make_shared<Prepared>();
    // Names count up over the object's life ("p1", "p2", …) and are never reused, even after a
    // reset.
    prepared->name = "p" + QByteArray::number(++m_nextName);
    prepared->parameterCount = text.parameterCount;
    prepared->parameterNames = text.parameterNames;
    {
        // With no types given, the server infers each parameter's type from its place; describing
        // the statement then reports those inferred types, which parameterText uses.
        Result result(PQprepare(m_conn, prepared->name.constData(), text.text.toUtf8().constData(), 0, nullptr));
        if (!succeeded(result.get()))
            fail(result.get(), QStringLiteral("Cannot prepare statement"));
    }
    Result description(PQdescribePrepared(m_conn, prepared->name.constData()));
    if (!succeeded(description.get()))
        fail(description.get(), QStringLiteral("Cannot prepare statement"));
    for (int p = 0; p < PQnparams(description.get()); ++p)
        prepared->parameterTypes.push_back(PQparamtype(description.get(), p));
    // The verb is the leading run of letters: "  select * from t" gives "SELECT". A statement
    // opening with "WITH" is not marked as a query.
    const QString verb = text.text.trimmed().section(QRegularExpression(QStringLiteral("[^A-Za-z]")), 0, 0).toUpper();
    prepared->query = verb == QLatin1String("SELECT") || verb == QLatin1String("VALUES");
    const int columns = PQnfields(description.get());
    for (int c = 0; c < columns; ++c) {
        prepared->columns << QString::fromUtf8(PQfname(description.get(), c));
        prepared->types.push_back(PQftype(description.get(), c));
        prepared->modifiers.push_back(PQfmod(description.get(), c));
        prepared->tableColumn.push_back(PQftable(description.get(), c) != 0);
    }
    m_prepared.insert(sql, prepared);
    m_recent << sql;
    // When the 401st text arrives, the oldest is dropped. Inside a transaction only the cache
    // entry goes and the server keeps its statement; the DEALLOCATE's outcome is not checked.
    while (m_recent.size() > MaxPrepared) {
        const QString oldest = m_recent.takeFirst();
        const auto gone = m_prepared.take(oldest);
        if (gone && !inTransaction()) {
            Result r(PQexec(m_conn, ("DEALLOCATE " + gone->name).constData()));
        }
    }
    return prepared;
}

pg_result* ServerConnection::execute(const Prepared& statement, const std::vector<QByteArray>& values,
                                     const std::vector<bool>& nulls) {
    Busy::Scope busy;
    // nulls must have at least as many entries as values. The pointers refer into values, which
    // must live until PQexecPrepared returns.
    std::vector<const char*> pointers(values.size());
    std::vector<int> lengths(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        pointers[i] = nulls[i] ? nullptr : values[i].constData();
        lengths[i] = int(values[i].size());
    }
    Result result(PQexecPrepared(m_conn, statement.name.constData(), int(values.size()), pointers.data(),
                                 lengths.data(), nullptr, 0));
    if (!succeeded(result.get()))
        fail(result.get(), QStringLiteral("The statement failed"));
    const char* tuples = PQcmdTuples(result.get());
    // PQcmdTuples gives an empty text for commands that report no row count, so such commands
    // leave 0.
    m_changes = tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
    return result.release();
}

void ServerConnection::execText(const QString& sql) {
    ensureConnected();
    Busy::Scope busy;
    Result result(PQexec(m_conn, sql.toUtf8().constData()));
    // execText leaves the change count as it was.
    if (!succeeded(result.get()))
        fail(result.get(), QStringLiteral("The statements failed"));
    // A text may change tables that prepared statements read: they are planned again on their next run.
}

bool ServerConnection::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A failed transaction that is still open (INERROR) counts, as does a command in progress.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

QString ServerConnection::serverVersion() const {
    const char* version = PQparameterStatus(m_conn, "server_version");
    return version ? QString::fromUtf8(version) : QString();
}

QString ServerConnection::databaseName() const {
    const char* name = PQdb(m_conn);
    return name ? QString::fromUtf8(name) : QString();
}

std::optional<QByteArray> ServerConnection::parameterText(const Prepared& statement, int position,
                                                          const QString& text) {
    // Positions start at 1. A position beyond the described parameters gets type 0 and is accepted
    // as typed. For example, "abc" for an int4 parameter yields nullopt in a query but is sent in
    // a write. Only the trimmed copy is checked; the text sent is the one given.
    const std::size_t index = std::size_t(position - 1);
    const unsigned type = index < statement.parameterTypes.size() ? statement.parameterTypes[index] : 0;
    bool valid = true;
    const QString trimmed = text.trimmed();
    switch (type) {
    case Int2Type:
    case Int4Type:
    case Int8Type:
        trimmed.toLongLong(&valid);
        break;
    case NumericType:
    case Float4Type:
    case Float8Type:
        trimmed.toDouble(&valid);
        break;
    case TimestampType:
    case TimestampTzType:
    case DateType:
        valid = DateTimes::parseStored(trimmed).isValid();
        break;
    default:
        break;
    }
    if (!valid && statement.query)
        return std::nullopt;
    return text.toUtf8();
}

QVariant ServerConnection::valueOf(pg_result* result, int row, int column, unsigned type, int modifier) {
    if (PQgetisnull(result, row, column))
        return {};
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (type) {
    case BoolType:
        // The server sends booleans as "t" or "f", and they become 1 or 0, matching
        // declaredTypeOf's "integer".
        return QVariant::fromValue<qint64>(text[0] == 't' ? 1 : 0);
    case Int2Type:
    case Int4Type:
    case Int8Type:
    case OidType:
        return QVariant::fromValue<qint64>(QByteArray(text, length).toLongLong());
    case Float4Type:
    case Float8Type:
        return QVariant(QByteArray(text, length).toDouble());
    case NumericType:
        return numericValue(text, length);
    // Dates are not converted here and come back as text through the default branch.
    case TimestampType:
    case TimestampTzType:
        return QVariant(timestampText(text, length, modifier));
    case ByteaType: {
        size_t size = 0;
        // libpq turns bytea's escaped text form into raw bytes; the buffer is copied and then
        // freed with PQfreemem.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(value);
    }
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

QString ServerConnection::declaredTypeOf(unsigned type, int modifier, bool tableColumn) {
    if (!tableColumn)
        return {};
    switch (type) {
    case Int2Type:
    case Int4Type:
    case Int8Type:
    case BoolType:
        return QStringLiteral("integer");
    case NumericType:
        // numeric(19,4) holds money: its modifier is ((precision << 16) | scale) + 4.
        return modifier >= 4 && ((modifier - 4) & 0xffff) == 4 ? QStringLiteral("Currency")
                                                                : QStringLiteral("numeric");
    case Float4Type:
    case Float8Type:
        return QStringLiteral("real");
    case TimestampType:
    case TimestampTzType:
        return QStringLiteral("datetime");
    case DateType:
        return QStringLiteral("date");
    case TextType:
    case VarcharType:
    case BpcharType:
        return QStringLiteral("varchar");
    case ByteaType:
        return QStringLiteral("blob");
    default:
        return {};
    }
}
