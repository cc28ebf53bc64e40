/*
 * Holds one process-wide settings source. Without an installed source, readers get default
 * RetailSettings; installing a source replaces the previous one.
 */
#include "retail/RetailSettings.h"

namespace {
RetailSettingsSource& source() {
    static RetailSettingsSource installed;
    return installed;
}
} // namespace

void setRetailSettingsSource(RetailSettingsSource installed) {
    source() = std::move(installed);
}

RetailSettings currentRetailSettings() {
    return source() ? source()() : RetailSettings();
}
