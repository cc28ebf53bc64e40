/*
 * Maps the windows' object or class names to pages of the HTML manual and finds the folder the
 * manual is in. folder() tries the candidate folders in order and takes the first one that holds
 * the contents page. pageForWindow() scans the fixed WindowPages table, and windowPages() hands
 * out a copy of that table. HelpForm is mapped to the contents page itself.
 */
#include "app/Manual.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>

namespace Manual {

namespace {

// Windows with an object name go by it; the others by their class.
const QList<QPair<QString, QString>> WindowPages = {
    {QStringLiteral("FirstStartForm"), QStringLiteral("first-start.html")},
    {QStringLiteral("LoginForm"), QStringLiteral("login.html")},
    {QStringLiteral("MainForm"), QStringLiteral("main-window.html")},
    {QStringLiteral("AboutMeForm"), QStringLiteral("main-window.html#about")},
    {QStringLiteral("ConfigForm"), QStringLiteral("settings.html")},
    {QStringLiteral("SQLForm"), QStringLiteral("query-analyser.html")},
    {QStringLiteral("TTSDAAddForm"), QStringLiteral("book-editor.html")},
    {QStringLiteral("TTSDAForm"), QStringLiteral("book-list.html")},
    {QStringLiteral("TCBFXSForm"), QStringLiteral("publishers.html")},
    {QStringLiteral("TRYZLAddForm"), QStringLiteral("person-editor.html")},
    {QStringLiteral("TRYZLForm"), QStringLiteral("person-list.html")},
    {QStringLiteral("LSDAddForm"), QStringLiteral("bill-entry.html")},
    {QStringLiteral("LSDPaymentForm"), QStringLiteral("bill-entry.html#checkout")},
    {QStringLiteral("LSDForm"), QStringLiteral("bill-list.html")},
    {QStringLiteral("LSDCXForm"), QStringLiteral("bill-lookup.html")},
    {QStringLiteral("THDAddForm"), QStringLiteral("refunds.html")},
    {QStringLiteral("TZJDForm"), QStringLiteral("rental-desk.html")},
    {QStringLiteral("TZJDListForm"), QStringLiteral("rental-list.html")},
    {QStringLiteral("CZYGLForm"), QStringLiteral("operators.html")},
    {QStringLiteral("YYRBForm"), QStringLiteral("reports.html#day")},
    {QStringLiteral("XSBBForm"), QStringLiteral("reports.html#sales")},
    {QStringLiteral("BackupListForm"), QStringLiteral("backups.html")},
    {QStringLiteral("ImportForm"), QStringLiteral("export-import.html")},
    {QStringLiteral("HelpForm"), QString::fromLatin1(ContentsPage)},
};

} // namespace

QStringList candidateFolders(const QString& executableFolder) {
    // The install macro is pasted onto the "/../" literal, so it must expand to a string literal;
    // cleanPath folds the ".." away.
    return {QDir::cleanPath(executableFolder + QStringLiteral("/../" PAGORAQ_MANUAL_INSTALL_DIR)),
            QStringLiteral(PAGORAQ_MANUAL_BUILD_DIR)};
}

QString folder(const QString& executableFolder) {
    for (const QString& candidate : candidateFolders(executableFolder)) {
        // A folder counts only when index.html is a regular file in it, so an empty or partial
        // folder is skipped. If the installed folder lacks the page and the build tree has it, the
        // build path with "/" is returned.
        if (QFileInfo(candidate + u'/' + QString::fromLatin1(ContentsPage)).isFile())
            return candidate + u'/';
    }
    return {};
}

QString pageForWindow(const QString& name) {
    // A linear scan in table order with an exact, case-sensitive match. "LSDPaymentForm", for
    // example, gives "bill-entry.html#checkout".
    for (const auto& [window, page] : WindowPages) {
        if (window == name)
            return page;
    }
    return {};
}

QList<QPair<QString, QString>> windowPages() {
    return WindowPages;
}

} // namespace Manual
