#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A small INI file: [section] lines and key=value lines; section and key names compare without regard to
// ASCII case. Read by TextFiles::decodeText (a byte-order mark for UTF-8 or UTF-16, else UTF-8 when valid,
// else GB18030), written as UTF-8. Unknown sections and keys, and NUL characters, are kept on save.
class IniFile {
public:
    bool load(const QString& path);       // false when the file is missing or unreadable (the file is then empty)
    bool save(const QString& path) const; // temporary file + rename; false on any failure
    // False when the loaded file held bytes that could not be decoded: saving would lose them, so a file
    // read that way must not be written back.
    bool readWithoutLoss() const { return m_lossless; }

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    // The value as a 32-bit integer (optional blanks and sign, decimal digits); fallback when missing or not one.
    int intValue(const QString& section, const QString& key, int fallback) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key); // every line of the key goes; its section stays

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries; // an entry with an empty key is a line kept as it was (comment, blank)
        bool hasHeader = false;     // false for the lines before the first [section]
    };
    const Entry* find(const QString& section, const QString& key) const;

    std::vector<Section> m_sections;
    bool m_lossless = true;
};
