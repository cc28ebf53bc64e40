#pragma once

#include <QDateTime>

// Local wall-clock time, which tests can pin to a known moment.
class Clock {
public:
    static QDateTime now();                   // the pinned moment, or the current local time (with milliseconds)
    static QDateTime nowWholeSeconds();       // now() with the milliseconds cut off
    static void pin(const QDateTime& moment); // every later now() returns this moment
    static void unpin();
};
