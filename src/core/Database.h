#pragma once

#include "core/DatabaseError.h"
#include "core/Secrets.h"
#include "core/SqlDialect.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class ServerConnection;

// One prepared statement. Values bind by position (placeholders in order) or by name (":name");
// a QDateTime binds as its stored text, a QString as text, integers as integers, a null QVariant as NULL.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql); // throws DatabaseError
    Statement(ServerConnection* server, const QString& sql); // throws DatabaseError
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const;
    void bind(int position, const QVariant& value);        // position counts from 1
    void bind(const QString& name, const QVariant& value); // name with its ":"
    void bindAll(const QVariantList& values);              // value i to placeholder i+1; count must match

    bool next();  // steps; true while a row is there
    void exec();  // steps to the end, discarding rows
    void reset(); // ready to run again with the same bindings

    int columnCount() const;
    QString columnName(int column) const;
    QString columnDeclaredType(int column) const; // "" for expressions
    int columnIndex(const QString& name) const;   // -1 when absent
    QStringList columnNames() const;

    // The current row's value: qint64, double, QString, QByteArray or a null QVariant.
    QVariant value(int column) const;
    QVariant value(const QString& name) const; // throws DatabaseError for an unknown column
    // The value as plain text: integers in decimal, REALs as money text ("12.5", "12"), text as stored,
    // NULL as "".
    QString text(const QString& name) const;

private:
    struct ServerPart;
    bool prepared() const { return m_stmt || m_server; }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::unique_ptr<ServerPart> m_server; // the statement on the server engine
};

// The one connection to the shop's database: the encrypted file, or a PostgreSQL server (several tills).
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating a missing file) with the password, in exclusive locking mode with full auto-vacuum
    // and synchronous=FULL, takes the exclusive lock at once and proves the password with a read of
    // sqlite_master. Throws DatabaseError for a wrong password, a foreign or damaged file, a missing
    // folder, or a file held by another connection; the object is then closed.
    void open(const QString& file, const QString& password);
    void open(const QString& file, QByteArrayView key); // the password as UTF-8 bytes
    // Connects to a PostgreSQL server with a libpq connection string (keywords or URI); password is used when
    // the string and libpq's own files (the password file, the service file) hold none. Throws DatabaseError:
    // code() is ServerConnection::PasswordNeeded when the server asks for a password that nothing gave.
    void openServer(const QString& connection, QByteArrayView password = {});
    void close();
    bool isOpen() const { return m_db != nullptr || m_server != nullptr; }
    DatabaseEngine engine() const { return m_dialect.engine(); }
    // The pieces of SQL that the engines write differently.
    const SqlDialect& dialect() const { return m_dialect; }
    // The server's version ("15.4") on the server engine, "" on the file.
    QString serverVersion() const;
    QString fileName() const { return m_file; }
    // True when the last open found no database in the file (missing, empty or a single byte) and created
    // a new, empty one.
    bool wasCreated() const { return m_created; }

    Statement prepare(const QString& sql);
    // Runs one statement with values bound in placeholder order.
    void exec(const QString& sql, const QVariantList& values = {});
    // Runs a text of several statements in order; the first failure stops it (earlier ones keep effect).
    void execBatch(const QString& sql);
    // The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});

    bool inTransaction() const;
    qint64 lastInsertRowId() const;
    // Makes the numbering of one series of documents (bill numbers, refund numbers, ...) wait for the other tills
    // that number the same series, until this transaction ends; call it inside the transaction, before the
    // highest number is read. On the server a transaction-scoped advisory lock; the file has one writer at a time.
    void lockSeries(const QString& series);
    int changes() const;

    // A backup of the open database into path, encrypted with the same password: a byte copy of the file
    // between transactions, the engine's online backup while one is open. Written to a temporary file beside
    // it, synced and renamed into place, so an interrupted backup keeps the old one whole.
    void backupTo(const QString& path);
    void vacuum();

    // Called every `instructions` steps of the engine while a statement runs, so that a long statement (an
    // index built at start-up) can keep a window painted. An empty handler removes it.
    void setProgressHandler(std::function<void()> handler, int instructions = 200000);

    sqlite3* handle() const { return m_db; }                // null on the server engine
    ServerConnection* server() const { return m_server.get(); } // null on the file

private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<ServerConnection> m_server;
    SqlDialect m_dialect;
    QString m_file;
    SecretBytes m_key;     // kept for the backup, in guarded memory; wiped on close
    int m_copySource = -1; // the file opened for the backup's byte copy; closed after the connection
    bool m_created = false;
    std::function<void()> m_progress;
};

// One write: begins at construction; commit() makes it last; destruction without commit rolls back.
class Transaction {
public:
    explicit Transaction(Database& db); // throws DatabaseError
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit(); // throws DatabaseError (and then rolls back)

private:
    Database& m_db;
    bool m_done = false;
};

// Checks that file is a whole database of the shop that opens with key: it holds the six tables and passes the
// engine's quick check of every page. Opens the file read-only and changes none of its bytes. Throws
// DatabaseError saying what is wrong.
void checkShopDatabase(const QString& file, QByteArrayView key);
