#pragma once

#include <QApplication>

// The application object with the default error report: an exception that leaves an event handler is
// shown in a message box with its text, and the program goes on.
class PagoraqApplication : public QApplication {
    Q_OBJECT
public:
    PagoraqApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error text the way the default error report does (caption "Pagoraq", error icon, OK).
void reportError(const QString& text);
