#include "gui/LabeledEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QValidator>

namespace {

// Turns every change of the text into upper case, whatever made it (typing, pasting, setText()).
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override {
        const QString upper = input.toUpper();
        if (upper != input) {
            input = upper;
            pos = qMin(pos, int(input.size()));
        }
        return Acceptable;
    }
};

// The character a key press types, as the edit's key filter sees it: printable text, or a control
// character for Backspace, Enter, Escape and Ctrl+letter. Keys that type nothing (arrows, Home, End,
// Delete, function keys) give a null character and pass every filter.
QChar typedCharacter(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Backspace:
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
    if (c.unicode() == 127)
        return {};
    return c;
}

} // namespace

LabeledEdit::LabeledEdit(const QString& labelText, QWidget* parent)
    : QLineEdit(parent), m_label(new QLabel(labelText, parent)) {
    m_label->setBuddy(this);
    // Dropped text would bypass the length limit and the key filter.
    setAcceptDrops(false);
}

LabeledEdit::~LabeledEdit() {
    // A label nobody laid out has no owner.
    if (m_label && !m_label->parent())
        delete m_label;
}

void LabeledEdit::setTypedMaxLength(int length) {
    m_maxLength = qMax(0, length);
}

void LabeledEdit::setUpperCase(bool on) {
    if (on == m_upperCase)
        return;
    m_upperCase = on;
    if (!on) {
        setValidator(nullptr);
        return;
    }
    setValidator(new UpperCaseValidator(this));
    const QString upper = text().toUpper();
    if (upper != text()) {
        const int cursor = cursorPosition();
        setText(upper);
        setCursorPosition(cursor);
    }
}

bool LabeledEdit::acceptsCharacter(KeyFilter filter, QChar c) {
    switch (filter) {
    case KeyFilter::None:
        return true;
    case KeyFilter::Digits:
        return c.unicode() < 32 || (c >= u'0' && c <= u'9');
    case KeyFilter::Decimal:
        return c.unicode() == 8 || c == u'.' || (c >= u'0' && c <= u'9');
    }
    return true;
}

void LabeledEdit::setVisible(bool visible) {
    QLineEdit::setVisible(visible);
    if (m_label)
        m_label->setVisible(visible);
}

QString LabeledEdit::fitted(const QString& text) const {
    QString result = m_upperCase ? text.toUpper() : text;
    if (m_maxLength <= 0)
        return result;
    const int room = m_maxLength - int(this->text().size() - selectedText().size());
    return result.left(qMax(0, room));
}

void LabeledEdit::pasteFitted(QClipboard::Mode mode) {
    if (isReadOnly())
        return;
    const QString clip = QGuiApplication::clipboard()->text(mode);
    const QString part = fitted(clip);
    if (part.isEmpty() && !clip.isEmpty())
        return; // nothing fits: the text stays as it is
    if (!part.isEmpty() || hasSelectedText())
        insert(part);
}

void LabeledEdit::keyPressEvent(QKeyEvent* event) {
    const QChar c = typedCharacter(event);
    if (!c.isNull() && !acceptsCharacter(m_filter, c)) {
        event->accept(); // discarded
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QPointer<LabeledEdit> self(this);
        emit returnKeyPressed();
        if (self)
            QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        pasteFitted(QClipboard::Clipboard);
        event->accept();
        return;
    }
    if (!c.isNull() && c.unicode() >= 32 && !isReadOnly() && !(event->modifiers() & Qt::ControlModifier)) {
        const QString text = fitted(event->text());
        if (text.isEmpty()) {
            event->accept(); // no room left
            return;
        }
        if (text != event->text()) {
            QKeyEvent typed(event->type(), event->key(), event->modifiers(), text, event->isAutoRepeat(),
                            ushort(event->count()));
            QLineEdit::keyPressEvent(&typed);
            event->setAccepted(typed.isAccepted());
            return;
        }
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
    emit doubleClicked();
}

void LabeledEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the selection on X11: keep it under the limits like any other paste.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() && !isReadOnly()) {
        deselect();
        pasteFitted(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void LabeledEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard menu's paste entry is the one that shows the paste shortcut.
    const QString pasteKey = u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        if (!action->text().endsWith(pasteKey))
            continue;
        action->setObjectName(QStringLiteral("edit-paste"));
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] { pasteFitted(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

void LabeledEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit.isEmpty() || isReadOnly()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QString accepted;
    for (QChar c : commit)
        if (acceptsCharacter(m_filter, c))
            accepted += c;
    accepted = fitted(accepted);
    if (accepted == commit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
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
