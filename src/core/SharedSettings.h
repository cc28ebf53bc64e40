#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class Database;
class Settings;

// The settings that every till of a shop on a server must agree on: the shop's name, discount, bill number
// suffix length and renewal limit, the rental rules and the receipt footer. On the server they live in the
// table 共享设置 (one row per key that is set; a key without a row has its default) and Settings reads them
// from there; every other setting is the till's own and stays in its Config.ini. On the file all of them stay
// in Config.ini.
struct SettingKey {
    QString section;
    QString key;
    QString byDefault; // the text the settings dialog writes for the value a missing key has
};

const QList<SettingKey>& sharedSettingKeys();
// True for a key of sharedSettingKeys() (names compare without regard to ASCII case, as in Config.ini).
bool isSharedSetting(const QString& section, const QString& key);

// A shared key's value on the server, in the order of sharedSettingKeys(); none when the key has no row.
using SharedValues = std::vector<std::optional<QString>>;
// True when the two values of key `index` mean the same: equal, or one missing and the other its default.
bool sameSharedValue(int index, const std::optional<QString>& a, const std::optional<QString>& b);

// The values stored on the server (rows of keys outside the list are left out).
SharedValues readSharedSettings(Database& db);
// Stores the keys given (none: the key's row goes, so that its default applies), in one transaction; a
// notice tells the other tills.
void writeSharedSettings(Database& db, const std::vector<std::pair<int, std::optional<QString>>>& changes);
// Replaces what the table holds with the shared keys that `settings` has (the keys that its Config.ini holds
// or that were set in this run): a new server database, or a shop copied to one, starts with the settings of
// the till that made it. Run inside the caller's transaction.
void seedSharedSettings(Database& db, const Settings& settings);
