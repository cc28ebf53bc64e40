#pragma once

#include "core/PrintDocument.h"
#include "gui/DocumentPrinter.h"

#include <QString>

#include <optional>

class QWidget;

// Receipts of stored bills, printed, previewed and saved with the settings in force ([Receipt]).

// The receipt of the bill stored under that number; a reprint carries "重印" and the time now. Nothing when no
// bill has the number.
std::optional<PrintDocument> storedReceipt(const QString& number, bool reprint);

// After a committed checkout: prints the stored bill's receipt as the setting Print asks (0 nothing, 1 every
// bill, 2 after the question "是否打印小票?"). Returns at once; the receipt spools in the background, and a
// failure shows "打印失败：<reason>" once, in a box or through failed when given. Never throws: the bill is stored
// whatever happens here.
void printReceiptAfterCheckout(QWidget* parent, const QString& storedBillNumber, PrintFailure failed = {});

// "重印小票": to the set printer, without a dialog.
void reprintReceipt(QWidget* parent, const QString& number);
// "打印预览": where the operator may choose another printer.
void previewReceipt(QWidget* parent, const QString& number);
// "保存PDF": asks for the file, suggesting receiptPdfSuggestion(number). The path written, or empty.
QString saveReceiptPdf(QWidget* parent, const QString& number);
// Export/<单据号>.pdf in the shop's folder.
QString receiptPdfSuggestion(const QString& number);

// Refund slips, the same way: printed after a stored refund as Print asks, reprinted, previewed, saved as PDF.
std::optional<PrintDocument> storedRefundSlipNow(const QString& refundNumber, bool reprint);
void printRefundSlipAfterStore(QWidget* parent, const QString& refundNumber, PrintFailure failed = {});
void reprintRefundSlip(QWidget* parent, const QString& refundNumber);
void previewRefundSlip(QWidget* parent, const QString& refundNumber);
QString saveRefundSlipPdf(QWidget* parent, const QString& refundNumber);
