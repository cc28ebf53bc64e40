/*
 * Enter and the trailing button both emit invokeSearch(), and a double-click selects the whole
 * text.
 */
#include "gui/SearchBox.h"

#include "gui/OneLineValidator.h"

#include <QAction>
#include <QStyle>

SearchBox::SearchBox(QWidget* parent) : QLineEdit(parent) {
    // The validator applies the one-line rules to typed, pasted and dropped text.
    setValidator(new OneLineValidator(this));
    m_button = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("searchButton"));
    connect(m_button, &QAction::triggered, this, &SearchBox::invokeSearch);
    connect(this, &QLineEdit::returnPressed, this, &SearchBox::invokeSearch);
}

void SearchBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    // Runs after the base handler, whose word selection it replaces with the whole text.
    selectAll();
    emit doubleClicked();
}
