#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// The rules every one-line field applies to its text, whatever put it there (keys, both pastes, a drop,
// an input method): line breaks and tabs become single spaces, letters optionally turn into upper case,
// and an operator's edit may not make the text longer than the maximum length. A text the program sets
// (setText) keeps its length.
class OneLineValidator : public QValidator {
    Q_OBJECT
public:
    explicit OneLineValidator(QLineEdit* edit);

    void setMaxLength(int length) { m_maxLength = qMax(0, length); } // 0: no limit
    int maxLength() const { return m_maxLength; }
    void setUpperCase(bool on) { m_upperCase = on; }
    bool upperCase() const { return m_upperCase; }
    // Line breaks and tabs stay as they are (an entry whose text is a whole statement of several lines).
    void setLineBreaksKept(bool on) { m_lineBreaksKept = on; }

    State validate(QString& input, int& pos) const override;

    // CR LF, a lone CR, a lone LF and a tab each become one space.
    static QString toOneLine(const QString& text);
    // The longest head of text with at most length UTF-16 units that does not end inside a character.
    static QString headThatFits(const QString& text, int length);

private:
    QLineEdit* m_edit;
    QString m_previous; // the edit's text before the change being validated
    int m_maxLength = 0;
    bool m_upperCase = false;
    bool m_lineBreaksKept = false;
};
