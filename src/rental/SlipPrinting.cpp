/*
 * Prints the rental desk's slips for loans, holds and deposit movements. Each print reads the
 * receipt settings and prints nothing when rental slips are off. It then builds a context from the
 * shop name, the logged-in user name and the footer, and prints to the target the settings give.
 * Any exception becomes one warning reading "打印失败：" with its reason. printRentalSlip does this
 * inline; the other two go through printSlip, whose maker may return nothing to skip printing.
 */
#include "rental/SlipPrinting.h"

#include "core/AppInfo.h"
#include "core/Deposits.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"
#include "rental/Holds.h"

void printRentalSlip(QWidget* parent, qint64 loanSerial, LoanSlipKind kind) {
    try {
        const ReceiptSettings settings = ReceiptSettings::from(Settings::current());
        if (!settings.rentalSlips)
            return;
        // A loan serial with no stored loan prints nothing and shows no message.
        const std::optional<StoredLoan> loan = findStoredLoan(AppContext::database(), loanSerial);
        if (!loan)
            return;
        const LoanSlipContext context{Settings::current().shopName(), MainStr.Username, settings.footer};
        printDocument(parent, loanSlipDocument(*loan, kind, context), PrintTarget::from(settings));
    } catch (const std::exception& error) {
        MessageBox::warning(parent, QStringLiteral("打印失败：") + QString::fromUtf8(error.what()));
    }
}

namespace {

// Prints the document made by `make` when rental slips are on; a failure shows "打印失败：<reason>" once.
template <typename Make> void printSlip(QWidget* parent, Make make) {
    try {
        const ReceiptSettings settings = ReceiptSettings::from(Settings::current());
        if (!settings.rentalSlips)
            return;
        const LoanSlipContext context{Settings::current().shopName(), MainStr.Username, settings.footer};
        // An empty result from the maker skips printing without a warning.
        const std::optional<PrintDocument> doc = make(context);
        if (doc)
            printDocument(parent, *doc, PrintTarget::from(settings));
    } catch (const std::exception& error) {
        MessageBox::warning(parent, QStringLiteral("打印失败：") + QString::fromUtf8(error.what()));
    }
}

} // namespace

void printHoldSlip(QWidget* parent, const Hold& hold, int holdDays) {
    printSlip(parent, [&](const LoanSlipContext& context) -> std::optional<PrintDocument> {
        return holdSlipDocument(hold, holdDays, context.shopName, context.operatorName);
    });
}

void printDepositSlip(QWidget* parent, qint64 movementSerial) {
    printSlip(parent, [&](const LoanSlipContext& context) -> std::optional<PrintDocument> {
        const DepositMovement movement = depositMovement(AppContext::database(), movementSerial);
        // A serial of 0 means no movement was found, so no slip is printed.
        if (movement.serial == 0)
            return std::nullopt;
        return depositSlipDocument(movement, context);
    });
}
