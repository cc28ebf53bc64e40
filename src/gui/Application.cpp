#include "gui/Application.h"

#include "gui/MessageBox.h"

#include <exception>

PagoraqApplication::PagoraqApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool PagoraqApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportError(QStringLiteral("未知错误"));
    }
    return false;
}

void reportError(const QString& text) {
    MessageBox::show(QApplication::activeWindow(), QMessageBox::Critical, QStringLiteral("Pagoraq"), text,
                     QMessageBox::Ok, QMessageBox::Ok);
}
