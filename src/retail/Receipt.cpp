/*
 * Lays out receipts and refund slips as PrintDocument lines, from records already read from the
 * database. receiptDocument and refundSlipDocument only format the strings they are given.
 * storedBillReceipt and storedRefundSlip look a number up with findBill or findRefund and pass the
 * record on, or return nothing when no record has that number. ReceiptContext supplies what the
 * stored record lacks: the operator logged in, the footer, and the reprint time.
 */
#include "retail/Receipt.h"

#include "core/DateTimes.h"
#include "core/Money.h"
#include "retail/BillListStore.h"
#include "retail/RefundStore.h"

namespace {

// 订单总金额 less 折扣总金额: what the discount took off. The factor itself is not stored with the bill, and
// today's setting may not be the one the bill was rung up with.
QString discountText(const ShownBill& bill) {
    // Both totals are parsed with the C locale, so a stored "120.00" is read with a dot as the
    // decimal point whatever the machine's locale.
    const std::optional<Money> total = Money::parse(bill.orderTotal, QLocale::c());
    const std::optional<Money> discounted = Money::parse(bill.discounted, QLocale::c());
    // If either total does not parse, the 折扣 row is printed with an empty value rather than a
    // guessed figure. For example, 120.00 and 96.00 give a difference of 24.
    if (!total || !discounted)
        return {};
    // An exception from the subtraction also leaves the row blank instead of stopping the whole
    // receipt.
    try {
        return (*total - *discounted).toString();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

PrintDocument receiptDocument(const ShownBill& bill, const ReceiptContext& context) {
    PrintDocument doc;
    doc.title = QStringLiteral("零售小票 ") + bill.number;
    // The shop name is a title only when it is not blank after trimming. The "零售小票" heading always
    // follows.
    if (!bill.shopName.trimmed().isEmpty())
        doc.addTitle(bill.shopName);
    doc.addCentered(QStringLiteral("零售小票"), true);
    // A valid reprintedAt adds a second centred line, "重印" followed by the time to the second. The
    // first print has no such line.
    if (context.reprintedAt.isValid())
        doc.addCentered(QStringLiteral("重印 ") + context.reprintedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        true);
    doc.addText(QStringLiteral("单据号：") + bill.number);
    doc.addText(QStringLiteral("制单时间：") + bill.created);
    doc.addText(QStringLiteral("操作员：") + context.operatorName);
    doc.addRule();
    // Each bill line prints as two rows: the title alone, then "quantity × price =" paired with
    // the line amount. All values are the stored strings, unchanged.
    for (const ShownBillLine& line : bill.lines) {
        doc.addText(line.title);
        doc.addPair(QStringLiteral("  ") + line.quantity + QStringLiteral(" × ") + line.price + QStringLiteral(" ="),
                    line.amount);
    }
    doc.addRule();
    doc.addPair(QStringLiteral("种类："), bill.kinds);
    doc.addPair(QStringLiteral("购书总数量："), bill.quantity);
    doc.addPair(QStringLiteral("订单总金额："), bill.orderTotal);
    doc.addPair(QStringLiteral("折扣："), discountText(bill));
    doc.addPair(QStringLiteral("折扣总金额："), bill.discounted, true);
    doc.addPair(QStringLiteral("实收："), bill.received);
    doc.addPair(QStringLiteral("找零："), bill.change);
    doc.addRule();
    if (!context.footer.trimmed().isEmpty())
        doc.addCentered(context.footer);
    doc.addBarcode(bill.number);
    return doc;
}

// The number goes to findBill exactly as given, with no trimming.
std::optional<PrintDocument> storedBillReceipt(Database& db, const QString& number, const ReceiptContext& context) {
    const std::optional<ShownBill> bill = findBill(db, number);
    if (!bill)
        return std::nullopt;
    return receiptDocument(*bill, context);
}

PrintDocument refundSlipDocument(const ShownRefund& refund, const QString& shopName, const ReceiptContext& context) {
    PrintDocument doc;
    doc.title = QStringLiteral("退货凭条 ") + refund.number;
    if (!shopName.trimmed().isEmpty())
        doc.addTitle(shopName);
    doc.addCentered(QStringLiteral("退货凭条"), true);
    if (context.reprintedAt.isValid())
        doc.addCentered(QStringLiteral("重印 ") + context.reprintedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        true);
    doc.addText(QStringLiteral("退货单号：") + refund.number);
    doc.addText(QStringLiteral("原单据号：") + refund.billNumber);
    doc.addText(QStringLiteral("退货时间：") + refund.time);
    // The slip names the account stored with the refund when it has one. Only otherwise does it
    // use the account logged in, so a reprint by another cashier still shows who made the refund.
    doc.addText(QStringLiteral("操作员：") +
                (refund.operatorAccount.isEmpty() ? context.operatorName : refund.operatorAccount));
    doc.addText(QStringLiteral("退货原因：") + refund.reason);
    doc.addRule();
    for (const ShownRefundLine& line : refund.lines) {
        doc.addText(line.title);
        doc.addPair(QStringLiteral("  退货 ") + line.quantity + QStringLiteral(" 本 ="), line.amount);
    }
    doc.addRule();
    doc.addPair(QStringLiteral("退款金额："), refund.total, true);
    doc.addPair(QStringLiteral("付出现金："), refund.cashPaid);
    doc.addRule();
    if (!context.footer.trimmed().isEmpty())
        doc.addCentered(context.footer);
    doc.addBarcode(refund.number);
    return doc;
}

std::optional<PrintDocument> storedRefundSlip(Database& db, const QString& number, const QString& shopName,
                                              const ReceiptContext& context) {
    const std::optional<ShownRefund> refund = findRefund(db, number);
    if (!refund)
        return std::nullopt;
    return refundSlipDocument(*refund, shopName, context);
}
