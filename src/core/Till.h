#pragma once

#include <QString>

// The till this program runs at, as the money it moves is recorded: Config.ini [Database] Till when set, else the
// computer's host name (at most 40 characters; "-" when the system gives none).
QString tillName();
