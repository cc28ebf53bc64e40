#pragma once

#include <QApplication>

// The application object with the default error report: an exception that leaves an event handler is
// shown in a message box (reportError below), and the program goes on.
class PagoraqApplication : public QApplication {
    Q_OBJECT
public:
    PagoraqApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

#include <exception>

// The default error report: a message box (caption "Pagoraq", error icon, OK) whose text starts with a
// Chinese sentence that says what failed, followed by the error's own text (for a DatabaseError the
// engine's words, e.g. "数据库备份失败：database or disk is full").
enum class Failed {
    Backup,   // "数据库备份失败："
    Compress, // "数据库压缩失败："
    Save,     // "保存失败："
    Import,   // "导入失败："
    Database, // "数据库错误：" (any other database failure)
};

// The sentence that leads a report of that failure.
QString failureLead(Failed what);
// The whole text of the report: the lead, then the error's text.
QString errorReportText(Failed what, const std::exception& error);
// Shows the report of a failure the caller caught.
void reportError(Failed what, const std::exception& error);
// Shows the report of an error nobody caught: a DatabaseError as Failed::Database, any other error with its
// own text alone.
void reportError(const std::exception& error);
// Shows a text as it is, the way the report does.
void reportError(const QString& text);
