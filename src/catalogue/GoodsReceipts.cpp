/*
 * Builds goods receipts (进货单), stores them and reads them back. The typed copies and cost prices
 * are parsed here, and addReceiptLine merges scanned lines in memory. storeGoodsReceipt validates
 * the lines, takes the series lock, numbers the receipt and writes the head, the detail rows and,
 * with stock tracked, the 进货 movements in one transaction. findGoodsReceipt and receiptListSql
 * read stored receipts back, and goodsReceiptDocument turns one into a printable document.
 */
#include "catalogue/GoodsReceipts.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Integers.h"
#include "core/Operators.h"
#include "core/SqlDialect.h"
#include "core/StatementText.h"
#include "core/Stock.h"
#include "core/Till.h"
#include "retail/BillListStore.h"
#include "retail/BillStore.h"

namespace {

// Receipts wait for one another on the server while they take their numbers.
const QString ReceiptSeries = QStringLiteral("进货单");
const QString ReceiptPrefix = QStringLiteral("J");
// The upper bound on copies applies both to a typed quantity and to a merged line.
constexpr qint64 MaxCopies = 99999;

} // namespace

qint64 parseReceiptQuantity(const QString& text) {
    qint32 value = 0;
    // The text is trimmed before parsing, so " 12 " gives 12. "0", "100000" and "1.5" are all
    // refused.
    if (!parseInt32(text.trimmed(), value) || value < 1 || value > MaxCopies)
        throw ReceiptError(QStringLiteral("数量“%1”无效：请输入1到99999的整数").arg(text));
    return value;
}

Money parseCostPrice(const QString& text) {
    const std::optional<Money> cost = Money::parse(text.trimmed());
    // Text that cannot be read and amounts below zero are both refused. "0" is accepted as a cost
    // price.
    if (!cost || *cost < Money())
        throw ReceiptError(QStringLiteral("进价“%1”无效：请输入不小于0的金额").arg(text));
    return *cost;
}

void addReceiptLine(QList<ReceiptLine>& lines, const ReceiptLine& line) {
    for (ReceiptLine& existing : lines) {
        // Lines merge only when both code and cost price match. The same book at another cost
        // price stays a line of its own. For example, 3 copies plus 2 copies of one code at the
        // same cost give one line of 5.
        if (existing.code == line.code && existing.cost == line.cost) {
            // The limit is tested before adding, so a refused merge leaves the existing line
            // unchanged.
            if (existing.quantity + line.quantity > MaxCopies)
                throw ReceiptError(QStringLiteral("《%1》的数量不能超过99999").arg(line.title));
            existing.quantity += line.quantity;
            return;
        }
    }
    // A new line goes to the top. This is why storeGoodsReceipt walks the list from the bottom.
    lines.prepend(line);
}

QString nextReceiptNumber(Database& db, const QDate& day, int suffixLength) {
    return nextLetteredNumber(db, ReceiptPrefix, QStringLiteral("进货单"), QStringLiteral("进货单号"),
                              QStringLiteral("进货时间"), day, suffixLength);
}

QString storeGoodsReceipt(Database& db, const ReceiptRequest& request) {
    requireRight(Right::Records);
    // These checks run before any transaction is opened, so bad input touches nothing.
    if (request.lines.isEmpty())
        throw ReceiptError(QStringLiteral("进货单没有图书，请先扫描或输入内部编码"));
    if (!request.at.isValid())
        throw ReceiptError(QStringLiteral("进货时间无效"));
    Money total;
    qint64 copies = 0;
    // Each line is checked again here, because a request need not come through the parsers above.
    // line.amount() may throw MoneyError.
    for (const ReceiptLine& line : request.lines) {
        if (line.quantity < 1 || line.cost < Money())
            throw ReceiptError(QStringLiteral("《%1》的数量或进价无效").arg(line.title));
        total += line.amount();
        copies += line.quantity;
    }

    Transaction transaction(db);
    db.lockSeries(ReceiptSeries);
    // The number comes from the date of request.at, not from the current date. It is taken after
    // the series lock above.
    const QString number = nextReceiptNumber(db, request.at.date(), request.suffixLength);
    // The supplier is cut to 30 characters. 品种数 is the number of lines and 总数量 is the copies
    // summed over all lines.
    db.exec(QStringLiteral("INSERT INTO 进货单(进货单号,供应商,进货时间,品种数,总数量,进价总金额,收银台,操作员) "
                           "VALUES(?,?,?,?,?,?,?,?)"),
            {number, request.supplier.left(30), request.at, qint64(request.lines.size()), copies, total.toString(),
             tillName(), Operator::current().account});
    Statement insert = db.prepare(
        QStringLiteral("INSERT INTO 进货明细(进货单号,内部编码,书籍名称,单价,进价,数量,金额) VALUES(?,?,?,?,?,?,?)"));
    // The count tests each code against the active books only, so a code that was deleted since it
    // was scanned is refused.
    Statement known = db.prepare(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 内部编码=? AND 状态=1"));
    const bool tracked = StockSettings::current().track;
    StockMovements movements(db, number, request.at);
    // Bottom to top: the first line scanned is the document's first line.
    for (qsizetype i = request.lines.size() - 1; i >= 0; --i) {
        const ReceiptLine& line = request.lines[i];
        known.bindAll({line.code});
        const bool exists = known.next() && known.value(0).toLongLong() > 0;
        // The reset lets the same prepared statement be bound again for the next line.
        known.reset();
        // This throw leaves the transaction uncommitted, so the head and the lines already
        // inserted are not kept.
        if (!exists)
            throw ReceiptError(QStringLiteral("内部编码“%1”没有对应的图书资料（可能刚被删除）").arg(line.code));
        insert.bindAll({number, line.code, line.title, line.price.toString(), line.cost.toString(), line.quantity,
                        line.amount().toString()});
        insert.exec();
        insert.reset();
        // The movement adds the line's copies under the Receipt reason and shares the receipt's
        // number and time.
        if (tracked)
            movements.move(line.code, line.quantity, StockReason::Receipt);
    }
    transaction.commit();
    return number;
}

std::optional<ShownReceipt> findGoodsReceipt(Database& db, const QString& number) {
    Statement head = db.prepare(
        QStringLiteral("SELECT 进货单号,供应商,进货时间,操作员,进价总金额,总数量 FROM 进货单 WHERE 进货单号=?"));
    head.bindAll({number});
    // An unknown number gives nothing rather than an empty receipt.
    if (!head.next())
        return std::nullopt;
    ShownReceipt receipt;
    receipt.number = storedText(head, 0);
    receipt.supplier = storedText(head, 1);
    receipt.time = billTimeText(head.value(2));
    receipt.operatorAccount = storedText(head, 3);
    receipt.total = moneyText(head.value(4));
    receipt.quantity = head.value(5).toLongLong();
    Statement row = db.prepare(
        QStringLiteral("SELECT 内部编码,书籍名称,单价,进价,数量 FROM 进货明细 WHERE 进货单号=? ORDER BY 序号"));
    row.bindAll({number});
    while (row.next()) {
        ReceiptLine line;
        line.code = storedText(row, 0);
        line.title = storedText(row, 1);
        // A null price or cost reads as zero money.
        line.price = row.value(2).isNull() ? Money() : Money::fromSql(row.value(2));
        line.cost = row.value(3).isNull() ? Money() : Money::fromSql(row.value(3));
        line.quantity = row.value(4).toLongLong();
        receipt.lines << line;
    }
    return receipt;
}

QString receiptListSql(const QString& search, QVariantList* values) {
    const QString select =
        QStringLiteral("SELECT 进货单号,进货时间,供应商,品种数,总数量,进价总金额,操作员,收银台 FROM 进货单");
    const QString order = QStringLiteral(" ORDER BY 进货时间 DESC,序号 DESC");
    // With a blank search, values is not touched.
    if (search.trimmed().isEmpty())
        return select + order;
    const QString pattern = u'%' + search.trimmed() + u'%';
    *values = {pattern, pattern, pattern, pattern};
    return select +
           QStringLiteral(
               " WHERE 进货单号 LIKE ? OR 供应商 LIKE ? OR 进货单号 IN (SELECT d.进货单号 FROM 进货明细 AS d "
               "WHERE d.内部编码 LIKE ? OR d.书籍名称 LIKE ?)") +
           order;
}

PrintDocument goodsReceiptDocument(const ShownReceipt& receipt) {
    PrintDocument doc;
    doc.title = QStringLiteral("进货单") + receipt.number;
    doc.addTitle(QStringLiteral("进货单"));
    doc.addPair(QStringLiteral("进货单号："), receipt.number);
    doc.addPair(QStringLiteral("进货时间："), receipt.time);
    doc.addPair(QStringLiteral("供应商："), receipt.supplier);
    doc.addPair(QStringLiteral("操作员："), receipt.operatorAccount);
    doc.addRule();
    for (const ReceiptLine& line : receipt.lines) {
        doc.addText(line.code + u' ' + line.title);
        // Each line prints as cost price times copies, paired with its amount.
        doc.addPair(QStringLiteral("  %1 × %2").arg(line.cost.toString()).arg(line.quantity), line.amount().toString());
    }
    doc.addRule();
    doc.addPair(QStringLiteral("总数量："), QString::number(receipt.quantity));
    doc.addPair(QStringLiteral("进价总金额："), receipt.total, true);
    return doc;
}
