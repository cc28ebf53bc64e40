/*
 * Wraps event delivery so that an escaping exception becomes an error box and the program goes on.
 * It also builds the report text: a lead chosen by Failed, then the engine's text for a
 * DatabaseError or what() for any other exception.
 */
#include "gui/Application.h"

#include "gui/Conventions.h"
#include "gui/MessageBox.h"

#include "core/Database.h"

#include <exception>

PagoraqApplication::PagoraqApplication(int& argc, char** argv) : QApplication(argc, argv) {
    installApplicationConventions();
}

bool PagoraqApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportError(error);
    } catch (...) {
        reportError(QStringLiteral("未知错误"));
    }
    // After a reported exception the event counts as not handled.
    return false;
}

QString failureLead(Failed what) {
    switch (what) {
    case Failed::Backup:
        return QStringLiteral("数据库备份失败：");
    case Failed::Compress:
        return QStringLiteral("数据库压缩失败：");
    case Failed::Save:
        return QStringLiteral("保存失败：");
    case Failed::Import:
        return QStringLiteral("导入失败：");
    case Failed::Database:
        // Database drops out to the shared ending, which also covers any value outside the enum.
        break;
    }
    return QStringLiteral("数据库错误：");
}

QString errorReportText(Failed what, const std::exception& error) {
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    return failureLead(what) + (database ? database->engineText() : QString::fromUtf8(error.what()));
}

void reportError(Failed what, const std::exception& error) {
    reportError(errorReportText(what, error));
}

void reportError(const std::exception& error) {
    if (dynamic_cast<const DatabaseError*>(&error))
        reportError(Failed::Database, error);
    else
        reportError(QString::fromUtf8(error.what()));
}

void reportError(const QString& text) {
    // The box is parented to the active window, which is null when no window of the application is
    // active.
    MessageBox::show(QApplication::activeWindow(), QMessageBox::Critical, QStringLiteral("Pagoraq"), text,
                     QMessageBox::Ok, QMessageBox::Ok);
}
