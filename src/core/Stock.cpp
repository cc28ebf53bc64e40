/*
 * Keeps each book's 数量 and the 库存流水 ledger in step. StockSettings reads and writes the [Stock]
 * keys. StockMovements is made for one document and time. It prepares its update and insert
 * statements on first use and reuses them for every line, inside the transaction its caller holds.
 * recordOpeningStock and settleStock write opening movements that bring a code's summed movements
 * up to its newest 数量, and stockMismatches lists the rows where the two still differ. Each
 * movement row carries the till name and the current operator's account.
 */
#include "core/Stock.h"

#include "core/Database.h"
#include "core/Operators.h"
#include "core/Settings.h"
#include "core/SettingsFlags.h"
#include "core/Till.h"

namespace {

const QString Section = QStringLiteral("Stock");
const QString TrackKey = QStringLiteral("Track");
const QString AllowNegativeKey = QStringLiteral("AllowNegative");
const QString LowKey = QStringLiteral("Low");

bool flag(const Settings& settings, const QString& key, bool fallback) {
    return flagSetting(settings, Section, key, fallback);
}

const QString InsertMovement =
    QStringLiteral("INSERT INTO 库存流水(时间,内部编码,变动,原因,单据号,收银台,操作员) VALUES(?,?,?,?,?,?,?)");

// The sum of the movements of the code of row b, as SQL.
const QString MovementSum =
    QStringLiteral("coalesce((SELECT sum(m.变动) FROM 库存流水 AS m WHERE m.内部编码=b.内部编码),0)");

} // namespace

StockSettings StockSettings::from(const Settings& settings) {
    const StockSettings defaults;
    StockSettings stock;
    stock.track = flag(settings, TrackKey, defaults.track);
    stock.allowNegative = flag(settings, AllowNegativeKey, defaults.allowNegative);
    // A negative Low is reported through noteIgnored and replaced by the default. A value of 0 is
    // kept.
    stock.low = settings.intValue(Section, LowKey, defaults.low);
    if (stock.low < 0) {
        settings.noteIgnored(Section, LowKey, QString::number(defaults.low));
        stock.low = defaults.low;
    }
    return stock;
}

StockSettings StockSettings::current() {
    return from(Settings::current());
}

void StockSettings::to(Settings& settings) const {
    // The keys are compared with what the settings read now. An absent key reads as its default,
    // so a value equal to that default writes nothing.
    const StockSettings before = from(settings);
    if (before.track != track)
        settings.setValue(Section, TrackKey, track ? QStringLiteral("1") : QStringLiteral("0"));
    if (before.allowNegative != allowNegative)
        settings.setValue(Section, AllowNegativeKey, allowNegative ? QStringLiteral("1") : QStringLiteral("0"));
    if (before.low != low)
        settings.setValue(Section, LowKey, QString::number(low));
}

StockMovements::StockMovements(Database& db, const QString& document, const QDateTime& at)
    : m_db(db), m_document(document), m_at(at) {}

StockMovements::~StockMovements() = default;

void StockMovements::move(const QString& code, qint64 change, const QString& reason, bool mayGoNegative) {
    // A change of 0 neither updates 数量 nor adds a ledger row.
    if (change == 0)
        return;
    // A positive change can never take stock below zero, so only a negative change with
    // mayGoNegative false needs the guarded update.
    if (mayGoNegative || change > 0) {
        if (!m_update)
            m_update = std::make_unique<Statement>(
                m_db.prepare(QStringLiteral("UPDATE 图书资料 SET 数量=coalesce(数量,0)+? WHERE 内部编码=?")));
        m_update->bindAll({change, code});
        // Each statement is reset after exec so that the next line can rebind and run it again.
        m_update->exec();
        m_update->reset();
    } else {
        // Taken only while the copies are there; on every row of the code, which hold the same count.
        if (!m_checkedUpdate)
            m_checkedUpdate = std::make_unique<Statement>(m_db.prepare(QStringLiteral(
                "UPDATE 图书资料 SET 数量=coalesce(数量,0)+?1 WHERE 内部编码=?2 AND coalesce(数量,0)+?1>=0")));
        m_checkedUpdate->bindAll({change, code});
        m_checkedUpdate->exec();
        m_checkedUpdate->reset();
        // changes() is 0 when the guard held back every row, or when no row has the code. With 2
        // on hand and a change of -3, 2-3<0 updates nothing and the method throws before record,
        // so no movement is written.
        if (m_db.changes() == 0) {
            const QVariant title = m_db.scalar(
                QStringLiteral("SELECT 书籍名称 FROM 图书资料 WHERE 内部编码=? ORDER BY 序号 DESC LIMIT 1"), {code});
            throw StockError(shortageText(title.isNull() ? code : title.toString(), stockOnHand(m_db, code), true));
        }
    }
    record(code, change, reason);
}

void StockMovements::record(const QString& code, qint64 change, const QString& reason) {
    if (change == 0)
        return;
    if (!m_insert)
        m_insert = std::make_unique<Statement>(m_db.prepare(InsertMovement));
    // Each movement of this object shares its document number and time. The till and operator are
    // read at every call.
    m_insert->bindAll({m_at, code, change, reason, m_document, tillName(), Operator::current().account});
    m_insert->exec();
    m_insert->reset();
}

qint64 stockOnHand(Database& db, const QString& code) {
    // The newest row by 序号 decides. When no row has the code, the null scalar reads as 0.
    return db
        .scalar(QStringLiteral("SELECT coalesce(数量,0) FROM 图书资料 WHERE 内部编码=? ORDER BY 序号 DESC LIMIT 1"),
                {code})
        .toLongLong();
}

QString shortageText(const QString& title, qint64 onHand, bool refused) {
    return (refused ? QStringLiteral("库存不足，不能出库：《%1》现有%2本") : QStringLiteral("库存不足：《%1》现有%2本"))
        .arg(title)
        .arg(onHand);
}

qint64 recordOpeningStock(Database& db, const QDateTime& at) {
    // The right is checked before the transaction opens, so a refusal writes nothing.
    requireRight(Right::Settings);
    Transaction transaction(db);
    // Rows that repeat a code take the count of its newest row: a code is one book on the shelf.
    const QString newest =
        QStringLiteral("coalesce((SELECT n.数量 FROM 图书资料 AS n WHERE n.内部编码=图书资料.内部编码 "
                       "ORDER BY n.序号 DESC LIMIT 1),0)");
    // Only rows that differ from their code's newest 数量 are rewritten. A NULL 数量 becomes that
    // count, or 0 when the newest is NULL too.
    db.exec(QStringLiteral("UPDATE 图书资料 SET 数量=%1 WHERE 内部编码 IS NOT NULL AND (数量 IS NULL OR 数量<>%1)")
                .arg(newest));
    // The movements so far summed once, before any is added: a sum per book over the table being written
    // reads on the server every row this statement adds, for every book (minutes for a shop of years).
    db.exec(QStringLiteral("INSERT INTO 库存流水(时间,内部编码,变动,原因,单据号,收银台,操作员) "
                           "SELECT ?,b.内部编码,b.数量-coalesce(s.合计,0),?,'',?,? FROM 图书资料 AS b LEFT JOIN "
                           "(SELECT 内部编码,sum(变动) AS 合计 FROM 库存流水 GROUP BY 内部编码) AS s "
                           "ON s.内部编码=b.内部编码 WHERE b.序号 IN "
                           "(SELECT max(序号) FROM 图书资料 WHERE 内部编码 IS NOT NULL GROUP BY 内部编码) "
                           "AND b.数量<>coalesce(s.合计,0)"),
            {at, StockReason::Opening, tillName(), Operator::current().account});
    // changes() counts the rows the INSERT added, one per code whose newest 数量 differed from its
    // summed movements. For example, 5 on hand with movements adding up to 3 records one movement
    // of 2.
    const qint64 recorded = db.changes();
    transaction.commit();
    return recorded;
}

void settleStock(Database& db, const QString& code, const QDateTime& at) {
    // The newest row's 数量 minus the code's summed movements. A new book saved with 4 copies and no
    // movements gives 4. When no row has the code, the result is 0.
    const qint64 difference =
        db.scalar(QStringLiteral("SELECT coalesce(b.数量,0)-%1 FROM 图书资料 AS b WHERE b.内部编码=? "
                                 "ORDER BY b.序号 DESC LIMIT 1")
                      .arg(MovementSum),
                  {code})
            .toLongLong();
    if (difference != 0)
        db.exec(InsertMovement,
                {at, code, difference, StockReason::Opening, QString(), tillName(), Operator::current().account});
}

QStringList stockMismatches(Database& db) {
    // Every row of a code is checked, not only the newest, so each disagreeing row is listed on
    // its own, in 序号 order.
    Statement rows =
        db.prepare(QStringLiteral("SELECT b.内部编码,b.数量,%1 FROM 图书资料 AS b "
                                  "WHERE b.内部编码 IS NOT NULL AND coalesce(b.数量,0)<>%1 ORDER BY b.序号")
                       .arg(MovementSum));
    QStringList found;
    while (rows.next())
        found << QStringLiteral("%1: 数量 %2, movements %3")
                     .arg(rows.text(QStringLiteral("内部编码")), rows.value(1).toString(), rows.value(2).toString());
    return found;
}
