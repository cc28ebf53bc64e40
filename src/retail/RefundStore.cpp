/*
 * Reads stored retail bills together with what earlier refunds took back, works out the money each
 * returned line pays out, and stores refunds with their lines and stock movements. storeRefund
 * checks the operator and request, then takes the server lock inside a transaction. It rereads the
 * bill through openBillForRefund, prices the request with refundAmounts, numbers it with
 * nextRefundNumber, and writes the head, lines and stock in one commit. findRefund and
 * refundsOfBill read stored refunds back for slips and lookups. Money sums are taken in whole
 * ten-thousandths, so both database engines add them exactly.
 */
#include "retail/RefundStore.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Integers.h"
#include "core/Operators.h"
#include "core/StatementText.h"
#include "core/Stock.h"
#include "core/Till.h"
#include "retail/BillListStore.h"
#include "retail/BillStore.h"

#include <QHash>

namespace {

// The name under which refunds wait for one another on the server: the cap of a bill and the number series are
// read and written by one refund at a time.
const QString RefundLock = QStringLiteral("退货单");
const QString RefundPrefix = QStringLiteral("T");

// A NULL column reads as zero money rather than being handed to Money::fromSql.
Money moneyOf(const QVariant& value) {
    return value.isNull() ? Money() : Money::fromSql(value);
}

} // namespace

// A bill whose lines have nothing left to return, or that has no lines at all, counts as fully
// refunded.
bool RefundableBill::fullyRefunded() const {
    for (const RefundableLine& line : lines)
        if (line.refundable() > 0)
            return false;
    return true;
}

// The bill-wide columns are taken from the first row only; every row, read in 序号 order, adds one
// line.
std::optional<RefundableBill> openBillForRefund(Database& db, const QString& number) {
    Statement row = db.prepare(QStringLiteral("SELECT 序号,内部编码,书籍名称,出版发行社,单价,数量,金额,订单总金额,"
                                              "折扣总金额,添加时间 FROM 零售单 WHERE 单据号=? ORDER BY 序号"));
    row.bind(1, number);
    std::optional<RefundableBill> bill;
    while (row.next()) {
        if (!bill) {
            bill.emplace();
            bill->number = number;
            bill->orderTotal = moneyOf(row.value(7));
            bill->discounted = moneyOf(row.value(8));
            bill->created = DateTimes::parseStored(row.value(9).toString());
        }
        RefundableLine line;
        line.serial = row.value(0).toLongLong();
        line.code = storedText(row, 1);
        line.title = storedText(row, 2);
        line.publisher = storedText(row, 3);
        line.price = moneyOf(row.value(4));
        line.sold = row.value(5).toLongLong();
        line.amount = moneyOf(row.value(6));
        bill->lines << line;
    }
    // No row means no bill under exactly that number.
    if (!bill)
        return std::nullopt;

    // Earlier refunds are summed per original line. Amounts are rounded to whole ten-thousandths
    // before summing, so Money::fromUnits gets an exact integer.
    Statement done = db.prepare(
        QStringLiteral("SELECT 原明细序号,coalesce(sum(数量),0),coalesce(sum(CAST(round(金额*10000) AS BIGINT)),0) "
                       "FROM 退货明细 WHERE 原单据号=? GROUP BY 原明细序号"));
    done.bind(1, number);
    QHash<qint64, std::pair<qint64, qint64>> refunded;
    while (done.next())
        refunded.insert(done.value(0).toLongLong(), {done.value(1).toLongLong(), done.value(2).toLongLong()});
    // Lines with no earlier refund keep refunded at 0 and add nothing to refundedTotal.
    for (RefundableLine& line : bill->lines) {
        const auto it = refunded.constFind(line.serial);
        if (it == refunded.constEnd())
            continue;
        line.refunded = it->first;
        line.refundedAmount = Money::fromUnits(it->second);
        bill->refundedTotal += line.refundedAmount;
    }
    return bill;
}

QList<Money> refundAmounts(const RefundableBill& bill, const QList<RefundLineRequest>& lines) {
    QHash<qint64, qsizetype> lineAt;
    for (qsizetype i = 0; i < bill.lines.size(); ++i)
        lineAt.insert(bill.lines[i].serial, i);
    // This is checked before any request line, so an all-returned bill reports that rather than a
    // quantity error.
    if (bill.fullyRefunded())
        throw RefundError(QStringLiteral("该单据已全部退货"));

    QList<Money> amounts;
    QHash<qint64, qint64> asked; // per bill line, over the request
    bool any = false;
    for (const RefundLineRequest& request : lines) {
        const auto at = lineAt.constFind(request.serial);
        if (at == lineAt.constEnd())
            throw RefundError(QStringLiteral("退货明细与原单据不符"));
        const RefundableLine& line = bill.lines[*at];
        if (request.quantity < 0)
            throw RefundError(QStringLiteral("第%1行：退货数量不能为负数").arg(*at + 1));
        // Several requests for the same line add up, and the running total is what is checked
        // against refundable().
        const qint64 total = asked.value(request.serial) + request.quantity;
        if (total > line.refundable())
            throw RefundError(
                QStringLiteral("第%1行：退货数量%2超过可退数量%3").arg(*at + 1).arg(total).arg(line.refundable()));
        asked[request.serial] = total;
        any = any || request.quantity > 0;
        // The line's refunds counted together: its share of everything returned so far, less what was paid out.
        const qint64 upTo = line.refunded + total;
        const Money share = line.amount.shareRoundedToCent(bill.discounted, bill.orderTotal, upTo, line.sold);
        const Money before =
            line.amount.shareRoundedToCent(bill.discounted, bill.orderTotal, upTo - request.quantity, line.sold);
        // A zero-quantity request still gets an entry, a zero, so amounts stays index-aligned with
        // the requests; storeRefund relies on that when it reads amounts[i].
        amounts << (request.quantity == 0 ? Money() : share - before);
    }
    if (!any)
        throw RefundError(QStringLiteral("请输入退货数量"));

    // The refund that returns the bill's last books takes what is left of its discounted total, on its largest line.
    bool billDone = true;
    // The bill is done only when, on every line, earlier refunds plus this request reach the
    // quantity sold.
    for (const RefundableLine& line : bill.lines)
        if (line.refunded + asked.value(line.serial) < line.sold)
            billDone = false;
    if (billDone) {
        Money sum;
        qsizetype largest = -1;
        // The largest amount among requests with a positive quantity wins; with a strict
        // comparison, the first of several equal amounts is chosen. At least one such request
        // exists, because a request with nothing to return has already thrown.
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            sum += amounts[i];
            if (lines[i].quantity > 0 && (largest < 0 || amounts[i] > amounts[largest]))
                largest = i;
        }
        // For example, with 折扣总金额 20.00, earlier refunds of 13.33 and this request summing to
        // 6.66, the chosen line gets 0.01 more, so the bill's refunds add up to 20.00.
        amounts[largest] += bill.discounted - bill.refundedTotal - sum;
    }
    return amounts;
}

// Whitespace around the number is trimmed. A value that does not fit a 32-bit integer, or is
// negative, throws; the message quotes the text as typed.
qint64 parseRefundQuantity(const QString& text) {
    qint32 value = 0;
    if (!parseInt32(text.trimmed(), value) || value < 0)
        throw RefundError(QStringLiteral("退货数量“%1”不是有效的整数").arg(text));
    return value;
}

QStringList refundReasons() {
    return {QStringLiteral("质量问题"), QStringLiteral("买错"), QStringLiteral("其他")};
}

// The 退货单 table, with its 退货单号 and 退货时间 columns, is where the month's last number is looked up.
QString nextRefundNumber(Database& db, const QDate& day, int suffixLength) {
    return nextLetteredNumber(db, RefundPrefix, QStringLiteral("退货单"), QStringLiteral("退货单号"),
                              QStringLiteral("退货时间"), day, suffixLength);
}

// Either the Refund or the Counter right lets the operator store a refund.
StoredRefund storeRefund(Database& db, const RefundRequest& request) {
    const Operator& who = Operator::current();
    if (!who.holds(Right::Refund) && !who.holds(Right::Counter))
        throw PermissionError(PermissionError::textFor(rightName(Right::Refund)));
    if (request.reason.trimmed().isEmpty())
        throw RefundError(QStringLiteral("请选择退货原因"));
    if (!request.at.isValid())
        throw RefundError(QStringLiteral("退货时间无效"));

    // Everything written below belongs to this transaction, so any throw before commit leaves
    // nothing stored.
    Transaction transaction(db);
    // Refunds wait for one another: their numbers, and what each line has left to return.
    db.lockSeries(RefundLock);
    // Read again under the lock: a refund stored meanwhile counts.
    const std::optional<RefundableBill> bill = openBillForRefund(db, request.billNumber);
    if (!bill)
        throw RefundError(QStringLiteral("没有单据号为“%1”的零售单").arg(request.billNumber));
    // Pricing happens on the reread bill, so refunds stored meanwhile reduce what is still
    // returnable.
    const QList<Money> amounts = refundAmounts(*bill, request.lines);
    Money total;
    for (const Money& amount : amounts)
        total += amount;

    StoredRefund stored;
    // The number is taken under the lock, from the day of the refund's own time rather than the
    // clock.
    stored.number = nextRefundNumber(db, request.at.date(), request.suffixLength);
    stored.total = total;
    // Both 退货金额 and 付出现金 get the whole total.
    db.exec(QStringLiteral("INSERT INTO 退货单(退货单号,原单据号,退货时间,操作员,原因,退货金额,付出现金,收银台) "
                           "VALUES(?,?,?,?,?,?,?,?)"),
            {stored.number, request.billNumber, request.at, request.operatorAccount, request.reason, total.toString(),
             total.toString(), tillName()});
    Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO 退货明细(退货单号,原单据号,原明细序号,内部编码,书籍名称,出版发行社,原价金额,数量,金额,退货时间) "
        "VALUES(?,?,?,?,?,?,?,?,?,?)"));
    const bool tracked = StockSettings::current().track;
    StockMovements movements(db, stored.number, request.at);
    for (qsizetype i = 0; i < request.lines.size(); ++i) {
        const RefundLineRequest& line = request.lines[i];
        if (line.quantity == 0)
            continue;
        // The serial was matched against the bill by refundAmounts, which throws for any serial
        // not on it.
        const RefundableLine* original = nullptr;
        for (const RefundableLine& candidate : bill->lines)
            if (candidate.serial == line.serial)
                original = &candidate;
        // 原价金额 is the line's undiscounted share for the returned quantity, since the ratio is 1/1.
        // For example, 金额 30.00 over 3 sold, returning 1, gives 10.00.
        insert.bindAll(
            {stored.number, request.billNumber, line.serial, original->code, original->title, original->publisher,
             original->amount
                 .shareRoundedToCent(Money::fromInteger(1), Money::fromInteger(1), line.quantity, original->sold)
                 .toString(),
             line.quantity, amounts[i].toString(), request.at});
        insert.exec();
        // reset lets the same prepared statement be bound again for the next line.
        insert.reset();
        if (!tracked)
            continue;
        // Back on the shelf adds the copies to stock. A write-off records the return and an equal
        // loss, so the quantity on hand stays the same.
        if (request.copies == ReturnedCopies::BackToShelf) {
            movements.move(original->code, line.quantity, StockReason::Refund);
        } else {
            movements.record(original->code, line.quantity, StockReason::Refund);
            movements.record(original->code, -line.quantity, StockReason::WriteOff);
        }
    }
    transaction.commit();
    return stored;
}

// Times and amounts come back as display text. The line quantity is read as stored text, not as a
// number.
std::optional<ShownRefund> findRefund(Database& db, const QString& number) {
    Statement head = db.prepare(
        QStringLiteral("SELECT 退货单号,原单据号,退货时间,操作员,原因,退货金额,付出现金 FROM 退货单 WHERE 退货单号=?"));
    head.bind(1, number);
    if (!head.next())
        return std::nullopt;
    ShownRefund refund;
    refund.number = storedText(head, 0);
    refund.billNumber = storedText(head, 1);
    refund.time = billTimeText(head.value(2));
    refund.operatorAccount = storedText(head, 3);
    refund.reason = storedText(head, 4);
    refund.total = moneyText(head.value(5));
    refund.cashPaid = moneyText(head.value(6));
    Statement row =
        db.prepare(QStringLiteral("SELECT 内部编码,书籍名称,数量,金额 FROM 退货明细 WHERE 退货单号=? ORDER BY 序号"));
    row.bind(1, number);
    while (row.next())
        refund.lines << ShownRefundLine{storedText(row, 0), storedText(row, 1), storedText(row, 2), moneyText(row.value(3))};
    return refund;
}

// A bill with no refunds gives a count of 0 and zero money, because the aggregate row still
// exists.
BillRefunds refundsOfBill(Database& db, const QString& billNumber) {
    Statement row = db.prepare(QStringLiteral(
        "SELECT count(*),coalesce(sum(CAST(round(退货金额*10000) AS BIGINT)),0) FROM 退货单 WHERE 原单据号=?"));
    row.bind(1, billNumber);
    BillRefunds refunds;
    if (row.next()) {
        refunds.count = row.value(0).toLongLong();
        refunds.total = Money::fromUnits(row.value(1).toLongLong());
    }
    return refunds;
}
