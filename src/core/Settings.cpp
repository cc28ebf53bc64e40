#include "core/Settings.h"
#include "core/SettingsFlags.h"

#include "core/Integers.h"
#include "core/ShopEvents.h"

#include <QFileInfo>

Settings& Settings::current() {
    static Settings settings;
    return settings;
}

void Settings::load(const QString& iniPath) {
    m_path = iniPath;
    m_ini = IniFile();
    m_ini.load(iniPath); // a missing file reads as empty
    m_shop = ShopSettings::read(m_ini);
    m_set.clear();
    m_ignored.clear();
    notifyChanged();
}

void Settings::setShop(const ShopSettings& shop) {
    m_shop = shop;
    IniFile keys;
    shop.write(keys);
    for (const QString& key : {QStringLiteral("ShopName"), QStringLiteral("ShopLSZK"), QStringLiteral("ShopLSHLength"),
                               QStringLiteral("ShopXJTime")})
        setValue(ShopSettings::Section, key, keys.value(ShopSettings::Section, key));
}

QString Settings::suffixLengthText() const {
    const int index = m_shop.suffixLengthIndex;
    return index >= 0 && index <= 6 ? QString::number(index + 3) : QString();
}

int Settings::maxRenewals() const {
    const int index = m_shop.maxRenewalsIndex;
    return index >= 0 && index <= 9 ? index : -1;
}

QString Settings::value(const QString& section, const QString& key, const QString& fallback) const {
    return m_ini.value(section, key, fallback);
}

int Settings::intValue(const QString& section, const QString& key, int fallback) const {
    const int value = m_ini.intValue(section, key, fallback);
    if (m_ini.contains(section, key) && value == fallback) {
        qint32 read = 0;
        if (!parseInt32(m_ini.value(section, key).trimmed(), read))
            noteIgnored(section, key, QString::number(fallback));
    }
    return value;
}

void Settings::setValue(const QString& section, const QString& key, const QString& value) {
    m_ini.setValue(section, key, value);
    for (const auto& [s, k] : m_set) {
        if (s.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0)
            return;
    }
    m_set.emplace_back(section, key);
}

void Settings::change(const QString& section, const QString& key, const QString& value, const QString& fallback) {
    if (value != this->value(section, key, fallback))
        setValue(section, key, value);
}

bool Settings::save() const {
    IniFile file;
    // Other sections and keys stay. A file that is there but cannot be read, or that held bytes that could
    // not be decoded, is kept as it is: writing it would lose what it holds.
    if (!file.load(m_path) && QFileInfo::exists(m_path))
        return false;
    if (!file.readWithoutLoss())
        return false;
    for (const auto& [section, key] : m_set)
        file.setValue(section, key, m_ini.value(section, key));
    return file.save(m_path);
}

void Settings::notifyChanged() {
    emit changed();
    emit ShopEvents::instance().settingsChanged();
}

void Settings::noteIgnored(const QString& section, const QString& key, const QString& usedInstead) const {
    const QString where = u'[' + section + QStringLiteral("] ") + key;
    for (const auto& noted : m_ignored)
        if (noted.first == where)
            return;
    const QString used = usedInstead.isEmpty() ? QStringLiteral("（空）") : usedInstead;
    m_ignored.emplace_back(
        where, QStringLiteral("Config.ini 中 %1=%2 无效，已改用 %3").arg(where, m_ini.value(section, key), used));
}

QStringList Settings::ignoredNotes() const {
    QStringList notes;
    for (const auto& noted : m_ignored)
        notes << noted.second;
    return notes;
}

bool flagSetting(const Settings& settings, const QString& section, const QString& key, bool fallback) {
    const int value = settings.intValue(section, key, fallback ? 1 : 0);
    if (value == 0 || value == 1)
        return value == 1;
    settings.noteIgnored(section, key, fallback ? QStringLiteral("1") : QStringLiteral("0"));
    return fallback;
}
