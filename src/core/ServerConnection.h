#pragma once

#include "core/DatabaseError.h"
#include "core/SqlDialect.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// The data layer's connection to a PostgreSQL server, through libpq. Statements are written as for the file's
// engine: each text is rewritten once (serverStatementText), prepared once per connection and kept by its text.
// Parameters travel as untyped text, so that the server reads each as the type its place asks for, as the file's
// engine reads a value by the column's affinity. Results come back in the forms the file gives.
class ServerConnection {
public:
    struct Prepared {
        QByteArray name;
        int parameterCount = 0;
        QStringList parameterNames;
        QStringList columns;
        std::vector<unsigned> types;
        std::vector<int> modifiers;
        std::vector<bool> tableColumn; // the column is a table's own, not an expression
        std::vector<unsigned> parameterTypes;
        bool query = false; // it only reads
    };

    // The text a parameter of this type is sent as, for a text the operator typed: a text that is no value of
    // the type matches nothing in a query, as on the file (a NULL), and is refused by the server in a write.
    static std::optional<QByteArray> parameterText(const Prepared& statement, int position, const QString& text);

    // Connects with a libpq connection string (keywords or URI) and, when given, a password that the string and
    // libpq's own files do not hold. Throws DatabaseError: its code is PasswordNeeded when the server asks for a
    // password that nothing gave.
    ServerConnection(const QString& connection, QByteArrayView password);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    std::shared_ptr<const Prepared> prepare(const QString& sql);
    // Runs a prepared statement with its values (null entries for NULL); the result whole, or DatabaseError.
    pg_result* execute(const Prepared& statement, const std::vector<QByteArray>& values,
                       const std::vector<bool>& nulls);
    // Runs a text of one or more statements without parameters, as written (the schema, maintenance).
    void execText(const QString& sql);

    bool inTransaction() const;
    qint64 changes() const { return m_changes; }
    QString serverVersion() const;
    QString databaseName() const;
    pg_conn* handle() const { return m_conn; }

    // The value of a result cell in the form the file's engine gives it.
    static QVariant valueOf(pg_result* result, int row, int column, unsigned type, int modifier);
    // The declared type the file's engine would report for a column of this type ("" for expressions).
    static QString declaredTypeOf(unsigned type, int modifier, bool tableColumn);
    // A message of the server or of libpq, without its trailing line break.
    static QString messageOf(pg_conn* conn, pg_result* result = nullptr);

    static constexpr int PasswordNeeded = -1001;
    static constexpr int ConnectionLost = DatabaseError::ConnectionLost;

private:
    void ensureConnected();
    void configure();
    [[noreturn]] void fail(pg_result* result, const QString& what);

    pg_conn* m_conn = nullptr;
    QHash<QString, std::shared_ptr<Prepared>> m_prepared;
    QStringList m_recent; // the texts of m_prepared, most recent last
    int m_nextName = 0;
    qint64 m_changes = 0;
    bool m_broken = false; // a statement found the connection gone while libpq still called it good
};
