#pragma once

#include "core/IniFile.h"
#include "core/SharedSettings.h"
#include "core/ShopSettings.h"

#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QString>

#include <vector>

// The settings in force for the whole run: Config.ini is loaded once at start-up, every reader asks here, and
// the settings dialog edits this object and saves it. changed() (and ShopEvents::settingsChanged) tells every
// listener when values were changed.
//
// Sections beyond the shop's four keys are read and written by key; each feature keeps a small typed view of
// its own section (for example `ReceiptSettings::from(Settings::current())`).
//
// With the shop's database on a server, the keys that every till must agree on (sharedSettingKeys()) come from
// the server instead of Config.ini, are saved there, and change when another till saves them.
class Database;

class Settings : public QObject {
    Q_OBJECT
public:
    static Settings& current();
    Settings() = default; // a scratch set (checks, tests); the program's one is current()

    // Reads the file (a missing file reads as empty, so every value is its default), and the shared keys from
    // the server when one is in use. Emits changed().
    void load(const QString& iniPath);
    QString filePath() const { return m_path; }

    const ShopSettings& shop() const { return m_shop; }
    void setShop(const ShopSettings& shop); // in force at once; save() writes it, notifyChanged() tells it

    // The shop settings as their readers use them.
    QString shopName() const { return m_shop.shopName; }
    QString discountText() const { return m_shop.discount; } // as typed; the reader converts it
    QString suffixLengthText() const; // "3" to "9"; empty when the stored index is outside the list
    int maxRenewals() const;          // 0 to 9; -1 when the stored index is outside the list

    // The server database whose shared keys are in force (null: none, every key is Config.ini's). Reads them at
    // once and again whenever another till saves them (ShopEvents::sharedSettingsStored). False, with the
    // reason in saveError(), when they could not be read: the values of Config.ini stay in force meanwhile.
    bool useServer(Database* db);
    bool sharedOnServer() const { return m_server != nullptr; }
    // Reads the shared keys from the server again; emits changed() when one of them changed. False when the
    // server could not be read (the values in force stay).
    bool refreshShared();

    // The shared keys' values in force, as a window shows them (see keepOtherTillsChanges).
    SharedValues sharedValues() const;
    // After a window that showed `shown` put all its values back: a shared key it left as it showed it takes the
    // server's value again, which another till may have saved meanwhile, so that saving does not undo that.
    void keepOtherTillsChanges(const SharedValues& shown);

    // Any key of any section: the value in force, or the fallback when it is missing.
    bool contains(const QString& section, const QString& key) const { return m_ini.contains(section, key); }
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    int intValue(const QString& section, const QString& key, int fallback) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    // Sets the key only when the value differs from the one in force (the fallback when the key is missing):
    // a settings page whose values were not changed writes nothing, so a file without its section stays so.
    void change(const QString& section, const QString& key, const QString& value, const QString& fallback = {});

    // Writes every value set in this run into the file, keeping the file's other sections, keys and lines.
    // False on failure (the values stay in force for the run) and false without writing when the file there
    // could not be read without loss.
    // With a server in use, the shared keys that were changed go to the server in one transaction instead (the
    // file is written all the same). When the server cannot take them, save() is false, saveError() says so, and
    // the shared keys in force go back to the server's, so that this till keeps agreeing with the others.
    bool save();
    // Why the last save() or useServer() failed, in the operator's words; empty when it did not.
    QString saveError() const { return m_saveError; }

    // Emits changed() and ShopEvents::settingsChanged().
    void notifyChanged();

    // A value of the file that is not used as it stands (not a number, outside its range, a relative folder):
    // its reader notes it with the value used instead, once per key and load; the first login shows the notes
    // ("Config.ini 中 [Backup] Keep=0 无效，已改用 1"). intValue() notes a value that is no integer itself.
    void noteIgnored(const QString& section, const QString& key, const QString& usedInstead) const;
    QStringList ignoredNotes() const;

signals:
    void changed();

private:
    void takeShared(const SharedValues& values); // puts the server's values in force
    bool saveFile() const;                       // the keys set in this run into Config.ini

    QString m_path;
    Database* m_server = nullptr;
    SharedValues m_shared; // the values last read from or written to the server
    QString m_saveError;
    IniFile m_ini;
    ShopSettings m_shop;
    std::vector<QPair<QString, QString>> m_set;             // section and key of every value set since the load
    mutable std::vector<QPair<QString, QString>> m_ignored; // section and key, and the note
    QMetaObject::Connection m_hearing;                      // of the other tills' saves
};
