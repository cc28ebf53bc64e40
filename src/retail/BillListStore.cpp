#include "retail/BillListStore.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"
#include "core/QueryModel.h"
#include "core/SqlText.h"
#include "core/TextSearch.h"

namespace {

// The nine header columns, in grid order. The index idx_零售单_单据列表 holds exactly these, 添加时间 and
// 单据号 first: the engine reads the lines of a period from it already in the list's order, drops the repeated
// header of a bill's further lines as it goes, and never touches the table or sorts.
const QString Columns = QStringLiteral("单据号,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,书店名称,添加时间");
// Newest first by 添加时间, then by bill number, then (two stored bills that share both) by the other header
// values: every column of the distinct lines, in the index's order, read backwards.
const QString Order = QStringLiteral(" ORDER BY 添加时间 DESC,单据号 DESC,书店名称 DESC,类别数量 DESC,购书总数量 DESC,"
                                     "订单总金额 DESC,折扣总金额 DESC,实收 DESC,找零 DESC");
const QStringList KeyColumns = {
    QStringLiteral("添加时间"),   QStringLiteral("单据号"),     QStringLiteral("书店名称"),
    QStringLiteral("类别数量"),   QStringLiteral("购书总数量"), QStringLiteral("订单总金额"),
    QStringLiteral("折扣总金额"), QStringLiteral("实收"),       QStringLiteral("找零")};
const QString TimeColumn = QStringLiteral("添加时间");

DateTimes::Period periodOf(BillPeriod period, const QDate& today) {
    switch (period) {
    case BillPeriod::Today:
        return DateTimes::dayPeriod(today);
    case BillPeriod::ThisWeek:
        return DateTimes::weekPeriod(today);
    case BillPeriod::ThisMonth:
        return DateTimes::monthPeriod(today);
    case BillPeriod::ThisYear:
    case BillPeriod::All:
        break;
    }
    return DateTimes::yearPeriod(today);
}

// The request's own condition (without WHERE), empty for all bills. The period's rule runs from its first day's
// midnight to the next day's, not included; afterKey leaves the end out: the rows after a key of the list lie
// before the key's 添加时间, which is inside the period, so the key's own bound ends the index range instead.
QString conditionOf(const BillListRequest& request, const QDate& today, QVariantList& values, bool afterKey = false) {
    if (request.search) {
        values += request.narrowValues;
        values << containsPattern(request.searchText);
        if (!request.narrowSql.isEmpty())
            return request.narrowSql + QStringLiteral(" AND 单据号 LIKE ?");
        return QStringLiteral("单据号 LIKE ?");
    }
    if (request.period == BillPeriod::All)
        return {};
    const DateTimes::Period period = periodOf(request.period, today);
    if (afterKey)
        return QStringLiteral("%1 >= %2").arg(TimeColumn, quotedLiteral(DateTimes::dayText(period.first)));
    return DateTimes::periodCondition(TimeColumn, period);
}

// The date at the start of a stored date-time text; invalid for anything else.
QDate leadingDate(const QVariant& value) {
    if (value.isNull() || value.typeId() != QMetaType::QString)
        return {};
    return DateTimes::leadingDay(value.toString());
}

// Month-long parts of [first, next).
QList<DateTimes::Period> monthsOf(const DateTimes::Period& span) {
    QList<DateTimes::Period> parts;
    QDate from = span.first;
    while (from < span.next) {
        QDate to = QDate(from.year(), from.month(), 1).addMonths(1);
        if (to > span.next)
            to = span.next;
        parts.append({from, to});
        from = to;
    }
    return parts;
}

QString plainText(const Statement& row, const QString& column) {
    return row.text(column);
}

} // namespace

BillListRequest narrowedSearch(Database& db, const QString& text) {
    BillListRequest request = BillListRequest::forSearch(text);
    const TextSearch::Narrowing narrowed = TextSearch::narrowing(db, TextSearch::List::Bills, text);
    request.narrowSql = narrowed.sql;
    request.narrowValues = narrowed.values;
    return request;
}

QStringList billListColumns() {
    return Columns.split(u',');
}

SeekOrder billListOrder(const BillListRequest& request, const QDate& today) {
    SeekOrder order = SeekOrder::descending(KeyColumns);
    // The rows after a key: the key's condition beside the request's own, so that the engine reads them from
    // the index from the key on (a condition around the query would leave it a choice of two ends).
    order.keyBounded = [request, today](const QString& keyCondition) {
        QVariantList values;
        const QString own = conditionOf(request, today, values, true);
        return QStringLiteral("SELECT DISTINCT ") + Columns + QStringLiteral(" FROM 零售单 WHERE ") +
               (own.isEmpty() ? QString() : own + QStringLiteral(" AND ")) + u'(' + keyCondition + u')' + Order;
    };
    return order;
}

BoundQuery billListQuery(const BillListRequest& request, const QDate& today, qint64 limit) {
    BoundQuery query;
    const QString condition = conditionOf(request, today, query.values);
    query.sql = QStringLiteral("SELECT DISTINCT ") + Columns + QStringLiteral(" FROM 零售单");
    if (!condition.isEmpty())
        query.sql += QStringLiteral(" WHERE ") + condition;
    query.sql += Order;
    if (limit >= 0) {
        query.sql += QStringLiteral(" LIMIT ?");
        query.values << limit;
    }
    return query;
}

QList<BoundQuery> billCountSteps(Database& db, const BillListRequest& request, const QDate& today) {
    QVariantList values;
    const QString condition = conditionOf(request, today, values);
    const auto step = [&](const QString& part) {
        QString where = condition.isEmpty() ? part
                        : part.isEmpty()    ? condition
                                            : QStringLiteral("(%1) AND %2").arg(condition, part);
        if (!where.isEmpty())
            where.prepend(QStringLiteral(" WHERE "));
        return BoundQuery{QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT ") + Columns +
                              QStringLiteral(" FROM 零售单") + where + QStringLiteral(") AS b"),
                          values};
    };

    QList<BoundQuery> steps;
    if (request.search && !request.narrowSql.isEmpty()) {
        // The index's candidates are few: one step reads them all.
        steps << step({});
        return steps;
    }
    if (!request.search && request.period != BillPeriod::All) {
        // The months of the period in place of the period: one range per step, which the index seeks.
        for (const DateTimes::Period& month : monthsOf(periodOf(request.period, today)))
            steps << BoundQuery{QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT ") + Columns +
                                    QStringLiteral(" FROM 零售单 WHERE ") +
                                    DateTimes::periodCondition(TimeColumn, month) + QStringLiteral(") AS b"),
                                {}};
        return steps;
    }
    // Every row: the months between the first and the last stored date, and whatever lies outside them. Numbers
    // sort before every text and blobs after, so the two open ends and NULL hold the rest. (A bound must not read
    // as a number: the column's numeric affinity would make it one.)
    const QDate first = leadingDate(
        db.scalar(QStringLiteral("SELECT min(添加时间) FROM 零售单 WHERE 添加时间 >= ") + db.dialect().lowestDay()));
    const QDate last = leadingDate(db.scalar(QStringLiteral("SELECT max(添加时间) FROM 零售单 WHERE 添加时间 < ") +
                                             db.dialect().highestDateTime()));
    if (!first.isValid() || !last.isValid() || last < first) {
        steps << step({});
        return steps;
    }
    const DateTimes::Period span{QDate(first.year(), first.month(), 1), last.addDays(1)};
    steps << step(QStringLiteral("添加时间 IS NULL"));
    steps << step(QStringLiteral("添加时间 < ") + quotedLiteral(DateTimes::dayText(span.first)));
    for (const DateTimes::Period& month : monthsOf(span))
        steps << step(DateTimes::periodCondition(TimeColumn, month));
    steps << step(QStringLiteral("添加时间 >= ") + quotedLiteral(DateTimes::dayText(span.next)));
    return steps;
}

qint64 countBillStep(Database& db, const BoundQuery& step) {
    return db.scalar(step.sql, step.values).toLongLong();
}

QStringList refundListColumns() {
    return {QStringLiteral("退货单号"), QStringLiteral("原单据号"), QStringLiteral("退货时间"),
            QStringLiteral("操作员"),   QStringLiteral("原因"),     QStringLiteral("退货金额"),
            QStringLiteral("付出现金")};
}

BoundQuery refundListQuery(const BillListRequest& request, const QDate& today) {
    BoundQuery query;
    query.sql = QStringLiteral("SELECT ") + refundListColumns().join(u',') + QStringLiteral(" FROM 退货单");
    if (request.search) {
        query.sql += QStringLiteral(" WHERE (退货单号 LIKE ? OR 原单据号 LIKE ?)");
        query.values << containsPattern(request.searchText) << containsPattern(request.searchText);
    } else if (request.period != BillPeriod::All) {
        query.sql += QStringLiteral(" WHERE ") +
                     DateTimes::periodCondition(QStringLiteral("退货时间"), periodOf(request.period, today));
    }
    query.sql += QStringLiteral(" ORDER BY 退货时间 DESC,退货单号 DESC");
    return query;
}

QString moneyText(const QVariant& stored) {
    if (stored.isNull())
        return {};
    try {
        return Money::fromSql(stored).toString();
    } catch (const std::exception&) {
        return stored.toString();
    }
}

QString discountedText(const QVariant& stored) {
    if (stored.isNull())
        return {};
    try {
        return Money::fromSql(stored).toRounded1();
    } catch (const std::exception&) {
        return stored.toString();
    }
}

QString billTimeText(const QVariant& stored, const QLocale& locale) {
    const QDateTime moment = DateTimes::parseStored(stored.toString());
    if (!moment.isValid())
        return stored.toString();
    const QChar d = DateTimes::dateSeparator(locale);
    const QChar t = DateTimes::timeSeparator(locale);
    const QDate date = moment.date();
    const QTime time = moment.time();
    return QString::asprintf("%.4d", date.year()) + d + QString::asprintf("%.2d", date.month()) + d +
           QString::asprintf("%.2d %.2d", date.day(), time.hour()) + t + QString::asprintf("%.2d", time.minute()) + t +
           QString::asprintf("%.2d", time.second());
}

std::optional<ShownBill> findBill(Database& db, const QString& number) {
    Statement row = db.prepare(QStringLiteral(
        "SELECT 单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,内部编码,书籍名称,作者,"
        "单价,数量,金额,出版发行社,中图分类号,介质,添加时间 FROM 零售单 WHERE 单据号=? ORDER BY 序号"));
    row.bind(1, number);
    std::optional<ShownBill> bill;
    while (row.next()) {
        if (!bill) {
            bill.emplace();
            bill->number = plainText(row, QStringLiteral("单据号"));
            bill->shopName = plainText(row, QStringLiteral("书店名称"));
            bill->created = billTimeText(row.value(QStringLiteral("添加时间")));
            bill->kinds = plainText(row, QStringLiteral("类别数量"));
            bill->quantity = plainText(row, QStringLiteral("购书总数量"));
            bill->orderTotal = moneyText(row.value(QStringLiteral("订单总金额")));
            bill->discounted = discountedText(row.value(QStringLiteral("折扣总金额")));
            bill->received = moneyText(row.value(QStringLiteral("实收")));
            bill->change = moneyText(row.value(QStringLiteral("找零")));
        }
        ShownBillLine line;
        line.code = plainText(row, QStringLiteral("内部编码"));
        line.title = plainText(row, QStringLiteral("书籍名称"));
        line.author = plainText(row, QStringLiteral("作者"));
        line.price = moneyText(row.value(QStringLiteral("单价")));
        line.quantity = plainText(row, QStringLiteral("数量"));
        line.amount = moneyText(row.value(QStringLiteral("金额")));
        line.publisher = plainText(row, QStringLiteral("出版发行社"));
        line.classification = plainText(row, QStringLiteral("中图分类号"));
        line.medium = plainText(row, QStringLiteral("介质"));
        bill->lines << line;
    }
    return bill;
}
