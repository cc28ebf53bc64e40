#include "retail/BillStore.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Integers.h"
#include "core/Operators.h"
#include "core/Stock.h"

#include <limits>

namespace {

// The month prefix and the numeric suffix of a stored bill number, whatever type it is stored as. The
// same two expressions make up the index idx_零售单_单据号月份, so both lookups below are index seeks; the
// month's count reads the index idx_零售单_添加时间_单据号 alone.
const QString PrefixOf = QStringLiteral("substr(CAST(单据号 AS TEXT),1,6)");

QString suffixOf(Database& db) {
    return db.dialect().leadingInteger(QStringLiteral("substr(CAST(单据号 AS TEXT),7)"));
}

QString notAWholeNumber(const QString& text) {
    return QStringLiteral("“%1”不是有效的整数").arg(text);
}

QString text(const Statement& query, int column) {
    const QVariant value = query.value(column);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

} // namespace

std::optional<CounterBook> findActiveBook(Database& db, const QString& code) {
    Statement query =
        db.prepare(QStringLiteral("SELECT 内部编码,书籍名称,作者,单价,出版发行社,中图分类号,介质 FROM 图书资料 "
                                  "WHERE 状态=1 AND 内部编码=? ORDER BY 序号 DESC LIMIT 1"));
    query.bind(1, code);
    if (!query.next())
        return std::nullopt;
    CounterBook book;
    book.code = text(query, 0);
    book.title = text(query, 1);
    book.author = text(query, 2);
    try {
        book.price = Money::fromSql(query.value(3));
    } catch (const MoneyError&) {
        throw ConversionError(QStringLiteral("内部编码“%1”的单价不是有效的金额").arg(book.code).toStdString());
    }
    book.publisher = text(query, 4);
    book.classification = text(query, 5);
    book.medium = text(query, 6);
    return book;
}

qint32 parseQuantity(const QString& text) {
    qint32 value = 0;
    if (!parseInt32(text, value) || value < 0)
        throw ConversionError(notAWholeNumber(text).toStdString());
    return value;
}

BillLine makeBillLine(const CounterBook& book, const QString& quantityText, int number) {
    BillLine line;
    line.number = number;
    line.book = book;
    line.quantityText = quantityText;
    line.quantity = parseQuantity(quantityText);
    try {
        line.amount = book.price * qint64(line.quantity);
    } catch (const MoneyError&) {
        throw ConversionError(
            QStringLiteral("金额超出范围：%1 × %2").arg(book.price.toString(), quantityText).toStdString());
    }
    return line;
}

QString BillTotals::orderTotalText() const {
    return orderTotal ? orderTotal->toString() : QString();
}

QString BillTotals::discountedText() const {
    if (!discounted)
        return {};
    if (kinds == 0)
        return QStringLiteral("0");
    return discounted->toRounded1();
}

BillTotals billTotals(const QList<BillLine>& lines, const QString& discountText) {
    BillTotals totals;
    totals.kinds = int(lines.size());
    Money sum;
    bool inRange = true;
    for (const BillLine& line : lines) {
        totals.quantity += line.quantity; // at most 2^31 per line: a 64-bit sum cannot wrap
        if (inRange) {
            try {
                sum += line.amount;
            } catch (const MoneyError&) {
                inRange = false;
            }
        }
    }
    if (!inRange) {
        totals.error = QStringLiteral("订单总金额超出范围");
        return totals;
    }
    totals.orderTotal = sum;
    if (lines.isEmpty()) {
        totals.discounted = Money();
        return totals;
    }
    const std::optional<Money> factor = Money::parse(discountText);
    if (!factor) {
        totals.error = QStringLiteral("“%1”不是有效的折扣").arg(discountText);
        return totals;
    }
    try {
        totals.discounted = sum.timesRoundedToTenth(*factor);
    } catch (const MoneyError&) {
        totals.error = QStringLiteral("折扣总金额超出范围");
    }
    return totals;
}

Money changeFor(Money received, Money discounted) {
    const Money change = received - discounted;
    return change < Money() ? Money() : change;
}

int parseSuffixLength(const QString& text) {
    qint32 value = 0;
    if (!parseInt32(text, value) || value < 0)
        throw ConversionError(notAWholeNumber(text).toStdString());
    return value;
}

QString billNumberPrefix(const QDate& day) {
    return QString::asprintf("%.4d%.2d", day.year(), day.month());
}

QString nextBillNumber(Database& db, const QDate& day, int suffixLength) {
    const QString prefix = billNumberPrefix(day);
    // Every bill stored this month, at midnight (date alone) and at 23:59:59.xxx included.
    const qint64 count = db.scalar(QStringLiteral("SELECT count(DISTINCT 单据号) FROM 零售单 WHERE ") +
                                   DateTimes::periodCondition(QStringLiteral("添加时间"), DateTimes::monthPeriod(day)))
                             .toLongLong();
    // Numbers above the count: a bill deleted by hand, a restored file, an earlier miss.
    // (ORDER BY ... LIMIT 1 reads one entry of the index; max() would read the month's entries.)
    const QVariant highest = db.scalar(
        QStringLiteral("SELECT %1 FROM 零售单 WHERE %2 = ? ORDER BY %1 DESC LIMIT 1").arg(suffixOf(db), PrefixOf),
        {prefix});
    return seriesNumber(prefix, count, highest.isNull() ? 0 : highest.toLongLong(), suffixLength);
}

QString nextLetteredNumber(Database& db, const QString& letter, const QString& table, const QString& numberColumn,
                           const QString& timeColumn, const QDate& day, int suffixLength) {
    const QString prefix = letter + billNumberPrefix(day);
    const qint64 count = db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE ").arg(table) +
                                   DateTimes::periodCondition(timeColumn, DateTimes::monthPeriod(day)))
                             .toLongLong();
    const int after = int(prefix.size()) + 1;
    const QVariant highest =
        db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE substr(%3,1,%4) = ? ORDER BY 1 DESC LIMIT 1")
                      .arg(db.dialect().leadingInteger(QStringLiteral("substr(%1,%2)").arg(numberColumn).arg(after)),
                           table, numberColumn)
                      .arg(after - 1),
                  {prefix});
    return seriesNumber(prefix, count, highest.isNull() ? 0 : highest.toLongLong(), suffixLength);
}

QString seriesNumber(const QString& prefix, qint64 storedThisMonth, qint64 highestSuffix, int suffixLength) {
    if (highestSuffix >= std::numeric_limits<qint64>::max() - 1 ||
        storedThisMonth >= std::numeric_limits<qint64>::max() - 1)
        throw ConversionError("本月单据号已用尽");
    const qint64 next = std::max(storedThisMonth + 1, highestSuffix + 1);
    return prefix + QString::number(next).rightJustified(suffixLength, u'0');
}

bool billNumberTaken(Database& db, const QString& number) {
    // The month and suffix seek the index; the exact text decides (201602001 and 201602000001 differ).
    return !db.scalar(QStringLiteral("SELECT 1 FROM 零售单 WHERE %1 = substr(?1,1,6) AND %2 = %3 AND "
                                     "CAST(单据号 AS TEXT) = ?1 LIMIT 1")
                          .arg(PrefixOf, suffixOf(db), db.dialect().leadingInteger(QStringLiteral("substr(?1,7)"))),
                      {number})
                .isNull();
}

QString storeBill(Database& db, const BillHeader& header, const QList<BillLine>& lines, const BillTotals& totals,
                  Money received, Money change, const QList<Payment>& payments) {
    requireRight(Right::Counter);
    if (lines.isEmpty())
        return header.number;
    if (!totals.complete() || totals.kinds != lines.size())
        throw ConversionError(totals.error.isEmpty() ? "合计与明细不符" : totals.error.toStdString());
    if (!header.created.isValid())
        throw ConversionError("制单时间无效");

    // A checkout tried again after its connection to the server went at the commit: the bill may be stored
    // already, under its number and moment with all its lines. Then it is not stored a second time. Only such a
    // checkout looks: at its first try the same lines, amount and second under the number shown are another
    // till's sale of the same books, which this one must not take for its own.
    if (header.triedBefore) {
        if (!header.number.isEmpty() && billStoredAs(db, header.number, header.created, lines, received))
            return header.number;
        if (const QString stored = storedBillNumber(db, header.created, lines, received); !stored.isEmpty())
            return stored;
    }

    Transaction transaction(db);
    // Another till stores its bill first when both would take the same number.
    db.lockSeries(QStringLiteral("零售单"));
    QString number = header.number;
    if (number.isEmpty() || billNumberTaken(db, number))
        number = nextBillNumber(db, header.created.date(), header.suffixLength);

    // The lines go in a few statements of many rows each, in list order: on the server each statement runs the
    // summaries' trigger once, so a row per statement would make a long bill's checkout many times slower.
    const QString head = QStringLiteral(
        "INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,内部编码,书籍名称,作者,"
        "单价,数量,金额,出版发行社,中图分类号,介质,添加时间) VALUES");
    const QString row = QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    constexpr int Columns = 18;
    qsizetype done = 0;
    while (done < lines.size()) {
        // Rows per statement: few texts to prepare, and within the file engine's 999 values.
        qsizetype rows = 1;
        for (const qsizetype size : {50, 16, 4})
            if (lines.size() - done >= size) {
                rows = size;
                break;
            }
        QStringList values;
        for (qsizetype i = 0; i < rows; ++i)
            values << row;
        Statement insert = db.prepare(head + values.join(u','));
        for (qsizetype i = 0; i < rows; ++i) {
            const BillLine& line = lines.at(done + i);
            const int at = int(i) * Columns;
            insert.bind(at + 1, number);
            insert.bind(at + 2, header.shopName);
            insert.bind(at + 3, qint64(totals.kinds));
            insert.bind(at + 4, totals.quantity);
            insert.bind(at + 5, totals.orderTotal->toString());
            insert.bind(at + 6, totals.discountedText());
            insert.bind(at + 7, received.toString());
            insert.bind(at + 8, change.toString());
            insert.bind(at + 9, line.book.code);
            insert.bind(at + 10, line.book.title);
            insert.bind(at + 11, line.book.author);
            insert.bind(at + 12, line.book.price.toString());
            insert.bind(at + 13, qint64(line.quantity));
            insert.bind(at + 14, line.amount.toString());
            insert.bind(at + 15, line.book.publisher);
            insert.bind(at + 16, line.book.classification);
            insert.bind(at + 17, line.book.medium);
            insert.bind(at + 18, header.created);
        }
        insert.exec();
        done += rows;
    }
    storePayments(db, number, header.created, payments.isEmpty() ? QList<Payment>{{CashMethod, received}} : payments);
    // With stock tracked, the lines take their copies off the shelf in the same transaction.
    if (const StockSettings stock = StockSettings::current(); stock.track) {
        StockMovements movements(db, number, header.created);
        for (const BillLine& line : lines)
            movements.move(line.book.code, -qint64(line.quantity), StockReason::Sale, stock.allowNegative);
    }
    try {
        transaction.commit();
    } catch (const DatabaseError& error) {
        // Whether the server took the commit is not known: the bill is looked up (on a new connection) before it is
        // reported as not stored.
        if (error.connectionLost() && billStoredAs(db, number, header.created, lines, received))
            return number;
        throw;
    }
    return number;
}

QString storedBillNumber(Database& db, const QDateTime& created, const QList<BillLine>& lines, Money received) {
    QStringList candidates;
    {
        Statement numbers =
            db.prepare(QStringLiteral("SELECT DISTINCT 单据号 FROM 零售单 WHERE 添加时间 = ? ORDER BY 单据号"));
        numbers.bindAll({created});
        while (numbers.next())
            candidates << numbers.text(QStringLiteral("单据号"));
    }
    for (const QString& number : candidates)
        if (billStoredAs(db, number, created, lines, received))
            return number;
    return {};
}

bool billStoredAs(Database& db, const QString& number, const QDateTime& created, const QList<BillLine>& lines,
                  Money received) {
    Statement stored = db.prepare(
        QStringLiteral("SELECT 内部编码,数量,金额,实收 FROM 零售单 WHERE 单据号 = ? AND 添加时间 = ? ORDER BY 序号"));
    stored.bindAll({number, created});
    qsizetype i = 0;
    while (stored.next()) {
        if (i >= lines.size())
            return false;
        const BillLine& line = lines.at(i++);
        if (stored.text(QStringLiteral("内部编码")) != line.book.code ||
            stored.value(1).toLongLong() != line.quantity || Money::fromSql(stored.value(2)) != line.amount ||
            Money::fromSql(stored.value(3)) != received)
            return false;
    }
    return i == lines.size() && i > 0;
}
