/*
 * Maps the [Counter] flags to CounterSettings and back, reading each one through flagSetting with
 * the struct's own default as the fallback.
 */
#include "retail/CounterSettings.h"

#include "core/Settings.h"
#include "core/SettingsFlags.h"

namespace {

const QString Section = QStringLiteral("Counter");
const QString ScanAddsLineKey = QStringLiteral("ScanAddsLine");
const QString ToolbarKey = QStringLiteral("Toolbar");

bool flag(const Settings& settings, const QString& key, bool fallback) {
    return flagSetting(settings, Section, key, fallback);
}

// Writes 1 or 0 only when the current reading differs from the wanted value, so a missing key that
// already reads as the default stays missing.
void writeFlag(Settings& settings, const QString& key, bool fallback, bool value) {
    if (flag(settings, key, fallback) != value)
        settings.setValue(Section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

CounterSettings CounterSettings::from(const Settings& settings) {
    const CounterSettings defaults;
    CounterSettings counter;
    counter.scanAddsLine = flag(settings, ScanAddsLineKey, defaults.scanAddsLine);
    counter.toolbar = flag(settings, ToolbarKey, defaults.toolbar);
    return counter;
}

void CounterSettings::to(Settings& settings) const {
    const CounterSettings defaults;
    writeFlag(settings, ScanAddsLineKey, defaults.scanAddsLine, scanAddsLine);
    writeFlag(settings, ToolbarKey, defaults.toolbar, toolbar);
}
