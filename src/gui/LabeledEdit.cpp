/*
 * A line edit that carries its own caption label and a OneLineValidator for the length, upper-case
 * and line-break rules. It also drops typed characters that m_filter refuses. Key presses go
 * through typedCharacter and acceptsCharacter, and committed input-method text is filtered one
 * character at a time, before QLineEdit sees either. The label follows the edit's visibility and
 * enabled state, and takes the edit's parent when it has none.
 */
#include "gui/LabeledEdit.h"

#include "gui/OneLineValidator.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

// The character a key press types, as the edit's key filter sees it: printable text, or a control
// character for Backspace, Enter, Escape and Ctrl+letter. Keys that type nothing (arrows, Home, End,
// Delete, function keys) give a null character and pass every filter.
QChar typedCharacter(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Backspace:
        // 8, 13 and 27 are the ASCII codes of backspace, carriage return and escape, so the
        // filters see these keys as control characters.
        return QChar(8);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Delete:
        return {};
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z)
        return QChar(event->key() - Qt::Key_A + 1);
    const QString text = event->text();
    if (text.isEmpty())
        return {};
    const QChar c = text.at(0);
    // 127, the DEL code, counts as typing nothing.
    if (c.unicode() == 127)
        return {};
    return c;
}

} // namespace

LabeledEdit::LabeledEdit(const QString& labelText, QWidget* parent)
    : QLineEdit(parent), m_label(new QLabel(labelText, parent)), m_rules(new OneLineValidator(this)) {
    m_label->setBuddy(this);
    setValidator(m_rules);
}

LabeledEdit::~LabeledEdit() {
    // A label nobody laid out has no owner.
    if (m_label && !m_label->parent())
        delete m_label;
}

void LabeledEdit::setTypedMaxLength(int length) {
    m_rules->setMaxLength(length);
}

int LabeledEdit::typedMaxLength() const {
    return m_rules->maxLength();
}

void LabeledEdit::setUpperCase(bool on) {
    if (on == m_rules->upperCase())
        return;
    m_rules->setUpperCase(on);
    const QString upper = text().toUpper();
    // Turning upper case on converts the existing text and keeps the cursor where it was; turning
    // it off leaves the text as it is.
    if (on && upper != text()) {
        const int cursor = cursorPosition();
        setText(upper);
        setCursorPosition(cursor);
    }
}

void LabeledEdit::setLineBreaksKept(bool on) {
    m_rules->setLineBreaksKept(on);
}

void LabeledEdit::setPasswordEntry() {
    setEchoMode(QLineEdit::Password);
    // 42 is the code of '*'.
    setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

bool LabeledEdit::acceptsCharacter(KeyFilter filter, QChar c) {
    switch (filter) {
    case KeyFilter::None:
        return true;
    case KeyFilter::Digits:
        // Digits passes every control character (Enter 13, Ctrl+C 3). Decimal passes only
        // backspace among them, so Enter and Escape are dropped under Decimal.
        return c.unicode() < 32 || (c >= u'0' && c <= u'9');
    case KeyFilter::Decimal:
        return c.unicode() == 8 || c == u'.' || (c >= u'0' && c <= u'9');
    }
    // Reached only for a value outside the listed filters, which then accepts everything.
    return true;
}

void LabeledEdit::setVisible(bool visible) {
    QLineEdit::setVisible(visible);
    if (m_label)
        m_label->setVisible(visible);
}

void LabeledEdit::keyPressEvent(QKeyEvent* event) {
    // Selecting and copying type nothing: they pass every key filter.
    if (event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typedCharacter(event);
    // A null character (arrows, Home, Delete) skips the filter.
    if (!c.isNull() && !acceptsCharacter(m_filter, c)) {
        event->accept(); // discarded
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A slot on returnKeyPressed may delete the edit; the guard then turns null, and the base
        // handler is not run on it.
        QPointer<LabeledEdit> self(this);
        emit returnKeyPressed();
        if (self)
            QLineEdit::keyPressEvent(event);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void LabeledEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_selectAllOnDoubleClick && event->button() == Qt::LeftButton) {
        selectAll();
        event->accept();
    } else {
        QLineEdit::mouseDoubleClickEvent(event);
    }
    // Emitted after either branch, so select-all mode still reports the double click.
    emit doubleClicked();
}

void LabeledEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // Pre-edit-only events and read-only edits go through untouched.
    if (commit.isEmpty() || isReadOnly()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QString accepted;
    for (QChar c : commit)
        if (acceptsCharacter(m_filter, c))
            accepted += c;
    if (accepted == commit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // A copy keeps the pre-edit text, attributes and replacement range and commits only the
    // accepted characters: under Digits "12a3" commits "123".
    QInputMethodEvent changed(event->preeditString(), event->attributes());
    changed.setCommitString(accepted, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&changed);
}

void LabeledEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (!m_label)
        return;
    if (event->type() == QEvent::EnabledChange)
        m_label->setEnabled(isEnabled());
    else if (event->type() == QEvent::ParentChange && !m_label->parent() && parentWidget())
        m_label->setParent(parentWidget());
}
