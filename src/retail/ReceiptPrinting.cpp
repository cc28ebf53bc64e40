/*
 * Connects stored bills and refunds to printing. Each function builds a ReceiptContext from the
 * logged-in user, the [Receipt] footer and, for reprints, the current time. It fetches the
 * document through Receipt's lookups on the app database, then hands it to printDocument,
 * previewDocument or saveDocumentPdf with the target or paper taken from ReceiptSettings. Settings
 * are read again on every call, so a change saved on the settings page applies to the next print.
 * Only the after-store path goes through printAfterStore, which applies the Print mode and turns
 * exceptions into a message.
 */
#include "retail/ReceiptPrinting.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"
#include "retail/Receipt.h"

#include <QMessageBox>

#include <functional>

// Preview and PDF export pass reprint = true as well. So only the print made right after storing
// lacks the "重印" line.
std::optional<PrintDocument> storedReceipt(const QString& number, bool reprint) {
    ReceiptContext context;
    context.operatorName = MainStr.Username;
    context.footer = ReceiptSettings::from(Settings::current()).footer;
    if (reprint)
        context.reprintedAt = Clock::nowWholeSeconds();
    return storedBillReceipt(AppContext::database(), number, context);
}

namespace {

// Prints a document just stored as [Receipt] says: never, after the question, or at once. A failure goes to
// `failed` (or a message box) and never undoes the store.
void printAfterStore(QWidget* parent, const QString& question,
                     const std::function<std::optional<PrintDocument>()>& document, PrintFailure failed) {
    // Everything from reading the settings to spooling sits inside the try, so no std::exception
    // leaves this function and the stored record stays as it is.
    try {
        const ReceiptSettings settings = ReceiptSettings::from(Settings::current());
        if (settings.print == ReceiptSettings::PrintMode::Never)
            return;
        // In Ask mode only a Yes prints; any other answer ends quietly.
        if (settings.print == ReceiptSettings::PrintMode::Ask && MessageBox::question(parent, question) != QMessageBox::Yes)
            return;
        const std::optional<PrintDocument> made = document();
        // When the number is not found, document() yields nothing, and nothing is printed, without
        // any message.
        if (made)
            printDocument(parent, *made, PrintTarget::from(settings), failed);
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("打印失败：") + QString::fromUtf8(error.what());
        // A failed callback, when given, receives the message instead of a box, so the caller
        // decides how to show it.
        if (failed)
            failed(message);
        else
            MessageBox::warning(parent, message);
    }
}

} // namespace

void printReceiptAfterCheckout(QWidget* parent, const QString& storedBillNumber, PrintFailure failed) {
    // The lambda captures the number by reference. printAfterStore calls it before returning,
    // while the argument is still in scope.
    printAfterStore(parent, QStringLiteral("是否打印小票?"), [&] { return storedReceipt(storedBillNumber, false); },
                    failed);
}

void reprintReceipt(QWidget* parent, const QString& number) {
    // A reprint ignores the Print mode and asks no question. Exceptions are not caught here, so
    // they reach the caller.
    const std::optional<PrintDocument> receipt = storedReceipt(number, true);
    if (receipt)
        printDocument(parent, *receipt, PrintTarget::from(ReceiptSettings::from(Settings::current())));
}

void previewReceipt(QWidget* parent, const QString& number) {
    const std::optional<PrintDocument> receipt = storedReceipt(number, true);
    if (receipt)
        previewDocument(parent, *receipt, PrintTarget::from(ReceiptSettings::from(Settings::current())));
}

QString receiptPdfSuggestion(const QString& number) {
    // The app path is joined without adding a separator, so it has to end with one for the file to
    // land in its Export folder.
    return MainStr.AppPath + QStringLiteral("Export/") + safeFileName(number) + QStringLiteral(".pdf");
}

QString saveReceiptPdf(QWidget* parent, const QString& number) {
    const std::optional<PrintDocument> receipt = storedReceipt(number, true);
    // When no bill has the number, no file dialog opens and the empty result matches a cancelled
    // save.
    if (!receipt)
        return {};
    return saveDocumentPdf(parent, *receipt, ReceiptSettings::from(Settings::current()).paper,
                           receiptPdfSuggestion(number));
}

std::optional<PrintDocument> storedRefundSlipNow(const QString& refundNumber, bool reprint) {
    ReceiptContext context;
    context.operatorName = MainStr.Username;
    context.footer = ReceiptSettings::from(Settings::current()).footer;
    if (reprint)
        context.reprintedAt = Clock::nowWholeSeconds();
    // The shop name comes from the current settings, not from the refund record.
    return storedRefundSlip(AppContext::database(), refundNumber, Settings::current().shopName(), context);
}

void printRefundSlipAfterStore(QWidget* parent, const QString& refundNumber, PrintFailure failed) {
    printAfterStore(parent, QStringLiteral("是否打印退货凭条?"), [&] { return storedRefundSlipNow(refundNumber, false); },
                    failed);
}

void reprintRefundSlip(QWidget* parent, const QString& refundNumber) {
    const std::optional<PrintDocument> slip = storedRefundSlipNow(refundNumber, true);
    if (slip)
        printDocument(parent, *slip, PrintTarget::from(ReceiptSettings::from(Settings::current())));
}

void previewRefundSlip(QWidget* parent, const QString& refundNumber) {
    const std::optional<PrintDocument> slip = storedRefundSlipNow(refundNumber, true);
    if (slip)
        previewDocument(parent, *slip, PrintTarget::from(ReceiptSettings::from(Settings::current())));
}

QString saveRefundSlipPdf(QWidget* parent, const QString& refundNumber) {
    const std::optional<PrintDocument> slip = storedRefundSlipNow(refundNumber, true);
    if (!slip)
        return {};
    // Refund slips use the same suggestion, so the PDF is named after the refund number in the
    // same Export folder.
    return saveDocumentPdf(parent, *slip, ReceiptSettings::from(Settings::current()).paper,
                           receiptPdfSuggestion(refundNumber));
}
