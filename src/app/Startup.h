#pragma once

#include <QString>

// Start-up for an application living in appPath: the main window, the database, the login and settings
// windows, then the event loop. Returns the process exit code (0 also when the database cannot be opened).
int runPagoraq(const QString& appPath);
