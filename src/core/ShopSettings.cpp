#include "core/ShopSettings.h"

#include "core/AppInfo.h"
#include "core/IniFile.h"

#include <QFileInfo>

ShopSettings ShopSettings::load(const QString& iniPath) {
    IniFile ini;
    ini.load(iniPath); // a missing file reads as empty
    return read(ini);
}

ShopSettings ShopSettings::read(const IniFile& ini) {
    ShopSettings settings;
    settings.shopName = ini.value(Section, QStringLiteral("ShopName"), settings.shopName);
    settings.discount = ini.value(Section, QStringLiteral("ShopLSZK"), settings.discount);
    settings.suffixLengthIndex = ini.intValue(Section, QStringLiteral("ShopLSHLength"), settings.suffixLengthIndex);
    settings.maxRenewalsIndex = ini.intValue(Section, QStringLiteral("ShopXJTime"), settings.maxRenewalsIndex);
    return settings;
}

void ShopSettings::write(IniFile& ini) const {
    ini.setValue(Section, QStringLiteral("ShopName"), shopName);
    ini.setValue(Section, QStringLiteral("ShopLSZK"), discount);
    ini.setValue(Section, QStringLiteral("ShopLSHLength"), QString::number(suffixLengthIndex));
    ini.setValue(Section, QStringLiteral("ShopXJTime"), QString::number(maxRenewalsIndex));
}

bool ShopSettings::save(const QString& iniPath) const {
    IniFile ini;
    // Other sections and keys stay. A file that is there but cannot be read, or that held bytes that could
    // not be decoded, is kept as it is: writing it would lose what it holds.
    if (!ini.load(iniPath) && QFileInfo::exists(iniPath))
        return false;
    if (!ini.readWithoutLoss())
        return false;
    write(ini);
    return ini.save(iniPath);
}

QString configFilePath() {
    return MainStr.AppPath + QStringLiteral("Config.ini");
}
