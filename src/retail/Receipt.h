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
