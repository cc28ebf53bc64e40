#pragma once

#include "retail/BillStore.h"

#include <QObject>

// The bill in progress at the counter: its header, its lines (the last one added first) and the discount
// factor in force. The bill entry window owns it and hands it to checkout; both show what it holds, and
// changed() tells them when that changes. Money stays a value here: nobody reads an amount back from a box.
class BillDraft : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<BillLine>& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const BillHeader& header() const { return m_header; }
    QString discountText() const { return m_discount; }

    // A new line at the top. Its number is the count of lines after it was added.
    const BillLine& addLine(const CounterBook& book, const QString& quantityText); // throws ConversionError
    void removeLine(int index);
    void clear();
    void setHeader(const BillHeader& header);
    void setDiscount(const QString& discountText);

    // The figures of these lines with the discount factor in force.
    BillTotals totals() const { return billTotals(m_lines, m_discount); }

    // Stores the bill with the amount received (one transaction) and returns the number it was stored under
    // (a later one when the shown number was taken meanwhile). Throws with nothing stored. The lines stay
    // until the owner starts the next bill; announceStored() tells it to. The payments split the amount received
    // by method; none: all of it in cash.
    // A try that lost its connection to the server is remembered: the next try first looks whether that one was
    // stored after all, under whatever number.
    QString store(Database& db, Money received, const QList<Payment>& payments = {});
    void announceStored(const QString& number) { emit stored(number); }

signals:
    void changed(); // lines, header or discount factor
    void stored(const QString& number);

private:
    QList<BillLine> m_lines;
    BillHeader m_header;
    QString m_discount = QStringLiteral("1");
};
