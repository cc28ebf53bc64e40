#include "core/Secrets.h"

#include <QtGlobal>

namespace {
QString settingOrDefault(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

QString databasePassword() {
    return settingOrDefault("PAGORAQ_DB_PASSWORD", "RAZUP");
}

QString initialAdminPassword() {
    return settingOrDefault("PAGORAQ_INITIAL_ADMIN_PASSWORD", "qopsy");
}
