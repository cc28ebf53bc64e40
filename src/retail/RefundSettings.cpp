#include "retail/RefundSettings.h"

#include "core/Settings.h"

RefundSettings RefundSettings::from(const Settings& settings) {
    const QString section = QStringLiteral("Refund");
    RefundSettings refund;
    const int days = settings.intValue(section, QStringLiteral("MaxDays"), refund.maxDays);
    if (days >= 0)
        refund.maxDays = days;
    else
        settings.noteIgnored(section, QStringLiteral("MaxDays"), QStringLiteral("0"));
    const int password = settings.intValue(section, QStringLiteral("Password"), 1);
    if (password == 0 || password == 1)
        refund.password = password == 1;
    else
        settings.noteIgnored(section, QStringLiteral("Password"), QStringLiteral("1"));
    return refund;
}
