#pragma once

#include <QLineEdit>

class QAction;

// A one-line edit with a search button at its right end. Enter or a click on the button asks for a search;
// a double-click selects the whole text.
class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(QWidget* parent = nullptr);

    QAction* searchButton() const { return m_button; }

signals:
    void invokeSearch();
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QAction* m_button;
};
