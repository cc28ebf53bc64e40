#pragma once

#include "core/Money.h"
#include "core/PrintDocument.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

class Database;

// Goods received ("进货"): a document of its own number series ("J" + the bill numbers' monthly rule) with the
// supplier and one line per book: the copies received and the cost price (进价) paid for each. While stock is
// tracked every line is a 进货 movement written with the document; with tracking off the document is stored and
// 数量 is left alone, as every other write leaves it then.

// A line or a receipt the store cannot take; its text is what the window shows.
class ReceiptError : public std::runtime_error {
public:
    explicit ReceiptError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

struct ReceiptLine {
    QString code;
    QString title;
    Money price; // the book's retail price (单价) when received
    Money cost;  // 进价, per copy
    qint64 quantity = 0;

    Money amount() const { return cost * quantity; } // throws MoneyError beyond the money range
};

// The copies as typed: a whole number from 1 to 99999. Throws ReceiptError otherwise.
qint64 parseReceiptQuantity(const QString& text);
// The cost price as typed: an amount from 0 up. Throws ReceiptError otherwise.
Money parseCostPrice(const QString& text);

// Adds the line to the receipt: a line of the same code and cost price takes the copies, so that scanning every
// copy makes one line; otherwise it goes on top. Throws ReceiptError when a line would exceed 99999 copies.
void addReceiptLine(QList<ReceiptLine>& lines, const ReceiptLine& line);

// "J" followed by the month's next number of the bill numbers' rule.
QString nextReceiptNumber(Database& db, const QDate& day, int suffixLength);

struct ReceiptRequest {
    QString supplier;
    QDateTime at; // whole seconds
    int suffixLength = 6;
    QList<ReceiptLine> lines;
};

// Stores the receipt, its lines and (stock tracked) their movements in one transaction; returns its number.
// Needs the right 资料. Throws ReceiptError (no lines, a code no active book has), PermissionError or
// DatabaseError with nothing stored.
QString storeGoodsReceipt(Database& db, const ReceiptRequest& request);

// A stored receipt as the list and the reprint show it.
struct ShownReceipt {
    QString number, supplier, time, operatorAccount, total;
    qint64 quantity = 0;
    QList<ReceiptLine> lines;
};
std::optional<ShownReceipt> findGoodsReceipt(Database& db, const QString& number);

// The receipt as a printed document (the reprint).
PrintDocument goodsReceiptDocument(const ShownReceipt& receipt);

// The list of receipts: every receipt whose number, supplier or a line's code or title holds the text (all of
// them for a blank text), newest first. For the list window's grid.
QString receiptListSql(const QString& search, QVariantList* values);
