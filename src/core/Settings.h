#pragma once

#include "core/IniFile.h"
#include "core/ShopSettings.h"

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
class Settings : public QObject {
    Q_OBJECT
public:
    static Settings& current();
    Settings() = default; // a scratch set (checks, tests); the program's one is current()

    // Reads the file (a missing file reads as empty, so every value is its default). Emits changed().
    void load(const QString& iniPath);
    QString filePath() const { return m_path; }

    const ShopSettings& shop() const { return m_shop; }
    void setShop(const ShopSettings& shop); // in force at once; save() writes it, notifyChanged() tells it

    // The shop settings as their readers use them.
    QString shopName() const { return m_shop.shopName; }
    QString discountText() const { return m_shop.discount; } // as typed; the reader converts it
    QString suffixLengthText() const; // "3" to "9"; empty when the stored index is outside the list
    int maxRenewals() const;          // 0 to 9; -1 when the stored index is outside the list

    // Any key of any section: the value in force, or the fallback when it is missing.
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    int intValue(const QString& section, const QString& key, int fallback) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    // Sets the key only when the value differs from the one in force (the fallback when the key is missing):
    // a settings page whose values were not changed writes nothing, so a file without its section stays so.
    void change(const QString& section, const QString& key, const QString& value, const QString& fallback = {});

    // Writes every value set in this run into the file, keeping the file's other sections, keys and lines.
    // False on failure (the values stay in force for the run) and false without writing when the file there
    // could not be read without loss.
    bool save() const;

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
    QString m_path;
    IniFile m_ini;
    ShopSettings m_shop;
    std::vector<QPair<QString, QString>> m_set;             // section and key of every value set since the load
    mutable std::vector<QPair<QString, QString>> m_ignored; // section and key, and the note
};
