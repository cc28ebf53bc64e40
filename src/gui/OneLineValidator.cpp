#include "gui/OneLineValidator.h"

#include <QLineEdit>

namespace {

// A surrogate without its partner cannot be stored (the database keeps UTF-8): it becomes the replacement
// character, so that the field shows what a save stores. The length stays the same.
void replaceLoneSurrogates(QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
}

} // namespace

OneLineValidator::OneLineValidator(QLineEdit* edit) : QValidator(edit), m_edit(edit), m_previous(edit->text()) {
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_previous = text; });
}

QString OneLineValidator::toOneLine(const QString& text) {
    QString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == u'\t')
            break;
    }
    if (i == n)
        return text;
    result.reserve(n);
    result.append(QStringView(text).left(i));
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            result.append(u' ');
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n' || c == u'\t') {
            result.append(u' ');
        } else {
            result.append(c);
        }
    }
    return result;
}

QString OneLineValidator::headThatFits(const QString& text, int length) {
    if (length <= 0)
        return {};
    if (text.size() <= length)
        return text;
    qsizetype cut = length;
    // Never keep the first half of a surrogate pair without its second.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QValidator::State OneLineValidator::validate(QString& input, int& pos) const {
    QString text = m_lineBreaksKept ? input : toOneLine(input);
    replaceLoneSurrogates(text);
    if (m_upperCase)
        text = text.toUpper();
    if (text.size() != input.size() && !m_lineBreaksKept) {
        // Each break of two units became one space: keep the cursor after the same characters.
        pos = int(toOneLine(input.left(pos)).size());
    }

    // The edit reports itself modified during an operator's change, never while setText() runs.
    if (m_maxLength > 0 && m_edit->isModified() && text.size() > m_maxLength && text.size() > m_previous.size()) {
        // The edit replaced the middle of the previous text; keep what of the new middle still fits.
        const QString& before = m_previous;
        qsizetype prefix = 0;
        const qsizetype shorter = qMin(before.size(), text.size());
        while (prefix < shorter && before.at(prefix) == text.at(prefix))
            ++prefix;
        if (prefix > 0 && text.at(prefix - 1).isHighSurrogate())
            --prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               before.at(before.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
            ++suffix;
        if (suffix > 0 && text.at(text.size() - suffix).isLowSurrogate())
            --suffix;
        const QString inserted = text.mid(prefix, text.size() - prefix - suffix);
        const qsizetype kept = before.size() - (before.size() - prefix - suffix); // prefix + suffix
        const QString part = headThatFits(inserted, int(m_maxLength - kept));
        if (part.isEmpty())
            return Invalid; // nothing fits: the edit is undone and the text stays as it was
        text = text.left(prefix) + part + text.right(suffix);
        pos = int(prefix + part.size());
    }

    if (text != input) {
        input = text;
        pos = qBound(0, pos, int(input.size()));
    }
    return Acceptable;
}
