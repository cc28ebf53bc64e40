/*
 * Sends the drawer pulse as a raw print job, either after a sale or on the operator's request.
 * Both paths read [Drawer] again each time. The request path first records the opening in the
 * database and only then submits the pulse. Both report a failed job through a callback once the
 * spooler answers.
 */
#include "retail/DrawerOpening.h"

#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/MessageBox.h"
#include "retail/CashDrawer.h"

#include <QPointer>

namespace {

const QString JobTitle = QStringLiteral("开钱箱");

void sendPulse(const DrawerSettings& drawer, PrintFailure failed) {
    PrintSpooler::instance().submitRaw(drawerPulse(drawer), drawer.queue(Settings::current()), JobTitle,
                                       [failed](const PrintOutcome& outcome) {
                                           // The answer arrives after sendPulse has returned; a
                                           // successful job, or a missing callback, reports
                                           // nothing.
                                           if (!outcome.ok() && failed)
                                               failed(QStringLiteral("开钱箱失败：") + outcome.error);
                                       });
}

} // namespace

void openDrawerAfterSale(PrintFailure failed) {
    try {
        const DrawerSettings drawer = DrawerSettings::from(Settings::current());
        if (drawer.open)
            sendPulse(drawer, std::move(failed));
    } catch (const std::exception& error) {
        if (failed)
            failed(QStringLiteral("开钱箱失败：") + QString::fromUtf8(error.what()));
    }
}

void openDrawerOnRequest(QWidget* parent) {
    const DrawerSettings drawer = DrawerSettings::from(Settings::current());
    if (!drawer.open) {
        MessageBox::information(parent, QStringLiteral("未启用钱箱"));
        return;
    }
    try {
        recordDrawerOpening(AppContext::database());
    } catch (const std::exception& error) {
        // Not recorded, not opened: the operator tries again.
        MessageBox::warning(parent, QStringLiteral("开钱箱失败：") + QString::fromUtf8(error.what()));
        return;
    }
    // owner turns null if the parent widget is destroyed before the job's answer comes back.
    const QPointer<QWidget> owner(parent);
    sendPulse(drawer, [owner](const QString& message) { MessageBox::warning(owner, message); });
}
