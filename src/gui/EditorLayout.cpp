/*
 * Makes the named widgets of a record editor and places them on its form. The free functions make
 * an edit or a pick-only list with its objectName and settings, and addFocusKey gives such a list
 * an Alt+letter key. EditorLayout fills a grid with one label and field row per addRow call.
 * finish() then sets a vertical layout on the form holding the grid, a stretch, the centred save
 * button and the status bar, so every row must be added before finish.
 */
#include "gui/EditorLayout.h"

#include "gui/StatusBar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

LabeledEdit* newLabeledEdit(QWidget* parent, const char* name, const QString& label, int typedMaxLength,
                            bool upperCase) {
    auto* edit = new LabeledEdit(label, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setTypedMaxLength(typedMaxLength);
    edit->setUpperCase(upperCase);
    return edit;
}

QComboBox* newChoiceBox(QWidget* parent, const char* name, const QStringList& items, int index) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setCurrentIndex(index);
    // Click focus alone keeps the list out of the Tab order; the keyboard reaches it only through
    // addFocusKey.
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

void addFocusKey(QComboBox* box, char letter, const QString& what) {
    // Key_A to Key_Z are consecutive, so letter 'C' gives Key_A + 2, that is Alt+C; letter must be
    // an upper-case ASCII letter.
    const QKeySequence keys(QKeyCombination(Qt::AltModifier, Qt::Key(Qt::Key_A + (letter - 'A'))));
    auto* shortcut = new QShortcut(keys, box->parentWidget());
    shortcut->setObjectName(box->objectName() + QStringLiteral("Shortcut"));
    // The shortcut belongs to the box's parent and fires while focus is anywhere in that widget or
    // its children.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, box, [box] { box->setFocus(Qt::ShortcutFocusReason); });
    box->setToolTip(QStringLiteral("%1（%2），上下键选择").arg(what, keys.toString(QKeySequence::NativeText)));
}

// The grid has no owner until finish() adds it to the form's layout.
EditorLayout::EditorLayout(QWidget* form) : m_form(form), m_fields(new QGridLayout) {
    m_fields->setContentsMargins(16, 12, 16, 6);
    m_fields->setHorizontalSpacing(6);
    m_fields->setVerticalSpacing(6);
}

void EditorLayout::addRow(QLabel* label, QWidget* field, QWidget* extra) {
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // m_rows counts the rows added so far, so each call fills the next grid row.
    m_fields->addWidget(label, m_rows, 0);
    m_fields->addWidget(field, m_rows, 1);
    if (extra) {
        m_fields->addWidget(extra, m_rows, 2);
        m_hasExtra = true;
    }
    ++m_rows;
}

void EditorLayout::finish(QPushButton* saveButton, StatusBar* statusBar) {
    // The field column takes all spare width, while labels and extras keep their own size.
    m_fields->setColumnStretch(1, 1);
    if (m_hasExtra)
        m_fields->setColumnMinimumWidth(2, 26);

    auto* button = new QHBoxLayout;
    button->setContentsMargins(16, 0, 16, 10);
    button->addStretch();
    button->addWidget(saveButton);
    button->addStretch();

    auto* layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_fields);
    // When the form is taller than its rows, the stretch pushes the button and status bar to the
    // bottom.
    layout->addStretch();
    layout->addLayout(button);
    layout->addWidget(statusBar);
}
