#pragma once

#include "core/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class Database;

// A refund the counter cannot take: an unknown bill, a quantity above what may still be returned, nothing to
// return. Its text is what the refund window shows in its status bar.
class RefundError : public std::runtime_error {
public:
    explicit RefundError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// One line of a stored bill as a refund sees it.
struct RefundableLine {
    qint64 serial = 0; // 零售单.序号 of the line
    QString code, title, publisher;
    Money price;
    qint64 sold = 0;     // 数量
    Money amount;        // 金额
    qint64 refunded = 0; // returned by earlier refunds
    Money refundedAmount;

    qint64 refundable() const { return sold > refunded ? sold - refunded : 0; }
};

// A stored bill with what its refunds took back so far.
struct RefundableBill {
    QString number;
    QDateTime created;           // invalid when the stored time does not read
    Money orderTotal;            // 订单总金额
    Money discounted;            // 折扣总金额
    QList<RefundableLine> lines; // in storage order
    Money refundedTotal;         // paid out by earlier refunds

    bool fullyRefunded() const;
};

// The bill stored under that number (exactly as given) with its earlier refunds; nothing when no line has the number.
std::optional<RefundableBill> openBillForRefund(Database& db, const QString& number);

// What the operator returns of one line.
struct RefundLineRequest {
    qint64 serial = 0; // the bill line
    qint64 quantity = 0;
};

// The money each requested line gives back. A line's refund is its share of the bill's discounted total,
// 金额 × 折扣总金额 / 订单总金额, for the quantity returned, rounded once to the cent (the line's refunds are
// counted together, so that its last one gives back exactly its whole share); the refund that returns the last
// books of the bill takes what is left of 折扣总金额, so that all refunds of a bill add up to it exactly.
// Throws RefundError for a quantity below zero or above 可退, a line not of the bill, or nothing to return.
QList<Money> refundAmounts(const RefundableBill& bill, const QList<RefundLineRequest>& lines);

// The quantity as typed in the refund window: a whole number from 0 on; anything else throws RefundError.
qint64 parseRefundQuantity(const QString& text);

// The reasons the window offers, the first preselected.
QStringList refundReasons();

// "T" followed by the month's next number of the bill numbers' rule.
QString nextRefundNumber(Database& db, const QDate& day, int suffixLength);

// Where the returned copies go when stock is tracked: back on the shelf (退货 adds them to 数量), or written off
// (recorded as 退货 and 报损 at once, so 数量 stays).
enum class ReturnedCopies { BackToShelf, WrittenOff };

struct RefundRequest {
    QString billNumber;
    ReturnedCopies copies = ReturnedCopies::BackToShelf;
    QList<RefundLineRequest> lines;
    QString reason;
    QDateTime at;            // whole seconds
    QString operatorAccount; // who pays out
    int suffixLength = 6;
};

struct StoredRefund {
    QString number;
    Money total;
};

// Stores the refund and its lines in one transaction. What was refunded already is read again inside it (on the
// server, refunds wait for one another), so that two refunds stored at once never return more than was sold.
// The bill's own rows are never changed. Throws RefundError or DatabaseError with nothing stored.
StoredRefund storeRefund(Database& db, const RefundRequest& request);

// A stored refund as the slip and the lookups show it.
struct ShownRefundLine {
    QString code, title, quantity, amount;
};
struct ShownRefund {
    QString number, billNumber, time, operatorAccount, reason, total, cashPaid;
    QList<ShownRefundLine> lines;
};
std::optional<ShownRefund> findRefund(Database& db, const QString& number);

// The refunds of a bill: their count and what they paid out.
struct BillRefunds {
    qint64 count = 0;
    Money total;
};
BillRefunds refundsOfBill(Database& db, const QString& billNumber);
