/*
 * Lists the keys that every till must share, with their defaults, and moves their values between
 * the server table 共享设置 and a Settings. A key is known by its position in sharedSettingKeys():
 * sharedIndex maps a section and key to it, readSharedSettings fills a vector in that order, and
 * writeSharedSettings and seedSharedSettings turn positions back into rows. A key without a row
 * stands for its default, so storing a value is a delete followed by an optional insert.
 */
#include "core/SharedSettings.h"

#include "core/Database.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"

// Built once, on the first call. Each entry's position is its index in every SharedValues and in
// the changes given to writeSharedSettings, so inserting a key anywhere but at the end shifts the
// index of every key after it.
const QList<SettingKey>& sharedSettingKeys() {
    static const QList<SettingKey> keys{
        {QStringLiteral("ShopSeting"), QStringLiteral("ShopName"), QString()},
        {QStringLiteral("ShopSeting"), QStringLiteral("ShopLSZK"), QStringLiteral("1")},
        {QStringLiteral("ShopSeting"), QStringLiteral("ShopLSHLength"), QStringLiteral("3")},
        {QStringLiteral("ShopSeting"), QStringLiteral("ShopXJTime"), QStringLiteral("1")},
        {QStringLiteral("Rental"), QStringLiteral("LoanDays"), QStringLiteral("0")},
        {QStringLiteral("Rental"), QStringLiteral("FeePerLoan"), QStringLiteral("0")},
        {QStringLiteral("Rental"), QStringLiteral("FeePerDay"), QStringLiteral("0")},
        {QStringLiteral("Rental"), QStringLiteral("LateFeePerDay"), QStringLiteral("0")},
        {QStringLiteral("Rental"), QStringLiteral("BlockOverdue"), QStringLiteral("0")},
        {QStringLiteral("Rental"), QStringLiteral("DepositCover"), QStringLiteral("0")},
        {QStringLiteral("Rental"), QStringLiteral("HoldDays"), QStringLiteral("3")},
        {QStringLiteral("Receipt"), QStringLiteral("Footer"), ReceiptSettings::defaultFooter()},
    };
    return keys;
}

namespace {

// Gives the key's position in the list, or -1 when the key is not shared; for example
// ("shopseting", "SHOPNAME") gives 0.
int sharedIndex(const QString& section, const QString& key) {
    const QList<SettingKey>& keys = sharedSettingKeys();
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].section.compare(section, Qt::CaseInsensitive) == 0 &&
            keys[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The row is always deleted first, so this works whether or not a row was there; only a value puts
// a row back, and none leaves the key at its default.
void storeRow(Database& db, int index, const std::optional<QString>& value) {
    const SettingKey& key = sharedSettingKeys().at(index);
    db.exec(QStringLiteral("DELETE FROM 共享设置 WHERE 节 = ? AND 键 = ?"), {key.section, key.key});
    if (value)
        db.exec(QStringLiteral("INSERT INTO 共享设置(节,键,值) VALUES(?,?,?)"), {key.section, key.key, *value});
}

} // namespace

// For key 1 (ShopLSZK, default "1"), none and "1" are the same, but "1.0" and "1" are not, because
// texts are compared, not numbers.
bool sameSharedValue(int index, const std::optional<QString>& a, const std::optional<QString>& b) {
    const QString& byDefault = sharedSettingKeys().at(index).byDefault;
    return a.value_or(byDefault) == b.value_or(byDefault);
}

bool isSharedSetting(const QString& section, const QString& key) {
    return sharedIndex(section, key) >= 0;
}

SharedValues readSharedSettings(Database& db) {
    SharedValues values(size_t(sharedSettingKeys().size()));
    Statement rows = db.prepare(QStringLiteral("SELECT 节, 键, 值 FROM 共享设置"));
    while (rows.next()) {
        const int index = sharedIndex(rows.value(0).toString(), rows.value(1).toString());
        if (index >= 0)
            values[size_t(index)] = rows.value(2).toString(); // a NULL value reads as empty, as a bare "Key="
    }
    return values;
}

void writeSharedSettings(Database& db, const std::vector<std::pair<int, std::optional<QString>>>& changes) {
    Transaction transaction(db);
    for (const auto& [index, value] : changes)
        storeRow(db, index, value);
    transaction.commit();
}

// Rows of keys outside the list are deleted as well; a key that the settings lack gets no row, so
// it reads as its default.
void seedSharedSettings(Database& db, const Settings& settings) {
    db.exec(QStringLiteral("DELETE FROM 共享设置"));
    const QList<SettingKey>& keys = sharedSettingKeys();
    for (int i = 0; i < keys.size(); ++i)
        if (settings.contains(keys[i].section, keys[i].key))
            storeRow(db, i, settings.value(keys[i].section, keys[i].key));
}
