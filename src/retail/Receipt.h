#pragma once

#include "core/PrintDocument.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Database;
struct ShownBill;

// What a receipt shows besides the stored bill.
struct ReceiptContext {
    QString operatorName; // the account logged in
    QString footer;
    QDateTime reprintedAt; // invalid for the first print; a reprint is marked "重印" with this time
};

// The receipt of a stored bill: shop name, "零售小票", 单据号, 制单时间, operator, one block per line (书籍名称;
// 数量 × 单价 = 金额), the totals, the footer and the bill number as a Code 128 barcode.
PrintDocument receiptDocument(const ShownBill& bill, const ReceiptContext& context);

// The receipt of the bill stored under that number (exactly as given); nothing when no bill has it.
std::optional<PrintDocument> storedBillReceipt(Database& db, const QString& number, const ReceiptContext& context);

struct ShownRefund;

// The slip of a stored refund, laid out like the receipt: shop name, "退货凭条", 退货单号, 原单据号, 退货时间,
// operator, reason, one block per line (书籍名称; 数量 and 退款金额), the total paid out, the footer and the refund
// number as a Code 128 barcode.
PrintDocument refundSlipDocument(const ShownRefund& refund, const QString& shopName, const ReceiptContext& context);

// The slip of the refund stored under that number; nothing when no refund has it.
std::optional<PrintDocument> storedRefundSlip(Database& db, const QString& number, const QString& shopName,
                                              const ReceiptContext& context);
