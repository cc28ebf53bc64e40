/*
 * Builds the SQL text that creates, fills and keeps up the three refund summary tables, for the
 * file's engine and for the server. addTo makes the statements that add deltas to one keyed row.
 * refundShare uses it to add or take away the share of one head or line row, and the triggers call
 * it with OLD and NEW. fillText computes all three tables from 退货单 and 退货明细 with the same hour,
 * month and money expressions as the triggers, so a fresh fill and the trigger updates agree. The
 * public functions wrap these into a full rebuild (file), a create-if-missing with one trigger
 * function per table (server), and a server refill.
 */
#include "core/Schema.h"

#include "core/SqlDialect.h"

#include <QStringBuilder>

// The refunds' summaries, beside the sales summaries and kept the same way, so that the sales report nets refunds
// without reading years of refund lines: the refunds of every hour (count, books, amount paid out) and the refunded
// lines of every month by book and by publisher (books, amount paid out, and their value at the bill's prices
// (原价金额), which is what the report's book and publisher figures count). Sums of money are whole
// ten-thousandths. Triggers on 退货单 and 退货明细 keep them in step with every write.

namespace {

// For example, 12.34 gives 123400. A null amount gives 0 rather than null, so a sum it enters
// never turns null.
QString units(const QString& value) {
    return QStringLiteral("coalesce(CAST(round(%1*10000) AS BIGINT),0)").arg(value);
}

// Adds `deltas` (column, SQL) to the row of `table` whose key columns hold `keys` (column, SQL). The server upserts;
// the file's engine has no upsert, so there a row of zeros comes first when there is none.
QString addTo(const SqlDialect& d, const QString& table, const QList<std::pair<QString, QString>>& keys,
              const QList<std::pair<QString, QString>>& deltas) {
    QStringList keyNames, keyValues, allNames, values, sets, where;
    for (const auto& [column, value] : keys) {
        keyNames << column;
        keyValues << value;
        where << column % u'=' % value;
    }
    allNames = keyNames;
    // The row the file's engine inserts when the key is new: the key values followed by one 0 per
    // delta. The UPDATE that follows then adds the deltas, so a new key and an existing one take
    // the same two statements.
    QStringList zeros = keyValues;
    values = keyValues;
    for (const auto& [column, value] : deltas) {
        allNames << column;
        values << value;
        zeros << QStringLiteral("0");
    }
    if (d.engine() == DatabaseEngine::PostgreSQL) {
        for (const auto& [column, value] : deltas)
            sets << column % QStringLiteral("=s.") % column % QStringLiteral("+excluded.") % column;
        return QStringLiteral("INSERT INTO ") % table % QStringLiteral(" AS s(") % allNames.join(u',') %
               QStringLiteral(") VALUES(") % values.join(u',') % QStringLiteral(") ON CONFLICT (") %
               keyNames.join(u',') % QStringLiteral(") DO UPDATE SET ") % sets.join(u',') % QStringLiteral(";\n");
    }
    // The WHERE repeats the key expressions, so they are evaluated again against the same NEW or
    // OLD row.
    for (const auto& [column, value] : deltas)
        sets << column % u'=' % column % u'+' % value;
    return QStringLiteral("INSERT OR IGNORE INTO ") % table % u'(' % allNames.join(u',') % QStringLiteral(") VALUES(") %
           zeros.join(u',') % QStringLiteral(");\nUPDATE ") % table % QStringLiteral(" SET ") % sets.join(u',') %
           QStringLiteral(" WHERE ") % where.join(QStringLiteral(" AND ")) % QStringLiteral(";\n");
}

// The statements that add (sign 1) or take away (sign -1) the share of the row `row` (NEW or OLD) of 退货单 (head)
// or 退货明细 (a line).
QString refundShare(const SqlDialect& d, const QString& row, bool head, int sign) {
    // The sign goes into every delta as text, so the same statements add a share on insert and
    // take it away on delete.
    const QString n = QString::number(sign);
    // A null time becomes the key '', so the row can still be found by = (null never equals
    // anything) and can sit in the primary key.
    const QString hour =
        QStringLiteral("coalesce(") % d.hourKey(row % QStringLiteral(".退货时间")) % QStringLiteral(",'')");
    const QString month =
        QStringLiteral("coalesce(") % d.monthKey(row % QStringLiteral(".退货时间")) % QStringLiteral(",'')");
    const QString hourTable = QStringLiteral("退货时段汇总");
    // A head adds one to the hour's refund count and its 退货金额 to the hour's amount. A line adds
    // its quantity to the hour, and quantity, amount and 原价金额 to both monthly tables.
    if (head)
        return addTo(d, hourTable, {{QStringLiteral("时段"), hour}},
                     {{QStringLiteral("退货单数"), n},
                      {QStringLiteral("金额"), QString(n % u'*' % units(row % QStringLiteral(".退货金额")))}});
    const QString quantity = n % QStringLiteral("*coalesce(") % row % QStringLiteral(".数量,0)");
    const QString paid = n % u'*' % units(row % QStringLiteral(".金额"));
    const QString value = n % u'*' % units(row % QStringLiteral(".原价金额"));
    const QList<std::pair<QString, QString>> lineDeltas{
        {QStringLiteral("数量"), quantity}, {QStringLiteral("金额"), paid}, {QStringLiteral("原价金额"), value}};
    // A null code or publisher becomes '', and the cast to text lets the key match the text key
    // columns.
    const auto keyOf = [&](const QString& column) -> QString {
        return QStringLiteral("CAST(coalesce(") % row % u'.' % column % QStringLiteral(",'') AS TEXT)");
    };
    return addTo(d, hourTable, {{QStringLiteral("时段"), hour}}, {{QStringLiteral("数量"), quantity}}) %
           addTo(d, QStringLiteral("退货图书月汇总"),
                 {{QStringLiteral("月份"), month}, {QStringLiteral("内部编码"), keyOf(QStringLiteral("内部编码"))}},
                 lineDeltas) %
           addTo(d, QStringLiteral("退货出版社月汇总"),
                 {{QStringLiteral("月份"), month}, {QStringLiteral("出版发行社"), keyOf(QStringLiteral("出版发行社"))}},
                 lineDeltas);
}

// Removes rows that a subtraction left at all zeros. Deleting the only refund of an hour therefore
// leaves no row, just as fillText, which makes rows only for existing groups, would not have one.
const QString Cleanup = QStringLiteral("DELETE FROM 退货时段汇总 WHERE 退货单数=0 AND 数量=0 AND 金额=0;\n"
                                       "DELETE FROM 退货图书月汇总 WHERE 数量=0 AND 金额=0 AND 原价金额=0;\n"
                                       "DELETE FROM 退货出版社月汇总 WHERE 数量=0 AND 金额=0 AND 原价金额=0;\n");

QString fillText(const SqlDialect& d) {
    const QString hour = QStringLiteral("coalesce(") % d.hourKey(QStringLiteral("退货时间")) % QStringLiteral(",'')");
    const QString month = QStringLiteral("coalesce(") % d.monthKey(QStringLiteral("退货时间")) % QStringLiteral(",'')");
    // Heads give (1, 0, amount) and lines give (0, quantity, 0), so one GROUP BY on the union
    // yields each hour's count, books and amount.
    QString sql =
        QStringLiteral("INSERT INTO 退货时段汇总(时段,退货单数,数量,金额) SELECT 时段,sum(单),sum(数),sum(额) FROM "
                       "(SELECT ") %
        hour % QStringLiteral(" AS 时段,1 AS 单,0 AS 数,") % units(QStringLiteral("退货金额")) %
        QStringLiteral(" AS 额 FROM 退货单 UNION ALL SELECT ") % hour %
        QStringLiteral(",0,coalesce(数量,0),0 FROM 退货明细) AS q GROUP BY 时段;\n");
    // GROUP BY 1,2 groups by the month and key expressions in the select list.
    for (const auto& [table, key] : {std::pair{QStringLiteral("退货图书月汇总"), QStringLiteral("内部编码")},
                                     std::pair{QStringLiteral("退货出版社月汇总"), QStringLiteral("出版发行社")}})
        sql += QStringLiteral("INSERT INTO ") % table % QStringLiteral("(月份,") % key %
               QStringLiteral(",数量,金额,原价金额) SELECT ") % month % QStringLiteral(",CAST(coalesce(") % key %
               QStringLiteral(",'') AS TEXT),coalesce(sum(数量),0),coalesce(sum(") % units(QStringLiteral("金额")) %
               QStringLiteral("),0),coalesce(sum(") % units(QStringLiteral("原价金额")) %
               QStringLiteral("),0) FROM 退货明细 GROUP BY 1,2;\n");
    return sql;
}

} // namespace

const QStringList& refundSummaryTables() {
    static const QStringList tables{QStringLiteral("退货时段汇总"), QStringLiteral("退货图书月汇总"),
                                    QStringLiteral("退货出版社月汇总")};
    return tables;
}

// These must be the names that refundSummaryBuildText creates from the table name and suffix,
// since its drops go by this list.
const QStringList& refundSummaryTriggers() {
    static const QStringList triggers{QStringLiteral("退货单_汇总_新增"),   QStringLiteral("退货单_汇总_删除"),
                                      QStringLiteral("退货单_汇总_修改"),   QStringLiteral("退货明细_汇总_新增"),
                                      QStringLiteral("退货明细_汇总_删除"), QStringLiteral("退货明细_汇总_修改")};
    return triggers;
}

// Dropping the triggers and tables first lets this text run on a file that already has them,
// rebuilding the summaries from scratch.
QString refundSummaryBuildText() {
    const SqlDialect d(DatabaseEngine::SQLCipher);
    QString sql;
    for (const QString& trigger : refundSummaryTriggers())
        sql += QStringLiteral("DROP TRIGGER IF EXISTS ") % trigger % QStringLiteral(";\n");
    for (const QString& table : refundSummaryTables())
        sql += QStringLiteral("DROP TABLE IF EXISTS ") % table % QStringLiteral(";\n");
    sql += QStringLiteral("CREATE TABLE 退货时段汇总(时段 text PRIMARY KEY,退货单数 integer DEFAULT 0,数量 integer "
                          "DEFAULT 0,金额 integer DEFAULT 0) WITHOUT ROWID;\n"
                          "CREATE TABLE 退货图书月汇总(月份 text,内部编码 text,数量 integer DEFAULT 0,金额 integer "
                          "DEFAULT 0,原价金额 integer DEFAULT 0,"
                          "PRIMARY KEY(月份,内部编码)) WITHOUT ROWID;\n"
                          "CREATE TABLE 退货出版社月汇总(月份 text,出版发行社 text,数量 integer DEFAULT 0,金额 integer "
                          "DEFAULT 0,原价金额 integer DEFAULT 0,"
                          "PRIMARY KEY(月份,出版发行社)) WITHOUT ROWID;\n");
    sql += fillText(d);
    // Each table gets three triggers. Update takes away the OLD share before adding the NEW one,
    // so a changed refund time moves the share from one hour or month row to another.
    for (const auto& [table, head] :
         {std::pair{QStringLiteral("退货单"), true}, std::pair{QStringLiteral("退货明细"), false}}) {
        sql += QStringLiteral("CREATE TRIGGER ") % table % QStringLiteral("_汇总_新增 AFTER INSERT ON ") % table %
               QStringLiteral(" BEGIN\n") % refundShare(d, QStringLiteral("NEW"), head, 1) % QStringLiteral("END;\n");
        sql += QStringLiteral("CREATE TRIGGER ") % table % QStringLiteral("_汇总_删除 AFTER DELETE ON ") % table %
               QStringLiteral(" BEGIN\n") % refundShare(d, QStringLiteral("OLD"), head, -1) % Cleanup %
               QStringLiteral("END;\n");
        sql += QStringLiteral("CREATE TRIGGER ") % table % QStringLiteral("_汇总_修改 AFTER UPDATE ON ") % table %
               QStringLiteral(" BEGIN\n") % refundShare(d, QStringLiteral("OLD"), head, -1) %
               refundShare(d, QStringLiteral("NEW"), head, 1) % Cleanup % QStringLiteral("END;\n");
    }
    return sql;
}

// Unlike the file's text, this keeps existing tables and their rows and does no fill;
// serverRefundSummaryRebuildText refills them. The text keys sort by COLLATE "C".
QString serverRefundSummaryText() {
    const SqlDialect d(DatabaseEngine::PostgreSQL);
    QString sql = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS 退货时段汇总(时段 text COLLATE \"C\" PRIMARY KEY,退货单数 bigint DEFAULT 0,"
        "数量 bigint DEFAULT 0,金额 bigint DEFAULT 0);\n"
        "CREATE TABLE IF NOT EXISTS 退货图书月汇总(月份 text COLLATE \"C\",内部编码 text COLLATE \"C\",数量 bigint "
        "DEFAULT 0,"
        "金额 bigint DEFAULT 0,原价金额 bigint DEFAULT 0,PRIMARY KEY(月份,内部编码));\n"
        "CREATE TABLE IF NOT EXISTS 退货出版社月汇总(月份 text COLLATE \"C\",出版发行社 text COLLATE \"C\",数量 bigint "
        "DEFAULT 0,"
        "金额 bigint DEFAULT 0,原价金额 bigint DEFAULT 0,PRIMARY KEY(月份,出版发行社));\n");
    for (const auto& [table, head] :
         {std::pair{QStringLiteral("退货单"), true}, std::pair{QStringLiteral("退货明细"), false}}) {
        // One function per table branches on TG_OP, covering insert, update and delete. RETURN
        // NULL is enough because the result of an AFTER row trigger is not used.
        sql += QStringLiteral("CREATE OR REPLACE FUNCTION ") % table %
               QStringLiteral("_汇总() RETURNS trigger LANGUAGE plpgsql AS $body$\nBEGIN\n"
                              "IF TG_OP IN ('DELETE','UPDATE') THEN\n") %
               refundShare(d, QStringLiteral("OLD"), head, -1) %
               QStringLiteral("END IF;\nIF TG_OP IN ('INSERT','UPDATE') THEN\n") %
               refundShare(d, QStringLiteral("NEW"), head, 1) %
               // Only a removal can bring a summary to nothing; a stored refund does not look for empty rows.
               QStringLiteral("END IF;\nIF TG_OP IN ('DELETE','UPDATE') THEN\n") % Cleanup %
               QStringLiteral("END IF;\nRETURN NULL;\nEND\n$body$;\n");
        // Dropping first lets this text run again on a server that already has the trigger.
        sql += QStringLiteral("DROP TRIGGER IF EXISTS ") % table % QStringLiteral("_汇总 ON ") % table %
               QStringLiteral(";\nCREATE TRIGGER ") % table %
               QStringLiteral("_汇总 AFTER INSERT OR UPDATE OR DELETE ON ") % table %
               QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION ") % table % QStringLiteral("_汇总();\n");
    }
    return sql;
}

QString serverRefundSummaryRebuildText() {
    // TRUNCATE empties all three tables in one statement before fillText recomputes them. The
    // triggers on the base tables stay as they are.
    return QStringLiteral("TRUNCATE 退货时段汇总, 退货图书月汇总, 退货出版社月汇总;\n") %
           fillText(SqlDialect(DatabaseEngine::PostgreSQL));
}
