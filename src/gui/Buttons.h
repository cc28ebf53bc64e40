#pragma once

#include <QPushButton>
#include <QSize>
#include <QString>

// A push button of a window, found by its control name; at least `minimum` in size when one is given. With
// autoDefault it is pressed by Enter while the focus is in the window's entries.
inline QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption, QSize minimum = {},
                                bool autoDefault = false) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(autoDefault);
    if (minimum.isValid())
        button->setMinimumSize(minimum);
    return button;
}
