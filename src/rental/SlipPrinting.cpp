#include "rental/SlipPrinting.h"

#include "core/AppInfo.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"

void printRentalSlip(QWidget* parent, qint64 loanSerial, LoanSlipKind kind) {
    try {
        const ReceiptSettings settings = ReceiptSettings::from(Settings::current());
        if (!settings.rentalSlips)
            return;
        const std::optional<StoredLoan> loan = findStoredLoan(AppContext::database(), loanSerial);
        if (!loan)
            return;
        const LoanSlipContext context{Settings::current().shopName(), MainStr.Username, settings.footer};
        printDocument(parent, loanSlipDocument(*loan, kind, context), PrintTarget::from(settings));
    } catch (const std::exception& error) {
        MessageBox::warning(parent, QStringLiteral("打印失败：") + QString::fromUtf8(error.what()));
    }
}
