/*
 * Picks a save path through a replaceable chooser held in a function-local static. When a chooser
 * is set it answers in place of the file dialog, which otherwise opens at the suggested name in
 * the home directory.
 */
#include "reports/ReportFiles.h"

#include <QDir>
#include <QFileDialog>

namespace {
ReportFiles::Chooser& chooser() {
    static ReportFiles::Chooser c;
    return c;
}
} // namespace

QString ReportFiles::chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) {
    if (chooser())
        return chooser()(suggestedName, filter);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("保存"), QDir::home().filePath(suggestedName), filter);
}

void ReportFiles::setChooser(Chooser c) {
    chooser() = std::move(c);
}
