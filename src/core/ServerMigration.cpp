/*
 * Copies a shop from a SQLCipher file into a PostgreSQL database that holds none of the shop's
 * rows yet, then compares the two. copyToServer first checks both engines and that the server is
 * empty, and lists each file table with the server columns it shares. In one server transaction it
 * then drops the plain indexes and streams each table through COPY in text format, built field by
 * field by copyField. After that it resets serials, rebuilds the indexes and summaries, and
 * commits. compareWithServer computes the same count-and-sum figures on both engines per table
 * through figuresOf, and lists the file tables that no list covers.
 */
#include "core/ServerMigration.h"

#include "core/Busy.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/SharedSettings.h"
#include "core/TextSearch.h"
#include "core/ServerConnection.h"

#include <libpq-fe.h>

#include <QStringBuilder>

#include <algorithm>

namespace {

// Chosen in sharedColumns from the server column's data_type; it decides how copyField writes a
// value and whether figuresOf sums the column.
enum class Kind { Integer, Money, Moment, Text };

struct Column {
    QString name;
    Kind kind;
};

// The columns are in the server's ordinal order. The same list builds both the COPY column list
// and the file SELECT, so value c of a file row lands in column c.
struct Table {
    QString name;
    QList<Column> columns;
};

// The shop's tables in the order they are copied; the summaries are made again from the bills on the server.
const QStringList CopiedTables{QStringLiteral("管理员"),     QStringLiteral("出版发行社"), QStringLiteral("图书资料"),
                               QStringLiteral("人员资料"),   QStringLiteral("零售单"),     QStringLiteral("租借单"),
                               QStringLiteral("租金收入"),   QStringLiteral("操作员资料"), QStringLiteral("操作员权限"),
                               QStringLiteral("操作员日志"), QStringLiteral("数据库标识"), QStringLiteral("押金流水"),
                               QStringLiteral("预约"),       QStringLiteral("租金减免"),   QStringLiteral("租借收银台"),
                               QStringLiteral("退货单"),     QStringLiteral("退货明细"),   QStringLiteral("库存流水"),
                               QStringLiteral("付款明细"),   QStringLiteral("钱箱记录"),
                               QStringLiteral("交班记录"),   QStringLiteral("交班付款"),   QStringLiteral("存取款"),
                               QStringLiteral("进货单"),     QStringLiteral("进货明细"),   QStringLiteral("盘点单"),
                               QStringLiteral("盘点明细"),   QStringLiteral("图书查询结果")};
// These tables are never copied: copyToServer only checks that they are empty on the server, and
// compareWithServer compares them afterwards.
const QStringList SummaryTables = QStringList{QStringLiteral("销售时段汇总"), QStringLiteral("销售图书月汇总"),
                                              QStringLiteral("销售出版社月汇总")} +
                                  refundSummaryTables();

// Wraps the name in double quotes and doubles any quote inside it, e.g. a"b becomes "a""b", so any
// table or column name can be spliced into statement text on either engine.
QString quotedName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The columns of a server table that the file's table has too, with their kinds.
QList<Column> sharedColumns(Database& file, Database& server, const QString& table) {
    QStringList fileColumns;
    // The pragma as a statement: the file's engine has no table-valued pragma functions.
    Statement info = file.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(table)));
    while (info.next())
        fileColumns << info.value(QStringLiteral("name")).toString();
    QList<Column> columns;
    // Only server columns that the file also has are kept, in server order. A server column
    // missing from the file is left out of the COPY list, so PostgreSQL fills it with its default;
    // a file column the server lacks is never read.
    Statement described = server.prepare(QStringLiteral(
        "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = current_schema() AND "
        "table_name = ? ORDER BY ordinal_position"));
    described.bindAll({table});
    while (described.next()) {
        const QString name = described.value(0).toString();
        if (!fileColumns.contains(name))
            continue;
        const QString type = described.value(1).toString();
        // A substring test on data_type: integer, bigint and smallint match "int", numeric becomes
        // Money, both timestamp types become Moment, and anything else is Text.
        const Kind kind = type.contains(QLatin1String("int"))         ? Kind::Integer
                          : type.contains(QLatin1String("numeric"))   ? Kind::Money
                          : type.contains(QLatin1String("timestamp")) ? Kind::Moment
                                                                      : Kind::Text;
        columns.append({name, kind});
    }
    return columns;
}

// A value of the file as a field of COPY's text format: "\N" for NULL, special characters escaped.
QByteArray copyField(const QVariant& value, Kind kind, const QString& where) {
    if (value.isNull())
        return QByteArrayLiteral("\\N");
    QString text;
    switch (kind) {
    case Kind::Money:
        // A REAL in the file goes through Money so it prints as a decimal amount. If Money throws,
        // the double is written with 17 significant digits, which round-trips it, and the server's
        // numeric parser accepts or refuses that.
        if (value.typeId() == QMetaType::Double) {
            try {
                text = Money::fromDouble(value.toDouble()).toString();
            } catch (const std::exception&) {
                text = QString::number(value.toDouble(), 'g', 17);
            }
        } else {
            text = value.toString().trimmed();
        }
        // Blank money text becomes NULL instead of a numeric parse error on the server.
        if (text.isEmpty())
            return QByteArrayLiteral("\\N");
        break;
    case Kind::Moment: {
        const QString stored = value.toString().trimmed();
        if (stored.isEmpty())
            return QByteArrayLiteral("\\N");
        // Text dates are parsed and rewritten in DateTimes' stored form. An unparsable one stops
        // the whole copy, and `where` names the table, row and column.
        const QDateTime moment = DateTimes::parseStored(stored);
        if (!moment.isValid())
            throw DatabaseError(QStringLiteral("%1不是日期时间：%2").arg(where, stored));
        text = DateTimes::storedText(moment);
        break;
    }
    case Kind::Integer:
        // A REAL in an integer column is truncated toward zero (3.9 becomes 3); other values pass
        // as trimmed text, and blank ones become NULL.
        text = value.typeId() == QMetaType::Double ? QString::number(qint64(value.toDouble())) : value.toString().trimmed();
        if (text.isEmpty())
            return QByteArrayLiteral("\\N");
        break;
    case Kind::Text:
        // A BLOB is decoded as UTF-8. A REAL in a text column is written as a Money amount rather
        // than the double's default text.
        text = value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
        if (value.typeId() == QMetaType::Double)
            text = Money::fromDouble(value.toDouble()).toString();
        break;
    }
    QByteArray bytes = text.toUtf8();
    // A PostgreSQL text value cannot hold a NUL byte, so the value fails with its location instead
    // of being cut short on the server.
    if (bytes.contains('\0'))
        throw DatabaseError(QStringLiteral("%1含有空字符").arg(where));
    QByteArray field;
    field.reserve(bytes.size());
    // Escapes backslash, tab, newline and carriage return, which would otherwise start an escape
    // or end a field or row. UTF-8 multibyte bytes are never ASCII, so they pass unchanged.
    for (const char c : bytes) {
        switch (c) {
        case '\\':
            field += "\\\\";
            break;
        case '\t':
            field += "\\t";
            break;
        case '\n':
            field += "\\n";
            break;
        case '\r':
            field += "\\r";
            break;
        default:
            field += c;
        }
    }
    return field;
}

// Any result other than 1 from PQputCopyData counts as a failure, and the message is taken from
// the connection.
void putCopyData(pg_conn* conn, const QByteArray& data) {
    if (PQputCopyData(conn, data.constData(), int(data.size())) != 1)
        throw DatabaseError(QStringLiteral("服务器未接收数据：") + ServerConnection::messageOf(conn));
}

// A null failure finishes the COPY; a message aborts it. Every pending result is drained so the
// connection can take statements again. The first non-OK message is thrown only on a normal end,
// because an aborted copy's error is expected while the caller rethrows its own exception.
void endCopy(pg_conn* conn, const char* failure) {
    if (PQputCopyEnd(conn, failure) != 1)
        throw DatabaseError(QStringLiteral("服务器未接收数据：") + ServerConnection::messageOf(conn));
    QString problem;
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && problem.isEmpty())
            problem = ServerConnection::messageOf(conn, result);
        PQclear(result);
    }
    if (!problem.isEmpty() && !failure)
        throw DatabaseError(QStringLiteral("复制失败：") + problem, 0, problem);
}

// Lets both the copy and the comparison skip any listed table that the file does not have.
bool fileHasTable(Database& file, const QString& table) {
    return file.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
               .toLongLong() > 0;
}

// Row count, and per integer or money column its sum in ten-thousandths and per column its values that are not
// NULL: the same statement on both engines.
QList<qint64> figuresOf(Database& db, const QString& table, const QList<Column>& columns) {
    // The list is count(*), then per column count(col) and, for Integer and Money, the scaled sum.
    // For example, [id Integer, title Text] gives count(*), count(id), sum(id), count(title). Both
    // engines get the same column list, so the results line up by index.
    QStringList parts{QStringLiteral("count(*)")};
    for (const Column& column : columns) {
        const QString name = quotedName(column.name);
        parts << QStringLiteral("count(%1)").arg(name);
        if (column.kind == Kind::Integer || column.kind == Kind::Money)
            parts << QStringLiteral("coalesce(sum(CAST(round(%1*10000) AS BIGINT)),0)").arg(name);
    }
    Statement figures = db.prepare(QStringLiteral("SELECT ") + parts.join(u',') + QStringLiteral(" FROM ") +
                                   quotedName(table));
    QList<qint64> values;
    // With no result row the list stays empty, and compareWithServer's value(0) then reads it as 0
    // rows.
    if (figures.next())
        for (int i = 0; i < figures.columnCount(); ++i)
            values << figures.value(i).toLongLong();
    return values;
}

} // namespace

// True when every table matches, which includes a report with no tables.
bool MigrationReport::equal() const {
    for (const MigrationTable& table : tables)
        if (!table.equal())
            return false;
    return true;
}

QString MigrationReport::text() const {
    QStringList lines;
    for (const MigrationTable& table : tables)
        lines << QStringLiteral("%1：文件 %2 行，服务器 %3 行%4")
                     .arg(table.name)
                     .arg(table.fileRows)
                     .arg(table.serverRows)
                     .arg(table.equal() ? QStringLiteral("，一致") : QStringLiteral("，不一致！"));
    if (!notCopied.isEmpty())
        lines << QStringLiteral("未迁移的表：") + notCopied.join(QStringLiteral("、"));
    lines << (equal() ? QStringLiteral("全部一致。") : QStringLiteral("有不一致的表，请检查！"));
    return lines.join(u'\n');
}

// Row counts go to fileRows and serverRows. Every further figure, both non-null counts and sums,
// must match as one list for sumsEqual.
MigrationReport compareWithServer(Database& file, Database& server) {
    MigrationReport report;
    for (const QString& name : CopiedTables + SummaryTables) {
        if (!fileHasTable(file, name))
            continue;
        const QList<Column> columns = sharedColumns(file, server, name);
        const QList<qint64> onFile = figuresOf(file, name, columns);
        const QList<qint64> onServer = figuresOf(server, name, columns);
        // mid(1) drops the leading count(*), so sumsEqual covers only the per-column figures.
        MigrationTable table{name, onFile.value(0), onServer.value(0), onFile.mid(1) == onServer.mid(1)};
        report.tables.append(table);
    }
    Statement tables = file.prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (tables.next()) {
        const QString name = tables.value(0).toString();
        // Lists in name order every file table that is neither copied, a summary, nor one of
        // TextSearch's file tables.
        if (!CopiedTables.contains(name) && !SummaryTables.contains(name) && !TextSearch::fileTables().contains(name))
            report.notCopied << name;
    }
    return report;
}

MigrationReport copyToServer(Database& file, Database& server,
                             const std::function<bool(qint64 done, qint64 total)>& progress) {
    // The raw libpq handle used below requires the server side to be PostgreSQL.
    if (file.engine() != DatabaseEngine::SQLCipher || server.engine() != DatabaseEngine::PostgreSQL)
        throw DatabaseError(QStringLiteral("迁移需要打开的数据库文件和服务器数据库"));
    Busy::Scope busy;
    // The schema must exist before sharedColumns reads the server's column lists, or those lists
    // would come back empty.
    ensureSchema(server);

    QList<Table> tables;
    qint64 total = 0;
    // total sums the file rows of the tables that will be copied and serves only as the progress
    // denominator.
    for (const QString& name : CopiedTables) {
        if (!fileHasTable(file, name))
            continue;
        tables.append({name, sharedColumns(file, server, name)});
        total += file.scalar(QStringLiteral("SELECT count(*) FROM ") + quotedName(name)).toLongLong();
    }
    const QString identity = QStringLiteral("数据库标识"); // a new server database has one of its own
    // One row in any copied or summary table other than the identity table stops the copy before
    // anything on the server changes.
    for (const QString& name : CopiedTables + SummaryTables)
        if (name != identity && server.scalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM ") + quotedName(name) + u')').toLongLong() != 0)
            throw DatabaseError(QStringLiteral("服务器数据库不是空的：表 %1 已有数据").arg(name));

    pg_conn* conn = server.server()->handle();
    // Everything up to commit runs in this one transaction, so a throw, including a cancel, undoes
    // the truncates, copies and index drops together.
    Transaction transaction(server);
    // A shop of years is a copy of minutes: the limit that stops a statement of the counter that hangs (a minute)
    // does not hold for it. The operator follows it and may cancel it.
    server.execBatch(QStringLiteral("SET LOCAL statement_timeout = 0"));
    // The bills' summaries are made once from all bills at the end instead of line by line.
    server.execBatch(QStringLiteral("ALTER TABLE 零售单 DISABLE TRIGGER USER"));
    // So are the tables' indexes (but for the keys that keep rows apart): built from all rows at once after the
    // copy instead of row by row while it runs, where the trigram indexes of the searched columns took most of it.
    QStringList indexes;
    {
        // Builds one placeholder per copied table for the IN list, so the query finds exactly the
        // non-primary, non-unique indexes of these tables in the current schema.
        QStringList marks;
        QVariantList names;
        for (const Table& table : tables) {
            marks << QStringLiteral("?");
            names << table.name;
        }
        Statement found = server.prepare(
            QStringLiteral("SELECT i.indexrelid::regclass::text, pg_get_indexdef(i.indexrelid) FROM pg_index i "
                           "JOIN pg_class t ON t.oid = i.indrelid WHERE t.relnamespace = current_schema()::regnamespace "
                           "AND NOT i.indisprimary AND NOT i.indisunique AND t.relname IN (%1) ORDER BY 1")
                .arg(marks.join(u',')));
        found.bindAll(names);
        QStringList dropped;
        // Each definition is saved before its index is dropped so it can be run again verbatim
        // after the copy. regclass::text already quotes the names where needed.
        while (found.next()) {
            dropped << found.value(0).toString();
            indexes << found.value(1).toString();
        }
        for (const QString& index : dropped)
            server.execBatch(QStringLiteral("DROP INDEX ") + index);
    }
    qint64 done = 0;
    // The first call shows the total before any row is sent; returning false cancels before the
    // first COPY.
    if (progress && !progress(0, total))
        throw DatabaseError(QStringLiteral("迁移已取消"));
    for (const Table& table : tables) {
        // Emptied in this transaction (the identity: the shop keeps its own), the table takes its rows frozen and
        // marked visible to all: the server's index-only reads work at once, with no vacuum of the copy to wait for.
        server.execBatch(QStringLiteral("TRUNCATE ") + quotedName(table.name));
        QStringList names;
        for (const Column& column : table.columns)
            names << quotedName(column.name);
        // FREEZE is accepted only because the table was truncated earlier in this same
        // transaction.
        const QString copy =
            QStringLiteral("COPY %1(%2) FROM STDIN WITH (FREEZE)").arg(quotedName(table.name), names.join(u','));
        {
            // PGRES_COPY_IN means the server now waits for rows; any other status carries the
            // server's reason and ends the copy.
            PGresult* started = PQexec(conn, copy.toUtf8().constData());
            const bool ok = PQresultStatus(started) == PGRES_COPY_IN;
            const QString reason = ServerConnection::messageOf(conn, started);
            PQclear(started);
            if (!ok)
                throw DatabaseError(QStringLiteral("复制失败：") + reason, 0, reason);
        }
        try {
            // Selects the same quoted columns as the COPY, in rowid order.
            Statement rows = file.prepare(QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") +
                                          quotedName(table.name) + QStringLiteral(" ORDER BY rowid"));
            QByteArray batch;
            qint64 row = 0;
            while (rows.next()) {
                ++row;
                for (int c = 0; c < table.columns.size(); ++c) {
                    if (c > 0)
                        batch += '\t';
                    // `where` carries the table, the 1-based row number and the column, for any
                    // error copyField raises.
                    const QString where =
                        QStringLiteral("表 %1 第 %2 行的%3").arg(table.name).arg(row).arg(table.columns[c].name);
                    batch += copyField(rows.value(c), table.columns[c].kind, where);
                }
                batch += '\n';
                // Rows are sent in batches just over 1 MiB (1 << 20 = 1048576 bytes), which keeps
                // the number of libpq calls low.
                if (batch.size() > (1 << 20)) {
                    putCopyData(conn, batch);
                    batch.clear();
                }
                // done counts rows across all tables. With total 50000, progress is asked at 20000
                // and 40000, then once more with total after the indexes and summaries.
                if (++done % 20000 == 0 && progress && !progress(done, total))
                    throw DatabaseError(QStringLiteral("迁移已取消"));
            }
            if (!batch.isEmpty())
                putCopyData(conn, batch);
            endCopy(conn, nullptr);
        } catch (...) {
            if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
                endCopy(conn, "cancelled");
            throw;
        }
        // The table's serial goes on after the highest copied.
        const bool serial = std::any_of(table.columns.cbegin(), table.columns.cend(),
                                        [](const Column& c) { return c.name == QStringLiteral("序号"); });
        if (serial)
            server.execBatch(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1','序号'), coalesce(max(序号),0)+1, "
                                        "false) FROM %2")
                             .arg(table.name, quotedName(table.name)));
    }
    // Applies to this transaction only and gives the index rebuilds below more memory to sort all
    // rows in.
    server.execBatch(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
    for (const QString& index : indexes)
        server.execBatch(index);
    // Triggers come back on before the summaries are rebuilt, so later bills update them row by
    // row again.
    server.execBatch(QStringLiteral("ALTER TABLE 零售单 ENABLE TRIGGER USER"));
    server.execBatch(serverSummaryRebuildText());
    server.execBatch(serverRefundSummaryRebuildText());
    // The file has no shared settings: the shop's are those of this till's Config.ini.
    seedSharedSettings(server, Settings::current());
    // The last chance to cancel; returning false still undoes the whole copy.
    if (progress && !progress(total, total))
        throw DatabaseError(QStringLiteral("迁移已取消"));
    transaction.commit();
    {
        // ANALYZE runs after the commit in its own transaction, again with no timeout, so the
        // planner has statistics for the new rows before the comparison reads them.
        Transaction analyse(server);
        server.execBatch(QStringLiteral("SET LOCAL statement_timeout = 0; ANALYZE"));
        analyse.commit();
    }
    return compareWithServer(file, server);
}
