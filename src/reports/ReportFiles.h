#pragma once

#include <QString>
#include <functional>

class QWidget;

// The file a report is saved or exported to: the desktop's save dialog, or (tests) a chooser put in its place.
namespace ReportFiles {
using Chooser = std::function<QString(const QString& suggestedName, const QString& filter)>;
// Empty when the operator cancels.
QString chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter);
void setChooser(Chooser chooser); // an empty chooser brings the dialog back
} // namespace ReportFiles
