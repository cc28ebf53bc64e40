#pragma once

#include <QString>

#include <functional>

// The shop settings the counter reads at the moment it needs them: the settings dialog's controls in the
// program; the defaults of a first start when nothing is installed.
struct RetailSettings {
    QString shopName;
    QString discount = QStringLiteral("1");     // as typed; the counter converts it
    QString suffixLength = QStringLiteral("6"); // "3" to "9"; empty when none is chosen
};

using RetailSettingsSource = std::function<RetailSettings()>;
void setRetailSettingsSource(RetailSettingsSource source);
RetailSettings currentRetailSettings();
