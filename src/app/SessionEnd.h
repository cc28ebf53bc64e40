#pragma once

#include <functional>

// The end of the desktop session (the session manager's request to save) and SIGTERM (a shutdown, a kill by the
// service manager) both reach the event loop as one call of onEnd, which closes the program as the operator's
// close does. The signal handler only writes a byte into a pipe that the event loop watches, so onEnd runs
// between two events, never in the middle of a write. Installed once per run; a later call replaces onEnd.
void watchSessionEnd(std::function<void()> onEnd);
