#pragma once

#include <QString>

class IniFile;

// The four shop-wide settings in Config.ini, section "ShopSeting".
struct ShopSettings {
    static inline const QString Section = QStringLiteral("ShopSeting");

    QString shopName;          // "ShopName", default empty
    QString discount = "1";    // "ShopLSZK", text as typed
    int suffixLengthIndex = 3; // "ShopLSHLength": index into "3".."9"; may be outside the list
    int maxRenewalsIndex = 1;  // "ShopXJTime": index into "0".."9"; may be outside the list

    static ShopSettings read(const IniFile& ini);     // missing keys: defaults
    void write(IniFile& ini) const;                   // all four keys, in their order
    static ShopSettings load(const QString& iniPath); // missing file or keys: defaults
    // Keeps other sections and keys; false on failure, and false without writing when the file that is
    // there could not be read without loss.
    bool save(const QString& iniPath) const;
};

// AppPath + "Config.ini"
QString configFilePath();
