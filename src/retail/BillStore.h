#pragma once

#include "core/Money.h"
#include "retail/Payments.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

class Database;

// A typed value the counter cannot take: a quantity or a setting that is not a number, an amount beyond the
// money range. Its text is what the error report shows.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An active book (状态 1) as the counter sells it.
struct CounterBook {
    QString code;
    QString title;
    QString author;
    Money price;
    QString publisher;
    QString classification;
    QString medium;
};

// One line of a bill under construction.
struct BillLine {
    int number = 0; // 序号: the number of lines right after this one was added
    CounterBook book;
    QString quantityText; // as typed: "02" stays "02"
    qint32 quantity = 0;
    Money amount; // price × quantity, exact
};

// The active book with that internal code (compared exactly as typed); the one with the highest 序号 when
// the code repeats. Nothing when no active book has it.
std::optional<CounterBook> findActiveBook(Database& db, const QString& code);

// The quantity as typed: a whole number from 0 to 2147483647. Anything else (blank, a sign of minus, beyond the
// range) throws ConversionError.
qint32 parseQuantity(const QString& text);

// A line of the book: the quantity is parsed, the amount computed exactly. Throws ConversionError for a
// quantity that does not convert or an amount beyond the money range.
BillLine makeBillLine(const CounterBook& book, const QString& quantityText, int number);

// The header figures of a bill, computed from its lines and the discount factor as typed.
struct BillTotals {
    int kinds = 0;                   // lines, not distinct codes
    qint64 quantity = 0;             // sum of the quantities, 64-bit
    std::optional<Money> orderTotal; // nothing when the sum leaves the money range
    std::optional<Money> discounted; // order total × factor rounded once to one decimal; nothing on error
    QString error;                   // why a figure is missing; empty when all are there

    bool complete() const { return error.isEmpty(); }
    QString orderTotalText() const; // "37.5", "120", "0"; "" when missing
    QString discountedText() const; // "0" for a bill without lines, else one decimal ("90.0"); "" when missing
};
BillTotals billTotals(const QList<BillLine>& lines, const QString& discountText);

// The change to give back: received minus the discounted total, never below zero.
Money changeFor(Money received, Money discounted);

// The bill-number suffix length setting ("3" to "9") as a number; throws ConversionError when it is not one.
int parseSuffixLength(const QString& text);

// "yyyyMM" of the day.
QString billNumberPrefix(const QDate& day);

// The month's next number of a series (bills, refunds): the prefix followed by n, left-filled with zeros to
// suffixLength digits (longer when n needs more); n is the larger of the month's stored numbers plus one and the
// highest stored suffix plus one. Throws ConversionError when the series is used up.
QString seriesNumber(const QString& prefix, qint64 storedThisMonth, qint64 highestSuffix, int suffixLength);

// The next number of a lettered series (refunds "T…", goods received "J…", stock counts "P…"): the letter, then
// seriesNumber() over the documents of `table` whose `timeColumn` falls in the day's month and the highest
// suffix among its `numberColumn` values of that month's prefix. Table and columns are the program's own names.
QString nextLetteredNumber(Database& db, const QString& letter, const QString& table, const QString& numberColumn,
                           const QString& timeColumn, const QDate& day, int suffixLength);

// The next bill number of the day's month: the prefix followed by n, left-filled with zeros to suffixLength
// digits (longer when n needs more). n is the larger of the month's distinct stored bill numbers plus one and
// one more than the highest numeric suffix among the stored numbers that start with the prefix (stored as
// text or as integers), so a number is never given twice even after a deleted bill or a restore.
QString nextBillNumber(Database& db, const QDate& day, int suffixLength);

// True when a stored bill has this number (as text or as an integer).
bool billNumberTaken(Database& db, const QString& number);

// What a bill's rows share besides the totals.
struct BillHeader {
    QString number; // the number shown; replaced by the next free one when it was taken meanwhile
    QString shopName;
    QDateTime created; // whole seconds
    int suffixLength = 6;
    // An earlier try of this checkout lost its connection to the server: it may have been stored after all, under
    // the number shown or, when another till took that one meanwhile, under the next.
    bool triedBefore = false;
};

// Stores the bill, one row of 零售单 per line in list order, in one transaction, and returns the bill number
// stored. The totals must be complete and belong to these lines. A bill without lines stores nothing.
// Throws (DatabaseError, ConversionError) with nothing stored.
// True when 零售单 holds this very bill: its number and moment, exactly these lines in order and the amount received
// (a checkout whose commit reached the server before its connection went).
bool billStoredAs(Database& db, const QString& number, const QDateTime& created, const QList<BillLine>& lines,
                  Money received);
// The number under which 零售单 holds this very bill, whatever its number: its moment, exactly these lines in order
// and the amount received. Empty when it holds none.
QString storedBillNumber(Database& db, const QDateTime& created, const QList<BillLine>& lines, Money received);

// The payments are the split of the amount received by method (付款明细, in the same transaction); none given: the
// whole amount received in cash.
QString storeBill(Database& db, const BillHeader& header, const QList<BillLine>& lines, const BillTotals& totals,
                  Money received, Money change, const QList<Payment>& payments = {});
