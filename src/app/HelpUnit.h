#pragma once

#include <QPointer>
#include <QWidget>

class QObject;
class QPushButton;
class QTextBrowser;

// The manual window (使用说明): the operator's manual in a browser of its own, beside the program's windows.
class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    // Shows `page` of the manual ("login.html", "bill-entry.html#checkout"); the contents page when it is
    // empty. A manual that cannot be found is said in the window.
    void showPage(const QString& page);

    QTextBrowser* TextBrowser1;
    QPushButton* HomeButton;
    QPushButton* BackButton;
    QPushButton* ForwardButton;

private:
    QString m_folder;
};

extern QPointer<THelpForm> HelpForm;

// Opens the manual window at `page` (the contents page when empty) and brings it to the front. While a modal
// window is up the manual opens in front of it, so that it can be read and scrolled.
THelpForm* openManual(const QString& page = {});

// The page for the window that holds `widget`: the innermost window around it that has a page of its own;
// the contents page when none has.
QString manualPageFor(const QWidget* widget);

// F1 anywhere in the program opens the manual at the page of the window the key was pressed in. Lives as long
// as `owner`.
void installManualKey(QObject* owner);
