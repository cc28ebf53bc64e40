/*
 * Reads the shop's database into report figures. dayTakings sums one day's bills, payments,
 * refunds, loans, deposits, fees and shifts, for the whole shop or one till. SalesReport gathers a
 * period step by step: hour summaries first, then each part from monthly summaries or raw lines,
 * then the best sellers' titles, so a caller can run it in slices or all at once. Amounts are
 * summed in SQL as whole units and held as Money. The table builders turn the figures into
 * ReportTables of text cells, and dayReportDocument lays the day's table out for printing.
 */
#include "reports/ReportStore.h"

#include "rental/RentalStore.h"

#include "core/Database.h"
#include "core/Deposits.h"
#include "core/SqlText.h"

#include <QStringBuilder>

#include <algorithm>
#include <vector>

namespace {

// The bill list's nine header columns: the distinct combinations of them are the bills it shows.
const QString CashMethodName = QStringLiteral("现金");

const QString BillHeaders =
    QStringLiteral("单据号,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,书店名称,添加时间");

// A derived table aliased b, so callers can append conditions on b.单据号 and b.添加时间 after it.
QString billsOf(const DateTimes::Period& period) {
    return QStringLiteral("(SELECT DISTINCT ") % BillHeaders % QStringLiteral(" FROM 零售单 WHERE ") %
           DateTimes::periodCondition(QStringLiteral("添加时间"), period) % QStringLiteral(") AS b");
}

// A NULL sum (no rows) becomes zero; the value is already in units from unitsSum.
Money unitsOf(const QVariant& value) {
    return Money::fromUnits(value.isNull() ? 0 : value.toLongLong());
}

} // namespace

// The parts of a period: every whole month of it read from the monthly summaries, the days before and after in
// parts of about four days each (the 1st, 5th, 9th ... 29th of a month start one), read from the bill lines, so
// that one step of a busy shop stays short.
QList<SalesReport::Part> SalesReport::partsOf(const DateTimes::Period& span) {
    // Example, with span.next exclusive, from the 3rd of a month to the 10th two months on: 3–5,
    // 5–9, …, 25–29, 29 to the next 1st, then the whole middle month, then 1–5, 5–9 and 9–13
    // clipped to 9–10.
    QList<Part> parts;
    QDate from = span.first;
    while (from < span.next) {
        const QDate monthStart(from.year(), from.month(), 1);
        QDate to = monthStart.addMonths(1);
        // A month is whole only when from is its 1st and it ends by span.next; a month the span
        // cuts short is read in day parts.
        if (from == monthStart && to <= span.next) {
            parts.append({{from, to}, true});
            from = to;
            continue;
        }
        // Takes the first break day after from that the month has. From the 29th on, or past the
        // 25th in February, none matches and to stays at the next month's 1st.
        for (int day : {5, 9, 13, 17, 21, 25, 29})
            if (from.day() < day && day <= from.daysInMonth()) {
                to = QDate(from.year(), from.month(), day);
                break;
            }
        // Clipping keeps the last part inside the span.
        if (to > span.next)
            to = span.next;
        parts.append({{from, to}, false});
        from = to;
    }
    return parts;
}

namespace {

// A sum as the report shows it: exact, with at least two decimals ("1234.50", "0.00", "12.3456").
QString moneyCell(Money amount) {
    const qint64 units = amount.units();
    // Negating through units+1 keeps the lowest qint64 from overflowing before the unsigned cast.
    const quint64 magnitude = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    // The fraction is padded to four digits, then trailing zeros are cut while more than two
    // decimals remain: 0 units gives 0.0000, then 0.00.
    QString text = QString::number(magnitude / quint64(Money::Scale)) + u'.' +
                   QStringLiteral("%1").arg(magnitude % quint64(Money::Scale), 4, 10, QChar(u'0'));
    while (text.endsWith(u'0') && text.indexOf(u'.') < text.size() - 3)
        text.chop(1);
    // The sign goes back on the trimmed magnitude, so a negative half prints as -0.50.
    return units < 0 ? u'-' + text : text;
}

QString countCell(qint64 count) {
    return QString::number(count);
}

} // namespace

// Each value is rounded to whole ten-thousandths before summing, so the SQL sum is an exact
// integer of units rather than a float total.
QString unitsSum(const QString& column) {
    return QStringLiteral("sum(CAST(round(") % column % QStringLiteral("*10000) AS BIGINT))");
}

namespace {

// The first `count` items (all when negative), best first; sorted by pointer, so that years of books are not
// copied to find twenty.
QList<ItemSales> topOf(const QHash<QString, ItemSales>& items, int count, bool byQuantity) {
    // Only pointers are sorted; the chosen items are copied into the result once their order is
    // fixed.
    std::vector<const ItemSales*> all;
    all.reserve(size_t(items.size()));
    for (const ItemSales& item : items)
        all.push_back(&item);
    // Descending by the chosen figure, then by the other figure, then ascending by code, so equal
    // figures still get a fixed order.
    const auto before = [byQuantity](const ItemSales* a, const ItemSales* b) {
        if (byQuantity ? a->quantity != b->quantity : a->amount != b->amount)
            return byQuantity ? a->quantity > b->quantity : a->amount > b->amount;
        if (byQuantity ? a->amount != b->amount : a->quantity != b->quantity)
            return byQuantity ? a->amount > b->amount : a->quantity > b->quantity;
        return a->code < b->code;
    };
    // partial_sort runs only when fewer than all items are wanted. A negative count, or one at
    // least the size, sorts everything.
    if (count >= 0 && size_t(count) < all.size()) {
        std::partial_sort(all.begin(), all.begin() + count, all.end(), before);
        all.resize(size_t(count));
    } else {
        std::sort(all.begin(), all.end(), before);
    }
    QList<ItemSales> top;
    top.reserve(qsizetype(all.size()));
    for (const ItemSales* item : all)
        top.append(*item);
    return top;
}

} // namespace

namespace {

// Cash first, then the other methods by name.
QList<MethodTakings> methodList(const QMap<QString, Money>& amounts) {
    // QMap iterates in key order, so the non-cash methods follow cash by name.
    QList<MethodTakings> list;
    if (amounts.contains(CashMethodName))
        list.append({CashMethodName, amounts.value(CashMethodName)});
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it)
        if (it.key() != CashMethodName)
            list.append({it.key(), it.value()});
    return list;
}

// " AND 收银台 = ?" for one till (bound by bindTill); nothing for the whole shop.
QString tillCondition(const QString& till) {
    // The fragment carries one placeholder, which bindTill binds at position 1. It must therefore
    // be the query's only parameter.
    return till.isEmpty() ? QString() : QStringLiteral(" AND 收银台 = ?");
}

void bindTill(Statement& statement, const QString& till) {
    if (!till.isEmpty())
        statement.bind(1, till);
}

// Adds into amounts rather than replacing them, so SalesReport can accumulate over its parts.
void addTakingsByMethod(Database& db, const DateTimes::Period& period, QMap<QString, Money>& amounts,
                        const QString& till = {}) {
    Statement split = db.prepare(QStringLiteral("SELECT 付款方式,") % unitsSum(QStringLiteral("金额")) %
                                 QStringLiteral(" FROM 付款明细 WHERE ") %
                                 DateTimes::periodCondition(QStringLiteral("添加时间"), period) % tillCondition(till) %
                                 QStringLiteral(" GROUP BY 付款方式"));
    bindTill(split, till);
    while (split.next())
        amounts[split.text(QStringLiteral("付款方式"))] += unitsOf(split.value(1));
    if (!till.isEmpty())
        return; // a bill without a split names no till
    // The bills without a split were paid in cash.
    const QVariant unsplit = db.scalar(
        QStringLiteral("SELECT ") % unitsSum(QStringLiteral("b.实收")) % QStringLiteral(" FROM ") % billsOf(period) %
        QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM 付款明细 p WHERE p.单据号 = b.单据号 AND "
                       "p.添加时间 = b.添加时间)"));
    // A NULL here (no unsplit bills) leaves cash untouched.
    if (!unsplit.isNull())
        amounts[CashMethodName] += unitsOf(unsplit);
}

} // namespace

QList<MethodTakings> takingsByMethod(Database& db, const DateTimes::Period& period, const QString& till) {
    QMap<QString, Money> amounts;
    addTakingsByMethod(db, period, amounts, till);
    return methodList(amounts);
}

// Zero when the day took no cash.
Money DayTakings::cashReceived() const {
    for (const MethodTakings& paid : paidBy)
        if (paid.method == CashMethodName)
            return paid.amount;
    return {};
}

QList<MethodTakings> SalesReport::paidBy() const {
    return methodList(m_paidBy);
}

// With a till, each query below is narrowed to it through one placeholder bound with that till.
// Without a till they cover the shop's whole day.
DayTakings dayTakings(Database& db, const QDate& day, const QString& till) {
    DayTakings t;
    t.day = day;
    t.till = till;
    const DateTimes::Period period = DateTimes::dayPeriod(day);

    // For one till, the bills whose payments were taken there.
    const QString billsOfTill =
        till.isEmpty() ? QString()
                       : QStringLiteral(" WHERE EXISTS (SELECT 1 FROM 付款明细 p WHERE p.单据号 = b.单据号 AND "
                                        "p.添加时间 = b.添加时间 AND p.收银台 = ?)");
    // count(DISTINCT 单据号) runs over the distinct header rows. Sums over no rows come back NULL and
    // read as zero.
    Statement bills = db.prepare(QStringLiteral("SELECT count(DISTINCT 单据号),sum(类别数量),sum(购书总数量),") %
                                 unitsSum(QStringLiteral("订单总金额")) % u',' %
                                 unitsSum(QStringLiteral("折扣总金额")) % u',' % unitsSum(QStringLiteral("实收")) %
                                 u',' % unitsSum(QStringLiteral("找零")) % QStringLiteral(" FROM ") % billsOf(period) %
                                 billsOfTill);
    bindTill(bills, till);
    if (bills.next()) {
        t.bills = bills.value(0).toLongLong();
        t.lines = bills.value(1).toLongLong();
        t.books = bills.value(2).toLongLong();
        t.orderTotal = unitsOf(bills.value(3));
        t.discounted = unitsOf(bills.value(4));
        t.received = unitsOf(bills.value(5));
        t.change = unitsOf(bills.value(6));
    }
    t.paidBy = takingsByMethod(db, period, till);

    Statement refunds = db.prepare(QStringLiteral("SELECT count(*),") % unitsSum(QStringLiteral("退货金额")) % u',' %
                                   unitsSum(QStringLiteral("付出现金")) % QStringLiteral(" FROM 退货单 WHERE ") %
                                   DateTimes::periodCondition(QStringLiteral("退货时间"), period) %
                                   tillCondition(till));
    bindTill(refunds, till);
    if (refunds.next()) {
        t.refunds = refunds.value(0).toLongLong();
        t.refunded = unitsOf(refunds.value(1));
        t.cashPaidOut = unitsOf(refunds.value(2));
    }

    // For one till, the loans lent (returned) there.
    const auto loansOfTill = [&till](const QString& tillColumn) {
        return till.isEmpty() ? QString()
                              : QStringLiteral(" AND 序号 IN (SELECT 租借单序号 FROM 租借收银台 WHERE ") % tillColumn %
                                    QStringLiteral(" = ?)");
    };
    // Runs once for lending and once for returning. Each run counts the loans whose time of that
    // kind falls in the day, and sums their deposits.
    const auto loans = [&](const QString& column, const QString& tillColumn, qint64& count, Money& deposit) {
        Statement row = db.prepare(QStringLiteral("SELECT count(*),") % unitsSum(QStringLiteral("押金")) %
                                   QStringLiteral(" FROM 租借单 WHERE ") % DateTimes::periodCondition(column, period) %
                                   loansOfTill(tillColumn));
        bindTill(row, till);
        if (row.next()) {
            count = row.value(0).toLongLong();
            deposit = unitsOf(row.value(1));
        }
    };
    loans(QStringLiteral("借出时间"), QStringLiteral("收银台"), t.loansLent, t.depositLent);
    loans(QStringLiteral("归还时间"), QStringLiteral("归还收银台"), t.loansReturned, t.depositReturned);
    t.fees = feesTaken(db, period, till);
    t.shifts = shiftsOfDay(db, day, till);
    const DepositTotals deposits = depositTotals(db, period, till);
    t.depositTaken = deposits.taken;
    t.depositPaidBack = deposits.paidBack;
    const WaiverTotals waivers = waiversIn(db, period, till);
    t.waivers = waivers.count;
    t.waived = waivers.waived();

    // The first moment after the day, quoted for use as a literal in the SQL below.
    const QString end = quotedLiteral(DateTimes::dayText(period.next));
    // For one till the direct count is used, limited to loans lent there; the index-saving forms
    // below serve the whole shop only.
    if (!till.isEmpty()) {
        // Out at the end of the day of the loans lent at the till: read through the till's own loans.
        t.loansOutAtEnd =
            db.scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 借出时间 < %1 AND (归还时间 IS NULL OR 归还时间 >= "
                                     "%1)")
                              .arg(end) %
                          loansOfTill(QStringLiteral("收银台")),
                      {till})
                .toLongLong();
        return t;
    }
    // Out at the end of the day: lent before the next day began and not returned before it. The same count two
    // ways, each reading only a short stretch of an index: for a day early in the shop's life, the loans lent
    // before the day's end less those of them returned by then; for a late day, the open loans lent before the
    // day's end and those returned after it. (withoutIndex keeps the engine on the stretch of return times.)
    const QDate firstLent = DateTimes::leadingDay(
        db.scalar(QStringLiteral("SELECT min(借出时间) FROM 租借单 WHERE 借出时间 >= ") + db.dialect().lowestDateTime())
            .toString());
    const QDate lastLent = DateTimes::leadingDay(
        db.scalar(QStringLiteral("SELECT max(借出时间) FROM 租借单 WHERE 借出时间 < ") + db.dialect().highestDateTime())
            .toString());
    // A day whose end is 30 days after the first loan and 700 days before the last is early, so
    // the lent-minus-returned form reads only the short stretch of early loans.
    const bool early =
        firstLent.isValid() && lastLent.isValid() && firstLent.daysTo(period.next) < period.next.daysTo(lastLent);
    const QString sql =
        early ? QStringLiteral("SELECT (SELECT count(*) FROM 租借单 WHERE 借出时间 < %1) - (SELECT "
                               "count(*) FROM 租借单 WHERE 归还时间 < %1 AND %2 < %1)")
              : QStringLiteral("SELECT (SELECT count(*) FROM 租借单 WHERE 归还时间 IS NULL AND 借出时间 < "
                               "%1) + (SELECT count(*) FROM 租借单 WHERE 归还时间 >= %1 AND %2 < %1)");
    // %2 is the lending time with its index turned off, so the engine walks the return times.
    t.loansOutAtEnd = db.scalar(sql.arg(end, db.dialect().withoutIndex(QStringLiteral("借出时间")))).toLongLong();
    return t;
}

// Collects every till that took a payment, refund, fee, deposit or waiver, or opened a shift that
// day, plus the tills that lent or took back a loan. Blanks are dropped and the names come back
// sorted.
QStringList dayTills(Database& db, const QDate& day) {
    const DateTimes::Period period = DateTimes::dayPeriod(day);
    QStringList parts;
    for (const auto& [table, time] : {std::pair{"付款明细", "添加时间"}, {"退货单", "退货时间"}, {"租金收入", "收取时间"},
                                      {"押金流水", "时间"}, {"租金减免", "时间"}, {"交班记录", "开班时间"}})
        parts << QStringLiteral("SELECT 收银台 AS 台 FROM ") % QString::fromUtf8(table) % QStringLiteral(" WHERE ") %
                     DateTimes::periodCondition(QString::fromUtf8(time), period);
    for (const auto& [tillColumn, time] : {std::pair{"收银台", "借出时间"}, {"归还收银台", "归还时间"}})
        parts << QStringLiteral("SELECT c.") % QString::fromUtf8(tillColumn) %
                     QStringLiteral(" AS 台 FROM 租借收银台 c JOIN 租借单 l ON l.序号 = c.租借单序号 WHERE ") %
                     DateTimes::periodCondition(QStringLiteral("l.") % QString::fromUtf8(time), period);
    Statement rows = db.prepare(QStringLiteral("SELECT DISTINCT 台 FROM (") % parts.join(QStringLiteral(" UNION ")) %
                                QStringLiteral(") AS t WHERE 台 IS NOT NULL AND 台 <> '' ORDER BY 1"));
    QStringList tills;
    while (rows.next())
        tills << rows.value(0).toString();
    return tills;
}

// A range accepts its two dates in either order and ends the day after the later: from the 5th
// back to the 3rd gives the 3rd up to the 6th.
DateTimes::Period salesPeriod(SalesPeriod period, const QDate& today, const QDate& from, const QDate& to) {
    switch (period) {
    case SalesPeriod::Day:
        return DateTimes::dayPeriod(today);
    case SalesPeriod::Week:
        return DateTimes::weekPeriod(today);
    case SalesPeriod::Month:
        return DateTimes::monthPeriod(today);
    case SalesPeriod::Year:
        return DateTimes::yearPeriod(today);
    case SalesPeriod::Range:
        break;
    }
    const QDate first = std::min(from, to);
    const QDate last = std::max(from, to);
    return {first, last.addDays(1)};
}

// Periods longer than LongestDailyPeriod days are bucketed by month.
bool groupsByMonth(const DateTimes::Period& period) {
    return period.first.daysTo(period.next) > LongestDailyPeriod;
}

// The parts are planned once here; step then walks them.
SalesReport::SalesReport(const DateTimes::Period& period)
    : m_period(period), m_byMonth(groupsByMonth(period)), m_steps(partsOf(period)) {}

namespace {

QString monthText(const QDate& date) {
    return DateTimes::dayText(date).left(7); // "yyyy-MM"
}

} // namespace

// By month, every day maps to its month's 1st, so all days of a month add to one bucket.
QDate SalesReport::bucketOf(const QDate& day) const {
    return m_byMonth ? QDate(day.year(), day.month(), 1) : day;
}

// Step 0 reads the hours, steps 1 to the number of parts read one part each, and the later steps
// read titles from index 0 upward. m_next counts the steps taken.
void SalesReport::step(Database& db) {
    if (done())
        return;
    const int parts = int(m_steps.size());
    if (m_next == 0)
        readHours(db);
    else if (m_next <= parts)
        readPart(db, m_steps.at(m_next - 1));
    else
        readTitles(db, m_next - 1 - parts);
    ++m_next;
}

// The bills of the whole period, from the summary of every hour: a few thousand rows for years of bills. An hour
// ("yyyy-MM-dd hh", the date alone for a bill stored at midnight) is in the period exactly when its bills are.
void SalesReport::readHours(Database& db) {
    Statement hours = db.prepare(QStringLiteral("SELECT 时段,单据数,购书总数量,折扣总金额 FROM 销售时段汇总 WHERE ") %
                                 DateTimes::periodCondition(QStringLiteral("时段"), m_period));
    while (hours.next()) {
        const QString moment = hours.value(0).toString();
        const QDate day = DateTimes::leadingDay(moment);
        if (!day.isValid())
            continue;
        // Characters 11–12 of yyyy-MM-dd hh give the hour, and a date alone counts as hour 0. An
        // hour outside 0–23 still adds to the day's bucket but to no hour.
        const int hour = moment.size() >= 13 ? moment.mid(11, 2).toInt() : 0;
        const qint64 count = hours.value(1).toLongLong();
        const qint64 books = hours.value(2).toLongLong();
        const Money amount = unitsOf(hours.value(3));
        SalesBucket& b = m_buckets[bucketOf(day)];
        b.bills += count;
        b.books += books;
        b.amount += amount;
        if (hour >= 0 && hour < 24) {
            m_hours[size_t(hour)].bills += count;
            m_hours[size_t(hour)].books += books;
            m_hours[size_t(hour)].amount += amount;
        }
    }
    // The refunds of every hour, from their own summary.
    Statement refunds = db.prepare(QStringLiteral("SELECT 时段,退货单数,数量,金额 FROM 退货时段汇总 WHERE ") %
                                   DateTimes::periodCondition(QStringLiteral("时段"), m_period));
    while (refunds.next()) {
        const QString moment = refunds.value(0).toString();
        const QDate day = DateTimes::leadingDay(moment);
        if (!day.isValid())
            continue;
        const int hour = moment.size() >= 13 ? moment.mid(11, 2).toInt() : 0;
        const qint64 count = refunds.value(1).toLongLong();
        const qint64 books = refunds.value(2).toLongLong();
        const Money amount = unitsOf(refunds.value(3));
        // Each refund row adds to its day bucket and, for a valid hour, to that hour; the null
        // entry skips the hour.
        for (SalesBucket* b : {&m_buckets[bucketOf(day)], hour >= 0 && hour < 24 ? &m_hours[size_t(hour)] : nullptr}) {
            if (!b)
                continue;
            b->refunds += count;
            b->returnedBooks += books;
            b->refunded += amount;
        }
    }
}

void SalesReport::readPart(Database& db, const Part& part) {
    // A code keeps the greatest non-empty title seen, in string order, and an empty title never
    // replaces one.
    const auto addBook = [this](const QString& code, const QString& title, qint64 quantity, Money amount) {
        ItemSales& book = m_books[code];
        book.code = code;
        if (book.title.isEmpty() || (!title.isEmpty() && title > book.title))
            book.title = title;
        book.quantity += quantity;
        book.amount += amount;
    };
    const auto addPublisher = [this](const QString& publisher, qint64 quantity, Money amount) {
        ItemSales& house = m_publishers[publisher];
        house.code = publisher;
        house.quantity += quantity;
        house.amount += amount;
    };
    if (part.wholeMonth) {
        // A whole month: its lines as summed by book and by publisher; the titles of the best sellers are read at
        // the end.
        const QVariantList month{monthText(part.period.first)};
        Statement books = db.prepare(QStringLiteral("SELECT 内部编码,数量,金额 FROM 销售图书月汇总 WHERE 月份=?"));
        books.bindAll(month);
        while (books.next())
            addBook(books.value(0).toString(), {}, books.value(1).toLongLong(), unitsOf(books.value(2)));
        Statement houses = db.prepare(QStringLiteral("SELECT 出版发行社,数量,金额 FROM 销售出版社月汇总 WHERE 月份=?"));
        houses.bindAll(month);
        while (houses.next())
            addPublisher(houses.value(0).toString(), houses.value(1).toLongLong(), unitsOf(houses.value(2)));
        // Less the books returned that month, at the bills' prices.
        Statement returnedBooks =
            db.prepare(QStringLiteral("SELECT 内部编码,数量,原价金额 FROM 退货图书月汇总 WHERE 月份=?"));
        returnedBooks.bindAll(month);
        while (returnedBooks.next())
            addBook(returnedBooks.value(0).toString(), {}, -returnedBooks.value(1).toLongLong(),
                    -unitsOf(returnedBooks.value(2)));
        Statement returnedHouses =
            db.prepare(QStringLiteral("SELECT 出版发行社,数量,原价金额 FROM 退货出版社月汇总 WHERE 月份=?"));
        returnedHouses.bindAll(month);
        while (returnedHouses.next())
            addPublisher(returnedHouses.value(0).toString(), -returnedHouses.value(1).toLongLong(),
                         -unitsOf(returnedHouses.value(2)));
    } else {
        // A few days: their lines by book and by publisher.
        Statement lines =
            db.prepare(QStringLiteral("SELECT 内部编码,出版发行社,sum(数量),") % unitsSum(QStringLiteral("金额")) %
                       QStringLiteral(",max(书籍名称) FROM 零售单 WHERE ") %
                       DateTimes::periodCondition(QStringLiteral("添加时间"), part.period) %
                       QStringLiteral(" GROUP BY 内部编码,出版发行社"));
        while (lines.next()) {
            const qint64 quantity = lines.value(2).toLongLong();
            const Money amount = unitsOf(lines.value(3));
            addBook(lines.text(QStringLiteral("内部编码")), lines.value(4).toString(), quantity, amount);
            addPublisher(lines.text(QStringLiteral("出版发行社")), quantity, amount);
        }
        // Less the books returned in those days, at the bills' prices.
        Statement returned =
            db.prepare(QStringLiteral("SELECT coalesce(内部编码,''),coalesce(出版发行社,''),sum(数量),") %
                       unitsSum(QStringLiteral("原价金额")) % QStringLiteral(" FROM 退货明细 WHERE ") %
                       DateTimes::periodCondition(QStringLiteral("退货时间"), part.period) %
                       QStringLiteral(" GROUP BY coalesce(内部编码,''),coalesce(出版发行社,'')"));
        while (returned.next()) {
            const qint64 quantity = returned.value(2).toLongLong();
            const Money amount = unitsOf(returned.value(3));
            addBook(returned.value(0).toString(), {}, -quantity, -amount);
            addPublisher(returned.value(1).toString(), -quantity, -amount);
        }
    }

    // Payment methods accumulate over every part into m_paidBy.
    addTakingsByMethod(db, part.period, m_paidBy);

    // Loans are grouped by the first ten characters of the lending time (the day), then added to
    // that day's or month's bucket.
    Statement loans = db.prepare(
        QStringLiteral("SELECT ") % db.dialect().dateTimePrefix(QStringLiteral("借出时间"), 10) %
        QStringLiteral(" AS 日,count(*) FROM 租借单 WHERE ") %
        DateTimes::periodCondition(QStringLiteral("借出时间"), part.period) % QStringLiteral(" GROUP BY 日"));
    while (loans.next()) {
        const QDate day = DateTimes::leadingDay(loans.value(0).toString());
        if (day.isValid())
            m_loans[bucketOf(day)] += loans.value(1).toLongLong();
    }
}

// The titles of the best sellers, read from their lines of the period (the greatest one when a book was sold under
// more than one): the monthly summaries keep none.
void SalesReport::readTitles(Database& db, int titleStep) {
    // On the first title step the two top lists are fixed and their codes gathered without
    // duplicates, so a book in both lists is looked up once.
    if (titleStep == 0) {
        m_topByQuantity = topOf(m_books, TopBooks, true);
        m_topByAmount = topOf(m_books, TopBooks, false);
        m_titleCodes.clear();
        for (const QList<ItemSales>* top : {&m_topByQuantity, &m_topByAmount})
            for (const ItemSales& book : *top)
                if (!m_titleCodes.contains(book.code))
                    m_titleCodes << book.code;
    }
    // share is 2*TopBooks/TitleSteps rounded up, since the two lists hold at most 2*TopBooks
    // codes; for 20 and 3 that is 14. The last step takes whatever remains.
    const qsizetype share = (2 * TopBooks + TitleSteps - 1) / TitleSteps;
    const QStringList codes = m_titleCodes.mid(titleStep * share, titleStep + 1 == TitleSteps ? -1 : share);
    // Through the index of the lines' codes (withoutIndex keeps the engine off the index of their times).
    const QString period = DateTimes::periodCondition(db.dialect().withoutIndex(QStringLiteral("添加时间")), m_period);
    for (const QString& code : codes) {
        // An empty code matches lines whose code is NULL or empty, and binds nothing.
        Statement title = db.prepare(
            QStringLiteral("SELECT max(书籍名称) FROM 零售单 WHERE ") %
            (code.isEmpty() ? QStringLiteral("(内部编码 IS NULL OR 内部编码 = '')") : QStringLiteral("内部编码 = ?")) %
            QStringLiteral(" AND ") % period);
        if (!code.isEmpty())
            title.bindAll({code});
        // The title goes into m_books and into every matching entry of both top lists, which hold
        // their own copies.
        if (title.next()) {
            const QString text = title.value(0).toString();
            m_books[code].title = text;
            for (QList<ItemSales>* top : {&m_topByQuantity, &m_topByAmount})
                for (ItemSales& book : *top)
                    if (book.code == code)
                        book.title = text;
        }
    }
}

void SalesReport::runAll(Database& db) {
    while (!done())
        step(db);
}

// Erases up to count books per call and reports whether any remain, so a large map can be freed in
// slices. A count of 0 only reports.
bool SalesReport::releaseSome(int count) {
    for (auto book = m_books.begin(); book != m_books.end() && count > 0; --count)
        book = m_books.erase(book);
    return !m_books.isEmpty();
}

QList<QDate> SalesReport::bucketStarts() const {
    QList<QDate> starts;
    // Starts at the bucket holding the first day, so a month report that begins mid-month starts
    // at that month's 1st.
    for (QDate d = bucketOf(m_period.first); d < m_period.next; d = m_byMonth ? d.addMonths(1) : d.addDays(1))
        starts << d;
    return starts;
}

// Summed from the buckets that readHours filled; the parts and titles add nothing to these
// figures.
SalesBucket SalesReport::total() const {
    SalesBucket sum;
    for (const SalesBucket& b : m_buckets) {
        sum.bills += b.bills;
        sum.books += b.books;
        sum.amount += b.amount;
        sum.refunds += b.refunds;
        sum.returnedBooks += b.returnedBooks;
        sum.refunded += b.refunded;
    }
    return sum;
}

// The lists of TopBooks were made once the parts were read; another length is sorted anew.
QList<ItemSales> SalesReport::topBooksByQuantity(int count) const {
    // The cached list serves only a count of TopBooks after every step has run; before that, or
    // for another count, the books are sorted now.
    return count == TopBooks && done() ? m_topByQuantity : topOf(m_books, count, true);
}

QList<ItemSales> SalesReport::topBooksByAmount(int count) const {
    return count == TopBooks && done() ? m_topByAmount : topOf(m_books, count, false);
}

QList<ItemSales> SalesReport::publishers() const {
    return topOf(m_publishers, -1, false);
}

qint64 SalesReport::loansTotal() const {
    qint64 sum = 0;
    for (qint64 n : m_loans)
        sum += n;
    return sum;
}

QString bucketLabel(const QDate& start, bool byMonth) {
    return byMonth ? monthText(start) : DateTimes::dayText(start);
}

// Row 0 is the caption row, so the till goes in at index 2, right under the date.
ReportTable dayTakingsTable(const DayTakings& t) {
    ReportTable table{
        {QStringLiteral("项目"), QStringLiteral("数值")},
        {QStringLiteral("日期"), DateTimes::dayText(t.day)},
        {QStringLiteral("零售单数"), countCell(t.bills)},
        {QStringLiteral("类别数量"), countCell(t.lines)},
        {QStringLiteral("购书总数量"), countCell(t.books)},
        {QStringLiteral("订单总金额"), moneyCell(t.orderTotal)},
        {QStringLiteral("折扣"), moneyCell(t.discount())},
        {QStringLiteral("折扣总金额"), moneyCell(t.discounted)},
        {QStringLiteral("实收"), moneyCell(t.received)},
        {QStringLiteral("找零"), moneyCell(t.change)},
        {QStringLiteral("应有现金"), moneyCell(t.cashExpected())},
        {QStringLiteral("借出"), countCell(t.loansLent)},
        {QStringLiteral("归还"), countCell(t.loansReturned)},
        {QStringLiteral("续借"), QStringLiteral("—")},
        {QStringLiteral("借出押金"), moneyCell(t.depositLent)},
        {QStringLiteral("归还押金"), moneyCell(t.depositReturned)},
        {QStringLiteral("日终未归还"), countCell(t.loansOutAtEnd)},
        {QStringLiteral("租金收入"), moneyCell(t.fees)},
        {QStringLiteral("收取押金"), moneyCell(t.depositTaken)},
        {QStringLiteral("退还押金"), moneyCell(t.depositPaidBack)},
        {QStringLiteral("租金减免笔数"), countCell(t.waivers)},
        {QStringLiteral("租金减免金额"), moneyCell(t.waived)},
        {QStringLiteral("退货单数"), countCell(t.refunds)},
        {QStringLiteral("退货金额"), moneyCell(t.refunded)},
        {QStringLiteral("净销售额"), moneyCell(t.netTakings())},
        {QStringLiteral("退款付现"), moneyCell(t.cashPaidOut)},
    };
    // The till, below the day, when the report is one till's.
    if (!t.till.isEmpty())
        table.insert(2, {QStringLiteral("收银台"), t.till});
    // 实收 by payment method, below 实收, once the day took anything but cash.
    const bool otherThanCash = std::any_of(t.paidBy.cbegin(), t.paidBy.cend(), [](const MethodTakings& paid) {
        return paid.method != CashMethodName && paid.amount != Money();
    });
    if (otherThanCash) {
        qsizetype row = 0;
        // The loop always ends, because 实收 is among the fixed rows.
        while (table[row][0] != QStringLiteral("实收"))
            ++row;
        for (const MethodTakings& paid : t.paidBy)
            table.insert(++row, {QStringLiteral("实收（%1）").arg(paid.method), moneyCell(paid.amount)});
    }
    // Each shift of the day: who, when, the cash it should have held, the count and the difference, and its
    // takings by payment method.
    for (qsizetype i = 0; i < t.shifts.size(); ++i) {
        const Shift& shift = t.shifts[i];
        const auto time = [](const QDateTime& moment) { return moment.toString(QStringLiteral("hh:mm:ss")); };
        table.append({QStringLiteral("交班%1").arg(i + 1),
                      QStringLiteral("%1 %2 %3–%4")
                          .arg(shift.till, shift.openedBy, time(shift.opened),
                               shift.isOpen() ? QStringLiteral("未交班") : time(shift.closed))});
        // A full-width space indents each shift's figures under its name row.
        const QString indent = QStringLiteral("　");
        table.append({indent + QStringLiteral("应有现金"), moneyCell(shift.expected)});
        if (shift.counted) {
            table.append({indent + QStringLiteral("实点现金"), moneyCell(*shift.counted)});
            table.append({indent + QStringLiteral("差额"), moneyCell(shift.difference)});
        }
        for (const Payment& paid : shift.paidBy)
            table.append({indent + QStringLiteral("收款（%1）").arg(paid.method), moneyCell(paid.amount)});
    }
    return table;
}

ReportTable salesByDayTable(const SalesReport& report) {
    // The running columns add bucket by bucket. In the 合计 row they equal the totals from
    // report.total().
    ReportTable table{{report.byMonth() ? QStringLiteral("月份") : QStringLiteral("日期"), QStringLiteral("单据数"),
                       QStringLiteral("购书总数量"), QStringLiteral("折扣总金额"), QStringLiteral("累计"),
                       QStringLiteral("退货单数"), QStringLiteral("退货金额"), QStringLiteral("净额"),
                       QStringLiteral("净额累计")}};
    Money running;
    Money runningNet;
    for (const QDate& start : report.bucketStarts()) {
        const SalesBucket b = report.bucket(start);
        running += b.amount;
        runningNet += b.net();
        table.append({bucketLabel(start, report.byMonth()), countCell(b.bills), countCell(b.books), moneyCell(b.amount),
                      moneyCell(running), countCell(b.refunds), moneyCell(b.refunded), moneyCell(b.net()),
                      moneyCell(runningNet)});
    }
    const SalesBucket sum = report.total();
    table.append({QStringLiteral("合计"), countCell(sum.bills), countCell(sum.books), moneyCell(sum.amount),
                  moneyCell(sum.amount), countCell(sum.refunds), moneyCell(sum.refunded), moneyCell(sum.net()),
                  moneyCell(sum.net())});
    return table;
}

ReportTable salesByHourTable(const SalesReport& report) {
    ReportTable table{{QStringLiteral("时段"), QStringLiteral("单据数"), QStringLiteral("购书总数量"),
                       QStringLiteral("折扣总金额"), QStringLiteral("退货金额"), QStringLiteral("净额")}};
    for (int h = 0; h < 24; ++h) {
        const SalesBucket& b = report.byHour()[size_t(h)];
        // The last row reads 23:00-24:00.
        table.append({QString::asprintf("%.2d:00-%.2d:00", h, h + 1), countCell(b.bills), countCell(b.books),
                      moneyCell(b.amount), moneyCell(b.refunded), moneyCell(b.net())});
    }
    return table;
}

ReportTable topBooksTable(const QList<ItemSales>& books) {
    ReportTable table{{QStringLiteral("名次"), QStringLiteral("内部编码"), QStringLiteral("书籍名称"),
                       QStringLiteral("数量"), QStringLiteral("金额")}};
    int rank = 0;
    for (const ItemSales& b : books)
        table.append({QString::number(++rank), b.code, b.title, countCell(b.quantity), moneyCell(b.amount)});
    return table;
}

ReportTable publishersTable(const SalesReport& report) {
    ReportTable table{{QStringLiteral("出版发行社"), QStringLiteral("数量"), QStringLiteral("金额")}};
    for (const ItemSales& p : report.publishers())
        table.append({p.code, countCell(p.quantity), moneyCell(p.amount)});
    return table;
}

ReportTable loansByDayTable(const SalesReport& report) {
    ReportTable table{{report.byMonth() ? QStringLiteral("月份") : QStringLiteral("日期"), QStringLiteral("借出")}};
    for (const QDate& start : report.bucketStarts())
        table.append({bucketLabel(start, report.byMonth()), countCell(report.loansOn(start))});
    table.append({QStringLiteral("合计"), countCell(report.loansTotal())});
    return table;
}

ReportTable paymentMethodsTable(const SalesReport& report) {
    ReportTable table{{QStringLiteral("付款方式"), QStringLiteral("实收金额")}};
    // The 合计 row sums the listed methods, so it matches the amounts shown above it.
    Money sum;
    for (const MethodTakings& paid : report.paidBy()) {
        table.append({paid.method, moneyCell(paid.amount)});
        sum += paid.amount;
    }
    table.append({QStringLiteral("合计"), moneyCell(sum)});
    return table;
}

PrintDocument dayReportDocument(const DayTakings& takings, const QString& shopName,
                                const std::optional<Money>& countedCash) {
    PrintDocument doc;
    // The title names the day and, for one till, the till. The shop name heads the page when one
    // is set.
    doc.title = QStringLiteral("营业日报 ") + DateTimes::dayText(takings.day) +
                (takings.till.isEmpty() ? QString() : u' ' + takings.till);
    if (!shopName.isEmpty())
        doc.addTitle(shopName);
    doc.addCentered(QStringLiteral("营业日报"), true);
    doc.addRule();
    const ReportTable table = dayTakingsTable(takings);
    // Row 0, the caption row, is skipped.
    for (qsizetype i = 1; i < table.size(); ++i) {
        if (table[i][0] == QStringLiteral("借出") || table[i][0] == QStringLiteral("退货单数") ||
            table[i][0].startsWith(QStringLiteral("交班")))
            doc.addRule(); // the rentals, then the refunds, then each shift, below the retail figures
        // 应有现金 and every nonzero 差额 row, including the shifts' indented ones, are marked for
        // emphasis; the comparison is on formatted text against zero's text.
        const bool differs = table[i][0].endsWith(QStringLiteral("差额")) && table[i][1] != moneyCell(Money());
        doc.addPair(table[i][0], table[i][1], table[i][0] == QStringLiteral("应有现金") || differs);
    }
    if (countedCash) {
        // Counted minus expected, as in the export.
        const Money difference = *countedCash - takings.cashExpected();
        doc.addRule();
        doc.addPair(QStringLiteral("实点现金"), moneyCell(*countedCash));
        doc.addPair(QStringLiteral("差额"), moneyCell(difference), difference != Money());
    }
    return doc;
}

QString reportMoneyText(Money amount) {
    return moneyCell(amount);
}

// Values each code at its newest active row with stock above zero: price times quantity, and last
// received cost times quantity, both summed as units in SQL. withoutCost counts the rows with no
// received line, whose cost adds zero.
StockValue stockValue(Database& db) {
    // One row per code (its newest active row); the cost is that of the code's last received line.
    Statement row = db.prepare(QStringLiteral(
        "SELECT coalesce(sum(CAST(round(coalesce(b.单价,0)*10000) AS BIGINT)*b.数量),0),"
        "coalesce(sum(CAST(round(coalesce(c.进价,0)*10000) AS BIGINT)*b.数量),0),"
        "coalesce(sum(CASE WHEN c.进价 IS NULL THEN 1 ELSE 0 END),0) "
        "FROM 图书资料 AS b LEFT JOIN (SELECT d.内部编码 AS 编码,d.进价 FROM 进货明细 AS d WHERE d.序号 IN "
        "(SELECT max(序号) FROM 进货明细 GROUP BY 内部编码)) AS c ON c.编码=b.内部编码 "
        "WHERE b.状态=1 AND b.数量>0 AND NOT EXISTS (SELECT 1 FROM 图书资料 AS n WHERE n.内部编码=b.内部编码 "
        "AND n.状态=1 AND n.序号>b.序号)"));
    StockValue value;
    if (row.next()) {
        value.atPrice = Money::fromUnits(row.value(0).toLongLong());
        value.atCost = Money::fromUnits(row.value(1).toLongLong());
        value.withoutCost = row.value(2).toLongLong();
    }
    return value;
}
