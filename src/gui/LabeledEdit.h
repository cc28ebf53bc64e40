#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

class OneLineValidator;

// A one-line edit with its label (a sibling QLabel the form lays out to its left).
class LabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class KeyFilter {
        None,
        Digits,  // only digit characters can be typed; control keys (Backspace, Ctrl+V ...) still work
        Decimal, // only "0"-"9", "." and Backspace; every other character, control characters included, is discarded
    };

    explicit LabeledEdit(const QString& labelText, QWidget* parent = nullptr);
    ~LabeledEdit() override;

    QLabel* label() const { return m_label; }

    // Limits what the operator types, pastes or drops; setText() keeps a longer text whole. 0: no limit.
    void setTypedMaxLength(int length);
    int typedMaxLength() const;
    // Every letter typed, pasted or set is turned into upper case.
    void setUpperCase(bool on);
    // Pasted or dropped line breaks and tabs stay in the text (shown as blanks) instead of becoming blanks.
    void setLineBreaksKept(bool on);
    // A password entry: every character shows as "*".
    void setPasswordEntry();
    void setKeyFilter(KeyFilter filter) { m_filter = filter; }
    KeyFilter keyFilter() const { return m_filter; }
    // Double-click selects the whole text (on by default).
    void setSelectAllOnDoubleClick(bool on) { m_selectAllOnDoubleClick = on; }

    // True when the typed character passes the key filter.
    static bool acceptsCharacter(KeyFilter filter, QChar c);

    // The label follows the edit when it is shown, hidden, enabled or disabled.
    void setVisible(bool visible) override;

signals:
    void doubleClicked();
    void returnKeyPressed(); // Enter or Return, when the key filter lets it through

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QLabel> m_label;
    OneLineValidator* m_rules;
    KeyFilter m_filter = KeyFilter::None;
    bool m_selectAllOnDoubleClick = true;
};
