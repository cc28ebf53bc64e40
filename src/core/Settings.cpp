#include "core/Settings.h"
#include "core/SettingsFlags.h"

#include "core/Database.h"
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
    m_set.clear();
    m_ignored.clear();
    if (m_server) {
        // A server that cannot be read now leaves the file's values in force until it can.
        try {
            m_shared = readSharedSettings(*m_server);
            takeShared(m_shared);
        } catch (const DatabaseError&) {
        }
    }
    m_shop = ShopSettings::read(m_ini);
    notifyChanged();
}

bool Settings::useServer(Database* db) {
    disconnect(m_hearing);
    m_server = db;
    m_shared.clear();
    m_saveError.clear();
    if (!db)
        return true;
    m_hearing = connect(&ShopEvents::instance(), &ShopEvents::sharedSettingsStored, this, &Settings::refreshShared);
    try {
        m_shared = readSharedSettings(*db);
    } catch (const DatabaseError& error) {
        m_saveError = QStringLiteral("无法从服务器读取全店共用设置：") + error.engineText();
        return false;
    }
    takeShared(m_shared);
    m_shop = ShopSettings::read(m_ini);
    notifyChanged();
    return true;
}

void Settings::takeShared(const SharedValues& values) {
    const QList<SettingKey>& keys = sharedSettingKeys();
    for (int i = 0; i < keys.size() && size_t(i) < values.size(); ++i) {
        if (values[size_t(i)])
            m_ini.setValue(keys[i].section, keys[i].key, *values[size_t(i)]);
        else
            m_ini.remove(keys[i].section, keys[i].key); // its default
    }
}

SharedValues Settings::sharedValues() const {
    SharedValues values;
    for (const SettingKey& key : sharedSettingKeys())
        values.push_back(m_ini.contains(key.section, key.key)
                             ? std::optional<QString>(m_ini.value(key.section, key.key))
                             : std::nullopt);
    return values;
}

void Settings::keepOtherTillsChanges(const SharedValues& shown) {
    if (!m_server || m_shared.empty())
        return;
    const QList<SettingKey>& keys = sharedSettingKeys();
    const SharedValues now = sharedValues();
    for (int i = 0; i < keys.size() && size_t(i) < shown.size(); ++i) {
        const size_t at = size_t(i);
        // Left as shown (also a default the window wrote out for a key that was missing).
        if (!sameSharedValue(i, now[at], shown[at]) || now[at] == m_shared[at])
            continue;
        if (m_shared[at])
            m_ini.setValue(keys[i].section, keys[i].key, *m_shared[at]);
        else
            m_ini.remove(keys[i].section, keys[i].key);
    }
    m_shop = ShopSettings::read(m_ini);
}

bool Settings::refreshShared() {
    if (!m_server)
        return true;
    SharedValues values;
    try {
        values = readSharedSettings(*m_server);
    } catch (const DatabaseError&) {
        return false; // the values in force stay; the next notice or start reads them
    }
    const bool changed = values != m_shared;
    m_shared = values;
    if (changed) {
        takeShared(values);
        m_shop = ShopSettings::read(m_ini);
        notifyChanged();
    }
    return true;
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

bool Settings::save() {
    m_saveError.clear();
    if (!m_server)
        return saveFile();
    // The shared keys set since the last save go to the server when they changed, and never into Config.ini: a
    // copy there would only look as if it counted.
    const QList<SettingKey>& keys = sharedSettingKeys();
    const SharedValues now = sharedValues();
    std::vector<bool> set(size_t(keys.size()), false);
    for (int i = 0; i < keys.size(); ++i)
        for (const auto& [section, key] : m_set)
            if (section.compare(keys[i].section, Qt::CaseInsensitive) == 0 &&
                key.compare(keys[i].key, Qt::CaseInsensitive) == 0)
                set[size_t(i)] = true;
    std::erase_if(m_set, [](const QPair<QString, QString>& s) { return isSharedSetting(s.first, s.second); });
    const bool fileSaved = saveFile();
    const auto failed = [this](const DatabaseError& error) {
        m_saveError = QStringLiteral("全店共用设置未能保存到服务器：") + error.engineText();
        return false;
    };
    try {
        // Never read (the server was away at the start): what differs is known only once it is read.
        if (m_shared.empty())
            m_shared = readSharedSettings(*m_server);
    } catch (const DatabaseError& error) {
        return failed(error); // the values in force stay
    }
    std::vector<std::pair<int, std::optional<QString>>> changes;
    for (int i = 0; i < keys.size(); ++i)
        if (set[size_t(i)] && !sameSharedValue(i, now[size_t(i)], m_shared[size_t(i)]))
            changes.emplace_back(i, now[size_t(i)]);
    bool sharedSaved = true;
    if (!changes.empty()) {
        try {
            writeSharedSettings(*m_server, changes);
            for (const auto& [i, value] : changes)
                m_shared[size_t(i)] = value;
        } catch (const DatabaseError& error) {
            sharedSaved = failed(error);
            // What the server holds stays in force: read again (a lost connection is made again for it), or else
            // the values last read.
            refreshShared();
        }
    }
    // Every shared key as the server has it now (the keys not set here, and all of them after a failure).
    takeShared(m_shared);
    m_shop = ShopSettings::read(m_ini);
    return fileSaved && sharedSaved;
}

bool Settings::saveFile() const {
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
