/*
 * Holds an INI file as ordered sections of entries, so that save writes every line back in order.
 * Comments, blank lines and stray lines are entries with an empty key. load decodes and splits the
 * text, starting with a headerless section. find is the one lookup used by the readers and by
 * setValue; it returns the first match in file order across repeated sections. Name comparison
 * folds only ASCII letters. save rebuilds the text and hands it to DurableFiles::write.
 */
#include "core/IniFile.h"

#include "core/DatabaseError.h"
#include "core/DurableFiles.h"
#include "core/Integers.h"
#include "core/TextFiles.h"

#include <QFile>

#include <iterator>

namespace {
// Only A to Z are folded; letters such as Ä or full-width forms compare exactly.
QChar asciiLower(QChar c) {
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

bool sameName(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a.at(i)) != asciiLower(b.at(i)))
            return false;
    }
    return true;
}

// Keeps a value on its one line: line breaks inside it become blanks.
QString oneLine(QString value) {
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}
} // namespace

bool IniFile::load(const QString& path) {
    // Cleared before opening, so a failed load leaves an empty file marked lossless.
    m_sections.clear();
    m_lossless = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Lines before the first section header belong to a nameless section, written back without a header.
    m_sections.push_back(Section{});
    for (const QString& line : TextFiles::splitLines(TextFiles::decodeText(bytes, &m_lossless))) {
        const QString trimmed = line.trimmed();
        // "[ Main ]" gives the name "Main", and "[]" gives an empty name.
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            m_sections.push_back(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}, true});
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        // "=x" has its sign at 0, so it is kept as a raw line, as are ';' and '#' lines that hold
        // '='. Keys and values are trimmed, so spacing around '=' is not written back, while raw
        // lines keep their text untrimmed.
        if (equals > 0 && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#'))
            m_sections.back().entries.push_back(
                Entry{trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed()});
        else
            m_sections.back().entries.push_back(Entry{QString(), line}); // comment, blank or stray line, kept as is
    }
    return true;
}

bool IniFile::save(const QString& path) const {
    QString text;
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            text += u'[' + section.name + QStringLiteral("]\n");
        for (const Entry& entry : section.entries) {
            if (entry.key.isEmpty())
                text += oneLine(entry.value) + u'\n';
            else
                text += entry.key + u'=' + oneLine(entry.value) + u'\n';
        }
    }
    try {
        DurableFiles::write(path, text.toUtf8());
    } catch (const DatabaseError&) {
        return false;
    }
    return true;
}

const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const {
    for (const Section& s : m_sections) {
        // The headerless section is never searched, so keys before the first header cannot be read
        // or set.
        if (!s.hasHeader || !sameName(s.name, section))
            continue;
        for (const Entry& entry : s.entries) {
            if (!entry.key.isEmpty() && sameName(entry.key, key))
                return &entry;
        }
    }
    return nullptr;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return find(section, key) != nullptr;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    const Entry* entry = find(section, key);
    return entry ? entry->value : fallback;
}

int IniFile::intValue(const QString& section, const QString& key, int fallback) const {
    const Entry* entry = find(section, key);
    if (!entry)
        return fallback;
    qint32 value = 0;
    // Trimmed first because parseInt32 refuses blanks: " 42 " gives 42 and "4 2" gives the
    // fallback.
    return parseInt32(entry->value.trimmed(), value) ? value : fallback;
}

void IniFile::remove(const QString& section, const QString& key) {
    for (Section& s : m_sections) {
        if (!s.hasHeader || !sameName(s.name, section))
            continue;
        std::erase_if(s.entries,
                      [&key](const Entry& entry) { return !entry.key.isEmpty() && sameName(entry.key, key); });
    }
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    if (const Entry* found = find(section, key)) {
        // Only the first matching entry changes; later duplicates of the key keep their old
        // values.
        const_cast<Entry*>(found)->value = value;
        return;
    }
    for (Section& s : m_sections) {
        if (s.hasHeader && sameName(s.name, section)) {
            // After the section's last key, before any blank or comment lines that close it.
            auto position = s.entries.end();
            // With entries a=1, b=2, a blank line and "; c", the new key goes after b=2 and before
            // the blank line.
            while (position != s.entries.begin() && std::prev(position)->key.isEmpty())
                --position;
            s.entries.insert(position, Entry{key, value});
            return;
        }
    }
    // An unknown section is appended at the end of the file with its header.
    m_sections.push_back(Section{section, {Entry{key, value}}, true});
}
