#pragma once

#include <QString>

// Start-up for an application living in appPath: the main window, the database, the login and settings
// windows, then the event loop. Returns the process exit code (0 also when the database cannot be opened).
int runPagoraq(const QString& appPath);

// The start-up without the event loop: creates the main window (which opens the database), the login window
// and the hidden settings window, and shows the main window. False when the database could not be opened:
// the warning has been shown and no window is left.
bool startPagoraq(const QString& appPath);

// Frees the windows start-up created (the settings window and the main window with its children). Closes
// nothing, so no backup is made.
void endPagoraq();
