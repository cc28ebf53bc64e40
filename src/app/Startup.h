#pragma once

#include <QString>

// Start-up for an application living in appPath: the main window, the database, the login and settings
// windows, then the event loop. Returns the process exit code (0 also when the database cannot be opened
// and when another copy already runs on the same data folder).
int runPagoraq(const QString& appPath);

// The start-up without the event loop: takes the data folder's single-instance lock, creates the main window
// (which opens the database), the login window and the hidden settings window, and shows the main window.
// False when another copy of the program runs on the same data folder (it was asked to come to the front;
// nothing was shown or written), or when the database could not be opened (the warning has been shown and
// no window is left).
bool startPagoraq(const QString& appPath);

// Frees the windows start-up created (the settings window and the main window with its children) and
// gives up the single-instance lock. Closes nothing, so no backup is made.
void endPagoraq();
