/*
 * Keeps stock counts in 盘点单, one row per count in state 进行中, 已确认 or 已放弃, and in 盘点明细, one row per
 * scan of +n or -n copies. Starting, scanning, abandoning and confirming each lock the count
 * series inside a transaction and check that the count is still open. Differences compare each
 * scanned code's total with its stock at its last scan, and a book in scope that was never scanned
 * with its stock when the count started. Confirming reads the differences again under the lock,
 * writes each nonzero change as a stock movement, then closes the count.
 */
#include "catalogue/StockCount.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Operators.h"
#include "core/StatementText.h"
#include "core/Stock.h"
#include "core/Till.h"
#include "retail/BillStore.h"

namespace {

// Counts start, take scans and end one at a time on the server.
const QString CountSeries = QStringLiteral("盘点单");
// The 盘点单.状态 texts. requireOpen and openStockCount compare against Open.
const QString Open = QStringLiteral("进行中");
const QString Confirmed = QStringLiteral("已确认");
const QString Abandoned = QStringLiteral("已放弃");

// The 范围 text stored for a scope. scopeOf reads it back, and any other text reads as the whole
// shop.
QString scopeName(CountScope scope) {
    switch (scope) {
    case CountScope::Classification:
        return QStringLiteral("分类");
    case CountScope::Publisher:
        return QStringLiteral("出版社");
    case CountScope::Shop:
        break;
    }
    return QStringLiteral("全部");
}

CountScope scopeOf(const QString& name) {
    if (name == QStringLiteral("分类"))
        return CountScope::Classification;
    if (name == QStringLiteral("出版社"))
        return CountScope::Publisher;
    return CountScope::Shop;
}

// SQL over the book row b: true for a book the count covers; `values` gets its parameter.
QString scopeCondition(const CountSession& session, QVariantList& values) {
    // Example: the prefix "TP3" gives substr(b.中图分类号,1,3)=? with TP3 bound. The whole shop gives
    // 1=1 and adds no value. Callers must append these values where the condition's placeholder
    // falls among the others in their SQL.
    switch (session.scope) {
    case CountScope::Classification:
        values << session.scopeValue;
        // The prefix's length is a number of ours; the prefix itself is bound.
        return QStringLiteral("substr(b.中图分类号,1,%1)=?").arg(session.scopeValue.size());
    case CountScope::Publisher:
        values << session.scopeValue;
        return QStringLiteral("b.出版发行社=?");
    case CountScope::Shop:
        break;
    }
    return QStringLiteral("1=1");
}

// SQL: b is the newest active row of its code (a code repeated in the catalogue is one book on the shelf).
const QString NewestActive = QStringLiteral(
    "b.状态=1 AND NOT EXISTS (SELECT 1 FROM 图书资料 AS n WHERE n.内部编码=b.内部编码 AND n.状态=1 AND n.序号>b.序号)");

// A count whose row is missing reads as a null state and is refused like an ended one.
void requireOpen(Database& db, const CountSession& session) {
    const QVariant state = db.scalar(QStringLiteral("SELECT 状态 FROM 盘点单 WHERE 盘点单号=?"), {session.number});
    if (state.toString() != Open)
        throw StockCountError(QStringLiteral("盘点%1已结束").arg(session.number));
}

} // namespace

QString CountSession::scopeText() const {
    switch (scope) {
    case CountScope::Classification:
        return QStringLiteral("中图分类号以“%1”开头").arg(scopeValue);
    case CountScope::Publisher:
        return QStringLiteral("出版发行社：%1").arg(scopeValue);
    case CountScope::Shop:
        break;
    }
    return QStringLiteral("全部图书");
}

std::optional<CountSession> openStockCount(Database& db) {
    // The newest open count by 序号. startStockCount allows only one open count at a time, checked
    // under the series lock.
    Statement row = db.prepare(
        QStringLiteral("SELECT 盘点单号,范围,范围值,开始时间 FROM 盘点单 WHERE 状态=? ORDER BY 序号 DESC LIMIT 1"));
    row.bindAll({Open});
    if (!row.next())
        return std::nullopt;
    CountSession session;
    session.number = storedText(row, 0);
    session.scope = scopeOf(storedText(row, 1));
    session.scopeValue = storedText(row, 2);
    // Normally the start time is stored text. When that text does not parse, the driver's own
    // date-time value is used.
    session.started = DateTimes::parseStored(row.value(3).toString());
    if (!session.started.isValid())
        session.started = row.value(3).toDateTime();
    return session;
}

CountSession startStockCount(Database& db, CountScope scope, const QString& value, const QDateTime& at,
                             int suffixLength) {
    requireRight(Right::Records);
    CountSession session;
    session.scope = scope;
    // The whole shop takes no value. Other scopes are trimmed before the checks below, which run
    // before any database work.
    session.scopeValue = scope == CountScope::Shop ? QString() : value.trimmed();
    session.started = at;
    if (scope == CountScope::Classification && session.scopeValue.isEmpty())
        throw StockCountError(QStringLiteral("请输入中图分类号的开头部分"));
    if (scope == CountScope::Publisher && session.scopeValue.isEmpty())
        throw StockCountError(QStringLiteral("请输入出版发行社"));
    if (session.scopeValue.size() > 30)
        throw StockCountError(QStringLiteral("盘点范围不能超过30个字"));

    Transaction transaction(db);
    // The open-count check and the insert run under the series lock, so two tills starting at once
    // cannot both open a count.
    db.lockSeries(CountSeries);
    if (const std::optional<CountSession> running = openStockCount(db))
        throw StockCountError(QStringLiteral("盘点%1尚未结束，请先确认或放弃").arg(running->number));
    // The number takes the letter P and the start date. The suffix length comes from the caller.
    session.number = nextLetteredNumber(db, QStringLiteral("P"), QStringLiteral("盘点单"), QStringLiteral("盘点单号"),
                                        QStringLiteral("开始时间"), at.date(), suffixLength);
    db.exec(
        QStringLiteral("INSERT INTO 盘点单(盘点单号,范围,范围值,开始时间,状态,收银台,操作员) VALUES(?,?,?,?,?,?,?)"),
        {session.number, scopeName(scope), session.scopeValue, at, Open, tillName(), Operator::current().account});
    transaction.commit();
    return session;
}

void abandonStockCount(Database& db, const CountSession& session, const QDateTime& at) {
    requireRight(Right::Records);
    Transaction transaction(db);
    db.lockSeries(CountSeries);
    // Abandoning an ended count is refused. The stock is not touched, only the count's state and
    // end time.
    requireOpen(db, session);
    db.exec(QStringLiteral("UPDATE 盘点单 SET 状态=?,完成时间=? WHERE 盘点单号=?"), {Abandoned, at, session.number});
    transaction.commit();
}

CountScan recordCountScan(Database& db, const CountSession& session, const QString& code, qint64 copies,
                          const QDateTime& at) {
    // Checked before any database work. The code is stored trimmed.
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        throw StockCountError(QStringLiteral("请扫描或输入内部编码"));
    if (trimmed.size() > 20)
        throw StockCountError(QStringLiteral("内部编码“%1”超过20个字符").arg(trimmed));

    CountScan scan;
    QVariantList values;
    // The book is read outside the transaction: the newest active row of the code, with a flag
    // telling whether the count covers it.
    const QString inScope = scopeCondition(session, values);
    Statement book = db.prepare(QStringLiteral("SELECT b.书籍名称,CASE WHEN %1 THEN 1 ELSE 0 END FROM 图书资料 AS b "
                                               "WHERE b.内部编码=? AND %2 LIMIT 1")
                                    .arg(inScope, NewestActive));
    // The scope's values go first because the CASE condition's placeholder comes before the code's
    // in the SQL.
    book.bindAll(values + QVariantList{trimmed});
    if (book.next()) {
        scan.title = storedText(book, 0);
        // A book outside the scope is refused before anything is written. A code with no active
        // book is still counted, as Unknown.
        if (book.value(1).toLongLong() == 0)
            throw StockCountError(
                QStringLiteral("《%1》不在本次盘点范围（%2）内，未计数").arg(scan.title, session.scopeText()));
    } else {
        scan.kind = CountScan::Kind::Unknown;
    }

    Transaction transaction(db);
    db.lockSeries(CountSeries);
    requireOpen(db, session);
    // The code's total so far, summed over every till's scans. It is read under the lock so that
    // scans from two tills add up.
    const qint64 before =
        db.scalar(QStringLiteral("SELECT coalesce(sum(数量),0) FROM 盘点明细 WHERE 盘点单号=? AND 内部编码=?"),
                  {session.number, trimmed})
            .toLongLong();
    // Example: 2 counted with -1 gives 1. 0 counted with -1 is refused and stores nothing.
    if (before + copies < 0)
        throw StockCountError(QStringLiteral("“%1”已盘%2本，不能再减%3本").arg(trimmed).arg(before).arg(-copies));
    // Each scan is its own row and the count is their sum, so 减一本 adds a row of -1.
    db.exec(QStringLiteral("INSERT INTO 盘点明细(盘点单号,内部编码,数量,扫描时间,收银台) VALUES(?,?,?,?,?)"),
            {session.number, trimmed, copies, at, tillName()});
    transaction.commit();
    scan.counted = before + copies;
    return scan;
}

QString countChangeText(const CountDifference& line) {
    if (line.section == CountDifference::Section::Unknown)
        return {};
    // Positive changes carry a '+', e.g. +3. Negative changes keep their '-', and zero shows as 0.
    return line.change > 0 ? u'+' + QString::number(line.change) : QString::number(line.change);
}

PrintDocument countDifferencesDocument(const CountSession& session, const QList<CountDifference>& differences) {
    PrintDocument doc;
    doc.title = QStringLiteral("盘点差异") + session.number;
    doc.addTitle(QStringLiteral("盘点差异表"));
    doc.addPair(QStringLiteral("盘点单号："), session.number);
    doc.addPair(QStringLiteral("范围："), session.scopeText());
    std::optional<CountDifference::Section> section;
    for (const CountDifference& line : differences) {
        // A rule and heading start whenever the section changes, so the lines must arrive grouped
        // by section, as stockCountDifferences returns them.
        if (section != line.section) {
            section = line.section;
            doc.addRule();
            doc.addText(countSectionTitle(line.section), true);
        }
        doc.addPair(line.code + u' ' + line.title,
                    line.section == CountDifference::Section::Unknown
                        ? QStringLiteral("盘%1").arg(line.counted)
                        : QStringLiteral("账%1 盘%2 调%3").arg(line.onHand).arg(line.counted).arg(countChangeText(line)));
    }
    if (differences.isEmpty())
        doc.addText(QStringLiteral("没有差异"));
    return doc;
}

QString countSectionTitle(CountDifference::Section section) {
    switch (section) {
    case CountDifference::Section::Unknown:
        return QStringLiteral("图书资料中没有的编码");
    case CountDifference::Section::NotScanned:
        return QStringLiteral("有库存但未盘到");
    case CountDifference::Section::Different:
        return QStringLiteral("盘盈盘亏");
    case CountDifference::Section::OnLoan:
        return QStringLiteral("盘到借出中的书");
    }
    return {};
}

QList<CountDifference> stockCountDifferences(Database& db, const CountSession& session) {
    QList<CountDifference> unknown, notScanned, different, onLoan;

    // The codes scanned, with the book, the movements after the code's last scan and the open loans.
    Statement scanned = db.prepare(
        QStringLiteral(
            "SELECT s.内部编码,s.盘点数,b.序号,b.书籍名称,coalesce(b.数量,0),"
            "coalesce((SELECT sum(m.变动) FROM 库存流水 AS m WHERE m.内部编码=s.内部编码 AND m.时间>s.最后扫描),0),"
            "coalesce(l.借出数,0) "
            "FROM (SELECT 内部编码,sum(数量) AS 盘点数,max(扫描时间) AS 最后扫描 FROM 盘点明细 WHERE 盘点单号=? "
            "GROUP BY 内部编码) AS s "
            "LEFT JOIN 图书资料 AS b ON b.内部编码=s.内部编码 AND %1 "
            "LEFT JOIN (SELECT 内部编码 AS 编码,count(*) AS 借出数 FROM 租借单 WHERE 归还时间 IS NULL GROUP BY "
            "内部编码) "
            "AS l ON l.编码=s.内部编码 "
            "ORDER BY s.内部编码")
            .arg(NewestActive));
    scanned.bindAll({session.number});
    while (scanned.next()) {
        CountDifference line;
        line.code = storedText(scanned, 0);
        line.counted = scanned.value(1).toLongLong();
        // The code has no newest active book row. It is listed as Unknown unless its scans add up
        // to 0, e.g. one scan taken back.
        if (scanned.value(2).isNull()) {
            if (line.counted != 0) {
                line.section = CountDifference::Section::Unknown;
                unknown << line;
            }
            continue;
        }
        line.title = storedText(scanned, 3);
        // The stock as it stood at the code's last scan: the stored 数量 minus the movements since.
        // Example: 数量 5 and a sale of -1 after the last scan give 5-(-1) = 6. If 6 were scanned,
        // no line is shown.
        line.onHand = scanned.value(4).toLongLong() - scanned.value(5).toLongLong();
        line.onLoan = scanned.value(6).toLongLong();
        // Equal totals are no difference and are left out.
        if (line.counted == line.onHand)
            continue;
        if (line.counted > line.onHand && line.onLoan > 0) {
            line.section = CountDifference::Section::OnLoan;
            // More copies found than on hand while some are on loan: the extra copies are matched
            // to those loans first, and only the rest is added. Example: on hand 3, counted 5, 1
            // on loan gives max(0,5-1-3) = 1. Counted 4 with 2 on loan gives 0, listed but not
            // written.
            line.change = std::max<qint64>(0, line.counted - line.onLoan - line.onHand);
            onLoan << line;
        } else {
            line.section = CountDifference::Section::Different;
            // A surplus or a shortage, e.g. 6 on hand and 4 counted gives -2.
            line.change = line.counted - line.onHand;
            different << line;
        }
    }

    // The books the count covers that were not scanned, with copies on hand when the count started.
    QVariantList values{session.started};
    const QString inScope = scopeCondition(session, values);
    values << session.number << session.started;
    Statement missing = db.prepare(
        QStringLiteral("SELECT b.内部编码,b.书籍名称,coalesce(b.数量,0),"
                       "coalesce((SELECT sum(m.变动) FROM 库存流水 AS m WHERE m.内部编码=b.内部编码 AND m.时间>?),0) "
                       "FROM 图书资料 AS b WHERE %1 AND %2 AND NOT EXISTS (SELECT 1 FROM 盘点明细 AS c "
                       "WHERE c.盘点单号=? AND c.内部编码=b.内部编码) AND (coalesce(b.数量,0)<>0 OR EXISTS "
                       "(SELECT 1 FROM 库存流水 AS m WHERE m.内部编码=b.内部编码 AND m.时间>?)) ORDER BY b.内部编码")
            .arg(inScope, NewestActive));
    missing.bindAll(values);
    while (missing.next()) {
        CountDifference line;
        line.section = CountDifference::Section::NotScanned;
        line.code = storedText(missing, 0);
        line.title = storedText(missing, 1);
        // The stock when the count started: 数量 minus the movements since then. Example: 数量 2 after
        // a sale of -1 gives 3, so the change is -3. A stock of 0 at the start is no difference.
        line.onHand = missing.value(2).toLongLong() - missing.value(3).toLongLong();
        if (line.onHand == 0)
            continue;
        line.change = -line.onHand;
        notScanned << line;
    }
    // Sections in this order, each sorted by code. countDifferencesDocument's headings and the
    // grid rely on this grouping.
    return unknown + notScanned + different + onLoan;
}

qint64 confirmStockCount(Database& db, const CountSession& session, const QDateTime& at) {
    requireRight(Right::Records);
    // Without stock tracking the confirm is refused before any transaction starts.
    if (!StockSettings::current().track)
        throw StockCountError(QStringLiteral("未开启库存跟踪，盘点结果不能记入库存：请先在“全局设置”的库存页开启"));
    Transaction transaction(db);
    db.lockSeries(CountSeries);
    requireOpen(db, session);
    // Read again under the lock: scans and sales until now count.
    const QList<CountDifference> differences = stockCountDifferences(db, session);
    StockMovements movements(db, session.number, at);
    qint64 written = 0;
    for (const CountDifference& line : differences) {
        // Lines with no change write nothing and are not counted in the result, e.g. borrowed
        // copies that account for every extra one.
        if (line.change == 0)
            continue;
        movements.move(line.code, line.change, StockReason::Count);
        ++written;
    }
    // Marked confirmed in the same transaction as the movements.
    db.exec(QStringLiteral("UPDATE 盘点单 SET 状态=?,完成时间=? WHERE 盘点单号=?"), {Confirmed, at, session.number});
    transaction.commit();
    return written;
}
