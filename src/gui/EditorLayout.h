#pragma once

#include "gui/LabeledEdit.h"

#include <QStringList>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class StatusBar;

// A labelled edit with its objectName, typed length limit (0: none) and upper-casing.
LabeledEdit* newLabeledEdit(QWidget* parent, const char* name, const QString& label, int typedMaxLength = 0,
                            bool upperCase = false);

// A pick-only list with its objectName and selected entry, left out of the Tab order.
QComboBox* newChoiceBox(QWidget* parent, const char* name, const QStringList& items, int index);

// A list left out of the Tab order is still reached from the keyboard: Alt+letter focuses it (anywhere in its
// window), and Up and Down then change its value. The tooltip names the key and what the list holds.
void addFocusKey(QComboBox* box, char letter, const QString& what);

// The frame of a record editor: labels right-aligned beside their fields in rows, an optional small widget
// to the right of a field, then the save button centred under them and the status bar at the bottom.
class EditorLayout {
public:
    explicit EditorLayout(QWidget* form);

    void addRow(QLabel* label, QWidget* field, QWidget* extra = nullptr);
    void addRow(LabeledEdit* edit) { addRow(edit->label(), edit); }
    // Lays out the rows, the button and the status bar on the form.
    void finish(QPushButton* saveButton, StatusBar* statusBar);

private:
    QWidget* m_form;
    QGridLayout* m_fields;
    int m_rows = 0;
    bool m_hasExtra = false;
};
