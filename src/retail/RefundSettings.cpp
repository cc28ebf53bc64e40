/*
 * Reads the [Refund] section into a RefundSettings. A negative MaxDays keeps the default of no
 * limit and is reported as ignored, with 0 as the value used in its place.
 */
#include "retail/RefundSettings.h"

#include "core/Settings.h"
#include "core/SettingsFlags.h"

RefundSettings RefundSettings::from(const Settings& settings) {
    const QString section = QStringLiteral("Refund");
    RefundSettings refund;
    // The default doubles as the fallback, so a missing key leaves maxDays at 0.
    const int days = settings.intValue(section, QStringLiteral("MaxDays"), refund.maxDays);
    if (days >= 0)
        refund.maxDays = days;
    else
        settings.noteIgnored(section, QStringLiteral("MaxDays"), QStringLiteral("0"));
    refund.password = flagSetting(settings, section, QStringLiteral("Password"), refund.password);
    return refund;
}
