/*
 * Gives the till's name from the configured Till setting, or else the host name, with either cut
 * to 40 characters.
 */
#include "core/Till.h"

#include "core/Settings.h"

#include <QSysInfo>

QString tillName() {
    const QString set = Settings::current().value(QStringLiteral("Database"), QStringLiteral("Till")).trimmed();
    if (!set.isEmpty())
        return set.left(40);
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("-") : host.left(40);
}
