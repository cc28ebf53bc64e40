#pragma once

#include <QString>

// Start-up for an application living in appPath: the main window, the database, the login and settings
// windows, at a shop's first start the setup window, then the event loop. Returns the process exit code (0 also when
// the database cannot be opened and when another copy already runs on the same data folder).
int runPagoraq(const QString& appPath);

// The start-up without the event loop: takes the data folder's single-instance lock, creates the main window
// (which opens the database), the login window and the hidden settings window, and shows the main window.
// At a shop's first start it marks the database as waiting for its setup, which offerFirstStartSetup() shows.
// False when another copy of the program runs on the same data folder (it was asked to come to the front;
// nothing was shown or written), or when the database could not be opened (the warning has been shown and
// no window is left).
bool startPagoraq(const QString& appPath);

class TFirstStartForm;

// The first-start setup (首次使用设置), when startPagoraq() found it due: opens it in front of the main window
// and the login window and returns at once (the event loop runs it). When it is skipped the login window
// names the initial password. Null when no setup is due; each start offers it at most once.
TFirstStartForm* offerFirstStartSetup();

// Frees the windows start-up created (the settings window and the main window with its children) and
// gives up the single-instance lock. Closes nothing, so no backup is made.
void endPagoraq();
