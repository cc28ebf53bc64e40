#include "core/Till.h"

#include <QSysInfo>

QString tillName() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("-") : host.left(40);
}
